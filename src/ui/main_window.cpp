/*
 * Runs the emulator's main window: it owns the session with the machine in it, drives the
 * emulation from a 1 ms timer, and turns menu choices, keys and dropped files into session
 * commands. The constructor builds the widgets and connects the timer, but start() must load
 * settings, firmware, display and sound before the timer runs. A tick either runs a fast-forward
 * stretch or fills at most one buffer of samples, paced by the sound queue or by the clock, and
 * finished frames come back through frame_ready(). Files from the recent list or a drop are set as
 * a waiting answer, which the ordinary load commands then take in place of a file dialog.
 * shutdown() stops the timer, closes the tool windows, saves the settings and flushes the media,
 * once.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>

#include "devices/tape.h"
#include "frontend/boot.h"
#include "frontend/firmware_files.h"
#include "frontend/pacing.h"
#include "frontend/pc_keys.h"
#include "frontend/screen_fit.h"
#include "frontend/settings_file.h"
#include "frontend/shell_commands.h"
#include "frontend/snapshot_files.h"
#include "frontend/tape_files.h"
#include "frontend/version.h"
#include "io/input_file.h"
#include "ui/about_dialog.h"
#include "ui/help_window.h"
#include "ui/joysticks.h"
#include "ui/screen_widget.h"
#include "ui/settings_dialog.h"
#include "ui/system_keymap.h"
#include "ui/tool_windows.h"

namespace {

// The menu: pop-up position, what the item is, and for a command its
// identifier and the text of its label (for a pop-up, the text of the
// pop-up's own label).
enum class MenuItemKind { popup, command, separator };

// One row of the menu table. Rows of all kinds share this shape, so kind must be checked before
// command or text is read: a pop-up has no command of its own and a separator has neither.
struct MenuItem {
    int popup;
    MenuItemKind kind;
    MenuCommand command;
    TextId text;
};

// The command is a value-initialised filler; build_menu() and apply_language() look at the kind
// first and don't read it.
constexpr MenuItem popup_item(int popup, TextId text) {
    return {popup, MenuItemKind::popup, MenuCommand{}, text};
}
constexpr MenuItem command_item(int popup, MenuCommand command, TextId text) {
    return {popup, MenuItemKind::command, command, text};
}
// Command and text are both fillers here, as a separator gets no action and no label.
constexpr MenuItem separator_item(int popup) {
    return {popup, MenuItemKind::separator, MenuCommand{}, TextId{}};
}

// The order of the rows is the order on screen. A pop-up's row must come before the rows that
// carry its number, because build_menu() creates the QMenu there and adds the later rows to it.
// The numbers index popups_, so they stay within 0 to 3.
constexpr MenuItem menu_items[] = {
    popup_item(0, TextId::popup_file),
    command_item(0, MenuCommand::load_tape, TextId::menu_load_tape),
    command_item(0, MenuCommand::new_tape, TextId::menu_new_tape),
    command_item(0, MenuCommand::unload_tape, TextId::menu_unload_tape),
    command_item(0, MenuCommand::load_sd, TextId::menu_load_sd),
    command_item(0, MenuCommand::new_sd, TextId::menu_new_sd),
    command_item(0, MenuCommand::unload_sd, TextId::menu_unload_sd),
    command_item(0, MenuCommand::load_cartridge, TextId::menu_load_cartridge),
    command_item(0, MenuCommand::unload_cartridge, TextId::menu_unload_cartridge),
    command_item(0, MenuCommand::simulate_keyboard, TextId::menu_simulate_keyboard),
    separator_item(0),
    command_item(0, MenuCommand::save_screenshot, TextId::menu_save_screenshot),
    command_item(0, MenuCommand::save_snapshot, TextId::menu_save_snapshot),
    command_item(0, MenuCommand::restore_snapshot, TextId::menu_restore_snapshot),
    separator_item(0),
    command_item(0, MenuCommand::processor_pause, TextId::menu_processor_pause),
    command_item(0, MenuCommand::program_reset, TextId::menu_program_reset),
    command_item(0, MenuCommand::hard_reset, TextId::menu_hard_reset),
    separator_item(0),
    command_item(0, MenuCommand::exit, TextId::menu_exit),
    popup_item(1, TextId::popup_options),
    command_item(1, MenuCommand::settings, TextId::menu_settings),
    command_item(1, MenuCommand::keyboard_mapping, TextId::menu_keyboard_mapping),
    command_item(1, MenuCommand::integer_scaling, TextId::menu_integer_scaling),
    command_item(1, MenuCommand::smooth_picture, TextId::menu_smooth_picture),
    separator_item(1),
    command_item(1, MenuCommand::max_speed, TextId::max_speed),
    command_item(1, MenuCommand::fast_forward_tape, TextId::fast_forward_tape),
    popup_item(2, TextId::popup_tools),
    command_item(2, MenuCommand::graphic_keyboard, TextId::menu_graphic_keyboard),
    command_item(2, MenuCommand::tape_unit, TextId::menu_tape_unit),
    command_item(2, MenuCommand::debugger, TextId::menu_debugger),
    popup_item(3, TextId::popup_help),
    command_item(3, MenuCommand::help, TextId::menu_help),
    command_item(3, MenuCommand::about, TextId::menu_about),
};

// The widest a name of the recent list is shown, in pixels.
constexpr int recent_name_width = 360;

// The room a status field keeps around its text.
constexpr int status_padding = 10;
// Beside the fields: the gaps between them, the size grip and the margins.
constexpr int status_field_gap = 12;
// Stands in for the measured width outside the row as long as the window has no layout; see
// fit_status_fields().
constexpr int status_window_margin = 32;

// The row of the status bar's fields, which shares itself out again when
// its width changes.
class StatusRow : public QWidget {
  public:
    using QWidget::QWidget;
    // May be left empty; it is called after the base class has handled the resize, so the row
    // already has its new width.
    std::function<void()> on_resize;

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (on_resize) on_resize();
    }
};

// A field of the status bar: the fixed part whole and the file name
// shortened in the middle to the label's width, the full path as tooltip.
class StatusLabel : public QLabel {
  public:
    using QLabel::QLabel;
    // Keeps the whole field, not the shortened text, so that a later widening can bring back
    // characters that an earlier fit() cut out.
    void set_field(const StatusField& field) {
        field_ = field;
        setToolTip(QString::fromStdString(field.full_path));
        fit();
    }
    // Works out the text anew from field_ for the current width, so it can be called any number of
    // times without shortening what is already short. A visible label with 110 pixels inside
    // leaves 110 - 10 = 100 for the text.
    void fit() {
        const QFontMetrics fm(font());
        // Before it is laid out, the label holds the whole text.
        const int room = isVisible() ? contentsRect().width() - status_padding : INT_MAX;
        // The measuring function is passed in, so the shortening is judged by the real widths in
        // this label's font and not by a count of characters.
        const QString t =
            QString::fromStdString(fit_status_field(field_, room, [&fm](std::string_view text) {
                return fm.horizontalAdvance(
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            }));
        // Setting the same text again would only cause needless layout and paint work, and fit()
        // runs at each resize.
        if (t != text()) setText(t);
    }

    // The width the main window gives it, whatever its text: the text fits
    // the label, not the label the text.
    QSize sizeHint() const override { return {minimumWidth(), QLabel::sizeHint().height()}; }
    // Follows the minimum width, which setFixedWidth() in fit_status_fields() sets. If the text's
    // own width were reported here, a long file name would push the other fields aside.
    QSize minimumSizeHint() const override {
        return {minimumWidth(), QLabel::minimumSizeHint().height()};
    }

  protected:
    // A new width changes how much of the file name fits, so the text is made again from the
    // stored field.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

  private:
    // The field as last set, unshortened; fit() starts from it each time.
    StatusField field_;
};

// One buffer of emulated time, when no sound device paces the emulation.
constexpr long long buffer_nanoseconds = 25'600'000;

// Takes UTF-8 and passes the length along, so the view needs no terminating zero and may be part
// of a longer string.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A box without owner, always on top.
void prepare_box(QMessageBox& box, const QString& text, const QString& title,
                 QMessageBox::Icon icon) {
    box.setIcon(icon);
    box.setText(text);
    box.setWindowTitle(title);
    // Set before the box is shown, since changing the window flags of a visible widget hides it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

} // namespace

// Nothing runs yet when this returns: the timer is connected but not started, the menus have no
// texts and the settings are not read. start() does all of that.
MainWindow::MainWindow() {
    // The working folder is where the program was started; the program's
    // own files live there.
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The error_code overload doesn't throw; if the folder can't be found out, the relative path
    // "." takes its place.
    if (ec) cwd = ".";
    // The session gets this window as its FrontEnd, so calls back into the window may come as soon
    // as it exists. mc_ points into the session and is valid only as long as session_ lives.
    session_ = std::make_unique<Session>(static_cast<FrontEnd&>(*this), cwd);
    mc_ = &session_->mc;
    setObjectName("tavril_main");
    setAcceptDrops(true);
    screen_ = new ScreenWidget(this);
    screen_->setObjectName("screen");
    // The screen widget has the keyboard focus, so it receives the key events and hands them on
    // here.
    screen_->on_key = [this](QKeyEvent* e, bool pressed) { key_event(e, pressed); };
    setCentralWidget(screen_);
    build_menu();
    // The fields in a row of their own, whose width shares them out.
    auto* row = new StatusRow(this);
    row->on_resize = [this] { fit_status_fields(); };
    status_row_ = row;
    row->setObjectName("status_fields");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(status_field_gap);
    for (int i = 0; i < status_field_count; ++i) {
        // Kept as a plain QLabel pointer, but update_status_bar() casts it back to StatusLabel, so
        // no other class may be put in fields_.
        QLabel* field = new StatusLabel(row);
        field->setObjectName(QString("status_%1").arg(i));
        field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        fields_[static_cast<std::size_t>(i)] = field;
        layout->addWidget(field);
    }
    layout->addStretch(1); // room to spare goes after the fields
    statusBar()->addWidget(row, 1);
    // Needs status_row_ and all of fields_, hence after the loop. It gives the still empty fields
    // their first widths.
    fit_status_fields();
    // A permanent widget sits at the right end and is not covered by the temporary messages of
    // show_status_message().
    speed_field_ = new QLabel(this); // the speed reached while fast-forwarding
    speed_field_->setObjectName("status_speed");
    statusBar()->addPermanentWidget(speed_field_);
    statusBar()->setSizeGripEnabled(true);
    version_ = version_string();
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    // One millisecond is only how often timer_tick() looks; whether the machine runs is decided
    // there, by a free sound buffer or by the clock.
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The timer client is asked first. When it returns true it has taken this tick, and the
        // machine is not run by timer_tick().
        if (timer_client_ && timer_client_->on_main_timer()) return;
        timer_tick();
    });
}

// Covers a window destroyed without having been closed. After a normal close shutdown() returns at
// once.
MainWindow::~MainWindow() {
    timer_.stop();
    shutdown();
}

// Creates the menus and actions from the table with empty texts; apply_language() fills these in,
// and can do so again without building anything anew.
void MainWindow::build_menu() {
    for (const MenuItem& item : menu_items) {
        if (item.kind == MenuItemKind::popup) {
            popups_[static_cast<std::size_t>(item.popup)] = menuBar()->addMenu(QString());
            popups_[static_cast<std::size_t>(item.popup)]->setObjectName(
                QString("popup_%1").arg(item.popup));
            continue;
        }
        // The pop-up was created by an earlier row of the table; a row placed before its pop-up
        // would find no menu here.
        QMenu* menu = popups_[static_cast<std::size_t>(item.popup)];
        if (item.kind == MenuItemKind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString());
        const MenuCommand command = item.command;
        // The name is built from the enumerator's number, so inserting a command in the middle of
        // MenuCommand renames the actions after it.
        a->setObjectName(QString("cmd_%1").arg(static_cast<int>(command)));
        // triggered comes from the user's choice or the shortcut, not from setChecked(). That is
        // why the marks can be set from the program's state elsewhere without running a command.
        connect(a, &QAction::triggered, this, [this, command] { run_command(command); });
        actions_[command] = a;
    }
    // Choosing a checkable action flips its mark before triggered is sent, which run_command()
    // relies on for the two display options.
    actions_[MenuCommand::processor_pause]->setCheckable(true);
    actions_[MenuCommand::integer_scaling]->setCheckable(true);
    actions_[MenuCommand::smooth_picture]->setCheckable(true);
    recent_menu_ = new QMenu(this);
    recent_menu_->setObjectName("recent_menu");
    // The list isn't in the table because its entries change while the program runs; it goes just
    // before the simulate_keyboard entry, and rebuild_recent_menu() fills it.
    popups_[0]->insertMenu(actions_[MenuCommand::simulate_keyboard], recent_menu_);
    // A menu closed with Escape leaves the keys to the machine, not to the
    // menu bar's letters.
    for (QMenu* menu : popups_)
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // aboutToHide comes while the menu is still open, so the test waits for the event
            // loop. By then, moving from one menu to the next shows as an active pop-up, and the
            // focus is left alone.
            QTimer::singleShot(0, this, [this] {
                if (!QApplication::activePopupWidget()) screen_->setFocus(Qt::OtherFocusReason);
            });
        });
    actions_[MenuCommand::fast_forward_tape]->setCheckable(true);
    // An Alt combination never reaches the machine, so no VG5000 key is
    // lost; the window holds it too, for full-screen mode without a menu.
    QAction* max_speed = actions_[MenuCommand::max_speed];
    max_speed->setCheckable(true);
    max_speed->setShortcut(QKeySequence(Qt::ALT | Qt::Key_V));
    addAction(max_speed);
    // Nothing is mounted yet; update_file_menu() enables these according to the machine's state.
    for (MenuCommand c :
         {MenuCommand::unload_tape, MenuCommand::unload_sd, MenuCommand::unload_cartridge})
        actions_[c]->setEnabled(false);
}

// Uses find(), so asking for a command that has no menu entry gives nullptr and doesn't add an
// empty one to the map, as operator[] would.
QAction* MainWindow::action(MenuCommand command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Gives nullptr for a position outside 0 to 3.
QMenu* MainWindow::popup(int position) const {
    return position >= 0 && position < 4 ? popups_[static_cast<std::size_t>(position)] : nullptr;
}

QLabel* MainWindow::status_field(int index) const {
    return index >= 0 && index < 4 ? fields_[static_cast<std::size_t>(index)] : nullptr;
}

// Null when that window isn't open: the slot is a QPointer, which empties itself when the widget
// is destroyed, and tool_window_closed() clears it as well.
QWidget* MainWindow::tool_window(ToolWindow which) const {
    return tools_[static_cast<std::size_t>(which)];
}

// Brings the program up in a fixed order: settings and options, then what depends on them,
// firmware, display, sound, and last the window and the timer. Returns false, with the timer never
// started, if the window was closed during the greeting or the screen image could not be set up.
bool MainWindow::start() {
    Machine& mc = *mc_;
    if (load_settings(mc.settings, session_->folder) == SettingsLoad::first_run)
        run_about_dialog(*this);
    load_options(session_->options, session_->folder);
    // Must exist before the next step, which asks it whether the system's keyboard is AZERTY.
    keymap_ = std::make_unique<SystemKeymap>();
    // A first start takes the key layout that suits the system's keyboard.
    set_key_layout(session_->options, key_layout(session_->options, keymap_->is_azerty()));
    speed_ = read_speed_choice(session_->options);
    // Sets the two menu marks and also writes the choice back into the options.
    show_speed_choice();
    if (shut_down_) return false; // closed (a signal) while the greeting was up
    apply_display_options();
    apply_cpu_frequency(mc);
    apply_language();
    apply_ram_setting(mc);

    install_firmware(*session_, firmware_folders(std::nullopt, executable_folder()));
    display_setup();
    // display_setup() reports failure by setting shut_down_, after its own message box.
    if (shut_down_) return false;
    // A missing sound device is no reason to stop: after the message timer_tick() paces the
    // machine by the clock.
    if (!sound_.open()) {
        QMessageBox box;
        prepare_box(box, qs(sound_.error()), "Erreur", QMessageBox::Critical);
        box.exec();
    }
    // The clock and the count of buffers start at zero together, because timer_tick() compares the
    // count with the time elapsed since this restart. The time spent in dialogs above is thereby
    // not counted.
    clock_.restart(); // the clock paces from here when there is no device
    clock_buffers_ = 0;
    joysticks_ = std::make_unique<Joysticks>();
    fit_window_to_zoom();
    show();
    fit_window_to_zoom(); // again, now that the frame around the screen is known
    screen_->setFocus();
    timer_.start();
    // From here on shutdown() saves the settings and flushes the media; before this it leaves the
    // files alone.
    started_ = true;
    hard_reset(*session_);
    update_file_menu();
    refresh_status_bar();
    // Messages that notice() kept while the window was hidden are joined into one box. It is
    // queued, so start() returns first and the box opens from the event loop.
    if (!notices_.empty()) {
        QString all;
        for (const std::string& n : notices_) all += qs(n) + "\n";
        notices_.clear();
        QMetaObject::invokeMethod(
            this, [this, all] { show_message(all.trimmed(), text(TextId::warning_title)); },
            Qt::QueuedConnection);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The emulation

void MainWindow::timer_tick() {
    // The machine runs from here in one of three ways: unpaced in a stretch, paced by the sound
    // queue, or paced by the clock. Each returns soon, so that window events are handled between
    // ticks.
    Machine& mc = *mc_;
    const bool unpaced = pacing_.unpaced(speed_, mc);
    // The increment stands first in the test, so ticks are counted in both modes. At normal pace
    // every tenth tick polls, about each 10 ms; unpaced, every tick does, since one tick then runs
    // a whole stretch of the machine.
    if ((++ticks_ % 10 == 0 || unpaced) && joysticks_) joysticks_->poll(mc);
    if (unpaced) {
        // Fast-forward: a stretch of the machine without sound, then the
        // window's events.
        running_unpaced_ = true;
        // The stretch gets the clock as a function, so it can follow real time while it runs.
        pacing_.run_stretch(mc, speed_, [this] { return clock_.nsecsElapsed(); });
        show_speed();
        return;
    }
    if (running_unpaced_) {
        running_unpaced_ = false;
        pacing_.paced();
        // The count is set to the present instead of the past. After 1 s on the clock it becomes
        // 1,000,000,000 / 25,600,000 = 39, so the next buffer falls due at 40 x 25.6 = 1024 ms.
        clock_buffers_ = clock_.nsecsElapsed() / buffer_nanoseconds; // no race to catch up
        show_speed();
    }
    if (sound_.is_open()) {
        uint8_t* buffer = sound_.queue().next_buffer();
        // No buffer to fill at the moment: the tick ends without running the machine. This is what
        // holds the emulation to the speed at which the device plays.
        if (!buffer) return;
        fill_sound_buffer(mc, std::span<uint8_t, samples_per_buffer>(buffer, samples_per_buffer));
        // Handed over only once it is filled, as the queue may play it from then on.
        sound_.queue().queue_buffer();
        pacing_.machine_ran(mc, samples_per_buffer);
        return;
    }
    // No device: one buffer of emulated time per 25.6 ms of real time, the
    // samples thrown away; after a long stall the machine does not race to
    // catch up.
    const long long due = clock_.nsecsElapsed() / buffer_nanoseconds;
    // Limits the backlog to sound_buffer_count buffers. If the clock says 100 and the count lags
    // further behind than that limit, the count jumps to 100 - sound_buffer_count and the time
    // before it is dropped.
    if (due - clock_buffers_ > sound_buffer_count) clock_buffers_ = due - sound_buffer_count;
    if (clock_buffers_ >= due) return;
    // One buffer per tick, even with several due; the following ticks make up the rest, with
    // window events in between.
    ++clock_buffers_;
    std::array<uint8_t, samples_per_buffer> discarded;
    // Filling the buffer is what runs the machine, so it is done even though nobody hears the
    // samples.
    fill_sound_buffer(mc, discarded);
    pacing_.machine_ran(mc, samples_per_buffer);
}

// A speed of zero shows an empty field. The text is compared first, because this runs on each
// unpaced tick.
void MainWindow::show_speed() {
    const QString t = pacing_.speed() > 0 ? qs(speed_text(pacing_.speed())) : QString();
    if (t != speed_field_->text()) speed_field_->setText(t);
}

// speed_ holds the truth; the menu marks and the stored options are both copied from it. Call this
// after each change to speed_, or the change is neither shown nor remembered.
void MainWindow::show_speed_choice() {
    action(MenuCommand::max_speed)->setChecked(speed_.maximum);
    action(MenuCommand::fast_forward_tape)->setChecked(speed_.fast_forward_tape);
    write_speed_choice(session_->options, speed_);
}

// ---------------------------------------------------------------------------
// Commands

void MainWindow::run_command(MenuCommand command) {
    // Menu actions and several keys end here, so a command behaves the same whichever way it was
    // given.
    Session& session = *session_;
    Machine& mc = session.mc;
    switch (command) {
    case MenuCommand::load_tape: mount_tape(mc.tape, mc.settings, *this, true); break;
    case MenuCommand::new_tape: new_tape_command(session); break;
    case MenuCommand::unload_tape: unmount_tape(mc.tape, mc.settings, *this); break;
    case MenuCommand::new_sd: new_sd_command(session); break;
    case MenuCommand::load_sd: load_sd_command(session); break;
    case MenuCommand::unload_sd: unload_sd_command(session); break;
    case MenuCommand::load_cartridge: load_cartridge_command(session); break;
    case MenuCommand::unload_cartridge: unload_cartridge_command(session); break;
    case MenuCommand::simulate_keyboard: open_tool(ToolWindow::keyboard_simulation); break;
    case MenuCommand::save_screenshot: save_screenshot_command(session); break;
    case MenuCommand::save_snapshot: save_snapshot_command(session); break;
    case MenuCommand::restore_snapshot: restore_snapshot_command(session); break;
    // Goes through set_pause(), which leaves the state alone while the debugger is open.
    case MenuCommand::processor_pause: set_pause(!mc.paused); break;
    case MenuCommand::program_reset: program_reset(mc); break;
    case MenuCommand::hard_reset: hard_reset(session); break;
    // Closes the window instead of quitting directly, so that closeEvent() saves the settings and
    // flushes the media.
    case MenuCommand::exit: close(); break;
    case MenuCommand::settings: run_settings_dialog(*this); break;
    case MenuCommand::keyboard_mapping: open_tool(ToolWindow::keyboard_mapping); break;
    case MenuCommand::integer_scaling:
    case MenuCommand::smooth_picture:
        // Qt has already flipped the mark of the chosen action, so both marks are read as the new
        // state. They are stored first, since apply_display_options() reads them back from the
        // options.
        set_display_options(session.options, {action(MenuCommand::integer_scaling)->isChecked(),
                                              action(MenuCommand::smooth_picture)->isChecked()});
        apply_display_options();
        break;
    case MenuCommand::max_speed:
        // Here the program's own value is flipped and the mark then set from it, the reverse of
        // the display options above.
        speed_.maximum = !speed_.maximum;
        show_speed_choice();
        break;
    case MenuCommand::fast_forward_tape:
        speed_.fast_forward_tape = !speed_.fast_forward_tape;
        show_speed_choice();
        break;
    case MenuCommand::graphic_keyboard: open_tool(ToolWindow::graphic_keyboard); break;
    case MenuCommand::tape_unit: open_tool(ToolWindow::tape_unit); break;
    case MenuCommand::debugger: open_tool(ToolWindow::debugger); break;
    case MenuCommand::help: open_tool(ToolWindow::help); break;
    case MenuCommand::about: run_about_dialog(*this); break;
    }
}

// Holds at most one window per kind. The first call creates it, later ones bring the same window
// to the front.
void MainWindow::open_tool(ToolWindow which) {
    QPointer<QWidget>& slot = tools_[static_cast<std::size_t>(which)];
    if (!slot) {
        QWidget* w = which == ToolWindow::help ? create_help_window(*this)
                                               : create_tool_window(which, *this);
        // With no window made the slot stays empty, so the next command tries again.
        if (!w) return;
        // The slot is filled before show(), so tool_window() already finds the window while it is
        // being shown.
        slot = w;
        w->show();
    } else {
        // Already open (F9 with the debugger open): brought forward.
        if (slot->isMinimized()) slot->showNormal();
        // raise() puts it above the other windows and activateWindow() asks for the keyboard
        // focus; neither does the other's work.
        slot->raise();
        slot->activateWindow();
    }
    // Done for a new window and for one brought forward alike, so the mapping shown is up to date
    // either way.
    if (which == ToolWindow::keyboard_mapping) refresh_tool_window(which, slot);
}

// Clears the slot without waiting for the widget to be destroyed; otherwise open_tool() could
// bring forward a window that is already closed.
void MainWindow::tool_window_closed(ToolWindow which) {
    tools_[static_cast<std::size_t>(which)] = nullptr;
}

void MainWindow::set_settings_commands_enabled(bool enabled) {
    action(MenuCommand::settings)->setEnabled(enabled);
    action(MenuCommand::keyboard_mapping)->setEnabled(enabled);
}

void MainWindow::redraw_screen() { refresh_screen(*mc_); }

// ---------------------------------------------------------------------------
// Keys

void MainWindow::key_event(QKeyEvent* e, bool pressed) {
    if (e->isAutoRepeat()) return; // one press however long the key is held
    // What the key types: the event's text, or (with Ctrl, or a dead key,
    // which give none) the layout's character for the key with Shift alone.
    char32_t typed = 0;
    // Taken as UCS-4, so a character outside the basic plane, two units in a QString, still counts
    // as one.
    const QList<uint> text = e->text().toUcs4();
    // With Ctrl the text is usually a control character (Ctrl+A gives U+0001), so it is not used.
    // A release without usable text leaves typed at 0, as the layout is asked only on a press.
    if (text.size() == 1 && QChar::isPrint(text[0]) && !(e->modifiers() & Qt::ControlModifier))
        typed = text[0];
    else if (pressed && keymap_)
        typed = keymap_->character(e->nativeScanCode(), e->modifiers() & Qt::ShiftModifier, false);
    // The scan code tells which key it is, whatever the layout, while typed tells what it writes.
    // Both go on, and route_pc_key() decides between them.
    pc_key(pc_key_from_xkb(e->nativeScanCode()), pressed, (e->modifiers() & Qt::AltModifier) != 0,
           typed);
}

// Takes a key already translated from Qt's event. route_pc_key() does the machine's part; only the
// keys that stand for a command of the window are left to act on here.
void MainWindow::pc_key(int32_t code, bool pressed, bool alt_held, char32_t typed) {
    switch (route_pc_key(*session_, keys_, code, pressed, alt_held, typed)) {
    case KeyCommand::to_machine:
    case KeyCommand::ignored:
    case KeyCommand::white_on_black: break;
    case KeyCommand::toggle_pause: run_command(MenuCommand::processor_pause); break;
    case KeyCommand::program_reset: run_command(MenuCommand::program_reset); break;
    case KeyCommand::restore_snapshot: fast_snapshot_restore(*session_); break;
    case KeyCommand::open_debugger: run_command(MenuCommand::debugger); break;
    case KeyCommand::save_snapshot: fast_snapshot_save(*session_); break;
    case KeyCommand::save_screenshot: fast_screenshot(*session_); break;
    // Entering and leaving are separate commands, so a repeated key asks for the state the window
    // is already in, which set_full_screen() ignores.
    case KeyCommand::full_screen: set_full_screen(1); break;
    case KeyCommand::window_mode: set_full_screen(0); break;
    }
}

// ---------------------------------------------------------------------------
// Pause, boxes, file chooser

void MainWindow::set_pause(bool on) {
    // While the debugger is open the pause is not changed from here, so neither the menu nor the
    // end of a confirmation box can set the machine running under it.
    if (session_->debugger_open) return;
    set_paused(*session_, on);
}

// Only moves the mark. setChecked() does not send triggered, so no second pause command follows
// from it.
void MainWindow::pause_changed(bool paused) {
    if (QAction* a = action(MenuCommand::processor_pause)) a->setChecked(paused);
}

void MainWindow::show_warning(TextId text_id) {
    // exec() runs an event loop of its own, in which the timer goes on and the machine may raise
    // the same warning again; while this flag is set post_warning() drops it.
    warning_showing_ = true;
    QMessageBox box;
    prepare_box(box, text(text_id) + "\n\n" + text(TextId::warning_advice),
                text(TextId::warning_title), QMessageBox::Warning);
    box.exec();
    refresh_status_bar();
    warning_showing_ = false;
}

void MainWindow::post_warning(TextId text_id) {
    // Called inside an instruction: shown later, and only one at a time.
    if (warning_pending_ || warning_showing_) return;
    // Set until the queued call runs, so a program that raises a warning at each instruction
    // leaves one box and not thousands.
    warning_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, text_id] {
            // Cleared before the box opens; from then on warning_showing_ keeps further warnings
            // out.
            warning_pending_ = false;
            // Tested again, because a direct call of show_warning() may have opened a box between
            // the posting and now.
            if (!warning_showing_) show_warning(text_id);
        },
        Qt::QueuedConnection);
}

// Holds the machine while the question is up, since the box's event loop lets the timer go on. Any
// answer but Ok, closing the box included, counts as no.
bool MainWindow::ask_confirmation(TextId text_id) {
    const bool was_paused = mc_->paused;
    if (!session_->debugger_open) set_paused(*session_, true);
    QMessageBox box;
    prepare_box(box, text(text_id), text(TextId::confirmation_title), QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    const bool answer = box.exec() == QMessageBox::Ok;
    // Puts back what was there before: a machine already paused stays paused. With the debugger
    // open this does nothing, which matches the pause skipped above.
    set_pause(was_paused);
    return answer;
}

void MainWindow::show_message(const QString& text, const QString& caption) {
    QMessageBox box;
    prepare_box(box, text, caption, QMessageBox::Information);
    box.exec();
}

void MainWindow::show_message(const std::string& text, const std::string& caption) {
    show_message(qs(text), qs(caption));
}

// May be called before the window is shown, from the loading steps in start() for instance. Such
// texts are kept in notices_ and shown together at the end of start().
void MainWindow::notice(const std::string& text) {
    if (isVisible())
        QMetaObject::invokeMethod(
            this, [this, t = qs(text)] { show_message(t, this->text(TextId::warning_title)); },
            Qt::QueuedConnection);
    else
        notices_.push_back(text);
}

std::optional<std::string> MainWindow::choose_file(FileKind kind) {
    return run_file_dialog(kind, FileDialogKind::open);
}

std::optional<std::string> MainWindow::choose_file_to_save(FileKind kind) {
    return run_file_dialog(kind, FileDialogKind::save);
}

// Gives the chosen path, or an empty optional when the dialog is cancelled. Loads and saves share
// it and differ only in the mode flags.
std::optional<std::string> MainWindow::run_file_dialog(FileKind kind, FileDialogKind dialog_kind) {
    // A waiting answer is used up by the first request and no dialog opens. It is copied out
    // before the reset, which destroys the stored value.
    if (pending_choice_) {
        std::optional<std::string> answer = *pending_choice_;
        pending_choice_.reset();
        return answer;
    }
    const FileKindInfo info = file_kind_info(kind);
    const ChooserStart start = chooser_start(*session_, kind);
    const bool save = dialog_kind == FileDialogKind::save;
    QFileDialog dialog(nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A load takes a file that is there; a save asks before replacing one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setNameFilter(info.filters);
    // Added by the dialog to a name typed without an extension.
    dialog.setDefaultSuffix(info.extension);
    dialog.setDirectory(qs(start.folder));
    if (!start.file_name.empty()) dialog.selectFile(qs(start.file_name));
    std::optional<std::string> answer;
    // When set, the hook gets the fully prepared dialog and its result takes the place of exec().
    if (file_dialog_hook)
        answer = file_dialog_hook(dialog);
    else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        answer = dialog.selectedFiles().first().toStdString();
    // A cancelled or empty choice leaves the remembered file as it was.
    if (answer && !answer->empty()) note_chosen_file(session_->options, kind, *answer);
    // The dialog took the focus; without this the next keys might not reach the machine.
    screen_->setFocus();
    return answer;
}

void MainWindow::file_used(FileKind kind, const std::string& path) {
    // A file dropped or reopened counts as the kind's last file too.
    note_chosen_file(session_->options, kind, path);
    note_recent_file(session_->options, kind, path);
    // Comes after both notes, since the menu is built from what the options now hold.
    rebuild_recent_menu();
}

// Throws the entries away and builds them all again, so it must be called whenever the recent
// files or the language change.
void MainWindow::rebuild_recent_menu() {
    recent_menu_->clear();
    const std::vector<RecentFile> files = recent_files(session_->options);
    if (files.empty()) {
        // A disabled entry says that the list is empty, so the submenu never opens blank.
        recent_menu_->addAction(text(TextId::recent_none))->setEnabled(false);
        return;
    }
    int n = 0;
    for (const RecentFile& f : files) {
        ++n;
        const QString path = QString::fromStdString(f.path);
        // A long name is shortened in the middle; the tooltip has the path.
        const QString name = recent_menu_->fontMetrics().elidedText(
            QFileInfo(path).fileName(), Qt::ElideMiddle, recent_name_width);
        // The digit is the entry's access key: the third gets &3, the tenth 10 % 10 = &0. An
        // ampersand in a file name is doubled, or Qt would take it as a marker and "a&b.k7" would
        // lose it.
        QAction* a = recent_menu_->addAction(
            QString("&%1  %2").arg(n % 10).arg(QString(name).replace("&", "&&")));
        a->setObjectName(QString("recent_%1").arg(n - 1));
        a->setToolTip(path);
        a->setStatusTip(path);
        // The entry is captured by value, because files is gone once this function returns.
        connect(a, &QAction::triggered, this, [this, f] { open_recent(f); });
    }
    recent_menu_->setToolTipsVisible(true);
}

void MainWindow::open_recent(const RecentFile& file) {
    // Checked before the load command runs; with any status but ok the entry is taken off the list
    // and nothing is loaded.
    if (check_input_file(file.path, std::numeric_limits<std::uintmax_t>::max()) !=
        InputStatus::ok) {
        show_message(qs(file.path) + "\n" + text(TextId::recent_gone),
                     text(TextId::file_error_title));
        forget_recent_file(session_->options, file.path);
        rebuild_recent_menu();
        return;
    }
    open_file_of_kind(file.kind, file.path);
}

// Opens a known path with the same commands as the menu: the path is set as the answer to the next
// file request, then the command for its kind asks for a file and receives it.
void MainWindow::open_file_of_kind(FileKind kind, const std::string& path) {
    Session& session = *session_;
    Machine& mc = session.mc;
    answer_next_choice(path);
    switch (kind) {
    case FileKind::Tape: mount_tape(mc.tape, mc.settings, *this, true); break;
    case FileKind::SdCard: load_sd_command(session); break;
    case FileKind::Cartridge: load_cartridge_command(session); break;
    case FileKind::Snapshot: restore_snapshot_command(session); break;
    default: break;
    }
    // Drops an answer the command did not ask for. Left in place, it would silently answer the
    // next file dialog.
    pending_choice_.reset();
}

void MainWindow::load_qt_translation() {
    // Qt's own texts (the file chooser, the standard buttons) in the
    // program's language.
    qt_translator_.reset(); // a translator leaves the application as it goes
    // Qt's built-in texts are English, so a translator is loaded for French alone.
    if (language() != Language::french) return;
    auto translator = std::make_unique<QTranslator>();
    // Looks for the "qtbase" catalogue with a French suffix, as in qtbase_fr. If there is none,
    // Qt's texts simply stay in English.
    if (translator->load(QLocale(QLocale::French), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Kept in a member because installing a translator does not hand over its ownership; it
        // must live as long as its texts are used.
        qt_translator_ = std::move(translator);
        QCoreApplication::installTranslator(qt_translator_.get());
    }
}

// Carries the stored options to the menu marks and the screen. Whoever changes them stores them
// first and then calls this.
void MainWindow::apply_display_options() {
    const DisplayOptions d = display_options(session_->options);
    action(MenuCommand::integer_scaling)->setChecked(d.integer_scaling);
    action(MenuCommand::smooth_picture)->setChecked(d.smooth);
    screen_->set_display_options(d);
}

// ---------------------------------------------------------------------------
// Status bar, menu, language, window size

void MainWindow::update_status_bar() {
    // Compares the machine's current fields with those last shown and touches only the labels that
    // differ, so it is cheap enough to call while a tape counter runs.
    const std::array<StatusField, status_field_count> fields = status_fields(*mc_);
    bool changed = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The path is compared as well as the text: two files of the same name in different
        // folders look alike in the bar but need different tooltips.
        if (fields[i].text() == field_parts_[i].text() &&
            fields[i].full_path == field_parts_[i].full_path)
            continue;
        field_parts_[i] = fields[i];
        // Valid because the constructor puts nothing but StatusLabel objects in fields_.
        static_cast<StatusLabel*>(fields_[i])->set_field(fields[i]);
        changed = true;
    }
    // The fields share one row, so a longer text in one may change the widths of the others.
    if (changed) fit_status_fields();
}

// Works in two steps: it sets the window's minimum width from the narrowest fields, then shares
// the row's actual width among them. It must be called when a text, the row or the window changes.
void MainWindow::fit_status_fields() {
    const QFontMetrics fm(statusBar()->font());
    const TextWidth width_of = [&fm](std::string_view t) {
        return fm.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    };
    // The narrowest the fields may be: the window cannot be made narrower
    // (the status bar does not hand its fields' widths on to the window).
    const bool laid_out = isVisible() && status_row_->isVisible();
    // The part of the window's width that is not the row's: a window of 800 with a row of 760
    // gives 40. Without a layout these widths mean nothing yet, and the fixed margin is used.
    const int outside =
        laid_out ? std::max(0, width() - status_row_->width()) : status_window_margin;
    // One gap fewer than there are fields; four fields would take 3 x 12 = 36 pixels.
    const int gaps = (status_field_count - 1) * status_field_gap;
    int needed = outside + gaps;
    for (int w : status_min_widths(field_parts_, width_of, status_padding)) needed += w;
    // Set only when it differs, as a new minimum can resize the window and so lead back into this
    // function.
    if (minimumWidth() != needed) setMinimumWidth(needed);
    // Each field's share of the row.
    const int available = std::max(0, (laid_out ? status_row_->width() : width() - outside) - gaps);
    const std::array<int, status_field_count> widths =
        status_field_widths(field_parts_, available, width_of, status_padding);
    // Widths that already fit are left alone, which ends the chain of resize events. The minimum
    // width is compared too, because StatusLabel reports it as its size hint.
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (fields_[i]->width() != widths[i] || fields_[i]->minimumWidth() != widths[i])
            fields_[i]->setFixedWidth(widths[i]);
}

// The minimum depends on the window's width as well as the row's, so the fields are fitted here
// besides the row's own on_resize.
void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    fit_status_fields();
}

// In full screen the bar is hidden and the work is skipped; set_full_screen() catches up when the
// bar returns.
void MainWindow::refresh_status_bar() {
    if (!session_->full_screen) update_status_bar();
}

void MainWindow::show_status_message(const QString& text) {
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

void MainWindow::update_file_menu() {
    const Machine& mc = *mc_;
    // Each unload command is available only while there is something for it to unload.
    action(MenuCommand::unload_tape)->setEnabled(mc.tape.mounted != 0);
    action(MenuCommand::unload_sd)->setEnabled(!mc.sd.sd_path.empty());
    action(MenuCommand::unload_cartridge)->setEnabled(!mc.settings.cartridge_path.empty());
}

// Sets every text the main window shows in its menus and title, and may be called again after a
// change of language. It goes over the same table as build_menu(), so the actions must exist.
void MainWindow::apply_language() {
    load_qt_translation();
    setWindowTitle(text(TextId::main_window_title).replace("%s", qs(version_)));
    for (const MenuItem& item : menu_items) {
        if (item.kind == MenuItemKind::popup)
            popups_[static_cast<std::size_t>(item.popup)]->setTitle(text(item.text));
        else if (item.kind == MenuItemKind::command)
            actions_[item.command]->setText(text(item.text));
    }
    recent_menu_->setTitle(text(TextId::popup_recent));
    // Built again because the entry for an empty list is a translated text.
    rebuild_recent_menu();
    menuBar()->update();
}

// Sizes the window so that the screen area gets the zoom of the settings; zoom_from_window() goes
// the other way.
void MainWindow::fit_window_to_zoom() {
    const ScreenSize zoom =
        screen_size_for_zoom(mc_->settings.zoom_width, mc_->settings.zoom_height);
    screen_->set_zoom_size(zoom);
    // The zoom size is already passed to the screen above, but a full-screen window keeps its
    // size.
    if (session_->full_screen) return;
    if (!isVisible()) {
        // Before the first show the layout is not known yet: the screen's
        // size hint gives the size.
        adjustSize();
        resize(sizeHint());
        return;
    }
    // What lies around the screen, such as the menu and status bars. A window of 1028 x 640 with a
    // screen of 1008 x 540 has 20 x 100 extra, so a zoom of 1512 x 810 needs 1532 x 910.
    const QSize extra = size() - screen_->size();
    resize(QSize(zoom.width, zoom.height) + extra);
}

void MainWindow::zoom_from_window() {
    // In full screen the size is the monitor's and not a chosen zoom, and a hidden window may have
    // no layout to measure.
    if (session_->full_screen || !isVisible()) return;
    // A window held wider than the zoom by its status bar keeps the zoom's width.
    const bool at_minimum = width() <= std::max(minimumWidth(), minimumSizeHint().width());
    zoom_for_screen_area({screen_->width(), screen_->height()}, at_minimum,
                         mc_->settings.zoom_width, mc_->settings.zoom_height);
}

// ---------------------------------------------------------------------------
// Display

void MainWindow::display_setup() {
    if (screen_->setup()) return;
    QMessageBox box;
    prepare_box(box, "QImage 1008 x 270\n" + text(TextId::screen_image_failed), "Display error",
                QMessageBox::Critical);
    box.exec();
    // Makes start() return false and a later shutdown() return at once, so nothing is saved after
    // this failure.
    shut_down_ = true;
    // Queued, so the close is handled by the event loop and not in the middle of start().
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::frame_ready(const FrameBuffer& frame) {
    if (!pacing_.shows_frames()) return; // fast-forward: not drawn, not shown
    // Counted only for frames that really go to the screen, hence after the test.
    pacing_.frame_shown();
    // Passes on whether bit 7 of MAT is set: 0x88 gives true, 0x08 gives false.
    screen_->present(frame, (mc_->ef.MAT & 0x80) != 0);
}

void MainWindow::set_full_screen(int on) {
    // Any non-zero value means on. Asking for the present state must do nothing, or a second
    // switch to full screen would overwrite normal_geometry_ with the full-screen area.
    if (session_->full_screen == (on != 0)) return;
    // Set before the window changes, since the status bar and zoom functions consult this flag and
    // may be called while it does.
    session_->full_screen = on != 0;
    screen_->set_stretch(on != 0);
    if (on) {
        // Taken before the bars are hidden and the window grows, as this is the rectangle to come
        // back to.
        normal_geometry_ = geometry();
        menuBar()->hide();
        statusBar()->hide();
        showFullScreen();
        // Without a window manager that honours the request, take the
        // screen's whole area ourselves.
        if (QScreen* sc = QWidget::screen()) setGeometry(sc->geometry());
    } else {
        menuBar()->show();
        statusBar()->show();
        showNormal();
        if (normal_geometry_.isValid()) setGeometry(normal_geometry_);
        // Changes made during full screen were skipped by refresh_status_bar(); this brings them
        // in.
        update_status_bar();
    }
    screen_->setFocus();
}

// Called for changes of tape, SD card or cartridge and for mere movement of the tape. The tape
// panel may be absent.
void MainWindow::media_changed(MediaChange what) {
    // The tape's counter moves while it plays: only what shows it.
    if (tape_panel_) {
        tape_panel_->show_tape_counter();
        if (what != MediaChange::tape_position) {
            tape_panel_->show_tape_files();
            tape_panel_->show_tape_options();
        }
    }
    // Movement of the tape mounts and unmounts nothing, so the unload commands stay as they are.
    if (what != MediaChange::tape_position) update_file_menu();
    refresh_status_bar();
}

// ---------------------------------------------------------------------------
// Dropped files

bool MainWindow::open_dropped_file(const QString& path) {
    // Only the part after the last dot counts, in any case: "GAME.K7" and "a.b.k7" are both tapes.
    const QString ext = QFileInfo(path).suffix().toLower();
    // Made absolute, so the path still holds if it is remembered and used after a start from
    // another folder.
    const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
    if (ext == "k7")
        open_file_of_kind(FileKind::Tape, file);
    else if (ext == "sd")
        open_file_of_kind(FileKind::SdCard, file);
    else if (ext == "bin")
        open_file_of_kind(FileKind::Cartridge, file);
    else if (ext == "mrx")
        open_file_of_kind(FileKind::Snapshot, file);
    else
        return false;
    // Says that the type was known and its command was run, not that the file was loaded.
    return true;
}

// Shows during the drag whether the drop would be taken: one local file of a known type. The
// extensions here must match those of open_dropped_file(), or the pointer would promise something
// else.
void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile()) {
        const QString ext = QFileInfo(urls.first().toLocalFile()).suffix().toLower();
        if (ext == "k7" || ext == "sd" || ext == "bin" || ext == "mrx") e->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* e) {
    // Looked at again, as the drop is an event of its own; it is accepted only when the extension
    // was known.
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile() &&
        open_dropped_file(urls.first().toLocalFile()))
        e->acceptProposedAction();
}

// ---------------------------------------------------------------------------
// Shutdown

void MainWindow::closeEvent(QCloseEvent* e) {
    if (isFullScreen()) showNormal(); // the normal size is the one remembered
    shutdown();
    e->accept();
    // Ends the event loop even if another top-level window is still open.
    QApplication::quit();
}

void MainWindow::save_settings_now() {
    zoom_from_window(); // a window resized by hand is remembered as its zoom
    Settings& s = mc_->settings;
    // The card's path lives with the device while the machine runs, so it is copied into the
    // settings just before they are written.
    s.sd_path = mc_->sd.sd_path;
    save_settings(s, session_->folder);
    save_options(session_->options, session_->folder);
}

// Reached from closeEvent() and from the destructor; the flag makes the second call return at
// once.
void MainWindow::shutdown() {
    if (shut_down_) return;
    // Set before anything else happens, because closing windows and showing a box can run events
    // that lead back here.
    shut_down_ = true;
    // Stopped first, so the machine no longer runs while its media are written out or while the
    // box below is open.
    timer_.stop();
    // A slot may be emptied by tool_window_closed() while its window closes. That does no harm to
    // the loop, as the array itself keeps its size.
    for (QPointer<QWidget>& w : tools_)
        if (w) w->close();
    if (!started_) return; // nothing was read, so nothing is written
    save_settings_now();
    const std::string lost = flush_media(*mc_);
    // A non-empty text is shown before the program ends, while the user can still read it; exec()
    // waits for the box to be closed.
    if (!lost.empty()) {
        QMessageBox box;
        prepare_box(box, qs(lost), text(TextId::warning_title), QMessageBox::Warning);
        box.exec();
    }
}
