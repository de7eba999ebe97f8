// What the shared front-end layer asks of a front end (the desktop program,
// the headless runner, the web page, a test): everything a machine tells its
// Host, and the dialogs and refreshes of the front end's own parts. Every
// call has a default that does nothing, so a front end implements only what
// it shows.
#pragma once

#include <optional>
#include <string>

#include "core/host.h"
#include "core/language.h"

// Kinds of file the commands may ask the user to choose.
enum class FileKind { Tape, SdCard, Cartridge, Snapshot, Screenshot, TextFile, Binary };

class FrontEnd : public Host {
  public:
    // The pause state changed.
    virtual void pause_changed(bool paused) { (void)paused; }
    // The hard reset rebuilds the display objects.
    virtual void display_setup() {}
    // Asks the user for a file; nothing when the user cancels.
    virtual std::optional<std::string> choose_file(FileKind kind) {
        (void)kind;
        return std::nullopt;
    }
    // Asks the user for a file to write: a dialog that asks before replacing
    // a file. By default the same as choose_file.
    virtual std::optional<std::string> choose_file_to_save(FileKind kind) {
        return choose_file(kind);
    }
    // A file of the kind was opened or written by a command (the desktop's
    // recent list).
    virtual void file_used(FileKind kind, const std::string& path) {
        (void)kind;
        (void)path;
    }
    // An informational message box (OK button) with its caption.
    virtual void show_message(const std::string& text, const std::string& caption) {
        (void)text;
        (void)caption;
    }
    // Something the user should know that is not a warning of the emulated
    // machine (for instance a firmware image that was not found).
    virtual void notice(const std::string& text) { (void)text; }
    // One line about a file of the program's own ("tavril.key", "tavril.rom")
    // that could not be used as it stands; the machine has already done
    // without it. The desktop program keeps these to itself; the headless
    // runner prints them. Given at most once per cause at each hard reset.
    virtual void own_file_notice(const std::string& text) { (void)text; }
    // The language of the few boxes the desktop program shows in French
    // whatever the language setting (the SD card's allocation failure); a
    // front end that speaks one language, as the headless runner, says them
    // in its own.
    virtual Language fixed_box_language() const { return Language::french; }
    // The zoom settings changed: fit the window to them.
    virtual void zoom_changed() {}
};
