/*
 * Tests the way from tape bytes to an audio signal and back. A typical test builds a tape with
 * make_tape_block, turns it into samples with tape_to_signal, alters or stores these, and expects
 * signal_to_tape to return the same bytes or to tell where the damage is. Places in the signal are
 * found by calling tape_signal_seconds on the first bytes of a tape and taking off the 0.5 s of
 * silence that ends each signal. Random data and noise use fixed seeds. The last test compares our
 * signal with one recorded by the ROM's own routines.
 */
#include "tools/tape_signal.h"

#include "basic_machine.h"
#include "common/test_files.h"
#include "devices/tape.h"
#include "tools/tape_blocks.h"
#include "tools/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on every
// platform. The cast keeps the low 8 bits of each draw.
std::vector<uint8_t> data_of(std::size_t n, uint32_t seed) {
    std::vector<uint8_t> d(n);
    std::mt19937 rng(seed);
    for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
    return d;
}

void append(std::vector<uint8_t>& tape, const std::vector<uint8_t>& part) {
    tape.insert(tape.end(), part.begin(), part.end());
}

std::vector<uint8_t> one_program() {
    return make_tape_block(k7_type_basic, bytes_of("ONE"), 0x49FC, data_of(300, 1));
}

// Sizes and seeds differ, so no block can pass for another. The 150 bytes of the second one appear
// in a message that the broken block test expects.
std::vector<uint8_t> three_blocks() {
    std::vector<uint8_t> t;
    append(t, make_tape_block(k7_type_basic, bytes_of("FIRST"), 0x49FC, data_of(200, 2)));
    append(t, make_tape_block(k7_type_memory, bytes_of("CODE"), 0x7000, data_of(150, 3)));
    append(t, make_tape_block(k7_type_basic, bytes_of("THIRD"), 0x49FC, data_of(100, 4)));
    return t;
}

// Resamples by taking, for each output sample, the mean of the input over
// the stretch it covers; `speed` gives how fast the input is played at each
// output sample (1 the recorded speed). The mean is a low-pass filter of its own.
std::vector<float> resample(const std::vector<float>& in, double in_rate, double out_rate,
                            const std::function<double(double)>& speed = {}) {
    std::vector<float> out;
    // Prefix sums for the means.
    std::vector<double> sum(in.size() + 1, 0.0);
    // sum[i] is the total of the first i samples, so the mean over a stretch takes two lookups
    // however long it is.
    for (std::size_t i = 0; i < in.size(); ++i) sum[i + 1] = sum[i] + in[i];
    // Total of the input up to a fractional position, each sample being held over its width: x =
    // 2.25 gives in[0] + in[1] + 0.25 * in[2]. Past the end the total stops growing, so a last
    // stretch that hangs over counts the excess as silence.
    const auto integral = [&](double x) {
        const double c = std::clamp(x, 0.0, static_cast<double>(in.size()));
        const auto i = static_cast<std::size_t>(c);
        const double frac = c - static_cast<double>(i);
        return sum[i] + (i < in.size() ? frac * in[i] : 0.0);
    };
    double pos = 0;
    const double base = in_rate / out_rate;
    while (pos < static_cast<double>(in.size())) {
        // speed receives the position as a fraction of the input, from 0 to just under 1, and not
        // as a time. A speed of 1.08 uses up 8 % more input for each output sample, which makes
        // the result shorter. It has to stay above 0, or pos would never reach the end.
        const double step = base * (speed ? speed(pos / static_cast<double>(in.size())) : 1.0);
        out.push_back(static_cast<float>((integral(pos + step) - integral(pos)) / step));
        pos += step;
    }
    return out;
}

// Dividing by at least 1 makes an empty signal give 0 instead of 0 / 0.
double rms(const std::vector<float>& s) {
    double e = 0;
    for (float v : s) e += static_cast<double>(v) * v;
    return std::sqrt(e / static_cast<double>(std::max<std::size_t>(1, s.size())));
}

