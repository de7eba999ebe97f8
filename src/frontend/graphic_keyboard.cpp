/*
 * Records which keys the window holds, then passes the press or release to the port latch unless
 * the other shift still needs it.
 */
#include "frontend/graphic_keyboard.h"

KeyEffect graphic_key_press(GraphicKeyboard& kb, PortLatch& latch, int slot) {
    if (slot < 0 || slot >= graphic_key_count) return KeyEffect::invalid_slot;
    kb.mouse_key_down[static_cast<std::size_t>(slot)] = 0;
    return vg_key_event(latch, slot, false);
}

KeyEffect graphic_key_release(GraphicKeyboard& kb, PortLatch& latch, int slot) {
    if (slot < 0 || slot >= graphic_key_count) return KeyEffect::invalid_slot;
    kb.mouse_key_down[static_cast<std::size_t>(slot)] = -1;
    // With 58 and 60 both held, releasing 58 sends nothing; releasing 60 afterwards lifts the
    // shared bit.
    if (slot == left_shift_slot && kb.held(right_shift_slot)) return KeyEffect::none;
    if (slot == right_shift_slot && kb.held(left_shift_slot)) return KeyEffect::none;
    return vg_key_event(latch, slot, true);
}
