// Keyboard simulation: types a text into the machine by running the processor
// until the BASIC ROM enters its keyboard-scan routine to read a key, then
// making the routine return the next character at once. The keyboard matrix is not used.
//
// Texts arrive in Windows code page 1252 and are translated as they are
// loaded into the VG5000's character codes; the loaded text always ends with
// CR, LF and a 0 byte, which ends it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "z80/z80.h"

// Addresses in the BASIC ROM and its RAM.
inline constexpr uint16_t keyboard_scan_entry = 0x02A7;  // entry of the scan routine
inline constexpr uint16_t keyboard_scan_return = 0x02EE; // the RET that ends it
inline constexpr uint16_t caps_flag_address = 0x47FE;    // bit 0: capitals only
// Where the scan returns in the routine that sends a character to the
// printer: before each character it scans the keyboard once for a key of its
// own (code D8h, which turns printing off and on) and drops any other key it
// finds, so a key given to that scan is lost.
inline constexpr uint16_t printer_poll_return = 0x3CD9;

enum class SimState {
    idle,
    pending, // the main window's timer should call simulation_tick
    running, // inside simulation_tick
};

enum class SimMode {
    refresh,    // display refreshed, one line per tick
    no_display, // nothing presented, HALTs skipped
};

// Longest source text accepted (bytes); a larger source loads no text.
inline constexpr std::size_t sim_text_limit = std::size_t{1} << 20;

struct KeySimulation {
    std::vector<uint8_t> sim_text; // translated text ending with CR, LF, 0; empty: none
    std::size_t sim_position = 0;  // index of the next character of sim_text
    SimState sim_state = SimState::idle;
    SimMode sim_mode = SimMode::no_display;
    uint8_t saved_caps_byte = 0; // RAM byte at caps_flag_address when the panel opened
    bool saved_pause = false;    // the main window's pause state when the panel opened
    // Processor steps one simulation_tick may run before it hands control back
    // to the window (sim_state stays pending and the wait resumes next tick).
    long max_steps_per_tick = 1'000'000;
};

// What simulation_tick did; sim_state tells the timer what to do next.
enum class SimTick : uint8_t {
    no_text,   // nothing to type: back to idle
    busy,      // already running (nested call): nothing done
    line_done, // refresh mode: one line typed, pending until the next tick
    yielded,   // step bound reached while waiting for the ROM: pending
    finished,  // the whole text was typed: idle, the panel should close
};

// One source byte (cp1252) to the code typed. A 0 byte becomes a space, so
// that only the terminator ends the text.
constexpr uint8_t keysim_translate(uint8_t c) {
    switch (c) {
    case 0: return 32;
    case 163: return 28; // pound
    case 189: return 29; // one half
    case 233: return 18; // e acute
    case 238: return 17; // i circumflex
    case 249: return 19; // u grave
    case 239: return 20; // i diaeresis
    case 231: return 21; // c cedilla
    case 251: return 22; // u circumflex
    case 224: return 23; // a grave
    case 226: return 24; // a circumflex
    case 232: return 25; // e grave
    case 244: return 26; // o circumflex
    case 234: return 27; // e circumflex
    case 235: return 'e';
    case 246: return '_';
    default: return c <= 128 ? c : '?';
    }
}

// Releases any previous text, then reads the file (raw bytes) and translates
// it. False, with no text, when the file cannot be opened or read or is
// larger than sim_text_limit. An empty file gives a text of one RETURN.
bool load_text_file(KeySimulation& sim, const std::filesystem::path& path);

// Same for a text already in memory (the clipboard, or text given on the
// command line), without its terminator. An empty text loads nothing (false).
bool load_text_buffer(KeySimulation& sim, std::string_view text);

// How far the typing is: the line of the next character (1-based) and the
// text's lines (each ends with a line feed; the loaded text ends with one).
struct SimProgress {
    int line = 0;
    int lines = 0;
};
SimProgress simulation_progress(const KeySimulation& sim);

// What the simulation needs from the machine.
template <class M>
concept KeySimMachine = requires(M& m, uint16_t a, uint8_t v, int budget, bool flag) {
    { m.cpu() } -> std::same_as<Z80State&>;
    { m.mem_read(a) } -> std::convertible_to<uint8_t>;
    m.mem_write(a, v);
    m.run_slice(budget);
    m.present_frame();
    m.set_skip_frame_present(flag); // true: frame presentation returns without drawing
};

