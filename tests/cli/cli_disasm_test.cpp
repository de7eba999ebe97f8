// Runs the built tavril-cli on small files and checks its listing and status.

#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace {

using namespace cli_test;

// Each test writes a small binary into the fixture's temporary folder, runs the disasm command
// through the shell and compares exit status and output. The listing is compared as whole text, so
// padding, tabs and the case of hex digits count too. Good input must give status 0, bad arguments
// status 2 and no listing.
class CliDisasm : public CliTest {
  protected:
    Outcome run(const std::string& args) { return CliTest::run("disasm", args); }
};

TEST_F(CliDisasm, ListsFileAtOrigin) {
    const std::string file = write_file("prog.bin", {0x21, 0x34, 0x12, 0x00, 0x18, 0xFE});
    struct Case {
        std::string options;
        std::string listing;
    };
    // The six bytes make instructions of 3, 1 and 2 bytes, so from 0 they start at 0000, 0003 and
    // 0004. From FFFE the second address is FFFE + 3 = 10001h, cut to 16 bits as 0001.
    const Case cases[] = {
        {"", "0000  213412   \tLD HL,1234h\n"
             "0003  00       \tNOP\n"
             "0004  18fe     \tJR -02h\n"},
        {"--org 8000", "8000  213412   \tLD HL,1234h\n"
                       "8003  00       \tNOP\n"
                       "8004  18fe     \tJR -02h\n"},
        {"--org 0x100 --count 2", "0100  213412   \tLD HL,1234h\n"
                                  "0103  00       \tNOP\n"},
        // the file wraps round the top of the address space
        {"--org FFFE", "fffe  213412   \tLD HL,1234h\n"
                       "0001  00       \tNOP\n"
                       "0002  18fe     \tJR -02h\n"},
        // bytes past the end of the file read as 0
        {"--count 5 --org 10", "0010  213412   \tLD HL,1234h\n"
                               "0013  00       \tNOP\n"
                               "0014  18fe     \tJR -02h\n"
                               "0016  00       \tNOP\n"
                               "0017  00       \tNOP\n"},
        {"--count 0", ""},
    };
    for (const Case& c : cases) {
        const Outcome o = run("'" + file + "' " + c.options);
        EXPECT_EQ(o.status, 0) << c.options << ": " << o.err;
        EXPECT_EQ(o.out, c.listing) << c.options;
        EXPECT_EQ(o.err, "") << c.options;
    }
}

TEST_F(CliDisasm, LastInstructionReadsZerosPastTheEnd) {
    // 21h needs two operand bytes but only 34h is left; the missing high byte counts as 00, giving
    // 0034h.
    const std::string file = write_file("short.bin", {0x00, 0x21, 0x34});
    const Outcome o = run("'" + file + "'");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "0000  00       \tNOP\n"
                     "0001  213400   \tLD HL,0034h\n");
}

TEST_F(CliDisasm, EmptyFileListsNothing) {
    const std::string file = write_file("empty.bin", {});
    const Outcome o = run("'" + file + "'");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
}

TEST_F(CliDisasm, BadArgumentsGiveOneErrorLineAndStatus2) {
    const std::string file = write_file("prog.bin", {0x00});
    const std::string missing = (dir_ / "no_such_file.bin").string();
    // 0x10001 is 65537 bytes, one more than 16-bit addresses can reach.
    const std::string too_big = write_file("big.bin", std::vector<uint8_t>(0x10001, 0));
    const std::string cases[] = {
        "",
        "'" + missing + "'",
        std::string("'").append(dir_.string()).append("'"), // a folder is not a readable file
        "'" + too_big + "'",
        "'" + file + "' --org",
        "'" + file + "' --org XYZ",
        "'" + file + "' --org 10000",
        "'" + file + "' --org -1",
        "'" + file + "' --count",
        "'" + file + "' --count -1",
        "'" + file + "' --count 12abc",
        "'" + file + "' --bogus",
        "'" + file + "' '" + file + "'",
    };
    for (const std::string& args : cases) {
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_EQ(o.out, "") << args;
        // Must come before the newline check: on empty text find gives npos and size() - 1 wraps
        // to the same value, so that check would pass.
        ASSERT_FALSE(o.err.empty()) << args;
        // The first newline being the last character means exactly one complete line.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << args << ": " << o.err;
    }
}

} // namespace
