// PC key codes and the main window's key routing.
//
// A PC key code is the key's set-1 scan code in bits 0-7 with the extended-key
// flag (E0 prefix) in bit 8, the code that tavril.key files hold. Desktop
// systems report keys by their evdev/XKB key codes (evdev + 8 under X11 and
// Wayland alike); they are translated here, so that a key map file means the
// same physical keys on every system.
#pragma once

#include <cstdint>

// The PC key code of an XKB key code (evdev code + 8); 0 for a key that has
// no set-1 code.
int32_t pc_key_from_xkb(uint32_t xkb_keycode);
// The same from the evdev code itself.
int32_t pc_key_from_evdev(uint32_t evdev_code);

// Some PC key codes the main window and the key map name.
namespace pc_key {
inline constexpr int32_t escape = 0x001;
inline constexpr int32_t left_alt = 0x038;
inline constexpr int32_t right_alt = 0x138;
inline constexpr int32_t f1 = 0x03B;
inline constexpr int32_t f8 = 0x042;
inline constexpr int32_t f9 = 0x043;
inline constexpr int32_t f10 = 0x044;
inline constexpr int32_t f11 = 0x057;
inline constexpr int32_t f12 = 0x058;
inline constexpr int32_t pause = 0x045;
inline constexpr int32_t page_up = 0x149;
inline constexpr int32_t page_down = 0x151;
} // namespace pc_key

// What a key press asks of the main window.
enum class KeyCommand : uint8_t {
    to_machine,       // resume a paused machine and hand the key to the key map
    ignored,          // never reaches the machine (Alt combinations, F10)
    toggle_pause,     // Pause
    program_reset,    // Escape
    white_on_black,   // F1: plain colours until the next key release
    restore_snapshot, // F8
    open_debugger,    // F9
    save_snapshot,    // F11
    save_screenshot,  // F12
    full_screen,      // Page Up
    window_mode,      // Page Down
};

// Routing of a key press that is not an auto-repeat. alt_held: an Alt key is
// down, which makes any key a system key for the window, not for the machine.
KeyCommand key_press_command(int32_t pc_code, bool alt_held);
