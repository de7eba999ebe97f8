/*
 * Tests the typing simulation, which feeds a loaded text to the machine by way of the BASIC ROM's
 * keyboard-scan routine. Most tests drive it with a small scripted machine that records what
 * arrives at the routine's return; one test boots the real ROM on a bare bus when the image is
 * there. A typical run goes in order: begin, load a text, set the state to pending, then tick
 * until the state is idle. A tick can end with its last character still waiting at the routine's
 * return, so the tests let the machine take one more step before they compare what was typed.
 */
#include "frontend/keysim.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A stand-in for the machine running the BASIC ROM: a main loop at 0x1000
// that calls the keyboard-scan routine after `path` steps; the routine, when
// it runs on its own, finds no key and returns 0. Each RET at 0x02EE records
// the character in A and the capitals flag, then goes back to the loop. A
// HALT placed in the loop waits for the frame interrupt, which comes every
// `irq_every` steps and, like the processor's, leaves a HALT by stepping
// over it when the halt bit is set.
// With `poll_every` set, every so many calls of the scan come, as the
// printer routine's do, from a poll that drops any key it gets: what those
// calls return goes to `polled` instead.
struct FakeMachine {
    Z80State z{};
    std::array<uint8_t, 65536> mem{};
    // The scan is called from loop + path, so a HALT put in the loop has to sit below that
    // address. On loop + path itself, the interrupt would step pc past the call and the scan would
    // not be reached on that round.
    int path = 4;
    int irq_every = 40;
    // When false, the loop goes round without calling the scan, like a program that leaves the
    // keyboard alone.
    bool reaches_scan = true;
    int poll_every = 0;

    std::vector<uint8_t> typed;
    std::vector<uint8_t> polled;
    int scan_calls = 0;
    // Set when the scan is called and read at its RET, so it tells for which caller the current A
    // is meant.
    bool in_poll = false;
    std::vector<uint8_t> caps_seen;
    long steps = 0;
    long halted_steps = 0; // steps spent on a HALT
    long steps_while_skipping = 0;
    int presents = 0;
    bool skip = false;
    // Catches a HALT stepped over with the halt bit left set: the next interrupt would then add
    // one to pc in the wrong place and skip an instruction.
    bool corrupted = false; // the halt bit was set while pc was not on a HALT

    static constexpr uint16_t loop = 0x1000;

    FakeMachine() { z.pc = loop; }

    // Lets the machine go on past a character just delivered (its RET).
    void settle() {
        // Does nothing when pc is elsewhere, so it can be called after any tick without adding a
        // step or a false character.
        if (z.pc == keyboard_scan_return) run_slice(1);
    }

    Z80State& cpu() { return z; }
    uint8_t mem_read(uint16_t a) const { return mem[a]; }
    void mem_write(uint16_t a, uint8_t v) { mem[a] = v; }
    // Frames asked for while skipping are not counted, so presents holds just those a user would
    // see.
    void present_frame() { presents += skip ? 0 : 1; }
    void set_skip_frame_present(bool on) { skip = on; }

    void run_slice(int budget) {
        // The simulation has to look at pc between instructions; with a larger budget a real
        // processor could run through the scan entry unnoticed.
        EXPECT_EQ(budget, 1);
        ++steps;
        if (skip) ++steps_while_skipping;
        // A is the high byte of AF. Both RET cases go back to the loop directly instead of popping
        // the stack; the return address there is for the simulation to look at.
        if (z.pc == keyboard_scan_return && in_poll) {
            polled.push_back(static_cast<uint8_t>(z.af >> 8));
            z.pc = loop;
        } else if (z.pc == keyboard_scan_return) {
            typed.push_back(static_cast<uint8_t>(z.af >> 8));
            caps_seen.push_back(mem[caps_flag_address]);
            z.pc = loop;
        } else if (z.pc == keyboard_scan_entry) {
            // Clears A and keeps the flags in the low byte. A zero in typed would therefore mean
            // that the routine ran on its own for a normal call.
            z.af = static_cast<uint16_t>(z.af & 0x00FF); // no key
            z.pc = keyboard_scan_return;
        } else if (mem[z.pc] == 0x76) {
            // pc stays on the HALT, so each further slice counts another halted step until the
            // interrupt below releases it.
            z.iff |= IFF_HALTED;
            ++halted_steps;
        } else if (reaches_scan && z.pc == loop + path) {
            // With poll_every at 3, calls 3, 6 and 9 are polls. The first test keeps scan_calls
            // from counting when polls are off.
            in_poll = poll_every > 0 && ++scan_calls % poll_every == 0;
            const uint16_t back = in_poll ? printer_poll_return : loop;
            z.sp = 0xFF00;
            // The return address lies on the stack low byte first, as a Z80 CALL leaves it: 0x1000
            // puts 0x00 at 0xFF00 and 0x10 at 0xFF01. It is the one thing that sets a poll apart
            // from a normal call at the scan entry.
            mem[z.sp] = static_cast<uint8_t>(back);
            mem[z.sp + 1] = static_cast<uint8_t>(back >> 8);
            z.pc = keyboard_scan_entry;
        } else {
            z.pc = static_cast<uint16_t>(z.pc + 1);
            // Reached when the scan is not called: with a path of 4, pc goes from 0x1000 to 0x1004
            // and then back, a round of five steps.
            if (z.pc > loop + path) z.pc = loop;
        }
        // Checked after the step, so a HALT first met on step 40 is released in that same step. A
        // machine that is not halted is left as it is.
        if (steps % irq_every == 0 && (z.iff & IFF_HALTED)) {
            if (mem[z.pc] != 0x76) corrupted = true;
            z.iff &= static_cast<uint8_t>(~IFF_HALTED);
            z.pc = static_cast<uint16_t>(z.pc + 1);
        }
    }
};

