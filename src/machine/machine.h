// The emulated VG5000: one object made of the records of its parts, with the
// bus the processor runs on (memory, ports, the trap opcode) and the two
// resets. Everything is reached through a Machine passed by reference, so a
// program or a test may build as many machines as it likes.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/host.h"
#include "devices/keyboard.h"
#include "devices/printer.h"
#include "devices/sdcard.h"
#include "devices/tape.h"
#include "machine/settings.h"
#include "video/ef9345.h"
#include "video/ef9345_render.h"
#include "video/framebuffer.h"
#include "z80/z80.h"

inline constexpr int rom_size = 16384;
inline constexpr int sd_rom_size = 4096;
inline constexpr int ram_size = 49152;
inline constexpr int cartridge_size = 32768;
inline constexpr int page_size = 4096; // granularity of the memory map
inline constexpr int page_count = 16;

inline constexpr int samples_per_buffer = 512;
inline constexpr int sample_rate = 20000;

// Timing, in counted cycles (T-states plus one per instruction). The frame
// interrupt and the flash keep their periods whatever the frequency; the 31
// row slots share a frame of the set frequency at 50 frames a second, and a
// slice is the time of one sound sample.
inline constexpr int frame_interrupt_cycles = 80000;
inline constexpr int flash_cycles = 2000000;
inline constexpr int frames_per_second = 50;
inline constexpr int row_slots_per_frame = 31;
constexpr int row_slot_cycles(int cpu_khz) {
    return cpu_khz * 1000 / (frames_per_second * row_slots_per_frame);
}
constexpr int slice_cycles(int cpu_khz) { return cpu_khz * 1000 / sample_rate; }

// Built-in addresses of the cassette patches (the same for both BASIC versions).
inline constexpr int builtin_tape_read_trap = 0x3B48;
inline constexpr int builtin_tape_write_trap = 0x3AA9;
inline constexpr int builtin_tape_sync_trap = 0x3AF3;
inline constexpr int builtin_save_end_patch = 0x1E00;
inline constexpr int builtin_tape_start_patch = 0x3A81;

struct MachineState {
    // Memory.
    RomChoice rom_in_use = RomChoice::basic11; // which image rom_image() is
    std::array<uint8_t, rom_size> basic10_rom{};
    std::array<uint8_t, rom_size> basic11_rom{};
    std::array<uint8_t, rom_size> user_rom{};
    std::array<uint8_t, sd_rom_size> sd_rom{};
    std::array<uint8_t, ram_size> ram{};
    int ram_top = 0x7FFF;
    int write_floor = 0x4000; // 0 or 0x4000
    std::array<uint8_t, cartridge_size> cartridge_image{};
    bool cartridge_inserted = false; // the image is mapped at 0x8000
    int tape_read_trap = 0;
    int tape_write_trap = 0;
    int tape_sync_trap = 0;
    int save_end_patch = 0;
    int tape_start_patch = 0;
    // The five patch addresses of the user ROM file, 0 where it holds none.
    std::array<int, 5> user_rom_patches{};

    // Ports.
    PortLatch port_latch{};
    int sound_bit = 0;

    // Timing, in counted cycles (T-states plus one per instruction).
    int cycle_debt = 0;
    int sound_acc = 0;
    int irq_cycle = 0;
    int int_period = frame_interrupt_cycles;
    int line_cycle = 0;
    int line_period = 2580;
    int line_number = 0;
    int flash_counter = 0;
    int flash_period = flash_cycles;
    int video_busy = 0;
    int tape_stall = 0;
    int pause_countdown = 0;
    // Set when an instruction changed sound_bit, so that the scheduler's run
    // of the processor stops after it and counts the new level from the next.
    bool stretch_stop = false;

    // The memory map derived from the rules above, one entry per 4 KB page:
    // where reads come from and where writes go (a sink for ignored writes),
    // each as the address of the page's byte less the page's own address, so
    // that an access adds the whole bus address to it.
    std::array<uintptr_t, page_count> read_page{};
    std::array<uintptr_t, page_count> write_page{};
    std::array<uint8_t, page_size> zero_page{};
    std::array<uint8_t, page_size> sink_page{};
};

// What the machine found of its firmware at start-up.
struct FirmwareStatus {
    bool basic10_found = false;
    bool basic11_found = false;
    bool charset_found = false;
    bool sd_rom_found = false;
    bool sd_rom_notice_given = false; // the missing extension ROM has been told once
};

struct Machine;

// How the scheduler runs while a watcher is set (machine/bus_watch.cpp).
struct WatchedRun {
    int (*steps)(Machine& mc, int target); // a slice's steps, the cycles run
    void (*interrupt)(Machine& mc, uint16_t code);
};

struct Machine {
    Settings settings;
    MachineState m;
    Z80State cpu;
    Ef9345State ef;
    Ef9345Renderer display; // the picture drawn from ef: frame buffer and what is known of it
    KeyMap key_map;
    TapeDeck tape;
    SdCard sd;
    PrinterState printer;
    FirmwareStatus firmware;
    Host* host;
    bool paused = false;
    bool skip_frame_present = false;     // the typing engine runs without display
    InstructionTracer* tracer = nullptr; // null while no trace is written
    // null while nothing watches the bus; set with set_bus_watcher
    // (machine/bus_watch.h), which also sets the runs that tell it
    BusWatcher* watcher = nullptr;
    const WatchedRun* watched_run = nullptr;
    // FD ED reports: the line is written once per address, the rest counted.
    std::bitset<65536> unrecognized_reported;
    long unrecognized_repeats = 0;

