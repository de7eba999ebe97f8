// The main window on the offscreen platform: the menu in both languages, the
// key routing, the pause rules, the status bar and warnings.
#include "ui/main_window.h"

#include "common/test_files.h"
#include "frontend/key_layout.h"
#include "frontend/pc_keys.h"
#include "ui/screen_widget.h"
#include "video/framebuffer.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Answers every message box that opens, and records its title and text.
struct BoxCloser {
    // Title and text of the boxes, in the order they were closed.
    std::vector<std::pair<QString, QString>> seen;
    QTimer timer;
    BoxCloser() {
        // The lambda keeps this, so the object must stay where it was built; the QTimer member
        // already prevents copying. The timer ends with the object, and the boxes are answered
        // only while it lives.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    // Recorded before accept() closes the box. An accepted box is hidden, so the
                    // visibility test keeps a later tick from recording it twice.
                    seen.emplace_back(box->windowTitle(), box->text());
                    box->accept();
                }
        });
        timer.start(5);
    }
};

// Gives each test a real window with its own machine and a temporary folder. Tests that can bring
// up message boxes add a BoxCloser before the first such command.
struct MainWindowTest : ::testing::Test {
    test_files::TempDir dir;
    MainWindow w;
    Machine& mc = w.machine();
    MainWindowTest() {
        // Snapshots and screenshots are written to the session folder, so they land in the
        // temporary directory.
        w.session().folder = dir.path();
        // The tests compare whole port bytes, which read 0xFF with no key down, so the matrix has
        // to start with its keys released.
        keyboard_release_all(mc.m.port_latch);
        w.apply_language();
    }
    QString label(MenuCommand command) { return w.action(command)->text(); }
};

// Both languages are applied to the same window, so the second pass shows that existing actions
// are relabelled. The loop ends in English, which the check of the recent menu's title relies on.
TEST_F(MainWindowTest, MenuTreeInBothLanguages) {
    struct Item {
        MenuCommand command;
        const char* french;
        const char* english;
    };
    // The runs of spaces before the shortcut names are part of the labels and are compared
    // exactly.
    const Item items[] = {
        {MenuCommand::load_tape, "Charger cassette...", "Load tape..."},
        {MenuCommand::unload_sd, "Retirer fichier .sd", "Unload .sd file"},
        {MenuCommand::save_screenshot, "Copier l' écran...          F12",
         "Save screenshot...     F12"},
        {MenuCommand::save_snapshot, "Sauver état actuel...    F11", "Save snapshot...        F11"},
        {MenuCommand::restore_snapshot, "Restaurer état...           F8",
         "Restore snapshot...   F8"},
        {MenuCommand::processor_pause, "Pause processeur        Pause", "Processor pause   Pause"},
        {MenuCommand::program_reset, "Initialisation prog.      Echap",
         "Init program          Escape"},
        {MenuCommand::exit, "Quitter", "Exit"},
        {MenuCommand::keyboard_mapping, "Configuration du clavier...", "Keyboard mapping..."},
        {MenuCommand::debugger, "Mise au point...     F9", "Debugger...     F9"},
        {MenuCommand::about, "A propos de TAVRIL...", "About TAVRIL..."},
    };
    // Indexed by to_int(language), so the French row must stay first and the English one second.
    const char* popups[2][4] = {{"&Fichier", "&Options", "&Outils", "&Aide"},
                                {"&File", "&Options", "&Tools", "&Help"}};
    for (Language language : {Language::french, Language::english}) {
        mc.settings.language = language;
        w.apply_language();
        for (const Item& item : items)
            EXPECT_EQ(label(item.command).toStdString(),
                      language == Language::english ? item.english : item.french);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(w.popup(p)->title(), popups[to_int(language)][p]);
        EXPECT_TRUE(w.windowTitle().startsWith(language == Language::english ? " TAVRIL 20"
                                                                             : " TAVRIL 20"));
        EXPECT_TRUE(w.windowTitle().endsWith(language == Language::english
                                                 ? "Philips/Radiola/Schneider VG5000µ emulator"
                                                 : "Emulateur VG5000µ Philips/Radiola/Schneider"));
    }
    // The File pop-up holds its commands in order, with three separators.
    QStringList names;
    // A submenu is named after its QMenu and a plain command after its QAction. Joined into one
    // string, a wrong order, a lost entry or a misplaced separator shows in a single comparison.
    for (QAction* a : w.popup(0)->actions())
        names << (a->isSeparator() ? QString("-")
                  : a->menu()      ? a->menu()->objectName()
                                   : a->objectName());
    EXPECT_EQ(names.join(" "),
              "cmd_9001 cmd_9007 cmd_9002 cmd_9003 cmd_9008 cmd_9004 cmd_9005 cmd_9006 "
              "recent_menu cmd_9009 - "
              "cmd_9010 cmd_9011 cmd_9012 - cmd_9020 cmd_9021 cmd_9022 - cmd_9099");
    EXPECT_EQ(w.recent_menu()->title(), "Recent files");
    // Unload commands start greyed; the File menu follows the media.
    for (MenuCommand c :
         {MenuCommand::unload_tape, MenuCommand::unload_sd, MenuCommand::unload_cartridge})
        EXPECT_FALSE(w.action(c)->isEnabled()) << static_cast<int>(c);
    // The menu follows the setting: a path assigned without a load command is enough to enable the
    // entry once update_file_menu has run.
    mc.settings.cartridge_path = "/x/c.bin";
    w.update_file_menu();
    EXPECT_TRUE(w.action(MenuCommand::unload_cartridge)->isEnabled());
}

