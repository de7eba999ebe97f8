// The settings dialog "tavriloptions": language, RAM, ROM, tape options, the
// SD extension, zoom, processor frequency and volume. Its buttons only change
// the controls; OK and Apply put them into effect, Cancel leaves everything
// as it was. Each control's object name is its identifier ("ctl_661").
#pragma once

#include <QDialog>

#include "core/text_id.h"
#include "frontend/settings_rules.h"
#include "ui/shell.h"

// The dialog's controls; each value is the control's number.
enum class SettingsControl : int {
    ok = 1,
    cancel = 2,
    defaults = 4,
    apply = 6,
    language_group = 610,
    french = 611,
    english = 612,
    ram_group = 615,
    ram_standard = 616, // 16K
    ram_plus_16k = 617,
    ram_plus_32k = 618,
    rom_group = 620,
    rom_basic_1_0 = 621,
    rom_basic_1_1 = 622,
    rom_file = 623, // tavril.rom
    tape_group = 635,
    tape_sound = 636,
    write_enabled = 637,
    actual_speed = 638,
    devices_group = 640,
    sd_controller = 641,
    key_layout_label = 642,
    key_layout = 643,
    frequency_group = 660,
    frequency = 661,
    frequency_halve = 663,
    frequency_minus_one = 664,
    frequency_nominal = 665,
    frequency_plus_one = 666,
    frequency_twice = 667,
    volume_group = 670,
    volume_down = 672,
    volume_up = 673,
    volume_bar = 674,
    zoom_group = 685,
    width_label = 686,
    zoom_width = 687,
    width_unit = 688,
    height_label = 689,
    zoom_height = 690,
    height_unit = 691,
    zoom_100 = 692,
    zoom_200 = 693,
    zoom_300 = 694,
    zoom_400 = 695,
};

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

inline constexpr int settings_result_ok = 1;
inline constexpr int settings_result_cancel = 2;

class SettingsDialog : public QDialog, private SettingsApplyHost {
    Q_OBJECT

  public:
    // The window as it opens: the zoom taken from the main window first, then
    // the controls from the settings, in the current language.
    SettingsDialog(Shell& shell, QWidget* owner);

    // The controls as they stand, and the controls set from a form.
    SettingsForm form() const;
    void show_form(const SettingsForm& f);

    // The buttons.
    void step_frequency_box(FrequencyStep step);
    void set_zoom_preset(int percent);
    void step_volume(bool up);
    void restore_defaults();
    void apply();           // Apply: stays open, relabelled in the (new) language
    void accept() override; // OK: applies and closes with 1
    void reject() override; // Cancel, Escape or the close box: closes with 2

  private:
    void build();
    void set_texts();
    void show_volume_bar();

    // SettingsApplyHost, forwarded to the main window.
    void apply_language() override { shell_.apply_language(); }
    void fit_window_to_zoom() override { shell_.fit_window_to_zoom(); }
    bool confirm_reboot() override { return shell_.ask_confirmation(TextId::reboot_needed); }

    Shell& shell_;
    int pending_volume_ = 0;

    QGroupBox* language_group_ = nullptr;
    QRadioButton* french_ = nullptr;
    QRadioButton* english_ = nullptr;
    QRadioButton* ram_[3] = {};
    QRadioButton* rom_[3] = {};
    QGroupBox* tape_group_ = nullptr;
    QCheckBox* tape_sound_ = nullptr;
    QCheckBox* write_enabled_ = nullptr;
    QCheckBox* actual_speed_ = nullptr;
    QGroupBox* devices_group_ = nullptr;
    QCheckBox* sd_controller_ = nullptr;
    QLabel* key_layout_label_ = nullptr;
    QComboBox* key_layout_ = nullptr; // beside the settings: kept in our options
    QGroupBox* frequency_group_ = nullptr;
    QLineEdit* frequency_ = nullptr;
    QGroupBox* zoom_group_ = nullptr;
    QLabel* width_label_ = nullptr;
    QLineEdit* zoom_width_ = nullptr;
    QLabel* width_unit_ = nullptr;
    QLabel* height_label_ = nullptr;
    QLineEdit* zoom_height_ = nullptr;
    QLabel* height_unit_ = nullptr;
    QGroupBox* volume_group_ = nullptr;
    QLineEdit* volume_bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* defaults_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Opens the dialog modally over the main window: 1 after OK, 2 after Cancel.
int run_settings_dialog(Shell& shell);
