/*
 * Shows the state of the emulated machine while it is held paused, and lets the user change, step
 * and run it. The constructor pauses the shell, attaches the engine and builds two halves, a fixed
 * panel and a column of memory lists and tabs, whose edit boxes are later found by control id
 * through edits_. start_run arms a timer, its ticks let the engine advance in slices until it
 * reports a stop, and after_stop then redraws the window from the machine. The boxes hold copies
 * as text, which the handlers read back when they act. While the checkable lists are refilled,
 * filling_ keeps their change signals from being taken for clicks. Closing halts the timer before
 * it detaches the engine and the trace, and then gives the shell back its earlier pause state.
 */
#include "ui/debugger_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "io/input_file.h"
#include "ui/debugger_window_memory.h"
#include "ui/tool_widgets.h"

namespace {

// In dialog units, like window_height: build_classic converts both to pixels through DialogUnits,
// so the panel follows the font.
constexpr int window_width = 340;
// The classic panel's height: the Part's window less the room its memory group
// took (now beside the panel) and that the new buttons do not need.
constexpr int window_height = 405;
// The history's lines shown (the newest); step back reaches all it holds.
constexpr int history_lines_shown = 500;
// The listing's lines before and after its address.
constexpr int listing_before = 12;
constexpr int listing_after = 40;
// 16 << 20 is 16,777,216; load_symbols hands it to read_input_file as the limit for a symbol file.
constexpr int symbol_file_limit = 16 << 20;
// The option holds four decimal numbers in the order x, y, width, height. save_geometry writes
// them and build reads them back, so the two must agree on the order.
constexpr const char* geometry_key = "debugger.geometry";
// The breakpoint kinds in words, in the order of BreakKind (and of the
// kind box).
constexpr std::array<TextId, 8> kind_texts = {
    TextId::debugger_kind_execution, TextId::debugger_kind_read,    TextId::debugger_kind_write,
    TextId::debugger_kind_access,    TextId::debugger_kind_port_in, TextId::debugger_kind_port_out,
    TextId::debugger_kind_irq,       TextId::debugger_kind_nmi};

using Control = DebuggerControl;

// The EF9345's registers R0-R7, and its registers in words with their labels.
constexpr std::array<Control, 8> ef_register_edits = {
    Control::ef_r0, Control::ef_r1, Control::ef_r2, Control::ef_r3,
    Control::ef_r4, Control::ef_r5, Control::ef_r6, Control::ef_r7,
};
// The label is a plain pointer, which is enough because the tables below hold string literals, and
// those last as long as the program.
struct LabelledEdit {
    const char* label;
    Control edit;
};
// The order is also the layout: build_classic places entry k at 10 + k * 46 and gives the entries
// from k = 5 on a wider label. Status and Index must therefore stay the last two.
constexpr std::array<LabelledEdit, 7> ef_word_edits = {{
    {"TGS", Control::ef_tgs},
    {"MAT", Control::ef_mat},
    {"PAT", Control::ef_pat},
    {"DOR", Control::ef_dor},
    {"ROR", Control::ef_ror},
    {"Status", Control::ef_status},
    {"Index", Control::ef_index},
}};
// The rows of the Cycles group from top to bottom, 12 units apart.
constexpr std::array<LabelledEdit, 3> cycle_edits = {{
    {"IRQ cycle", Control::irq_cycle},
    {"Line cycle", Control::line_cycle},
    {"Line number", Control::line_number},
}};

// The mask keeps the text at two digits, so that it fits the buffer with its closing zero: 0x1ff
// gives "ff", 5 gives "05".
std::string hex2(unsigned v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFFu);
    return buf;
}

// As hex2 with four digits: 0x12345 gives "2345".
std::string hex4(unsigned v) {
    char buf[6];
    std::snprintf(buf, sizeof buf, "%04x", v & 0xFFFFu);
    return buf;
}

} // namespace

// The steps build on each other. The symbols and the box's breakpoint must exist before the lists
// that show them are filled, and build must have made the controls before set_texts looks them up
// by name and the refreshes write into them.
DebuggerWindow::DebuggerWindow(Shell& shell)
    : QWidget(nullptr, Qt::Window), shell_(shell), mc_(shell.machine()), engine_(shell.machine()),
      trace_(shell.session().last_traced_pc) {
    // Qt deletes the window once a close is accepted, so a plain pointer to it must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Read before the pause is set; the other way round closeEvent would find "paused" here and
    // leave the machine standing.
    dbg_.saved_pause = shell_.paused();
    shell_.set_pause(true);
    shell_.session().debugger_open = true;
    add_basic_rom_symbols(engine_.symbols, mc_);
    engine_.attach(true); // the DELTA key's NMI reaches the NMI breakpoints
    // The breakpoint box is the list's first entry.
    Breakpoint box;
    // A range of one address. take_breakpoint moves it whenever a new address is taken from the
    // box.
    box.first = box.last = mc_.settings.debug_breakpoint;
    box.enabled = false; // until "Run to the breakpoint"
    // The id is kept instead of a pointer: the handlers look the entry up again with it, and
    // compare against it to keep this entry from being removed.
    box_breakpoint_ = engine_.add_breakpoint(box);
    build();
    set_texts();
    refresh_machine_panel();
    refresh_pc_listing();
    refresh_breakpoint_box();
    refresh_memory_panel();
    refresh_views();
    changed_.clear();
    // Every 10 ms run_tick runs one slice of instructions. Between slices the event loop gets its
    // turn, which is what lets the Stop button and the keys work during a run.
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &DebuggerWindow::run_tick);
}

// The comparison with &trace_ leaves a tracer set by somebody else in place. closed_ is tested
// first, so that mc_ is not touched at all after a close.
DebuggerWindow::~DebuggerWindow() {
    // Deleted without being closed: the machine must not keep a pointer to
    // the writer that goes now. (After a close the machine may be gone.)
    if (!closed_ && mc_.tracer == &trace_) mc_.tracer = nullptr;
}

// Puts both halves into one scroll area, then picks the window's size. The panel has stretch 0 and
// keeps its fixed size, while the views have stretch 1 and take the width that is left.
void DebuggerWindow::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 4, 0);
    auto* panel = new QWidget(content);
    build_classic(panel);
    row->addWidget(panel, 0, Qt::AlignTop);
    row->addWidget(build_views(), 1);
    scroll_->setWidget(content);

    // Fits the screen: as large as the content, at most the screen's free
    // area (the rest scrolls), or as the user left it last time.
    const QSize want = content->sizeHint() + QSize(4, 4);
    // Used as the free area when Qt reports no primary screen.
    QRect avail(0, 0, 1366, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        avail = screen->availableGeometry();
    // The title bar and the frame take some of the free height.
    constexpr int frame_allowance = 40;
    // With a free area of 1366 x 768 and content wanting 1500 x 900, the window becomes 1366 x
    // 728: the width is cut to the screen, the height to the screen less the 40 pixels for the
    // frame.
    resize(std::min(want.width(), avail.width()),
           std::min(want.height(), avail.height() - frame_allowance));
    // A missing list, or one without exactly four entries, leaves the size just chosen in force.
    const std::vector<std::string> saved = shell_.session().options.list(geometry_key);
    if (saved.size() == 4) {
        std::array<int, 4> g{};
        bool ok = true;
        // toInt sets ok to false on an entry that is not a number, which ends the loop and makes
        // the test below refuse the whole geometry.
        for (std::size_t k = 0; k < 4 && ok; ++k)
            g[k] = QString::fromStdString(saved[k]).toInt(&ok);
        const QRect r(g[0], g[1], g[2], g[3]);
        // A stored window must be more than 100 pixels wide and high and overlap the free area.
        // One left at x = 2000 on a second screen is refused when the free area ends at 1366,
        // since it would open out of sight.
        if (ok && r.width() > 100 && r.height() > 100 && avail.intersects(r)) {
            resize(std::min(r.width(), avail.width()), std::min(r.height(), avail.height()));
            move(r.topLeft());
        }
    }
}

