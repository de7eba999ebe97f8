#include "frontend/pc_keys.h"

#include <array>

namespace {

// Set-1 codes of the evdev codes 89-127 (0 where there is none); below 89 the
// two numberings agree, apart from Num Lock which set 1 sends extended.
constexpr std::array<int32_t, 128 - 89> high_keys = {
    0x073, // 89 KEY_RO
    0x000, // 90 KEY_KATAKANA
    0x000, // 91 KEY_HIRAGANA
    0x079, // 92 KEY_HENKAN
    0x070, // 93 KEY_KATAKANAHIRAGANA
    0x07B, // 94 KEY_MUHENKAN
    0x000, // 95 KEY_KPJPCOMMA
    0x11C, // 96 KEY_KPENTER
    0x11D, // 97 KEY_RIGHTCTRL
    0x135, // 98 KEY_KPSLASH
    0x137, // 99 KEY_SYSRQ (Print Screen)
    0x138, // 100 KEY_RIGHTALT (AltGr)
    0x000, // 101 KEY_LINEFEED
    0x147, // 102 KEY_HOME
    0x148, // 103 KEY_UP
    0x149, // 104 KEY_PAGEUP
    0x14B, // 105 KEY_LEFT
    0x14D, // 106 KEY_RIGHT
    0x14F, // 107 KEY_END
    0x150, // 108 KEY_DOWN
    0x151, // 109 KEY_PAGEDOWN
    0x152, // 110 KEY_INSERT
    0x153, // 111 KEY_DELETE
    0x000, // 112 KEY_MACRO
    0x120, // 113 KEY_MUTE
    0x12E, // 114 KEY_VOLUMEDOWN
    0x130, // 115 KEY_VOLUMEUP
    0x15E, // 116 KEY_POWER
    0x000, // 117 KEY_KPEQUAL
    0x000, // 118 KEY_KPPLUSMINUS
    0x045, // 119 KEY_PAUSE
    0x000, // 120 KEY_SCALE
    0x07E, // 121 KEY_KPCOMMA
    0x072, // 122 KEY_HANGEUL
    0x071, // 123 KEY_HANJA
    0x07D, // 124 KEY_YEN
    0x15B, // 125 KEY_LEFTMETA
    0x15C, // 126 KEY_RIGHTMETA
    0x15D, // 127 KEY_COMPOSE (Menu)
};

} // namespace

int32_t pc_key_from_evdev(uint32_t evdev_code) {
    if (evdev_code == 0) return 0;
    if (evdev_code == 69) return 0x145; // KEY_NUMLOCK
    if (evdev_code == 84) return 0;     // no key
    if (evdev_code < 89) return static_cast<int32_t>(evdev_code);
    if (evdev_code < 128) return high_keys[evdev_code - 89];
    return 0;
}

int32_t pc_key_from_xkb(uint32_t xkb_keycode) {
    return xkb_keycode < 8 ? 0 : pc_key_from_evdev(xkb_keycode - 8);
}

KeyCommand key_press_command(int32_t pc_code, bool alt_held) {
    switch (pc_code) {
    case pc_key::pause: return KeyCommand::toggle_pause;
    case pc_key::escape: return KeyCommand::program_reset;
    case pc_key::f1: return KeyCommand::white_on_black;
    case pc_key::f8: return KeyCommand::restore_snapshot;
    case pc_key::f9: return KeyCommand::open_debugger;
    case pc_key::f11: return KeyCommand::save_snapshot;
    case pc_key::f12: return KeyCommand::save_screenshot;
    case pc_key::page_up: return KeyCommand::full_screen;
    case pc_key::page_down: return KeyCommand::window_mode;
    case pc_key::f10:
    case pc_key::left_alt:
    case pc_key::right_alt: return KeyCommand::ignored;
    default: return alt_held ? KeyCommand::ignored : KeyCommand::to_machine;
    }
}
