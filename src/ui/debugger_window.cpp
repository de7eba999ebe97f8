#include "ui/debugger_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <filesystem>

#include "ui/tool_widgets.h"

namespace {

constexpr int window_width = 340;
constexpr int window_height = 445;

std::string hex2(unsigned v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFFu);
    return buf;
}

std::string hex4(unsigned v) {
    char buf[6];
    std::snprintf(buf, sizeof buf, "%04x", v & 0xFFFFu);
    return buf;
}

} // namespace

DebuggerWindow::DebuggerWindow(Shell& shell)
    : QWidget(nullptr, Qt::Window), shell_(shell), mc_(shell.machine()),
      trace_(shell.machine().last_traced_pc) {
    setAttribute(Qt::WA_DeleteOnClose);
    dbg_.saved_pause = shell_.paused();
    shell_.set_pause(1);
    mc_.debugger_open = true;
    build();
    set_texts();
    refresh_machine_panel();
    refresh_pc_listing();
    refresh_breakpoint_box();
    refresh_memory_panel();
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &DebuggerWindow::run_tick);
}

DebuggerWindow::~DebuggerWindow() {
    // Deleted without being closed: the machine must not keep a pointer to
    // the writer that goes now. (After a close the machine may be gone.)
    if (!closed_ && mc_.tracer == &trace_) mc_.tracer = nullptr;
}

