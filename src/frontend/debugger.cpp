/*
 * Turns the machine's state into the debugger's text (registers, dumps, listings, trace records)
 * and carries out its edits and steps. Memory is read through mem_read, and the listings and the
 * trace share disassembly_line, whose length leads to the next instruction. Edits go through
 * mem_write; patch_byte and load_binary_file lower the write floor to reach the ROM area, while
 * fill_4k leaves it as it is. Running goes through run_slice in steps of 1, so that the program
 * counter can be compared with the stop address in between. TraceWriter appends records to a file
 * until a size limit is passed.
 */
#include "frontend/debugger.h"

#include "frontend/debugger_symbols.h"
#include "io/input_file.h"
#include "tools/disasm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Masking to 16 bits keeps the result within 4 digits, so it fits buf. Two digits is a minimum
// width: callers pass a byte for that form.
std::string hex(unsigned value, int digits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, digits == 4 ? "%04x" : "%02x", value & 0xFFFFu);
    return buf;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns a reference so that one switch serves both reading and writing. The registers i, r and
// iff are not handled here and would fall through to pc, so callers must deal with them first.
uint16_t& register_word(Z80State& cpu, DebugRegister reg) {
    switch (reg) {
    case DebugRegister::sp: return cpu.sp;
    case DebugRegister::iy: return cpu.iy;
    case DebugRegister::ix: return cpu.ix;
    case DebugRegister::af: return cpu.af;
    case DebugRegister::bc: return cpu.bc;
    case DebugRegister::de: return cpu.de;
    case DebugRegister::hl: return cpu.hl;
    case DebugRegister::af_alt: return cpu.af_alt;
    case DebugRegister::bc_alt: return cpu.bc_alt;
    case DebugRegister::de_alt: return cpu.de_alt;
    case DebugRegister::hl_alt: return cpu.hl_alt;
    default: return cpu.pc;
    }
}

// The end of the memory panel's lists (exclusive).
unsigned panel_end(uint16_t dump_address) {
    // The sum is made in unsigned, so it cannot wrap: 1000h gives 2000h, while F800h would give
    // 10800h and is held at FFFFh.
    return std::min<unsigned>(dump_address + 4096u, 0xFFFFu);
}

// Runs f with the write floor at 0, so that the ROM area takes writes.
template <class F> void with_rom_writable(Machine& mc, F&& f) {
    // The old floor is kept and put back through set_write_floor, so the ROM area is writable just
    // while f runs.
    const int floor = mc.m.write_floor;
    set_write_floor(mc, 0);
    f();
    set_write_floor(mc, floor);
}

} // namespace

// Stops at the first character that is not a hex digit, or after the given number of digits.
// "12G4" gives 12h and an empty field gives 0.
uint16_t read_hex_field(std::string_view text, int digits) {
    unsigned value = 0;
    for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(digits); ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<uint16_t>(value);
}

std::string register_text(const Z80State& cpu, DebugRegister reg) {
    switch (reg) {
    case DebugRegister::i: return hex(cpu.i, 2);
    case DebugRegister::r: return hex(cpu.r, 2);
    case DebugRegister::iff: return hex(cpu.iff, 2);
    default: {
        // register_word needs a state it may modify, so a const one is copied first.
        Z80State copy = cpu;
        return hex(register_word(copy, reg), 4);
    }
    }
}

// The 8-bit registers keep the low byte: 1234h stored in i leaves 34h.
void set_register(Z80State& cpu, DebugRegister reg, uint16_t value) {
    switch (reg) {
    case DebugRegister::i: cpu.i = static_cast<uint8_t>(value); break;
    case DebugRegister::r: cpu.r = static_cast<uint8_t>(value); break;
    case DebugRegister::iff: cpu.iff = static_cast<uint8_t>(value); break;
    default: register_word(cpu, reg) = value; break;
    }
}

// Clears the halted bit alone; the other bits of iff keep their values.
void end_halt_for_new_pc(Z80State& cpu) { cpu.iff &= static_cast<uint8_t>(~IFF_HALTED); }

// The values must be in the order of debug_registers. The halt is ended after all registers are
// stored, because iff is among them and would otherwise bring the bit back. With pc unchanged, iff
// stays exactly as given.
void confirm_registers(Z80State& cpu, const std::array<uint16_t, debug_register_count>& values) {
    const uint16_t old_pc = cpu.pc;
    for (std::size_t k = 0; k < debug_registers.size(); ++k)
        set_register(cpu, debug_registers[k].reg, values[k]);
    if (cpu.pc != old_pc) end_halt_for_new_pc(cpu);
}

std::string flags_text(uint8_t f) {
    std::string s;
    for (int bit = 7; bit >= 0; --bit) s.push_back((f >> bit) & 1 ? '1' : '0');
    return s;
}

