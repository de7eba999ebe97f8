// Cassette deck: a byte-level tape (the memory image of a K7 file and a
// position in it) served to the BASIC ROM through three ED FE traps that stand
// in for its byte-write, synchronisation and byte-read routines, plus the
// winding.
//
// A K7 file is a raw byte stream: byte i is the i-th byte the ROM's write
// routine sent. Any file is a tape; an empty file is a blank tape.
//
// The handlers run inside an emulated instruction: they only post warnings
// and tell of changes through the Host, never block. Reading and writing
// tape files is the front end's (frontend/tape_files.h): the deck takes and
// gives bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/host.h"
#include "machine/settings.h"
#include "z80/z80.h"

struct TapeDeck {
    bool mounted = false;       // a tape image is in memory
    std::vector<uint8_t> image; // the tape contents; image.size() == capacity
    int capacity = 0;           // allocated bytes of image
    int length = 0;             // bytes of tape that hold data
    int position = 0;           // next transfer; length + 1 after the end was met
    bool modified = false;      // written since read or last written back
};

// The layout of a block as the BASIC ROM saves it: a header of 32 bytes, then
// the data between its own sync bytes and a trailer of zeros.
inline constexpr uint8_t k7_header_sync = 0xD3; // 10 of them open a header
inline constexpr uint8_t k7_data_sync = 0xD6;   // 10 of them open the data
inline constexpr int k7_sync_count = 10;
inline constexpr int k7_type_offset = 10; // file type: ' ' BASIC, 'M' memory, 'S' screen
inline constexpr int k7_name_offset = 11; // 6 bytes, padded with 0
inline constexpr int k7_name_length = 6;
inline constexpr int k7_fields_offset = 17;   // 0, then 8 bytes of further fields
inline constexpr int k7_start_offset = 26;    // start address, low byte first
inline constexpr int k7_length_offset = 28;   // data length, low byte first
inline constexpr int k7_checksum_offset = 30; // 16-bit sum of the data bytes
inline constexpr int k7_header_size = 32;     // header sync included
inline constexpr int k7_data_offset = 42;     // after the header and the data sync
inline constexpr int k7_trailer_count = 10;   // zeros after the data
inline constexpr uint8_t k7_type_basic = ' ';
inline constexpr uint8_t k7_type_memory = 'M';
inline constexpr uint8_t k7_type_screen = 'S';

// Where the handlers resume the ROM: RET instructions of its cassette routines.
inline constexpr uint16_t tape_sync_resume = 0x3B47;
inline constexpr uint16_t tape_read_resume = 0x3B8D;
inline constexpr uint16_t tape_write_resume = 0x3ACF;

// Cycles the processor is held still per byte at actual speed.
inline constexpr int tape_stall_cycles = 40000;
// Slack allocated beyond the file's size when a tape is mounted.
inline constexpr int tape_spare_bytes = 4096;
// Largest tape accepted from a file or grown by writing (64 MiB). A larger
// file cannot be mounted; a write that would pass it is dropped.
inline constexpr int tape_max_length = 64 * 1024 * 1024;
// The counter counts blocks of this many bytes (shift by 9).
inline constexpr int tape_block_shift = 9;

// The hook for ED FE: tries the write, sync and read handlers in that order,
// each only when its trap address is > 0 and pc equals that address + 2 (pc
// as left by the previous handler). Returns true when any handler ran; false
// leaves everything untouched (the pair is a 2-byte no-op).
bool tape_trap_dispatch(TapeDeck& deck, Settings& settings, Z80State& cpu, int tape_write_trap,
                        int tape_sync_trap, int tape_read_trap, int& tape_stall, Host& host);

// The three handlers, for a caller that has already matched the trap.
// Sync: the tone is always found (af = 0, pc = the ROM's RET).
void tape_sync_handler(Z80State& cpu);
// Read: the next tape byte into A with carry clear, or, at the end of the
// tape, one "End of tape" warning per pass and the ROM left waiting.
void tape_read_handler(TapeDeck& deck, const Settings& settings, Z80State& cpu, int& tape_stall,
                       Host& host);
// Write: records A at the position (overwriting in place, growing at the end)
// unless the tape is write-protected, which warns on every byte.
void tape_write_handler(TapeDeck& deck, const Settings& settings, Z80State& cpu, int& tape_stall,
                        Host& host);

// Puts a tape image in the deck, rewound and unmodified: image holds the
// length bytes of the tape and room beyond them (its size is the capacity).
void tape_insert(TapeDeck& deck, std::vector<uint8_t> image, int length);
// Empties the deck (the image released).
void tape_eject(TapeDeck& deck);
// The bytes of tape that hold data; empty when the record is inconsistent.
std::span<const uint8_t> tape_contents(const TapeDeck& deck);

// Winds to new_position, clamped to 0..length; ends the end-of-tape state.
void seek_tape(TapeDeck& deck, Host& host, int new_position);

// Counter values in blocks of 512 bytes.
inline int tape_position_blocks(const TapeDeck& deck) { return deck.position >> tape_block_shift; }
inline int tape_length_blocks(const TapeDeck& deck) { return deck.length >> tape_block_shift; }

// "%04d" of the position in blocks: the tape panel's counter.
std::string tape_counter_text(const TapeDeck& deck);
// "%04d/%04d " of the position and length in blocks: the status bar's counter.
std::string tape_status_counter_text(const TapeDeck& deck);
