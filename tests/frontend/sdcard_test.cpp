#include "frontend/sd_files.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;
using test_files::read_file;
using test_files::write_file;
using Command = std::array<uint8_t, 6>;

Command cmd(uint8_t index, uint32_t arg, uint8_t crc = 0x01) {
    return {index,
            static_cast<uint8_t>(arg >> 24),
            static_cast<uint8_t>(arg >> 16),
            static_cast<uint8_t>(arg >> 8),
            static_cast<uint8_t>(arg),
            crc};
}

const Command cmd0 = cmd(0x40, 0, 0x95);

// The disk system's side of port 0xF0: bit 7 carries data to the card, bit 1
// the clock; bit 0 of a read is the card's data line. Each bit: data with the
// clock low, sample the card, raise the clock, lower it again.
struct Host {
    SdCard& card;
    uint8_t latch = 0; // last value written to the port

    void out(uint8_t v) {
        latch = v;
        sd_port_write(card, v);
    }
    int bit(int d) {
        const uint8_t data = d ? 0x80 : 0x00;
        out(data);
        const int r = sd_port_read(card, latch) & 1;
        out(data | 0x02);
        out(data);
        return r;
    }
    uint8_t byte(uint8_t v) {
        int r = 0;
        for (int i = 7; i >= 0; --i) r = (r << 1) | bit((v >> i) & 1);
        return static_cast<uint8_t>(r);
    }
    Bytes send(const Bytes& bytes) {
        Bytes in;
        for (uint8_t b : bytes) in.push_back(byte(b));
        return in;
    }
    Bytes read(int n) { return send(Bytes(static_cast<std::size_t>(n), 0xFF)); }
    // Sends a command and reads n bytes after it.
    Bytes transact(const Command& c, int n) {
        send(Bytes(c.begin(), c.end()));
        return read(n);
    }
};

Bytes pattern(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 7 + (i >> 8) + seed) & 0xFF);
    return b;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// A .sd file of four whole sectors and a partial one.
constexpr std::size_t file_size = 2048 + 300;
constexpr int capacity = static_cast<int>(file_size) + 3072;

class SdCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file = pattern(file_size, 3);
        path = dir / "card.sd";
        write_file(path, file);
    }

    std::vector<std::string> files_in(const fs::path& d) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d))
            names.push_back(e.path().filename().string());
        return names;
    }
    void load() { ASSERT_EQ(load_sd(card, path.string()), SdResult::ok); }
    // What the card holds at byte address a, as seen through a data read.
    uint8_t expected_at(std::size_t a) const {
        if (a < 3072) return card.sd_image[a];
        if (a < 3072 + file.size()) return file[a - 3072];
        return 0xFF;
    }
    // CMD24 with the one 0xFF, the token, 512 bytes and two CRC bytes; returns
    // what the card sent meanwhile.
    Bytes write_block(uint32_t address, const Bytes& data) {
        Bytes in = host.transact(cmd(0x58, address), 2);
        EXPECT_EQ(in, (Bytes{0xFF, 0x00}));
        Bytes frame{0xFF, 0xFE};
        frame.insert(frame.end(), data.begin(), data.end());
        frame.insert(frame.end(), {0x12, 0x34});
        return host.send(frame);
    }
    // True when the card hunts for a command: stray ones do not disturb it and
    // CMD0 gets its R1 right after.
    bool cmd0_answers() {
        for (int i = 0; i < 3; ++i) host.bit(1);
        return host.transact(cmd0, 2) == Bytes({0xFF, 0x01});
    }

    test_files::TempDir tmp{"tavril_sd_test"};
    fs::path dir = tmp.path();
    fs::path path;
    Bytes file;
    SdCard card;
    Host host{card};
};

