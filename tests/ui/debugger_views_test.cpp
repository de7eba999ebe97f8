// The debugger window's views beside its classic panel: the list of
// breakpoints, the listing with its breakpoint boxes, the live memory, the
// history, the keys, and its size on a 1366 x 768 screen.
#include "ui/debugger_window.h"

#include "debugger_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

namespace names = debugger_names;

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

struct DebuggerViews : ui_test::DebuggerFixture {
    template <class W> W* named(const char* name) {
        W* w = win->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(win, &down);
    }
};

// 4000: LD A,41h; LD (6000h),A; CALL 4010h; JR -2    4010: INC B; RET
void load_program(DebuggerViews& t) {
    t.put(0x4000, {0x3E, 0x41, 0x32, 0x00, 0x60, 0xCD, 0x10, 0x40, 0x18, 0xFE});
    t.put(0x4010, {0x04, 0xC9});
    t.mc.cpu.pc = 0x4000;
    t.mc.cpu.sp = 0x7000;
}

TEST_F(DebuggerViews, AWatchpointFromTheListStopsTheRunAndSaysWhy) {
    load_program(*this);
    open();
    named<QComboBox>(names::breakpoint_kind)->setCurrentIndex(2); // write
    named<QLineEdit>(names::breakpoint_range)->setText("6000-60FF");
    named<QLineEdit>(names::breakpoint_condition)->setText("A==0x41");
    named<QPushButton>(names::breakpoint_add)->click();
    auto* list = named<QListWidget>(names::breakpoint_list);
    ASSERT_EQ(list->count(), 2); // the breakpoint box's entry, then this one
    EXPECT_TRUE(list->item(1)->text().contains("6000-60FF")) << list->item(1)->text().toStdString();
    win->findChild<QCheckBox*>(ctl(935))->setChecked(true); // the box's breakpoint off
    win->findChild<QPushButton*>(ctl(936))->click();
    run_out();
    EXPECT_FALSE(win->running());
    EXPECT_EQ(mc.cpu.pc, 0x4005);
    EXPECT_EQ(win->findChild<QLineEdit*>(ctl(911))->text(), "4005");
    const QString why = named<QLabel>(names::stop_reason)->text();
    EXPECT_TRUE(why.contains("6000")) << why.toStdString();
    EXPECT_TRUE(why.contains("41")) << why.toStdString();
    // A refused condition says why and adds nothing.
    named<QLineEdit>(names::breakpoint_condition)->setText("A==");
    named<QPushButton>(names::breakpoint_add)->click();
    EXPECT_EQ(list->count(), 2);
    EXPECT_FALSE(named<QLabel>(names::stop_reason)->text().isEmpty());
}

TEST_F(DebuggerViews, TheListingMarksPcAndItsBoxesSetBreakpoints) {
    load_program(*this);
    open();
    auto* listing = named<QListWidget>(names::listing);
    QListWidgetItem* jr = nullptr;
    for (int r = 0; r < listing->count(); ++r) {
        QListWidgetItem* item = listing->item(r);
        if (item->data(Qt::UserRole).toInt() == 0x4000) {
            EXPECT_TRUE(item->text().startsWith("> "));
        }
        if (item->data(Qt::UserRole).toInt() == 0x4008) jr = item;
    }
    ASSERT_NE(jr, nullptr);
    EXPECT_TRUE(jr->text().contains("JR 4008h")) << jr->text().toStdString(); // the target
    // Checking the box of the CALL's line sets an execution breakpoint there.
    QListWidgetItem* at_call = nullptr;
    for (int r = 0; r < listing->count(); ++r)
        if (listing->item(r)->data(Qt::UserRole).toInt() == 0x4005) at_call = listing->item(r);
    ASSERT_NE(at_call, nullptr);
    at_call->setCheckState(Qt::Checked);
    QApplication::processEvents();
    bool found = false;
    for (const Breakpoint& b : win->engine().breakpoints())
        found |= b.kind == BreakKind::execution && b.first == 0x4005 && b.enabled;
    EXPECT_TRUE(found);
    win->findChild<QCheckBox*>(ctl(935))->setChecked(true);
    win->findChild<QPushButton*>(ctl(936))->click();
    run_out();
    EXPECT_EQ(mc.cpu.pc, 0x4005);
}

