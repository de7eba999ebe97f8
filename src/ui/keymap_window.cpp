/*
 * Lets the user pick a VG5000 key by mouse and assign a PC key to it, working directly on the
 * machine's key map. select marks the button and stores its slot in the session; keyPressEvent
 * reads that slot, assigns the pressed key and has show_key_fields display the result. The text
 * boxes, push buttons and layout list take no keyboard focus, so that key presses reach the window
 * itself. OK saves the map to the session's folder; OK and Cancel both end in closeEvent.
 */
#include "ui/keymap_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "frontend/keymap_edit.h"
#include "frontend/pc_keys.h"
#include "ui/key_button.h"
#include "ui/key_layout_box.h"
#include "ui/tool_widgets.h"

namespace {

constexpr int window_width = 385;
constexpr int window_height = 170; // with the layout's row under the buttons

using Control = KeymapControl;

} // namespace

KeymapWindow::KeymapWindow(Shell& shell)
    : QWidget(nullptr, Qt::Window), shell_(shell), mc_(shell.machine()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    const DialogUnits du(font());
    setFixedSize(du.x(window_width), du.y(window_height));

    make_control<QGroupBox>(this, du, Control::keyboard_group, 5, 3, 287, 110);
    make_control<QGroupBox>(this, du, Control::joystick_1_group, 295, 3, 85, 53);
    make_control<QGroupBox>(this, du, Control::joystick_0_group, 295, 60, 85, 53);
    for (const KeyPlace& k : mapping_window_keys()) {
        auto* b = new KeyButton(k.slot, this);
        b->setObjectName(control_name(Control::first_key, k.slot));
        du.place(b, k.x, k.y, k.width, key_button_height);
        connect(b, &KeyButton::clicked, this, [this, slot = k.slot] { select(slot); });
        // Slots 68 and 74 have no place in the list, so their entries stay null; code that walks
        // buttons_ must test for that.
        buttons_[static_cast<std::size_t>(k.slot)] = b;
    }
    QFont small = font();
    small.setPixelSize(std::max(8, du.y(7)));
    make_control<QLabel>(this, du, Control::how_to, 5, 116, 375, 9);
    make_control<QLabel>(this, du, Control::keys_to_avoid, 5, 126, 375, 9);
    auto* label = make_control<QLabel>(this, du, Control::scancode_label, 2, 141, 65, 9);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto box = [&](Control id, int x, int w) {
        auto* e = make_control<QLineEdit>(this, du, id, x, 139, w, 12);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    scancode_ = box(Control::scancode, 70, 16);
    make_plain_control<QLabel>(this, du, 89, 141, 12, 9)->setText(QStringLiteral("PC"));
    code_ = box(Control::pc_code, 100, 19);
    name_ = box(Control::key_name, 122, 95);
    auto button = [&](Control id, int x, int w, void (KeymapWindow::*slot)()) {
        auto* b = make_control<QPushButton>(this, du, id, x, 139, w, 12);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(Control::defaults, 221, 70, &KeymapWindow::default_values);
    button(Control::cancel, 295, 40, &KeymapWindow::cancel);
    button(Control::ok, 340, 40, &KeymapWindow::ok)->setText(QStringLiteral("OK"));
    auto* layout_label = make_control<QLabel>(this, du, Control::layout_label, 2, 156, 65, 9);
    layout_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout_ = make_key_layout_box(this);
    layout_->setObjectName(control_name(Control::layout));
    du.place(layout_, 70, 154, 120, 13);
    show_key_layout(layout_, key_layout(shell_.session().options, false));
    // activated comes only from a choice by the user, not from setCurrentIndex, so show_key_layout
    // above does not write the option back. The map itself is left alone; only the fields of the
    // shown slot are worked out again for the new layout.
    connect(layout_, &QComboBox::activated, this, [this] {
        set_key_layout(shell_.session().options, chosen_key_layout(layout_));
        show_key_fields(shown_slot_);
        setFocus();
    });

    // Waits in exec for the answer; closing the box or pressing Escape counts as Cancel and gives
    // false.
    ask = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, shell_.text(TextId::warning_title), text,
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        return box.exec() == QMessageBox::Ok;
    };
    refresh();
}

void KeymapWindow::refresh() {
    shell_.set_settings_commands_enabled(false);
    show_key_fields(-1);
    setWindowTitle(shell_.text(TextId::keymap_title));
    set_key_layout_texts(layout_, shell_);
    static constexpr std::array<std::pair<Control, TextId>, 9> texts = {{
        {Control::layout_label, TextId::key_layout_label},
        {Control::scancode_label, TextId::keymap_scancode},
        {Control::how_to, TextId::keymap_how_to},
        {Control::keys_to_avoid, TextId::keymap_keys_to_avoid},
        {Control::keyboard_group, TextId::keymap_keyboard},
        {Control::joystick_0_group, TextId::keymap_joystick_0},
        {Control::joystick_1_group, TextId::keymap_joystick_1},
        {Control::defaults, TextId::keymap_defaults},
        {Control::cancel, TextId::keymap_cancel},
    }};
    for (const auto& [id, text] : texts) {
        // Found by object name, so a control must carry control_name(id); one that is missing or
        // of another kind is passed over, as qobject_cast gives null for it.
        QWidget* w = findChild<QWidget*>(control_name(id));
        if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(shell_.text(text));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(shell_.text(text));
        else if (auto* b = qobject_cast<QPushButton*>(w))
            b->setText(shell_.text(text));
    }
}

// Hides QWidget::layout() inside this class: here it means the keyboard layout chosen in the list.
KeyLayout KeymapWindow::layout() const { return chosen_key_layout(layout_); }

// The fields show the PC keys of the layout chosen: in the QWERTY one, the
// keys where a QWERTY keyboard has the legends.
void KeymapWindow::show_key_fields(int slot) {
    shown_slot_ = slot;
    if (slot < 0) {
        scancode_->clear();
        code_->clear();
        name_->clear();
        return;
    }
    const KeyFields f = key_fields(shown_key_map(mc_.key_map, layout()), slot);
    scancode_->setText(from_utf8(f.scancode));
    code_->setText(from_utf8(f.pc_code));
    if (f.code == 0) {
        name_->setText(shell_.text(TextId::keymap_not_emulated));
    } else {
        // The name comes from names_, which keyPressEvent feeds; a key it has no name for gets the
        // "unknown" text, while its codes are shown all the same.
        const QString n = names_.name(f.code);
        name_->setText(n.isEmpty() ? shell_.text(TextId::keymap_key_text_unknown) : n);
    }
}

void KeymapWindow::release_selection() {
    for (KeyButton* b : buttons_)
        if (b) b->set_held(false);
}

void KeymapWindow::select(int slot) {
    release_selection();
    if (KeyButton* b = buttons_[static_cast<std::size_t>(slot)]) b->set_held(true);
    shell_.session().selected_key_slot = slot;
    show_key_fields(slot);
    setFocus();
}

void KeymapWindow::keyPressEvent(QKeyEvent* event) {
    // Code 0 means there is no PC key code to assign; the event then goes to the base class and
    // the map is unchanged.
    const int32_t code = pc_key_from_xkb(event->nativeScanCode());
    if (code == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Learned before the fields are shown, so that show_key_fields can find the name of a key
    // pressed for the first time.
    names_.learn(code, *event);
    const int selected = shell_.session().selected_key_slot;
    // The code passes through stored_key_code with the chosen layout, and show_key_fields reads
    // the map back through shown_key_map; both must use the same layout for the fields to agree
    // with the key pressed.
    assign_pc_key(mc_.key_map, selected, stored_key_code(layout(), code), [this](int owner) {
        return ask(
            from_utf8(key_in_use_text(to_utf8(shell_.text(TextId::keymap_key_in_use)), owner)));
    });
    show_key_fields(selected);
}

void KeymapWindow::mousePressEvent(QMouseEvent* event) {
    (void)event;
    release_selection();
    show_key_fields(-1);
    setFocus();
}

void KeymapWindow::default_values() {
    restore_default_key_map(mc_.key_map, shell_.session().folder);
    release_selection();
    show_key_fields(-1);
}

void KeymapWindow::ok() {
    save_key_map_if_changed(mc_.key_map, shell_.session().folder);
    close();
}

// Closes without saving. Assignments were made in mc_.key_map as the keys were pressed and are not
// taken back here.
void KeymapWindow::cancel() { close(); }

void KeymapWindow::closeEvent(QCloseEvent* event) {
    // A window may get more than one close event before it is deleted; the flag keeps the shell
    // from being told twice.
    if (!closed_) {
        closed_ = true;
        shell_.set_settings_commands_enabled(true);
        shell_.tool_window_closed(ToolWindow::keyboard_mapping);
    }
    event->accept();
}
