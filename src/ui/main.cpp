// TAVRIL, the desktop program. It reads no command line: its settings come
// from tavril.ini in the folder it was started from.
#include <QApplication>
#include <QSocketNotifier>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "ui/app_icon.h"
#include "ui/main_window.h"

namespace {

// SIGTERM and SIGINT close the window as its close box does, so that the
// settings are saved and a modified tape or card is written back. The
// handler only writes a byte; the event loop does the rest.
int signal_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signal_pipe[1], &byte, 1);
}

} // namespace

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

    std::unique_ptr<QSocketNotifier> notifier;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) == 0) {
        notifier = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
            char byte;
            [[maybe_unused]] const ssize_t n = read(signal_pipe[0], &byte, 1);
            window.close();
            // A box or dialog that is up (the first-run greeting, say) ends too.
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        struct sigaction action {};
        action.sa_handler = on_termination_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    if (!window.start()) return 0;
    return QApplication::exec();
}
