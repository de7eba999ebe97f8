// The debugger window: stops the machine while it is open and runs it
// itself (free run, run to the breakpoint, single step, step over a call,
// step out, run to the cursor); shows and edits the registers, lists memory,
// patches and loads it, and writes the trace file. Beside the classic panel:
// the list of breakpoints, a listing that scrolls both ways, the live memory
// and video memory, the history of the last instructions with step back.
#pragma once

#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

#include "frontend/debugger.h"
#include "frontend/debugger_engine.h"
#include "ui/shell.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QSpinBox;
class QTableView;
class DebuggerMemoryModel;

// Names of the new controls, beside the numbered ones.
namespace debugger_names {
inline constexpr const char* breakpoint_list = "debugger_breakpoints";
inline constexpr const char* breakpoint_kind = "debugger_breakpoint_kind";
inline constexpr const char* breakpoint_range = "debugger_breakpoint_range";
inline constexpr const char* breakpoint_condition = "debugger_breakpoint_condition";
inline constexpr const char* breakpoint_hits = "debugger_breakpoint_hits";
inline constexpr const char* breakpoint_add = "debugger_breakpoint_add";
inline constexpr const char* breakpoint_remove = "debugger_breakpoint_remove";
inline constexpr const char* listing = "debugger_listing";
inline constexpr const char* listing_address = "debugger_listing_address";
inline constexpr const char* memory_view = "debugger_memory_view";
inline constexpr const char* memory_source = "debugger_memory_source";
inline constexpr const char* memory_follow = "debugger_memory_follow";
inline constexpr const char* history = "debugger_history";
inline constexpr const char* step_back = "debugger_step_back";
inline constexpr const char* step_out = "debugger_step_out";
inline constexpr const char* run_to_cursor = "debugger_run_to_cursor";
inline constexpr const char* load_symbols = "debugger_load_symbols";
inline constexpr const char* cpu_state = "debugger_cpu_state";
inline constexpr const char* stop_reason = "debugger_stop_reason";
inline constexpr const char* flag_box = "debugger_flag_"; // + bit 0-7
} // namespace debugger_names

class DebuggerWindow : public QWidget {
    Q_OBJECT
  public:
    explicit DebuggerWindow(Shell& shell);
    ~DebuggerWindow() override;

    const DebuggerState& state() const { return dbg_; }
    DebugEngine& engine() { return engine_; }
    bool running() const { return timer_.isActive(); }
    // One timer tick of a run (the 10 ms timer calls it).
    void run_tick();
    // The registers whose text changed at the last refresh.
    const std::vector<DebuggerControl>& changed_registers() const { return changed_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build();
    void build_classic(QWidget* panel);
    QWidget* build_views();
    void set_texts();
    void refresh_machine_panel();
    void refresh_registers();
    void refresh_pc_listing();
    void refresh_breakpoint_box();
    void refresh_memory_panel();
    void refresh_views();
    void refresh_breakpoint_list();
    void refresh_listing();
    void refresh_history();
    void refresh_cpu_state();
    void after_stop(const std::optional<DebugStop>& stop);
    void single_step();
    void take_breakpoint(RunMode mode);
    void run_to_breakpoint();
    void next_step();
    void subroutine_jump();
    void step_out();
    void run_to_cursor();
    void step_back_one();
    void step_back_to(int count);
    void start_run(RunGoal goal, uint16_t address = 0, bool breakpoints = true);
    void refresh_clicked();
    void stop_run();
    void confirm_registers();
    void modify();
    void load_binary();
    void load_4k();
    void toggle_trace(bool on);
    void copy_list(QListWidget* list);
    void add_breakpoint();
    void remove_breakpoint();
    void toggle_flag(int bit, bool on);
    void listing_item_changed(QListWidgetItem* item);
    void load_symbols();
    void follow_register();
    void note_rom_write(uint16_t address, std::uintmax_t length);
    QLineEdit* edit(DebuggerControl id) const;
    uint16_t read_edit(DebuggerControl id, int digits) const;
    void set_edit(DebuggerControl id, const std::string& text);
    void stop_trace();
    void save_geometry();

    Shell& shell_;
    Machine& mc_;
    DebuggerState dbg_;
    DebugEngine engine_;
    int box_breakpoint_ = 0; // the breakpoint box's entry of the list
    TraceWriter trace_;
    QTimer timer_;
    bool closed_ = false;
    bool filling_ = false; // lists being filled: their signals are not the user's
    std::map<DebuggerControl, QLineEdit*> edits_;
    std::map<DebuggerControl, std::string> shown_; // register texts last shown
    std::vector<DebuggerControl> changed_;
    QListWidget* ports_ = nullptr;
    QListWidget* at_pc_ = nullptr;
    QListWidget* disassembly_ = nullptr;
    QListWidget* dump_ = nullptr;
    QListWidget* vram_ = nullptr;
    QCheckBox* trace_box_ = nullptr;
    QCheckBox* disabled_box_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QListWidget* breakpoints_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* range_ = nullptr;
    QLineEdit* condition_ = nullptr;
    QSpinBox* hits_ = nullptr;
    QListWidget* listing_ = nullptr;
    QLineEdit* listing_address_ = nullptr;
    QTableView* memory_ = nullptr;
    DebuggerMemoryModel* memory_model_ = nullptr;
    QComboBox* memory_source_ = nullptr;
    QComboBox* follow_ = nullptr;
    QListWidget* history_ = nullptr;
    QLabel* cpu_state_ = nullptr;
    QLabel* stop_reason_ = nullptr;
    std::array<QCheckBox*, 8> flag_boxes_{};
    std::optional<uint16_t> listing_top_; // the listing's chosen address (PC when none)
};
