// WAV files as `tavril-cli tape from-wav` reads them: the recording read
// through libsndfile a piece at a time (its louder channel) and decoded as it
// comes, checked against the whole recording decoded at once; the tape
// written and mounted as any tape.
#include "frontend/tape_files.h"
#include "fuzz_common.h"
#include "io/files.h"
#include "tools/tape_signal.h"
#include "tools/wav_file.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fs::path path = write_input("in.wav", data, size);
    // As from-wav reads it: a piece at a time, decoded as it comes.
    WavReader reader;
    std::string error;
    if (!reader.open(path, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const int rate = reader.sample_rate();
    FUZZ_CHECK(rate >= 1);
    if (rate < 8000) return 0; // refused as too few samples a second
    TapeDecoder decoder(rate);
    std::vector<float> piece;
    std::size_t frames = 0;
    for (;;) {
        if (!reader.read(piece, error)) {
            FUZZ_CHECK(!error.empty());
            return 0;
        }
        if (piece.empty()) break;
        frames += piece.size();
        FUZZ_CHECK(frames <= wav_max_frames);
        decoder.feed(piece);
    }
    const DecodedTape decoded = decoder.finish();

    // The whole recording read at once, where it can be, gives the same
    // channel and the same tape: the pieces' edges change nothing.
    std::vector<float> samples;
    int whole_rate = 0;
    if (read_wav_channel(path, samples, whole_rate, error)) {
        FUZZ_CHECK(whole_rate == rate && samples.size() == frames);
        double done = 0;
        const DecodedTape whole = signal_to_tape(samples, rate, [&](double part) {
            FUZZ_CHECK(part >= done && part <= 1.0);
            done = part;
        });
        FUZZ_CHECK(whole.bytes == decoded.bytes && whole.byte_seconds == decoded.byte_seconds);
        FUZZ_CHECK(whole.bursts == decoded.bursts &&
                   whole.problems.size() == decoded.problems.size());
    }

    // Each byte has its time in the recording, in order; so has each problem.
    const double seconds = static_cast<double>(frames) / rate;
    FUZZ_CHECK(decoded.byte_seconds.size() == decoded.bytes.size());
    double last = 0;
    for (const double t : decoded.byte_seconds) {
        FUZZ_CHECK(t >= last && t <= seconds);
        last = t;
    }
    FUZZ_CHECK(decoded.bursts <= decoded.bytes.size());
    FUZZ_CHECK(decoded.bytes.empty() == (decoded.bursts == 0));
    for (const TapeDecodeProblem& p : decoded.problems)
        FUZZ_CHECK(p.seconds >= 0 && p.seconds <= seconds && !p.what.empty());
    if (decoded.bytes.empty()) return 0;

    // The tape it makes: written whole, then mounted as read back.
    FUZZ_CHECK(decoded.bytes.size() <= static_cast<std::size_t>(tape_max_length));
    const fs::path tape_path = work_dir() / "out.k7";
    FUZZ_CHECK(replace_file(tape_path, {std::span<const uint8_t>(decoded.bytes)}));
    QuietHost host;
    TapeDeck deck;
    Settings s;
    s.tape_path = tape_path.string();
    FUZZ_CHECK(mount_tape(deck, s, host, false));
    FUZZ_CHECK(deck.mounted == 1 && deck.length == static_cast<int>(decoded.bytes.size()));
    FUZZ_CHECK(std::equal(decoded.bytes.begin(), decoded.bytes.end(), deck.image.begin()));
    FUZZ_CHECK(unmount_tape(deck, s, host));
    return 0;
}
