// The machine run one step of the sound loop at a time, for a front end that
// stops between samples rather than after whole sound buffers (the headless
// runner stops after frames and after a count of samples of its own).
#pragma once

#include <span>

#include "machine/machine.h"

// One step of fill_sound_buffer's loop: while a tape stall runs (the cassette
// at its real speed), one sample at the level the stall began on; otherwise
// the slices of one run_slices call, which ends after a frame or where a
// stall begins. The levels go to levels, as many as it holds at most; returns
// their number (0 only for an empty levels). The pause is not looked at.
int run_sound_step(Machine& mc, std::span<int> levels);
