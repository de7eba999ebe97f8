/*
 * Builds one multi-size icon from the square PNG resources, after calling the resource set-up.
 */
#include "ui/app_icon.h"

#include <QString>

#include "ui/resources.h"

QIcon app_icon() {
    init_tavril_resources();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tavril-%1.png").arg(size), QSize(size, size));
    return icon;
}
