// The graphic keyboard: a picture of the VG5000 keyboard whose 63 keys are
// pressed with the mouse; a key released off it stays down.
#pragma once

#include <QWidget>

#include <array>

#include "frontend/graphic_keyboard.h"
#include "ui/shell.h"

class KeyButton;

// The window's controls: the button of key slot k is first_key + k, which also
// names it ("ctl_201").
enum class GraphicKeyboardControl : int {
    first_key = 200,
};

class GraphicKeyboardWindow : public QWidget {
    Q_OBJECT
  public:
    explicit GraphicKeyboardWindow(Shell& shell);
    const GraphicKeyboard& keys() const { return kb_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void pressed(int slot);
    void released(int slot);

    Shell& shell_;
    Machine& mc_;
    GraphicKeyboard kb_;
    bool closed_ = false;
    std::array<KeyButton*, graphic_key_count> buttons_{};
};
