// The main window's file dialogs, recent list, status bar widths, Qt's own
// texts in French and the focus after a menu, on the offscreen platform.
#include "ui/main_window.h"

#include "common/test_files.h"
#include "frontend/tape_files.h"
#include "ui/screen_widget.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// One dialog as the hook saw it. The values are copied out because the checks run after the
// command has returned, when the hook's reference to the dialog can no longer be used.
struct DialogSeen {
    QFileDialog::AcceptMode mode;
    QFileDialog::FileMode file_mode;
    // Inverse of Qt's DontConfirmOverwrite option: true means the dialog asks before it replaces a
    // file.
    bool confirms_overwrite;
    QString folder;
};

// Commands run as from the menu, but the hook stands in for the user: it records the dialog in
// seen and returns answer. A test sets answer before the command and clears seen when it wants to
// count from zero.
struct FilesTest : ::testing::Test {
    test_files::TempDir dir;
    MainWindow w;
    // Refers to the machine inside w, so w has to stay declared above it: members are initialised
    // in declaration order.
    Machine& mc = w.machine();
    std::vector<DialogSeen> seen;
    // Empty means the dialog is cancelled, which is the state a test starts in.
    std::optional<std::string> answer;
    QTimer closer; // answers the boxes the commands show
    FilesTest() {
        // Also the folder where a chooser starts while its kind has no folder of its own, as the
        // load_sd check below shows.
        w.session().folder = dir.path();
        w.apply_language();
        w.file_dialog_hook = [this](QFileDialog& d) {
            seen.push_back({d.acceptMode(), d.fileMode(),
                            !d.testOption(QFileDialog::DontConfirmOverwrite),
                            d.directory().absolutePath()});
            return answer;
        };
        // A modal box holds up the line that opened it until it is closed, but timers still fire
        // in the box's own event loop, so this one can accept it and let the test go on.
        QObject::connect(&closer, &QTimer::timeout, [] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(t); box && box->isVisible())
                    box->accept();
        });
        closer.start(5);
    }
    std::string file(const char* name) { return (dir.path() / name).string(); }
};

// answer stays empty here, so the eight dialogs are all cancelled and the test looks only at how
// they were set up.
TEST_F(FilesTest, SavesAskBeforeReplacingLoadsTakeExistingFiles) {
    struct Case {
        MenuCommand command;
        QFileDialog::AcceptMode mode;
    };
    const Case cases[] = {
        {MenuCommand::load_tape, QFileDialog::AcceptOpen},
        {MenuCommand::new_tape, QFileDialog::AcceptSave},
        {MenuCommand::load_sd, QFileDialog::AcceptOpen},
        {MenuCommand::new_sd, QFileDialog::AcceptSave},
        {MenuCommand::load_cartridge, QFileDialog::AcceptOpen},
        {MenuCommand::save_screenshot, QFileDialog::AcceptSave},
        {MenuCommand::save_snapshot, QFileDialog::AcceptSave},
        {MenuCommand::restore_snapshot, QFileDialog::AcceptOpen},
    };
    for (const Case& c : cases) {
        seen.clear();
        w.run_command(c.command);
        // Stops the test if no dialog came, because seen[0] is read next.
        ASSERT_EQ(seen.size(), 1u) << static_cast<int>(c.command);
        EXPECT_EQ(seen[0].mode, c.mode) << static_cast<int>(c.command);
        if (c.mode == QFileDialog::AcceptSave) {
            EXPECT_TRUE(seen[0].confirms_overwrite);
        } else {
            EXPECT_EQ(seen[0].file_mode, QFileDialog::ExistingFile);
        }
    }
}

// The steps build on each other: the recent list and the last folder left by one step are what the
// next one checks, so their order matters.
TEST_F(FilesTest, ChoosersStartInTheLastFolderAndRecentFilesReopen) {
    fs::create_directories(dir.path() / "k7");
    const std::string tape = (dir.path() / "k7" / "jeu.k7").string();
    test_files::write_file(tape, std::vector<uint8_t>(600, 0x20));
    answer = tape;
    w.run_command(MenuCommand::load_tape);
    ASSERT_TRUE(mc.tape.mounted);
    // Unloaded so that the mount seen after the recent entry is triggered can only come from that
    // entry.
    w.run_command(MenuCommand::unload_tape);
    answer = std::nullopt;
    seen.clear();
    w.run_command(MenuCommand::load_tape); // cancelled: shows where it started
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].folder.toStdString(), (dir.path() / "k7").string());
    seen.clear();
    w.run_command(MenuCommand::load_sd); // another kind: its own folder
    EXPECT_EQ(seen[0].folder.toStdString(), dir.path().string());

    // File > Recent files reopens it.
    QList<QAction*> items = w.recent_menu()->actions();
    // Three dialogs have run by now, but only the answered one left an entry; the two cancelled
    // ones added nothing.
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0]->text().contains("jeu.k7"));
    // The tooltip holds the full path, so the checks below use it to tell entries apart.
    EXPECT_EQ(items[0]->toolTip().toStdString(), tape);
    EXPECT_FALSE(mc.tape.mounted);
    items[0]->trigger();
    EXPECT_TRUE(mc.tape.mounted);
    EXPECT_EQ(mc.settings.tape_path, tape);

    // A file dropped on the window moves the kind's folder too.
    fs::create_directories(dir.path() / "other");
    const std::string dropped = (dir.path() / "other" / "b.k7").string();
    test_files::write_file(dropped, std::vector<uint8_t>(100, 0x20));
    ASSERT_TRUE(w.open_dropped_file(QString::fromStdString(dropped)));
    seen.clear();
    // answer is still empty, so this opens the chooser only to read its starting folder.
    w.run_command(MenuCommand::load_tape);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].folder.toStdString(), (dir.path() / "other").string());
    // Two entries, not three: reopening jeu.k7 from the list did not add it again. The dropped
    // file comes first and the older tape moves to index 1.
    EXPECT_EQ(w.recent_menu()->actions().size(), 2);
    w.run_command(MenuCommand::unload_tape);
    ASSERT_EQ(w.recent_menu()->actions()[1]->toolTip().toStdString(), tape);

    // A file gone is said and taken off the list.
    w.run_command(MenuCommand::unload_tape);
    // The entry outlives its file: it goes only when it is triggered and the file cannot be
    // opened.
    fs::remove(tape);
    w.recent_menu()->actions()[1]->trigger();
    EXPECT_FALSE(mc.tape.mounted);
    ASSERT_EQ(w.recent_menu()->actions().size(), 1);
    EXPECT_EQ(w.recent_menu()->actions()[0]->toolTip().toStdString(), dropped);
    fs::remove(dropped);
    w.recent_menu()->actions()[0]->trigger();
    // An emptied list still has one action, a disabled placeholder, so the count alone cannot tell
    // it from a list of one file.
    ASSERT_EQ(w.recent_menu()->actions().size(), 1);
    EXPECT_FALSE(w.recent_menu()->actions()[0]->isEnabled()); // "(none)"
}