static_assert(KeySimMachine<FakeMachine>);

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

const char* mode_name(SimMode mode) { return mode == SimMode::refresh ? "refresh" : "no display"; }

// Loads text, runs ticks until the simulation is idle (at most 100).
std::vector<uint8_t> type_text(FakeMachine& fm, KeySimulation& sim, const std::string& text,
                               SimMode mode) {
    // Begin comes before the machine runs, as it saves the capitals flag that the end gives back.
    simulation_begin(sim, fm, false);
    sim.sim_mode = mode;
    EXPECT_TRUE(load_text_buffer(sim, text));
    sim.sim_state = SimState::pending;
    // The bound turns a simulation that never finishes into a failed expectation instead of a
    // hang. Refresh mode needs a tick for each line and one more to finish.
    for (int i = 0; i < 100 && sim.sim_state == SimState::pending; ++i) {
        simulation_tick(sim, fm);
        // Without this the last character of the tick would still be in A and missing from typed.
        fm.settle();
    }
    EXPECT_EQ(sim.sim_state, SimState::idle);
    return fm.typed;
}

class KeySimFileTest : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, const std::string& bytes) const {
        test_files::write_text(dir_ / name, bytes);
        return dir_ / name;
    }
    // Members are set up in the order they are declared, so tmp_ has to stay above dir_, which
    // takes its path.
    test_files::TempDir tmp_{"tavril_keysim"};
    fs::path dir_ = tmp_.path();
};

// The BASIC ROM on a bare bus: RAM above 0x4000, no key pressed, the video
// processor never busy, and the frame interrupt every 80 000 counted cycles.
struct RomMachine {
    Z80State z{};
    std::vector<uint8_t> mem = std::vector<uint8_t>(65536, 0);
    int irq_cycle = 0;
    bool skip = false;

    Z80State& cpu() { return z; }
    uint8_t mem_read(uint16_t a) const { return mem[a]; }
    void mem_write(uint16_t a, uint8_t v) {
        // Writes below 0x4000 are dropped, so the program cannot change the ROM; the test fills
        // that part through mem directly.
        if (a >= 0x4000) mem[a] = v;
    }
    uint8_t port_in(uint16_t port) {
        // Just the low byte of the port address counts: 0x1280 reads as port 0x80. The ports that
        // give 0xFF include the keyboard rows, where a set bit is a key not pressed.
        const int p = port & 0xFF;
        return (p >= 0x80 && p <= 0x87) || p <= 0x01 || p == 0x07 || p == 0x08 ? 0xFF : 0x00;
    }
    void port_out(uint16_t, uint8_t) {}
    void trap_dispatch(Z80State&) {}
    void present_frame() {}
    void set_skip_frame_present(bool on) { skip = on; }
    void run_slice(int budget) {
        irq_cycle += 2 - z80_run(z, *this, budget);
        if (irq_cycle > 80000) {
            // The excess is carried over, so 80 005 leaves 5 and the interrupts do not drift.
            irq_cycle -= 80000;
            z80_interrupt(z, *this, 0xFF);
        }
    }
    bool ram_holds(const std::string& s) const {
        // The search starts above the ROM, so text in the ROM image itself cannot match.
        return std::search(mem.begin() + 0x4000, mem.end(), s.begin(), s.end()) != mem.end();
    }
};

} // namespace

