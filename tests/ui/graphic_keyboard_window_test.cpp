// The graphic keyboard driven with the mouse on its key buttons.
#include "ui/graphic_keyboard_window.h"

#include "fake_shell.h"
#include "ui/key_button.h"
#include "ui/tool_windows.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Sends mouse events to the buttons of the on-screen keyboard and checks what the machine then
// sees: its key rows, read through ports from 0x80 up, and its program counter and stack pointer.
// A zero bit in a row is a key held down; 0xFF is a row with none. Each test calls open() first,
// then finds its buttons by slot number.
QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

struct GraphicKeyboardTest : ::testing::Test {
    ui_test::FakeShell shell;
    Machine& mc = shell.machine();
    GraphicKeyboardWindow* win = nullptr;

    GraphicKeyboardTest() { keyboard_release_all(mc.m.port_latch); }
    void open() {
        win = static_cast<GraphicKeyboardWindow*>(
            create_tool_window(ToolWindow::graphic_keyboard, shell));
        ASSERT_NE(win, nullptr);
    }
    void TearDown() override {
        if (win) win->close();
        // Runs any deletion the close put off, while the fixture's shell still exists.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Slot 11 is the button named ctl_211; null if there is none.
    KeyButton* key(int slot) { return win->findChild<KeyButton*>(ctl(200 + slot)); }
    void mouse(KeyButton* b, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, b->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(b, &e);
    }
    // Press on the key, then release over it (a click) or off it.
    void press_release(int slot, bool over) {
        KeyButton* b = key(slot);
        ASSERT_NE(b, nullptr);
        const QPointF inside(b->width() / 2.0, b->height() / 2.0);
        const QPointF outside(-50, -50);
        mouse(b, QEvent::MouseButtonPress, inside, Qt::LeftButton);
        // The pointer leaves with the button still down, as in a real drag.
        if (!over) mouse(b, QEvent::MouseMove, outside, Qt::LeftButton);
        mouse(b, QEvent::MouseButtonRelease, over ? inside : outside, Qt::NoButton);
    }
    uint8_t row(int r) { return mc.port_in(static_cast<uint16_t>(0x80 + r)); }
};

TEST_F(GraphicKeyboardTest, ReleasedOffTheKeyItStaysDown) {
    open();
    EXPECT_EQ(win->windowTitle(), shell.text(TextId::graphic_keyboard_title));
    press_release(0, false); // CTRL
    EXPECT_EQ(row(0) & 0x40, 0);
    EXPECT_TRUE(key(0)->held());
    press_release(22, true); // A, with CTRL
    // A was released over its key, so its row is clear again; CTRL stays held.
    EXPECT_EQ(row(1), 0xFF);
    EXPECT_EQ(row(0) & 0x40, 0);
    press_release(0, true);
    EXPECT_EQ(row(0), 0xFF);
    EXPECT_FALSE(key(0)->held());
}

TEST_F(GraphicKeyboardTest, SharedShiftAndOneInterruptPerDeltaPress) {
    open();
    press_release(58, false);
    press_release(60, true);
    // Both keys drive bit 2: the click on 60 must not release what 58 holds.
    EXPECT_EQ(row(0) & 0x04, 0);
    press_release(58, true);
    EXPECT_EQ(row(0), 0xFF);

    mc.cpu.pc = 0x4000;
    mc.cpu.sp = 0x7000;
    press_release(11, true);
    // The Z80's non-maskable interrupt: jump to 0x0066 with a two-byte return address pushed,
    // 0x7000 - 2.
    EXPECT_EQ(mc.cpu.pc, 0x0066);
    EXPECT_EQ(mc.cpu.sp, 0x6FFE);
}

TEST_F(GraphicKeyboardTest, BackOntoTheKeyPressesAgainAndClosingKeepsKeysDown) {
    open();
    KeyButton* b = key(11);
    const QPointF inside(b->width() / 2.0, b->height() / 2.0);
    mc.cpu.sp = 0x7000;
    mouse(b, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouse(b, QEvent::MouseMove, QPointF(-50, -50), Qt::LeftButton);
    mouse(b, QEvent::MouseMove, inside, Qt::LeftButton);
    mouse(b, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_EQ(mc.cpu.sp, 0x6FFC); // two presses, two interrupts

    press_release(36, false); // S held
    win->close();
    // Keeps TearDown from closing it again.
    win = nullptr;
    EXPECT_EQ(row(3) & 0x01, 0);
    EXPECT_EQ(shell.closed.back(), ToolWindow::graphic_keyboard);
}

} // namespace
