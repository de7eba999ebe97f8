/*
 * Runs the machine one instruction at a time and decides after each whether to stop. start sets
 * the goal and advance works towards it; meanwhile the bus callbacks put events in pending_, which
 * check_hits weighs against the breakpoint list. The bit maps from breakpoints_changed let the
 * callbacks pass over unwatched addresses, so they must be rebuilt after an edit to the list. Each
 * instruction also leaves a history entry, and the bytes it overwrites go to a write log; both are
 * rings, and step_back unwinds them newest first.
 */
#include "frontend/debugger_engine.h"

#include <algorithm>

#include "frontend/debugger.h"
#include "machine/bus_watch.h"

namespace {

// A RET, RET cc, RETI or RETN (and the repeats of RETN under ED).
bool is_return(const Machine& mc, uint16_t pc) {
    // Has to be asked before the instruction runs, while PC still points at it. RET cc is 11ccc000
    // in binary, so the mask C7 leaves C0 for all eight conditions: C8 (RET Z) gives C0.
    const uint8_t op = mc.mem_read(pc);
    if (op == 0xC9 || (op & 0xC7) == 0xC0) return true;
    if (op != 0xED) return false;
    const uint8_t op2 = mc.mem_read(static_cast<uint16_t>(pc + 1));
    return (op2 & 0xC7) == 0x45;
}

bool in_range(const Breakpoint& b, uint16_t a) { return a >= b.first && a <= b.last; }

bool watches_memory(BreakKind k) {
    return k == BreakKind::memory_read || k == BreakKind::memory_write ||
           k == BreakKind::memory_access;
}

bool matches(const Breakpoint& b, const DebugHit& event) {
    if (b.kind == event.kind) return true;
    return b.kind == BreakKind::memory_access &&
           (event.kind == BreakKind::memory_read || event.kind == BreakKind::memory_write);
}

// The order here and in set_timing must stay the same, as HistoryEntry keeps the counters by
// position alone.
std::array<int, 8> timing_of(const MachineState& m) {
    return {m.cycle_debt,  m.sound_acc,     m.irq_cycle,  m.line_cycle,
            m.line_number, m.flash_counter, m.video_busy, m.sound_bit};
}

void set_timing(MachineState& m, const std::array<int, 8>& t) {
    m.cycle_debt = t[0];
    m.sound_acc = t[1];
    m.irq_cycle = t[2];
    m.line_cycle = t[3];
    m.line_number = t[4];
    m.flash_counter = t[5];
    m.video_busy = t[6];
    m.sound_bit = t[7];
}

} // namespace

const char* break_kind_name(BreakKind kind) {
    switch (kind) {
    case BreakKind::execution: return "execution";
    case BreakKind::memory_read: return "read";
    case BreakKind::memory_write: return "write";
    case BreakKind::memory_access: return "access";
    case BreakKind::port_in: return "in";
    case BreakKind::port_out: return "out";
    case BreakKind::frame_interrupt: return "irq";
    case BreakKind::nmi: return "nmi";
    }
    return "";
}

DebugEngine::DebugEngine(Machine& mc)
    : mc_(mc), history_(history_capacity), writes_(write_log_capacity) {}

DebugEngine::~DebugEngine() {
    // Left in place, the registration would point at a destroyed object; a watcher that someone
    // else has set stays.
    if (mc_.watcher == this) set_bus_watcher(mc_, nullptr);
}

int DebugEngine::add_breakpoint(Breakpoint b) {
    b.id = next_id_++;
    if (b.last < b.first) std::swap(b.first, b.last);
    if (b.kind == BreakKind::port_in || b.kind == BreakKind::port_out) {
        b.first &= 0xFF;
        b.last &= 0xFF;
    }
    list_.push_back(std::move(b));
    breakpoints_changed();
    return list_.back().id;
}

bool DebugEngine::remove_breakpoint(int id) {
    const auto it =
        std::find_if(list_.begin(), list_.end(), [id](const Breakpoint& b) { return b.id == id; });
    if (it == list_.end()) return false;
    list_.erase(it);
    breakpoints_changed();
    return true;
}

