// The tape unit panel: a cassette recorder with the tape counter, the
// mounted file's name, the programs found on the tape, winding keys, the
// write tab, the actual-speed box, and load and unload as the File menu.
#pragma once

#include <QWidget>

#include "frontend/tape_panel.h"
#include "ui/shell.h"

class QCheckBox;
class QListWidget;

// The panel's controls; each value is the control's number, which also names
// it ("ctl_880").
enum class TapePanelControl : int {
    file_name = 850,
    programs = 851,
    write_tab = 852,
    counter = 853,
    to_start = 860,
    to_end = 861,
    actual_speed = 862,
    block_back = 863,
    block_forward = 864,
    load = 880,
    unload = 881,
};

class TapePanelWindow : public QWidget, public TapePanelView {
    Q_OBJECT
  public:
    explicit TapePanelWindow(Shell& shell);

    void show_tape_counter() override;
    void show_tape_files() override;
    void show_tape_options() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    template <class F> void command(F&& f);
    void show_programs();

    Shell& shell_;
    Machine& mc_;
    bool closed_ = false;
    QListWidget* counter_ = nullptr;
    QListWidget* name_ = nullptr;
    QListWidget* programs_ = nullptr;
    TapeListing listing_; // what programs_ shows
    QCheckBox* write_ = nullptr;
    QCheckBox* speed_ = nullptr;
};
