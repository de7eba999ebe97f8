// The settings dialog driven through its controls: what it shows on opening,
// the buttons that only change the controls, OK, Apply and Cancel, the reboot
// confirmation, the language, and a layout in which nothing is cut off.
#include "ui/settings_dialog.h"

#include "ui/dialog_units.h"
#include "ui/fake_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QValidator>

#include "ui/key_layout_box.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A main window that was resized by hand to 150 % × 120 %.
struct ResizedShell : ui_test::FakeShell {
    // Calls the base first, so the read is still counted, then overwrites both percentages. The
    // boxes can show 150 and 120 only if the dialog asks for the window's zoom before it fills
    // them.
    void zoom_from_window() override {
        FakeShell::zoom_from_window();
        machine().settings.zoom_width = 150;
        machine().settings.zoom_height = 120;
    }
};

// Each test drives a real dialog over a fake shell. dlg is declared after shell and so is
// destroyed first, while the shell it was built with still exists.
struct SettingsDialogTest : ::testing::Test {
    ui_test::FakeShell shell;
    std::unique_ptr<SettingsDialog> dlg;

    // Replaces the dialog with a new one that reads the settings as they are now. Control pointers
    // fetched before the call belong to the old dialog and must be looked up again.
    void open() { dlg = std::make_unique<SettingsDialog>(shell, shell.main_widget()); }
    // Puts non-zero marks in the program counter and one RAM byte, which was_reset() later looks
    // for, then opens the dialog on the default settings.
    SettingsDialogTest() {
        shell.machine().cpu.pc = 0x1111;
        shell.machine().m.ram[0x10] = 0x5A;
        open();
    }
    // Finds a control by its object name, for example ctl_661 for id 661. The default type covers
    // push buttons, radio buttons and check boxes; other widgets need their class named. EXPECT is
    // used because ASSERT cannot be used in a function that returns a value, so a missing control
    // is reported and null comes back.
    template <class W = QAbstractButton> W* ctl(int id) {
        W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }
    QLineEdit* edit(int id) { return ctl<QLineEdit>(id); }
    QString box(int id) { return edit(id)->text(); }
    // Runs the connected slots before returning, so a test can check the outcome on its next line.
    void click(int id) { ctl(id)->click(); }
    // True only when both marks set by the constructor, 0x1111 and 0x5A, have gone to zero.
    bool was_reset() { return shell.machine().cpu.pc == 0 && shell.machine().m.ram[0x10] == 0; }
    Settings& settings() { return shell.machine().settings; }
};