// The keys go through the layout of the options, read at each key.
TEST_F(MainWindowTest, KeysFollowTheLayoutChosen) {
    // A key that is down clears its bit in the row's port: 0x7F is bit 7 low, 0xFD bit 1, 0xFB bit
    // 2, and 0xFF means no key of that row is down.
    struct Case {
        KeyLayout layout;
        char32_t typed;
        uint8_t row_1; // port 0x81 while the PC key A (set-1 code 10h) is down
        uint8_t row_0; // port 0x80: SHIFT is bit 2
    };
    const Case cases[] = {
        {KeyLayout::azerty, U'a', 0x7F, 0xFF},    // the VG5000's A: row 1 bit 7
        {KeyLayout::qwerty, U'q', 0xFD, 0xFF},    // its Q: row 1 bit 1
        {KeyLayout::character, U'Q', 0xFD, 0xFB}, // Q with SHIFT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(key_layout_name(c.layout)));
        // Only the option changes between cases; the window is not told, so the next key has to
        // read it.
        set_key_layout(w.session().options, c.layout);
        // The arguments are the PC code, whether the key goes down, whether Alt is held, and the
        // character typed. The code is the same in all three cases, so the differing ports come
        // from the layout and the character.
        w.pc_key(0x010, true, false, c.typed);
        EXPECT_EQ(mc.port_in(0x81), c.row_1);
        EXPECT_EQ(mc.port_in(0x80), c.row_0);
        // The release gives no character, yet in the character layout it must lift both Q and
        // SHIFT, so what a press put down has to be found again without it.
        w.pc_key(0x010, false, false);
        EXPECT_EQ(mc.port_in(0x81), 0xFF);
        EXPECT_EQ(mc.port_in(0x80), 0xFF);
    }
}

// The switch acts on the press. Some presses below follow another with no release between them and
// still toggle, so the paused state at each point depends on the order of these calls.
TEST_F(MainWindowTest, PauseKeyTogglesAndAnyKeyResumes) {
    w.pc_key(pc_key::pause, true, false);
    EXPECT_TRUE(mc.paused);
    EXPECT_TRUE(w.action(MenuCommand::processor_pause)->isChecked());
    w.pc_key(pc_key::pause, false, false);
    w.pc_key(pc_key::pause, true, false);
    EXPECT_FALSE(mc.paused);
    EXPECT_FALSE(w.action(MenuCommand::processor_pause)->isChecked());

    // A letter while paused resumes and reaches the keyboard matrix: Q is
    // row 1 bit 1 with the default map.
    w.pc_key(pc_key::pause, true, false);
    w.pc_key(0x01E, true, false);
    EXPECT_FALSE(mc.paused);
    EXPECT_EQ(mc.port_in(0x81), 0xFD);
    w.pc_key(0x01E, false, false);
    EXPECT_EQ(mc.port_in(0x81), 0xFF);

    // Alt combinations and F10 neither resume nor reach the machine.
    w.pc_key(pc_key::pause, true, false);
    // The same key resumed the machine a moment ago; here only the Alt argument differs.
    w.pc_key(0x01E, true, true);
    w.pc_key(pc_key::f10, true, false);
    EXPECT_TRUE(mc.paused);
    EXPECT_EQ(mc.port_in(0x81), 0xFF);

    // While the debugger is open the pause switch does nothing.
    w.session().debugger_open = true;
    // With the debugger closed this press would have resumed the machine. The check mark must also
    // stay in step with the state.
    w.pc_key(pc_key::pause, true, false);
    EXPECT_TRUE(mc.paused);
    EXPECT_TRUE(w.action(MenuCommand::processor_pause)->isChecked());
    w.session().debugger_open = false;
}

