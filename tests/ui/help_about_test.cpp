// The About box and the help window, in both languages; the help texts
// themselves, and the application icon.
#include "ui/about_dialog.h"
#include "ui/app_icon.h"
#include "ui/dialog_units.h"
#include "ui/help_window.h"

#include "fake_shell.h"
#include "frontend/version.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ui_test::FakeShell;

// Checks the About box and the help window through their child widgets, then the two help texts as
// files of the source tree, and last the application icon. Widgets are found by object names such
// as ctl_800. The window tests make their own FakeShell, whose machine settings give the language
// and whose records tell which windows were closed, so the language has to be set before a window
// is made. A help window is closed and its pending deletion then carried out, after which the
// tests can check that it is gone and was reported.
template <typename T> T* child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Contents of a file of the source tree, as bytes.
QByteArray source_file(const char* relative) {
    QFile f(QString::fromUtf8(TAVRIL_SOURCE_DIR) + QLatin1Char('/') + QLatin1String(relative));
    // A file that cannot be opened gives an empty array. The callers check for that, by a minimum
    // number of lines or by isEmpty(), so a wrong path fails the test.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Runs action on the modal dialog once it is up, while run_about_dialog waits
// in it; a dialog still open after a few seconds is rejected, so a broken
// action fails the test instead of hanging it.
int run_about_with(FakeShell& shell, std::function<void(QDialog*)> action) {
    // Queued before the dialog exists: the timer can fire only once an event loop runs, which is
    // the one run_about_dialog waits in.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda, not the test; a dialog that is still open is then
        // ended by the guard.
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
    // Being local, the guard is destroyed when the dialog returns, so it cannot fire on the dialog
    // of a later case.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        // 99 is neither of the results the tests expect, which are 1 and 2.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(99);
    });
    guard.start(5000);
    return run_about_dialog(shell);
}

// Finishes the deletion of closed windows. Deferred deletions are sent explicitly because
// processEvents() alone, with no event loop running, leaves them in the queue.
void flush_deletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// What one language must show. The strings are UTF-8 and are compared whole, so the space that
// starts each caption counts too.
struct LanguageCase {
    Language language;
    const char* about_caption;
    const char* description;
    const char* licence_title;
    const char* help_caption;
    const char* first_help_line;
};

const LanguageCase language_cases[] = {
    {Language::french, " A propos de TAVRIL",
     "Emulateur pour Linux du VG5000µ Philips/Radiola/Schneider.", "Licence", " TAVRIL - Aide",
     "  Avertissement"},
    {Language::english, " About TAVRIL", "Emulator for Linux of Philips/Radiola/Schneider VG5000µ.",
     "License", " TAVRIL - Help", "  Warning"},
};

