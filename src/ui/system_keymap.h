// The system's keyboard layout, through xkbcommon: the X server's own keymap
// when the program runs on X11 (so that `setxkbmap` is followed), else the
// configured one (XKB_DEFAULT_LAYOUT, /etc/default/keyboard), else US. It
// tells what character a key types and whether the keyboard is AZERTY.
#pragma once

#include <cstdint>
#include <memory>

class SystemKeymap {
  public:
    SystemKeymap();
    ~SystemKeymap();
    SystemKeymap(const SystemKeymap&) = delete;
    SystemKeymap& operator=(const SystemKeymap&) = delete;

    // The character of an XKB key code (evdev + 8) with or without Shift and
    // AltGr; a dead key gives its accent's spacing character (^ ` ~ ¨ ´).
    // 0 for a key that types none.
    char32_t character(uint32_t xkb_keycode, bool shift, bool altgr) const;
    // Whether the first letter keys read A Z E R T Y (French and Belgian
    // layouts): the layout the default key map was made for.
    bool is_azerty() const;

  private:
    struct Xkb;
    std::unique_ptr<Xkb> xkb_;
};

// The same question for a keymap made just for it.
bool system_keyboard_is_azerty();
