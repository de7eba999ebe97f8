/*
 * Types text into the machine by driving a KeySimulation from the shell's main timer while the
 * machine is otherwise paused. Choosing a file or the clipboard loads sim_ and marks it pending;
 * on_main_timer then advances it a portion at a time until the text is finished and the panel
 * closes. The constructor takes over the pause state, the settings commands and the timer, and
 * closeEvent gives all three back.
 */
#include "ui/keysim_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "frontend/keysim_text.h"
#include "ui/tool_widgets.h"

namespace {

constexpr int panel_width = 345;
constexpr int panel_height = 118;
// Instructions one timer message runs at most while waiting for the ROM to
// ask for a key, so that the panel stays responsive (and Quit works) when
// the running program never reads the keyboard, or a long text is typed
// without display.
constexpr long steps_per_timer_message = 400'000;

using Control = KeySimControl;

} // namespace

KeySimWindow::KeySimWindow(Shell& shell)
    : QWidget(nullptr, Qt::Window), shell_(shell), mc_(shell.machine()), target_{mc_} {
    setAttribute(Qt::WA_DeleteOnClose);
    // Bounds the work of each tick: a wait of 1,000,000 instructions is spread over at least three
    // timer calls, such as two of 400,000 and one of 200,000.
    sim_.max_steps_per_tick = steps_per_timer_message;
    // Must see the pause state before set_pause(true) changes it; closeEvent restores the state
    // that simulation_end returns.
    simulation_begin(sim_, target_, shell_.paused());
    shell_.set_pause(true);
    shell_.set_settings_commands_enabled(false);

    const DialogUnits du(font());
    setFixedSize(du.x(panel_width), du.y(panel_height));
    setWindowTitle(shell_.text(TextId::keysim_title));
    make_control<QGroupBox>(this, du, Control::file_group, 5, 3, 335, 37)
        ->setTitle(shell_.text(TextId::keysim_text_file));
    auto button = [&](Control id, TextId text, int x, int y, int w, int h,
                      void (KeySimWindow::*slot)()) {
        auto* b = make_control<QPushButton>(this, du, id, x, y, w, h);
        b->setText(shell_.text(text));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(Control::browse, TextId::keysim_browse, 285, 10, 50, 12, &KeySimWindow::browse);
    path_ = make_control<QLineEdit>(this, du, Control::path, 10, 25, 325, 11);
    path_->setText(QString::fromLocal8Bit(mc_.settings.text_file_path.c_str()));
    connect(path_, &QLineEdit::returnPressed, this, &KeySimWindow::simulate_file);
    auto* help = make_control<QLabel>(this, du, Control::how_to, 15, 43, 325, 30);
    help->setText(shell_.text(TextId::keysim_how_to));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* refresh =
        make_control<QRadioButton>(this, du, Control::refresh_each_line, 10, 73, 325, 11);
    refresh->setText(shell_.text(TextId::keysim_refresh_each_line));
    // One above the other, so that the longer French labels have the width.
    auto* fast = make_control<QRadioButton>(this, du, Control::no_display, 10, 84, 325, 11);
    fast->setText(shell_.text(TextId::keysim_no_display));
    fast->setChecked(true);
    // Radio buttons with the same parent exclude each other, so following this one covers both
    // choices. The first choice sends no signal here, so sim_mode starts with KeySimulation's own
    // default, which has to match the button checked above.
    connect(refresh, &QRadioButton::toggled, this,
            [this](bool on) { sim_.sim_mode = on ? SimMode::refresh : SimMode::no_display; });
    button(Control::quit, TextId::keysim_quit, 5, 98, 105, 15, &KeySimWindow::quit);
    button(Control::from_clipboard, TextId::keysim_from_clipboard, 120, 98, 105, 15,
           &KeySimWindow::simulate_clipboard);
    button(Control::from_text_file, TextId::keysim_from_text_file, 235, 98, 105, 15,
           &KeySimWindow::simulate_file)
        ->setDefault(true);
    // Comes last, so that no timer call arrives before the panel is complete.
    shell_.set_timer_client(this);
}

void KeySimWindow::quit() { close(); }

void KeySimWindow::browse() {
    const std::optional<std::string> chosen = shell_.choose_file(FileKind::TextFile);
    if (!chosen) return;
    mc_.settings.text_file_path = *chosen;
    path_->setText(QString::fromLocal8Bit(chosen->c_str()));
}

// Takes the path from the box rather than from the settings, so that a path typed by hand counts
// too.
void KeySimWindow::simulate_file() {
    mc_.settings.text_file_path = path_->text().toLocal8Bit().toStdString();
    load_typing_file(sim_, mc_.settings.text_file_path);
    // Set after loading, because on_main_timer starts no tick until the state is pending.
    sim_.sim_state = SimState::pending;
}

void KeySimWindow::simulate_clipboard() {
    const QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr) {
        shell_.show_message(shell_.text(TextId::clipboard_error),
                            shell_.text(TextId::warning_title));
        return;
    }
    load_typing_utf8(sim_, to_utf8(clipboard->text()));
    sim_.sim_state = SimState::pending;
}

bool KeySimWindow::on_main_timer() {
    // With nothing pending, or once closed, no tick is run; the result still tells the caller
    // whether the simulation is other than idle.
    if (closed_ || sim_.sim_state != SimState::pending) return sim_.sim_state != SimState::idle;
    if (simulation_tick(sim_, target_) == SimTick::finished) {
        shell_.show_status_message({});
        shell_.redraw_screen();
        // The panel closes itself once the text is typed, after this message.
        QTimer::singleShot(0, this, &QWidget::close);
    } else if (sim_.sim_state == SimState::pending && sim_.sim_mode == SimMode::no_display) {
        // Nothing is drawn meanwhile: the status bar says how far it is.
        const SimProgress p = simulation_progress(sim_);
        // The translated text is a printf format, so in each language it must take the line and
        // the number of lines, in this order.
        shell_.show_status_message(QString::asprintf(
            shell_.text(TextId::keysim_typing).toUtf8().constData(), p.line, p.lines));
    }
    return sim_.sim_state != SimState::idle;
}

void KeySimWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the path box sends returnPressed and then comes on to the window as well, so
        // without this test the file would be loaded twice.
        if (!path_->hasFocus()) simulate_file(); // the box has its own
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void KeySimWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        // Given up before simulation_end, so that no later timer call works on a simulation that
        // has ended.
        shell_.set_timer_client(nullptr);
        shell_.show_status_message({});
        const bool saved_pause = simulation_end(sim_, target_);
        mc_.skip_frame_present = false;
        shell_.set_pause(saved_pause);
        shell_.set_settings_commands_enabled(true);
        shell_.tool_window_closed(ToolWindow::keyboard_simulation);
    }
    event->accept();
}
