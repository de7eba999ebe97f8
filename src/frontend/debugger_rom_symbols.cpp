// The BASIC ROM's entry points that the debugger names by itself. The names
// are ours, from what the code at each address does when it runs: the
// processor's fixed entries, and the cassette routines that the machine
// traps (the same addresses in both BASIC versions).
#include "frontend/debugger_symbols.h"

#include <array>

#include "machine/machine.h"

namespace {

struct RomEntry {
    const char* name;
    uint16_t address;
};

constexpr std::array<RomEntry, 8> rom_entries = {{
    {"rom_cold_start", 0x0000},
    {"rom_frame_interrupt", 0x0038},
    {"rom_delta_nmi", 0x0066},
    {"rom_tape_start", builtin_tape_start_patch},
    {"rom_tape_write_byte", builtin_tape_write_trap},
    {"rom_tape_sync", builtin_tape_sync_trap},
    {"rom_tape_read_byte", builtin_tape_read_trap},
    {"rom_save_end", builtin_save_end_patch},
}};

} // namespace

void add_basic_rom_symbols(SymbolTable& table) {
    for (const RomEntry& e : rom_entries) table.add(e.name, e.address);
}
