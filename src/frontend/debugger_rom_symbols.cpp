// The BASIC ROM's entry points that the debugger names by itself. The names
// are ours, from what the code at each address does when it runs: the
// processor's fixed entries and the cassette routines that the machine traps
// (the same addresses in both BASIC versions), and, in BASIC 1.1, the
// keyboard routines found by stopping on the keyboard's ports: the prompt
// waits on a HALT, then calls a routine that scans the rows from port 87h
// down to 80h and gives the key.
#include "frontend/debugger_symbols.h"

#include <array>

#include "machine/machine.h"

namespace {

struct RomEntry {
    const char* name;
    uint16_t address;
};

constexpr std::array<RomEntry, 3> basic11_entries = {{
    {"rom_wait_key_halt", 0x2ADF},
    {"rom_read_key", 0x32B7},
    {"rom_scan_keyboard", 0x02A7},
}};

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

void add_basic_rom_symbols(SymbolTable& table, const Machine& mc) {
    for (const RomEntry& e : rom_entries) table.add(e.name, e.address);
    if (mc.settings.rom_choice == RomChoice::basic11 && mc.firmware.basic11_found)
        for (const RomEntry& e : basic11_entries) table.add(e.name, e.address);
}
