#include "machine/snapshot.h"

#include "io/files.h"
#include "io/input_file.h"
#include "core/ui_text.h"

#include "machine/machine.h"
#include "video/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace off = snapshot_offset;

// ---------------------------------------------------------------------------
// Little-endian fields

void put_i32(std::vector<uint8_t>& buf, int offset, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        buf[static_cast<std::size_t>(offset + k)] = static_cast<uint8_t>(v >> (8 * k));
}

int32_t get_i32(const std::vector<uint8_t>& buf, int offset) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(buf[static_cast<std::size_t>(offset + k)]) << (8 * k);
    return static_cast<int32_t>(v);
}

// A path as a 260-byte zero-terminated field. A name that does not fit (or
// holds a NUL) is stored empty: a cut name could designate another file.
void put_path(std::vector<uint8_t>& buf, int offset, const std::string& path) {
    if (path.size() > static_cast<std::size_t>(snapshot_path_max_chars) ||
        path.find('\0') != std::string::npos)
        return; // the field stays zero
    std::copy(path.begin(), path.end(), buf.begin() + offset);
}

// The text of a path field, or nothing when no terminator lies in its 260 bytes.
std::optional<std::string> get_path(const std::vector<uint8_t>& buf, int offset) {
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
constexpr int32_t zoom_max = 999;

// ---------------------------------------------------------------------------
// Writing

std::vector<uint8_t> fixed_part(const Machine& mc) {
    std::vector<uint8_t> buf(static_cast<std::size_t>(snapshot_fixed_size), 0);
    const Settings& s = mc.settings;
    put_i32(buf, off::version, snapshot_version);
    put_i32(buf, off::language, s.language);
    put_i32(buf, off::rom_choice, s.rom_choice);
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
    put_i32(buf, off::full_screen, mc.full_screen);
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

// ---------------------------------------------------------------------------
// Reading

// Reads and checks the whole file; the machine is not touched.
SnapshotResult load_checked(const std::string& path, std::vector<uint8_t>& buf) {
    std::error_code ec;
    const fs::path p(path);
    if (path.empty() || !fs::is_regular_file(fs::status(p, ec)) || ec)
        return SnapshotResult::cannot_open;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) return SnapshotResult::cannot_open;
    if (size < static_cast<std::uintmax_t>(snapshot_fixed_size)) return SnapshotResult::too_short;
    if (size > static_cast<std::uintmax_t>(snapshot_fixed_size) +
                   static_cast<std::uintmax_t>(tape_max_length))
        return SnapshotResult::bad_length;

    File f = open_input_file(p);
    if (!f) return SnapshotResult::cannot_open;
    buf.assign(static_cast<std::size_t>(snapshot_fixed_size), 0);
    if (std::fread(buf.data(), 1, buf.size(), f.get()) != buf.size())
        return SnapshotResult::too_short; // shrank since its size was taken

    const int32_t length = get_i32(buf, off::tape_length);
    if (length < 0 || length > tape_max_length) return SnapshotResult::bad_field;
    if (size != static_cast<std::uintmax_t>(snapshot_fixed_size) + static_cast<uint32_t>(length))
        return SnapshotResult::bad_length;

    const int32_t ram_top = get_i32(buf, off::ram_top);
    const int32_t language = get_i32(buf, off::language);
    const int32_t rom_choice = get_i32(buf, off::rom_choice);
    const int32_t cpu_khz = get_i32(buf, off::cpu_khz);
    const int32_t zoom_width = get_i32(buf, off::zoom_width);
    const int32_t zoom_height = get_i32(buf, off::zoom_height);
    const int32_t position = get_i32(buf, off::tape_position);
    const bool fields_ok =
        is_flag(language) && rom_choice >= 0 && rom_choice <= 2 && cpu_khz >= cpu_khz_min &&
        cpu_khz <= cpu_khz_max && zoom_width >= zoom_min && zoom_height >= zoom_min &&
        (ram_top == 0x7FFF || ram_top == 0xBFFF || ram_top == 0xFFFF) &&
        is_flag(get_i32(buf, off::full_screen)) &&
        is_flag(get_i32(buf, off::tape_write_protected)) &&
        is_flag(get_i32(buf, off::tape_sound)) && is_flag(get_i32(buf, off::tape_mounted)) &&
        is_flag(get_i32(buf, off::tape_modified)) && position >= 0 && position <= length + 1 &&
        get_path(buf, off::tape_path) && get_path(buf, off::text_file_path);
    if (!fields_ok) return SnapshotResult::bad_field;

    if (!try_resize(buf, static_cast<std::size_t>(snapshot_fixed_size) +
                             static_cast<std::size_t>(length)))
        return SnapshotResult::no_memory;
    const std::size_t tail = static_cast<std::size_t>(length);
    if (tail > 0 && std::fread(buf.data() + snapshot_fixed_size, 1, tail, f.get()) != tail)
        return SnapshotResult::bad_length;                             // shrank meanwhile
    if (std::fgetc(f.get()) != EOF) return SnapshotResult::bad_length; // grew meanwhile
    return SnapshotResult::ok;
}

// ---------------------------------------------------------------------------
// Texts

const char* pick(int language, const char* french, const char* english) {
    return language == 1 ? english : french;
}

std::string saved_caption(int language) {
    return std::string(ui_text(TextId::snapshot_saved, language));
}

std::string error_caption(int language) {
    return std::string(ui_text(TextId::snapshot_error, language));
}

std::string write_error_text(const std::string& path, int language) {
    return path + "\n" +
           pick(language, "La sauvegarde n'a pas pu être écrite",
                "The snapshot could not be written");
}

} // namespace

