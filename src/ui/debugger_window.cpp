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

#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "ui/tool_widgets.h"

namespace {

constexpr int window_width = 340;
constexpr int window_height = 445;

using Control = DebuggerControl;

// The EF9345's registers R0-R7, and its registers in words with their labels.
constexpr std::array<Control, 8> ef_register_edits = {
    Control::ef_r0, Control::ef_r1, Control::ef_r2, Control::ef_r3,
    Control::ef_r4, Control::ef_r5, Control::ef_r6, Control::ef_r7,
};
struct LabelledEdit {
    const char* label;
    Control edit;
};
constexpr std::array<LabelledEdit, 7> ef_word_edits = {{
    {"TGS", Control::ef_tgs},
    {"MAT", Control::ef_mat},
    {"PAT", Control::ef_pat},
    {"DOR", Control::ef_dor},
    {"ROR", Control::ef_ror},
    {"Status", Control::ef_status},
    {"Index", Control::ef_index},
}};
constexpr std::array<LabelledEdit, 3> cycle_edits = {{
    {"IRQ cycle", Control::irq_cycle},
    {"Line cycle", Control::line_cycle},
    {"Line number", Control::line_number},
}};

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
      trace_(shell.session().last_traced_pc) {
    setAttribute(Qt::WA_DeleteOnClose);
    dbg_.saved_pause = shell_.paused();
    shell_.set_pause(true);
    shell_.session().debugger_open = true;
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

    auto group = [&](Control id, int x, int y, int w, int h) {
        auto* g = make_control<QGroupBox>(this, du, id, x, y, w, h);
        g->lower();
        return g;
    };
    auto label = [&](Control id, int x, int y, int w, int h = 8) {
        return make_control<QLabel>(this, du, id, x, y, w, h);
    };
    // A label of fixed text, without a name.
    auto plain_label = [&](const QString& text, int x, int y, int w, int h = 8) {
        auto* l = make_plain_control<QLabel>(this, du, x, y, w, h);
        l->setText(text);
        return l;
    };
    auto line_edit = [&](Control id, int x, int y, int w, bool read_only = false) {
        auto* e = make_control<QLineEdit>(this, du, id, x, y, w, 11);
        e->setFont(mono);
        e->setValidator(new UpperCaseValidator(e));
        e->setReadOnly(read_only);
        edits_[id] = e;
        return e;
    };
    auto button = [&](Control id, int x, int y, int w, int h, void (DebuggerWindow::*slot)()) {
        auto* b = make_control<QPushButton>(this, du, id, x, y, w, h);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto list = [&](Control id, int x, int y, int w, int h) {
        auto* l = make_control<QListWidget>(this, du, id, x, y, w, h);
        l->setFont(mono);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setUniformItemSizes(true);
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { copy_list(l); });
        return l;
    };

    // Registers.
    group(Control::registers_group, 5, 2, 330, 72);
    for (std::size_t k = 0; k < 12; ++k) {
        // PC SP IY IX / AF BC DE HL / A'F' B'C' D'E' H'L'
        static constexpr std::array<int, 12> order = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};
        const DebugRegisterInfo& info = debug_registers[static_cast<std::size_t>(order[k])];
        const int x = 10 + static_cast<int>(k % 4) * 56;
        const int y = 13 + static_cast<int>(k / 4) * 14;
        plain_label(QString::fromLatin1(info.label), x, y + 2, 19);
        line_edit(info.control, x + 20, y, 30);
    }
    for (std::size_t k = 0; k < 3; ++k) { // I, R, IFF
        static constexpr std::array<int, 3> order = {4, 5, 14};
        const DebugRegisterInfo& info = debug_registers[static_cast<std::size_t>(order[k])];
        const int x = 10 + static_cast<int>(k) * 38;
        plain_label(QString::fromLatin1(info.label), x, 57, 14);
        line_edit(info.control, x + 15, 55, 18);
    }
    plain_label(QStringLiteral("Flags"), 238, 13, 24);
    auto* legend = plain_label(QStringLiteral("SZxHxVNC"), 264, 13, 66);
    legend->setFont(mono);
    legend->setIndent(du.x(2));
    plain_label(QStringLiteral("F"), 238, 29, 20);
    line_edit(Control::flags, 262, 27, 56, true);
    plain_label(QStringLiteral("F'"), 238, 43, 20);
    line_edit(Control::flags_alt, 262, 41, 56, true);
    button(Control::confirm_change, 126, 55, 100, 13, &DebuggerWindow::confirm_registers);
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
    group(Control::pc_group, 5, 130, 175, 104);
    at_pc_ = list(Control::pc_listing, 10, 140, 165, 90);
    group(Control::execution_group, 185, 130, 150, 104);
    trace_box_ = make_control<QCheckBox>(this, du, Control::trace, 192, 141, 60, 10);
    trace_box_->setText(QStringLiteral("Trace"));
    connect(trace_box_, &QCheckBox::toggled, this, &DebuggerWindow::toggle_trace);
    label(Control::breakpoint_label, 192, 157, 50);
    line_edit(Control::breakpoint, 244, 155, 28);
    disabled_box_ =
        make_control<QCheckBox>(this, du, Control::breakpoint_disabled, 276, 156, 56, 10);
    button(Control::run_to_breakpoint, 192, 171, 136, 13, &DebuggerWindow::run_to_breakpoint);
    button(Control::next_step, 192, 186, 136, 13, &DebuggerWindow::next_step);
    button(Control::subroutine_jump, 192, 201, 136, 13, &DebuggerWindow::subroutine_jump);
    button(Control::stop, 192, 217, 136, 13, &DebuggerWindow::stop_run);

