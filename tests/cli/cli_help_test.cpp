// The command line of every command: --help, and the one-line errors of bad
// commands, options and numbers.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace {

using namespace cli_test;

// One command and what its help must list. The command may be two words, such as "tape list",
// because it reaches the shell unquoted.
struct HelpCase {
    std::string command;            // as typed after tavril-cli; empty for the program itself
    std::vector<std::string> named; // options and arguments the help must name
};

// Shared by the help test and the README test. A new option needs an entry here and a higher total
// in the README test.
const std::vector<HelpCase> help_cases = {
    {"", {"run", "bench", "disasm", "cpm", "tape"}},
    {"run",
     {"--rom-dir",
      "--rom",
      "--ram",
      "--khz",
      "--workdir",
      "--type",
      "--type-file",
      "--key",
      "--seconds",
      "--frames",
      "--until",
      "--screenshot",
      "--screen-text",
      "--dump",
      "--load",
      "--pc",
      "--tape",
      "--tape-writable",
      "--tape-real-speed",
      "--tape-silent",
      "--cartridge",
      "--sd",
      "--sd-controller",
      "--snapshot-load",
      "--snapshot-save"}},
    {"bench", {"--seconds", "--rom-dir"}},
    {"disasm", {"FILE", "--org", "--count"}},
    {"cpm", {"FILE.com"}},
    {"tape", {"list", "export", "import", "to-wav", "from-wav"}},
    {"tape list", {"FILE.k7"}},
    {"tape export", {"FILE.k7", "NAME", "--rom-dir", "--rom", "-o"}},
    {"tape import", {"LISTING.txt", "FILE.k7", "NAME", "--rom-dir", "--rom"}},
    {"tape to-wav", {"FILE.k7", "OUT.wav", "--rate", "--bits", "--fast"}},
    {"tape from-wav", {"IN.wav", "OUT.k7"}},
};

// Runs each command's help three ways: --help, -h and the help command. Asking for help is a
// success, so the status is 0 and standard error stays empty.
TEST_F(CliTest, EveryCommandsHelpGivesItsUsageOptionsAndExitStatuses) {
    for (const HelpCase& c : help_cases) {
        SCOPED_TRACE("tavril-cli " + c.command);
        const Outcome o = run(c.command, "--help");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        // The program itself has no command word, so the space before it is left out to avoid a
        // double one.
        const std::string usage = "usage: tavril-cli" + (c.command.empty() ? "" : " " + c.command);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(o.out.rfind(usage + " ", 0), 0u) << o.out;
        // An entry must start a line after two spaces and be followed by a space. That keeps
        // "--rom" from being satisfied by the "--rom-dir" line.
        for (const std::string& name : c.named)
            EXPECT_NE(o.out.find("\n  " + name + " "), std::string::npos) << name << "\n" << o.out;
        EXPECT_NE(o.out.find("\n  -h, --help "), std::string::npos) << o.out;
        for (const char* status : {"\n  0 ", "\n  2 "})
            EXPECT_NE(o.out.find(status), std::string::npos) << o.out;
        // The other ways of asking say the same.
        EXPECT_EQ(run(c.command, "-h").out, o.out);
        // For "tape list" this runs "help tape list", with the command as two arguments.
        EXPECT_EQ(run("help", c.command).out, o.out);
    }
}

// Status 1 has its own test because not every command uses it; disasm is the counterexample, whose
// help must not mention it.
TEST_F(CliTest, StatusOneIsExplainedWhereACommandUsesIt) {
    for (const char* command : {"", "run", "cpm", "tape from-wav"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(run(command, "--help").out.find("\n  1 "), std::string::npos);
    }
    EXPECT_EQ(run("disasm", "--help").out.find("\n  1 "), std::string::npos);
}

// The options an option list of a help names ("  --khz N  ..."), --help apart.
std::vector<std::string> options_in_help(const std::string& help) {
    // Scans for lines that begin with two spaces and a dash, so options mentioned inside a
    // description are not collected.
    std::vector<std::string> names;
    std::size_t at = 0;
    while ((at = help.find("\n  -", at)) != std::string::npos) {
        // Skips the newline and two spaces, leaving at on the dash. This also moves the next
        // search past the current match.
        at += 3;
        // A name ends at a space, comma or newline: "  --khz N" gives "--khz", and "  -h, --help"
        // gives "-h", which is then dropped.
        const std::size_t end = help.find_first_of(" ,\n", at);
        const std::string name = help.substr(at, end - at);
        if (name != "-h") names.push_back(name);
    }
    return names;
}

// True when text names the option on its own ("--rom" in "`--rom 0|1`", not
// in "--rom-dir").
bool names_option(const std::string& text, const std::string& name) {
    // A match inside a longer name does not settle the answer, so the search resumes one character
    // further on until a standalone use turns up.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        // A letter, digit or dash after the match means a longer option. The cast is needed
        // because isalnum is undefined for negative char values, which non-ASCII bytes in the text
        // can give.
        const bool longer =
            after < text.size() &&
            (std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '-');
        if (!longer) return true;
    }
    return false;
}

