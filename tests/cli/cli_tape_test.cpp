// tavril-cli tape: listing tapes, BASIC listings in and out, WAV both ways.

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_fixture.h"
#include "devices/tape.h"
#include "frontend/firmware_files.h"
#include "tools/tape_blocks.h"
#include "tools/tape_signal.h"

#include <sndfile.h>

namespace {

using namespace cli_test;

// Takes just the characters of `s`, with no terminating zero, so a tape name built here is as long
// as its text.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Fills the block with i * 13 + seed modulo 256: data_of(3, 1) gives 1, 14, 27. As 13 is odd, the
// pattern repeats only after 256 bytes, so lost or shifted bytes show up in a comparison, and
// another seed gives another block other bytes.
std::vector<uint8_t> data_of(std::size_t n, int seed) {
    std::vector<uint8_t> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 13 + seed);
    return d;
}

class CliTape : public CliTest {
  protected:
    Outcome tape(const std::string& args, const std::string& env = "") {
        return CliTest::run("tape", args, env);
    }
    // Looks for one ROM file only. The tests that turn listings into tokens or run the machine
    // skip themselves when it is absent, instead of failing.
    bool have_roms() { return fs::exists(shared_dir() / "roms" / "basic11.rom"); }
    // The leading space lets callers append this straight to their arguments, and the quotes keep
    // a path with spaces in one piece.
    std::string rom_dir() { return " --rom-dir '" + (shared_dir() / "roms").string() + "'"; }
    bool exists(const std::string& name) { return fs::exists(dir_ / name); }
    // A missing file reads as an empty vector, so a comparison with a tape that has content also
    // fails when the file was never written.
    std::vector<uint8_t> read(const std::string& name) {
        return test_files::read_file(dir_ / name);
    }
    void write_text(const std::string& name, std::string_view text) {
        test_files::write_text(dir_ / name, text);
    }
};

TEST_F(CliTape, ListsEveryProgramAndWhatIsWrongWithIt) {
    std::vector<uint8_t> t =
        make_tape_block(k7_type_basic, bytes_of("HELLO"), 0x49FC, data_of(64, 1));
    const auto m = make_tape_block(k7_type_memory, bytes_of("CODE"), 0x7000, data_of(300, 2));
    t.insert(t.end(), m.begin(), m.end());
    // Only the first 100 bytes of the last block go on the tape. The data starts 42 bytes into a
    // block, so 100 - 42 = 58 of its 500 data bytes are left.
    const auto cut = make_tape_block(k7_type_basic, bytes_of("CUT"), 0x49FC, data_of(500, 3));
    t.insert(t.end(), cut.begin(), cut.begin() + 100);
    write_file("t.k7", t);
    const Outcome o = tape("list t.k7");
    ASSERT_EQ(o.status, 0) << o.err;
    // The first column is the block's offset in hex. A block takes 52 bytes more than its data, so
    // the second starts at 64 + 52 = 116 = 0x74 and the third at 116 + 300 + 52 = 468 = 0x1d4. A
    // truncated block is reported in the listing and does not change the exit status.
    EXPECT_EQ(o.out,
              "00000000  BASIC program  \"HELLO\"   start 49fc  length    64  complete\n"
              "00000074  memory block   \"CODE\"    start 7000  length   300  complete\n"
              "000001d4  BASIC program  \"CUT\"     start 49fc  length   500  truncated: 58 of 500 "
              "data bytes\n");
    // A tape of zero bytes is valid input: the listing is empty and the status is still 0.
    write_file("blank.k7", {});
    const Outcome blank = tape("list blank.k7");
    EXPECT_EQ(blank.status, 0);
    EXPECT_EQ(blank.out, "");
}

