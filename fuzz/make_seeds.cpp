// Writes the seed corpora of the fuzz targets: files made by the program
// itself (a snapshot it saved, a key map it wrote, its own open ROM with the
// cassette patch addresses) and small hand-made exchanges.
// Usage: fuzz_make_seeds FOLDER (one sub-folder per target is filled).
#include <algorithm>
#include <cstdio>
#include <string>

#include "devices/keyboard.h"
#include "devices/sdcard.h"
#include "fuzz_common.h"
#include "machine/snapshot.h"
#include "tools/settings_file.h"
#include "tools/tape_blocks.h"
#include "tools/tape_signal.h"
#include "tools/wav_file.h"

using namespace fuzz;

namespace {

using Seed = std::vector<uint8_t>;

void put(const fs::path& folder, const std::string& target, const std::string& name,
         const Seed& bytes) {
    const fs::path dir = folder / target;
    fs::create_directories(dir);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (!bytes.empty()) FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    FUZZ_CHECK(std::fclose(f) == 0);
}

void append(Seed& s, std::initializer_list<uint8_t> bytes) { s.insert(s.end(), bytes); }
void append(Seed& s, const std::string& text) { s.insert(s.end(), text.begin(), text.end()); }
void append32(Seed& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void tape_seeds(const fs::path& out) {
    put(out, "tape", "blank", {0, 0, 0, 0});
    Seed basic = {0x00, 0x00, 0x00, 0x10}; // writable, silent; record 16 bytes at 0
    append(basic, {0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3});
    append(basic, "PROG  ");
    append(basic,
           {0x00, 0x10, 0x00, 0xD6, 0xD6, 0xD6, 0x0A, 0x00, 0x91, 0x20, 0x22, 0x41, 0x22, 0x00});
    put(out, "tape", "program", basic);
    Seed protected_tape = {0x01, 0x40, 0x00, 0x08};
    for (int k = 0; k < 300; ++k) protected_tape.push_back(static_cast<uint8_t>(k * 7));
    put(out, "tape", "protected", protected_tape);
}

void snapshot_seeds(const fs::path& out) {
    QuietHost host;
    auto mc = make_machine(host);
    hard_reset(*mc);
    for (int k = 0; k < 4000; ++k) run_slice(*mc, 200);
    const fs::path plain = work_dir() / "seed.mrx";
    FUZZ_CHECK(snapshot_write(*mc, plain.string()));
    put(out, "snapshot", "running", read_back(plain));
    mc->tape.mounted = 1;
    mc->tape.length = 24;
    mc->tape.position = 3;
    mc->tape.capacity = 64;
    mc->tape.image.assign(64, 0xD3);
    mc->settings.tape_path = "tape.k7";
    FUZZ_CHECK(snapshot_write(*mc, plain.string()));
    put(out, "snapshot", "with_tape", read_back(plain));
}

// SD stream ops of fuzz_sd: 0 byte, 1 command, 2 read 4n bytes, 3 raw port value.
void sd_command(Seed& s, uint8_t index, uint32_t address) {
    append(s, {1, static_cast<uint8_t>(index & 0x3F)});
    append32(s, address);
}

void sd_seeds(const fs::path& out) {
    Seed s = {0x00, 0x04}; // a 1 KB image
    for (int k = 0; k < 1024; ++k) s.push_back(static_cast<uint8_t>(k ^ (k >> 3)));
    append(s, {2, 4}); // start-up clocks
    sd_command(s, 0x00, 0);
    append(s, {2, 1});
    sd_command(s, 0x08, 0x1AA);
    append(s, {2, 2});
    sd_command(s, 0x37, 0);
    append(s, {2, 1});
    sd_command(s, 0x29, 0x40000000);
    append(s, {2, 1});
    sd_command(s, 0x11, 3072); // read the first sector of the file
    append(s, {2, 130});
    put(out, "sd", "init_read", s);
    Seed w = {0x00, 0x02};
    w.insert(w.end(), 512, 0x00);
    sd_command(w, 0x18, 3072); // write a block
    append(w, {2, 1, 0, 0xFF, 0, 0xFE});
    for (int k = 0; k < 512; ++k) append(w, {0, static_cast<uint8_t>(k)});
    append(w, {0, 0x12, 0, 0x34, 2, 2});
    sd_command(w, 0x12, 3072); // a multiple read, stopped
    append(w, {2, 200});
    sd_command(w, 0x0C, 0);
    append(w, {2, 2});
    put(out, "sd", "write_block", w);
}

void keymap_seeds(const fs::path& out) {
    KeyMap map;
    FUZZ_CHECK(key_map_write_file(map, work_dir()));
    put(out, "keymap", "default", read_back(work_dir() / key_map_file_name));
    put(out, "keymap", "short", {0x10, 0x00, 0x00, 0x00, 0x11, 0x00});
}

void settings_seeds(const fs::path& out) {
    Settings s;
    s.working_directory = work_dir().string() + "/";
    put(out, "settings", "first_run", encode_settings(s));
    s.language = 1;
    s.ram_expansion = 2;
    s.cpu_khz = 40000;
    s.tape_path = "/k7/jeu.k7";
    s.sd_path = "/sd/disk.sd";
    s.text_file_path = "/t/prog.txt";
    put(out, "settings", "full", encode_settings(s));
}

void rom_seeds(const fs::path& out) {
    QuietHost host;
    auto mc = make_machine(host);
    Seed rom(mc->m.basic11_rom.begin(), mc->m.basic11_rom.end());
    for (int a : {builtin_tape_read_trap, builtin_tape_write_trap, builtin_tape_sync_trap,
                  builtin_save_end_patch, builtin_tape_start_patch}) {
        rom.push_back(static_cast<uint8_t>(a >> 8));
        rom.push_back(static_cast<uint8_t>(a));
    }
    put(out, "user_rom", "open_rom", rom);
    // A small ROM: EI, IM 1, then a loop through the traps.
    Seed small = {0xED, 0x56, 0xFB, 0x31, 0x00, 0x80, 0xED, 0xFE, 0xED, 0xFE, 0x18, 0xFA};
    small.resize(rom_size, 0x00);
    append(small, {0x00, 0x06, 0x00, 0x08, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00});
    put(out, "user_rom", "traps", small);
}

void cartridge_seeds(const fs::path& out) {
    // Print 'A' lines on the printer port, then draw through the EF9345.
    put(out, "cartridge", "printer", {0x3E, 0x41, 0xD3, 0x11, 0x3E, 0x0D, 0xD3, 0x11, 0x18, 0xF6});
    put(out, "cartridge", "video",
        {0x3E, 0x28, 0xD3, 0x8F, 0x3E, 0x01, 0xD3, 0xCF, 0xDB, 0xCF, 0x18, 0xF2});
}

void text_seeds(const fs::path& out) {
    const std::string utf8 = "10 PRINT \"caf\xC3\xA9 \xE2\x82\xAC\"\r\n20 GOTO 10\n";
    put(out, "typed_text", "utf8", Seed(utf8.begin(), utf8.end()));
    const std::string cp1252 = "10 PRINT \"caf\xE9 \x80\"\r\nRUN\r\n";
    put(out, "typed_text", "cp1252", Seed(cp1252.begin(), cp1252.end()));
    put(out, "typed_text", "binary", Seed(64, 0));
    Seed long_text;
    for (int k = 0; k < 300; ++k) append(long_text, std::to_string(k) + " REM\n");
    put(out, "typed_text", "long", long_text);
}

void machine_seeds(const fs::path& out) {
    // 48 KB, 4000 kHz, pc 0, sp F000, then run, poke a loop, keys, run.
    Seed s = {0x02, 0xA0, 0x0F, 0x00, 0x00, 0x00, 0xF0, 0x00};
    append(s, {7 | (10 << 3), 200});
    append(s, {0, 0x00, 0x50, 6, 0x3E, 0x41, 0xD3, 0xAF, 0x18, 0xFA});
    append(s, {3, 0x10, 0x00, 7, 50, 3 | 8, 0x10, 0x00, 5, 7 | (31 << 3), 255});
    append(s, {1, 0x8F, 0x00, 0x28, 1, 0xCF, 0x00, 0x81, 2, 0xCF, 0x00, 4, 0x00, 0x80, 0x00, 0x80});
    put(out, "machine", "basic", s);
}

// The signal of a tape, its silences and leaders cut to what the decoder
// needs to lock on: a few kilobytes of sound instead of seconds of leader.
std::vector<float> short_signal(std::span<const uint8_t> tape, const TapeSignalOptions& o) {
    const std::vector<float> full = tape_to_signal(tape, o);
    const DecodedTape decoded = signal_to_tape(full, o.sample_rate);
    FUZZ_CHECK(std::equal(decoded.bytes.begin(), decoded.bytes.end(), tape.begin(), tape.end()));
    const auto at = [&](double seconds) {
        return std::clamp<std::size_t>(static_cast<std::size_t>(seconds * o.sample_rate), 0,
                                       full.size());
    };
    std::vector<float> kept;
    std::size_t end = 0; // of what was kept so far
    for (std::size_t k = 0; k < decoded.byte_seconds.size(); ++k) {
        const double t = decoded.byte_seconds[k];
        // A byte well after the one before opens a stretch: a little of its leader.
        const bool opens = k == 0 || t - decoded.byte_seconds[k - 1] > 0.05;
        const std::size_t from = std::max(end, at(opens ? t - 0.04 : t));
        end = std::max(from, at(t + 0.02));
        kept.insert(kept.end(), full.begin() + static_cast<std::ptrdiff_t>(from),
                    full.begin() + static_cast<std::ptrdiff_t>(end));
    }
    const DecodedTape again = signal_to_tape(kept, o.sample_rate);
    FUZZ_CHECK(std::equal(again.bytes.begin(), again.bytes.end(), tape.begin(), tape.end()));
    return kept;
}

void wav_seeds(const fs::path& out) {
    const fs::path wav = work_dir() / "seed.wav";
    std::string error;
    const auto put_wav = [&](const std::string& name, std::span<const float> samples, int channels,
                             int rate, WavFormat format) {
        FUZZ_CHECK(write_wav(wav, samples, channels, rate, format, error));
        put(out, "wav", name, read_back(wav));
    };
    TapeSignalOptions o;
    o.sample_rate = 8000;
    Seed bytes;
    append(bytes, "TAVRIL ");
    for (int k = 0; k < 16; ++k) bytes.push_back(static_cast<uint8_t>(k * 17));
    put_wav("bytes_u8", short_signal(bytes, o), 1, o.sample_rate, WavFormat::pcm8);
    // A block as CSAVE writes it: header and data after leaders of their own.
    const std::string name = "AB";
    const uint8_t program[] = {0x0A, 0x00, 0x91, 0x20, 0x22, 0x41, 0x22, 0x00};
    const std::vector<uint8_t> block = make_tape_block(
        k7_type_basic, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()),
        0x49FC, program);
    put_wav("block_u8", short_signal(block, o), 1, o.sample_rate, WavFormat::pcm8);
    // The normal speed, 16 bits at 11 025 Hz.
    TapeSignalOptions normal;
    normal.sample_rate = 11025;
    put_wav("bytes_s16", short_signal(Seed(bytes.begin(), bytes.begin() + 8), normal), 1,
            normal.sample_rate, WavFormat::pcm16);
    // The fast speed, as floats in two channels, the signal in the louder one.
    TapeSignalOptions fast;
    fast.sample_rate = 16000;
    fast.fast = true;
    const std::vector<float> mono = short_signal(Seed(bytes.begin(), bytes.begin() + 3), fast);
    std::vector<float> stereo;
    for (const float v : mono) {
        stereo.push_back(0.2f * v);
        stereo.push_back(v);
    }
    put_wav("fast_stereo_float", stereo, 2, fast.sample_rate, WavFormat::float32);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_make_seeds FOLDER\n", stderr);
        return 2;
    }
    const fs::path out(argv[1]);
    tape_seeds(out);
    snapshot_seeds(out);
    sd_seeds(out);
    keymap_seeds(out);
    settings_seeds(out);
    rom_seeds(out);
    cartridge_seeds(out);
    text_seeds(out);
    machine_seeds(out);
    wav_seeds(out);
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
    return 0;
}
