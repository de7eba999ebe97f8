// Media through the headless run: BASIC programs on tape, cartridges at 0x8000
// and an SD card driven bit by bit by a probe program of our own.

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace {

using namespace cli_test;

using Bytes = std::vector<uint8_t>;

class CliMedia : public CliTest {
  protected:
    Outcome run(const std::string& args) {
        // A home of our own, so that no firmware of the user's is found.
        return CliTest::run("run", args, "HOME='" + dir_.string() + "' XDG_DATA_HOME=");
    }
    bool have_roms() { return fs::exists(shared_dir() / "roms" / "basic11.rom"); }
    std::string rom_dir() { return "--rom-dir '" + (shared_dir() / "roms").string() + "'"; }
    std::string no_roms() {
        fs::create_directories(dir_ / "empty");
        return "--rom-dir empty";
    }
    Bytes read_bytes(const std::string& name) { return test_files::read_file(dir_ / name); }
};

// Memory bytes from the lines of --dump: "%04x", then 16 times "\t%02x", then the characters.
std::map<int, uint8_t> parse_dump(const std::string& out) {
    std::map<int, uint8_t> memory;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 4 + 16 * 3) continue;
        const int address = std::stoi(line.substr(0, 4), nullptr, 16);
        for (int k = 0; k < 16; ++k)
            memory[address + k] =
                static_cast<uint8_t>(std::stoi(line.substr(5 + 3 * k, 2), nullptr, 16));
    }
    return memory;
}

Bytes dumped(const std::map<int, uint8_t>& memory, int address, int length) {
    Bytes bytes;
    for (int a = address; a < address + length; ++a) {
        const auto it = memory.find(a);
        if (it == memory.end()) break;
        bytes.push_back(it->second);
    }
    return bytes;
}

int le16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// --- Tape ---------------------------------------------------------------------------------

constexpr const char* program = "--type '10 PRINT \"HELLO\";6*7\\n20 END\\nCSAVE \"TEST\"\\n'";

TEST_F(CliMedia, CsaveWritesOneBasicBlockThatCloadReadsBack) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    const Outcome save = run(rom_dir() + " --tape new.k7 --tape-writable " + program);
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(save.err.find("warning"), std::string::npos) << save.err;

    const Bytes tape = read_bytes("new.k7");
    ASSERT_GE(tape.size(), 52u);
    const int length = le16(tape, 28);
    ASSERT_EQ(tape.size(), 52u + static_cast<unsigned>(length)) << "one block: 42 + data + 10";
    EXPECT_EQ(Bytes(tape.begin(), tape.begin() + 10), Bytes(10, 0xD3));
    EXPECT_EQ(std::string(tape.begin() + 11, tape.begin() + 15), "TEST");
    EXPECT_EQ(tape[17], 0x00);
    EXPECT_EQ(Bytes(tape.begin() + 32, tape.begin() + 42), Bytes(10, 0xD6));
    int sum = 0;
    for (int k = 0; k < length; ++k) sum += tape[42 + static_cast<std::size_t>(k)];
    EXPECT_EQ(le16(tape, 30), sum & 0xFFFF);
    EXPECT_EQ(Bytes(tape.end() - 10, tape.end()), Bytes(10, 0x00));

    // A fresh machine: the program can only come from the tape.
    const Outcome load =
        run(rom_dir() + " --tape new.k7 --screen-text --type 'CLOAD\\nRUN\\n' --seconds 5");
    ASSERT_EQ(load.status, 0) << load.err;
    const std::size_t line = load.out.find(" RUN\n");
    ASSERT_NE(line, std::string::npos) << load.out;
    EXPECT_EQ(load.out.find(" HELLO 42\n", line), line + 5) << load.out;
    EXPECT_EQ(read_bytes("new.k7"), tape) << "loading leaves the file alone";
}

