// The debugger's runs: a list of breakpoints of every kind (execution,
// memory read and write, port IN and OUT, the frame interrupt and the NMI),
// each with an optional condition and a hit count; stepping into, over and
// out, running to an address; and the history of the last instructions run,
// with what each overwrote in memory, so that a run can be stepped back.
//
// The engine runs the machine one instruction at a time (run_slice of one
// cycle, as the debugger always has) and watches the bus only while it
// runs: with the debugger closed the machine's own loop is untouched.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "frontend/debugger_expr.h"
#include "frontend/debugger_symbols.h"
#include "machine/machine.h"

enum class BreakKind : uint8_t {
    execution,       // the processor is about to run the instruction at an address
    memory_read,     // an instruction read a byte in the range (not its own bytes)
    memory_write,    // an instruction wrote a byte in the range
    memory_access,   // either
    port_in,         // IN from a port in the range (the low byte of the port)
    port_out,        // OUT to a port in the range
    frame_interrupt, // the frame interrupt was taken
    nmi,             // the NMI (DELTA) was taken
};
const char* break_kind_name(BreakKind kind); // "execution", "read", "write", ...

struct Breakpoint {
    int id = 0; // given by the engine, from 1
    BreakKind kind = BreakKind::execution;
    bool enabled = true;
    uint16_t first = 0; // address or port range, both ends included
    uint16_t last = 0;
    std::optional<uint8_t> value;        // watchpoints: only this byte
    std::optional<Expression> condition; // after the instruction, on its registers and memory
    long hits = 0;                       // times its event came with its condition true
    long stop_at_hit = 1;                // stops from this hit on
};

// What made a breakpoint hit.
struct DebugHit {
    int id = 0;
    BreakKind kind = BreakKind::execution;
    uint16_t address = 0; // where: the instruction, the byte, the port, the handler
    uint8_t value = 0;    // the byte read or written
    uint16_t pc = 0;      // the instruction that made it
};

enum class StopCause {
    breakpoint, // a breakpoint hit (see DebugStop::hit)
    stepped,    // the step asked for is done
    limit,      // the instructions allowed ran out
};
struct DebugStop {
    StopCause cause = StopCause::stepped;
    std::optional<DebugHit> hit;
};

enum class RunGoal {
    run,       // until a breakpoint
    step_into, // one instruction
    step_over, // over a CALL (conditional ones too) or a HALT, else one instruction
    step_out,  // until the subroutine in which the run started returns
    run_to,    // until PC reaches an address
};

// One instruction of the history: the registers and counters before it and
// the bytes it overwrote.
struct HistoryEntry {
    Z80State cpu;
    std::array<int, 8> timing{}; // the scheduler's counters
    uint64_t first_write = 0;    // in the write log
    uint32_t writes = 0;
};

inline constexpr std::size_t history_capacity = 10000;

class DebugEngine : private BusWatcher {
  public:
    explicit DebugEngine(Machine& mc);
    ~DebugEngine() override;
    DebugEngine(const DebugEngine&) = delete;
    DebugEngine& operator=(const DebugEngine&) = delete;

    // The list. add gives the breakpoint its id and returns it.
    int add_breakpoint(Breakpoint b);
    bool remove_breakpoint(int id);
    Breakpoint* breakpoint(int id);
    const std::vector<Breakpoint>& breakpoints() const { return list_; }
    // After a breakpoint was changed through breakpoint().
    void breakpoints_changed();
    void clear_breakpoints();

    // Starts a run; breakpoints false runs to the goal alone (the step over
    // of "Subroutine jump"). address is run_to's.
    void start(RunGoal goal, uint16_t address = 0, bool breakpoints = true);
    // Runs at most max instructions of the run started; the stop, or nothing
    // while the goal is not reached.
    std::optional<DebugStop> advance(long max);
    // start and advance until a stop, or until max instructions ran (a stop
    // of cause limit).
    DebugStop run(RunGoal goal, long max, uint16_t address = 0);
    bool running() const { return running_; }
    void stop() { running_ = false; }

    // The NMI raised now, seen by the NMI breakpoints at the next run's
    // first stop check.
    void raise_nmi();
    // While attached the engine stays the machine's watcher between its
    // runs too, so that an NMI raised from outside (the DELTA key) reaches
    // the NMI breakpoints as raise_nmi does; it notes nothing else then.
    void attach(bool on);

    // The history, newest first (at(0) is the last instruction run).
    std::size_t history_size() const { return history_count_; }
    const HistoryEntry& history_at(std::size_t back) const;
    void clear_history();
    // Undoes the last n instructions (registers, counters and memory);
    // returns how many were undone.
    int step_back(int n);

    long instructions_run() const { return instructions_; }
    Machine& machine() { return mc_; }

    SymbolTable symbols;

  private:
    struct Write {
        uint16_t address;
        uint8_t before;
    };
    static constexpr std::size_t write_log_capacity = 1u << 17;

    void memory_read(uint16_t address, uint8_t value) override;
    void memory_write(uint16_t address, uint8_t before, uint8_t value) override;
    void port_read(uint16_t port, uint8_t value) override;
    void port_write(uint16_t port, uint8_t value) override;
    void interrupt(uint16_t code, bool taken) override;

    void note(BreakKind kind, uint16_t address, uint8_t value);
    void record_before();
    void drop_lost_history();
    // The breakpoints met by the last instruction, in order; the first that
    // reaches its hit count.
    std::optional<DebugHit> check_hits(uint16_t pc_before);
    bool goal_reached(uint16_t pc_before, bool was_return);

    Machine& mc_;
    std::vector<Breakpoint> list_;
    int next_id_ = 1;
    std::bitset<65536> exec_map_, read_map_, write_map_;
    std::bitset<256> in_map_, out_map_;
    bool watch_interrupts_ = false;

    std::vector<DebugHit> pending_; // events of the instruction running
    bool pending_nmi_ = false;

    bool running_ = false;
    RunGoal goal_ = RunGoal::run;
    uint16_t goal_address_ = 0;
    uint16_t start_sp_ = 0;
    bool use_breakpoints_ = true;

    std::vector<HistoryEntry> history_; // ring
    std::size_t history_next_ = 0;
    std::size_t history_count_ = 0;
    std::vector<Write> writes_; // ring
    uint64_t writes_total_ = 0;
    bool recording_ = false;
    long instructions_ = 0;
};
