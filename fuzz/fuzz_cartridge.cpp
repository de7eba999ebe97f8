// Cartridge files: mapped at 0x8000 by the hard reset and run from there.
#include <algorithm>
#include <cstring>

#include "fuzz_common.h"

using namespace fuzz;

namespace {

// What the processor reads at 0x8000-0xFFFF, page by page, is the file's
// first 32 KB, zeros after its end.
bool maps_cartridge(const Machine& mc, const std::vector<uint8_t>& expected) {
    for (int page = 0x8000 / page_size; page < page_count; ++page)
        if (std::memcmp(mc.read_pointer(static_cast<uint16_t>(page * page_size)),
                        expected.data() + (page * page_size - 0x8000), page_size) != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static KeptMachine kept;
    const fs::path path = write_input("cart.bin", data, size);
    Session& session = kept.fresh();
    Machine& mc = session.mc;
    mc.settings.cartridge_path = path.string();
    hard_reset(session);
    FUZZ_CHECK(mc.settings.cartridge_path == path.string());
    static std::vector<uint8_t> expected(cartridge_size);
    std::fill(expected.begin(), expected.end(), uint8_t{0});
    std::copy_n(data, std::min<std::size_t>(size, cartridge_size), expected.begin());
    FUZZ_CHECK(maps_cartridge(mc, expected));
    mc.cpu.pc = 0x8000;
    // A short slice, a few instructions (a jump and a trap, say): the row
    // slots, the frame interrupt, the frame and the processor's instructions
    // at large are the machine target's to reach.
    run_slice(mc, 24);
    FUZZ_CHECK(maps_cartridge(mc, expected)); // nothing writes into the cartridge
    // A line left unfinished on the printer is closed with the input, as at
    // the end of a run, so that no input hands the next one an open file.
    printer_close(session.printer);
    return 0;
}
