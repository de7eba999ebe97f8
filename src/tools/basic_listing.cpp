/*
 * Converts BASIC programs between listing text and the tokenized bytes held in memory, with a
 * keyword table found by searching a ROM image. list_program walks stored lines and spells the
 * tokens out. tokenize_listing goes the other way: decode_listing turns text into machine codes,
 * read_line_number and tokenize_line process each line as BASIC would, and a map orders the lines
 * before they are linked. Both directions need the same KeywordTable, since a token is 0x80 plus
 * the word's index. The functions that take an error string return false and fill it on failure.
 */
#include "tools/basic_listing.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "frontend/keysim.h"
#include "tools/typed_text.h"

namespace {

constexpr uint8_t line_number_mark = 0x0E; // followed by a line number, low byte first
constexpr uint8_t first_token = 0x80;
constexpr uint8_t table_end = 0x80;
constexpr uint8_t disk_key_code = 0x10; // the key BASIC stores as the DISK keyword
constexpr std::size_t min_table_words = 32;
// BASIC stops reading a line number at the digit that would pass 65 529.
constexpr unsigned line_number_digit_limit = 6552;

// The VG5000 codes of the accented letters and signs, and their Unicode letters.
struct VgLetter {
    uint8_t code;
    char32_t letter;
};
// These codes lie below 0x20 but are characters, not controls. decode_listing therefore drops
// codes 1 to 16 and keeps those from 17 up.
constexpr VgLetter vg_letters[] = {
    {17, U'\u00EE'}, {18, U'\u00E9'}, {19, U'\u00F9'}, {20, U'\u00EF'}, {21, U'\u00E7'},
    {22, U'\u00FB'}, {23, U'\u00E0'}, {24, U'\u00E2'}, {25, U'\u00E8'}, {26, U'\u00F4'},
    {27, U'\u00EA'}, {28, U'\u00A3'}, {29, U'\u00BD'}};

// The lead byte carries the top bits and each following byte six more: U+00E9 gives 0xC0 | 3 and
// 0x80 | 0x29, that is C3 A9. Surrogates and values past U+10FFFF are not filtered out.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of a valid UTF-8 text; none when it is not valid.
std::optional<std::vector<char32_t>> utf8_code_points(std::string_view text) {
    // A single bad sequence rejects the whole text, which lets decode_listing fall back to CP1252
    // for all of it. An empty text is valid and gives an empty vector.
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        const std::size_t n = decode_utf8(text, i, code);
        if (n == 0) return std::nullopt;
        out.push_back(code);
        i += n;
    }
    return out;
}