// Takes the options from the program's real help rather than from the table, so an option added to
// the program but not to the README fails here.
TEST_F(CliTest, TheReadmeNamesEveryOptionOfEveryCommand) {
    const std::string readme = read_text(fs::path(TAVRIL_SOURCE_DIR) / "README.md");
    const std::size_t from = readme.find("\n## The headless runner");
    const std::size_t to = readme.find("\n## Layout");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // Limits the search to the section between the two headings, so a mention elsewhere in the
    // README does not count. Renaming either heading fails the assertions above.
    const std::string section = readme.substr(from, to - from);
    std::size_t checked = 0;
    for (const HelpCase& c : help_cases) {
        const std::vector<std::string> options = options_in_help(run(c.command, "--help").out);
        for (const std::string& name : options)
            EXPECT_TRUE(names_option(section, name)) << "tavril-cli " << c.command << " " << name;
        checked += options.size();
    }
    // The table gives 25 for run, 2 for bench, 2 for disasm and 8 for the tape commands. The fixed
    // total also catches a scan that found nothing, which would pass the loop unnoticed. An option
    // shared by several commands counts once for each.
    EXPECT_EQ(checked, 37u) << "the options of run, bench, disasm and the tape commands";
}

// One faulty command line. The args are given as the shell sees them, so '' stands for an empty
// argument.
struct ErrorCase {
    std::string command;
    std::string args;
    std::string named; // what the error line must name
};

// Each entry has a single fault, so the name in the error shows which check refused it.
const std::vector<ErrorCase> error_cases = {
    {"", "", "command"},
    {"frobnicate", "", "frobnicate"},
    {"help", "frobnicate", "frobnicate"},
    {"run", "--bogus", "--bogus"},
    {"run", "--khz", "--khz"},             // no value
    {"run", "--khz 4MHz", "--khz"},        // not a number
    {"run", "--khz 100", "--khz"},         // out of range
    {"run", "--pc 0x10000", "--pc"},       // out of range, in hex
    {"run", "--key 75:2", "--key"},        // a field out of range
    {"run", "--seconds 1e7", "--seconds"}, // a fraction out of range
    {"run", "stray", "stray"},             // run takes no plain argument
    {"run", "--tape ''", "--tape"},        // an empty name is no name
    {"run", "--screenshot ''", "--screenshot"},
    {"run", "--snapshot-save ''", "--snapshot-save"},
    {"run", "--load @5000", "--load"},
    {"run", "--screenshot shot.jpg", "shot.jpg"}, // only .bmp and .png are written
    {"bench", "--seconds 0", "--seconds"},
    {"bench", "--seconds two", "--seconds"},
    {"disasm", "prog.bin --org XYZ", "--org"},
    {"disasm", "prog.bin --org 10000", "--org"},
    {"disasm", "prog.bin --count 1.5", "--count"},
    {"cpm", "--fast prog.bin", "--fast"},
    {"tape", "rewind", "rewind"},
    {"tape", "list --bogus t.k7", "--bogus"},
    {"tape", "to-wav t.k7 out.wav --rate fast", "--rate"},
    {"tape", "to-wav t.k7 out.wav --rate 7999", "--rate"},
    {"tape", "export t.k7 --rom 2", "--rom"},
};

// Errors go to standard error alone, as one finished line that starts with the program's name.
TEST_F(CliTest, BadCommandsOptionsAndNumbersGiveOneLineNamingThemAndStatus2) {
    // Makes the disasm file exist, so those cases can fail only on their numbers. The tape file
    // t.k7 is never written, so its cases also show that options are checked before the file is
    // opened.
    write_file("prog.bin", {0x00});
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE("tavril-cli " + c.command + " " + c.args);
        const Outcome o = run(c.command, c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_EQ(o.err.rfind("tavril-cli", 0), 0u) << o.err;
    }
    // The refused screenshot name must leave no file behind.
    EXPECT_FALSE(fs::exists(dir_ / "shot.jpg"));
}

} // namespace
