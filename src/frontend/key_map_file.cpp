/*
 * Moves a key map's PC codes to and from a file in a given folder. A load reads everything into a
 * local buffer and touches the map only once the read has succeeded, so the map must already hold
 * usable codes for whatever the file does not cover; key_map_init sees to that. The result of a
 * load then feeds key_map_read_problem, which words it for the user.
 */
#include "frontend/key_map_file.h"

#include "io/files.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

KeyMapFileRead key_map_load_file(KeyMap& map, const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / key_map_file_name;
    KeyMapFileRead read;
    File f = open_input_file(path);
    if (!f) {
        read.status = unopened_input_status(path);
        return read;
    }
    // The file's bytes lie over the map's own, little-endian, from its start;
    // one byte more tells a longer file.
    std::array<uint8_t, key_map_file_size + 1> bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    // fread gives a short count both at the end of the file and on an error; ferror tells them
    // apart, and it must do so before the map changes.
    if (std::ferror(f.get())) {
        read.status = InputStatus::unreadable;
        return read;
    }
    // A file of 10 bytes replaces the codes of slots 0 and 1 and the low half of slot 2's; with
    // 301 bytes got, the span stops at 300.
    key_map_lay_bytes(map,
                      std::span<const uint8_t>(bytes.data(), std::min(got, key_map_file_size)));
    read.status = InputStatus::ok;
    read.bytes = std::min(got, key_map_file_size);
    read.longer = got > key_map_file_size;
    return read;
}

std::optional<int> key_map_read_file(KeyMap& map, const std::filesystem::path& directory) {
    const KeyMapFileRead read = key_map_load_file(map, directory);
    // An empty file still counts as read and gives 0, not nullopt.
    if (read.status != InputStatus::ok) return std::nullopt;
    return static_cast<int>(read.bytes);
}

std::string key_map_read_problem(const KeyMapFileRead& read,
                                 const std::filesystem::path& directory) {
    // A missing file and a whole one say nothing: their texts are not built.
    if (read.status == InputStatus::missing ||
        (read.status == InputStatus::ok && !read.longer && read.bytes == key_map_file_size))
        return {};
    const std::string name = (directory / key_map_file_name).string();
    const std::string size = std::to_string(key_map_file_size);
    switch (read.status) {
    case InputStatus::missing: return {};
    case InputStatus::ok: break;
    default:
        return name + " " + input_status_text(read.status) + ": the key map keeps its defaults";
    }
    // Tested before the byte count, since a longer file also has bytes equal to the full size.
    if (read.longer)
        return name + " is longer than " + size + " bytes: only its first " + size +
               " bytes are read";
    if (read.bytes == 0) return name + " is empty: the key map keeps its defaults";
    if (read.bytes < key_map_file_size)
        return name + " holds " + std::to_string(read.bytes) + " of " + size +
               " bytes: the rest of the key map keeps its defaults";
    return {};
}

bool key_map_write_file(const KeyMap& map, const std::filesystem::path& directory) {
    return replace_file(directory / key_map_file_name, {key_map_bytes(map)});
}

bool key_map_remove_file(const std::filesystem::path& directory) {
    const std::filesystem::path target = directory / key_map_file_name;
    std::error_code ec;
    std::filesystem::remove(target, ec);
    // remove returns false without an error when there was no file, so its result is not used: the
    // error code and a second look decide.
    return !ec && !std::filesystem::exists(target, ec);
}

KeyMapFileRead key_map_init(PortLatch& port_latch, KeyMap& map,
                            const std::filesystem::path& directory) {
    // The reset must come first: done after the load, it would wipe out the codes just read.
    key_map_reset(port_latch, map);
    return key_map_load_file(map, directory);
}