// The bytes are separated by tabs, which expand_tabs or clipboard_text later turn into spaces.
// Codes outside 20h-7Fh show as a dot.
std::string dump_line(uint16_t address, const std::array<uint8_t, 16>& bytes) {
    std::string s = hex(address, 4);
    for (uint8_t b : bytes) {
        s.push_back('\t');
        s += hex(b, 2);
    }
    s += "  ";
    for (uint8_t b : bytes) s.push_back(b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.');
    return s;
}

std::vector<std::string> port_lines(const PortLatch& latch) {
    std::vector<std::string> lines;
    for (unsigned base : {0x80u, 0xA0u, 0xC0u}) {
        std::array<uint8_t, 16> bytes{};
        for (unsigned i = 0; i < 16; ++i) bytes[i] = latch[base + i];
        lines.push_back(dump_line(static_cast<uint16_t>(base), bytes));
    }
    return lines;
}

// Goes by whole rows of 16, so a remainder shorter than a row would not be shown.
std::vector<std::string> vram_lines(const Ef9345State& ef) {
    std::vector<std::string> lines;
    lines.reserve(ef.vram.size() / 16);
    for (std::size_t a = 0; a + 16 <= ef.vram.size(); a += 16) {
        std::array<uint8_t, 16> bytes{};
        std::copy_n(ef.vram.begin() + static_cast<std::ptrdiff_t>(a), 16, bytes.begin());
        lines.push_back(dump_line(static_cast<uint16_t>(a), bytes));
    }
    return lines;
}

ListingLine disassembly_line(const Machine& mc, uint16_t address) {
    char line[disasm_line_size];
    const int length =
        format_disassembly_line(line, address, [&mc](uint16_t a) { return mc.mem_read(a); });
    return {line, length};
}

std::string to_upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Decides from the disassembled text, so conditional calls count too. The result is the address
// after the instruction: a 3-byte CALL at 1000h gives 1003h. It is an int so that -1, for an
// instruction with nothing to step over, differs from every address.
int step_over_address(const Machine& mc) {
    const ListingLine line = disassembly_line(mc, mc.cpu.pc);
    if (line.text.find("CALL") == std::string::npos && line.text.find("HALT") == std::string::npos)
        return -1;
    return static_cast<uint16_t>(mc.cpu.pc + line.length);
}

std::vector<std::string> pc_listing(const Machine& mc) {
    std::vector<std::string> lines;
    uint16_t a = mc.cpu.pc;
    for (int n = 0; n < pc_listing_lines; ++n) {
        ListingLine line = disassembly_line(mc, a);
        lines.push_back(to_upper(std::move(line.text)));
        a = static_cast<uint16_t>(a + line.length);
    }
    return lines;
}

std::vector<std::string> memory_disassembly(const Machine& mc, uint16_t dump_address) {
    std::vector<std::string> lines;
    const unsigned end = panel_end(dump_address);
    // The counter is wider than 16 bits, so an instruction that runs past the end finishes the
    // loop instead of wrapping to 0.
    for (unsigned a = dump_address; a < end;) {
        ListingLine line = disassembly_line(mc, static_cast<uint16_t>(a));
        lines.push_back(to_upper(std::move(line.text)));
        a += static_cast<unsigned>(line.length);
    }
    return lines;
}

std::vector<std::string> memory_dump(const Machine& mc, uint16_t dump_address) {
    std::vector<std::string> lines;
    const unsigned end = panel_end(dump_address);
    for (unsigned a = dump_address; a < end; a += 16) {
        std::array<uint8_t, 16> bytes{};
        // The cast makes a row that passes FFFFh go on at 0: the row at FFF8h shows FFF8h-FFFFh,
        // then 0000h-0007h.
        for (unsigned i = 0; i < 16; ++i) bytes[i] = mc.mem_read(static_cast<uint16_t>(a + i));
        lines.push_back(dump_line(static_cast<uint16_t>(a), bytes));
    }
    return lines;
}

// The order of the tests sets the priority. With a cartridge in and the SD controller on, E800h is
// cartridge, not SD ROM. With the controller on and no cartridge, everything from 4000h up outside
// E000h-EFFFh is RAM, whatever ram_top says.
BusRegion bus_region(const Machine& mc, uint16_t address) {
    if (address < 0x4000) return BusRegion::rom;
    const bool sd = mc.settings.sd_controller != 0;
    if (mc.m.cartridge_inserted && address >= 0x8000) return BusRegion::cartridge;
    if (sd && address >= 0xE000 && address < 0xF000) return BusRegion::sd_rom;
    if (sd || address <= mc.m.ram_top) return BusRegion::ram;
    return BusRegion::unmapped;
}

const char* bus_region_name(BusRegion region) {
    switch (region) {
    case BusRegion::rom: return "ROM";
    case BusRegion::ram: return "RAM";
    case BusRegion::cartridge: return "CART";
    case BusRegion::sd_rom: return "SDROM";
    case BusRegion::unmapped: return "----";
    }
    return "";
}

namespace {

// The listing line of one instruction, with its relative jump's target and
// the name of the address a jump or call goes to.
ListingEntry listing_entry(const Machine& mc, const SymbolTable& symbols, uint16_t address) {
    ListingLine line = disassembly_line(mc, address);
    ListingEntry e{address, line.length, std::move(line.text)};
    const uint8_t op = mc.mem_read(address);
    // The Z80's relative jumps: DJNZ, JR and the four conditional JR.
    const bool relative =
        op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38;
    std::optional<uint16_t> target;
    if (relative) {
        // The displacement is signed and counts from the following instruction. At 1000h, a byte
        // of FEh is -2 and gives 1000h + 2 - 2 = 1000h, a jump to itself.
        const auto d = static_cast<int8_t>(mc.mem_read(static_cast<uint16_t>(address + 1)));
        target = static_cast<uint16_t>(address + 2 + d);
        // Finds the last comma or space, so the operand is replaced by the absolute address both
        // with a condition in front of it and without one.
        const std::size_t cut = e.text.find_last_of(", ");
        if (cut != std::string::npos) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%04Xh", *target);
            e.text = e.text.substr(0, cut + 1) + buf;
        }
    } else if (op == 0xC3 || op == 0xCD || (op & 0xC7) == 0xC2 || (op & 0xC7) == 0xC4) {
        // JP and CALL, plain or conditional; the masks leave out the three condition bits. The
        // address is stored low byte first: 34h 12h gives 1234h.
        target = static_cast<uint16_t>(mc.mem_read(static_cast<uint16_t>(address + 1)) |
                                       mc.mem_read(static_cast<uint16_t>(address + 2)) << 8);
    }
    if (target) {
        if (const std::string* name = symbols.name_at(*target)) e.text += "  <" + *name + ">";
    }
    return e;
}

} // namespace