TEST(KeySimRom, TypedLineReachesTheBasicProgram) {
    const fs::path rom_path = fs::path(TAVRIL_SHARED_DIR) / "roms" / "basic11.rom";
    std::ifstream in(rom_path, std::ios::binary);
    // The ROM image may be absent from a checkout, so the test is skipped then and does not fail.
    if (!in) GTEST_SKIP() << "BASIC 1.1 ROM not found at " << rom_path;
    RomMachine rm;
    in.read(reinterpret_cast<char*>(rm.mem.data()), 0x4000);
    ASSERT_EQ(in.gcount(), 0x4000) << "short ROM image";
    z80_reset(rm.z);

    // Boot until BASIC waits for a key.
    for (int i = 0; i < 5'000'000 && rm.z.pc != keyboard_scan_entry; ++i) rm.run_slice(1);
    ASSERT_EQ(rm.z.pc, keyboard_scan_entry) << "BASIC did not come to its prompt";
    rm.mem[caps_flag_address] |= 0x01; // capitals on: the typed text must keep its case
    const uint8_t caps_before = rm.mem[caps_flag_address];

    KeySimulation sim;
    simulation_begin(sim, rm, 0);
    // Large enough for the whole line, with BASIC's own work between keys, to fit in one tick;
    // otherwise the tick would yield and not return finished.
    sim.max_steps_per_tick = 20'000'000;
    // Shows that the word is not in RAM beforehand, so finding it at the end proves that it was
    // typed.
    ASSERT_FALSE(rm.ram_holds("tavril"));
    ASSERT_TRUE(load_text_buffer(sim, "10 REM tavril\r\n"));
    sim.sim_state = SimState::pending;
    EXPECT_EQ(simulation_tick(sim, rm), SimTick::finished);
    EXPECT_EQ(rm.mem[caps_flag_address], caps_before);
    // Let BASIC take the final RETURN and come back for the next key.
    for (int i = 0; i < 2'000'000 && rm.z.pc == keyboard_scan_return; ++i) rm.run_slice(1);
    for (int i = 0; i < 2'000'000 && rm.z.pc != keyboard_scan_entry; ++i) rm.run_slice(1);
    EXPECT_EQ(rm.z.pc, keyboard_scan_entry);
    EXPECT_TRUE(rm.ram_holds(" tavril")) << "the line is stored in lower case";
}

TEST(KeySimTranslate, Cp1252ToMachineCodes) {
    struct Case {
        int from, to;
    };
    const Case cases[] = {
        {163, 28},  {189, 29},  {233, 18},  {238, 17},  {249, 19},  {239, 20},  {231, 21},
        {251, 22},  {224, 23},  {226, 24},  {232, 25},  {244, 26},  {234, 27},  {235, 'e'},
        {246, '_'}, {129, '?'}, {200, '?'}, {255, '?'}, {128, 128}, {127, 127}, {'a', 'a'},
        {'Z', 'Z'}, {13, 13},   {10, 10},   {9, 9},     {1, 1},     {0, ' '},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysim_translate(static_cast<uint8_t>(c.from)), c.to) << c.from;
    }
    // A zero ends the stored text, so a byte translated to zero would cut off all that follows it.
    int zero_results = 0;
    for (int c = 0; c < 256; ++c) zero_results += keysim_translate(static_cast<uint8_t>(c)) == 0;
    EXPECT_EQ(zero_results, 0) << "only the terminator may end a text";
}

TEST(KeySimLoad, BufferIsTranslatedAndTerminated) {
    struct Case {
        std::string text;
        std::vector<uint8_t> stored;
    };
    const Case cases[] = {
        {"AB", {'A', 'B', 13, 10, 0}},
        {"x\r\n", {'x', 13, 10, 13, 10, 0}},
        {std::string("a\0b", 3), {'a', ' ', 'b', 13, 10, 0}},
        {"\xE9\xA3", {18, 28, 13, 10, 0}},
    };
    for (const Case& c : cases) {
        KeySimulation sim;
        // A position left over from an earlier text; the load has to set it back to 0.
        sim.sim_position = 7;
        EXPECT_TRUE(load_text_buffer(sim, c.text));
        EXPECT_EQ(sim.sim_text, c.stored);
        EXPECT_EQ(sim.sim_position, 0u);
    }
    KeySimulation sim;
    ASSERT_TRUE(load_text_buffer(sim, "old"));
    EXPECT_FALSE(load_text_buffer(sim, "")); // an empty clipboard
    EXPECT_TRUE(sim.sim_text.empty());
}

