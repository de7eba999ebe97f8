// Our own options, beside tavril.ini (whose bytes are fixed): a text file of
// "key=value" lines in the working folder, tavril-options.ini. Each feature
// keeps its keys here under a prefix of its own ("keyboard.", "recent.",
// "speed."...); keys nobody reads are kept as they are, so that an older
// program does not drop what a newer one wrote.
//
// Values are one line each: a backslash, a CR and an LF in a value are
// written as \\, \r and \n. Lines that are empty, start with '#' or have no
// '=' are skipped on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* options_file_name = "tavril-options.ini";
// A larger file is refused (and left alone: the defaults stay).
inline constexpr std::size_t options_file_limit = 64 * 1024;

struct Options {
    std::map<std::string, std::string, std::less<>> values;

    // The value of key, or fallback when it is absent.
    std::string text(std::string_view key, std::string_view fallback = {}) const;
    // "1"/"true" or "0"/"false"; fallback when absent or anything else.
    bool flag(std::string_view key, bool fallback) const;
    // A decimal number within [low, high]; fallback when absent, not a number
    // or out of range.
    int number(std::string_view key, int fallback, int low, int high) const;
    // The values of key.0, key.1... up to the first one absent.
    std::vector<std::string> list(std::string_view key) const;

    void set_text(std::string_view key, std::string_view value);
    void set_flag(std::string_view key, bool value);
    void set_number(std::string_view key, int value);
    // Replaces every key.N by the items, in order.
    void set_list(std::string_view key, const std::vector<std::string>& items);
};

enum class OptionsLoad {
    loaded,  // the file was read
    missing, // no file: the defaults stay
    refused, // not a regular file, unreadable or too large: the defaults stay
};

// The file's path in a working folder (empty: the current directory).
std::filesystem::path options_file_path(const std::filesystem::path& folder);

// Adds the file's keys to options (a key given twice: the last one holds).
void decode_options(Options& options, std::span<const uint8_t> bytes);
// The file's bytes: one "key=value" line a key, in the keys' order.
std::vector<uint8_t> encode_options(const Options& options);

OptionsLoad load_options(Options& options, const std::filesystem::path& folder);
// Replaces the working folder's file; false when it could not be written.
bool save_options(const Options& options, const std::filesystem::path& folder);