// Null for an unknown id. The pointer goes into list_, so adding or removing breakpoints can leave
// it dangling.
Breakpoint* DebugEngine::breakpoint(int id) {
    for (Breakpoint& b : list_)
        if (b.id == id) return &b;
    return nullptr;
}

void DebugEngine::clear_breakpoints() {
    list_.clear();
    breakpoints_changed();
}

void DebugEngine::breakpoints_changed() {
    exec_map_.reset();
    read_map_.reset();
    write_map_.reset();
    in_map_.reset();
    out_map_.reset();
    watch_interrupts_ = false;
    for (const Breakpoint& b : list_) {
        if (!b.enabled) continue;
        // The counter is wider than 16 bits because with last = FFFF a uint16_t would wrap to 0
        // and the loop would not end.
        for (unsigned a = b.first; a <= b.last; ++a) {
            switch (b.kind) {
            case BreakKind::execution: exec_map_.set(a); break;
            case BreakKind::memory_read: read_map_.set(a); break;
            case BreakKind::memory_write: write_map_.set(a); break;
            case BreakKind::memory_access:
                read_map_.set(a);
                write_map_.set(a);
                break;
            case BreakKind::port_in: in_map_.set(a & 0xFF); break;
            case BreakKind::port_out: out_map_.set(a & 0xFF); break;
            case BreakKind::frame_interrupt:
            case BreakKind::nmi: watch_interrupts_ = true; break;
            }
        }
    }
}

void DebugEngine::note(BreakKind kind, uint16_t address, uint8_t value) {
    pending_.push_back({0, kind, address, value, 0});
}

void DebugEngine::memory_read(uint16_t address, uint8_t value) {
    if (recording_ && read_map_[address]) note(BreakKind::memory_read, address, value);
}

void DebugEngine::memory_write(uint16_t address, uint8_t before, uint8_t value) {
    if (recording_) {
        // Logged at every address, watched or not, because step_back needs the old byte. The
        // remainder picks the slot: when writes_total_ is 131072 the log starts over at slot 0.
        writes_[writes_total_ % write_log_capacity] = {address, before};
        ++writes_total_;
    }
    if (recording_ && write_map_[address]) note(BreakKind::memory_write, address, value);
}

void DebugEngine::port_read(uint16_t port, uint8_t value) {
    if (recording_ && in_map_[port & 0xFF]) note(BreakKind::port_in, port & 0xFF, value);
}

void DebugEngine::port_write(uint16_t port, uint8_t value) {
    if (recording_ && out_map_[port & 0xFF]) note(BreakKind::port_out, port & 0xFF, value);
}

void DebugEngine::interrupt(uint16_t code, bool taken) {
    if (!taken || !watch_interrupts_) return;
    if (!recording_) {
        // Between runs (attached): only an NMI from outside is kept.
        if (code == Z80_NMI) pending_nmi_ = true;
        return;
    }
    if (code == Z80_NMI)
        note(BreakKind::nmi, mc_.cpu.pc, 0);
    else
        note(BreakKind::frame_interrupt, mc_.cpu.pc, static_cast<uint8_t>(code));
}

void DebugEngine::raise_nmi() {
    BusWatcher* before = mc_.watcher;
    // interrupt() hears of the NMI only while the engine is the watcher. Outside a run recording_
    // is off, so it sets pending_nmi_ for the next advance, provided an interrupt breakpoint is
    // enabled.
    set_bus_watcher(mc_, this);
    ::raise_nmi(mc_);
    set_bus_watcher(mc_, before);
}

void DebugEngine::attach(bool on) {
    if (on)
        set_bus_watcher(mc_, this);
    else if (mc_.watcher == this)
        set_bus_watcher(mc_, nullptr);
}

