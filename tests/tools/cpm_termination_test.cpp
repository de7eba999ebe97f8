// The CP/M runner ends on a program that loops under an index prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cpm.h"

namespace {

TEST(CpmRunner, IndexedJumpToItselfRunsToTheLimit) {
    const std::vector<uint8_t> loops[] = {
        {0xDD, 0xC3, 0x00, 0x01}, // JP 0100 under DD
        {0xFD, 0xDD, 0xC3, 0x00, 0x01},
    };
    for (const auto& loop : loops) {
        std::string output;
        const CpmRun run = cpm_run(loop, output, 10'000'000, false);
        EXPECT_FALSE(run.finished);
        EXPECT_GE(run.tstates, 10'000'000u);
        EXPECT_LT(run.tstates, 10'000'000u + (1u << 20) + 64);
        EXPECT_TRUE(output.empty());
    }
}

} // namespace
