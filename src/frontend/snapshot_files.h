// Snapshot files (.mrx) and the commands that save and restore them (menu,
// F11, F8); the format is machine/snapshot.h's.
#pragma once

#include <optional>
#include <string>

#include "frontend/session.h"
#include "machine/snapshot.h"

// Writes the machine's snapshot to path through a temporary file beside it,
// renamed into place: on failure false is returned and nothing is left on
// disk (an existing file is untouched). A path longer than 259 bytes is
// stored empty rather than cut into the name of some other file.
bool snapshot_write(const Session& s, const std::string& path);

// Checks the whole file, then (only for a valid file) applies the settings,
// hard-resets the machine, fits the window to the restored zoom, loads the
// state and redraws the screen. The full-screen flag is set without switching
// the window, and the language without relabelling the menus. The restored
// tape is write-protected and unmodified whatever the file says; zooms above
// the settings' range come back as its largest value. A modified tape whose
// changes cannot be written back first stops the restore (warning 20 posted,
// tape_not_saved) with the machine and the tape as they were.
SnapshotResult snapshot_read(Session& s, const std::string& path);

// A line telling why a file was refused, in the language.
std::string snapshot_result_text(SnapshotResult result, Language language);

// F11: pauses, writes the working folder's next free tavrilNN.mrx, remembers
// it in last_fast_snapshot, tells the user (no box in full-screen mode) and
// restores the pause state. True when a file was written.
bool fast_snapshot_save(Session& s);

// F8: restores last_fast_snapshot with the machine paused meanwhile; no
// message. Nothing when no F11 was made since start-up.
std::optional<SnapshotResult> fast_snapshot_restore(Session& s);

// The File menu's "Save snapshot..." and "Restore snapshot...": a file
// chooser, the operation and a message box with the path. Nothing when the
// chooser is cancelled.
void save_snapshot_command(Session& s);
void restore_snapshot_command(Session& s);
