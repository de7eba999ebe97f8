#include "devices/keyboard.h"
#include "frontend/key_map_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::array<uint8_t, 10> keyboard_ports = {0x80, 0x81, 0x82, 0x83, 0x84,
                                                    0x85, 0x86, 0x87, 0x07, 0x08};

PortLatch released_latch() {
    PortLatch latch{};
    keyboard_release_all(latch);
    return latch;
}

// Every keyboard byte that is not 0xFF, as (port, value).
std::vector<std::pair<int, int>> pressed_bytes(const PortLatch& latch) {
    std::vector<std::pair<int, int>> out;
    for (uint8_t port : keyboard_ports) {
        if (latch[port] != 0xFF) out.emplace_back(port, latch[port]);
    }
    return out;
}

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

TEST(KeyMapDefaults, PcKeysReachTheirPortBits) {
    struct Case {
        int32_t key;
        int port;
        int value;
    };
    const Case cases[] = {
        {0x01E, 0x81, 0xFD}, // Q: row 1 bit 1
        {0x010, 0x81, 0x7F}, // A: row 1 bit 7
        {0x01D, 0x80, 0xBF}, // left Ctrl: CTRL
        {0x147, 0x80, 0xFE}, // Home: LIST
        {0x027, 0x87, 0x7F}, // M
        {0x01C, 0x81, 0xDF}, // Enter: RET
        {0x036, 0x80, 0xFB}, // right Shift
        {0x14D, 0x80, 0xEF}, // Right arrow
        {0x00C, 0x86, 0xFE}, // ) : "-"
        {0x04C, 0x07, 0xFE}, // keypad 5: north, joystick #0
        {0x11C, 0x07, 0xEF}, // keypad Enter: button 1, joystick #0
        {0x135, 0x08, 0xFE}, // keypad /: north, joystick #1
        {0x04E, 0x08, 0xEF}, // keypad +: button 1, joystick #1
    };
    const KeyMap map;
    for (const Case& c : cases) {
        PortLatch latch = released_latch();
        EXPECT_EQ(pc_key_event(latch, map, c.key, false), KeyEffect::changed) << c.key;
        EXPECT_EQ(pressed_bytes(latch), (std::vector<std::pair<int, int>>{{c.port, c.value}}))
            << "key " << std::hex << c.key;
        EXPECT_EQ(pc_key_event(latch, map, c.key, true), KeyEffect::changed);
        EXPECT_TRUE(pressed_bytes(latch).empty()) << "key " << std::hex << c.key;
    }
}

TEST(KeyMapDefaults, EveryMatrixPositionBelongsToOneSlotApartFromTheShifts) {
    std::set<int> positions;
    for (int slot = 0; slot < first_joystick_slot; ++slot) {
        if (slot == delta_slot || slot == 60) continue; // 60 shares the bit of 58
        PortLatch latch = released_latch();
        ASSERT_EQ(vg_key_event(latch, slot, false), KeyEffect::changed) << slot;
        const auto pressed = pressed_bytes(latch);
        ASSERT_EQ(pressed.size(), 1u) << slot;
        const int row = pressed[0].first - 0x80;
        const int cleared = ~pressed[0].second & 0xFF;
        ASSERT_TRUE(row >= 0 && row < 8 && (cleared & (cleared - 1)) == 0) << slot;
        int bit = 0;
        while ((cleared >> bit) != 1) ++bit;
        EXPECT_TRUE(positions.insert(row * 8 + bit).second) << "slot " << slot << " reuses";
    }
    EXPECT_EQ(positions.size(), 61u);
    for (int unused : {0 * 8 + 1, 1 * 8 + 4, 5 * 8 + 0}) {
        EXPECT_EQ(positions.count(unused), 0u) << unused;
    }

    PortLatch left = released_latch(), right = released_latch();
    vg_key_event(left, 58, false);
    vg_key_event(right, 60, false);
    EXPECT_EQ(left, right);
}

TEST(KeyMapDefaults, NoPcKeyIsAssignedTwice) {
    std::set<int32_t> seen;
    for (int32_t code : KeyMap{}.codes) {
        if (code != 0) {
            EXPECT_TRUE(seen.insert(code).second) << std::hex << code;
        }
    }
    EXPECT_EQ(seen.size(), 73u); // the two button-2 slots have no key
    EXPECT_TRUE(key_map_is_default(KeyMap{}));
}

TEST(KeyEvents, ShiftKeysShareOneBitAndTheLastEventWins) {
    struct Step {
        int32_t key;
        bool released;
        int row0;
    };
    const Step steps[] = {
        {0x02A, false, 0xFB}, // left Shift down
        {0x036, false, 0xFB}, // right Shift down
        {0x02A, true, 0xFF},  // left Shift up: the bit is released, right still held
        {0x036, true, 0xFF},
    };
    const KeyMap map;
    PortLatch latch = released_latch();
    for (const Step& s : steps) {
        pc_key_event(latch, map, s.key, s.released);
        EXPECT_EQ(latch[0x80], s.row0) << std::hex << s.key << " released " << s.released;
    }
}

TEST(KeyEvents, DeltaRaisesOneNmiPerPressAndTouchesNoLatch) {
    const KeyMap map;
    PortLatch latch = released_latch();
    const PortLatch before = latch;
    EXPECT_EQ(pc_key_event(latch, map, 0x00E, false), KeyEffect::raise_nmi);
    EXPECT_EQ(pc_key_event(latch, map, 0x00E, true), KeyEffect::none);
    EXPECT_EQ(vg_key_event(latch, delta_slot, false), KeyEffect::raise_nmi);
    EXPECT_EQ(vg_key_event(latch, delta_slot, true), KeyEffect::none);
    EXPECT_EQ(latch, before);
}

