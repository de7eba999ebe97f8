/*
 * Supplies the key positions for two windows and the button that draws one key. Both layouts
 * number the keyboard's keys 0 to 62 alike, so a slot means the same key in either window; the
 * mapping window adds two joysticks. The button looks pressed while the mouse holds it down or
 * held_ is set, and it turns changes of Qt's down state into the pushed signal.
 */
#include "ui/key_button.h"

#include <QPainter>

#include "ui/tool_pictures.h"

namespace {

// Slots count up from first in the order of xs: first 12 with {42, 62} gives slot 12 at x 42 and
// slot 13 at x 62.
void add_row(std::vector<KeyPlace>& keys, int first, std::initializer_list<int> xs, int y,
             int width = 17) {
    int slot = first;
    for (int x : xs) keys.push_back({slot++, x, y, width});
}

} // namespace

std::vector<KeyPlace> mapping_window_keys() {
    std::vector<KeyPlace> k;
    add_row(k, 0, {10}, 17, 37);
    add_row(k, 1, {50, 70, 90, 110, 130, 150, 170, 190, 210, 230}, 17);
    add_row(k, 11, {250}, 17, 37);
    add_row(k, 12, {42, 62, 82, 102, 122, 142, 162}, 32);
    add_row(k, 19, {230, 250, 270}, 32);
    add_row(k, 22, {10, 30, 50, 70, 90, 110, 130, 150, 170, 190}, 47);
    add_row(k, 32, {230, 250, 270}, 47);
    add_row(k, 35, {22, 42, 62, 82, 102, 122, 142, 162, 182, 201}, 62);
    add_row(k, 45, {230, 250, 270}, 62);
    add_row(k, 48, {30, 50, 70, 90, 110, 130, 150}, 77);
    add_row(k, 55, {182}, 77, 37);
    add_row(k, 56, {250, 270}, 77);
    add_row(k, 58, {30}, 92);
    add_row(k, 59, {50}, 92, 97);
    add_row(k, 60, {150}, 92);
    add_row(k, 61, {250, 270}, 92);
    // Joystick #0 (slots 63-67) and #1 (69-73): a cross, the button below right.
    for (int pad = 0; pad < 2; ++pad) {
        // y is the top of the cross, and the slots go round it clockwise from there. Pad 1 has
        // first 69 and y 13, so its right arm is slot 70 at (336, 26). Slot 68 gets no button.
        const int first = pad == 0 ? 63 : 69;
        const int y = pad == 0 ? 70 : 13;
        k.push_back({first, 318, y, 17});
        k.push_back({first + 1, 336, y + 13, 17});
        k.push_back({first + 2, 318, y + 26, 17});
        k.push_back({first + 3, 300, y + 13, 17});
        k.push_back({first + 4, 358, y + 26, 17});
    }
    return k;
}

std::vector<KeyPlace> graphic_keyboard_keys() {
    std::vector<KeyPlace> k;
    add_row(k, 0, {20}, 16, 46);
    add_row(k, 1, {78, 107, 136, 165, 194, 222, 251, 280, 309, 338}, 16);
    add_row(k, 11, {394}, 16, 46);
    add_row(k, 12, {64, 93, 122, 151, 180, 208, 237}, 40);
    add_row(k, 19, {364, 393, 422}, 40);
    add_row(k, 22, {21, 50, 78, 107, 136, 165, 194, 222, 251, 280}, 64);
    add_row(k, 32, {365, 394, 423}, 64);
    add_row(k, 35, {35, 64, 93, 122, 151, 180, 208, 237, 266, 295}, 88);
    add_row(k, 45, {365, 394, 423}, 88);
    add_row(k, 48, {50, 78, 107, 136, 165, 194, 222}, 112);
    add_row(k, 55, {280}, 112, 46);
    add_row(k, 56, {394, 423}, 112);
    add_row(k, 58, {50}, 136);
    add_row(k, 59, {93}, 136, 104);
    add_row(k, 60, {222}, 136);
    add_row(k, 61, {394, 423}, 136);
    return k;
}

KeyButton::KeyButton(int slot, QWidget* parent) : QAbstractButton(parent), slot_(slot) {
    setFocusPolicy(Qt::NoFocus);
}

void KeyButton::set_held(bool held) {
    if (held_ == held) return;
    held_ = held;
    update();
}

void KeyButton::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter p(this);
    draw_key_image(p, QRectF(rect()), slot_, isDown() || held_);
}

void KeyButton::notice_down() {
    // Qt clears the down state when the cursor leaves the button and sets it on return, so press,
    // leave and return emit pushed twice, while moves inside the button emit nothing.
    if (isDown() && !was_down_) emit pushed();
    was_down_ = isDown();
}

void KeyButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    notice_down();
}

void KeyButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    notice_down();
}

void KeyButton::mouseReleaseEvent(QMouseEvent* event) {
    // notice_down is not called on release, so the flag is cleared here; left true, it would
    // swallow the pushed of the next press.
    was_down_ = false;
    QAbstractButton::mouseReleaseEvent(event);
}