TEST_F(CliMedia, WriteProtectedTapeRecordsNothingAndWarnsOnce) {
    if (!have_roms()) GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << shared_dir() / "roms";
    ASSERT_EQ(run(rom_dir() + " --tape ref.k7 --tape-writable " + program).status, 0);
    const Bytes saved = read_bytes("ref.k7");
    ASSERT_FALSE(saved.empty());

    struct Case {
        const char* what;
        bool existing;
    };
    for (const Case c : {Case{"a new blank tape", false}, Case{"a tape holding a block", true}}) {
        SCOPED_TRACE(c.what);
        const fs::path tape = dir_ / "protected.k7";
        fs::remove(tape);
        if (c.existing) fs::copy_file(dir_ / "ref.k7", tape);
        const Outcome o = run(rom_dir() + " --tape protected.k7 " + program);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_bytes("protected.k7"), c.existing ? saved : Bytes{});
        const std::string warning = "tavril-cli: warning: K7 is write protected\n";
        std::size_t shown = 0;
        for (std::size_t at = o.err.find(warning); at != std::string::npos;
             at = o.err.find(warning, at + 1))
            ++shown;
        EXPECT_EQ(shown, 1u) << o.err;
        // Each byte of the block tried the tape once.
        const std::string count = "tavril-cli: warning \"K7 is write protected\" came " +
                                  std::to_string(saved.size()) + " times\n";
        EXPECT_NE(o.err.find(count), std::string::npos) << o.err;
    }
}

// --- Cartridge ------------------------------------------------------------------------------

TEST_F(CliMedia, CartridgeIsReadOnlyAndCutAt32K) {
    // LD A,99h; LD (8000h),A; LD (FFF0h),A; LD (FFFFh),A; LD (6000h),A; HALT
    write_file("poke.bin", {0x3E, 0x99, 0x32, 0x00, 0x80, 0x32, 0xF0, 0xFF, 0x32, 0xFF, 0xFF, 0x32,
                            0x00, 0x60, 0x76});
    Bytes big(32768 + 16);
    for (std::size_t k = 0; k < big.size(); ++k)
        big[k] = k < 32768 ? static_cast<uint8_t>(k * 7 + (k >> 8)) : 0xEE;
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"short", {'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G', 'E', 0x01}},
        {"long", big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("cart.bin", c.file);
        // The image as the machine should see it: the file's first 32 KB, then zeros.
        Bytes image(32768, 0x00);
        std::copy_n(c.file.begin(), std::min<std::size_t>(c.file.size(), 32768), image.begin());
        for (const char* frames : {"0", "2"}) {
            SCOPED_TRACE(frames);
            const Outcome o = run(no_roms() + " --cartridge cart.bin --load poke.bin@5000" +
                                  " --pc 5000 --frames " + frames +
                                  " --dump 8000:10 --dump FFF0:10 --dump 6000:1");
            ASSERT_EQ(o.status, 0) << o.err;
            const auto memory = parse_dump(o.out);
            EXPECT_EQ(dumped(memory, 0x8000, 16), Bytes(image.begin(), image.begin() + 16));
            EXPECT_EQ(dumped(memory, 0xFFF0, 16), Bytes(image.end() - 16, image.end()));
            // The program did run when it was given frames.
            EXPECT_EQ(dumped(memory, 0x6000, 1),
                      Bytes{static_cast<uint8_t>(frames[0] == '0' ? 0x00 : 0x99)});
        }
    }
}

// --- SD card --------------------------------------------------------------------------------

// The probe's block-write pattern, byte k of 512.
uint8_t probe_pattern(std::size_t k) {
    return static_cast<uint8_t>((k & 0xFF) ^ (k >= 256 ? 0x55 : 0));
}

