#include "devices/tape.h"

#include "core/bytes.h"
#include "core/text_id.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

void refresh_counter(Host& host) { host.media_changed(MediaChange::tape_position); }

void after_transfer(const TapeDeck& deck, const Settings& settings, int& tape_stall, Host& host) {
    // Set, not added: a stall never exceeds one byte's time.
    if (settings.tape_actual_speed) tape_stall = tape_stall_cycles;
    if (deck.position % (1 << tape_block_shift) == 0) refresh_counter(host);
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
    if (settings.tape_write_protected) {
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
    deck.modified = true;
    if (!settings.tape_sound) cpu.pc = tape_write_resume;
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

void tape_insert(TapeDeck& deck, std::vector<uint8_t> image, int length) {
    deck.image = std::move(image);
    deck.capacity = static_cast<int>(deck.image.size());
    deck.length = std::clamp(length, 0, deck.capacity);
    deck.modified = false;
    deck.mounted = true;
    deck.position = 0;
}

void tape_eject(TapeDeck& deck) {
    deck.mounted = false;
    std::vector<uint8_t>().swap(deck.image);
    deck.capacity = 0;
    deck.length = 0;
    deck.position = 0;
    deck.modified = false;
}

std::span<const uint8_t> tape_contents(const TapeDeck& deck) {
    if (deck.length < 0 || deck.length > static_cast<int>(deck.image.size())) return {};
    return {deck.image.data(), static_cast<std::size_t>(deck.length)};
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
