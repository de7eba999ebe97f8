// Soak run: the machine for 10^10 emulated cycles (a BASIC program that keeps
// building and printing strings, tapes mounted, read whole through the
// cassette traps, recorded on and written back, an SD card read and written
// over port 0xF0, snapshots saved and restored), with the resident memory
// sampled every 10^8 cycles. The resident memory of the last tenth must not
// exceed that of the first tenth by 1 MB or more.
//
// Usage: soak [CYCLES] [--rom-dir DIR]   (CYCLES default 1e10)
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "core/host.h"
#include "frontend/boot.h"
#include "frontend/session.h"
#include "frontend/snapshot_files.h"
#include "frontend/tape_files.h"
#include "frontend/typing.h"
#include "machine/machine.h"
#include "machine/snapshot.h"

namespace fs = std::filesystem;

namespace {

struct SoakHost : FrontEnd {
    long warnings = 0;
    void post_warning(TextId) override { ++warnings; }
};

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0;
    long pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return pages_resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Without BASIC: a loop of memory, video and sound port traffic in RAM.
void load_busy_loop(Machine& mc) {
    const std::vector<uint8_t> code = {
        0x21, 0x00, 0x60, // LD HL,6000
        0x11, 0x00, 0x61, // LD DE,6100
        0x01, 0x00, 0x01, // LD BC,0100
        0xED, 0xB0,       // LDIR
        0x3E, 0x28,       // LD A,28
        0xD3, 0x8F,       // OUT (8F),A
        0xDB, 0xCF,       // IN A,(CF)
        0xD3, 0xAF,       // OUT (AF),A
        0xFB,             // EI
        0x18, 0xEB,       // JR to the start
    };
    for (std::size_t k = 0; k < code.size(); ++k)
        mc.mem_write(static_cast<uint16_t>(0x5000 + k), code[k]);
    mc.cpu.pc = 0x5000;
}

// The disk system's side of port 0xF0, through the machine's port.
uint8_t spi_byte(Machine& mc, uint8_t v) {
    uint8_t in = 0;
    for (int i = 7; i >= 0; --i) {
        const uint8_t d = ((v >> i) & 1) ? 0x80 : 0x00;
        mc.port_out(0xF0, d);
        in = static_cast<uint8_t>((in << 1) | (mc.port_in(0xF0) & 1));
        mc.port_out(0xF0, d | 0x02);
        mc.port_out(0xF0, d);
    }
    return in;
}

void sd_command(Machine& mc, uint8_t index, uint32_t address) {
    spi_byte(mc, index);
    for (int k = 3; k >= 0; --k) spi_byte(mc, static_cast<uint8_t>(address >> (8 * k)));
    spi_byte(mc, 0x95);
}

// One block read and one block write at a sector chosen by n.
void sd_traffic(Machine& mc, uint32_t n) {
    const uint32_t address = sd_header_size + (n % 2000) * 512;
    sd_command(mc, 0x51, address);
    for (int k = 0; k < 520; ++k) spi_byte(mc, 0xFF);
    sd_command(mc, 0x58, address);
    spi_byte(mc, 0xFF);
    spi_byte(mc, 0xFF);
    spi_byte(mc, 0xFE);
    for (int k = 0; k < 512; ++k) spi_byte(mc, static_cast<uint8_t>(k + n));
    spi_byte(mc, 0x00);
    spi_byte(mc, 0x00);
}

// A tape mounted again from its file, read whole through the read trap,
// 1 KB recorded at its end through the write trap, and written back.
void tape_traffic(Machine& mc, SoakHost& host, uint32_t n) {
    mount_tape(mc.tape, mc.settings, host, false);
    Z80State cpu;
    int stall = 0;
    const auto dispatch = [&](int trap) {
        cpu.pc = static_cast<uint16_t>(trap + 2);
        tape_trap_dispatch(mc.tape, mc.settings, cpu, builtin_tape_write_trap,
                           builtin_tape_sync_trap, builtin_tape_read_trap, stall, host);
    };
    dispatch(builtin_tape_sync_trap);
    while (mc.tape.position < mc.tape.length) dispatch(builtin_tape_read_trap);
    // Keep the tape between 64 and 128 KB: rewound and cut when it grew.
    if (mc.tape.length > 128 * 1024) mc.tape.length = 64 * 1024;
    for (int k = 0; k < 1024; ++k) {
        cpu.af = static_cast<uint16_t>(((k + n) & 0xFF) << 8);
        dispatch(builtin_tape_write_trap);
    }
    flush_tape(mc.tape, mc.settings);
}

} // namespace

