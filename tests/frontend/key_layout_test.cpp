#include "frontend/key_layout.h"

#include "common/test_files.h"
#include "frontend/boot.h"
#include "frontend/graphic_keyboard.h"
#include "frontend/keysim.h"
#include "frontend/options_file.h"
#include "frontend/session.h"
#include "frontend/typing.h"
#include "video/screen_text.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct QuietFrontEnd : FrontEnd {
    void frame_ready(const FrameBuffer&) override {}
    void post_warning(TextId) override {}
};

// A machine in a throw-away folder.
struct Rig {
    QuietFrontEnd ui;
    test_files::TempDir dir;
    Session session{ui, dir.path()};
    Machine& mc = session.mc;
    Rig() { keyboard_release_all(mc.m.port_latch); }
};

bool key_down(const Machine& mc, int slot) {
    const uint8_t sc = key_slots[static_cast<std::size_t>(slot)].scancode;
    return ((mc.m.port_latch[keyboard_row_port + (sc >> 4)] >> (sc & 7)) & 1) == 0;
}

// Every matrix key that is down (both shift keys read as slot 58).
std::set<int> keys_down(const Machine& mc) {
    std::set<int> down;
    for (int slot = 0; slot < first_joystick_slot; ++slot)
        if (slot != delta_slot && slot != right_shift_slot && key_down(mc, slot)) down.insert(slot);
    return down;
}

// PC key codes of a French keyboard's keys (the default map's).
constexpr int32_t pc_a = 0x010;      // A on AZERTY, Q on QWERTY
constexpr int32_t pc_equals = 0x00D; // "= +"
constexpr int32_t pc_2 = 0x003;
constexpr int32_t pc_shift = 0x02A;
constexpr int32_t pc_ctrl = 0x01D;
constexpr int32_t pc_backspace = 0x00E;
constexpr int32_t pc_delete = 0x153;
constexpr int32_t pc_enter = 0x01C;
constexpr int32_t pc_keypad_5 = 0x04C;

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(KeyLayout, FirstStartFollowsTheSystemAndAChoiceStays) {
    Options none;
    EXPECT_EQ(key_layout(none, true), KeyLayout::azerty);
    EXPECT_EQ(key_layout(none, false), KeyLayout::character);
    for (KeyLayout chosen : {KeyLayout::azerty, KeyLayout::qwerty, KeyLayout::character}) {
        Options o;
        set_key_layout(o, chosen);
        // Written and read back through the file's bytes.
        Options back;
        decode_options(back, encode_options(o));
        EXPECT_EQ(key_layout(back, true), chosen);
        EXPECT_EQ(key_layout(back, false), chosen);
    }
    Options damaged;
    damaged.set_text(key_layout_option, "dvorak");
    EXPECT_EQ(key_layout(damaged, true), KeyLayout::azerty);
    EXPECT_EQ(key_layout(damaged, false), KeyLayout::character);
}