TEST(TapeSignal, RoundTripsTapes) {
    std::vector<uint8_t> junk = data_of(40, 9); // bytes outside any block
    std::vector<uint8_t> mixed = junk;
    const std::vector<uint8_t> program = one_program();
    const std::vector<uint8_t> header_only(program.begin(), program.begin() + 32);
    append(mixed, one_program());
    struct Case {
        const char* what;
        std::vector<uint8_t> tape;
        bool fast;
    };
    const std::vector<Case> cases = {
        {"one BASIC program", one_program(), false},
        {"BASIC and memory blocks", three_blocks(), false},
        {"bytes outside blocks", mixed, false},
        {"the fast speed", three_blocks(), true},
        {"a block without its data", header_only, false},
    };
    for (const Case& c : cases) {
        TapeSignalOptions o;
        o.fast = c.fast;
        const std::vector<float> s = tape_to_signal(c.tape, o);
        EXPECT_NEAR(static_cast<double>(s.size()) / o.sample_rate, tape_signal_seconds(c.tape, o),
                    0.001)
            << c.what;
        // The decoder is given only the samples and their rate, so it has to find out from the
        // signal itself that the fast speed was used.
        const DecodedTape d = signal_to_tape(s, o.sample_rate);
        EXPECT_EQ(d.bytes, c.tape) << c.what;
        // The message is built only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(d.problems.empty()) << c.what << ": " << d.problems.front().what;
    }
    const DecodedTape blank = signal_to_tape(tape_to_signal({}, TapeSignalOptions{}), 44100);
    EXPECT_TRUE(blank.bytes.empty());
    EXPECT_TRUE(blank.problems.empty());
}

TEST(TapeSignal, ReadsDegradedRecordings) {
    const std::vector<uint8_t> tape = three_blocks();
    TapeSignalOptions o;
    const std::vector<float> clean = tape_to_signal(tape, o);
    const double rate = o.sample_rate;
    // One generator serves the noisy cases in the order they are listed, so adding or moving one
    // changes the noise of those after it.
    std::mt19937 rng(1234);
    const auto with_noise = [&](std::vector<float> s, double snr_db) {
        // The ratio is one of amplitudes: 12 dB sets the noise's deviation to the signal's rms
        // divided by 10^(12/20), about 4, and 20 dB to a tenth of it.
        std::normal_distribution<double> noise(0.0, rms(s) / std::pow(10.0, snr_db / 20));
        for (float& v : s) v = static_cast<float>(v + noise(rng));
        return s;
    };
    const auto mapped = [](std::vector<float> s, const std::function<float(float)>& f) {
        for (float& v : s) v = f(v);
        return s;
    };
    struct Case {
        const char* what;
        std::vector<float> signal;
        int rate;
    };
    // The last field is the rate the decoder is told. In the speed cases it stays at 44100
    // although the sound runs fast or slow, so the decoder has to adapt to what it hears. The
    // wavering sine goes from 0 to 40 radians over the recording, about 6.4 periods. The DC shift
    // moves silence from 0 to 0.4 and the inversion swaps the signs, so neither the resting level
    // nor the polarity can be relied on.
    const std::vector<Case> cases = {
        {"resampled to 22 050 Hz", resample(clean, rate, 22050), 22050},
        {"resampled to 48 000 Hz", resample(clean, rate, 48000), 48000},
        {"resampled to 8 000 Hz", resample(clean, rate, 8000), 8000},
        {"8 % faster", resample(clean, rate, rate, [](double) { return 1.08; }), 44100},
        {"8 % slower", resample(clean, rate, rate, [](double) { return 0.92; }), 44100},
        {"drifting from 10 % slow to 10 % fast",
         resample(clean, rate, rate, [](double x) { return 0.9 + 0.2 * x; }), 44100},
        {"wavering by 10 %",
         resample(clean, rate, rate, [](double x) { return 1.0 + 0.1 * std::sin(40 * x); }), 44100},
        {"attenuated by 20 dB", mapped(clean, [](float v) { return v * 0.1f; }), 44100},
        {"clipped", mapped(clean, [](float v) { return std::clamp(v * 4, -1.0f, 1.0f); }), 44100},
        {"resampled to 11 025 Hz", resample(clean, rate, 11025), 11025},
        {"clipped after band limiting",
         mapped(resample(clean, rate, 11025),
                [](float v) { return std::clamp(v * 3, -0.8f, 0.8f); }),
         11025},
        {"DC-shifted", mapped(clean, [](float v) { return v * 0.5f + 0.4f; }), 44100},
        {"inverted", mapped(clean, [](float v) { return -v; }), 44100},
        {"noise at 12 dB SNR", with_noise(clean, 12), 44100},
        {"noise at 12 dB SNR, 22 050 Hz", with_noise(resample(clean, rate, 22050), 12), 22050},
        {"noise at 20 dB SNR, 8 000 Hz", with_noise(resample(clean, rate, 8000), 20), 8000},
        {"noise at 12 dB SNR, 8 % fast, clipped",
         mapped(with_noise(resample(clean, rate, rate, [](double) { return 1.08; }), 12),
                [](float v) { return std::clamp(v * 2, -1.0f, 1.0f); }),
         44100},
    };
    for (const Case& c : cases) {
        const DecodedTape d = signal_to_tape(c.signal, c.rate);
        // Comparing the result of == keeps a failure down to the two sizes instead of printing
        // both tapes.
        EXPECT_EQ(d.bytes == tape, true)
            << c.what << ": " << d.bytes.size() << " bytes of " << tape.size();
        EXPECT_TRUE(d.problems.empty())
            << c.what << ": " << d.problems.front().what << " at " << d.problems.front().seconds;
    }
}