std::vector<ListingEntry> listing_around(const Machine& mc, const SymbolTable& symbols,
                                         uint16_t address, int before, int after) {
    std::vector<ListingEntry> lines;
    // Instructions are at most 4 bytes: from 4 bytes a line earlier, the
    // first start whose instructions fall on address gives the lines before.
    const int back = 4 * before;
    // For 5 lines before, the tries start 20, 19, 18 and 17 bytes back. Even 17 bytes need at
    // least 5 instructions of up to 4 bytes, so a start that lands on address yields enough lines.
    // If none lands, the listing begins at address itself.
    for (int skew = 0; skew < 4 && before > 0; ++skew) {
        std::vector<ListingEntry> found;
        unsigned a = static_cast<unsigned>(address - back + skew) & 0xFFFFu;
        // Decoding that steps over address never meets it, so the guard ends the try. Instructions
        // of 1 byte need at most back rounds, which the limit allows.
        for (int guard = 0; guard < back + 4; ++guard) {
            if (a == address) break;
            ListingEntry e = listing_entry(mc, symbols, static_cast<uint16_t>(a));
            found.push_back(e);
            a = (a + static_cast<unsigned>(e.length)) & 0xFFFFu;
        }
        if (a != address) continue;
        // Decoding short instructions gives more lines than asked for; the ones nearest to address
        // are kept.
        const std::size_t keep = std::min<std::size_t>(found.size(), before);
        lines.assign(found.end() - static_cast<std::ptrdiff_t>(keep), found.end());
        break;
    }
    uint16_t a = address;
    // The line at address counts as one of these, so after = 1 lists that instruction alone.
    for (int n = 0; n < after; ++n) {
        ListingEntry e = listing_entry(mc, symbols, a);
        a = static_cast<uint16_t>(a + e.length);
        lines.push_back(std::move(e));
    }
    return lines;
}

void debugger_step(Machine& mc) { run_slice(mc, 1); }

// The comparison comes after the step, so a run that starts on the stop address leaves it instead
// of stopping at once. False means that the tick's share is used up and the run goes on; in free
// mode the stop address is ignored.
bool debugger_run_tick(Machine& mc, const DebuggerState& dbg) {
    for (int n = 0; n < debugger_tick_instructions; ++n) {
        run_slice(mc, 1);
        if (dbg.run_mode != RunMode::free && mc.cpu.pc == dbg.stop_address) return true;
    }
    return false;
}

void patch_byte(Machine& mc, uint16_t address, uint8_t value) {
    with_rom_writable(mc, [&] { mc.mem_write(address, value); });
}

