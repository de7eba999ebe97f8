// The key map file tavril.key: read over the map, written, removed, and what
// a read found told in one line.
#include "frontend/key_map_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::array<uint8_t, 10> keyboard_ports = {0x80, 0x81, 0x82, 0x83, 0x84,
                                                    0x85, 0x86, 0x87, 0x07, 0x08};

class KeyFileTest : public ::testing::Test {
  protected:
    // The key map file of the folder.
    void write_file(const std::vector<uint8_t>& bytes) const {
        test_files::write_file(dir_ / key_map_file_name, bytes);
    }
    std::vector<uint8_t> read_file() const {
        return test_files::read_file(dir_ / key_map_file_name);
    }

    test_files::TempDir tmp_{"tavril_keyboard"};
    fs::path dir_ = tmp_.path();
};

// File bytes where entry k holds 0x1000 + k, little-endian.
std::vector<uint8_t> numbered_entries(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        const uint32_t v = 0x1000u + static_cast<uint32_t>(i / 4);
        bytes[i] = static_cast<uint8_t>(v >> (8 * (i % 4)));
    }
    return bytes;
}

} // namespace

TEST_F(KeyFileTest, WriteThenReadRoundTrips) {
    KeyMap map;
    map.codes[0] = 0x123;
    map.codes[40] = 0;
    map.codes[74] = -2;
    map.codes[11] = 0x7FFFFFFF;
    ASSERT_TRUE(key_map_write_file(map, dir_));
    const std::vector<uint8_t> bytes = read_file();
    ASSERT_EQ(bytes.size(), 300u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x23, 0x01, 0, 0, 0x02, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
              (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(fs::exists(dir_ / "tavril.key.new"));

    KeyMap loaded;
    EXPECT_EQ(key_map_read_file(loaded, dir_), 300);
    EXPECT_EQ(loaded.codes, map.codes);
}

TEST_F(KeyFileTest, ShortLongAndDamagedFiles) {
    // Sizes that end inside an entry: the bytes the file holds replace the low
    // bytes of that slot, whose other bytes keep the default's (slot 21 is
    // 0x147, whose second byte shows it).
    const std::size_t sizes[] = {0, 3, 4, 7, 8, 85, 86, 299, 300, 305};
    for (std::size_t size : sizes) {
        std::vector<uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i % 7);
        write_file(bytes);
        KeyMap map;
        EXPECT_EQ(key_map_read_file(map, dir_), static_cast<int>(std::min<std::size_t>(size, 300)));
        for (int k = 0; k < key_slot_count; ++k) {
            auto want = static_cast<uint32_t>(key_slots[k].default_code);
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t at = static_cast<std::size_t>(k) * 4 + i;
                if (at < size && at < 300)
                    want = (want & ~(0xFFu << (8 * i))) | (uint32_t{bytes[at]} << (8 * i));
            }
            ASSERT_EQ(static_cast<uint32_t>(map.codes[k]), want) << size << " bytes, slot " << k;
        }
    }
    ASSERT_EQ(key_slots[21].default_code, 0x147);
}

TEST_F(KeyFileTest, MissingFileLeavesTheMap) {
    KeyMap map;
    map.codes[5] = 0x77;
    const KeyMap before = map;
    EXPECT_EQ(key_map_read_file(map, dir_), std::nullopt);
    EXPECT_EQ(map.codes, before.codes);
    EXPECT_EQ(key_map_read_file(map, dir_ / "no-such-folder"), std::nullopt);
    EXPECT_EQ(map.codes, before.codes);
}

