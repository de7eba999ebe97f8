/*
 * Finds a firmware image by content first and by file name second. Each kind has a table row
 * giving its exact size, its file name and, where one is known, its CRC-32; files of another size
 * are never considered. The search goes through the folders in the order given and stops at the
 * first one with a match, then falls back on the images embedded in the program. File system
 * errors count as "not found" here, through the error_code overloads, instead of throwing.
 */
#include "machine/firmware.h"

#include "core/crc32.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct KindInfo {
    FirmwareKind kind;
    std::size_t size;
    bool has_crc;
    uint32_t crc;
    std::string_view file_name;
    std::string_view name_fr;
    std::string_view name_en;
};

// The file names must stay in lower case, because match lowers the candidate's name before
// comparing. A row with has_crc false can be matched by name alone; its crc field is never
// compared.
constexpr std::array<KindInfo, 4> kind_table = {{
    {FirmwareKind::Basic10, 16384, true, 0x57983260u, "basic10.rom", "BASIC 1.0", "BASIC 1.0"},
    {FirmwareKind::Basic11, 16384, true, 0xa6f4a0eau, "basic11.rom", "BASIC 1.1", "BASIC 1.1"},
    {FirmwareKind::Charset, 8192, true, 0xb2f49eb3u, "charset.rom", "ROM de caractères EF9345",
     "EF9345 character ROM"},
    {FirmwareKind::SdExt, 4096, false, 0, "sdext.rom", "ROM de l'extension SD", "SD extension ROM"},
}};

// A kind without a row gets the first one, BASIC 1.0, so a new kind needs its row here.
const KindInfo& info(FirmwareKind kind) {
    for (const KindInfo& k : kind_table) {
        if (k.kind == kind) return k;
    }
    return kind_table[0];
}

// Changes A to Z only and ignores the locale; bytes of accented UTF-8 letters pass through as they
// are.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

enum class Match { none, by_crc, by_name };

// How well a file with this name and these bytes stands for `kind`.
Match match(const KindInfo& kind, std::string_view name, std::span<const uint8_t> bytes) {
    if (bytes.size() != kind.size) return Match::none;
    const uint32_t crc = crc32(bytes);
    if (kind.has_crc && crc == kind.crc) return Match::by_crc;
    if (lower_ascii(name) != kind.file_name) return Match::none;
    for (const KindInfo& other : kind_table) {
        if (other.kind != kind.kind && other.has_crc && other.size == bytes.size() &&
            other.crc == crc) {
            return Match::none; // the image of another kind under this name
        }
    }
    return Match::by_name;
}

// Reads a regular file that holds exactly `size` bytes; nothing otherwise.
std::optional<std::vector<uint8_t>> read_exact(const fs::path& path, std::size_t size) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
    const auto actual = fs::file_size(path, ec);
    if (ec || actual != size) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size) return std::nullopt;
    // A file that grew since its size was taken is not the image we sized.
    if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
    return bytes;
}

