// The keyboard mapping window driven through its controls' names: selection,
// assignment by a PC key press with the "already in use" question, defaults
// and OK.
#include "ui/keymap_window.h"

#include "fake_shell.h"
#include "frontend/key_map_file.h"
#include "ui/key_button.h"
#include "ui/key_layout_box.h"
#include "ui/tool_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

// Works through widgets found by object name, "ctl_" plus a control number, and through key events
// sent to the window. Results are read back from the window's text boxes, the machine's key map
// and the key map file. Each test calls open() before the click, press and box helpers, which all
// use win. A test that closes the window itself sets win to null, because TearDown closes whatever
// win still points to.
QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

// A slot is an index into key_map.codes, and 400 + slot is the control number of its button. The
// number shown in box 501 is a different one: slot 22 shows 17, slot 67 shows 84.
constexpr int slot_a = 22;
constexpr int slot_z = 23;

struct KeymapWindowTest : ::testing::Test {
    ui_test::FakeShell shell;
    Machine& mc = shell.machine();
    KeymapWindow* win = nullptr;
    std::vector<QString> questions;
    // Read when a question is asked, so a test can change it between two key presses.
    bool answer = true;

    void open() {
        win = static_cast<KeymapWindow*>(create_tool_window(ToolWindow::keyboard_mapping, shell));
        ASSERT_NE(win, nullptr);
        win->ask = [this](const QString& text) {
            questions.push_back(text);
            return answer;
        };
    }
    void TearDown() override {
        if (win) win->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString box(int id) { return win->findChild<QLineEdit*>(ctl(id))->text(); }
    void click(int id) {
        auto* b = win->findChild<QAbstractButton*>(ctl(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    // A PC key press: pc_code is the set-1 code; the event carries its XKB code.
    void press(int evdev, const QString& text = QString()) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                    static_cast<quint32>(evdev + 8), 0, 0, text);
        QApplication::sendEvent(win, &e);
    }
    std::filesystem::path key_file() { return shell.session().folder / key_map_file_name; }
};

TEST_F(KeymapWindowTest, OpensGreyingTheSettingsAndShowsASelectedKey) {
    open();
    EXPECT_FALSE(shell.settings_commands_enabled);
    EXPECT_EQ(win->windowTitle(), shell.text(TextId::keymap_title));
    EXPECT_EQ(box(501), "");
    EXPECT_NE(win->findChild<KeyButton*>(ctl(400 + 73)), nullptr); // joystick #1 button
    EXPECT_EQ(win->findChild<KeyButton*>(ctl(400 + 68)), nullptr); // button 2 has none
    click(400 + slot_a);
    EXPECT_TRUE(win->findChild<KeyButton*>(ctl(400 + slot_a))->held());
    EXPECT_EQ(box(501), "17");
    EXPECT_EQ(box(502), "010");
    EXPECT_FALSE(box(503).isEmpty());
    EXPECT_NE(box(503), shell.text(TextId::keymap_key_text_unknown));
    click(400 + 67);
    EXPECT_FALSE(win->findChild<KeyButton*>(ctl(400 + slot_a))->held());
    EXPECT_EQ(box(501), "84");
    EXPECT_EQ(box(503), "Num Enter");
    win->close();
    win = nullptr;
    EXPECT_TRUE(shell.settings_commands_enabled);
    EXPECT_EQ(shell.closed.back(), ToolWindow::keyboard_mapping);
}

TEST_F(KeymapWindowTest, PressingAKeyInUseAsksAndOkTakesIt) {
    open();
    click(400 + slot_a);
    answer = false;
    press(0x11); // evdev KEY_W: PC code 011h, the default of Z
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("27h (Z)"));
    EXPECT_EQ(mc.key_map.codes[slot_a], 0x010);
    answer = true;
    press(0x11, "z");
    EXPECT_EQ(mc.key_map.codes[slot_a], 0x011);
    EXPECT_EQ(mc.key_map.codes[slot_z], 0);
    EXPECT_EQ(box(502), "011");
    EXPECT_EQ(box(503), "Z"); // the name the key typed
    click(400 + slot_z);
    EXPECT_EQ(box(503), shell.text(TextId::keymap_not_emulated));
    // The same code again: the question is about the selected slot itself.
    click(400 + slot_a);
    press(0x11);
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_TRUE(questions[2].contains("17h (A)"));
    EXPECT_EQ(mc.key_map.codes[slot_a], 0x011);
    // After a click on the background a key still goes to the slot selected before.
    QMouseEvent click_bg(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(win, &click_bg);
    EXPECT_EQ(box(501), "");
    press(0x3C); // F2: free
    EXPECT_EQ(mc.key_map.codes[slot_a], 0x03C);
}

TEST_F(KeymapWindowTest, OkWritesOnlyAChangedMap) {
    test_files::write_text(key_file(), "older");
    open();
    click(400 + 3);
    press(0x3C); // F2 to "3", then back
    press(0x04);
    EXPECT_TRUE(key_map_is_default(mc.key_map));
    click(1);
    win = nullptr;
    EXPECT_EQ(test_files::read_text(key_file()), "older");

    open();
    click(400 + 3);
    press(0x3C);
    click(1);
    win = nullptr;
    KeyMap saved;
    ASSERT_EQ(key_map_read_file(saved, shell.session().folder), std::optional<int>(300));
    EXPECT_EQ(saved.codes[3], 0x03C);
}

TEST_F(KeymapWindowTest, DefaultValuesDeleteTheFileEvenWhenCancelled) {
    test_files::write_text(key_file(), std::string(300, '\0'));
    // Makes the map differ from the defaults, so that the button has something to restore.
    mc.key_map.codes[5] = 0;
    open();
    click(4);
    EXPECT_TRUE(key_map_is_default(mc.key_map));
    // The file goes as soon as control 4 is clicked, before the window is closed; cancelling with
    // control 2 does not bring it back.
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    click(2);
    win = nullptr;
    EXPECT_FALSE(std::filesystem::exists(key_file()));
}

TEST_F(KeymapWindowTest, TheSelectionOutlivesTheWindow) {
    open();
    click(400 + 40);
    win->close();
    win = nullptr;
    // Destroys the first window before the second is created, so the selection cannot come from
    // the old object.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    open();
    press(0x3C);
    EXPECT_EQ(mc.key_map.codes[40], 0x03C);
    refresh_tool_window(ToolWindow::keyboard_mapping, win);
    EXPECT_EQ(box(501), "");
}

// In the QWERTY layout the window shows and takes the PC keys where a
// QWERTY keyboard has the legends; tavril.key's codes stay in the AZERTY
// frame. The layout list changes the option at once.
TEST_F(KeymapWindowTest, QwertyLayoutShowsAndTakesQwertyKeys) {
    set_key_layout(shell.session().options, KeyLayout::qwerty);
    open();
    auto* layouts = win->findChild<QComboBox*>(ctl(551));
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(chosen_key_layout(layouts), KeyLayout::qwerty);
    EXPECT_EQ(layouts->itemText(1), shell.text(TextId::key_layout_qwerty));
    click(400 + slot_a);
    EXPECT_EQ(box(502), "01e");
    press(16); // the key where QWERTY has Q drives Q (slot 35) so far
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("11h")) << questions[0].toStdString();
    EXPECT_EQ(box(502), "010");
    EXPECT_EQ(mc.key_map.codes[slot_a], 0x01E);
    EXPECT_EQ(mc.key_map.codes[35], 0);

    EXPECT_LE(layouts->sizeHint().width(), layouts->width()); // the longest label fits

    layouts->setCurrentIndex(0);
    emit layouts->activated(0);
    EXPECT_EQ(key_layout(shell.session().options, false), KeyLayout::azerty);
    EXPECT_EQ(box(502), "01e");
}

} // namespace
