#include "devices/tape.h"

#include "core/text_id.h"
#include "io/files.h"
#include "io/input_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Every panel and shell view that shows the deck.
void refresh_all_views(Host& host) {
    host.show_tape_counter();
    host.show_tape_files();
    host.show_tape_options();
    host.update_file_menu();
    host.refresh_status_bar();
}

void refresh_counter(Host& host) {
    host.show_tape_counter();
    host.refresh_status_bar();
}

void after_transfer(const TapeDeck& deck, const Settings& settings, int& tape_stall, Host& host) {
    // Set, not added: a stall never exceeds one byte's time.
    if (settings.tape_actual_speed == 1) tape_stall = tape_stall_cycles;
    if (deck.position % (1 << tape_block_shift) == 0) refresh_counter(host);
}

void empty_deck(TapeDeck& deck) {
    deck.mounted = 0;
    std::vector<uint8_t>().swap(deck.image);
    deck.capacity = 0;
    deck.length = 0;
    deck.position = 0;
    deck.modified = 0;
}

// Grows the image so that index pos exists, doubling the capacity; false
// when the tape would pass its maximum size.
bool make_room(TapeDeck& deck, int pos) {
    if (pos >= tape_max_length) return false;
    if (pos < deck.capacity && pos < static_cast<int>(deck.image.size())) return true;
    long long cap = deck.capacity > 0 ? deck.capacity : tape_spare_bytes;
    while (cap <= pos) cap *= 2;
    cap = std::min<long long>(cap, tape_max_length);
    if (!try_resize(deck.image, static_cast<std::size_t>(cap))) return false;
    deck.capacity = static_cast<int>(cap);
    return true;
}

struct LoadedTape {
    std::vector<uint8_t> image; // length bytes of file, then the spare bytes
    int length = 0;
};

// Reads a whole tape file. Only regular files of at most tape_max_length
// bytes are accepted; with create, a missing file is first created empty.
std::optional<LoadedTape> load_tape_file(const std::string& name, bool create) {
    if (name.empty()) return std::nullopt;
    const fs::path path(name);
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found && create) {
        // Append mode creates without ever truncating anything.
        if (!open_file(path, "ab")) return std::nullopt;
        st = fs::status(path, ec);
    }
    if (ec || !fs::is_regular_file(st)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(tape_max_length)) return std::nullopt;

    File f = open_input_file(path);
    if (!f) return std::nullopt;
    LoadedTape tape;
    tape.length = static_cast<int>(size);
    if (!try_resize(tape.image, static_cast<std::size_t>(tape.length) + tape_spare_bytes))
        return std::nullopt;
    const std::size_t got = std::fread(tape.image.data(), 1, size, f.get());
    if (got != size) return std::nullopt;
    return tape;
}

} // namespace

void tape_sync_handler(Z80State& cpu) {
    cpu.af = 0;
    cpu.pc = tape_sync_resume;
}

void tape_read_handler(TapeDeck& deck, const Settings& settings, Z80State& cpu, int& tape_stall,
                       Host& host) {
    if (!deck.mounted) return;
    if (deck.position == deck.length) {
        ++deck.position;
        host.post_warning(TextId::end_of_tape);
        return;
    }
    // Past the end (or a record that does not hold the byte): the ROM goes on
    // listening to a silent line.
    if (deck.position > deck.length || deck.position < 0 ||
        deck.position >= static_cast<int>(deck.image.size()))
        return;
    const uint8_t byte = deck.image[static_cast<std::size_t>(deck.position)];
    ++deck.position;
    cpu.af = static_cast<uint16_t>(byte << 8);
    cpu.pc = tape_read_resume;
    after_transfer(deck, settings, tape_stall, host);
}

void tape_write_handler(TapeDeck& deck, const Settings& settings, Z80State& cpu, int& tape_stall,
                        Host& host) {
    if (!deck.mounted) return;
    if (settings.tape_write_protected == 1) {
        host.post_warning(TextId::tape_write_protected);
        return;
    }
    // After the end of the tape was met the position is one past the data:
    // recording goes on from the end, leaving no stray byte in between.
    const int pos = std::clamp(deck.position, 0, std::max(deck.length, 0));
    if (!make_room(deck, pos)) {
        // The tape is full: the byte is lost, as at the end of a real reel.
        host.post_warning(TextId::end_of_tape);
        return;
    }
    deck.image[static_cast<std::size_t>(pos)] = static_cast<uint8_t>(cpu.af >> 8);
    deck.position = pos + 1;
    if (deck.position > deck.length) deck.length = deck.position;
    deck.modified = 1;
    if (settings.tape_sound == 0) cpu.pc = tape_write_resume;
    after_transfer(deck, settings, tape_stall, host);
}