TEST_F(SettingsDialogTest, OpensWithTheSettingsInFrench) {
    // The fixture has opened one dialog so far, and opening reads the window's zoom exactly once.
    EXPECT_EQ(shell.zoom_reads, 1);
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(" TAVRIL - Paramètres"));
    EXPECT_EQ(dlg->parentWidget(), shell.main_widget());
    EXPECT_EQ(ctl<QGroupBox>(610)->title(), "Langue");
    EXPECT_EQ(ctl(611)->text(), QString::fromUtf8("Français"));
    EXPECT_EQ(ctl(612)->text(), "Anglais");
    EXPECT_EQ(ctl<QGroupBox>(615)->title(), "Ram");
    EXPECT_EQ(ctl(616)->text(), "Standard (16K)");
    EXPECT_EQ(ctl(618)->text(), "16K + 32K");
    EXPECT_EQ(ctl<QGroupBox>(620)->title(), "Rom");
    EXPECT_EQ(ctl(623)->text(), "tavril.rom");
    EXPECT_EQ(ctl<QGroupBox>(635)->title(), "Cassette");
    EXPECT_EQ(ctl(636)->text(), "Son audible en sortie");
    EXPECT_EQ(ctl(637)->text(), QString::fromUtf8("Ecriture autorisée"));
    EXPECT_EQ(ctl(638)->text(), QString::fromUtf8("Vitesse réelle"));
    EXPECT_EQ(ctl<QGroupBox>(640)->title(), QString::fromUtf8("Périphériques"));
    EXPECT_EQ(ctl(641)->text(), "VG5000 SD (SD Card)");
    EXPECT_EQ(ctl<QGroupBox>(660)->title(), QString::fromUtf8("Fréquence du processeur Z80"));
    EXPECT_EQ(ctl<QGroupBox>(685)->title(), "Facteur de zoom");
    EXPECT_EQ(ctl<QLabel>(686)->text(), "Largeur");
    EXPECT_EQ(ctl<QLabel>(688)->text(), "% de 336 pixels");
    EXPECT_EQ(ctl<QLabel>(689)->text(), "Hauteur");
    EXPECT_EQ(ctl<QLabel>(691)->text(), "% de 270 pixels");
    EXPECT_EQ(ctl<QGroupBox>(670)->title(), "Volume du son");
    EXPECT_EQ(ctl(2)->text(), "Annuler");
    EXPECT_EQ(ctl(4)->text(), QString::fromUtf8("Rétablir les valeurs par défaut"));
    EXPECT_EQ(ctl(6)->text(), "Appliquer");
    EXPECT_EQ(ctl(1)->text(), "OK");
    EXPECT_TRUE(ctl<QPushButton>(1)->isDefault());
    // The ids are written as strings so that one array type can hold both columns; atoi turns them
    // back into numbers for the lookup.
    const char* fixed[][2] = {{"663", "<<"},   {"664", "<"},    {"665", "100%"}, {"666", ">"},
                              {"667", ">>"},   {"692", "100%"}, {"693", "200%"}, {"694", "300%"},
                              {"695", "400%"}, {"672", "<"},    {"673", ">"}};
    for (const auto& f : fixed) EXPECT_EQ(ctl(std::atoi(f[0]))->text(), f[1]);

    EXPECT_TRUE(ctl(611)->isChecked());
    EXPECT_TRUE(ctl(616)->isChecked());
    EXPECT_TRUE(ctl(622)->isChecked());
    EXPECT_TRUE(ctl(636)->isChecked());
    // This box means writing is allowed, the inverse of tape_write_protected. Unchecked therefore
    // matches a default of write-protected.
    EXPECT_FALSE(ctl(637)->isChecked());
    EXPECT_FALSE(ctl(638)->isChecked());
    EXPECT_FALSE(ctl(641)->isChecked());
    EXPECT_EQ(box(661), "4000");
    EXPECT_EQ(box(687), "200");
    EXPECT_EQ(box(690), "200");
    // The bar draws eight strokes per volume step, so the default volume of 4 gives 32.
    EXPECT_EQ(box(674), QString(32, '|'));
    // The volume bar is a line edit used purely as a display: it changes through buttons 672 and
    // 673, not by typing.
    EXPECT_FALSE(edit(674)->isEnabled());
    EXPECT_TRUE(edit(674)->isReadOnly());
    // The size is given in dialog units and converted with the dialog's own font, so the expected
    // pixels follow whatever font the test machine has.
    EXPECT_EQ(dlg->size(), QSize(DialogUnits(dlg->font()).x(300), DialogUnits(dlg->font()).y(180)));
}