std::string describe(char32_t c) {
    char text[48];
    std::string shown;
    append_utf8(shown, c);
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return "character " + shown + " (" + text + ")";
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// BASIC's character fetch: the index of the next character after `i` that
// is not a space.
std::size_t next_char(std::span<const uint8_t> line, std::size_t i) {
    // Steps at least once, so the character at `i` itself is not examined. The result can equal or
    // pass line.size(), which is why callers read it through at() or test the bound.
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    return i;
}

// Past the end the result is 0, which is no digit, comma or keyword character, so lookahead needs
// no bounds test of its own.
uint8_t at(std::span<const uint8_t> line, std::size_t i) { return i < line.size() ? line[i] : 0; }

// BASIC's line number reader, from `i` (spaces skipped before and between
// the digits): the number and the index of the first character it did not take.
std::pair<unsigned, std::size_t> parse_number(std::span<const uint8_t> line, std::size_t i) {
    // When there are no digits the value stays 0, the same as for a written 0; tokenize_line
    // treats both cases alike.
    unsigned value = 0;
    std::size_t p = i;
    while (p < line.size() && line[p] == ' ') ++p;
    // The limit is tested before the next digit is added: 6552 still accepts one, so the largest
    // result is 65529 and fits 16 bits. For "65530" the reader stops at 6553 and leaves the last 0
    // unread.
    while (p < line.size() && is_digit(line[p]) && value <= line_number_digit_limit) {
        value = value * 10 + (line[p] - '0');
        p = next_char(line, p);
    }
    return {value, p};
}

// Keyword table candidates: the words from `at`, when they are a table.
std::optional<KeywordTable> table_at(std::span<const uint8_t> rom, std::size_t at) {
    // The first byte of a word has bit 7 set and the others are plain, so C5 4E 44 reads as "END".
    // The next byte with bit 7 set starts another word, and 0x80 alone closes the table.
    KeywordTable t;
    std::size_t i = at;
    while (i < rom.size()) {
        const uint8_t first = rom[i];
        if (first == table_end) break;
        if (first < 0xA1 || first > 0xDF) return std::nullopt; // bit 7 and a printable letter
        std::string word(1, static_cast<char>(first & 0x7F));
        ++i;
        while (i < rom.size() && rom[i] >= 0x21 && rom[i] <= 0x5F)
            word += static_cast<char>(rom[i++]);
        t.words.push_back(std::move(word));
        // Tokens run from 0x80 to 0xFF, so a byte can name 128 words at most.
        if (t.words.size() > 128) return std::nullopt;
    }
    // Reaching the end of the ROM without the closing 0x80 disqualifies the candidate, however
    // many words it gathered.
    if (i >= rom.size() || t.words.size() < min_table_words) return std::nullopt;
    return t;
}

// True when the code loads `address` (or the byte before it, where a
// search that first steps forward starts) into DE or HL.
bool referenced(std::span<const uint8_t> rom, std::size_t address) {
    // 0x11 and 0x21 are the Z80 opcodes of LD DE,nn and LD HL,nn, with the address low byte first.
    // ROM indexes are compared directly with addresses, so the image must start at address 0. The
    // scan tries every byte position, not just instruction starts.
    for (std::size_t i = 0; i + 2 < rom.size(); ++i) {
        if (rom[i] != 0x11 && rom[i] != 0x21) continue;
        const std::size_t target = rom[i + 1] | (rom[i + 2] << 8);
        if (target == address || target + 1 == address) return true;
    }
    return false;
}

} // namespace

// Returns -1 for a word the table lacks. tokenize_line keeps such results and relies on -1
// differing from any real token.
int KeywordTable::token(std::string_view word) const {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == word) return static_cast<int>(first_token + i);
    return -1;
}

std::optional<KeywordTable> find_keyword_table(std::span<const uint8_t> rom) {
    std::optional<KeywordTable> best;
    for (std::size_t i = 0; i < rom.size(); ++i) {
        if (rom[i] < 0xA1 || rom[i] > 0xDF) continue;
        std::optional<KeywordTable> t = table_at(rom, i);
        // The start of a later word inside the table also parses as a table while enough words
        // remain. Requiring a reference from code, then keeping the longest candidate, favours the
        // true start; on a tie the first one found stays.
        if (!t || !referenced(rom, i)) continue;
        if (!best || t->words.size() > best->words.size()) best = std::move(t);
    }
    return best;
}

// A code outside vg_letters is copied as one byte, which is valid UTF-8 only below 0x80. The
// callers in this file pass no higher code.
std::string vg_char_to_utf8(uint8_t code) {
    std::string out;
    for (const VgLetter& l : vg_letters)
        if (l.code == code) {
            append_utf8(out, l.letter);
            return out;
        }
    out += static_cast<char>(code);
    return out;
}

