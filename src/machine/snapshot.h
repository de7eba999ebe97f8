// Snapshot files (.mrx): the state of the emulated computer (the settings that
// shape the machine, RAM, video memory, processor and video registers, the
// mounted tape with its contents) as one plain little-endian dump, and the
// commands that save and restore it (menu, F11, F8).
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
#include <optional>
#include <string>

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

// Writes the machine's snapshot to path through a temporary file beside it,
// renamed into place: on failure false is returned and nothing is left on
// disk (an existing file is untouched). A path longer than 259 bytes is
// stored empty rather than cut into the name of some other file.
bool snapshot_write(const Machine& mc, const std::string& path);

// Checks the whole file, then (only for a valid file) applies the settings,
// hard-resets the machine, fits the window to the restored zoom, loads the
// state and redraws the screen. The full-screen flag is set without switching
// the window, and the language without relabelling the menus. The restored
// tape is write-protected and unmodified whatever the file says; zooms above
// the settings' range come back as its largest value. A modified tape whose
// changes cannot be written back first stops the restore (warning 20 posted,
// tape_not_saved) with the machine and the tape as they were.
SnapshotResult snapshot_read(Machine& mc, const std::string& path);

// A line telling why a file was refused, in the language (1 English, 0 French).
std::string snapshot_result_text(SnapshotResult result, int language);

// F11: pauses, writes the next free working_directory/tavrilNN.mrx, remembers
// it in last_fast_snapshot, tells the user (no box in full-screen mode) and
// restores the pause state. True when a file was written.
bool fast_snapshot_save(Machine& mc);

// F8: restores last_fast_snapshot with the machine paused meanwhile; no
// message. Nothing when no F11 was made since start-up.
std::optional<SnapshotResult> fast_snapshot_restore(Machine& mc);

// The File menu's "Save snapshot..." and "Restore snapshot...": a file
// chooser, the operation and a message box with the path. Nothing when the
// chooser is cancelled.
void save_snapshot_command(Machine& mc);
void restore_snapshot_command(Machine& mc);
