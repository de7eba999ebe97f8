// The keyboard simulation panel on a machine whose ROM is a stand-in for the
// BASIC ROM's keyboard loop: at 0000h a jump to the scan routine at 02A7h,
// which waits there; after the routine's RET at 02EEh each character is
// stored at HL and the loop goes back to the scan routine.
#include "ui/keysim_window.h"

#include "fake_shell.h"
#include "ui/tool_widgets.h"
#include "ui/tool_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Runs the panel against an emulated processor that executes a few bytes of ROM. Text from a file
// or the clipboard is queued by a click and typed only when a test calls on_main_timer() through
// shell.timer_client, as no real timer runs here. The ROM stores each character in memory from
// 5000h, and typed() reads them back from there. The fixture prepares ROM, registers and the caps
// flag before open(), and the tests check that the pause state and the flag are restored once the
// panel has gone.
QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

struct KeySimWindowTest : ::testing::Test {
    ui_test::FakeShell shell;
    Machine& mc = shell.machine();
    KeySimWindow* win = nullptr;

    KeySimWindowTest() {
        uint8_t* rom = rom_image(mc);
        const uint8_t start[] = {0xC3, 0xA7, 0x02};             // JP 02A7h
        // The jump goes to itself, so the processor stays at 02A7h until the simulation moves it
        // on.
        const uint8_t scan[] = {0x18, 0xFE};                    // JR -2 (no key)
        // HL advances by one for each character, so HL - 5000h is the number stored so far.
        const uint8_t store[] = {0x77, 0x23, 0xC3, 0xA7, 0x02}; // LD (HL),A; INC HL; JP 02A7h
        std::copy(std::begin(start), std::end(start), rom);
        std::copy(std::begin(scan), std::end(scan), rom + 0x02A7);
        std::copy(std::begin(store), std::end(store), rom + 0x02EE);
        mc.cpu.pc = 0;
        mc.cpu.hl = 0x5000;
        // A known value, compared again after the panel has closed to show that typing leaves the
        // flag as it found it.
        mc.mem_write(caps_flag_address, 0x01);
    }
    void open() {
        win =
            static_cast<KeySimWindow*>(create_tool_window(ToolWindow::keyboard_simulation, shell));
        ASSERT_NE(win, nullptr);
    }
    void TearDown() override {
        if (win) win->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void click(int id) {
        auto* b = win->findChild<QAbstractButton*>(ctl(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    // The main timer's messages until the simulation is idle again.
    int run_timer() {
        int messages = 0;
        // The client is tested again on each turn because it becomes null when the panel goes. The
        // limit of 1000 ends the loop if the simulation never becomes idle.
        while (shell.timer_client && shell.timer_client->on_main_timer() && messages < 1000)
            ++messages;
        return messages;
    }
    // The characters stored so far, once the last one delivered is stored too.
    std::string typed() {
        while (mc.cpu.pc != keyboard_scan_entry) run_slice(mc, 1);
        std::string s;
        // HL is one past the last stored byte: after "A\r" it is 5002h and two bytes are read.
        for (uint16_t a = 0x5000; a < mc.cpu.hl; ++a)
            s.push_back(static_cast<char>(mc.mem_read(a)));
        return s;
    }
    // For a panel that closes without a click on Quit. The first call delivers the pending close,
    // the second the deferred deletion; win is then cleared so that TearDown does not touch a
    // destroyed widget.
    void closed_by_itself() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(shell.closed.empty());
        EXPECT_EQ(shell.closed.back(), ToolWindow::keyboard_simulation);
        win = nullptr;
    }
};

TEST_F(KeySimWindowTest, TypesCp1252AndUtf8FilesLineByLine) {
    set_paused(shell.session(), false);
    for (const char* text :
         {"10 PRINT \"\xE9t\xE9\"\r\n20 END", "10 PRINT \"\xC3\xA9t\xC3\xA9\"\r\n20 END"}) {
        mc.cpu.hl = 0x5000;
        mc.cpu.pc = 0;
        open();
        EXPECT_TRUE(mc.paused);
        EXPECT_FALSE(shell.settings_commands_enabled);
        EXPECT_EQ(shell.timer_client, win);
        const auto path = shell.dir.path() / "prog.txt";
        test_files::write_text(path, text);
        win->findChild<QLineEdit*>(ctl(752))->setText(QString::fromStdString(path.string()));
        click(1);
        EXPECT_EQ(win->simulation().sim_state, SimState::pending);
        run_timer();
        EXPECT_EQ(typed(), "10 PRINT \"\x12t\x12\"\r20 END\r");
        EXPECT_EQ(mc.settings.text_file_path, path.string());
        closed_by_itself();
        EXPECT_FALSE(mc.paused);
        EXPECT_EQ(mc.mem_read(caps_flag_address), 0x01);
        EXPECT_TRUE(shell.settings_commands_enabled);
        EXPECT_EQ(shell.timer_client, nullptr);
    }
}

TEST_F(KeySimWindowTest, RefreshModeTypesOneLinePerMessageAndQuitStopsIt) {
    set_paused(shell.session(), true);
    open();
    win->findChild<QRadioButton*>(ctl(754))->click();
    EXPECT_EQ(win->simulation().sim_mode, SimMode::refresh);
    QApplication::clipboard()->setText("A\nB\nC\n");
    click(4);
    EXPECT_TRUE(shell.timer_client->on_main_timer());
    EXPECT_EQ(typed(), "A\r");
    EXPECT_TRUE(shell.timer_client->on_main_timer());
    EXPECT_EQ(typed(), "A\rB\r");
    click(2); // Quit in the middle
    win = nullptr;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(typed(), "A\rB\r");
    EXPECT_TRUE(mc.paused);
    EXPECT_EQ(mc.mem_read(caps_flag_address), 0x01);
}

TEST_F(KeySimWindowTest, EmptyClipboardTypesNothingAndStaysOpen) {
    open();
    QApplication::clipboard()->setText(QString());
    click(4);
    EXPECT_FALSE(shell.timer_client->on_main_timer());
    EXPECT_EQ(typed(), "");
    QApplication::processEvents();
    EXPECT_TRUE(shell.closed.empty());
    EXPECT_EQ(win->simulation().sim_state, SimState::idle);
}

TEST_F(KeySimWindowTest, AProgramThatNeverAsksForAKeyLeavesThePanelResponsive) {
    rom_image(mc)[0] = 0x18; // JR -2 at 0000h: the scan routine is never reached
    rom_image(mc)[1] = 0xFE;
    open();
    QApplication::clipboard()->setText("X");
    click(4);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(shell.timer_client->on_main_timer());
    EXPECT_EQ(win->simulation().sim_state, SimState::pending);
    click(2);
    win = nullptr;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell.timer_client, nullptr);
    EXPECT_FALSE(mc.skip_frame_present);
}

// Without display, the status bar says how far the typing is and that Quit
// stops it, and says nothing more once the panel is gone.
TEST_F(KeySimWindowTest, NoDisplayModeTellsTheLineInTheStatusBar) {
    rom_image(mc)[0] = 0x18; // JR -2 at 0000h: the scan routine is never reached
    rom_image(mc)[1] = 0xFE;
    for (Language language : {Language::french, Language::english}) {
        mc.settings.language = language;
        open();
        QApplication::clipboard()->setText("10 PRINT 1\n20 PRINT 2\n30 GOTO 10");
        click(4);
        EXPECT_TRUE(shell.timer_client->on_main_timer());
        const QString expected =
            QString::asprintf(to_utf8(shell.text(TextId::keysim_typing)).c_str(), 1, 3);
        EXPECT_EQ(shell.status_message, expected);
        EXPECT_TRUE(shell.status_message.contains(shell.text(TextId::keysim_quit)));
        click(2);
        win = nullptr;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shell.status_message, QString());
    }
}

// The radio buttons' labels are not cut, in either language.
TEST_F(KeySimWindowTest, RadioLabelsFitInBothLanguages) {
    for (Language language : {Language::french, Language::english}) {
        mc.settings.language = language;
        open();
        for (int id : {754, 755}) {
            auto* r = win->findChild<QRadioButton*>(ctl(id));
            ASSERT_NE(r, nullptr);
            EXPECT_LE(r->sizeHint().width(), r->width()) << r->text().toStdString();
        }
        win->close();
        win = nullptr;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(KeySimWindowTest, BrowseShowsTheChosenFile) {
    open();
    // The answer is queued before the click, because the click asks for the file at once.
    shell.choices.push_back(std::string("/tmp/listing.txt"));
    click(751);
    EXPECT_EQ(shell.chosen_kinds.back(), FileKind::TextFile);
    EXPECT_EQ(win->findChild<QLineEdit*>(ctl(752))->text(), "/tmp/listing.txt");
    EXPECT_EQ(mc.settings.text_file_path, "/tmp/listing.txt");
}

} // namespace
