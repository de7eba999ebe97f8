// Fast-forward in the main window: Alt+V is the "Maximum speed" command,
// reaches it through the window's shortcut and never the machine, and both
// choices are kept in our options file.
#include "ui/main_window.h"

#include "common/test_files.h"
#include "frontend/pacing.h"
#include "ui/screen_widget.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The XKB code of the V key (evdev 47 + 8).
constexpr quint32 xkb_v = 55;

bool keyboard_released(Machine& mc) {
    for (int port = 0x80; port <= 0x87; ++port)
        if (mc.port_in(static_cast<uint16_t>(port)) != 0xFF) return false;
    return true;
}

TEST(FastForward, AltVIsTheCommandAndNeverReachesTheMachine) {
    test_files::TempDir dir;
    MainWindow w;
    w.session().folder = dir.path();
    Machine& mc = w.machine();
    keyboard_release_all(mc.m.port_latch);
    mc.settings.language = Language::english;
    w.apply_language();
    EXPECT_EQ(w.action(MenuCommand::max_speed)->text(), "Maximum speed");
    EXPECT_EQ(w.action(MenuCommand::fast_forward_tape)->text(),
              "Fast-forward while the tape plays");
    w.show();
    QApplication::setActiveWindow(&w);
    w.screen_widget()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.set_pause(true);

    // The key as the system gives it: the shortcut takes it.
    QTest::keyClick(w.screen_widget(), Qt::Key_V, Qt::AltModifier);
    EXPECT_TRUE(w.action(MenuCommand::max_speed)->isChecked());
    EXPECT_EQ(w.session().options.text(speed_maximum_key), "1");
    EXPECT_TRUE(keyboard_released(mc));
    EXPECT_TRUE(mc.paused); // not a key of the machine, so it does not resume it

    // Should the press itself reach the screen's handler, with its scan
    // code, it is still not the machine's; without Alt the same key is.
    QKeyEvent alt_v(QEvent::KeyPress, Qt::Key_V, Qt::AltModifier, xkb_v, 0, 0);
    w.key_event(&alt_v, true);
    EXPECT_TRUE(keyboard_released(mc));
    EXPECT_TRUE(mc.paused);
    EXPECT_TRUE(w.action(MenuCommand::max_speed)->isChecked());
    QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, xkb_v, 0, 0);
    w.key_event(&v, true);
    EXPECT_FALSE(keyboard_released(mc));
    EXPECT_FALSE(mc.paused);
    QKeyEvent v_up(QEvent::KeyRelease, Qt::Key_V, Qt::NoModifier, xkb_v, 0, 0);
    w.key_event(&v_up, false);
    EXPECT_TRUE(keyboard_released(mc));

    // Again: off.
    QTest::keyClick(w.screen_widget(), Qt::Key_V, Qt::AltModifier);
    EXPECT_FALSE(w.action(MenuCommand::max_speed)->isChecked());
    EXPECT_EQ(w.session().options.text(speed_maximum_key), "0");
    EXPECT_TRUE(keyboard_released(mc));

    // The tape option, from its menu item.
    w.action(MenuCommand::fast_forward_tape)->trigger();
    EXPECT_TRUE(w.action(MenuCommand::fast_forward_tape)->isChecked());
    EXPECT_EQ(w.session().options.text(speed_tape_key), "1");
}

} // namespace
