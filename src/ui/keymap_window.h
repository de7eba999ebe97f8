// The keyboard mapping window: the VG5000 keyboard and the two joysticks as
// key buttons; click a key, then press the PC key that should drive it.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "frontend/key_layout.h"
#include "ui/pc_key_names.h"
#include "ui/shell.h"

class KeyButton;
class QComboBox;
class QLineEdit;

// The window's controls; each value is the control's number, which also names
// it ("ctl_501"). The button of key slot k is first_key + k.
enum class KeymapControl : int {
    ok = 1,
    cancel = 2,
    defaults = 4,
    first_key = 400,
    scancode_label = 500,
    scancode = 501,
    pc_code = 502,
    key_name = 503,
    how_to = 510,
    keys_to_avoid = 511,
    keyboard_group = 520,
    joystick_0_group = 530,
    joystick_1_group = 540,
    layout_label = 550,
    layout = 551,
};

class KeymapWindow : public QWidget {
    Q_OBJECT
  public:
    explicit KeymapWindow(Shell& shell);

    // Greys the Settings and Keyboard mapping commands, empties the boxes and
    // sets the texts in the current language (also at a second choice of the
    // window's command).
    void refresh();
    // The "already in use" question (OK: true). A message box unless replaced.
    std::function<bool(const QString& text)> ask;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void select(int slot);
    void show_key_fields(int slot);
    void release_selection();
    void default_values();
    void ok();
    void cancel();
    KeyLayout layout() const;

    Shell& shell_;
    Machine& mc_;
    PcKeyNames names_;
    bool closed_ = false;
    std::array<KeyButton*, 75> buttons_{};
    QLineEdit* scancode_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* layout_ = nullptr;
    int shown_slot_ = -1; // the slot whose fields are shown; -1: none
};
