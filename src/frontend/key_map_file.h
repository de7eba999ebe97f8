// The key map file tavril.key in the working folder (see devices/keyboard.h
// for its bytes).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "devices/keyboard.h"
#include "io/input_file.h"

// What reading tavril.key found. status is ok when the file was read (then
// bytes of it lie over the map), missing when there is none, not_regular or
// unreadable when it could not be used (the map is then untouched).
struct KeyMapFileRead {
    InputStatus status = InputStatus::missing;
    std::size_t bytes = 0; // bytes laid over the map, at most 300
    bool longer = false;   // the file goes on past its 300 bytes
};

// Reads directory/tavril.key over the map: its first 300 bytes replace the
// map's own bytes (75 little-endian 32-bit codes in slot order) from the
// start, so a short file changes only the beginning of the map. A file that
// is not a regular one is not opened; one whose reading fails changes
// nothing.
KeyMapFileRead key_map_load_file(KeyMap& map, const std::filesystem::path& directory);

// key_map_load_file's bytes, or nullopt when the file could not be read.
std::optional<int> key_map_read_file(KeyMap& map, const std::filesystem::path& directory);

// One line that names the file and says what became of the map when the file
// read was not a whole 300-byte map; empty when there is nothing to say (a
// whole map, or no file at all, which is the usual case).
std::string key_map_read_problem(const KeyMapFileRead& read,
                                 const std::filesystem::path& directory);

// Writes the 300-byte file, replacing an older one only once the new one is
// complete. Returns false (older file untouched) when it cannot be written.
bool key_map_write_file(const KeyMap& map, const std::filesystem::path& directory);

// Deletes directory/tavril.key; true when no such file remains.
bool key_map_remove_file(const std::filesystem::path& directory);

// Hard-reset step: keyboard bytes to 0xFF, the map to the defaults, then the
// file read over them. Returns what key_map_load_file found.
KeyMapFileRead key_map_init(PortLatch& port_latch, KeyMap& map,
                            const std::filesystem::path& directory);
