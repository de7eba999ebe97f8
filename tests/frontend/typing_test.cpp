// Typing into BASIC 1.1 through the typing engine while BASIC prints: the
// printer routine scans the keyboard before each character it sends, and a
// key typed into that scan would be lost. What follows the printing must reach
// the prompt whole.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "frontend/headless_runner.h"

namespace {

namespace fs = std::filesystem;

struct AfterPrinting {
    const char* name;
    const char* typed;   // the whole text, typed at once
    const char* shown;   // what the screen shows once the text has run
    const char* printed; // what the printer file holds
};

const AfterPrinting cases[] = {
    {"a program line after LPRINT", "LPRINT \"X\"\n10 PRINT \"A\"\nLIST\n",
     " LIST\n 10 PRINT \"A\"\n", "X\r\n"},
    {"a line after LLIST", "10 REM ONE\nLLIST\n20 REM TWO\nLIST\n",
     " LIST\n 10 REM ONE\n 20 REM TWO\n", "10 REM ONE"},
    {"a command after a program that prints", "10 LPRINT \"HELLO\"\nRUN\nPRINT 6*7\n",
     " PRINT 6*7\n  42\n", "HELLO\r\n"},
    {"a command after printing without a line end", "LPRINT \"AB\";\nPRINT 5*5\n",
     " PRINT 5*5\n  25\n", "AB"},
};

TEST(TypingAfterPrinting, NoKeyIsLostToThePrinterRoutine) {
    const fs::path roms = fs::path(TAVRIL_SHARED_DIR) / "roms";
    if (!fs::exists(roms / "basic11.rom")) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << roms;
    for (const AfterPrinting& c : cases) {
        SCOPED_TRACE(c.name);
        test_files::TempDir dir{"tavril_typing"};
        HeadlessSetup setup;
        setup.firmware_folders = {roms};
        setup.working_folder = dir.path();
        std::vector<std::string> messages;
        HeadlessRunner runner([&](const std::string& line) { messages.push_back(line); });
        std::string error;
        ASSERT_TRUE(runner.boot(setup, error)) << error;
        const std::vector<std::string> texts = {c.typed};
        ASSERT_EQ(runner.type_texts(texts), TypingOutcome::typed);
        HeadlessRun run;
        run.seconds = 10;
        run.until = c.shown;
        EXPECT_EQ(runner.run(run), RunOutcome::text_seen) << runner.screen_text();
        EXPECT_TRUE(runner.shut_down().ok()); // a line left open is written out
        std::ifstream printer(dir.path() / "tavril-printer.txt", std::ios::binary);
        const std::string printed{std::istreambuf_iterator<char>(printer), {}};
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

} // namespace