    // Disassembly, dump, patch.
    group(Control::memory_group, 5, 236, 330, 108);
    disassembly_ = list(Control::disassembly, 10, 246, 128, 62);
    dump_ = list(Control::dump, 142, 246, 188, 62);
    label(Control::dump_address_label, 10, 314, 30);
    line_edit(Control::dump_address, 42, 312, 28);
    button(Control::refresh, 74, 311, 80, 13, &DebuggerWindow::refresh_clicked);
    label(Control::value_label, 172, 314, 30);
    line_edit(Control::value, 204, 312, 18);
    button(Control::modify, 226, 311, 104, 13, &DebuggerWindow::modify);
    label(Control::load_address_label, 10, 329, 30);
    line_edit(Control::load_address, 42, 327, 28);
    button(Control::load_file, 74, 326, 80, 13, &DebuggerWindow::load_binary);
    label(Control::fill_byte_label, 172, 329, 30);
    line_edit(Control::fill_byte, 204, 327, 18);
    button(Control::load_4k, 226, 326, 104, 13, &DebuggerWindow::load_4k);

    // EF9345.
    auto* ef = group(Control::ef_group, 5, 346, 330, 86);
    ef->setTitle(QStringLiteral("EF9345"));
    for (int k = 0; k < 8; ++k) {
        plain_label(QStringLiteral("R%1").arg(k), 10 + k * 40, 358, 12);
        line_edit(ef_register_edits[static_cast<std::size_t>(k)], 22 + k * 40, 356, 22, true);
    }
    for (int k = 0; k < 7; ++k) {
        const LabelledEdit& e = ef_word_edits[static_cast<std::size_t>(k)];
        const int x = 10 + k * 46;
        plain_label(QString::fromLatin1(e.label), x, 372, k >= 5 ? 22 : 16);
        line_edit(e.edit, x + (k >= 5 ? 23 : 17), 370, k == 6 ? 24 : 20, true);
    }
    vram_ = list(Control::vram, 10, 384, 320, 44);

    label(Control::copy_hint, 5, 435, 330, 9);

