// Snapshot files restored into a running machine: a refused file changes
// nothing, a restored one runs, saves and restores again, and nothing in it
// leads to a write.
#include "frontend/snapshot_files.h"

#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A machine that has run a little since its hard reset, and one just built;
    // each restore redraws the whole screen, whose cells are worked out but
    // put into no pixels.
    static KeptMachine running(
        [](Session& session) {
            hard_reset(session);
            for (int k = 0; k < 5; ++k) run_slice(session.mc, 200);
        },
        Pixels::none);
    static KeptMachine built(Pixels::none);
    const fs::path path = write_input("in.mrx", data, size);
    Session& session = running.fresh();
    Machine& mc = session.mc;
    const auto ram = mc.m.ram;
    const uint16_t pc = mc.cpu.pc;

    const SnapshotResult result = snapshot_read(session, path.string());
    FUZZ_CHECK(!snapshot_result_text(result, Language::english).empty());
    if (result != SnapshotResult::ok) {
        FUZZ_CHECK(mc.m.ram == ram && mc.cpu.pc == pc);
        return 0;
    }
    FUZZ_CHECK(mc.settings.tape_write_protected == 1 && mc.tape.modified == 0);
    FUZZ_CHECK(mc.settings.zoom_width >= 1 && mc.settings.zoom_width <= 999);
    FUZZ_CHECK(mc.settings.zoom_height >= 1 && mc.settings.zoom_height <= 999);
    FUZZ_CHECK(mc.tape.image.size() >= static_cast<std::size_t>(mc.tape.length));
    // Each cassette trap of the restored ROM once, on the restored deck: the
    // restore has drawn every row of the restored screen, and the run only
    // has to show that no trap records on the protected tape. The processor
    // at large is the machine target's to explore.
    for (const int trap : {mc.m.tape_read_trap, mc.m.tape_write_trap, mc.m.tape_sync_trap}) {
        if (trap == 0) continue;
        mc.cpu.pc = static_cast<uint16_t>(trap);
        run_slice(mc, 1);
        FUZZ_CHECK(mc.tape.modified == 0); // a protected tape takes no byte
    }

    const fs::path again = work_dir() / "again.mrx";
    FUZZ_CHECK(snapshot_write(session, again.string()));
    Session& other_session = built.fresh();
    const Machine& other = other_session.mc;
    FUZZ_CHECK(snapshot_read(other_session, again.string()) == SnapshotResult::ok);
    FUZZ_CHECK(other.m.ram == mc.m.ram && other.ef.vram == mc.ef.vram);
    return 0;
}