TEST_F(KeySimFileTest, FileIsTranslatedAndTerminated) {
    KeySimulation sim;
    ASSERT_TRUE(load_text_file(sim, write("t.txt", "10 PRINT \"\xE9t\xE9\"\r\n")));
    EXPECT_EQ(sim.sim_text, (std::vector<uint8_t>{'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', ' ', '"',
                                                  18, 't', 18, '"', 13, 10, 13, 10, 0}));

    // An empty file loads and types one RETURN, while an empty buffer is refused.
    ASSERT_TRUE(load_text_file(sim, write("empty.txt", "")));
    EXPECT_EQ(sim.sim_text, (std::vector<uint8_t>{13, 10, 0}));

    EXPECT_FALSE(load_text_file(sim, dir_ / "missing.txt"));
    EXPECT_TRUE(sim.sim_text.empty()) << "a failed load releases the previous text";

    EXPECT_FALSE(load_text_file(sim, dir_)); // a folder is no text

    ASSERT_TRUE(load_text_file(sim, write("limit.txt", std::string(sim_text_limit, 'a'))));
    // The three extra bytes are CR, LF and the terminator; the limit applies to the text before
    // they are added.
    EXPECT_EQ(sim.sim_text.size(), sim_text_limit + 3);
    EXPECT_FALSE(load_text_file(sim, write("big.txt", std::string(sim_text_limit + 1, 'a'))));
    EXPECT_TRUE(sim.sim_text.empty());
}

TEST(KeySimTick, CharactersReachTheScanRoutine) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint8_t> typed;
    };
    const Case cases[] = {
        {"CR LF gives one RETURN, the load adds one",
         "10 PRINT\r\n",
         {'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', 13, 13}},
        {"a last line without line end", "A\nB", {'A', 13, 'B', 13}},
        {"carriage returns alone are not typed", "\r\r", {13}},
        {"tabs and controls 1-16 are skipped", "a\tb\x01\x10\x11", {'a', 'b', 17, 13}},
        {"letters keep their case, accents translated", "\xE9t\xE9", {18, 't', 18, 13}},
        {"128 is skipped, untranslated 129-255 become ?", "\x80\xFF\xC0", {'?', '?', 13}},
        {"a zero byte in the text is a space", std::string("x\0y", 3), {'x', ' ', 'y', 13}},
    };
    for (SimMode mode : {SimMode::no_display, SimMode::refresh}) {
        for (const Case& c : cases) {
            FakeMachine fm;
            KeySimulation sim;
            EXPECT_EQ(type_text(fm, sim, c.text, mode), c.typed)
                << c.what << ", mode " << mode_name(mode);
        }
    }
}

TEST(KeySimTick, ThePrinterPollIsNotGivenKeys) {
    for (SimMode mode : {SimMode::no_display, SimMode::refresh}) {
        // A value of 1 is left out because every scan call would then be a poll and the text could
        // never be typed.
        for (int poll_every : {2, 3, 4}) {
            FakeMachine fm;
            fm.poll_every = poll_every;
            KeySimulation sim;
            EXPECT_EQ(type_text(fm, sim, "ab\ncd", mode), bytes_of("ab\rcd\r"))
                << "one poll in " << fm.poll_every << ", mode " << mode_name(mode);
            EXPECT_FALSE(fm.polled.empty()) << "the poll ran";
            // Zeros alone mean that the routine ran by itself for the polls, so no character was
            // lost to them.
            EXPECT_EQ(std::count(fm.polled.begin(), fm.polled.end(), 0),
                      static_cast<long>(fm.polled.size()))
                << "the poll found no key";
        }
    }
}