TEST_F(SdCardTest, VolumeHeaderAndFileLayout) {
    load();
    EXPECT_EQ(card.sd_capacity, capacity);
    ASSERT_EQ(card.sd_image.size(), static_cast<std::size_t>(capacity));
    EXPECT_EQ(slice(card.sd_image, 3072, file_size), file);

    std::string disk_sel = "VG5000\r\n00000006\r\n";
    for (int i = 0; i < 9; ++i) disk_sel += "00000000\r\n";
    ASSERT_EQ(disk_sel.size(), 108u);
    struct Field {
        std::size_t offset;
        std::string bytes;
    };
    const Field fields[] = {
        {0, "SECTEUR BOOT"}, {13, "\x01\x01"},     {16, "\x02\x10"},
        {446, "\xFF"},       {510, "\x55\xAA"},    {512, "DISK    SEL"},
        {538, "\x02"},       {544, "DISKA   SD "}, {570, std::string("\x06\x00", 2)},
        {1024, disk_sel},
    };
    std::vector<bool> listed(3072, false);
    for (const Field& f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(std::memcmp(card.sd_image.data() + f.offset, f.bytes.data(), f.bytes.size()), 0);
        for (std::size_t i = 0; i < f.bytes.size(); ++i) listed[f.offset + i] = true;
    }
    for (std::size_t i = 0; i < 3072; ++i) {
        if (!listed[i]) {
            EXPECT_EQ(card.sd_image[i], 0) << "header byte " << i;
        }
    }
}

struct ResponseCase {
    const char* name;
    Command command;
    Bytes response; // every byte read until the card hunts again
};

const Bytes csd = {0x00, 0x26, 0x00, 0x32, 0x5F, 0x59, 0x83, 0xC0,
                   0xFE, 0xFA, 0x4F, 0xFF, 0x92, 0x40, 0x40, 0xB5};
const Bytes cid = {0x03, 0x53, 0x44, 0x53, 0x55, 0x31, 0x32, 0x38,
                   0x80, 0x00, 0xD4, 0x1D, 0x75, 0x00, 0x7A, 0x17};

Bytes register_response(const Bytes& reg, uint8_t crc1, uint8_t crc2) {
    Bytes r{0xFF, 0x00, 0xFE};
    for (uint8_t b : reg) r.push_back(b);
    r.push_back(crc1);
    r.push_back(crc2);
    return r;
}

TEST_F(SdCardTest, FixedResponsesThenHuntsAgain) {
    const ResponseCase cases[] = {
        {"CMD0", cmd0, {0xFF, 0x01}},
        {"CMD8", cmd(0x48, 0x1AA, 0x87), {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"CMD9", cmd(0x49, 0), register_response(csd, 0xEB, 0x37)},
        {"CMD10", cmd(0x4A, 0), register_response(cid, 0x56, 0xA3)},
        {"CMD12", cmd(0x4C, 0), {0xFF, 0x00}},
        {"CMD55", cmd(0x77, 0), {0xFF, 0x00}},
        {"ACMD41", cmd(0x69, 0x40000000), {0xFF, 0x00}},
        {"CMD58", cmd(0x7A, 0), {0xFF, 0x00, 0x80, 0xFF, 0x80, 0x00}},
        {"CMD1", cmd(0x41, 0), {0xFF}},
        {"CMD16", cmd(0x50, 512), {0xFF}},
        {"CMD13", cmd(0x4D, 0), {0xFF}},
        {"index 0x00", cmd(0x00, 0), {0xFF}},
        {"index 0x7F", cmd(0x7F, 0xFFFFFFFF), {0xFF}},
    };
    load();
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.transact(c.command, static_cast<int>(c.response.size())), c.response);
        // The next command right away proves the response had exactly this length.
        EXPECT_TRUE(cmd0_answers());
    }
}