void DebugEngine::start(RunGoal goal, uint16_t address, bool breakpoints) {
    goal_ = goal;
    goal_address_ = address;
    use_breakpoints_ = breakpoints;
    start_sp_ = mc_.cpu.sp;
    // step_over is settled before anything runs: it becomes a run_to the address after the
    // instruction, or a plain step_into when step_over_address gives a negative number.
    if (goal == RunGoal::step_over) {
        const int after = step_over_address(mc_);
        if (after < 0) {
            goal_ = RunGoal::step_into;
        } else {
            goal_ = RunGoal::run_to;
            goal_address_ = static_cast<uint16_t>(after);
        }
    }
    running_ = true;
}

void DebugEngine::record_before() {
    HistoryEntry& e = history_[history_next_];
    e.cpu = mc_.cpu;
    e.timing = timing_of(mc_.m);
    e.first_write = writes_total_;
    e.writes = 0;
}

void DebugEngine::drop_lost_history() {
    // An entry whose writes the log no longer holds cannot be undone.
    while (history_count_ > 0) {
        // With history_next_ = 5 and three entries, (5 + 10000 - 3) % 10000 = 2: slots 2, 3 and 4
        // are in use and 2 is the oldest. Adding the capacity first keeps the unsigned subtraction
        // from going below zero.
        const std::size_t oldest =
            (history_next_ + history_capacity - history_count_) % history_capacity;
        if (writes_total_ - history_[oldest].first_write <= write_log_capacity) break;
        --history_count_;
    }
}

std::optional<DebugHit> DebugEngine::check_hits(uint16_t pc_before) {
    std::optional<DebugHit> stop;
    std::vector<int> counted; // each breakpoint counts once per instruction
    auto consider = [&](Breakpoint& b, const DebugHit& event) {
        if (std::find(counted.begin(), counted.end(), b.id) != counted.end()) return;
        if (b.condition && b.condition->evaluate(mc_) == 0) return;
        counted.push_back(b.id);
        // hits goes up even when another breakpoint has already stopped the run. With stop_at_hit
        // = 3 the first two hits pass, and from the third on each can stop it.
        if (++b.hits >= b.stop_at_hit && !stop) {
            stop = event;
            stop->id = b.id;
        }
    };
    int own_length = -1; // the instruction's own bytes are fetched, not read
    for (const DebugHit& e : pending_) {
        DebugHit event = e;
        event.pc = pc_before;
        if (event.kind == BreakKind::memory_read) {
            if (own_length < 0) own_length = disassembly_line(mc_, pc_before).length;
            // The subtraction wraps at 64K: a two-byte instruction at FFFF has its second byte at
            // 0000, and 0000 - FFFF = 1 is still below its length.
            if (static_cast<uint16_t>(event.address - pc_before) < own_length) continue;
        }
        for (Breakpoint& b : list_) {
            if (!b.enabled || !matches(b, event)) continue;
            if (b.kind != BreakKind::frame_interrupt && b.kind != BreakKind::nmi &&
                !in_range(b, event.address))
                continue;
            if (watches_memory(b.kind) && b.value && *b.value != event.value) continue;
            consider(b, event);
        }
    }
    // PC already points at the next instruction, so an execution breakpoint stops before its
    // instruction runs. A run started on such an address leaves it first instead of stopping at
    // once, unless a kept NMI makes advance check beforehand.
    const uint16_t pc = mc_.cpu.pc;
    if (exec_map_[pc]) {
        for (Breakpoint& b : list_)
            if (b.enabled && b.kind == BreakKind::execution && in_range(b, pc))
                consider(b, {0, BreakKind::execution, pc, 0, pc_before});
    }
    return stop;
}

bool DebugEngine::goal_reached(uint16_t pc_before, bool was_return) {
    (void)pc_before;
    switch (goal_) {
    case RunGoal::run: return false;
    case RunGoal::step_into: return true;
    case RunGoal::step_over:
    case RunGoal::run_to: return mc_.cpu.pc == goal_address_;
    // With SP = F000 at the start, a nested CALL takes it to EFFE and its RET back to F000, which
    // is not above the start; the subroutine's own RET reaches F002, which is.
    case RunGoal::step_out: return was_return && mc_.cpu.sp > start_sp_;
    }
    return false;
}

