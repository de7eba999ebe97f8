// The main window: the emulated screen, the menu, the status bar and the
// keyboard shortcuts, the 1 ms timer that drives the emulation, and the
// services the other windows use (Shell) and the machine asks for (Host).
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/file_choosers.h"
#include "frontend/front_end.h"
#include "frontend/key_layout.h"
#include "frontend/pacing.h"
#include "frontend/session.h"
#include "frontend/status_bar.h"
#include "machine/machine.h"
#include "ui/menu_command.h"
#include "ui/shell.h"
#include "ui/sound_output.h"

class QAction;
class QFileDialog;
class QTranslator;
class QLabel;
class QMenu;
class QKeyEvent;
class Joysticks;
class ScreenWidget;
class SystemKeymap;

class MainWindow : public QMainWindow, public Shell, public FrontEnd {
    Q_OBJECT
  public:
    MainWindow();
    ~MainWindow() override;

    // The start-up after the window exists: settings (or the first-run About
    // box), display, sound, joysticks, window size, timer, hard reset. False
    // when the program cannot go on (the error was shown).
    bool start();

    // A menu command.
    void run_command(MenuCommand command);
    // A key from the screen widget.
    void key_event(QKeyEvent* e, bool pressed);
    // A key as its PC key code, after the auto-repeat filter; typed is the
    // character the system's layout gives it (0: none), for the character
    // key layout.
    void pc_key(int32_t code, bool pressed, bool alt_held, char32_t typed = 0);

    QAction* action(MenuCommand command) const;
    QMenu* popup(int position) const;
    QLabel* status_field(int index) const;
    ScreenWidget* screen_widget() const { return screen_; }
    QWidget* tool_window(ToolWindow which) const;
    bool warning_showing() const { return warning_showing_; }

    // Shell.
    Session& session() override { return *session_; }
    Machine& machine() override { return *mc_; }
    QWidget* main_widget() override { return this; }
    void set_pause(bool on) override;
    void show_warning(TextId text_id) override;
    bool ask_confirmation(TextId text_id) override;
    void show_message(const QString& text, const QString& caption) override;
    std::optional<std::string> choose_file(FileKind kind) override;
    std::optional<std::string> choose_file_to_save(FileKind kind) override;
    void refresh_status_bar() override;
    void show_status_message(const QString& text) override;
    void update_file_menu() override;
    void apply_language() override;
    void fit_window_to_zoom() override;
    void zoom_from_window() override;
    void set_settings_commands_enabled(bool enabled) override;
    void redraw_screen() override;
    void tool_window_closed(ToolWindow which) override;
    void set_tape_panel(TapePanelView* panel) override { tape_panel_ = panel; }
    void set_timer_client(TimerClient* client) override { timer_client_ = client; }

    // FrontEnd.
    void post_warning(TextId text_id) override;
    void media_changed(MediaChange what) override;
    void pause_changed(bool paused) override;
    void display_setup() override;
    void frame_ready(const FrameBuffer& frame) override;
    bool shows_pictures() const override { return pacing_.shows_frames(); }
    void show_message(const std::string& text, const std::string& caption) override;
    void notice(const std::string& text) override;
    void zoom_changed() override { fit_window_to_zoom(); }
    void file_used(FileKind kind, const std::string& path) override;

    // File > Recent files.
    QMenu* recent_menu() const { return recent_menu_; }
    // Opens a file of the kind as its File command does with that file.
    void open_file_of_kind(FileKind kind, const std::string& path);
    // Tests look at (and answer) each file dialog instead of running it.
    std::function<std::optional<std::string>(QFileDialog&)> file_dialog_hook;

    // The status bar's text now (also in full-screen mode).
    void update_status_bar();
    // Page Up (1) and Page Down (0).
    void set_full_screen(int on);
    // A file dropped on the window: mounted, loaded or restored by its
    // extension (.k7, .sd, .bin, .mrx). False for another kind of file.
    bool open_dropped_file(const QString& path);
    // The next choose_file answers this instead of asking (tests, drops).
    void answer_next_choice(std::optional<std::string> path) { pending_choice_ = path; }
    // One tick of the emulation timer.
    void timer_tick();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    void resizeEvent(QResizeEvent* e) override;

  private:
    void build_menu();
    std::optional<std::string> run_file_dialog(FileKind kind, FileDialogKind dialog_kind);
    void rebuild_recent_menu();
    void open_recent(const RecentFile& file);
    void load_qt_translation();
    void apply_display_options();
    void fit_status_fields();
    void open_tool(ToolWindow which);
    void emulate_one_buffer();
    void show_speed();
    void show_speed_choice(); // the menu's check marks, and our options file
    void shutdown();
    void save_settings_now();

    std::unique_ptr<Session> session_;
    Machine* mc_; // the session's machine
    ScreenWidget* screen_ = nullptr;
    std::map<MenuCommand, QAction*> actions_;
    std::array<QMenu*, 4> popups_{};
    std::array<QLabel*, 4> fields_{};
    std::array<StatusField, status_field_count> field_parts_;
    QWidget* status_row_ = nullptr; // holds the fields
    QMenu* recent_menu_ = nullptr;
    std::unique_ptr<QTranslator> qt_translator_; // Qt's own texts in French
    std::array<QPointer<QWidget>, tool_window_count> tools_;
    TapePanelView* tape_panel_ = nullptr;
    TimerClient* timer_client_ = nullptr;
    QTimer timer_;
    SoundOutput sound_;
    QElapsedTimer clock_;         // pace without a sound device
    long long clock_buffers_ = 0; // buffers run by that pace
    std::unique_ptr<Joysticks> joysticks_;
    std::unique_ptr<SystemKeymap> keymap_; // the system's keyboard layout
    KeyRouter keys_;
    QLabel* speed_field_ = nullptr;
    SpeedChoice speed_;
    Pacing pacing_;
    bool running_unpaced_ = false;
    int ticks_ = 0;
    bool warning_showing_ = false;
    bool warning_pending_ = false;
    bool shut_down_ = false;
    bool started_ = false; // start() has read the settings and reset the machine
    std::optional<std::string> pending_choice_;
    std::vector<std::string> notices_;
    std::string version_;
    QRect normal_geometry_; // the window's place before full-screen mode
};