TEST(KeyLayout, QwertyPositionsMoveTheLettersAndKeepOneKeyPerSlot) {
    const KeyMap map;
    struct Case {
        int slot;
        int32_t qwerty_code;
    };
    // The PC keys that bear these legends on a QWERTY keyboard.
    const std::array<Case, 9> cases = {{
        {22, 0x01E}, // A
        {35, 0x010}, // Q
        {23, 0x02C}, // Z
        {48, 0x011}, // W
        {44, 0x032}, // M
        {16, 0x033}, // ,
        {13, 0x027}, // ;
        {31, 0x019}, // P stays
        {55, 0x01C}, // RET stays
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(key_slots[static_cast<std::size_t>(c.slot)].name);
        EXPECT_EQ(shown_key_code(map, KeyLayout::qwerty, c.slot), c.qwerty_code);
        EXPECT_EQ(shown_key_code(map, KeyLayout::azerty, c.slot),
                  key_slots[static_cast<std::size_t>(c.slot)].default_code);
    }
    std::set<int32_t> codes;
    for (int slot = 0; slot < key_slot_count; ++slot) {
        const int32_t shown = shown_key_code(map, KeyLayout::qwerty, slot);
        EXPECT_EQ(stored_key_code(KeyLayout::qwerty, shown), map.codes[slot]) << slot;
        if (shown != 0) {
            EXPECT_TRUE(codes.insert(shown).second) << "two slots on " << shown;
        }
    }
}

// The character table against the BASIC ROM itself: every printable ASCII
// character and the French letters, pressed through the character layout,
// appear on the screen as they are, or have no key at all.
TEST(KeyLayout, CharacterTableTypesWhatTheRomShows) {
    std::error_code ec;
    if (fs::file_size(fs::path(TAVRIL_SHARED_DIR) / "roms" / "basic11.rom", ec) != 16384)
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " TAVRIL_SHARED_DIR "/roms";
    QuietFrontEnd ui;
    test_files::TempDir dir;
    Session s{ui, dir.path()};
    install_firmware(s, {fs::path(TAVRIL_SHARED_DIR) / "roms"});
    hard_reset(s);
    Machine& mc = s.mc;
    ASSERT_TRUE(wait_for_keyboard_scan(mc));
    mc.mem_write(caps_flag_address, 0); // lower case shows as lower case
    std::array<uint8_t, samples_per_buffer> sound;
    auto run = [&](int buffers) {
        for (int i = 0; i < buffers; ++i) fill_sound_buffer(mc, sound);
    };
    KeyRouter router;
    auto type = [&](char32_t c) {
        router.press(mc, KeyLayout::character, pc_a, c);
        run(3);
        router.release(mc, KeyLayout::character, pc_a);
        run(3);
    };

    const std::u32string untypable = U"\\`{}~îëöü½É";
    std::u32string all;
    for (char32_t c = 0x20; c < 0x7F; ++c) all += c;
    all += U"àâçèéêïôùû£";
    all += untypable;
    std::u32string line;
    auto check_line = [&] {
        std::string expected;
        for (char32_t c : line) expected += c == U'^' ? std::string("\u2191") : utf8(c);
        const std::string screen = ef_screen_text(mc.ef);
        EXPECT_NE(screen.find(expected), std::string::npos) << expected << "\n" << screen;
        router.press(mc, KeyLayout::character, pc_enter, 0);
        run(3);
        router.release(mc, KeyLayout::character, pc_enter);
        run(10);
        line.clear();
    };
    for (char32_t c : all) {
        const bool has_key = vg_stroke(c).has_value();
        EXPECT_EQ(has_key, untypable.find(c) == std::u32string::npos) << utf8(c);
        if (c == U' ' || !has_key) continue; // a space would not show where it ends
        type(c);
        line += c;
        if (line.size() == 30) check_line();
    }
    check_line();
    EXPECT_EQ(keys_down(mc), std::set<int>{});

    // And BASIC takes what a QWERTY user types.
    for (char32_t c : std::u32string(U"print 6*7")) type(c);
    router.press(mc, KeyLayout::character, pc_enter, 0);
    run(3);
    router.release(mc, KeyLayout::character, pc_enter);
    run(20);
    EXPECT_NE(ef_screen_text(mc.ef).find(" 42"), std::string::npos) << ef_screen_text(mc.ef);
}

// SHIFT and CTRL follow the character, whatever the PC's own modifiers are,
// and come back to the PC keys' state when the character key goes up.
TEST(KeyLayout, ShiftAndCtrlFollowTheCharacter) {
    struct Step {
        bool press;
        int32_t code;
        char32_t typed;
        std::set<int> down; // matrix keys down afterwards
    };
    constexpr int shift = left_shift_slot, ctrl = ctrl_slot;
    const std::vector<Step> steps = {
        {true, pc_shift, 0, {shift}},
        {true, pc_equals, U'+', {19}},       // + has no SHIFT on the VG5000
        {false, pc_equals, 0, {shift}},      // the PC's shift is still down
        {true, pc_a, U'A', {shift, 22}},     //
        {true, pc_2, U'!', {shift, 2}},      // overlapping keys: the latest one
        {false, pc_a, 0, {shift, 2}},        //
        {false, pc_2, 0, {shift}},           //
        {false, pc_shift, 0, {}},            //
        {true, pc_2, U'é', {ctrl, 2}},       // CTRL 2 types é
        {false, pc_2, 0, {}},                //
        {true, pc_ctrl, 0, {ctrl}},          // CTRL held by the user...
        {true, pc_a, U'c', {ctrl, 50}},      // ...with the key that types c
        {true, pc_equals, U'*', {ctrl, 32}}, //
        {false, pc_equals, 0, {ctrl}},       //
        {false, pc_a, 0, {ctrl}},            //
        {false, pc_ctrl, 0, {}},             //
        {true, 0x1E, 0, {35}},               // a key without a character: by position
        {false, 0x1E, 0, {}},                //
        {true, pc_keypad_5, U'5', {}},       // joystick keys stay by position
        {true, pc_a, U'~', {}},              // no key types ~
        {false, pc_a, 0, {}},                //
    };
    Rig rig;
    Machine& mc = rig.mc;
    KeyRouter router;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        SCOPED_TRACE(i);
        if (st.press)
            router.press(mc, KeyLayout::character, st.code, st.typed);
        else
            router.release(mc, KeyLayout::character, st.code);
        EXPECT_EQ(keys_down(mc), st.down);
    }
    EXPECT_EQ(mc.m.port_latch[joystick_port[0]] & JOY_NORTH, 0);
    router.release(mc, KeyLayout::character, pc_keypad_5);
    EXPECT_EQ(mc.m.port_latch[joystick_port[0]], 0xFF);
}

