// The headless run: booting BASIC, typing, screen text, dumps and errors.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "devices/keyboard.h"

namespace {

using namespace cli_test;

// Drives the command-line runner as a separate process and judges it by exit status, printed text
// and the files it leaves in the test's folder. Status 0 means the run did what was asked, 1 that
// it started but missed its goal (typed text not taken, awaited text not shown), 2 that its input
// was refused. Tests that need the real BASIC skip when its ROM is absent; the others point at an
// empty ROM folder and isolate the environment. State passes between two runs only through files,
// as with the snapshot.
class CliRun : public CliTest {
  protected:
    // Hides the base method to fix the subcommand. With the default env the user's own environment
    // applies, so a test that must not find installed firmware has to pass isolated_env().
    Outcome run(const std::string& args, const std::string& env = "") {
        return CliTest::run("run", args, env);
    }
    // A home of our own, so that no firmware of the user's is found.
    std::string isolated_env() { return "HOME='" + dir_.string() + "' XDG_DATA_HOME="; }
    bool have_roms() { return fs::exists(shared_dir() / "roms" / "basic11.rom"); }
    std::string rom_dir() { return "--rom-dir '" + (shared_dir() / "roms").string() + "'"; }
};

TEST_F(CliRun, BootsBasicAndTypes) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    const Outcome boot = run(rom_dir() + " --screen-text");
    ASSERT_EQ(boot.status, 0) << boot.err;
    EXPECT_NE(boot.out.find("VG 5000 BASIC version 1.1"), std::string::npos) << boot.out;
    EXPECT_NE(boot.out.find("13758 octets disponibles\n"), std::string::npos) << boot.out;
    EXPECT_NE(boot.out.find("Ok!"), std::string::npos);

    const Outcome typed = run(rom_dir() + " --screen-text --type 'PRINT 6*7\\n'");
    ASSERT_EQ(typed.status, 0) << typed.err;
    const std::size_t line = typed.out.find("PRINT 6*7\n");
    ASSERT_NE(line, std::string::npos) << typed.out;
    // Pins the column as well: after the newline of the echoed line come the blank left column and
    // the blank BASIC prints before a positive number, so "42" starts 3 past that newline.
    EXPECT_EQ(typed.out.find("42\n", line), typed.out.find('\n', line) + 3) << typed.out;

    // Typed text comes from a UTF-8 command line; the screen shows its accents.
    const Outcome accents = run(rom_dir() + " --screen-text --type 'PRINT \"àçéèêîïôùû £½\"'");
    // The echoed command has PRINT and quotes around the text, so a line holding just the margin
    // blank and the accents can only be what PRINT wrote.
    EXPECT_NE(accents.out.find("\n àçéèêîïôùû £½\n"), std::string::npos) << accents.out;

    // The extra RAM must reach BASIC in full: 46526 - 13758 = 32768, exactly 32 KB more than the
    // default start above.
    const Outcome big = run(rom_dir() + " --screen-text --ram 2");
    EXPECT_NE(big.out.find("46526 octets disponibles"), std::string::npos) << big.out;
}

TEST_F(CliRun, TypingIntoAMachineThatStopsReadingKeysFails) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    const Outcome o = run(rom_dir() + " --frames 1 --type '10 GOTO 10\\nRUN\\nPRINT 1'");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("stopped taking the typed text"), std::string::npos) << o.err;
}

TEST_F(CliRun, UntilStopsWhenTheTextShowsAndFailsWhenItNeverDoes) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    EXPECT_EQ(run(rom_dir() + " --seconds 60 --until 'Ok!'").status, 0);
    // The text never appears, so the one second runs out; that counts as a failed run (1), not as
    // a bad argument (2).
    EXPECT_EQ(run(rom_dir() + " --seconds 1 --until 'NOT ON SCREEN'").status, 1);
}