// A dropout or a crackle inside the data of the second block: reported
// with its time; the bytes after it are still read in step, the lost ones
// standing as zeros, so the block keeps its length and fails its checksum.
TEST(TapeSignal, ReportsABrokenBlockAndKeepsTheRest) {
    const std::vector<uint8_t> tape = three_blocks();
    TapeSignalOptions o;
    const std::vector<float> clean = tape_to_signal(tape, o);
    const auto blocks = find_tape_blocks(tape);
    ASSERT_EQ(blocks.size(), 3u);
    // Where byte 60 of the second block's data ends.
    const std::vector<uint8_t> upto(
        tape.begin(), tape.begin() + static_cast<std::ptrdiff_t>(blocks[1].offset + 42 + 60));
    // The data starts 42 bytes into its block, so the damage begins with the 61st data byte.
    const double cut_at = tape_signal_seconds(upto, o) - 0.5; // less the final silence
    const auto from = static_cast<std::ptrdiff_t>(cut_at * o.sample_rate);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> loud(-1.0f, 1.0f);
    struct Case {
        const char* what;
        std::function<float()> sample;
        double seconds;
        const char* second_block; // its state once decoded
    };
    // At 9.4 ms a byte, 40 ms covers a little over 4 bytes and 25 ms under 3, well within the 90
    // data bytes left. Those 90 last about 0.85 s, so a dropout of 1 s outlasts them and only the
    // first 60 are recovered.
    const std::vector<Case> cases = {
        {"a dropout of 40 ms", [] { return 0.0f; }, 0.040, "bad checksum"},
        {"a crackle of 25 ms", [&] { return loud(rng); }, 0.025, "bad checksum"},
        // Past the end of the block: what is left of it is lost.
        {"a dropout of 1 s", [] { return 0.0f; }, 1.0, "truncated: 60 of 150 data bytes"},
    };
    for (const Case& c : cases) {
        std::vector<float> s = clean;
        const auto n = static_cast<std::ptrdiff_t>(c.seconds * o.sample_rate);
        // Samples are overwritten and none removed, so everything after the damage keeps its time.
        std::generate(s.begin() + from, s.begin() + from + n, c.sample);
        const DecodedTape d = signal_to_tape(s, o.sample_rate);
        ASSERT_EQ(d.problems.size(), 1u) << c.what;
        EXPECT_NEAR(d.problems[0].seconds, cut_at, 0.02) << c.what;
        const auto found = find_tape_blocks(d.bytes);
        ASSERT_EQ(found.size(), 3u) << c.what;
        EXPECT_TRUE(found[0].complete()) << c.what;
        EXPECT_EQ(tape_block_state(found[1]), c.second_block) << c.what;
        EXPECT_TRUE(found[2].complete()) << c.what;
        EXPECT_TRUE(std::equal(found[2].data(d.bytes).begin(), found[2].data(d.bytes).end(),
                               blocks[2].data(tape).begin(), blocks[2].data(tape).end()))
            << c.what;
        // Comparing byte by byte needs equal lengths, which a truncated block does not leave.
        if (std::string_view(c.second_block) != "bad checksum") continue;
        ASSERT_EQ(d.bytes.size(), tape.size()) << c.what;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < tape.size(); ++i) differ += d.bytes[i] != tape[i];
        // This gives 4 + 2 = 6 for 40 ms and 2 + 2 = 4 for 25 ms; the 2 makes up for the fraction
        // the cast drops and for bytes hit only in part. Fewer may differ, since a lost byte that
        // was 0 anyway equals the zero put in its place.
        const auto lost = static_cast<std::size_t>(c.seconds / 0.0094) + 2; // a byte lasts 9.4 ms
        EXPECT_LE(differ, lost) << c.what;
    }
}

