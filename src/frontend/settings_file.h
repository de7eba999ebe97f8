// The configuration file tavril.ini in the working folder: a 32-byte
// header of big-endian numbers (format version 5), then the four remembered
// paths, each ended by a NUL.
//
// Offsets of the header: 0 version, 1 language, 2 rom_choice, 3 ram_expansion,
// 4-5 cpu_khz, 6 flags (bit 0 tape_write_protected, bit 1 tape_sound, bit 2
// tape_actual_speed, bit 3 sd_controller), 7-8 zoom_width, 9-10 zoom_height,
// 11 volume, 12-15 zero, 16-17 debug_breakpoint, 18-19 debug_dump_address,
// 20-21 debug_load_address, 22 debug_fill_byte, 23-31 zero. Then tape_path,
// sd_path, cartridge_path and text_file_path.
//
// The functions here only read and write the record. At start-up the caller
// then shows the About box when told to, and derives the timing values, the
// language of the window and the top of RAM; before saving it takes the zoom
// from the window size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "machine/settings.h"

inline constexpr const char* settings_file_name = "tavril.ini";
inline constexpr int settings_file_version = 5;
inline constexpr std::size_t settings_header_size = 32;
// A stored text takes at most this many bytes, its NUL included.
inline constexpr std::size_t settings_text_limit = 260;
inline constexpr std::size_t settings_text_count = 4;
// The most of a file that is ever read.
inline constexpr std::size_t settings_file_limit =
    settings_header_size + settings_text_count * settings_text_limit;

enum class SettingsLoad {
    loaded,    // the file was read
    first_run, // no file, a short one or another version: the defaults stay
               // and the About box greets the user
};

// The file's path in a working folder (empty: the current directory).
std::filesystem::path settings_file_path(const std::filesystem::path& folder);

// Defaults, then the fields of bytes that are in range, then the texts.
SettingsLoad decode_settings(Settings& s, std::span<const uint8_t> bytes);

// The bytes of the file for s: the header and the four texts with their NULs.
// A path too long to be read back whole (more than 259 bytes) is written
// empty, as if nothing were loaded.
std::vector<uint8_t> encode_settings(const Settings& s);

// Start-up: defaults, then the file of the working folder.
SettingsLoad load_settings(Settings& s, const std::filesystem::path& folder);

// Shutdown: replaces the working folder's file with encode_settings(s).
// Returns false when it could not be written (the caller reports nothing).
bool save_settings(const Settings& s, const std::filesystem::path& folder);
