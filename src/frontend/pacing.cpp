/*
 * Chooses between paced and unpaced running and measures the speed reached. run_stretch drives the
 * loop: while unpaced agrees, it settles whether the coming frame is shown, runs one scheduler
 * step, and passes the samples to machine_ran, which watches the tape, and to measure, which fills
 * the speed window. That window carries over from one stretch to the next until paced ends the
 * measurement.
 */
#include "frontend/pacing.h"

#include <algorithm>
#include <array>
#include <span>

#include "frontend/options_file.h"

SpeedChoice read_speed_choice(const Options& options) {
    SpeedChoice choice;
    choice.maximum = options.flag(speed_maximum_key, false);
    choice.fast_forward_tape = options.flag(speed_tape_key, false);
    return choice;
}

void write_speed_choice(Options& options, const SpeedChoice& choice) {
    options.set_flag(speed_maximum_key, choice.maximum);
    options.set_flag(speed_tape_key, choice.fast_forward_tape);
}

void Pacing::machine_ran(const Machine& mc, long samples) {
    const TapeDeck& deck = mc.tape;
    // Any byte read or written moves the position; winding does too, which
    // at worst runs half a second of emulated time unpaced.
    const bool moved = deck.mounted && mc.settings.tape_actual_speed && last_position_ >= 0 &&
                       deck.position != last_position_;
    // -1 stands for no known position: the first call after one that found no tape mounted only
    // records where the tape stands and does not count as movement.
    last_position_ = deck.mounted ? deck.position : -1;
    // The cap stops the count from growing without end while the tape stands still; once it is
    // reached, the tape no longer counts as moving.
    since_tape_moved_ = moved ? 0 : std::min(since_tape_moved_ + samples, pacing_tape_hold_samples);
    tape_moving_ = since_tape_moved_ < pacing_tape_hold_samples;
}

namespace {

constexpr int keyboard_rows = 8; // ports 0x80-0x87

// A key of the machine is down (a row bit at 0). Held at full speed, it
// would last long enough for BASIC to repeat it: the machine is paced while
// the user types.
bool machine_key_down(const Machine& mc) {
    for (int row = 0; row < keyboard_rows; ++row)
        if (mc.m.port_latch[static_cast<std::size_t>(keyboard_row_port + row)] != 0xFF) return true;
    return false;
}

} // namespace

bool Pacing::unpaced(const SpeedChoice& choice, const Machine& mc) const {
    if (mc.paused || machine_key_down(mc)) return false;
    if (choice.maximum) return true;
    return choice.fast_forward_tape && tape_moving_ && mc.tape.mounted &&
           mc.settings.tape_actual_speed;
}

long Pacing::run_stretch(Machine& mc, const SpeedChoice& choice,
                         const std::function<int64_t()>& clock) {
    const int64_t start = clock();
    if (!measuring_) {
        measuring_ = true;
        window_start_ = start;
        window_samples_ = 0;
    }
    std::array<int, samples_per_buffer> levels;
    long total = 0;
    in_stretch_ = true;
    // unpaced is asked again before each step, so a pause, a key press or a tape at rest can end
    // the stretch early. Time is checked only between steps, so the last one may overrun the
    // limit.
    for (int64_t now = start; now - start < pacing_stretch_ns && unpaced(choice, mc);) {
        // Settled before the step, because shows_frames is asked while the step runs.
        show_frame_ = frame_due(now);
        step_time_ = now;
        const long n = run_sound_step(mc, std::span<int>(levels));
        total += n;
        machine_ran(mc, n);
        now = clock();
        measure(n, now);
    }
    in_stretch_ = false;
    show_frame_ = true;
    return total;
}

bool Pacing::frame_due(int64_t now) const {
    return !any_frame_shown_ || now - last_frame_ >= pacing_frame_interval_ns;
}

void Pacing::frame_shown() {
    if (!in_stretch_) return;
    any_frame_shown_ = true;
    last_frame_ = step_time_;
}

void Pacing::measure(long samples, int64_t now) {
    window_samples_ += samples;
    const int64_t elapsed = now - window_start_;
    if (elapsed < pacing_speed_window_ns) return;
    const double emulated_ns = static_cast<double>(window_samples_) * 1e9 / sample_rate;
    // 19 s of emulated time in a 500 ms window give 38. Adding 0.5 rounds to the nearest whole
    // number, and the minimum of 1 keeps 0 free to mean not yet measured.
    speed_ = std::max(1, static_cast<int>(emulated_ns / static_cast<double>(elapsed) + 0.5));
    window_start_ = now;
    window_samples_ = 0;
}

void Pacing::paced() {
    measuring_ = false;
    speed_ = 0;
    show_frame_ = true;
    // Makes the first frame of the next stretch due at once, however recent the last one was.
    any_frame_shown_ = false;
}

std::string speed_text(int speed) { return "x " + std::to_string(speed); }
