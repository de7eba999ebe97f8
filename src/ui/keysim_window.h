// The keyboard simulation panel: types a text file or the clipboard into the
// machine through the BASIC ROM's keyboard routine, with the screen
// refreshed after each line or not drawn until the end. The machine is
// paused while it is open and runs only to take the characters.
#pragma once

#include <QWidget>

#include "frontend/keysim.h"
#include "ui/shell.h"

class QLineEdit;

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