TEST(AboutDialog, ShowsTheVersionAndTheTextsOfTheCurrentLanguage) {
    for (const LanguageCase& c : language_cases) {
        SCOPED_TRACE(to_int(c.language));
        FakeShell shell;
        shell.machine().settings.language = c.language;
        // Made but not run, so the checks need no modal loop. The dialog also has the shell's main
        // widget as its parent; declared after the shell, it is destroyed first and leaves its
        // parent's list, so it is deleted once.
        const std::unique_ptr<QDialog> dialog = make_about_dialog(shell);
        EXPECT_EQ(dialog->parentWidget(), shell.main_widget());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.about_caption));

        auto* upper = child<QGroupBox>(dialog.get(), "ctl_700");
        auto* line1 = child<QLabel>(dialog.get(), "ctl_702");
        auto* line2 = child<QLabel>(dialog.get(), "ctl_703");
        auto* lower = child<QGroupBox>(dialog.get(), "ctl_704");
        auto* licence = child<QLabel>(dialog.get(), "ctl_705");
        auto* ok = child<QPushButton>(dialog.get(), "ctl_1");
        // The pointers are used without further checks below, so a missing widget has to end the
        // test here.
        ASSERT_TRUE(upper && line1 && line2 && lower && licence && ok);

        const QString version = QString::fromStdString(version_string());
        ASSERT_FALSE(version.isEmpty());
        EXPECT_EQ(upper->title(), QStringLiteral("TAVRIL - Version ") + version);
        EXPECT_EQ(line1->text(), QString::fromUtf8(c.description));
        EXPECT_EQ(line2->text(), shell.text(TextId::about_project_page));
        EXPECT_TRUE(line2->text().contains(QStringLiteral("README")));
        EXPECT_EQ(lower->title(), QString::fromUtf8(c.licence_title));
        EXPECT_EQ(licence->text(), shell.text(TextId::about_license_text));
        EXPECT_TRUE(licence->text().contains(QStringLiteral("MIT")));
        EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
        EXPECT_TRUE(ok->isDefault());
        // alignment() holds horizontal and vertical flags together; the mask looks at the
        // horizontal one and leaves the vertical one free.
        EXPECT_EQ(line1->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        EXPECT_EQ(line2->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        EXPECT_EQ(licence->alignment() & Qt::AlignLeft, Qt::AlignLeft);

        // 330 x 165 dialog units, or taller when the font needs more lines
        // for the licence; nothing is cut off.
        dialog->show();
        // Lets the pending show and layout events run, so that the sizes read below are the final
        // ones.
        QCoreApplication::processEvents();
        // Converted with the dialog's own font, so the expected size holds whatever font the
        // system gives.
        const DialogUnits du(dialog->font());
        EXPECT_EQ(dialog->width(), du.x(330));
        EXPECT_GE(dialog->height(), du.y(165));
        EXPECT_TRUE(licence->wordWrap());
        // With word wrap the height needed depends on the width: the label must be at least as
        // tall as its text wrapped at the width it really has.
        EXPECT_GE(licence->height(), licence->heightForWidth(licence->width()));
        // geometry() is in the parent's coordinates, so comparing it with the inside of the group
        // box means something only if that box is the parent.
        EXPECT_EQ(licence->parentWidget(), lower);
        EXPECT_TRUE(lower->contentsRect().contains(licence->geometry()));
        for (QLabel* line : {line1, line2}) {
            EXPECT_EQ(line->parentWidget(), upper);
            EXPECT_TRUE(upper->contentsRect().contains(line->geometry()));
            // These two lines must fit as they are: the width the text asks for may not exceed the
            // width given.
            EXPECT_LE(line->sizeHint().width(), line->width());
            EXPECT_GE(line->height(), line->sizeHint().height());
        }
        for (QWidget* w : {static_cast<QWidget*>(upper), static_cast<QWidget*>(lower),
                           static_cast<QWidget*>(ok)})
            EXPECT_TRUE(dialog->rect().contains(w->geometry()));
        // bottom() is the last row inside a rectangle: a box from row 0, 100 rows high, has bottom
        // 99, and the next may start at 100. Strictly less therefore means no overlap.
        EXPECT_LT(upper->geometry().bottom(), lower->geometry().top());
        EXPECT_LT(lower->geometry().bottom(), ok->geometry().top());
        // Two pixels of tolerance, for the rounding of dialog units and of centres.
        EXPECT_NEAR(ok->geometry().center().x(), dialog->rect().center().x(), 2);
    }
}

// The results are those of run_about_dialog: closing the box gives 2, not the 0 that Qt uses for a
// rejected dialog.
TEST(AboutDialog, OkAndReturnGiveOneTheCloseBoxTwo) {
    struct Case {
        const char* name;
        std::function<void(QDialog*)> action;
        int result;
    };
    const Case cases[] = {
        {"OK clicked", [](QDialog* d) { child<QPushButton>(d, "ctl_1")->click(); }, 1},
        {"Return pressed",
         [](QDialog* d) {
             // The focus widget may be null, in which case the dialog gets the key itself. A key
             // press that a child does not accept goes up to the dialog, which clicks its default
             // button on Return.
             QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : d;
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(target, &press);
         },
         1},
        {"close box", [](QDialog* d) { d->close(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeShell shell;
        EXPECT_EQ(run_about_with(shell, c.action), c.result);
    }
}

TEST(HelpWindow, ShowsTheTextAndCaptionOfTheLanguageAtOpening) {
    for (const LanguageCase& c : language_cases) {
        SCOPED_TRACE(to_int(c.language));
        FakeShell shell;
        shell.machine().settings.language = c.language;
        // The window deletes itself on closing, so nothing here owns it. QPointer turns null when
        // that happens, which is how the deletion is seen below.
        QPointer<QWidget> window = create_help_window(shell);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isWindow());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.help_caption));

        auto* list = child<QListWidget>(window, "ctl_800");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
        // The expected lines come from the file in the source tree, split by help_lines, the
        // function that SplitsTheTextIntoLines checks on its own.
        const QStringList expected =
            help_lines(source_file(c.language == Language::french ? "resources/help/help_fr.txt"
                                                                  : "resources/help/help_en.txt"));
        // Without this, an unreadable file and an empty list would agree, zero lines against zero.
        ASSERT_GT(expected.size(), 100);
        // Fatal, because the loop below uses the index of the list in expected as well.
        ASSERT_EQ(list->count(), expected.size());
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->item(i)->text(), expected[i]) << i;
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8(c.first_help_line));

        window->close();
        flush_deletions();
        EXPECT_FALSE(window);
        // Compares the whole vector: the window is reported exactly once, and as the help window.
        EXPECT_EQ(shell.closed, std::vector<ToolWindow>{ToolWindow::help});
    }
}

