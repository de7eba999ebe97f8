#include "tools/tape_signal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>

#include "devices/tape.h"
#include "tools/tape_blocks.h"

namespace {

// Delay-loop counts of the ROM's two speeds: low and high loops of a long
// and of a short pulse, and the leader length in units of 256 short pulses
// (four times as many before a header).
struct PulseTiming {
    int long_low, long_high, short_low, short_high, leader_units;
};
constexpr PulseTiming normal_timing{95, 103, 43, 51, 15};
constexpr PulseTiming fast_timing{43, 51, 17, 25, 31};

// Cycle costs of the ROM's cassette routines (T-states plus one per
// instruction). A pulse routine waits 16 cycles per loop, then needs 20 to
// switch the line; after a pulse, 22 cycles pass before its caller resumes.
constexpr int loop_cycles = 16;
constexpr int switch_cycles = 20;
constexpr int return_cycles = 22;
constexpr int leader_entry = 47;     // call, load the timing, save A
constexpr int leader_between = 59;   // the leader loop's own work
constexpr int leader_to_byte = 213;  // from the last leader pulse to the first byte's call
constexpr int byte_to_byte = 243;    // from the last stop pulse to the next byte's call
constexpr int start_entry = 95;      // the byte routine up to its first pulse
constexpr int start_shortening = 14; // loops the start bit's low half gives up for that work
constexpr int after_start = 19;      // restore A, set the bit counter
constexpr int one_entry = 70;        // rotate, call the 1 routine, call the pulse
constexpr int zero_entry = 81;       // rotate, skip the 1 call, call the 0 routine
constexpr int one_middle = 60;       // between the two short pulses of a 1
constexpr int second_entry = 47;     // the second pulse's call
constexpr int stop_entry = 65;       // a stop bit's calls
constexpr int bit_return_one = 22;   // back from the 1 routine, past the 0 call
constexpr int bit_return_zero = 11;  // back from the 0 routine
constexpr int loop_taken = 14;       // the bit loop's branch, taken
constexpr int loop_done = 9;         // and not taken
constexpr int stop_return = 11;
constexpr long motor_delay = 65536L * 30; // the motor's start-up wait, the line silent
constexpr double tail_seconds = 0.5;      // silence after the last block

struct Burst {
    std::size_t begin, end;
    bool header; // long leader
};

// The stretches of the tape that the ROM writes after a leader of their own,
// one at a time.
void for_each_burst(std::span<const uint8_t> tape, const std::function<void(const Burst&)>& take) {
    std::size_t cursor = 0;
    for_each_tape_block(tape, [&](const TapeBlock& b) {
        if (b.offset > cursor) take({cursor, b.offset, true});
        const std::size_t header_end = std::min(tape.size(), b.offset + k7_header_size);
        take({b.offset, header_end, true});
        cursor = header_end;
        if (b.data_sync && b.end > header_end) {
            take({header_end, b.end, false});
            cursor = b.end;
        }
    });
    if (cursor < tape.size()) take({cursor, tape.size(), true});
}

// Samples go to the sink in pieces of this many.
constexpr std::size_t signal_piece = std::size_t{1} << 16;

// Turns levels held for some cycles into samples, each the mean level over
// its interval, handed to the sink a piece at a time.
class Renderer {
  public:
    Renderer(double cycles_per_sample, const TapeSignalSink& sink)
        : cps_(cycles_per_sample), sink_(sink) {
        piece_.reserve(signal_piece);
    }

    void hold(double level, double cycles) {
        const double end = t_ + cycles;
        while (end >= boundary()) {
            const double b = boundary();
            acc_ += level * (b - t_);
            piece_.push_back(static_cast<float>(acc_ / cps_));
            if (piece_.size() == signal_piece) flush();
            acc_ = 0;
            t_ = b;
            ++n_;
        }
        acc_ += level * (end - t_);
        t_ = end;
    }
    // Hands the samples made so far to the sink; false once the sink refused.
    bool flush() {
        if (ok_ && !piece_.empty()) ok_ = sink_(piece_);
        piece_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

  private:
    double boundary() const { return static_cast<double>(n_ + 1) * cps_; }
    double cps_;
    const TapeSignalSink& sink_;
    std::vector<float> piece_;
    bool ok_ = true;
    double t_ = 0;
    double acc_ = 0;
    long long n_ = 0;
};

class Encoder {
  public:
    Encoder(const TapeSignalOptions& o, Renderer& r)
        : t_(o.fast ? fast_timing : normal_timing), amp_(o.amplitude), r_(r) {}

