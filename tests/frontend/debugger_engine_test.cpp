// The debugger's breakpoints, steps and history on the program of
// debug_target.asm, assembled by the build with its pasmo symbol table (so
// that the tests take its addresses from the assembler, and read pasmo's
// format at the same time). The ROM is zeros; the program runs in RAM.
#include "frontend/debugger_engine.h"

#include "common/machine_fixture.h"
#include "core/ui_text.h"
#include "frontend/debugger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using machine_test::MachineFixture;

constexpr long limit = 200000;

#ifdef TAVRIL_DEBUG_TARGET
std::string file_text(const char* path) {
    const std::vector<uint8_t> bytes = machine_test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Engine : MachineFixture {
    DebugEngine engine{*mc};

    void SetUp() override {
        const SymbolFileResult r = read_symbols(file_text(TAVRIL_DEBUG_SYMBOLS), engine.symbols);
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.format, SymbolFormat::pasmo);
        ASSERT_TRUE(load_binary_file(*mc, TAVRIL_DEBUG_TARGET, at("start")));
        mc->cpu.pc = at("start");
    }
    uint16_t at(const char* name) const {
        const std::optional<uint16_t> a = engine.symbols.find(name);
        EXPECT_TRUE(a.has_value()) << name;
        return a.value_or(0);
    }
    Expression condition(const char* text) const {
        std::string why;
        std::optional<Expression> e = Expression::parse(text, engine.symbols, why);
        EXPECT_TRUE(e.has_value()) << text << ": " << why;
        return e ? *e : Expression();
    }
};