TEST(HelpWindow, KeepsItsLanguageUntilOpenedAgain) {
    FakeShell shell;
    shell.machine().settings.language = Language::french;
    QPointer<QWidget> window = create_help_window(shell);
    // The language changes while the window is open. The fake apply_language only counts its
    // calls, so the checks below show that the window does not follow the setting by itself.
    shell.machine().settings.language = Language::english;
    shell.apply_language();
    QCoreApplication::processEvents();
    auto* list = child<QListWidget>(window, "ctl_800");
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" TAVRIL - Aide"));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("  Avertissement"));
    window->close();
    flush_deletions();

    // A new window reads the setting afresh and comes up in English.
    QPointer<QWidget> again = create_help_window(shell);
    EXPECT_EQ(again->windowTitle(), QStringLiteral(" TAVRIL - Help"));
    EXPECT_EQ(child<QListWidget>(again, "ctl_800")->item(0)->text(), QStringLiteral("  Warning"));
    again->close();
    flush_deletions();
    EXPECT_EQ(shell.closed.size(), 2u);
}

TEST(HelpWindow, TheListFillsTheWindowAtAnySize) {
    FakeShell shell;
    QPointer<QWidget> window = create_help_window(shell);
    const DialogUnits du(window->font());
    // The opening size, in dialog units of the window's own font.
    EXPECT_EQ(window->size(), QSize(du.x(290), du.y(219)));
    auto* list = child<QListWidget>(window, "ctl_800");
    // Larger, smaller and flatter than each other: the window must take each size exactly, so it
    // may not have a minimum size above 260 x 180.
    for (const QSize size : {QSize(700, 520), QSize(260, 180), QSize(900, 300)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), size);
        // The list covers the whole inside of the window, with no margin around it.
        EXPECT_EQ(list->geometry(), window->rect());
    }
    window->close();
    flush_deletions();
}

