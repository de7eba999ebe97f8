/*
 * Turns a Machine into the flat snapshot layout and back. Encoding fills a zeroed fixed part by
 * offset and appends the tape's bytes. Restoring has a strict order: snapshot_check_fields must
 * accept the buffer, then snapshot_apply_settings shapes the machine, then snapshot_apply_state
 * fills it. The two apply steps read fixed offsets without testing bounds or ranges again, so they
 * rely on that check. Both directions use the same offsets, so a field moved in the layout moves
 * for writer and reader alike.
 */
#include "machine/snapshot.h"

#include "core/bytes.h"
#include "machine/machine.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

namespace off = snapshot_offset;

// ---------------------------------------------------------------------------
// Little-endian fields

void put_i32(std::vector<uint8_t>& buf, int offset, int32_t value) {
    // The shifts work on an unsigned copy, so a negative value is written as its two's complement
    // bytes: -1 becomes FF FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        buf[static_cast<std::size_t>(offset + k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Inverse of put_i32. The bytes are gathered unsigned because a top byte of 0x80 or more would not
// fit a signed int once shifted by 24. Bounds are not tested: buf must reach at least offset + 4.
int32_t get_i32(std::span<const uint8_t> buf, int offset) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(buf[static_cast<std::size_t>(offset + k)]) << (8 * k);
    return static_cast<int32_t>(v);
}

// A path as a 260-byte zero-terminated field. A name that does not fit (or
// holds a NUL) is stored empty: a cut name could designate another file.
void put_path(std::vector<uint8_t>& buf, int offset, const std::string& path) {
    // 259 characters are the most that leave room for the terminator in 260 bytes. That terminator
    // is never written here: it is the zero fill of the buffer, so put_path needs a field that is
    // still zero.
    if (path.size() > static_cast<std::size_t>(snapshot_path_max_chars) ||
        path.find('\0') != std::string::npos)
        return; // the field stays zero
    std::copy(path.begin(), path.end(), buf.begin() + offset);
}

// The text of a path field, or nothing when no terminator lies in its 260 bytes.
std::optional<std::string> get_path(std::span<const uint8_t> buf, int offset) {
    const auto first = buf.begin() + offset;
    const auto last = first + snapshot_path_field_size;
    const auto nul = std::find(first, last, uint8_t{0});
    if (nul == last) return std::nullopt;
    return std::string(first, nul);
}

bool is_flag(int32_t v) { return v == 0 || v == 1; }

// The range of the zoom settings: a larger value (a window stretched by hand
// before the save, or a forged file) is brought back to the largest zoom.
constexpr int32_t zoom_min = 1;
// Passing this limit is no error: snapshot_check_fields tests the lower bound alone, and
// snapshot_apply_settings clamps the rest, so a stored 1500 is accepted and becomes 999. A zoom of
// 0 or less is refused.
constexpr int32_t zoom_max = 999;

// ---------------------------------------------------------------------------
// Writing

