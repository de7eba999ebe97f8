// What the scheduler's two files share (machine.cpp, and bus_watch.cpp for
// runs with a watcher): the steps of a slice one instruction at a time.
#pragma once

#include "machine/machine.h"

#if defined(__GNUC__)
#define SLICE_INLINE __attribute__((always_inline)) inline
#else
#define SLICE_INLINE inline
#endif

namespace machine_detail {

// The steps of a slice one instruction at a time (a short slice, a tracer or
// a watcher), halted steps included, on the given bus; the cycles run.
template <class Bus> SLICE_INLINE int single_steps(Machine& mc, Bus& bus, int target) {
    MachineState& m = mc.m;
    Z80State& cpu = mc.cpu;
    int executed = 0;
    int sound = 0;
    do {
        if (mc.tracer) mc.tracer->trace_instruction(mc);
        const int bit = m.sound_bit;
        const int c = 2 - z80_run(cpu, bus, 1);
        executed += c;
        sound += bit * c;
        cpu.r = static_cast<uint8_t>((cpu.r & 0xF8) | (executed & 7));
    } while (executed < target);
    m.sound_acc = sound;
    m.cycle_debt = executed - target;
    return executed;
}

} // namespace machine_detail
