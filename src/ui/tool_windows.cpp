/*
 * Turns a ToolWindow value into the widget that implements it, built on the shell and shown at
 * once. A value with no case here gives null.
 */
#include "ui/tool_windows.h"

#include "ui/debugger_window.h"
#include "ui/graphic_keyboard_window.h"
#include "ui/keymap_window.h"
#include "ui/keysim_window.h"
#include "ui/tape_panel_window.h"

QWidget* create_tool_window(ToolWindow which, Shell& shell) {
    QWidget* w = nullptr;
    switch (which) {
    case ToolWindow::debugger: w = new DebuggerWindow(shell); break;
    case ToolWindow::keyboard_simulation: w = new KeySimWindow(shell); break;
    case ToolWindow::keyboard_mapping: w = new KeymapWindow(shell); break;
    case ToolWindow::graphic_keyboard: w = new GraphicKeyboardWindow(shell); break;
    case ToolWindow::tape_unit: w = new TapePanelWindow(shell); break;
    default: break;
    }
    if (w != nullptr) w->show();
    return w;
}

void refresh_tool_window(ToolWindow which, QWidget* window) {
    if (which != ToolWindow::keyboard_mapping) return;
    // qobject_cast gives null for a null window as well as for one of another class, so both are
    // left alone.
    if (auto* w = qobject_cast<KeymapWindow*>(window)) w->refresh();
}
