// The one interface through which the core reaches its front end (the desktop
// program, the headless runner or a test). Nothing here runs inside the
// processor's inner loop except post_warning, which only queues a message.
#pragma once

#include <optional>
#include <string>

struct FrameBuffer;
enum class TextId : int;

// Kinds of file the core may ask the user to choose.
enum class FileKind { Tape, SdCard, Cartridge, Snapshot, Screenshot, TextFile, Binary };

class Host {
  public:
    virtual ~Host() = default;

    // Queues a warning (a text number of the bilingual table) to be shown later,
    // one at a time. Called from inside emulated instructions: must not block.
    virtual void post_warning(TextId text_id) { (void)text_id; }
    // The mounted media or the machine model changed.
    virtual void refresh_status_bar() {}
    // The File menu's enabled commands may have changed.
    virtual void update_file_menu() {}
    // The pause state changed (1 paused, 0 running).
    virtual void pause_changed(int paused) { (void)paused; }
    // The hard reset rebuilds the display objects (before the palette).
    virtual void display_setup() {}
    // A finished frame is ready to be shown. Its pixels are all drawn when
    // shows_pictures() is true; a front end that shows none (the headless
    // runner) only learns that a frame ended, and asks for the picture when it
    // wants one (machine_frame).
    virtual void present_frame(const FrameBuffer& frame) { (void)frame; }
    virtual bool shows_pictures() const { return true; }
    // Asks the user for a file; nothing when the user cancels.
    virtual std::optional<std::string> choose_file(FileKind kind) {
        (void)kind;
        return std::nullopt;
    }
    // An informational message box (OK button) with its caption.
    virtual void show_message(const std::string& text, const std::string& caption) {
        (void)text;
        (void)caption;
    }
    // Something the user should know that is not a warning of the emulated
    // machine (for instance a firmware image that was not found).
    virtual void notice(const std::string& text) { (void)text; }
    // One line about a file of the machine's own ("tavril.key", "tavril.rom")
    // that could not be used as it stands; the machine has already done
    // without it. The desktop program keeps these to itself; the headless
    // runner prints them. Given at most once per cause at each hard reset.
    virtual void own_file_notice(const std::string& text) { (void)text; }
    // The zoom settings changed: fit the window to them.
    virtual void zoom_changed() {}
    // Refreshes of the tape unit panel; they do nothing while it is closed.
    virtual void show_tape_counter() {}
    virtual void show_tape_files() {}
    virtual void show_tape_options() {}
};