TEST_F(CliTape, RefusesBadInputWithOneLineAndWritesNothing) {
    write_file("t.k7", make_tape_block(k7_type_basic, bytes_of("A"), 0x49FC, data_of(10, 1)));
    write_file("junk.wav", bytes_of("RIFF....WAVEjunk"));
    fs::create_directory(dir_ / "folder.k7");
    struct Case {
        std::string args;
        std::string creates; // must not appear
    };
    // The cases share one folder and several name the same output, so a file left behind by one
    // would also fail the later ones that look for it.
    const std::vector<Case> cases = {
        {"", ""},
        {"spin t.k7", ""},
        {"list missing.k7", ""},
        {"list folder.k7", ""},
        {"list", ""},
        {"export missing.k7 -o out.txt", "out.txt"},
        {"export t.k7 NOPE -o out.txt", "out.txt"},
        {"export t.k7 TOOLONGNAME -o out.txt", "out.txt"},
        {"import missing.txt new.k7 A", "new.k7"},
        {"to-wav missing.k7 out.wav", "out.wav"},
        {"to-wav t.k7 out.wav --bits 12", "out.wav"},
        {"to-wav t.k7 out.wav --rate 100", "out.wav"},
        {"to-wav t.k7 out.wav --fast --rate 12000", "out.wav"}, // too few samples to read back
        {"to-wav t.k7 out.wav --frobnicate", "out.wav"},
        {"from-wav missing.wav out.k7", "out.k7"},
        {"from-wav junk.wav out.k7", "out.k7"},
        {"from-wav folder.k7 out.k7", "out.k7"},
    };
    for (const Case& c : cases) {
        const Outcome o = tape(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        // The bare command is held to the exit status alone; the others must explain themselves in
        // exactly one line on standard error.
        if (!c.args.empty()) {
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.args << ": " << o.err;
        }
        if (!c.creates.empty()) {
            EXPECT_FALSE(exists(c.creates)) << c.args;
        }
    }
}

TEST_F(CliTape, WavRoundTripAndTheFormatsAsked) {
    std::vector<uint8_t> t =
        make_tape_block(k7_type_basic, bytes_of("ONE"), 0x49FC, data_of(120, 4));
    const auto m = make_tape_block(k7_type_memory, bytes_of("TWO"), 0x8000, data_of(80, 5));
    t.insert(t.end(), m.begin(), m.end());
    write_file("t.k7", t);
    struct Case {
        std::string options;
        uint32_t rate;
        int bits;
    };
    // The options begin with a space because they are appended to the command. The first case pins
    // the defaults, 44100 Hz and 16 bits, and the two --fast cases show that this option alone
    // leaves both as they are.
    for (const Case& c :
         {Case{"", 44100, 16}, Case{" --rate 22050 --bits 8", 22050, 8},
          Case{" --rate 48000", 48000, 16}, Case{" --fast", 44100, 16},
          Case{" --rate 8000 --bits 8", 8000, 8}, Case{" --fast --rate 16000", 16000, 16}}) {
        const Outcome w = tape("to-wav t.k7 t.wav" + c.options);
        ASSERT_EQ(w.status, 0) << w.err;
        const std::vector<uint8_t> wav = read("t.wav");
        // The usual WAV header is 44 bytes long. This stops the test before the fixed offsets
        // below are read from a shorter file.
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(wav[22], 1); // mono
        // The sample rate is little-endian from offset 24. Three of its bytes are enough here:
        // 44100 is 0xAC44, stored as 44 AC 00.
        EXPECT_EQ(wav[24] | (wav[25] << 8) | (wav[26] << 16), c.rate) << c.options;
        EXPECT_EQ(wav[34], c.bits) << c.options;
        const Outcome r = tape("from-wav t.wav back.k7");
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole tape must come back byte for byte, both blocks and what lies around their
        // data, whatever the rate and sample size.
        EXPECT_EQ(read("back.k7"), t) << c.options;
        EXPECT_NE(r.err.find("100 %"), std::string::npos) << "no progress line: " << r.err;
    }
    // A recording without a tape signal writes nothing.
    write_file("empty.k7", {});
    // Turning an empty tape into a WAV succeeds, which gives from-wav a well-formed recording with
    // nothing to find in it.
    ASSERT_EQ(tape("to-wav empty.k7 silence.wav").status, 0);
    const Outcome none = tape("from-wav silence.wav none.k7");
    EXPECT_EQ(none.status, 2);
    EXPECT_FALSE(exists("none.k7"));
}

TEST_F(CliTape, ExportNeedsTheRomsKeywordTable) {
    // The test needs a run that finds no ROM. A non-empty answer is the reason why that cannot be
    // arranged here, and becomes the skip message.
    if (const std::string why = firmware_always_found(); !why.empty()) GTEST_SKIP() << why;
    write_file("t.k7",
               make_tape_block(k7_type_basic, bytes_of("A"), 0x49FC, std::vector<uint8_t>{0, 0}));
    // The ROM folder and HOME both point at the test's own folder and XDG_DATA_HOME is emptied, so
    // ROMs installed for the user running the tests are not picked up from there.
    const Outcome o = tape("export t.k7 -o out.txt --rom-dir '" + dir_.string() + "'",
                           "HOME='" + dir_.string() + "' XDG_DATA_HOME=");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("keyword table"), std::string::npos) << o.err;
    EXPECT_FALSE(exists("out.txt"));
}

