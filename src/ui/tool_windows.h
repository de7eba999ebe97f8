// Creation of the modeless tool windows. The main window calls it only while
// the window's slot is empty; a null result means the window does not exist.
#pragma once

#include "ui/shell.h"

class QWidget;

QWidget* create_tool_window(ToolWindow which, Shell& shell);

// Brings an open window's contents up to date when its command is chosen
// again (the keyboard mapping window); nothing for the others.
void refresh_tool_window(ToolWindow which, QWidget* window);