// Uses a second shell and dialog of its own, with values that differ from the defaults, so a
// control that ignored its setting would show.
TEST_F(SettingsDialogTest, OpensWithOtherSettingsAndTheWindowsPresentZoom) {
    ResizedShell resized;
    Settings& s = resized.machine().settings;
    s.language = Language::english;
    s.ram_expansion = RamExpansion::plus_32k;
    s.rom_choice = RomChoice::basic10;
    s.tape_sound = false;
    s.tape_write_protected = false;
    s.tape_actual_speed = true;
    s.sd_controller = true;
    s.cpu_khz = 12345;
    s.volume = 9;
    SettingsDialog d(resized, resized.main_widget());
    // The fixture's ctl() searches dlg; these two helpers search the local dialog d instead.
    auto find = [&](int id) {
        return d.findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id));
    };
    auto text = [&](int id) {
        return d.findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(id))->text();
    };
    EXPECT_EQ(d.windowTitle(), " TAVRIL - Settings");
    EXPECT_EQ(find(611)->text(), "French");
    EXPECT_EQ(find(636)->text(), "Audible output sound");
    EXPECT_EQ(find(4)->text(), "Restore all default values");
    EXPECT_TRUE(find(612)->isChecked());
    EXPECT_TRUE(find(618)->isChecked());
    EXPECT_TRUE(find(621)->isChecked());
    EXPECT_FALSE(find(636)->isChecked());
    // Checked because write protection was switched off above.
    EXPECT_TRUE(find(637)->isChecked());
    EXPECT_TRUE(find(638)->isChecked());
    EXPECT_TRUE(find(641)->isChecked());
    EXPECT_EQ(text(661), "12345");
    EXPECT_EQ(text(687), "150");
    EXPECT_EQ(text(690), "120");
    // The highest volume, 9, gives 9 × 8 = 72 strokes.
    EXPECT_EQ(text(674), QString(72, '|'));
}

TEST_F(SettingsDialogTest, NumberBoxesAreRightAlignedAndTakeDigitsOnly) {
    for (int id : {661, 687, 690}) {
        SCOPED_TRACE(id);
        QLineEdit* e = edit(id);
        EXPECT_TRUE(e->alignment() & Qt::AlignRight);
        ASSERT_NE(e->validator(), nullptr);
        // validate() takes its text and cursor position by reference, so both have to be variables
        // and not literals.
        QString s = QStringLiteral("12a");
        int pos = 0;
        // Invalid, unlike Intermediate, makes the line edit refuse the keystroke, so a letter or a
        // minus sign cannot be typed at all.
        EXPECT_EQ(e->validator()->validate(s, pos), QValidator::Invalid);
        s = QStringLiteral("-1");
        EXPECT_EQ(e->validator()->validate(s, pos), QValidator::Invalid);
        s = QStringLiteral("123");
        EXPECT_EQ(e->validator()->validate(s, pos), QValidator::Acceptable);
    }
    // The zoom boxes stop at 999; the frequency box takes 100000.
    QString s = QStringLiteral("1000");
    int pos = 0;
    EXPECT_EQ(edit(687)->validator()->validate(s, pos), QValidator::Invalid);
    s = QStringLiteral("100000");
    // The box accepts more than the 40000 kHz limit; the value is brought into range when it is
    // applied, not while it is typed.
    EXPECT_EQ(edit(661)->validator()->validate(s, pos), QValidator::Acceptable);
}

// Buttons 663 and 667 halve and double, 664 and 666 step down and up, and 665 goes back to 4000.
// Going down stops at 400 (700 / 2 = 350 becomes 400) and going up stops at 40000 (30000 × 2 =
// 60000 becomes 40000). An empty box counts as 0, and the upward buttons do not apply the lower
// bound: 0 + 1 gives 1 and 0 × 2 gives 0.
TEST_F(SettingsDialogTest, FrequencyStepsAndBounds) {
    struct Case {
        const char* before;
        int button;
        const char* after;
    };
    const Case cases[] = {
        {"30000", 667, "40000"}, {"4000", 667, "8000"},   {"700", 663, "400"},
        {"4000", 663, "2000"},   {"401", 664, "400"},     {"400", 664, "400"},
        {"39999", 666, "40000"}, {"40000", 666, "40000"}, {"12345", 665, "4000"},
        {"", 664, "400"},        {"", 666, "1"},          {"", 667, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " button " + std::to_string(c.button));
        edit(661)->setText(c.before);
        click(c.button);
        EXPECT_EQ(box(661), c.after);
    }
    EXPECT_EQ(settings().cpu_khz, 4000); // nothing applied
}

