// The debugger's work on the machine, apart from its window: the register
// fields, the listings (disassembly, hex dump, ports, video memory), the runs
// and steps, patching and loading memory, the clipboard text of a selection
// and the execution trace file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/debugger_controls.h"
#include "io/files.h"
#include "machine/machine.h"

// Run modes of the debugger.
enum class RunMode {
    free,        // until "Stop"
    breakpoint,  // until PC reaches the stop address
    single_step, // one instruction
    step_over,   // until PC reaches the address after a CALL
};

// Instructions one timer tick of a run executes at most.
inline constexpr int debugger_tick_instructions = 10000;
// Lines of the listing at PC.
inline constexpr int pc_listing_lines = 20;
// The clipboard copy of a selection holds at most this many bytes of lines.
inline constexpr std::size_t clipboard_copy_limit = 64996;
// The trace file stops growing once it holds more than this (100 MiB).
inline constexpr long long trace_file_limit = 104857600;
inline constexpr const char* trace_file_name = "tavril_trace.txt";

struct DebuggerState {
    bool saved_pause = false;
    RunMode run_mode = RunMode::free;
    uint16_t stop_address = 0;
    int step_over_address = -1; // after a CALL or HALT at PC, else -1
};

// The register edits, in the order "Confirm change" reads them.
enum class DebugRegister {
    pc,
    sp,
    iy,
    ix,
    i,
    r,
    af,
    bc,
    de,
    hl,
    af_alt,
    bc_alt,
    de_alt,
    hl_alt,
    iff
};
inline constexpr int debug_register_count = 15;
struct DebugRegisterInfo {
    DebugRegister reg;
    DebuggerControl control; // its edit
    int digits;              // 4 for 16-bit registers, 2 for bytes
    const char* label;
};
inline constexpr std::array<DebugRegisterInfo, debug_register_count> debug_registers = {{
    {DebugRegister::pc, DebuggerControl::reg_pc, 4, "PC"},
    {DebugRegister::sp, DebuggerControl::reg_sp, 4, "SP"},
    {DebugRegister::iy, DebuggerControl::reg_iy, 4, "IY"},
    {DebugRegister::ix, DebuggerControl::reg_ix, 4, "IX"},
    {DebugRegister::i, DebuggerControl::reg_i, 2, "I"},
    {DebugRegister::r, DebuggerControl::reg_r, 2, "R"},
    {DebugRegister::af, DebuggerControl::reg_af, 4, "AF"},
    {DebugRegister::bc, DebuggerControl::reg_bc, 4, "BC"},
    {DebugRegister::de, DebuggerControl::reg_de, 4, "DE"},
    {DebugRegister::hl, DebuggerControl::reg_hl, 4, "HL"},
    {DebugRegister::af_alt, DebuggerControl::reg_af_alt, 4, "A'F'"},
    {DebugRegister::bc_alt, DebuggerControl::reg_bc_alt, 4, "B'C'"},
    {DebugRegister::de_alt, DebuggerControl::reg_de_alt, 4, "D'E'"},
    {DebugRegister::hl_alt, DebuggerControl::reg_hl_alt, 4, "H'L'"},
    {DebugRegister::iff, DebuggerControl::reg_iff, 2, "IFF"},
}};

// The leading hexadecimal digits of the first `digits` characters; 0 when
// the text does not begin with one ("12345" with 4 digits reads 0x1234).
uint16_t read_hex_field(std::string_view text, int digits);

// "%04x" or "%02x" of the register.
std::string register_text(const Z80State& cpu, DebugRegister reg);
void set_register(Z80State& cpu, DebugRegister reg, uint16_t value);
// A PC set by hand while the processor sits on a HALT ends the halt, so that
// the processor goes on at that PC (the next interrupt would otherwise push
// the address after it and resume there, one byte late).
void end_halt_for_new_pc(Z80State& cpu);
// "Confirm change": the edits' values, in the order of debug_registers, into
// the processor; a new PC ends a halt as above.
void confirm_registers(Z80State& cpu, const std::array<uint16_t, debug_register_count>& values);

// Eight binary digits of a flag byte, bit 7 first.
std::string flags_text(uint8_t f);

// "%04x", then a tab and "%02x" for each of the 16 bytes, then two spaces and
// the bytes as characters (20h-7Fh as themselves, any other byte as ".").
std::string dump_line(uint16_t address, const std::array<uint8_t, 16>& bytes);
// The three lines of port latches 80h-8Fh, A0h-AFh and C0h-CFh.
std::vector<std::string> port_lines(const PortLatch& latch);
// Video memory 0000h-3FF0h in dump lines (1024 lines).
std::vector<std::string> vram_lines(const Ef9345State& ef);

