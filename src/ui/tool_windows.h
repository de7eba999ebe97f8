// Creation of the modeless tool windows. The main window calls it only while
// the window's slot is empty; a null result means the window does not exist.
#pragma once

#include "ui/shell.h"

class QWidget;

QWidget* create_tool_window(ToolWindow which, Shell& shell);
