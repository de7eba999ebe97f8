// The scheduler's two ways of running the processor give the same machine:
// instruction by instruction (while a tracer is set, as for the debugger's
// trace file) and in stretches to the end of each slice. Two machines run
// the same work side by side, one along each path, and their whole state
// (processor, video processor, memory, counters, frame buffer) is compared at
// every frame, and every sound buffer sample by sample.
//
// The short versions run with the other tests; the DISABLED_Long ones run
// for minutes of emulated time under the ctest label "long".
#include "common/machine_fixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "frontend/keysim.h"

namespace {

using namespace machine_test;

using Buffer = std::array<uint8_t, samples_per_buffer>;

// FNV-1a taken eight bytes at a time, the tail byte by byte.
struct Hash {
    uint64_t h = 14695981039346656037ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        std::size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            uint64_t w;
            std::memcpy(&w, b + k, 8);
            h = (h ^ w) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
    }
    template <class T> void value(const T& v) { bytes(&v, sizeof v); }
    template <class A> void array(const A& a) { bytes(a.data(), sizeof a[0] * a.size()); }
};

// The machine's state in four parts, so that a difference says where it is.
// The processor's run bookkeeping (cycles_left, cycles_saved) is left out:
// it belongs to the call in progress, not to the machine.
struct StateDigest {
    uint64_t cpu = 0;
    uint64_t machine = 0;
    uint64_t video = 0;
    uint64_t frame = 0;
    bool operator==(const StateDigest&) const = default;
};

StateDigest digest(const Machine& mc) {
    StateDigest d;
    Hash cpu;
    uint8_t regs[z80_register_block_size];
    z80_save_registers(mc.cpu, regs);
    cpu.bytes(regs, sizeof regs);
    d.cpu = cpu.h;

    const MachineState& m = mc.m;
    Hash machine;
    for (int v : {m.cycle_debt, m.sound_acc, m.irq_cycle, m.int_period, m.line_cycle, m.line_period,
                  m.line_number, m.flash_counter, m.flash_period, m.video_busy, m.tape_stall,
                  m.sound_bit, m.ram_top, m.write_floor})
        machine.value(v);
    machine.array(m.port_latch);
    machine.array(m.ram);
    machine.array(m.basic10_rom); // writable below the write floor
    machine.array(m.basic11_rom);
    d.machine = machine.h;

    const Ef9345State& ef = mc.ef;
    Hash video;
    video.array(ef.R);
    for (uint8_t v : {ef.TGS, ef.MAT, ef.PAT, ef.DOR, ef.ROR, ef.status, ef.latched_background})
        video.value(v);
    for (bool v : {ef.alarm, ef.mp_last_column, ef.ap_last_column, ef.display_period,
                   ef.serial_conceal, ef.serial_underline, mc.display.plain_colours})
        video.value(v);
    video.array(ef.vram);
    video.value(ef.display_mode);
    video.value(ef.dot_width);
    video.value(ef.page_base);
    video.value(ef.flash_phase);
    video.array(ef.margin_line);
    video.array(ef.double_size);
    video.array(ef.palette);
    d.video = video.h;

    Hash frame;
    frame.array(mc.display.frame.pixels);
    frame.value(mc.display.frame.dot_width);
    d.frame = frame.h;
    return d;
}

// Records the machine's digest each time a frame is presented.
struct DigestHost : RecordingHost {
    const Machine* machine = nullptr;
    std::vector<StateDigest> frames;
    void frame_ready(const FrameBuffer& fb) override {
        RecordingHost::frame_ready(fb);
        frames.push_back(digest(*machine));
    }
};

struct StepCounter : InstructionTracer {
    long steps = 0;
    void trace_instruction(const Machine&) override { ++steps; }
};

// One side of the comparison: a machine in its own folder.
struct Side {
    DigestHost host;
    TempDir dir;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    Machine* mc = &session->mc;
    Side() { host.machine = mc; }
};

// A sound buffer as one run_slice per sample: the plainest form of the
// scheduler, which fill_sound_buffer must match.
void reference_buffer(Machine& mc, Buffer& out) {
    const int period = mc.settings.cpu_khz / 20;
    for (uint8_t& sample : out) {
        if (mc.m.tape_stall > 0)
            mc.m.tape_stall -= period;
        else
            run_slice(mc, period);
        sample = make_sample(mc.m.sound_acc, mc.settings.volume, mc.settings.cpu_khz);
    }
}