    void burst(std::span<const uint8_t> bytes, bool header) {
        r_.hold(0, motor_delay);
        low_ = 0;
        const long pulses = 256L * t_.leader_units * (header ? 4 : 1);
        for (long k = 0; k < pulses; ++k) {
            pulse(t_.short_low, t_.short_high, leader_entry);
            low_ += leader_between;
        }
        low_ += leader_to_byte - leader_between;
        bool first = true;
        for (uint8_t b : bytes) {
            if (!first) low_ += byte_to_byte;
            first = false;
            byte(b);
        }
        low_ += byte_to_byte;
        r_.hold(-amp_, low_);
        low_ = 0;
    }
    void silence(double cycles) { r_.hold(0, cycles); }

  private:
    void pulse(int low_loops, int high_loops, int entry) {
        low_ += entry + loop_cycles * low_loops + switch_cycles;
        r_.hold(-amp_, low_);
        r_.hold(amp_, loop_cycles * high_loops + switch_cycles);
        low_ = return_cycles;
    }
    void byte(uint8_t b) {
        pulse(t_.long_low - start_shortening, t_.long_high, start_entry);
        low_ += after_start;
        for (int i = 0; i < 8; ++i) {
            const int loop = i == 7 ? loop_done : loop_taken;
            if ((b >> i) & 1) {
                pulse(t_.short_low, t_.short_high, one_entry);
                low_ += one_middle;
                pulse(t_.short_low, t_.short_high, second_entry);
                low_ += bit_return_one + loop;
            } else {
                pulse(t_.long_low, t_.long_high, zero_entry);
                low_ += bit_return_zero + loop;
            }
        }
        for (int s = 0; s < 2; ++s) {
            pulse(t_.short_low, t_.short_high, stop_entry);
            low_ += one_middle;
            pulse(t_.short_low, t_.short_high, second_entry);
            if (s == 0) low_ += stop_return;
        }
    }