TEST(KeySimTick, NoDisplayModeTypesAllInOneTick) {
    FakeMachine fm;
    fm.mem[caps_flag_address] = 0x01;
    KeySimulation sim;
    simulation_begin(sim, fm, 1);
    EXPECT_EQ(sim.saved_caps_byte, 0x01);
    ASSERT_TRUE(load_text_buffer(sim, "ab\ncd\n"));
    sim.sim_state = SimState::pending;
    EXPECT_EQ(simulation_tick(sim, fm), SimTick::finished);
    fm.settle();
    EXPECT_EQ(fm.typed, bytes_of("ab\rcd\r\r"));
    // Capitals off while typing; the final RETURN is taken after the flag came back.
    EXPECT_EQ(fm.caps_seen, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(fm.mem[caps_flag_address], 0x01) << "restored at the end";
    EXPECT_EQ(sim.sim_state, SimState::idle);
    EXPECT_TRUE(sim.sim_text.empty());
    // The one step not hidden is the settle above, which runs after the tick has turned skipping
    // off.
    EXPECT_EQ(fm.steps_while_skipping, fm.steps - 1) << "frames hidden while waiting";
    EXPECT_FALSE(fm.skip);
    EXPECT_EQ(fm.presents, 1) << "the finished screen is shown once";
    EXPECT_EQ(simulation_end(sim, fm), 1) << "the pause state to give back";
}

TEST(KeySimTick, RefreshModeStopsAfterEachLine) {
    FakeMachine fm;
    KeySimulation sim;
    simulation_begin(sim, fm, false);
    sim.sim_mode = SimMode::refresh;
    ASSERT_TRUE(load_text_buffer(sim, "ab\ncd"));
    sim.sim_state = SimState::pending;
    struct Step {
        SimTick result;
        std::string typed;
    };
    const Step steps[] = {
        {SimTick::line_done, "ab\r"},
        {SimTick::line_done, "ab\rcd\r"},
        {SimTick::finished, "ab\rcd\r"},
        {SimTick::no_text, "ab\rcd\r"},
    };
    int presents = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(simulation_tick(sim, fm), s.result);
        fm.settle();
        EXPECT_EQ(fm.typed, bytes_of(s.typed));
        if (s.result == SimTick::line_done) {
            EXPECT_EQ(sim.sim_state, SimState::pending);
            EXPECT_EQ(fm.presents, ++presents) << "the typed line is shown";
        } else {
            EXPECT_EQ(sim.sim_state, SimState::idle);
        }
    }
    EXPECT_EQ(fm.steps_while_skipping, 0);
}

TEST(KeySimTick, QuittingMidTextRestoresCapsAndPause) {
    FakeMachine fm;
    fm.mem[caps_flag_address] = 0x01;
    KeySimulation sim;
    simulation_begin(sim, fm, 1);
    sim.sim_mode = SimMode::refresh;
    ASSERT_TRUE(load_text_buffer(sim, "1\n2\n3\n"));
    sim.sim_state = SimState::pending;
    EXPECT_EQ(simulation_tick(sim, fm), SimTick::line_done);
    // Capitals stay off between ticks while text is left, so quitting here has to restore them.
    EXPECT_EQ(fm.mem[caps_flag_address], 0x00);
    fm.settle();
    EXPECT_EQ(simulation_end(sim, fm), 1);
    EXPECT_EQ(fm.mem[caps_flag_address], 0x01);
    EXPECT_EQ(sim.sim_state, SimState::idle);
    EXPECT_EQ(simulation_tick(sim, fm), SimTick::no_text);
    EXPECT_EQ(fm.typed, bytes_of("1\r"));
}

TEST(KeySimTick, HaltIsSteppedOverOnlyWithoutDisplay) {
    struct Run {
        long steps = 0;
        long halted_steps = 0;
    };
    Run runs[2];
    const SimMode modes[2] = {SimMode::no_display, SimMode::refresh};
    for (int i = 0; i < 2; ++i) {
        FakeMachine fm;
        fm.mem[FakeMachine::loop + 2] = 0x76;
        fm.irq_every = 10;
        // Starts halted on purpose: the halt bit is already set before the first tick.
        fm.z.pc = FakeMachine::loop + 2; // the machine idles on the HALT, halted
        fm.z.iff = IFF_HALTED;
        KeySimulation sim;
        EXPECT_EQ(type_text(fm, sim, "ab", modes[i]), bytes_of("ab\r")) << mode_name(modes[i]);
        EXPECT_FALSE(fm.corrupted)
            << "a stepped-over HALT must not stay halted, mode " << mode_name(modes[i]);
        runs[i] = {fm.steps, fm.halted_steps};
    }
    // The loop passes the HALT before each of the three characters, yet one step is spent on it,
    // the one the machine starts with.
    EXPECT_EQ(runs[0].halted_steps, 1) << "HALTs are stepped over, not waited on";
    // The first wait alone goes over the 9: with irq_every at 10, steps 1 to 10 all fall on the
    // HALT.
    EXPECT_GT(runs[1].halted_steps, 3 * 3) << "with display the HALT waits for the interrupt";
    EXPECT_LT(runs[0].steps, runs[1].steps);
}

