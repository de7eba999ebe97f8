#include "machine/machine.h"

#include "core/text_id.h"
#include "machine/slice_steps.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

Machine::Machine(Host& h) : host(&h) {
    // The memory map points into this object, which therefore never moves.
    apply_ram_setting(*this); // builds the memory map too
    apply_cpu_frequency(*this);
}

uint8_t* rom_image(Machine& mc) {
    switch (mc.m.rom_in_use) {
    case RomChoice::basic10: return mc.m.basic10_rom.data();
    case RomChoice::user_rom: return mc.m.user_rom.data();
    default: return mc.m.basic11_rom.data();
    }
}

void update_memory_map(Machine& mc) {
    MachineState& m = mc.m;
    uint8_t* rom = rom_image(mc);
    const bool cartridge = m.cartridge_inserted;
    const bool sd = mc.settings.sd_controller != 0;
    for (int page = 0; page < page_count; ++page) {
        const int base = page * page_size;
        const uint8_t* read;
        uint8_t* write;
        if (base < 0x4000) {
            read = rom + base;
            write = base + page_size <= m.write_floor ? m.sink_page.data() : rom + base;
        } else {
            uint8_t* ram = m.ram.data() + (base - 0x4000);
            if (cartridge && base >= 0x8000) {
                read = m.cartridge_image.data() + (base - 0x8000);
                write = m.sink_page.data();
            } else if (sd && base == 0xE000) {
                read = m.sd_rom.data();
                write = m.sink_page.data();
            } else if (sd || base <= m.ram_top) {
                read = ram;
                write = base < m.write_floor ? m.sink_page.data() : ram;
            } else {
                read = m.zero_page.data();
                write = m.sink_page.data();
            }
        }
        m.read_page[page] = reinterpret_cast<uintptr_t>(read) - static_cast<uintptr_t>(base);
        m.write_page[page] = reinterpret_cast<uintptr_t>(write) - static_cast<uintptr_t>(base);
    }
}

void set_write_floor(Machine& mc, int floor) {
    mc.m.write_floor = floor <= 0 ? 0 : 0x4000;
    update_memory_map(mc);
}

void apply_ram_setting(Machine& mc) {
    mc.settings.ram_expansion =
        std::clamp(mc.settings.ram_expansion, RamExpansion::none, RamExpansion::plus_32k);
    mc.m.ram_top = to_int(mc.settings.ram_expansion) * 0x4000 + 0x7FFF;
    mc.m.write_floor = 0x4000;
    update_memory_map(mc);
}

void apply_cpu_frequency(Machine& mc) {
    mc.settings.cpu_khz = std::clamp(mc.settings.cpu_khz, cpu_khz_min, cpu_khz_max);
    mc.m.line_period = row_slot_cycles(mc.settings.cpu_khz);
}

uint8_t Machine::port_in(uint16_t port) {
    const uint8_t p = static_cast<uint8_t>(port);
    switch (p) {
    case 0x00: return m.port_latch[0x08];
    case 0x01: return m.port_latch[0x07];
    case 0x07:
    case 0x08:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x87: return m.port_latch[p];
    case 0xCF: return ef_read(ef, m.port_latch[0x8F], m.video_busy);
    case 0xF0: return sd_port_read(sd, m.port_latch[0xF0]);
    default: return 0;
    }
}

void Machine::port_out(uint16_t port, uint8_t v) {
    const uint8_t p = static_cast<uint8_t>(port);
    m.port_latch[p] = v;
    switch (p) {
    case 0x11:
        // Lost printer output is told once (a warning, posted: this runs
        // inside the output instruction).
        if (!host->print_byte(v) && !printer.loss_reported) {
            printer.loss_reported = true;
            host->post_warning(TextId::printer_file_not_writable);
        }
        break;
    case 0xAF: {
        const int bit = (v & 0x09) != 0;
        m.stretch_stop = m.stretch_stop || bit != m.sound_bit;
        m.sound_bit = bit;
        break;
    }
    case 0xCF: ef_write(ef, m.port_latch[0x8F], v, m.video_busy); break;
    case 0xF0: sd_port_write(sd, v); break;
    default: break;
    }
}

