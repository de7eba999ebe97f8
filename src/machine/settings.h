// Every value that survives from one run to the next, with its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/language.h"

// The ROM the machine runs.
enum class RomChoice : uint8_t {
    basic10,  // BASIC 1.0
    basic11,  // BASIC 1.1
    user_rom, // the user ROM file "tavril.rom"
};

// The RAM fitted: the 16K of the machine, with an extension or not.
enum class RamExpansion : uint8_t {
    none,     // 16K
    plus_16k, // 16K + 16K
    plus_32k, // 16K + 32K
};

// The settings file, the snapshots, the status bar and the settings dialog's
// buttons number a choice by its place above, from 0; to_int and the
// ..._from_int functions are the crossings, the latter giving nothing for a
// number that names no choice.
constexpr int to_int(RomChoice rom) { return static_cast<int>(rom); }
constexpr std::optional<RomChoice> rom_choice_from_int(int number) {
    if (number < 0 || number > to_int(RomChoice::user_rom)) return std::nullopt;
    return static_cast<RomChoice>(number);
}
constexpr int to_int(RamExpansion ram) { return static_cast<int>(ram); }
constexpr std::optional<RamExpansion> ram_expansion_from_int(int number) {
    if (number < 0 || number > to_int(RamExpansion::plus_32k)) return std::nullopt;
    return static_cast<RamExpansion>(number);
}

struct Settings {
    Language language = Language::french;
    RomChoice rom_choice = RomChoice::basic11;
    RamExpansion ram_expansion = RamExpansion::none;
    int cpu_khz = 4000; // 400-40000
    int zoom_width = 200;
    int zoom_height = 200;
    int volume = 4;         // 0-9
    bool tape_sound = true; // the ROM's own signal is recorded too
    bool tape_write_protected = true;
    bool tape_actual_speed = false; // the real machine's tape speed
    bool sd_controller = false;     // the SD-card extension is fitted
    uint16_t debug_breakpoint = 0x0000;
    uint16_t debug_dump_address = 0x0000;
    uint16_t debug_load_address = 0x4000;
    uint8_t debug_fill_byte = 0xFF;
    std::string tape_path;
    std::string sd_path;
    std::string cartridge_path;
    std::string text_file_path;
};

inline constexpr int cpu_khz_min = 400;
inline constexpr int cpu_khz_max = 40000;

inline Settings default_settings() { return Settings{}; }