TEST_F(FilesTest, StatusFieldsNeverOverlapOrCutAtAnyWidth) {
    mc.settings.cpu_khz = 40000;
    mc.settings.rom_choice = RomChoice::user_rom;
    mc.settings.ram_expansion = RamExpansion::plus_32k;
    // Ninety wide letters make the tape name too long for its field at the zooms tried, which
    // forces it to be shortened.
    const std::string tape = file((std::string(90, 'W') + ".k7").c_str());
    test_files::write_file(tape, std::vector<uint8_t>(600, 0x20));
    answer = tape;
    w.run_command(MenuCommand::load_tape);
    mc.settings.cartridge_path = "/cartouches/une_cartouche_au_nom_tres_long.bin";
    w.show();
    for (Language language : {Language::english, Language::french}) {
        mc.settings.language = language;
        w.apply_language();
        for (int zoom : {100, 150, 200, 300}) {
            mc.settings.zoom_width = zoom;
            mc.settings.zoom_height = zoom;
            // The order matters: the window takes its new size, the texts are fitted to it, and
            // the events then let the layout settle before geometry is read.
            w.fit_window_to_zoom();
            w.refresh_status_bar();
            QApplication::processEvents();
            // QRect::right() is the last pixel inside the field, so a field over 0 to 99 gives 99
            // and the next may start at 100. Starting from -1 lets the first field begin at 0.
            int right = -1;
            for (int i = 0; i < 4; ++i) {
                QLabel* f = w.status_field(i);
                const QRect g = f->geometry();
                EXPECT_GT(g.left(), right) << "field " << i << " overlaps at " << zoom;
                right = g.right();
                EXPECT_LE(f->fontMetrics().horizontalAdvance(f->text()), f->contentsRect().width())
                    << "field " << i << " cut at " << zoom << ": " << f->text().toStdString();
                EXPECT_LE(g.right(), w.statusBar()->width());
            }
            EXPECT_EQ(w.status_field(0)->text(), "VG5000 v1.2  48K  40000kHz");
            // The counter, the start of the name and its extension all survive, so the ellipsis
            // falls inside the name; the tooltip keeps the whole path.
            EXPECT_TRUE(w.status_field(1)->text().startsWith("0000/0001 (R) WW"));
            EXPECT_TRUE(w.status_field(1)->text().endsWith(".k7"));
            EXPECT_TRUE(w.status_field(1)->text().contains(QChar(0x2026)));
            EXPECT_EQ(w.status_field(1)->toolTip().toStdString(), tape);
        }
    }
}

// French comes first so that the second half shows the translation being taken away again:
// translate() returns the source text when no translator knows it.
TEST_F(FilesTest, QtsOwnTextsFollowTheLanguage) {
    mc.settings.language = Language::french;
    w.apply_language();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
    mc.settings.language = Language::english;
    w.apply_language();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST_F(FilesTest, EscapeOutOfAMenuGivesTheKeysBackToTheScreen) {
    w.show();
    // A widget has focus only in the active window, so without this the last check could not pass.
    w.activateWindow();
    QApplication::processEvents();
    w.menuBar()->setFocus(); // as a menu closed with Escape leaves it
    QMenu* file_menu = w.popup(0);
    // Emits the signal by name, without opening the menu. The rounds of events after it let focus
    // work that was put off run before the check.
    QMetaObject::invokeMethod(file_menu, "aboutToHide");
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(w.screen_widget()->hasFocus());
}

TEST_F(FilesTest, DisplayOptionsAreMenuCommandsKeptInOurOptions) {
    w.show();
    mc.settings.zoom_width = 250;
    mc.settings.zoom_height = 250;
    // 250% of 336 by 270 is 840 by 675. The largest whole multiple that fits is twice, 672 by 540,
    // hence a picture narrower than the plain one once integer scaling is on.
    w.fit_window_to_zoom();
    QApplication::processEvents();
    const QRect plain = w.screen_widget()->picture_rect();
    w.action(MenuCommand::integer_scaling)->trigger();
    EXPECT_TRUE(w.session().options.flag("display.integer_scaling", false));
    const QRect whole = w.screen_widget()->picture_rect();
    EXPECT_EQ(whole.width() % 336, 0);
    EXPECT_EQ(whole.height() % 270, 0);
    EXPECT_LT(whole.width(), plain.width());
    w.action(MenuCommand::smooth_picture)->trigger();
    EXPECT_TRUE(w.session().options.flag("display.smooth", false));
}

} // namespace
