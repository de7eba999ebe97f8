/*
 * Wraps the file reader so that a failed read also prints one line on standard error, with the
 * size limit added only when the file was too large.
 */
#include "cli/file_util.h"

#include <cstdio>

#include "io/input_file.h"

bool cli_read_file(const std::string& path, std::vector<uint8_t>& out, std::size_t max_size,
                   const char* command) {
    const InputStatus status = read_input_file(path, max_size, out);
    if (status == InputStatus::ok) return true;
    std::string why = input_status_text(status);
    if (status == InputStatus::too_large)
        why += " (at most " + std::to_string(max_size) + " bytes)";
    std::fprintf(stderr, "tavril-cli %s: %s %s\n", command, path.c_str(), why.c_str());
    return false;
}
