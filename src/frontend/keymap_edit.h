// The keyboard mapping window's work on the key map: what it shows for a
// slot, assigning a PC key (taking it from the slot that had it, once the
// user agrees), the default map, and saving the map only when it differs
// from the defaults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "devices/keyboard.h"

// The first slot (0-74) whose code is the given one.
std::optional<int> slot_with_code(const KeyMap& map, int32_t code);

// The boxes of a slot: its VG5000 scancode ("%02x") and its PC key code ("%03x").
struct KeyFields {
    std::string scancode;
    std::string pc_code;
    int32_t code = 0; // 0: the slot is not emulated
};
KeyFields key_fields(const KeyMap& map, int slot);

// The "already in use" question: the text's "%02x" becomes the slot's
// scancode and its "%s" the slot's name.
std::string key_in_use_text(std::string_view format, int slot);

// Gives code to selected. When a slot already has the code, ask(slot) is
// asked first: false changes nothing; true takes the code from that slot
// (which is then not emulated). Returns whether the map changed hands.
bool assign_pc_key(KeyMap& map, int selected, int32_t code, const std::function<bool(int)>& ask);

// "Default values": the built-in map, and no tavril.key in directory.
void restore_default_key_map(KeyMap& map, const std::filesystem::path& directory);

// "OK": writes tavril.key when the map differs from the defaults; leaves the
// file as it is otherwise. Returns true when a file was written.
bool save_key_map_if_changed(const KeyMap& map, const std::filesystem::path& directory);
