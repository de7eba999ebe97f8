// PC key codes from the desktop's key codes, and the main window's routing of
// key presses.
#include "frontend/pc_keys.h"

#include <gtest/gtest.h>

namespace {

// Checks the two steps a key press takes: the desktop's code becomes a PC code, and that code with
// the state of Alt becomes a command, a key for the machine or nothing. The extended flag, 0x100,
// links both steps, as it separates keys that share a low byte.
TEST(PcKeys, XkbCodesBecomeSetOneCodesWithTheExtendedFlag) {
    struct Case {
        uint32_t evdev;
        int32_t pc;
        const char* key;
    };
    // Enter is 0x01C and keypad Enter 0x11C, the same low byte with the flag added. Num Lock and
    // Pause share 0x45, and there it is Num Lock that carries the flag.
    const Case cases[] = {
        {1, 0x001, "Escape"},        {2, 0x002, "1"},           {14, 0x00E, "Backspace"},
        {15, 0x00F, "Tab"},          {16, 0x010, "A (AZERTY)"}, {28, 0x01C, "Enter"},
        {29, 0x01D, "left Ctrl"},    {42, 0x02A, "left Shift"}, {43, 0x02B, "* key"},
        {54, 0x036, "right Shift"},  {57, 0x039, "Space"},      {58, 0x03A, "Caps Lock"},
        {59, 0x03B, "F1"},           {68, 0x044, "F10"},        {69, 0x145, "Num Lock"},
        {71, 0x047, "keypad 7"},     {76, 0x04C, "keypad 5"},   {78, 0x04E, "keypad +"},
        {86, 0x056, "< >"},          {87, 0x057, "F11"},        {88, 0x058, "F12"},
        {96, 0x11C, "keypad Enter"}, {97, 0x11D, "right Ctrl"}, {98, 0x135, "keypad /"},
        {100, 0x138, "AltGr"},       {102, 0x147, "Home"},      {103, 0x148, "Up"},
        {104, 0x149, "Page Up"},     {105, 0x14B, "Left"},      {106, 0x14D, "Right"},
        {107, 0x14F, "End"},         {108, 0x150, "Down"},      {109, 0x151, "Page Down"},
        {110, 0x152, "Insert"},      {111, 0x153, "Delete"},    {119, 0x045, "Pause"},
        {125, 0x15B, "left Super"},  {127, 0x15D, "Menu"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc_key_from_evdev(c.evdev), c.pc) << c.key;
        // XKB codes are the evdev codes plus 8, so Escape arrives as 9.
        EXPECT_EQ(pc_key_from_xkb(c.evdev + 8), c.pc) << c.key;
    }
    // Zero is the answer for a code with no PC key, whether it falls in a gap or far past the last
    // one.
    for (uint32_t none : {0u, 84u, 90u, 128u, 240u, 100000u}) EXPECT_EQ(pc_key_from_evdev(none), 0);
    // These lie below the offset of 8, and an unsigned subtraction would wrap to a huge code.
    for (uint32_t none : {0u, 7u}) EXPECT_EQ(pc_key_from_xkb(none), 0);
}

TEST(PcKeys, ShortcutsAreCommandsAndSystemKeysNeverReachTheMachine) {
    struct Case {
        int32_t code;
        bool alt;
        KeyCommand command;
    };
    // The code must be compared with its flag: 0x149 is Page Up and a command, 0x049 is keypad 9
    // and goes to the machine. Alt turns 0x010 from a machine key into an ignored one.
    const Case cases[] = {
        {pc_key::pause, false, KeyCommand::toggle_pause},
        {pc_key::escape, false, KeyCommand::program_reset},
        {pc_key::f1, false, KeyCommand::white_on_black},
        {pc_key::f8, false, KeyCommand::restore_snapshot},
        {pc_key::f9, false, KeyCommand::open_debugger},
        {pc_key::f11, false, KeyCommand::save_snapshot},
        {pc_key::f12, false, KeyCommand::save_screenshot},
        {pc_key::page_up, false, KeyCommand::full_screen},
        {pc_key::page_down, false, KeyCommand::window_mode},
        {pc_key::f10, false, KeyCommand::ignored},
        {pc_key::left_alt, false, KeyCommand::ignored},
        {pc_key::right_alt, false, KeyCommand::ignored},
        {0x010, true, KeyCommand::ignored}, // Alt+A
        {0x010, false, KeyCommand::to_machine},
        {0x03C, false, KeyCommand::to_machine}, // F2: no slot, but an ordinary key
        {0x049, false, KeyCommand::to_machine}, // keypad 9 is not Page Up
        {0x051, false, KeyCommand::to_machine}, // keypad 3 is not Page Down
        {0, false, KeyCommand::to_machine},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_press_command(c.code, c.alt), c.command) << std::hex << c.code;
}

} // namespace
