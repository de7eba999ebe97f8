// The debugger's commands on a machine whose ROM is zeros: programs go into
// RAM at 4000h.
#include "frontend/debugger.h"

#include "common/machine_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using machine_test::MachineFixture;

struct Debugger : MachineFixture {
    void put(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) mc->mem_write(at++, b);
    }
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST(DebuggerFields, HexFieldsReadTheirLeadingDigits) {
    struct Case {
        const char* text;
        int digits;
        uint16_t value;
    } cases[] = {{"12345", 4, 0x1234}, {"zz", 4, 0}, {"1g00", 4, 0x1},    {"abc", 2, 0xAB},
                 {"", 4, 0},           {"7", 2, 7},  {"FFFF", 4, 0xFFFF}, {" 12", 4, 0}};
    for (const Case& c : cases) EXPECT_EQ(read_hex_field(c.text, c.digits), c.value) << c.text;
}

TEST(DebuggerFields, RegistersFlagsAndDumpLines) {
    Z80State cpu;
    for (const DebugRegisterInfo& info : debug_registers)
        set_register(cpu, info.reg, info.digits == 4 ? 0xBEEF : 0x5A);
    EXPECT_EQ(cpu.pc, 0xBEEF);
    EXPECT_EQ(cpu.hl_alt, 0xBEEF);
    EXPECT_EQ(cpu.i, 0x5A);
    EXPECT_EQ(cpu.iff, 0x5A);
    EXPECT_EQ(register_text(cpu, DebugRegister::de_alt), "beef");
    EXPECT_EQ(register_text(cpu, DebugRegister::r), "5a");
    EXPECT_EQ(flags_text(0xA5), "10100101");

    std::array<uint8_t, 16> bytes{};
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(0x3E + i * 4);
    bytes[15] = 0x80;
    EXPECT_EQ(dump_line(0xF00D, bytes),
              "f00d\t3e\t42\t46\t4a\t4e\t52\t56\t5a\t5e\t62\t66\t6a\t6e\t72\t76\t80  "
              ">BFJNRVZ^bfjnrv.");
    EXPECT_EQ(expand_tabs("f00d\t3e\t42", 3), "f00d  3e 42");
    EXPECT_EQ(clipboard_text({"a\tb", "c"}), "a b\r\nc\r\n");
}

TEST_F(Debugger, PortsAndVideoMemoryAreDumped) {
    mc->m.port_latch[0xA1] = 0x41;
    mc->ef.vram[0x3FFF] = 0x20;
    const std::vector<std::string> ports = port_lines(mc->m.port_latch);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1].substr(0, 10), "00a0\t00\t41");
    EXPECT_EQ(ports[2].substr(0, 4), "00c0");
    const std::vector<std::string> vram = vram_lines(mc->ef);
    ASSERT_EQ(vram.size(), 1024u);
    EXPECT_EQ(vram.back().substr(0, 4), "3ff0");
    EXPECT_EQ(vram.back().substr(vram.back().size() - 1), " ");
}

TEST_F(Debugger, StepOverAddressOnlyForCallsAndHalt) {
    struct Case {
        std::initializer_list<uint8_t> bytes;
        int expected; // offset from 4000h, or -1
    } cases[] = {
        {{0xCD, 0x00, 0x50}, 3}, {{0xC4, 0x00, 0x50}, 3}, {{0x76}, 1}, {{0xFF}, -1}, {{0x00}, -1},
        {{0xC3, 0x00, 0x50}, -1}};
    for (const Case& c : cases) {
        put(0x4000, c.bytes);
        mc->cpu.pc = 0x4000;
        EXPECT_EQ(step_over_address(*mc), c.expected < 0 ? -1 : 0x4000 + c.expected);
    }
    mc->settings.ram_expansion = RamExpansion::plus_32k;
    apply_ram_setting(*mc);
    mc->cpu.pc = 0xFFFF; // the address after wraps to 16 bits
    mc->mem_write(0xFFFF, 0x76);
    EXPECT_EQ(step_over_address(*mc), 0x0000);
}

