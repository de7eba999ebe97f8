#include "tools/disasm.h"

#include <array>
#include <optional>
#include <string_view>

// Templates are instruction texts with placeholders for the operands:
//   "#h"  16-bit little-endian operand, four hex digits
//   "*h"  8-bit operand, two hex digits
//   "@h"  signed 8-bit displacement, "+" or "-" and two hex digits
//   "^"   8-bit operand, two hex digits, unsigned (the index offset "(I%+^h)")
//   "%"   the index register letter, X after DD, Y after FD
// Hex in instruction texts is upper case.

namespace {

using std::string_view;

constexpr std::size_t template_size = 16; // longest template plus NUL

struct Template {
    std::array<char, template_size> text{};
    constexpr string_view view() const { return string_view(text.data()); }
};

// A small fixed-capacity string that works at compile time.
template <std::size_t N> struct FixedText {
    std::array<char, N> buf{};
    std::size_t len = 0;
    bool overflow = false;

    constexpr void append(string_view s) {
        for (char c : s) append(c);
    }
    constexpr void append(char c) {
        if (len + 1 < N) {
            buf[len++] = c;
        } else {
            overflow = true;
        }
    }
    constexpr string_view view() const { return string_view(buf.data(), len); }
};

// An empty template marks one that did not fit; the checks below reject it.
template <std::size_t N> constexpr Template to_template(const FixedText<N>& t) {
    Template out;
    if (t.overflow || t.len >= template_size) return out;
    for (std::size_t i = 0; i < t.len; ++i) out.text[i] = t.buf[i];
    return out;
}

constexpr Template to_template(string_view s) {
    FixedText<template_size> t;
    t.append(s);
    return to_template(t);
}

constexpr char upper_hex(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }
constexpr char lower_hex(unsigned v) { return "0123456789abcdef"[v & 0xF]; }

// Unprefixed instructions, Zilog notation with this tool's own forms for the
// relative jumps (displacement shown), ADD/ADC/SBC (no "A,"), the port
// accesses with an immediate port, EX (SP),HL and JP (HL).
// clang-format off
constexpr std::array<string_view, 256> main_texts = {
    // 00-0F
    "NOP", "LD BC,#h", "LD (BC),A", "INC BC", "INC B", "DEC B", "LD B,*h", "RLCA",
    "EX AF,AF'", "ADD HL,BC", "LD A,(BC)", "DEC BC", "INC C", "DEC C", "LD C,*h", "RRCA",
    // 10-1F
    "DJNZ @h", "LD DE,#h", "LD (DE),A", "INC DE", "INC D", "DEC D", "LD D,*h", "RLA",
    "JR @h", "ADD HL,DE", "LD A,(DE)", "DEC DE", "INC E", "DEC E", "LD E,*h", "RRA",
    // 20-2F
    "JR NZ,@h", "LD HL,#h", "LD (#h),HL", "INC HL", "INC H", "DEC H", "LD H,*h", "DAA",
    "JR Z,@h", "ADD HL,HL", "LD HL,(#h)", "DEC HL", "INC L", "DEC L", "LD L,*h", "CPL",
    // 30-3F
    "JR NC,@h", "LD SP,#h", "LD (#h),A", "INC SP", "INC (HL)", "DEC (HL)", "LD (HL),*h", "SCF",
    "JR C,@h", "ADD HL,SP", "LD A,(#h)", "DEC SP", "INC A", "DEC A", "LD A,*h", "CCF",
    // 40-4F
    "LD B,B", "LD B,C", "LD B,D", "LD B,E", "LD B,H", "LD B,L", "LD B,(HL)", "LD B,A",
    "LD C,B", "LD C,C", "LD C,D", "LD C,E", "LD C,H", "LD C,L", "LD C,(HL)", "LD C,A",
    // 50-5F
    "LD D,B", "LD D,C", "LD D,D", "LD D,E", "LD D,H", "LD D,L", "LD D,(HL)", "LD D,A",
    "LD E,B", "LD E,C", "LD E,D", "LD E,E", "LD E,H", "LD E,L", "LD E,(HL)", "LD E,A",
    // 60-6F
    "LD H,B", "LD H,C", "LD H,D", "LD H,E", "LD H,H", "LD H,L", "LD H,(HL)", "LD H,A",
    "LD L,B", "LD L,C", "LD L,D", "LD L,E", "LD L,H", "LD L,L", "LD L,(HL)", "LD L,A",
    // 70-7F
    "LD (HL),B", "LD (HL),C", "LD (HL),D", "LD (HL),E",
    "LD (HL),H", "LD (HL),L", "HALT", "LD (HL),A",
    "LD A,B", "LD A,C", "LD A,D", "LD A,E", "LD A,H", "LD A,L", "LD A,(HL)", "LD A,A",
    // 80-8F
    "ADD B", "ADD C", "ADD D", "ADD E", "ADD H", "ADD L", "ADD (HL)", "ADD A",
    "ADC B", "ADC C", "ADC D", "ADC E", "ADC H", "ADC L", "ADC (HL)", "ADC A",
    // 90-9F
    "SUB B", "SUB C", "SUB D", "SUB E", "SUB H", "SUB L", "SUB (HL)", "SUB A",
    "SBC B", "SBC C", "SBC D", "SBC E", "SBC H", "SBC L", "SBC (HL)", "SBC A",
    // A0-AF
    "AND B", "AND C", "AND D", "AND E", "AND H", "AND L", "AND (HL)", "AND A",
    "XOR B", "XOR C", "XOR D", "XOR E", "XOR H", "XOR L", "XOR (HL)", "XOR A",
    // B0-BF
    "OR B", "OR C", "OR D", "OR E", "OR H", "OR L", "OR (HL)", "OR A",
    "CP B", "CP C", "CP D", "CP E", "CP H", "CP L", "CP (HL)", "CP A",
    // C0-CF
    "RET NZ", "POP BC", "JP NZ,#h", "JP #h", "CALL NZ,#h", "PUSH BC", "ADD *h", "RST 00h",
    "RET Z", "RET", "JP Z,#h", "PFX_CB", "CALL Z,#h", "CALL #h", "ADC *h", "RST 08h",
    // D0-DF
    "RET NC", "POP DE", "JP NC,#h", "OUTA (*h)", "CALL NC,#h", "PUSH DE", "SUB *h", "RST 10h",
    "RET C", "EXX", "JP C,#h", "INA (*h)", "CALL C,#h", "PFX_DD", "SBC *h", "RST 18h",
    // E0-EF
    "RET PO", "POP HL", "JP PO,#h", "EX HL,(SP)", "CALL PO,#h", "PUSH HL", "AND *h", "RST 20h",
    "RET PE", "LD PC,HL", "JP PE,#h", "EX DE,HL", "CALL PE,#h", "PFX_ED", "XOR *h", "RST 28h",
    // F0-FF
    "RET P", "POP AF", "JP P,#h", "DI", "CALL P,#h", "PUSH AF", "OR *h", "RST 30h",
    "RET M", "LD SP,HL", "JP M,#h", "EI", "CALL M,#h", "PFX_FD", "CP *h", "RST 38h",
};
// clang-format on

constexpr std::array<string_view, 8> operand_names = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr std::array<string_view, 8> shift_names = {"RLC", "RRC", "RL",  "RR",
                                                    "SLA", "SRA", "SLL", "SRL"};
constexpr std::array<string_view, 3> bit_names = {"BIT", "RES", "SET"};

struct ExtendedEntry {
    uint8_t op;
    string_view text;
};

// The ED instructions; every other ED code is shown as a data pair.
// clang-format off
constexpr ExtendedEntry extended_entries[] = {
    {0x40, "IN B,(C)"},  {0x41, "OUT (C),B"}, {0x42, "SBC HL,BC"}, {0x43, "LD (#h),BC"},
    {0x44, "NEG"},       {0x45, "RETN"},      {0x46, "IM 0"},      {0x47, "LD I,A"},
    {0x48, "IN C,(C)"},  {0x49, "OUT (C),C"}, {0x4A, "ADC HL,BC"}, {0x4B, "LD BC,(#h)"},
    {0x4D, "RETI"},      {0x4F, "LD R,A"},    {0x50, "IN D,(C)"},  {0x51, "OUT (C),D"},
    {0x52, "SBC HL,DE"}, {0x53, "LD (#h),DE"}, {0x56, "IM 1"},      {0x57, "LD A,I"},
    {0x58, "IN E,(C)"},  {0x59, "OUT (C),E"}, {0x5A, "ADC HL,DE"}, {0x5B, "LD DE,(#h)"},
    {0x5E, "IM 2"},      {0x5F, "LD A,R"},    {0x60, "IN H,(C)"},  {0x61, "OUT (C),H"},
    {0x62, "SBC HL,HL"}, {0x63, "LD (#h),HL"}, {0x67, "RRD"},       {0x68, "IN L,(C)"},
    {0x69, "OUT (C),L"}, {0x6A, "ADC HL,HL"}, {0x6B, "LD HL,(#h)"}, {0x6F, "RLD"},
    {0x70, "IN F,(C)"},  {0x72, "SBC HL,SP"}, {0x73, "LD (#h),SP"}, {0x78, "IN A,(C)"},
    {0x79, "OUT (C),A"}, {0x7A, "ADC HL,SP"}, {0x7B, "LD SP,(#h)"}, {0xA0, "LDI"},
    {0xA1, "CPI"},       {0xA2, "INI"},       {0xA3, "OUTI"},      {0xA8, "LDD"},
    {0xA9, "CPD"},       {0xAA, "IND"},       {0xAB, "OUTD"},      {0xB0, "LDIR"},
    {0xB1, "CPIR"},      {0xB2, "INIR"},      {0xB3, "OTIR"},      {0xB8, "LDDR"},
    {0xB9, "CPDR"},      {0xBA, "INDR"},      {0xBB, "OTDR"},
};
// clang-format on

using Table = std::array<Template, 256>;

constexpr Table build_main() {
    Table t{};
    for (std::size_t i = 0; i < 256; ++i) t[i] = to_template(main_texts[i]);
    return t;
}

constexpr Table build_bit() {
    Table t{};
    for (unsigned op = 0; op < 256; ++op) {
        FixedText<template_size> s;
        if (op < 0x40) {
            s.append(shift_names[op >> 3]);
            s.append(' ');
        } else {
            s.append(bit_names[(op >> 6) - 1]);
            s.append(' ');
            s.append(static_cast<char>('0' + ((op >> 3) & 7)));
            s.append(',');
        }
        s.append(operand_names[op & 7]);
        t[op] = to_template(s);
    }
    return t;
}

constexpr Table build_extended() {
    Table t{};
    for (unsigned op = 0; op < 256; ++op) {
        FixedText<template_size> s;
        s.append("DB EDh,");
        s.append(upper_hex(op >> 4));
        s.append(upper_hex(op));
        s.append('h');
        t[op] = to_template(s);
    }
    for (const ExtendedEntry& e : extended_entries) t[e.op] = to_template(e.text);
    return t;
}

constexpr bool is_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'';
}

