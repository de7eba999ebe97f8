// The settings dialog "tavriloptions": language, RAM, ROM, tape options, the
// SD extension, zoom, processor frequency and volume. Its buttons only change
// the controls; OK and Apply put them into effect, Cancel leaves everything
// as it was. Each control's object name is its identifier ("ctl_661").
#pragma once

#include <QDialog>

#include "frontend/settings_rules.h"
#include "ui/shell.h"

class QAbstractButton;
class QCheckBox;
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
    int confirm_reboot() override { return shell_.ask_confirmation(TextId::reboot_needed); }
    void update_file_menu() override { shell_.update_file_menu(); }
    void refresh_status_bar() override { shell_.refresh_status_bar(); }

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
