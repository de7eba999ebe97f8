// A Shell for window tests: a real machine (no firmware: the ROM is zeros)
// in a throw-away folder, with every service recorded instead of shown.
#pragma once

#include "common/test_files.h"
#include "ui/shell.h"

#include <QWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {

struct FakeShell : Shell, Host {
    test_files::TempDir dir;
    std::unique_ptr<Machine> mc;
    QWidget main;
    std::vector<TextId> warnings;
    std::vector<TextId> confirmations;
    int confirmation_answer = 1; // what ask_confirmation answers
    std::vector<std::pair<QString, QString>> messages;
    std::deque<std::optional<std::string>> choices; // answers of choose_file, in order
    std::vector<FileKind> chosen_kinds;
    int status_refreshes = 0;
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

    FakeShell() : mc(std::make_unique<Machine>(static_cast<Host&>(*this))) {
        mc->current_directory = dir.path().string();
        mc->settings.working_directory = dir.path().string() + "/";
    }

    Machine& machine() override { return *mc; }
    QWidget* main_widget() override { return &main; }
    void set_pause(int on) override {
        if (!mc->debugger_open) ::set_pause(*mc, on == 1 ? 1 : 0);
    }
    void show_warning(TextId text_id) override { warnings.push_back(text_id); }
    int ask_confirmation(TextId text_id) override {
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

    // Host: what the machine asks of its front end.
    void show_tape_options() override {
        ++tape_option_refreshes;
        if (tape_panel) tape_panel->show_tape_options();
    }
    void show_tape_counter() override {
        if (tape_panel) tape_panel->show_tape_counter();
    }
    void show_tape_files() override {
        if (tape_panel) tape_panel->show_tape_files();
    }
    void show_message(const std::string& text, const std::string& caption) override {
        show_message(QString::fromStdString(text), QString::fromStdString(caption));
    }
};

} // namespace ui_test