std::vector<uint8_t> fixed_part(const Machine& mc, bool full_screen) {
    // The zero fill is part of the format: it supplies the path terminators, the path fields
    // put_path leaves empty and the unused end of the palette area.
    std::vector<uint8_t> buf(static_cast<std::size_t>(snapshot_fixed_size), 0);
    const Settings& s = mc.settings;
    put_i32(buf, off::version, snapshot_version);
    put_i32(buf, off::language, to_int(s.language));
    put_i32(buf, off::rom_choice, to_int(s.rom_choice));
    put_i32(buf, off::cpu_khz, s.cpu_khz);
    put_i32(buf, off::zoom_width, s.zoom_width);
    put_i32(buf, off::zoom_height, s.zoom_height);
    put_i32(buf, off::ram_top, mc.m.ram_top);
    std::copy(mc.m.ram.begin(), mc.m.ram.end(), buf.begin() + off::ram);
    std::copy(mc.ef.vram.begin(), mc.ef.vram.end(), buf.begin() + off::vram);
    z80_save_registers(mc.cpu, buf.data() + off::cpu);
    ef_save_registers(mc.ef, std::span<uint8_t, ef_register_block_size>(
                                 buf.data() + off::video_registers, ef_register_block_size));
    buf[off::video_status] = mc.ef.status;
    for (std::size_t i = 0; i < mc.ef.palette.size(); ++i)
        put_i32(buf, off::palette + 4 * static_cast<int>(i),
                static_cast<int32_t>(mc.ef.palette[i]));
    // A bool converts to exactly 0 or 1, the two values is_flag accepts when the file is read
    // back.
    put_i32(buf, off::full_screen, full_screen);
    put_i32(buf, off::reserved, 0);
    put_i32(buf, off::tape_write_protected, s.tape_write_protected);
    put_i32(buf, off::tape_sound, s.tape_sound);
    put_i32(buf, off::tape_position, mc.tape.position);
    put_i32(buf, off::tape_length, mc.tape.length);
    put_i32(buf, off::tape_mounted, mc.tape.mounted);
    put_i32(buf, off::tape_modified, mc.tape.modified);
    put_path(buf, off::tape_path, s.tape_path);
    put_path(buf, off::text_file_path, s.text_file_path);
    return buf;
}

} // namespace

// snapshot_check_fields demands a file size of the fixed part plus the stored tape length, so the
// bytes appended here must number exactly mc.tape.length for the snapshot to be readable again.
std::vector<uint8_t> snapshot_encode(const Machine& mc, bool full_screen) {
    std::vector<uint8_t> bytes = fixed_part(mc, full_screen);
    const std::span<const uint8_t> tape = tape_contents(mc.tape);
    bytes.insert(bytes.end(), tape.begin(), tape.end());
    return bytes;
}

SnapshotResult snapshot_check_fields(std::span<const uint8_t> buf, std::uintmax_t file_size) {
    if (buf.size() < static_cast<std::size_t>(snapshot_fixed_size))
        return SnapshotResult::too_short;
    // The length is validated before anything else uses it: it enters the file size comparison as
    // an unsigned number, where a negative value would turn into a huge one, and it later bounds
    // the tape position. A length of 1000 requires a file of 67 349 bytes.
    const int32_t length = get_i32(buf, off::tape_length);
    if (length < 0 || length > tape_max_length) return SnapshotResult::bad_field;
    if (file_size !=
        static_cast<std::uintmax_t>(snapshot_fixed_size) + static_cast<uint32_t>(length))
        return SnapshotResult::bad_length;

    const int32_t ram_top = get_i32(buf, off::ram_top);
    const int32_t language = get_i32(buf, off::language);
    const int32_t rom_choice = get_i32(buf, off::rom_choice);
    const int32_t cpu_khz = get_i32(buf, off::cpu_khz);
    const int32_t zoom_width = get_i32(buf, off::zoom_width);
    const int32_t zoom_height = get_i32(buf, off::zoom_height);
    const int32_t position = get_i32(buf, off::tape_position);
    // The optionals count as true when they hold a value, so language 0 and an empty path both
    // pass. The three RAM tops are the ones snapshot_apply_settings can map to a RamExpansion. A
    // tape position may lie one past the length.
    const bool fields_ok =
        language_from_int(language) && rom_choice_from_int(rom_choice) && cpu_khz >= cpu_khz_min &&
        cpu_khz <= cpu_khz_max && zoom_width >= zoom_min && zoom_height >= zoom_min &&
        (ram_top == 0x7FFF || ram_top == 0xBFFF || ram_top == 0xFFFF) &&
        is_flag(get_i32(buf, off::full_screen)) &&
        is_flag(get_i32(buf, off::tape_write_protected)) &&
        is_flag(get_i32(buf, off::tape_sound)) && is_flag(get_i32(buf, off::tape_mounted)) &&
        is_flag(get_i32(buf, off::tape_modified)) && position >= 0 && position <= length + 1 &&
        get_path(buf, off::tape_path) && get_path(buf, off::text_file_path);
    if (!fields_ok) return SnapshotResult::bad_field;

    return SnapshotResult::ok;
}

