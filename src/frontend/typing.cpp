#include "frontend/typing.h"

#include "frontend/keysim.h"

namespace {

// Instructions the ROM may take to reach its keyboard scan (about ten
// emulated seconds).
constexpr long keyboard_scan_steps = 40'000'000;

} // namespace

bool wait_for_keyboard_scan(Machine& mc) {
    KeySimTarget target{mc};
    for (long step = 0; step < keyboard_scan_steps; ++step) {
        if (rom_waits_for_key(target)) return true;
        run_slice(mc, 1);
    }
    return false;
}

Typed type_text(Machine& mc, std::string_view text, int idle_ticks) {
    KeySimTarget target{mc};
    KeySimulation sim;
    simulation_begin(sim, target, mc.paused);
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (!load_text_buffer(sim, text)) return Typed::nothing;
    sim.sim_mode = SimMode::no_display;
    sim.sim_state = SimState::pending;
    // A text of any length is typed, but a machine that stops asking for keys
    // does not hang its caller.
    for (int idle = 0; sim.sim_state == SimState::pending && idle < idle_ticks;) {
        const std::size_t before = sim.sim_position;
        simulation_tick(sim, target);
        idle = sim.sim_position == before ? idle + 1 : 0;
    }
    if (sim.sim_state != SimState::pending) return Typed::all;
    simulation_end(sim, target);
    return Typed::stopped;
}
