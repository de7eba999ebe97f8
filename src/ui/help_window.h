// The help window of the Help menu: the user guide of the program in the
// current language, one list entry per line. It is modeless; the text and the
// caption are those of the language at opening, even if the language changes
// while it is open.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "ui/shell.h"

class QWidget;

// The window's one control, the list of lines; its value is the control's
// number, which also names it ("ctl_800").
enum class HelpControl : int {
    lines = 800,
};

// The resource holding the help text of a language; empty for a value that
// names none.
QString help_resource(Language language);

// The lines of a help text (UTF-8): it ends at its first NUL byte; lines end
// with LF or CR LF, and an unterminated last line is kept.
QStringList help_lines(const QByteArray& text);

// Creates and shows the window (top-level, owned by the main window, deleted when it
// closes); on closing it tells the shell through tool_window_closed(help).
QWidget* create_help_window(Shell& shell);