bool snapshot_write(const Machine& mc, const std::string& path) {
    if (path.empty()) return false;
    const TapeDeck& deck = mc.tape;
    if (deck.length < 0 || static_cast<std::size_t>(deck.length) > deck.image.size()) return false;
    const std::vector<uint8_t> head = fixed_part(mc);
    return replace_file(
        path,
        {head, std::span<const uint8_t>(deck.image.data(), static_cast<std::size_t>(deck.length))});
}

SnapshotResult snapshot_read(Machine& mc, const std::string& path) {
    std::vector<uint8_t> buf;
    const SnapshotResult checked = load_checked(path, buf);
    if (checked != SnapshotResult::ok) return checked;

    // The tape in the deck is replaced below: changes that cannot be written
    // back first would be lost, so the restore stops with the machine as it is.
    if (mc.tape.mounted && mc.tape.modified && !write_back_tape(mc.tape, mc.settings)) {
        mc.host->post_warning(TextId::tape_open_error);
        return SnapshotResult::tape_not_saved;
    }
    // The new tape image, before anything of the machine changes.
    const int32_t tape_length = get_i32(buf, off::tape_length);
    std::vector<uint8_t> image;
    if (!try_resize(image, static_cast<std::size_t>(tape_length) + snapshot_tape_spare))
        return SnapshotResult::no_memory;
    std::copy(buf.begin() + snapshot_fixed_size, buf.end(), image.begin());

    // The settings that shape the machine, then a hard reset that uses them.
    Settings& s = mc.settings;
    s.language = get_i32(buf, off::language);
    s.rom_choice = get_i32(buf, off::rom_choice);
    s.cpu_khz = get_i32(buf, off::cpu_khz);
    s.zoom_width = std::min(get_i32(buf, off::zoom_width), zoom_max);
    s.zoom_height = std::min(get_i32(buf, off::zoom_height), zoom_max);
    s.ram_expansion = (get_i32(buf, off::ram_top) - 0x7FFF) / 0x4000;
    apply_ram_setting(mc);
    hard_reset(mc);
    mc.host->zoom_changed();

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
    mc.full_screen = get_i32(buf, off::full_screen); // the window is not switched

    // A snapshot may come from anyone: its tape comes back write-protected
    // and unmodified, so that nothing in the file can lead to a write (of its
    // tape bytes over the file its path names). The user lifts the protection
    // as for any tape.
    TapeDeck& deck = mc.tape;
    s.tape_write_protected = 1;
    s.tape_sound = get_i32(buf, off::tape_sound);
    deck.position = get_i32(buf, off::tape_position);
    deck.length = get_i32(buf, off::tape_length);
    deck.mounted = get_i32(buf, off::tape_mounted);
    deck.modified = 0;
    s.tape_path = *get_path(buf, off::tape_path);
    s.text_file_path = *get_path(buf, off::text_file_path);
    recompute_display_state(mc.ef);

    deck.capacity = deck.length + snapshot_tape_spare;
    deck.image = std::move(image);

    mc.host->show_tape_counter();
    mc.host->show_tape_files();
    mc.host->show_tape_options();
    mc.host->update_file_menu();
    mc.host->refresh_status_bar();
    refresh_screen(mc); // the restored picture at once, not at the next frame
    return SnapshotResult::ok;
}