TEST_F(CliMedia, SdCardAnswersAProbeProgramBitByBit) {
#ifndef TAVRIL_SD_PROBE
    GTEST_SKIP() << "the SD-card probe was not assembled (pasmo not found at configure time)";
#else
    if (!fs::exists(TAVRIL_SD_PROBE)) GTEST_SKIP() << "no SD-card probe at " << TAVRIL_SD_PROBE;
    fs::copy_file(TAVRIL_SD_PROBE, dir_ / "probe.bin");
    // Three blocks; each 256-byte stretch differs, and no byte of the first block
    // equals the probe's pattern, so the write changes every one of them.
    Bytes card(1536);
    for (std::size_t k = 0; k < card.size(); ++k)
        card[k] = static_cast<uint8_t>(k * 13 + 1 + (k >> 8) * 2);
    write_file("card.sd", card);

    // The volume header in front of the .sd file, sector 0.
    Bytes boot(512, 0x00);
    const std::string boot_text = "SECTEUR BOOT";
    std::copy(boot_text.begin(), boot_text.end(), boot.begin());
    boot[13] = 0x01;
    boot[14] = 0x01;
    boot[16] = 0x02;
    boot[17] = 0x10;
    boot[446] = 0xFF;
    boot[510] = 0x55;
    boot[511] = 0xAA;
    const Bytes block1(card.begin(), card.begin() + 512);
    const Bytes block2(card.begin() + 512, card.begin() + 1024);

    // What the probe receives, step by step (see sdcard_probe.asm for what it sends).
    const auto ff = [](std::size_t n) { return Bytes(n, 0xFF); };
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Step {
        const char* what;
        Bytes received;
    };
    const Step steps[] = {
        {"wake-up clocks", ff(10)},
        {"CMD0: R1 idle", cat({ff(7), {0x01}, ff(6)})},
        {"CMD8: R1 and four zero bytes", cat({ff(7), {0x00, 0x00, 0x00, 0x00, 0x00}, ff(2)})},
        {"CMD58: R1 and the OCR", cat({ff(7), {0x00, 0x80, 0xFF, 0x80, 0x00}, ff(2)})},
        {"CMD55", cat({ff(7), {0x00}, ff(6)})},
        {"ACMD41: ready", cat({ff(7), {0x00}, ff(6)})},
        {"CMD17 at 0: the boot sector", cat({ff(7), {0x00, 0xFE}, boot, ff(5)})},
        {"CMD17 at 3072: the .sd file's first block", cat({ff(7), {0x00, 0xFE}, block1, ff(5)})},
        {"CMD18 at 3072: two blocks back to back",
         cat({ff(7), {0x00, 0xFE}, block1, ff(2), {0xFE}, block2, ff(2)})},
        // The 0x4C ends the stream, the card hunts again and takes the rest of CMD12 as a
        // command of its own; meanwhile it keeps sending the third block's token.
        {"CMD12: the stream stops", cat({Bytes(7, 0xFE), ff(7)})},
        // R1, then the filler byte, the token and the data. The first data byte takes a
        // ninth clock counted from the token's last bit, so its last bit reads 0. No
        // data-response token and no busy time: 0xFF after the data.
        {"CMD24 at 3072", cat({ff(7), {0x00}, ff(2), {0xFE}, ff(521)})},
    };

    const Outcome o = run(no_roms() + " --sd card.sd --sd-controller --load probe.bin@5000" +
                          " --pc 5000 --frames 60 --dump 5FF0:AB0");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto memory = parse_dump(o.out);
    std::size_t total = 0;
    for (const Step& s : steps) total += s.received.size();
    const Bytes end = dumped(memory, 0x5FFE, 2);
    ASSERT_EQ(end.size(), 2u) << o.out;
    ASSERT_EQ(le16(end, 0), 0x6000 + static_cast<int>(total)) << "the probe did not finish";

    int at = 0x6000;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int length = static_cast<int>(s.received.size());
        EXPECT_EQ(dumped(memory, at, length), s.received);
        at += length;
    }

    // Card address 3072 is the first byte of the .sd file: only its first block changed.
    const Bytes after = read_bytes("card.sd");
    ASSERT_EQ(after.size(), card.size());
    Bytes expected = card;
    for (std::size_t k = 0; k < 512; ++k) expected[k] = probe_pattern(k);
    EXPECT_EQ(after, expected);
    std::size_t changed = 0;
    for (std::size_t k = 0; k < card.size(); ++k) changed += after[k] != card[k];
    EXPECT_EQ(changed, 512u);
#endif
}

} // namespace
