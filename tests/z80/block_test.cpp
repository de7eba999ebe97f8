// Block transfer, compare, input and output, single and repeating.
#include "z80/test_bus.h"

namespace {

// One z80_run call and what it leaves: its result, pc and F.
struct Step {
    // A budget of 1 is enough for one whole step, because an instruction once begun is finished;
    // this is how the cases stop a repeating instruction after a single step.
    int32_t budget;
    // The budget minus the cycles used, negative on an overrun. A step that will repeat costs 21
    // and gives 1 - 21 = -20; a finishing one costs 16 and gives -15.
    int32_t result;
    uint16_t pc;
    uint8_t f;
};

// Steps run in order on the same processor and bus, so a later call picks up where the one before
// it stopped. The expected registers, memory and port accesses describe the state after the last
// step.
struct BlockCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    std::vector<MemBytes> mem;
    std::vector<uint8_t> in_bytes;
    std::vector<Step> steps;
    std::vector<RegValue> want;
    std::vector<MemBytes> want_mem = {};
    // An input is logged with the port address that has B before it is decremented, an output with
    // B after it: starting from B = 1 and C = 0x10, INI reads port 0x0110 and OUTI writes port
    // 0x0010.
    std::vector<PortAccess> ins = {};
    std::vector<PortAccess> outs = {};
};

// A repeating instruction that has more to do leaves pc at kOrg, so the next call fetches it
// again; kEnd therefore shows that it has finished.
constexpr uint16_t kEnd = kOrg + 2; // past the two instruction bytes

