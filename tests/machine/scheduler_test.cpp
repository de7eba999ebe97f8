// The scheduler: counted cycles, the debt between slices, the periodic events
// (frame interrupt, row slots, frame, flash), the sound buffer and its samples.
#include "common/machine_fixture.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace machine_test;

using Buffer = std::array<uint8_t, samples_per_buffer>;

// Cycles a slice executed, told by the flash counter (far from its period in
// these tests, so it only grows).
int run_counted(Machine& mc, int budget) {
    // The difference is right as long as the counter does not pass its flash period during the
    // slice, because it would then be reduced by that period.
    const int before = mc.m.flash_counter;
    run_slice(mc, budget);
    return mc.m.flash_counter - before;
}

// The slice loop done one z80_run step at a time, with no periodic event:
// what run_slice must give for the counters, R and the sound level.
int reference_slice(Machine& mc, int budget) {
    MachineState& m = mc.m;
    // Cleared before the budget is looked at, so even a slice that runs nothing leaves the
    // accumulator at 0.
    m.sound_acc = 0;
    int target = 0;
    // The overshoot of the slice before is taken off this budget if it is smaller. A debt as large
    // as the budget or larger is dropped and the budget runs in full: debt 3 with budget 7 aims at
    // 4, debt 7 with budget 7 aims at 7.
    if (m.cycle_debt < budget)
        target = budget - m.cycle_debt;
    else if (budget > 0)
        target = budget;
    else {
        // With no cycles to run, the debt is overwritten rather than added to: budget -3 leaves 3,
        // budget 0 leaves 0.
        m.cycle_debt = -budget;
        return 0;
    }
    int executed = 0;
    do {
        // Read before the step, so the cycles of an OUT that changes the bit still count at the
        // old level.
        const int bit = m.sound_bit;
        // A budget of 1 makes z80_run stop after one instruction. A NOP of 4 T-states leaves 1 - 4
        // = -3, which counts as 2 + 3 = 5, one more than its T-states.
        const int c = 2 - z80_run(mc.cpu, mc, 1);
        executed += c;
        m.sound_acc += bit * c;
        // The low three bits of R are replaced by the cycles executed so far in this slice, while
        // the upper five stay as the processor left them.
        mc.cpu.r = static_cast<uint8_t>((mc.cpu.r & 0xF8) | (executed & 7));
    } while (executed < target);
    // Instructions are not split, so the last one may run past the target. The excess is what the
    // next slice starts with.
    m.cycle_debt = executed - target;
    return executed;
}

// Writes the bytes one after another from address a with no bounds check, so the program must fit
// in the ROM from there.
void put(std::array<uint8_t, rom_size>& rom, int a, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) rom[static_cast<std::size_t>(a++)] = b;
}

// ---------------------------------------------------------------------------
// Counted cycles and the debt

TEST_F(MachineFixture, NopSlicesCountFiveCyclesAndCarryTheDebt) {
    struct Case {
        int debt;
        int budget;
        int executed;
        int debt_after;
    };
    // Budget 7 with no debt takes two NOPs, 10 cycles, and leaves 3. With debt 3 the target is 4,
    // so one NOP does and leaves 1. The last three rows run nothing and replace the debt.
    const Case cases[] = {
        {0, 5, 5, 0}, {0, 7, 10, 3}, {0, 1, 5, 4},  {0, 200, 200, 0}, {0, 201, 205, 4},
        {3, 7, 5, 1}, {6, 7, 5, 4},  {7, 7, 10, 3}, {19, 5, 5, 0},    {300, 200, 200, 0},
        {0, 0, 0, 0}, {4, 0, 0, 0},  {4, -3, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "debt " << c.debt << " budget " << c.budget);
        mc->cpu.pc = 0x0100;
        mc->m.cycle_debt = c.debt;
        // A leftover value that the slice must clear, even in the rows that execute no
        // instruction.
        mc->m.sound_acc = 77;
        EXPECT_EQ(run_counted(*mc, c.budget), c.executed);
        EXPECT_EQ(mc->m.cycle_debt, c.debt_after);
        // NOPs are one byte and count 5, so PC tells the number of instructions independently of
        // the flash counter.
        EXPECT_EQ(mc->cpu.pc, 0x0100 + c.executed / 5);
        EXPECT_EQ(mc->m.sound_acc, 0);
    }
}