void DebuggerWindow::build() {
    const DialogUnits du(font());
    setFixedSize(du.x(window_width), du.y(window_height));
    const QFont mono = listing_font();

    auto group = [&](int id, int x, int y, int w, int h) {
        auto* g = make_control<QGroupBox>(this, du, id, x, y, w, h);
        g->lower();
        return g;
    };
    auto label = [&](int id, const QString& text, int x, int y, int w, int h = 8) {
        auto* l = make_control<QLabel>(this, du, id, x, y, w, h);
        l->setText(text);
        return l;
    };
    auto line_edit = [&](int id, int x, int y, int w, bool read_only = false) {
        auto* e = make_control<QLineEdit>(this, du, id, x, y, w, 11);
        e->setFont(mono);
        e->setValidator(new UpperCaseValidator(e));
        e->setReadOnly(read_only);
        edits_[static_cast<std::size_t>(id)] = e;
        return e;
    };
    auto button = [&](int id, int x, int y, int w, int h, void (DebuggerWindow::*slot)()) {
        auto* b = make_control<QPushButton>(this, du, id, x, y, w, h);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto list = [&](int id, int x, int y, int w, int h) {
        auto* l = make_control<QListWidget>(this, du, id, x, y, w, h);
        l->setFont(mono);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setUniformItemSizes(true);
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { copy_list(l); });
        return l;
    };

    // Registers.
    group(910, 5, 2, 330, 72);
    for (std::size_t k = 0; k < 12; ++k) {
        // PC SP IY IX / AF BC DE HL / A'F' B'C' D'E' H'L'
        static constexpr std::array<int, 12> order = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};
        const DebugRegisterInfo& info = debug_registers[static_cast<std::size_t>(order[k])];
        const int x = 10 + static_cast<int>(k % 4) * 56;
        const int y = 13 + static_cast<int>(k / 4) * 14;
        label(0, QString::fromLatin1(info.label), x, y + 2, 19);
        line_edit(info.control, x + 20, y, 30);
    }
    for (std::size_t k = 0; k < 3; ++k) { // I, R, IFF
        static constexpr std::array<int, 3> order = {4, 5, 14};
        const DebugRegisterInfo& info = debug_registers[static_cast<std::size_t>(order[k])];
        const int x = 10 + static_cast<int>(k) * 38;
        label(0, QString::fromLatin1(info.label), x, 57, 14);
        line_edit(info.control, x + 15, 55, 18);
    }
    label(0, QStringLiteral("Flags"), 238, 13, 24);
    auto* legend = label(0, QStringLiteral("SZxHxVNC"), 264, 13, 66);
    legend->setFont(mono);
    legend->setIndent(du.x(2));
    label(0, QStringLiteral("F"), 238, 29, 20);
    line_edit(926, 262, 27, 56, true);
    label(0, QStringLiteral("F'"), 238, 43, 20);
    line_edit(927, 262, 41, 56, true);
    button(928, 126, 55, 100, 13, &DebuggerWindow::confirm_registers);
    button(929, 230, 55, 100, 13, &DebuggerWindow::refresh_registers);

    // Cycles and ports.
    auto* cycles = group(990, 5, 76, 110, 52);
    cycles->setTitle(QStringLiteral("Cycles"));
    static constexpr std::array<const char*, 3> cycle_labels = {"IRQ cycle", "Line cycle",
                                                                "Line number"};
    for (int k = 0; k < 3; ++k) {
        label(0, QString::fromLatin1(cycle_labels[static_cast<std::size_t>(k)]), 10, 89 + k * 12,
              50);
        line_edit(991 + k, 62, 88 + k * 12, 48, true)->setFrame(false);
    }
    group(960, 120, 76, 215, 52);
    ports_ = list(961, 125, 86, 205, 38);

    // Disassembly at PC, and execution.
    group(970, 5, 130, 175, 104);
    at_pc_ = list(971, 10, 140, 165, 90);
    group(930, 185, 130, 150, 104);
    trace_box_ = make_control<QCheckBox>(this, du, 995, 192, 141, 60, 10);
    trace_box_->setText(QStringLiteral("Trace"));
    connect(trace_box_, &QCheckBox::toggled, this, &DebuggerWindow::toggle_trace);
    label(931, QString(), 192, 157, 50);
    line_edit(932, 244, 155, 28);
    disabled_box_ = make_control<QCheckBox>(this, du, 935, 276, 156, 56, 10);
    button(936, 192, 171, 136, 13, &DebuggerWindow::run_to_breakpoint);
    button(937, 192, 186, 136, 13, &DebuggerWindow::next_step);
    button(938, 192, 201, 136, 13, &DebuggerWindow::subroutine_jump);
    button(934, 192, 217, 136, 13, &DebuggerWindow::stop_run);

    // Disassembly, dump, patch.
    group(940, 5, 236, 330, 108);
    disassembly_ = list(941, 10, 246, 128, 62);
    dump_ = list(942, 142, 246, 188, 62);
    label(943, QString(), 10, 314, 30);
    line_edit(944, 42, 312, 28);
    button(945, 74, 311, 80, 13, &DebuggerWindow::refresh_clicked);
    label(946, QString(), 172, 314, 30);
    line_edit(947, 204, 312, 18);
    button(948, 226, 311, 104, 13, &DebuggerWindow::modify);
    label(949, QString(), 10, 329, 30);
    line_edit(950, 42, 327, 28);
    button(951, 74, 326, 80, 13, &DebuggerWindow::load_binary);
    label(952, QString(), 172, 329, 30);
    line_edit(953, 204, 327, 18);
    button(954, 226, 326, 104, 13, &DebuggerWindow::load_4k);

    // EF9345.
    auto* ef = group(958, 5, 346, 330, 86);
    ef->setTitle(QStringLiteral("EF9345"));
    for (int k = 0; k < 8; ++k) {
        label(0, QStringLiteral("R%1").arg(k), 10 + k * 40, 358, 12);
        line_edit(980 + k, 22 + k * 40, 356, 22, true);
    }
    static constexpr std::array<const char*, 7> ef_labels = {"TGS", "MAT",    "PAT",  "DOR",
                                                             "ROR", "Status", "Index"};
    for (int k = 0; k < 7; ++k) {
        const int x = 10 + k * 46;
        label(0, QString::fromLatin1(ef_labels[static_cast<std::size_t>(k)]), x, 372,
              k >= 5 ? 22 : 16);
        line_edit(900 + k, x + (k >= 5 ? 23 : 17), 370, k == 6 ? 24 : 20, true);
    }
    vram_ = list(959, 10, 384, 320, 44);

    label(956, QString(), 5, 435, 330, 9);

    for (QListWidget* l : {ports_, at_pc_, disassembly_, dump_, vram_})
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void DebuggerWindow::set_texts() {
    setWindowTitle(shell_.text(90));
    auto set = [this](int id, int text) {
        QWidget* w = findChild<QWidget*>(control_name(id));
        if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(shell_.text(text));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(shell_.text(text));
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(shell_.text(text));
    };
    static constexpr std::array<std::pair<int, int>, 22> texts = {{
        {910, 91},  {928, 92},  {929, 93},  {960, 94},  {970, 95},  {930, 96},
        {931, 97},  {934, 98},  {935, 99},  {936, 100}, {937, 101}, {938, 102},
        {940, 103}, {943, 104}, {949, 104}, {945, 105}, {946, 106}, {948, 107},
        {951, 108}, {952, 109}, {954, 110}, {956, 111},
    }};
    for (const auto& [id, text] : texts) set(id, text);
}

