// Tape files (.k7): a tape is read whole into the deck when it is mounted and
// written back, replacing the file safely, when it was modified.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "devices/tape.h"
#include "frontend/front_end.h"
#include "machine/settings.h"

// Mounts a tape. interactive: write back and unload the current tape (a tape
// whose changes cannot be written back stays, and nothing else happens), ask
// the user for a file (a missing name creates an empty file), mount it
// write-protected at normal speed; warns (20) when it cannot be opened.
// Not interactive (hard reset): writes a modified tape back and re-reads
// settings.tape_path silently, keeping the options; when the write-back
// fails the image in memory is kept (rewound, still modified) rather than
// replaced by the stale file. A file that cannot be read, or is larger than
// tape_max_length, leaves the deck empty. Returns true when a tape is
// mounted afterwards.
bool mount_tape(TapeDeck& deck, Settings& settings, FrontEnd& host, bool interactive);

// Mounts a tape given as bytes (a page's file, a test's tape): the tape in the
// deck is written back and unloaded first, as by unmount_tape (a tape whose
// changes cannot be written back stays, and false is returned); the new one
// is write-protected at normal speed, under name (tape_path; a modified tape
// is written back to that file). False, the deck empty, when the bytes are
// more than tape_max_length or their memory cannot be had.
bool mount_tape_bytes(TapeDeck& deck, Settings& settings, FrontEnd& host,
                      std::span<const uint8_t> bytes, std::string name);

// Writes a modified tape back, empties the deck and resets the options to
// write-protected at normal speed. When modified data cannot be written back,
// warning 20 is posted and the tape stays mounted and modified, so nothing is
// lost; the result is then false.
bool unmount_tape(TapeDeck& deck, Settings& settings, FrontEnd& host);

// Replaces settings.tape_path with the first length bytes of the image,
// through a temporary file in the same folder renamed over the old one.
// On failure the file is untouched, no temporary file is left, the image
// stays in memory, modified, and false is returned.
bool write_back_tape(TapeDeck& deck, const Settings& settings);

// The shutdown step: writes a mounted, modified tape back. True when there
// was nothing to write or the write succeeded.
bool flush_tape(TapeDeck& deck, const Settings& settings);

// The status bar's whole tape field: empty without a tape, else the counter,
// "(R) " or "(W) ", and the file name of tape_path.
std::string tape_status_text(const TapeDeck& deck, const Settings& settings);