// Regular files of exactly `size` bytes in `folder`, in name order.
std::vector<fs::path> candidates(const fs::path& folder, std::size_t size) {
    // A folder that cannot be opened gives an empty list. An error on one entry skips that entry,
    // while an error in advancing ends the walk and keeps the paths gathered so far.
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code entry_ec;
        if (!entry.is_regular_file(entry_ec) || entry_ec) continue;
        const auto bytes = entry.file_size(entry_ec);
        if (entry_ec || bytes != size) continue;
        out.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the choice between several matching files
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// A CRC match returns at once, even when a name match came earlier in the list. Otherwise the
// first name match is kept: with both BASIC10.ROM and basic10.rom present and neither CRC known,
// the upper-case one sorts first and wins.
std::optional<FoundFirmware> find_in_folder(const KindInfo& kind, const fs::path& folder) {
    std::optional<FoundFirmware> by_name;
    for (const fs::path& path : candidates(folder, kind.size)) {
        auto bytes = read_exact(path, kind.size);
        if (!bytes) continue;
        const Match m = match(kind, path.filename().string(), *bytes);
        if (m == Match::by_crc) return FoundFirmware{std::move(*bytes), path, false};
        if (m == Match::by_name && !by_name) {
            by_name = FoundFirmware{std::move(*bytes), path, false};
        }
    }
    return by_name;
}

// Same preference as in a folder, with array order in place of name order. The bytes are copied
// out, so the result does not depend on the embedded span.
std::optional<FoundFirmware> find_embedded(const KindInfo& kind,
                                           std::span<const EmbeddedFile> embedded) {
    const EmbeddedFile* best = nullptr;
    for (const EmbeddedFile& file : embedded) {
        const Match m = match(kind, file.name, file.bytes);
        if (m == Match::by_crc) {
            best = &file;
            break;
        }
        if (m == Match::by_name && best == nullptr) best = &file;
    }
    if (best == nullptr) return std::nullopt;
    return FoundFirmware{std::vector<uint8_t>(best->bytes.begin(), best->bytes.end()),
                         fs::path(best->name), true};
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::size_t firmware_size(FirmwareKind kind) { return info(kind).size; }

std::optional<uint32_t> firmware_crc(FirmwareKind kind) {
    const KindInfo& k = info(kind);
    if (!k.has_crc) return std::nullopt;
    return k.crc;
}

std::string_view firmware_file_name(FirmwareKind kind) { return info(kind).file_name; }

std::string_view firmware_name(FirmwareKind kind, int language) {
    return language == 0 ? info(kind).name_fr : info(kind).name_en;
}

// Goes by content alone, so the SD extension ROM, which has no CRC, is never identified.
std::optional<FirmwareKind> identify_firmware(std::span<const uint8_t> bytes) {
    for (const KindInfo& k : kind_table) {
        if (k.has_crc && bytes.size() == k.size && crc32(bytes) == k.crc) return k.kind;
    }
    return std::nullopt;
}

// An unset variable and an empty one both end up as an empty string, which firmware_folders treats
// as absent.
FirmwareEnvironment firmware_environment() {
    FirmwareEnvironment env;
    env.xdg_data_home = env_text("XDG_DATA_HOME");
    env.home = env_text("HOME");
#ifdef TAVRIL_ROM_DIR
    env.build_rom_dir = TAVRIL_ROM_DIR;
#endif
    return env;
}

// Relies on Linux's /proc. On failure the path is empty, and firmware_folders then leaves out the
// roms folder beside the program.
fs::path executable_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path();
}

std::vector<fs::path> firmware_folders(const std::optional<fs::path>& first,
                                       const fs::path& exe_dir, const FirmwareEnvironment& env) {
    std::vector<fs::path> folders;
    // Same folder whatever its spelling: "a/./b/" and "a/b".
    const auto key = [](const fs::path& folder) {
        const fs::path normal = folder.lexically_normal();
        // Normalising "a/./b/" gives "a/b/", which has no filename part; its parent_path is "a/b".
        return normal.has_filename() ? normal : normal.parent_path();
    };
    // A repeated folder keeps its earliest place, hence its highest priority. The comparison is
    // purely textual: symbolic links are not resolved, and a relative path never equals an
    // absolute one.
    auto add = [&folders, &key](const fs::path& folder) {
        if (folder.empty()) return;
        for (const fs::path& f : folders) {
            if (key(f) == key(folder)) return;
        }
        folders.push_back(folder);
    };
    if (first) add(*first);
    if (!exe_dir.empty()) add(exe_dir / "roms");
    const fs::path xdg(env.xdg_data_home);
    // A relative XDG_DATA_HOME is ignored, as the XDG rules require, and HOME is used instead.
    if (!env.xdg_data_home.empty() && xdg.is_absolute()) {
        add(xdg / "tavril" / "roms");
    } else if (!env.home.empty()) {
        add(fs::path(env.home) / ".local" / "share" / "tavril" / "roms");
    }
    if (!env.build_rom_dir.empty()) add(fs::path(env.build_rom_dir));
    return folders;
}

std::vector<fs::path> firmware_folders(const std::optional<fs::path>& first,
                                       const fs::path& exe_dir) {
    return firmware_folders(first, exe_dir, firmware_environment());
}

// Folder order outweighs match quality: a name match in the first folder wins over a CRC match in
// the second.
std::optional<FoundFirmware> find_firmware(FirmwareKind kind, const std::vector<fs::path>& folders,
                                           std::span<const EmbeddedFile> embedded) {
    const KindInfo& k = info(kind);
    for (const fs::path& folder : folders) {
        if (auto found = find_in_folder(k, folder)) return found;
    }
    return find_embedded(k, embedded);
}

std::optional<FoundFirmware> find_firmware(FirmwareKind kind,
                                           const std::vector<fs::path>& folders) {
    return find_firmware(kind, folders, embedded_firmware());
}