    explicit Machine(Host& h);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The bus of the processor.
    uint8_t mem_read(uint16_t a) const {
        const uint32_t x = a;
        return *reinterpret_cast<const uint8_t*>(m.read_page[x >> 12] + x);
    }
    void mem_write(uint16_t a, uint8_t v) {
        const uint32_t x = a;
        *reinterpret_cast<uint8_t*>(m.write_page[x >> 12] + x) = v;
    }
    // The same bytes through pointers, good to the end of a's page.
    static constexpr int pointer_page = page_size;
    const uint8_t* read_pointer(uint16_t a) const {
        const uint32_t x = a;
        return reinterpret_cast<const uint8_t*>(m.read_page[x >> 12] + x);
    }
    uint8_t* write_pointer(uint16_t a) {
        const uint32_t x = a;
        return reinterpret_cast<uint8_t*>(m.write_page[x >> 12] + x);
    }
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t v);
    void trap_dispatch(Z80State& s);
    bool stretch_stop() const { return m.stretch_stop; }
    // FD ED at address: "Unrecognized instruction: FD ED at PC=%04X" on
    // standard output the first time for that address; counted afterwards.
    void unrecognized_instruction(uint16_t address);
};

uint8_t* rom_image(Machine& mc);

// Rebuilds the memory map after the ROM, RAM size, SD extension, cartridge or
// write floor changed.
void update_memory_map(Machine& mc);
void set_write_floor(Machine& mc, int floor);
// RAM top from the RAM expansion setting.
void apply_ram_setting(Machine& mc);
// Timing values derived from the processor frequency.
void apply_cpu_frequency(Machine& mc);

// "tavril.rom": the ROM's 16 384 bytes, then five big-endian patch addresses
// (tape read, write and sync traps, the save-end and tape-start patches).
inline constexpr std::size_t user_rom_patch_bytes = 10;
inline constexpr std::size_t user_rom_file_size = rom_size + user_rom_patch_bytes;

// Lays the bytes of a user ROM file over the user ROM (a short file leaves
// the rest as it was) and takes the patch addresses it holds whole; the
// others are 0 (not patched). select_rom patches and maps it.
void set_user_rom(Machine& mc, std::span<const uint8_t> file);
// Puts the ROM of the settings' choice in place, with its cassette patches.
void select_rom(Machine& mc);
void copy_sd_rom_to_ram(Machine& mc);
// The machine's part of the hard reset: processor and video processor reset,
// palette, ROM selected and patched, keyboard released and key map to its
// defaults, RAM cleared, the SD extension's ROM copied, the program reset and
// a cold start at 0. The media (tape, card, cartridge) stay as they are; the
// front-end layer reads its files again around this (see frontend/session.h).
void hard_reset(Machine& mc);
void program_reset(Machine& mc);

// A cartridge image (at most 32 768 bytes are used, the rest reads 0) mapped
// at 0x8000, or none.
void insert_cartridge(Machine& mc, std::span<const uint8_t> image);
void remove_cartridge(Machine& mc);

// Runs whole instructions for about budget counted cycles and fires the
// periodic events (frame interrupt, row slot, frame, flash).
void run_slice(Machine& mc, int budget);
// Runs slices of budget cycles one after another, exactly as that many
// run_slice calls, and puts each one's sound_acc into levels: as many as
// levels holds, but ending after a slice that presented a frame or left a
// tape stall running. Returns the number run (0 only for an empty levels).
int run_slices(Machine& mc, int budget, std::span<int> levels);
// One step of the sound loop, for a front end that stops between samples (the
// headless runner stops after frames and after a count of samples): while a
// tape stall runs (the cassette at its real speed), one sample at the level
// the stall began on; otherwise the slices of one run_slices call, which ends
// after a frame or where a stall begins. The levels go to levels, as many as
// it holds at most; returns their number (0 only for an empty levels). The
// pause is not looked at.
int run_sound_step(Machine& mc, std::span<int> levels);
// One sample of sound from the level accumulated over a slice.
uint8_t make_sample(int sound_acc, int volume, int cpu_khz);
// The work of one timer tick once a sound buffer is free: 512 samples, by
// run_sound_step (silence while paused).
void fill_sound_buffer(Machine& mc, std::span<uint8_t, samples_per_buffer> out);

// Presents the frame to the host: with its pixels all drawn when the host
// shows pictures (see Host::shows_pictures), as Host::frame_ready.
void present_frame(Machine& mc);
// The frame buffer with every row slot's cells drawn: what anyone who reads
// its pixels outside present_frame reads.
const FrameBuffer& machine_frame(Machine& mc);
// Draws the 25 text row slots now and presents the frame (after a change made
// outside the running machine: a snapshot restored, a debugger edit).
void refresh_screen(Machine& mc);
// Raises the non-maskable interrupt (the DELTA key).
void raise_nmi(Machine& mc);
// A PC key event routed through the key map (DELTA raises the NMI).
void pc_key_event(Machine& mc, int32_t key, bool released);

// The machine as the typing engine drives it.
struct KeySimTarget {
    Machine& mc;
    Z80State& cpu() { return mc.cpu; }
    uint8_t mem_read(uint16_t a) const { return mc.mem_read(a); }
    void mem_write(uint16_t a, uint8_t v) { mc.mem_write(a, v); }
    void run_slice(int budget) { ::run_slice(mc, budget); }
    void present_frame() { ::present_frame(mc); }
    void set_skip_frame_present(bool skip) { mc.skip_frame_present = skip; }
};