TEST(KeyEvents, KeyLookup) {
    KeyMap dup;
    dup.codes[3] = 0x099;
    dup.codes[40] = 0x099;
    KeyMap wide;
    wide.codes[0] = 0x21D; // more than 9 bits: no key produces it
    struct Case {
        const char* what;
        KeyMap map;
        int32_t key;
        KeyEffect effect;
        std::vector<std::pair<int, int>> pressed;
    };
    const Case cases[] = {
        {"transition flags above bit 8 are ignored",
         KeyMap{},
         0x01E | 0xC000,
         KeyEffect::changed,
         {{0x81, 0xFD}}},
        {"F2 is in no slot", KeyMap{}, 0x03C, KeyEffect::none, {}},
        {"code 0 marks unused slots and never matches", KeyMap{}, 0, KeyEffect::none, {}},
        {"code 0 after masking", KeyMap{}, 0x200, KeyEffect::none, {}},
        {"first slot of a duplicated code wins", dup, 0x099, KeyEffect::changed, {{0x83, 0xFB}}},
        {"a code wider than 9 bits never matches", wide, 0x21D, KeyEffect::none, {}},
    };
    for (const Case& c : cases) {
        PortLatch latch = released_latch();
        EXPECT_EQ(pc_key_event(latch, c.map, c.key, false), c.effect) << c.what;
        EXPECT_EQ(pressed_bytes(latch), c.pressed) << c.what;
    }
}

TEST(KeyEvents, SlotsByNumber) {
    struct Case {
        int slot;
        KeyEffect effect;
        std::vector<std::pair<int, int>> pressed;
    };
    const Case cases[] = {
        {-1, KeyEffect::invalid_slot, {}},        {75, KeyEffect::invalid_slot, {}},
        {63, KeyEffect::changed, {{0x07, 0xFE}}}, {68, KeyEffect::changed, {{0x07, 0xDF}}},
        {69, KeyEffect::changed, {{0x08, 0xFE}}}, {74, KeyEffect::changed, {{0x08, 0xDF}}},
        {21, KeyEffect::changed, {{0x80, 0xFE}}},
    };
    for (const Case& c : cases) {
        PortLatch latch = released_latch();
        EXPECT_EQ(vg_key_event(latch, c.slot, false), c.effect) << c.slot;
        EXPECT_EQ(pressed_bytes(latch), c.pressed) << c.slot;
    }
}

TEST(KeyEvents, ARowByteTheProgramWroteKeepsItsOtherBits) {
    PortLatch latch = released_latch();
    latch[0x81] = 0x0F;                          // an OUT to the row port replaced the latch
    pc_key_event(latch, KeyMap{}, 0x010, false); // A: bit 7, already 0
    EXPECT_EQ(latch[0x81], 0x0F);
    pc_key_event(latch, KeyMap{}, 0x010, true);
    EXPECT_EQ(latch[0x81], 0x8F);
}

TEST(Joystick, MoveThresholds) {
    struct Case {
        uint16_t x, y;
        int nibble; // expected bits 0-3: N E S W, 0 = pressed
    };
    const Case cases[] = {
        {32767, 32767, 0xF}, {27767, 32767, 0x7}, {27768, 32767, 0xF}, {37768, 32767, 0xD},
        {37767, 32767, 0xF}, {32767, 37767, 0xF}, {32767, 37768, 0xB}, {32767, 27767, 0xE},
        {32767, 27768, 0xF}, {0, 0, 0x6},         {65535, 65535, 0x9}, {0, 65535, 0x3},
    };
    for (const Case& c : cases) {
        for (int joystick : {1, 2}) {
            PortLatch latch = released_latch();
            const uint8_t port = joystick == 1 ? 0x07 : 0x08;
            const uint8_t other = joystick == 1 ? 0x08 : 0x07;
            latch[port] = 0xE0; // button 1 held, all directions pressed before the move
            EXPECT_TRUE(joystick_move(latch, joystick, c.x, c.y));
            EXPECT_EQ(latch[port], 0xE0 | c.nibble)
                << c.x << "," << c.y << " joystick " << joystick;
            EXPECT_EQ(latch[other], 0xFF);
        }
    }
}

TEST(Joystick, ButtonsAndBadNumbers) {
    PortLatch latch = released_latch();
    EXPECT_TRUE(joystick_button(latch, 1, true));
    EXPECT_TRUE(joystick_button(latch, 1, true)); // a second PC button
    EXPECT_EQ(latch[0x07], 0xEF);
    EXPECT_TRUE(joystick_button(latch, 1, false)); // one of them released
    EXPECT_EQ(latch[0x07], 0xFF);
    EXPECT_TRUE(joystick_button(latch, 2, true));
    EXPECT_EQ(pressed_bytes(latch), (std::vector<std::pair<int, int>>{{0x08, 0xEF}}));

    const PortLatch before = latch;
    for (int bad : {0, 3, -1}) {
        EXPECT_FALSE(joystick_button(latch, bad, true)) << bad;
        EXPECT_FALSE(joystick_move(latch, bad, 0, 0)) << bad;
    }
    EXPECT_EQ(latch, before);
}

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