TEST_F(CliRun, ScreenshotHasTheSizeOfA40ColumnPicture) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    ASSERT_EQ(run(rom_dir() + " --screenshot shot.bmp --screenshot shot.png").status, 0);
    ASSERT_EQ(run(rom_dir() + " --screenshot shot.bmp").status, 0);
    const std::string bmp = read_text(dir_ / "shot.bmp");
    // 54 bytes of headers plus 336 x 270 pixels of 4 bytes: 54 + 362880 = 362934.
    ASSERT_EQ(bmp.size(), 362934u);
    // Reads a little-endian field. The casts to uint8_t matter where char is signed: a byte of
    // 0x80 or more would otherwise spread ones over the higher bits. Width 336 is stored as 50 01
    // 00 00, that is 0x50 + (1 << 8).
    auto le32 = [&](std::size_t at) {
        return static_cast<uint32_t>(
            static_cast<uint8_t>(bmp[at]) | static_cast<uint8_t>(bmp[at + 1]) << 8 |
            static_cast<uint8_t>(bmp[at + 2]) << 16 | static_cast<uint8_t>(bmp[at + 3]) << 24);
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(18), 336u);
    EXPECT_EQ(le32(22) & 0x7FFFFFFF, 270u);
    // A PNG signature starts with a non-text byte, so the letters begin at index 1.
    EXPECT_EQ(read_text(dir_ / "shot.png").substr(1, 3), "PNG");
}

TEST_F(CliRun, WithoutFirmwareTheOpenRomTellsWhatIsMissing) {
    if (const std::string why = firmware_always_found(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(dir_ / "empty");
    const Outcome o = run("--rom-dir empty --screen-text", isolated_env());
    // Missing firmware is not an error: the run still succeeds, the screen lists what is absent
    // and stderr carries the warning.
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Missing images"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("BASIC 1.1"), std::string::npos);
    EXPECT_NE(o.out.find("a6f4a0ea"), std::string::npos);
    EXPECT_NE(o.err.find("BASIC 1.1 not found"), std::string::npos) << o.err;
}

TEST_F(CliRun, LoadsAndRunsAProgramThenDumpsMemory) {
    // LD A,42h; LD (6000h),A; LD A,(5000h); LD (6001h),A; HALT
    write_file("prog.bin",
               {0x3E, 0x42, 0x32, 0x00, 0x60, 0x3A, 0x00, 0x50, 0x32, 0x01, 0x60, 0x76});
    const Outcome o = run("--rom-dir empty --load prog.bin@5000 --pc 5000 --frames 2 --dump 6000:2",
                          isolated_env());
    ASSERT_EQ(o.status, 0) << o.err;
    // 42 is the constant stored at 6000h; 3e is the program's own first byte, read back from
    // 5000h, which shows that the file was loaded there. A dump row goes on past the 2 bytes asked
    // for, hence the 00. The 13 characters are 4 address digits plus 3 values of 3.
    EXPECT_EQ(o.out.substr(0, 13), "6000\t42\t3e\t00");
    // Without --pc the file goes in once BASIC waits for a key; the bytes
    // after it are what BASIC's start-up left there.
    const Outcome still =
        run("--rom-dir empty --load prog.bin@5000 --frames 0 --dump 5000:10", isolated_env());
    EXPECT_EQ(still.out.substr(0, 4 + 12 * 3),
              "5000\t3e\t42\t32\t00\t60\t3a\t00\t50\t32\t01\t60\t76");
}

// BASIC's start-up writes over RAM: a file loaded without --pc is there
// once BASIC waits for its first key, whatever the start-up wrote.
TEST_F(CliRun, ALoadOutlivesBasicsStartUp) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    std::vector<uint8_t> bytes(64);
    // XOR with a constant keeps the 64 values distinct, so a shifted or partly overwritten block
    // shows. They lie between 0x80 and 0xBF, so no byte is zero and the character column is all
    // dots.
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(0xA5 ^ k);
    write_file("data.bin", bytes);
    // Builds the exact dump text, four rows from 5000 to 5030: address, 16 tabbed hex values, two
    // spaces, 16 characters. Comparing whole output also catches stray lines on stdout.
    std::string expected;
    for (std::size_t line = 0; line < bytes.size() / 16; ++line) {
        char text[8];
        std::snprintf(text, sizeof text, "%04zx", 0x5000 + line * 16);
        expected += text;
        for (std::size_t k = 0; k < 16; ++k) {
            std::snprintf(text, sizeof text, "\t%02x", bytes[line * 16 + k]);
            expected += text;
        }
        expected += "  ";
        for (std::size_t k = 0; k < 16; ++k) {
            const uint8_t b = bytes[line * 16 + k];
            expected += (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : '.';
        }
        expected += "\n";
    }
    // Zero frames looks at the moment of loading; two seconds checks that BASIC, left running,
    // does not write over the block later.
    for (const std::string& when : {std::string(" --frames 0"), std::string(" --seconds 2")}) {
        const Outcome o = run(rom_dir() + " --load data.bin@5000 --dump 5000:40" + when);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, expected) << when;
    }
}

// Gives the table index that --key expects, or -1 for an unknown name, which callers here do not
// check before putting it in the arguments.
int slot_named(std::string_view name) {
    for (int slot = 0; slot < key_slot_count; ++slot)
        if (name == key_slots[static_cast<std::size_t>(slot)].name) return slot;
    return -1;
}

TEST_F(CliRun, KeysArePressedOneAfterTheOther) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    const std::string a = std::to_string(slot_named("A"));
    const std::string b = std::to_string(slot_named("B"));
    const std::string ret = std::to_string(slot_named("RET"));
    // Held for 5 frames each, they reach the ROM's keyboard scan; B A B then
    // RETURN gives BASIC a line it does not know.
    const Outcome o = run(rom_dir() + " --seconds 3 --screen-text --key " + b + ":5 --key " + a +
                          ":5 --key " + b + ":5 --key " + ret + ":5");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::size_t typed = o.out.find("BAB\n");
    ASSERT_NE(typed, std::string::npos) << o.out;
    // Searching from the typed line passes over the start-up prompt: this Ok! shows that RETURN
    // was taken and BASIC came back for more.
    EXPECT_NE(o.out.find("Ok!", typed), std::string::npos) << o.out;
}

