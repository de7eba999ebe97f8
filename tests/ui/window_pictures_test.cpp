// Every tool window opens at its full size in both languages and draws
// something. With TAVRIL_SCREENSHOT_DIR set (scripts/tool_window_screenshots.sh
// does it under Xvfb) each one is also saved there as a PNG to be looked at.
#include "fake_shell.h"
#include "frontend/tape_files.h"
#include "tape_images.h"
#include "ui/tool_windows.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Opens one tool window per parameter, once in French and once in English, against a new
// FakeShell, and checks the grabbed picture for a minimum size and a minimum number of colours.
// The Case values at the bottom of the file reach the test through WindowPictures. Their name is
// used in the test's name, in the failure text and in the picture's file name.
struct Case {
    ToolWindow which;
    const char* name;
};

class WindowPictures : public ::testing::TestWithParam<Case> {};

TEST_P(WindowPictures, OpenAtFullSizeInBothLanguages) {
    const Case c = GetParam();
    for (Language language : {Language::french, Language::english}) {
        ui_test::FakeShell shell;
        Machine& mc = shell.machine();
        mc.settings.language = language;
        // A tape with two programs in the deck, a little way in.
        const auto tape = shell.dir.path() / "jeu.k7";
        test_files::write_file(tape, ui_test::two_program_tape());
        mc.settings.tape_path = tape.string();
        ASSERT_TRUE(mount_tape(mc.tape, mc.settings, shell, false));
        mc.tape.position = 1100;
        QWidget* w = create_tool_window(c.which, shell);
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        const QImage picture = w->grab().toImage();
        EXPECT_GT(picture.width(), 200);
        EXPECT_GT(picture.height(), 100);
        std::set<QRgb> colours;
        // One pixel in seven is sampled in both directions to keep the scan short. A window filled
        // with one flat colour gives a set of size 1 and fails the check below.
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 3u) << c.name;
        if (const char* dir = std::getenv("TAVRIL_SCREENSHOT_DIR")) {
            picture.save(QStringLiteral("%1/%2_%3.png")
                             .arg(QString::fromLocal8Bit(dir), QString::fromLatin1(c.name),
                                  language == Language::french ? QStringLiteral("fr")
                                                               : QStringLiteral("en")));
        }
        w->close();
        // processEvents does not deliver deferred deletions, so those posted by the close are sent
        // here by type, while the shell the window was created with is still in scope.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The last argument turns the Case name into the test's suffix, and GoogleTest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(ToolWindows, WindowPictures,
                         ::testing::Values(Case{ToolWindow::debugger, "debugger"},
                                           Case{ToolWindow::tape_unit, "tape_unit"},
                                           Case{ToolWindow::keyboard_simulation,
                                                "keyboard_simulation"},
                                           Case{ToolWindow::keyboard_mapping, "keyboard_mapping"},
                                           Case{ToolWindow::graphic_keyboard, "graphic_keyboard"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
