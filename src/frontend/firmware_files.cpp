/*
 * Finds a firmware image on disk or among those built into the program. firmware_folders makes the
 * list of folders, whose order is the order of search, and find_firmware takes the first folder
 * that gives a match, turning to the embedded images only when none does. Within one folder a
 * match by CRC wins over a match by name, but a name match in an earlier folder still wins over a
 * CRC match in a later one.
 */
#include "frontend/firmware_files.h"

#include "io/files.h"
#include "machine/open_firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Reads a regular file that holds exactly `size` bytes; nothing otherwise.
std::optional<std::vector<uint8_t>> read_exact(const fs::path& path, std::size_t size) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
    // The size is checked before the buffer is made, so a file of another size is never read.
    const auto actual = fs::file_size(path, ec);
    if (ec || actual != size) return std::nullopt;
    const File in = open_file(path, "rb");
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    if (std::fread(bytes.data(), 1, size, in.get()) != size) return std::nullopt;
    // A file that grew since its size was taken is not the image we sized.
    if (std::fgetc(in.get()) != EOF) return std::nullopt;
    return bytes;
}

// Regular files of exactly `size` bytes in `folder`, in name order.
std::vector<fs::path> candidates(const fs::path& folder, std::size_t size) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    // The error_code forms keep an unreadable folder from throwing. A failure while advancing ends
    // the scan, and the files gathered so far are still used.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        // Has its own error code, so that one unreadable entry is skipped without ending the scan.
        std::error_code entry_ec;
        if (!entry.is_regular_file(entry_ec) || entry_ec) continue;
        const auto bytes = entry.file_size(entry_ec);
        if (entry_ec || bytes != size) continue;
        out.push_back(entry.path());
    }
    // A directory is listed in no set order; sorting makes the choice between several name matches
    // the same on each run.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<FoundFirmware> find_in_folder(FirmwareKind kind, const fs::path& folder) {
    std::optional<FoundFirmware> by_name;
    for (const fs::path& path : candidates(folder, firmware_size(kind))) {
        // Checks the size once more, because the file may have changed since the folder was
        // listed.
        auto bytes = read_exact(path, firmware_size(kind));
        if (!bytes) continue;
        const FirmwareMatch m = firmware_match(kind, path.filename().string(), *bytes);
        if (m == FirmwareMatch::by_crc) return FoundFirmware{std::move(*bytes), path, false};
        // Only the first name match is kept, and the loop goes on because a later file may still
        // match by CRC.
        if (m == FirmwareMatch::by_name && !by_name) {
            by_name = FoundFirmware{std::move(*bytes), path, false};
        }
    }
    return by_name;
}

std::optional<FoundFirmware> find_embedded(FirmwareKind kind,
                                           std::span<const EmbeddedFile> embedded) {
    const EmbeddedFile* best = nullptr;
    for (const EmbeddedFile& file : embedded) {
        const FirmwareMatch m = firmware_match(kind, file.name, file.bytes);
        if (m == FirmwareMatch::by_crc) {
            best = &file;
            break;
        }
        if (m == FirmwareMatch::by_name && best == nullptr) best = &file;
    }
    if (best == nullptr) return std::nullopt;
    // The bytes are copied, so the result owns its image just as one read from disk does. The last
    // field is true here and false for a file from a folder.
    return FoundFirmware{std::vector<uint8_t>(best->bytes.begin(), best->bytes.end()),
                         fs::path(best->name), true};
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, from which a string must not be built; unset and
    // empty thus look the same to firmware_folders.
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

FirmwareEnvironment firmware_environment() {
    FirmwareEnvironment env;
    env.xdg_data_home = env_text("XDG_DATA_HOME");
    env.home = env_text("HOME");
    env.build_rom_dir = std::string(build_rom_dir());
    return env;
}

fs::path executable_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An empty path means the folder is unknown, and firmware_folders then leaves out its "roms"
    // folder.
    if (ec || exe.empty()) return {};
    return exe.parent_path();
}

std::vector<fs::path> firmware_folders(const std::optional<fs::path>& first,
                                       const fs::path& exe_dir, const FirmwareEnvironment& env) {
    std::vector<fs::path> folders;
    // Same folder whatever its spelling: "a/./b/" and "a/b".
    const auto key = [](const fs::path& folder) {
        // The normal form of "a/./b/" is "a/b/", which has no file name, so its parent "a/b" is
        // taken. The comparison is on text alone: symbolic links are not followed.
        const fs::path normal = folder.lexically_normal();
        return normal.has_filename() ? normal : normal.parent_path();
    };
    auto add = [&folders, &key](const fs::path& folder) {
        if (folder.empty()) return;
        // A repeated folder keeps its first place, and so its higher priority, with the spelling
        // it had there.
        for (const fs::path& f : folders) {
            if (key(f) == key(folder)) return;
        }
        folders.push_back(folder);
    };
    if (first) add(*first);
    if (!exe_dir.empty()) add(exe_dir / "roms");
    const fs::path xdg(env.xdg_data_home);
    // The XDG rules say to ignore a relative path, so "data" here falls back to the folder under
    // HOME, as an unset variable does.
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

std::optional<FoundFirmware> find_firmware(FirmwareKind kind, const std::vector<fs::path>& folders,
                                           std::span<const EmbeddedFile> embedded) {
    for (const fs::path& folder : folders) {
        if (auto found = find_in_folder(kind, folder)) return found;
    }
    return find_embedded(kind, embedded);
}

std::optional<FoundFirmware> find_firmware(FirmwareKind kind,
                                           const std::vector<fs::path>& folders) {
    return find_firmware(kind, folders, embedded_firmware());
}

std::vector<std::string> missing_firmware_lines(std::span<const FirmwareKind> missing,
                                                std::span<const fs::path> folders,
                                                const fs::path& home) {
    std::vector<std::string> texts;
    texts.reserve(folders.size());
    for (const fs::path& folder : folders) texts.push_back(folder.generic_string());
    // The explicit span type picks the overload that takes strings. It only views texts, which
    // lives until this call returns.
    return missing_firmware_lines(missing, std::span<const std::string>(texts),
                                  home.generic_string());
}
