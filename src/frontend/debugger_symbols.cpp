#include "frontend/debugger_symbols.h"

#include <cctype>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<uint32_t> parse_digits(std::string_view s, int base) {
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

struct LineRule {
    SymbolFormat format;
    std::regex pattern; // group 1 the name, group 2 the value
};

const std::vector<LineRule>& line_rules() {
    static const std::vector<LineRule> rules = [] {
        const auto icase = std::regex::ECMAScript | std::regex::icase;
        std::vector<LineRule> r;
        r.push_back({SymbolFormat::sdcc_noi, std::regex(R"(^\s*DEF\s+(\S+)\s+(\S+)\s*$)", icase)});
        r.push_back({SymbolFormat::z80asm,
                     std::regex(R"(^\s*([A-Za-z_.$?@][\w.$?@]*):\s*equ\s+(\S+)\s*$)", icase)});
        r.push_back({SymbolFormat::pasmo,
                     std::regex(R"(^\s*([A-Za-z_.$?@][\w.$?@]*)\s+equ\s+(\S+)\s*$)", icase)});
        r.push_back({SymbolFormat::plain,
                     std::regex(R"(^\s*([A-Za-z_.$?@][\w.$?@]*)\s*=\s*(\S+)\s*(;.*)?$)", icase)});
        // sdld's map: the value, then the name (a bank tag "C:" may come first).
        r.push_back(
            {SymbolFormat::sdcc_map,
             std::regex(
                 R"(^\s*(?:[A-Z]:\s+)?([0-9A-Fa-f]{4,8})\s+([A-Za-z_.$?@][\w.$?@]*)(\s.*)?$)")});
        return r;
    }();
    return rules;
}

} // namespace

void SymbolTable::add(std::string_view name, uint16_t address) {
    const std::string key = upper(name);
    if (auto it = by_name_.find(key); it != by_name_.end()) {
        auto at = by_address_.find(it->second);
        if (at != by_address_.end() && upper(at->second) == key) by_address_.erase(at);
    }
    by_name_[key] = address;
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
        if (line.find('\0') != std::string::npos) {
            result.error = "line " + std::to_string(line_number) + " holds binary data";
            return result;
        }
        for (const LineRule& rule : line_rules()) {
            if (have_format && rule.format != result.format) continue;
            std::smatch m;
            if (!std::regex_match(line, m, rule.pattern)) continue;
            const bool map = rule.format == SymbolFormat::sdcc_map;
            const std::string name = m[map ? 2 : 1];
            const std::optional<uint32_t> value = parse_number(std::string(m[map ? 1 : 2]));
            if (!value || *value > 0xFFFFFF) continue;
            // Banked tools write 24-bit values: the low 16 bits are the address.
            found.push_back({name, static_cast<uint16_t>(*value)});
            result.format = rule.format;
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
