// A Shell for window tests: a real session (no firmware: the ROM is zeros)
// whose working folder is a throw-away one, with every service recorded
// instead of shown. It is also the session's front end: what the machine and
// the file commands tell it is recorded the same way, a change of the media
// refreshing what the main window refreshes.
#pragma once

#include "common/test_files.h"
#include "ui/shell.h"

#include <QWidget>

#include <deque>
#include <string>
#include <vector>

namespace ui_test {

struct FakeShell : Shell, FrontEnd {
    test_files::TempDir dir;
    Session state{*this, dir.path()}; // after dir, its working folder
    QWidget main;
    std::vector<TextId> warnings;        // shown (show_warning)
    std::vector<TextId> posted_warnings; // posted from inside the machine
    std::vector<TextId> confirmations;
    bool confirmation_answer = true; // what ask_confirmation answers (OK)
    std::vector<std::pair<QString, QString>> messages;
    std::deque<std::optional<std::string>> choices; // answers of choose_file, in order
    std::vector<FileKind> chosen_kinds;
    std::vector<MediaChange> media_changes;
    int status_refreshes = 0;
    QString status_message; // shown over the status bar; empty: none
    int menu_updates = 0;
    int language_applied = 0;
    int fits = 0;
    int zoom_reads = 0;
    int redraws = 0;
    int tape_option_refreshes = 0;
    bool settings_commands_enabled = true;
    std::vector<ToolWindow> closed;
    TapePanelView* tape_panel = nullptr;
    TimerClient* timer_client = nullptr;

    Session& session() override { return state; }
    Machine& machine() override { return state.mc; }
    QWidget* main_widget() override { return &main; }
    void set_pause(bool on) override {
        if (!state.debugger_open) set_paused(state, on);
    }
    void show_warning(TextId text_id) override { warnings.push_back(text_id); }
    bool ask_confirmation(TextId text_id) override {
        confirmations.push_back(text_id);
        return confirmation_answer;
    }
    void show_message(const QString& text, const QString& caption) override {
        messages.emplace_back(text, caption);
    }
    std::optional<std::string> choose_file(FileKind kind) override {
        chosen_kinds.push_back(kind);
        if (choices.empty()) return std::nullopt;
        std::optional<std::string> c = choices.front();
        choices.pop_front();
        return c;
    }
    void refresh_status_bar() override { ++status_refreshes; }
    void show_status_message(const QString& text) override { status_message = text; }
    void update_file_menu() override { ++menu_updates; }
    void apply_language() override { ++language_applied; }
    void fit_window_to_zoom() override { ++fits; }
    void zoom_from_window() override { ++zoom_reads; }
    void set_settings_commands_enabled(bool enabled) override {
        settings_commands_enabled = enabled;
    }
    void redraw_screen() override { ++redraws; }
    void tool_window_closed(ToolWindow which) override { closed.push_back(which); }
    void set_tape_panel(TapePanelView* panel) override { tape_panel = panel; }
    void set_timer_client(TimerClient* client) override { timer_client = client; }

    // FrontEnd: what the machine and the file commands tell the front end.
    void post_warning(TextId text_id) override { posted_warnings.push_back(text_id); }
    // As the main window: the counter moving shows only the counter and the
    // status bar; any other change also the File menu and the tape panel's
    // files and options.
    void media_changed(MediaChange what) override {
        media_changes.push_back(what);
        if (tape_panel) tape_panel->show_tape_counter();
        if (what != MediaChange::tape_position) {
            ++tape_option_refreshes;
            if (tape_panel) {
                tape_panel->show_tape_files();
                tape_panel->show_tape_options();
            }
            update_file_menu();
        }
        refresh_status_bar();
    }
    void show_message(const std::string& text, const std::string& caption) override {
        show_message(QString::fromStdString(text), QString::fromStdString(caption));
    }
    void zoom_changed() override { fit_window_to_zoom(); }
};

} // namespace ui_test
