/*
 * Turns PC key, key slot and joystick events into bits of the caller's port latch, where a closed
 * contact is 0, and packs the key map into its file bytes and back. A PC key is first looked up in
 * the map; the slot found then takes the same path as a direct slot event. Nothing is kept here
 * between calls: the latch and the map hold the whole state.
 */
#include "devices/keyboard.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int32_t pc_key_code_mask = 0x1FF;

// Clears (press) or sets (release) one bit of one latch entry.
void set_contact(uint8_t& byte, int bit, bool released) {
    const auto mask = static_cast<uint8_t>(1u << bit);
    byte = released ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// Joystick numbers 1 and 2 name joystick #0 and #1.
std::optional<int> pad_index(int joystick) {
    if (joystick == 1 || joystick == 2) return joystick - 1;
    return std::nullopt;
}

} // namespace

bool key_map_is_default(const KeyMap& map) { return map.codes == default_key_codes(); }

void keyboard_release_all(PortLatch& port_latch) {
    for (int r = 0; r < 8; ++r) port_latch[keyboard_row_port + r] = 0xFF;
    for (uint8_t port : joystick_port) port_latch[port] = 0xFF;
}

std::array<uint8_t, key_map_file_size> key_map_bytes(const KeyMap& map) {
    std::array<uint8_t, key_map_file_size> bytes{};
    for (int k = 0; k < key_slot_count; ++k) {
        const auto v = static_cast<uint32_t>(map.codes[k]);
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<std::size_t>(k) * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    return bytes;
}

// Starting from the map's present bytes keeps whatever the input does not reach, even within a
// code: 6 bytes replace code 0 and the low half of code 1. Bytes past the 300th are ignored.
void key_map_lay_bytes(KeyMap& map, std::span<const uint8_t> bytes) {
    std::array<uint8_t, key_map_file_size> all = key_map_bytes(map);
    std::copy_n(bytes.begin(), std::min(bytes.size(), all.size()), all.begin());
    for (int k = 0; k < key_slot_count; ++k) {
        const uint8_t* b = &all[static_cast<std::size_t>(k) * 4];
        const uint32_t v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                           (static_cast<uint32_t>(b[2]) << 16) |
                           (static_cast<uint32_t>(b[3]) << 24);
        map.codes[k] = static_cast<int32_t>(v);
    }
}

void key_map_reset(PortLatch& port_latch, KeyMap& map) {
    keyboard_release_all(port_latch);
    map = key_map_defaults();
}

KeyEffect pc_key_event(PortLatch& port_latch, const KeyMap& map, int32_t key, bool released) {
    // Drops the bits above the extended-key flag: 0xC14B becomes 0x14B, by default slot 61
    // (GAUCHE).
    const int32_t code = key & pc_key_code_mask;
    if (code == 0) return KeyEffect::none;
    for (int slot = 0; slot < key_slot_count; ++slot) {
        if (map.codes[slot] == code) return vg_key_event(port_latch, slot, released);
    }
    return KeyEffect::none;
}

KeyEffect vg_key_event(PortLatch& port_latch, int slot, bool released) {
    if (slot < 0 || slot >= key_slot_count) return KeyEffect::invalid_slot;
    KeyboardState keys{port_latch};
    // Must come before the scancode is used: pressing DELTA, whose scancode is 0xFF, would
    // otherwise clear bit 7 of row 7.
    if (slot == delta_slot) return released ? KeyEffect::none : KeyEffect::raise_nmi;
    if (slot >= first_joystick_slot) {
        // Slot 70 gives n = 7: pad 7 / 6 = 1 and bit 7 % 6 = 1, so joystick #1 east.
        const int n = slot - first_joystick_slot;
        set_contact(keys.joystick(n / joystick_slots_per_pad), n % joystick_slots_per_pad,
                    released);
        return KeyEffect::changed;
    }
    const uint8_t code = key_slots[slot].scancode;
    set_contact(keys.row(code >> 4), code & 7, released);
    return KeyEffect::changed;
}

bool joystick_move(PortLatch& port_latch, int joystick, uint16_t x, uint16_t y) {
    const std::optional<int> pad = pad_index(joystick);
    if (!pad) return false;
    uint8_t& byte = KeyboardState{port_latch}.joystick(*pad);
    // Each comparison is true while its contact is open, so a centred stick sets all four bits,
    // and x = 0, y = 0 clears bits 0 and 3 (0xFF becomes 0xF6).
    set_contact(byte, 0, y > joystick_low_threshold);  // north
    set_contact(byte, 1, x < joystick_high_threshold); // east
    set_contact(byte, 2, y < joystick_high_threshold); // south
    set_contact(byte, 3, x > joystick_low_threshold);  // west
    return true;
}

bool joystick_button(PortLatch& port_latch, int joystick, bool down) {
    const std::optional<int> pad = pad_index(joystick);
    if (!pad) return false;
    set_contact(KeyboardState{port_latch}.joystick(*pad), 4, !down);
    return true;
}
