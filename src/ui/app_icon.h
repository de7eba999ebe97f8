// The program's icon, in every size it is drawn at, for the windows and the
// desktop (QApplication::setWindowIcon(app_icon())).
#pragma once

#include <QIcon>

QIcon app_icon();