// Each way the file can fall short of a whole map: what was read, what became
// of the map, and the one line that says so (none for a whole map or for no
// file at all).
TEST_F(KeyFileTest, WhatTheReadFoundAndItsLine) {
    enum class Made { none, folder, fifo, read_error, bytes };
    struct Case {
        const char* name;
        Made made;
        std::size_t size; // for Made::bytes
        InputStatus status;
        std::size_t bytes;
        bool longer;
        const char* says; // a piece of the line; nullptr for no line
    };
    const Case cases[] = {
        {"no file", Made::none, 0, InputStatus::missing, 0, false, nullptr},
        {"folder", Made::folder, 0, InputStatus::not_regular, 0, false,
         "is not a regular file: the key map keeps its defaults"},
        {"FIFO", Made::fifo, 0, InputStatus::not_regular, 0, false,
         "is not a regular file: the key map keeps its defaults"},
        {"read error", Made::read_error, 0, InputStatus::unreadable, 0, false,
         "cannot be read: the key map keeps its defaults"},
        {"empty", Made::bytes, 0, InputStatus::ok, 0, false,
         "is empty: the key map keeps its defaults"},
        {"short", Made::bytes, 150, InputStatus::ok, 150, false,
         "holds 150 of 300 bytes: the rest of the key map keeps its defaults"},
        {"whole", Made::bytes, 300, InputStatus::ok, 300, false, nullptr},
        {"one byte more", Made::bytes, 301, InputStatus::ok, 300, true,
         "is longer than 300 bytes: only its first 300 bytes are read"},
        {"much longer", Made::bytes, 100000, InputStatus::ok, 300, true,
         "is longer than 300 bytes: only its first 300 bytes are read"},
    };
    const fs::path file = dir_ / key_map_file_name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        switch (c.made) {
        case Made::none: break;
        case Made::folder: fs::create_directory(file); break;
        case Made::fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
        case Made::read_error:
            // Opens, as a regular file, but every read fails, whoever reads it.
            ASSERT_TRUE(fs::exists("/proc/self/mem"));
            fs::create_symlink("/proc/self/mem", file);
            break;
        case Made::bytes: write_file(numbered_entries(c.size)); break;
        }
        KeyMap map;
        map.codes[0] = 0x77;
        map.codes[74] = 0x66;
        const KeyMapFileRead read = key_map_load_file(map, dir_);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.longer, c.longer);
        // The map takes the bytes read, and only those.
        KeyMap want;
        want.codes[0] = 0x77;
        want.codes[74] = 0x66;
        for (std::size_t k = 0; k < c.bytes / 4; ++k)
            want.codes[k] = static_cast<int32_t>(0x1000 + k);
        if (const std::size_t part = c.bytes % 4; part != 0) {
            // A partial entry: its low bytes from the file, the others the map's.
            const uint32_t low = (1u << (8 * part)) - 1;
            auto& code = want.codes[c.bytes / 4];
            code = static_cast<int32_t>((static_cast<uint32_t>(code) & ~low) |
                                        ((0x1000u + static_cast<uint32_t>(c.bytes / 4)) & low));
        }
        EXPECT_EQ(map.codes, want.codes);

        const std::string line = key_map_read_problem(read, dir_);
        if (!c.says) {
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_EQ(line, file.string() + " " + c.says);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

TEST_F(KeyFileTest, InitReleasesTheKeysAndReloadsDefaultsThenFile) {
    write_file(numbered_entries(8));
    PortLatch latch{};
    latch[0x10] = 0x42;
    KeyMap map;
    map.codes[60] = 0x555;
    const KeyMapFileRead read = key_map_init(latch, map, dir_);
    EXPECT_EQ(read.status, InputStatus::ok);
    EXPECT_EQ(read.bytes, 8u);
    for (uint8_t port : keyboard_ports) {
        EXPECT_EQ(latch[port], 0xFF) << int(port);
    }
    EXPECT_EQ(latch[0x10], 0x42);
    EXPECT_EQ(latch[0x88], 0x00);
    EXPECT_EQ(map.codes[0], 0x1000);
    EXPECT_EQ(map.codes[1], 0x1001);
    EXPECT_EQ(map.codes[2], key_slots[2].default_code);
    EXPECT_EQ(map.codes[60], key_slots[60].default_code);

    ASSERT_TRUE(key_map_remove_file(dir_));
    EXPECT_EQ(key_map_init(latch, map, dir_).status, InputStatus::missing);
    EXPECT_TRUE(key_map_is_default(map));
}

TEST_F(KeyFileTest, WriteFailureKeepsTheOlderFile) {
    EXPECT_FALSE(key_map_write_file(KeyMap{}, dir_ / "no-such-folder"));

    write_file(numbered_entries(300));
    KeyMap map;
    map.codes[0] = 1;
    // A disk that fills up after 100 bytes of the new file.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = key_map_write_file(map, dir_);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(read_file(), numbered_entries(300));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    EXPECT_TRUE(key_map_write_file(map, dir_));
    KeyMap loaded;
    EXPECT_EQ(key_map_read_file(loaded, dir_), 300);
    EXPECT_EQ(loaded.codes[0], 1);
}

TEST_F(KeyFileTest, RemoveFile) {
    EXPECT_TRUE(key_map_remove_file(dir_)); // nothing to remove is fine
    ASSERT_TRUE(key_map_write_file(KeyMap{}, dir_));
    EXPECT_TRUE(key_map_remove_file(dir_));
    EXPECT_FALSE(fs::exists(dir_ / key_map_file_name));
}
