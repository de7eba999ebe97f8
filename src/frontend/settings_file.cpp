/*
 * Turns the settings record into the bytes of the configuration file and back. Loading reads a
 * bounded number of bytes and hands them to the decoder, which starts from the defaults and
 * overwrites only what the bytes validly supply; saving encodes the whole record and replaces the
 * file. Decoder and encoder share the offsets, the flag bits and the order of the four paths, so a
 * change on one side has to be matched on the other.
 */
#include "frontend/settings_file.h"

#include <cstdio>

#include "io/files.h"
#include "io/input_file.h"

namespace fs = std::filesystem;

namespace {

namespace off {
constexpr std::size_t version = 0;
constexpr std::size_t language = 1;
constexpr std::size_t rom_choice = 2;
constexpr std::size_t ram_expansion = 3;
constexpr std::size_t cpu_khz = 4;
constexpr std::size_t flags = 6;
constexpr std::size_t zoom_width = 7;
constexpr std::size_t zoom_height = 9;
constexpr std::size_t volume = 11;
constexpr std::size_t debug_breakpoint = 16;
constexpr std::size_t debug_dump_address = 18;
constexpr std::size_t debug_load_address = 20;
constexpr std::size_t debug_fill_byte = 22;
} // namespace off

// Bits of the single flags byte: a write-protected tape with the SD controller on, and nothing
// else, is stored as 0x01 | 0x08 = 0x09.
constexpr uint8_t flag_write_protected = 0x01;
constexpr uint8_t flag_tape_sound = 0x02;
constexpr uint8_t flag_actual_speed = 0x04;
constexpr uint8_t flag_sd_controller = 0x08;

// High byte first: 0x0F, 0xA0 reads as 4000. There is no bounds check, so at + 1 must lie inside
// b; decode_settings ensures that by refusing input shorter than the header.
int get_u16(std::span<const uint8_t> b, std::size_t at) { return b[at] << 8 | b[at + 1]; }

// Keeps only the low 16 bits of v, and b must already hold both bytes.
void put_u16(std::vector<uint8_t>& b, std::size_t at, int v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// The field takes the stored value only when it lies in [low, high].
void take_in_range(int& field, int stored, int low, int high) {
    if (stored >= low && stored <= high) field = stored;
}

} // namespace

fs::path settings_file_path(const fs::path& folder) {
    return folder.empty() ? fs::path(settings_file_name) : folder / settings_file_name;
}

SettingsLoad decode_settings(Settings& s, std::span<const uint8_t> bytes) {
    // The defaults go in before the check, so refused bytes still leave a complete record, and a
    // field rejected further down simply keeps its default.
    s = default_settings();
    if (bytes.size() < settings_header_size || bytes[off::version] != settings_file_version)
        return SettingsLoad::first_run;

    s.language = language_from_int(bytes[off::language]).value_or(s.language);
    s.rom_choice = rom_choice_from_int(bytes[off::rom_choice]).value_or(s.rom_choice);
    s.ram_expansion = ram_expansion_from_int(bytes[off::ram_expansion]).value_or(s.ram_expansion);
    take_in_range(s.cpu_khz, get_u16(bytes, off::cpu_khz), cpu_khz_min, cpu_khz_max);
    const uint8_t flags = bytes[off::flags];
    s.tape_write_protected = (flags & flag_write_protected) != 0;
    s.tape_sound = (flags & flag_tape_sound) != 0;
    s.tape_actual_speed = (flags & flag_actual_speed) != 0;
    s.sd_controller = (flags & flag_sd_controller) != 0;
    take_in_range(s.zoom_width, get_u16(bytes, off::zoom_width), 1, 999);
    take_in_range(s.zoom_height, get_u16(bytes, off::zoom_height), 1, 999);
    take_in_range(s.volume, bytes[off::volume], 0, 8);
    s.debug_breakpoint = static_cast<uint16_t>(get_u16(bytes, off::debug_breakpoint));
    s.debug_dump_address = static_cast<uint16_t>(get_u16(bytes, off::debug_dump_address));
    s.debug_load_address = static_cast<uint16_t>(get_u16(bytes, off::debug_load_address));
    s.debug_fill_byte = bytes[off::debug_fill_byte];

    // Each text ends at its NUL, at the end of the file (and so does every
    // later one) or after settings_text_limit bytes, of which the last is
    // dropped, so that a text never holds more than 259 bytes.
    std::size_t pos = settings_header_size;
    for (std::string* text : {&s.tape_path, &s.sd_path, &s.cartridge_path, &s.text_file_path}) {
        // n counts the bytes consumed for this text, while pos runs on from one text to the next.
        // Given 300 bytes without a NUL, 260 are consumed, 259 are kept, and the next text starts
        // at the 261st.
        for (std::size_t n = 0; n < settings_text_limit && pos < bytes.size(); ++n) {
            const uint8_t c = bytes[pos++];
            if (c == 0) break;
            if (text->size() < settings_text_limit - 1) text->push_back(static_cast<char>(c));
        }
    }
    return SettingsLoad::loaded;
}

std::vector<uint8_t> encode_settings(const Settings& s) {
    // The zero fill also settles the header bytes that no field below writes.
    std::vector<uint8_t> b(settings_header_size, 0);
    b[off::version] = settings_file_version;
    b[off::language] = static_cast<uint8_t>(to_int(s.language));
    b[off::rom_choice] = static_cast<uint8_t>(to_int(s.rom_choice));
    b[off::ram_expansion] = static_cast<uint8_t>(to_int(s.ram_expansion));
    put_u16(b, off::cpu_khz, s.cpu_khz);
    b[off::flags] = static_cast<uint8_t>(
        (s.tape_write_protected ? flag_write_protected : 0) | (s.tape_sound ? flag_tape_sound : 0) |
        (s.tape_actual_speed ? flag_actual_speed : 0) | (s.sd_controller ? flag_sd_controller : 0));
    put_u16(b, off::zoom_width, s.zoom_width);
    put_u16(b, off::zoom_height, s.zoom_height);
    b[off::volume] = static_cast<uint8_t>(s.volume);
    put_u16(b, off::debug_breakpoint, s.debug_breakpoint);
    put_u16(b, off::debug_dump_address, s.debug_dump_address);
    put_u16(b, off::debug_load_address, s.debug_load_address);
    b[off::debug_fill_byte] = s.debug_fill_byte;
    for (const std::string* text :
         {&s.tape_path, &s.sd_path, &s.cartridge_path, &s.text_file_path}) {
        // A longer path would come back cut, its tail read as the next path.
        if (text->size() < settings_text_limit && text->find('\0') == std::string::npos)
            b.insert(b.end(), text->begin(), text->end());
        // Written for an empty or refused path too: decoding tells the paths apart only by their
        // order, so a missing terminator would shift the later ones.
        b.push_back(0);
    }
    return b;
}

SettingsLoad load_settings(Settings& s, const fs::path& folder) {
    // Room for 32 + 4 * 260 = 1072 bytes; whatever a longer file holds beyond that is ignored.
    std::vector<uint8_t> bytes(settings_file_limit);
    std::size_t got = 0;
    if (File f = open_input_file(settings_file_path(folder)))
        got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    // A file that cannot be opened leaves got at 0, and the empty buffer then makes
    // decode_settings answer first_run.
    bytes.resize(got);
    return decode_settings(s, bytes);
}

bool save_settings(const Settings& s, const fs::path& folder) {
    const std::vector<uint8_t> bytes = encode_settings(s);
    return replace_file(settings_file_path(folder), {std::span<const uint8_t>(bytes)});
}
