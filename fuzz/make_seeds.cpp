// Writes the seed corpora of the fuzz targets: files made by the program
// itself (a snapshot it saved, a key map it wrote, its own open ROM with the
// cassette patch addresses) and small hand-made exchanges.
// Usage: fuzz_make_seeds FOLDER (one sub-folder per target is filled).
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "devices/sdcard.h"
#include "frontend/key_map_file.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_files.h"
#include "fuzz_common.h"
#include "tools/tape_blocks.h"
#include "tools/tape_signal.h"
#include "tools/wav_file.h"
#include "video/ef9345.h"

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

// A byte in two hexadecimal digits, for the names of seeds.
std::string hex(uint8_t v) {
    const char* digits = "0123456789abcdef";
    return {digits[v >> 4], digits[v & 15]};
}

void append(Seed& s, std::initializer_list<uint8_t> bytes) { s.insert(s.end(), bytes); }
void append(Seed& s, const std::string& text) { s.insert(s.end(), text.begin(), text.end()); }
void append32(Seed& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// A copy of s with the 32-bit field at offset at set to v.
Seed with32(Seed s, int at, int32_t v) {
    for (int k = 0; k < 4; ++k)
        s[static_cast<std::size_t>(at + k)] =
            static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    return s;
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

// A small generator of repeatable pseudo-random bytes.
struct Lcg {
    uint32_t state;
    uint8_t next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    }
};

// Indirect register n of the video processor set as a program sets it: the
// value in R1, then the write command in R0.
void set_video_register(Machine& mc, int n, uint8_t value) {
    ef_write(mc.ef, 0x21, value, mc.m.video_busy);
    ef_write(mc.ef, 0x28, static_cast<uint8_t>(0x80 | n), mc.m.video_busy);
}

// A screen to restore: the display registers and what the video memory holds.
struct Screen {
    uint8_t tgs, mat, pat, dor, ror;
    uint32_t fill; // 0: the memory as BASIC left it, else the seed of random bytes
};

// The processor's next instruction, at 0x5000 unless pc is given.
struct NextInstruction {
    std::initializer_list<uint8_t> code;
    uint8_t iff = 0;
    int pc = 0x5000;
};

void snapshot_seeds(const fs::path& out) {
    QuietHost host;
    auto mc = make_machine(host);
    hard_reset(*mc);
    for (int k = 0; k < 4000; ++k) run_slice(mc->mc, 200);
    const fs::path plain = work_dir() / "seed.mrx";
    FUZZ_CHECK(snapshot_write(*mc, (work_dir() / "running.mrx").string()));
    put(out, "snapshot", "running", read_back(work_dir() / "running.mrx"));
    const Session& basic = *mc;
    auto variant = std::make_unique<Session>(host, work_dir());
    copy_machine(*variant, basic);
    Session& vs = *variant;
    Machine& v = vs.mc;
    v.tape.mounted = true;
    v.tape.length = 24;
    v.tape.position = 3;
    v.tape.capacity = 64;
    v.tape.image.assign(64, 0xD3);
    v.settings.tape_path = "tape.k7";
    FUZZ_CHECK(snapshot_write(vs, plain.string()));
    put(out, "snapshot", "with_tape", read_back(plain));

    // Screens in each display mode and look (40 columns of long or short
    // codes, 80 columns; service row, bulk, conceal, flash, cursor modes,
    // margins, set origins, scrolling), each restored with one kind of next
    // instruction, so that the restores and the first instructions start
    // from every family the program can meet.
    const Screen screens[] = {
        {0x00, 0x40, 0x7F, 0x13, 0x08, 1},  {0x20, 0x5B, 0xCF, 0x25, 0x2F, 2},
        {0xC0, 0x4A, 0x47, 0x00, 0x41, 3},  {0x10, 0x7C, 0x0E, 0x31, 0x9F, 4},
        {0x80, 0x66, 0x3D, 0x07, 0x15, 5},  {0xE1, 0x71, 0xB3, 0x36, 0xE3, 6},
        {0x40, 0x4F, 0xF9, 0x22, 0x60, 7},  {0x00, 0x33, 0x01, 0x14, 0x01, 0},
        {0xC2, 0x2D, 0x41, 0x35, 0x7A, 8},  {0x03, 0xF5, 0x8E, 0x11, 0xC7, 9},
        {0x21, 0x84, 0x6B, 0x27, 0x3C, 10}, {0xC8, 0x7F, 0x05, 0x33, 0x20, 11},
    };
    const NextInstruction next[] = {
        {{0xCB, 0x16}},                            // rotate (HL)
        {{0xED, 0xB0}},                            // block copy
        {{0xDD, 0x7E, 0x05}},                      // index load
        {{0xFD, 0xCB, 0xFE, 0x46}},                // index bit test
        {{0x76}, IFF_IFF1 | IFF_IFF2 | IFF_IM1},   // halt, interrupts on
        {{0xFB}},                                  // EI
        {{0xED, 0x4D}, IFF_IM2},                   // RETI
        {{0xED, 0xFE}, 0, builtin_tape_read_trap}, // the cassette traps
        {{0xED, 0xFE}, 0, builtin_tape_write_trap},
        {{0xED, 0xFE}, 0, builtin_tape_sync_trap},
        {{0xDD, 0xCB, 0x02, 0xC6}, IFF_EI_PENDING}, // index set, after an EI
        {{0xD3, 0x8F}, IFF_HALTED | IFF_IFF1},      // halted, port out
    };
    static_assert(std::size(screens) == std::size(next));
    for (std::size_t k = 0; k < std::size(screens); ++k) {
        copy_machine(vs, basic);
        const Screen& sc = screens[k];
        set_video_register(v, 1, sc.tgs);
        set_video_register(v, 2, sc.mat);
        set_video_register(v, 3, sc.pat);
        set_video_register(v, 4, sc.dor);
        set_video_register(v, 7, sc.ror);
        // The main pointer, where the cursor shows, on a row of the screen,
        // in a column of it or past the last.
        ef_write(v.ef, 0x26, k % 4 == 2 ? 0x03 : 12, v.m.video_busy); // row 3 is folded
        ef_write(v.ef, 0x27, static_cast<uint8_t>(5 + 4 * k), v.m.video_busy);
        if (sc.fill != 0) {
            Lcg random{sc.fill};
            for (uint8_t& b : v.ef.vram) b = random.next();
        }
        if (k % 3 == 1) v.ef.palette[k % 8] = 0x00123456u * static_cast<uint32_t>(k);
        const NextInstruction& n = next[k];
        if (n.pc >= 0x4000) {
            std::copy(n.code.begin(), n.code.end(),
                      v.m.ram.begin() + (n.pc - 0x4000)); // the code in RAM
        }
        v.cpu.pc = static_cast<uint16_t>(n.pc);
        v.cpu.iff = n.iff;
        v.cpu.hl = 0x4800;
        v.cpu.ix = v.cpu.iy = 0x4900;
        v.cpu.bc = 3;
        // The settings a snapshot carries, in their ranges.
        v.settings.language = (k & 1) != 0 ? Language::english : Language::french;
        v.settings.rom_choice = k == 4                ? RomChoice::user_rom
                                : ((k >> 1) & 1) != 0 ? RomChoice::basic11
                                                      : RomChoice::basic10;
        v.settings.ram_expansion = ram_expansion_from_int(static_cast<int>(k % 3)).value();
        apply_ram_setting(v);
        v.settings.cpu_khz = k % 4 == 0 ? cpu_khz_max : k % 4 == 1 ? cpu_khz_min : 4000;
        v.settings.zoom_width = static_cast<int>(1 + k * 80);
        v.settings.zoom_height = static_cast<int>(1 + k * 70);
        vs.full_screen = ((k >> 1) & 1) != 0;
        v.settings.tape_sound = static_cast<int>((k >> 2) & 1);
        if (n.pc < 0x4000 || k % 4 == 3) {
            // A mounted tape for the traps and some of the others.
            v.tape.mounted = true;
            v.tape.length = static_cast<int>(8 * k);
            // At the end of the tape, past it, or inside it.
            v.tape.position = k == 7   ? v.tape.length
                              : k == 9 ? v.tape.length + 1
                                       : static_cast<int>(k % 5);
            v.tape.image.assign(static_cast<std::size_t>(v.tape.length) + 16, 0xD3);
            v.tape.capacity = static_cast<int>(v.tape.image.size());
            v.settings.tape_path = "seed" + std::to_string(k) + ".k7";
        }
        // Paths held in place and on the heap, up to the longest a field takes.
        if (k % 3 == 0) v.settings.tape_path = "/home/user/cassettes/jeux/seed.k7";
        if (k % 3 == 1) v.settings.text_file_path = "prog" + std::to_string(k) + ".txt";
        if (k == 5) v.settings.text_file_path = std::string(snapshot_path_max_chars, 'p');
        FUZZ_CHECK(snapshot_write(vs, plain.string()));
        put(out, "snapshot", "screen_" + std::to_string(k), read_back(plain));
    }
    // Files refused for one field out of its range, the others right: the
    // checks of the fields that a mutation reaches least often.
    const Seed saved = read_back(work_dir() / "running.mrx");
    const std::pair<const char*, std::pair<int, int32_t>> refused[] = {
        {"refused_language", {snapshot_offset::language, 2}},
        {"refused_rom_below", {snapshot_offset::rom_choice, -1}},
        {"refused_rom_above", {snapshot_offset::rom_choice, 3}},
        {"refused_khz", {snapshot_offset::cpu_khz, cpu_khz_min - 1}},
        {"refused_position", {snapshot_offset::tape_position, 2}},
        {"refused_position_below", {snapshot_offset::tape_position, -1}},
        {"refused_khz_above", {snapshot_offset::cpu_khz, cpu_khz_max + 1}},
        {"refused_zoom_width", {snapshot_offset::zoom_width, 0}},
        {"refused_zoom_height", {snapshot_offset::zoom_height, 0}},
        {"refused_ram_top", {snapshot_offset::ram_top, 0x8000}},
        {"refused_full_screen", {snapshot_offset::full_screen, 2}},
        {"refused_write_protected", {snapshot_offset::tape_write_protected, 2}},
        {"refused_sound", {snapshot_offset::tape_sound, -1}},
        {"refused_mounted", {snapshot_offset::tape_mounted, 2}},
        {"refused_modified", {snapshot_offset::tape_modified, 3}},
        {"refused_length_below", {snapshot_offset::tape_length, -1}},
        {"refused_length_above", {snapshot_offset::tape_length, tape_max_length + 1}},
        {"refused_length_unlike_file", {snapshot_offset::tape_length, 5}},
    };
    // And zooms above their range, taken as the largest.
    const std::pair<const char*, std::pair<int, int32_t>> clamped[] = {
        {"zoom_width_above", {snapshot_offset::zoom_width, 5000}},
        {"zoom_height_above", {snapshot_offset::zoom_height, 5000}},
    };
    for (const auto& [name, field] : clamped)
        put(out, "snapshot", name, with32(saved, field.first, field.second));
    for (const auto& [name, field] : refused)
        put(out, "snapshot", name, with32(saved, field.first, field.second));
    // Path fields without their terminator.
    for (const auto& [name, field] :
         {std::pair{"refused_tape_path", snapshot_offset::tape_path},
          std::pair{"refused_text_path", snapshot_offset::text_file_path}}) {
        Seed bad = saved;
        std::fill_n(bad.begin() + field, snapshot_path_field_size, uint8_t{'a'});
        put(out, "snapshot", name, bad);
    }
    // Files refused whole: empty, and shorter than the fixed part.
    put(out, "snapshot", "empty", {});
    Seed cut = read_back(plain);
    cut.resize(100);
    put(out, "snapshot", "cut", cut);
}

// SD stream ops of fuzz_sd: 0 byte, 1 command, 2 read 4n bytes, 3 raw port value.
void sd_command(Seed& s, uint8_t index, uint32_t address) {
    append(s, {1, static_cast<uint8_t>(index & 0x3F)});
    append32(s, address);
}
void sd_idle(Seed& s, uint8_t fours) { append(s, {2, fours}); }
void sd_byte(Seed& s, uint8_t b) { append(s, {0, b}); }

// An image of size bytes after the two size bytes of the input.
Seed sd_image(uint16_t size) {
    Seed s = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    for (int k = 0; k < size; ++k) s.push_back(static_cast<uint8_t>(k ^ (k >> 3)));
    return s;
}

// The disk system's start-up: clocks, CMD0, CMD8, CMD55 and ACMD41.
void sd_start(Seed& s) {
    sd_idle(s, 4);
    sd_command(s, 0x00, 0);
    sd_idle(s, 1);
    sd_command(s, 0x08, 0x1AA);
    sd_idle(s, 2);
    sd_command(s, 0x37, 0);
    sd_idle(s, 1);
    sd_command(s, 0x29, 0x40000000);
    sd_idle(s, 1);
}

// A block write at address: ones before the data token, 512 data bytes, the
// CRC, then the response and busy bytes.
void sd_write(Seed& s, uint32_t address, int ones_before_token, uint8_t fill) {
    sd_command(s, 0x18, address);
    sd_idle(s, 1);
    for (int k = 0; k < ones_before_token; ++k) sd_byte(s, 0xFF);
    sd_byte(s, 0xFE);
    for (int k = 0; k < 512; ++k) sd_byte(s, static_cast<uint8_t>(fill + k));
    sd_byte(s, 0x12);
    sd_byte(s, 0x34);
    sd_idle(s, 2);
}

void sd_seeds(const fs::path& out) {
    const int header = sd_header_size;
    Seed s = sd_image(1024);
    sd_start(s);
    sd_command(s, 0x11, header); // read the first sector of the file
    sd_idle(s, 130);
    put(out, "sd", "init_read", s);

    Seed w = sd_image(512);
    sd_write(w, header, 1, 0);
    sd_command(w, 0x12, header); // a multiple read, stopped
    sd_idle(w, 200);
    sd_command(w, 0x0C, 0);
    sd_idle(w, 2);
    put(out, "sd", "write_block", w);

    // Every command the card answers, and one it does not know, each
    // answered whole; the address's top bit is not part of it.
    Seed c = sd_image(64);
    sd_start(c);
    for (const uint8_t index : {0x09, 0x0A, 0x3A, 0x08, 0x0C, 0x01, 0x10, 0x3F, 0x00}) {
        sd_command(c, index, 0x800001AA);
        sd_idle(c, 6);
    }
    sd_command(c, 0x11, 0x80000000u | static_cast<uint32_t>(header));
    sd_idle(c, 130);
    put(out, "sd", "commands", c);

    // Reads that run past the end of the image, single and multiple, the
    // multiple one stopped by CMD12 sent in the middle of its data.
    Seed e = sd_image(700);
    sd_start(e);
    sd_command(e, 0x11, static_cast<uint32_t>(header + 700 - 100));
    sd_idle(e, 130);
    sd_command(e, 0x12, static_cast<uint32_t>(header + 700 - 600));
    sd_idle(e, 255);
    sd_idle(e, 10);
    sd_command(e, 0x0C, 0);
    sd_idle(e, 2);
    sd_command(e, 0x11, 0x7FFFFFF0);
    sd_idle(e, 130);
    put(out, "sd", "read_past_end", e);

    // Block writes with no, two and three ones before the data token; the
    // last one runs past the end of the image, which keeps its size.
    Seed t = sd_image(1100);
    sd_write(t, header, 0, 0x20);
    sd_write(t, header + 512, 2, 0x40);
    sd_write(t, static_cast<uint32_t>(header + 1100 - 10), 3, 0x60);
    put(out, "sd", "write_tokens", t);

    // An empty image, raw port values (clock edges with either data level,
    // and without a clock), a burst of no bytes and an input that ends inside
    // a command.
    Seed r = sd_image(0);
    for (const uint8_t v : {0x00, 0x02, 0x82, 0x80, 0x00, 0x02, 0x7F, 0xFD, 0xFF, 0x00})
        append(r, {3, v});
    sd_idle(r, 0);
    append(r, {1, 0x11, 0x00, 0x0C});
    put(out, "sd", "raw_port", r);
    // An image size larger than the input holds.
    put(out, "sd", "short_image", {0xFF, 0xFF, 0x01, 0x02});

    // A block written into the volume's own sectors of an empty image: the
    // card is modified, and what is written back is the empty file.
    Seed h = sd_image(0);
    sd_write(h, 512, 1, 0x80);
    put(out, "sd", "write_header", h);
    // An image larger than a page of the read-back, written near its end.
    Seed big = sd_image(4500);
    sd_start(big);
    sd_write(big, static_cast<uint32_t>(header + 4096), 1, 0xA0);
    put(out, "sd", "large_image", big);
    // Idle bursts that run out the input's traffic, the last one cut.
    Seed b = sd_image(16);
    sd_command(b, 0x12, 0);
    for (int k = 0; k < 5; ++k) sd_idle(b, 255);
    sd_command(b, 0x0C, 0);
    put(out, "sd", "long_read", b);
}

void keymap_seeds(const fs::path& out) {
    KeyMap map;
    FUZZ_CHECK(key_map_write_file(map, work_dir()));
    put(out, "keymap", "default", read_back(work_dir() / key_map_file_name));
    put(out, "keymap", "short", {0x10, 0x00, 0x00, 0x00, 0x11, 0x00});
}

void settings_seeds(const fs::path& out) {
    Settings s;
    put(out, "settings", "first_run", encode_settings(s));
    s.language = Language::english;
    s.ram_expansion = RamExpansion::plus_32k;
    s.cpu_khz = 40000;
    s.tape_path = "/k7/jeu.k7";
    s.sd_path = "/sd/disk.sd";
    s.text_file_path = "/t/prog.txt";
    put(out, "settings", "full", encode_settings(s));
}

void rom_seeds(const fs::path& out) {
    QuietHost host;
    auto mc = make_machine(host);
    Seed rom(mc->mc.m.basic11_rom.begin(), mc->mc.m.basic11_rom.end());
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
    // Short files, the rest of the ROM left as it was, each starting with one
    // family of instructions: prefixed, indexed, block, halt, interrupts.
    const std::pair<const char*, Seed> firsts[] = {
        {"first_cb", {0xCB, 0x06}},
        {"first_ed_block", {0xED, 0xB0}},
        {"first_index", {0xDD, 0x36, 0x01, 0x7F}},
        {"first_index_bit", {0xFD, 0xCB, 0x01, 0x4E}},
        {"first_halt", {0x76}},
        {"first_ei", {0xFB, 0x00}},
        {"first_fd_ed", {0xFD, 0xED, 0x18, 0xFC}},
    };
    for (const auto& [name, code] : firsts) put(out, "user_rom", name, code);
    // Instructions on an operand of the file (IX is 0 at the reset) that
    // carries into bit 7 or bit 4, or borrows from them.
    const std::pair<const char*, Seed> operands[] = {
        {"inc_to_sign", {0xDD, 0x34, 0x03, 0x7F}},
        {"inc_half", {0xDD, 0x34, 0x03, 0x0F}},
        {"dec_from_sign", {0xDD, 0x35, 0x03, 0x80}},
        {"dec_half", {0xDD, 0x35, 0x03, 0x10}},
    };
    for (const auto& [name, code] : operands) {
        put(out, "user_rom", name, code);
        Seed under_fd = code; // IY is 0 too, and FD has its own copy of each
        under_fd[0] = 0xFD;
        put(out, "user_rom", std::string(name) + "_fd", under_fd);
    }
    // EI and DI under DD and FD in the step of an EI, while it is pending.
    for (const uint8_t prefix : {0xDD, 0xFD})
        for (const uint8_t op : {0xFB, 0xF3})
            put(out, "user_rom", "ei_pending_" + hex(prefix) + "_" + hex(op), {0xFB, prefix, op});
    // Every port the machine decodes, read and written (A is 0 at the
    // reset), and one it does not.
    for (const uint8_t port :
         {0x00, 0x01, 0x07, 0x08, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0xCF, 0xF0, 0x55})
        put(out, "user_rom", "port_in_" + hex(port), {0xDB, port});
    for (const uint8_t port : {0x11, 0xAF, 0xCF, 0xF0})
        put(out, "user_rom", "port_out_" + hex(port), {0xD3, port});
    // Whole ROMs whose traps lie on the ROM's own resume addresses (left
    // unpatched), each trap on each of them once over the three files, the
    // first instruction a trap; a ROM without its patch addresses.
    const int resumes[3] = {tape_sync_resume, tape_read_resume, tape_write_resume};
    for (int k = 0; k < 3; ++k) {
        Seed on_resumes = rom;
        for (int trap = 0; trap < 3; ++trap) {
            const int a = resumes[(trap + k) % 3];
            on_resumes[rom_size + 2 * trap] = static_cast<uint8_t>(a >> 8);
            on_resumes[rom_size + 2 * trap + 1] = static_cast<uint8_t>(a);
        }
        on_resumes[rom_size + 6] = on_resumes[rom_size + 7] = 0x00; // the SAVE end patch at 0
        put(out, "user_rom", "resume_traps_" + std::to_string(k), on_resumes);
    }
    put(out, "user_rom", "no_patches", Seed(rom.begin(), rom.begin() + rom_size));
    // An empty file, short ROMs of two to five digits of bytes, as the
    // notice counts them, and a file longer than a ROM with its patches.
    put(out, "user_rom", "empty", {});
    Seed longer = rom;
    append(longer, {0x00, 0x00});
    put(out, "user_rom", "longer", longer);
    for (const int part : {40, 400, 4000, 12000})
        put(out, "user_rom", "rom_part_" + std::to_string(part),
            Seed(rom.begin(), rom.begin() + part));
    // Files that end inside each patch address but the last.
    for (const int cut : {1, 3, 5, 7, 9})
        put(out, "user_rom", cut == 5 ? "cut_patches" : "cut_patches_" + std::to_string(cut),
            Seed(rom.begin(), rom.begin() + rom_size + cut));
    // Every patch at the ROM's last byte, where those of two bytes do not fit.
    Seed at_end = rom;
    for (int k = 0; k < 5; ++k) {
        at_end[rom_size + 2 * k] = 0x3F;
        at_end[rom_size + 2 * k + 1] = 0xFF;
    }
    put(out, "user_rom", "patches_at_end", at_end);
}

// Processor instructions laid out for the seeds of the targets that run
// code: each family of opcodes (none, CB, ED, DD, FD, DD CB, FD CB), with
// its operands, so that one instruction follows another.
namespace z80code {

// The families: the bytes before the opcode.
struct Family {
    const char* name;
    Seed prefix; // DD CB and FD CB include their displacement
};
const Family families[] = {
    {"main", {}},
    {"cb", {0xCB}},
    {"ed", {0xED}},
    {"dd", {0xDD}},
    {"fd", {0xFD}},
    {"ddcb", {0xDD, 0xCB, 0x02}},
    {"fdcb", {0xFD, 0xCB, 0xFE}},
};
// The unprefixed opcodes after DI and EI: each runs in the step that lets
// the EI take effect.
const Family after_ei = {"ei", {0xF3, 0xFB}};

// Bytes of immediate data after an unprefixed opcode (the conditional
// jumps and calls, LD rr,nn and friends take two; LD r,n, JR, DJNZ, the
// arithmetic on n and the port accesses one; CB's opcode is counted here).
int main_operands(uint8_t op) {
    const int x = op >> 6, z = op & 7;
    if (op == 0x01 || op == 0x11 || op == 0x21 || op == 0x31 || op == 0x22 || op == 0x2A ||
        op == 0x32 || op == 0x3A || op == 0xC3 || op == 0xCD || (x == 3 && (z == 2 || z == 4)))
        return 2;
    if ((x == 0 && z == 6) || op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 ||
        op == 0x38 || (x == 3 && z == 6) || op == 0xD3 || op == 0xDB || op == 0xCB)
        return 1;
    return 0;
}

// An opcode after DD or FD that reaches memory through (IX+d) or (IY+d).
bool takes_displacement(uint8_t op) {
    if (op == 0x34 || op == 0x35 || op == 0x36) return true;
    if (op >= 0x40 && op < 0x80 && op != 0x76) return (op & 7) == 6 || (op & 0x38) == 0x30;
    return op >= 0x80 && op < 0xC0 && (op & 7) == 6;
}

// A jump or call to the address of its two operand bytes.
bool jumps_to_operand(uint8_t op) {
    const int x = op >> 6, z = op & 7;
    return op == 0xC3 || op == 0xCD || (x == 3 && (z == 2 || z == 4));
}

// After it the processor does not go on with the next instruction in memory
// (the returns, RST, JP (HL), HALT, a prefix that starts a new instruction).
bool leaves_flow(const Family& f, uint8_t op) {
    if (f.prefix.size() == 2) return leaves_flow(families[0], op); // after DI and EI
    const int x = op >> 6, z = op & 7;
    if (f.prefix.empty() || (f.prefix.size() == 1 && f.prefix[0] != 0xCB && f.prefix[0] != 0xED)) {
        if (op == 0x76 || op == 0xC9 || op == 0xE9 || (x == 3 && (z == 0 || z == 7))) return true;
        if (op == 0xDD || op == 0xFD || op == 0xED) return true; // then the bytes after
    }
    if (f.prefix.size() == 1 && f.prefix[0] == 0xED) return x == 1 && z == 5; // RETN, RETI
    return false;
}

// The T-states an instruction takes at most (a jump taken, a block
// instruction repeated).
int most_cycles(const Family& f, uint8_t op) {
    const int x = op >> 6, z = op & 7;
    if (f.prefix.empty() ||
        (f.prefix.size() == 1 && (f.prefix[0] == 0xDD || f.prefix[0] == 0xFD))) {
        int t = f.prefix.empty() ? cycles_main[op] : cycles_xy[op];
        if (op == 0x10 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38) t += 5;
        if (x == 3 && z == 0) t += 6;
        if (x == 3 && z == 4) t += 7;
        if (!f.prefix.empty() && op == 0xCB) t = 4 + 23;
        return t;
    }
    if (f.prefix.size() == 3) return cycles_xycb[op];
    if (f.prefix[0] == 0xCB) return cycles_cb[op];
    return cycles_ed[op] == 0 ? 21 : cycles_ed[op];
}

// What a slice counts for the instruction: its most T-states and one; after
// DI and EI, those of all three: the DI's step, then the EI's, which runs the
// instruction after it too.
int counted_cycles(const Family& f, uint8_t op) {
    if (f.prefix.size() == 2) return 5 + 4 + most_cycles(families[0], op) + 1;
    return most_cycles(f, op) + 1;
}

// What a slice counts of the instruction before the step that runs its
// opcode: the DI's step before the EI's. The opcode runs when that step
// begins before the slice's end.
int counted_before(const Family& f) { return f.prefix.size() == 2 ? 5 : 0; }

// The bytes of the instruction of family f and opcode op placed at address
// at: a jump or call goes to the next instruction, other addresses of two
// bytes are data, a relative jump goes nowhere (the next instruction).
Seed encode(const Family& f, uint8_t op, uint16_t at, uint16_t data) {
    if (f.prefix.size() == 2) {
        // Instructions before an unprefixed one (DI, EI).
        Seed s = f.prefix;
        const Seed rest = encode(families[0], op, static_cast<uint16_t>(at + s.size()), data);
        s.insert(s.end(), rest.begin(), rest.end());
        return s;
    }
    Seed s = f.prefix;
    s.push_back(op);
    int operands = 0;
    bool index = false;
    if (f.prefix.empty()) {
        operands = main_operands(op);
    } else if (f.prefix.size() == 1 && (f.prefix[0] == 0xDD || f.prefix[0] == 0xFD)) {
        index = true;
        if (op == 0xCB) return {f.prefix[0], 0xCB, 0x01, 0x06}; // RLC (IX+1)
        if (op == 0xDD || op == 0xFD || op == 0xED) return s;   // a chain of prefixes
        if (takes_displacement(op)) s.push_back(0x01);
        operands = main_operands(op);
    } else if (f.prefix.size() == 1 && f.prefix[0] == 0xED) {
        if ((op & 0xC7) == 0x43) operands = 2;
    }
    if (operands == 2) {
        const bool jump = (f.prefix.empty() || index) && jumps_to_operand(op);
        const auto target = jump ? static_cast<uint16_t>(at + s.size() + 2) : data;
        s.push_back(static_cast<uint8_t>(target));
        s.push_back(static_cast<uint8_t>(target >> 8));
    } else if (operands == 1) {
        s.push_back(0x00);
    }
    return s;
}

// The opcodes a cartridge file runs: all but the undefined ED ones, which
// are one no-op (a few stand for all), and of DD CB and FD CB the (IX+d)
// forms and one copying form of each kind.
bool worth_running(const Family& f, uint8_t op) {
    if (f.prefix.size() == 3) {
        return (op & 7) == 6 || op == 0x00 || op == 0x47 || op == 0x80 || op == 0xC1;
    }
    if (f.prefix.size() == 1 && f.prefix[0] == 0xED) {
        const bool defined = (op >= 0x40 && op < 0x80) || (op >= 0xA0 && op < 0xC0 && (op & 7) < 4);
        return defined || op == 0x00 || op == 0x3F || op == 0x80 || op == 0xC5 || op == 0xFF ||
               op == 0xED || op == 0xFE;
    }
    return true;
}

} // namespace z80code

// A user ROM runs one instruction at the reset before its traps: a short
// file for every opcode of each family (the rest of the ROM is left as it
// was), and for each unprefixed one after an EI, which runs it in the same
// step. Operands through (IX+d) and (IY+d) are the file's own bytes (both
// are 0 at the reset), as are those of (HL).
void user_rom_instruction_seeds(const fs::path& out) {
    const auto each_opcode = [&out](const std::string& name, const z80code::Family& f,
                                    const Seed& before) {
        for (int op = 0; op < 256; ++op) {
            const auto o = static_cast<uint8_t>(op);
            if (!z80code::worth_running(f, o)) continue;
            Seed code = before;
            const Seed bytes = z80code::encode(f, o, static_cast<uint16_t>(code.size()), 0x4800);
            code.insert(code.end(), bytes.begin(), bytes.end());
            put(out, "user_rom", "op_" + name + "_" + hex(o), code);
        }
    };
    for (const z80code::Family& f : z80code::families) each_opcode(f.name, f, {});
    each_opcode("ei", z80code::families[0], {0xFB});
}

void cartridge_seeds(const fs::path& out) {
    // Print 'A' lines on the printer port, then draw through the EF9345.
    put(out, "cartridge", "printer", {0x3E, 0x41, 0xD3, 0x11, 0x3E, 0x0D, 0xD3, 0x11, 0x18, 0xF6});
    put(out, "cartridge", "video",
        {0x3E, 0x28, 0xD3, 0x8F, 0x3E, 0x01, 0xD3, 0xCF, 0xDB, 0xCF, 0x18, 0xF2});
    // A line ended by LF; a line ended, then the next byte, which opens the
    // printer's file again.
    put(out, "cartridge", "printer_line_feed", {0x3E, 0x0A, 0xD3, 0x11});
    put(out, "cartridge", "printer_reopen", {0x3E, 0x0D, 0xD3, 0x11, 0xD3, 0x11});
    // Every opcode of each family, as many one after the other as a slice of
    // 24 counted cycles runs (a step counts its T-states and one), the last
    // one of a file an instruction after which the processor leaves the
    // file's order; under FD as under DD, each of the two prefixes having
    // its own copy of the instruction set. Then each unprefixed one after DI
    // and EI, as the step that lets the EI take effect.
    constexpr int slice_cycles = 24;
    std::vector<z80code::Family> runs(std::begin(z80code::families), std::end(z80code::families));
    runs.push_back(z80code::after_ei);
    for (const z80code::Family& f : runs) {
        int file = 0;
        Seed code;
        int counted = 0;
        const auto flush = [&] {
            if (code.empty()) return;
            put(out, "cartridge", std::string(f.name) + "_" + std::to_string(file++), code);
            code.clear();
            counted = 0;
        };
        for (int op = 0; op < 256; ++op) {
            const auto o = static_cast<uint8_t>(op);
            if (!z80code::worth_running(f, o)) continue;
            if (counted + z80code::counted_before(f) >= slice_cycles) flush();
            const Seed bytes =
                z80code::encode(f, o, static_cast<uint16_t>(0x8000 + code.size()), 0x4800);
            code.insert(code.end(), bytes.begin(), bytes.end());
            counted += z80code::counted_cycles(f, o);
            if (z80code::leaves_flow(f, o)) flush();
        }
        flush();
    }
    // The conditional jumps, calls and returns on other flags than the
    // clear ones of the reset: after XOR A (Z and PE) and after DEC A and
    // SCF (M and C); DJNZ after INC B, not taken.
    const z80code::Family& plain = z80code::families[0];
    const auto conditional = [](uint8_t op) {
        const int x = op >> 6, z = op & 7;
        return (op >= 0x20 && op < 0x40 && z == 0) || (x == 3 && (z == 0 || z == 2 || z == 4));
    };
    // Unprefixed, under DD and FD, and after DI and EI; as many to a file
    // as fit.
    const z80code::Family* contexts[] = {&plain, &z80code::families[3], &z80code::families[4],
                                         &z80code::after_ei};
    int file = 0;
    for (const z80code::Family* f : contexts) {
        for (const Seed& preamble : {Seed{0xAF}, Seed{0x3D, 0x37}}) {
            Seed code;
            int counted = 0;
            const auto flush = [&] {
                if (code.empty()) return;
                put(out, "cartridge", "conditions_" + std::to_string(file++), code);
                code.clear();
            };
            for (int op = 0; op < 256; ++op) {
                const auto o = static_cast<uint8_t>(op);
                if (!conditional(o)) continue;
                if (counted + z80code::counted_before(*f) >= slice_cycles) flush();
                if (code.empty()) {
                    code = preamble;
                    counted = 5 * static_cast<int>(preamble.size());
                }
                const Seed bytes =
                    z80code::encode(*f, o, static_cast<uint16_t>(0x8000 + code.size()), 0x4800);
                code.insert(code.end(), bytes.begin(), bytes.end());
                counted += z80code::counted_cycles(*f, o);
                if (z80code::leaves_flow(plain, o)) flush();
            }
            flush();
        }
    }
    // DJNZ after INC B, not taken: unprefixed, under DD and FD, and as the
    // step that lets an EI take effect.
    put(out, "cartridge", "djnz_not_taken", {0x04, 0x10, 0x00});
    for (const uint8_t prefix : {0xDD, 0xFD, 0xFB})
        put(out, "cartridge", "djnz_not_taken_" + hex(prefix), {0x04, prefix, 0x10, 0x00});
    // Each register loaded, then increased or decreased, from a value of
    // each path of the flags (an overflow, a carry into bit 4 or a borrow
    // from it, and neither): unprefixed, under DD and FD (IXH, IXL, IYH, IYL for H and L),
    // and as the step that lets an EI take effect. Each of the four has its
    // own copy of the instruction.
    int changes = 0;
    for (int r = 0; r < 8; ++r) {
        if (r == 6) continue; // (HL): the ROM's byte
        const auto load = static_cast<uint8_t>(0x06 | r << 3);
        for (const auto& [op, values] : {std::pair{static_cast<uint8_t>(0x04 | r << 3),
                                                   std::array<uint8_t, 3>{0x7F, 0x0F, 0x01}},
                                         std::pair{static_cast<uint8_t>(0x05 | r << 3),
                                                   std::array<uint8_t, 3>{0x80, 0x10, 0x02}}}) {
            for (const uint8_t v : values) {
                const auto name = [&changes] { return "inc_dec_" + std::to_string(changes++); };
                put(out, "cartridge", name(), {load, v, op});
                for (const uint8_t prefix : {0xDD, 0xFD})
                    put(out, "cartridge", name(), {prefix, load, v, prefix, op});
                put(out, "cartridge", name(), {load, v, 0xFB, op});
            }
        }
    }
    // The same on a byte of memory: (HL) in RAM, written first, and after
    // an EI; (IX+d) and (IY+d) at an address of the ROM that holds the
    // value, where it has one (a store first would not leave them time).
    {
        QuietHost host;
        const auto mc = make_machine(host);
        const auto& rom = mc->mc.m.basic11_rom;
        for (const auto& [value, op] :
             {std::pair{0x7F, 0x34}, std::pair{0x0F, 0x34}, std::pair{0x01, 0x34},
              std::pair{0x80, 0x35}, std::pair{0x00, 0x35}, std::pair{0x02, 0x35}}) {
            const auto v = static_cast<uint8_t>(value);
            const auto o = static_cast<uint8_t>(op);
            put(out, "cartridge", "inc_dec_" + std::to_string(changes++),
                {0x21, 0x00, 0x40, 0x36, v, o});
            put(out, "cartridge", "inc_dec_" + std::to_string(changes++),
                {0x21, 0x00, 0x40, 0x36, v, 0xFB, o});
            const auto found = std::find(rom.begin() + 1, rom.end(), v);
            if (found == rom.end()) continue;
            const auto a = static_cast<uint16_t>(found - rom.begin() - 1);
            for (const uint8_t prefix : {0xDD, 0xFD})
                put(out, "cartridge", "inc_dec_" + std::to_string(changes++),
                    {prefix, 0x21, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), prefix, o,
                     0x01});
        }
    }
    // Each block instruction on its last byte: a count of 1 in BC for the
    // copies and compares, in B for the port ones.
    int blocks = 0;
    for (int op = 0xA0; op < 0xC0; ++op) {
        if ((op & 7) > 3) continue;
        const uint8_t b = (op & 3) >= 2 ? 0x01 : 0x00;
        put(out, "cartridge", "block_end_" + std::to_string(blocks++),
            {0x01, 0x01, b, 0xED, static_cast<uint8_t>(op), 0x00});
    }
    // The repeating ones after an EI, from the count the reset leaves and
    // on their last byte.
    for (const uint8_t op : {0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB}) {
        put(out, "cartridge", "block_after_ei_" + std::to_string(op & 0x0F), {0xFB, 0xED, op});
        const uint8_t b = (op & 3) >= 2 ? 0x01 : 0x00;
        put(out, "cartridge", "block_end_after_ei_" + std::to_string(op & 0x0F),
            {0x01, 0x01, b, 0xFB, 0xED, op});
    }
    // CPDR runs to its end whatever the budget: from BC 0 with no byte
    // found, over a million cycles, past the frame interrupt (taken after an
    // EI, in mode 0) and the row slots; with A 0 it finds the ROM's first 0.
    put(out, "cartridge", "cpdr_whole", {0x2F, 0xED, 0xB9});
    put(out, "cartridge", "cpdr_interrupt", {0xFB, 0x2F, 0xED, 0xB9});
    put(out, "cartridge", "cpdr_found", {0xED, 0xB9});
    // The ports the machine decodes, read two by two; the SD line clocked.
    const uint8_t ports[] = {0x00, 0x01, 0x07, 0x08, 0x80, 0x81, 0x82, 0x83,
                             0x84, 0x85, 0x86, 0x87, 0xCF, 0xF0, 0x55, 0xFF};
    for (std::size_t k = 0; k < std::size(ports); k += 2)
        put(out, "cartridge", "ports_in_" + std::to_string(k / 2),
            {0xDB, ports[k], 0xDB, ports[k + 1]});
    put(out, "cartridge", "sd_clock", {0x3E, 0x82, 0xD3, 0xF0, 0xDB, 0xF0});
    put(out, "cartridge", "sd_clock_held", {0x3E, 0x82, 0xD3, 0xF0, 0xD3, 0xF0});
    put(out, "cartridge", "sd_clock_low", {0xAF, 0xD3, 0xF0});
    put(out, "cartridge", "sound", {0x3E, 0x08, 0xD3, 0xAF, 0xD3, 0x11});
    // The sound bit written, set and clear, under DD and FD and as the step
    // that lets an EI take effect (each its own copy of OUT (n),A).
    for (const uint8_t prefix : {0xDD, 0xFD, 0xFB})
        for (const uint8_t v : {0x08, 0x00})
            put(out, "cartridge", "sound_" + hex(prefix) + "_" + hex(v),
                {0x3E, v, prefix, 0xD3, 0xAF});
    // OTIR and OTDR repeating to the sound port: the bytes HL points at
    // (the ROM's, from the reset's HL) turn the sound bit on and off, each
    // change ending the stretch inside the block instruction.
    put(out, "cartridge", "otir_sound", {0x01, 0xAF, 0x20, 0xED, 0xB3});
    put(out, "cartridge", "otdr_sound", {0x01, 0xAF, 0x20, 0xED, 0xBB});
    // EI and DI while an EI is pending, under DD and FD.
    for (const uint8_t prefix : {0xDD, 0xFD})
        for (const uint8_t op : {0xFB, 0xF3})
            put(out, "cartridge", "ei_pending_" + hex(prefix) + "_" + hex(op), {0xFB, prefix, op});
    // FD ED met again at the same address: told once, then counted.
    put(out, "cartridge", "fd_ed_again", {0xFD, 0xED, 0x18, 0xFC});
    // RST 38 as the step that lets an EI take effect, without a DI before
    // it: the routine there runs for the rest of the slice.
    put(out, "cartridge", "ei_rst38", {0xFB, 0xFF});
    // Two bytes printed on one line: the second finds the file open.
    put(out, "cartridge", "printer_line", {0x3E, 0x41, 0xD3, 0x11, 0xD3, 0x11});
    // CPIR from the last byte of memory, going round to the first; OTDR on
    // its last byte to the printer, as the step that lets an EI take effect.
    put(out, "cartridge", "cpir_wrap", {0x21, 0xFF, 0xFF, 0xED, 0xB1});
    put(out, "cartridge", "otdr_printer", {0x01, 0x11, 0x01, 0xFB, 0xED, 0xBB});
    // The cassette traps of the ROM, reached by a jump.
    for (const auto& [name, trap] : {std::pair{"trap_read", builtin_tape_read_trap},
                                     std::pair{"trap_write", builtin_tape_write_trap},
                                     std::pair{"trap_sync", builtin_tape_sync_trap}})
        put(out, "cartridge", name,
            {0xC3, static_cast<uint8_t>(trap), static_cast<uint8_t>(trap >> 8)});
    // Each register of the video processor read, with and without the
    // command that a read of R0 to R7 with bit 3 set runs; a write too.
    for (int r = 0x20; r < 0x30; ++r)
        put(out, "cartridge", "video_read_" + std::to_string(r - 0x20),
            {0x3E, static_cast<uint8_t>(r), 0xD3, 0x8F, 0xDB, 0xCF});
    put(out, "cartridge", "video_not_registers", {0x3E, 0x10, 0xD3, 0x8F, 0xDB, 0xCF});
    // Each register written, R0 to R7 without and with the command; an
    // address that is not the registers'.
    for (int r = 0x20; r < 0x30; ++r)
        put(out, "cartridge", "video_write_" + std::to_string(r - 0x20),
            {0x3E, static_cast<uint8_t>(r), 0xD3, 0x8F, 0xD3, 0xCF});
    put(out, "cartridge", "video_write_not_registers", {0x3E, 0x10, 0xD3, 0x8F, 0xD3, 0xCF});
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

// An input of the machine target, event by event; each run of the processor
// is checked to fall within the target's budget of cycles.
class MachineInput {
  public:
    // Register pairs as the register event names them.
    enum Pair { pc, sp, af, bc, de, hl, ix, iy };

    MachineInput(uint8_t flags, uint8_t iff, int khz = 4000, uint16_t start = 0x8000) {
        const int k = khz - 400;
        bytes = {flags,
                 static_cast<uint8_t>(k),
                 static_cast<uint8_t>(k >> 8),
                 static_cast<uint8_t>(start),
                 static_cast<uint8_t>(start >> 8),
                 0x00,
                 0xF0,
                 iff};
    }
    void poke(uint16_t at, const Seed& code) {
        for (std::size_t done = 0; done < code.size();) {
            const std::size_t n = std::min<std::size_t>(code.size() - done, 255);
            append(bytes, {0, static_cast<uint8_t>(at + done),
                           static_cast<uint8_t>((at + done) >> 8), static_cast<uint8_t>(n)});
            bytes.insert(bytes.end(), code.begin() + static_cast<std::ptrdiff_t>(done),
                         code.begin() + static_cast<std::ptrdiff_t>(done + n));
            done += n;
        }
    }
    void set(Pair p, uint16_t v) {
        append(bytes, {static_cast<uint8_t>(5 | 8 | (p << 4)), static_cast<uint8_t>(v),
                       static_cast<uint8_t>(v >> 8)});
    }
    // n slices of one cycle: one instruction each.
    void steps(int n) {
        for (; n > 0; n -= 256) run(0, std::min(n, 256));
    }
    // A slice of fifties * 50 + 1 cycles, run in stretches.
    void stretch(int fifties, int times = 1) { run(fifties, times); }
    // The same code by one path or the other.
    void steps_or_stretch(bool single, int n, int fifties, int times = 1) {
        if (single)
            steps(n);
        else
            stretch(fifties, times);
    }
    void out(uint16_t port, uint8_t v) {
        append(bytes, {1, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8), v});
    }
    void in(uint16_t port) {
        append(bytes, {2, static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)});
    }
    void key(int32_t code, bool released) {
        append(bytes, {static_cast<uint8_t>(released ? 3 | 8 : 3), static_cast<uint8_t>(code),
                       static_cast<uint8_t>(code >> 8)});
    }
    void joystick(int pad, uint16_t x, uint16_t y) {
        append(bytes, {static_cast<uint8_t>(4 | (pad << 7)), static_cast<uint8_t>(x),
                       static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                       static_cast<uint8_t>(y >> 8)});
    }
    void nmi() { bytes.push_back(5); }
    // A video processor register written as a program writes it.
    void video(uint8_t address, uint8_t v) {
        out(0x8F, address);
        out(0xCF, v);
    }
    Seed bytes;

  private:
    void run(int fifties, int times) {
        const int budget = fifties * 50 + 1;
        for (int k = 0; k < times; ++k) {
            FUZZ_CHECK(cycles_left > 0); // else the target skips it
            cycles_left -= budget;
        }
        append(bytes, {static_cast<uint8_t>(6 | (fifties << 3)), static_cast<uint8_t>(times - 1)});
    }
    long cycles_left = 5000;
};