TEST_F(MainWindowTest, ShortcutKeysAreCommandsAndTheirReleasesReachTheMachine) {
    // Has to exist before F11 and F12, whose message boxes would otherwise have nobody to close
    // them.
    BoxCloser boxes;
    // F1 sets plain colours until the next key release.
    w.pc_key(pc_key::f1, true, false);
    EXPECT_TRUE(mc.display.plain_colours);
    // This is the release of another key, one that was never pressed: the plain colours do not
    // wait for F1 itself to come up.
    w.pc_key(0x01E, false, false);
    EXPECT_FALSE(mc.display.plain_colours);
    // Escape is the program reset: the processor goes to 0x0033.
    mc.cpu.pc = 0x5000;
    w.pc_key(pc_key::escape, true, false);
    EXPECT_EQ(mc.cpu.pc, 0x0033);
    // F11 writes a numbered snapshot, F8 restores it; F12 a screenshot.
    mc.settings.language = Language::english;
    // The language is set first because the box titles are compared in English. The temporary
    // folder holds no snapshot yet, so the number is 01.
    w.pc_key(pc_key::f11, true, false);
    EXPECT_TRUE(fs::exists(dir.path() / "tavril01.mrx"));
    // Changed after the snapshot was written, so reading 0x00 again shows that F8 really brought
    // the old memory back.
    mc.m.ram[0x100] = 0x5A;
    w.pc_key(pc_key::f8, true, false);
    EXPECT_EQ(mc.m.ram[0x100], 0x00);
    w.pc_key(pc_key::f12, true, false);
    EXPECT_TRUE(fs::exists(dir.path() / "tavril01.bmp"));
    QApplication::processEvents();
    // At least two, because the restore may show a box of its own; hence the first and the last
    // are checked instead of fixed positions.
    ASSERT_GE(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].first, "New snapshot saved");
    EXPECT_EQ(boxes.seen.back().first, "New screenshot saved");
}

TEST_F(MainWindowTest, StatusBarFieldsAndFullScreen) {
    mc.settings.ram_expansion = RamExpansion::plus_32k;
    mc.settings.cpu_khz = 4000;
    w.refresh_status_bar();
    EXPECT_EQ(w.status_field(0)->text(), "VG5000 v1.1  48K  4000kHz");
    EXPECT_EQ(w.status_field(1)->text(), "");
    w.show();
    w.set_full_screen(1);
    EXPECT_TRUE(w.session().full_screen);
    mc.settings.cpu_khz = 8000;
    // The speed has changed, but the text must keep the old 4000kHz until full screen is left.
    w.refresh_status_bar(); // nothing in full-screen mode
    EXPECT_EQ(w.status_field(0)->text(), "VG5000 v1.1  48K  4000kHz");
    w.set_full_screen(1); // twice: nothing more
    // One call leaves the mode although it was entered twice, so entries are not counted. Leaving
    // also refreshes the fields: no refresh is called before 8000kHz is expected.
    w.set_full_screen(0);
    EXPECT_EQ(w.status_field(0)->text(), "VG5000 v1.1  48K  8000kHz");
    w.set_full_screen(0);
    EXPECT_FALSE(w.session().full_screen);
}

// Zoom is a percentage of a 336 by 270 picture: 200% and 150% give 672 by 405. Widening by 336
// makes 1008, which reads back as 300%, while the height stays at 150%.
TEST_F(MainWindowTest, WindowFitsTheZoomAndRemembersAHandResize) {
    w.show();
    mc.settings.zoom_width = 200;
    mc.settings.zoom_height = 150;
    w.fit_window_to_zoom();
    QApplication::processEvents();
    EXPECT_EQ(w.screen_widget()->size(), QSize(672, 405));
    w.resize(w.size() + QSize(336, 0));
    // The layout passes the window's new size to the screen widget while events run, so this comes
    // before the zoom is read back.
    QApplication::processEvents();
    w.zoom_from_window();
    EXPECT_EQ(mc.settings.zoom_width, 300);
    EXPECT_EQ(mc.settings.zoom_height, 150);
}

// The three warnings are posted before the event loop runs again, so they are gathered into one
// box whose text opens with the first of them.
TEST_F(MainWindowTest, WarningsPostedTogetherShowOneBox) {
    BoxCloser boxes;
    w.post_warning(TextId::end_of_tape);
    w.post_warning(TextId::tape_write_protected);
    w.post_warning(TextId::end_of_tape);
    // One round may not be enough: the box has to appear and the closer's 5 ms timer has to run
    // out before it is recorded.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].first, " TAVRIL - Anomalie");
    EXPECT_TRUE(boxes.seen[0].second.startsWith("Fin de cassette. Rembobinage nécessaire.\n\n"));
    EXPECT_TRUE(boxes.seen[0].second.endsWith("options avant de cliquer sur OK"));
    // Once it is closed, the next warning shows again.
    w.post_warning(TextId::tape_open_error);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(boxes.seen.size(), 2u);
}

