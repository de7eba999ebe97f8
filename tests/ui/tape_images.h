// Tape images for the window tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui_test {

// Writes a header block as the BASIC ROM writes it at offset `at` of the
// tape (growing it, with filler bytes, to 600 bytes past the header).
inline void put_tape_header(std::vector<uint8_t>& tape, std::size_t at, const std::string& name,
                            uint8_t type) {
    if (tape.size() < at + 600) tape.resize(at + 600, 0x55);
    for (int k = 0; k < 10; ++k) tape[at + k] = 0xD3;
    tape[at + 10] = type;
    for (std::size_t k = 0; k < 7; ++k)
        tape[at + 11 + k] = k < name.size() ? static_cast<uint8_t>(name[k]) : 0;
    tape[at + 32] = 0xD6;
    tape[at + 41] = 0xD6;
}

// JEU (type 20h) at offset 0 and ROUTIN (type 01h) at 1200: 1800 bytes.
inline std::vector<uint8_t> two_program_tape() {
    std::vector<uint8_t> tape;
    put_tape_header(tape, 0, "JEU", 0x20);
    put_tape_header(tape, 1200, "ROUTIN", 0x01);
    return tape;
}

} // namespace ui_test