bool load_binary_file(Machine& mc, const std::filesystem::path& path, uint16_t address) {
    File f = open_input_file(path); // a device or a FIFO would never end
    if (!f) return false;
    std::array<uint8_t, 4096> chunk{};
    uint16_t a = address;
    with_rom_writable(mc, [&] {
        for (;;) {
            // A read shorter than the chunk ends the loop. A file of exactly 4096 bytes therefore
            // takes a second read, which returns 0.
            const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f.get());
            for (std::size_t i = 0; i < got; ++i) {
                mc.mem_write(a, chunk[i]);
                // Wraps from FFFFh to 0, so a long file goes on at the bottom of memory;
                // load_reaches_rom foresees this case.
                a = static_cast<uint16_t>(a + 1);
            }
            if (got < chunk.size()) break;
        }
    });
    return true;
}

bool load_reaches_rom(const Machine& mc, uint16_t address, std::uintmax_t length) {
    if (length == 0) return false;
    // 64 KiB or more touches every address, so any floor above 0 is reached.
    if (length >= 0x10000) return mc.m.write_floor > 0;
    // F000h with a length of 2000h ends at 11000h, so it wraps and writes 0000h-0FFFh. An end of
    // exactly 10000h stops at FFFFh and does not wrap.
    const uintmax_t end = address + length; // exclusive, may pass FFFFh and wrap to 0
    return address < static_cast<uintmax_t>(mc.m.write_floor) ||
           (end > 0x10000 && mc.m.write_floor > 0);
}

// The write floor stays in force here, unlike in patch_byte. Addresses past FFFFh wrap to 0.
void fill_4k(Machine& mc, uint16_t address, uint8_t value) {
    for (unsigned i = 0; i < 4096; ++i) mc.mem_write(static_cast<uint16_t>(address + i), value);
}

std::string clipboard_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        // Lines are copied whole: the first one that would pass the limit ends the text, even if a
        // later one would fit.
        if (out.size() + line.size() > clipboard_copy_limit) break;
        for (char c : line) out.push_back(c == '\t' ? ' ' : c);
        out += "\r\n";
    }
    return out;
}

std::string expand_tabs(std::string_view text, int stop) {
    std::string out;
    for (char c : text) {
        if (c != '\t') {
            out.push_back(c);
            continue;
        }
        // A tab gives at least one space. With stops every 8 columns, 5 characters get 3 spaces
        // and 8 characters get 8. The stop must be above 0.
        do out.push_back(' ');
        while (out.size() % static_cast<std::size_t>(stop) != 0);
    }
    return out;
}

std::string trace_record(const Machine& mc) {
    const Z80State& s = mc.cpu;
    std::string line = disassembly_line(mc, s.pc).text;
    // Pads or cuts the instruction to a fixed width, so that the registers line up with the two
    // lines below. It also bounds the record, which stays well within buf.
    line.resize(32, ' ');
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "%s   SP=%04X  IY=%04X  IX=%04X IFF=%02X\n"
                  "                                   AF=%04X  BC=%04X  DE=%04X  HL=%04X  I=%02X\n"
                  "                                  'AF=%04X 'BC=%04X 'DE=%04X 'HL=%04X  R=%02X\n",
                  line.c_str(), s.sp, s.iy, s.ix, s.iff, s.af, s.bc, s.de, s.hl, s.i, s.af_alt,
                  s.bc_alt, s.de_alt, s.hl_alt, s.r);
    return buf;
}

bool TraceWriter::open(const std::filesystem::path& path) {
    close();
    file_ = open_file(path, "wb");
    if (!file_) return false;
    // The size less 1 leaves out the terminating zero. The header counts towards the limit as
    // well.
    static constexpr char header[] = "tavril trace\n\n";
    written_ = static_cast<long long>(std::fwrite(header, 1, sizeof header - 1, file_.get()));
    return true;
}

void TraceWriter::close() {
    file_.reset();
    written_ = 0;
    capped_ = false;
}

void TraceWriter::flush() {
    if (file_) std::fflush(file_.get());
}

// The size is tested before a record is written, so the last record may pass the limit. The next
// call then writes the closing line once, and later calls do nothing until the file is opened
// again.
void TraceWriter::trace_instruction(const Machine& mc) {
    if (!file_ || capped_) return;
    if (written_ > limit_) {
        capped_ = true;
        const std::string_view line = trace_capped_line;
        written_ += static_cast<long long>(std::fwrite(line.data(), 1, line.size(), file_.get()));
        std::fflush(file_.get());
        return;
    }
    // Successive calls at the same address give a single record, so an instruction that repeats in
    // place does not fill the file.
    if (mc.cpu.pc == last_pc_) return;
    last_pc_ = mc.cpu.pc;
    const std::string record = trace_record(mc);
    written_ += static_cast<long long>(std::fwrite(record.data(), 1, record.size(), file_.get()));
}
