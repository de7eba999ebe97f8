// File helpers shared by the sub-commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file of at most max_size bytes. On failure prints
// "tavril-cli COMMAND: ..." on standard error and returns false.
bool cli_read_file(const std::string& path, std::vector<uint8_t>& out, std::size_t max_size,
                   const char* command);