TEST_F(Debugger, ListingsFollowPcAndTheDumpAddress) {
    put(0x4000, {0x21, 0x34, 0x12, 0x00});
    mc->cpu.pc = 0x4000;
    const std::vector<std::string> at_pc = pc_listing(*mc);
    ASSERT_EQ(at_pc.size(), 20u);
    EXPECT_EQ(at_pc[0], "4000  213412   \tLD HL,1234H");
    EXPECT_EQ(at_pc[1].substr(0, 4), "4003");

    EXPECT_EQ(memory_dump(*mc, 0x4000).size(), 256u);
    EXPECT_EQ(memory_dump(*mc, 0xF800).size(), 128u);
    EXPECT_EQ(memory_dump(*mc, 0xF800).back().substr(0, 4), "fff0");
    EXPECT_TRUE(memory_dump(*mc, 0xFFFF).empty());
    EXPECT_TRUE(memory_disassembly(*mc, 0xFFFF).empty());
    const std::vector<std::string> dis = memory_disassembly(*mc, 0xF800);
    EXPECT_EQ(dis.size(), 0x7FFu); // zeros: one NOP per byte up to FFFEh
    EXPECT_EQ(dis.back().substr(0, 4), "FFFE");
}

TEST_F(Debugger, StepRunToBreakpointAndStepOverACall) {
    // 4000: CALL 4010h; LD B,7; JR -2 (to itself)   4010: LD A,5; RET
    put(0x4000, {0xCD, 0x10, 0x40, 0x06, 0x07, 0x18, 0xFE});
    put(0x4010, {0x3E, 0x05, 0xC9});
    mc->cpu.pc = 0x4000;
    mc->cpu.sp = 0x7000;
    debugger_step(*mc);
    EXPECT_EQ(mc->cpu.pc, 0x4010);

    mc->cpu.pc = 0x4000;
    mc->cpu.sp = 0x7000;
    DebuggerState dbg;
    dbg.run_mode = RunMode::step_over;
    dbg.stop_address = static_cast<uint16_t>(step_over_address(*mc));
    EXPECT_TRUE(debugger_run_tick(*mc, dbg));
    EXPECT_EQ(mc->cpu.pc, 0x4003);
    EXPECT_EQ(mc->cpu.af >> 8, 5);

    dbg.run_mode = RunMode::breakpoint;
    dbg.stop_address = 0x4005;
    EXPECT_TRUE(debugger_run_tick(*mc, dbg));
    EXPECT_EQ(mc->cpu.pc, 0x4005);
    EXPECT_EQ(mc->cpu.bc >> 8, 7);

    // Free run (the breakpoint disabled): the whole tick runs, however often
    // PC passes the stop address.
    dbg.run_mode = RunMode::free;
    EXPECT_FALSE(debugger_run_tick(*mc, dbg));
    EXPECT_EQ(mc->cpu.pc, 0x4005);
    // A breakpoint never reached: the tick ends after its instructions.
    dbg.run_mode = RunMode::breakpoint;
    dbg.stop_address = 0x1234;
    EXPECT_FALSE(debugger_run_tick(*mc, dbg));
}

TEST_F(Debugger, ModifyPatchesRomWhileFillLeavesIt) {
    patch_byte(*mc, 0x1000, 0xAA);
    EXPECT_EQ(mc->mem_read(0x1000), 0xAA);
    fill_4k(*mc, 0x0800, 0x55); // 0800h-17FFh: all ROM
    EXPECT_EQ(mc->mem_read(0x1000), 0xAA);
    EXPECT_EQ(mc->mem_read(0x0800), 0x00);
    EXPECT_EQ(mc->m.write_floor, 0x4000);
    fill_4k(*mc, 0x4800, 0x55);
    EXPECT_EQ(mc->mem_read(0x4800), 0x55);
    EXPECT_EQ(mc->mem_read(0x57FF), 0x55);
    EXPECT_EQ(mc->mem_read(0x5800), 0x00);
    mc->mem_write(0x1001, 0x11); // the write floor is back
    EXPECT_EQ(mc->mem_read(0x1001), 0x00);
}

TEST_F(Debugger, BinaryFileLoadsWrappingIntoTheRom) {
    mc->settings.ram_expansion = RamExpansion::plus_32k;
    apply_ram_setting(*mc);
    const auto path = dir.path() / "code.bin";
    machine_test::write_file(path, {1, 2, 3, 4});
    EXPECT_TRUE(load_binary_file(*mc, path, 0xFFFE));
    EXPECT_EQ(mc->mem_read(0xFFFE), 1);
    EXPECT_EQ(mc->mem_read(0xFFFF), 2);
    EXPECT_EQ(mc->mem_read(0x0000), 3);
    EXPECT_EQ(mc->mem_read(0x0001), 4);
    EXPECT_EQ(mc->m.write_floor, 0x4000);
    EXPECT_FALSE(load_binary_file(*mc, dir.path() / "missing.bin", 0x5000));
    EXPECT_EQ(mc->mem_read(0x5000), 0);
}

