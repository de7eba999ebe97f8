// The headless runner on the inputs that used to freeze it, lose data or
// mislead: each case is the reproducer of a fault, run through the program.
#include "cli/cli_fixture.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <random>

namespace {

using cli_test::CliTest;
using cli_test::Outcome;
namespace fs = std::filesystem;

// A run that does not end within this long is a hang (status 124).
const std::string kBounded = "timeout 20";

TEST_F(CliTest, IndexedJumpToItselfEndsTheRun) {
    const std::vector<std::vector<uint8_t>> loops = {
        {0xDD, 0xC3, 0x00, 0x50}, // JP 5000 under DD
        {0xFD, 0x18, 0xFD},       // JR to itself under FD
    };
    for (const auto& loop : loops) {
        write_file("loop.bin", loop);
        const Outcome o = run("run", "--load loop.bin@5000 --pc 5000 --seconds 0.1", kBounded);
        EXPECT_EQ(o.status, 0) << o.err;
    }
}

// Pixels of a 32-bit screenshot that are not black.
long lit_pixels(const std::vector<uint8_t>& bmp) {
    if (bmp.size() < 54) return -1;
    const std::size_t start = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16);
    long lit = 0;
    for (std::size_t i = start; i + 3 < bmp.size(); i += 4)
        if (bmp[i] | bmp[i + 1] | bmp[i + 2]) ++lit;
    return lit;
}

TEST_F(CliTest, RestoredSnapshotIsOnScreenAtOnce) {
    const Outcome saved = run("run", "--seconds 3 --snapshot-save s.mrx");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Outcome shot = run("run", "--snapshot-load s.mrx --frames 0 --screenshot x.bmp");
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_GT(lit_pixels(test_files::read_file(dir_ / "x.bmp")), 1000);
}

bool running_as_root() { return ::geteuid() == 0; }