// A key goes up as it went down, whatever the layout became meanwhile.
TEST(KeyLayout, KeysHeldAcrossALayoutChangeAreReleasedAsPressed) {
    Rig rig;
    Machine& mc = rig.mc;
    KeyRouter router;
    router.press(mc, KeyLayout::azerty, pc_a, U'a');
    EXPECT_EQ(keys_down(mc), std::set<int>{22});
    router.press(mc, KeyLayout::qwerty, pc_2, U'é');
    EXPECT_EQ(keys_down(mc), (std::set<int>{2, 22}));
    router.release(mc, KeyLayout::qwerty, pc_a); // where it would be Q
    EXPECT_EQ(keys_down(mc), std::set<int>{2});
    router.release(mc, KeyLayout::character, pc_2);
    EXPECT_EQ(keys_down(mc), std::set<int>{});

    router.press(mc, KeyLayout::qwerty, pc_a, U'a');
    EXPECT_EQ(keys_down(mc), std::set<int>{35}); // Q, where QWERTY has it
    router.press(mc, KeyLayout::azerty, pc_shift, 0);
    router.press(mc, KeyLayout::character, pc_equals, U'+');
    EXPECT_EQ(keys_down(mc), (std::set<int>{19, 35})); // + forces SHIFT up
    router.release(mc, KeyLayout::azerty, pc_a);
    router.release(mc, KeyLayout::azerty, pc_equals); // SHIFT back as the PC's is
    EXPECT_EQ(keys_down(mc), std::set<int>{left_shift_slot});
    router.release(mc, KeyLayout::qwerty, pc_shift);
    EXPECT_EQ(keys_down(mc), std::set<int>{});

    // A key whose release was lost (it went up in another window) goes
    // down again as it would now, and one release is enough.
    router.press(mc, KeyLayout::azerty, pc_a, U'a');
    router.press(mc, KeyLayout::qwerty, pc_a, U'a');
    EXPECT_EQ(keys_down(mc), std::set<int>{35});
    router.release(mc, KeyLayout::qwerty, pc_a);
    EXPECT_EQ(keys_down(mc), std::set<int>{});

    // A key that went down while another window had the keyboard comes up
    // by position.
    vg_key_event(mc.m.port_latch, 35, false);
    router.release(mc, KeyLayout::qwerty, pc_a);
    EXPECT_EQ(keys_down(mc), std::set<int>{});
}

// Backspace erases in the character layout and is DELTA in the others; the
// key that has EFF in the map gives DELTA in the character layout.
TEST(KeyLayout, BackspaceIsEffByCharacterAndDeltaByPosition) {
    struct Case {
        KeyLayout layout;
        int32_t code;
        bool nmi;
        std::set<int> down;
    };
    const std::array<Case, 6> cases = {{
        {KeyLayout::azerty, pc_backspace, true, {}},
        {KeyLayout::qwerty, pc_backspace, true, {}},
        {KeyLayout::character, pc_backspace, false, {eff_slot}},
        {KeyLayout::azerty, pc_delete, false, {eff_slot}},
        {KeyLayout::qwerty, pc_delete, false, {eff_slot}},
        {KeyLayout::character, pc_delete, true, {}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(key_layout_name(c.layout)) + " " + std::to_string(c.code));
        Rig rig;
        Machine& mc = rig.mc;
        mc.cpu.pc = 0x1234;
        mc.cpu.iff = 0;
        KeyRouter router;
        router.press(mc, c.layout, c.code, U'\b');
        EXPECT_EQ(mc.cpu.pc == 0x0066, c.nmi);
        EXPECT_EQ(keys_down(mc), c.down);
        router.release(mc, c.layout, c.code);
        EXPECT_EQ(keys_down(mc), std::set<int>{});
    }
}

} // namespace
