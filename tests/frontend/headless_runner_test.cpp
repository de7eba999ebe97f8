// The headless runner: booting, loading, running by frames and samples, and
// the sound loop's step, which must run the machine exactly as
// fill_sound_buffer does.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "frontend/headless_runner.h"

namespace {

namespace fs = std::filesystem;

// LD A,42h; LD (6000h),A; then a loop that turns the sound bit on and off:
// OUT (0AFh),A with A alternating, which the tape stalls interrupt.
const std::vector<uint8_t> program = {
    0x3E, 0x42,       // LD A,42h
    0x32, 0x00, 0x60, // LD (6000h),A
    0x3E, 0x08,       // loop: LD A,08h
    0xD3, 0xAF,       //   OUT (0AFh),A
    0x3E, 0x00,       //   LD A,00h
    0xD3, 0xAF,       //   OUT (0AFh),A
    0x18, 0xF6,       //   JR loop
};
constexpr uint16_t program_address = 0x5000;

class HeadlessRunnerTest : public ::testing::Test {
  protected:
    HeadlessSetup setup_with_program() {
        test_files::write_file(dir_.path() / "prog.bin", program);
        HeadlessSetup setup;
        setup.firmware_folders = {dir_.path()}; // none there: the open ROM
        setup.working_folder = dir_.path();
        setup.loads.push_back({dir_.path() / "prog.bin", program_address});
        setup.pc = program_address;
        return setup;
    }
    test_files::TempDir dir_{"tavril_runner"};
    std::vector<std::string> messages_;
    HeadlessRunner::MessageSink sink_ = [this](const std::string& line) {
        messages_.push_back(line);
    };
};

TEST_F(HeadlessRunnerTest, LoadsAProgramRunsItForFramesAndReadsMemory) {
    HeadlessRunner runner(sink_);
    std::string error;
    ASSERT_TRUE(runner.boot(setup_with_program(), error)) << error;
    EXPECT_EQ(runner.read_memory(program_address), program[0]);
    const long before = runner.frames_presented();
    HeadlessRun run;
    run.frames = 3;
    EXPECT_EQ(runner.run(run), RunOutcome::time_up);
    EXPECT_EQ(runner.frames_presented() - before, 3);
    EXPECT_EQ(runner.read_memory(0x6000), 0x42);
    EXPECT_TRUE(runner.shut_down().ok());
}

TEST_F(HeadlessRunnerTest, BootRefusesWhatCannotBeUsedWithOneLine) {
    struct Case {
        const char* what;
        void (*spoil)(HeadlessSetup&, const fs::path&);
        const char* said;
    };
    const Case cases[] = {
        {"working folder",
         [](HeadlessSetup& s, const fs::path& d) { s.working_folder = d / "none"; },
         "is not a folder"},
        {"file to load", [](HeadlessSetup& s, const fs::path& d) { s.loads[0].file = d / "none"; },
         "cannot read"},
        {"cartridge", [](HeadlessSetup& s, const fs::path& d) { s.cartridge = d / "none.bin"; },
         "none.bin"},
        {"snapshot", [](HeadlessSetup& s, const fs::path& d) { s.snapshot = d / "prog.bin"; },
         "prog.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessSetup setup = setup_with_program();
        c.spoil(setup, dir_.path());
        HeadlessRunner runner(sink_);
        std::string error;
        EXPECT_FALSE(runner.boot(setup, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The same machine run by fill_sound_buffer and by run_sound_step, tape
// stalls included, gives the same samples and ends in the same state.
TEST_F(HeadlessRunnerTest, TheSoundStepRunsTheMachineAsTheSoundBufferDoes) {
    HeadlessRunner by_buffer(nullptr);
    HeadlessRunner by_step(nullptr);
    std::string error;
    ASSERT_TRUE(by_buffer.boot(setup_with_program(), error)) << error;
    ASSERT_TRUE(by_step.boot(setup_with_program(), error)) << error;
    Machine& a = by_buffer.machine();
    Machine& b = by_step.machine();
    constexpr int rounds = 12;
    std::set<uint8_t> heard; // the loop's two levels, and the stalls' silence
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // A stall now and then, some of them longer than a buffer.
        const int stall = round % 3 == 0 ? tape_stall_cycles * (1 + round / 3) : 0;
        a.m.tape_stall = stall;
        b.m.tape_stall = stall;
        std::array<uint8_t, samples_per_buffer> expected{};
        fill_sound_buffer(a, expected);
        std::array<uint8_t, samples_per_buffer> got{};
        std::array<int, samples_per_buffer> levels{};
        for (std::size_t k = 0; k < got.size();) {
            const int n = run_sound_step(b, std::span<int>(levels).first(got.size() - k));
            ASSERT_GT(n, 0);
            for (int j = 0; j < n; ++j)
                got[k++] = make_sample(levels[static_cast<std::size_t>(j)], b.settings.volume,
                                       b.settings.cpu_khz);
        }
        EXPECT_EQ(got, expected);
        heard.insert(got.begin(), got.end());
        EXPECT_EQ(b.cpu.pc, a.cpu.pc);
        EXPECT_EQ(b.m.tape_stall, a.m.tape_stall);
        EXPECT_EQ(b.m.cycle_debt, a.m.cycle_debt);
        EXPECT_EQ(b.m.irq_cycle, a.m.irq_cycle);
        EXPECT_EQ(by_step.frames_presented(), by_buffer.frames_presented());
    }
    EXPECT_GE(heard.size(), 2u);
    EXPECT_EQ(run_sound_step(b, {}), 0);
}

TEST_F(HeadlessRunnerTest, SecondsCountSamplesThroughTapeStalls) {
    HeadlessRunner runner(nullptr);
    std::string error;
    ASSERT_TRUE(runner.boot(setup_with_program(), error)) << error;
    Machine& mc = runner.machine();
    // Half a second of stall, then half a second of running: 25 frames.
    mc.m.tape_stall = mc.settings.cpu_khz * 500;
    const long before = runner.frames_presented();
    HeadlessRun run;
    run.seconds = 1.0;
    runner.run(run);
    EXPECT_LE(mc.m.tape_stall, 0);
    EXPECT_NEAR(runner.frames_presented() - before, 25, 1);
}

TEST_F(HeadlessRunnerTest, TypesIntoBasicAndStopsWhenTheAnswerShows) {
    const fs::path roms = fs::path(TAVRIL_SHARED_DIR) / "roms";
    if (!fs::exists(roms / "basic11.rom")) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << roms;
    HeadlessSetup setup;
    setup.firmware_folders = {roms};
    setup.working_folder = dir_.path();
    HeadlessRunner runner(sink_);
    std::string error;
    ASSERT_TRUE(runner.boot(setup, error)) << error;
    const std::vector<std::string> texts = {"PRINT 6*7\n", "PRINT 5*5\n"};
    EXPECT_EQ(runner.type_texts(texts), TypingOutcome::typed);
    HeadlessRun run;
    run.seconds = 60;
    run.until = "  25\n";
    const long before = runner.frames_presented();
    EXPECT_EQ(runner.run(run), RunOutcome::text_seen);
    EXPECT_LT(runner.frames_presented() - before, 50) << "well before the minute";
    const std::string screen = runner.screen_text();
    EXPECT_NE(screen.find(" PRINT 6*7\n  42\n"), std::string::npos) << screen;
    run.until = "NOT ON SCREEN";
    run.seconds = 0.5;
    EXPECT_EQ(runner.run(run), RunOutcome::time_up);
    EXPECT_TRUE(runner.shut_down().ok());
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

} // namespace
