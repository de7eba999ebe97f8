// The keyboard mapping window: the VG5000 keyboard and the two joysticks as
// key buttons; click a key, then press the PC key that should drive it.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "ui/pc_key_names.h"
#include "ui/shell.h"

class KeyButton;
class QLineEdit;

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

    Shell& shell_;
    Machine& mc_;
    PcKeyNames names_;
    bool closed_ = false;
    std::array<KeyButton*, 75> buttons_{};
    QLineEdit* scancode_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* name_ = nullptr;
};