std::string vg_text_printable(std::span<const uint8_t> codes) {
    constexpr uint8_t first_printable = 0x20;
    constexpr uint8_t last_printable = 0x7E;
    std::string out;
    for (const uint8_t c : codes) {
        const bool letter = std::any_of(std::begin(vg_letters), std::end(vg_letters),
                                        [c](const VgLetter& l) { return l.code == c; });
        // Doubling the backslash keeps a real one distinct from the start of an escape: code 5
        // prints as \x05, while a typed backslash prints as two.
        if (c == '\\') {
            out += "\\\\";
        } else if (letter || (c >= first_printable && c <= last_printable)) {
            out += vg_char_to_utf8(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        }
    }
    return out;
}

bool list_program(std::span<const uint8_t> program, const KeywordTable& keywords, std::string& text,
                  std::string& error) {
    // A stored line is a 2-byte link, a 2-byte number, the content and a 0 byte. The link is not
    // followed: the next line is taken to start right after the 0. After an error, text still
    // holds what was listed up to that point.
    text.clear();
    std::size_t pos = 0;
    for (;;) {
        if (pos + 2 > program.size()) {
            error = "the program ends without its final 0 link";
            return false;
        }
        // Both bytes must be 0 to end the program, since a link such as 0x4100 has a low byte of
        // 0.
        if (program[pos] == 0 && program[pos + 1] == 0) return true;
        if (pos + 4 > program.size()) {
            error = "a line is cut short at byte " + std::to_string(pos);
            return false;
        }
        const unsigned number = program[pos + 2] | (program[pos + 3] << 8);
        text += std::to_string(number);
        text += ' ';
        std::size_t i = pos + 4;
        for (;; ++i) {
            if (i >= program.size()) {
                error = "line " + std::to_string(number) + " has no end";
                return false;
            }
            const uint8_t b = program[i];
            if (b == 0) break;
            if (b == line_number_mark) {
                if (i + 2 >= program.size()) {
                    error = "line " + std::to_string(number) + " has no end";
                    return false;
                }
                text += ' ';
                text += std::to_string(program[i + 1] | (program[i + 2] << 8));
                i += 2;
            } else if (b >= first_token) {
                const std::size_t k = b - first_token;
                if (k >= keywords.words.size()) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "0x%02x", b);
                    error = "line " + std::to_string(number) + " holds the byte " + hex +
                            ", which no keyword stands for";
                    return false;
                }
                text += keywords.words[k];
            } else {
                text += vg_char_to_utf8(b);
            }
        }
        text += '\n';
        // The inner loop stopped on the terminating 0, so the next link starts one byte further
        // on.
        pos = i + 1;
    }
}

bool decode_listing(std::string_view text, std::vector<std::vector<uint8_t>>& lines,
                    std::string& error) {
    // One empty line is present from the start, so lines.back() is always valid and lines.size()
    // is the 1-based number of the line being read, as used in the error text.
    lines.assign(1, {});
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<char32_t> chars;
    // The encoding is chosen once for the whole text: UTF-8 if all of it is valid, else CP1252
    // byte by byte.
    if (std::optional<std::vector<char32_t>> utf8 = utf8_code_points(text)) {
        chars = std::move(*utf8);
    } else {
        chars.reserve(text.size());
        for (char c : text) {
            const auto b = static_cast<uint8_t>(c);
            chars.push_back(unicode_of_cp1252(b));
        }
    }
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char32_t c = chars[k];
        // A line ends with LF, CR LF or a CR alone.
        if (c == '\n' || c == '\r') {
            if (c == '\r' && k + 1 < chars.size() && chars[k + 1] == '\n') ++k;
            lines.emplace_back();
            continue;
        }
        const int byte = cp1252_byte_of(c);
        const uint8_t code = byte < 0 ? '?' : keysim_translate(static_cast<uint8_t>(byte));
        // A '?' from a character beyond ASCII counts as a failed translation, whereas a typed '?'
        // has a byte below 0x80 and passes.
        if (byte < 0 || (byte >= 0x80 && (code == '?' || code >= 0x80))) {
            error =
                "line " + std::to_string(lines.size()) + ": " + describe(c) + " has no VG5000 code";
            return false;
        }
        // As the typing engine: control characters and codes from 128 are not typed.
        if ((code >= 1 && code <= 16) || code >= 128) continue;
        lines.back().push_back(code);
    }
    // A final line break leaves an empty last line, which is dropped. Blank lines elsewhere stay,
    // so positions keep matching the line numbers given in errors.
    if (lines.back().empty()) lines.pop_back();
    return true;
}

// The returned index is where tokenize_line must start. Spaces after the number are already
// skipped, so "10 PRINT" continues at the P; list_program puts one space back.
std::optional<std::pair<uint16_t, std::size_t>> read_line_number(std::span<const uint8_t> line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || !is_digit(line[i])) return std::nullopt;
    const auto [value, next] = parse_number(line, i);
    return std::pair<uint16_t, std::size_t>{static_cast<uint16_t>(value), next};
}