// A recording that ends inside a block's header, or after it before the
// data could come (in the motor delay that precedes the data, or in its
// leader), is damage told with its time; one that ends well after a header
// the tape holds alone, as a recording of that tape does, is not.
TEST(TapeSignal, ARecordingCutInOrAfterAHeaderIsDamage) {
    const std::vector<uint8_t> tape = one_program();
    TapeSignalOptions o;
    const std::vector<float> whole = tape_to_signal(tape, o);
    const auto end_of = [&](std::size_t bytes) { // where the tape's first bytes end
        return tape_signal_seconds(std::span(tape).first(bytes), o) - 0.5;
    };
    const double header_end = end_of(32);
    struct Case {
        const char* what;
        double cut;          // seconds of the recording kept
        double at;           // where the damage is told
        const char* problem; // nullptr: none
    };
    // Damage is told where the last byte read ends, not where the recording stops: with a cut 1.5
    // s after the header it is still at header_end. The last row stops 0.3 s into the closing
    // silence, when no data is missing.
    const std::vector<Case> cases = {
        {"right after the header", header_end + 0.01, header_end, "after a block's header"},
        {"in the motor delay", header_end + 0.3, header_end, "after a block's header"},
        {"in the data's leader", header_end + 1.5, header_end, "after a block's header"},
        {"inside the header, between bytes", end_of(20), end_of(20), "inside a block's header"},
        {"after the whole data", end_of(tape.size()) + 0.3, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<std::size_t>(c.cut * o.sample_rate);
        ASSERT_LT(n, whole.size());
        const DecodedTape d = signal_to_tape(std::span(whole).first(n), o.sample_rate);
        if (!c.problem) {
            EXPECT_TRUE(d.problems.empty()) << d.problems.front().what;
            EXPECT_EQ(d.bytes, tape);
            continue;
        }
        ASSERT_EQ(d.problems.size(), 1u);
        EXPECT_NE(d.problems[0].what.find(c.problem), std::string::npos) << d.problems[0].what;
        EXPECT_NEAR(d.problems[0].seconds, c.at, 0.02);
    }
    // The recording of a tape that holds the header alone ends 0.5 s after it.
    const std::vector<uint8_t> header(tape.begin(), tape.begin() + 32);
    // The 0.5 s after this header is more than in the motor delay row and less than in the leader
    // row, both of which are damage. The time left after a header therefore does not settle the
    // matter by itself.
    const DecodedTape alone = signal_to_tape(tape_to_signal(header, o), o.sample_rate);
    EXPECT_EQ(alone.bytes, header);
    EXPECT_TRUE(alone.problems.empty());
}

// A stretch lost in a block is told once, however many false starts the
// reader tries before it finds the bytes again.
TEST(TapeSignal, EachDamageIsToldOnce) {
    std::vector<uint8_t> tape;
    // 3000 bytes last about 28 s, so damage that starts 10 s into the data and lasts 0.6 s at most
    // stays well inside the block.
    append(tape, make_tape_block(k7_type_memory, bytes_of("LONG"), 0x7000, data_of(3000, 5)));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> loud(-1.0f, 1.0f);
    for (const int rate : {22050, 44100}) {
        TapeSignalOptions o;
        o.sample_rate = rate;
        const std::vector<float> clean = tape_to_signal(tape, o);
        const double data_start = tape_signal_seconds(std::span(tape).first(42), o) - 0.5;
        for (const bool noise : {false, true})
            for (const double lost : {0.05, 0.2, 0.45, 0.6}) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(lost) + " s of " +
                             (noise ? "noise" : "silence"));
                std::vector<float> s = clean;
                const auto from = static_cast<std::ptrdiff_t>((data_start + 10.0) * rate);
                std::generate_n(s.begin() + from, static_cast<std::ptrdiff_t>(lost * rate),
                                [&] { return noise ? loud(rng) : 0.0f; });
                const DecodedTape d = signal_to_tape(s, rate);
                ASSERT_FALSE(d.problems.empty());
                // The number of problems for one gap is left open. Two neighbours count as a
                // repeat only when both time and text are equal.
                for (std::size_t k = 1; k < d.problems.size(); ++k)
                    EXPECT_FALSE(d.problems[k].seconds == d.problems[k - 1].seconds &&
                                 d.problems[k].what == d.problems[k - 1].what)
                        << d.problems[k].what << " at " << d.problems[k].seconds << " s, again";
            }
    }
}

