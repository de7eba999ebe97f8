// The running machine on random memory, ports, interrupts and key events.
#include "fuzz_common.h"

using namespace fuzz;

namespace {

// Cycles one input may run: past a frame interrupt and a whole frame, which is
// all the periodic events but the flash; more only makes an input slower.
constexpr long cycle_budget = 100000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static KeptMachine kept;
    Bytes in(data, size);
    Machine& mc = kept.fresh();
    long cycles_left = cycle_budget;
    const uint8_t flags = in.u8();
    mc.settings.ram_expansion = flags & 3;
    mc.settings.sd_controller = (flags >> 2) & 1;
    mc.settings.cpu_khz = 400 + (in.u16() % 39601);
    apply_ram_setting(mc);
    apply_cpu_frequency(mc);
    hard_reset(mc);
    if (flags & 0x08) set_write_floor(mc, 0);
    mc.cpu.pc = in.u16();
    mc.cpu.sp = in.u16();
    mc.cpu.iff = in.u8() & 0x0F;
    while (!in.empty()) {
        const uint8_t op = in.u8();
        switch (op & 7) {
        case 0: { // a block of memory
            uint16_t a = in.u16();
            for (std::size_t n = in.u8(); n > 0 && !in.empty(); --n) mc.mem_write(a++, in.u8());
            break;
        }
        case 1: {
            const uint16_t port = in.u16();
            mc.port_out(port, in.u8());
            break;
        }
        case 2: (void)mc.port_in(in.u16()); break;
        case 3: {
            const auto key = static_cast<int32_t>(in.u16());
            pc_key_event(mc, key, (op & 8) != 0);
            break;
        }
        case 4: joystick_move(mc.m.port_latch, op >> 7, in.u16(), in.u16()); break;
        case 5: raise_nmi(mc); break;
        default:
            for (int n = in.u8() + 1; n > 0 && cycles_left > 0; --n) {
                const int budget = (op >> 3) * 50 + 1;
                cycles_left -= budget;
                run_slice(mc, budget);
                FUZZ_CHECK(!(mc.cpu.iff & IFF_EI_PENDING));
                FUZZ_CHECK((mc.cpu.iff & 0x50) == 0);
            }
            break;
        }
    }
    return 0;
}
