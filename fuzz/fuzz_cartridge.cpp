// Cartridge files: mapped at 0x8000 by the hard reset and run from there.
#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fs::path path = write_input("cart.bin", data, size);
    QuietHost host;
    auto mc = make_machine(host);
    mc->settings.cartridge_path = path.string();
    hard_reset(*mc);
    FUZZ_CHECK(mc->settings.cartridge_path == path.string());
    for (std::size_t a = 0; a < 0x8000; ++a)
        FUZZ_CHECK(mc->mem_read(static_cast<uint16_t>(0x8000 + a)) == (a < size ? data[a] : 0));
    mc->cpu.pc = 0x8000;
    for (int k = 0; k < 500; ++k) run_slice(*mc, 200);
    // Nothing writes into the cartridge.
    for (std::size_t a = 0; a < 0x8000; ++a)
        FUZZ_CHECK(mc->mem_read(static_cast<uint16_t>(0x8000 + a)) == (a < size ? data[a] : 0));
    return 0;
}
