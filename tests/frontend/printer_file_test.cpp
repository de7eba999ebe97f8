/*
 * Checks a printer that appends each byte unchanged to a text file in a given folder. The fixture
 * sends strings one byte at a time through `printer_write` and reads the file back from disk. A
 * byte opens the file when it is closed, and CR or LF closes it again, so `p.file` shows whether a
 * line is still open. Bytes of an unfinished line are certain to be on disk only after
 * `printer_close` or the end of the `PrinterFile`'s life.
 */
#include "frontend/printer_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using test_files::read_text;

class PrinterTest : public ::testing::Test {
  protected:
    fs::path file() const { return dir_ / "tavril-printer.txt"; }
    std::string contents() const { return read_text(file()); }
    void print(PrinterFile& p, const std::string& bytes) {
        for (char c : bytes) EXPECT_TRUE(printer_write(p, dir_, static_cast<uint8_t>(c)));
    }

    test_files::TempDir tmp_{"tavril_printer"};
    // Initialised from `tmp_`, so it must stay declared after it.
    fs::path dir_ = tmp_.path();
};

} // namespace

TEST_F(PrinterTest, BytesAreAppendedRaw) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a BASIC line", "AB\r\n"},
        {"a zero byte", std::string("X\0Y\r", 4)},
        {"bytes above 127, no translation", "\x80\xE9\xFF\r"},
        {"an unfinished line", "LIST"},
        {"bare line feeds", "\n\n1\n"},
    };
    for (const Case& c : cases) {
        // Writes append, so the previous case's bytes must go first.
        fs::remove(file());
        {
            PrinterFile p;
            print(p, c.bytes);
        } // the end of the program writes what is still buffered
        EXPECT_EQ(contents(), c.bytes) << c.what;
    }
}

TEST_F(PrinterTest, LineEndsReachTheDiskAndCloseTheFile) {
    PrinterFile p;
    print(p, "AB");
    EXPECT_NE(p.file, nullptr);
    print(p, "\r");
    EXPECT_EQ(p.file, nullptr);
    EXPECT_EQ(contents(), "AB\r");
    // The LF after a CR opens the file afresh, adds one byte and closes it.
    print(p, "\n");
    EXPECT_EQ(p.file, nullptr);
    EXPECT_EQ(contents(), "AB\r\n");
    print(p, "C");
    printer_close(p);
    EXPECT_EQ(p.file, nullptr);
    EXPECT_EQ(contents(), "AB\r\nC");
    printer_close(p);
}

TEST_F(PrinterTest, AppendsToAnEarlierFile) {
    test_files::write_text(file(), "yesterday\r\n");
    PrinterFile p;
    print(p, "today\r\n");
    EXPECT_EQ(contents(), "yesterday\r\ntoday\r\n");
}

TEST_F(PrinterTest, DeletingTheFileBetweenLinesStartsANewOne) {
    PrinterFile p;
    print(p, "first\r\n");
    fs::remove(file());
    print(p, "second\r\n");
    EXPECT_EQ(contents(), "second\r\n");
}

TEST_F(PrinterTest, UnwritableFolderDropsBytesAndRetries) {
    const fs::path missing = dir_ / "later";
    PrinterFile p;
    for (char c : std::string("lost\r")) {
        // Even the CR fails, and `file` stays null so that the next byte tries to open again.
        EXPECT_FALSE(printer_write(p, missing, static_cast<uint8_t>(c)));
        EXPECT_EQ(p.file, nullptr);
    }
    fs::create_directory(missing);
    for (char c : std::string("kept\r"))
        EXPECT_TRUE(printer_write(p, missing, static_cast<uint8_t>(c)));
    EXPECT_EQ(read_text(missing / "tavril-printer.txt"), "kept\r");
}
