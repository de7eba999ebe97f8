// SD card images (.sd): the file read behind the volume header when the card
// is loaded, and written back, replacing the file safely, when it was
// modified.
//
// Load, reload and unload leave the user interface to the caller: after each
// of them the caller refreshes the status bar and the file menu, and on
// SdResult::no_memory it shows the allocation error box. The file chooser is
// the caller's too: load_sd takes the chosen path.
#pragma once

#include <cstdint>
#include <string_view>

#include "devices/sdcard.h"

enum class SdResult : uint8_t {
    ok,
    no_card,      // empty path, or the file cannot be opened or read: sd_path emptied
    no_memory,    // the file is too large for the image: sd_capacity 0, sd_path kept
    write_failed, // the modified image could not be written back: still loaded, still modified
};

// Hard reset step: a modified card is written back, then sd_path is read
// again into a fresh image and the controller is reset.
// - ok: loaded.
// - no_card: sd_path was empty or could not be opened or read; sd_path is
//   emptied, the rest is left as it was.
// - no_memory: the file is larger than sd_max_file_size; the image is
//   released and sd_capacity is 0, so the card answers "not ready".
// - write_failed: the write-back failed; the image is kept (its header
//   rebuilt, the controller reset) and stays modified, so no write is lost.
SdResult reload_sd(SdCard& card);

// "Load .sd file...", after the chooser gave path: a modified card is first
// written back to its own file; path is created empty when it does not exist,
// then loaded by reload_sd. On write_failed nothing changes: the old card
// stays loaded and modified, path is not taken. The menu command should also
// call flush_sd before it opens the chooser, so a cancelled choice still saves.
SdResult load_sd(SdCard& card, std::string_view path);

// "Unload .sd file": a modified card is written back, the image released,
// sd_path emptied, sd_address and sd_capacity zeroed; the controller's bit
// state stays. On write_failed nothing changes: the card stays loaded.
SdResult unload_sd(SdCard& card);

// Writes the .sd part of the image (bytes 3072 on) over sd_path and clears
// sd_modified. The file is replaced safely: the bytes go to a temporary file
// beside it, which is flushed, closed and then renamed over sd_path, so a
// failure at any point leaves the old file whole. On failure nothing changes
// and the result is write_failed.
SdResult write_back_sd(SdCard& card);

// Shutdown: write_back_sd when a card is loaded and modified, else ok.
SdResult flush_sd(SdCard& card);