    PulseTiming t_;
    double amp_;
    Renderer& r_;
    double low_ = 0;
};

bool render(std::span<const uint8_t> tape, const TapeSignalOptions& o, const TapeSignalSink& sink) {
    const double cycles_per_second = o.cpu_khz * 1000.0;
    Renderer r(cycles_per_second / o.sample_rate, sink);
    Encoder e(o, r);
    for_each_burst(tape, [&](const Burst& b) {
        if (r.ok()) e.burst(tape.subspan(b.begin, b.end - b.begin), b.header);
    });
    e.silence(tail_seconds * cycles_per_second);
    return r.flush();
}

// The cycles of a pulse as the encoder holds them: its call, both halves
// and the return that the next low half begins with.
constexpr long long pulse_cycles(int low_loops, int high_loops, int entry) {
    return entry + loop_cycles * (low_loops + high_loops) + 2 * switch_cycles + return_cycles;
}

// The signal's length in cycles, added up as the encoder makes it but a
// burst at a time: the leader is so many pulses alike, and a byte's length
// depends only on how many of its bits are 1.
long long signal_cycles(std::span<const uint8_t> tape, const TapeSignalOptions& o) {
    const PulseTiming t = o.fast ? fast_timing : normal_timing;
    const long long short_pulse_one = pulse_cycles(t.short_low, t.short_high, one_entry);
    const long long short_pulse_second = pulse_cycles(t.short_low, t.short_high, second_entry);
    const long long byte_base =
        pulse_cycles(t.long_low - start_shortening, t.long_high, start_entry) + after_start +
        7 * loop_taken + loop_done +
        2 * (pulse_cycles(t.short_low, t.short_high, stop_entry) + one_middle +
             short_pulse_second) +
        stop_return;
    const long long zero_bit = pulse_cycles(t.long_low, t.long_high, zero_entry) + bit_return_zero;
    const long long one_bit = short_pulse_one + one_middle + short_pulse_second + bit_return_one;
    const long long leader_pulse =
        pulse_cycles(t.short_low, t.short_high, leader_entry) + leader_between;
    long long cycles = 0;
    for_each_burst(tape, [&](const Burst& b) {
        const long long pulses = 256LL * t.leader_units * (b.header ? 4 : 1);
        const auto count = static_cast<long long>(b.end - b.begin);
        cycles += motor_delay + pulses * leader_pulse + leader_to_byte - leader_between +
                  byte_to_byte * std::max(count, 1LL);
        for (std::size_t k = b.begin; k < b.end; ++k) {
            const int ones = std::popcount(tape[k]);
            cycles += byte_base + ones * one_bit + (8 - ones) * zero_bit;
        }
    });
    return cycles;
}

// ---- decoding ----

// Second-order low-pass filter (Butterworth).
class LowPass {
  public:
    LowPass(double cutoff, double rate) {
        const double w = 2 * std::numbers::pi * cutoff / rate;
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double cw = std::cos(w);
        const double a0 = 1 + alpha;
        b0_ = (1 - cw) / 2 / a0;
        b1_ = (1 - cw) / a0;
        b2_ = b0_;
        a1_ = -2 * cw / a0;
        a2_ = (1 - alpha) / a0;
    }
    double step(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

  private:
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Reads bytes from the durations between zero crossings (half pulses),
// which keeps it independent of level and polarity.
class ByteReader {
  public:
    ByteReader(int rate, DecodedTape& out) : rate_(rate), out_(out) {}

    // A half pulse of `h` samples that ended at sample `t`, with the
    // signal's peak level about then.
    void half(double h, double t, double level) {
        // A crossing that noise put inside a half splits it in three, the
        // middle one tiny: the three are one half. Halves wait one step for that.
        if (merge_next_) {
            merge_next_ = false;
            held_ += h;
            held_t_ = t;
            held_level_ = std::max(held_level_, level);
            return;
        }
        if (held_ > 0 && h < 0.4 * hs_) {
            merge_next_ = true;
            held_ += h;
            held_level_ = std::max(held_level_, level);
            return;
        }
        if (held_ > 0) take(held_, held_t_, held_level_);
        held_ = h;
        held_t_ = t;
        held_level_ = level;
    }

  private:
    void take(double h, double t, double level) {
        switch (state_) {
        case State::hunt: hunt(h, t, level); break;
        case State::leader: leader(h, t, level); break;
        case State::start: start(h, t, level); break;
        case State::bits: bits(h, level); break;
        case State::stop: stop(h, t, level); break;
        case State::resync: resync(h, t, level); break;
        }
    }

  public:
    // The recording ended in a leader, before any byte after it.
    bool ended_in_leader() const { return state_ == State::leader; }

    // The recording is over.
    void finish() {
        if (held_ > 0) take(held_, held_t_, held_level_);
        held_ = 0;
        if (state_ == State::bits || (state_ == State::start && in_burst_))
            problem(byte_time_, "the recording ends inside a byte");
    }

  private:
    enum class State { hunt, leader, start, bits, stop, resync };
    enum class Half { short_half, long_half, bad };

    Half classify(double h) const {
        if (h < 0.5 * hs_ || h > 2.9 * hs_) return Half::bad;
        return h < 1.5 * hs_ ? Half::short_half : Half::long_half;
    }
    bool quiet(double level) const { return level < 0.5 * burst_level_; }

    void problem(double t, const std::string& what) { out_.problems.push_back({t / rate_, what}); }
    void to_hunt() {
        state_ = State::hunt;
        run_ = 0;
        in_burst_ = false;
        stray_ = 0;
    }

    void hunt(double h, double t, double level) {
        // After a stretch, signal that still looks like bytes, not silence,
        // means the stretch broke off between two bytes.
        if (after_stretch_ && !quiet(level) && classify(h) != Half::bad) {
            if (stray_++ == 0) stray_time_ = t - h;
        } else {
            stray_ = 0;
        }
        // A leader is a run of pulses of one length: whole pulses (pairs of
        // halves) are compared, which keeps the jitter of a low rate small.
        const double p = prev_half_ + h;
        prev_half_ = h;
        if (run_ > 1 && std::fabs(p - mean_) <= 0.3 * mean_) {
            ++run_;
            const double k = run_ < 32 ? 1.0 / run_ : 1.0 / 32;
            mean_ += (p - mean_) * k;
            level_ += (level - level_) * k;
        } else if (run_ == 1) {
            run_ = 2;
            mean_ = p;
            level_ = level;
        } else {
            run_ = 1;
            level_ = level;
        }
        // Halves that are not the start of a leader.
        if (after_stretch_ && stray_ - run_ >= stray_limit) {
            problem(stray_time_, "an unreadable stretch");
            after_stretch_ = false;
        }
        if (run_ >= 128) {
            hs_ = mean_ / 2;
            burst_level_ = level_;
            state_ = State::leader;
            stray_ = 0;
            after_stretch_ = false;
        }
    }
    void leader(double h, double t, double level) {
        switch (classify(h)) {
        case Half::short_half:
            hs_ += (h - hs_) / 64;
            burst_level_ += (level - burst_level_) / 64;
            break;
        case Half::long_half:
            byte_time_ = t - h;
            back_ = State::leader;
            first_long_ = h;
            state_ = State::start;
            break;
        case Half::bad: to_hunt(); break;
        }
    }
    void start(double h, double t, double level) {
        const Half c = classify(h);
        if (c == Half::long_half && !quiet(level)) {
            state_ = State::bits;
            nbit_ = 0;
            value_ = 0;
            pending_ = -1;
            ones_ = 0;
            return;
        }
        // A short half after the long one: two short halves, one measured
        // long at the other's expense; what came before goes on.
        if (c == Half::short_half && !quiet(level) && first_long_ + h < 3.5 * hs_) {
            state_ = back_;
            return;
        }
        if (back_ == State::resync) {
            state_ = State::resync;
            return;
        }
        // No start bit: the stretch ended here. When signal like bytes goes
        // on, the hunt for the next leader reports it.
        const bool ended_stretch = in_burst_;
        to_hunt();
        after_stretch_ = ended_stretch;
        hunt(h, t, level);
    }
    void bits(double h, double level) {
        if (pending_ < 0) {
            pending_ = h;
            return;
        }
        const double p = pending_ + h;
        pending_ = -1;
        const double ps = 2 * hs_;
        const bool bad = quiet(level) || p < 0.6 * ps || p > 2.8 * ps;
        const bool is_long = p >= 1.5 * ps;
        if (bad || (ones_ == 1 && is_long)) {
            // Silence where the first bit should be: that "start bit" was
            // noise after the end of the stretch.
            const bool ended_stretch =
                quiet(level) && nbit_ == 0 && ones_ == 0 && in_burst_ && back_ != State::resync;
            if (ended_stretch) {
                to_hunt();
                after_stretch_ = true;
                return;
            }
            if (back_ != State::resync) problem(byte_time_, "an unreadable byte");
            begin_resync(byte_time_, false);
            return;
        }
        hs_ += ((is_long ? p / 4 : p / 2) - hs_) / 16;
        if (!is_long && ones_ == 0) {
            ones_ = 1; // the first of the two short pulses of a 1
            return;
        }
        if (!is_long) value_ |= static_cast<uint8_t>(1 << nbit_);
        ones_ = 0;
        if (++nbit_ == 8) {
            // Bytes lost in a damaged stretch stand as zeros, so that the
            // block keeps its length and its checksum shows the damage.
            for (std::size_t k = missing_; k > 0; --k) {
                out_.bytes.push_back(0);
                out_.byte_seconds.push_back((byte_time_ - static_cast<double>(k) * byte_period_) /
                                            rate_);
            }
            out_.bytes.push_back(value_);
            out_.byte_seconds.push_back(byte_time_ / rate_);
            if (!in_burst_) {
                ++out_.bursts;
                byte_period_ = 0;
            } else if (missing_ == 0 && back_ != State::resync) {
                // Every byte lasts as long: eleven bit cells of equal length.
                const double d = byte_time_ - last_start_;
                byte_period_ = byte_period_ == 0 ? d : byte_period_ + (d - byte_period_) / 8;
            }
            missing_ = 0;
            last_start_ = byte_time_;
            in_burst_ = true;
            state_ = State::stop;
            stop_halves_ = 0;
        }
    }
    void stop(double h, double t, double level) {
        const Half c = classify(h);
        if (quiet(level) || c == Half::bad) {
            // The end of the stretch, or a gap in it: bytes that follow in
            // step with the last ones are still read.
            if (byte_period_ > 0) {
                begin_resync(t, true);
            } else {
                to_hunt();
                after_stretch_ = true;
            }
            return;
        }
        if (c == Half::short_half) {
            hs_ += (h - hs_) / 64;
            if (++stop_halves_ > 64) {
                in_burst_ = false; // a new leader
                state_ = State::leader;
            }
            return;
        }
        byte_time_ = t - h;
        back_ = State::stop;
        first_long_ = h;
        state_ = State::start;
    }

    void begin_resync(double t, bool quiet_gap) {
        state_ = State::resync;
        resync_since_ = t;
        short_run_ = 0;
        gap_unreported_ = quiet_gap;
        missing_ = 0;
    }
    // After a broken byte or a gap: the next start bit that follows stop
    // bits, a whole number of byte times after the last good byte.
    void resync(double h, double t, double level) {
        if (t - resync_since_ > resync_seconds * rate_) {
            to_hunt();
            after_stretch_ = true;
            return;
        }
        const Half c = classify(h);
        if (quiet(level) || c == Half::bad) {
            short_run_ = 0;
            return;
        }
        if (c == Half::short_half) {
            if (++short_run_ > 64) { // a leader: a new stretch begins
                in_burst_ = false;
                state_ = State::leader;
            }
            return;
        }
        const double begin = t - h;
        const double k = (begin - last_start_) / byte_period_;
        const double n = std::round(k);
        if (short_run_ >= 4 && n >= 1 && std::fabs(k - n) < 0.1) {
            missing_ = static_cast<std::size_t>(n) - 1;
            // Once: a start bit that proves false brings the reader back here.
            if (missing_ > 0 && gap_unreported_) {
                problem(last_start_ + byte_period_, "unreadable bytes");
                gap_unreported_ = false;
            }
            byte_time_ = begin;
            back_ = State::resync;
            first_long_ = h;
            state_ = State::start;
            return;
        }
        short_run_ = 0;
    }

    int rate_;
    DecodedTape& out_;
    State state_ = State::hunt;
    int run_ = 0;
    double mean_ = 0, level_ = 0;
    double hs_ = 1;          // a short half pulse, in samples
    double burst_level_ = 0; // the signal's level in the leader
    double byte_time_ = 0;
    bool in_burst_ = false;
    int nbit_ = 0;
    uint8_t value_ = 0;
    double pending_ = -1;
    int ones_ = 0;
    int stop_halves_ = 0;
    State back_ = State::leader; // where a start bit that was none goes back to
    double first_long_ = 0;
    double prev_half_ = 0;
    bool after_stretch_ = false; // a stretch ended between bytes; no leader since
    int stray_ = 0;              // byte-like halves since it ended
    double stray_time_ = 0;
    static constexpr int stray_limit = 24;
    double last_start_ = 0;  // where the last good byte began
    double byte_period_ = 0; // from one byte's start to the next's; 0 unknown
    double resync_since_ = 0;
    int short_run_ = 0;
    bool gap_unreported_ = false;
    std::size_t missing_ = 0; // bytes lost before the byte being read
    static constexpr double resync_seconds = 3.0;
    double held_ = 0; // the half waiting for the next
    double held_t_ = 0, held_level_ = 0;
    bool merge_next_ = false;
};

// Blocks whose data the recording leaves cut short, where no damage was
// seen in their stretch (a dropout that ended it, the recording's end); and
// a last block whose recording ends inside its header or right after it,
// before the ROM could have begun its data (within the motor delay that
// comes first, or inside the data's leader).
void report_cut_blocks(DecodedTape& out, double recording_seconds, bool ended_in_leader) {
    const double motor_seconds =
        static_cast<double>(motor_delay) / (TapeSignalOptions{}.cpu_khz * 1000.0);
    for_each_tape_block(out.bytes, [&](const TapeBlock& b) {
        if (b.end == 0) return;
        const double from = out.byte_seconds[b.offset];
        const double last = out.byte_seconds[b.end - 1];
        const auto seen_until = [&](double until) {
            return std::any_of(out.problems.begin(), out.problems.end(),
                               [&](const TapeDecodeProblem& p) {
                                   return p.seconds >= from && p.seconds <= until;
                               });
        };
        if (!b.data_sync) {
            const bool cut = b.end == out.bytes.size() &&
                             (ended_in_leader || recording_seconds - last < motor_seconds);
            if (cut && !seen_until(recording_seconds))
                out.problems.push_back({last, b.header_whole
                                                  ? "the recording ends after a block's "
                                                    "header, before its data"
                                                  : "the recording ends inside a block's header"});
            return;
        }
        if (b.data_present >= b.length) return;
        if (!seen_until(last + 1.0))
            out.problems.push_back({last, "a block cut short after " +
                                              std::to_string(b.data_present) + " of " +
                                              std::to_string(b.length) + " data bytes"});
    });
    std::sort(out.problems.begin(), out.problems.end(),
              [](const TapeDecodeProblem& a, const TapeDecodeProblem& b) {
                  return a.seconds < b.seconds;
              });
}

} // namespace

std::vector<float> tape_to_signal(std::span<const uint8_t> tape, const TapeSignalOptions& options) {
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(tape_signal_seconds(tape, options) * options.sample_rate) +
                16);
    write_tape_signal(tape, options, [&](std::span<const float> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    });
    return out;
}

bool write_tape_signal(std::span<const uint8_t> tape, const TapeSignalOptions& options,
                       const TapeSignalSink& sink) {
    return render(tape, options, sink);
}

double tape_signal_seconds(std::span<const uint8_t> tape, const TapeSignalOptions& options) {
    const double cycles_per_second = options.cpu_khz * 1000.0;
    return (static_cast<double>(signal_cycles(tape, options)) + tail_seconds * cycles_per_second) /
           cycles_per_second;
}

// The front of the decoder: filters the samples and finds the half pulses
// between zero crossings, a piece of the recording at a time.
class TapeDecoder::Impl {
  public:
    explicit Impl(int sample_rate)
        : rate_(sample_rate), lp_(std::min(8000.0, 0.4 * sample_rate), sample_rate),
          // Offset removal: a slow running mean taken away (time constant 5 ms).
          dc_k_(1.0 - std::exp(-1.0 / (0.005 * sample_rate))),
          peak_k_(1.0 - std::exp(-1.0 / (0.02 * sample_rate))), reader_(sample_rate, out_) {}

