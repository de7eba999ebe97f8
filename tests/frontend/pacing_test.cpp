// The pacing rules of fast-forward: when the machine runs unpaced, how long a
// stretch lasts, how many frames are shown, the speed figure, and the tape
// option following a real load at the cassette's speed.
#include "frontend/pacing.h"

#include "common/machine_fixture.h"
#include "frontend/options_file.h"
#include "tools/basic_machine.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using machine_test::MachineFixture;

// A clock that moves on by a fixed step at every reading.
struct FakeClock {
    int64_t now = 0;
    int64_t step;
    explicit FakeClock(int64_t step_ns) : step(step_ns) {}
    std::function<int64_t()> reader() {
        return [this] { return now += step; };
    }
};

// A front end that shows a frame only when the pacing says so, as the
// desktop window does.
struct PacedHost : machine_test::RecordingHost {
    Pacing* pacing = nullptr;
    int frames_ended = 0;
    int frames_shown = 0;
    bool shows_pictures() const override { return pacing->shows_frames(); }
    void frame_ready(const FrameBuffer&) override {
        ++frames_ended;
        if (!pacing->shows_frames()) return;
        ++frames_shown;
        pacing->frame_shown();
    }
};

struct PacingTest : ::testing::Test {
    PacedHost host;
    machine_test::TempDir dir;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    Machine& mc = session->mc;
    Pacing pacing;
    PacingTest() {
        host.pacing = &pacing;
        keyboard_release_all(mc.m.port_latch);
    }
};