    for (QListWidget* l : {ports_, at_pc_, disassembly_, dump_, vram_})
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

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

QLineEdit* DebuggerWindow::edit(Control id) const { return edits_.at(id); }

uint16_t DebuggerWindow::read_edit(Control id, int digits) const {
    return read_hex_field(to_utf8(edit(id)->text()), digits);
}

void DebuggerWindow::set_edit(Control id, const std::string& text) {
    edit(id)->setText(from_utf8(text));
}

void DebuggerWindow::refresh_registers() {
    for (const DebugRegisterInfo& info : debug_registers)
        set_edit(info.control, register_text(mc_.cpu, info.reg));
    set_edit(Control::flags, flags_text(static_cast<uint8_t>(mc_.cpu.af)));
    set_edit(Control::flags_alt, flags_text(static_cast<uint8_t>(mc_.cpu.af_alt)));
}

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

void DebuggerWindow::refresh_pc_listing() {
    dbg_.step_over_address = step_over_address(mc_);
    fill_listing(at_pc_, pc_listing(mc_), 8);
}

void DebuggerWindow::refresh_breakpoint_box() {
    set_edit(Control::breakpoint, hex4(mc_.settings.debug_breakpoint));
}

void DebuggerWindow::refresh_clicked() {
    mc_.settings.debug_dump_address = read_edit(Control::dump_address, 4);
    refresh_memory_panel();
}

void DebuggerWindow::refresh_memory_panel() {
    const Settings& s = mc_.settings;
    set_edit(Control::dump_address, hex4(s.debug_dump_address));
    set_edit(Control::value, hex2(mc_.mem_read(s.debug_dump_address)));
    set_edit(Control::load_address, hex4(s.debug_load_address));
    set_edit(Control::fill_byte, hex2(s.debug_fill_byte));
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

void DebuggerWindow::take_breakpoint(RunMode mode) {
    dbg_.run_mode = mode;
    mc_.settings.debug_breakpoint = read_edit(Control::breakpoint, 4);
    dbg_.stop_address = mc_.settings.debug_breakpoint;
    refresh_breakpoint_box();
    refresh_pc_listing();
}

void DebuggerWindow::run_to_breakpoint() {
    take_breakpoint(disabled_box_->isChecked() ? RunMode::free : RunMode::breakpoint);
    timer_.start();
}

void DebuggerWindow::next_step() {
    take_breakpoint(RunMode::single_step);
    single_step();
}

void DebuggerWindow::subroutine_jump() {
    take_breakpoint(RunMode::step_over);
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
    set_edit(Control::reg_pc, hex4(mc_.cpu.pc));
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
    s.debug_dump_address = read_edit(Control::dump_address, 4);
    patch_byte(mc_, s.debug_dump_address, static_cast<uint8_t>(read_edit(Control::value, 2)));
    s.debug_dump_address = static_cast<uint16_t>(s.debug_dump_address + 1);
    refresh_memory_panel();
}

void DebuggerWindow::load_binary() {
    mc_.settings.debug_load_address = read_edit(Control::load_address, 4);
    const std::optional<std::string> path = shell_.choose_file(FileKind::Binary);
    if (path) load_binary_file(mc_, *path, mc_.settings.debug_load_address);
}

void DebuggerWindow::load_4k() {
    mc_.settings.debug_load_address = read_edit(Control::load_address, 4);
    mc_.settings.debug_fill_byte = static_cast<uint8_t>(read_edit(Control::fill_byte, 2));
    fill_4k(mc_, mc_.settings.debug_load_address, mc_.settings.debug_fill_byte);
}

void DebuggerWindow::stop_trace() {
    if (mc_.tracer == &trace_) mc_.tracer = nullptr;
    trace_.close();
}

void DebuggerWindow::toggle_trace(bool on) {
    stop_trace();
    if (!on) return;
    const std::filesystem::path& folder = shell_.session().folder;
    const std::filesystem::path dir = folder.empty() ? std::filesystem::current_path() : folder;
    if (trace_.open(dir / trace_file_name)) {
        mc_.tracer = &trace_;
    } else {
        const QSignalBlocker block(trace_box_);
        trace_box_->setChecked(false);
    }
}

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
        s.debug_dump_address = read_edit(Control::dump_address, 4);
        s.debug_load_address = read_edit(Control::load_address, 4);
        s.debug_fill_byte = static_cast<uint8_t>(read_edit(Control::fill_byte, 2));
        shell_.session().debugger_open = false;
        shell_.set_pause(dbg_.saved_pause);
        shell_.tool_window_closed(ToolWindow::debugger);
    }
    event->accept();
}