// Disassembly line of the instruction at address, and its length.
struct ListingLine {
    std::string text;
    int length = 1;
};
ListingLine disassembly_line(const Machine& mc, uint16_t address);
std::string to_upper(std::string text);

// The address after the instruction at PC when it is a CALL (conditional
// ones too) or a HALT, otherwise -1. RST is not a call.
int step_over_address(const Machine& mc);
// Twenty upper-case disassembly lines from PC.
std::vector<std::string> pc_listing(const Machine& mc);

// The memory panel's lists from the dump address while the address is below
// min(address + 4096, FFFFh): upper-case disassembly, and dump lines.
std::vector<std::string> memory_disassembly(const Machine& mc, uint16_t dump_address);
std::vector<std::string> memory_dump(const Machine& mc, uint16_t dump_address);

// What the processor's bus shows at an address.
enum class BusRegion { rom, ram, cartridge, sd_rom, unmapped };
BusRegion bus_region(const Machine& mc, uint16_t address);
const char* bus_region_name(BusRegion region); // "ROM", "RAM", "CART", "SDROM", "----"

// A line of the listing that scrolls both ways: the instruction's address,
// length and text, with JR and DJNZ targets as addresses and the names of
// known addresses after a jump's or call's operand.
struct ListingEntry {
    uint16_t address = 0;
    int length = 1;
    std::string text; // "4018  20fa      JR NZ,4014h"
};
class SymbolTable;
// before lines up to address (found by disassembling from earlier bytes until
// the instructions fall on it), then after lines from it.
std::vector<ListingEntry> listing_around(const Machine& mc, const SymbolTable& symbols,
                                         uint16_t address, int before, int after);

// One instruction, with all its side effects (interrupts, row slots, trace).
void debugger_step(Machine& mc);
// One timer tick of a run: at most debugger_tick_instructions instructions;
// true when the run stopped at the stop address (modes above free run).
bool debugger_run_tick(Machine& mc, const DebuggerState& dbg);

// "Modify": value written at address even in the ROM area (the write floor
// lowered meanwhile).
void patch_byte(Machine& mc, uint16_t address, uint8_t value);
// "Load binary file": every byte of the file from address on (16-bit wrap),
// ROM area included. False, memory untouched, when the file cannot be read
// or is not a regular file (a FIFO or a device would never end).
bool load_binary_file(Machine& mc, const std::filesystem::path& path, uint16_t address);
// "Load 4Kbytes": the byte at the 4096 addresses from address (16-bit wrap),
// with the normal write floor, so the ROM area is left as it is.
void fill_4k(Machine& mc, uint16_t address, uint8_t value);

// The clipboard text of selected lines: tabs to spaces, each line followed by
// CR LF, stopping before a line that would pass clipboard_copy_limit.
std::string clipboard_text(const std::vector<std::string>& lines);

// Expands the tabs of a listing line to the next multiple of stop columns
// (for display in a list).
std::string expand_tabs(std::string_view text, int stop);

// The three lines written for one instruction, before it executes.
std::string trace_record(const Machine& mc);

// The trace file: every instruction the scheduler is about to run, written
// once per stay at an address, until the file passes trace_file_limit.
// last_traced_pc outlives the writer (it is not reset by a new file).
class TraceWriter : public InstructionTracer {
  public:
    explicit TraceWriter(uint16_t& last_traced_pc, long long limit = trace_file_limit)
        : last_pc_(last_traced_pc), limit_(limit) {}
    // Creates (or replaces) the file and writes the header; false when it
    // cannot be created (no trace then).
    bool open(const std::filesystem::path& path);
    void close();
    bool is_open() const { return static_cast<bool>(file_); }
    long long bytes_written() const { return written_; }
    // What was written reaches the file (whenever the machine stops).
    void flush();
    // The file reached its limit: a last line says so and it grows no more.
    bool capped() const { return capped_; }
    void trace_instruction(const Machine& mc) override;

  private:
    uint16_t& last_pc_;
    long long limit_;
    File file_;
    long long written_ = 0;
    bool capped_ = false;
};

// The line that ends a trace file at its limit.
inline constexpr const char* trace_capped_line =
    "tavril trace: the file reached its limit of 104857600 bytes; nothing more is written\n";

// Whether loading length bytes at address writes into the ROM area (below
// the write floor), which the user is asked about first.
bool load_reaches_rom(const Machine& mc, uint16_t address, std::uintmax_t length);