TEST_F(DebuggerViews, KeysStepAndTheHistoryStepsBack) {
    load_program(*this);
    open();
    press(Qt::Key_F11); // into: LD A,41h
    EXPECT_EQ(mc.cpu.pc, 0x4002);
    press(Qt::Key_F11); // LD (6000h),A
    EXPECT_EQ(mc.mem_read(0x6000), 0x41);
    press(Qt::Key_F11); // into the CALL
    EXPECT_EQ(mc.cpu.pc, 0x4010);
    EXPECT_EQ(win->findChild<QLineEdit*>(ctl(911))->text(), "4010");
    // The changed registers are told apart: PC and SP, not HL.
    const auto& changed = win->changed_registers();
    EXPECT_NE(std::find(changed.begin(), changed.end(), DebuggerControl::reg_sp), changed.end());
    EXPECT_EQ(std::find(changed.begin(), changed.end(), DebuggerControl::reg_hl), changed.end());
    press(Qt::Key_F11, Qt::ShiftModifier); // out of it
    run_out();
    EXPECT_EQ(mc.cpu.pc, 0x4008);
    EXPECT_EQ(mc.cpu.bc >> 8, 1);

    auto* history = named<QListWidget>(names::history);
    ASSERT_EQ(history->count(), 5);
    // Back to before the store: memory and registers as they were.
    emit history->itemDoubleClicked(history->item(history->count() - 4));
    EXPECT_EQ(mc.cpu.pc, 0x4002);
    EXPECT_EQ(mc.mem_read(0x6000), 0x00);
    EXPECT_EQ(mc.cpu.sp, 0x7000);
    EXPECT_EQ(win->findChild<QLineEdit*>(ctl(911))->text(), "4002");
    // F10 over the CALL, F5 runs to the box's breakpoint.
    mc.cpu.pc = 0x4005;
    press(Qt::Key_F10);
    run_out();
    EXPECT_EQ(mc.cpu.pc, 0x4008);
    win->findChild<QLineEdit*>(ctl(932))->setText("4010");
    mc.cpu.pc = 0x4005;
    press(Qt::Key_F5);
    run_out();
    EXPECT_EQ(mc.cpu.pc, 0x4010);
    // Ctrl+T is the Trace box.
    press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(win->findChild<QCheckBox*>(ctl(995))->isChecked());
    EXPECT_NE(mc.tracer, nullptr);
    press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(mc.tracer, nullptr);
}

TEST_F(DebuggerViews, MemoryViewEditsInPlaceAndAsksBeforeTheRom) {
    open();
    auto* view = named<QTableView>(names::memory_view);
    QAbstractItemModel* model = view->model();
    EXPECT_EQ(model->rowCount(), 4096);
    EXPECT_EQ(model->headerData(0x400, Qt::Vertical).toString(), "4000 RAM");
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toString(), "0000 ROM");
    ASSERT_TRUE(model->setData(model->index(0x400, 3), "5A"));
    EXPECT_EQ(mc.mem_read(0x4003), 0x5A);
    EXPECT_TRUE(shell.confirmations.empty());
    EXPECT_EQ(model->data(model->index(0x400, 16)).toString().mid(3, 1), "Z");
    // The ROM asks first; refused, it stays.
    shell.confirmation_answer = false;
    EXPECT_FALSE(model->setData(model->index(0x100, 0), "AA"));
    EXPECT_EQ(mc.mem_read(0x1000), 0);
    shell.confirmation_answer = true;
    EXPECT_TRUE(model->setData(model->index(0x100, 0), "AA"));
    EXPECT_EQ(mc.mem_read(0x1000), 0xAA);
    EXPECT_EQ(shell.confirmations.size(), 2u);
    EXPECT_TRUE(shell.session().rom_patched);
    // The video memory, 16 KB.
    named<QComboBox>(names::memory_source)->setCurrentIndex(1);
    EXPECT_EQ(model->rowCount(), 1024);
}

