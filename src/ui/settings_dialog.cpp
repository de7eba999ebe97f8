/*
 * Builds the settings window from code and moves values between its widgets and a SettingsForm.
 * show_form fills the widgets and form() reads them back; the step buttons, zoom presets and
 * defaults change only what the dialog holds. Apply and OK hand the form to apply_settings_form
 * and then store the key layout, which travels outside the form. The volume is the one value not
 * read from a widget: it lives in pending_volume_, and the bar merely shows it.
 */
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "ui/dialog_units.h"
#include "ui/key_layout_box.h"
#include "ui/system_keymap.h"
#include "ui/tool_widgets.h"

namespace {

// The dialog's size and its rows, in dialog units.
constexpr int dialog_width = 300;
constexpr int dialog_height = 180;
// The groups stand 4 units apart: the top row ends at 54, the middle one runs from 58 to 104 and
// the bottom one from 108 to 154. The buttons end at 175, inside the height of 180, so a taller
// row means moving all those below it.
constexpr int top_row = 4, top_height = 50;
constexpr int middle_row = 58, middle_height = 46;
constexpr int bottom_row = 108, bottom_height = 46;
constexpr int button_row = 161, button_height = 14;
constexpr int edit_height = 12;
constexpr int check_height = 10;

using Control = SettingsControl;

// Places the widget w, a child of the group at (gx, gy), at dialog position
// (x, y): the units are those of the whole dialog.
struct Placer {
    // A reference: a Placer must not outlive the DialogUnits it was made with.
    const DialogUnits& du;
    int gx = 0, gy = 0;
    template <class W> W* place(W* w, int x, int y, int width, int height) const {
        // Qt wants positions relative to the parent. Both points are converted before the
        // subtraction, so rounding in the units cannot shift a widget against the dialog's grid. A
        // widget at x 10 in the group at 4 gets du.x(10) - du.x(4).
        w->setGeometry(du.x(x) - du.x(gx), du.y(y) - du.y(gy), du.x(width), du.y(height));
        return w;
    }
    // The same, and names it after its identifier.
    template <class W> W* put(W* w, Control id, int x, int y, int width, int height) const {
        w->setObjectName(control_name(id));
        return place(w, x, y, width, height);
    }
};

// The x and y given here must be repeated in the Placer for the group's children, or they all land
// displaced.
QGroupBox* make_group(QWidget* parent, const DialogUnits& du, Control id, int x, int y, int width,
                      int height) {
    auto* g = new QGroupBox(parent);
    g->setObjectName(control_name(id));
    du.place(g, x, y, width, height);
    return g;
}

QLineEdit* make_number_box(QWidget* parent, int max_digits) {
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setMaxLength(max_digits);
    // The pattern also accepts no digits at all, so the box can be empty when it is read. For 3
    // digits it is [0-9]{0,3}. The box owns the validator.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(max_digits)), e));
    return e;
}

// Gives -1 when no button is checked, the same value button_index uses for no choice.
int checked_index(QRadioButton* const (&buttons)[3]) {
    for (int i = 0; i < 3; ++i)
        if (buttons[i]->isChecked()) return i;
    return -1;
}

// Checks button `index` of the group, or none when index is out of 0-2.
void check_index(QRadioButton* const (&buttons)[3], int index) {
    if (index >= 0 && index <= 2) {
        buttons[index]->setChecked(true);
        return;
    }
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
    // lifted for each button while it is cleared.
    for (QRadioButton* b : buttons) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

// The index of a choice's button; -1 (none) for no choice.
template <typename Choice> int button_index(std::optional<Choice> choice) {
    // The choice's number is used directly as an array index, so the buttons must stand in the
    // order of the to_int values.
    return choice ? to_int(*choice) : -1;
}

// Narrows the spacing of the volume bar's font so that the longest bar fits
// its box, whatever the font.
void fit_bar_font(QLineEdit* bar) {
    // As many strokes as the bar has at full volume.
    const QString longest(volume_bar_step * volume_max, QLatin1Char('|'));
    const int room = bar->width() - 10; // the frame and the text margins
    QFont f = bar->font();
    const double excess = QFontMetricsF(f).horizontalAdvance(longest) - room;
    // The excess is shared out over all the characters: 20 pixels too many on 100 strokes gives a
    // spacing of -0.2 pixels each. A bar that already fits keeps its normal spacing.
    if (excess > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, -excess / longest.size());
    bar->setFont(f);
}

// Frequency boxes hold up to 9 digits, the zoom boxes up to 3 (at most 999).
constexpr int frequency_digits = 9;
constexpr int zoom_digits = 3;

} // namespace

SettingsDialog::SettingsDialog(Shell& shell, QWidget* owner) : QDialog(owner), shell_(shell) {
    setObjectName(QStringLiteral("tavriloptions"));
    build();
    // Comes before the form is read from the settings, so that a zoom taken from the window is
    // what the boxes show.
    shell_.zoom_from_window();
    show_form(form_from_settings(shell_.machine().settings));
    // The key layout is no part of SettingsForm, so it is shown separately here, as in
    // restore_defaults.
    show_key_layout(key_layout_, key_layout(shell_.session().options, system_keyboard_is_azerty()));
    set_texts();
}

void SettingsDialog::build() {
    // The units come from the dialog's font, so the whole layout grows and shrinks with it.
    const DialogUnits du(font());
    setFixedSize(du.x(dialog_width), du.y(dialog_height));

    // Top row: language, RAM, ROM, tape.
    language_group_ = make_group(this, du, Control::language_group, 4, top_row, 54, top_height);
    {
        const Placer p{du, 4, top_row};
        french_ = p.put(new QRadioButton(language_group_), Control::french, 10, top_row + 12, 46,
                        check_height);
        english_ = p.put(new QRadioButton(language_group_), Control::english, 10, top_row + 24, 46,
                         check_height);
    }
    auto* ram_group = make_group(this, du, Control::ram_group, 61, top_row, 72, top_height);
    ram_group->setTitle(QStringLiteral("Ram"));
    {
        const Placer p{du, 61, top_row};
        const char* labels[3] = {"Standard (16K)", "16K + 16K", "16K + 32K"};
        const Control ids[3] = {Control::ram_standard, Control::ram_plus_16k,
                                Control::ram_plus_32k};
        // The rows are 12 units apart: with top_row at 4 the buttons sit at 16, 28 and 40. The
        // index i is also what form() turns into the RAM choice, so reordering the labels changes
        // their meaning.
        for (int i = 0; i < 3; ++i) {
            ram_[i] = p.put(new QRadioButton(QString::fromUtf8(labels[i]), ram_group), ids[i], 67,
                            top_row + 12 + 12 * i, 64, check_height);
        }
    }
    auto* rom_group = make_group(this, du, Control::rom_group, 136, top_row, 56, top_height);
    rom_group->setTitle(QStringLiteral("Rom"));
    {
        const Placer p{du, 136, top_row};
        const char* labels[3] = {"Basic 1.0", "Basic 1.1", "tavril.rom"};
        const Control ids[3] = {Control::rom_basic_1_0, Control::rom_basic_1_1, Control::rom_file};
        // As with the RAM buttons, the position in the array is the value that rom_choice_from_int
        // receives.
        for (int i = 0; i < 3; ++i) {
            rom_[i] = p.put(new QRadioButton(QString::fromUtf8(labels[i]), rom_group), ids[i], 142,
                            top_row + 12 + 12 * i, 48, check_height);
        }
    }
    tape_group_ = make_group(this, du, Control::tape_group, 195, top_row, 101, top_height);
    {
        const Placer p{du, 195, top_row};
        tape_sound_ = p.put(new QCheckBox(tape_group_), Control::tape_sound, 201, top_row + 12, 93,
                            check_height);
        write_enabled_ = p.put(new QCheckBox(tape_group_), Control::write_enabled, 201,
                               top_row + 24, 93, check_height);
        actual_speed_ = p.put(new QCheckBox(tape_group_), Control::actual_speed, 201, top_row + 36,
                              93, check_height);
    }

    // Middle row: devices, zoom.
    devices_group_ =
        make_group(this, du, Control::devices_group, 4, middle_row, 100, middle_height);
    {
        const Placer p{du, 4, middle_row};
        sd_controller_ = p.put(new QCheckBox(QStringLiteral("VG5000 SD (SD Card)"), devices_group_),
                               Control::sd_controller, 10, middle_row + 11, 90, check_height);
        key_layout_label_ = p.put(new QLabel(devices_group_), Control::key_layout_label, 10,
                                  middle_row + 22, 90, 9);
        key_layout_ = p.put(make_key_layout_box(devices_group_), Control::key_layout, 10,
                            middle_row + 31, 88, 13);
    }
    zoom_group_ = make_group(this, du, Control::zoom_group, 107, middle_row, 189, middle_height);
    {
        const Placer p{du, 107, middle_row};
        const int row1 = middle_row + 14, row2 = middle_row + 29;
        width_label_ =
            p.put(new QLabel(zoom_group_), Control::width_label, 113, row1, 30, edit_height);
        zoom_width_ = p.put(make_number_box(zoom_group_, zoom_digits), Control::zoom_width, 144,
                            row1, 22, edit_height);
        width_unit_ =
            p.put(new QLabel(zoom_group_), Control::width_unit, 169, row1, 62, edit_height);
        height_label_ =
            p.put(new QLabel(zoom_group_), Control::height_label, 113, row2, 30, edit_height);
        zoom_height_ = p.put(make_number_box(zoom_group_, zoom_digits), Control::zoom_height, 144,
                             row2, 22, edit_height);
        height_unit_ =
            p.put(new QLabel(zoom_group_), Control::height_unit, 169, row2, 62, edit_height);
        const int percents[4] = {100, 200, 300, 400};
        const Control ids[4] = {Control::zoom_100, Control::zoom_200, Control::zoom_300,
                                Control::zoom_400};
        // Lays the presets out two by two: i % 2 picks the column and i / 2 the row. With row1 at
        // 72, 100% is at (236, 71), 200% at (264, 71), 300% at (236, 86) and 400% at (264, 86).
        for (int i = 0; i < 4; ++i) {
            auto* b = p.put(new QPushButton(QStringLiteral("%1%").arg(percents[i]), zoom_group_),
                            ids[i], 236 + 28 * (i % 2), row1 - 1 + 15 * (i / 2), 26, 13);
            // The percentage is copied into the lambda because the array is gone by the time the
            // button is clicked.
            connect(b, &QPushButton::clicked, this,
                    [this, percent = percents[i]] { set_zoom_preset(percent); });
        }
    }

    // Bottom row: frequency, volume.
    frequency_group_ =
        make_group(this, du, Control::frequency_group, 4, bottom_row, 126, bottom_height);
    {
        const Placer p{du, 4, bottom_row};
        frequency_ = p.put(make_number_box(frequency_group_, frequency_digits), Control::frequency,
                           10, bottom_row + 13, 40, edit_height);
        // This label has no SettingsControl identifier, so it is placed without put() and named by
        // hand.
        p.place(new QLabel(QStringLiteral("kHz"), frequency_group_), 53, bottom_row + 13, 20,
                edit_height)
            ->setObjectName(QStringLiteral("khz_label"));
        struct Step {
            Control id;
            const char* text;
            FrequencyStep step;
            int x, width;
        };
        // The buttons are 2 units apart: the first covers 10 to 28, the next starts at 30, and the
        // last ends at 120, inside the group's edge at 130. A new width means shifting those to
        // its right.
        const Step steps[5] = {
            {Control::frequency_halve, "<<", FrequencyStep::halve, 10, 18},
            {Control::frequency_minus_one, "<", FrequencyStep::minus_one, 30, 18},
            {Control::frequency_nominal, "100%", FrequencyStep::nominal, 50, 30},
            {Control::frequency_plus_one, ">", FrequencyStep::plus_one, 82, 18},
            {Control::frequency_twice, ">>", FrequencyStep::twice, 102, 18}};
        for (const Step& s : steps) {
            auto* b = p.put(new QPushButton(QString::fromUtf8(s.text), frequency_group_), s.id, s.x,
                            bottom_row + 29, s.width, 13);
            connect(b, &QPushButton::clicked, this,
                    [this, step = s.step] { step_frequency_box(step); });
        }
    }
    volume_group_ =
        make_group(this, du, Control::volume_group, 133, bottom_row, 163, bottom_height);
    {
        const Placer p{du, 133, bottom_row};
        const int row = bottom_row + 20;
        auto* down = p.put(new QPushButton(QStringLiteral("<"), volume_group_),
                           Control::volume_down, 139, row, 14, 13);
        volume_bar_ = p.put(new QLineEdit(volume_group_), Control::volume_bar, 156, row, 118, 13);
        // The bar is only a display: it takes neither typing nor focus, and the two buttons beside
        // it do the changing.
        volume_bar_->setReadOnly(true);
        volume_bar_->setEnabled(false);
        // Must follow put(), since the fit is measured against the width set there.
        fit_bar_font(volume_bar_);
        auto* up = p.put(new QPushButton(QStringLiteral(">"), volume_group_), Control::volume_up,
                         277, row, 14, 13);
        connect(down, &QPushButton::clicked, this, [this] { step_volume(false); });
        connect(up, &QPushButton::clicked, this, [this] { step_volume(true); });
    }

    // The buttons along the bottom edge.
    const Placer p{du, 0, 0};
    // The buttons are children of the dialog itself, hence the Placer at 0, 0, which subtracts no
    // group position.
    defaults_ = p.put(new QPushButton(this), Control::defaults, 4, button_row, 130, button_height);
    auto* ok = p.put(new QPushButton(QStringLiteral("OK"), this), Control::ok, 140, button_row, 50,
                     button_height);
    cancel_ = p.put(new QPushButton(this), Control::cancel, 193, button_row, 50, button_height);
    apply_ = p.put(new QPushButton(this), Control::apply, 246, button_row, 50, button_height);
    // Enter in one of the number boxes then acts as OK.
    ok->setDefault(true);
    connect(defaults_, &QPushButton::clicked, this, [this] { restore_defaults(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
}

// Sets the texts that depend on the language. It needs the widgets from build() and runs again
// after Apply, as the language may have changed. Texts that are the same in both languages, such
// as "OK" and "Ram", are set once in build().
void SettingsDialog::set_texts() {
    setWindowTitle(shell_.text(TextId::settings_title));
    language_group_->setTitle(shell_.text(TextId::settings_language));
    french_->setText(shell_.text(TextId::settings_french));
    english_->setText(shell_.text(TextId::settings_english));
    tape_group_->setTitle(shell_.text(TextId::settings_tape));
    tape_sound_->setText(shell_.text(TextId::settings_tape_sound));
    write_enabled_->setText(shell_.text(TextId::settings_write_enabled));
    actual_speed_->setText(shell_.text(TextId::actual_speed));
    devices_group_->setTitle(shell_.text(TextId::settings_devices));
    key_layout_label_->setText(shell_.text(TextId::key_layout_label));
    set_key_layout_texts(key_layout_, shell_);
    frequency_group_->setTitle(shell_.text(TextId::settings_frequency));
    zoom_group_->setTitle(shell_.text(TextId::settings_zoom));
    width_label_->setText(shell_.text(TextId::settings_width));
    width_unit_->setText(shell_.text(TextId::settings_width_unit));
    height_label_->setText(shell_.text(TextId::settings_height));
    height_unit_->setText(shell_.text(TextId::settings_height_unit));
    volume_group_->setTitle(shell_.text(TextId::settings_volume));
    cancel_->setText(shell_.text(TextId::settings_cancel));
    defaults_->setText(shell_.text(TextId::settings_defaults));
    apply_->setText(shell_.text(TextId::settings_apply));
}

// Collects the dialog's present state without changing anything. The number boxes are passed on as
// text, possibly empty, so turning them into numbers is left to the code that applies the form.
SettingsForm SettingsDialog::form() const {
    SettingsForm f;
    // English is what results whenever the French button is not checked.
    f.language = french_->isChecked() ? Language::french : Language::english;
    f.ram_expansion = ram_expansion_from_int(checked_index(ram_));
    f.rom_choice = rom_choice_from_int(checked_index(rom_));
    f.tape_sound = tape_sound_->isChecked();
    f.write_enabled = write_enabled_->isChecked();
    f.actual_speed = actual_speed_->isChecked();
    f.sd_controller = sd_controller_->isChecked();
    f.cpu_khz = frequency_->text().toStdString();
    f.zoom_width = zoom_width_->text().toStdString();
    f.zoom_height = zoom_height_->text().toStdString();
    f.volume = pending_volume_;
    return f;
}

void SettingsDialog::show_form(const SettingsForm& f) {
    (f.language == Language::french ? french_ : english_)->setChecked(true);
    // A form without a RAM or ROM choice gives -1 here, which clears all three buttons instead of
    // leaving the old one checked.
    check_index(ram_, button_index(f.ram_expansion));
    check_index(rom_, button_index(f.rom_choice));
    tape_sound_->setChecked(f.tape_sound);
    write_enabled_->setChecked(f.write_enabled);
    actual_speed_->setChecked(f.actual_speed);
    sd_controller_->setChecked(f.sd_controller);
    frequency_->setText(QString::fromStdString(f.cpu_khz));
    zoom_width_->setText(QString::fromStdString(f.zoom_width));
    zoom_height_->setText(QString::fromStdString(f.zoom_height));
    // Has to be set before the bar is drawn, because show_volume_bar reads it.
    pending_volume_ = f.volume;
    show_volume_bar();
}

void SettingsDialog::show_volume_bar() {
    volume_bar_->setText(QString::fromStdString(volume_bar(pending_volume_)));
}

void SettingsDialog::step_frequency_box(FrequencyStep step) {
    // Steps from what the box says now, including a frequency typed but not yet applied.
    const int khz = read_number_box(frequency_->text().toStdString());
    frequency_->setText(QString::number(step_frequency(khz, step)));
}

void SettingsDialog::set_zoom_preset(int percent) {
    // Width and height get the same percentage, so the 200% button writes 200 in both boxes.
    zoom_width_->setText(QString::number(percent));
    zoom_height_->setText(QString::number(percent));
}

void SettingsDialog::step_volume(bool up) {
    // Only the pending value moves; the settings get it through form() on Apply or OK, and Cancel
    // drops it.
    pending_volume_ = up ? volume_up(pending_volume_) : volume_down(pending_volume_);
    show_volume_bar();
}

void SettingsDialog::restore_defaults() {
    // Fills the widgets only, so the defaults take effect on Apply or OK and can still be
    // cancelled.
    show_form(default_form());
    // The default layout is worked out from fresh Options and the system keyboard, so it can
    // differ between an AZERTY system and another.
    show_key_layout(key_layout_, key_layout(Options{}, system_keyboard_is_azerty()));
}

void SettingsDialog::apply() {
    apply_settings_form(shell_.session(), form(), *this);
    set_key_layout(shell_.session().options, chosen_key_layout(key_layout_));
    // Comes last so that a language just applied shows at once in the dialog, which stays open.
    set_texts();
}

void SettingsDialog::accept() {
    // Stores the same things as apply(), but the texts need no refresh since the window closes. A
    // change to what Apply stores belongs here too.
    apply_settings_form(shell_.session(), form(), *this);
    set_key_layout(shell_.session().options, chosen_key_layout(key_layout_));
    done(settings_result_ok);
}

// Escape and the window's close button also end up here through QDialog, so they count as Cancel.
// Settings already stored by Apply are not undone.
void SettingsDialog::reject() { done(settings_result_cancel); }

int run_settings_dialog(Shell& shell) {
    SettingsDialog dialog(shell, shell.main_widget());
    // Blocks until done() is called and returns the value given to it: settings_result_ok or
    // settings_result_cancel.
    return dialog.exec();
}