void machine_seeds(const fs::path& out) {
    const auto put_input = [&out](const std::string& name, const MachineInput& in) {
        FUZZ_CHECK(in.bytes.size() <= 4096); // the fuzz script's longest input
        put(out, "machine", name, in.bytes);
    };
    // 48 KB, 4000 kHz, pc 0, sp F000, then run, poke a loop, keys, run.
    Seed s = {0x02, 0xA0, 0x0F, 0x00, 0x00, 0x00, 0xF0, 0x00};
    append(s, {7 | (10 << 3), 200});
    append(s, {0, 0x00, 0x50, 6, 0x3E, 0x41, 0xD3, 0xAF, 0x18, 0xFA});
    append(s, {3, 0x10, 0x00, 7, 50, 3 | 8, 0x10, 0x00, 5, 7 | (31 << 3), 255});
    append(s, {1, 0x8F, 0x00, 0x28, 1, 0xCF, 0x00, 0x81, 2, 0xCF, 0x00, 4, 0x00, 0x80, 0x00, 0x80});
    put(out, "machine", "basic", s);

    // Every opcode of each family, and each unprefixed one after DI and EI,
    // 11 to a file, each in a slot of 8 bytes from 0x9000 in the 48 KB
    // machine: run once as a single step (the DI and EI two steps) and once
    // in a stretch of 51 cycles, each from the same one of five states of the
    // registers: each pair 0000 with the flags clear (jumps on the flags
    // clear taken, B 0 for DJNZ, a block count of 16, decrements that borrow
    // from bit 4), then FFFF with every flag set and BC 0101 (those not
    // taken, blocks ending, increments that carry into bit 4), then each byte
    // 7F (an increment that overflows), 80 (a decrement that does) and 0F (an
    // increment that carries into bit 4); HL, IX and IY point at bytes of the
    // state's value, in RAM, at an address whose halves take the same paths
    // (C010 for 0000 and FFFF, CFCF for 0F0F). The step and the stretch run
    // different code (the stretch's own copy of the instruction set), so
    // that each needs the state set afresh.
    std::vector<z80code::Family> runs(std::begin(z80code::families), std::end(z80code::families));
    runs.push_back(z80code::after_ei);
    constexpr int per_file = 11;
    constexpr int slot = 8;
    constexpr uint16_t code_at = 0x9000;
    for (const z80code::Family& f : runs) {
        for (int first = 0; first < 256; first += per_file) {
            MachineInput in(0x02, 0x00);
            const int last = std::min(first + per_file, 256);
            Seed code;
            for (int op = first; op < last; ++op) {
                const auto at = static_cast<uint16_t>(code_at + code.size());
                Seed bytes = z80code::encode(f, static_cast<uint8_t>(op), at, 0xC000);
                bytes.resize(slot, 0x00);
                code.insert(code.end(), bytes.begin(), bytes.end());
            }
            in.poke(code_at, code);
            for (int k = 0; k < last - first; ++k) {
                const auto at = static_cast<uint16_t>(code_at + k * slot);
                for (const uint8_t b : {0x00, 0xFF, 0x7F, 0x80, 0x0F}) {
                    const auto both = static_cast<uint16_t>(b << 8 | b);
                    const uint8_t flags = b & 0x80 ? 0xFF : 0x00;
                    for (const bool single : {true, false}) {
                        in.set(MachineInput::sp, 0xF000);
                        in.set(MachineInput::af, static_cast<uint16_t>(b << 8 | flags));
                        in.set(MachineInput::bc, b == 0x00 ? 0x0010 : b == 0xFF ? 0x0101 : both);
                        in.set(MachineInput::de, both);
                        const uint16_t pointer = b == 0x00 || b == 0xFF ? 0xC010
                                                 : b == 0x0F            ? 0xCFCF
                                                                        : both;
                        in.poke(static_cast<uint16_t>(pointer - 2), Seed(5, b));
                        in.set(MachineInput::hl, pointer);
                        in.set(MachineInput::ix, pointer);
                        in.set(MachineInput::iy, pointer);
                        in.set(MachineInput::pc, at);
                        in.steps_or_stretch(single, f.prefix.size() == 2 ? 2 : 1, 1);
                    }
                }
            }
            put_input(std::string(f.name) + "_" + std::to_string(first / per_file), in);
        }
    }

    // The maskable interrupt in each mode, and the NMI, reached halted and
    // running, by single steps and by stretches: the frame interrupt comes
    // 2 000 cycles in. IM 2 reads its vector at I * 256 + FF (I = 90).
    const Seed wait = {0x3E, 0x90, 0xED, 0x47, 0x76, 0x00, 0x18, 0xFC};
    const Seed handler = {0x3C, 0xFB, 0xED, 0x4D}; // INC A, EI, RETI
    for (int mode = 0; mode < 3; ++mode) {
        for (const bool single : {true, false}) {
            const uint8_t im = mode == 1 ? IFF_IM1 : mode == 2 ? IFF_IM2 : 0;
            MachineInput in(0x02, static_cast<uint8_t>(IFF_IFF1 | IFF_IFF2 | im));
            in.poke(0x8000, wait);
            in.poke(0x90FF, {0x00, 0xA0});
            in.poke(0xA000, handler);
            if (single) {
                in.steps(1100);
                in.nmi();
                in.steps(100);
            } else {
                in.stretch(31, 2);
                in.nmi();
                in.stretch(10);
            }
            // Running, not halted: a loop of increments.
            in.poke(0x8100, {0x3C, 0x18, 0xFD});
            in.set(MachineInput::pc, 0x8100);
            in.nmi();
            in.steps_or_stretch(single, 50, 2);
            put_input("interrupt_im" + std::to_string(mode) + (single ? "_steps" : "_stretches"),
                      in);
        }
    }

    // Every port the machine decodes, written and read, with values that
    // change what the device does: the printer (a line), the sound bit on and
    // off (which ends a stretch), the video processor's registers, the SD
    // line (no card), the keyboard rows and joysticks, a port nothing uses.
    {
        MachineInput in(0x06, 0x00);
        for (const uint8_t c : {0x41, 0x0D, 0x0A}) in.out(0x0011, c);
        for (const uint8_t v : {0x08, 0x00, 0x01, 0x09, 0x00}) in.out(0x00AF, v);
        for (const uint8_t v : {0x00, 0x02, 0x82, 0x80, 0x02, 0x00}) in.out(0x00F0, v);
        for (const uint16_t p : {0x0000, 0x0001, 0x0007, 0x0008, 0x0080, 0x0181, 0x0282, 0x0383,
                                 0x0484, 0x0585, 0x0686, 0x0787, 0x00F0, 0x0055, 0xFFFF})
            in.in(p);
        for (int r = 0x20; r < 0x30; ++r) {
            in.out(0x8F, static_cast<uint8_t>(r));
            in.in(0xCF);
        }
        in.out(0x8F, 0x10); // not the processor's registers
        in.in(0xCF);
        in.out(0xCF, 0x55);
        // A program using them between.
        in.poke(0x8000, {0xDB, 0x80, 0x3E, 0x09, 0xD3, 0xAF, 0xAF, 0xD3, 0xAF, 0x3E, 0x41,
                         0xD3, 0x11, 0x3E, 0x20, 0xD3, 0x8F, 0xDB, 0xCF, 0x18, 0xEB});
        in.set(MachineInput::pc, 0x8000);
        in.steps(40);
        in.set(MachineInput::pc, 0x8000);
        in.stretch(10, 4);
        put_input("ports", in);
    }

    // Each command of the video processor, with its pointers at the last
    // column (the flags it raises), read back while it is busy; then its
    // display registers set to each look of the snapshot seeds' screens and
    // rows drawn in it.
    {
        MachineInput in(0x02, 0x00);
        const uint8_t commands[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                    0x30, 0x31, 0x34, 0x35, 0x38, 0x39, 0x3C, 0x3D, 0x50, 0x51,
                                    0x58, 0x59, 0x81, 0x82, 0x83, 0x84, 0x87, 0x88, 0x89, 0x8A,
                                    0x8B, 0x8C, 0x8F, 0xB0, 0xD5, 0xD6, 0xD9, 0xDA, 0xE5, 0xE6,
                                    0xE9, 0xEA, 0xF5, 0xF6, 0xF9, 0xFA, 0x44, 0xFF};
        for (std::size_t k = 0; k < std::size(commands); ++k) {
            const bool last_column = k % 2 == 1;
            in.video(0x21, static_cast<uint8_t>(0x41 + k));
            in.video(0x22, 0x07);
            in.video(0x23, 0x80);
            in.video(0x24, static_cast<uint8_t>(k % 3 == 0 ? 0x08 : 0x1F));
            in.video(0x25, last_column ? 39 : static_cast<uint8_t>(k));
            in.video(0x26, static_cast<uint8_t>(k % 4 == 0 ? 0x00 : 0x08 + k % 24));
            in.video(0x27, static_cast<uint8_t>(last_column ? 39 | (k & 0xC0) : k));
            in.video(0x28, commands[k]);
            in.out(0x8F, 0x20);
            in.in(0xCF); // the status, busy
        }
        in.stretch(31, 3);
        put_input("video_commands", in);
    }
    const uint8_t looks[][5] = {
        {0x00, 0x40, 0x7F, 0x13, 0x08}, {0x20, 0x5B, 0xCF, 0x25, 0x2F},
        {0xC0, 0x4A, 0x47, 0x00, 0x41}, {0x10, 0x7C, 0x0E, 0x31, 0x9F},
        {0x80, 0x66, 0x3D, 0x07, 0x15}, {0xE1, 0x71, 0xB3, 0x36, 0xE3},
        {0x40, 0x4F, 0xF9, 0x22, 0x60}, {0xC2, 0x2D, 0x41, 0x35, 0x7A},
        {0x03, 0xF5, 0x8E, 0x11, 0xC7}, {0x21, 0x84, 0x6B, 0x27, 0x3C},
        {0xC8, 0x7F, 0x05, 0x33, 0x20},
    };
    // Each look set whole, then with one of its registers left as the reset
    // leaves it, then with only TGS and MAT set, and TGS alone: a bit mask
    // of the registers set (TGS, MAT, PAT, DOR, ROR from bit 0).
    const uint8_t register_sets[] = {0x1F, 0x1E, 0x1D, 0x1B, 0x17, 0x0F, 0x03, 0x01};
    for (std::size_t n = 0; n < std::size(register_sets) * std::size(looks); ++n) {
        const std::size_t k = n % std::size(looks);
        const uint8_t set = register_sets[n / std::size(looks)];
        MachineInput in(0x02, 0x00);
        const uint8_t registers[] = {1, 2, 3, 4, 7};
        for (int r = 0; r < 5; ++r) {
            if (!(set & (1 << r))) continue;
            in.video(0x21, looks[k][r]);
            in.video(0x28, static_cast<uint8_t>(0x80 | registers[r]));
        }
        // Characters of each kind, of random codes and attributes, on the
        // service row and rows of the screen; then a CPDR of 600 000 cycles,
        // after which each slice draws one more row slot: the whole frame in
        // single steps; four times, the flash turning on the way. Before
        // each, the main pointer, where the cursor shows, is put on a
        // character of a row of the screen, on a row that folds onto the
        // service row, or past the last column.
        Lcg random{static_cast<uint32_t>(k + 1)};
        const uint8_t rows[] = {0, 8, static_cast<uint8_t>(9 + k % 20), 31};
        const uint8_t writes[] = {0x01, 0x03, 0x51};
        for (int c = 0; c < 40; ++c) {
            for (const uint8_t r : {0x21, 0x22, 0x23}) in.video(r, random.next());
            in.video(0x26, rows[c % 4]);
            in.video(0x27, static_cast<uint8_t>(c));
            in.video(0x28, writes[c % 3]);
        }
        in.poke(0x8000, {0xED, 0xB9, 0x18, 0xFE});
        const std::pair<uint8_t, uint8_t> cursors[] = {
            {0x08, 5}, {0x04, 4}, {0x0C, 45}, {static_cast<uint8_t>(9 + k % 20), 6}};
        for (int cpdr = 0; cpdr < 4; ++cpdr) {
            in.video(0x26, cursors[cpdr].first);
            in.video(0x27, cursors[cpdr].second);
            in.set(MachineInput::af, 0xFF00);
            in.set(MachineInput::hl, 0xEFFF); // zeros down to the code
            in.set(MachineInput::bc, 0x0000);
            in.set(MachineInput::pc, 0x8000);
            in.steps(40);
        }
        put_input("video_look_" + std::to_string(n), in);
    }

    // Every key of the default map pressed and released, the joysticks
    // pushed each way, with time between for the program to see them.
    {
        MachineInput in(0x02, 0x00, 4000, 0x0000);
        in.stretch(31);
        for (const KeySlot& slot : key_slots) {
            if (slot.default_code == 0) continue;
            in.key(slot.default_code, false);
            in.key(slot.default_code, true);
        }
        in.key(0x1FF, false); // a key of no slot
        for (int pad = 0; pad < 2; ++pad)
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{65535, 65535},
                                       std::pair{32767, 32767}, std::pair{0, 65535}})
                in.joystick(pad, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        in.stretch(31);
        put_input("keys", in);
    }

    // The other RAM sizes and the ROM made writable, a program there.
    for (const uint8_t flags : {0x00, 0x01, 0x08 | 0x02}) {
        MachineInput in(flags, 0x00, 4000, 0x4800);
        // LD HL,0; LD DE,7FF0; LD BC,40; LDIR (up to and past the RAM top),
        // then the same into the ROM, then a loop.
        in.poke(0x4800, {0x21, 0x00, 0x00, 0x11, 0xF0, 0x7F, 0x01, 0x40, 0x00, 0xED, 0xB0,
                         0x11, 0xF0, 0x3F, 0x01, 0x20, 0x00, 0xED, 0xB0, 0x18, 0xFE});
        in.stretch(31, 2);
        in.set(MachineInput::pc, 0x4800);
        in.steps(400);
        put_input("memory_" + std::to_string(flags), in);
    }

    // The sound bit changed by each output instruction, which ends a
    // stretch: OUT (n),A, OUT (C),r for each register, OUTI, OUTD, OTIR and
    // OTDR over bytes that turn it on and off.
    for (const bool single : {true, false}) {
        MachineInput in(0x02, 0x00);
        in.poke(0xC000, {0x09, 0x00, 0x09, 0x00, 0x09, 0x00, 0x09, 0x00});
        in.poke(0x8000, {0x3E, 0x09, 0xD3, 0xAF, 0xAF, 0xD3, 0xAF,             // OUT (n),A
                         0x01, 0xAF, 0x08, 0x11, 0x00, 0x09, 0x21, 0x00, 0x08, // BC, DE, HL
                         0xED, 0x51, 0xED, 0x59, 0xED, 0x41, 0xED, 0x49, 0xED, 0x61, 0xED, 0x69,
                         0xED, 0x79, 0x21, 0x00, 0xC0, 0x06, 0x04, 0xED, 0xA3, 0xED, 0xB3, 0x21,
                         0x07, 0xC0, 0x06, 0x04, 0xED, 0xAB, 0xED, 0xBB, 0x18, 0xC8});
        in.set(MachineInput::pc, 0x8000);
        if (single) {
            in.steps(100);
        } else {
            in.stretch(1, 20);
            in.set(MachineInput::pc, 0x8000);
            in.stretch(31);
        }
        put_input(single ? "sound_steps" : "sound_stretches", in);
    }
    // The sound bit turned on and off by OUT (n),A under DD and under FD (an
    // instruction the stretch runs out of line), and as the step that lets
    // an EI take effect (after a DI, so that each EI waits), in stretches.
    // A loop that turns the sound bit on and off, each OUT after before.
    const auto sound_loop = [](const Seed& before) {
        Seed code = {0x3E, 0x09};
        code.insert(code.end(), before.begin(), before.end());
        append(code, {0xD3, 0xAF, 0x3E, 0x00});
        code.insert(code.end(), before.begin(), before.end());
        append(code, {0xD3, 0xAF, 0x18});
        code.push_back(static_cast<uint8_t>(-static_cast<int>(code.size() + 1)));
        return code;
    };
    for (const Seed& before : {Seed{0xDD}, Seed{0xFD}, Seed{0xF3, 0xFB}}) {
        MachineInput in(0x02, 0x00);
        in.poke(0x8000, sound_loop(before));
        in.stretch(8, 4);
        put_input("sound_" + hex(before.back()), in);
    }
    // The processor halted, then its HALT overwritten: it stays halted on
    // another byte until an interrupt.
    for (const bool single : {true, false}) {
        MachineInput in(0x02, 0x00);
        in.poke(0x8000, {0x76});
        const auto run = [&in, single](int times) { in.steps_or_stretch(single, times, 1, times); };
        run(2);
        in.poke(0x8000, {0x00});
        run(2);
        in.nmi();
        run(2);
        put_input(single ? "halt_overwritten_steps" : "halt_overwritten_stretches", in);
    }
    // The HALT overwritten by a loop that turns the sound bit on and off:
    // the processor runs it with its halt bit still set, in stretches.
    {
        MachineInput in(0x02, 0x00);
        in.poke(0x8000, {0x76});
        in.steps(2);
        in.poke(0x8000, sound_loop({}));
        in.stretch(8, 4);
        put_input("halt_overwritten_sound", in);
    }

    // CPDR runs to its end whatever the budget: from BC 0 with no byte
    // found in 28 KB of zeros, 600 000 cycles a step, past the frame
    // interrupt, the row slots and, the fourth time, the flash.
    for (const bool single : {true, false}) {
        MachineInput in(0x02, IFF_IFF1 | IFF_IFF2 | IFF_IM1);
        in.poke(0x8000, {0xED, 0xB9, 0x18, 0xFC});
        for (int k = 0; k < 4; ++k) {
            in.set(MachineInput::af, 0xFF00);
            in.set(MachineInput::hl, 0xEFFF); // zeros down to the code
            in.set(MachineInput::bc, 0x0000);
            in.set(MachineInput::pc, 0x8000);
            in.steps_or_stretch(single, 1, 1);
        }
        put_input(single ? "cpdr_steps" : "cpdr_stretches", in);
    }
    // A single step that takes more cycles than a slice of 51 has left
    // over: a CPDR that finds its byte second, third or fourth (37 to 79
    // cycles); the next slice is then short enough to run by steps.
    {
        MachineInput in(0x02, 0x00);
        in.poke(0x8000, {0xED, 0xB9});
        for (const uint16_t hl : {0xC001, 0xC002, 0xC003}) {
            in.poke(0xC000, {0x00, 0x55, 0x55, 0x55});
            in.set(MachineInput::af, 0x0000);
            in.set(MachineInput::hl, hl);
            in.set(MachineInput::bc, 0x0010);
            in.set(MachineInput::pc, 0x8000);
            in.steps(1);
            in.stretch(1, 2);
        }
        put_input("cpdr_short", in);
    }

    // Each repeating block instruction as the step that lets an EI take
    // effect, repeating and on its last byte, in a stretch and by steps.
    {
        MachineInput in(0x02, 0x00);
        const uint8_t ops[] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB};
        for (std::size_t k = 0; k < std::size(ops); ++k) {
            const auto at = static_cast<uint16_t>(0x8000 + 8 * k);
            in.poke(at, {0xF3, 0xFB, 0xED, ops[k]});
            const uint16_t last = (ops[k] & 3) >= 2 ? 0x0110 : 0x0001;
            for (const uint16_t bc : {uint16_t{0x1010}, last}) {
                for (const bool single : {false, true}) {
                    in.set(MachineInput::af, 0xFF00);
                    in.set(MachineInput::bc, bc);
                    in.set(MachineInput::de, 0xC300);
                    in.set(MachineInput::hl, 0xC000);
                    in.set(MachineInput::pc, at);
                    in.steps_or_stretch(single, 3, 1);
                }
            }
        }
        put_input("block_after_ei", in);
    }

    // Block copies that go on across pages of the memory map, over their own
    // instruction, and backwards; by stretches and single steps.
    {
        MachineInput in(0x02, 0x00);
        const std::pair<uint16_t, std::array<uint16_t, 3>> copies[] = {
            {0xB0, {0xCFF0, 0xDFE0, 0x0100}}, // HL, DE, BC: across pages
            {0xB0, {0xC000, 0x7FF0, 0x0040}}, // onto the instruction at 0x8000
            {0xB8, {0xC010, 0x8010, 0x0020}}, // backwards onto it
            {0xB8, {0xD005, 0xE003, 0x0030}}, // backwards across pages
        };
        for (const auto& [op, regs] : copies) {
            for (const bool single : {false, true}) {
                in.poke(0x8000, {0xED, static_cast<uint8_t>(op), 0x18, 0xFE});
                in.set(MachineInput::hl, regs[0]);
                in.set(MachineInput::de, regs[1]);
                in.set(MachineInput::bc, regs[2]);
                in.set(MachineInput::pc, 0x8000);
                in.steps_or_stretch(single, 60, 8);
            }
        }
        put_input("block_copies", in);
    }
    // LDIR and LDDR in stretches, their destination near their own
    // instruction, below and above it, and crossing pages: each copy taken
    // at once stops where it would land on the instruction. A short
    // stretch, then a longer one going on from where it stopped, in which
    // the copy may end and start again from a count of 0.
    for (const uint8_t op : {0xB0, 0xB8}) {
        for (const uint16_t count : {0x0020, 0x0100}) {
            for (const auto& offsets :
                 {std::array<int, 4>{-0x30, -0x11, -3, -1}, std::array<int, 4>{1, 3, 0x11, 0x30}}) {
                MachineInput in(0x02, 0x00);
                in.poke(0x8000, {0xED, op, 0x18, 0xFC});
                for (const int offset : offsets) {
                    in.set(MachineInput::hl, op == 0xB0 ? 0xC7F0 : 0xC810);
                    in.set(MachineInput::de, static_cast<uint16_t>(0x8000 + offset));
                    in.set(MachineInput::bc, count);
                    in.set(MachineInput::pc, 0x8000);
                    in.stretch(8);
                    in.stretch(15);
                }
                put_input("block_copies_near_" + hex(op) + "_" + std::to_string(count) +
                              (offsets[0] < 0 ? "_below" : "_above"),
                          in);
            }
        }
    }
    // LDIR and LDDR from a count of 0 (65 536 bytes), in stretches of each
    // length up to past a whole row slot.
    {
        MachineInput in(0x02, 0x00);
        for (const uint8_t op : {0xB0, 0xB8}) {
            in.poke(0x8000, {0xED, op, 0x18, 0xFC});
            for (const int fifties : {1, 8, 31}) {
                in.set(MachineInput::hl, 0xC000);
                in.set(MachineInput::de, 0xD000);
                in.set(MachineInput::bc, 0x0000);
                in.set(MachineInput::pc, 0x8000);
                in.stretch(fifties, fifties < 31 ? 2 : 1);
            }
        }
        put_input("block_copies_whole", in);
    }

    // The cassette traps of the ROM run without a tape, by steps and in a
    // stretch.
    {
        MachineInput in(0x02, 0x00);
        for (const int trap :
             {builtin_tape_read_trap, builtin_tape_write_trap, builtin_tape_sync_trap}) {
            for (const bool single : {true, false}) {
                in.set(MachineInput::pc, static_cast<uint16_t>(trap));
                in.steps_or_stretch(single, 4, 1);
            }
        }
        put_input("traps", in);
    }

    // The SD line clocked bit by bit (no card): each command the card
    // answers, and the bytes of its answer; a block read stopped by CMD12
    // while it reads, a block write's data token and first bytes, a
    // command it does not know.
    {
        const std::pair<const char*, Seed> exchanges[] = {
            {"go_idle", {0x40, 0x00, 0x00, 0x00, 0x00, 0x95, 0xFF, 0xFF}},
            {"send_if_cond",
             {0x48, 0x00, 0x00, 0x01, 0xAA, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
            {"send_csd", Seed{0x49, 0x00, 0x00, 0x00, 0x00, 0x01}},
            {"send_cid", Seed{0x4A, 0x00, 0x00, 0x00, 0x00, 0x01}},
            {"stop", {0x4C, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF}},
            {"read_single", {0x51, 0x00, 0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
            {"read_multiple",
             {0x52, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x4C, 0x00, 0x00, 0x00, 0x00,
              0x01, 0xFF, 0xFF}},
            {"write_block",
             {0x58, 0x00, 0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0x11, 0x22, 0x33}},
            {"app",
             {0x77, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x69, 0x40, 0x00, 0x00, 0x00, 0x01,
              0xFF, 0xFF}},
            {"read_ocr", {0x7A, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
            {"unknown", {0x45, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF}},
        };
        for (const auto& [name, exchange] : exchanges) {
            MachineInput in(0x06, 0x00);
            Seed bytes = exchange;
            if (bytes.size() == 6) bytes.resize(6 + 21, 0xFF); // the CSD and CID registers
            for (const uint8_t b : bytes) {
                for (int bit = 7; bit >= 0; --bit) {
                    const auto data = static_cast<uint8_t>(((b >> bit) & 1) << 7);
                    in.out(0x00F0, data);
                    in.out(0x00F0, static_cast<uint8_t>(data | 0x02));
                }
            }
            in.in(0x00F0);
            put_input(std::string("sd_") + name, in);
        }
    }

    // The processor halted, then its HALT replaced by RST 38 (the frame
    // interrupt's routine then runs from the halted state), interrupts off
    // and on, by stretches; the stack in RAM, and in the ROM, where the
    // routine's return goes where the ROM's bytes say.
    for (const uint8_t iff : {uint8_t{0}, uint8_t{IFF_IFF1 | IFF_IFF2 | IFF_IM1},
                              uint8_t{IFF_IFF1 | IFF_IFF2 | IFF_IM1 | IFF_IM2}}) {
        for (const uint16_t sp : {0xF000, 0x0B00}) {
            MachineInput in(0x02, iff);
            in.set(MachineInput::sp, sp);
            in.poke(0x8000, {0x76});
            in.steps(2);
            in.poke(0x8000, {0xFF});
            in.stretch(31, 3);
            put_input("halt_replaced_" + hex(iff) + "_" + hex(static_cast<uint8_t>(sp >> 8)), in);
        }
    }

    // Each command of the video processor with its two pointers on the
    // rows that fold onto rows 0 and 1, on the last row and column, past
    // the last column, and with the address bits of the column register's
    // top bits and of the row register's bit 5 set.
    {
        const uint8_t commands[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                    0x30, 0x31, 0x34, 0x35, 0x38, 0x39, 0x3C, 0x3D, 0x50, 0x51,
                                    0x58, 0x59, 0x81, 0x82, 0x83, 0x84, 0x87, 0x88, 0x89, 0x8A,
                                    0x8B, 0x8C, 0x8F, 0xB0, 0xD5, 0xD6, 0xD9, 0xDA, 0xE5, 0xE6,
                                    0xE9, 0xEA, 0xF5, 0xF6, 0xF9, 0xFA, 0x44, 0xFF};
        // R4, R5 (the auxiliary pointer), R6, R7 (the main one).
        const std::array<uint8_t, 4> pointers[] = {
            {0x02, 0x05, 0x03, 0x06},
            {0x1F, 39, 0x1F, 39},
            {0x08, 45, 0x08, 45},
            {0x3A, 0xC0 | 20, 0x3F, 0x80 | 39},
            {0x25, 0x40 | 39, 0x27, 0x40 | 38},
        };
        for (std::size_t p = 0; p < std::size(pointers); ++p) {
            MachineInput in(0x02, 0x00);
            Lcg random{static_cast<uint32_t>(100 + p)};
            for (const uint8_t command : commands) {
                for (const uint8_t r : {0x21, 0x22, 0x23}) in.video(r, random.next());
                for (int r = 0; r < 4; ++r)
                    in.video(static_cast<uint8_t>(0x24 + r),
                             pointers[p][static_cast<std::size_t>(r)]);
                in.video(0x28, command);
            }
            in.stretch(31);
            put_input("video_pointers_" + std::to_string(p), in);
        }
    }

    // Every RAM size (and one past the largest, taken as it) with and
    // without the SD controller: each a machine of its own.
    for (uint8_t flags = 0; flags < 8; ++flags) {
        MachineInput in(flags, 0x00, 4000, 0x4800);
        in.poke(0x4800, {0x3C, 0x18, 0xFD});
        in.stretch(3);
        put_input("machines_" + std::to_string(flags), in);
    }
    // EI under a prefix, then EI or DI under it while the first is
    // pending; DI after an EI, unprefixed and under a prefix: by steps and
    // in stretches.
    {
        MachineInput in(0x02, 0x00);
        const Seed codes[] = {{0xDD, 0xFB, 0xDD, 0xFB, 0x00},
                              {0xDD, 0xFB, 0xDD, 0xF3, 0x00},
                              {0xFD, 0xFB, 0xFD, 0xFB, 0x00},
                              {0xFD, 0xFB, 0xFD, 0xF3, 0x00},
                              {0xFB, 0xF3, 0x00},
                              {0xFB, 0xDD, 0xF3, 0x00},
                              {0xFB, 0xFD, 0xF3, 0x00}};
        for (std::size_t k = 0; k < std::size(codes); ++k) {
            const auto at = static_cast<uint16_t>(0x8000 + 8 * k);
            in.poke(at, codes[k]);
            for (const bool single : {true, false}) {
                in.set(MachineInput::pc, at);
                in.steps_or_stretch(single, 4, 1);
            }
        }
        put_input("ei_di_pending", in);
    }
    // Two bytes printed and the line left unfinished: the second finds the
    // file open, the end of the input closes it.
    {
        MachineInput in(0x02, 0x00);
        in.out(0x0011, 0x41);
        in.out(0x0011, 0x42);
        put_input("printer_unfinished", in);
    }
    // A key code of nothing, pressed and released.
    {
        MachineInput in(0x02, 0x00);
        in.key(0, false);
        in.key(0, true);
        in.stretch(1);
        put_input("key_none", in);
    }
    // LDIR and LDDR onto themselves (HL and DE their own address), from a
    // count of 0 and of 16, in a long stretch.
    {
        MachineInput in(0x02, 0x00);
        for (const uint8_t op : {0xB0, 0xB8}) {
            for (const uint16_t count : {0x0000, 0x0010}) {
                in.poke(0x8000, {0xED, op, 0x18, 0xFC});
                in.set(MachineInput::hl, 0x8000);
                in.set(MachineInput::de, 0x8000);
                in.set(MachineInput::bc, count);
                in.set(MachineInput::pc, 0x8000);
                in.stretch(21);
            }
        }
        put_input("block_copies_onto_themselves", in);
    }
    // Inputs cut short: inside the header, and inside a block of memory
    // (after an empty one).
    put(out, "machine", "cut_header", {0x02, 0xA0, 0x0F});
    {
        MachineInput in(0x02, 0x00);
        append(in.bytes, {0, 0x00, 0x80, 0}); // a block of no bytes
        in.poke(0x8000, {0x3C, 0x3C, 0x3C, 0x3C});
        in.bytes.resize(in.bytes.size() - 2);
        put_input("cut_block", in);
    }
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

    // Recordings damaged in the ways the decoder reports, each on the short
    // signal of a tape at 8 000 Hz in 8 bits; at is where byte k begins.
    Seed run;
    append(run, "TAVRIL ");
    for (int k = 0; k < 12; ++k) run.push_back(static_cast<uint8_t>(0x5A + k * 29));
    const std::vector<float> clean = short_signal(run, o);
    const std::vector<double> starts = signal_to_tape(clean, o.sample_rate).byte_seconds;
    const auto at = [&](std::size_t k, double plus = 0) {
        return std::min(clean.size(), static_cast<std::size_t>((starts[k] + plus) * o.sample_rate));
    };
    const auto damaged = [&](const std::string& name, std::size_t from, std::size_t to,
                             const std::function<float(std::size_t)>& sample) {
        std::vector<float> d = clean;
        for (std::size_t n = from; n < to && n < d.size(); ++n) d[n] = sample(n);
        put_wav(name, d, 1, o.sample_rate, WavFormat::pcm8);
    };
    // A dropout of three bytes between two: the bytes after it read in
    // step, the lost ones as zeros.
    damaged("dropout", at(8, -0.0005), at(11, -0.0005), [](std::size_t) { return 0.0f; });
    // A crackle inside a byte: one half far too long, then the rest in step.
    damaged("crackle", at(9, 0.003), at(9, 0.006), [](std::size_t) { return 0.7f; });
    // Noise over a stretch longer than the gap the decoder waits through.
    Lcg noise{99};
    damaged("noise", at(10), clean.size(),
            [&](std::size_t) { return (noise.next() - 128) / 160.0f; });
    // A spike inside halves: a crossing the decoder merges away.
    damaged("spikes", at(9, 0.002), at(9, 0.0023), [](std::size_t) { return -0.9f; });
    // Inverted, shifted and quiet.
    damaged("inverted_shifted", 0, clean.size(),
            [&](std::size_t n) { return 0.3f - 0.05f * clean[n]; });
    // Cut inside a byte, and inside a start bit.
    const auto cut_at = [&](const std::string& name, std::size_t end) {
        put_wav(name, std::vector<float>(clean.begin(), clean.begin() + end), 1, o.sample_rate,
                WavFormat::pcm8);
    };
    cut_at("cut_in_byte", at(12, 0.004));
    cut_at("cut_in_start", at(12, 0.0006));
    // Samples without a single edge.
    put_wav("silence", std::vector<float>(300, 0.0f), 1, o.sample_rate, WavFormat::pcm8);
    // Pieces of the recording with a faint hiss between, and what comes after it.
    const auto pieces = [&](const std::string& name,
                            std::initializer_list<std::pair<std::size_t, std::size_t>> kept) {
        std::vector<float> d;
        Lcg hiss{7};
        for (const auto& [from, to] : kept) {
            for (int k = 0; from == to && k < 400; ++k) d.push_back((hiss.next() - 128) / 4000.0f);
            d.insert(d.end(), clean.begin() + from, clean.begin() + to);
        }
        put_wav(name, d, 1, o.sample_rate, WavFormat::pcm8);
    };
    // A stretch of one byte, then bytes without a leader of their own.
    pieces("no_leader", {{0, at(1)}, {0, 0}, {at(3), clean.size()}});
    // A start bit and nothing after it.
    pieces("lone_start_bit", {{0, at(5, 0.0009)}, {0, 0}});
    // A stretch broken off inside a byte, and a new leader at once.
    pieces("broken_then_leader", {{0, at(9, 0.005)}, {0, clean.size()}});
    // A gap that is no whole number of bytes long: what follows is out of step.
    pieces("gap_out_of_step", {{0, at(8, -0.0005)}, {0, 0}, {at(9, 0.004), clean.size()}});

    // Cut at points through a byte: the last half in each state.
    for (int k = 0; k < 8; ++k) cut_at("cut_" + std::to_string(k), at(2, 0.0004 + 0.0012 * k));

    // Crackles in the given bytes of a tape.
    const auto crackled = [&](const std::string& seed_name, std::span<const uint8_t> tape,
                              const std::function<bool(std::size_t)>& crackle) {
        const std::vector<float> signal = short_signal(tape, o);
        const std::vector<double> t = signal_to_tape(signal, o.sample_rate).byte_seconds;
        std::vector<float> d = signal;
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (!crackle(k)) continue;
            const auto from = static_cast<std::size_t>((t[k] + 0.003) * o.sample_rate);
            for (std::size_t n = from; n < from + 24 && n < d.size(); ++n) d[n] = 0.7f;
        }
        put_wav(seed_name, d, 1, o.sample_rate, WavFormat::pcm8);
    };
    // Crackles in every other byte before a block whose data the recording
    // leaves short, and in every other letter of its name: many problems, and
    // the first one within the block at each place in the list.
    for (const auto& [before_count, inside_count] :
         std::initializer_list<std::pair<int, int>>{{20, 0},
                                                    {5, 0},
                                                    {6, 0},
                                                    {7, 0},
                                                    {0, 4},
                                                    {1, 4},
                                                    {2, 4},
                                                    {3, 4},
                                                    {4, 1},
                                                    {4, 2},
                                                    {4, 3},
                                                    {5, 1},
                                                    {5, 2},
                                                    {6, 1}}) {
        const int before = before_count;
        const int inside = inside_count;
        Seed tape;
        for (int k = 0; k < 2 * before + 1; ++k) tape.push_back(static_cast<uint8_t>(k * 37 + 11));
        const std::size_t block_at = tape.size();
        const std::vector<uint8_t> data(50, 0x44);
        const uint8_t letters[] = {'A', 'B', 'C', 'D', 'E', 'F'};
        Seed b = make_tape_block(k7_type_memory, letters, 0x6000, data);
        b.resize(k7_data_offset + 3);
        tape.insert(tape.end(), b.begin(), b.end());
        const std::size_t name_at = block_at + k7_name_offset;
        crackled("problems_" + std::to_string(before) + "_" + std::to_string(inside), tape,
                 [&](std::size_t k) {
                     if (k < block_at) return k % 2 == 0 && k > 0;
                     return k >= name_at && k < name_at + 2 * static_cast<std::size_t>(inside) &&
                            (k - name_at) % 2 == 0;
                 });
    }

    // Tapes of blocks that the decoded bytes make: a whole name, a block cut
    // short by the header of the next, a header without its data.
    const std::string six = "ABCDEF";
    const auto name_of = [](const std::string& n) {
        return std::span(reinterpret_cast<const uint8_t*>(n.data()), n.size());
    };
    const uint8_t four[] = {1, 2, 3, 4};
    Seed named = make_tape_block(k7_type_memory, name_of(six), 0x5000, four);
    put_wav("block_named", short_signal(named, o), 1, o.sample_rate, WavFormat::pcm8);
    const uint8_t twenty[20] = {9, 8, 7};
    Seed cut = make_tape_block(k7_type_screen, name_of(name), 0x4000, twenty);
    cut.resize(k7_data_offset + 3);
    cut.insert(cut.end(), k7_sync_count, k7_header_sync);
    cut.insert(cut.end(), {' ', 'Z', 0});
    put_wav("block_cut", short_signal(cut, o), 1, o.sample_rate, WavFormat::pcm8);
    // Blocks whose data the recording leaves short of lengths of two to
    // five digits, reported cut.
    for (const auto& [seed_name, lengths] : {std::pair{"cut_blocks_short", std::pair{50, 5000}},
                                             std::pair{"cut_blocks_long", std::pair{500, 50000}}}) {
        Seed tape;
        for (const int length : {lengths.first, lengths.second}) {
            const std::vector<uint8_t> data(static_cast<std::size_t>(length), 0x33);
            Seed b = make_tape_block(k7_type_memory, name_of(name), 0x6000, data);
            b.resize(k7_data_offset + (length > 1000 ? 3 : 11));
            tape.insert(tape.end(), b.begin(), b.end());
        }
        put_wav(seed_name, short_signal(tape, o), 1, o.sample_rate, WavFormat::pcm8);
    }
    Seed header_only = make_tape_block(k7_type_basic, name_of(name), 0x49FC, four);
    header_only.resize(k7_header_size);
    header_only.insert(header_only.end(), {0xD6, 0xD6, 0x00});
    put_wav("header_only", short_signal(header_only, o), 1, o.sample_rate, WavFormat::pcm8);

    // Four headers, the last cut inside its name.
    Seed four_blocks;
    for (const std::string& n : {std::string("ABC"), std::string("ABCDE"), std::string()}) {
        Seed h = make_tape_block(k7_type_basic, name_of(n), 0x49FC, four);
        four_blocks.insert(four_blocks.end(), h.begin(), h.begin() + k7_header_size);
    }
    four_blocks.insert(four_blocks.end(), k7_sync_count, k7_header_sync);
    append(four_blocks, "MW");
    put_wav("four_blocks", short_signal(four_blocks, o), 1, o.sample_rate, WavFormat::pcm8);

    // Formats: 24 bits in three channels, the signal in the first; a rate
    // too low to read; no samples at all; a file that is no recording.
    const std::vector<float> small = short_signal(Seed(bytes.begin(), bytes.begin() + 2), o);
    std::vector<float> three;
    for (const float v : small) three.insert(three.end(), {v, 0.1f * v, -0.2f * v});
    put_wav("three_channels_24", three, 3, o.sample_rate, WavFormat::pcm24);
    TapeSignalOptions high;
    high.sample_rate = 22050;
    put_wav("rate_22050", short_signal(Seed(bytes.begin(), bytes.begin() + 2), high), 1,
            high.sample_rate, WavFormat::pcm8);
    put_wav("rate_too_low", std::vector<float>(small.begin(), small.begin() + 200), 1, 7999,
            WavFormat::pcm16);
    put_wav("no_samples", {}, 1, o.sample_rate, WavFormat::pcm8);
    Seed not_wav;
    append(not_wav, "RIFF");
    append(not_wav, {0x10, 0x00, 0x00, 0x00});
    append(not_wav, "WAVEjunk");
    put(out, "wav", "not_a_recording", not_wav);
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
    user_rom_instruction_seeds(out);
    cartridge_seeds(out);
    text_seeds(out);
    machine_seeds(out);
    wav_seeds(out);
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
    return 0;
}