TEST_F(DebuggerViews, ReturnRefreshesAndALoadOverTheRomAsks) {
    open();
    mc.mem_write(0x5000, 0x77);
    auto* address = win->findChild<QLineEdit*>(ctl(944));
    address->setText("5000");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(address, &enter);
    EXPECT_EQ(win->findChild<QLineEdit*>(ctl(947))->text(), "77");
    EXPECT_TRUE(win->findChild<QListWidget*>(ctl(942))->item(0)->text().startsWith("5000  77"));

    const auto bin = shell.dir.path() / "code.bin";
    test_files::write_file(bin, {9, 8, 7});
    win->findChild<QLineEdit*>(ctl(950))->setText("3FFF");
    shell.choices.push_back(bin.string());
    shell.confirmation_answer = false;
    win->findChild<QPushButton*>(ctl(951))->click();
    EXPECT_EQ(shell.confirmations.back(), TextId::debugger_load_over_rom);
    EXPECT_EQ(mc.mem_read(0x3FFF), 0);
    EXPECT_EQ(mc.mem_read(0x4000), 0);
    // In RAM it asks nothing.
    const std::size_t asked = shell.confirmations.size();
    win->findChild<QLineEdit*>(ctl(950))->setText("5000");
    shell.choices.push_back(bin.string());
    win->findChild<QPushButton*>(ctl(951))->click();
    EXPECT_EQ(shell.confirmations.size(), asked);
    EXPECT_EQ(mc.mem_read(0x5002), 7);
    EXPECT_FALSE(shell.session().rom_patched);
}

TEST_F(DebuggerViews, TheWindowFitsTheScreenAndKeepsItsPlace) {
    open();
    win->show();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(win->frameGeometry().width(), std::max(avail.width(), 1366));
    EXPECT_LE(win->height(), std::min(avail.height(), 768));
    win->setGeometry(40, 30, 900, 600);
    win->close();
    win = nullptr;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell.session().options.list("debugger.geometry"),
              (std::vector<std::string>{"40", "30", "900", "600"}));
    open();
    EXPECT_EQ(win->size(), QSize(std::min(900, avail.width()), std::min(600, avail.height())));
}

// DELTA raises the NMI between the debugger's runs: the NMI breakpoint stops
// the next run at once; once closed the debugger watches nothing.
TEST_F(DebuggerViews, TheDeltaKeysNmiStopsTheNextRun) {
    load_program(*this);
    open();
    named<QComboBox>(names::breakpoint_kind)->setCurrentIndex(7); // NMI
    named<QPushButton>(names::breakpoint_add)->click();
    raise_nmi(mc); // what the DELTA key does
    EXPECT_EQ(mc.cpu.pc, 0x0066);
    win->findChild<QCheckBox*>(ctl(935))->setChecked(true);
    win->findChild<QPushButton*>(ctl(936))->click();
    run_out();
    EXPECT_FALSE(win->running());
    EXPECT_EQ(mc.cpu.pc, 0x0066);
    EXPECT_TRUE(named<QLabel>(names::stop_reason)->text().contains("NMI"));
    win->close();
    win = nullptr;
    EXPECT_EQ(mc.watcher, nullptr);
}

TEST_F(DebuggerViews, AddressBoxesTakeSymbols) {
    load_program(*this);
    open();
    win->engine().symbols.add("sub", 0x4010);
    auto* box = win->findChild<QLineEdit*>(ctl(932));
    box->setText("SUB"); // typed letters are capitals; names match without case
    win->findChild<QCheckBox*>(ctl(935))->setChecked(false);
    win->findChild<QPushButton*>(ctl(936))->click();
    EXPECT_EQ(mc.settings.debug_breakpoint, 0x4010);
    run_out();
    EXPECT_EQ(mc.cpu.pc, 0x4010);
    // Other text reads as it always has: its leading hexadecimal digits.
    box->setText("12345");
    win->findChild<QPushButton*>(ctl(936))->click();
    EXPECT_EQ(mc.settings.debug_breakpoint, 0x1234);
}

} // namespace
