#include "frontend/tape_panel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

std::vector<std::string> tape_program_lines(const TapeDeck& deck) {
    std::vector<std::string> lines;
    const int length = std::min(deck.length, static_cast<int>(deck.image.size()));
    if (length <= 32) return lines;
    const uint8_t* t = deck.image.data();
    // A header needs bytes i to i + 41 on the tape.
    for (int i = 0; i + 41 < length; ++i) {
        bool sync = true;
        for (int k = 0; k < 10 && sync; ++k) sync = t[i + k] == 0xD3;
        if (!sync || t[i + 17] != 0 || t[i + 32] != 0xD6 || t[i + 41] != 0xD6) continue;
        std::string name;
        for (int k = i + 11; k < i + 17 && t[k] != 0; ++k) name.push_back(static_cast<char>(t[k]));
        char head[16];
        std::snprintf(head, sizeof head, "%04d : ", i / tape_listing_unit);
        char type[8];
        std::snprintf(type, sizeof type, "\t%02x", t[i + 10]);
        lines.push_back(head + name + type);
    }
    return lines;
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
    case TapeWind::block_back: seek_tape(deck, host, deck.position - block); break;
    case TapeWind::block_forward: seek_tape(deck, host, deck.position + block); break;
    }
}

void set_tape_write_enabled(Settings& settings, bool enabled) {
    settings.tape_write_protected = !enabled;
}

void set_tape_actual_speed(Settings& settings, bool on) { settings.tape_actual_speed = on; }
