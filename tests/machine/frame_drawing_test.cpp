// A host that shows no pictures (the headless runner) leaves the text rows to
// wait until someone asks for the frame: what it then gets is the very frame
// that a host drawing every frame sees, whenever it asks.
#include "common/machine_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

using namespace machine_test;

struct BlindHost : RecordingHost {
    bool shows_pictures() const override { return false; }
};

struct Side {
    TempDir dir;
    std::unique_ptr<Machine> mc;
    explicit Side(Host& host) : mc(std::make_unique<Machine>(host)) {}
};

TEST(FrameDrawing, AFrameAskedForIsTheFrameDrawnEachTime) {
#ifndef TAVRIL_GAME_LOOP
    GTEST_SKIP() << "the game loop was not assembled (no pasmo)";
#else
    // The game loop of the scheduler tests: 40 and 80 columns, the video
    // processor kept busy, the frame interrupt.
    std::ifstream in(TAVRIL_GAME_LOOP, std::ios::binary);
    const std::vector<uint8_t> code{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(code.size(), 0x100u) << TAVRIL_GAME_LOOP;
    RecordingHost shows;
    BlindHost blind;
    Side drawn(shows);
    Side asked(blind);
    for (Machine* mc : {drawn.mc.get(), asked.mc.get()}) {
        hard_reset(*mc);
        std::copy(code.begin(), code.end(), mc->m.basic11_rom.begin());
        mc->m.basic11_rom[builtin_tape_write_trap + 2] = 0xC9; // RET after the trap
    }
    std::mt19937 rng(1224);
    const int period = drawn.mc->settings.cpu_khz / 20;
    int looks = 0;
    for (int sample = 0; sample < 40 * 512; ++sample) {
        run_slice(*drawn.mc, period);
        run_slice(*asked.mc, period);
        // Now and then, at any point of a frame, several frames apart.
        if (rng() % 700 != 0) continue;
        ++looks;
        const FrameBuffer& a = machine_frame(*drawn.mc);
        const FrameBuffer& b = machine_frame(*asked.mc);
        ASSERT_EQ(a.dot_width, b.dot_width) << "sample " << sample;
        ASSERT_TRUE(a.pixels == b.pixels) << "sample " << sample;
    }
    EXPECT_GT(looks, 10);
    EXPECT_EQ(shows.frames_presented, blind.frames_presented);
    EXPECT_GT(blind.frames_presented, 30);
    EXPECT_TRUE(machine_frame(*drawn.mc).pixels == machine_frame(*asked.mc).pixels);
#endif
}

} // namespace