QLineEdit* DebuggerWindow::edit(int id) const { return edits_[static_cast<std::size_t>(id)]; }

uint16_t DebuggerWindow::read_edit(int id, int digits) const {
    return read_hex_field(to_utf8(edit(id)->text()), digits);
}

void DebuggerWindow::set_edit(int id, const std::string& text) {
    edit(id)->setText(from_utf8(text));
}

void DebuggerWindow::refresh_registers() {
    for (const DebugRegisterInfo& info : debug_registers)
        set_edit(info.control, register_text(mc_.cpu, info.reg));
    set_edit(926, flags_text(static_cast<uint8_t>(mc_.cpu.af)));
    set_edit(927, flags_text(static_cast<uint8_t>(mc_.cpu.af_alt)));
}

void DebuggerWindow::refresh_machine_panel() {
    refresh_registers();
    const Ef9345State& ef = mc_.ef;
    for (int k = 0; k < 8; ++k) set_edit(980 + k, hex2(ef.R[static_cast<std::size_t>(k)]));
    set_edit(900, hex2(ef.TGS));
    set_edit(901, hex2(ef.MAT));
    set_edit(902, hex2(ef.PAT));
    set_edit(903, hex2(ef.DOR));
    set_edit(904, hex2(ef.ROR));
    set_edit(905, hex2(ef.status));
    set_edit(906, hex4(ef_main_pointer_address(ef)));
    fill_listing(ports_, port_lines(mc_.m.port_latch), 3);
    set_edit(991, std::to_string(mc_.m.irq_cycle));
    set_edit(992, std::to_string(mc_.m.line_cycle));
    set_edit(993, std::to_string(mc_.m.line_number));
}

void DebuggerWindow::refresh_pc_listing() {
    dbg_.step_over_address = step_over_address(mc_);
    fill_listing(at_pc_, pc_listing(mc_), 8);
}

void DebuggerWindow::refresh_breakpoint_box() {
    set_edit(932, hex4(mc_.settings.debug_breakpoint));
}

void DebuggerWindow::refresh_clicked() {
    mc_.settings.debug_dump_address = read_edit(944, 4);
    refresh_memory_panel();
}

void DebuggerWindow::refresh_memory_panel() {
    const Settings& s = mc_.settings;
    set_edit(944, hex4(s.debug_dump_address));
    set_edit(947, hex2(mc_.mem_read(s.debug_dump_address)));
    set_edit(950, hex4(s.debug_load_address));
    set_edit(953, hex2(s.debug_fill_byte));
    fill_listing(disassembly_, memory_disassembly(mc_, s.debug_dump_address), 8);
    fill_listing(dump_, memory_dump(mc_, s.debug_dump_address), 3);
    fill_listing(vram_, vram_lines(mc_.ef), 3);
}

void DebuggerWindow::single_step() {
    timer_.stop();
    debugger_step(mc_);
    refresh_machine_panel();
    refresh_pc_listing();
    refresh_screen(mc_);
    shell_.redraw_screen();
}

