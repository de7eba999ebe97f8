/*
 * Checks which bytes printer_write adds to tavril-printer.txt in a given folder, and when that
 * file is open. PrinterState keeps the file open within a line; a CR or LF closes it, and the next
 * byte opens it again for appending. Text may sit in a buffer until then, so the tests read the
 * file back only after a line end, printer_close or the end of the PrinterState.
 */
#include "devices/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class PrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Naming the folder after the test keeps tests apart when they run in parallel processes;
        // clearing it first removes what an aborted run left behind.
        dir_ = fs::temp_directory_path() /
               ("tavril_printer_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file() const { return dir_ / "tavril-printer.txt"; }
    std::string contents() const {
        // Binary mode keeps CR LF as two bytes on Windows too.
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void print(PrinterState& p, const std::string& bytes) {
        for (char c : bytes) EXPECT_TRUE(printer_write(p, dir_, static_cast<uint8_t>(c)));
    }

    fs::path dir_;
};

} // namespace

TEST_F(PrinterTest, BytesAreAppendedRaw) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The explicit length 4 is needed because a plain literal would end at the zero byte.
    const Case cases[] = {
        {"a BASIC line", "AB\r\n"},
        {"a zero byte", std::string("X\0Y\r", 4)},
        {"bytes above 127, no translation", "\x80\xE9\xFF\r"},
        {"an unfinished line", "LIST"},
        {"bare line feeds", "\n\n1\n"},
    };
    for (const Case& c : cases) {
        // The printer appends, so the previous case's text has to go first.
        fs::remove(file());
        {
            PrinterState p;
            print(p, c.bytes);
        } // the end of the program writes what is still buffered
        EXPECT_EQ(contents(), c.bytes) << c.what;
    }
}

TEST_F(PrinterTest, LineEndsReachTheDiskAndCloseTheFile) {
    PrinterState p;
    print(p, "AB");
    EXPECT_NE(p.file, nullptr);
    print(p, "\r");
    EXPECT_EQ(p.file, nullptr);
    EXPECT_EQ(contents(), "AB\r");
    // The LF of a CR LF pair arrives with the file already closed, so it opens and closes it once
    // more.
    print(p, "\n");
    EXPECT_EQ(p.file, nullptr);
    EXPECT_EQ(contents(), "AB\r\n");
    print(p, "C");
    printer_close(p);
    EXPECT_EQ(p.file, nullptr);
    EXPECT_EQ(contents(), "AB\r\nC");
    // Closing again with no file open must be accepted.
    printer_close(p);
}

TEST_F(PrinterTest, AppendsToAnEarlierFile) {
    {
        std::ofstream out(file(), std::ios::binary);
        out << "yesterday\r\n";
    }
    PrinterState p;
    print(p, "today\r\n");
    EXPECT_EQ(contents(), "yesterday\r\ntoday\r\n");
}

TEST_F(PrinterTest, DeletingTheFileBetweenLinesStartsANewOne) {
    PrinterState p;
    print(p, "first\r\n");
    // This relies on the LF having closed the file: Windows may refuse to delete an open one, and
    // elsewhere later bytes would go to the deleted file.
    fs::remove(file());
    print(p, "second\r\n");
    EXPECT_EQ(contents(), "second\r\n");
}

TEST_F(PrinterTest, UnwritableFolderDropsBytesAndRetries) {
    const fs::path missing = dir_ / "later";
    PrinterState p;
    for (char c : std::string("lost\r")) {
        EXPECT_FALSE(printer_write(p, missing, static_cast<uint8_t>(c)));
        EXPECT_EQ(p.file, nullptr);
    }
    fs::create_directory(missing);
    // The same PrinterState now succeeds, so a failed open is not remembered, and the lost bytes
    // were not queued for later.
    for (char c : std::string("kept\r"))
        EXPECT_TRUE(printer_write(p, missing, static_cast<uint8_t>(c)));
    std::ifstream in(missing / "tavril-printer.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "kept\r");
}
