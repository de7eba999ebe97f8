#include "cli/file_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

bool cli_read_file(const std::string& path, std::vector<uint8_t>& out, std::size_t max_size,
                   const char* command) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "tavril-cli %s: %s: is a folder\n", command, path.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tavril-cli %s: cannot read %s: %s\n", command, path.c_str(),
                     std::strerror(errno));
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > max_size) {
        std::fprintf(stderr, "tavril-cli %s: %s: file too large (at most %zu bytes)\n", command,
                     path.c_str(), max_size);
        return false;
    }
    in.seekg(0);
    out.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        std::fprintf(stderr, "tavril-cli %s: cannot read %s\n", command, path.c_str());
        return false;
    }
    return true;
}
