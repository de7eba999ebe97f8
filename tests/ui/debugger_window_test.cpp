// The debugger window driven through its controls' names, on a machine whose
// ROM is zeros; programs go into RAM at 4000h.
#include "ui/debugger_window.h"

#include "debugger_fixture.h"
#include "frontend/debugger.h"
#include "ui/tool_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Controls are looked up by object name: id 911 becomes "ctl_911".
QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

struct DebuggerWindowTest : ui_test::DebuggerFixture {
    QLineEdit* edit(int id) { return win->findChild<QLineEdit*>(ctl(id)); }
    QListWidget* list(int id) { return win->findChild<QListWidget*>(ctl(id)); }
    void click(int id) {
        auto* b = win->findChild<QAbstractButton*>(ctl(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
};

TEST_F(DebuggerWindowTest, OpeningPausesAndClosingRestoresThePause) {
    for (bool was : {false, true}) {
        set_paused(shell.session(), was);
        open();
        EXPECT_TRUE(mc.paused);
        EXPECT_TRUE(shell.session().debugger_open);
        shell.set_pause(false); // the Pause key does nothing while it is open
        EXPECT_TRUE(mc.paused);
        EXPECT_EQ(win->windowTitle(), shell.text(TextId::debugger_title));
        win->close();
        win = nullptr;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(shell.session().debugger_open);
        EXPECT_EQ(mc.paused, was);
    }
    ASSERT_EQ(shell.closed.size(), 2u);
    EXPECT_EQ(shell.closed[0], ToolWindow::debugger);
}

TEST_F(DebuggerWindowTest, StepsStepOverBreakpointAndDisabled) {
    // 4000: CALL 4010h; LD B,7; JR -2      4010: LD A,5; RET
    put(0x4000, {0xCD, 0x10, 0x40, 0x06, 0x07, 0x18, 0xFE});
    put(0x4010, {0x3E, 0x05, 0xC9});
    mc.cpu.pc = 0x4000;
    mc.cpu.sp = 0x7000;
    open();
    EXPECT_EQ(edit(911)->text(), "4000");
    EXPECT_EQ(list(971)->count(), 20);
    EXPECT_TRUE(list(971)->item(0)->text().startsWith("4000  CD1040"));

    // Subroutine jump over the CALL, with a breakpoint inside the subroutine.
    edit(932)->setText("4010");
    click(938);
    EXPECT_TRUE(win->running());
    run_out();
    EXPECT_EQ(mc.cpu.pc, 0x4003);
    EXPECT_EQ(edit(917)->text().left(2), "05");
    EXPECT_EQ(edit(932)->text(), "4010"); // the box keeps the breakpoint

    click(937); // next step: LD B,7
    EXPECT_EQ(mc.cpu.pc, 0x4005);
    EXPECT_GE(shell.redraws, 1);
    click(938); // not a call: a single step
    EXPECT_FALSE(win->running());
    EXPECT_EQ(mc.cpu.pc, 0x4005);

    // Run to a breakpoint typed with five digits: 12345 is 1234h.
    edit(932)->setText("12345");
    mc.cpu.pc = 0x4003;
    click(936);
    EXPECT_EQ(mc.settings.debug_breakpoint, 0x1234);
    EXPECT_EQ(edit(932)->text(), "1234");
    win->run_tick();
    EXPECT_TRUE(win->running()); // 1234h is never reached
    edit(932)->setText("4005");
    click(936);
    run_out();
    EXPECT_FALSE(win->running());
    EXPECT_EQ(mc.cpu.pc, 0x4005);

    // Disabled: runs until Stop whatever the breakpoint.
    win->findChild<QCheckBox*>(ctl(935))->setChecked(true);
    click(936);
    EXPECT_EQ(win->state().run_mode, RunMode::free);
    run_out();
    EXPECT_TRUE(win->running());
    click(934);
    EXPECT_FALSE(win->running());
}

// After Stop every box shows the machine, so that "Confirm change" writes
// back what the user sees, never the values of before the run.
TEST_F(DebuggerWindowTest, StopShowsTheMachineAndConfirmWritesWhatIsShown) {
    put(0x4000, {0x06, 0x07, 0x18, 0xFE}); // LD B,7; JR -2
    mc.cpu.pc = 0x4000;
    open();
    edit(932)->setText("0000");
    click(936);
    win->run_tick();
    click(934);
    EXPECT_EQ(edit(918)->text(), "0700"); // BC as the run left it
    EXPECT_EQ(edit(911)->text(), "4002");
    EXPECT_EQ(edit(991)->text(), QString::number(mc.m.irq_cycle));
    edit(912)->setText("7ffe");
    EXPECT_EQ(edit(912)->text(), "7FFE"); // typed letters turn to capitals
    edit(925)->setText("1");
    click(928);
    EXPECT_EQ(mc.cpu.sp, 0x7FFE);
    EXPECT_EQ(mc.cpu.bc, 0x0700);
    EXPECT_EQ(mc.cpu.iff, 0x01);
    edit(919)->setText("ABCD");
    click(929);
    EXPECT_EQ(edit(919)->text(), "0000");
}

// A PC typed while the processor sits on a HALT ends the halt: the next
// interrupt returns to the typed PC, not one byte after it.
TEST_F(DebuggerWindowTest, PcTypedWhileHaltedEndsTheHalt) {
    put(0x4000, {0x76});             // HALT
    put(0x4800, {0x00, 0x18, 0xFD}); // NOP; JR -3
    mc.cpu.pc = 0x4000;
    mc.cpu.sp = 0x7F00;
    mc.cpu.iff = IFF_IFF1 | IFF_IFF2 | IFF_IM1;
    open();
    click(937);
    ASSERT_TRUE(mc.cpu.iff & IFF_HALTED);
    EXPECT_EQ(edit(925)->text().left(1), "8");
    edit(911)->setText("4800");
    click(928);
    EXPECT_FALSE(mc.cpu.iff & IFF_HALTED);
    EXPECT_EQ(mc.cpu.pc, 0x4800);
    z80_interrupt(mc.cpu, mc, 0xFF);
    EXPECT_EQ(mc.mem_read(0x7EFE) | mc.mem_read(0x7EFF) << 8, 0x4800);
}

TEST_F(DebuggerWindowTest, ModifyPatchesRomAndLoad4kDoesNot) {
    open();
    edit(944)->setText("1000");
    edit(947)->setText("AA");
    // Each Modify writes one byte and moves the address box on by one: AA goes to 1000h, BB to
    // 1001h, and the box ends at 1002.
    click(948);
    edit(947)->setText("BB");
    click(948);
    EXPECT_EQ(mc.mem_read(0x1000), 0xAA);
    EXPECT_EQ(mc.mem_read(0x1001), 0xBB);
    EXPECT_EQ(edit(944)->text(), "1002");
    edit(950)->setText("1000");
    edit(953)->setText("55");
    click(954);
    // The 55h fill left the AA patched in earlier, as 1000h is in ROM.
    EXPECT_EQ(mc.mem_read(0x1000), 0xAA);
    edit(950)->setText("5000");
    click(954);
    // The last byte of the 4K block: 5000h + 1000h - 1 is 5FFFh.
    EXPECT_EQ(mc.mem_read(0x5FFF), 0x55);
    edit(944)->setText("FFFF");
    click(945);
    // A dump from FFFFh lists nothing, while one from F800h, 2048 bytes below the top of memory,
    // gives 128 rows.
    EXPECT_EQ(list(941)->count(), 0);
    EXPECT_EQ(list(942)->count(), 0);
    edit(944)->setText("F800");
    click(945);
    EXPECT_EQ(list(942)->count(), 128);

    const auto bin = shell.dir.path() / "code.bin";
    test_files::write_file(bin, {9, 8, 7});
    // The answer must be queued before the click, because choose_file takes it from this queue.
    shell.choices.push_back(bin.string());
    // The three bytes straddle the start of RAM: 9 goes to 3FFFh, 8 to 4000h and 7 to 4001h.
    // Unlike the 4K fill, loading a file does change the ROM byte.
    edit(950)->setText("3FFF");
    click(951);
    EXPECT_EQ(shell.chosen_kinds.back(), FileKind::Binary);
    EXPECT_EQ(mc.mem_read(0x3FFF), 9);
    EXPECT_EQ(mc.mem_read(0x4001), 7);

    win->close();
    win = nullptr;
    // The last dump address, load address and fill byte used are still in the settings once the
    // window has closed.
    EXPECT_EQ(mc.settings.debug_dump_address, 0xF800);
    EXPECT_EQ(mc.settings.debug_load_address, 0x3FFF);
    EXPECT_EQ(mc.settings.debug_fill_byte, 0x55);
}

TEST_F(DebuggerWindowTest, TraceBoxWritesTheFileOfTheRunsOnly) {
    put(0x4000, {0x00, 0x00, 0x76}); // NOP; NOP; HALT
    mc.cpu.pc = 0x4000;
    open();
    win->findChild<QCheckBox*>(ctl(995))->setChecked(true);
    EXPECT_NE(mc.tracer, nullptr);
    click(937);
    click(937);
    win->close();
    win = nullptr;
    EXPECT_EQ(mc.tracer, nullptr);
    const std::string text = test_files::read_text(shell.session().folder / trace_file_name);
    EXPECT_EQ(text.rfind("tavril trace\n\n4000  00", 0), 0u);
    EXPECT_NE(text.find("\n4001  00"), std::string::npos);
    EXPECT_EQ(text.find("\n4002"), std::string::npos);
}

TEST_F(DebuggerWindowTest, DoubleClickCopiesTheSelectionAfterConfirmation) {
    mc.m.port_latch[0x80] = 0xFF;
    mc.m.port_latch[0x81] = 0x41;
    open();
    QListWidget* ports = list(961);
    ASSERT_EQ(ports->count(), 3);
    ports->item(0)->setSelected(true);
    ports->item(2)->setSelected(true);
    QApplication::clipboard()->setText("before");
    shell.confirmation_answer = false;
    emit ports->itemDoubleClicked(ports->item(0));
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    shell.confirmation_answer = true;
    emit ports->itemDoubleClicked(ports->item(0));
    ASSERT_EQ(shell.confirmations,
              (std::vector<TextId>{TextId::copy_selection, TextId::copy_selection}));
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("0080 ff 41 "));
    EXPECT_TRUE(text.contains("\r\n00c0 "));
    EXPECT_FALSE(text.contains("00a0"));
    EXPECT_FALSE(text.contains('\t'));
}

} // namespace
