#include "ui/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static int register_tavril_resources() {
    Q_INIT_RESOURCE(tavril);
    return 0;
}

void init_tavril_resources() {
    [[maybe_unused]] static const int once = register_tavril_resources();
}