TEST_F(SettingsDialogTest, ZoomPresetsSetBothBoxes) {
    const int presets[][2] = {{692, 100}, {693, 200}, {694, 300}, {695, 400}};
    for (const auto& p : presets) {
        // Starts from two different contents, one of them empty, so a preset passes only if it
        // writes both boxes.
        edit(687)->setText("17");
        edit(690)->setText("");
        click(p[0]);
        EXPECT_EQ(box(687), QString::number(p[1]));
        EXPECT_EQ(box(690), QString::number(p[1]));
    }
    // The window is not fitted to the new zoom and the setting keeps its default until OK or
    // Apply.
    EXPECT_EQ(shell.fits, 0);
    EXPECT_EQ(settings().zoom_width, 200);
}

TEST_F(SettingsDialogTest, VolumeStepsRedrawTheBar) {
    // Five clicks take the volume from 4 to its top of 9; the other seven show that it stays
    // there.
    for (int i = 0; i < 12; ++i) click(673);
    EXPECT_EQ(box(674), QString(72, '|'));
    click(672);
    EXPECT_EQ(box(674), QString(64, '|'));
    // From 8, twelve clicks go past the bottom. The volume stops at 0, drawn as an empty bar, and
    // the next click up gives one step of eight strokes.
    for (int i = 0; i < 12; ++i) click(672);
    EXPECT_EQ(box(674), "");
    click(673);
    EXPECT_EQ(box(674), QString(8, '|'));
    // The steps change a value held by the dialog; the stored volume is still 4.
    EXPECT_EQ(settings().volume, 4);
}

TEST_F(SettingsDialogTest, RestoreDefaultsChangesOnlyTheControls) {
    Settings& s = settings();
    s.language = Language::english;
    s.ram_expansion = RamExpansion::plus_16k;
    s.rom_choice = RomChoice::user_rom;
    s.tape_sound = false;
    s.tape_write_protected = false;
    s.tape_actual_speed = true;
    s.sd_controller = true;
    s.cpu_khz = 8000;
    s.zoom_width = s.zoom_height = 300;
    s.volume = 7;
    // The breakpoint has no control in the dialog. It is set here to show at the end that
    // restoring defaults does not wipe settings the dialog does not show.
    s.debug_breakpoint = 0x1234;
    s.tape_path = "/k7/a.k7";
    // The dialog made by the fixture had already read the default settings, so a new one is needed
    // to load these. The reference s stays good, since the shell is not replaced.
    open();
    click(4);
    EXPECT_TRUE(ctl(611)->isChecked());
    EXPECT_TRUE(ctl(616)->isChecked());
    EXPECT_TRUE(ctl(622)->isChecked());
    EXPECT_TRUE(ctl(636)->isChecked());
    EXPECT_FALSE(ctl(637)->isChecked());
    EXPECT_FALSE(ctl(638)->isChecked());
    EXPECT_FALSE(ctl(641)->isChecked());
    EXPECT_EQ(box(661), "4000");
    EXPECT_EQ(box(687), "200");
    EXPECT_EQ(box(690), "200");
    EXPECT_EQ(box(674), QString(32, '|'));
    EXPECT_EQ(s.language, Language::english); // nothing applied yet
    EXPECT_EQ(s.cpu_khz, 8000);
    EXPECT_EQ(s.volume, 7);
    // The French radio button is selected again, but the labels follow the applied language and so
    // are still English.
    EXPECT_EQ(dlg->windowTitle(), " TAVRIL - Settings");

    // OK then applies the defaults: the RAM and ROM change asks first, and
    // the debugger values and the paths stay.
    click(1);
    EXPECT_EQ(dlg->result(), 1);
    // RAM and ROM both change, yet the question is asked once. The fake shell's answer is left at
    // its default here, and the checks below expect the change to go through.
    EXPECT_EQ(shell.confirmations, std::vector<TextId>{TextId::reboot_needed});
    EXPECT_EQ(s.language, Language::french);
    EXPECT_EQ(s.ram_expansion, RamExpansion::none);
    EXPECT_EQ(s.rom_choice, RomChoice::basic11);
    EXPECT_EQ(s.cpu_khz, 4000);
    EXPECT_EQ(s.volume, 4);
    EXPECT_TRUE(s.tape_write_protected);
    EXPECT_EQ(s.debug_breakpoint, 0x1234);
}