// The order of the tests matters. REM text is copied untouched, and strings are handled before
// DATA so that a ':' between quotes does not end DATA mode. Keywords are searched last, once every
// character with a fixed treatment has been dealt with. Returns false only when the output would
// catch up with the input.
bool tokenize_line(std::span<const uint8_t> line, std::size_t from, const KeywordTable& keywords,
                   std::vector<uint8_t>& out) {
    out.clear();
    const int tok_goto = keywords.token("GOTO");
    const int tok_gosub = keywords.token("GOSUB");
    const int tok_restore = keywords.token("RESTORE");
    const int tok_then = keywords.token("THEN");
    const int tok_data = keywords.token("DATA");
    const int tok_rem = keywords.token("REM");
    const int tok_print = keywords.token("PRINT");
    const int tok_disk = keywords.token("DISK");
    std::vector<uint8_t> src(line.begin(), line.end()); // BASIC capitalises in place
    bool data_mode = false;
    bool rem_mode = false;
    // What BASIC does after storing a byte the usual way: ':' ends DATA, the
    // DATA token starts it, the REM token copies the rest of the line.
    const auto store = [&](uint8_t b) {
        out.push_back(b);
        if (b == ':') data_mode = false;
        if (tok_data >= 0 && b == tok_data) data_mode = true;
        if (tok_rem >= 0 && b == tok_rem) rem_mode = true;
    };
    std::size_t i = from;
    while (i < src.size()) {
        if (rem_mode) {
            out.insert(out.end(), src.begin() + static_cast<std::ptrdiff_t>(i), src.end());
            break;
        }
        const uint8_t c = src[i];
        if (c == ' ') {
            store(c);
            ++i;
            continue;
        }
        if (c == '"') {
            out.push_back(c);
            ++i;
            while (i < src.size() && src[i] != '"') out.push_back(src[i++]);
            // The closing quote goes through store; a string left open simply runs to the end of
            // the line.
            if (i < src.size()) store(src[i++]);
            continue;
        }
        if (data_mode) {
            store(c);
            ++i;
            continue;
        }
        if (c == '?' && tok_print >= 0) {
            store(static_cast<uint8_t>(tok_print));
            ++i;
            continue;
        }
        if (c == disk_key_code && tok_disk >= 0) {
            store(static_cast<uint8_t>(tok_disk));
            ++i;
            continue;
        }
        if (c >= '0' && c <= ';') {
            store(c);
            ++i;
            continue;
        }
        // The letter is capitalised even when no keyword follows, so a variable typed as a is
        // stored as A (0x61 & 0x5F = 0x41).
        if (c >= 'a' && c <= 'z') src[i] = static_cast<uint8_t>(c & 0x5F);
        const uint8_t first = src[i];
        int token = -1;
        std::size_t last = i; // the last character the keyword took
        // The first word in table order that matches wins, and no word boundary is needed after
        // it. A word placed before a longer one with the same beginning therefore hides it, so the
        // table's order must be kept.
        for (std::size_t k = 0; k < keywords.words.size() && token < 0; ++k) {
            const std::string& w = keywords.words[k];
            if (static_cast<uint8_t>(w[0]) != first) continue;
            const int t = static_cast<int>(first_token + k);
            const bool spaced = t == tok_goto || t == tok_gosub; // "GO TO", "GO SUB"
            std::size_t j = i;
            bool match = true;
            for (std::size_t m = 1; m < w.size(); ++m) {
                j = spaced ? next_char(src, j) : j + 1;
                uint8_t s = at(src, j);
                // Lower case is folded for the comparison alone; src is unchanged, so a failed
                // match leaves the later letters as typed.
                if (s >= 0x61) s &= 0x5F;
                if (s != static_cast<uint8_t>(w[m])) {
                    match = false;
                    break;
                }
            }
            if (match) {
                token = t;
                last = j;
            }
        }
        if (token < 0) {
            store(first);
            ++i;
            continue;
        }
        const bool takes_line =
            token == tok_goto || token == tok_gosub || token == tok_restore || token == tok_then;
        // Without a digit next, as in THEN followed by a statement, the token is stored alone and
        // scanning resumes right after the keyword.
        if (!takes_line || !is_digit(at(src, next_char(src, last)))) {
            store(static_cast<uint8_t>(token));
            i = last + 1;
            continue;
        }
        // Line numbers after the keyword, and after each comma of a list,
        // become 0x0E and the number. BASIC does this in its input buffer,
        // so the stored line must stay behind the text still to read.
        out.push_back(static_cast<uint8_t>(token));
        std::size_t s = last + 1;
        for (;;) {
            const auto [value, p] = parse_number(src, s);
            if (value == 0) {
                // Both sizes are indexes into the same imagined buffer: out.size() is where the
                // next byte would be written, s is where reading resumes.
                if (out.size() >= s) return false;
                i = s; // the digits stay as they are
                break;
            }
            out.push_back(line_number_mark);
            out.push_back(static_cast<uint8_t>(value));
            // One more byte, the high half, is still to come, hence the + 1. A one-digit entry
            // with its comma takes 2 characters but 4 stored bytes, so lists use up the lead. In
            // "10 GOTO1,2,3" the third number ends at index 12 with 11 bytes written, and 11 + 1
            // >= 12 refuses the line.
            if (out.size() + 1 >= p) return false;
            const std::size_t next = p; // the reader stopped on a character that is not a space
            const uint8_t hi = static_cast<uint8_t>(value >> 8);
            if (at(src, next) == ',') {
                out.push_back(hi);
                out.push_back(',');
                s = next + 1;
                continue;
            }
            // The final high byte passes through store, so it is compared with ':' and the DATA
            // and REM tokens; the bytes pushed directly above are not.
            store(hi);
            i = p;
            break;
        }
    }
    return true;
}

