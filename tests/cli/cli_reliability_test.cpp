// The headless runner on the inputs that used to freeze it, lose data or
// mislead: each case is the reproducer of a fault, run through the program.
#include "cli/cli_fixture.h"

namespace {

using cli_test::CliTest;
using cli_test::Outcome;

// A run that does not end within this long is a hang (status 124).
const std::string kBounded = "timeout 20";

TEST_F(CliTest, IndexedJumpToItselfEndsTheRun) {
    const std::vector<std::vector<uint8_t>> loops = {
        {0xDD, 0xC3, 0x00, 0x50}, // JP 5000 under DD
        {0xFD, 0x18, 0xFD},       // JR to itself under FD
    };
    for (const auto& loop : loops) {
        write_file("loop.bin", loop);
        const Outcome o = run("run", "--load loop.bin@5000 --pc 5000 --seconds 0.1", kBounded);
        EXPECT_EQ(o.status, 0) << o.err;
    }
}

// Pixels of a 32-bit screenshot that are not black.
long lit_pixels(const std::vector<uint8_t>& bmp) {
    if (bmp.size() < 54) return -1;
    const std::size_t start = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16);
    long lit = 0;
    for (std::size_t i = start; i + 3 < bmp.size(); i += 4)
        if (bmp[i] | bmp[i + 1] | bmp[i + 2]) ++lit;
    return lit;
}

TEST_F(CliTest, RestoredSnapshotIsOnScreenAtOnce) {
    const Outcome saved = run("run", "--seconds 3 --snapshot-save s.mrx");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Outcome shot = run("run", "--snapshot-load s.mrx --frames 0 --screenshot x.bmp");
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_GT(lit_pixels(test_files::read_file(dir_ / "x.bmp")), 1000);
}

} // namespace
