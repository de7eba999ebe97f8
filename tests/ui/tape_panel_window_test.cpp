// The tape unit panel on a tape holding two programs, driven through its
// controls' names.
#include "ui/tape_panel_window.h"

#include "fake_shell.h"
#include "frontend/tape_files.h"
#include "tape_images.h"
#include "ui/tool_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

// The panel is a raw pointer, closed in TearDown(). mc refers into shell, so it has to be declared
// after it.
struct TapePanelTest : ::testing::Test {
    ui_test::FakeShell shell;
    Machine& mc = shell.machine();
    QWidget* win = nullptr;

    // Writes the image to the shell's temporary folder and mounts it through the same call the
    // program uses. The ASSERT leaves only this helper, not the test that called it.
    void mount_two_programs() {
        const std::vector<uint8_t> tape = ui_test::two_program_tape();
        const auto path = shell.dir.path() / "jeu.k7";
        test_files::write_file(path, tape); // 1800 bytes
        mc.settings.tape_path = path.string();
        ASSERT_TRUE(mount_tape(mc.tape, mc.settings, shell, false));
    }
    void open() {
        win = create_tool_window(ToolWindow::tape_unit, shell);
        ASSERT_NE(win, nullptr);
    }
    // Closing may leave the deletion queued, and no event loop runs here to carry it out. Sending
    // the deferred deletes now destroys the panel while the shell still exists.
    void TearDown() override {
        if (win) win->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QListWidget* list(int id) { return win->findChild<QListWidget*>(ctl(id)); }
    QCheckBox* box(int id) { return win->findChild<QCheckBox*>(ctl(id)); }
    // The counter is shown as the single row of a list widget and reads the position divided by
    // 512: 1024 gives 0002 and 1800 gives 0003.
    QString counter() { return list(853)->item(0)->text(); }
    void click(int id) {
        auto* b = win->findChild<QAbstractButton*>(ctl(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
};

TEST_F(TapePanelTest, ShowsTheTapeItsProgramsAndWinds) {
    mount_two_programs();
    mc.tape.position = 1024;
    open();
    EXPECT_EQ(win->windowTitle(), shell.text(TextId::tape_unit_title));
    // The shell knows the panel through its view interface, so the widget pointer is cast across
    // to compare the two.
    EXPECT_EQ(shell.tape_panel, dynamic_cast<TapePanelView*>(win));
    EXPECT_EQ(list(850)->item(0)->text(), "jeu.k7");
    ASSERT_EQ(list(851)->count(), 2);
    EXPECT_TRUE(list(851)->item(0)->text().startsWith("0000 : JEU "));
    // The row ends with the program's type byte in hexadecimal, 20 for JEU.
    EXPECT_TRUE(list(851)->item(0)->text().endsWith(" 20"));
    EXPECT_TRUE(list(851)->item(1)->text().startsWith("0002 : ROUTIN "));
    EXPECT_EQ(counter(), "0002");
    const int refreshes = shell.status_refreshes;
    // Moves on by one count, from 0002 to 0003.
    click(864);
    EXPECT_EQ(counter(), "0003");
    click(860);
    EXPECT_EQ(counter(), "0000");
    click(861);
    EXPECT_EQ(mc.tape.position, 1800);
    EXPECT_EQ(counter(), "0003");
    // Less than one count from the start, so winding back must stop at 0 and not go below it.
    mc.tape.position = 100;
    click(863);
    EXPECT_EQ(mc.tape.position, 0);
    // Four winding buttons were clicked, and each has to refresh the status at least once.
    EXPECT_GE(shell.status_refreshes, refreshes + 4);
}

TEST_F(TapePanelTest, WriteTabAndSpeedFollowTheSettings) {
    mount_two_programs();
    open();
    EXPECT_FALSE(box(852)->isChecked()); // mounted write-protected
    box(852)->click();
    EXPECT_FALSE(mc.settings.tape_write_protected);
    EXPECT_EQ(tape_status_text(mc.tape, mc.settings).substr(10, 4), "(W) ");
    box(862)->click();
    EXPECT_TRUE(mc.settings.tape_actual_speed);
    // Changing the setting alone does not reach the check box; the media_changed() call below
    // makes the panel read it again.
    mc.settings.tape_actual_speed = false; // the settings dialog changed it
    shell.media_changed(MediaChange::tape);
    EXPECT_FALSE(box(862)->isChecked());
}

TEST_F(TapePanelTest, LoadAndUnloadAsTheFileMenu) {
    open();
    EXPECT_EQ(list(850)->item(0)->text(), shell.text(TextId::tape_unit_empty));
    EXPECT_EQ(list(851)->count(), 0);
    mount_two_programs();
    EXPECT_EQ(list(851)->count(), 2); // the deck refreshes the open panel
    click(881);
    EXPECT_FALSE(mc.tape.mounted);
    EXPECT_EQ(list(850)->item(0)->text(), shell.text(TextId::tape_unit_empty));
    EXPECT_EQ(list(851)->count(), 0);
    const auto other = shell.dir.path() / "blank.k7";
    // Queues the answer that the fake shell gives when the panel asks for a file.
    shell.choices.push_back(other.string());
    click(880);
    EXPECT_EQ(shell.chosen_kinds.back(), FileKind::Tape);
    EXPECT_TRUE(mc.tape.mounted);
    EXPECT_EQ(list(850)->item(0)->text(), "blank.k7");
    win->close();
    // The panel is already closed; clearing the pointer keeps TearDown() from using it again.
    win = nullptr;
    EXPECT_EQ(shell.tape_panel, nullptr);
    EXPECT_EQ(shell.closed.back(), ToolWindow::tape_unit);
}

} // namespace

namespace {

TEST_F(TapePanelTest, DoubleClickWindsToAProgramAndSavesAppear) {
    mount_two_programs();
    open();
    QListWidget* programs = list(851);
    ASSERT_EQ(programs->count(), 2);
    emit programs->itemDoubleClicked(programs->item(1));
    // Winds to the exact header offset, not to the start of its count, which would be 1024.
    EXPECT_EQ(mc.tape.position, 1200);
    EXPECT_EQ(counter(), "0002");

    // A program saved at the end shows once its header is on the tape, as
    // the counter's refresh follows the tape.
    seek_tape(mc.tape, shell, mc.tape.length);
    std::vector<uint8_t> header;
    ui_test::put_tape_header(header, 0, "NOUVO", 0x20);
    // put_tape_header() pads the block to 600 bytes. Cutting it to 42 keeps everything up to the
    // last mark, at offset 41, so only the header is written.
    header.resize(42);
    mc.settings.tape_write_protected = false;
    int stall = 0;
    for (uint8_t b : header) {
        Z80State cpu{};
        // The handler takes the byte from A, the high half of AF: 0xD3 is passed as 0xD300.
        cpu.af = static_cast<uint16_t>(b << 8);
        tape_write_handler(mc.tape, mc.settings, cpu, stall, shell);
    }
    shell.tape_panel->show_tape_counter();
    ASSERT_EQ(programs->count(), 3);
    // The header was written at the old end of the tape, 1800, hence count 0003.
    EXPECT_TRUE(programs->item(2)->text().startsWith("0003 : NOUVO "));
}

} // namespace