// clang-format off
const BlockCase block_cases[] = {
    // LDIR, LDDR, LDI, LDD
    {"LDIR, one step per call", {0xED, 0xB0}, {{rHL, 0x4000}, {rDE, 0x5000}, {rBC, 3}, {rF, 0xFF}},
     {{0x4000, {0x11, 0x22, 0x33}}}, {},
     {{1, -20, kOrg, 0xEB}, {1, -20, kOrg, 0xEB}, {1, -15, kEnd, 0xE9}},
     {{rHL, 0x4003}, {rDE, 0x5003}, {rBC, 0}}, {{0x5000, {0x11, 0x22, 0x33, 0x00}}}},
    {"LDIR in one call", {0xED, 0xB0}, {{rHL, 0x4000}, {rDE, 0x5000}, {rBC, 3}},
     {{0x4000, {0x11, 0x22, 0x33}}}, {}, {{58, 0, kEnd, 0x00}},
     {{rHL, 0x4003}, {rDE, 0x5003}, {rBC, 0}}, {{0x5000, {0x11, 0x22, 0x33}}}},
    {"LDIR stops when the budget is spent", {0xED, 0xB0}, {{rHL, 0x4000}, {rDE, 0x5000}, {rBC, 3}},
     {{0x4000, {0x11, 0x22, 0x33}}}, {}, {{42, 0, kOrg, 0x02}, {1, -15, kEnd, 0x00}},
     {{rBC, 0}}, {{0x5000, {0x11, 0x22, 0x33}}}},
    {"LDDR", {0xED, 0xB8}, {{rHL, 0x4001}, {rDE, 0x5001}, {rBC, 2}},
     {{0x4000, {0xAA, 0xBB}}}, {}, {{1, -20, kOrg, 0x02}, {1, -15, kEnd, 0x00}},
     {{rHL, 0x3FFF}, {rDE, 0x4FFF}, {rBC, 0}}, {{0x5000, {0xAA, 0xBB}}}},
    {"LDI, more to go", {0xED, 0xA0}, {{rHL, 0x4000}, {rDE, 0x5000}, {rBC, 2}, {rF, 0xFF}},
     {{0x4000, {0x77}}}, {}, {{1, -15, kEnd, 0xED}},
     {{rHL, 0x4001}, {rDE, 0x5001}, {rBC, 1}}, {{0x5000, {0x77}}}},
    {"LDI, last", {0xED, 0xA0}, {{rHL, 0x4000}, {rDE, 0x5000}, {rBC, 1}, {rF, 0xFF}},
     {{0x4000, {0x77}}}, {}, {{1, -15, kEnd, 0xE9}}, {{rBC, 0}}, {{0x5000, {0x77}}}},
    {"LDD wraps BC", {0xED, 0xA8}, {{rHL, 0x4000}, {rDE, 0x5000}, {rBC, 0}},
     {{0x4000, {0x66}}}, {}, {{1, -15, kEnd, 0x04}},
     {{rHL, 0x3FFF}, {rDE, 0x4FFF}, {rBC, 0xFFFF}}, {{0x5000, {0x66}}}},

    // CPIR, CPDR, CPI, CPD
    {"CPIR finds the byte on the second step", {0xED, 0xB1}, {{rA, 0x22}, {rHL, 0x4000}, {rBC, 5}, {rF, 0x01}},
     {{0x4000, {0x11, 0x22, 0x33}}}, {}, {{1, -20, kOrg, 0x07}, {1, -15, kEnd, 0x47}},
     {{rHL, 0x4002}, {rBC, 3}, {rA, 0x22}}},
    {"CPIR runs out", {0xED, 0xB1}, {{rA, 0x00}, {rHL, 0x4000}, {rBC, 1}, {rF, 0x01}},
     {{0x4000, {0x01}}}, {}, {{1, -15, kEnd, 0x93}}, {{rHL, 0x4001}, {rBC, 0}}},
    {"CPIR match on the last step ends as run out", {0xED, 0xB1}, {{rA, 0x11}, {rHL, 0x4000}, {rBC, 1}},
     {{0x4000, {0x11}}}, {}, {{1, -15, kEnd, 0x42}}, {{rHL, 0x4001}, {rBC, 0}}},
    {"CPIR stops when the budget is spent", {0xED, 0xB1}, {{rA, 0x99}, {rHL, 0x4000}, {rBC, 5}},
     {{0x4000, {0x11, 0x22, 0x33}}}, {}, {{42, 0, kOrg, 0x06}}, {{rHL, 0x4002}, {rBC, 3}}},
    {"CPDR over 10 bytes in one call", {0xED, 0xB9}, {{rA, 0xFF}, {rHL, 0x4009}, {rBC, 10}},
     {}, {}, {{1, 1 - (9 * 21 + 16), kEnd, 0x82}}, {{rHL, 0x3FFF}, {rBC, 0}}},
    {"CPDR match in one call", {0xED, 0xB9}, {{rA, 0x55}, {rHL, 0x4009}, {rBC, 10}},
     {{0x4005, {0x55}}}, {}, {{1, 1 - (4 * 21 + 16), kEnd, 0x46}}, {{rHL, 0x4004}, {rBC, 5}}},
    {"CPI match, last", {0xED, 0xA1}, {{rA, 0x10}, {rHL, 0x4000}, {rBC, 1}, {rF, 0x01}},
     {{0x4000, {0x10}}}, {}, {{1, -15, kEnd, 0x43}}, {{rHL, 0x4001}, {rBC, 0}, {rA, 0x10}}},
    {"CPD, more to go", {0xED, 0xA9}, {{rA, 0x00}, {rHL, 0x4000}, {rBC, 2}},
     {{0x4000, {0x01}}}, {}, {{1, -15, kEnd, 0x96}}, {{rHL, 0x3FFF}, {rBC, 1}}},

    // INIR, INDR, INI, IND
    {"INIR with B=1", {0xED, 0xB2}, {{rBC, 0x0110}, {rHL, 0x4000}, {rF, 0xFF}}, {}, {0x5A},
     {{1, -15, kEnd, 0x42}}, {{rBC, 0x0010}, {rHL, 0x4001}}, {{0x4000, {0x5A}}}, {{0x0110, 0x5A}}},
    {"INIR two steps", {0xED, 0xB2}, {{rBC, 0x0210}, {rHL, 0x4000}}, {}, {0x01, 0x02},
     {{1, -20, kOrg, 0x02}, {1, -15, kEnd, 0x42}}, {{rBC, 0x0010}, {rHL, 0x4002}},
     {{0x4000, {0x01, 0x02}}}, {{0x0210, 0x01}, {0x0110, 0x02}}},
    {"INDR two steps", {0xED, 0xBA}, {{rBC, 0x0210}, {rHL, 0x4001}}, {}, {0x01, 0x02},
     {{1, -20, kOrg, 0x02}, {1, -15, kEnd, 0x42}}, {{rBC, 0x0010}, {rHL, 0x3FFF}},
     {{0x4000, {0x02, 0x01}}}, {{0x0210, 0x01}, {0x0110, 0x02}}},
    {"INI, last", {0xED, 0xA2}, {{rBC, 0x0110}, {rHL, 0x4000}, {rF, 0xFF}}, {}, {0x33},
     {{1, -15, kEnd, 0x42}}, {{rBC, 0x0010}, {rHL, 0x4001}}, {{0x4000, {0x33}}}, {{0x0110, 0x33}}},
    {"INI, more to go", {0xED, 0xA2}, {{rBC, 0x0210}, {rHL, 0x4000}, {rF, 0xFF}}, {}, {0x33},
     {{1, -15, kEnd, 0x02}}, {{rBC, 0x0110}}, {}, {{0x0210, 0x33}}},
    {"IND", {0xED, 0xAA}, {{rBC, 0x0210}, {rHL, 0x4000}}, {}, {0x44},
     {{1, -15, kEnd, 0x02}}, {{rBC, 0x0110}, {rHL, 0x3FFF}}, {{0x4000, {0x44}}}, {{0x0210, 0x44}}},

    // OTIR, OTDR, OUTI, OUTD
    {"OTIR whose last byte plus L carries", {0xED, 0xB3}, {{rBC, 0x0134}, {rHL, 0x4080}},
     {{0x4080, {0x90}}}, {}, {{1, -15, kEnd, 0x53}}, {{rBC, 0x0034}, {rHL, 0x4081}}, {}, {},
     {{0x0034, 0x90}}},
    {"OTIR two steps", {0xED, 0xB3}, {{rBC, 0x0234}, {rHL, 0x4000}}, {{0x4000, {0x01, 0x02}}}, {},
     {{1, -20, kOrg, 0x02}, {1, -15, kEnd, 0x42}}, {{rBC, 0x0034}, {rHL, 0x4002}}, {}, {},
     {{0x0134, 0x01}, {0x0034, 0x02}}},
    {"OTIR interrupted with carry", {0xED, 0xB3}, {{rBC, 0x0234}, {rHL, 0x40F0}},
     {{0x40F0, {0x20, 0x00}}}, {}, {{1, -20, kOrg, 0x13}, {1, -15, kEnd, 0x42}},
     {{rHL, 0x40F2}}, {}, {}, {{0x0134, 0x20}, {0x0034, 0x00}}},
    {"OTDR", {0xED, 0xBB}, {{rBC, 0x0234}, {rHL, 0x4001}}, {{0x4000, {0x05, 0x06}}}, {},
     {{1, -20, kOrg, 0x02}, {1, -15, kEnd, 0x53}}, {{rBC, 0x0034}, {rHL, 0x3FFF}}, {}, {},
     {{0x0134, 0x06}, {0x0034, 0x05}}},
    {"OUTI, last", {0xED, 0xA3}, {{rBC, 0x0110}, {rHL, 0x40FF}, {rF, 0xFF}}, {{0x40FF, {0x01}}}, {},
     {{1, -15, kEnd, 0x42}}, {{rBC, 0x0010}, {rHL, 0x4100}}, {}, {}, {{0x0010, 0x01}}},
    {"OUTI with carry", {0xED, 0xA3}, {{rBC, 0x0210}, {rHL, 0x4080}}, {{0x4080, {0x90}}}, {},
     {{1, -15, kEnd, 0x13}}, {{rBC, 0x0110}, {rHL, 0x4081}}, {}, {}, {{0x0110, 0x90}}},
    {"OUTI, v + L of 0xFF does not carry", {0xED, 0xA3}, {{rBC, 0x0210}, {rHL, 0x407F}}, {{0x407F, {0x7F}}}, {},
     {{1, -15, kEnd, 0x02}}, {{rBC, 0x0110}, {rHL, 0x4080}}, {}, {}, {{0x0110, 0x7F}}},
    {"OUTD with carry", {0xED, 0xAB}, {{rBC, 0x0510}, {rHL, 0x4081}}, {{0x4081, {0xFF}}}, {},
     {{1, -15, kEnd, 0x13}}, {{rBC, 0x0410}, {rHL, 0x4080}}, {}, {}, {{0x0410, 0xFF}}},
};
// clang-format on