// The widgets are made without a parent here and get one from the layouts they join. They must all
// be in the window's tree before set_texts runs, because it finds them by object name.
QWidget* DebuggerWindow::build_views() {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 4, 0, 0);
    const QFont mono = listing_font();
    const QFontMetrics fm(mono);
    // Lists as wide as their lines, so that nothing of them is cut.
    auto wide_list = [&](Control id, int chars, int lines) {
        auto* l = new QListWidget;
        l->setObjectName(control_name(id));
        l->setFont(mono);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setUniformItemSizes(true);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // There is no horizontal scroll bar, so the width is worked out: for 72 characters it is
        // the advance of 72 zeros, plus the vertical scroll bar, the frame on both sides and 8
        // spare pixels.
        const int w = fm.horizontalAdvance(QString(chars, QChar('0'))) +
                      l->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * l->frameWidth() + 8;
        l->setFixedWidth(w);
        l->setMinimumHeight(fm.height() * lines);
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { copy_list(l); });
        return l;
    };
    // Disassembly, dump, patch: the Part's group, its listings whole.
    auto* memory = new QGroupBox;
    memory->setObjectName(control_name(Control::memory_group));
    auto* grid = new QGridLayout(memory);
    // One above the other: the screen is not wide enough for both side by side.
    disassembly_ = wide_list(Control::disassembly, 72, 4);
    dump_ = wide_list(Control::dump, 72, 5);
    grid->addWidget(disassembly_, 0, 0, 1, 7);
    grid->addWidget(dump_, 1, 0, 1, 7);
    // Puts a label at column c and its box at c + 1, and enters the box in edits_, where edit()
    // looks for it. The label stays empty until set_texts. The box has room for two characters
    // more than its value needs, six for a four-digit address.
    auto edit_at = [&](Control label_id, Control id, int width_chars, int r, int c) {
        auto* l = new QLabel;
        l->setObjectName(control_name(label_id));
        grid->addWidget(l, r, c);
        auto* e = new QLineEdit;
        e->setObjectName(control_name(id));
        e->setFont(mono);
        e->setValidator(new UpperCaseValidator(e));
        e->setFixedWidth(fm.horizontalAdvance(QString(width_chars + 2, QChar('0'))));
        edits_[id] = e;
        grid->addWidget(e, r, c + 1);
        return e;
    };
    auto push = [&](Control id, int r, int c, void (DebuggerWindow::*slot)()) {
        auto* b = new QPushButton;
        b->setObjectName(control_name(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, r, c);
        return b;
    };
    QLineEdit* address = edit_at(Control::dump_address_label, Control::dump_address, 4, 2, 0);
    push(Control::refresh, 2, 2, &DebuggerWindow::refresh_clicked);
    QLineEdit* value = edit_at(Control::value_label, Control::value, 2, 2, 3);
    push(Control::modify, 2, 5, &DebuggerWindow::modify);
    edit_at(Control::load_address_label, Control::load_address, 4, 3, 0);
    push(Control::load_file, 3, 2, &DebuggerWindow::load_binary);
    edit_at(Control::fill_byte_label, Control::fill_byte, 2, 3, 3);
    push(Control::load_4k, 3, 5, &DebuggerWindow::load_4k);
    // The lists span columns 0 to 6 while the boxes and buttons end at column 5, so the empty last
    // column takes the spare width and the controls stay together on the left.
    grid->setColumnStretch(6, 1);
    // Return in the address and value boxes is "Refresh".
    connect(address, &QLineEdit::returnPressed, this, &DebuggerWindow::refresh_clicked);
    connect(value, &QLineEdit::returnPressed, this, &DebuggerWindow::refresh_clicked);
    v->addWidget(memory);

    auto* tabs = new QTabWidget;
    v->addWidget(tabs, 1);

    // Breakpoints.
    auto* bp_page = new QWidget;
    auto* bp = new QGridLayout(bp_page);
    breakpoints_ = new QListWidget;
    breakpoints_->setObjectName(QString::fromLatin1(debugger_names::breakpoint_list));
    breakpoints_->setFont(mono);
    // The signal also comes while refresh_breakpoint_list sets the check marks, hence the test of
    // filling_. The item carries the breakpoint's id, and an id the engine does not find is passed
    // over. When the entry is the one of the breakpoint box, the "Disabled" box is set to the
    // opposite of the check mark, so that the two keep telling the same.
    connect(breakpoints_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_) return;
        if (Breakpoint* b = engine_.breakpoint(item->data(Qt::UserRole).toInt())) {
            b->enabled = item->checkState() == Qt::Checked;
            // The entry was changed in place, behind the engine's back, so the engine has to be
            // told. The other places in this window that write to an entry do the same.
            engine_.breakpoints_changed();
            if (b->id == box_breakpoint_) disabled_box_->setChecked(!b->enabled);
            refresh_listing();
        }
    });
    bp->addWidget(breakpoints_, 0, 0, 1, 4);
    auto add_label = [&](TextId text, int r, int c) {
        auto* l = new QLabel(shell_.text(text));
        bp->addWidget(l, r, c);
    };
    add_label(TextId::debugger_kind, 1, 0);
    kind_ = new QComboBox;
    kind_->setObjectName(QString::fromLatin1(debugger_names::breakpoint_kind));
    // add_breakpoint turns the chosen row into a kind through an array of its own, so a kind added
    // here needs the same place there and in kind_texts.
    for (TextId t :
         {TextId::debugger_kind_execution, TextId::debugger_kind_read, TextId::debugger_kind_write,
          TextId::debugger_kind_access, TextId::debugger_kind_port_in,
          TextId::debugger_kind_port_out, TextId::debugger_kind_irq, TextId::debugger_kind_nmi})
        kind_->addItem(shell_.text(t));
    bp->addWidget(kind_, 1, 1);
    add_label(TextId::debugger_range, 1, 2);
    range_ = new QLineEdit;
    range_->setObjectName(QString::fromLatin1(debugger_names::breakpoint_range));
    range_->setFont(mono);
    range_->setPlaceholderText(QStringLiteral("4000-40FF"));
    bp->addWidget(range_, 1, 3);
    add_label(TextId::debugger_condition, 2, 0);
    condition_ = new QLineEdit;
    condition_->setObjectName(QString::fromLatin1(debugger_names::breakpoint_condition));
    condition_->setFont(mono);
    condition_->setPlaceholderText(QStringLiteral("A==0x41 && (HL)!=0"));
    bp->addWidget(condition_, 2, 1, 1, 3);
    add_label(TextId::debugger_hits, 3, 0);
    hits_ = new QSpinBox;
    hits_->setObjectName(QString::fromLatin1(debugger_names::breakpoint_hits));
    // The lower limit also sets the starting value: the spin box begins at 0 and is raised to 1,
    // which means a stop at the first hit.
    hits_->setRange(1, 1000000);
    bp->addWidget(hits_, 3, 1);
    auto* add = new QPushButton(shell_.text(TextId::debugger_add));
    add->setObjectName(QString::fromLatin1(debugger_names::breakpoint_add));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &DebuggerWindow::add_breakpoint);
    // Return in the range or the condition box adds the breakpoint, like the button.
    connect(range_, &QLineEdit::returnPressed, this, &DebuggerWindow::add_breakpoint);
    connect(condition_, &QLineEdit::returnPressed, this, &DebuggerWindow::add_breakpoint);
    bp->addWidget(add, 3, 2);
    auto* remove = new QPushButton(shell_.text(TextId::debugger_remove));
    remove->setObjectName(QString::fromLatin1(debugger_names::breakpoint_remove));
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, &DebuggerWindow::remove_breakpoint);
    bp->addWidget(remove, 3, 3);
    tabs->addTab(bp_page, shell_.text(TextId::debugger_breakpoints));

    // The listing: scrolls both ways from an address (PC when none is typed),
    // a check box a line for its execution breakpoint.
    auto* list_page = new QWidget;
    auto* lv = new QVBoxLayout(list_page);
    listing_address_ = new QLineEdit;
    listing_address_->setObjectName(QString::fromLatin1(debugger_names::listing_address));
    listing_address_->setFont(mono);
    listing_address_->setPlaceholderText(QStringLiteral("PC"));
    // An empty box drops the fixed address, and the listing follows PC again. Text that
    // parse_address refuses leaves the listing as it stands and shows the reason in the stop line.
    connect(listing_address_, &QLineEdit::returnPressed, this, [this] {
        const QString t = listing_address_->text().trimmed();
        if (t.isEmpty()) {
            listing_top_.reset();
        } else {
            std::string why;
            const std::optional<uint16_t> a = parse_address(to_utf8(t), engine_.symbols, mc_, why);
            if (!a) {
                stop_reason_->setText(from_utf8(why));
                return;
            }
            listing_top_ = *a;
        }
        refresh_listing();
    });
    lv->addWidget(listing_address_);
    listing_ = new QListWidget;
    listing_->setObjectName(QString::fromLatin1(debugger_names::listing));
    listing_->setFont(mono);
    connect(listing_, &QListWidget::itemChanged, this, &DebuggerWindow::listing_item_changed);
    // At the top or the bottom, the wheel or the arrows move the listing on.
    connect(listing_, &QListWidget::currentRowChanged, this, [this](int row) {
        // refresh_listing clears and refills this list, which moves the current row, so without
        // filling_ it would call itself from here. The row is -1 when the list has no current
        // line.
        if (filling_ || row < 0) return;
        if (row == 0 || row == listing_->count() - 1) {
            // The end row's address becomes the new centre: the listing is made again with 12
            // lines asked for before it and 40 after it, so there is more to move through on both
            // sides.
            listing_top_ = static_cast<uint16_t>(listing_->item(row)->data(Qt::UserRole).toInt());
            refresh_listing();
        }
    });
    lv->addWidget(listing_, 1);
    tabs->addTab(list_page, shell_.text(TextId::debugger_listing));

    // Memory: the bus or the video memory, following a register.
    auto* mem_page = new QWidget;
    auto* mv = new QVBoxLayout(mem_page);
    auto* mrow = new QHBoxLayout;
    memory_source_ = new QComboBox;
    memory_source_->setObjectName(QString::fromLatin1(debugger_names::memory_source));
    memory_source_->addItem(shell_.text(TextId::debugger_memory_view));
    memory_source_->addItem(shell_.text(TextId::debugger_video_memory));
    mrow->addWidget(memory_source_);
    mrow->addWidget(new QLabel(shell_.text(TextId::debugger_follow)));
    follow_ = new QComboBox;
    follow_->setObjectName(QString::fromLatin1(debugger_names::memory_follow));
    // follow_register uses the row as an index into its own list of values, so both must keep this
    // order. Row 0, the dash, means that no register is followed.
    for (const char* r : {"-", "PC", "SP", "HL", "DE", "BC", "IX", "IY"})
        follow_->addItem(QString::fromLatin1(r));
    mrow->addWidget(follow_);
    mrow->addStretch();
    mv->addLayout(mrow);
    // The model gets the question as a callback and so needs to know nothing of the shell. The
    // callback captures this, and the model is a child of the window, so it does not outlive it.
    memory_model_ = new DebuggerMemoryModel(
        mc_, [this] { return shell_.ask_confirmation(TextId::debugger_rom_write); }, this);
    // A byte edited in the table may be code or lie in the ROM area, so the ROM mark, the classic
    // dump and the listing are all brought up to date.
    connect(memory_model_, &DebuggerMemoryModel::byte_written, this, [this](uint16_t a) {
        note_rom_write(a, 1);
        refresh_memory_panel();
        refresh_listing();
    });
    memory_ = new QTableView;
    memory_->setObjectName(QString::fromLatin1(debugger_names::memory_view));
    memory_->setModel(memory_model_);
    memory_->setFont(mono);
    memory_->horizontalHeader()->setFont(mono);
    memory_->verticalHeader()->setFont(mono);
    memory_->verticalHeader()->setDefaultSectionSize(fm.height() + 2);
    memory_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    memory_->horizontalHeader()->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral("000")));
    for (int c = 0; c < DebuggerMemoryModel::byte_columns; ++c)
        memory_->setColumnWidth(c, fm.horizontalAdvance(QStringLiteral("000")));
    memory_->setColumnWidth(DebuggerMemoryModel::char_column,
                            fm.horizontalAdvance(QString(20, QChar('0'))));
    mv->addWidget(memory_, 1);
    // Row 1 is the video memory. The register is followed again because its address is cut to a
    // smaller range there, so the same value can lead to another row.
    connect(memory_source_, &QComboBox::currentIndexChanged, this, [this](int i) {
        memory_model_->set_source(i == 1 ? DebuggerMemoryModel::Source::video
                                         : DebuggerMemoryModel::Source::bus);
        follow_register();
    });
    connect(follow_, &QComboBox::currentIndexChanged, this, [this] { follow_register(); });
    tabs->addTab(mem_page, shell_.text(TextId::debugger_memory_view));

    // History: the last instructions, newest last; a double click steps
    // back to the line.
    auto* hist_page = new QWidget;
    auto* hv = new QVBoxLayout(hist_page);
    history_ = new QListWidget;
    history_->setObjectName(QString::fromLatin1(debugger_names::history));
    history_->setFont(mono);
    // The item's data is the number of instructions to go back, as refresh_history stored it.
    connect(history_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { step_back_to(item->data(Qt::UserRole).toInt()); });
    hv->addWidget(history_, 1);
    tabs->addTab(hist_page, shell_.text(TextId::debugger_history));
    return column;
}

