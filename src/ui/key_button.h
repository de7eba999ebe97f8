// A VG5000 key as a button: its key image, up or pressed, and the key
// layouts of the keyboard mapping window and the graphic keyboard (dialog
// units).
#pragma once

#include <QAbstractButton>

#include <vector>

struct KeyPlace {
    int slot;
    int x, y, width;
};
inline constexpr int key_button_height = 13;

// Slots 0-62 and the joysticks' directions and first buttons (63-67, 69-73).
std::vector<KeyPlace> mapping_window_keys();
// Slots 0-62.
std::vector<KeyPlace> graphic_keyboard_keys();

class KeyButton : public QAbstractButton {
    Q_OBJECT
  public:
    KeyButton(int slot, QWidget* parent);
    int slot() const { return slot_; }
    // Drawn pressed while held, whatever the mouse does.
    void set_held(bool held);
    bool held() const { return held_; }

  signals:
    // The button went down under the mouse: at the press, and again each
    // time the cursor comes back onto it with the mouse button still down.
    void pushed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void notice_down();
    int slot_;
    bool held_ = false;
    bool was_down_ = false;
};