void Machine::unrecognized_instruction(uint16_t address) {
    if (unrecognized_reported[address]) {
        ++unrecognized_repeats;
        return;
    }
    unrecognized_reported[address] = true;
    std::printf("Unrecognized instruction: FD %02X at PC=%04X\n", 0xED,
                static_cast<unsigned>(address));
}

void Machine::trap_dispatch(Z80State& s) {
    tape_trap_dispatch(tape, settings, s, m.tape_write_trap, m.tape_sync_trap, m.tape_read_trap,
                       m.tape_stall, *host);
}

namespace {

void write_patch(uint8_t* rom, int address, std::initializer_list<uint8_t> bytes) {
    if (address <= 0 || address + static_cast<int>(bytes.size()) > rom_size) return;
    int a = address;
    for (uint8_t b : bytes) rom[a++] = b;
}

} // namespace

void select_rom(Machine& mc) {
    MachineState& m = mc.m;
    const RomChoice choice =
        std::clamp(mc.settings.rom_choice, RomChoice::basic10, RomChoice::user_rom);
    m.rom_in_use = choice;
    if (choice != RomChoice::user_rom) {
        m.tape_read_trap = builtin_tape_read_trap;
        m.tape_write_trap = builtin_tape_write_trap;
        m.tape_sync_trap = builtin_tape_sync_trap;
        m.save_end_patch = builtin_save_end_patch;
        m.tape_start_patch = builtin_tape_start_patch;
    } else {
        m.tape_read_trap = m.user_rom_patches[0];
        m.tape_write_trap = m.user_rom_patches[1];
        m.tape_sync_trap = m.user_rom_patches[2];
        m.save_end_patch = m.user_rom_patches[3];
        m.tape_start_patch = m.user_rom_patches[4];
        // A trap on an address where a handler resumes the ROM would run
        // again at once, for nothing: such an address is not patched.
        for (int* trap : {&m.tape_read_trap, &m.tape_write_trap, &m.tape_sync_trap})
            if (*trap == tape_sync_resume || *trap == tape_read_resume ||
                *trap == tape_write_resume)
                *trap = 0;
    }
    uint8_t* rom = rom_image(mc);
    write_patch(rom, m.tape_write_trap, {0xED, 0xFE});
    write_patch(rom, m.tape_sync_trap, {0xED, 0xFE});
    write_patch(rom, m.tape_read_trap, {0xED, 0xFE});
    write_patch(rom, m.save_end_patch, {0xAF, 0x1F});
    write_patch(rom, m.tape_start_patch, {0xC9});
    update_memory_map(mc);
}

void set_user_rom(Machine& mc, std::span<const uint8_t> file) {
    MachineState& m = mc.m;
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), rom_size), m.user_rom.begin());
    for (std::size_t k = 0; k < m.user_rom_patches.size(); ++k) {
        const std::size_t at = rom_size + 2 * k;
        m.user_rom_patches[k] = file.size() < at + 2 ? 0 : (file[at] << 8) | file[at + 1];
    }
}

void copy_sd_rom_to_ram(Machine& mc) {
    std::copy(mc.m.sd_rom.begin(), mc.m.sd_rom.end(), mc.m.ram.begin() + (0xE000 - 0x4000));
}

void insert_cartridge(Machine& mc, std::span<const uint8_t> image) {
    MachineState& m = mc.m;
    m.cartridge_image.fill(0);
    // At most 32 768 bytes; a longer image is cut.
    std::copy_n(image.begin(), std::min<std::size_t>(image.size(), cartridge_size),
                m.cartridge_image.begin());
    m.cartridge_inserted = true;
    update_memory_map(mc);
}

void remove_cartridge(Machine& mc) {
    mc.m.cartridge_image.fill(0);
    mc.m.cartridge_inserted = false;
    update_memory_map(mc);
}

void program_reset(Machine& mc) {
    MachineState& m = mc.m;
    m.irq_cycle = m.line_cycle = m.flash_counter = m.line_number = 0;
    m.sound_bit = 0;
    mc.cpu.pc = 0x0033;
    keyboard_release_all(m.port_latch);
}

