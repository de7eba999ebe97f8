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

} // namespace
