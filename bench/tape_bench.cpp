// tape_bench [BASIC11.ROM]: how much faster than real time the cassette
// signal of a 10 KB program is written and decoded, and how long the
// tokenizer takes over a 10 KB listing.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/tape.h"
#include "tools/basic_listing.h"
#include "tools/tape_blocks.h"
#include "tools/tape_signal.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// About 10 KB of BASIC of the usual kind.
std::string listing() {
    std::string text;
    // The size is tested before a line is added, so the text ends on a whole line at or just past
    // 10240 bytes. Each line jumps to the next number, 10 to 20, 20 to 30; the text is tokenized
    // here and not run.
    for (int n = 10; text.size() < 10240; n += 10)
        text += std::to_string(n) + " IF A(" + std::to_string(n % 7) +
                ")>0 THEN PRINT \"SCORE\";S:GOSUB 900:ELSE B=B+1:GOTO " + std::to_string(n + 10) +
                "\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    // A 10 KB program's tape.
    std::vector<uint8_t> data(10240);
    // The low byte of i * 31 repeats every 256 bytes; i >> 7 grows by 2 over that span, so
    // successive blocks differ: byte 0 is 0 and byte 256 is 2.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 7));
    const std::vector<uint8_t> name = {'B', 'E', 'N', 'C', 'H'};
    const std::vector<uint8_t> tape = make_tape_block(k7_type_basic, name, 0x49FC, data);

    TapeSignalOptions o;
    auto start = std::chrono::steady_clock::now();
    const std::vector<float> signal = tape_to_signal(tape, o);
    const double write_time = seconds_since(start);
    // Seconds the signal would play for. Divided by the time a step took, it gives the speed: 100
    // s of audio made in 0.05 s is 2000 times real time.
    const double audio = static_cast<double>(signal.size()) / o.sample_rate;
    start = std::chrono::steady_clock::now();
    const DecodedTape back = signal_to_tape(signal, o.sample_rate);
    const double read_time = seconds_since(start);
    std::printf("signal of %zu bytes: %.1f s of audio at %d Hz\n", tape.size(), audio,
                o.sample_rate);
    std::printf("to-wav signal:   %.4f s, %.0f times real time (goal 1000)\n", write_time,
                audio / write_time);
    // The round trip must return the very bytes of the tape, or the decoding speed means nothing.
    // A mismatch is printed but leaves the exit status at 0.
    std::printf("from-wav decode: %.4f s, %.0f times real time (goal 200)%s\n", read_time,
                audio / read_time, back.bytes == tape ? "" : "  WRONG BYTES");

    const std::string rom_path = argc > 1 ? argv[1] : TAVRIL_BASIC11;
    std::ifstream in(rom_path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty vector, which goes through the same keyword search.
    const std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    const std::optional<KeywordTable> keywords = find_keyword_table(rom);
    if (!keywords) {
        std::printf("tokenizer: skipped, no keyword table in %s\n", rom_path.c_str());
        return 0;
    }
    const std::string text = listing();
    TokenizedProgram program;
    std::string error;
    // The clock starts after the listing is built and the keywords are found, so neither counts as
    // tokenizer time.
    start = std::chrono::steady_clock::now();
    const bool ok = tokenize_listing(text, *keywords, 0x49FC, program, error);
    const double tok_time = seconds_since(start);
    std::printf("tokenizer: %zu bytes of listing, %zu lines, in %.4f s (goal under 1 s)%s\n",
                text.size(), program.lines, tok_time, ok ? "" : "  FAILED");
    return 0;
}
