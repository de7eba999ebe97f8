// Whatever memory holds, every z80_run call ends: no sequence of prefixes,
// undefined opcodes or traps runs for nothing.
#include <random>

#include "z80/test_bus.h"

namespace {

// Reads past this many within one call count as a call that never ends; the
// bus then feeds HALT so that the test fails instead of hanging.
constexpr long kReadLimit = 1'000'000;

struct BoundedBus : TestBus {
    long reads = 0;
    bool limit_hit = false;
    uint8_t mem_read(uint16_t a) {
        if (++reads > kReadLimit) {
            limit_hit = true;
            return 0x76;
        }
        return mem[a];
    }
};

static_assert(Z80Bus<BoundedBus>);

// Holds back what the FD ED report writes while a case runs.
struct QuietStdout {
    QuietStdout() { testing::internal::CaptureStdout(); }
    ~QuietStdout() { testing::internal::GetCapturedStdout(); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
};

struct Filling {
    const char* name;
    std::vector<uint8_t> pattern; // repeated over the whole 64 KB
    uint16_t pc;
    int32_t cost; // T-states of one pass of the pattern
    int32_t trap_pc = -1;
};

// clang-format off
const Filling fillings[] = {
    {"DD JP to itself", {0xDD, 0xC3, 0x00, 0x50}, 0x5000, 14},
    {"FD JR to itself", {0xFD, 0x18, 0xFD}, 0x0000, 16},
    {"DD RST 0 at 0", {0xDD, 0xC7}, 0x0000, 15},
    {"all DD", {0xDD}, 0x1234, 4},
    {"all FD", {0xFD}, 0x0000, 4},
    {"all ED", {0xED}, 0x0000, 4},
    {"DD ED", {0xDD, 0xED}, 0x0000, 8},
    {"FD ED", {0xFD, 0xED}, 0x0000, 8},
    {"undefined ED", {0xED, 0x00}, 0x0000, 8},
    {"DD CB with an undefined op", {0xDD, 0xCB, 0x00, 0x07}, 0x0000, 23},
    {"FD NOP", {0xFD, 0x00}, 0x0000, 8},
    {"trap that matches nothing", {0xED, 0xFE}, 0x0000, 8},
    {"trap sending pc back onto itself", {0xED, 0xFE}, 0x0100, 8, 0x0100},
};
// clang-format on

TEST(Termination, NoPatternRunsForNothing) {
    for (const Filling& f : fillings) {
        SCOPED_TRACE(f.name);
        auto bus = std::make_unique<BoundedBus>();
        for (std::size_t a = 0; a < bus->mem.size(); ++a)
            bus->mem[a] = f.pattern[a % f.pattern.size()];
        bus->trap_new_pc = f.trap_pc;
        Z80State s;
        z80_reset(s);
        s.pc = f.pc;
        const QuietStdout quiet;
        for (int call = 0; call < 4; ++call) {
            bus->reads = 0;
            const int32_t result = z80_run(s, *bus, 1);
            ASSERT_FALSE(bus->limit_hit) << "call " << call << " does not end";
            EXPECT_LE(result, 0);
            EXPECT_GE(result, 1 - f.cost);
        }
        // a budget of a million T-states takes about as many passes as it pays for
        bus->reads = 0;
        const int32_t result = z80_run(s, *bus, 1'000'000);
        ASSERT_FALSE(bus->limit_hit);
        EXPECT_LE(result, 0);
        EXPECT_GT(result, -f.cost);
    }
}

// Random memory, random registers: each call of budget 1 returns, having run
// at least one instruction that costs T-states.
TEST(Termination, RandomMemoryEndsEveryCall) {
    std::mt19937 rng(20261224);
    for (int trial = 0; trial < 300; ++trial) {
        auto bus = std::make_unique<BoundedBus>();
        for (uint8_t& b : bus->mem) b = static_cast<uint8_t>(rng());
        Z80State s;
        z80_reset(s);
        s.pc = static_cast<uint16_t>(rng());
        s.bc = static_cast<uint16_t>(rng());
        s.hl = static_cast<uint16_t>(rng());
        s.sp = static_cast<uint16_t>(rng());
        const QuietStdout quiet;
        for (int call = 0; call < 2000 && !(s.iff & IFF_HALTED); ++call) {
            bus->reads = 0;
            const int32_t result = z80_run(s, *bus, 1);
            if (bus->limit_hit) break;
            EXPECT_LE(result, 0) << "trial " << trial << " call " << call;
        }
        ASSERT_FALSE(bus->limit_hit) << "trial " << trial;
    }
}

} // namespace
