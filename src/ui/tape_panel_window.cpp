/*
 * Lays out the recorder panel and ties its buttons and boxes to the functions that work on the
 * machine's tape and settings. Clicks go through command(), which runs the action and then
 * refreshes the status bar. The displays are filled by the show methods, which the shell can call
 * once the panel has registered with it; a timer also looks for new programs on the tape. listing_
 * holds the programs last found, and the list widget mirrors it row for row. On closing, the panel
 * withdraws from the shell and is then deleted by Qt.
 */
#include "ui/tape_panel_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "frontend/debugger.h"
#include "frontend/tape_files.h"
#include "frontend/tape_panel.h"
#include "ui/tool_pictures.h"
#include "ui/tool_widgets.h"

namespace {

// In dialog units, like the controls' positions below; DialogUnits turns them into pixels for the
// window's font.
constexpr int panel_width = 200;
constexpr int panel_height = 271;
// How often the list of programs looks at the tape again.
constexpr int listing_refresh_ms = 250;

using Control = TapePanelControl;

// A list used as a plain display: nothing can be selected, and it takes no focus, so it does not
// draw key presses away from the window. The programs list turns its vertical scroll bar on again
// afterwards.
QListWidget* passive_list(QWidget* parent, const DialogUnits& du, Control id, int x, int y, int w,
                          int h) {
    auto* l = make_control<QListWidget>(parent, du, id, x, y, w, h);
    l->setSelectionMode(QAbstractItemView::NoSelection);
    l->setFocusPolicy(Qt::NoFocus);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return l;
}

} // namespace

TapePanelWindow::TapePanelWindow(Shell& shell)
    : QWidget(nullptr, Qt::Window), shell_(shell), mc_(shell.machine()) {
    // The window deletes itself after closing, so it must be created with new, and no pointer to
    // it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    const DialogUnits du(font());
    setFixedSize(du.x(panel_width), du.y(panel_height));
    setWindowTitle(shell_.text(TextId::tape_unit_title));

    // Never below 8 pixels: if du.y(7) came to 6, the font would still be 8 pixels high.
    QFont small = font();
    small.setPixelSize(std::max(8, du.y(7)));
    // Makes a button whose click runs action through command(). The connection keeps its own copy
    // of action, since the parameter is gone once the helper returns. Buttons lower than 11 units
    // get the small font and no padding, to leave room for their text.
    auto button = [&](Control id, const QString& text, int x, int y, int w, int h, auto action) {
        auto* b = make_control<QPushButton>(this, du, id, x, y, w, h);
        b->setText(text);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        if (h < 11) {
            b->setFont(small);
            b->setStyleSheet(QStringLiteral("padding: 0px;"));
        }
        connect(b, &QPushButton::clicked, this, [this, action] { command(action); });
        return b;
    };
    QPalette light = palette();
    light.setColor(QPalette::WindowText, QColor(0xe8, 0xeb, 0xef));

    counter_ = passive_list(this, du, Control::counter, 57, 71, 22, 10);
    counter_->setFont(listing_font());
    counter_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #0b0c0d; color: #ffb13b; border: none; padding: 0px; }"));
    button(Control::to_start, QStringLiteral("|<"), 83, 71, 10, 10,
           [this] { tape_panel_wind(mc_.tape, *mc_.host, TapeWind::to_start); });
    button(Control::to_end, QStringLiteral(">|"), 95, 71, 10, 10,
           [this] { tape_panel_wind(mc_.tape, *mc_.host, TapeWind::to_end); });
    speed_ = make_control<QCheckBox>(this, du, Control::actual_speed, 117, 71, 58, 9);
    speed_->setText(shell_.text(TextId::actual_speed));
    speed_->setPalette(light);
    speed_->setFont(small);
    // The clicked signal comes from the user's click and not from setChecked(), so
    // show_tape_options() can set the box without writing the setting back.
    connect(speed_, &QCheckBox::clicked, this,
            [this](bool on) { command([this, on] { set_tape_actual_speed(mc_.settings, on); }); });

    name_ = passive_list(this, du, Control::file_name, 25, 91, 150, 11);
    programs_ = passive_list(this, du, Control::programs, 25, 104, 150, 65);
    programs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    programs_->setFont(listing_font());
    programs_->setToolTip(shell_.text(TextId::tape_unit_wind_hint));
    // A double click winds the tape to the program, where CLOAD finds it.
    connect(programs_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Rows and programs are in the same order, so the row is the index; the test keeps an
        // index outside the listing from being used.
        const int row = programs_->row(item);
        if (row < 0 || row >= static_cast<int>(listing_.programs().size())) return;
        // A copy, so that it stays valid even if listing_ is refilled while the tape winds.
        const TapeProgram program = listing_.programs()[static_cast<std::size_t>(row)];
        command([this, program] { tape_wind_to_program(mc_.tape, *mc_.host, program); });
    });
    for (QListWidget* l : {name_, programs_})
        l->setStyleSheet(QStringLiteral("QListWidget { background: #fbf8ef; color: #1d2a5a; "
                                        "border: 1px solid #a79f8a; }"));

    button(Control::load, shell_.text(TextId::tape_unit_load), 25, 187, 50, 10,
           [this] { mount_tape(mc_.tape, mc_.settings, shell_.session().ui, true); });
    button(Control::unload, shell_.text(TextId::tape_unit_unload), 125, 187, 50, 10,
           [this] { unmount_tape(mc_.tape, mc_.settings, shell_.session().ui); });

    write_ = make_control<QCheckBox>(this, du, Control::write_tab, 28, 257, 8, 8);
    connect(write_, &QCheckBox::clicked, this,
            [this](bool on) { command([this, on] { set_tape_write_enabled(mc_.settings, on); }); });
    button(Control::block_back, QStringLiteral("<<"), 80, 257, 13, 9,
           [this] { tape_panel_wind(mc_.tape, *mc_.host, TapeWind::block_back); });
    button(Control::block_forward, QStringLiteral(">>"), 108, 257, 13, 9,
           [this] { tape_panel_wind(mc_.tape, *mc_.host, TapeWind::block_forward); });

    // The deck tells every 512 bytes; a save that ends between two shows
    // at the next look.
    auto* follow = new QTimer(this);
    // The list is rebuilt only when follow() returns true; clearing it four times a second would
    // disturb the user's scrolling and double clicks. The timer is a child of the window and ends
    // with it.
    connect(follow, &QTimer::timeout, this, [this] {
        if (listing_.follow(mc_.tape)) show_programs();
    });
    follow->start(listing_refresh_ms);

    // Comes after all controls exist, because from here on the shell may call the show methods,
    // which use their pointers. The calls below give the first contents.
    shell_.set_tape_panel(this);
    show_tape_counter();
    show_tape_files();
    show_tape_options();
}

