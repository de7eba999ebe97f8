// Table-driven Z80 disassembler: one instruction (one to four bytes) to text,
// and the listing line used by the debugger and the trace file.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Room z80_disassemble needs in its text buffer (text plus NUL).
inline constexpr std::size_t disasm_text_size = 17;
// Room format_disassembly_line needs in its line buffer (line plus NUL).
inline constexpr std::size_t disasm_line_size = 32;

// Writes the text of the instruction whose first byte is bytes[0] (four bytes
// must be readable) into text (disasm_text_size chars at least) and returns
// the instruction's length in bytes, 1 to 4.
int z80_disassemble(char* text, const uint8_t* bytes);

// Writes the listing line of the instruction held in bytes[0..3] at address:
// "%04x", two spaces, the instruction's bytes as "%02x" padded to eight
// columns, a space, a tab, the instruction text. Returns the instruction's
// length.
int format_disassembly_bytes(char* line, uint16_t address, const uint8_t* bytes);

// Same, fetching the four bytes through read (uint8_t(uint16_t)); the address
// wraps from FFFF to 0000. line needs disasm_line_size chars.
template <class Read>
requires std::invocable<Read&, uint16_t> &&
    std::convertible_to<std::invoke_result_t<Read&, uint16_t>, uint8_t>
int format_disassembly_line(char* line, uint16_t address, Read&& read) {
    uint8_t bytes[4];
    for (uint16_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(read(static_cast<uint16_t>(address + i)));
    }
    return format_disassembly_bytes(line, address, bytes);
}
