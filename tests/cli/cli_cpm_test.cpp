// tavril-cli cpm: a CP/M program's console output, its end, and the errors.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace {

using namespace cli_test;

class CliCpm : public CliTest {
  protected:
    Outcome run(const std::string& args) { return CliTest::run("cpm", args); }
};

TEST_F(CliCpm, PrintsWhatTheProgramPrintsAndEndsAtWarmBoot) {
    // LD DE,text; LD C,9; CALL 5; LD E,'!'; LD C,2; CALL 5; JP 0; text: "HI$"
    write_file("hi.com", {0x11, 0x12, 0x01, 0x0E, 0x09, 0xCD, 0x05, 0x00, 0x1E, '!', 0x0E,
                          0x02, 0xCD, 0x05, 0x00, 0xC3, 0x00, 0x00, 'H',  'I',  '$'});
    const Outcome o = run("hi.com");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "HI!\n");
    EXPECT_NE(o.err.find(" T-states in "), std::string::npos) << o.err;
}

TEST_F(CliCpm, EndsAtWarmBootOrSystemResetAndCountsWhatRan) {
    struct Case {
        const char* name;
        std::vector<uint8_t> program;
        int status;
        const char* tstates; // as reported on standard error
    };
    const Case cases[] = {
        {"warm boot", {0xC3, 0x00, 0x00}, 0, "10 T-states"},
        // LD C,0; CALL 5 (17), JP to the BDOS (10), its trap (0)
        {"system reset", {0x0E, 0x00, 0xCD, 0x05, 0x00}, 0, "34 T-states"},
        {"halt", {0x76}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("p.com", c.program);
        const Outcome o = run("p.com");
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.tstates) {
            EXPECT_EQ(o.err.rfind(c.tstates, 0), 0u) << o.err;
        }
    }
}

TEST_F(CliCpm, ErrorsGiveOneLineAndStatus2) {
    write_file("x.com", {0x00});
    for (const char* args : {"", "missing.com", "--fast x.com", "x.com extra", "."}) {
        SCOPED_TRACE(args);
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

} // namespace
