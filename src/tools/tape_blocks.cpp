/*
 * Scans a tape image for blocks and builds new ones. The scan alternates two steps: next_header
 * finds a header sync, then read_block measures what follows it and sets end, where the next
 * search starts. A TapeBlock keeps offsets and sizes, not the data bytes, so data() has to be
 * given the same tape again. Nothing is remembered between calls.
 */
#include "tools/tape_blocks.h"

#include <algorithm>
#include <cstdio>

#include "devices/tape.h"

namespace {

// A run that would pass the end of the tape counts as absent, so callers need no bounds check of
// their own.
bool run_of(std::span<const uint8_t> tape, std::size_t at, uint8_t value, std::size_t count) {
    if (at + count > tape.size()) return false;
    return std::all_of(tape.begin() + static_cast<std::ptrdiff_t>(at),
                       tape.begin() + static_cast<std::ptrdiff_t>(at + count),
                       [value](uint8_t b) { return b == value; });
}

// Low byte first: 34 12 reads as 1234h. The caller makes sure both bytes exist; read_block does so
// by testing header_whole first.
uint16_t word_at(std::span<const uint8_t> tape, std::size_t at) {
    return static_cast<uint16_t>(tape[at] | (tape[at + 1] << 8));
}

// The first header sync at or after `from`: the last ten bytes of a run of
// sync bytes (a longer run is leader the ROM read past).
std::size_t next_header(std::span<const uint8_t> tape, std::size_t from) {
    const std::size_t n = k7_sync_count;
    for (std::size_t i = from; i + n <= tape.size(); ++i) {
        if (!run_of(tape, i, k7_header_sync, n)) continue;
        // With twelve sync bytes from offset 100, i is 100, j stops at 112 and the result is 102.
        std::size_t j = i + n;
        while (j < tape.size() && tape[j] == k7_header_sync) ++j;
        // A header whose type byte is itself the sync byte cannot be told apart;
        // the ROM reads the first byte after ten syncs as the type.
        return j - n;
    }
    return tape.size();
}

// Fills the fields in tape order and returns at the first part that is missing, leaving the later
// ones at their defaults; end is set on every path.
TapeBlock read_block(std::span<const uint8_t> tape, std::size_t at) {
    TapeBlock b;
    b.offset = at;
    const std::size_t avail = tape.size() - at;
    b.header_whole = avail >= static_cast<std::size_t>(k7_header_size);
    if (avail > static_cast<std::size_t>(k7_type_offset)) b.type = tape[at + k7_type_offset];
    // Read before the header_whole test, so a header cut short still shows what there is of its
    // name.
    for (int k = 0; k < k7_name_length; ++k) {
        const std::size_t p = at + static_cast<std::size_t>(k7_name_offset + k);
        if (p >= tape.size() || tape[p] == 0) break;
        b.name.push_back(tape[p]);
    }
    if (!b.header_whole) {
        b.end = tape.size();
        return b;
    }
    b.start = word_at(tape, at + k7_start_offset);
    b.length = word_at(tape, at + k7_length_offset);
    b.checksum = word_at(tape, at + k7_checksum_offset);
    const std::size_t sync_at = at + k7_header_size;
    b.data_sync = run_of(tape, sync_at, k7_data_sync, k7_sync_count);
    if (!b.data_sync) {
        b.end = std::min(tape.size(), sync_at);
        return b;
    }
    const std::size_t data_at = at + k7_data_offset;
    // length is only what the header claims: 64 with 12 bytes left on the tape gives 12.
    std::size_t present = std::min<std::size_t>(b.length, tape.size() - data_at);
    b.checksum_ok =
        present == b.length && tape_checksum(tape.subspan(data_at, present)) == b.checksum;
    // Only a failed sum starts this search, since good data may itself hold ten sync bytes in a
    // row. With no header found, next is the tape's size and present stays as it is.
    if (!b.checksum_ok) {
        // A block cut short by a later recording: the next header inside the
        // data marks where this one stops.
        const std::size_t next = next_header(tape, data_at);
        if (next < data_at + present) present = next - data_at;
    }
    b.data_present = present;
    const std::size_t trailer_at = data_at + present;
    // Looked for only after whole data; in a cut block the bytes at trailer_at are not this
    // block's trailer.
    b.trailer = present == b.length && run_of(tape, trailer_at, 0, k7_trailer_count);
    b.end = b.trailer ? trailer_at + k7_trailer_count : trailer_at;
    return b;
}

} // namespace