TEST_F(Engine, EachKindOfBreakpointStopsAfterWhatItWatches) {
    struct Case {
        const char* name;
        BreakKind kind;
        const char* first; // symbol, or "" for the interrupts
        const char* cond;  // "" for none
        long hits;
        const char* stop_pc;   // where the machine stops
        const char* hit_where; // the hit's address
        int value;             // the byte read or written, -1 not looked at
    } cases[] = {
        {"execution", BreakKind::execution, "loop", "", 1, "loop", "loop", -1},
        {"write", BreakKind::memory_write, "data", "", 1, "store_done", "data", 0x41},
        {"read", BreakKind::memory_read, "data", "", 1, "read_done", "data", 0x41},
        {"access", BreakKind::memory_access, "data", "", 1, "store_done", "data", 0x41},
        {"port out", BreakKind::port_out, "0x10", "", 1, "out_done", "0x10", 5},
        {"port in", BreakKind::port_in, "0x20", "", 1, "in_done", "0x20", -1},
        {"frame interrupt", BreakKind::frame_interrupt, "", "", 1, "handler", "handler", -1},
        {"condition on a register", BreakKind::execution, "loop", "C==3", 1, "loop", "loop", -1},
        {"condition on memory", BreakKind::execution, "after_outer", "(HL)==0x41 && D==1", 1,
         "after_outer", "after_outer", -1},
        {"hit count", BreakKind::execution, "loop", "", 3, "loop", "loop", -1},
        {"write of the flag by the handler", BreakKind::memory_write, "flag", "A==0xAA", 1,
         "handler+5", "flag", 0xAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine& m = *mc;
        // A fresh program state for each case.
        ASSERT_TRUE(load_binary_file(m, TAVRIL_DEBUG_TARGET, at("start")));
        patch_byte(m, at("data"), 0);
        m.cpu = Z80State{};
        m.cpu.pc = at("start");
        engine.clear_breakpoints();
        Breakpoint b;
        b.kind = c.kind;
        if (*c.first) {
            std::string why;
            b.first = b.last = *parse_address(c.first, engine.symbols, m, why);
        }
        if (*c.cond) b.condition = condition(c.cond);
        b.stop_at_hit = c.hits;
        const int id = engine.add_breakpoint(b);
        const DebugStop stop = engine.run(RunGoal::run, limit);
        ASSERT_EQ(stop.cause, StopCause::breakpoint);
        ASSERT_TRUE(stop.hit.has_value());
        EXPECT_EQ(stop.hit->id, id);
        // A read/write watchpoint says which of the two it saw.
        EXPECT_EQ(stop.hit->kind,
                  c.kind == BreakKind::memory_access ? BreakKind::memory_write : c.kind);
        std::string why;
        EXPECT_EQ(m.cpu.pc, *parse_address(c.stop_pc, engine.symbols, m, why));
        EXPECT_EQ(stop.hit->address, *parse_address(c.hit_where, engine.symbols, m, why));
        if (c.value >= 0) {
            EXPECT_EQ(stop.hit->value, c.value);
        }
        EXPECT_EQ(engine.breakpoint(id)->hits, c.hits);
    }
    // The register condition and the hit count stopped at the right pass.
    EXPECT_EQ(mc->mem_read(at("flag")), 0xAA);
}

TEST_F(Engine, ConditionsAndValuesThatNeverHoldNeverStop) {
    Breakpoint loop;
    loop.first = loop.last = at("loop");
    loop.condition = condition("C==7");
    engine.add_breakpoint(loop);
    Breakpoint write;
    write.kind = BreakKind::memory_write;
    write.first = write.last = at("data");
    write.value = 0x42; // 41h is written
    engine.add_breakpoint(write);
    Breakpoint disabled;
    disabled.first = disabled.last = at("after_outer");
    disabled.enabled = false;
    engine.add_breakpoint(disabled);
    const DebugStop stop = engine.run(RunGoal::run, 5000);
    EXPECT_EQ(stop.cause, StopCause::limit);
    EXPECT_EQ(engine.breakpoint(1)->hits, 0);
    EXPECT_EQ(engine.breakpoint(2)->hits, 0);
    EXPECT_EQ(mc->mem_read(at("data")), 0x41);
}

TEST_F(Engine, NmiIsCaughtWhenRaised) {
    Breakpoint b;
    b.kind = BreakKind::nmi;
    engine.add_breakpoint(b);
    engine.run(RunGoal::run_to, limit, at("loop"));
    engine.raise_nmi();
    const DebugStop stop = engine.run(RunGoal::run, limit);
    ASSERT_EQ(stop.cause, StopCause::breakpoint);
    EXPECT_EQ(stop.hit->kind, BreakKind::nmi);
    EXPECT_EQ(mc->cpu.pc, 0x0066);
    // The address the NMI interrupted is on the stack.
    EXPECT_EQ(mc->mem_read(mc->cpu.sp) | mc->mem_read(mc->cpu.sp + 1) << 8, at("loop"));
}

TEST_F(Engine, StepsIntoOverOutAndToAnAddress) {
    EXPECT_EQ(engine.run(RunGoal::run_to, limit, at("read_done")).cause, StopCause::stepped);
    EXPECT_EQ(mc->cpu.pc, at("read_done"));
    // Over the CALL: the two calls below it run whole.
    engine.run(RunGoal::step_over, limit);
    EXPECT_EQ(mc->cpu.pc, at("after_outer"));
    EXPECT_EQ(mc->cpu.de, 0x0102);

    // Into the nested calls, then out of each.
    mc->cpu.pc = at("read_done");
    mc->cpu.de = 0;
    engine.run(RunGoal::step_into, limit);
    EXPECT_EQ(mc->cpu.pc, at("outer"));
    engine.run(RunGoal::step_into, limit);
    EXPECT_EQ(mc->cpu.pc, at("inner"));
    engine.run(RunGoal::step_out, limit);
    EXPECT_EQ(mc->cpu.pc, at("outer_back"));
    EXPECT_EQ(mc->cpu.de & 0xFF, 2);
    engine.run(RunGoal::step_out, limit);
    EXPECT_EQ(mc->cpu.pc, at("after_outer"));
    EXPECT_EQ(mc->cpu.sp, 0x7F00);

    // Out from the outer call while the inner one returns first.
    mc->cpu.pc = at("read_done");
    engine.run(RunGoal::step_into, limit);
    EXPECT_EQ(engine.run(RunGoal::step_out, limit).cause, StopCause::stepped);
    EXPECT_EQ(mc->cpu.pc, at("after_outer"));

    // A breakpoint inside stops a step over unless breakpoints are off.
    mc->cpu.pc = at("read_done");
    Breakpoint b;
    b.first = b.last = at("inner");
    engine.add_breakpoint(b);
    EXPECT_EQ(engine.run(RunGoal::step_over, limit).cause, StopCause::breakpoint);
    EXPECT_EQ(mc->cpu.pc, at("inner"));
    mc->cpu.pc = at("read_done");
    mc->cpu.sp = 0x7F00;
    engine.start(RunGoal::step_over, 0, false);
    ASSERT_TRUE(engine.advance(limit).has_value());
    EXPECT_EQ(mc->cpu.pc, at("after_outer"));
}

// The machine after each of the first instructions, and again after the
// history steps back over them: registers, counters and every byte of RAM.
TEST_F(Engine, HistoryStepsBackToTheExactEarlierMachine) {
    struct Seen {
        Z80State cpu;
        std::array<uint8_t, ram_size> ram;
        int irq_cycle;
    };
    // Up to the interrupt handler's write, with the pushes of the calls and
    // of the interrupt among the writes undone.
    Breakpoint b;
    b.kind = BreakKind::memory_write;
    b.first = b.last = at("flag");
    engine.add_breakpoint(b);
    std::vector<Seen> seen;
    seen.push_back({mc->cpu, mc->m.ram, mc->m.irq_cycle});
    long steps = 0;
    for (;;) {
        const DebugStop stop = engine.run(RunGoal::step_into, 1);
        ++steps;
        // Kept only for the last instructions, which the history covers.
        seen.push_back({mc->cpu, mc->m.ram, mc->m.irq_cycle});
        if (seen.size() > 60) seen.erase(seen.begin());
        if (stop.cause == StopCause::breakpoint) break;
        ASSERT_LT(steps, limit);
    }
    ASSERT_GT(steps, 60);
    EXPECT_EQ(engine.history_size(), std::min<std::size_t>(steps, history_capacity));
    EXPECT_EQ(mc->mem_read(at("flag")), 0xAA);
    for (std::size_t back = 1; back < seen.size(); ++back) {
        SCOPED_TRACE(back);
        ASSERT_EQ(engine.step_back(1), 1);
        const Seen& s = seen[seen.size() - 1 - back];
        EXPECT_EQ(0, std::memcmp(&mc->cpu, &s.cpu, z80_register_block_size));
        EXPECT_EQ(mc->m.ram, s.ram);
        EXPECT_EQ(mc->m.irq_cycle, s.irq_cycle);
    }
    EXPECT_EQ(mc->mem_read(at("flag")), 0);
    // Run again from there: the same instructions give the same machine.
    engine.run(RunGoal::step_into, 1);
    EXPECT_EQ(0, std::memcmp(&mc->cpu, &seen[1].cpu, z80_register_block_size));
    EXPECT_EQ(mc->m.irq_cycle, seen[1].irq_cycle);
}

TEST_F(Engine, HistoryKeepsTheLastTenThousandInstructions) {
    engine.run(RunGoal::run_to, limit, at("wait"));
    const long before = engine.instructions_run();
    engine.run(RunGoal::step_into, 1);
    for (int k = 0; k < 12000; ++k) engine.run(RunGoal::step_into, 1);
    EXPECT_EQ(engine.instructions_run() - before, 12001);
    EXPECT_EQ(engine.history_size(), history_capacity);
    EXPECT_EQ(engine.step_back(20000), static_cast<int>(history_capacity));
    EXPECT_EQ(engine.history_size(), 0u);
}

// The watched bus changes nothing of what the machine does: the same
// instructions run one at a time with and without the engine.
TEST_F(Engine, WatchedRunsAreTheMachinesOwnRuns) {
    machine_test::RecordingHost other_host;
    machine_test::TempDir other_dir;
    Session other(other_host, other_dir.path());
    ASSERT_TRUE(load_binary_file(other.mc, TAVRIL_DEBUG_TARGET, at("start")));
    other.mc.cpu.pc = at("start");
    Breakpoint never;
    never.kind = BreakKind::memory_access;
    never.first = 0x4000;
    never.last = 0xFFFF;
    never.condition = condition("A==0x1234");
    engine.add_breakpoint(never);
    const long n = 3 * frame_interrupt_cycles;
    EXPECT_EQ(engine.run(RunGoal::run, n).cause, StopCause::limit);
    for (long k = 0; k < n; ++k) run_slice(other.mc, 1);
    EXPECT_EQ(0, std::memcmp(&mc->cpu, &other.mc.cpu, z80_register_block_size));
    EXPECT_EQ(mc->m.ram, other.mc.m.ram);
    EXPECT_EQ(mc->m.irq_cycle, other.mc.m.irq_cycle);
    EXPECT_EQ(mc->m.line_number, other.mc.m.line_number);
    EXPECT_EQ(mc->watcher, nullptr);
}
#endif

TEST(DebuggerExpressions, ValuesOfRegistersMemoryAndOperators) {
    machine_test::RecordingHost host;
    machine_test::TempDir dir;
    Session session(host, dir.path());
    Machine& mc = session.mc;
    mc.cpu.af = 0x4100 | FLAG_Z;
    mc.cpu.bc = 0x0180;
    mc.cpu.hl = 0x6000;
    mc.cpu.ix = 0x6010;
    mc.cpu.af_alt = 0xBEEF;
    mc.mem_write(0x6000, 0x99);
    mc.mem_write(0x6012, 0x07);
    SymbolTable symbols;
    symbols.add("screen_base", 0x6000);
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"A==0x41", 1},
        {"A==0x41 && (HL)!=0", 1},
        {"BC>0x100", 1},
        {"BC>0x200", 0},
        {"(HL)", 0x99},
        {"(IX+2)", 7},
        {"[screen_base]", 0x99},
        {"screen_base+12h", 0x6012},
        {"FZ && !FC", 1},
        {"AF'", 0xBEEF},
        {"C & 0x80 | 1", 0x81},
        {"B - 2", -1},
        {"$10 + 10h + #10", 0x2A},
        {"A==1 || B==1", 1},
        {"(A==0x41)+1", 2},
        {"~0 & 0xFF", 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const std::optional<Expression> e = Expression::parse(c.text, symbols, why);
        ASSERT_TRUE(e.has_value()) << why;
        EXPECT_EQ(e->evaluate(mc), c.value);
    }
    for (const char* bad : {"", "A==", "(HL", "nosuchname", "A==1)", "[1"}) {
        SCOPED_TRACE(bad);
        std::string why;
        EXPECT_FALSE(Expression::parse(bad, symbols, why).has_value());
        EXPECT_NE(why, "");
    }
    // Deep nesting: as deep as anyone types is worked out exactly; far deeper
    // is refused with a reason, never a crash or a wrong value.
    auto nested = [](int n, const char* open, const char* close) {
        std::string t;
        for (int k = 0; k < n; ++k) t += std::string("1+") + open;
        t += "1";
        for (int k = 0; k < n; ++k) t += close;
        return t;
    };
    {
        std::string why;
        const std::optional<Expression> e = Expression::parse(nested(20, "(", ")"), symbols, why);
        ASSERT_TRUE(e.has_value()) << why;
        EXPECT_EQ(e->evaluate(mc), 21);
    }
    for (const std::string& deep : {nested(100000, "(", ")"), std::string(100000, '!') + "1",
                                    nested(40, "(1|2^3&4+(", "))")}) {
        SCOPED_TRACE(deep.substr(0, 30));
        std::string why;
        EXPECT_FALSE(Expression::parse(deep, symbols, why).has_value());
        EXPECT_NE(why, "");
    }
}