std::string snapshot_result_text(SnapshotResult result, int language) {
    switch (result) {
    case SnapshotResult::ok: return std::string(ui_text(TextId::snapshot_restored, language));
    case SnapshotResult::cannot_open:
        return pick(language, "Le fichier ne peut pas être ouvert", "The file cannot be opened");
    case SnapshotResult::too_short:
        return pick(language, "Le fichier est trop court pour être une sauvegarde",
                    "The file is too short to be a snapshot");
    case SnapshotResult::bad_length:
        return pick(language, "La taille du fichier ne correspond pas à la longueur de la cassette",
                    "The file size does not match the tape length");
    case SnapshotResult::bad_field:
        return pick(language, "Le fichier contient des valeurs hors limites",
                    "The file holds values out of range");
    case SnapshotResult::no_memory:
        return pick(language, "Mémoire insuffisante pour restaurer la sauvegarde",
                    "Not enough memory to restore the snapshot");
    case SnapshotResult::tape_not_saved:
        return pick(language,
                    "La cassette modifiée n'a pas pu être réécrite : rien n'a été restauré",
                    "The modified tape could not be written back: nothing was restored");
    }
    return {};
}

bool fast_snapshot_save(Machine& mc) {
    const int was_paused = mc.paused;
    set_pause(mc, 1);
    const int language = mc.settings.language;
    const std::optional<std::string> path =
        first_free_number(mc.settings.working_directory, ".mrx");
    bool written = false;
    std::string text;
    std::string caption = error_caption(language);
    if (!path) {
        text = ui_text(TextId::snapshot_limit, language);
    } else if (snapshot_write(mc, *path)) {
        written = true;
        mc.last_fast_snapshot = *path;
        text = *path;
        caption = saved_caption(language);
    } else {
        text = write_error_text(*path, language);
    }
    if (!mc.full_screen) mc.host->show_message(text, caption);
    set_pause(mc, was_paused);
    return written;
}

std::optional<SnapshotResult> fast_snapshot_restore(Machine& mc) {
    if (mc.last_fast_snapshot.empty()) return std::nullopt;
    const int was_paused = mc.paused;
    set_pause(mc, 1);
    const SnapshotResult result = snapshot_read(mc, mc.last_fast_snapshot);
    set_pause(mc, was_paused);
    return result;
}

void save_snapshot_command(Machine& mc) {
    const std::optional<std::string> chosen = mc.host->choose_file(FileKind::Snapshot);
    if (!chosen || chosen->empty()) return;
    const int language = mc.settings.language;
    if (snapshot_write(mc, *chosen))
        mc.host->show_message(*chosen, saved_caption(language));
    else
        mc.host->show_message(write_error_text(*chosen, language), error_caption(language));
}

void restore_snapshot_command(Machine& mc) {
    const std::optional<std::string> chosen = mc.host->choose_file(FileKind::Snapshot);
    if (!chosen || chosen->empty()) return;
    const SnapshotResult result = snapshot_read(mc, *chosen);
    // The restored language chooses the texts of a loaded file.
    const int language = mc.settings.language;
    if (result == SnapshotResult::ok) {
        mc.host->refresh_status_bar();
        mc.host->show_message(*chosen, snapshot_result_text(result, language));
    } else {
        mc.host->show_message(*chosen + "\n" + snapshot_result_text(result, language),
                              error_caption(language));
    }
}
