// Speed of the Z80 core: ZEXDOC on our core and on libz80ex, one after the
// other in this process, and the cost of running one instruction per z80_run
// call (as the scheduler does) against one large budget.
//
// usage: z80_bench [--quick [N]] [ZEXDOC.COM]
//   --quick [N]  run only the first N exerciser tests (default 4) and a
//                shorter granularity loop

#include <z80ex/z80ex.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cpm.h"
#include "z80/z80.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr uint16_t load_address = 0x0100;
constexpr uint16_t bdos_entry = 0xFF00; // where 0x0005 jumps; also the top of the TPA
// Limit given to both cores, so that a program which never gets back to address 0 still ends its
// run.
constexpr uint64_t max_tstates = 200'000'000'000ull;

// Outcome of one exerciser run on one core. finished says that the emulated program ended by
// itself before max_tstates; complete says that its closing message was printed. A program that
// strays to address 0 halfway is finished but not complete, which is why print_zex asks for both.
struct ZexResult {
    uint64_t tstates = 0;
    double seconds = 0;
    bool finished = false;
    int ok = 0;
    int errors = 0;
    bool complete = false;
};

// Counts the verdicts in the text the exerciser printed, resuming each search past the last match.
// It adds to the counts already in r, so r has to be a fresh result.
void score(ZexResult& r, const std::string& output) {
    for (std::size_t p = output.find("OK"); p != std::string::npos; p = output.find("OK", p + 2)) {
        ++r.ok;
    }
    for (std::size_t p = output.find("ERROR"); p != std::string::npos;
         p = output.find("ERROR", p + 5)) {
        ++r.errors;
    }
    r.complete = output.find("Tests complete") != std::string::npos;
}

// ---- our core ---------------------------------------------------------------

ZexResult run_ours(std::span<const uint8_t> program) {
    std::string output;
    const auto start = Clock::now();
    // The output is collected in a string and scored once the clock has stopped, so neither
    // terminal output nor the text search is part of the time.
    const CpmRun run = cpm_run(program, output, max_tstates, false);
    ZexResult r;
    r.seconds = seconds_since(start);
    r.tstates = run.tstates;
    r.finished = run.finished;
    score(r, output);
    return r;
}

// ---- z80ex --------------------------------------------------------------------

// The same flat machine: 64 KB of RAM, 0x0005 jumps to a RET at bdos_entry.
// The opcode fetch (M1) of that RET serves the BDOS call and the fetch at
// 0x0000 ends the run, so the stepping loop itself tests nothing but a flag,
// as our side's trap opcodes need no test in its run loop.
struct ExMachine {
    std::array<uint8_t, 65536> mem{};
    std::string output;
    bool finished = false;
};

// Serves the two console calls, with the function number in C, the low byte of BC. Function 2
// prints the character in E, function 9 the string at DE up to a '$'; other numbers do nothing. It
// is called while the RET at bdos_entry is being fetched, when the registers still hold what the
// caller put there.
void serve_bdos(Z80EX_CONTEXT* c, ExMachine& m) {
    const uint8_t function = static_cast<uint8_t>(z80ex_get_reg(c, regBC));
    const Z80EX_WORD de = z80ex_get_reg(c, regDE);
    if (function == 2) {
        m.output.push_back(static_cast<char>(de & 0xFF));
    } else if (function == 9) {
        uint16_t a = de;
        // The address wraps from 0xFFFF to 0, and the count ends the loop after one turn of the
        // memory when there is no '$' at all.
        for (int n = 0; n < 65536 && m.mem[a] != '$'; ++n, ++a) {
            m.output.push_back(static_cast<char>(m.mem[a]));
        }
    }
}

