#include "machine/bus_watch.h"

#include "machine/slice_steps.h"

namespace {

// The machine's bus as a watcher sees it: every access is told to it after it
// is made. Only instruction-by-instruction runs use it, while a watcher is set.
struct WatchedBus {
    Machine& mc;
    uint8_t mem_read(uint16_t a) const {
        const uint8_t v = mc.mem_read(a);
        mc.watcher->memory_read(a, v);
        return v;
    }
    void mem_write(uint16_t a, uint8_t v) {
        uint8_t* to = mc.write_pointer(a);
        const uint8_t before = *to;
        *to = v;
        mc.watcher->memory_write(a, before, v);
    }
    uint8_t port_in(uint16_t port) {
        const uint8_t v = mc.port_in(port);
        mc.watcher->port_read(port, v);
        return v;
    }
    void port_out(uint16_t port, uint8_t v) {
        mc.port_out(port, v);
        mc.watcher->port_write(port, v);
    }
    void trap_dispatch(Z80State& s) { mc.trap_dispatch(s); }
    void unrecognized_instruction(uint16_t address) { mc.unrecognized_instruction(address); }
    bool stretch_stop() const { return mc.stretch_stop(); }
};

// An interrupt and one step through the watcher, out of the way of the
// machine's own loop, which takes them only while a watcher is set.
[[gnu::noinline]] void interrupt_watched(Machine& mc, uint16_t code) {
    const bool taken = code == Z80_NMI || (mc.cpu.iff & IFF_IFF1);
    WatchedBus bus{mc};
    z80_interrupt(mc.cpu, bus, code);
    mc.watcher->interrupt(code, taken);
}

// While a watcher is set, out of the way of the machine's own loop.
[[gnu::noinline]] int watched_steps(Machine& mc, int target) {
    WatchedBus bus{mc};
    return machine_detail::single_steps(mc, bus, target);
}

constexpr WatchedRun watched_run{watched_steps, interrupt_watched};

} // namespace

void set_bus_watcher(Machine& mc, BusWatcher* watcher) {
    mc.watcher = watcher;
    mc.watched_run = &watched_run;
}