void hard_reset(Machine& mc) {
    MachineState& m = mc.m;
    z80_reset(mc.cpu);
    ef_draw_pending(mc.ef, mc.display); // under the palette they were worked out for
    ef_reset(mc.ef);
    ef_reset_renderer(mc.display);
    m.video_busy = 0;
    m.int_period = frame_interrupt_cycles;
    m.flash_period = flash_cycles;
    apply_cpu_frequency(mc);
    build_palette(mc.ef);
    select_rom(mc);
    key_map_reset(m.port_latch, mc.key_map);
    m.ram.fill(0);
    if (mc.settings.sd_controller) copy_sd_rom_to_ram(mc);
    program_reset(mc);
    mc.cpu.pc = 0x0000;
}

void present_frame(Machine& mc) {
    if (mc.skip_frame_present) return;
    if (mc.host->shows_pictures()) ef_draw_pending(mc.ef, mc.display);
    mc.host->frame_ready(mc.display.frame);
}

const FrameBuffer& machine_frame(Machine& mc) {
    ef_draw_pending(mc.ef, mc.display);
    return mc.display.frame;
}

void refresh_screen(Machine& mc) {
    for (int slot = 0; slot <= 24; ++slot)
        render_row_slot(mc.ef, mc.display, slot, mc.m.video_busy, EfDrawing::when_asked);
    present_frame(mc);
}

void raise_nmi(Machine& mc) {
    if (mc.watcher)
        mc.watched_run->interrupt(mc, Z80_NMI);
    else
        z80_interrupt(mc.cpu, mc, Z80_NMI);
}

void pc_key_event(Machine& mc, int32_t key, bool released) {
    if (::pc_key_event(mc.m.port_latch, mc.key_map, key, released) == KeyEffect::raise_nmi)
        raise_nmi(mc);
}

namespace {

// Slices of at most this many cycles (the typing engine runs slices of one)
// run instruction by instruction: a stretch costs more to set up than a few
// single steps, and both ways give the same machine.
constexpr int short_slice = 16;

// The most slices one stretch of the processor spans: enough that a row
// slot, which comes every thirteen slices at 4 MHz, ends nearly every one.
constexpr int slices_per_stretch = 64;
// Slices shorter than this run one stretch each: a step could then count
// more than a whole slice.
constexpr int shortest_spanned_slice = 128;

// The slices of a run of the processor, in counted cycles from the start of
// the first. A stretch goes on past the end of a slice at which nothing
// happens (no frame interrupt, row slot or flash is due, no tape stall runs,
// and levels has room for the next slice's level): such a quiet end is the
// slice's whole work, which is its sound level and the video busy time,
// taken from the stretch's log of slice ends before each port access and
// after the stretch.
struct SliceRun {
    explicit SliceRun(Machine& machine) : mc(machine) {}
    Machine& mc;
    int budget = 0;
    int start = 0;  // where the slice in progress began
    int end = 0;    // where its target is reached
    int sound = 0;  // its level before the stretch in progress
    int origin = 0; // where the stretch in progress began
    int bit = 0;    // the sound level over that stretch
    int ended = 0;  // quiet slices ended, their levels in levels
    std::span<int> levels;
    std::array<int32_t, slices_per_stretch + 1> ends; // written before read
    Z80SliceLog log;
    int taken = 0; // ends of the log already taken