// Places the controls at fixed positions, given in dialog units from the panel's corner, without
// layouts. Boxes made through line_edit are entered in edits_, and controls with a Control id get
// their texts later from set_texts where the language matters.
void DebuggerWindow::build_classic(QWidget* panel) {
    const DialogUnits du(font());
    panel->setFixedSize(du.x(window_width), du.y(window_height));
    const QFont mono = listing_font();

    auto group = [&](Control id, int x, int y, int w, int h) {
        auto* g = make_control<QGroupBox>(panel, du, id, x, y, w, h);
        // The group is a sibling of the controls drawn inside it, not their parent. It goes to the
        // bottom of the stack so that it neither covers them nor takes their mouse clicks.
        g->lower();
        return g;
    };
    auto label = [&](Control id, int x, int y, int w, int h = 8) {
        return make_control<QLabel>(panel, du, id, x, y, w, h);
    };
    // A label of fixed text, without a name.
    auto plain_label = [&](const QString& text, int x, int y, int w, int h = 8) {
        auto* l = make_plain_control<QLabel>(panel, du, x, y, w, h);
        l->setText(text);
        return l;
    };
    // The read-only boxes go into edits_ as well, because the refreshes write to them through
    // set_edit.
    auto line_edit = [&](Control id, int x, int y, int w, bool read_only = false) {
        auto* e = make_control<QLineEdit>(panel, du, id, x, y, w, 11);
        e->setFont(mono);
        e->setValidator(new UpperCaseValidator(e));
        e->setReadOnly(read_only);
        edits_[id] = e;
        return e;
    };
    auto button = [&](Control id, int x, int y, int w, int h, void (DebuggerWindow::*slot)()) {
        auto* b = make_control<QPushButton>(panel, du, id, x, y, w, h);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto list = [&](Control id, int x, int y, int w, int h) {
        auto* l = make_control<QListWidget>(panel, du, id, x, y, w, h);
        l->setFont(mono);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setUniformItemSizes(true);
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { copy_list(l); });
        return l;
    };

    // Registers.
    group(Control::registers_group, 5, 2, 330, 72);
    // Column is k % 4 and row k / 4. For k = 5 the table entry is order[5] = 7, placed in the
    // second column and row at x = 10 + 56 = 66 and y = 13 + 14 = 27.
    for (std::size_t k = 0; k < 12; ++k) {
        // PC SP IY IX / AF BC DE HL / A'F' B'C' D'E' H'L'
        static constexpr std::array<int, 12> order = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};
        const DebugRegisterInfo& info = debug_registers[static_cast<std::size_t>(order[k])];
        const int x = 10 + static_cast<int>(k % 4) * 56;
        const int y = 13 + static_cast<int>(k / 4) * 14;
        plain_label(QString::fromLatin1(info.label), x, y + 2, 19);
        line_edit(info.control, x + 20, y, 30);
    }
    // Three narrower boxes in one row, their labels at x = 10, 48 and 86.
    for (std::size_t k = 0; k < 3; ++k) { // I, R, IFF
        static constexpr std::array<int, 3> order = {4, 5, 14};
        const DebugRegisterInfo& info = debug_registers[static_cast<std::size_t>(order[k])];
        const int x = 10 + static_cast<int>(k) * 38;
        plain_label(QString::fromLatin1(info.label), x, 57, 14);
        line_edit(info.control, x + 15, 55, 18);
    }
    plain_label(QStringLiteral("Flags"), 238, 13, 24);
    // The legend has the same fixed-width font as the two boxes below it, and the indent stands in
    // for their inner margin, so that each letter comes over its flag.
    auto* legend = plain_label(QStringLiteral("SZxHxVNC"), 264, 13, 66);
    legend->setFont(mono);
    legend->setIndent(du.x(2));
    plain_label(QStringLiteral("F"), 238, 29, 20);
    line_edit(Control::flags, 262, 27, 56, true);
    plain_label(QStringLiteral("F'"), 238, 43, 20);
    line_edit(Control::flags_alt, 262, 41, 56, true);
    button(Control::confirm_change, 126, 55, 100, 13, &DebuggerWindow::confirm_registers);
    // Cancelling needs no code of its own: refresh_registers writes the processor's values over
    // whatever was typed.
    button(Control::cancel_change, 230, 55, 100, 13, &DebuggerWindow::refresh_registers);

    // Cycles and ports.
    auto* cycles = group(Control::cycles_group, 5, 76, 110, 52);
    cycles->setTitle(QStringLiteral("Cycles"));
    for (int k = 0; k < 3; ++k) {
        const LabelledEdit& c = cycle_edits[static_cast<std::size_t>(k)];
        plain_label(QString::fromLatin1(c.label), 10, 89 + k * 12, 50);
        line_edit(c.edit, 62, 88 + k * 12, 48, true)->setFrame(false);
    }
    group(Control::ports_group, 120, 76, 215, 52);
    ports_ = list(Control::ports, 125, 86, 205, 38);

    // Disassembly at PC, and execution.
    group(Control::pc_group, 5, 130, 205, 104);
    at_pc_ = list(Control::pc_listing, 10, 140, 195, 90);
    group(Control::execution_group, 213, 130, 122, 104);
    trace_box_ = make_control<QCheckBox>(panel, du, Control::trace, 218, 141, 60, 10);
    trace_box_->setText(QStringLiteral("Trace"));
    connect(trace_box_, &QCheckBox::toggled, this, &DebuggerWindow::toggle_trace);
    label(Control::breakpoint_label, 218, 155, 80);
    line_edit(Control::breakpoint, 218, 165, 28);
    disabled_box_ =
        make_control<QCheckBox>(panel, du, Control::breakpoint_disabled, 252, 166, 80, 10);
    button(Control::run_to_breakpoint, 218, 178, 112, 12, &DebuggerWindow::run_to_breakpoint);
    button(Control::next_step, 218, 191, 112, 12, &DebuggerWindow::next_step);
    button(Control::subroutine_jump, 218, 204, 112, 12, &DebuggerWindow::subroutine_jump);
    button(Control::stop, 218, 218, 112, 12, &DebuggerWindow::stop_run);

    // The new steps, the flags by click and the processor's state in words,
    // where the memory group was (it is beside the panel now).
    make_plain_control<QGroupBox>(panel, du, 5, 236, 330, 68)->lower();
    auto new_button = [&](const char* name, TextId text, int x, int y,
                          void (DebuggerWindow::*slot)()) {
        auto* b = make_plain_control<QPushButton>(panel, du, x, y, 104, 13);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(shell_.text(text));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    new_button(debugger_names::step_out, TextId::debugger_step_out, 10, 244,
               &DebuggerWindow::step_out);
    new_button(debugger_names::run_to_cursor, TextId::debugger_run_to_cursor, 118, 244,
               &DebuggerWindow::run_to_cursor);
    new_button(debugger_names::step_back, TextId::debugger_step_back, 226, 244,
               &DebuggerWindow::step_back_one);
    new_button(debugger_names::load_symbols, TextId::debugger_load_symbols, 10, 259,
               &DebuggerWindow::load_symbols);
    plain_label(QStringLiteral("F"), 120, 262, 8);
    static constexpr char flag_names[] = "SZ5H3VNC";
    // Runs from bit 7 on the left to bit 0 on the right: k = 0 is S, bit 7, at x = 130, and k = 7
    // is C, bit 0, at x = 305. flag_boxes_ is indexed by the bit, not by the place on the panel.
    for (int k = 0; k < 8; ++k) {
        auto* box = make_plain_control<QCheckBox>(panel, du, 130 + k * 25, 261, 24, 10);
        const int bit = 7 - k;
        box->setObjectName(QString::fromLatin1(debugger_names::flag_box) + QString::number(bit));
        box->setText(QString(QChar(flag_names[k])));
        // clicked comes from the user alone, whereas toggled would also fire when
        // refresh_registers calls setChecked, and toggle_flag would then run from inside the
        // refresh it starts.
        connect(box, &QCheckBox::clicked, this, [this, bit](bool on) { toggle_flag(bit, on); });
        flag_boxes_[static_cast<std::size_t>(bit)] = box;
    }
    cpu_state_ = make_plain_control<QLabel>(panel, du, 10, 276, 320, 10);
    cpu_state_->setObjectName(QString::fromLatin1(debugger_names::cpu_state));
    stop_reason_ = make_plain_control<QLabel>(panel, du, 10, 286, 320, 17);
    stop_reason_->setObjectName(QString::fromLatin1(debugger_names::stop_reason));
    stop_reason_->setWordWrap(true);
    stop_reason_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // EF9345.
    auto* ef = group(Control::ef_group, 5, 306, 330, 86);
    ef->setTitle(QStringLiteral("EF9345"));
    for (int k = 0; k < 8; ++k) {
        plain_label(QStringLiteral("R%1").arg(k), 10 + k * 40, 318, 12);
        line_edit(ef_register_edits[static_cast<std::size_t>(k)], 22 + k * 40, 316, 22, true);
    }
    // Status and Index, k = 5 and 6, have longer labels, so their boxes start 23 units in instead
    // of 17. Index, with four digits, is also wider: it starts at 286 + 23 = 309 and ends at 333,
    // within the group's right edge at 335.
    for (int k = 0; k < 7; ++k) {
        const LabelledEdit& e = ef_word_edits[static_cast<std::size_t>(k)];
        const int x = 10 + k * 46;
        plain_label(QString::fromLatin1(e.label), x, 332, k >= 5 ? 22 : 16);
        line_edit(e.edit, x + (k >= 5 ? 23 : 17), 330, k == 6 ? 24 : 20, true);
    }
    vram_ = list(Control::vram, 10, 344, 320, 44);

    label(Control::copy_hint, 5, 395, 330, 9);

    // These three have a fixed width that does not follow their text, unlike the lists of
    // build_views, so longer lines must be reachable by scrolling.
    for (QListWidget* l : {ports_, at_pc_, vram_})
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Finds each control by its object name and picks the setter by its type. It has to run after
// build; an id without a widget matches no branch and is passed over without a message.
void DebuggerWindow::set_texts() {
    setWindowTitle(shell_.text(TextId::debugger_title));
    auto set = [this](Control id, TextId text) {
        QWidget* w = findChild<QWidget*>(control_name(id));
        if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(shell_.text(text));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(shell_.text(text));
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(shell_.text(text));
    };
    // The size must be kept equal to the number of pairs. With a size too large the rest would be
    // pairs of zeros, with one too small the table does not compile.
    static constexpr std::array<std::pair<Control, TextId>, 22> texts = {{
        {Control::registers_group, TextId::debugger_registers},
        {Control::confirm_change, TextId::debugger_confirm_change},
        {Control::cancel_change, TextId::debugger_cancel_change},
        {Control::ports_group, TextId::debugger_ports},
        {Control::pc_group, TextId::debugger_disassembly_at_pc},
        {Control::execution_group, TextId::debugger_execution},
        {Control::breakpoint_label, TextId::debugger_breakpoint},
        {Control::stop, TextId::debugger_stop},
        {Control::breakpoint_disabled, TextId::debugger_disabled},
        {Control::run_to_breakpoint, TextId::debugger_run_to_breakpoint},
        {Control::next_step, TextId::debugger_next_step},
        {Control::subroutine_jump, TextId::debugger_subroutine_jump},
        {Control::memory_group, TextId::debugger_memory},
        {Control::dump_address_label, TextId::debugger_address},
        {Control::load_address_label, TextId::debugger_address},
        {Control::refresh, TextId::debugger_refresh},
        {Control::value_label, TextId::debugger_value},
        {Control::modify, TextId::debugger_modify},
        {Control::load_file, TextId::debugger_load_file},
        {Control::fill_byte_label, TextId::debugger_byte},
        {Control::load_4k, TextId::debugger_load_4k},
        {Control::copy_hint, TextId::debugger_copy_hint},
    }};
    for (const auto& [id, text] : texts) set(id, text);
}

// at() throws for an id that was not entered in edits_ while building, instead of adding an empty
// entry and returning a null pointer.
QLineEdit* DebuggerWindow::edit(Control id) const { return edits_.at(id); }

// Turns a box's text into a number. In the three address boxes the symbol table is asked first, so
// a symbol whose name could also be read as hexadecimal wins over the number.
uint16_t DebuggerWindow::read_edit(Control id, int digits) const {
    const std::string text = to_utf8(edit(id)->text());
    // The address boxes take a symbol's name too; anything else reads as
    // the box always has (its leading hexadecimal digits).
    const bool address_box =
        id == Control::breakpoint || id == Control::dump_address || id == Control::load_address;
    if (address_box) {
        const std::string name = to_utf8(edit(id)->text().trimmed());
        if (const std::optional<uint16_t> a = engine_.symbols.find(name)) return *a;
    }
    return read_hex_field(text, digits);
}

// Writes the text without touching shown_ or the font, so boxes filled this way take no part in
// the bold marking of changes.
void DebuggerWindow::set_edit(Control id, const std::string& text) {
    edit(id)->setText(from_utf8(text));
}

// Compares each new text with the one kept in shown_. If AF was shown as 0044 and is now 0045 it
// turns bold, and a second refresh without a change makes it plain again. On the first call shown_
// is empty, so nothing is marked. Text typed but not confirmed is overwritten.
void DebuggerWindow::refresh_registers() {
    // A register whose text changed since the last refresh is shown in bold.
    changed_.clear();
    auto show = [this](Control id, const std::string& text) {
        auto it = shown_.find(id);
        const bool changed = it != shown_.end() && it->second != text;
        if (changed) changed_.push_back(id);
        shown_[id] = text;
        QLineEdit* e = edit(id);
        QFont f = e->font();
        f.setBold(changed);
        e->setFont(f);
        e->setText(from_utf8(text));
    };
    for (const DebugRegisterInfo& info : debug_registers)
        show(info.control, register_text(mc_.cpu, info.reg));
    // The cast keeps the low byte of the pair, which is F: an AF of 1244 gives the flags of 44.
    show(Control::flags, flags_text(static_cast<uint8_t>(mc_.cpu.af)));
    show(Control::flags_alt, flags_text(static_cast<uint8_t>(mc_.cpu.af_alt)));
    for (int bit = 0; bit < 8; ++bit)
        if (QCheckBox* box = flag_boxes_[static_cast<std::size_t>(bit)])
            box->setChecked((mc_.cpu.af >> bit) & 1);
    refresh_cpu_state();
}

void DebuggerWindow::refresh_cpu_state() {
    if (!cpu_state_) return;
    const uint8_t iff = mc_.cpu.iff;
    // IM2 is tested first and so wins if both bits are set; with neither set the mode shown is 0.
    const int im = (iff & IFF_IM2) ? 2 : (iff & IFF_IM1) ? 1 : 0;
    QString mode = shell_.text(TextId::debugger_interrupt_mode);
    mode.replace(QStringLiteral("%s"), QString::number(im));
    cpu_state_->setText(
        shell_.text((iff & IFF_HALTED) ? TextId::debugger_halted : TextId::debugger_not_halted) +
        QStringLiteral(" - ") + mode + QStringLiteral(" - ") +
        shell_.text((iff & IFF_IFF1) ? TextId::debugger_interrupts_on
                                     : TextId::debugger_interrupts_off));
}

// Changes one bit in the low byte of AF and leaves A alone. Setting bit 6 uses the mask 0040 and
// makes 1200 into 1240; clearing it makes 1240 into 1200. The change takes effect at once, without
// "Confirm change".
void DebuggerWindow::toggle_flag(int bit, bool on) {
    const auto mask = static_cast<uint16_t>(1u << bit);
    mc_.cpu.af = static_cast<uint16_t>(on ? (mc_.cpu.af | mask) : (mc_.cpu.af & ~mask));
    refresh_registers();
    refresh_pc_listing();
}

// Copies the processor, the EF9345, the ports and the cycle counters into their boxes and changes
// nothing in the machine.
void DebuggerWindow::refresh_machine_panel() {
    refresh_registers();
    const Ef9345State& ef = mc_.ef;
    for (std::size_t k = 0; k < 8; ++k) set_edit(ef_register_edits[k], hex2(ef.R[k]));
    set_edit(Control::ef_tgs, hex2(ef.TGS));
    set_edit(Control::ef_mat, hex2(ef.MAT));
    set_edit(Control::ef_pat, hex2(ef.PAT));
    set_edit(Control::ef_dor, hex2(ef.DOR));
    set_edit(Control::ef_ror, hex2(ef.ROR));
    set_edit(Control::ef_status, hex2(ef.status));
    set_edit(Control::ef_index, hex4(ef_main_pointer_address(ef)));
    fill_listing(ports_, port_lines(mc_.m.port_latch), 3);
    set_edit(Control::irq_cycle, std::to_string(mc_.m.irq_cycle));
    set_edit(Control::line_cycle, std::to_string(mc_.m.line_cycle));
    set_edit(Control::line_number, std::to_string(mc_.m.line_number));
}

// Besides filling the list this renews dbg_.step_over_address, which subroutine_jump relies on. It
// has to run again whenever PC or the code there may have changed.
void DebuggerWindow::refresh_pc_listing() {
    dbg_.step_over_address = step_over_address(mc_);
    fill_listing(at_pc_, pc_listing(mc_), 8);
}

// Shows the stored address as four digits, so a symbol's name typed into the box is replaced by
// its address.
void DebuggerWindow::refresh_breakpoint_box() {
    set_edit(Control::breakpoint, hex4(mc_.settings.debug_breakpoint));
}

// The typed address must be stored first, because refresh_memory_panel fills the box from the
// settings and would otherwise put the old one back.
void DebuggerWindow::refresh_clicked() {
    mc_.settings.debug_dump_address = read_edit(Control::dump_address, 4);
    refresh_memory_panel();
}

// The settings are the source here: text typed into the address, load address or byte box and not
// stored yet is replaced. The value box shows the byte that memory holds at the dump address.
void DebuggerWindow::refresh_memory_panel() {
    const Settings& s = mc_.settings;
    set_edit(Control::dump_address, hex4(s.debug_dump_address));
    set_edit(Control::value, hex2(mc_.mem_read(s.debug_dump_address)));
    set_edit(Control::load_address, hex4(s.debug_load_address));
    set_edit(Control::fill_byte, hex2(s.debug_fill_byte));
    fill_listing(disassembly_, memory_disassembly(mc_, s.debug_dump_address), 8);
    fill_listing(dump_, memory_dump(mc_, s.debug_dump_address), 3);
    fill_listing(vram_, vram_lines(mc_.ef), 3);
    if (memory_model_) memory_model_->refresh();
}

// follow_register comes last, so that it scrolls the memory table after the model has been
// renewed.
void DebuggerWindow::refresh_views() {
    refresh_breakpoint_list();
    refresh_listing();
    refresh_history();
    if (memory_model_) memory_model_->refresh();
    follow_register();
}

// Builds the list anew from the engine. A breakpoint with id 3 for 4000 to 40FF that has been hit
// twice and stops at the fifth hit reads "3", its kind, "4000-40FF" and "[2/5]"; the symbol name,
// value and condition are added where there are any.
void DebuggerWindow::refresh_breakpoint_list() {
    filling_ = true;
    breakpoints_->clear();
    for (const Breakpoint& b : engine_.breakpoints()) {
        QString line = QStringLiteral("%1  %2").arg(b.id).arg(
            shell_.text(kind_texts[static_cast<std::size_t>(b.kind)]));
        // The two interrupt kinds have no address to show. Ports are written with two digits,
        // memory addresses with four.
        if (b.kind != BreakKind::frame_interrupt && b.kind != BreakKind::nmi) {
            const int digits =
                (b.kind == BreakKind::port_in || b.kind == BreakKind::port_out) ? 2 : 4;
            line += QStringLiteral(" %1").arg(b.first, digits, 16, QChar('0')).toUpper();
            if (b.last != b.first)
                line += QStringLiteral("-%1").arg(b.last, digits, 16, QChar('0')).toUpper();
            const std::string name = engine_.symbols.describe(b.first);
            if (!name.empty()) line += QStringLiteral(" <%1>").arg(from_utf8(name));
        }
        if (b.value) line += QStringLiteral(" = %1").arg(*b.value, 2, 16, QChar('0')).toUpper();
        if (b.condition) line += QStringLiteral("  if ") + from_utf8(b.condition->text());
        line += QStringLiteral("  [%1/%2]").arg(b.hits).arg(b.stop_at_hit);
        auto* item = new QListWidgetItem(line);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(b.enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, b.id);
        breakpoints_->addItem(item);
    }
    filling_ = false;
}

// Lists the code around listing_top_, or around PC when no address is set. filling_ covers the
// clear as well as the filling, since both send signals that would otherwise set breakpoints or
// move the listing.
void DebuggerWindow::refresh_listing() {
    if (!listing_) return;
    const uint16_t pc = mc_.cpu.pc;
    const uint16_t from = listing_top_.value_or(pc);
    const std::vector<ListingEntry> lines =
        listing_around(mc_, engine_.symbols, from, listing_before, listing_after);
    filling_ = true;
    listing_->clear();
    int current = -1;
    for (const ListingEntry& e : lines) {
        // A named address gets a line of its own above the instruction. It is enabled but has no
        // check box and cannot be selected; it carries the address all the same, for handlers that
        // read the row's data.
        if (const std::string* name = engine_.symbols.name_at(e.address)) {
            auto* label = new QListWidgetItem(from_utf8(*name + ":"));
            label->setFlags(Qt::ItemIsEnabled);
            label->setData(Qt::UserRole, e.address);
            listing_->addItem(label);
        }
        // A line is checked when an enabled execution breakpoint covers it, not just when one
        // starts there: a range 4000-40FF checks the line at 4010 too.
        bool has_break = false;
        for (const Breakpoint& b : engine_.breakpoints())
            has_break |= b.enabled && b.kind == BreakKind::execution && e.address >= b.first &&
                         e.address <= b.last;
        const bool at_pc = e.address == pc;
        auto* item = new QListWidgetItem((at_pc ? QStringLiteral("> ") : QStringLiteral("  ")) +
                                         from_utf8(expand_tabs(e.text, 8)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(has_break ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, e.address);
        if (at_pc) {
            item->setBackground(palette().highlight());
            item->setForeground(palette().highlightedText());
            // The item has not been added yet, so the present count is the row it is about to get.
            current = listing_->count();
        }
        listing_->addItem(item);
    }
    // PC's line is centred if it is in the listing. Otherwise row 12 is brought into view, near
    // the address asked for, as up to 12 instructions stand before it.
    if (current >= 0)
        listing_->scrollToItem(listing_->item(current), QAbstractItemView::PositionAtCenter);
    else if (listing_->count() > listing_before)
        listing_->scrollToItem(listing_->item(listing_before));
    filling_ = false;
}

void DebuggerWindow::listing_item_changed(QListWidgetItem* item) {
    if (filling_) return;
    // A click in a line's box sets or clears its execution breakpoint.
    const auto address = static_cast<uint16_t>(item->data(Qt::UserRole).toInt());
    if (item->checkState() == Qt::Checked) {
        // Kind, state and hit count are left at the defaults of Breakpoint; just the address is
        // given, as a range of one.
        Breakpoint b;
        b.first = b.last = address;
        engine_.add_breakpoint(b);
    } else {
        // The ids are collected first, because removing an entry while walking the engine's list
        // would upset the loop. Entries for exactly this address count; a range that merely covers
        // the line is left for the breakpoint list.
        std::vector<int> ids;
        for (const Breakpoint& b : engine_.breakpoints())
            if (b.kind == BreakKind::execution && b.first == address && b.last == address)
                ids.push_back(b.id);
        for (int id : ids) {
            // The entry of the breakpoint box is kept and switched off instead. Ticking "Disabled"
            // as well makes the next "Run to the breakpoint" run freely.
            if (id == box_breakpoint_) {
                disabled_box_->setChecked(true);
                engine_.breakpoint(id)->enabled = false;
                engine_.breakpoints_changed();
            } else {
                engine_.remove_breakpoint(id);
            }
        }
    }
    refresh_breakpoint_list();
    // refresh_listing deletes the items, and one of them is still sending the signal that led
    // here. The queued call waits until the list has finished with it, and is dropped if the
    // window goes first.
    QMetaObject::invokeMethod(
        this, [this] { refresh_listing(); }, Qt::QueuedConnection);
}

// Entry 0 of the engine's history is the newest. Counting k down from n to 1 puts the oldest line
// at the top and "-1" at the bottom, and k is stored as the number of steps that leads back to the
// line.
void DebuggerWindow::refresh_history() {
    if (!history_) return;
    // Without this the list could repaint for each of up to 500 added lines.
    history_->setUpdatesEnabled(false);
    history_->clear();
    const int n = std::min<int>(static_cast<int>(engine_.history_size()), history_lines_shown);
    for (int k = n; k >= 1; --k) {
        const Z80State& s = engine_.history_at(static_cast<std::size_t>(k - 1)).cpu;
        // The instruction as memory holds it now.
        std::string text = disassembly_line(mc_, s.pc).text;
        // Cuts off everything up to the first tab. When there is no tab, find returns npos and
        // adding 1 wraps to 0, so the whole text is kept; min holds the start within the text.
        text = text.substr(std::min(text.size(), text.find('\t') + 1));
        char buf[128];
        // snprintf cuts a line that is too long for the buffer and still closes it with a zero.
        std::snprintf(buf, sizeof buf, "-%-5d %04X  %-16s AF=%04X BC=%04X DE=%04X HL=%04X SP=%04X",
                      k, s.pc, text.c_str(), s.af, s.bc, s.de, s.hl, s.sp);
        auto* item = new QListWidgetItem(QString::fromLatin1(buf));
        item->setData(Qt::UserRole, k);
        history_->addItem(item);
    }
    if (history_->count() > 0) history_->scrollToBottom();
    history_->setUpdatesEnabled(true);
}

void DebuggerWindow::follow_register() {
    if (!memory_ || !follow_) return;
    const Z80State& s = mc_.cpu;
    // In the order of the rows of follow_. The first value is a filler for the dash, which returns
    // below before it can be used.
    const std::array<uint16_t, 8> values = {0, s.pc, s.sp, s.hl, s.de, s.bc, s.ix, s.iy};
    const int i = follow_->currentIndex();
    if (i <= 0) return;
    int address = values[static_cast<std::size_t>(i)];
    // Limits the address to 0000-3FFF for the video memory: an SP of C123 leads to 0123.
    if (memory_model_->source() == DebuggerMemoryModel::Source::video) address &= 0x3FFF;
    const QModelIndex at =
        memory_model_->index(memory_model_->row_of(static_cast<uint16_t>(address)),
                             address % DebuggerMemoryModel::byte_columns);
    memory_->scrollTo(at, QAbstractItemView::PositionAtCenter);
    memory_->setCurrentIndex(at);
}

// The common end of a step, a run, a stop and a step back: it states the reason and redraws
// everything from the machine. Without a stop, as after a step back, the reason is left empty and
// the old one disappears.
void DebuggerWindow::after_stop(const std::optional<DebugStop>& stop) {
    trace_.flush();
    listing_top_.reset(); // the listing follows PC again
    QString reason;
    if (stop && stop->cause == StopCause::breakpoint && stop->hit) {
        const DebugHit& h = *stop->hit;
        // A write of 41 to 4010 by breakpoint 3 gives "3 (", the kind, "4010 = 41, PC" with the
        // program counter, and ")". An execution hit leaves out the value and PC.
        QString what = QStringLiteral("%1 (%2 %3")
                           .arg(h.id)
                           .arg(shell_.text(kind_texts[static_cast<std::size_t>(h.kind)]),
                                QStringLiteral("%1").arg(h.address, 4, 16, QChar('0')).toUpper());
        if (h.kind != BreakKind::execution)
            what += QStringLiteral(" = %1, PC %2")
                        .arg(h.value, 2, 16, QChar('0'))
                        .arg(h.pc, 4, 16, QChar('0'))
                        .toUpper();
        what += QStringLiteral(")");
        reason = shell_.text(TextId::debugger_hit);
        reason.replace(QStringLiteral("%s"), what);
    } else if (stop) {
        reason = shell_.text(TextId::debugger_stopped_at);
        reason.replace(QStringLiteral("%s"),
                       QStringLiteral("%1").arg(mc_.cpu.pc, 4, 16, QChar('0')).toUpper());
    }
    if (trace_.capped())
        reason += QStringLiteral("\n") + shell_.text(TextId::debugger_trace_capped);
    if (stop_reason_) stop_reason_->setText(reason);
    // The panels first, then the emulated screen: it is drawn from the machine's present state
    // before the shell is asked to show it, so the picture matches the registers.
    refresh_machine_panel();
    refresh_pc_listing();
    refresh_views();
    refresh_screen(mc_);
    shell_.redraw_screen();
}

// Runs one instruction to its end here, without the timer. The timer is stopped first so that a
// run still under way does not carry on after the step.
void DebuggerWindow::single_step() {
    timer_.stop();
    after_stop(engine_.run(RunGoal::step_into, 1));
}

// Stores the box's address as a setting and moves the box's own breakpoint there. That entry is
// enabled in breakpoint mode alone, so the steps and a free run are not halted by it. The listing
// at PC is renewed too, which gives subroutine_jump a fresh step_over_address.
void DebuggerWindow::take_breakpoint(RunMode mode) {
    dbg_.run_mode = mode;
    mc_.settings.debug_breakpoint = read_edit(Control::breakpoint, 4);
    dbg_.stop_address = mc_.settings.debug_breakpoint;
    if (Breakpoint* box = engine_.breakpoint(box_breakpoint_)) {
        box->first = box->last = dbg_.stop_address;
        box->enabled = mode == RunMode::breakpoint;
        engine_.breakpoints_changed();
    }
    refresh_breakpoint_box();
    refresh_pc_listing();
}

// The engine gets its goal before the timer starts, as the ticks do no more than continue it. The
// old reason is cleared so that it does not stand there during the run.
void DebuggerWindow::start_run(RunGoal goal, uint16_t address, bool breakpoints) {
    engine_.start(goal, address, breakpoints);
    if (stop_reason_) stop_reason_->clear();
    timer_.start();
}

void DebuggerWindow::run_to_breakpoint() {
    take_breakpoint(disabled_box_->isChecked() ? RunMode::free : RunMode::breakpoint);
    // take_breakpoint may have moved the entry or switched it on or off, and the list must show it
    // before the run begins.
    refresh_breakpoint_list();
    start_run(RunGoal::run);
}

void DebuggerWindow::next_step() {
    take_breakpoint(RunMode::single_step);
    single_step();
}

void DebuggerWindow::subroutine_jump() {
    take_breakpoint(RunMode::step_over);
    // A negative address means there is nothing to step over at PC, so an ordinary single step is
    // taken.
    if (dbg_.step_over_address < 0) {
        single_step();
        return;
    }
    // To the address after the CALL, whatever breakpoint lies inside.
    dbg_.stop_address = static_cast<uint16_t>(dbg_.step_over_address);
    start_run(RunGoal::run_to, dbg_.stop_address, false);
}

// Does not call take_breakpoint, unlike the steps above: an address just typed into the box is not
// stored, and the box's entry stays on or off as it was.
void DebuggerWindow::step_out() { start_run(RunGoal::step_out); }

// Runs to the address of the current line of the listing, and does nothing when no line is
// current. Once the run stops, after_stop makes the listing follow PC again.
void DebuggerWindow::run_to_cursor() {
    QListWidgetItem* item = listing_ ? listing_->currentItem() : nullptr;
    if (!item) return;
    start_run(RunGoal::run_to, static_cast<uint16_t>(item->data(Qt::UserRole).toInt()));
}

void DebuggerWindow::step_back_one() { step_back_to(1); }

// The timer goes first, or the next tick would run the machine forward again from the restored
// state. A count of 1 is the button, a larger one a double click in the history.
void DebuggerWindow::step_back_to(int count) {
    timer_.stop();
    engine_.step_back(count);
    after_stop(std::nullopt);
}

// One slice of a run. advance returns nothing while the goal is not reached, and the timer keeps
// going; otherwise after_stop brings the whole window up to date.
void DebuggerWindow::run_tick() {
    const std::optional<DebugStop> stop = engine_.advance(debugger_tick_instructions);
    if (stop) {
        timer_.stop();
        after_stop(stop);
    }
    // While running just the PC box moves. set_edit leaves shown_ alone, so at the stop PC is
    // compared with its value from before the run and turns bold if it differs.
    set_edit(Control::reg_pc, hex4(mc_.cpu.pc));
}

void DebuggerWindow::stop_run() {
    timer_.stop();
    // Ends the engine's goal as well as the timer. The stop passed on below has no hit, so the
    // reason shown is the one that names PC.
    engine_.stop();
    // Every box shows the machine as it is now, so that "Confirm change"
    // never writes back values of before the run.
    after_stop(DebugStop{StopCause::stepped, std::nullopt});
}

// Reads the boxes in the order of debug_registers, each with its own number of digits, and hands
// the whole set to the free function of the same name. Boxes the user left alone are written back
// too, so they must show the present values at this moment.
void DebuggerWindow::confirm_registers() {
    std::array<uint16_t, debug_register_count> values{};
    for (std::size_t k = 0; k < debug_registers.size(); ++k)
        values[k] = read_edit(debug_registers[k].control, debug_registers[k].digits);
    ::confirm_registers(mc_.cpu, values);
    refresh_registers();
    refresh_pc_listing();
    refresh_listing();
}

// Sets the mark when the written range touches the ROM area and leaves it alone otherwise; a later
// write elsewhere does not clear it.
void DebuggerWindow::note_rom_write(uint16_t address, std::uintmax_t length) {
    if (load_reaches_rom(mc_, address, length)) shell_.session().rom_patched = true;
}

// Writes the byte and moves on to the next address, so that a row of bytes can be entered one
// after another. The write is noted before the address moves. After FFFF the cast wraps it to
// 0000.
void DebuggerWindow::modify() {
    Settings& s = mc_.settings;
    s.debug_dump_address = read_edit(Control::dump_address, 4);
    patch_byte(mc_, s.debug_dump_address, static_cast<uint8_t>(read_edit(Control::value, 2)));
    note_rom_write(s.debug_dump_address, 1);
    s.debug_dump_address = static_cast<uint16_t>(s.debug_dump_address + 1);
    refresh_memory_panel();
    refresh_listing();
}

void DebuggerWindow::load_binary() {
    // Stored before the file is chosen, so the typed address is kept even if the user cancels.
    mc_.settings.debug_load_address = read_edit(Control::load_address, 4);
    const std::optional<std::string> path = shell_.choose_file(FileKind::Binary);
    if (!path) return;
    // A file that reaches the ROM area asks first.
    std::error_code ec;
    // The size serves to tell whether the file reaches the ROM. A folder or a path that does not
    // exist counts as 0, and the error code form keeps file_size from throwing.
    const std::uintmax_t size =
        std::filesystem::is_regular_file(*path, ec) ? std::filesystem::file_size(*path, ec) : 0;
    const uint16_t at = mc_.settings.debug_load_address;
    if (!ec && load_reaches_rom(mc_, at, size) &&
        !shell_.ask_confirmation(TextId::debugger_load_over_rom))
        return;
    // The ROM mark is set after a load that worked, not for one that failed.
    if (load_binary_file(mc_, *path, at)) note_rom_write(at, size);
}

// Both boxes are stored as settings and the fill works from those; the cast keeps the low byte of
// what was typed.
void DebuggerWindow::load_4k() {
    mc_.settings.debug_load_address = read_edit(Control::load_address, 4);
    mc_.settings.debug_fill_byte = static_cast<uint8_t>(read_edit(Control::fill_byte, 2));
    fill_4k(mc_, mc_.settings.debug_load_address, mc_.settings.debug_fill_byte);
}

// Builds the whole breakpoint first and adds it at the end. If the range or the condition is
// refused, the reason is shown and the engine's list, like the typed text, stays as it was.
void DebuggerWindow::add_breakpoint() {
    static constexpr std::array<BreakKind, 8> kinds = {
        BreakKind::execution,       BreakKind::memory_read, BreakKind::memory_write,
        BreakKind::memory_access,   BreakKind::port_in,     BreakKind::port_out,
        BreakKind::frame_interrupt, BreakKind::nmi};
    Breakpoint b;
    // A box without a chosen row gives -1, which is raised to 0 and so means execution.
    b.kind = kinds[static_cast<std::size_t>(std::max(0, kind_->currentIndex()))];
    b.stop_at_hit = hits_->value();
    std::string why;
    auto refuse = [&](const std::string& text) {
        QString t = shell_.text(TextId::debugger_entry_error);
        t.replace(QStringLiteral("%s"), from_utf8(text));
        stop_reason_->setText(t);
    };
    if (b.kind != BreakKind::frame_interrupt && b.kind != BreakKind::nmi) {
        const std::string text = to_utf8(range_->text().trimmed());
        // The search starts at the second character, so a leading minus does not split the text.
        // "4000-40FF" is split at 4 into "4000" and "40FF".
        const std::size_t dash = text.find('-', 1);
        std::optional<uint16_t> first, last;
        if (dash != std::string::npos) {
            first = parse_address(text.substr(0, dash), engine_.symbols, mc_, why);
            last = parse_address(text.substr(dash + 1), engine_.symbols, mc_, why);
        }
        // If there is no dash, or one half is no address, the whole text is tried as a single one.
        // This lets a symbol with a dash in its name be used, and it makes why tell about the full
        // text.
        if (!first || !last) first = last = parse_address(text, engine_.symbols, mc_, why);
        if (!first) return refuse(why);
        b.first = *first;
        b.last = *last;
    }
    const std::string cond = to_utf8(condition_->text().trimmed());
    // An empty box leaves the condition unset. Otherwise it is parsed now with the present
    // symbols, and a condition that does not parse stops the breakpoint from being added.
    if (!cond.empty()) {
        b.condition = Expression::parse(cond, engine_.symbols, why);
        if (!b.condition) return refuse(why);
    }
    engine_.add_breakpoint(std::move(b));
    stop_reason_->clear();
    refresh_breakpoint_list();
    refresh_listing();
}

void DebuggerWindow::remove_breakpoint() {
    QListWidgetItem* item = breakpoints_->currentItem();
    if (!item) return;
    const int id = item->data(Qt::UserRole).toInt();
    if (id == box_breakpoint_) return; // the box's entry stays: "Disabled" turns it off
    engine_.remove_breakpoint(id);
    refresh_breakpoint_list();
    refresh_listing();
}

// Reads a file into the engine's symbols and reports in the stop line either how many were read or
// why it was refused. The views are redrawn in both cases, since the names appear in the listing
// and the breakpoint list.
void DebuggerWindow::load_symbols() {
    const std::optional<std::string> path = shell_.choose_file(FileKind::Binary);
    if (!path) return;
    std::vector<uint8_t> bytes;
    const InputStatus st = read_input_file(*path, symbol_file_limit, bytes);
    QString message;
    if (st != InputStatus::ok) {
        message = shell_.text(TextId::debugger_symbols_refused);
        message.replace(QStringLiteral("%s"), from_utf8(input_status_text(st)));
    } else {
        // The view points into bytes and copies nothing, so bytes must stay unchanged until the
        // call returns.
        const SymbolFileResult r = read_symbols(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            engine_.symbols);
        message = shell_.text(r.error.empty() ? TextId::debugger_symbols_read
                                              : TextId::debugger_symbols_refused);
        message.replace(QStringLiteral("%s"),
                        r.error.empty() ? QString::number(r.symbols) : from_utf8(r.error));
    }
    stop_reason_->setText(message);
    refresh_views();
}

// The machine lets go of the writer before it is closed, so it cannot write to a closed trace.
// With no trace running the tracer is left as it is, which allows toggle_trace to call this every
// time.
void DebuggerWindow::stop_trace() {
    if (mc_.tracer == &trace_) mc_.tracer = nullptr;
    trace_.close();
}

// Ends the old trace in either case, then opens a new one in the session's folder, or in the
// current directory when that is empty. The machine gets the writer after the file has been
// opened.
void DebuggerWindow::toggle_trace(bool on) {
    stop_trace();
    if (!on) return;
    const std::filesystem::path& folder = shell_.session().folder;
    const std::filesystem::path dir = folder.empty() ? std::filesystem::current_path() : folder;
    if (trace_.open(dir / trace_file_name)) {
        mc_.tracer = &trace_;
    } else {
        // Unticking the box would send toggled and call this method again; the blocker holds that
        // signal back until it goes out of scope.
        const QSignalBlocker block(trace_box_);
        trace_box_->setChecked(false);
    }
}

// Asks first, because a double click anywhere in one of these lists leads here, and copying
// replaces what the clipboard holds.
void DebuggerWindow::copy_list(QListWidget* list) {
    if (!shell_.ask_confirmation(TextId::copy_selection)) return;
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr) {
        shell_.show_message(QStringLiteral("OpenClipboard failed"), QStringLiteral("Error"));
        return;
    }
    clipboard->setText(from_utf8(clipboard_text(selected_lines(list))));
}

void DebuggerWindow::keyPressEvent(QKeyEvent* event) {
    // The keys programmers expect, while the debugger has the focus (its
    // boxes and lists leave these keys to it).
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    // close() runs closeEvent, which puts everything away, so nothing more is done here.
    case Qt::Key_Escape: close(); return;
    case Qt::Key_F5: run_to_breakpoint(); return;
    case Qt::Key_F10: subroutine_jump(); return;
    case Qt::Key_F11:
        if (shift)
            step_out();
        else
            next_step();
        return;
    case Qt::Key_T:
        // With Ctrl the trace box is toggled, and its signal starts or ends the trace, just as a
        // click does. A plain T goes on to the base class.
        if (event->modifiers() & Qt::ControlModifier) {
            trace_box_->toggle();
            return;
        }
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

// The numbers are stored as text, in the order in which build reads them.
void DebuggerWindow::save_geometry() {
    const QRect g = geometry();
    shell_.session().options.set_list(geometry_key,
                                      {std::to_string(g.x()), std::to_string(g.y()),
                                       std::to_string(g.width()), std::to_string(g.height())});
}

// Puts the machine back as the window found it. closed_ lets this happen once, even if a second
// close event arrives. The timer stops before the engine is detached, so no tick can run in
// between.
void DebuggerWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        timer_.stop();
        engine_.attach(false);
        stop_trace();
        save_geometry();
        Settings& s = mc_.settings;
        // Takes over what stands in the boxes even if it was typed without a refresh, so the next
        // window opens with it.
        s.debug_dump_address = read_edit(Control::dump_address, 4);
        s.debug_load_address = read_edit(Control::load_address, 4);
        s.debug_fill_byte = static_cast<uint8_t>(read_edit(Control::fill_byte, 2));
        shell_.session().debugger_open = false;
        shell_.set_pause(dbg_.saved_pause);
        // Comes after the settings and the pause state are back in place, so the shell hears of
        // the close when they are final.
        shell_.tool_window_closed(ToolWindow::debugger);
    }
    event->accept();
}