// The machines compared: `stretched` runs fill_sound_buffer in stretches,
// `stepped` the same instruction by instruction, `reference` one run_slice
// per sample, instruction by instruction.
struct Pair {
    Side stepped;
    Side stretched;
    Side reference;
    StepCounter counter;
    StepCounter reference_counter;
    long buffers = 0;

    Pair() {
        stepped.mc->tracer = &counter;
        reference.mc->tracer = &reference_counter;
    }

    // Does the same to every machine (set-up, key presses, memory patches).
    template <class F> void both(F f) {
        f(*stepped.mc);
        f(*stretched.mc);
        f(*reference.mc);
    }

    bool same(const Side& x, const Buffer& a, const Side& y, const Buffer& b, std::size_t first,
              const char* what) const {
        const auto& fa = x.host.frames;
        const auto& fb = y.host.frames;
        if (fa.size() != fb.size()) {
            ADD_FAILURE() << what << ", buffer " << buffers << ": " << fa.size()
                          << " frames against " << fb.size();
            return false;
        }
        for (std::size_t k = first; k < fa.size(); ++k) {
            if (fa[k] == fb[k]) continue;
            ADD_FAILURE() << what << ": frame " << k << " differs in"
                          << (fa[k].cpu != fb[k].cpu ? " cpu" : "")
                          << (fa[k].machine != fb[k].machine ? " machine" : "")
                          << (fa[k].video != fb[k].video ? " video" : "")
                          << (fa[k].frame != fb[k].frame ? " frame" : "");
            return false;
        }
        if (a != b) {
            const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
            ADD_FAILURE() << what << ", buffer " << buffers << ": sample " << at << " differs";
            return false;
        }
        if (const StateDigest dx = digest(*x.mc), dy = digest(*y.mc); !(dx == dy)) {
            ADD_FAILURE() << what << ", buffer " << buffers << ": the machines differ at its end in"
                          << (dx.cpu != dy.cpu ? " cpu" : "")
                          << (dx.machine != dy.machine ? " machine" : "")
                          << (dx.video != dy.video ? " video" : "")
                          << (dx.frame != dy.frame ? " frame" : "");
            return false;
        }
        return true;
    }

    // Runs one sound buffer on each; false (with a failure) at the first
    // difference of a frame or of the buffer.
    bool run_buffer() {
        Buffer a{};
        Buffer b{};
        Buffer c{};
        const std::size_t first = stretched.host.frames.size();
        fill_sound_buffer(*stepped.mc, a);
        fill_sound_buffer(*stretched.mc, b);
        reference_buffer(*reference.mc, c);
        ++buffers;
        return same(stepped, a, stretched, b, first, "stepped against stretched") &&
               same(reference, c, stepped, a, first, "reference against stepped");
    }

    bool run_buffers(long n) {
        for (long k = 0; k < n; ++k)
            if (!run_buffer()) return false;
        return true;
    }
};