std::optional<DebugStop> DebugEngine::advance(long max) {
    if (!running_) return DebugStop{StopCause::stepped, std::nullopt};
    // An NMI kept from between runs is weighed before any instruction runs. With breakpoints off
    // it is dropped.
    if (pending_nmi_) {
        pending_nmi_ = false;
        if (use_breakpoints_) {
            pending_.clear();
            note(BreakKind::nmi, mc_.cpu.pc, 0);
            const std::optional<DebugHit> hit = check_hits(mc_.cpu.pc);
            pending_.clear();
            if (hit) {
                running_ = false;
                return DebugStop{StopCause::breakpoint, hit};
            }
        }
        pending_.clear();
    }
    BusWatcher* before = mc_.watcher;
    set_bus_watcher(mc_, this);
    recording_ = true;
    std::optional<DebugStop> result;
    for (long n = 0; n < max && !result; ++n) {
        const uint16_t pc_before = mc_.cpu.pc;
        const bool was_return = goal_ == RunGoal::step_out && is_return(mc_, pc_before);
        record_before();
        pending_.clear();
        run_slice(mc_, 1);
        ++instructions_;
        // The number of writes is known only now, and must be stored while history_next_ still
        // names this entry.
        history_[history_next_].writes =
            static_cast<uint32_t>(writes_total_ - history_[history_next_].first_write);
        history_next_ = (history_next_ + 1) % history_capacity;
        history_count_ = std::min(history_count_ + 1, history_capacity);
        drop_lost_history();
        // Breakpoints go before the goal: one at the very address run_to aims for is reported as a
        // breakpoint, not as stepped.
        if (use_breakpoints_) {
            if (std::optional<DebugHit> hit = check_hits(pc_before))
                result = DebugStop{StopCause::breakpoint, hit};
        }
        if (!result && goal_reached(pc_before, was_return))
            result = DebugStop{StopCause::stepped, std::nullopt};
    }
    pending_.clear();
    recording_ = false;
    set_bus_watcher(mc_, before);
    // Without a result the run stays open and the next advance goes on with it, so a caller can
    // run it in portions.
    if (result) running_ = false;
    return result;
}

DebugStop DebugEngine::run(RunGoal goal, long max, uint16_t address) {
    start(goal, address);
    if (std::optional<DebugStop> s = advance(max)) return *s;
    running_ = false;
    return {StopCause::limit, std::nullopt};
}

const HistoryEntry& DebugEngine::history_at(std::size_t back) const {
    // back must be below history_size(), as the slots beyond hold stale or empty entries. With
    // history_next_ = 0 and back = 0 the index is 9999.
    const std::size_t idx = (history_next_ + history_capacity - 1 - back) % history_capacity;
    return history_[idx];
}

void DebugEngine::clear_history() { history_count_ = 0; }

int DebugEngine::step_back(int n) {
    int undone = 0;
    while (undone < n && history_count_ > 0) {
        const std::size_t idx = (history_next_ + history_capacity - 1) % history_capacity;
        const HistoryEntry& e = history_[idx];
        // The last write is undone first: if an instruction put 10 over 00 and then 20 over 10 at
        // one address, this restores 10 and then 00.
        for (uint64_t w = e.first_write + e.writes; w > e.first_write; --w) {
            const Write& wr = writes_[(w - 1) % write_log_capacity];
            *mc_.write_pointer(wr.address) = wr.before;
        }
        // The log positions are given back too, so the next instruction run reuses them. Hit
        // counts and instructions_ keep their values.
        writes_total_ = e.first_write;
        mc_.cpu = e.cpu;
        set_timing(mc_.m, e.timing);
        history_next_ = idx;
        --history_count_;
        ++undone;
    }
    running_ = false;
    return undone;
}
