/*
 * Recognises program headers in the tape image by their byte pattern, turns each into a line of
 * text, and keeps that list current while the tape moves. The scan takes a half-open range of
 * start offsets, so follow can rescan just the stretch the tape passed over and splice the result
 * between the entries it keeps. It works from the position and length remembered at the previous
 * call, so relist has to run first when a tape is mounted. The remaining functions seek the deck
 * or read and change settings.
 */
#include "frontend/tape_panel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// A header needs bytes i to i + 41 on the tape.
constexpr int header_span = 41;

} // namespace

std::vector<TapeProgram> tape_programs(const TapeDeck& deck, int from, int to) {
    std::vector<TapeProgram> programs;
    // The smaller of the two lengths bounds the scan, so t[i + 41], the furthest byte read, stays
    // inside the image.
    const int length = std::min(deck.length, static_cast<int>(deck.image.size()));
    if (length <= 32) return programs;
    const uint8_t* t = deck.image.data();
    for (int i = std::max(from, 0); i + header_span < length && i < to; ++i) {
        bool sync = true;
        for (int k = 0; k < 10 && sync; ++k) sync = t[i + k] == 0xD3;
        if (!sync || t[i + 17] != 0 || t[i + 32] != 0xD6 || t[i + 41] != 0xD6) continue;
        std::string name;
        // The name has at most six bytes, +11 to +16, and ends sooner at a 0.
        for (int k = i + 11; k < i + 17 && t[k] != 0; ++k) name.push_back(static_cast<char>(t[k]));
        char head[16];
        // A header at offset 1234 gives "0002 : ", since 1234 / 500 is 2.
        std::snprintf(head, sizeof head, "%04d : ", i / tape_listing_unit);
        char type[8];
        std::snprintf(type, sizeof type, "\t%02x", t[i + 10]);
        programs.push_back({i, head + name + type});
    }
    return programs;
}

std::vector<std::string> tape_program_lines(const TapeDeck& deck) {
    std::vector<std::string> lines;
    for (TapeProgram& p : tape_programs(deck)) lines.push_back(std::move(p.line));
    return lines;
}

void TapeListing::relist(const TapeDeck& deck) {
    programs_ = deck.mounted ? tape_programs(deck) : std::vector<TapeProgram>{};
    position_ = deck.position;
    length_ = deck.length;
}

bool TapeListing::follow(const TapeDeck& deck) {
    if (!deck.mounted) {
        const bool changed = !programs_.empty();
        relist(deck);
        return changed;
    }
    const int old_position = position_;
    const int old_length = length_;
    // Remembered even when nothing was written, so that the next call's range starts here.
    position_ = deck.position;
    length_ = deck.length;
    if (!deck.modified && old_length == deck.length) return false;
    // The bytes written lie between the two positions; a header that ends
    // there starts at most header_span bytes before; a tape that grew or
    // shrank changes which headers lie wholly on it.
    int from = std::min(old_position, deck.position);
    // The range excludes its end, so the 1 lets in a header that starts at the position itself.
    int to = std::max(old_position, deck.position) + 1;
    if (old_length != deck.length) {
        from = std::min(from, std::min(old_length, deck.length));
        to = std::max(to, std::max(old_length, deck.length) + 1);
    }
    // Moving from 1000 to 1010 at an unchanged length rescans 959 to 1010: a header at 959 has its
    // last byte at 1000.
    from = std::max(0, from - header_span);
    std::vector<TapeProgram> updated;
    // Entries before the range, those found again and those after it are joined in this order,
    // which keeps the list sorted by offset.
    for (const TapeProgram& p : programs_)
        if (p.offset < from) updated.push_back(p);
    for (TapeProgram& p : tape_programs(deck, from, to)) updated.push_back(std::move(p));
    for (const TapeProgram& p : programs_)
        if (p.offset >= to) updated.push_back(p);
    if (updated == programs_) return false;
    programs_ = std::move(updated);
    return true;
}

void tape_wind_to_program(TapeDeck& deck, Host& host, const TapeProgram& program) {
    seek_tape(deck, host, program.offset);
}

std::optional<std::string> tape_file_name(const TapeDeck& deck, const Settings& settings) {
    if (!deck.mounted) return std::nullopt;
    return std::filesystem::path(settings.tape_path).filename().string();
}

void tape_panel_wind(TapeDeck& deck, Host& host, TapeWind wind) {
    constexpr int block = 1 << tape_block_shift;
    switch (wind) {
    case TapeWind::to_start: seek_tape(deck, host, 0); break;
    case TapeWind::to_end: seek_tape(deck, host, deck.length); break;
    // The target goes to seek_tape unclamped: from position 100, a block of 512 gives -412.
    case TapeWind::block_back: seek_tape(deck, host, deck.position - block); break;
    case TapeWind::block_forward: seek_tape(deck, host, deck.position + block); break;
    }
}

void set_tape_write_enabled(Settings& settings, bool enabled) {
    settings.tape_write_protected = !enabled;
}

void set_tape_actual_speed(Settings& settings, bool on) { settings.tape_actual_speed = on; }
