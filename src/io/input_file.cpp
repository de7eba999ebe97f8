/*
 * Checks paths before opening them and reads whole files under a size limit, with each obstacle
 * reported as a status. read_input_file starts with check_input_file, then opens the file and
 * measures it again, because the file can change between these steps. The caller's vector is
 * replaced only after the last check has passed.
 */
#include "io/input_file.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

File open_input_file(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(fs::status(path, ec)) || ec) return File();
    return open_file(path, "rb");
}

InputStatus check_input_file(const fs::path& path, std::uintmax_t max_size) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // Tested before ec, because status may set ec for a missing file too.
    if (path.empty() || st.type() == fs::file_type::not_found) return InputStatus::missing;
    if (ec) return InputStatus::unreadable;
    if (!fs::is_regular_file(st)) return InputStatus::not_regular;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return InputStatus::unreadable;
    if (size > max_size) return InputStatus::too_large;
    // Only actually opening the file shows whether it may be read; the handle closes at once.
    if (!open_file(path, "rb")) return InputStatus::unreadable;
    return InputStatus::ok;
}

InputStatus unopened_input_status(const fs::path& path) {
    const InputStatus status = check_input_file(path, UINTMAX_MAX);
    // The caller's open has already failed, so an ok from this later check is turned into
    // unreadable.
    return status == InputStatus::ok ? InputStatus::unreadable : status;
}

InputStatus read_input_file(const fs::path& path, std::uintmax_t max_size,
                            std::vector<uint8_t>& out) {
    const InputStatus checked = check_input_file(path, max_size);
    if (checked != InputStatus::ok) return checked;
    File f = open_input_file(path);
    if (!f) return InputStatus::unreadable;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return InputStatus::unreadable;
    if (size > max_size) return InputStatus::too_large;
    std::vector<uint8_t> bytes;
    if (!try_resize(bytes, static_cast<std::size_t>(size))) return InputStatus::no_memory;
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return InputStatus::unreadable; // shrank meanwhile, or a read error
    // For a file measured at 10 bytes this tries to read an 11th. EOF can mean the end or an
    // error, which ferror then tells apart.
    if (std::fgetc(f.get()) != EOF) return InputStatus::too_large; // grew meanwhile
    if (std::ferror(f.get())) return InputStatus::unreadable;      // not an empty file
    out = std::move(bytes);
    return InputStatus::ok;
}

std::string input_status_text(InputStatus status) {
    switch (status) {
    case InputStatus::ok: return "can be read";
    case InputStatus::missing: return "does not exist";
    case InputStatus::not_regular: return "is not a regular file";
    case InputStatus::unreadable: return "cannot be read";
    case InputStatus::too_large: return "is too large";
    case InputStatus::no_memory: return "does not fit in the memory available";
    }
    // Reached only by a value outside the enumeration.
    return {};
}
