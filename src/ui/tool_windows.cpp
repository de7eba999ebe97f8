#include "ui/tool_windows.h"

QWidget* create_tool_window(ToolWindow which, Shell& shell) {
    (void)which;
    (void)shell;
    return nullptr;
}

void refresh_tool_window(ToolWindow which, QWidget* window) {
    (void)which;
    (void)window;
}