TEST_F(CliTape, ImportAppendsExportFindsAndBadListingsLeaveTheTape) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    write_text("one.txt", "10 PRINT \"ONE\"\n20 GOTO 10\n");
    write_text("two.txt", "10 PRINT \"d\xC3\xA9j\xC3\xA0\":REM two\n");
    ASSERT_EQ(tape("import one.txt t.k7 FIRST" + rom_dir()).status, 0);
    // The tape already exists now, so this import has to add a second block behind FIRST; the
    // block count below would be 1 if it replaced the file.
    const Outcome second = tape("import two.txt t.k7 SECOND" + rom_dir());
    ASSERT_EQ(second.status, 0) << second.err;
    const std::vector<uint8_t> t = read("t.k7");
    const auto blocks = find_tape_blocks(t);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0].complete() && blocks[1].complete());

    // Without a name the first program is exported, and without -o it goes to standard output.
    const Outcome first = tape("export t.k7" + rom_dir());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "10 PRINT \"ONE\"\n20 GOTO 10\n");
    ASSERT_EQ(tape("export t.k7 SECOND -o two_out.txt" + rom_dir()).status, 0);
    EXPECT_EQ(test_files::read_text(dir_ / "two_out.txt"),
              "10 PRINT \"d\xC3\xA9j\xC3\xA0\":REM two\n");

    // A refused line and a character the machine lacks: the tape stays as it was.
    write_text("refused.txt", "10 PRINT\n20 ON A GOTO 1,2,3,4\n");
    write_text("euro.txt", "10 PRINT\n\n30 PRINT \"5 \xE2\x82\xAC\"\n");
    write_text("command.txt", "10 PRINT\nRUN\n");
    for (const auto& [file, line] :
         {std::pair{"refused.txt", "line 2"}, std::pair{"euro.txt", "line 3"},
          std::pair{"command.txt", "line 2"}}) {
        const Outcome o = tape(std::string("import ") + file + " t.k7 BAD" + rom_dir());
        EXPECT_EQ(o.status, 2) << file;
        EXPECT_NE(o.err.find(line), std::string::npos) << file << ": " << o.err;
        EXPECT_EQ(read("t.k7"), t) << file;
    }
}

// A listing saved on a tape, played as a signal and recorded back, loads
// with CLOAD in the emulated machine and runs.
TEST_F(CliTape, ATapeReadFromWavLoadsAndRuns) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    // Line 10 is far longer than BASIC's input buffer would take.
    std::string listing = "10 A=2";
    for (int k = 0; k < 40; ++k) listing += ":A=A+1";
    listing += "\n20 PRINT \"ANSWER\";A\n";
    write_text("p.txt", listing);
    ASSERT_EQ(tape("import p.txt p.k7 ANSWER" + rom_dir()).status, 0);
    ASSERT_EQ(tape("to-wav p.k7 p.wav --rate 22050").status, 0);
    ASSERT_EQ(tape("from-wav p.wav back.k7").status, 0);
    const Outcome run = CliTest::run(
        "run",
        rom_dir() + " --tape back.k7 --type 'CLOAD\\nRUN\\n' --seconds 10 --until 'ANSWER 42'");
    EXPECT_EQ(run.status, 0) << run.err;
}

// Typed into BASIC and saved with CSAVE, exported and imported again: the
// same tape.
TEST_F(CliTape, CsaveExportImportGivesTheSameTape) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    // Here the typed text holds real line breaks, unlike the escaped ones in the test above. CSAVE
    // comes last and writes the tape file that the export then reads.
    const Outcome saved = CliTest::run(
        "run", rom_dir() +
                   " --tape typed.k7 --tape-writable --tape-silent --seconds 3 --type '10 FOR "
                   "I=1TO3:?\"d\xc3\xa9j\xc3\xa0\";I:NEXT\n20 GOSUB 40:END\n40 RETURN\nCSAVE "
                   "\"TYPED\"\n'");
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_EQ(tape("export typed.k7 -o typed.txt" + rom_dir()).status, 0);
    const Outcome imported = tape("import typed.txt again.k7 TYPED" + rom_dir());
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(read("again.k7"), read("typed.k7"));
    // The "?" typed for PRINT comes back as the full keyword, since the listing is rebuilt from
    // the stored program and not from the keys typed.
    EXPECT_EQ(test_files::read_text(dir_ / "typed.txt"),
              "10 FOR I=1TO3:PRINT\"d\xc3\xa9j\xc3\xa0\";I:NEXT\n20 GOSUB 40:END\n40 RETURN\n");
}

} // namespace