void DebuggerWindow::take_breakpoint(int mode) {
    dbg_.run_mode = mode;
    mc_.settings.debug_breakpoint = read_edit(932, 4);
    dbg_.stop_address = mc_.settings.debug_breakpoint;
    refresh_breakpoint_box();
    refresh_pc_listing();
}

void DebuggerWindow::run_to_breakpoint() {
    take_breakpoint(disabled_box_->isChecked() ? run_free : run_breakpoint);
    timer_.start();
}

void DebuggerWindow::next_step() {
    take_breakpoint(run_single_step);
    single_step();
}

void DebuggerWindow::subroutine_jump() {
    take_breakpoint(run_step_over);
    if (dbg_.step_over_address < 0) {
        single_step();
        return;
    }
    dbg_.stop_address = static_cast<uint16_t>(dbg_.step_over_address);
    timer_.start();
}

void DebuggerWindow::run_tick() {
    if (debugger_run_tick(mc_, dbg_)) {
        timer_.stop();
        refresh_pc_listing();
        refresh_machine_panel();
    }
    set_edit(911, hex4(mc_.cpu.pc));
}

void DebuggerWindow::stop_run() {
    timer_.stop();
    refresh_pc_listing();
}

void DebuggerWindow::confirm_registers() {
    for (const DebugRegisterInfo& info : debug_registers)
        set_register(mc_.cpu, info.reg, read_edit(info.control, info.digits));
    refresh_registers();
    refresh_pc_listing();
}

void DebuggerWindow::modify() {
    Settings& s = mc_.settings;
    s.debug_dump_address = read_edit(944, 4);
    patch_byte(mc_, s.debug_dump_address, static_cast<uint8_t>(read_edit(947, 2)));
    s.debug_dump_address = static_cast<uint16_t>(s.debug_dump_address + 1);
    refresh_memory_panel();
}

void DebuggerWindow::load_binary() {
    mc_.settings.debug_load_address = read_edit(950, 4);
    const std::optional<std::string> path = shell_.choose_file(FileKind::Binary);
    if (path) load_binary_file(mc_, *path, mc_.settings.debug_load_address);
}

void DebuggerWindow::load_4k() {
    mc_.settings.debug_load_address = read_edit(950, 4);
    mc_.settings.debug_fill_byte = static_cast<uint8_t>(read_edit(953, 2));
    fill_4k(mc_, mc_.settings.debug_load_address, mc_.settings.debug_fill_byte);
}

void DebuggerWindow::stop_trace() {
    if (mc_.tracer == &trace_) mc_.tracer = nullptr;
    trace_.close();
}

void DebuggerWindow::toggle_trace(bool on) {
    stop_trace();
    if (!on) return;
    const std::filesystem::path dir = mc_.current_directory.empty()
                                          ? std::filesystem::current_path()
                                          : std::filesystem::path(mc_.current_directory);
    if (trace_.open(dir / trace_file_name)) {
        mc_.tracer = &trace_;
    } else {
        const QSignalBlocker block(trace_box_);
        trace_box_->setChecked(false);
    }
}

void DebuggerWindow::copy_list(QListWidget* list) {
    if (shell_.ask_confirmation(TextId::copy_selection) != 1) return;
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr) {
        shell_.show_message(QStringLiteral("OpenClipboard failed"), QStringLiteral("Error"));
        return;
    }
    clipboard->setText(from_utf8(clipboard_text(selected_lines(list))));
}

void DebuggerWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        timer_.stop();
        stop_trace();
        Settings& s = mc_.settings;
        s.debug_dump_address = read_edit(944, 4);
        s.debug_load_address = read_edit(950, 4);
        s.debug_fill_byte = static_cast<uint8_t>(read_edit(953, 2));
        mc_.debugger_open = false;
        shell_.set_pause(dbg_.saved_pause);
        shell_.tool_window_closed(ToolWindow::debugger);
    }
    event->accept();
}