int32_t snapshot_tape_length(std::span<const uint8_t> fixed) {
    return get_i32(fixed, off::tape_length);
}

void snapshot_apply_settings(Settings& s, std::span<const uint8_t> buf) {
    // For a checked buffer the conversion succeeds; value_or merely keeps the current setting if
    // it ever gave nothing.
    s.language = language_from_int(get_i32(buf, off::language)).value_or(s.language);
    s.rom_choice = rom_choice_from_int(get_i32(buf, off::rom_choice)).value_or(s.rom_choice);
    s.cpu_khz = get_i32(buf, off::cpu_khz);
    s.zoom_width = std::min(get_i32(buf, off::zoom_width), zoom_max);
    s.zoom_height = std::min(get_i32(buf, off::zoom_height), zoom_max);
    // Each extension step adds 0x4000 to the RAM top: 0x7FFF gives 0 (none), 0xBFFF gives 0x4000 /
    // 0x4000 = 1 (plus_16k) and 0xFFFF gives 0x8000 / 0x4000 = 2 (plus_32k). Reordering
    // RamExpansion would break this mapping.
    s.ram_expansion = ram_expansion_from_int((get_i32(buf, off::ram_top) - 0x7FFF) / 0x4000)
                          .value_or(s.ram_expansion);
}

bool snapshot_apply_state(Machine& mc, std::span<const uint8_t> buf,
                          std::vector<uint8_t> tape_image) {
    Settings& s = mc.settings;
    std::copy_n(buf.begin() + off::ram, mc.m.ram.size(), mc.m.ram.begin());
    std::copy_n(buf.begin() + off::vram, mc.ef.vram.size(), mc.ef.vram.begin());
    z80_load_registers(mc.cpu, buf.data() + off::cpu);
    ef_load_registers(mc.ef, std::span<const uint8_t, ef_register_block_size>(
                                 buf.data() + off::video_registers, ef_register_block_size));
    // The status is rebuilt from its flags at the next read: restore them too.
    const uint8_t status = buf[off::video_status];
    mc.ef.status = status;
    mc.ef.alarm = (status & EF_STATUS_ALARM) != 0;
    mc.ef.mp_last_column = (status & EF_STATUS_MP_LAST_COLUMN) != 0;
    mc.ef.ap_last_column = (status & EF_STATUS_AP_LAST_COLUMN) != 0;
    mc.ef.display_period = (status & EF_STATUS_DISPLAY_PERIOD) != 0;
    for (std::size_t i = 0; i < mc.ef.palette.size(); ++i)
        mc.ef.palette[i] =
            static_cast<uint32_t>(get_i32(buf, off::palette + 4 * static_cast<int>(i)));
    const bool full_screen = get_i32(buf, off::full_screen) != 0;

    // A snapshot may come from anyone: its tape comes back write-protected
    // and unmodified, so that nothing in the file can lead to a write (of its
    // tape bytes over the file its path names). The user lifts the protection
    // as for any tape.
    TapeDeck& deck = mc.tape;
    s.tape_write_protected = true;
    s.tape_sound = get_i32(buf, off::tape_sound) != 0;
    deck.position = get_i32(buf, off::tape_position);
    deck.length = get_i32(buf, off::tape_length);
    deck.mounted = get_i32(buf, off::tape_mounted) != 0;
    deck.modified = false;
    // Dereferencing an empty optional is undefined behaviour, so both paths depend on
    // snapshot_check_fields having found their terminators.
    s.tape_path = *get_path(buf, off::tape_path);
    s.text_file_path = *get_path(buf, off::text_file_path);
    recompute_display_state(mc.ef);

    // The capacity is taken before the move, which may leave tape_image empty. It counts the whole
    // buffer, spare bytes included, while deck.length stays the length named by the file.
    deck.capacity = static_cast<int>(tape_image.size());
    deck.image = std::move(tape_image);
    return full_screen;
}