namespace {

// A limit on the address space stops the address sanitizer.
bool under_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The lines of an error output that are messages, not progress ("\r...%").
int error_lines(const std::string& err) {
    int lines = 0;
    for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        if (err.substr(at, end - at).find('\r') == std::string::npos) ++lines;
    return lines;
}

// A FLAC file of `frames` frames of silence whose header then claims `claimed`.
bool write_flac(const fs::path& path, sf_count_t frames, uint64_t claimed) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const std::vector<short> silence(static_cast<std::size_t>(frames), 0);
    const bool written = sf_writef_short(f, silence.data(), frames) == frames;
    sf_close(f);
    if (!written) return false;
    std::vector<uint8_t> b = test_files::read_file(path);
    // STREAMINFO: after "fLaC" and its block header, 10 bytes of block and
    // frame sizes, then 20 bits of rate, 3 of channels, 5 of sample bits and
    // 36 of total samples.
    constexpr std::size_t fields = 18;
    if (b.size() < fields + 8 || std::string(b.begin(), b.begin() + 4) != "fLaC") return false;
    uint64_t v = 0;
    for (std::size_t k = 0; k < 8; ++k) v = v << 8 | b[fields + k];
    v = (v & ~((uint64_t{1} << 36) - 1)) | claimed;
    for (std::size_t k = 0; k < 8; ++k) b[fields + 7 - k] = static_cast<uint8_t>(v >> (8 * k));
    test_files::write_file(path, b);
    return true;
}

} // namespace

// Inputs that ask for more memory than a limited address space holds: the
// recording whose header claims far more than it holds and the long signal
// are read and written a piece at a time; what still does not fit ends with
// one line. Nothing is written unless the command succeeds.
TEST_F(CliTape, MemoryThatRunsOutIsOneLineAndWritesNothing) {
    if (under_address_sanitizer()) GTEST_SKIP() << "a limit on the address space stops ASan";
    write_file("t.k7", make_tape_block(k7_type_basic, bytes_of("A"), 0x49FC, data_of(10, 1)));
    // The smallest limit the program runs under, to within 4 MB.
    const auto limited = [](long kb) {
        return "sh -c 'ulimit -v " + std::to_string(kb) + "; exec \"$0\" \"$@\"'";
    };
    long low = 1024, high = 1024 * 1024;
    ASSERT_EQ(tape("list t.k7", limited(high)).status, 0);
    while (high - low > 4096) {
        const long mid = (low + high) / 2;
        (tape("list t.k7", limited(mid)).status == 0 ? high : low) = mid;
    }
    const std::string env = limited(high + 32 * 1024);

    ASSERT_TRUE(write_flac(dir_ / "claims.flac", 4096, uint64_t{1} << 28));
    // 250 headers: a signal of half an hour, 60 MB of floats at 8000 Hz.
    const std::vector<uint8_t> block = make_tape_block(k7_type_basic, bytes_of("H"), 0x49FC, {});
    std::vector<uint8_t> headers;
    for (int k = 0; k < 250; ++k) headers.insert(headers.end(), block.begin(), block.begin() + 32);
    write_file("headers.k7", headers);
    // A listing of 15 MB, whose lines take several times that to decode.
    std::string listing;
    while (listing.size() < 15u << 20) listing += "10 PRINT \"A LINE OF A LONG LISTING\"\n";
    write_text("long.txt", listing);

    struct Case {
        std::string args;
        int status;
        std::string output;     // written only on success
        std::string said;       // in the one line of an error
        bool needs_rom = false; // BASIC's keyword table
    };
    const std::vector<Case> cases = {
        {"from-wav claims.flac out.k7", 2, "out.k7", "no tape signal"},
        {"to-wav headers.k7 out.wav --rate 8000 --bits 8", 0, "out.wav", ""},
        {"import long.txt new.k7 A" + rom_dir(), 2, "new.k7", "out of memory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        if (c.needs_rom && !have_roms()) {
            std::cout << "skipped without the BASIC 1.1 ROM in " << shared_dir() / "roms"
                      << ": " << c.args << "\n";
            continue;
        }
        const Outcome o = tape(c.args, env);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(exists(c.output), c.status == 0);
        EXPECT_EQ(o.err.find("terminate"), std::string::npos) << o.err;
        if (c.status != 0) {
            EXPECT_EQ(error_lines(o.err), 1) << o.err;
            EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        }
    }
    // What was written is the signal itself.
    TapeSignalOptions o;
    o.sample_rate = 8000;
    EXPECT_NEAR(static_cast<double>(fs::file_size(dir_ / "out.wav") - 44),
                tape_signal_seconds(headers, o) * o.sample_rate, 2.0);
}

