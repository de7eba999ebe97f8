/*
 * Keeps names for addresses and reads them from the text of a symbol file. A table holds two maps
 * that add changes together: one from the upper-case name to its address, one from the address to
 * a name as it was spelled. read_symbols splits the text into lines, lets match_line pick out a
 * name and a value, turns the value into a number with parse_number, and gives the names to the
 * table only once the whole text has been read.
 */
#include "frontend/debugger_symbols.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<uint32_t> parse_digits(std::string_view s, int base) {
    // At most eight digits, so v cannot overflow: FFFFFFFF just fills 32 bits and 99999999 is far
    // below that. Leading zeros count too, so nine digits are refused even when the value is
    // small.
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        else
            return std::nullopt;
        v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    return v;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The words of s between runs of white space.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

bool same_word(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// A label as the assemblers write them: a letter or one of _.$?@, then
// letters, digits and those.
bool is_label(std::string_view s) {
    auto first = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
               c == '?' || c == '@';
    };
    if (s.empty() || !first(s[0])) return false;
    for (char c : s.substr(1))
        if (!first(c) && !std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Both are views into the line given to match_line, so they must be copied before that line goes,
// as read_symbols does when it fills found.
struct LineSymbol {
    std::string_view name;
    std::string_view value;
};

// One line in one format: its name and value, or nothing.
std::optional<LineSymbol> match_line(SymbolFormat format, std::string_view line) {
    switch (format) {
    case SymbolFormat::sdcc_noi: { // DEF name value
        const auto w = words_of(line);
        if (w.size() == 3 && same_word(w[0], "DEF")) return LineSymbol{w[1], w[2]};
        return std::nullopt;
    }
    case SymbolFormat::z80asm: { // name: equ value
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
        const auto w = words_of(line.substr(colon + 1));
        if (is_label(name) && w.size() == 2 && same_word(w[0], "equ"))
            return LineSymbol{name, w[1]};
        return std::nullopt;
    }
    case SymbolFormat::pasmo: { // name equ value
        const auto w = words_of(line);
        if (w.size() == 3 && is_label(w[0]) && same_word(w[1], "equ"))
            return LineSymbol{w[0], w[2]};
        return std::nullopt;
    }
    case SymbolFormat::plain: { // name = value, and a comment after ';'
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view name = trimmed(line.substr(0, equals));
        std::string_view rest = line.substr(equals + 1);
        rest = rest.substr(0, rest.find(';'));
        const auto w = words_of(rest);
        if (is_label(name) && w.size() == 1) return LineSymbol{name, w[0]};
        return std::nullopt;
    }
    case SymbolFormat::sdcc_map: { // [bank:] value name ..., as sdld writes its map
        auto w = words_of(line);
        // In "C:   00004000  _main" the first word is a bank and goes, which leaves the value in
        // w[0] and the name in w[1]. This can empty w, so the size test below has to come before
        // w[0] is read again.
        if (!w.empty() && w[0].size() == 2 && w[0][1] == ':' && w[0][0] >= 'A' && w[0][0] <= 'Z')
            w.erase(w.begin());
        if (w.size() < 2 || w[0].size() < 4 || w[0].size() > 8 || !is_label(w[1]))
            return std::nullopt;
        for (char c : w[0])
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        return LineSymbol{w[1], w[0]};
    }
    }
    return std::nullopt;
}

// The formats in the order a line is tried.
constexpr SymbolFormat line_formats[] = {SymbolFormat::sdcc_noi, SymbolFormat::z80asm,
                                         SymbolFormat::pasmo, SymbolFormat::plain,
                                         SymbolFormat::sdcc_map};

} // namespace

void SymbolTable::add(std::string_view name, uint16_t address) {
    const std::string key = upper(name);
    if (auto it = by_name_.find(key); it != by_name_.end()) {
        // The name moves, so its old address must forget it, or name_at would still give it there.
        // When that address holds another name, the entry is left alone.
        auto at = by_address_.find(it->second);
        if (at != by_address_.end() && upper(at->second) == key) by_address_.erase(at);
    }
    by_name_[key] = address;
    // emplace does nothing when the address already has a name: the first one stays here, while
    // find knows both.
    by_address_.emplace(address, std::string(name));
}

std::optional<uint16_t> SymbolTable::find(std::string_view name) const {
    const auto it = by_name_.find(upper(name));
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
}

const std::string* SymbolTable::name_at(uint16_t address) const {
    const auto it = by_address_.find(address);
    return it == by_address_.end() ? nullptr : &it->second;
}

std::string SymbolTable::describe(uint16_t address, int max_offset) const {
    // upper_bound gives the first name above address, so the one before it is the nearest at or
    // below. With main at 4000h, address 4003h has offset 3: "main+3" when max_offset is 3 or
    // more, empty with the default of 0.
    auto it = by_address_.upper_bound(address);
    if (it == by_address_.begin()) return {};
    --it;
    const int offset = address - it->first;
    if (offset > max_offset) return {};
    return offset == 0 ? it->second : it->second + "+" + std::to_string(offset);
}

void SymbolTable::clear() {
    by_name_.clear();
    by_address_.clear();
}

std::optional<uint32_t> parse_number(std::string_view t) {
    if (t.empty()) return std::nullopt;
    if (t[0] == '#') return parse_digits(t.substr(1), 10);
    if (t[0] == '$') return parse_digits(t.substr(1), 16);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return parse_digits(t.substr(2), 16);
    if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H'))
        return parse_digits(t.substr(0, t.size() - 1), 16);
    // Bare digits are hexadecimal: "12" gives 18, as "12h" and "$12" do above, while "#12" gives
    // 12.
    return parse_digits(t, 16);
}

SymbolFileResult read_symbols(std::string_view text, SymbolTable& table) {
    SymbolFileResult result;
    struct Found {
        std::string name;
        uint16_t address;
    };
    std::vector<Found> found;
    int line_number = 0;
    bool have_format = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A zero byte refuses the whole text, even after good lines: found is dropped and the
        // table stays as it was.
        if (line.find('\0') != std::string::npos) {
            result.error = "line " + std::to_string(line_number) + " holds binary data";
            return result;
        }
        // The order matters: "ABCD equ 4000" is a pasmo line, but its first word is four
        // hexadecimal digits and "equ" passes for a label, so the map format would read it as a
        // symbol equ at ABCDh.
        for (SymbolFormat format : line_formats) {
            // The first line that yields a symbol settles the format for the rest of the text.
            if (have_format && format != result.format) continue;
            const std::optional<LineSymbol> m = match_line(format, line);
            if (!m) continue;
            const std::optional<uint32_t> value = parse_number(m->value);
            // A line whose value is no number, or needs more than 24 bits, is passed over and does
            // not settle the format. 18000h is accepted and becomes 8000h.
            if (!value || *value > 0xFFFFFF) continue;
            // Banked tools write 24-bit values: the low 16 bits are the address.
            found.push_back({std::string(m->name), static_cast<uint16_t>(*value)});
            result.format = format;
            have_format = true;
            break;
        }
    }
    if (found.empty()) {
        result.error = "no symbol in the file (known: pasmo, z80asm, sdcc .map/.noi, NAME = ADDR)";
        return result;
    }
    for (const Found& f : found) table.add(f.name, f.address);
    result.symbols = static_cast<int>(found.size());
    return result;
}