// True when the ROM has entered its keyboard scan to read a key, not merely to
// look for the printer routine's own key between two printed characters.
template <KeySimMachine M> bool rom_waits_for_key(M& machine) {
    const Z80State& cpu = machine.cpu();
    if (cpu.pc != keyboard_scan_entry) return false;
    const auto sp = cpu.sp;
    const auto caller = static_cast<uint16_t>(
        machine.mem_read(sp) | (machine.mem_read(static_cast<uint16_t>(sp + 1)) << 8));
    return caller != printer_poll_return;
}

// The panel opens: remember the pause state and the capitals flag; no display mode, idle.
template <KeySimMachine M> void simulation_begin(KeySimulation& sim, M& machine, bool paused) {
    sim.saved_pause = paused;
    sim.saved_caps_byte = static_cast<uint8_t>(machine.mem_read(caps_flag_address));
    sim.sim_mode = SimMode::no_display;
    sim.sim_state = SimState::idle;
    sim.sim_text.clear();
    sim.sim_position = 0;
}

// The panel closes (or the user quits mid-text): text released, idle, the
// capitals flag restored. Returns the pause state to give back to the window.
template <KeySimMachine M> bool simulation_end(KeySimulation& sim, M& machine) {
    sim.sim_text.clear();
    sim.sim_text.shrink_to_fit();
    sim.sim_position = 0;
    sim.sim_state = SimState::idle;
    machine.mem_write(caps_flag_address, sim.saved_caps_byte);
    return sim.saved_pause;
}

// Feeds characters to the ROM's keyboard-scan routine; called by the main
// window's timer while sim_state is SimState::pending.
template <KeySimMachine M> SimTick simulation_tick(KeySimulation& sim, M& machine) {
    if (sim.sim_state == SimState::running) return SimTick::busy;
    sim.sim_state = SimState::running;
    if (sim.sim_text.empty()) {
        sim.sim_state = SimState::idle;
        return SimTick::no_text;
    }
    machine.mem_write(caps_flag_address, 0); // letters keep their case
    long steps = 0;
    for (;;) {
        const int c = sim.sim_position < sim.sim_text.size()
                          ? static_cast<int8_t>(sim.sim_text[sim.sim_position])
                          : 0;
        if (c == 0) {
            sim.sim_text.clear();
            sim.sim_text.shrink_to_fit();
            sim.sim_position = 0;
            sim.sim_state = SimState::idle;
            machine.mem_write(caps_flag_address, sim.saved_caps_byte);
            if (sim.sim_mode == SimMode::no_display) machine.present_frame();
            return SimTick::finished;
        }
        if (c < 0 || (c <= 16 && c != 10)) { // control characters and 128-255 are not typed
            ++sim.sim_position;
            continue;
        }
        const auto key = static_cast<uint8_t>(c == 10 ? 13 : c);
        const bool no_display = sim.sim_mode == SimMode::no_display;
        machine.set_skip_frame_present(no_display);
        while (!rom_waits_for_key(machine)) {
            if (steps >= sim.max_steps_per_tick) {
                // The character stays next; the wait resumes at the next tick.
                machine.set_skip_frame_present(false);
                sim.sim_state = SimState::pending;
                return SimTick::yielded;
            }
            machine.run_slice(1);
            ++steps;
            if (no_display) {
                Z80State& cpu = machine.cpu();
                if (static_cast<uint8_t>(machine.mem_read(cpu.pc)) == 0x76) { // HALT
                    cpu.pc = static_cast<uint16_t>(cpu.pc + 1);
                    cpu.iff = static_cast<uint8_t>(cpu.iff & ~IFF_HALTED);
                }
            }
        }
        machine.set_skip_frame_present(false);
        Z80State& cpu = machine.cpu();
        cpu.af = static_cast<uint16_t>((key << 8) | (cpu.af & 0x00FF));
        cpu.pc = keyboard_scan_return;
        ++sim.sim_position;
        if (sim.sim_mode == SimMode::refresh && c == 10) {
            machine.present_frame();
            sim.sim_state = SimState::pending;
            return SimTick::line_done;
        }
    }
}