TEST_F(SettingsDialogTest, OkStoresTheBoxesClampedAndCloses) {
    // Above the maximum on purpose, as the zoom height of 0 below is under its minimum; OK has to
    // bring both into range.
    edit(661)->setText("100000");
    edit(687)->setText("250");
    edit(690)->setText("0");
    ctl(637)->click();
    ctl(641)->click();
    click(673);
    click(1);
    EXPECT_EQ(dlg->result(), 1);
    const Settings& s = settings();
    EXPECT_EQ(s.cpu_khz, 40000);
    // The machine's line period is worked out again from the clamped frequency, not the typed one.
    // Integer division gives 800000 / 31 = 25806.
    EXPECT_EQ(shell.machine().m.line_period, 40000 * 20 / 31);
    EXPECT_EQ(s.zoom_width, 250);
    EXPECT_EQ(s.zoom_height, 1);
    // Ticking the box that allows writing clears the protection flag.
    EXPECT_FALSE(s.tape_write_protected);
    EXPECT_TRUE(s.sd_controller);
    EXPECT_EQ(s.volume, 5);
    // One OK runs each of these shell updates exactly once, even though several settings changed
    // together.
    EXPECT_EQ(shell.language_applied, 1);
    EXPECT_EQ(shell.fits, 1);
    EXPECT_EQ(shell.menu_updates, 1);
    EXPECT_EQ(shell.status_refreshes, 1);
    EXPECT_EQ(shell.tape_option_refreshes, 1);
    // Neither the RAM nor the ROM choice changed, so there is no question and the machine keeps
    // running.
    EXPECT_TRUE(shell.confirmations.empty());
    EXPECT_FALSE(was_reset());
}

TEST_F(SettingsDialogTest, AnEmptyFrequencyBoxStoresTheLowest) {
    edit(661)->setText("");
    click(1);
    // Empty text counts as 0, which the lower bound raises to 400.
    EXPECT_EQ(settings().cpu_khz, 400);
}

TEST_F(SettingsDialogTest, CancelAppliesNothing) {
    edit(661)->setText("8000");
    click(612);
    click(618);
    click(693);
    click(673);
    ctl(636)->click();
    click(2);
    // The result is the id of the button pressed: 2 for Cancel, 1 for OK.
    EXPECT_EQ(dlg->result(), 2);
    const Settings& s = settings();
    EXPECT_EQ(s.cpu_khz, 4000);
    EXPECT_EQ(s.language, Language::french);
    EXPECT_EQ(s.ram_expansion, RamExpansion::none);
    EXPECT_EQ(s.volume, 4);
    EXPECT_TRUE(s.tape_sound);
    // The counters only count up, so a sum of zero means none of these updates ran.
    EXPECT_EQ(shell.language_applied + shell.fits + shell.menu_updates + shell.status_refreshes +
                  shell.tape_option_refreshes,
              0);
    EXPECT_TRUE(shell.confirmations.empty());
    EXPECT_FALSE(was_reset());
}

TEST_F(SettingsDialogTest, EscapeOrTheCloseBoxIsCancel) {
    click(673);
    // Qt calls reject() for Escape and for the close box. Plain QDialog would leave 0 as the
    // result, so 2 shows that the dialog treats this as its Cancel button.
    dlg->reject();
    EXPECT_EQ(dlg->result(), 2);
    EXPECT_EQ(settings().volume, 4);
}

