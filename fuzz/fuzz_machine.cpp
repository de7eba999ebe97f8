// The running machine on random memory, ports, interrupts and key events.
#include <array>

#include "fuzz_common.h"

using namespace fuzz;

namespace {

// Cycles one input may run, from a machine whose next frame interrupt and
// next frame are less than a row slot away: past both, and a row slot or two
// drawn, which is every periodic event but the flash; more only makes an
// input slower.
constexpr long cycle_budget = 5000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const uint8_t flags = in.u8();
    // One kept machine per RAM size and extension setting, each hard reset
    // with them once and run for all but the last 2 000 cycles of its first
    // frame; only the clock, which the hard reset merely applies, is set for
    // each input.
    static std::array<std::unique_ptr<KeptMachine>, 8> kept;
    auto& reset = kept[flags & 7];
    if (!reset)
        reset = std::make_unique<KeptMachine>([flags](Session& session) {
            Machine& mc = session.mc;
            // 3, past the largest size, stands for the largest.
            mc.settings.ram_expansion =
                ram_expansion_from_int(flags & 3).value_or(RamExpansion::plus_32k);
            mc.settings.sd_controller = (flags >> 2) & 1;
            apply_ram_setting(mc);
            hard_reset(session);
            while (mc.m.irq_cycle < mc.m.int_period - 2000) run_slice(mc, 200);
        });
    Session& session = reset->fresh();
    Machine& mc = session.mc;
    long cycles_left = cycle_budget;
    mc.settings.cpu_khz = 400 + (in.u16() % 39601);
    apply_cpu_frequency(mc);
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
        case 5:
            if (op & 8) {
                // A register pair set, as a load would: PC (the processor
                // goes on there, not halted), SP, AF, BC, DE, HL, IX or IY.
                const uint16_t v = in.u16();
                switch ((op >> 4) & 7) {
                case 0:
                    mc.cpu.pc = v;
                    mc.cpu.iff &= static_cast<uint8_t>(~IFF_HALTED);
                    break;
                case 1: mc.cpu.sp = v; break;
                case 2: mc.cpu.af = v; break;
                case 3: mc.cpu.bc = v; break;
                case 4: mc.cpu.de = v; break;
                case 5: mc.cpu.hl = v; break;
                case 6: mc.cpu.ix = v; break;
                default: mc.cpu.iy = v; break;
                }
            } else {
                raise_nmi(mc);
            }
            break;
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
    // A line left unfinished on the printer is closed with the input, as at
    // the end of a run, so that no input hands the next one an open file.
    printer_close(session.printer);
    return 0;
}
