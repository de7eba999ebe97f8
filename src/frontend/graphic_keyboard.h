// The graphic keyboard's key presses: a key goes down when the mouse button
// goes down on it, and up only when the mouse button is released over it, so
// keys can be kept down by releasing elsewhere. The two shift keys share one
// matrix bit, which is released only when neither is held.
#pragma once

#include <array>

#include "devices/keyboard.h"

inline constexpr int graphic_key_count = 63; // slots 0-62
inline constexpr int left_shift_slot = 58;
inline constexpr int right_shift_slot = 60;

struct GraphicKeyboard {
    // -1 while the key is not held by the window, 0 while it is.
    std::array<int, graphic_key_count> mouse_key_down;
    GraphicKeyboard() { mouse_key_down.fill(-1); }
    bool held(int slot) const {
        return slot >= 0 && slot < graphic_key_count && mouse_key_down[slot] == 0;
    }
};

// The key goes down (again, if it already was): raise_nmi for DELTA.
KeyEffect graphic_key_press(GraphicKeyboard& kb, PortLatch& latch, int slot);
// The mouse button was released over the key.
KeyEffect graphic_key_release(GraphicKeyboard& kb, PortLatch& latch, int slot);