TEST(HelpWindow, ScrollsWithTheKeysAndEscapeLeavesItOpen) {
    FakeShell shell;
    QPointer<QWidget> window = create_help_window(shell);
    QCoreApplication::processEvents();
    auto* list = child<QListWidget>(window, "ctl_800");
    QScrollBar* bar = list->verticalScrollBar();
    // There must be room to scroll, or the values below would stop at the maximum and prove
    // little.
    ASSERT_GT(bar->maximum(), 10);
    // Sent straight to the list, so the test does not depend on which widget has the focus.
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &event);
    };
    EXPECT_EQ(bar->value(), 0);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // Counted in the bar's own steps, not pixels or lines: two Downs give 2 steps, the Up goes
    // back to 1, and Page Down then adds one page to that.
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    press(Qt::Key_Up);
    EXPECT_EQ(bar->value(), bar->singleStep());
    press(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->singleStep() + bar->pageStep());
    press(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    press(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    // The keys scroll but select nothing, in keeping with the list's NoSelection mode.
    EXPECT_TRUE(list->selectedItems().isEmpty());

    // Goes to the window, not the list: a QDialog would close on Escape, and this window must not.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shell.closed.empty());
    window->close();
    flush_deletions();
}

TEST(HelpWindow, AMissingTextGivesAnEmptyList) {
    FakeShell shell;
    shell.machine().settings.language = static_cast<Language>(2); // no help text for this value
    // A value on either side of the known languages gives an empty resource name.
    EXPECT_TRUE(help_resource(static_cast<Language>(2)).isEmpty());
    EXPECT_TRUE(help_resource(static_cast<Language>(-1)).isEmpty());
    QPointer<QWidget> window = create_help_window(shell);
    // The window still opens, with no line in it, and closes as usual.
    ASSERT_TRUE(window);
    EXPECT_EQ(child<QListWidget>(window, "ctl_800")->count(), 0);
    window->close();
    flush_deletions();
}

TEST(HelpWindow, SplitsTheTextIntoLines) {
    struct Case {
        QByteArray text;
        QStringList lines;
    };
    // CR LF and LF both end a line. The end of the last line starts no new one, so "one\ntwo\n" is
    // two lines, yet a blank line in the middle is kept and leading spaces stay. A last line with
    // no end still counts. A NUL byte ends the text; that case gives its length, 17 with the
    // literal's own terminator, because otherwise the array would stop at the first NUL and never
    // hold "hidden".
    const Case cases[] = {
        {QByteArray(), {}},
        {QByteArray("one\r\ntwo\r\n"), {"one", "two"}},
        {QByteArray("one\ntwo\n"), {"one", "two"}},
        {QByteArray("one\n\n  two\n"), {"one", "", "  two"}},
        {QByteArray("last line\nunended"), {"last line", "unended"}},
        {QByteArray("shown\r\n\0hidden\r\n", 17), {"shown"}},
        {QByteArray("\xc3\xa9t\xc3\xa9\n"), {QString::fromUtf8("été")}},
    };
    for (const Case& c : cases) EXPECT_EQ(help_lines(c.text), c.lines) << c.text.toStdString();
}

// Both help texts: ten sections in the same order, each a title indented by
// two spaces, a line of as many dashes, then body lines indented by two
// spaces; one blank line between sections; UTF-8 with LF line ends.
TEST(HelpTexts, HaveTheTenSectionsInTheirFormat) {
    const std::vector<QString> titles_fr = {
        "Avertissement",
        "Raccourcis clavier",
        "Configuration du clavier",
        "Menu Fichier",
        "Menu Options",
        "Menu Outils",
        "Menu Aide",
        QString::fromUtf8("Émulation des manettes"),
        QString::fromUtf8("Émulation de l'imprimante"),
        QString::fromUtf8("Émulation du contrôleur de carte SD"),
    };
    const std::vector<QString> titles_en = {
        "Warning",           "Keyboard shortcuts",
        "Keyboard map",      "File menu",
        "Options menu",      "Tools menu",
        "Help menu",         "Joystick emulation",
        "Printer emulation", "SD-card controller emulation",
    };
    struct Case {
        const char* path;
        // A reference, so the two title lists above must outlive the cases.
        const std::vector<QString>& titles;
        // Words each section must hold, by section.
        std::vector<std::vector<const char*>> words;
    };
    const Case cases[] = {
        {"resources/help/help_fr.txt",
         titles_fr,
         {{"roms", ".local/share/tavril/roms", "XDG_DATA_HOME", "répertoire de travail"},
          {"Pause", "Échap", "F1", "F8", "F9", "F11", "F12", "Pg préc", "Pg suiv", "tavril01",
           "tavril99"},
          {"AZERTY", "tavril.key", "Valeurs par défaut", "« Clavier du PC »",
           "« par position, AZERTY »", "« par position, QWERTY »", "« par caractère »",
           "Retour arrière est EFF", "DELTA est Suppr"},
          {"protégée en écriture", "Nouvelle cassette", "Fichiers récents", "DISKA.SD", "version",
           ".k7", ".sd", ".bin", ".mrx", "Déposer"},
          {"Paramètres", "tavril.ini", "Configuration du clavier", "Vitesse maximale", "Alt+V",
           "Avance rapide pendant la lecture de cassette"},
          {"Clavier graphique", "en dehors de la touche", "Magnétophone", "double-clic",
           "presse-papier"},
          {"Aide de TAVRIL", "A propos de TAVRIL"},
          {"SDL", "5 haut", "1 gauche", "3 droite", "2 bas", "Entrée", "/ haut", "7 gauche",
           "9 droite", "8 bas", "+ tir", "configuration du clavier"},
          {"tavril-printer.txt", "répertoire de travail", "supprime"},
          {"16K + 32K", "Périphériques", "Charger fichier .sd"}}},
        {"resources/help/help_en.txt",
         titles_en,
         {{"roms", ".local/share/tavril/roms", "XDG_DATA_HOME", "working directory"},
          {"Pause", "Escape", "F1", "F8", "F9", "F11", "F12", "Page Up", "Page Down", "tavril01",
           "tavril99"},
          {"AZERTY", "tavril.key", "Default values", "\"PC keyboard\"", "\"by position, AZERTY\"",
           "\"by position, QWERTY\"", "\"by character\"", "Backspace is EFF", "DELTA is Delete"},
          {"write-protected", "New tape", "Recent files", "DISKA.SD", "version", ".k7", ".sd",
           ".bin", ".mrx", "Dropping"},
          {"Settings", "tavril.ini", "Keyboard mapping", "Maximum speed", "Alt+V",
           "Fast-forward while the tape plays"},
          {"Graphic keyboard", "outside the key", "Tape unit", "Double-click", "clipboard"},
          {"TAVRIL help", "About TAVRIL"},
          {"SDL", "5 up", "1 left", "3 right", "2 down", "Enter fire", "/ up", "7 left", "9 right",
           "8 down", "+ fire", "keyboard map"},
          {"tavril-printer.txt", "working directory", "deletes"},
          {"16K + 32K", "Devices", "Load .sd file"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray bytes = source_file(c.path);
        ASSERT_FALSE(bytes.isEmpty());
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        // Bytes that are not valid UTF-8 would be replaced while decoding; the error flag is what
        // reveals them.
        ASSERT_FALSE(utf8.hasError());
        EXPECT_FALSE(text.contains(QLatin1Char('\r')));
        EXPECT_FALSE(text.contains(QLatin1Char('\t')));
        ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
        // With the check above, the file ends in one line end and no blank line.
        EXPECT_FALSE(text.endsWith(QStringLiteral("\n\n")));

        // Sections are the runs of lines between blank lines.
        std::vector<QStringList> sections(1);
        for (const QString& line : help_lines(bytes)) {
            if (line.isEmpty()) {
                // The current section is still empty here if the line before was blank too, or if
                // the file starts with a blank line.
                EXPECT_FALSE(sections.back().isEmpty()) << "two blank lines in a row";
                // A blank line opens the next section, so ten sections need nine blank lines.
                sections.emplace_back();
            } else {
                sections.back().push_back(line);
            }
        }
        // Fatal, because s also indexes the titles and the words below.
        ASSERT_EQ(sections.size(), c.titles.size());
        for (std::size_t s = 0; s < sections.size(); ++s) {
            const QStringList& lines = sections[s];
            // A title, its dashes and at least one body line; lines[0] and lines[1] rely on it.
            ASSERT_GE(lines.size(), 3) << s;
            EXPECT_EQ(lines[0], QStringLiteral("  ") + c.titles[s]) << s;
            // The size counts characters, not UTF-8 bytes: "Émulation des manettes" needs 22
            // dashes, though it takes 23 bytes.
            EXPECT_EQ(lines[1],
                      QStringLiteral("  ") + QString(c.titles[s].size(), QLatin1Char('-')))
                << s;
            QString body;
            for (qsizetype i = 2; i < lines.size(); ++i) {
                // At least two spaces; a body line may be indented further.
                EXPECT_TRUE(lines[i].startsWith(QStringLiteral("  "))) << lines[i].toStdString();
                EXPECT_FALSE(lines[i].trimmed().isEmpty());
                EXPECT_FALSE(lines[i].endsWith(QLatin1Char(' '))) << lines[i].toStdString();
                // The limit of 70 includes the indent.
                EXPECT_LE(lines[i].size(), 70) << lines[i].toStdString();
                // The lines are joined with a space so that a phrase broken across two of them is
                // still found: "working" and "  directory" become "working directory" once
                // simplified() has reduced the runs of spaces.
                body += lines[i] + QLatin1Char(' ');
            }
            for (const char* word : c.words[s])
                EXPECT_TRUE(
                    body.simplified().contains(QString::fromUtf8(word), Qt::CaseInsensitive))
                    << s << ": " << word;
        }
    }
}

TEST(AppIcon, HasEverySizeFromTheResources) {
    const QIcon icon = app_icon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        // Checked apart from the pixmap, because QIcon can scale a larger picture down, which
        // would hide a missing size.
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        // Fatal, so that the pixels read below lie inside the image; for 48 the first is at (24,
        // 16).
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
        // A picture, not an empty square: opaque in the middle, clear in a corner.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 3)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

} // namespace
