/*
 * Yields the next sound levels: one held level per sample period while a tape stall counts down,
 * otherwise run_slices output.
 */
#include "machine/sound_step.h"

int run_sound_step(Machine& mc, std::span<int> levels) {
    if (levels.empty()) return 0;
    MachineState& m = mc.m;
    const int slice_cycles = mc.settings.cpu_khz / (sample_rate / 1000); // one sample's
    if (m.tape_stall > 0) {
        m.tape_stall -= slice_cycles;
        levels[0] = m.sound_acc;
        return 1;
    }
    return run_slices(mc, slice_cycles, levels);
}
