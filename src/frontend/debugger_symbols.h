// Symbols of the debugger: names of addresses, read from the files that the
// cross-assemblers write (pasmo's symbol table, z80asm's label file, sdcc's
// .map and .noi, z88dk's map, a plain NAME = ADDR list), and the BASIC ROM's
// entry points that TAVRIL names itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

class SymbolTable {
  public:
    // Adds or replaces a name (names are matched without regard to case).
    void add(std::string_view name, uint16_t address);
    std::optional<uint16_t> find(std::string_view name) const;
    // The first name given to exactly this address, or null.
    const std::string* name_at(uint16_t address) const;
    // "NAME" or "NAME+n" for the nearest name at or below address within
    // max_offset bytes; empty when there is none.
    std::string describe(uint16_t address, int max_offset = 0) const;
    std::size_t size() const { return by_name_.size(); }
    void clear();
    const std::map<uint16_t, std::string>& by_address() const { return by_address_; }

  private:
    std::unordered_map<std::string, uint16_t> by_name_; // upper-case keys
    std::map<uint16_t, std::string> by_address_;
};

enum class SymbolFormat {
    pasmo,    // NAME EQU 04000H
    z80asm,   // NAME: equ $4000
    sdcc_map, // sdld's map: 00004000  _name
    sdcc_noi, // DEF _name 0x4000
    plain,    // NAME = 4000 (also z88dk's NAME = $4000 ; ...)
};

struct SymbolFileResult {
    int symbols = 0;   // names read
    std::string error; // empty on success
    SymbolFormat format = SymbolFormat::plain;
};

// Reads the symbols of a file's text into table, its format found from its
// lines. A text in which no line is a symbol is refused and adds nothing.
SymbolFileResult read_symbols(std::string_view text, SymbolTable& table);

// A number as the debugger reads it: hexadecimal, with or without 0x, $ or
// a trailing h; a leading # makes it decimal. Nothing else in text.
std::optional<uint32_t> parse_number(std::string_view text);

// The BASIC ROM's entry points, named by us from what their code does; some
// belong to the BASIC 1.1 ROM only, named when it is the ROM in use.
struct Machine;
void add_basic_rom_symbols(SymbolTable& table, const Machine& mc);
