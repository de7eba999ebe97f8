#include "tools/cpm.h"

#include <cstdio>

namespace {

constexpr uint16_t bdos_entry = 0xFF00;

void emit(CpmBus& bus, char c) {
    if (bus.output) bus.output->push_back(c);
    if (bus.echo) std::fputc(c, stdout);
}

} // namespace

void CpmBus::trap_dispatch(Z80State& s) {
    const auto end_program = [&] {
        finished = true;
        left_at_end = s.cycles_left; // what the run had not used yet
        s.cycles_left = 0;
    };
    if (s.pc == 0x0002) { // warm boot: the program has ended
        end_program();
        return;
    }
    if (s.pc != bdos_entry + 2) return;
    const uint8_t function = static_cast<uint8_t>(s.bc);
    if (function == 0) { // system reset: the program has ended too
        end_program();
    } else if (function == 2) {
        emit(*this, static_cast<char>(s.de & 0xFF));
    } else if (function == 9) {
        // The text may wrap round the address space; stop after 64 KB in any case.
        uint16_t a = s.de;
        for (int n = 0; n < 65536 && mem[a] != '$'; ++n, ++a)
            emit(*this, static_cast<char>(mem[a]));
    }
    // the RET after the trap returns to the caller
}

CpmRun cpm_run(std::span<const uint8_t> program, std::string& output, uint64_t max_tstates,
               bool echo) {
    CpmBus bus;
    bus.output = &output;
    bus.echo = echo;
    const std::size_t size = program.size() < 0xFE00 - 0x100 ? program.size() : 0xFE00 - 0x100;
    for (std::size_t k = 0; k < size; ++k) bus.mem[0x100 + k] = program[k];
    // 0x0000: trap (warm boot); 0x0005: JP to the BDOS, whose address also tells
    // the program the top of its memory; the BDOS itself is a trap and a RET.
    bus.mem[0x0000] = 0xED;
    bus.mem[0x0001] = 0xFE;
    bus.mem[0x0005] = 0xC3;
    bus.mem[0x0006] = bdos_entry & 0xFF;
    bus.mem[0x0007] = bdos_entry >> 8;
    bus.mem[bdos_entry] = 0xED;
    bus.mem[bdos_entry + 1] = 0xFE;
    bus.mem[bdos_entry + 2] = 0xC9;

    Z80State cpu;
    z80_reset(cpu);
    cpu.pc = 0x0100;
    cpu.sp = bdos_entry;
    CpmRun run;
    constexpr int32_t chunk = 1 << 20;
    while (!bus.finished && run.tstates < max_tstates) {
        const int32_t left = z80_run(cpu, bus, chunk);
        run.tstates += static_cast<uint64_t>(chunk - (bus.finished ? bus.left_at_end : left));
        // Nothing interrupts a CP/M program: a HALT would wait for ever.
        if (cpu.iff & IFF_HALTED) break;
    }
    if (echo) std::fflush(stdout);
    run.finished = bus.finished;
    return run;
}