TEST(Block, Cases) {
    for (const BlockCase& c : block_cases) {
        SCOPED_TRACE(c.name);
        // A new bus for each case keeps memory and port logs from carrying over.
        auto bus = std::make_unique<TestBus>();
        Z80State s;
        prepare(*bus, s, c.code, c.init, c.mem);
        bus->in_bytes = c.in_bytes;
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const Step& step = c.steps[k];
            SCOPED_TRACE("call " + std::to_string(k + 1));
            // LDIR over three bytes takes 21 + 21 + 16 = 58 cycles, so a budget of 58 ends at 0
            // and one of 42 stops at 0 after two steps. CPDR does not stop for the budget: with
            // its match on the fifth byte, a budget of 1 comes back as 1 - (4 * 21 + 16) = -99.
            EXPECT_EQ(z80_run(s, *bus, step.budget), step.result);
            EXPECT_EQ(hex(s.pc), hex(step.pc));
            // For the output group the carry comes from the byte plus L after HL has moved. OUTI
            // with 0x90 at 0x4080 adds 0x81 and carries (0x13); 0x01 at 0x40FF adds 0x00 and does
            // not (0x42), though the old L would have carried.
            EXPECT_EQ(hex(s.af & 0xFF), hex(step.f));
        }
        expect_regs(s, c.want);
        expect_mem(*bus, c.want_mem);
        // The whole logs are compared, so order and count matter too, and a case that lists no
        // accesses requires that none took place.
        EXPECT_EQ(bus->ins, c.ins);
        EXPECT_EQ(bus->outs, c.outs);
    }
}