TEST_F(SdCardTest, AppCommandPairAnswersReady) {
    load();
    EXPECT_EQ(host.transact(cmd(0x77, 0), 2), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(host.transact(cmd(0x69, 0x40000000), 3), (Bytes{0xFF, 0x00, 0xFF}));
}

TEST_F(SdCardTest, StartUpClocksFormOneDummyCommand) {
    // Six bytes of ones make a dummy command answered by one byte: a command
    // sent in that answer byte loses its first byte.
    const struct {
        int ones;
        Bytes after_cmd0;
    } cases[] = {
        {0, {0xFF, 0x01, 0xFF}}, {5, {0xFF, 0x01, 0xFF}},  {6, {0xFF, 0xFF, 0xFF}},
        {7, {0xFF, 0x01, 0xFF}}, {10, {0xFF, 0x01, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ones);
        load();
        host.read(c.ones);
        EXPECT_EQ(host.transact(cmd0, 3), c.after_cmd0);
    }
}

TEST_F(SdCardTest, HuntingFindsTheStartBitAnywhere) {
    load();
    for (int stray = 0; stray < 16; ++stray) {
        SCOPED_TRACE(stray);
        for (int i = 0; i < stray; ++i) EXPECT_EQ(host.bit(1), 1);
        EXPECT_EQ(host.transact(cmd(0x48, 0x1AA, 0x87), 7),
                  (Bytes{0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
    }
}

TEST_F(SdCardTest, GarbageWithZeroBitsIsAnUnknownCommand) {
    load();
    EXPECT_EQ(host.send({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), Bytes(6, 0xFF));
    EXPECT_EQ(host.read(1), Bytes{0xFF});
    EXPECT_TRUE(cmd0_answers());
}

TEST_F(SdCardTest, ReadSingleBlock) {
    const struct {
        uint32_t argument;
        std::size_t address;
    } cases[] = {
        {0, 0},
        {3072, 3072},
        {0x80000C00, 3072}, // bit 31 ignored
        {512 * 7 + 5, 512 * 7 + 5},
        {capacity - 100, capacity - 100},
        {capacity + 4096, capacity + 4096},
    };
    load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const Bytes in = host.transact(cmd(0x51, c.argument), 517);
        EXPECT_EQ(slice(in, 0, 3), (Bytes{0xFF, 0x00, 0xFE}));
        Bytes expected;
        for (std::size_t i = 0; i < 512; ++i) expected.push_back(expected_at(c.address + i));
        EXPECT_EQ(slice(in, 3, 512), expected);
        EXPECT_EQ(slice(in, 515, 2), (Bytes{0xFF, 0xFF}));
        EXPECT_EQ(card.sd_address,
                  std::min<int>(static_cast<int>(c.address) + 512,
                                std::max<int>(capacity, static_cast<int>(c.address))));
        EXPECT_TRUE(cmd0_answers());
    }
    EXPECT_EQ(std::memcmp(host.transact(cmd(0x51, 0), 15).data() + 3, "SECTEUR BOOT", 12), 0);
}

TEST_F(SdCardTest, ReadMultipleStreamsUntilCmd12) {
    // After the stopping byte the card hunts with that byte as the first of a
    // command: the rest of CMD12 starts a new command at its first 0 bit,
    // while ones complete a CMD12 of their own.
    const struct {
        const char* name;
        Bytes after_stop;
        Bytes expected; // read from the second byte after the stop on; empty: not checked
    } cases[] = {
        {"rest of CMD12", {0x00, 0x00, 0x00, 0x00, 0x61, 0xFF, 0xFF}, {}},
        // Still hunting, the card sends the first bit of its R1 0x00 only.
        {"ones", Bytes(7, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        EXPECT_EQ(host.transact(cmd(0x52, 3072), 3), (Bytes{0xFF, 0x00, 0xFE}));
        for (int block = 0; block < 2; ++block) {
            SCOPED_TRACE(block);
            EXPECT_EQ(host.read(512), slice(file, 512 * static_cast<std::size_t>(block), 512));
            EXPECT_EQ(host.read(3), (Bytes{0xFF, 0xFF, 0xFE}));
        }
        EXPECT_EQ(host.read(100), slice(file, 1024, 100));
        // A 0x4C at a byte boundary stops the stream.
        EXPECT_EQ(host.byte(0x4C), file[1124]);
        EXPECT_EQ(card.sd_address, 3072 + 1125);
        const Bytes in = host.send(c.after_stop);
        if (!c.expected.empty()) {
            EXPECT_EQ(slice(in, 1, in.size() - 1), c.expected);
        }
        EXPECT_EQ(card.sd_address, 3072 + 1125);
        EXPECT_TRUE(cmd0_answers());
    }
}

TEST_F(SdCardTest, WriteBlockStoresOnlyTheSdPartOnWriteBack) {
    const struct {
        const char* name;
        uint32_t address;
        std::size_t stored; // bytes the image takes
        bool file_changes;  // the written bytes belong to the .sd file
    } cases[] = {
        {"sector 6", 3072, 512, true},
        {"boot sector", 0, 512, false},
        {"unaligned", 3072 + 700, 512, true},
        {"past the end", capacity - 100, 100, true},
    };
    // The card's line stays high, except for the ninth clock of the byte
    // after the token, which samples past the end of the byte.
    Bytes sent_during_write(2 + 512 + 2, 0xFF);
    sent_during_write[2] = 0xFE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, file);
        load();
        const Bytes before = card.sd_image;
        const Bytes data = pattern(512, 101);

        EXPECT_EQ(write_block(c.address, data), sent_during_write); // never busy
        EXPECT_TRUE(card.sd_modified);
        EXPECT_EQ(card.sd_address, static_cast<int>(c.address + c.stored));
        ASSERT_EQ(card.sd_image.size(), before.size());
        Bytes expected_image = before;
        std::copy_n(data.begin(), c.stored, expected_image.begin() + c.address);
        EXPECT_EQ(card.sd_image, expected_image);
        EXPECT_TRUE(cmd0_answers());

        EXPECT_EQ(unload_sd(card), SdResult::ok);
        Bytes expected_file = file;
        if (c.file_changes)
            std::copy_n(data.begin(), c.stored, expected_file.begin() + (c.address - 3072));
        EXPECT_EQ(read_file(path), expected_file);
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"card.sd"});
        EXPECT_TRUE(card.sd_path.empty());
        EXPECT_EQ(card.sd_capacity, 0);
        EXPECT_EQ(card.sd_address, 0);
        EXPECT_EQ(sd_port_read(card, 0xA4), 0xA4);
    }
}

TEST_F(SdCardTest, PortReadShowsTheCardOnlyWhenLoaded) {
    const uint8_t written[] = {0x00, 0x01, 0x02, 0x80, 0x83, 0xFE, 0xFF};
    for (uint8_t w : written) EXPECT_EQ(sd_port_read(card, w), w) << int(w);
    load();
    // Idle card: its line is high, bits 1-7 are the written value.
    for (uint8_t w : written) EXPECT_EQ(sd_port_read(card, w), w | 0x01) << int(w);
    host.transact(cmd0, 1); // next byte out is R1 0x01: its bit 7 is 0
    for (uint8_t w : written) EXPECT_EQ(sd_port_read(card, w), w & 0xFE) << int(w);
    ASSERT_EQ(unload_sd(card), SdResult::ok);
    for (uint8_t w : written) EXPECT_EQ(sd_port_read(card, w), w) << int(w);
}

// Any number of 0xFF bytes may come before the data token, as the SD protocol
// allows; none of them, nor the token, is stored.
TEST_F(SdCardTest, WriteBlockTakesAnyNumberOfBytesBeforeTheToken) {
    for (const std::size_t fills : {0u, 1u, 2u, 3u, 40u}) {
        SCOPED_TRACE(fills);
        write_file(path, file);
        load();
        const Bytes data = pattern(512, 7 + static_cast<unsigned>(fills));
        EXPECT_EQ(host.transact(cmd(0x58, 3072 + 512), 2), (Bytes{0xFF, 0x00}));
        Bytes frame(fills, 0xFF);
        frame.push_back(0xFE);
        frame.insert(frame.end(), data.begin(), data.end());
        frame.insert(frame.end(), {0x12, 0x34});
        host.send(frame);
        EXPECT_EQ(slice(card.sd_image, 3072 + 512, 512), data);
        EXPECT_EQ(card.sd_address, 3072 + 1024);
        EXPECT_TRUE(cmd0_answers()); // the card hunts for the next command
        ASSERT_EQ(unload_sd(card), SdResult::ok);
        Bytes expected_file = file;
        std::copy(data.begin(), data.end(), expected_file.begin() + 512);
        EXPECT_EQ(read_file(path), expected_file);
    }
}

TEST_F(SdCardTest, ReloadWritesBackAndRebuildsTheHeader) {
    load();
    const Bytes data = pattern(512, 55);
    write_block(0, Bytes(512, 0xEE));
    write_block(3072, data);
    host.byte(0x40); // a command cut short by the reset
    ASSERT_EQ(reload_sd(card), SdResult::ok);

    Bytes expected_file = file;
    std::copy(data.begin(), data.end(), expected_file.begin());
    EXPECT_EQ(read_file(path), expected_file);
    EXPECT_FALSE(card.sd_modified);
    EXPECT_EQ(std::memcmp(card.sd_image.data(), "SECTEUR BOOT", 12), 0);
    EXPECT_EQ(slice(card.sd_image, 3072, 512), data);
    EXPECT_TRUE(cmd0_answers());
}

TEST_F(SdCardTest, LoadFailures) {
    const fs::path missing = dir / "missing.sd";
    const fs::path folder = dir / "folder.sd";
    const fs::path huge = dir / "huge.sd";
    fs::create_directory(folder);
    write_file(huge, {});
    fs::resize_file(huge, sd_max_file_size + 1); // sparse: no disk space taken
    const struct {
        const char* name;
        std::string path;
        SdResult result;
    } cases[] = {
        {"empty path", "", SdResult::no_card},
        {"missing file", missing.string(), SdResult::no_card},
        {"folder", folder.string(), SdResult::no_card},
        {"too large", huge.string(), SdResult::no_memory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        card.sd_path = c.path;
        EXPECT_EQ(reload_sd(card), c.result);
        if (c.result == SdResult::no_card) {
            EXPECT_TRUE(card.sd_path.empty());
            EXPECT_EQ(sd_port_read(card, 0x42), 0x42);
        } else {
            EXPECT_EQ(card.sd_path, c.path);
            EXPECT_EQ(card.sd_capacity, 0);
            EXPECT_TRUE(card.sd_image.empty());
            // Not ready, and every data byte reads as 0xFF.
            EXPECT_EQ(host.transact(cmd(0x69, 0), 2), (Bytes{0xFF, 0x01}));
            Bytes empty_block{0xFF, 0x00, 0xFE};
            empty_block.insert(empty_block.end(), 514, 0xFF);
            EXPECT_EQ(host.transact(cmd(0x51, 0), 517), empty_block);
            write_block(0, Bytes(512, 0x11)); // dropped: the image never grows
            EXPECT_FALSE(card.sd_modified);
            EXPECT_EQ(flush_sd(card), SdResult::ok);
        }
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_EQ(read_file(path), file);
    }
}

TEST_F(SdCardTest, LoadCreatesAMissingFile) {
    const fs::path fresh = dir / "new.sd";
    ASSERT_EQ(load_sd(card, fresh.string()), SdResult::ok);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
    EXPECT_EQ(card.sd_capacity, 3072);
    EXPECT_EQ(card.sd_path, fresh.string());
    Bytes empty_block{0xFF, 0x00, 0xFE};
    empty_block.insert(empty_block.end(), 514, 0xFF);
    EXPECT_EQ(host.transact(cmd(0x51, 3072), 517), empty_block);

    // A file that cannot be created leaves no card.
    EXPECT_EQ(load_sd(card, (dir / "no such folder" / "x.sd").string()), SdResult::no_card);
    EXPECT_TRUE(card.sd_path.empty());
}

TEST_F(SdCardTest, LoadSavesTheOldCardToItsOwnFile) {
    const fs::path other = dir / "other.sd";
    const Bytes other_file = pattern(1000, 77);
    write_file(other, other_file);
    load();
    const Bytes data = pattern(512, 9);
    write_block(3072 + 512, data);

    ASSERT_EQ(load_sd(card, other.string()), SdResult::ok);
    Bytes expected = file;
    std::copy(data.begin(), data.end(), expected.begin() + 512);
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(read_file(other), other_file);
    EXPECT_EQ(card.sd_path, other.string());
    EXPECT_EQ(slice(card.sd_image, 3072, other_file.size()), other_file);
    EXPECT_FALSE(card.sd_modified);
}

TEST_F(SdCardTest, FailedWriteBackKeepsTheImage) {
    // The card's folder disappears (moved away) after the load: no file can be
    // written beside the card, whoever runs the test.
    const fs::path folder = dir / "disk";
    const fs::path moved = dir / "moved";
    const fs::path other = dir / "other.sd";
    write_file(other, pattern(600, 1));
    const struct {
        const char* name;
        std::function<SdResult(SdCard&)> operation;
    } cases[] = {
        {"write back", [](SdCard& c) { return write_back_sd(c); }},
        {"flush", [](SdCard& c) { return flush_sd(c); }},
        {"unload", [](SdCard& c) { return unload_sd(c); }},
        {"reload", [](SdCard& c) { return reload_sd(c); }},
        {"load another", [&other](SdCard& c) { return load_sd(c, other.string()); }},
    };
    const Bytes data = pattern(512, 200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(folder);
        path = folder / "card.sd";
        write_file(path, file);
        load();
        write_block(3072, data);
        fs::rename(folder, moved);

        EXPECT_EQ(c.operation(card), SdResult::write_failed);
        EXPECT_EQ(card.sd_path, path.string());
        EXPECT_TRUE(card.sd_modified);
        EXPECT_EQ(card.sd_capacity, capacity);
        EXPECT_EQ(slice(card.sd_image, 3072, 512), data);
        EXPECT_EQ(read_file(moved / "card.sd"), file);
        EXPECT_EQ(files_in(moved), std::vector<std::string>{"card.sd"});

        // Once the folder is back, the writes reach the file.
        fs::rename(moved, folder);
        EXPECT_EQ(flush_sd(card), SdResult::ok);
        EXPECT_FALSE(card.sd_modified);
        Bytes expected = file;
        std::copy(data.begin(), data.end(), expected.begin());
        EXPECT_EQ(read_file(path), expected);
        EXPECT_EQ(files_in(folder), std::vector<std::string>{"card.sd"});
        fs::remove_all(folder);
    }
}

TEST_F(SdCardTest, FailedWriteBackAtResetStillResetsTheController) {
    const fs::path folder = dir / "disk";
    fs::create_directory(folder);
    path = folder / "card.sd";
    write_file(path, file);
    load();
    write_block(0, Bytes(512, 0xEE));
    write_block(3072, Bytes(512, 0x33));
    host.byte(0x40);
    fs::rename(folder, dir / "moved");

    EXPECT_EQ(reload_sd(card), SdResult::write_failed);
    EXPECT_TRUE(card.sd_modified);
    EXPECT_EQ(std::memcmp(card.sd_image.data(), "SECTEUR BOOT", 12), 0);
    EXPECT_TRUE(cmd0_answers());
    EXPECT_EQ(slice(host.transact(cmd(0x51, 3072), 517), 3, 512), Bytes(512, 0x33));
}

TEST_F(SdCardTest, FlushWritesOnlyAModifiedCard) {
    load();
    const Bytes outside = pattern(file_size, 42); // the file changed behind our back
    write_file(path, outside);
    EXPECT_EQ(flush_sd(card), SdResult::ok);
    EXPECT_EQ(read_file(path), outside);

    write_block(3072, Bytes(512, 0x77));
    EXPECT_EQ(flush_sd(card), SdResult::ok);
    Bytes expected = file;
    std::fill_n(expected.begin(), 512, 0x77);
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(SdCardTest, WriteBackGoesThroughASymbolicLink) {
    const fs::path link = dir / "link.sd";
    fs::create_symlink(path, link);
    ASSERT_EQ(load_sd(card, link.string()), SdResult::ok);
    write_block(3072, Bytes(512, 0x99));
    ASSERT_EQ(unload_sd(card), SdResult::ok);
    EXPECT_TRUE(fs::is_symlink(link));
    Bytes expected = file;
    std::fill_n(expected.begin(), 512, 0x99);
    EXPECT_EQ(read_file(path), expected);
}

} // namespace
