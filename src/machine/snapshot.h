// Snapshot files (.mrx): the state of the emulated computer (the settings that
// shape the machine, RAM, video memory, processor and video registers, the
// mounted tape with its contents) as one plain little-endian dump. Reading
// and writing the files, and the commands, are the front end's
// (frontend/snapshot_files.h).
//
// Layout, offsets in bytes:
//      0  4      version stamp 20201113
//      4  4 x 6  language, rom_choice, cpu_khz, zoom_width, zoom_height, ram_top
//     28  49152  RAM 0x4000-0xFFFF
//  49180  16384  video memory
//  65564  27     processor registers (z80_save_registers)
//  65591  13     video registers R0-R7, TGS, MAT, PAT, DOR, ROR
//  65604  1      video status byte
//  65605  192    palette: 16 words 0x00RRGGBB, then 128 zero bytes
//  65797  4      full-screen flag
//  65801  4      reserved (0)
//  65805  4 x 6  tape: write protected, sound, position, length L, mounted, modified
//  65829  260    tape path, zero-terminated
//  66089  260    keyboard-simulation text file path, zero-terminated
//  66349  L      tape contents
//
// A file is checked whole before anything of the machine changes: a file
// that is too short, whose size is not 66 349 + L, or that holds a value out
// of range is refused and the machine is left exactly as it was.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "machine/settings.h"

struct Machine;

inline constexpr int32_t snapshot_version = 20201113;
inline constexpr int snapshot_fixed_size = 66349; // everything before the tape contents
inline constexpr int snapshot_path_field_size = 260;
inline constexpr int snapshot_path_max_chars = snapshot_path_field_size - 1;
// Spare bytes given to the tape image beyond the restored length.
inline constexpr int snapshot_tape_spare = 256;

// Offsets of the fields.
namespace snapshot_offset {
inline constexpr int version = 0;
inline constexpr int language = 4;
inline constexpr int rom_choice = 8;
inline constexpr int cpu_khz = 12;
inline constexpr int zoom_width = 16;
inline constexpr int zoom_height = 20;
inline constexpr int ram_top = 24;
inline constexpr int ram = 28;
inline constexpr int vram = 49180;
inline constexpr int cpu = 65564;
inline constexpr int video_registers = 65591;
inline constexpr int video_status = 65604;
inline constexpr int palette = 65605;
inline constexpr int full_screen = 65797;
inline constexpr int reserved = 65801;
inline constexpr int tape_write_protected = 65805;
inline constexpr int tape_sound = 65809;
inline constexpr int tape_position = 65813;
inline constexpr int tape_length = 65817;
inline constexpr int tape_mounted = 65821;
inline constexpr int tape_modified = 65825;
inline constexpr int tape_path = 65829;
inline constexpr int text_file_path = 66089;
inline constexpr int tape_data = 66349;
} // namespace snapshot_offset

enum class SnapshotResult {
    ok,
    cannot_open,    // missing, not a regular file, or unreadable
    too_short,      // shorter than the fixed part
    bad_length,     // size is not the fixed part plus the tape length it names
    bad_field,      // a value out of range, or a path without its terminator
    tape_not_saved, // the mounted tape's changes could not be written back first
    no_memory,      // the memory for the file's contents cannot be had
};

// The whole snapshot file of the machine: the fixed part, then the tape's
// contents. full_screen is the front end's flag, stored with the machine.
std::vector<uint8_t> snapshot_encode(const Machine& mc, bool full_screen);

// Checks the fixed part (buf holds at least snapshot_fixed_size bytes of the
// file, whose whole size is file_size): the tape length it names against the
// file's size, then every field's range. ok, bad_length or bad_field;
// too_short for a buf shorter than the fixed part.
SnapshotResult snapshot_check_fields(std::span<const uint8_t> buf, std::uintmax_t file_size);
// The tape length a checked fixed part names.
int32_t snapshot_tape_length(std::span<const uint8_t> fixed);

// A checked snapshot restored in two steps around a hard reset: first the
// settings that shape the machine (language, ROM, frequency, zooms clamped to
// their largest value, RAM size), then, after the reset, the state (RAM,
// video memory, registers, status, palette, the tape deck with tape_image,
// which holds the tape's bytes and room beyond them). The restored tape is
// write-protected and unmodified whatever the file says. The second step
// returns the full-screen flag of the file.
void snapshot_apply_settings(Settings& s, std::span<const uint8_t> buf);
bool snapshot_apply_state(Machine& mc, std::span<const uint8_t> buf,
                          std::vector<uint8_t> tape_image);