bool tape_trap_dispatch(TapeDeck& deck, Settings& settings, Z80State& cpu, int tape_write_trap,
                        int tape_sync_trap, int tape_read_trap, int& tape_stall, Host& host) {
    bool matched = false;
    if (tape_write_trap > 0 && cpu.pc == tape_write_trap + 2) {
        tape_write_handler(deck, settings, cpu, tape_stall, host);
        matched = true;
    }
    if (tape_sync_trap > 0 && cpu.pc == tape_sync_trap + 2) {
        tape_sync_handler(cpu);
        matched = true;
    }
    if (tape_read_trap > 0 && cpu.pc == tape_read_trap + 2) {
        tape_read_handler(deck, settings, cpu, tape_stall, host);
        matched = true;
    }
    return matched;
}

bool write_back_tape(TapeDeck& deck, const Settings& settings) {
    if (!deck.mounted || settings.tape_path.empty()) return false;
    if (deck.length < 0 || deck.length > static_cast<int>(deck.image.size())) return false;
    const std::span<const uint8_t> bytes(deck.image.data(), static_cast<std::size_t>(deck.length));
    if (!replace_file(settings.tape_path, {bytes})) {
        deck.modified = 1;
        return false;
    }
    deck.modified = 0;
    return true;
}

bool flush_tape(TapeDeck& deck, const Settings& settings) {
    if (!deck.mounted || !deck.modified) return true;
    return write_back_tape(deck, settings);
}

bool unmount_tape(TapeDeck& deck, Settings& settings, Host& host) {
    // A tape whose changes cannot be written back stays in the deck, so that
    // nothing recorded is lost; the user is told and may try again.
    if (deck.mounted && deck.modified && !write_back_tape(deck, settings)) {
        host.post_warning(TextId::tape_open_error);
        return false;
    }
    empty_deck(deck);
    settings.tape_write_protected = 1;
    settings.tape_actual_speed = 0;
    settings.tape_path.clear();
    refresh_all_views(host);
    return true;
}

bool mount_tape(TapeDeck& deck, Settings& settings, Host& host, bool interactive) {
    if (interactive) {
        if (deck.mounted && !unmount_tape(deck, settings, host)) return true;
        std::optional<std::string> chosen = host.choose_file(FileKind::Tape);
        if (!chosen) {
            settings.tape_path.clear();
            return false;
        }
        settings.tape_path = std::move(*chosen);
        settings.tape_write_protected = 1;
        settings.tape_actual_speed = 0;
    } else if (deck.mounted && deck.modified && !write_back_tape(deck, settings)) {
        // The file could not take the changes: re-reading it would lose them.
        // Keep the image in memory, rewound, still marked modified.
        deck.position = 0;
        refresh_all_views(host);
        return true;
    }

    std::optional<LoadedTape> loaded = load_tape_file(settings.tape_path, interactive);
    if (!loaded) {
        empty_deck(deck);
        settings.tape_path.clear();
        if (interactive) host.post_warning(TextId::tape_open_error);
        refresh_all_views(host);
        return false;
    }
    deck.image = std::move(loaded->image);
    deck.length = loaded->length;
    deck.capacity = static_cast<int>(deck.image.size());
    deck.modified = 0;
    deck.mounted = 1;
    deck.position = 0;
    refresh_all_views(host);
    return true;
}

void seek_tape(TapeDeck& deck, Host& host, int new_position) {
    deck.position = std::clamp(new_position, 0, std::max(deck.length, 0));
    refresh_counter(host);
}

std::string tape_counter_text(const TapeDeck& deck) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", tape_position_blocks(deck));
    return text;
}

std::string tape_status_counter_text(const TapeDeck& deck) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%04d ", tape_position_blocks(deck),
                  tape_length_blocks(deck));
    return text;
}

std::string tape_status_text(const TapeDeck& deck, const Settings& settings) {
    if (!deck.mounted) return {};
    return tape_status_counter_text(deck) + (settings.tape_write_protected == 1 ? "(R) " : "(W) ") +
           fs::path(settings.tape_path).filename().string();
}