    void feed(std::span<const float> samples) {
        for (const float sample : samples) {
            const double x = sample;
            if (n_ == 0) dc_ = x;
            dc_ += (x - dc_) * dc_k_;
            const double y = lp_.step(x - dc_);
            const double a = std::fabs(y);
            peak_ += (a - peak_) * peak_k_;
            half_peak_ = std::max(half_peak_, a);
            const double hyst = std::max(0.3 * peak_, 1e-4);
            if (n_ > 0) {
                if (prev_ >= 0 && y < 0)
                    last_down_ = static_cast<double>(n_ - 1) + prev_ / (prev_ - y);
                if (prev_ < 0 && y >= 0)
                    last_up_ = static_cast<double>(n_ - 1) + prev_ / (prev_ - y);
            }
            prev_ = y;
            double edge = -1;
            if (sign_ >= 0 && y < -hyst) {
                sign_ = -1;
                edge = last_down_;
            } else if (sign_ <= 0 && y > hyst) {
                sign_ = 1;
                edge = last_up_;
            }
            if (edge >= 0) {
                // The level of the last whole pulse: at low rates a half holds
                // too few samples to show its own.
                if (last_edge_ >= 0 && edge > last_edge_)
                    reader_.half(edge - last_edge_, edge, std::max(half_peak_, last_peak_));
                last_edge_ = edge;
                last_peak_ = half_peak_;
                half_peak_ = 0;
            }
            ++n_;
        }
    }