    // Takes the quiet ends noted in the log up to its entry upto.
    SLICE_INLINE void take(int upto) {
        for (; taken < upto; ++taken) {
            const int at = origin + ends[static_cast<std::size_t>(taken)];
            levels[static_cast<std::size_t>(ended++)] =
                sound + bit * (at - std::max(start, origin));
            if (mc.m.video_busy > 0) mc.m.video_busy -= at - start;
            start = at;
            end += budget;
            sound = 0;
        }
    }
};

// The machine's bus for a stretch that may cross quiet slice ends.
struct SliceBus {
    SliceRun& run;
    static constexpr int pointer_page = Machine::pointer_page;
    SLICE_INLINE uint8_t mem_read(uint16_t a) const { return run.mc.mem_read(a); }
    SLICE_INLINE void mem_write(uint16_t a, uint8_t v) { run.mc.mem_write(a, v); }
    SLICE_INLINE const uint8_t* read_pointer(uint16_t a) const { return run.mc.read_pointer(a); }
    SLICE_INLINE uint8_t* write_pointer(uint16_t a) { return run.mc.write_pointer(a); }
    // A port sees the slice that the access falls in.
    SLICE_INLINE uint8_t port_in(uint16_t port) {
        run.take(run.log.count);
        return run.mc.port_in(port);
    }
    SLICE_INLINE void port_out(uint16_t port, uint8_t v) {
        run.take(run.log.count);
        run.mc.port_out(port, v);
    }
    void trap_dispatch(Z80State& s) { run.mc.trap_dispatch(s); }
    void unrecognized_instruction(uint16_t address) { run.mc.unrecognized_instruction(address); }
    SLICE_INLINE bool stretch_stop() const { return run.mc.stretch_stop(); }
    SLICE_INLINE Z80SliceLog& slice_log() { return run.log; }
    // A tape stall that has begun ends the stretch with its slice.
    SLICE_INLINE bool end_with_slice() const { return run.mc.m.tape_stall > 0; }
};

// True when each further step only re-executes a HALT, for 2 cycles, and
// changes nothing else: the steps up to a slice's end are then taken at once.
SLICE_INLINE bool halted_on_halt(const Machine& mc) {
    return (mc.cpu.iff & IFF_HALTED) && mc.mem_read(mc.cpu.pc) == 0x76;
}
// The cycles of the HALT steps that reach at least remaining.
constexpr int halt_cycles(int remaining) { return 2 * ((remaining + 1) / 2); }

// One slice, and before it the quiet slices its stretches crossed, whose
// levels go to levels (at most all but its last). Returns their number; the
// last slice's level is m.sound_acc. presented tells whether it presented a
// frame.
SLICE_INLINE int slice(Machine& mc, int budget, std::span<int> levels, bool& presented) {
    MachineState& m = mc.m;
    Z80State& cpu = mc.cpu;
    m.sound_acc = 0;
    int target;
    if (m.cycle_debt < budget) {
        target = budget - m.cycle_debt;
    } else if (budget > 0) {
        target = budget;
    } else {
        target = 0;
        m.cycle_debt = -budget;
    }
    int executed = 0; // in the last slice
    int total = 0;    // in every slice
    int ended = 0;
    if (target > 0) {
        if (mc.watcher) {
            executed = total = mc.watched_run->steps(mc, target);
        } else if (mc.tracer || target <= short_slice) {
            executed = total = machine_detail::single_steps(mc, mc, target);
        } else if (halted_on_halt(mc)) {
            executed = total = halt_cycles(target);
            m.sound_acc = m.sound_bit * executed;
            m.cycle_debt = executed - target;
            cpu.r = static_cast<uint8_t>((cpu.r & 0xF8) | (executed & 7));
        } else {
            // In stretches to the end of the slice: each stops early only
            // when the sound level changes or the processor halts.
            SliceRun run(mc);
            run.budget = budget;
            run.end = target;
            run.levels = levels;
            // The last slice the stretches may reach: the one before the first
            // whose target lies past the next event's due time (the slice
            // ending at an event runs last, and an end before that target is
            // no later than the event's due time), and one whose level levels
            // can hold.
            int last = 0;
            if (budget >= shortest_spanned_slice) {
                const int due = std::min({m.int_period - m.irq_cycle, m.line_period - m.line_cycle,
                                          m.flash_period - m.flash_counter});
                const int before_due = due >= target ? (due - target) / budget : 0;
                last = std::min(
                    {before_due, static_cast<int>(levels.size()) - 1, slices_per_stretch - 1});
                last = std::max(last, 0);
            }
            const int finish = target + last * budget;
            int at = 0;
            do {
                if (halted_on_halt(mc)) {
                    const int halted = halt_cycles(run.end - at);
                    at += halted;
                    run.sound += m.sound_bit * halted;
                    cpu.r = static_cast<uint8_t>((cpu.r & 0xF8) | ((at - run.start) & 7));
                    break;
                }
                // A tape stall, once begun, ends the run with its slice.
                const int stop_at = m.tape_stall > 0 ? run.end : finish;
                run.bit = m.sound_bit;
                run.origin = at;
                run.log = {run.ends.data(), 0, run.end - at, budget};
                run.taken = 0;
                m.stretch_stop = false;
                SliceBus bus{run};
                const int c = z80_run_counted(cpu, bus, stop_at - at, at - run.start);
                // A slice that ended where the stretch stopped, at its last
                // slice or in a tape stall, is the one this call ends.
                const int noted = run.log.count;
                const bool own_end = noted > 0 &&
                                     run.ends[static_cast<std::size_t>(noted - 1)] == c &&
                                     (at + c >= finish || m.tape_stall > 0);
                run.take(noted - (own_end ? 1 : 0));
                run.sound += run.bit * (at + c - std::max(run.start, at));
                at += c;
            } while (at < run.end);
            m.sound_acc = run.sound;
            m.cycle_debt = at - run.end;
            executed = at - run.start;
            total = at;
            ended = run.ended;
        }
    }
    // No event was due at the quiet ends: each counter takes them at once.
    const int quiet = total - executed;
    m.irq_cycle += quiet;
    m.line_cycle += quiet;
    m.flash_counter += quiet;
    if (m.video_busy > 0) m.video_busy -= executed;
    m.irq_cycle += executed;
    if (m.irq_cycle > m.int_period) {
        m.irq_cycle -= m.int_period;
        if (mc.watcher)
            mc.watched_run->interrupt(mc, 0xFF);
        else
            z80_interrupt(cpu, mc, 0xFF);
    }
    presented = false;
    m.line_cycle += executed;
    if (m.line_cycle > m.line_period) {
        m.line_cycle -= m.line_period;
        render_row_slot(mc.ef, mc.display, m.line_number, m.video_busy, EfDrawing::when_asked);
        if (++m.line_number > 30) {
            m.line_number = 0;
            present_frame(mc);
            presented = true;
        }
    }
    m.flash_counter += executed;
    if (m.flash_counter > m.flash_period) {
        m.flash_counter -= m.flash_period;
        toggle_flash(mc.ef);
    }
    return ended;
}

} // namespace