// A name is shown as the screen shows it where it can, as escapes otherwise:
// no byte of it ends a line, moves the cursor or breaks the UTF-8 of the list.
TEST_F(CliTape, ListShowsNamesAsPrintableText) {
    struct Case {
        std::vector<uint8_t> name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{'A', 0x07, 'B'}, "A\\x07B"},
        {{'\n', '1', '0', ' ', 'P', 'R'}, "\\x0a10 PR"},
        {{0x1B, '[', 0x05, 'J'}, "\xC3\xAA[\\x05J"}, // 0x1B is the machine's ê, no escape
        {{'\r', 0x7F, 0x80, 0xFF}, "\\x0d\\x7f\\x80\\xff"},
        {{18, 't', 18, 28}, "\xC3\xA9t\xC3\xA9\xC2\xA3"}, // été£ as the screen shows them
        {{'A', '\\', 'x', '4', '1'}, "A\\\\x41"},
    };
    std::vector<uint8_t> t;
    std::string expected;
    for (const Case& c : cases) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "%08zx  BASIC program  %-8s  start 49fc  length     2  complete\n", t.size(),
                      ("\"" + c.shown + "\"").c_str());
        expected += line;
        const std::vector<uint8_t> b =
            make_tape_block(k7_type_basic, c.name, 0x49FC, std::vector<uint8_t>{0, 0});
        t.insert(t.end(), b.begin(), b.end());
    }
    write_file("names.k7", t);
    const Outcome o = tape("list names.k7");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, expected);
}

// An output that is one of the inputs, under any of its names, is refused
// before anything is read or written: the input stays as it was.
TEST_F(CliTape, AnOutputThatIsAnInputIsRefused) {
    write_file("t.k7", make_tape_block(k7_type_basic, bytes_of("A"), 0x49FC, data_of(10, 1)));
    write_text("l.txt", "10 PRINT 1\n");
    ASSERT_EQ(tape("to-wav t.k7 t.wav --rate 8000").status, 0);
    fs::create_symlink("t.k7", dir_ / "link.k7");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"export t.k7 -o t.k7", "t.k7"},      {"export t.k7 -o ./t.k7", "t.k7"},
        {"export t.k7 A -o link.k7", "t.k7"}, {"import l.txt l.txt A", "l.txt"},
        {"to-wav t.k7 link.k7", "t.k7"},      {"from-wav t.wav ./t.wav", "t.wav"},
    };
    for (const auto& [args, input] : cases) {
        SCOPED_TRACE(args);
        const std::vector<uint8_t> before = read(input);
        const Outcome o = tape(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(error_lines(o.err), 1) << o.err;
        EXPECT_NE(o.err.find("also an input"), std::string::npos) << o.err;
        EXPECT_EQ(read(input), before);
    }
}

// A file libsndfile refuses is told in our words first, libsndfile's after.
TEST_F(CliTape, LibsndfilesWordsComeAfterOurs) {
    write_file("t.k7", make_tape_block(k7_type_basic, bytes_of("A"), 0x49FC, data_of(10, 1)));
    ASSERT_EQ(tape("to-wav t.k7 t.wav --rate 8000").status, 0);
    std::vector<uint8_t> wav = read("t.wav");
    for (int k = 24; k < 28; ++k) wav[static_cast<std::size_t>(k)] = 0; // no sample rate
    write_file("rate0.wav", wav);
    const Outcome o = tape("from-wav rate0.wav out.k7");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(error_lines(o.err), 1) << o.err;
    const std::string ours = "tavril-cli tape: cannot read rate0.wav: ";
    ASSERT_EQ(o.err.rfind(ours, 0), 0u) << o.err;
    const std::size_t library = o.err.find("(libsndfile: ");
    ASSERT_NE(library, std::string::npos) << o.err;
    EXPECT_GT(library, ours.size() + 1) << "our own words first: " << o.err;
    EXPECT_FALSE(exists("out.k7"));
}