    DecodedTape finish() {
        if (n_ > 0) {
            reader_.finish();
            report_cut_blocks(out_, static_cast<double>(n_) / rate_, reader_.ended_in_leader());
        }
        return std::move(out_);
    }

  private:
    int rate_;
    DecodedTape out_;
    LowPass lp_;
    double dc_k_, peak_k_;
    ByteReader reader_;
    std::size_t n_ = 0; // samples fed
    double dc_ = 0;
    double peak_ = 0;      // mean of |y| over about 20 ms, for the hysteresis
    double half_peak_ = 0; // the largest |y| since the last edge
    double last_peak_ = 0; // and in the half before
    int sign_ = 0;
    double prev_ = 0;
    double last_up_ = 0, last_down_ = 0; // latest zero crossings, in samples
    double last_edge_ = -1;
};

TapeDecoder::TapeDecoder(int sample_rate) {
    if (sample_rate > 0) impl_ = std::make_unique<Impl>(sample_rate);
}
TapeDecoder::~TapeDecoder() = default;

void TapeDecoder::feed(std::span<const float> samples) {
    if (impl_) impl_->feed(samples);
}

DecodedTape TapeDecoder::finish() { return impl_ ? impl_->finish() : DecodedTape{}; }

DecodedTape signal_to_tape(std::span<const float> samples, int sample_rate,
                           const std::function<void(double)>& progress) {
    if (sample_rate <= 0 || samples.empty()) return {};
    TapeDecoder decoder(sample_rate);
    const std::size_t step = std::size_t{1} << 20;
    for (std::size_t n = 0; n < samples.size(); n += step) {
        if (progress) progress(static_cast<double>(n) / samples.size());
        decoder.feed(samples.subspan(n, std::min(step, samples.size() - n)));
    }
    DecodedTape out = decoder.finish();
    if (progress) progress(1.0);
    return out;
}