// Noise and steady tones hold no bytes: nothing is read and nothing reported.
TEST(TapeSignal, FindsNothingInWhatIsNoTape) {
    for (const int rate : {8000, 44100}) {
        std::mt19937 rng(static_cast<uint32_t>(rate));
        std::normal_distribution<double> noise(0.0, 0.3);
        std::vector<float> s(static_cast<std::size_t>(rate) * 20);
        for (float& v : s) v = static_cast<float>(noise(rng));
        std::vector<std::vector<float>> signals = {s};
        // Square waves of a steady frequency, the second at half the first. s is overwritten for
        // each, which is possible because signals holds copies.
        for (const double freq : {2390.0, 1195.0}) {
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = std::sin(2 * 3.141592653589793 * freq * static_cast<double>(i) / rate) > 0
                           ? 0.5f
                           : -0.5f;
            signals.push_back(s);
        }
        for (const auto& signal : signals) {
            const DecodedTape d = signal_to_tape(signal, rate);
            EXPECT_TRUE(d.bytes.empty()) << rate;
            EXPECT_TRUE(d.problems.empty()) << rate;
        }
    }
}

TEST(TapeSignal, ThroughWavFilesOfEveryFormat) {
    test_files::TempDir dir("tavril_wav");
    const std::vector<uint8_t> tape = one_program();
    TapeSignalOptions o;
    o.sample_rate = 22050;
    const std::vector<float> mono = tape_to_signal(tape, o);
    // Stereo: a faint copy on the left, the signal on the right.
    std::vector<float> stereo;
    // Samples are interleaved, left before right. The left copy has a twentieth of the level, so
    // picking the wrong channel would show in the rms check below.
    for (float v : mono) {
        stereo.push_back(v * 0.05f);
        stereo.push_back(v);
    }
    struct Case {
        WavFormat format;
        int channels;
    };
    for (const Case c : {Case{WavFormat::pcm8, 1}, Case{WavFormat::pcm16, 1},
                         Case{WavFormat::pcm24, 2}, Case{WavFormat::float32, 2}}) {
        const auto path = dir.path() / "t.wav";
        std::string error;
        ASSERT_TRUE(write_wav(path, c.channels == 1 ? mono : stereo, c.channels, o.sample_rate,
                              c.format, error))
            << error;
        std::vector<float> back;
        int rate = 0;
        ASSERT_TRUE(read_wav_channel(path, back, rate, error)) << error;
        EXPECT_EQ(rate, o.sample_rate);
        ASSERT_EQ(back.size(), mono.size());
        EXPECT_NEAR(rms(back), rms(mono), 0.02); // the louder channel
        // Rounding to the file's format may alter the samples slightly, but the decoded bytes have
        // to be exact.
        EXPECT_EQ(signal_to_tape(back, rate).bytes, tape) << static_cast<int>(c.format);
    }
    std::vector<float> s;
    int rate = 0;
    std::string error;
    // Starts with the letters of a WAV file but holds no sound. This file, a folder and a missing
    // path all have to give false.
    test_files::write_file(dir.path() / "not.wav", bytes_of("RIFF nothing of a sound"));
    EXPECT_FALSE(read_wav_channel(dir.path() / "not.wav", s, rate, error));
    EXPECT_FALSE(read_wav_channel(dir.path(), s, rate, error));
    EXPECT_FALSE(read_wav_channel(dir.path() / "missing.wav", s, rate, error));
}

