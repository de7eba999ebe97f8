// How fast a front end runs the machine. At 100 % the sound device paces it
// (one buffer of samples each time the device gives one back). Fast-forward
// runs it unpaced, in stretches between the front end's own events, so that
// menus, keys and Pause still answer within a few tens of milliseconds; the
// sound is left out (the device holds its last level, so nothing clicks),
// at most 50 frames a second are drawn and shown, and the speed reached is
// measured for the status bar.
//
// Fast-forward comes from the "Maximum speed" command, or from the tape
// option while the cassette deck moves at the real machine's speed (a byte
// read or written with actual speed on, within the last half second of
// emulated time: the motor still turns).
//
// No Qt and no clock of its own: times are nanoseconds of a steady clock that
// the caller reads, so the desktop window and the web page share the rules
// and the tests give the times themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "machine/machine.h"

struct Options;

// The two choices, kept in our options file.
struct SpeedChoice {
    bool maximum = false;           // "Maximum speed"
    bool fast_forward_tape = false; // "Fast-forward while the tape plays"
};

inline constexpr const char* speed_maximum_key = "speed.maximum";
inline constexpr const char* speed_tape_key = "speed.fast_forward_tape";

SpeedChoice read_speed_choice(const Options& options);
void write_speed_choice(Options& options, const SpeedChoice& choice);

// A stretch of unpaced running, after which the front end's events come.
inline constexpr int64_t pacing_stretch_ns = 10'000'000;
// At most this many frames a second are drawn and shown while unpaced.
inline constexpr int pacing_frames_per_second = 50;
inline constexpr int64_t pacing_frame_interval_ns = 1'000'000'000 / pacing_frames_per_second;
// The speed figure is the mean over this much wall time.
inline constexpr int64_t pacing_speed_window_ns = 500'000'000;
// The tape counts as moving for this many samples of emulated time after its
// last byte at real speed (the gaps between the ROM's blocks are shorter).
inline constexpr long pacing_tape_hold_samples = sample_rate / 2;

class Pacing {
  public:
    // After every run of the machine, paced or not: the samples of emulated
    // time it ran. Watches the cassette deck.
    void machine_ran(const Machine& mc, long samples);
    // The deck read or wrote at real speed within the hold.
    bool tape_at_real_speed() const { return tape_moving_; }
    // Whether the machine runs unpaced now. Never while it is paused (the
    // pause loop is the sound's) nor while a key of its keyboard is down, so
    // that a key typed lasts as long as at 100 % and BASIC does not repeat it.
    bool unpaced(const SpeedChoice& choice, const Machine& mc) const;

    // One stretch of unpaced running: steps of the scheduler (each ends
    // after a frame at most), with the frames shown at most 50 a second,
    // until the stretch's time is over or the machine should be paced again.
    // clock gives the time now. Returns the samples run.
    long run_stretch(Machine& mc, const SpeedChoice& choice, const std::function<int64_t()>& clock);
    // Whether the frame that ends in the step being run is drawn and shown:
    // what the front end's Host::shows_pictures answers. True outside
    // stretches (every frame of a paced machine is shown).
    bool shows_frames() const { return show_frame_; }
    // The front end showed the frame (from Host::frame_ready, when
    // shows_frames()).
    void frame_shown();

    // Back at the sound's pace: the speed figure is forgotten.
    void paced();
    // The speed reached while unpaced, in times the real machine's (rounded,
    // at least 1); 0 until it has been measured once.
    int speed() const { return speed_; }

  private:
    bool frame_due(int64_t now) const;
    void measure(long samples, int64_t now);

    // The deck.
    int last_position_ = -1;
    long since_tape_moved_ = pacing_tape_hold_samples;
    bool tape_moving_ = false;
    // Frames.
    bool in_stretch_ = false;
    bool show_frame_ = true;
    bool any_frame_shown_ = false;
    int64_t step_time_ = 0;
    int64_t last_frame_ = 0;
    // Speed.
    bool measuring_ = false;
    int64_t window_start_ = 0;
    long window_samples_ = 0;
    int speed_ = 0;
};

// The status bar's figure: "x 38".
std::string speed_text(int speed);