TEST_F(SettingsDialogTest, ALanguageOnlyApplyRelabelsWithoutConfirmationOrReset) {
    click(612);
    click(6);
    EXPECT_EQ(settings().language, Language::english);
    EXPECT_EQ(shell.language_applied, 1);
    EXPECT_TRUE(shell.confirmations.empty());
    EXPECT_FALSE(was_reset());
    // Apply does not finish the dialog, so the result keeps its initial 0 and the same controls
    // are relabelled in place.
    EXPECT_EQ(dlg->result(), 0); // still open
    EXPECT_EQ(dlg->windowTitle(), " TAVRIL - Settings");
    EXPECT_EQ(ctl<QGroupBox>(610)->title(), "Language");
    EXPECT_EQ(ctl(611)->text(), "French");
    EXPECT_EQ(ctl(638)->text(), "Actual speed");
    // The leading space belongs to the English label.
    EXPECT_EQ(ctl<QLabel>(686)->text(), " Width");
    EXPECT_EQ(ctl<QLabel>(691)->text(), "% of 270 pixels");
    EXPECT_EQ(ctl(2)->text(), "Cancel");
    EXPECT_EQ(ctl(6)->text(), "Apply");
    // And back to French.
    click(611);
    click(6);
    EXPECT_EQ(settings().language, Language::french);
    EXPECT_EQ(ctl(6)->text(), "Appliquer");
    EXPECT_EQ(shell.language_applied, 2);
}

TEST_F(SettingsDialogTest, ARamChangeRestartsOnceConfirmed) {
    shell.confirmation_answer = true;
    click(617);
    click(621);
    click(6);
    // One question covers the RAM and ROM changes together.
    EXPECT_EQ(shell.confirmations, std::vector<TextId>{TextId::reboot_needed});
    EXPECT_EQ(settings().ram_expansion, RamExpansion::plus_16k);
    EXPECT_EQ(settings().rom_choice, RomChoice::basic10);
    // Without expansion the top is 0x7FFF; 16K more is 0x4000 bytes, which gives 0xBFFF.
    EXPECT_EQ(shell.machine().m.ram_top, 0xBFFF);
    EXPECT_TRUE(was_reset());
    // Applying again with nothing changed asks nothing.
    click(6);
    // The first Apply stored the new choices, so the second finds no difference. The count stays
    // at 1.
    EXPECT_EQ(shell.confirmations.size(), 1u);
}

TEST_F(SettingsDialogTest, ARamChangeCancelledKeepsTheRamButAppliesTheRest) {
    // Refusing the reboot drops only the change that needs it; language, frequency and tape speed
    // are still stored.
    shell.confirmation_answer = false;
    click(618);
    click(612);
    edit(661)->setText("2000");
    ctl(638)->click();
    click(1);
    EXPECT_EQ(shell.confirmations, std::vector<TextId>{TextId::reboot_needed});
    EXPECT_EQ(settings().ram_expansion, RamExpansion::none);
    EXPECT_EQ(shell.machine().m.ram_top, 0x7FFF);
    EXPECT_FALSE(was_reset());
    EXPECT_EQ(settings().language, Language::english);
    EXPECT_EQ(settings().cpu_khz, 2000);
    EXPECT_TRUE(settings().tape_actual_speed);
    EXPECT_EQ(shell.language_applied, 1);
    EXPECT_EQ(shell.status_refreshes, 1);
    // A refused reboot does not keep the dialog open: OK still closes it with its own result.
    EXPECT_EQ(dlg->result(), 1);
}