// The action runs first, so that the status bar shows its result.
template <class F> void TapePanelWindow::command(F&& f) {
    f();
    shell_.refresh_status_bar();
}

void TapePanelWindow::show_tape_counter() {
    counter_->clear();
    counter_->addItem(from_utf8(tape_counter_text(mc_.tape)));
    // While CSAVE writes, the programs it saves appear.
    if (listing_.follow(mc_.tape)) show_programs();
}

// Adds one item for each program in listing order; the double click relies on this to turn a row
// into an index.
void TapePanelWindow::show_programs() {
    programs_->clear();
    for (const TapeProgram& program : listing_.programs())
        programs_->addItem(QString::fromLatin1(expand_tabs(program.line, 16).c_str()));
}

void TapePanelWindow::show_tape_files() {
    name_->clear();
    programs_->clear();
    const std::optional<std::string> name = tape_file_name(mc_.tape, mc_.settings);
    name_->addItem(name ? QString::fromLocal8Bit(name->c_str())
                        : shell_.text(TextId::tape_unit_empty));
    // The mounted file may have changed, so the listing is made anew and shown without the test
    // that follow() provides elsewhere.
    listing_.relist(mc_.tape);
    show_programs();
}

void TapePanelWindow::show_tape_options() {
    // The box shows the opposite of the setting: tape_write_protected 0 means checked, any other
    // value unchecked. The speed box below follows its setting directly.
    write_->setChecked(mc_.settings.tape_write_protected == 0);
    speed_->setChecked(mc_.settings.tape_actual_speed != 0);
}

void TapePanelWindow::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter p(this);
    // Stretched over the whole window; Qt paints the child controls on top afterwards.
    draw_recorder_picture(p, QRectF(rect()));
}

void TapePanelWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapePanelWindow::closeEvent(QCloseEvent* event) {
    // A second close event can arrive before the deletion takes place; closed_ makes sure the
    // shell is told only once. The shell must drop its pointer to the panel here, while the window
    // still exists.
    if (!closed_) {
        closed_ = true;
        shell_.set_tape_panel(nullptr);
        shell_.tool_window_closed(ToolWindow::tape_unit);
    }
    event->accept();
}