// The handler at 0x0038 is a lone RET, so the LDIR must continue from its saved registers as
// though nothing had come between its two steps.
TEST(Block, InterruptTakenBetweenSteps) {
    TestBus bus;
    Z80State s;
    prepare(bus, s, {0xED, 0xB0}, {{rHL, 0x4000}, {rDE, 0x5000}, {rBC, 2}, {rIFF, 0x0B}},
            {{0x0038, {0xC9}}, {0x4000, {0x12, 0x34}}});
    // Fatal, because the rest only makes sense if exactly one of the two steps has run.
    ASSERT_EQ(z80_run(s, bus, 1), -20);
    z80_interrupt(s, bus, 0xFF);
    EXPECT_EQ(hex(s.pc), hex(0x0038));
    // The return address lies low byte first at 0xEFFE and is the LDIR itself, not the instruction
    // after it; otherwise the second byte would never be copied.
    EXPECT_EQ(hex(bus.mem[0xEFFE] | (bus.mem[0xEFFF] << 8)), hex(kOrg)); // resumes the LDIR
    // Only the RET runs here: 10 cycles from a budget of 1.
    EXPECT_EQ(z80_run(s, bus, 1), -9);
    EXPECT_EQ(hex(s.pc), hex(kOrg));
    // The remaining step is the last one, hence 16 cycles and not 21.
    EXPECT_EQ(z80_run(s, bus, 1), -15);
    EXPECT_EQ(hex(s.pc), hex(kEnd));
    EXPECT_EQ(s.bc, 0);
    EXPECT_EQ(hex(bus.mem[0x5001]), hex(0x34));
}

