// The About box of the Help menu, also shown as a greeting on a first run:
// the version, one line about the emulator, where to read more and the
// licence terms, all in the current language.
#pragma once

#include <memory>

#include "ui/shell.h"

class QDialog;

// The box's controls; each value is the control's number, which also names it
// ("ctl_702").
enum class AboutControl : int {
    ok = 1,
    version_group = 700,
    description = 702,
    project_page = 703,
    license_group = 704,
    license_text = 705,
};

// The box, owned by the main window, ready to be run. OK ends it with 1 (it
// is the default button, so Return presses it), the close box with 2.
std::unique_ptr<QDialog> make_about_dialog(Shell& shell);

// Shows the box modally and returns its result: 1 for OK, 2 for the close box.
int run_about_dialog(Shell& shell);