TEST_F(PacingTest, UnpacedWhileTheCommandOrTheTapeOptionSaysSo) {
    struct Case {
        const char* name;
        bool maximum, tape_option, actual_speed, tape_moves, paused, key_down;
        bool unpaced;
    };
    const Case cases[] = {
        {"nothing chosen", false, false, true, true, false, false, false},
        {"maximum speed", true, false, false, false, false, false, true},
        {"maximum speed, paused", true, true, true, true, true, false, false},
        {"maximum speed, a key held", true, false, false, false, false, true, false},
        {"tape option, tape at real speed", false, true, true, true, false, false, true},
        {"tape option, tape standing", false, true, true, false, false, false, false},
        {"tape option, tape at memory speed", false, true, false, true, false, false, false},
        {"tape option, paused", false, true, true, true, true, false, false},
        {"tape option, a key held", false, true, true, true, false, true, false},
        {"tape moving, option off", false, false, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing p;
        tape_insert(mc.tape, std::vector<uint8_t>(4096, 0x55), 1000);
        mc.settings.tape_actual_speed = c.actual_speed;
        mc.paused = c.paused;
        keyboard_release_all(mc.m.port_latch);
        if (c.key_down) vg_key_event(mc.m.port_latch, 22, false); // A, row 1
        p.machine_ran(mc, samples_per_buffer);                    // the position as it stands
        if (c.tape_moves) ++mc.tape.position;                     // one byte read
        p.machine_ran(mc, samples_per_buffer);
        EXPECT_EQ(p.unpaced({c.maximum, c.tape_option}, mc), c.unpaced);
    }
    // The tape stops: paced again once the hold is over, not before.
    Pacing p;
    mc.paused = false;
    keyboard_release_all(mc.m.port_latch);
    mc.settings.tape_actual_speed = true;
    const SpeedChoice tape_option{false, true};
    p.machine_ran(mc, 1);
    ++mc.tape.position;
    p.machine_ran(mc, 1);
    p.machine_ran(mc, pacing_tape_hold_samples - 1);
    EXPECT_TRUE(p.unpaced(tape_option, mc));
    p.machine_ran(mc, 1);
    EXPECT_FALSE(p.unpaced(tape_option, mc));
    // Ejecting the tape is not a movement.
    ++mc.tape.position;
    p.machine_ran(mc, 1);
    tape_eject(mc.tape);
    p.machine_ran(mc, pacing_tape_hold_samples);
    EXPECT_FALSE(p.unpaced(tape_option, mc));
}

TEST_F(PacingTest, StretchesEndInTimeAndShowAtMost50FramesASecond) {
    // Each reading of the clock is 200 us on: some 50 steps of the scheduler
    // a stretch, most of them ending a frame.
    FakeClock clock(200'000);
    const SpeedChoice maximum{true, false};
    long samples = 0;
    int stretches = 0;
    while (clock.now < 1'000'000'000) {
        const int64_t start = clock.now;
        samples += pacing.run_stretch(mc, maximum, clock.reader());
        ++stretches;
        // The stretch ends within one step of its length.
        EXPECT_GE(clock.now - start, pacing_stretch_ns);
        ASSERT_LE(clock.now - start, pacing_stretch_ns + 2 * clock.step);
        // Outside a stretch every frame is shown (a debugger's refresh).
        EXPECT_TRUE(pacing.shows_frames());
    }
    const double seconds = static_cast<double>(clock.now) / 1e9;
    EXPECT_GT(host.frames_ended, 50 * 20 * seconds); // the machine ran far ahead
    EXPECT_LE(host.frames_shown, pacing_frames_per_second * seconds + 1);
    EXPECT_GE(host.frames_shown, pacing_frames_per_second * seconds - 2);
    EXPECT_GT(stretches, 90);
    // The figure: emulated seconds per wall second.
    const double speed = static_cast<double>(samples) / sample_rate / seconds;
    EXPECT_NEAR(pacing.speed(), speed, 0.02 * speed + 1);
    EXPECT_EQ(speed_text(38), "x 38");
    // Back to the sound's pace: the figure is forgotten and nothing runs.
    pacing.paced();
    EXPECT_EQ(pacing.speed(), 0);
    EXPECT_EQ(pacing.run_stretch(mc, SpeedChoice{}, clock.reader()), 0);
}

TEST(SpeedChoice, KeptInOurOptions) {
    Options options;
    EXPECT_FALSE(read_speed_choice(options).maximum);
    EXPECT_FALSE(read_speed_choice(options).fast_forward_tape);
    for (const SpeedChoice choice : {SpeedChoice{true, false}, SpeedChoice{false, true}}) {
        Options written;
        write_speed_choice(written, choice);
        Options read;
        const std::vector<uint8_t> bytes = encode_options(written);
        decode_options(read, bytes);
        EXPECT_EQ(read_speed_choice(read).maximum, choice.maximum);
        EXPECT_EQ(read_speed_choice(read).fast_forward_tape, choice.fast_forward_tape);
        EXPECT_EQ(read.text(choice.maximum ? "speed.maximum" : "speed.fast_forward_tape"), "1");
    }
}

// A program saved by BASIC and loaded again at the cassette's speed: with
// the tape option the load runs unpaced from its first bytes to its end,
// then the machine is paced again while BASIC waits at its prompt.
TEST(PacingLoad, TheTapeOptionFollowsARealLoad) {
    if (!basic_machine::have_basic11())
        GTEST_SKIP() << "BASIC 1.1 ROM image not found in " << basic_machine::rom_folder();
    machine_test::TempDir dir;
    basic_machine::BasicMachine b(dir.path(), dir.path() / "t.k7");
    Machine& mc = b.mc();
    std::string listing;
    for (int line = 10; line <= 200; line += 10)
        listing += std::to_string(line) + " PRINT \"A LINE OF THE PROGRAM\"\n";
    ASSERT_TRUE(b.type(listing));
    ASSERT_TRUE(b.type("CSAVE \"P\"\n"));
    b.run(2);
    const int length = mc.tape.length;
    ASSERT_GT(length, 500);
    const std::vector<uint8_t> tape = b.tape();
    const auto start =
        static_cast<uint16_t>(tape[k7_start_offset] | tape[k7_start_offset + 1] << 8);
    const std::vector<uint8_t> program = b.program(start);
    seek_tape(mc.tape, b.host(), 0);
    mc.settings.tape_actual_speed = true;
    ASSERT_TRUE(b.type("NEW\n"));
    ASSERT_TRUE(b.type("CLOAD\n"));

    Pacing pacing;
    const SpeedChoice tape_option{false, true};
    FakeClock clock(100'000);
    std::array<uint8_t, samples_per_buffer> sound;
    int first_unpaced_position = -1, paced_again_position = -1;
    long unpaced_samples = 0, paced_samples = 0, paced_samples_after = 0;
    while (paced_samples_after < 2 * sample_rate) {
        EXPECT_FALSE(pacing.unpaced(SpeedChoice{}, mc));
        if (pacing.unpaced(tape_option, mc)) {
            ASSERT_LT(paced_again_position, 0) << "unpaced again after the load";
            if (first_unpaced_position < 0) first_unpaced_position = mc.tape.position;
            unpaced_samples += pacing.run_stretch(mc, tape_option, clock.reader());
        } else {
            if (first_unpaced_position >= 0 && paced_again_position < 0)
                paced_again_position = mc.tape.position;
            fill_sound_buffer(mc, sound);
            pacing.machine_ran(mc, samples_per_buffer);
            if (paced_again_position >= 0) paced_samples_after += samples_per_buffer;
            paced_samples += samples_per_buffer;
        }
        ASSERT_LT(paced_samples + unpaced_samples, 100L * sample_rate) << "the load never ended";
    }
    // Unpaced from the first bytes (a buffer's worth at the most) to the end.
    EXPECT_GE(first_unpaced_position, 1);
    EXPECT_LE(first_unpaced_position, 4);
    EXPECT_GE(paced_again_position, length - k7_trailer_count);
    // Each byte held the processor for its real time, all of it unpaced.
    EXPECT_GE(unpaced_samples, static_cast<long>(length - k7_trailer_count - 4) *
                                   tape_stall_cycles / slice_cycles(mc.settings.cpu_khz));
    EXPECT_EQ(b.program(start), program);
}

} // namespace
