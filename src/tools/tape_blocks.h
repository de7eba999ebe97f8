// The blocks of a K7 tape: finding the programs the BASIC ROM saved on it,
// checking them, and making new ones in the same layout (devices/tape.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct TapeBlock {
    std::size_t offset = 0;       // of the header sync in the tape
    uint8_t type = 0;             // k7_type_basic, k7_type_memory, k7_type_screen or another
    std::vector<uint8_t> name;    // the name's bytes up to its first 0 (VG5000 codes)
    uint16_t start = 0;           // address the data loads at
    uint16_t length = 0;          // data length the header gives
    uint16_t checksum = 0;        // data sum the header gives
    bool header_whole = false;    // the 32 header bytes are there
    bool data_sync = false;       // 10 data sync bytes follow the header
    std::size_t data_present = 0; // data bytes on the tape (at most length)
    bool checksum_ok = false;     // the data bytes add up to checksum
    bool trailer = false;         // the 10 zeros follow the data
    std::size_t end = 0;          // offset just past what belongs to the block

    bool complete() const {
        return header_whole && data_sync && data_present == length && checksum_ok && trailer;
    }
    // The data bytes on the tape (data_present of them).
    std::span<const uint8_t> data(std::span<const uint8_t> tape) const;
};

// Every block whose header sync is on the tape, in tape order. A block cut
// short (by the end of the tape, or by the next header inside its data) is
// listed with what is missing, never skipped.
std::vector<TapeBlock> find_tape_blocks(std::span<const uint8_t> tape);
// The same blocks one at a time, without keeping them: memory stays small
// whatever the number of blocks.
void for_each_tape_block(std::span<const uint8_t> tape,
                         const std::function<void(const TapeBlock&)>& take);

// "BASIC program", "memory block", "screen" or "type 0x41".
std::string tape_block_kind(uint8_t type);
// "complete", or what is wrong: "truncated: 12 of 64 data bytes", "bad
// checksum", "no data sync", "header cut short", "no trailer".
std::string tape_block_state(const TapeBlock& block);

// The 16-bit sum of the bytes, as the header holds it.
uint16_t tape_checksum(std::span<const uint8_t> data);

// A whole block as the ROM writes it: header (type, name padded with 0 to
// six bytes, start, length, checksum), data sync, data, trailer. The data
// must hold at most 65 535 bytes; a longer name is cut to six bytes.
std::vector<uint8_t> make_tape_block(uint8_t type, std::span<const uint8_t> name, uint16_t start,
                                     std::span<const uint8_t> data);
