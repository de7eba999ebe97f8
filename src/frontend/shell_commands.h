// What the main window's commands do to the machine, and the texts of its
// status bar, as plain functions: the window only routes to them.
#pragma once

#include <string>
#include <string_view>

#include "frontend/front_end.h"
#include "frontend/session.h"

struct Machine;
struct SdCard;
struct Settings;

// What the file chooser offers for a kind of file: its filters (name and
// patterns, ";;" between two), the extension added to a name typed without
// one, and the path it starts from (the current file of that kind, or the
// working directory's "tavril.bmp" and "tavril.mrx").
struct FileKindInfo {
    const char* filters;
    const char* extension;
};
FileKindInfo file_kind_info(FileKind kind);
std::string file_kind_preset(FileKind kind, const Session& s);

// The text after the last '/' of path; empty when path holds none.
std::string file_name_of(std::string_view path);

// The status bar's four fields.
// "VG5000 v1.%i  %iK  %ikHz": ROM choice, RAM size, processor frequency.
std::string status_machine_text(const Settings& settings);
// Empty without a card, else "%04d/%04d " of the address and the capacity in
// KB, then the file name of the card.
std::string status_sd_text(const SdCard& card);
// Empty without a cartridge, else its file name.
std::string status_cartridge_text(const Settings& settings);

// The size of the emulated screen's area for the zoom percentages (336 x 270
// pixels at 100 %), and the percentages that an area of that size shows.
struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize screen_size_for_zoom(int zoom_width, int zoom_height);
void zoom_for_screen_size(ScreenSize size, int& zoom_width, int& zoom_height);

// The SD card's commands. The card's path lives in the settings and in the
// card alike; these keep the two the same, so a card unloaded stays unloaded
// through a hard reset and a card loaded is the one the next start loads.
// "Load .sd file...": a modified card is first written back to its own file,
// then the chooser (showing the current path) gives the new one; a name that
// does not exist yet becomes a new, empty card. Nothing changes when the user
// cancels. Tells the user when the old card cannot be saved or the new one
// cannot be held in memory.
void load_sd_command(Session& s);
// "Unload .sd file": a modified card is written back, then released. A card
// whose changes cannot be written back stays loaded, and the user is told.
void unload_sd_command(Session& s);

// "New tape...": the tape in the deck is written back and unloaded (one
// whose changes cannot be written back stays, and nothing else happens),
// then a save dialog gives the new file, which is made empty (an existing
// file is replaced after the dialog asked) and mounted, writable, at normal
// speed. Tells the user when the file cannot be made.
void new_tape_command(Session& s);
// "New .sd file...": the card is written back, then a save dialog gives the
// new file, which is made empty and loaded as the card. Nothing changes when
// the user cancels or the card cannot be written back.
void new_sd_command(Session& s);

// F12: pauses, writes the working folder's next free tavrilNN.bmp, tells
// the user (no box in full-screen mode) and restores the pause state. True
// when a file was written.
bool fast_screenshot(Session& s);
// "Save screenshot...": a file chooser, the picture and a box with the path.
void save_screenshot_command(Session& s);

// Shutdown: writes a modified tape and a modified card back. Returns the
// message to show when something could not be written (empty when all is
// saved), so that the user learns of the loss.
std::string flush_media(Machine& mc);
