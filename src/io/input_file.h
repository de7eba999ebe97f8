// Files the program reads: only regular files are opened (a FIFO or a device
// would block the program, a folder mislead it), a size limit is checked
// before anything is allocated, and memory that cannot be had is a result,
// never an abort.
#pragma once

#include "core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "io/files.h"

enum class InputStatus : uint8_t {
    ok,
    missing,     // no such file
    not_regular, // a folder, a FIFO, a device...
    unreadable,  // exists but cannot be opened or read
    too_large,   // larger than the limit of its kind
    no_memory,   // the memory for its contents cannot be had
};

// Opens path for binary reading when it is a regular file (or a link to one);
// empty otherwise.
File open_input_file(const std::filesystem::path& path);

// What stands in the way of reading path whole with at most max_size bytes
// (ok when nothing does). Nothing is allocated.
InputStatus check_input_file(const std::filesystem::path& path, std::uintmax_t max_size);

// Why open_input_file gave nothing for path: missing, not a regular file, or
// unreadable (never ok).
InputStatus unopened_input_status(const std::filesystem::path& path);

// Reads the whole regular file path into out, which is left as it was on any
// failure. At most max_size bytes: a larger file is too_large.
InputStatus read_input_file(const std::filesystem::path& path, std::uintmax_t max_size,
                            std::vector<uint8_t>& out);

// A short English phrase for a status ("is not a regular file", ...).
std::string input_status_text(InputStatus status);
