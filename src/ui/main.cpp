// TAVRIL, the desktop program. It reads no command line: its settings come
// from tavril.ini in the folder it was started from.
#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("TAVRIL");
    QApplication::setQuitOnLastWindowClosed(false);
    MainWindow window;
    if (!window.start()) return 0;
    return QApplication::exec();
}