TEST(DebuggerSymbols, EachFormatIsRead) {
    struct Case {
        const char* file;
        SymbolFormat format;
        const char* first; // its names of 4000h, 4020h and 403Ch
        const char* second;
        const char* third;
    } cases[] = {
        {"z80asm.lbl", SymbolFormat::z80asm, "start", "loop", "handler"},
        {"sdcc.map", SymbolFormat::sdcc_map, "_main", "_loop", "_handler"},
        {"sdcc.noi", SymbolFormat::sdcc_noi, "_main", "_loop", "s__CODE"},
        {"plain.sym", SymbolFormat::plain, "start", "loop", "handler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = machine_test::read_file(
            std::string(TAVRIL_SOURCE_DIR) + "/tests/frontend/symbols/" + c.file);
        SymbolTable table;
        const SymbolFileResult r = read_symbols(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), table);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.symbols, 3);
        EXPECT_EQ(table.size(), 3u);
        EXPECT_EQ(table.find(c.first), std::optional<uint16_t>(0x4000));
        EXPECT_EQ(table.find(c.second), std::optional<uint16_t>(0x4020));
        EXPECT_EQ(table.find(c.third), std::optional<uint16_t>(0x403C));
        ASSERT_NE(table.name_at(0x4020), nullptr);
        EXPECT_EQ(*table.name_at(0x4020), c.second);
        EXPECT_EQ(table.describe(0x4023, 8), std::string(c.second) + "+3");
    }
    SymbolTable table;
    table.add("kept", 0x1234);
    const SymbolFileResult r = read_symbols("this is not\na symbol file\n", table);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(table.size(), 1u);
    EXPECT_NE(read_symbols(std::string("a = 1\0b", 7), table).error, "");
    EXPECT_EQ(table.size(), 1u);
}