// Every text fits its control and every control lies inside its parent, in
// both languages.
TEST_F(SettingsDialogTest, NothingIsCutOff) {
    for (Language language : {Language::french, Language::english}) {
        SCOPED_TRACE(to_int(language));
        settings().language = language;
        // The layout is checked on a dialog built in this language, not on one relabelled
        // afterwards.
        open();
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            // Only named controls are checked; unnamed widgets, such as those Qt creates inside
            // its own, are passed over.
            if (w->objectName().isEmpty() || !w->parentWidget()) continue;
            SCOPED_TRACE(w->objectName().toStdString());
            // geometry() is in the parent's coordinates, as is the parent's rect(), so the two
            // compare directly even for controls nested in a group box.
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()));
            const QFontMetrics fm(w->font());
            if (auto* g = qobject_cast<QGroupBox*>(w)) {
                EXPECT_LE(fm.horizontalAdvance(g->title()) + 12, g->width());
            } else if (auto* b = qobject_cast<QPushButton*>(w)) {
                EXPECT_LE(fm.horizontalAdvance(b->text()) + 4, b->width());
            } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                // The size hint is used here because it includes the indicator and its spacing as
                // well as the text.
                EXPECT_LE(w->sizeHint().width(), w->width());
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                EXPECT_LE(fm.horizontalAdvance(l->text()), l->width());
                EXPECT_LE(fm.height(), l->height());
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                EXPECT_LE(fm.height(), e->height());
                if (e->objectName() == "ctl_674") {
                    // The bar is filled to volume 9, its longest content, since the 32 strokes it
                    // opens with would not test the full width.
                    e->setText(QString(72, '|'));
                    EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(e->text()) + 6, e->width());
                }
            }
        }
    }
}

} // namespace

namespace {

// The modal run over the main window: the result is the button's.
TEST(RunSettingsDialog, IsModalOverTheMainWindowAndReturnsTheButton) {
    for (int button : {1, 2}) {
        ui_test::FakeShell shell;
        bool seen = false;
        // run_settings_dialog() blocks until the dialog closes, so the clicks are queued
        // beforehand and run inside its event loop. The locals captured by reference are still
        // alive then.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            seen = true;
            EXPECT_EQ(w->parentWidget(), shell.main_widget());
            EXPECT_EQ(w->objectName(), "tavriloptions");
            w->findChild<QLineEdit*>("ctl_661")->setText("8000");
            w->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(button))->click();
        });
        EXPECT_EQ(run_settings_dialog(shell), button);
        // Guards against the dialog returning without the queued checks having run.
        EXPECT_TRUE(seen);
        EXPECT_EQ(shell.machine().settings.cpu_khz, button == 1 ? 8000 : 4000);
    }
}

} // namespace

namespace {

// The key layout is chosen here too: OK and Apply keep it in our options,
// Cancel does not, in either language.
TEST_F(SettingsDialogTest, KeyLayoutIsKeptInTheOptionsOnOkOnly) {
    // This local hides the fixture's box() helper for the rest of the test.
    auto* box = ctl<QComboBox>(643);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), shell.text(TextId::key_layout_character));
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    EXPECT_LE(box->sizeHint().width(), box->width()); // the longest label fits
    // The layout is read when the dialog is built, so the option is stored first and the dialog
    // reopened. The combo box must then be fetched again, as the old one went with its dialog.
    set_key_layout(shell.session().options, KeyLayout::azerty);
    open();
    box = ctl<QComboBox>(643);
    EXPECT_EQ(chosen_key_layout(box), KeyLayout::azerty);
    box->setCurrentIndex(2);
    click(2);
    // Index 2 was selected but cancelled, so the stored layout is still azerty.
    EXPECT_EQ(key_layout(shell.session().options, false), KeyLayout::azerty);
    open();
    box = ctl<QComboBox>(643);
    box->setCurrentIndex(1);
    click(1);
    EXPECT_EQ(key_layout(shell.session().options, true), KeyLayout::qwerty);
    // The option is kept as text, so this spelling is what saved options contain; changing it
    // would stop them being recognised.
    EXPECT_EQ(shell.session().options.text(key_layout_option), "qwerty-position");
}

} // namespace