TEST_F(MainWindowTest, DroppedFilesGoToTheirCommands) {
    BoxCloser boxes;
    const fs::path k7 = dir.path() / "game.k7";
    test_files::write_file(k7, std::vector<uint8_t>(600, 0xD3));
    // The return value says whether the window took the file: true for the tape, false for the
    // .txt name at the end.
    EXPECT_TRUE(w.open_dropped_file(QString::fromStdString(k7.string())));
    EXPECT_TRUE(mc.tape.mounted);
    EXPECT_EQ(mc.settings.tape_path, k7.string());
    w.refresh_status_bar();
    EXPECT_EQ(w.status_field(1)->text(), "0000/0001 (R) game.k7");
    // Enabled without a call to update_file_menu here, so opening the tape has updated the menu
    // itself.
    EXPECT_TRUE(w.action(MenuCommand::unload_tape)->isEnabled());
    EXPECT_FALSE(w.open_dropped_file(QString::fromStdString((dir.path() / "notes.txt").string())));
}

} // namespace

namespace {

TEST_F(MainWindowTest, ConfirmationPausesWhileTheBoxIsUp) {
    // Left empty if the timer never ran, so the comparison below fails in that case as well as
    // when the machine was not paused.
    std::optional<bool> paused_during_box;
    // Set up before the question because ask_confirmation does not return until the box is
    // answered; the shot fires in the meantime. The captured locals are still alive then.
    QTimer::singleShot(10, [&] {
        paused_during_box = mc.paused;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                EXPECT_EQ(box->windowTitle(), " TAVRIL - Confirmation");
                EXPECT_EQ(box->text(), "Redémarrage nécessaire - Voulez-vous continuer ?");
                // Clicks the real Cancel button, which is what makes ask_confirmation return
                // false.
                box->button(QMessageBox::Cancel)->click();
            }
    });
    EXPECT_FALSE(w.ask_confirmation(TextId::reboot_needed));
    EXPECT_EQ(paused_during_box, std::optional<bool>(true));
    EXPECT_FALSE(mc.paused); // the state of before comes back
}

// Uses the widget alone, without a main window. It is first given the picture's own size, so one
// widget pixel shows one frame pixel and rows can be compared directly.
TEST(ScreenWidget, ShowsTheFrameAndTheUpperHalfTwiceAsHigh) {
    ScreenWidget screen;
    ASSERT_TRUE(screen.setup());
    screen.set_zoom_size({336, 270});
    screen.resize(336, 270);
    FrameBuffer frame;
    // Each pixel holds its row number in red, green and blue, so qRed() of the shot tells which
    // frame row is shown. That holds up to row 255; beyond it the value spills into the next byte,
    // and the rows checked stay below.
    for (int y = 0; y < FrameBuffer::height; ++y)
        for (int x = 0; x < FrameBuffer::width; ++x)
            frame.pixels[static_cast<std::size_t>(y * FrameBuffer::width + x)] =
                static_cast<uint32_t>(y) * 0x010101u;
    screen.present(frame, false);
    QImage shot = screen.grab().toImage();
    EXPECT_EQ(qRed(shot.pixel(10, 0)), 0);
    EXPECT_EQ(qRed(shot.pixel(10, 200)), 200);
    // MAT bit 7: rows 5-139, each twice as high.
    screen.present(frame, true);
    // Shot row r now shows frame row 5 + r / 2: rows 0 and 1 give 5, and row 268 gives 5 + 134 =
    // 139. The 135 rows doubled fill the 270 lines.
    shot = screen.grab().toImage();
    EXPECT_EQ(qRed(shot.pixel(10, 0)), 5);
    EXPECT_EQ(qRed(shot.pixel(10, 1)), 5);
    EXPECT_EQ(qRed(shot.pixel(10, 268)), 139);
    // A widget of another shape keeps the picture's shape, with bars.
    screen.resize(672, 270);
    // The height allows only a 336 wide picture, and the 336 pixels left over are split into two
    // bars of 168.
    EXPECT_EQ(screen.picture_rect(), QRect(168, 0, 336, 270));
    // Stretching gives up the picture's proportions, so the bars disappear.
    screen.set_stretch(true); // full screen: the whole widget
    EXPECT_EQ(screen.picture_rect(), QRect(0, 0, 672, 270));
}

} // namespace