// m1 tells an opcode fetch from a data read: a program that merely reads address 0 or bdos_entry
// triggers nothing. The byte is returned in either case, so after a BDOS call the processor
// executes the RET and goes back to its caller.
Z80EX_BYTE ex_mem_read(Z80EX_CONTEXT* c, Z80EX_WORD addr, int m1, void* user) {
    ExMachine& m = *static_cast<ExMachine*>(user);
    if (m1 && (addr == bdos_entry || addr == 0x0000)) {
        if (addr == 0x0000) {
            m.finished = true;
        } else {
            serve_bdos(c, m);
        }
    }
    return m.mem[addr];
}
void ex_mem_write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* user) {
    static_cast<ExMachine*>(user)->mem[addr] = value;
}
Z80EX_BYTE ex_port_read(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void ex_port_write(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
// z80ex_create takes an interrupt vector reader, but the run loop just steps instructions and
// never raises an interrupt.
Z80EX_BYTE ex_int_read(Z80EX_CONTEXT*, void*) { return 0xFF; }

struct ExContextDeleter {
    void operator()(Z80EX_CONTEXT* c) const { z80ex_destroy(c); }
};

ZexResult run_z80ex(std::span<const uint8_t> program) {
    // The callbacks keep this raw address as their user pointer. The machine is declared before
    // the context, so it is destroyed after it.
    auto m = std::make_unique<ExMachine>();
    // Copies at most 0xFE00 bytes, from 0x0100 up to bdos_entry, and drops the rest, so a long
    // file cannot cover the RET stub.
    for (std::size_t k = 0; k < program.size() && load_address + k < bdos_entry; ++k) {
        m->mem[load_address + k] = program[k];
    }
    m->mem[0x0005] = 0xC3; // JP bdos_entry
    m->mem[0x0006] = bdos_entry & 0xFF;
    m->mem[0x0007] = bdos_entry >> 8;
    m->mem[bdos_entry] = 0xC9; // RET

    std::unique_ptr<Z80EX_CONTEXT, ExContextDeleter> cpu(
        z80ex_create(ex_mem_read, m.get(), ex_mem_write, m.get(), ex_port_read, m.get(),
                     ex_port_write, m.get(), ex_int_read, m.get()));
    ZexResult r;
    // Without a context the zeroed result goes back, which print_zex shows as a run that did not
    // complete.
    if (!cpu) return r;
    Z80EX_CONTEXT* c = cpu.get();
    // The reset has to come before the registers are set, since it puts PC back to 0, where the
    // first fetch would end the run at once. With SP at bdos_entry the first push lands at 0xFEFF
    // and 0xFEFE, just below the stub.
    z80ex_reset(c);
    z80ex_set_reg(c, regPC, load_address);
    z80ex_set_reg(c, regSP, bdos_entry);

    const auto start = Clock::now();
    uint64_t tstates = 0;
    while (!m->finished && tstates < max_tstates) {
        // The step that fetches at address 0 sets finished from inside ex_mem_read, so its
        // T-states are still counted before the loop sees the flag.
        tstates += static_cast<uint64_t>(z80ex_step(c));
    }
    r.seconds = seconds_since(start);
    r.tstates = tstates;
    r.finished = m->finished;
    score(r, m->output);
    return r;
}

// ---- ZEXDOC program -----------------------------------------------------------

std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
    // A missing file and an empty one both give nullopt, and main then skips the comparison.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (data.empty()) return std::nullopt;
    return data;
}

// The exerciser starts with LD HL,tests at 0x011F and walks a zero-terminated
// table of test addresses. Returns the table's offset in the file.
std::optional<std::size_t> test_table(const std::vector<uint8_t>& p) {
    // File offsets are addresses less load_address, so the instruction at 0x011F is at offset
    // 0x1F. It must be 0x21, LD HL,nn, with the operand low byte first: 21 3A 01 gives table
    // address 0x013A and offset 0x3A. Another opcode, or an address outside the file, gives
    // nullopt.
    constexpr std::size_t ld_hl = 0x011F - load_address;
    if (p.size() < ld_hl + 3 || p[ld_hl] != 0x21) return std::nullopt;
    const unsigned table = p[ld_hl + 1] | (p[ld_hl + 2] << 8);
    if (table < load_address || table - load_address >= p.size()) return std::nullopt;
    return table - load_address;
}

int count_tests(const std::vector<uint8_t>& p, std::size_t table) {
    int n = 0;
    // Each entry is a two-byte address. The count ends at the zero word or, if there is none, at
    // the last whole pair in the file.
    for (std::size_t k = table; k + 1 < p.size() && (p[k] | p[k + 1]) != 0; k += 2) ++n;
    return n;
}

// ---- run-call granularity --------------------------------------------------

struct FlatBus {
    // The bus handed to z80_run: plain memory with no mapping, devices or traps, so that the
    // measured time is mostly the core's own. It derives from nothing; z80_run accepts it for
    // having these members.
    std::array<uint8_t, 65536> mem{};
    uint8_t mem_read(uint16_t a) const { return mem[a]; }
    void mem_write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t port_in(uint16_t) const { return 0xFF; }
    void port_out(uint16_t, uint8_t) {}
    void trap_dispatch(Z80State&) {}
};

// NOP; LD A,12h; LD HL,1234h; LD A,B; JP 0000h
constexpr uint8_t loop_program[] = {0x00, 0x3E, 0x12, 0x21, 0x34, 0x12, 0x78, 0xC3, 0x00, 0x00};
// Number of instructions in loop_program. The two must change together, as per_loop and the
// instruction counts in granularity rest on it.
constexpr int loop_instructions = 5;

// Times the same loop twice, first with one z80_run call per instruction and then with large
// budgets, and compares the nanoseconds per instruction. The loop writes no memory, so resetting
// the processor is enough to start each pass alike.
void granularity(uint64_t instructions) {
    auto bus = std::make_unique<FlatBus>();
    for (std::size_t k = 0; k < sizeof loop_program; ++k) bus->mem[k] = loop_program[k];

    // T-states of one pass of the loop as the core counts them.
    Z80State s;
    z80_reset(s);
    int64_t per_loop = 0;
    // z80_run returns what is left of the budget, negative when the last instruction overran it.
    // With a budget of 1, a NOP of 4 T-states returns -3, and 1 - (-3) gives 4.
    for (int k = 0; k < loop_instructions; ++k) per_loop += 1 - z80_run(s, *bus, 1);
    // After five single calls the jump must have brought PC back to 0; otherwise a call did not
    // run exactly one instruction, and the figures below would be meaningless.
    if (per_loop <= 0 || s.pc != 0) {
        std::printf("granularity: the loop did not run as expected (pc=%04X)\n", s.pc);
        return;
    }

    z80_reset(s);
    auto start = Clock::now();
    int64_t consumed_single = 0;
    for (uint64_t k = 0; k < instructions; ++k) consumed_single += 1 - z80_run(s, *bus, 1);
    const double single = seconds_since(start);

    z80_reset(s);
    // The T-states that the same number of instructions should take, in whole passes. At 35 per
    // pass, 100,000,000 instructions give 700,000,000.
    const int64_t target = static_cast<int64_t>(instructions / loop_instructions) * per_loop;
    int64_t consumed_large = 0;
    constexpr int32_t chunk = 1 << 24;
    start = Clock::now();
    while (consumed_large < target) consumed_large += chunk - z80_run(s, *bus, chunk);
    const double large = seconds_since(start);
    // The last chunk usually runs past the target, so the count is worked back from the T-states
    // really consumed. At 35 per pass, a target of 700,000,000 takes 42 chunks, 704,643,072
    // T-states or about 100,663,296 instructions.
    const double large_instructions =
        static_cast<double>(consumed_large) * loop_instructions / static_cast<double>(per_loop);

    const double ns_single = single * 1e9 / static_cast<double>(instructions);
    const double ns_large = large * 1e9 / large_instructions;
    std::printf("\nrun-call granularity (flat bus, NOP/LD/JP loop, %d T-states per %d "
                "instructions)\n",
                static_cast<int>(per_loop), loop_instructions);
    std::printf("  z80_run(budget 1) per instruction : %10.0f instructions, %7.3f s, %6.2f "
                "ns/instruction (%lld T-states)\n",
                static_cast<double>(instructions), single, ns_single,
                static_cast<long long>(consumed_single));
    std::printf("  z80_run(budget %d)          : %10.0f instructions, %7.3f s, %6.2f "
                "ns/instruction\n",
                chunk, large_instructions, large, ns_large);
    if (ns_large > 0)
        std::printf("  cost ratio (budget 1 / large)    : %.2f\n", ns_single / ns_large);
}

void print_zex(const char* name, const ZexResult& r) {
    // T-states per second of host time, in millions: 7,000,000,000 in 5 s is 1400 MHz. A result
    // with no time, as from a failed start, shows 0 instead of dividing by it.
    const double mhz = r.seconds > 0 ? static_cast<double>(r.tstates) / r.seconds / 1e6 : 0;
    std::printf("  %-7s %15llu T-states  %8.2f s  %8.1f MHz-equivalent  %d OK  %d ERROR%s\n", name,
                static_cast<unsigned long long>(r.tstates), r.seconds, mhz, r.ok, r.errors,
                r.finished && r.complete ? "" : "  (did not complete)");
}

} // namespace

