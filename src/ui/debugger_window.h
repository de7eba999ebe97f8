// The debugger window: stops the machine while it is open and runs it
// itself (free run, run to the breakpoint, single step, step over a call);
// shows and edits the registers, lists memory, patches and loads it, and
// writes the trace file.
#pragma once

#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

#include "frontend/debugger.h"
#include "ui/shell.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class DebuggerWindow : public QWidget {
    Q_OBJECT
  public:
    explicit DebuggerWindow(Shell& shell);
    ~DebuggerWindow() override;

    const DebuggerState& state() const { return dbg_; }
    bool running() const { return timer_.isActive(); }
    // One timer tick of a run (the 10 ms timer calls it).
    void run_tick();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build();
    void set_texts();
    void refresh_machine_panel();
    void refresh_registers();
    void refresh_pc_listing();
    void refresh_breakpoint_box();
    void refresh_memory_panel();
    void single_step();
    void take_breakpoint(RunMode mode);
    void run_to_breakpoint();
    void next_step();
    void subroutine_jump();
    void refresh_clicked();
    void stop_run();
    void confirm_registers();
    void modify();
    void load_binary();
    void load_4k();
    void toggle_trace(bool on);
    void copy_list(QListWidget* list);
    QLineEdit* edit(DebuggerControl id) const;
    uint16_t read_edit(DebuggerControl id, int digits) const;
    void set_edit(DebuggerControl id, const std::string& text);
    void stop_trace();

    Shell& shell_;
    Machine& mc_;
    DebuggerState dbg_;
    TraceWriter trace_;
    QTimer timer_;
    bool closed_ = false;
    std::map<DebuggerControl, QLineEdit*> edits_;
    QListWidget* ports_ = nullptr;
    QListWidget* at_pc_ = nullptr;
    QListWidget* disassembly_ = nullptr;
    QListWidget* dump_ = nullptr;
    QListWidget* vram_ = nullptr;
    QCheckBox* trace_box_ = nullptr;
    QCheckBox* disabled_box_ = nullptr;
};