// Lines of text (each ended by a line feed).
int line_count(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A medium given on the command line that cannot be mounted, and the file
// the one line of the refusal names.
struct Unmountable {
    const char* name;
    std::string args;
    std::string file;
};

struct CliMediaRefused : CliTest {
    // Each run stops before it starts: exit status 2, one line naming the file.
    void expect_refused(std::initializer_list<Unmountable> cases) {
        for (const Unmountable& c : cases) {
            SCOPED_TRACE(c.name);
            const Outcome o = run("run", c.args + " --frames 1", kBounded);
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(line_count(o.err), 1) << o.err;
            EXPECT_NE(o.err.find(c.file), std::string::npos) << o.err;
        }
    }
};

// Every medium given on the command line is mounted, or the run does not start.
TEST_F(CliMediaRefused, MediaThatCannotBeMountedStopTheRun) {
    const fs::path big_tape = dir_ / "big.k7";
    test_files::write_file(big_tape, {});
    fs::resize_file(big_tape, 64u * 1024 * 1024 + 1); // sparse
    const fs::path big_sd = dir_ / "big.sd";
    test_files::write_file(big_sd, {});
    fs::resize_file(big_sd, std::uintmax_t{2} * 1024 * 1024 * 1024); // sparse
    expect_refused({
        {"tape over 64 MiB", "--tape big.k7", "big.k7"},
        {"card over 2 GiB", "--sd big.sd --sd-controller", "big.sd"},
    });
    EXPECT_EQ(fs::file_size(big_tape), 64u * 1024 * 1024 + 1);
}

// The same for media its user may not read. Root reads any file: run as
// root, this skips (CI runs it again as an ordinary user).
TEST_F(CliMediaRefused, UnreadableMediaStopTheRun) {
    if (running_as_root()) GTEST_SKIP() << "root reads any file: run this test as an ordinary user";
    for (const char* name : {"locked.k7", "locked.sd", "locked.bin"}) {
        write_file(name, {1, 2, 3});
        fs::permissions(dir_ / name, fs::perms::none);
    }
    expect_refused({
        {"unreadable tape", "--tape locked.k7", "locked.k7"},
        {"unreadable card", "--sd locked.sd", "locked.sd"},
        {"unreadable cartridge", "--cartridge locked.bin", "locked.bin"},
    });
}

// A card image below the size limit that the memory cannot hold is the
// allocation failure of the card, told, not an abort.
TEST_F(CliTest, CardImageTooLargeForTheMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on the address space stops the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "a limit on the address space stops the address sanitizer";
#endif
#endif
    const fs::path sd = dir_ / "large.sd";
    test_files::write_file(sd, {});
    fs::resize_file(sd, std::uintmax_t{1536} * 1024 * 1024); // sparse, 1.5 GiB
    const Outcome o = run("run", "--sd large.sd --sd-controller --frames 1",
                          kBounded + " sh -c 'ulimit -v 800000; exec \"$0\" \"$@\"'");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("large.sd"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Memory allocation failure for the SD card"), std::string::npos) << o.err;
}

TEST_F(CliTest, FdEdIsReportedOncePerAddress) {
    // FD ED, then JR back to it: the report would come every turn.
    write_file("loop.bin", {0xFD, 0xED, 0x18, 0xFC});
    const Outcome o =
        run("run", "--load loop.bin@5000 --pc 5000 --seconds 2 --dump 5000:4", kBounded);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string line = "Unrecognized instruction: FD ED at PC=5000\n";
    ASSERT_EQ(o.out.find(line), 0u) << o.out.substr(0, 200);
    EXPECT_EQ(o.out.find(line, 1), std::string::npos);
    EXPECT_EQ(line_count(o.out), 2) << "the report, then the dump";
    EXPECT_NE(o.err.find("more times"), std::string::npos) << o.err;
}

// Both ways of typing read the text the same way: UTF-8 when it is valid
// UTF-8, else Windows-1252; binary data is refused.
TEST_F(CliTest, TypedTextIsReadTheSameWayFromTheLineAndFromAFile) {
    if (!fs::exists(cli_test::shared_dir() / "roms" / "basic11.rom"))
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << cli_test::shared_dir() / "roms";
    const std::string rom_dir = "--rom-dir '" + (cli_test::shared_dir() / "roms").string() + "'";
    const std::string utf8 = "PRINT \"caf\xC3\xA9\"\n";
    write_file("utf8.txt", std::vector<uint8_t>(utf8.begin(), utf8.end()));
    write_file("cp1252.txt", {'P', 'R', 'I', 'N', 'T', ' ', '"', 'c', 'a', 'f', 0xE9, '"', '\n'});
    const Outcome line = run("run", rom_dir + " --type 'PRINT \"caf\xC3\xA9\"\\n' --screen-text");
    const Outcome file8 = run("run", rom_dir + " --type-file utf8.txt --screen-text");
    const Outcome file1252 = run("run", rom_dir + " --type-file cp1252.txt --screen-text");
    for (const Outcome* o : {&line, &file8, &file1252}) {
        EXPECT_EQ(o->status, 0) << o->err;
        EXPECT_EQ(o->out.find("caf?"), std::string::npos) << o->out;
    }
    EXPECT_EQ(file8.out, line.out);
    EXPECT_EQ(file1252.out, line.out);

    write_file("zeros.bin", std::vector<uint8_t>(4096, 0));
    const Outcome binary = run("run", "--type-file zeros.bin --frames 1", kBounded);
    EXPECT_EQ(binary.status, 2);
    EXPECT_NE(binary.err.find("zeros.bin"), std::string::npos) << binary.err;
    const Outcome device = run("run", "--type-file /dev/zero --frames 1", kBounded);
    EXPECT_EQ(device.status, 2);
    EXPECT_EQ(line_count(device.err), 1) << device.err;
}

TEST_F(CliTest, LostPrinterOutputIsToldOnce) {
    const std::string roms = cli_test::shared_rom_option();
    if (roms.empty())
        GTEST_SKIP() << "BASIC 1.1 and the character ROM are not in "
                     << cli_test::shared_dir() / "roms";
    // The printer file cannot be opened: a folder has its name (as for a
    // working directory that is not writable, which root would write anyway).
    fs::create_directory(dir_ / "tavril-printer.txt");
    // OUT (11h),A with A = 'A' then a line end, over and over.
    write_file("print.bin", {0x3E, 0x41, 0xD3, 0x11, 0x3E, 0x0D, 0xD3, 0x11, 0x18, 0xF6});
    const Outcome o = run("run", roms + " --load print.bin@5000 --pc 5000 --seconds 0.1", kBounded);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(line_count(o.err), 1) << o.err; // once, however many bytes were lost
    EXPECT_NE(o.err.find("tavril-printer.txt"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "tavril-printer.txt"));
}

TEST_F(CliTest, PrinterFileThatIsAFifoDoesNotBlock) {
    const std::string roms = cli_test::shared_rom_option();
    if (roms.empty())
        GTEST_SKIP() << "BASIC 1.1 and the character ROM are not in "
                     << cli_test::shared_dir() / "roms";
    ASSERT_EQ(::mkfifo((dir_ / "tavril-printer.txt").c_str(), 0600), 0);
    write_file("print.bin", {0x3E, 0x41, 0xD3, 0x11, 0x18, 0xFA});
    const Outcome o = run("run", roms + " --load print.bin@5000 --pc 5000 --seconds 0.1", kBounded);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("tavril-printer.txt"), std::string::npos) << o.err;
}

} // namespace