int main(int argc, char** argv) {
    std::optional<int> quick;
    std::string path = TAVRIL_ZEXDOC;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quick") {
            quick = 4;
            if (i + 1 < argc) {
                char* end = nullptr;
                const long n = std::strtol(argv[i + 1], &end, 10);
                // The next argument is taken as N only if all of it is a number. In "--quick
                // ZEXDOC.COM" it stays in place, the count remains 4, and the next turn of the
                // loop reads it as the path.
                if (end != argv[i + 1] && *end == '\0') {
                    if (n <= 0) {
                        std::fprintf(stderr, "z80_bench: --quick needs a positive count\n");
                        return 2;
                    }
                    quick = static_cast<int>(n);
                    ++i;
                }
            }
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "usage: z80_bench [--quick [N]] [ZEXDOC.COM]\n");
            return 2;
        } else {
            path = std::string(arg);
        }
    }
#ifndef NDEBUG
    std::printf("warning: this is not an optimised build; configure with "
                "-DCMAKE_BUILD_TYPE=Release for meaningful figures\n");
#endif
    const Z80EX_VERSION* version = z80ex_get_version();

    auto program = read_file(path);
    if (!program) {
        std::printf("%s not found: ZEXDOC comparison skipped\n", path.c_str());
    } else {
        const auto table = test_table(*program);
        int tests = table ? count_tests(*program, *table) : 0;
        // Writing a zero word over entry N ends the table early for the exerciser itself: with 4,
        // bytes 8 and 9 of the table are cleared. As N is below the counted tests, that entry lies
        // inside the file. Both cores then run this same shortened copy.
        if (quick && table && *quick < tests) {
            (*program)[*table + 2 * static_cast<std::size_t>(*quick)] = 0;
            (*program)[*table + 2 * static_cast<std::size_t>(*quick) + 1] = 0;
            tests = *quick;
        } else if (quick && !table) {
            std::printf("warning: test table not found, running the whole exerciser\n");
        }
        std::printf("ZEXDOC, %d tests (%s)\n", tests, path.c_str());
        // Flushed before each long run, so the lines printed so far show up even when the output
        // goes to a pipe.
        std::fflush(stdout);
        const ZexResult ours = run_ours(*program);
        print_zex("tavril", ours);
        std::fflush(stdout);
        const ZexResult ex = run_z80ex(*program);
        print_zex("z80ex", ex);
        std::printf("  z80ex %s\n", version ? version->as_string : "(unknown version)");
        if (ours.seconds > 0) {
            // Above 1 our core is the faster: 30 s for z80ex against 10 s for ours gives 3.00.
            std::printf("  ratio z80ex time / tavril time: %.2f\n", ex.seconds / ours.seconds);
        }
    }
    // Runs even when the exerciser file was not found, since it needs nothing but its built-in
    // loop.
    granularity(quick ? 20'000'000 : 100'000'000);
    return 0;
}
