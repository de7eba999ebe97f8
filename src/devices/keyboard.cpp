#include "devices/keyboard.h"

#include "io/input_file.h"

#include "io/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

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

KeyMapFileRead key_map_load_file(KeyMap& map, const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / key_map_file_name;
    KeyMapFileRead read;
    File f = open_input_file(path);
    if (!f) {
        read.status = unopened_input_status(path);
        return read;
    }
    // The file's bytes lie over the map's own, little-endian, from its start;
    // one byte more tells a longer file.
    std::array<uint8_t, key_map_file_size + 1> bytes{};
    for (int k = 0; k < key_slot_count; ++k)
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(k) * 4 + i] =
                static_cast<uint8_t>(static_cast<uint32_t>(map.codes[k]) >> (8 * i));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    if (std::ferror(f.get())) {
        read.status = InputStatus::unreadable;
        return read;
    }
    for (int k = 0; k < key_slot_count; ++k) {
        const uint8_t* b = &bytes[static_cast<std::size_t>(k) * 4];
        const uint32_t v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                           (static_cast<uint32_t>(b[2]) << 16) |
                           (static_cast<uint32_t>(b[3]) << 24);
        map.codes[k] = static_cast<int32_t>(v);
    }
    read.status = InputStatus::ok;
    read.bytes = std::min(got, key_map_file_size);
    read.longer = got > key_map_file_size;
    return read;
}

std::optional<int> key_map_read_file(KeyMap& map, const std::filesystem::path& directory) {
    const KeyMapFileRead read = key_map_load_file(map, directory);
    if (read.status != InputStatus::ok) return std::nullopt;
    return static_cast<int>(read.bytes);
}

std::string key_map_read_problem(const KeyMapFileRead& read,
                                 const std::filesystem::path& directory) {
    // A missing file and a whole one say nothing: their texts are not built.
    if (read.status == InputStatus::missing ||
        (read.status == InputStatus::ok && !read.longer && read.bytes == key_map_file_size))
        return {};
    const std::string name = (directory / key_map_file_name).string();
    const std::string size = std::to_string(key_map_file_size);
    switch (read.status) {
    case InputStatus::missing: return {};
    case InputStatus::ok: break;
    default:
        return name + " " + input_status_text(read.status) + ": the key map keeps its defaults";
    }
    if (read.longer)
        return name + " is longer than " + size + " bytes: only its first " + size +
               " bytes are read";
    if (read.bytes == 0) return name + " is empty: the key map keeps its defaults";
    if (read.bytes < key_map_file_size)
        return name + " holds " + std::to_string(read.bytes) + " of " + size +
               " bytes: the rest of the key map keeps its defaults";
    return {};
}

bool key_map_write_file(const KeyMap& map, const std::filesystem::path& directory) {
    std::array<uint8_t, key_map_file_size> bytes{};
    for (int k = 0; k < key_slot_count; ++k) {
        const auto v = static_cast<uint32_t>(map.codes[k]);
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<std::size_t>(k) * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    return replace_file(directory / key_map_file_name, {bytes});
}

bool key_map_remove_file(const std::filesystem::path& directory) {
    const std::filesystem::path target = directory / key_map_file_name;
    std::error_code ec;
    std::filesystem::remove(target, ec);
    return !ec && !std::filesystem::exists(target, ec);
}

KeyMapFileRead key_map_init(PortLatch& port_latch, KeyMap& map,
                            const std::filesystem::path& directory) {
    keyboard_release_all(port_latch);
    map = key_map_defaults();
    return key_map_load_file(map, directory);
}

KeyEffect pc_key_event(PortLatch& port_latch, const KeyMap& map, int32_t key, bool released) {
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
    if (slot == delta_slot) return released ? KeyEffect::none : KeyEffect::raise_nmi;
    if (slot >= first_joystick_slot) {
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