// The ROM's own cassette routines, left unpatched (a user ROM without patch
// addresses), record a program on the output line; that signal decodes to
// the bytes the trapped CSAVE puts in a K7, and lasts as long as ours.
TEST(TapeSignal, MatchesTheRomsOwnRecording) {
    using basic_machine::BasicMachine;
    if (!basic_machine::have_basic11())
        GTEST_SKIP() << "the BASIC 1.1 ROM is not in " << basic_machine::rom_folder();
    const std::string program = "10 PRINT \"HELLO\"\n20 GOTO 10\n";
    test_files::TempDir dir("tavril_romsignal");
    BasicMachine trapped(dir.path(), dir.path() / "t.k7");
    ASSERT_TRUE(trapped.type(program + "CSAVE \"SIG\"\n"));
    trapped.run(0.5);
    const std::vector<uint8_t> k7 = trapped.tape();
    ASSERT_EQ(find_tape_blocks(k7).size(), 1u);

    // Has to be written before the second machine is built, because the constructor already boots
    // from the tavril.rom in this folder.
    test_files::write_file(dir.path() / "tavril.rom",
                           test_files::read_file(basic_machine::basic11_path()));
    BasicMachine real(dir.path(), {}, true, RomChoice::user_rom);
    ASSERT_TRUE(real.type(program));
    real.run(0.2);
    ASSERT_TRUE(real.type("CSAVE \"SIG\"\n"));
    std::vector<float> line;
    // run adds one sample for each of its 20 000 slices a second, so line gets 280 000 samples and
    // has to be decoded at a rate of 20000.
    real.run(14.0, &line);
    const DecodedTape d = signal_to_tape(line, 20000);
    EXPECT_EQ(d.bytes, k7);
    EXPECT_TRUE(d.problems.empty());

    // From the first high level after the motor's start-up silence (the
    // typed RETURN clicks before it) to the last high level, in both signals.
    const auto span = [](const std::vector<float>& s, float high) {
        std::size_t first = 0, last = 0, quiet = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] <= high) {
                ++quiet;
                continue;
            }
            // Moves the start as long as only clicks have been seen: a last high level at sample
            // 200 followed by quiet up to 30000 makes first 30000. Once last has reached 6000 the
            // start is settled, so pauses within the recording do not move it.
            if (first == 0 || (last < 6000 && quiet > 6000)) first = i; // 0.3 s
            quiet = 0;
            last = i;
        }
        return static_cast<double>(last - first);
    };
    TapeSignalOptions o;
    // The same rate as the machine's line, so that 6000 samples mean 0.3 s in both signals.
    o.sample_rate = 20000;
    const std::vector<float> ours = tape_to_signal(k7, o);
    // The machine's line is a mean level between 0 and 1, so high means above its middle; in our
    // signal high is whatever lies above 0.
    const double rom_seconds = span(line, 0.5f) / 20000, our_seconds = span(ours, 0.0f) / 20000;
    EXPECT_NEAR(our_seconds, rom_seconds, rom_seconds * 0.0005); // measured: 0.003 %
}

} // namespace