// The template with its memory operand "(HL)" replaced, when it has one.
constexpr std::optional<Template> with_memory_operand(string_view m, string_view operand) {
    constexpr string_view memory = "(HL)";
    const std::size_t pos = m.find(memory);
    if (pos == string_view::npos) return std::nullopt;
    FixedText<template_size> s;
    s.append(m.substr(0, pos));
    s.append(operand);
    s.append(m.substr(pos + memory.size()));
    return to_template(s);
}

// DD/FD xx: "(HL)" becomes the indexed operand; otherwise HL, H and L standing
// alone become the index register and its halves; anything else is unchanged.
constexpr Template derive_index(string_view m) {
    if (const auto indexed = with_memory_operand(m, "(I%+^h)")) return *indexed;
    FixedText<template_size> s;
    std::size_t i = 0;
    while (i < m.size()) {
        if (!is_word_char(m[i])) {
            s.append(m[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < m.size() && is_word_char(m[j])) ++j;
        string_view word = m.substr(i, j - i);
        if (word == "HL") {
            s.append("I%");
        } else if (word == "H") {
            s.append("I%h");
        } else if (word == "L") {
            s.append("I%l");
        } else {
            s.append(word);
        }
        i = j;
    }
    return to_template(s);
}

// DD/FD CB d xx: the memory operand takes the signed displacement.
constexpr Template derive_index_bit(string_view b) {
    if (const auto indexed = with_memory_operand(b, "(I%@h)")) return *indexed;
    return to_template(b);
}

constexpr Table build_index(const Table& main) {
    Table t{};
    for (std::size_t i = 0; i < 256; ++i) t[i] = derive_index(main[i].view());
    return t;
}

constexpr Table build_index_bit(const Table& bit) {
    Table t{};
    for (std::size_t i = 0; i < 256; ++i) t[i] = derive_index_bit(bit[i].view());
    return t;
}

constexpr Table main_table = build_main();
constexpr Table bit_table = build_bit();
constexpr Table extended_table = build_extended();
constexpr Table index_table = build_index(main_table);
constexpr Table index_bit_table = build_index_bit(bit_table);

// Longest text a template can expand to, so the text buffer size is checked
// once here rather than at every call.
constexpr std::size_t expanded_length(string_view t) {
    std::size_t n = 0;
    for (char c : t) {
        switch (c) {
        case '#': n += 4; break; // four digits
        case '*': n += 2; break; // two digits
        case '@': n += 3; break; // sign and two digits
        case '^': n += 2; break; // two digits
        default: n += 1; break;  // '%' becomes one letter
        }
    }
    return n;
}

constexpr std::size_t longest_expansion(const Table& t) {
    std::size_t m = 0;
    for (const Template& e : t) {
        std::size_t n = expanded_length(e.view());
        if (n > m) m = n;
    }
    return m;
}

constexpr bool table_complete(const Table& t) {
    for (const Template& e : t) {
        if (e.view().empty()) return false;
    }
    return true;
}

static_assert(table_complete(main_table) && table_complete(bit_table) &&
              table_complete(extended_table) && table_complete(index_table) &&
              table_complete(index_bit_table));
static_assert(longest_expansion(main_table) < disasm_text_size);
static_assert(longest_expansion(bit_table) < disasm_text_size);
static_assert(longest_expansion(extended_table) < disasm_text_size);
static_assert(longest_expansion(index_table) < disasm_text_size);
static_assert(longest_expansion(index_bit_table) < disasm_text_size);

// The working text while placeholders are expanded.
struct Expansion {
    FixedText<disasm_text_size> text;

    // Replaces the character at pos by s.
    void replace(std::size_t pos, string_view s) {
        FixedText<disasm_text_size> out;
        out.append(text.view().substr(0, pos));
        out.append(s);
        out.append(text.view().substr(pos + 1));
        text = out;
    }
    std::size_t find(char c) const { return text.view().find(c); }
};

void hex2(char out[2], uint8_t v) {
    out[0] = upper_hex(v >> 4);
    out[1] = upper_hex(v);
}

} // namespace

int z80_disassemble(char* text, const uint8_t* bytes) {
    const Template* t = nullptr;
    std::size_t cursor = 1;
    char letter = 0;
    bool index_bit = false;
    switch (bytes[0]) {
    case 0xCB:
        t = &bit_table[bytes[1]];
        cursor = 2;
        break;
    case 0xED:
        t = &extended_table[bytes[1]];
        cursor = 2;
        break;
    case 0xDD:
    case 0xFD:
        letter = bytes[0] == 0xDD ? 'X' : 'Y';
        if (bytes[1] == 0xCB) {
            t = &index_bit_table[bytes[3]];
            cursor = 4;
            index_bit = true;
        } else {
            t = &index_table[bytes[1]];
            // A second index prefix overrides the first, which the processor
            // drops: the first is listed alone so that the next line shows
            // the second with the instruction it really modifies.
            const bool overridden = bytes[1] == 0xDD || bytes[1] == 0xFD;
            cursor = overridden ? 1 : 2;
        }
        break;
    default:
        t = &main_table[bytes[0]];
        cursor = 1;
        break;
    }

    Expansion e;
    e.text.append(t->view());
    char digits[3] = {};

    if (std::size_t pos = e.find('^'); pos != string_view::npos) {
        hex2(digits, bytes[cursor++]);
        e.replace(pos, string_view(digits, 2));
    }
    if (letter != 0) {
        for (std::size_t pos = e.find('%'); pos != string_view::npos; pos = e.find('%')) {
            e.replace(pos, string_view(&letter, 1));
        }
    }
    if (std::size_t pos = e.find('*'); pos != string_view::npos) {
        hex2(digits, bytes[cursor++]);
        e.replace(pos, string_view(digits, 2));
    } else if (pos = e.find('@'); pos != string_view::npos) {
        const uint8_t raw = index_bit ? bytes[2] : bytes[cursor++];
        const int value = static_cast<int8_t>(raw);
        char signed_digits[3] = {value < 0 ? '-' : '+', 0, 0};
        hex2(signed_digits + 1, static_cast<uint8_t>(value < 0 ? -value : value));
        e.replace(pos, string_view(signed_digits, 3));
    } else if (pos = e.find('#'); pos != string_view::npos) {
        char word[4];
        hex2(word, bytes[cursor + 1]);
        hex2(word + 2, bytes[cursor]);
        cursor += 2;
        e.replace(pos, string_view(word, 4));
    }

    const string_view out = e.text.view();
    out.copy(text, out.size());
    text[out.size()] = '\0';
    return static_cast<int>(cursor);
}

int format_disassembly_bytes(char* line, uint16_t address, const uint8_t* bytes) {
    char text[disasm_text_size];
    const int length = z80_disassemble(text, bytes);
    char* p = line;
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = lower_hex(address >> shift);
    *p++ = ' ';
    *p++ = ' ';
    for (int i = 0; i < 4; ++i) {
        if (i < length) {
            *p++ = lower_hex(bytes[i] >> 4);
            *p++ = lower_hex(bytes[i]);
        } else {
            *p++ = ' ';
            *p++ = ' ';
        }
    }
    *p++ = ' ';
    *p++ = '\t';
    for (const char* s = text; *s != '\0'; ++s) *p++ = *s;
    *p = '\0';
    return length;
}