TEST(KeySimTick, BoundedWorkPerTickKeepsTheCharacter) {
    FakeMachine fm;
    fm.reaches_scan = false; // a program that does not read the keyboard through the ROM
    KeySimulation sim;
    simulation_begin(sim, fm, false);
    // The tab is skipped without being typed, so q is the character left waiting when the step
    // limit is reached. It has to survive every yield.
    ASSERT_TRUE(load_text_buffer(sim, "\tq"));
    sim.max_steps_per_tick = 25;
    sim.sim_state = SimState::pending;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(simulation_tick(sim, fm), SimTick::yielded);
        EXPECT_EQ(sim.sim_state, SimState::pending);
        EXPECT_EQ(fm.steps, 25 * (i + 1));
        // Skipping is turned off at each yield, or the screen would stay frozen between ticks.
        EXPECT_FALSE(fm.skip);
    }
    EXPECT_TRUE(fm.typed.empty());
    fm.reaches_scan = true;
    for (int i = 0; i < 10 && sim.sim_state == SimState::pending; ++i) {
        simulation_tick(sim, fm);
        fm.settle();
    }
    EXPECT_EQ(sim.sim_state, SimState::idle);
    EXPECT_EQ(fm.typed, bytes_of("q\r"));
}

TEST(KeySimTick, IdleBusyAndNoText) {
    FakeMachine fm;
    KeySimulation sim;
    simulation_begin(sim, fm, false);
    sim.sim_state = SimState::pending; // the file could not be loaded
    EXPECT_EQ(simulation_tick(sim, fm), SimTick::no_text);
    EXPECT_EQ(sim.sim_state, SimState::idle);

    ASSERT_TRUE(load_text_buffer(sim, "x"));
    sim.sim_state = SimState::running; // a nested timer message
    EXPECT_EQ(simulation_tick(sim, fm), SimTick::busy);
    EXPECT_EQ(fm.steps, 0);
    // The text is untouched: x, CR, LF and the terminator make 4 bytes.
    EXPECT_EQ(sim.sim_text.size(), 4u);
}

TEST(KeySimTick, ReplacingAPendingTextStartsTheNewOne) {
    FakeMachine fm;
    KeySimulation sim;
    simulation_begin(sim, fm, false);
    sim.sim_mode = SimMode::refresh;
    ASSERT_TRUE(load_text_buffer(sim, "1\n2\n"));
    sim.sim_state = SimState::pending;
    EXPECT_EQ(simulation_tick(sim, fm), SimTick::line_done);
    ASSERT_TRUE(load_text_buffer(sim, "new"));
    sim.sim_state = SimState::pending;
    EXPECT_EQ(simulation_tick(sim, fm), SimTick::line_done);
    fm.settle();
    EXPECT_EQ(fm.typed, bytes_of("1\rnew\r"));
}

TEST(KeySimProgress, CountsTheLinesTypedAndToType) {
    KeySimulation sim;
    ASSERT_TRUE(load_text_buffer(sim, "ab\ncd\r\nef")); // the loaded text ends with CR LF
    struct Case {
        std::size_t position;
        int line;
    };
    const Case cases[] = {{0, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {sim.sim_text.size(), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        sim.sim_position = c.position;
        const SimProgress p = simulation_progress(sim);
        EXPECT_EQ(p.line, c.line);
        EXPECT_EQ(p.lines, 3);
    }
    // A text that ends with its line end has no empty line more to count,
    // with either kind of line end.
    for (const char* text : {"10 GOTO 10\nRUN\n", "10 GOTO 10\r\nRUN\r\n"}) {
        ASSERT_TRUE(load_text_buffer(sim, text));
        // This is the terminator's position, behind the CR LF that the load adds. That pair would
        // make a third, empty line if it were counted.
        sim.sim_position = sim.sim_text.size() - 1;
        const SimProgress p = simulation_progress(sim);
        EXPECT_EQ(p.line, 2) << text;
        EXPECT_EQ(p.lines, 2) << text;
    }
    sim.sim_text.clear();
    EXPECT_EQ(simulation_progress(sim).lines, 0);
}
