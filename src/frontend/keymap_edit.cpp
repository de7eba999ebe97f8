/*
 * Finds, formats and reassigns the PC codes of a map held in memory, and hands the map to the key
 * map file functions to be kept or dropped. An edit changes only the map; nothing reaches the
 * folder until save_key_map_if_changed or restore_default_key_map is called.
 */
#include "frontend/keymap_edit.h"

#include "frontend/key_map_file.h"

#include <cstdio>

std::optional<int> slot_with_code(const KeyMap& map, int32_t code) {
    for (int slot = 0; slot < key_slot_count; ++slot)
        if (map.codes[static_cast<std::size_t>(slot)] == code) return slot;
    return std::nullopt;
}

KeyFields key_fields(const KeyMap& map, int slot) {
    KeyFields f;
    if (slot < 0 || slot >= key_slot_count) return f;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x", key_slots[static_cast<std::size_t>(slot)].scancode);
    f.scancode = buf;
    f.code = map.codes[static_cast<std::size_t>(slot)];
    // At least three digits: code 0x41 shows as "041", and a wider code keeps all its digits.
    std::snprintf(buf, sizeof buf, "%03x", static_cast<unsigned>(f.code));
    f.pc_code = buf;
    return f;
}

std::string key_in_use_text(std::string_view format, int slot) {
    std::string out(format);
    if (slot < 0 || slot >= key_slot_count) return out;
    const KeySlot& k = key_slots[static_cast<std::size_t>(slot)];
    char code[8];
    std::snprintf(code, sizeof code, "%02x", k.scancode);
    // The marks are searched for, not given to a printf function, so a text that lacks one of them
    // still comes out whole with the other filled in.
    if (const auto at = out.find("%02x"); at != std::string::npos) out.replace(at, 4, code);
    if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, k.name);
    return out;
}

bool assign_pc_key(KeyMap& map, int selected, int32_t code, const std::function<bool(int)>& ask) {
    if (selected < 0 || selected >= key_slot_count) return false;
    if (const std::optional<int> owner = slot_with_code(map, code)) {
        if (!ask(*owner)) return false;
        // Cleared before selected is set: when the owner is selected itself, the code is written
        // back by the next assignment.
        map.codes[static_cast<std::size_t>(*owner)] = 0;
    }
    map.codes[static_cast<std::size_t>(selected)] = code;
    return true;
}

void restore_default_key_map(KeyMap& map, const std::filesystem::path& directory) {
    map = key_map_defaults();
    key_map_remove_file(directory);
}

bool save_key_map_if_changed(const KeyMap& map, const std::filesystem::path& directory) {
    if (key_map_is_default(map)) return false;
    return key_map_write_file(map, directory);
}