TEST_F(CliRun, ASnapshotKeepsTheProgramForANewRun) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    const Outcome saved =
        run(rom_dir() + " --type '10 PRINT \"SAVED\"\\n20 GOTO 10\\n' --snapshot-save s.mrx");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(fs::file_size(dir_ / "s.mrx"), 66349u);
    const Outcome listed = run(rom_dir() + " --snapshot-load s.mrx --type 'LIST\\n' --screen-text");
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The restored screen may still show the program as it was typed, so the search starts at
    // LIST: only lines printed by the new run count.
    const std::size_t list = listed.out.find("LIST\n");
    ASSERT_NE(list, std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("10 PRINT \"SAVED\"\n 20 GOTO 10\n", list), std::string::npos)
        << listed.out;
    // A damaged snapshot is refused with a clear message.
    write_file("short.mrx", std::vector<uint8_t>(1000, 0));
    const Outcome refused = run(rom_dir() + " --snapshot-load short.mrx");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("short.mrx"), std::string::npos) << refused.err;
}

TEST_F(CliRun, BadArgumentsGiveOneErrorLineAndStatus2) {
    // Covers unknown options, values out of range, missing values or parts, and absent files. For
    // example, --pc is hexadecimal, so 10000 is 65536, one past the last 16-bit address, and --key
    // 3:0 holds a key for no frames.
    const char* cases[] = {
        "--bogus",          "--rom 3",          "--ram x",         "--khz 100",
        "--khz 40001",      "--seconds",        "--seconds -1",    "--frames 1.5",
        "--type-file none", "--load none@4000", "--load prog.bin", "--dump 4000",
        "--pc 10000",       "--key 75",         "--key 3:0",       "--workdir none",
    };
    // The file must exist, so that "--load prog.bin" is refused for its missing address and not
    // for a missing file.
    write_file("prog.bin", {0x00});
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        // The case goes last on the line, so that a bare "--seconds" really has no value after it.
        const Outcome o = run(std::string("--rom-dir empty ") + args, isolated_env());
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

} // namespace