TEST_F(MachineFixture, LongFirstInstructionCarriesOrDropsTheDebt) {
    // LD (0x5000),HL costs 16 T-states, 17 counted; NOPs follow.
    put(mc->m.basic11_rom, 0, {0x22, 0x00, 0x50});
    struct Slice {
        int budget;
        int executed;
        int debt_after;
    };
    struct Case {
        const char* name;
        std::vector<Slice> slices;
    };
    // In the first row 17 + 5 = 22 passes 20 by 2, so the next target is 8 and two NOPs leave 2
    // again. In the second, the debt of 14 is not below the budget of 10, so it is forgotten and
    // the full 10 cycles run.
    const Case cases[] = {
        {"debt carried", {{20, 22, 2}, {10, 10, 2}, {10, 10, 2}}},
        {"overshoot beyond the next budget dropped", {{3, 17, 14}, {10, 10, 0}, {7, 10, 3}}},
        {"overshoot equal to the next budget dropped", {{7, 17, 10}, {10, 10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PC and debt are put back for each case but not for each slice, because the slices of one
        // case are meant to follow on from each other.
        mc->cpu.pc = 0;
        mc->m.cycle_debt = 0;
        for (const Slice& s : c.slices) {
            EXPECT_EQ(run_counted(*mc, s.budget), s.executed);
            EXPECT_EQ(mc->m.cycle_debt, s.debt_after);
        }
    }
}

TEST_F(MachineFixture, HaltedProcessorAdvancesTwoCyclesPerStep) {
    put(mc->m.basic11_rom, 0, {0x76});
    EXPECT_EQ(run_counted(*mc, 1), 2); // the HALT itself
    // The HALT counts 2 against a budget of 1, which leaves the debt that the first row below
    // starts from.
    EXPECT_EQ(mc->m.cycle_debt, 1);
    EXPECT_NE(mc->cpu.iff & IFF_HALTED, 0);
    struct Case {
        int budget;
        int executed;
        int debt_after;
    };
    // Each row starts from the debt the row before left.
    const Case cases[] = {{7, 6, 0}, {8, 8, 0}, {3, 4, 1}, {200, 200, 1}, {1, 2, 1}, {2, 2, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(run_counted(*mc, c.budget), c.executed) << "budget " << c.budget;
        EXPECT_EQ(mc->m.cycle_debt, c.debt_after) << "budget " << c.budget;
        // While halted, PC stays on the HALT instruction rather than after it.
        EXPECT_EQ(mc->cpu.pc, 0x0000);
    }
}

TEST_F(MachineFixture, TracerSeesEveryStepBeforeItRuns) {
    // NOP, NOP, HALT: the tracer sees each instruction with the pc it is about
    // to run, and every halted step too (none is skipped at once).
    put(mc->m.basic11_rom, 0, {0x00, 0x00, 0x76});
    struct PcRecorder : InstructionTracer {
        std::vector<uint16_t> pcs;
        void trace_instruction(const Machine& m) override { pcs.push_back(m.cpu.pc); }
    } recorder;
    mc->tracer = &recorder;
    mc->cpu.pc = 0;
    // Two NOPs of 5, the HALT of 2 and four halted steps of 2 make 20 cycles and seven traces, the
    // last five of them at address 2.
    run_counted(*mc, 5 + 5 + 2 + 2 * 4);
    const std::vector<uint16_t> expected = {0, 1, 2, 2, 2, 2, 2};
    EXPECT_EQ(recorder.pcs, expected);
    // The recorder is local to this test, so the machine must let go of it before it disappears.
    // The run that follows checks that a null tracer is accepted.
    mc->tracer = nullptr;
    recorder.pcs.clear();
    run_counted(*mc, 200);
    EXPECT_TRUE(recorder.pcs.empty());
}

TEST_F(MachineFixture, RefreshRegisterLowBitsTakeTheExecutedCount) {
    struct Case {
        int halt; // the program is a HALT rather than NOPs
        uint8_t r_before;
        int budget;
        uint8_t r_after;
    };
    // Row one: budget 7 runs 10 cycles, 10 & 7 = 2, and 0xAD & 0xF8 = 0xA8, which gives 0xAA. The
    // halted row with budget 5 runs 6 cycles and turns 0xF0 into 0xF6.
    const Case cases[] = {
        {0, 0xAD, 7, 0xAA},  {0, 0xFF, 5, 0xFD}, {0, 0x00, 1, 0x05}, {0, 0x87, 200, 0x80},
        {0, 0x7F, 16, 0x7C}, {1, 0xF0, 5, 0xF6}, {1, 0x13, 7, 0x10}, {1, 0x5D, 199, 0x58},
    };
    for (const Case& c : cases) {
        mc->m.basic11_rom[0] = c.halt ? 0x76 : 0x00;
        mc->cpu.pc = 0;
        // Clears the halt bit that a HALT row leaves behind, so that the next row begins with a
        // running processor.
        mc->cpu.iff = 0;
        mc->cpu.r = c.r_before;
        mc->m.cycle_debt = 0;
        run_slice(*mc, c.budget);
        EXPECT_EQ(mc->cpu.r, c.r_after) << "halt " << c.halt << " budget " << c.budget << " r 0x"
                                        << std::hex << int(c.r_before);
    }
}

// The halted processor is advanced in one go; the result must be the one of
// stepping it.
struct ProgramCase {
    // The name also becomes the name of the test, so it may hold just letters, digits and
    // underscores.
    const char* name;
    std::vector<uint8_t> code;
    uint8_t iff;
};

// The programs reach the halt with the sound bit on, off or switched in between, after EI, and
// through a prefixed HALT. The sound total of a skipped stretch therefore has to use the right
// level.
const ProgramCase halt_programs[] = {
    {"haltAtOnce", {0x76}, 0},
    {"soundOnThenHalt", {0x3E, 0x01, 0xD3, 0xAF, 0x76}, 0},
    {"eiThenHalt", {0xFB, 0x76}, IFF_IM1},
    {"nopsThenHalt", {0x00, 0x00, 0x00, 0x76}, 0},
    {"soundOnOffThenHalt", {0x3E, 0x09, 0xD3, 0xAF, 0x00, 0x3E, 0x00, 0xD3, 0xAF, 0x76}, 0},
    {"soundOnThenPrefixedHalt", {0x3E, 0x08, 0xD3, 0xAF, 0xDD, 0x76}, 0},
};

// Runs the same program on two machines, one through run_slice and one through reference_slice,
// and compares them after every slice.
class HaltShortcutTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(HaltShortcutTest, MatchesStepByStep) {
    const ProgramCase& p = GetParam();
    // The small and odd budgets make slices end inside the program and leave debts of their own.
    // Together they come to 1494 cycles, well below the row and interrupt periods, so no periodic
    // event disturbs the comparison.
    const int budgets[] = {1, 3, 2, 7, 200, 13, 201, 8, 999, 1, 2, 1, 56};
    for (int debt : {0, 1, 5}) {
        SCOPED_TRACE(testing::Message() << "starting debt " << debt);
        RecordingHost host_a;
        RecordingHost host_b;
        auto fast = std::make_unique<Machine>(host_a);
        auto slow = std::make_unique<Machine>(host_b);
        for (Machine* mc : {fast.get(), slow.get()}) {
            put(mc->m.basic11_rom, 0, p.code);
            mc->cpu.iff = p.iff;
            // The upper bits of R are set, so losing them when the low three bits are replaced
            // would show.
            mc->cpu.r = 0xA8;
            mc->cpu.sp = 0x7000;
            mc->m.cycle_debt = debt;
        }
        int total = 0;
        for (int budget : budgets) {
            SCOPED_TRACE(testing::Message() << "budget " << budget);
            run_slice(*fast, budget);
            total += reference_slice(*slow, budget);
            // No interrupt comes due in this short run, so irq_cycle is simply the sum of the
            // cycles executed and can be checked against the reference total.
            EXPECT_EQ(fast->m.irq_cycle, total);
            EXPECT_EQ(fast->m.cycle_debt, slow->m.cycle_debt);
            EXPECT_EQ(fast->m.sound_acc, slow->m.sound_acc);
            EXPECT_EQ(fast->cpu.r, slow->cpu.r);
            EXPECT_EQ(fast->cpu.pc, slow->cpu.pc);
            EXPECT_EQ(fast->cpu.iff, slow->cpu.iff);
        }
        // Without this check a program that did not halt would let the test pass without trying
        // the shortcut.
        EXPECT_NE(fast->cpu.iff & IFF_HALTED, 0); // the shortcut was taken
    }
}

INSTANTIATE_TEST_SUITE_P(HaltPrograms, HaltShortcutTest, ::testing::ValuesIn(halt_programs),
                         [](const auto& info) { return std::string(info.param.name); });

// The debugger may move PC off a HALT (or a snapshot may hold such a state)
// while the halt bit is still set: stepping then runs the code at PC.
TEST(HaltShortcut, FollowsStepsWhenPcLeftTheHalt) {
    RecordingHost host_a;
    RecordingHost host_b;
    auto fast = std::make_unique<Machine>(host_a);
    auto slow = std::make_unique<Machine>(host_b);
    for (Machine* mc : {fast.get(), slow.get()}) {
        put(mc->m.basic11_rom, 0, {0x76}); // the HALT; NOPs from 0x0001 on
        // PC stands among NOPs while the halt bit is still set. A shortcut that looked at the bit
        // alone would leave PC here and count steps of 2.
        mc->cpu.pc = 0x0010;
        mc->cpu.iff = IFF_HALTED;
    }
    run_slice(*fast, 200);
    reference_slice(*slow, 200);
    EXPECT_EQ(fast->cpu.pc, slow->cpu.pc);
    EXPECT_EQ(fast->m.cycle_debt, slow->m.cycle_debt);
    EXPECT_EQ(fast->cpu.r, slow->cpu.r);
    // 40 NOPs of 5 cycles, the count of code that really ran.
    EXPECT_EQ(fast->m.irq_cycle, 200);
}

// ---------------------------------------------------------------------------
// Frame interrupt

struct InterruptCase {
    // One starting state and the result of one slice. The cycle count before the slice is chosen
    // to land on or just beside the interrupt period.
    const char* name;
    std::vector<uint8_t> code; // at 0x0000; NOPs elsewhere
    uint8_t iff;
    int irq_before;
    int budget;
    int pc_after;
    int pushed; // return address on the stack, -1 when nothing is pushed
    int irq_after;
};

// The count must exceed 80000, not just reach it: 79995 + 5 does nothing, 79996 + 5 fires and
// leaves 1. When waking the halt, EI takes 5 cycles and three halted steps 6, so 79990 becomes
// 80001. The last row takes off one period even though 120000 remains.
const InterruptCase interrupt_cases[] = {
    {"notYetDue", {}, IFF_IFF1 | IFF_IM1, 79995, 5, 0x0001, -1, 80000},
    {"due", {}, IFF_IFF1 | IFF_IM1, 79996, 5, 0x0038, 0x0001, 1},
    {"dueWithInterruptsOff", {}, 0, 79996, 5, 0x0001, -1, 1},
    {"dueInMode1WithIff1Clear", {}, IFF_IM1, 79996, 5, 0x0001, -1, 1},
    {"wakesAHalt", {0xFB, 0x76}, IFF_IM1, 79990, 10, 0x0038, 0x0002, 1},
    {"refusedEndsAHalt", {0x76}, IFF_IM1, 79999, 2, 0x0001, -1, 1},
    {"onceForALongSlice", {}, IFF_IFF1 | IFF_IM1, 0, 200000, 0x0038, 40000, 120000},
};

class FrameInterruptTest : public MachineFixture,
                           public ::testing::WithParamInterface<InterruptCase> {};

// The interrupt is looked at after the slice, so the pushed address is the PC that the slice ended
// with. With interrupts off, the period is still taken off the count.
TEST_P(FrameInterruptTest, FiresWhenTheCountPassesThePeriod) {
    const InterruptCase& c = GetParam();
    put(mc->m.basic11_rom, 0, c.code);
    mc->cpu.iff = c.iff;
    mc->cpu.sp = 0x8000;
    mc->m.irq_cycle = c.irq_before;
    run_slice(*mc, c.budget);
    EXPECT_EQ(mc->cpu.pc, c.pc_after);
    EXPECT_EQ(mc->m.irq_cycle, c.irq_after);
    // A due interrupt ends the halt whether it is accepted or refused; refused, PC moves past the
    // HALT to 0x0001.
    EXPECT_EQ(mc->cpu.iff & IFF_HALTED, 0);
    if (c.pushed < 0) {
        EXPECT_EQ(mc->cpu.sp, 0x8000);
    } else {
        EXPECT_EQ(mc->cpu.sp, 0x7FFE);
        // The return address lies low byte first, in the two bytes just below the old stack
        // pointer.
        EXPECT_EQ(mc->mem_read(0x7FFE) | mc->mem_read(0x7FFF) << 8, c.pushed);
        // Accepting the interrupt turns interrupts off, so the handler is not interrupted in turn
        // until it enables them.
        EXPECT_EQ(mc->cpu.iff & IFF_IFF1, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(InterruptCases, FrameInterruptTest, ::testing::ValuesIn(interrupt_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineFixture, RefusedFrameInterruptIsNotKept) {
    mc->cpu.sp = 0x8000;
    mc->cpu.iff = 0;
    mc->m.irq_cycle = 79999;
    run_slice(*mc, 5); // due, refused
    // 79999 + 5 - 80000 = 4: the period is taken off even though the processor refused.
    ASSERT_EQ(mc->m.irq_cycle, 4);
    mc->cpu.iff = IFF_IFF1 | IFF_IM1;
    // 80 000 more counted cycles, in NOP slices, before the next one.
    for (int k = 0; k < 15999; ++k) {
        run_slice(*mc, 5);
        // A push moves SP, so a changed SP means that an interrupt came too early. With 4 to start
        // from, 15999 slices of 5 reach 79999, still short of the period.
        if (mc->cpu.sp != 0x8000) {
            ADD_FAILURE() << "interrupt after " << k + 1 << " slices";
            return;
        }
    }
    // The 16000th slice brings the count to 80004, which passes the period.
    run_slice(*mc, 5);
    EXPECT_EQ(mc->cpu.sp, 0x7FFE);
    EXPECT_EQ(mc->cpu.pc, 0x0038);
    EXPECT_EQ(mc->m.irq_cycle, 4 + 16000 * 5 - 80000);
}

// ---------------------------------------------------------------------------
// Row slots, frames, flash, busy counter

TEST_F(MachineFixture, RowSlotEveryLinePeriod) {
    struct Case {
        int line_cycle;
        int line_number;
        int budget;
        int line_cycle_after;
        int line_number_after;
        int presents;
        int video_busy_after; // a text row slot sets it
    };
    // 2575 + 5 only reaches the period; 2576 + 5 passes it and leaves 1. Leaving slots 0 to 24
    // sets the busy counter to 416, and leaving slot 30 presents the frame and returns to 0. A
    // slice of 6000 cycles still moves on by a single slot: 6000 - 2580 = 3420.
    const Case cases[] = {
        {2575, 0, 5, 2580, 0, 0, 0},   {2576, 0, 5, 1, 1, 0, 416},
        {2576, 24, 5, 1, 25, 0, 416},  {2576, 25, 5, 1, 26, 0, 0},
        {2576, 29, 5, 1, 30, 0, 0},    {2576, 30, 5, 1, 0, 1, 0},
        {0, 7, 6000, 3420, 8, 0, 416}, {2000, 30, 6000, 5420, 0, 1, 0},
    };
    ASSERT_EQ(mc->m.line_period, 2580);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line_cycle " << c.line_cycle << " slot "
                                        << c.line_number << " budget " << c.budget);
        mc->m.line_cycle = c.line_cycle;
        mc->m.line_number = c.line_number;
        // Busy counter, debt and frame count start from zero in each row, so the values checked
        // belong to this one slice.
        mc->m.video_busy = 0;
        mc->m.cycle_debt = 0;
        host.frames_presented = 0;
        run_slice(*mc, c.budget);
        EXPECT_EQ(mc->m.line_cycle, c.line_cycle_after);
        EXPECT_EQ(mc->m.line_number, c.line_number_after);
        EXPECT_EQ(host.frames_presented, c.presents);
        EXPECT_EQ(mc->m.video_busy, c.video_busy_after);
    }
}

TEST_F(MachineFixture, FrameIsPresentedAfterThirtyOneSlots) {
    int slots = 0;
    int frames = 0;
    int cycles = 0;
    while (frames < 3) {
        // A slice of 200 cycles is much shorter than a row slot, so the slot number changes at
        // most once per slice and comparing it before and after counts the slots correctly.
        const int line = mc->m.line_number;
        const int presented = host.frames_presented;
        cycles += run_counted(*mc, 200);
        if (mc->m.line_number != line) ++slots;
        if (host.frames_presented != presented) {
            ASSERT_EQ(host.frames_presented, presented + 1);
            ASSERT_EQ(mc->m.line_number, 0);
            EXPECT_EQ(slots, 31) << "frame " << frames;
            slots = 0;
            ++frames;
        }
        // A way out of the loop if frames stop coming: three of them need about 240000 cycles.
        ASSERT_LT(cycles, 400000) << "no frame presented";
    }
    // Three frames of 31 row slots of 2 580 cycles, slices of 200.
    EXPECT_GE(cycles, 3 * 31 * 2580);
    // The frame is noticed at the end of a slice: 239940 cycles are due, and the first multiple of
    // 200 past that is 240000.
    EXPECT_LT(cycles, 3 * 31 * 2580 + 200);
}

TEST_F(MachineFixture, FlashTogglesEveryFlashPeriod) {
    struct Case {
        int counter;
        int budget;
        int counter_after;
        bool toggled;
    };
    // As with the interrupt, the period must be passed: 2000000 stays, 2000001 toggles and leaves
    // 1. The long slice reaches 3999005 and toggles once, leaving 1999005.
    const Case cases[] = {
        {1999995, 5, 2000000, false},
        {1999996, 5, 1, true},
        {1999000, 2000005, 1999005, true},
        {0, 200, 200, false},
    };
    for (const Case& c : cases) {
        mc->m.flash_counter = c.counter;
        mc->m.cycle_debt = 0;
        // Whether the phase changed is what counts, since each row starts from the phase that the
        // row before left.
        const int phase = mc->ef.flash_phase;
        run_slice(*mc, c.budget);
        EXPECT_EQ(mc->m.flash_counter, c.counter_after) << "counter " << c.counter;
        EXPECT_EQ(mc->ef.flash_phase != phase, c.toggled) << "counter " << c.counter;
    }
}

TEST_F(MachineFixture, VideoBusyCountsDownWhilePositive) {
    // A positive counter loses the whole slice and may end below zero: 3 - 5 = -2. From zero or
    // below it is left alone, so it does not run away downwards.
    const std::array<std::pair<int, int>, 4> cases = {{{100, 95}, {3, -2}, {0, 0}, {-4, -4}}};
    for (const auto& [before, after] : cases) {
        mc->m.video_busy = before;
        mc->m.cycle_debt = 0;
        run_slice(*mc, 5);
        EXPECT_EQ(mc->m.video_busy, after) << "before " << before;
    }
}

// ---------------------------------------------------------------------------
// The sound buffer

TEST_F(MachineFixture, SamplePeriodFollowsTheFrequency) {
    struct Case {
        int cpu_khz;
        int sample_period;
        int line_period;
        int irq_after; // the frame interrupt still counts 80 000 cycles
    };
    // The sample period is cpu_khz / 20. At 4000 kHz a buffer is 512 * 200 = 102400 cycles, which
    // leaves 22400 after one interrupt period; at 40000 kHz it is 1024000, which leaves 64000
    // after twelve.
    const Case cases[] = {
        {400, 20, 258, 10240},       {4000, 200, 2580, 22400},
        {40000, 2000, 25806, 64000}, {100, 20, 258, 10240}, // below the range: 400
        {90000, 2000, 25806, 64000},                        // above: 40 000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kHz " << c.cpu_khz);
        mc->settings.cpu_khz = c.cpu_khz;
        apply_cpu_frequency(*mc);
        // The reset zeroes the counters that the checks below take as absolute values. It also
        // sends PC to 0x0033, so PC is put back to 0 afterwards.
        program_reset(*mc);
        mc->cpu.pc = 0;
        mc->m.cycle_debt = 0;
        EXPECT_EQ(mc->m.line_period, c.line_period);
        host.frames_presented = 0;
        Buffer buffer{};
        fill_sound_buffer(*mc, buffer);
        EXPECT_EQ(mc->m.flash_counter, samples_per_buffer * c.sample_period);
        EXPECT_EQ(mc->m.irq_cycle, c.irq_after);
        // One buffer is 25.6 ms: 39 row slots at any frequency, one frame.
        EXPECT_EQ(host.frames_presented, 1);
        // 102400 / 2580 gives 39 whole slots. The first 31 complete a frame, which leaves the next
        // one at slot 8.
        EXPECT_EQ(mc->m.line_number, 39 - 31);
    }
}

TEST(MakeSample, LevelFromSoundAccumulator) {
    struct Case {
        int acc;
        int volume;
        int cpu_khz;
        uint8_t sample;
    };
    // The rows agree with 0xC0 + acc * volume / (cpu_khz / 400) / 2 in whole numbers, kept to 8
    // bits. For 200, 4, 4000: 800 / 10 / 2 = 40, so 0xE8. Volume 7 gives 70 and 0x106, which wraps
    // to 0x06. The last row shows that the frequency is divided first: 40 / 1 / 2 = 20, so 0xD4.
    const Case cases[] = {
        {0, 4, 4000, 0xC0},                           // bit always 0
        {200, 0, 4000, 0xC0},                         // volume 0
        {200, 4, 4000, 0xE8},                         // bit held for a whole period
        {20, 4, 400, 0xE8},                           // the same at 400 kHz
        {2000, 4, 40000, 0xE8},                       // and at 40 000 kHz
        {100, 4, 4000, 0xD4},                         // half the period
        {200, 6, 4000, 0xFC},   {200, 7, 4000, 0x06}, // past 0xFF
        {200, 9, 4000, 0x1A},   {1, 1, 4000, 0xC0},   // the level truncates to 0
        {30, 1, 4000, 0xC1},                          // level 3
        {10, 4, 799, 0xD4},                           // 799 / 400 = 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(make_sample(c.acc, c.volume, c.cpu_khz), c.sample)
            << "acc " << c.acc << " volume " << c.volume << " kHz " << c.cpu_khz;
}

TEST_F(MachineFixture, HeldSoundBitGivesItsLevel) {
    // LD A,1; OUT (0xAF),A; HALT: 20 cycles at 0, then the bit held at 1.
    put(mc->m.basic11_rom, 0, {0x3E, 0x01, 0xD3, 0xAF, 0x76});
    struct Case {
        int volume;
        uint8_t first;
        uint8_t rest;
    };
    // The first sample has the bit on for 180 of its 200 cycles: at volume 4, 180 * 4 / 10 / 2 =
    // 36, which gives 0xE4. Later samples are on throughout and give 40, 0xE8. At volume 9 both
    // wrap past 0xFF.
    const Case cases[] = {{0, 0xC0, 0xC0}, {4, 0xE4, 0xE8}, {7, 0xFF, 0x06}, {9, 0x11, 0x1A}};
    for (const Case& c : cases) {
        // A fresh processor state clears the halt and takes PC back to 0. With the sound bit
        // cleared too, each volume replays the same 20 silent cycles.
        mc->cpu = Z80State{};
        mc->m.sound_bit = 0;
        mc->m.cycle_debt = 0;
        mc->settings.volume = c.volume;
        Buffer buffer{};
        fill_sound_buffer(*mc, buffer);
        EXPECT_EQ(buffer[0], c.first) << "volume " << c.volume;
        for (std::size_t i = 1; i < buffer.size(); ++i)
            if (buffer[i] != c.rest) {
                ADD_FAILURE() << "volume " << c.volume << " sample " << i << " is "
                              << int(buffer[i]);
                break;
            }
    }
}

TEST_F(MachineFixture, SquareWaveOf1kHzAlternatesEveryTenSamples) {
    // Toggles port 0xAF every 2 000 counted cycles (10 samples at 4 000 kHz):
    //   LD A,1 / loop: OUT (0xAF),A; XOR 1; LD B,136; DJNZ $; 12 x NOP; JR loop
    std::vector<uint8_t> code = {0x3E, 0x01, 0xD3, 0xAF, 0xEE, 0x01, 0x06, 136, 0x10, 0xFE};
    // The NOPs trim the loop to 2000 counted cycles: OUT 12, XOR 8, LD B 8, DJNZ 135 * 14 + 9 =
    // 1899, NOPs 60 and JR 13. Changing an instruction here shifts the wave against the samples.
    code.insert(code.end(), 12, 0x00);
    // The jump ends at offset 24, and 0xEA is -22, so it lands on the OUT at offset 2 and skips
    // the LD A.
    code.insert(code.end(), {0x18, 0xEA});
    put(mc->m.basic11_rom, 0, code);
    Buffer buffer{};
    fill_sound_buffer(*mc, buffer);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // The wave repeats after 4000 cycles, which is 20 samples. The first OUT ends at cycle 20,
        // so the bit goes up early in sample 0 and down early in sample 10.
        const std::size_t phase = i % 20;
        SCOPED_TRACE(testing::Message() << "sample " << i);
        if (phase >= 1 && phase <= 9) {
            // A range rather than 0xE8 itself, because slices end on whole instructions and so run
            // a few cycles more or less than 200.
            EXPECT_GE(buffer[i], 0xE5);
            EXPECT_LE(buffer[i], 0xEB);
        } else if (phase >= 11) {
            EXPECT_EQ(buffer[i], 0xC0);
        } else {
            EXPECT_GT(buffer[i], 0xC0); // a transition: partly high
            EXPECT_LT(buffer[i], 0xE8);
        }
    }
}

TEST_F(MachineFixture, TapeStallHoldsTheMachineStill) {
    struct Case {
        int stall;
        int stalled_samples;
        int stall_after;
    };
    // Each stalled sample takes 200 off while the stall is positive: 150 lasts one sample and ends
    // at -50, and 40000 lasts 200 samples. 200000 outlasts the buffer and leaves 200000 - 512 *
    // 200 = 97600.
    const Case cases[] = {{0, 0, 0}, {150, 1, -50}, {40000, 200, 0}, {200000, 512, 97600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stall " << c.stall);
        program_reset(*mc);
        mc->cpu.pc = 0;
        mc->m.cycle_debt = 0;
        mc->m.tape_stall = c.stall;
        // Stalled samples run no slice, so the accumulator keeps this value and the level 0xE8 is
        // repeated until the machine moves again.
        mc->m.sound_acc = 200; // the slice before the stall had the bit held
        Buffer buffer{};
        fill_sound_buffer(*mc, buffer);
        const int running = samples_per_buffer - c.stalled_samples;
        EXPECT_EQ(mc->m.tape_stall, c.stall_after);
        EXPECT_EQ(mc->m.flash_counter, running * 200);
        // A running sample is 200 cycles, or 40 NOPs of one byte, so PC shows how many samples
        // really ran.
        EXPECT_EQ(mc->cpu.pc, running * 40); // NOPs
        for (int i = 0; i < samples_per_buffer; ++i)
            if (buffer[static_cast<std::size_t>(i)] != (i < c.stalled_samples ? 0xE8 : 0xC0)) {
                ADD_FAILURE() << "sample " << i << " is "
                              << int(buffer[static_cast<std::size_t>(i)]);
                break;
            }
    }
}

TEST_F(MachineFixture, TapeStallFreezesRowsInterruptsAndFlash) {
    mc->cpu.iff = IFF_IFF1 | IFF_IM1;
    mc->cpu.sp = 0x8000;
    mc->cpu.pc = 0x0123;
    // Interrupt, row, frame and flash all stand within a step of coming due, so a single slice run
    // by mistake would set them off.
    mc->m.irq_cycle = 79999;
    mc->m.line_cycle = 2580;
    mc->m.line_number = 30;
    mc->m.flash_counter = 1999999;
    // 120000 cycles against the 102400 of a buffer: the first buffer is stalled throughout, and
    // 17600 cycles are left for the second, which then runs for its remaining 424 samples.
    mc->m.tape_stall = 40000 * 3; // longer than a buffer
    const int phase = mc->ef.flash_phase;
    Buffer buffer{};
    fill_sound_buffer(*mc, buffer);
    EXPECT_EQ(mc->cpu.pc, 0x0123);
    EXPECT_EQ(mc->cpu.sp, 0x8000);
    EXPECT_EQ(mc->m.irq_cycle, 79999);
    EXPECT_EQ(mc->m.line_cycle, 2580);
    EXPECT_EQ(mc->m.line_number, 30);
    EXPECT_EQ(mc->m.flash_counter, 1999999);
    EXPECT_EQ(mc->ef.flash_phase, phase);
    EXPECT_EQ(host.frames_presented, 0);
    // Once the stall is over everything moves again.
    fill_sound_buffer(*mc, buffer);
    EXPECT_EQ(mc->cpu.sp, 0x7FFE); // interrupted after the first slice of 40 NOPs
    EXPECT_EQ(mc->mem_read(0x7FFE) | mc->mem_read(0x7FFF) << 8, 0x0123 + 40);
    EXPECT_GE(host.frames_presented, 1);
    // The flash counter stood at 1999999, so the first running slice is enough to toggle the
    // phase.
    EXPECT_NE(mc->ef.flash_phase, phase);
}

TEST_F(MachineFixture, PausedBuffersAreSilentAndPresentEveryEleventh) {
    mc->paused = true;
    mc->cpu.pc = 0x0123;
    mc->m.irq_cycle = 79999;
    mc->m.line_cycle = 2580;
    mc->m.flash_counter = 1999999;
    // With the bit on, a running machine would not be at rest. Paused buffers must come out at
    // 0x80 all the same.
    mc->m.sound_bit = 1;
    std::vector<int> presented_at;
    for (int n = 1; n <= 34; ++n) {
        Buffer buffer;
        // Filled with another value first, so a byte that the paused machine fails to write is
        // seen.
        buffer.fill(0x11);
        const int before = host.frames_presented;
        fill_sound_buffer(*mc, buffer);
        if (host.frames_presented != before) presented_at.push_back(n);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x80; }))
            << "buffer " << n;
    }
    // The first paused buffer presents at once and then every eleventh does: 1, 12, 23, 34. The
    // picture thus stays fresh while the counters checked below stand still.
    EXPECT_EQ(presented_at, (std::vector<int>{1, 12, 23, 34}));
    EXPECT_EQ(mc->cpu.pc, 0x0123);
    EXPECT_EQ(mc->m.irq_cycle, 79999);
    EXPECT_EQ(mc->m.line_cycle, 2580);
    EXPECT_EQ(mc->m.flash_counter, 1999999);
    // Running again, a silent bit rests at 0xC0 rather than 0x80.
    mc->paused = false;
    mc->m.sound_bit = 0;
    Buffer buffer{};
    fill_sound_buffer(*mc, buffer);
    EXPECT_EQ(buffer[100], 0xC0);
}

// ---------------------------------------------------------------------------
// Booting the real BASIC ROM

bool read_exact(const std::string& path, uint8_t* out, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    // A file shorter than the size asked for counts as a failure, though the bytes it did hold are
    // already in the output. A longer file is accepted and its tail ignored.
    return static_cast<std::size_t>(in.gcount()) == size;
}

TEST_F(MachineFixture, BasicRomBootsAndDrawsItsScreen) {
    const std::string roms = std::string(TAVRIL_SHARED_DIR) + "/roms/";
    if (!read_exact(roms + "basic11.rom", mc->m.basic11_rom.data(), rom_size))
        GTEST_SKIP() << "BASIC 1.1 ROM image not found in " << roms;
    read_exact(roms + "charset.rom", mc->ef.char_rom.data(), mc->ef.char_rom.size());
    // The images go in before the reset, so that the machine starts cold on the real ROM.
    hard_reset(*session);
    ASSERT_EQ(mc->cpu.pc, 0x0000);
    const auto vram_after_reset = mc->ef.vram;
    host.frames_presented = 0;
    // 78 buffers: about 2 s of emulated time.
    for (int n = 0; n < 78; ++n) {
        Buffer buffer{};
        fill_sound_buffer(*mc, buffer);
    }
    // The hard reset left the RAM at zero, so a non-zero byte shows that the ROM's own code has
    // run; the changed video memory shows that it drew something.
    EXPECT_TRUE(std::any_of(mc->m.ram.begin(), mc->m.ram.end(), [](uint8_t b) { return b; }));
    EXPECT_FALSE(mc->ef.vram == vram_after_reset);
    // 7 987 200 cycles: 3 095 row slots of 2 580, 99 whole frames.
    EXPECT_EQ(host.frames_presented, 99);

    // The picture: margins all round in the margin colour, characters in two
    // colours, and the cell under the main pointer with both complemented.
    const FrameBuffer& fb = mc->display.frame;
    const Ef9345State& ef = mc->ef;
    // Collects the colours found in one cell of 24 by 10 dots. Columns and rows count the margins,
    // so text column 0 is cell column 1.
    auto colours = [&](int column, int row) {
        std::set<uint32_t> found;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 24; ++x) found.insert(fb.at(24 * column + x, 10 * row + y));
        return found;
    };
    // The low three bits of MAT choose the margin colour. A margin cell must hold that colour and
    // no other.
    const std::set<uint32_t> margin{ef.palette[ef.MAT & 7]};
    for (int row = 0; row < 27; ++row) {
        EXPECT_EQ(colours(0, row), margin) << row;
        EXPECT_EQ(colours(41, row), margin) << row;
    }
    for (int column = 0; column < 42; ++column) {
        EXPECT_EQ(colours(column, 0), margin) << column;
        EXPECT_EQ(colours(column, 26), margin) << column;
    }
    // "Ok!" stands in the first columns of the row before the cursor.
    const int cursor_y = (ef.R[6] & 0x18) == 0 ? ef.R[6] & 0xE1 : ef.R[6];
    const int cursor_x = ef.R[7] & 0x3F;
    int cursor_row = -1;
    // Looks for the displayed row that shows the cursor's memory row. The low bits of ROR give the
    // memory row shown first, and rows past 31 wrap back by 24: with a first row of 10, r = 22
    // shows row 31 and r = 23 shows row 8.
    for (int r = 1; r <= 24; ++r) {
        int y = r + (ef.ROR & 0x1F) - 1;
        if (y > 31) y -= 24;
        if (y == cursor_y) cursor_row = r;
    }
    // The prompt is checked in the row above the cursor, so the cursor must not stand in the first
    // of these rows.
    ASSERT_GT(cursor_row, 1);
    for (int column = cursor_x; column < cursor_x + 3; ++column)
        EXPECT_EQ(colours(column + 1, cursor_row).size(), 2u) << column; // "Ok!"
    // Row r is drawn at cell row r + 1, so cursor_row + 1 is the cursor's own row. The cell just
    // right of the cursor is empty and gives the background colour to compare with.
    const std::set<uint32_t> blank = colours(cursor_x + 2, cursor_row + 1);
    ASSERT_EQ(blank.size(), 1u);
    const int mode = (ef.MAT >> 4) & 7;
    ASSERT_TRUE(mode == 4 || mode == 6) << "cursor mode " << mode;
    // In mode 4 the cell under the cursor is complemented at all times, in mode 6 only during
    // flash phase 1; otherwise it looks like the blank cell next to it.
    if (mode == 4 || ef.flash_phase == 1) {
        uint32_t complement = 0;
        // Finds the palette entry with the background colour and takes the one with its three
        // index bits inverted, such as 1 and 6. A background missing from the palette would leave
        // 0.
        for (int n = 0; n < 8; ++n)
            if (ef.palette[n] == *blank.begin()) complement = ef.palette[n ^ 7];
        EXPECT_EQ(colours(cursor_x + 1, cursor_row + 1), std::set<uint32_t>{complement});
    } else {
        EXPECT_EQ(colours(cursor_x + 1, cursor_row + 1), blank);
    }
}

} // namespace