void run_slice(Machine& mc, int budget) {
    bool presented;
    slice(mc, budget, {}, presented);
}

int run_slices(Machine& mc, int budget, std::span<int> levels) {
    int n = 0;
    while (n < static_cast<int>(levels.size())) {
        bool presented;
        n += slice(mc, budget, levels.subspan(static_cast<std::size_t>(n)), presented);
        levels[static_cast<std::size_t>(n++)] = mc.m.sound_acc;
        if (presented || mc.m.tape_stall > 0) break;
    }
    return n;
}

uint8_t make_sample(int sound_acc, int volume, int cpu_khz) {
    const int divisor = cpu_khz / 400 > 0 ? cpu_khz / 400 : 1;
    const int level = sound_acc * volume / divisor;
    const int value = (level + 128) / 2 - 128;
    return static_cast<uint8_t>(value);
}

int run_sound_step(Machine& mc, std::span<int> levels) {
    if (levels.empty()) return 0;
    MachineState& m = mc.m;
    const int period = slice_cycles(mc.settings.cpu_khz);
    if (m.tape_stall > 0) {
        m.tape_stall -= period;
        levels[0] = m.sound_acc;
        return 1;
    }
    return run_slices(mc, period, levels);
}

void fill_sound_buffer(Machine& mc, std::span<uint8_t, samples_per_buffer> out) {
    MachineState& m = mc.m;
    if (mc.paused) {
        std::fill(out.begin(), out.end(), uint8_t{0x80});
        if (--m.pause_countdown < 0) {
            present_frame(mc);
            m.pause_countdown = 10;
        }
        return;
    }
    std::array<int, samples_per_buffer> levels;
    std::size_t k = 0;
    while (k < out.size()) {
        const int n = run_sound_step(mc, std::span<int>(levels).first(out.size() - k));
        for (int j = 0; j < n; ++j)
            out[k++] = make_sample(levels[static_cast<std::size_t>(j)], mc.settings.volume,
                                   mc.settings.cpu_khz);
    }
}