TEST(DebuggerClipboard, StopsBeforeTheLineThatPassesTheLimit) {
    const std::vector<std::string> lines(1000, std::string(99, 'x') + "\t");
    const std::string text = clipboard_text(lines);
    // 102 bytes a line with CR LF: 637 lines hold 64974; one more would pass.
    EXPECT_EQ(text.size(), 637u * 102u);
    EXPECT_EQ(text.substr(98, 4), "x \r\n");
    EXPECT_LE(text.size(), clipboard_copy_limit + 2);
}

TEST_F(Debugger, TraceWritesEachStayOnceInItsFormat) {
    // LD HL,5000h; LD DE,6000h; LD BC,100; LDIR; NOP
    put(0x4000, {0x21, 0x00, 0x50, 0x11, 0x00, 0x60, 0x01, 0x64, 0x00, 0xED, 0xB0, 0x00});
    mc->cpu.pc = 0x4000;
    mc->cpu.sp = 0x7FF0;
    uint16_t last_pc = 0;
    TraceWriter trace(last_pc);
    const auto path = dir.path() / trace_file_name;
    ASSERT_TRUE(trace.open(path));
    mc->tracer = &trace;
    while (mc->cpu.pc != 0x400C) debugger_step(*mc);
    mc->tracer = nullptr;
    trace.close();
    EXPECT_EQ(mc->mem_read(0x6063), mc->mem_read(0x5063));

    const std::string text = test_files::read_text(path);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 2u + 5u * 3u); // header, blank line, 5 instructions
    EXPECT_EQ(lines[0], "tavril trace");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "4000  210050   \tLD HL,5000h        SP=7FF0  IY=0000  IX=0000 IFF=00");
    EXPECT_EQ(lines[2].find("SP="), 35u);
    EXPECT_EQ(lines[3].find("AF="), 35u);
    EXPECT_EQ(lines[4].find("'AF="), 34u);
    EXPECT_EQ(lines[11].substr(0, 4), "4009"); // LDIR once
    EXPECT_EQ(lines[12].find("BC=0064"), 44u);
    EXPECT_EQ(lines[14].substr(0, 4), "400b");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(last_pc, 0x400B);
}

TEST_F(Debugger, TraceKeepsItsLastAddressAcrossFilesAndStopsAtItsLimit) {
    put(0x4000, {0x00, 0x00, 0x18, 0xFC}); // NOP; NOP; JR -4
    mc->cpu.pc = 0x4000;
    uint16_t last_pc = 0x4000; // as left by an earlier file
    TraceWriter trace(last_pc, 300);
    const auto path = dir.path() / trace_file_name;
    machine_test::write_file(path, std::vector<uint8_t>(5000, 'z')); // replaced
    ASSERT_TRUE(trace.open(path));
    mc->tracer = &trace;
    for (int i = 0; i < 30; ++i) debugger_step(*mc);
    mc->tracer = nullptr;
    const long long size = trace.bytes_written();
    const bool capped = trace.capped();
    trace.close();
    const std::vector<std::string> lines = lines_of(test_files::read_text(path));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2].substr(0, 4), "4001"); // 4000h was the last address traced
    // Records stop once the file holds more than the limit: two records of
    // about 230 bytes pass 300, so no third one is written, and one line
    // says why the file ends there.
    EXPECT_GT(size, 300);
    EXPECT_TRUE(capped);
    ASSERT_EQ(lines.size(), 2u + 2u * 3u + 1u);
    EXPECT_EQ(lines.back() + "\n", trace_capped_line);
    EXPECT_EQ(static_cast<long long>(machine_test::read_file(path).size()), size);
}

TEST_F(Debugger, TraceFileThatCannotBeCreatedLeavesTracingOff) {
    uint16_t last_pc = 0;
    TraceWriter trace(last_pc);
    EXPECT_FALSE(trace.open(dir.path() / "no_such_folder" / trace_file_name));
    EXPECT_FALSE(trace.is_open());
}

} // namespace