bool tokenize_listing(std::string_view text, const KeywordTable& keywords, uint16_t start,
                      TokenizedProgram& program, std::string& error) {
    std::vector<std::vector<uint8_t>> lines;
    if (!decode_listing(text, lines, error)) return false;
    // The map gives ascending line numbers whatever the order of the listing, and a number used
    // twice keeps its last content.
    std::map<uint16_t, std::vector<uint8_t>> stored;
    std::vector<uint8_t> content;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::vector<uint8_t>& line = lines[n];
        // The screen editor drops the spaces that end a line.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(n + 1);
        const auto number = read_line_number(line);
        if (!number) {
            error = where + ": no line number (BASIC would run it as a command)";
            return false;
        }
        if (!tokenize_line(line, number->second, keywords, content)) {
            error = where + ": BASIC refuses this line (too many line numbers for its buffer)";
            return false;
        }
        // A number with nothing after it deletes the line stored earlier under that number, or
        // does nothing if there is none.
        if (content.empty())
            stored.erase(number->first);
        else
            stored[number->first] = content;
    }
    // The caller's program is untouched until here, so errors in the text leave it as it was; the
    // size error below can leave bytes partly filled.
    std::vector<uint8_t>& out = program.bytes;
    out.clear();
    for (const auto& [number, bytes] : stored) {
        // The link is the address of the following line: 4 header bytes, the content and its 0.
        // With start 0x4000, "10 GOTO 100" has 4 content bytes, so the link is 0x4000 + 4 + 4 + 1
        // = 0x4009.
        const std::size_t next = start + out.size() + 4 + bytes.size() + 1;
        // The 2 accounts for the closing zero link. The test comes before the link is cut to 16
        // bits, where an overflow would no longer show.
        if (next + 2 > 0x10000) {
            error = "the program does not fit in the 64 KB of the machine";
            return false;
        }
        out.push_back(static_cast<uint8_t>(next));
        out.push_back(static_cast<uint8_t>(next >> 8));
        out.push_back(static_cast<uint8_t>(number));
        out.push_back(static_cast<uint8_t>(number >> 8));
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.push_back(0);
    }
    // This zero link is what list_program stops on; a listing without lines produces just these
    // two bytes.
    out.push_back(0);
    out.push_back(0);
    program.lines = stored.size();
    return true;
}
