// The keyboard simulation panel: types a text file or the clipboard into the
// machine through the BASIC ROM's keyboard routine, with the screen
// refreshed after each line or not drawn until the end. The machine is
// paused while it is open and runs only to take the characters.
#pragma once

#include <QWidget>

#include "frontend/keysim.h"
#include "ui/shell.h"

class QLineEdit;

// The panel's controls; each value is the control's number, which also names
// it ("ctl_752").
enum class KeySimControl : int {
    from_text_file = 1,
    quit = 2,
    from_clipboard = 4,
    file_group = 750,
    browse = 751,
    path = 752,
    how_to = 753,
    refresh_each_line = 754,
    no_display = 755,
};

class KeySimWindow : public QWidget, public TimerClient {
    Q_OBJECT
  public:
    explicit KeySimWindow(Shell& shell);

    bool on_main_timer() override;
    const KeySimulation& simulation() const { return sim_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void quit();
    void browse();
    void simulate_file();
    void simulate_clipboard();

    Shell& shell_;
    Machine& mc_;
    KeySimTarget target_;
    KeySimulation sim_;
    bool closed_ = false;
    QLineEdit* path_ = nullptr;
};
