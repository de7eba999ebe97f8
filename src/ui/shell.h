// What the main window offers the dialogs and tool windows: the machine, the
// texts in the current language, the pause switch, the message boxes, the
// file chooser and the refreshes of the window's own parts. The main window
// implements it; tests use a small stand-in.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "core/ui_text.h"
#include "frontend/front_end.h"
#include "frontend/session.h"
#include "machine/machine.h"

class QWidget;

// The modeless windows of the Tools, Options, File and Help menus. Each is
// created only while its slot is empty and empties it when it closes.
enum class ToolWindow {
    debugger,
    keyboard_simulation,
    tape_unit,
    graphic_keyboard,
    keyboard_mapping,
    help,
};
inline constexpr int tool_window_count = 6;

// The tape unit panel's refreshes, which the cassette deck asks for through
// the main window while the panel is open.
class TapePanelView {
  public:
    virtual ~TapePanelView() = default;
    virtual void show_tape_counter() = 0;
    virtual void show_tape_files() = 0;
    virtual void show_tape_options() = 0;
};

// A window that may take over the main window's 1 ms timer (the keyboard
// simulation drives the processor itself while it types).
class TimerClient {
  public:
    virtual ~TimerClient() = default;
    // Called on every tick of the main timer before the emulation runs.
    // Returns true when the client ran the machine itself this tick, so the
    // main window's own tick is skipped.
    virtual bool on_main_timer() = 0;
};

class Shell {
  public:
    virtual ~Shell() = default;

    virtual Session& session() = 0;
    virtual Machine& machine() = 0;
    // Text id of the bilingual table in the current language.
    QString text(TextId id) {
        return QString::fromUtf8(ui_text(id, language()).data(),
                                 static_cast<qsizetype>(ui_text(id, language()).size()));
    }
    Language language() { return machine().settings.language; }

    // The window that owns modal dialogs (the main window).
    virtual QWidget* main_widget() = 0;

    // Pause switch: does nothing while the debugger is open; 1 pauses and
    // checks "Processor pause", anything else resumes.
    virtual void set_pause(bool on) = 0;
    bool paused() { return machine().paused; }

    // Message boxes: no owner, always on top, titles from the text table.
    // Warning text id followed by the advice line; returns on OK.
    virtual void show_warning(TextId text_id) = 0;
    // OK / Cancel with the emulation paused meanwhile: true for OK.
    virtual bool ask_confirmation(TextId text_id) = 0;
    // Any text with its caption, OK button.
    virtual void show_message(const QString& text, const QString& caption) = 0;

    // Open-file dialog of the kind; nothing when cancelled.
    virtual std::optional<std::string> choose_file(FileKind kind) = 0;

    virtual void refresh_status_bar() = 0;
    // A message over the status bar's fields until it is cleared (empty text).
    virtual void show_status_message(const QString& text) = 0;
    virtual void update_file_menu() = 0;
    // Title and menu labels again in the current language.
    virtual void apply_language() = 0;
    // Window size from the zoom settings, and the zoom settings from the window.
    virtual void fit_window_to_zoom() = 0;
    virtual void zoom_from_window() = 0;
    // Greys (false) or enables the Settings and Keyboard mapping commands.
    virtual void set_settings_commands_enabled(bool enabled) = 0;
    // The picture of the emulated screen is drawn again now.
    virtual void redraw_screen() = 0;

    // A tool window tells the shell it has closed (its slot becomes empty).
    virtual void tool_window_closed(ToolWindow which) = 0;
    // The tape unit panel registers while it is open (null when it closes).
    virtual void set_tape_panel(TapePanelView* panel) = 0;
    // The keyboard simulation registers while it is open (null when it closes).
    virtual void set_timer_client(TimerClient* client) = 0;
};