bool read_exact(const std::filesystem::path& path, uint8_t* out, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

// ---------------------------------------------------------------------------
// Real BASIC work

// Types the text into both machines with the typing engine (whose steps of
// one instruction are the same along both paths), then runs them.
void type_into(Pair& pair, const std::string& text) {
    pair.both([&](Machine& mc) {
        KeySimTarget target{mc};
        for (long s = 0; s < 40'000'000 && mc.cpu.pc != keyboard_scan_entry; ++s) run_slice(mc, 1);
        ASSERT_EQ(mc.cpu.pc, keyboard_scan_entry);
        KeySimulation sim;
        simulation_begin(sim, target, mc.paused);
        ASSERT_TRUE(load_text_buffer(sim, text));
        sim.sim_mode = SimMode::no_display;
        sim.sim_state = SimState::pending;
        for (int k = 0; k < 100 && sim.sim_state == SimState::pending; ++k)
            simulation_tick(sim, target);
        EXPECT_EQ(sim.sim_state, SimState::idle);
    });
}

struct BasicCase {
    const char* name;
    const char* program;
};

const BasicCase basic_cases[] = {
    {"arithmetic", "10 FOR I=1 TO 99999:A=A+SIN(I)*I:NEXT I\nRUN"},
    {"printing", "10 FOR I=1 TO 99999:PRINT I;I*I;\"ABCDEFGHIJ\":NEXT I\nRUN"},
    {"strings", "10 A$=\"\":FOR I=1 TO 200:A$=RIGHT$(A$+CHR$(65+I-INT(I/26)*26),30):PRINT A$:"
                "NEXT I:GOTO 10\nRUN"},
};

void run_basic(const BasicCase& c, long buffers) {
    const std::filesystem::path roms = std::filesystem::path(TAVRIL_SHARED_DIR) / "roms";
    Pair pair;
    bool found = true;
    pair.both([&](Machine& mc) {
        found = found && read_exact(roms / "basic11.rom", mc.m.basic11_rom.data(), rom_size);
        read_exact(roms / "charset.rom", mc.ef.char_rom.data(), mc.ef.char_rom.size());
        hard_reset(mc);
    });
    if (!found) GTEST_SKIP() << "BASIC 1.1 ROM image not found in " << roms;
    ASSERT_TRUE(pair.run_buffers(60)); // the boot
    type_into(pair, c.program);
    ASSERT_TRUE(digest(*pair.stepped.mc) == digest(*pair.stretched.mc));
    const auto vram = pair.stretched.mc->ef.vram;
    const auto ram = pair.stretched.mc->m.ram;
    ASSERT_TRUE(pair.run_buffers(buffers));
    // The program ran: its variables changed, or it printed.
    EXPECT_TRUE(pair.stretched.mc->m.ram != ram || pair.stretched.mc->ef.vram != vram);
    EXPECT_GT(pair.counter.steps, 100000);
}

TEST(StretchEquivalence, BasicWork) {
    for (const BasicCase& c : basic_cases) {
        SCOPED_TRACE(c.name);
        run_basic(c, 80); // 2 s of emulated time
    }
}

TEST(StretchEquivalence, DISABLED_LongBasicWork) {
    for (const BasicCase& c : basic_cases) {
        SCOPED_TRACE(c.name);
        run_basic(c, 2350); // a minute
    }
}

// ---------------------------------------------------------------------------
// A game-like program of ours (game_loop.asm): the frame interrupt, the
// keyboard polled, the video processor kept busy and polled, 40 and 80
// columns, a sound bit, a block move, the refresh register read.

void run_game(long buffers) {
#ifndef TAVRIL_GAME_LOOP
    (void)buffers;
    GTEST_SKIP() << "the game loop was not assembled (no pasmo)";
#else
    std::ifstream in(TAVRIL_GAME_LOOP, std::ios::binary);
    const std::vector<uint8_t> code{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(code.size(), 0x100u) << TAVRIL_GAME_LOOP;
    ASSERT_LT(code.size(), 0x3000u);
    Pair pair;
    pair.both([&](Machine& mc) {
        // A blank tape at real speed: each byte written stalls the processor.
        mc.settings.tape_write_protected = false;
        mc.settings.tape_actual_speed = true;
        hard_reset(mc);
        tape_insert(mc.tape, std::vector<uint8_t>(tape_spare_bytes), 0);
        std::copy(code.begin(), code.end(), mc.m.basic11_rom.begin());
        mc.m.basic11_rom[builtin_tape_write_trap + 2] = 0xC9; // RET after the trap
    });
    // Keys go down and up at fixed buffers, the same on both sides; DELTA
    // raises the non-maskable interrupt now and then.
    const int slots[] = {22, 30, 40, 22, 50};
    for (long k = 0; k < buffers; ++k) {
        const int slot = slots[(k / 7) % std::size(slots)];
        if (k % 7 == 2) pair.both([&](Machine& mc) { vg_key_event(mc.m.port_latch, slot, false); });
        if (k % 7 == 5) pair.both([&](Machine& mc) { vg_key_event(mc.m.port_latch, slot, true); });
        if (k % 41 == 40) pair.both([](Machine& mc) { raise_nmi(mc); });
        ASSERT_TRUE(pair.run_buffer());
    }
    const Machine& mc = *pair.stretched.mc;
    EXPECT_GT(mc.m.ram[0], 0); // frames counted by the interrupt handler
    EXPECT_GT(mc.tape.length, 10);
    EXPECT_GT(pair.stretched.host.frames.size(), 2u * static_cast<std::size_t>(buffers) / 3);
#endif
}

TEST(StretchEquivalence, GameLoop) { run_game(200); }

TEST(StretchEquivalence, DISABLED_LongGameLoop) { run_game(4700); }

// ---------------------------------------------------------------------------
// Block copies, which the stretches take many bytes at a time: across page
// boundaries both ways, over themselves (a fill), from the ROM, into the
// ROM (ignored), past the end of a slice, and onto the instruction itself.

struct BlockCopy {
    uint16_t from, to, count;
    bool down; // LDDR
};

void run_block_copies(const std::vector<BlockCopy>& copies, long buffers) {
    // The program at 0x7000: each copy in turn, then again from the start.
    std::vector<uint8_t> code = {0xF3}; // DI
    for (const BlockCopy& c : copies) {
        for (auto [op, v] : {std::pair{0x21, c.from}, {0x11, c.to}, {0x01, c.count}}) {
            code.push_back(static_cast<uint8_t>(op));
            code.push_back(static_cast<uint8_t>(v & 0xFF));
            code.push_back(static_cast<uint8_t>(v >> 8));
        }
        code.push_back(0xED);
        code.push_back(c.down ? 0xB8 : 0xB0);
    }
    code.push_back(0xC3); // JP 7000h
    code.push_back(0x00);
    code.push_back(0x70);
    Pair pair;
    pair.both([&](Machine& mc) {
        hard_reset(mc);
        for (int a = 0x4000; a < 0x7000; ++a)
            mc.mem_write(static_cast<uint16_t>(a), static_cast<uint8_t>(a * 7 + (a >> 8)));
        for (std::size_t k = 0; k < code.size(); ++k)
            mc.mem_write(static_cast<uint16_t>(0x7000 + k), code[k]);
        mc.cpu.pc = 0x7000;
    });
    ASSERT_TRUE(pair.run_buffers(buffers));
}

TEST(StretchEquivalence, BlockCopies) {
    run_block_copies({{0x4F80, 0x4F81, 0x0100, false}, // a fill across 0x5000
                      {0x5FFF, 0x6100, 0x0300, true},  // down across 0x5000 and 0x6000
                      {0x0F00, 0x4800, 0x0400, false}, // out of the ROM
                      {0x4000, 0x1FF0, 0x0040, false}, // into the ROM: ignored
                      {0x3F80, 0x5000, 0x0100, false}, // from the ROM on into RAM
                      {0x5000, 0x3FC0, 0x0080, false}, // from ignored writes on into RAM
                      {0x4040, 0x5040, 0x0080, true},  // down from RAM on into the ROM
                      {0x4000, 0x5000, 0x1800, false}, // longer than a slice
                      {0x6F00, 0x6F01, 0x0000, true}}, // BC 0: the whole memory, down
                     30);
    // Copies whose bytes land on the block instruction itself (at 700Ah):
    // the step after such a byte fetches what is there now.
    run_block_copies({{0x6000, 0x7008, 0x0010, false}}, 6);
    run_block_copies({{0x6100, 0x700C, 0x0010, true}}, 6);
}

// ---------------------------------------------------------------------------
// Random code: RAM filled with random bytes, the processor started in it.

void run_random(uint32_t seed, long buffers) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    Pair pair;
    std::vector<uint8_t> bytes(ram_size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    const auto pc = static_cast<uint16_t>(0x4000 + rng() % 0xC000);
    const auto iff = static_cast<uint8_t>(rng() & (IFF_IFF1 | IFF_IM1 | IFF_IM2 | IFF_IFF2));
    const auto sp = static_cast<uint16_t>(rng());
    const RamExpansion ram = ram_expansion_from_int(static_cast<int>(rng() % 3)).value();
    pair.both([&](Machine& mc) {
        mc.settings.ram_expansion = ram;
        apply_ram_setting(mc);
        hard_reset(mc);
        std::copy(bytes.begin(), bytes.end(), mc.m.ram.begin());
        mc.cpu.pc = pc;
        mc.cpu.sp = sp;
        mc.cpu.iff = iff;
        mc.cpu.i = static_cast<uint8_t>(seed);
    });
    for (long k = 0; k < buffers; ++k) {
        if (k % 5 == 4) pair.both([](Machine& mc) { raise_nmi(mc); });
        ASSERT_TRUE(pair.run_buffer());
    }
}

TEST(StretchEquivalence, RandomCode) {
    for (uint32_t seed = 1; seed <= 24; ++seed) run_random(seed, 12);
}

TEST(StretchEquivalence, DISABLED_LongRandomCode) {
    for (uint32_t seed = 1; seed <= 200; ++seed) run_random(seed, 60);
}

// The comparison itself sees a difference: one machine's processor is nudged
// by a single refresh-register bit and the first frame after that differs.
TEST(StretchEquivalence, ADifferenceIsSeen) {
    Pair pair;
    pair.both([](Machine& mc) { hard_reset(mc); });
    ASSERT_TRUE(pair.run_buffers(2));
    pair.stretched.mc->cpu.r ^= 0x40;
    bool same = true;
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter quiet(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        same = pair.run_buffer();
    }
    EXPECT_FALSE(same);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("frame"),
              std::string::npos);
}

} // namespace
