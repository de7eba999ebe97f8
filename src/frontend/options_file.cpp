/*
 * Keeps options as strings in a map and stores them as key=value lines. The typed getters parse a
 * string at each call and give the caller's fallback when it is absent or does not fit, while the
 * setters all end in set_text. Loading lays the file's entries over those already present, so keys
 * the file lacks keep their values; saving writes out the whole map.
 */
#include "frontend/options_file.h"

#include <charconv>

#include "io/files.h"
#include "io/input_file.h"

namespace {

// A raw CR or LF would end the line when it is read back. The backslash is doubled so that a value
// such as C:\new is stored as C:\\new and its \n is not read as a line feed.
std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash that ends the value has nothing to escape and is kept as it is; one before
        // any character but n or r yields that character, which also undoes the doubling.
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            if (next == 'n')
                c = '\n';
            else if (next == 'r')
                c = '\r';
            else
                c = next;
        }
        out += c;
    }
    return out;
}

std::string list_key(std::string_view key, std::size_t index) {
    return std::string(key) + "." + std::to_string(index);
}

} // namespace

std::string Options::text(std::string_view key, std::string_view fallback) const {
    auto it = values.find(key);
    return it == values.end() ? std::string(fallback) : it->second;
}

bool Options::flag(std::string_view key, bool fallback) const {
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    if (it->second == "1" || it->second == "true") return true;
    if (it->second == "0" || it->second == "false") return false;
    return fallback;
}

int Options::number(std::string_view key, int fallback, int low, int high) const {
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    const std::string& s = it->second;
    int value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole string must be a number: "12px" stops early, an empty one does not parse and one
    // too large for int gives an error, so each yields the fallback.
    if (error != std::errc{} || end != s.data() + s.size()) return fallback;
    // A value outside low to high is not clamped: 500 with a range of 1 to 100 gives the fallback,
    // not 100.
    return value < low || value > high ? fallback : value;
}

// Items are stored under key.0, key.1 and so on, and reading stops at the first index not found,
// so the numbering must have no gap.
std::vector<std::string> Options::list(std::string_view key) const {
    std::vector<std::string> items;
    for (;;) {
        auto it = values.find(list_key(key, items.size()));
        if (it == values.end()) return items;
        items.push_back(it->second);
    }
}

void Options::set_text(std::string_view key, std::string_view value) {
    values.insert_or_assign(std::string(key), std::string(value));
}

void Options::set_flag(std::string_view key, bool value) { set_text(key, value ? "1" : "0"); }

void Options::set_number(std::string_view key, int value) { set_text(key, std::to_string(value)); }

void Options::set_list(std::string_view key, const std::vector<std::string>& items) {
    // Old items go first: if a list of three became one item without this, key.1 and key.2 would
    // remain and list would still return them.
    for (std::size_t i = 0; values.erase(list_key(key, i)) != 0; ++i) {
    }
    for (std::size_t i = 0; i < items.size(); ++i) set_text(list_key(key, i), items[i]);
}

std::filesystem::path options_file_path(const std::filesystem::path& folder) {
    return folder / options_file_name;
}

void decode_options(Options& options, std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty()) {
        // Either character ends a line, so CR LF gives an extra empty line, which is skipped
        // below.
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        // Without a line end, the last line runs to the end of the text, and emptying text stops
        // the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        // The split is at the first equals sign, so a value may contain more of them; when a key
        // appears twice, the later line wins.
        options.set_text(line.substr(0, equals), unescaped(line.substr(equals + 1)));
    }
}

std::vector<uint8_t> encode_options(const Options& options) {
    std::string text = "# TAVRIL's own options (tavril.ini keeps the others)\n";
    for (const auto& [key, value] : options.values) {
        text += escaped(key);
        text += '=';
        text += escaped(value);
        text += '\n';
    }
    return {text.begin(), text.end()};
}

OptionsLoad load_options(Options& options, const std::filesystem::path& folder) {
    std::vector<uint8_t> bytes;
    // The options change only when the status is ok; with any other they stay as the caller set
    // them.
    switch (read_input_file(options_file_path(folder), options_file_limit, bytes)) {
    case InputStatus::ok: decode_options(options, bytes); return OptionsLoad::loaded;
    case InputStatus::missing: return OptionsLoad::missing;
    default: return OptionsLoad::refused;
    }
}

bool save_options(const Options& options, const std::filesystem::path& folder) {
    std::vector<uint8_t> bytes = encode_options(options);
    return replace_file(options_file_path(folder), {std::span<const uint8_t>(bytes)});
}
