// The cassette signal: a K7 tape as the audio the BASIC ROM records, and a
// recording decoded back into the tape's bytes.
//
// The ROM drives a one-bit line. Each pulse is a low half then a high half,
// timed by its delay loops; a short pulse lasts about 0.42 ms, a long one
// twice that. A byte is a start bit (0), eight data bits from the lowest,
// and two stop bits (1); a 0 is one long pulse, a 1 two short pulses. Every
// block opens after the motor delay with a leader of short pulses: a long
// one before a header, a shorter one before the data. The fast speed halves
// every duration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct TapeSignalOptions {
    int sample_rate = 44100;
    bool fast = false;      // the ROM's fast speed (twice the bit rate)
    double amplitude = 0.8; // of the square wave, full scale being 1
    int cpu_khz = 4000;     // the processor clock that times the pulses
};

// The signal of the whole tape, in samples from -1 to 1: silence for the
// motor delay, then for each block found on the tape its leader and bytes;
// bytes outside any block follow a leader of their own. Each sample is the
// mean level over its interval, so the edges fall between samples.
std::vector<float> tape_to_signal(std::span<const uint8_t> tape, const TapeSignalOptions& options);

// The same signal handed to `sink` a piece at a time, so that memory stays
// small however long it lasts. The sink answers false to stop; the result
// is false then.
using TapeSignalSink = std::function<bool(std::span<const float> piece)>;
bool write_tape_signal(std::span<const uint8_t> tape, const TapeSignalOptions& options,
                       const TapeSignalSink& sink);

// Its length in seconds, without making it: quick whatever the length.
double tape_signal_seconds(std::span<const uint8_t> tape, const TapeSignalOptions& options);

struct TapeDecodeProblem {
    double seconds = 0; // where in the recording
    std::string what;
};

struct DecodedTape {
    std::vector<uint8_t> bytes;       // every byte read, in recording order
    std::vector<double> byte_seconds; // where each began in the recording
    std::size_t bursts = 0;           // stretches of bytes after a leader
    std::vector<TapeDecodeProblem> problems;
};

// Decodes a recording (one channel, any level, offset and polarity, from
// 8 000 samples a second up). A damaged stretch is reported with its time:
// bytes that follow the damage in step are still read, the lost ones standing
// as zeros; a block the recording leaves cut short is reported too. `progress`, when set, is called
// now and then with the part done (0 to 1).
DecodedTape signal_to_tape(std::span<const float> samples, int sample_rate,
                           const std::function<void(double)>& progress = {});

// The same decoding fed a piece of the recording at a time, in order: memory
// stays bounded by the bytes read, not by the recording's length.
class TapeDecoder {
  public:
    explicit TapeDecoder(int sample_rate);
    ~TapeDecoder();
    TapeDecoder(const TapeDecoder&) = delete;
    TapeDecoder& operator=(const TapeDecoder&) = delete;
    void feed(std::span<const float> samples);
    // The recording is over: what was read. Call once.
    DecodedTape finish();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};