std::span<const uint8_t> TapeBlock::data(std::span<const uint8_t> tape) const {
    const std::size_t at = offset + k7_data_offset;
    if (!data_sync || at > tape.size()) return {};
    return tape.subspan(at, std::min(data_present, tape.size() - at));
}

// The sum wraps at 65536: 258 bytes of FFh add up to 65790 and give 254.
uint16_t tape_checksum(std::span<const uint8_t> data) {
    uint16_t sum = 0;
    for (uint8_t b : data) sum = static_cast<uint16_t>(sum + b);
    return sum;
}

void for_each_tape_block(std::span<const uint8_t> tape,
                         const std::function<void(const TapeBlock&)>& take) {
    std::size_t at = next_header(tape, 0);
    while (at < tape.size()) {
        const TapeBlock b = read_block(tape, at);
        // The reference lasts only for this call, so a taker that keeps the block copies it, as
        // find_tape_blocks does.
        take(b);
        // Starting past this block's sync keeps the same header from being found again, so the
        // loop ends.
        at = next_header(tape, std::max(b.end, at + k7_sync_count));
    }
}

std::vector<TapeBlock> find_tape_blocks(std::span<const uint8_t> tape) {
    std::vector<TapeBlock> blocks;
    for_each_tape_block(tape, [&](const TapeBlock& b) { blocks.push_back(b); });
    return blocks;
}

std::string tape_block_kind(uint8_t type) {
    switch (type) {
    case k7_type_basic: return "BASIC program";
    case k7_type_memory: return "memory block";
    case k7_type_screen: return "screen";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "type 0x%02x", type);
        return text;
    }
    }
}

// The order of the tests matters: a truncated block also has checksum_ok false and would otherwise
// be called a bad checksum.
std::string tape_block_state(const TapeBlock& b) {
    if (!b.header_whole) return "header cut short";
    if (!b.data_sync) return "no data sync";
    if (b.data_present < b.length)
        return "truncated: " + std::to_string(b.data_present) + " of " + std::to_string(b.length) +
               " data bytes";
    if (!b.checksum_ok) return "bad checksum";
    if (!b.trailer) return "no trailer";
    return "complete";
}

std::vector<uint8_t> make_tape_block(uint8_t type, std::span<const uint8_t> name, uint16_t start,
                                     std::span<const uint8_t> data) {
    // The header's length field has two bytes. Cutting the data before the sum is taken keeps
    // length, checksum and data in agreement.
    const auto length = static_cast<uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF));
    data = data.first(length);
    // Filled with zeros, which already makes the trailer and the padding of a short name.
    std::vector<uint8_t> out(k7_data_offset + data.size() + k7_trailer_count, 0);
    std::fill_n(out.begin(), k7_sync_count, k7_header_sync);
    out[k7_type_offset] = type;
    for (std::size_t k = 0; k < name.size() && k < static_cast<std::size_t>(k7_name_length); ++k)
        out[static_cast<std::size_t>(k7_name_offset) + k] = name[k];
    const uint16_t sum = tape_checksum(data);
    // Stores the low byte first, as word_at reads it back.
    const auto put = [&out](int at, uint16_t v) {
        out[static_cast<std::size_t>(at)] = static_cast<uint8_t>(v);
        out[static_cast<std::size_t>(at) + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(k7_start_offset, start);
    put(k7_length_offset, length);
    put(k7_checksum_offset, sum);
    std::fill_n(out.begin() + k7_header_size, k7_sync_count, k7_data_sync);
    for (std::size_t k = 0; k < data.size(); ++k) out[k7_data_offset + k] = data[k];
    return out;
}
