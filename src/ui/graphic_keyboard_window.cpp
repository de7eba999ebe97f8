/*
 * Shows the drawn keyboard and turns mouse actions on its buttons into key presses for the running
 * machine. The constructor makes one button per key place; its signals carry the slot number to
 * pressed and released, which work on the key state kb_ and the machine's port latch and then
 * update the button's look. Painting draws the keyboard behind the buttons from their current
 * positions. Closing tells the shell once.
 */
#include "ui/graphic_keyboard_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ui/key_button.h"
#include "ui/tool_pictures.h"
#include "ui/tool_widgets.h"

namespace {

constexpr int window_width = 462;
constexpr int window_height = 166;

} // namespace

GraphicKeyboardWindow::GraphicKeyboardWindow(Shell& shell)
    : QWidget(nullptr, Qt::Window), shell_(shell), mc_(shell.machine()) {
    setAttribute(Qt::WA_DeleteOnClose);
    const DialogUnits du(font());
    setFixedSize(du.x(window_width), du.y(window_height));
    setWindowTitle(shell_.text(TextId::graphic_keyboard_title));
    // PC keys pressed while this window is active go nowhere.
    setFocusPolicy(Qt::StrongFocus);
    for (const KeyPlace& k : graphic_keyboard_keys()) {
        auto* b = new KeyButton(k.slot, this);
        b->setObjectName(control_name(GraphicKeyboardControl::first_key, k.slot));
        du.place(b, k.x, k.y, k.width, key_button_height);
        connect(b, &KeyButton::pushed, this, [this, slot = k.slot] { pressed(slot); });
        // Qt sends clicked only when the mouse button is let go over the key, so a release
        // elsewhere never reaches released and the key stays down.
        connect(b, &KeyButton::clicked, this, [this, slot = k.slot] { released(slot); });
        // paintEvent dereferences each entry, so the key list has to fill the whole array, slots 0
        // to 62.
        buttons_[static_cast<std::size_t>(k.slot)] = b;
    }
}

void GraphicKeyboardWindow::pressed(int slot) {
    if (graphic_key_press(kb_, mc_.m.port_latch, slot) == KeyEffect::raise_nmi) raise_nmi(mc_);
    buttons_[static_cast<std::size_t>(slot)]->set_held(true);
}

void GraphicKeyboardWindow::released(int slot) {
    graphic_key_release(kb_, mc_.m.port_latch, slot);
    buttons_[static_cast<std::size_t>(slot)]->set_held(false);
    setFocus();
}

void GraphicKeyboardWindow::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter p(this);
    std::array<QRectF, graphic_key_count> wells{};
    for (std::size_t k = 0; k < buttons_.size(); ++k) wells[k] = QRectF(buttons_[k]->geometry());
    draw_keyboard_picture(p, QRectF(rect()), wells.data(), static_cast<int>(wells.size()));
}

void GraphicKeyboardWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) close();
    event->accept(); // no PC key reaches the buttons or the machine from here
}

void GraphicKeyboardWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true; // keys still held stay pressed for the machine
        shell_.tool_window_closed(ToolWindow::graphic_keyboard);
    }
    event->accept();
}