// BC is decremented before it is tested, so 0 wraps to 0xFFFF and the count goes all the way
// round. That makes 1376251 cycles in total, the final step being the cheaper one.
constexpr int32_t kFullLdir = 65535 * 21 + 16; // BC = 0 counts 65536 steps

TEST(Block, LdirFromBcZeroRuns65536Steps) {
    struct {
        int32_t budget;
        int32_t result;
        uint16_t pc, bc, hl;
    } const cases[] = {
        {kFullLdir, 0, kEnd, 0x0000, 0x8000},
        {kFullLdir - 21, -5, kOrg, 0x0001, 0x7FFF}, // one step short: interrupted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        auto bus = std::make_unique<TestBus>();
        Z80State s;
        // Source and destination are equal, so each byte is copied onto itself. The run passes
        // over the whole address space, and with any other distance it could overwrite its own
        // instruction.
        prepare(*bus, s, {0xED, 0xB0}, {{rHL, 0x8000}, {rDE, 0x8000}, {rBC, 0}});
        EXPECT_EQ(z80_run(s, *bus, c.budget), c.result);
        EXPECT_EQ(hex(s.pc), hex(c.pc));
        EXPECT_EQ(hex(s.bc), hex(c.bc));
        EXPECT_EQ(hex(s.hl), hex(c.hl));
    }
}

TEST(Block, CpdrFromBcZeroEndsInOneCall) {
    auto bus = std::make_unique<TestBus>();
    Z80State s;
    // The search has to meet no byte equal to A, or it would end before BC runs out. The value
    // 0x01 differs from both instruction bytes, which the sweep also passes.
    prepare(*bus, s, {0xED, 0xB9}, {{rA, 0x01}, {rHL, 0x8000}, {rBC, 0}});
    // A budget of 1 does not cut the search short; the full cost is charged at once and leaves
    // -1376250.
    EXPECT_EQ(z80_run(s, *bus, 1), 1 - kFullLdir);
    EXPECT_EQ(hex(s.pc), hex(kEnd));
    EXPECT_EQ(s.bc, 0);
    // 65536 decrements bring HL back to where it began.
    EXPECT_EQ(hex(s.hl), hex(0x8000));
}

TEST(Block, InirFromBZeroRuns256Steps) {
    auto bus = std::make_unique<TestBus>();
    Z80State s;
    prepare(*bus, s, {0xED, 0xB2}, {{rBC, 0x0010}, {rHL, 0x4000}});
    // B = 0 counts as 256: 255 repeating steps and a finishing one, 5371 cycles, which the budget
    // matches exactly.
    EXPECT_EQ(z80_run(s, *bus, 255 * 21 + 16), 0);
    EXPECT_EQ(hex(s.pc), hex(kEnd));
    EXPECT_EQ(hex(s.bc), hex(0x0010));
    EXPECT_EQ(hex(s.hl), hex(0x4100));
    EXPECT_EQ(hex(s.af & 0xFF), hex(0x42));
    // Fatal, since the entries up to 255 are indexed below.
    ASSERT_EQ(bus->ins.size(), 256u);
    EXPECT_EQ(hex(bus->ins[0].port), hex(0x0010));
    // The first input sees B still at 0; after that it has wrapped to 0xFF and counts down to 1,
    // while C stays 0x10 in the low half of the port address.
    EXPECT_EQ(hex(bus->ins[1].port), hex(0xFF10));
    EXPECT_EQ(hex(bus->ins[255].port), hex(0x0110));
}

} // namespace
