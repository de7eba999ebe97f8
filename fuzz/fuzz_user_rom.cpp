// tavril.rom files (a user ROM and its five patch addresses) selected at the
// hard reset and run, with a writable tape in the deck for its traps.
#include <algorithm>

#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static KeptMachine kept;
    // The tape is written once: an input's run only changes the deck's image
    // in memory (the kept machine is copied over, never unmounted), which
    // the check after the hard reset confirms for each input.
    static const uint8_t tape[] = {0xD3, 0xD3, 0xD3, 0x41, 0x00, 0x01, 0x02};
    static const fs::path tape_path = write_input("rom.k7", tape, sizeof tape);
    write_input("tavril.rom", data, size);
    Session& session = kept.fresh();
    Machine& mc = session.mc;
    mc.settings.rom_choice = RomChoice::user_rom;
    mc.settings.tape_path = tape_path.string();
    mc.settings.tape_write_protected = false;
    mc.settings.tape_sound = false;
    hard_reset(session);
    FUZZ_CHECK(mc.m.rom_in_use == RomChoice::user_rom);
    FUZZ_CHECK(mc.tape.mounted && mc.tape.length == sizeof tape &&
               std::equal(tape, tape + sizeof tape, mc.tape.image.begin()));
    // Its first instruction, then each of its cassette traps once: the row
    // slots, the frame interrupt, the frame and the processor's instructions
    // at large are the machine target's to reach.
    run_slice(mc, 1);
    FUZZ_CHECK(!(mc.cpu.iff & IFF_EI_PENDING));
    for (const int trap : {mc.m.tape_read_trap, mc.m.tape_write_trap, mc.m.tape_sync_trap}) {
        if (trap == 0) continue;
        mc.cpu.pc = static_cast<uint16_t>(trap);
        run_slice(mc, 1);
        FUZZ_CHECK(!(mc.cpu.iff & IFF_EI_PENDING));
    }
    FUZZ_CHECK(mc.tape.length <= tape_max_length);
    // A line left unfinished on the printer is closed with the input, as at
    // the end of a run, so that no input hands the next one an open file.
    printer_close(session.printer);
    return 0;
}
