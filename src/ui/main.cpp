// TAVRIL, the desktop program. It reads no command line: its settings come
// from tavril.ini in the folder it was started from.
#include <QApplication>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "ui/app_icon.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    // SDL would turn SIGINT and SIGTERM into events nobody reads.
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName("TAVRIL");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(app_icon());
    QGuiApplication::setDesktopFileName("tavril"); // the desktop entry and its icon
    MainWindow window;
    if (!window.start()) return 0;
    return QApplication::exec();
}
