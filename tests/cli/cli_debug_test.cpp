// tavril-cli debug driven by a script: the program of
// tests/frontend/debug_target.asm, assembled by the build, stopped by each
// kind of breakpoint, its registers and memory read back. Its addresses come
// from the assembler's symbol table, which the script loads too.
#include "cli/cli_fixture.h"
#include "frontend/debugger_symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using namespace cli_test;

#ifdef TAVRIL_DEBUG_TARGET
// Exists only in builds that define TAVRIL_DEBUG_TARGET. Each test builds its expected addresses
// with at(), so moving code in the assembled program does not break them as long as the labels
// stay.
class CliDebug : public CliTest {
  protected:
    // Fills symbols before each test body. A fatal failure here keeps the body from running with
    // an empty table.
    void SetUp() override {
        const std::string text = read_text(TAVRIL_DEBUG_SYMBOLS);
        ASSERT_EQ(read_symbols(text, symbols).error, "");
    }
    // Formats a label plus offset as four lowercase hex digits, the form the debugger prints. The
    // mask wraps the sum to 16 bits, so the text also fits buf. The name must be in the table,
    // since the lookup result is dereferenced directly.
    std::string at(const char* name, int offset = 0) const {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", (*symbols.find(name) + offset) & 0xFFFF);
        return buf;
    }
    // Feeds the script to the debugger through standard input. The program is loaded at its own
    // start label and PC is set there, so both must use the same address.
    Outcome debug(const std::string& script) {
        const std::string path = write_file("script.txt", {script.begin(), script.end()});
        return run("debug", "--load '" + std::string(TAVRIL_DEBUG_TARGET) + "@" + at("start") +
                                "' --pc " + at("start") + " <'" + path + "'");
    }
    SymbolTable symbols;
};

TEST_F(CliDebug, EachKindOfBreakpointStopsTheProgram) {
    // Breakpoints are numbered in the order they are set, which the hit lines rely on. The write
    // watch is deleted before the read watch on the same address is set. The regs after quit must
    // print nothing.
    const Outcome o = debug("sym " + std::string(TAVRIL_DEBUG_SYMBOLS) +
                            "\n"
                            "watch w data\ncontinue\ndelete 1\n"
                            "watch r data\ncontinue\n"
                            "port out 10\ncontinue\n"
                            "port in 20\ncontinue\n"
                            "break loop if C==2\ncontinue\nregs\n"
                            "catch irq\ncontinue\nstep 2\nmem flag 1\n"
                            "back 2\nmem flag 1\nquit\nregs\n");
    // The status carries no detail, so both streams are shown when it is not 0.
    ASSERT_EQ(o.status, 0) << o.err << o.out;
    std::vector<std::string> lines;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Only the starts of lines are listed, because the rest may vary, as with the value read from
    // port 20. For memory and port hits, "by" gives the instruction that made the access and "at"
    // the one after it; an execution hit stops before its instruction runs.
    const std::vector<std::string> expected_starts = {
        "symbols: ",
        "breakpoint 1: write 6000",
        "hit 1: write 6000 value 41 by " + at("start", 6),
        "at " + at("store_done") + "  ",
        "deleted 1",
        "breakpoint 2: read 6000",
        "hit 2: read 6000 value 41 by " + at("store_done", 3),
        "at " + at("read_done") + "  ",
        "breakpoint 3: out 10",
        "hit 3: out 10 value 05 by " + at("after_outer", 2),
        "at " + at("out_done") + "  ",
        "breakpoint 4: in 20",
        "hit 4: in 20 value ",
        "at " + at("in_done") + "  ",
        "breakpoint 5: execution " + at("loop") + " if C==2",
        "hit 5: execution " + at("loop"),
        "at " + at("loop") + "  0c        INC C  ; loop",
        "PC=" + at("loop") + " SP=7f00 ",
        "AF'=0000 ",
        "breakpoint 6: irq",
        "hit 6: irq " + at("handler") + " by " + at("wait"),
        "at " + at("handler") + "  ",
        "at " + at("handler", 5) + "  ",
        "6001\taa\t",
        "back 2",
        "at " + at("handler") + "  ",
        "6001\t00\t",
    };
    // Must be fatal, since the loop and lines[17] index by position. It also proves that regs
    // after quit added no line.
    ASSERT_EQ(lines.size(), expected_starts.size()) << o.out;
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].substr(0, expected_starts[k].size()), expected_starts[k]) << k;
    // The loop's breakpoint stopped on its third pass, after B was read.
    EXPECT_NE(lines[17].find(" BC=4102 "), std::string::npos) << lines[17];
}

// The four bad commands must not end the session: step still runs after them, yet the exit status
// stays 1.
TEST_F(CliDebug, RefusedCommandsSayWhyAndSetTheStatus) {
    const Outcome o = debug("break nowhere\nwatch x 6000\nport out 300\nset QQ 1\nstep\nquit\n");
    EXPECT_EQ(o.status, 1);
    std::istringstream in(o.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << o.out;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lines[k].substr(0, 7), "error: ") << lines[k];
    // One step moves PC from start to start + 1. The bytes 31 00 7f hold the operand low byte
    // first, hence 7F00h.
    EXPECT_EQ(lines[4], "at " + at("start", 1) + "  31007f    LD SP,7F00h") << lines[4];
}
#endif

// The names TAVRIL gives the BASIC 1.1 ROM say what the code does: the
// routine named rom_scan_keyboard reads the keyboard's row 87h first.
TEST_F(CliTest, RomNamesStopWhereTheirCodeDoesWhatTheySay) {
    const std::string roms = shared_rom_option();
    if (roms.empty()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    // Six lines are expected: each breakpoint gives one when set and two when hit. The script has
    // no quit, so the session ends with its input.
    const std::string script = "break rom_scan_keyboard\ncontinue\nport in 80-87\ncontinue\n";
    const std::string path = write_file("script.txt", {script.begin(), script.end()});
    const Outcome o = run("debug", roms + " --seconds 3 <'" + path + "'");
    ASSERT_EQ(o.status, 0) << o.err << o.out;
    std::istringstream in(o.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << o.out;
    ASSERT_EQ(lines[1].substr(0, 17), "hit 1: execution ") << lines[1];
    // The prefix checked above is 17 characters long, so the four hex digits of the address start
    // at index 17.
    const unsigned entry = std::stoul(lines[1].substr(17, 4), nullptr, 16);
    // The label comment is 19 characters long and must end the line.
    EXPECT_EQ(lines[2].find("; rom_scan_keyboard"), lines[2].size() - 19) << lines[2];
    // The breakpoint covers ports 80 to 87, so this shows that 87 is the first of them to be read.
    ASSERT_EQ(lines[4].substr(0, 13), "hit 2: in 87 ") << lines[4];
    const std::size_t by = lines[4].find(" by ");
    ASSERT_NE(by, std::string::npos) << lines[4];
    const unsigned pc = std::stoul(lines[4].substr(by + 4, 4), nullptr, 16);
    // The subtraction is unsigned: a pc below entry wraps to a huge number and fails too.
    EXPECT_LT(pc - entry, 16u) << lines[4]; // a few instructions into the routine
}

} // namespace