int main(int argc, char** argv) {
    double cycles_goal = 1e10;
    fs::path rom_dir = TAVRIL_SOAK_ROMS;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--rom-dir" && k + 1 < argc)
            rom_dir = argv[++k];
        else
            cycles_goal = std::atof(argv[k]);
    }
    const fs::path dir = fs::temp_directory_path() / ("tavril_soak_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> tape(64 * 1024);
    for (std::size_t k = 0; k < tape.size(); ++k) tape[k] = static_cast<uint8_t>(k * 13);
    write_bytes(dir / "soak.k7", tape);
    write_bytes(dir / "soak.sd", std::vector<uint8_t>(1024 * 1024, 0xE5));

    SoakHost host;
    auto session = std::make_unique<Session>(host, dir);
    Machine& mc = session->mc;
    mc.settings.tape_path = (dir / "soak.k7").string();
    mc.settings.tape_write_protected = false;
    mc.settings.tape_sound = false;
    mc.settings.sd_controller = true;
    mc.settings.sd_path = (dir / "soak.sd").string();
    apply_ram_setting(mc);
    install_firmware(mc, {rom_dir});
    hard_reset(*session);
    const bool basic = mc.firmware.basic11_found && wait_for_keyboard_scan(mc) &&
                       // Once RUN is typed the program never asks for a key again: typing
                       // stops after a few ticks without progress.
                       type_text(mc,
                                 "5 CLEAR 2000\n10 A$=A$+STR$(RND(1)):IF LEN(A$)>200 THEN A$=\"\"\n"
                                 "20 PRINT LEFT$(A$,30):GOTO 10\nRUN\n",
                                 3) != Typed::nothing;
    if (!basic) load_busy_loop(mc);
    std::printf("soak: %s, %.3g cycles, samples every 1e8 cycles\n",
                basic ? "BASIC program running" : "no BASIC ROM: a busy loop in RAM", cycles_goal);

    const auto start = std::chrono::steady_clock::now();
    std::array<uint8_t, samples_per_buffer> sound{};
    const double cycles_per_buffer = samples_per_buffer * slice_cycles(mc.settings.cpu_khz);
    std::vector<long> samples;
    double cycles = 0;
    double next_sample = 0;
    uint32_t n = 0;
    const fs::path snap = dir / "soak.mrx";
    while (cycles < cycles_goal) {
        fill_sound_buffer(mc, sound);
        cycles += cycles_per_buffer;
        ++n;
        if (n % 8 == 0) sd_traffic(mc, n);
        if (n % 500 == 0) tape_traffic(mc, host, n);
        if (n % 5000 == 0) {
            // A snapshot round trip leaves the program running where it was.
            if (snapshot_write(*session, snap.string())) snapshot_read(*session, snap.string());
            mc.settings.tape_write_protected = false; // restored tapes come back protected
        }
        if (cycles >= next_sample) {
            samples.push_back(resident_kb());
            next_sample += 1e8;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(dir);

    const std::size_t tenth = std::max<std::size_t>(samples.size() / 10, 1);
    const auto average = [](auto first, auto last) {
        return std::accumulate(first, last, 0.0) / static_cast<double>(last - first);
    };
    const double first = average(samples.begin(), samples.begin() + static_cast<long>(tenth));
    const double last = average(samples.end() - static_cast<long>(tenth), samples.end());
    long peak = 0;
    for (long s : samples) peak = std::max(peak, s);
    std::printf("soak: %.3g cycles in %.1f s (%.0f MHz), %zu samples, %ld warnings\n", cycles,
                seconds, cycles / seconds / 1e6, samples.size(), host.warnings);
    std::printf("soak: resident memory first tenth %.0f KB, last tenth %.0f KB, growth %.0f KB, "
                "peak %ld KB\n",
                first, last, last - first, peak);
    std::printf("soak: resident memory at each tenth (KB):");
    for (std::size_t k = 0; k < samples.size(); k += tenth) std::printf(" %ld", samples[k]);
    std::printf(" %ld\n", samples.back());
    const bool flat = last - first < 1024.0;
    std::printf("soak: %s\n", flat ? "flat" : "GROWS");
    return flat ? 0 : 1;
}
