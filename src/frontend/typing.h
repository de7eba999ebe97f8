// Typing into a machine without a window (the headless runner, tests, a page
// that pastes text): the keyboard simulation run to the end of a text, with
// nothing presented meanwhile.
#pragma once

#include <string_view>

#include "machine/machine.h"

// Typing gives up on a machine that runs this many ticks of the typing engine
// (each some million instructions) without taking a key.
inline constexpr int typing_idle_ticks = 20;

// Runs the machine one instruction at a time until its ROM enters its
// keyboard-scan routine to read a key (rom_waits_for_key: the printer
// routine's poll does not count), as a user waits for the prompt; false after
// about ten emulated seconds without (a ROM of another kind).
bool wait_for_keyboard_scan(Machine& mc);

enum class Typed {
    all,     // every character was taken
    nothing, // an empty text: nothing to type
    stopped, // the machine stopped taking keys (a program that never asks)
};

// Types a Windows-1252 text into a machine whose ROM is reading its keyboard;
// a final line end is the typing engine's own, so one given is dropped.
Typed type_text(Machine& mc, std::string_view text, int idle_ticks = typing_idle_ticks);