// Single lines of each shape: what is a symbol and what is not. A line of a
// megabyte is read like any other (no recursion grows with a line's length).
TEST(DebuggerSymbols, LinesOfEachShape) {
    struct Case {
        std::string line;
        SymbolFormat format;
        const char* name; // nullptr: no symbol
        uint16_t address;
    };
    const std::vector<Case> cases = {
        {"  DEF _main 0x4000", SymbolFormat::sdcc_noi, "_main", 0x4000},
        {"def _x 4001h", SymbolFormat::sdcc_noi, "_x", 0x4001},
        {"DEF _main", SymbolFormat::sdcc_noi, nullptr, 0},
        {"start: equ $4002", SymbolFormat::z80asm, "start", 0x4002},
        {"start:EQU 4003H", SymbolFormat::z80asm, "start", 0x4003},
        {"start : equ 4003H", SymbolFormat::z80asm, nullptr, 0},
        {"LOOP EQU 04004H", SymbolFormat::pasmo, "LOOP", 0x4004},
        {"9LOOP EQU 04004H", SymbolFormat::pasmo, nullptr, 0},
        {"loop equ 4005 extra", SymbolFormat::pasmo, nullptr, 0},
        {"handler = $4006 ; in the code", SymbolFormat::plain, "handler", 0x4006},
        {"handler=4007", SymbolFormat::plain, "handler", 0x4007},
        {"a b = 4008", SymbolFormat::plain, nullptr, 0},
        {"C:   00004009  _entry  crt0", SymbolFormat::sdcc_map, "_entry", 0x4009},
        {"     0000400A  _other", SymbolFormat::sdcc_map, "_other", 0x400A},
        {"     400  _short", SymbolFormat::sdcc_map, nullptr, 0},
        {"x = " + std::string(1 << 20, '1'), SymbolFormat::plain, nullptr, 0},
        {std::string(1 << 20, ' ') + "far = 400B", SymbolFormat::plain, "far", 0x400B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        SymbolTable table;
        const SymbolFileResult r = read_symbols(c.line + "\n", table);
        if (!c.name) {
            EXPECT_NE(r.error, "");
            EXPECT_EQ(table.size(), 0u);
            continue;
        }
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(table.find(c.name), std::optional<uint16_t>(c.address));
    }
}

TEST(DebuggerRegisters, NewPcEndsAHaltAndTheInterruptReturnsThere) {
    machine_test::RecordingHost host;
    machine_test::TempDir dir;
    Session session(host, dir.path());
    Machine& mc = session.mc;
    // HALT at 4000h, with interrupts on in mode 1.
    mc.mem_write(0x4000, 0x76);
    mc.cpu.pc = 0x4000;
    mc.cpu.sp = 0x7F00;
    mc.cpu.iff = IFF_IFF1 | IFF_IFF2 | IFF_IM1;
    debugger_step(mc);
    ASSERT_TRUE(mc.cpu.iff & IFF_HALTED);
    std::array<uint16_t, debug_register_count> values{};
    for (std::size_t k = 0; k < debug_registers.size(); ++k)
        values[k] = read_hex_field(register_text(mc.cpu, debug_registers[k].reg), 4);
    // The same values: the halt stays.
    confirm_registers(mc.cpu, values);
    EXPECT_TRUE(mc.cpu.iff & IFF_HALTED);
    values[0] = 0x4800; // PC, as typed
    confirm_registers(mc.cpu, values);
    EXPECT_FALSE(mc.cpu.iff & IFF_HALTED);
    EXPECT_EQ(mc.cpu.pc, 0x4800);
    z80_interrupt(mc.cpu, mc, 0xFF);
    EXPECT_EQ(mc.cpu.pc, 0x0038);
    EXPECT_EQ(mc.mem_read(0x7EFE) | mc.mem_read(0x7EFF) << 8, 0x4800);
}

// A hard reset maps the ROM image again, patches and all: it says so once the
// debugger has patched the ROM, and not for a user ROM, which is read again.
TEST(DebuggerLoads, HardResetAfterARomPatchSaysThePatchStays) {
    struct Notices : machine_test::RecordingHost {
        std::vector<std::string> notices;
        void notice(const std::string& text) override { notices.push_back(text); }
    };
    Notices host;
    machine_test::TempDir dir;
    Session session(host, dir.path());
    hard_reset(session);
    EXPECT_TRUE(host.notices.empty());
    patch_byte(session.mc, 0x1000, 0xAA);
    session.rom_patched = true; // as the debugger window sets it
    hard_reset(session);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], ui_text(TextId::debugger_patch_stays, session.mc.settings.language));
    EXPECT_EQ(session.mc.mem_read(0x1000), 0xAA);
    session.mc.settings.rom_choice = RomChoice::user_rom;
    hard_reset(session);
    EXPECT_EQ(host.notices.size(), 1u);
    EXPECT_FALSE(session.rom_patched);
}

TEST(DebuggerLoads, OverTheRomOrNot) {
    machine_test::RecordingHost host;
    machine_test::TempDir dir;
    Session session(host, dir.path());
    struct Case {
        uint16_t address;
        std::uintmax_t length;
        bool rom;
    } cases[] = {{0x4000, 0x100, false}, {0x3FFF, 1, true},     {0x3F00, 0x200, true},
                 {0xFF00, 0x100, false}, {0xFF00, 0x101, true}, {0x8000, 0x10000, true},
                 {0x5000, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(load_reaches_rom(session.mc, c.address, c.length), c.rom);
    }
}

} // namespace
