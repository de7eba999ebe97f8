/*
 * Checks how PC key codes, numbered key slots and joystick input change a PortLatch, a set of port
 * bytes in which a 0 bit means pressed. pc_key_event finds the slot for a code in a KeyMap, while
 * vg_key_event takes the slot itself, and both report what happened as a KeyEffect. Most cases
 * start from a fully released latch, send events and compare the bytes that differ from 0xFF, so a
 * stray bit on another keyboard port also fails. The latch is the only state carried between
 * events, so a test that reuses one depends on the order of its steps.
 */
#include "devices/keyboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The eight matrix rows come first, then the two joystick ports. pressed_bytes reports in this
// order, and a change on a port left out here would go unnoticed.
constexpr std::array<uint8_t, 10> keyboard_ports = {0x80, 0x81, 0x82, 0x83, 0x84,
                                                    0x85, 0x86, 0x87, 0x07, 0x08};

// With 0 meaning pressed, a byte of 0 would read as eight held keys, so a new latch needs
// keyboard_release_all before it can stand for an idle keyboard.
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

} // namespace

TEST(KeyMapDefaults, PcKeysReachTheirPortBits) {
    struct Case {
        int32_t key;
        int port;
        int value;
    };
    // Each value is 0xFF with one bit cleared: bit 1 gives 0xFF - 0x02 = 0xFD. Bit 8 of the code
    // separates keys that share a low byte, such as Enter 0x01C and keypad Enter 0x11C.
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
    // A position is row * 8 + bit, from 0 to 63. Port 0x81 with value 0xFD is row 1, cleared mask
    // 0x02, bit 1, hence position 9.
    std::set<int> positions;
    for (int slot = 0; slot < first_joystick_slot; ++slot) {
        // The delta slot raises an NMI and has no matrix bit to find.
        if (slot == delta_slot || slot == 60) continue; // 60 shares the bit of 58
        PortLatch latch = released_latch();
        ASSERT_EQ(vg_key_event(latch, slot, false), KeyEffect::changed) << slot;
        const auto pressed = pressed_bytes(latch);
        ASSERT_EQ(pressed.size(), 1u) << slot;
        const int row = pressed[0].first - 0x80;
        // The complement is taken as an int, so the mask drops the high bits it sets.
        const int cleared = ~pressed[0].second & 0xFF;
        // x & (x - 1) is 0 only when at most one bit is set, and pressed_bytes already rules out a
        // cleared mask of 0. Together they make the bit search below end on the one pressed bit.
        ASSERT_TRUE(row >= 0 && row < 8 && (cleared & (cleared - 1)) == 0) << slot;
        int bit = 0;
        while ((cleared >> bit) != 1) ++bit;
        EXPECT_TRUE(positions.insert(row * 8 + bit).second) << "slot " << slot << " reuses";
    }
    // Slots 0 to 62 less the two skipped ones leave 61, and with the three unused positions below
    // they account for all 64.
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
    // The loop's hidden reference binds to a member of the temporary KeyMap, which keeps the whole
    // temporary alive until the loop ends.
    for (int32_t code : KeyMap{}.codes) {
        if (code != 0) {
            EXPECT_TRUE(seen.insert(code).second) << std::hex << code;
        }
    }
    // Slots run from 0 to 74, so 75 less 2 gives 73.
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
    // One latch serves all the steps, because the outcome depends on their order: the shared bit
    // does not count how many Shift keys are down.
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
    // The release must not report raise_nmi too, or one keystroke would interrupt the program
    // twice.
    EXPECT_EQ(pc_key_event(latch, map, 0x00E, true), KeyEffect::none);
    EXPECT_EQ(vg_key_event(latch, delta_slot, false), KeyEffect::raise_nmi);
    EXPECT_EQ(vg_key_event(latch, delta_slot, true), KeyEffect::none);
    EXPECT_EQ(latch, before);
}

TEST(KeyEvents, KeyLookup) {
    KeyMap dup;
    // Slots 3 and 40 compete for one code; the expected port 0x83, bit 2, belongs to slot 3.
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
    // The incoming key is cut to 9 bits before the search: 0xC01E becomes 0x01E, and 0x200 becomes
    // 0. The stored code is not cut, so 0x21D in the map differs from the 0x01D being looked for.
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
    // Covers both ends of each joystick's range, 63 to 68 and 69 to 74, and the numbers just
    // outside the table. A bad number gives invalid_slot, not the none that an unmapped key gives,
    // and leaves the latch alone.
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
    // The release sets bit 7 alone, 0x0F | 0x80 = 0x8F. Bits 4 to 6 stay 0 although no key holds
    // them, since a row is never rebuilt from the keys that are down.
    pc_key_event(latch, KeyMap{}, 0x010, true);
    EXPECT_EQ(latch[0x81], 0x8F);
}

TEST(Joystick, MoveThresholds) {
    struct Case {
        uint16_t x, y;
        int nibble; // expected bits 0-3: N E S W, 0 = pressed
    };
    // Around the centre 32767, a direction is pressed at 27767 or below and at 37768 or above; the
    // values one step nearer the centre are released. Diagonals clear two bits: 0,0 is north and
    // west, 0xF - 1 - 8 = 0x6.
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
            // Starting with the directions pressed shows that a move also sets the bits of
            // released directions, and that bit 4, the button, survives it.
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
    // The button is one bit and not a count, so a single release undoes both presses.
    EXPECT_TRUE(joystick_button(latch, 1, false)); // one of them released
    EXPECT_EQ(latch[0x07], 0xFF);
    EXPECT_TRUE(joystick_button(latch, 2, true));
    EXPECT_EQ(pressed_bytes(latch), (std::vector<std::pair<int, int>>{{0x08, 0xEF}}));

    const PortLatch before = latch;
    // Joysticks are numbered from 1 here, so 0 is refused like any other bad number.
    for (int bad : {0, 3, -1}) {
        EXPECT_FALSE(joystick_button(latch, bad, true)) << bad;
        EXPECT_FALSE(joystick_move(latch, bad, 0, 0)) << bad;
    }
    EXPECT_EQ(latch, before);
}
