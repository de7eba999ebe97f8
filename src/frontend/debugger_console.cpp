/*
 * Turns one typed command line into a debugger action and a text answer. execute() splits the line
 * into words, picks the command by its lower-cased first word and reads the arguments through a
 * Reader, which keeps the first fault. Commands that change breakpoints, registers or memory check
 * that fault before they act, so a mistyped line answers "error: ..." and leaves them alone. Runs
 * go through DebugEngine and end in a hit or limit line, if there is one, plus the instruction at
 * PC. The engine holds the machine, symbols, breakpoints and history that the commands share.
 */
#include "frontend/debugger_console.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <tuple>
#include <vector>

#include "frontend/debugger.h"
#include "io/input_file.h"
#include "tools/typed_text.h"
#include "video/screen_text.h"

namespace {

// Upper bound in bytes handed to read_input_file for a symbol file: 16 << 20 is 16777216, or 16
// MiB.
constexpr std::uintmax_t symbol_file_limit = 16u << 20;
constexpr int default_listing_lines = 10;
// In bytes: 40h is 64, so a plain "mem ADDR" prints four lines of 16.
constexpr int default_dump_length = 0x40;
constexpr int default_history_lines = 10;

// digits is a minimum width, padded with zeros; a wider value is not cut, so hex(0x4018, 2) still
// gives "4018". Twelve characters hold the eight digits of a 32-bit value and the terminator.
std::string hex(unsigned v, int digits) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%0*x", digits, v);
    return buf;
}

// Splits on white space, so no word is ever empty and a blank line gives an empty list; execute()
// relies on this when it looks at w[0][0].
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
    // non-ASCII byte can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text after the first n words of line.
std::string rest_after(std::string_view line, std::size_t n) {
    // Each round skips blanks and then one word, and a last skip removes the blanks before the
    // remainder. Inner spacing and trailing blanks stay as typed: "sym my file.map" with n = 1
    // gives "my file.map". With too few words p stops at the end and the result is empty.
    std::size_t p = 0;
    for (std::size_t k = 0; k < n; ++k) {
        while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
        while (p < line.size() && !std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    }
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    return std::string(line.substr(p));
}

std::string error(const std::string& message) { return "error: " + message + "\n"; }

// What a command line is read with: the first fault is kept, and every
// reading after it gives a default, so that a command looks once, before it
// changes anything.
struct Reader {
    // Needed by address(), range() and tail(), which resolve names against the engine's symbols
    // and the current state of its machine.
    DebugEngine& engine;
    std::string fault;
    bool ok() const { return fault.empty(); }
    void fail(const std::string& why) {
        if (fault.empty()) fault = why;
    }

    // A count: decimal, as people count.
    long count(const std::string& word) {
        long v = 0;
        // Nine digits at most keep the result at or below 999999999, which fits even a 32-bit
        // long, so the loop below cannot overflow. A sign is refused as a non-digit.
        if (word.empty() || word.size() > 9) {
            fail("'" + word + "' is not a count");
            return 0;
        }
        for (char c : word) {
            if (c < '0' || c > '9') {
                fail("'" + word + "' is not a count");
                return 0;
            }
            v = v * 10 + (c - '0');
        }
        return v;
    }

    // Reads any number that is not a count: addresses, but also byte values, register values and
    // lengths. On failure it records the reason and returns 0, so a caller must look at ok()
    // before it uses the result.
    uint16_t address(const std::string& text) {
        std::string why;
        const std::optional<uint16_t> a =
            parse_address(text, engine.symbols, engine.machine(), why);
        if (!a) fail("address '" + text + "': " + why);
        return a.value_or(0);
    }

    // ADDR or ADDR-END (read as a range only when both sides are addresses).
    std::pair<uint16_t, uint16_t> range(const std::string& text) {
        // The search starts at the second character, so a leading minus is not taken as the
        // separator. Only the first dash found is tried: "4000-40ff" gives 4000h and 40ffh.
        const std::size_t dash = text.find('-', 1);
        if (dash != std::string::npos) {
            // The reasons from the two halves stay in this local string and are not recorded as a
            // fault, because the whole text gets another chance below as a single expression
            // containing a minus. If that fails too, the message quotes the whole text.
            std::string why;
            const auto a =
                parse_address(text.substr(0, dash), engine.symbols, engine.machine(), why);
            const auto b =
                parse_address(text.substr(dash + 1), engine.symbols, engine.machine(), why);
            if (a && b) return {*a, *b};
        }
        const uint16_t a = address(text);
        // A single address is a range of one, first equal to last, which describe() prints without
        // the dash.
        return {a, a};
    }

    // The words after the range: "if COND" (the rest of the line), "hits N",
    // and "= VALUE" for watchpoints.
    void tail(std::string_view line, std::size_t from, const std::vector<std::string>& words,
              Breakpoint& b, bool value_allowed) {
        // from is the index of the first word after the fixed arguments. Clauses may come in any
        // order except that "if" ends the reading; a repeated clause overwrites the earlier one,
        // so "hits 2 hits 5" leaves 5.
        std::size_t k = from;
        while (k < words.size() && ok()) {
            const std::string w = lower(words[k]);
            if (w == "if") {
                std::string why;
                // k words precede "if", so k + 1 skips them and "if" itself. In "break 4000 if A =
                // 3", k is 2 and the condition is "A = 3". It is taken from the raw line, which
                // keeps the user's case and spacing, and anything after it belongs to the
                // condition.
                const std::string cond = rest_after(line, k + 1);
                b.condition = Expression::parse(cond, engine.symbols, why);
                if (!b.condition) fail("condition '" + cond + "': " + why);
                return;
            }
            if (w == "hits" && k + 1 < words.size()) {
                // "hits 0" becomes 1, a stop at the first hit. A word that is not a count also
                // yields 1 here, but the recorded fault ends the loop and the breakpoint is never
                // added.
                b.stop_at_hit = std::max(1L, count(words[k + 1]));
                k += 2;
            } else if (value_allowed && (w == "=" || w == "value") && k + 1 < words.size()) {
                // Read like an address, so the value is hexadecimal and may be a symbol or an
                // expression; the range check has to come before the cast, which would silently
                // keep only the low byte.
                const uint16_t v = address(words[k + 1]);
                if (v > 0xFF) fail("'" + words[k + 1] + "' is not a byte");
                b.value = static_cast<uint8_t>(v);
                k += 2;
            } else {
                // Also reached when "hits" or "=" is the last word, since both need a word after
                // them.
                fail("unexpected '" + words[k] + "'");
            }
        }
    }
};

// Writes the breakpoint in nearly the syntax it was typed in, leaving out what has no effect: an
// end equal to the start, a hit count of 1, an absent value or condition. Ports take two digits,
// memory addresses four, and the two interrupt kinds have no address to show.
std::string describe(const Breakpoint& b) {
    std::string s = "breakpoint " + std::to_string(b.id) + ": " + break_kind_name(b.kind);
    if (b.kind != BreakKind::frame_interrupt && b.kind != BreakKind::nmi) {
        const int digits = (b.kind == BreakKind::port_in || b.kind == BreakKind::port_out) ? 2 : 4;
        s += " " + hex(b.first, digits);
        if (b.last != b.first) s += "-" + hex(b.last, digits);
    }
    if (b.value) s += " = " + hex(*b.value, 2);
    if (b.stop_at_hit > 1) s += " hits " + std::to_string(b.stop_at_hit);
    if (b.condition) s += " if " + b.condition->text();
    if (!b.enabled) s += " (disabled)";
    return s;
}

// An execution hit names just its address. The others add "by" and the PC recorded in the hit, and
// port and memory hits also give the byte transferred; the default branch serves the memory kinds.
std::string hit_line(const DebugHit& h) {
    std::string s = "hit " + std::to_string(h.id) + ": " + break_kind_name(h.kind);
    switch (h.kind) {
    case BreakKind::execution: return s + " " + hex(h.address, 4) + "\n";
    case BreakKind::port_in:
    case BreakKind::port_out:
        return s + " " + hex(h.address, 2) + " value " + hex(h.value, 2) + " by " + hex(h.pc, 4) +
               "\n";
    case BreakKind::frame_interrupt:
    case BreakKind::nmi: return s + " " + hex(h.address, 4) + " by " + hex(h.pc, 4) + "\n";
    default:
        return s + " " + hex(h.address, 4) + " value " + hex(h.value, 2) + " by " + hex(h.pc, 4) +
               "\n";
    }
}

// Maps a name typed after "set" to the DebugRegister that stores it. A half such as A or C has no
// DebugRegister of its own, so its entry names the pair and which byte of it to replace.
struct NamedRegister {
    const char* name;
    int bits; // 16 or 8 (8: the high byte of word, or the low one when low)
    DebugRegister word;
    bool low;
};
// Names are in upper case because "set" converts the typed name before comparing. Only entries
// with bits equal to 8 are merged into a pair; for the others the value goes to set_register
// whole. AF', BC' and HL' can also be typed as A'F', B'C' and H'L'.
constexpr std::array<NamedRegister, 26> settable = {{
    {"PC", 16, DebugRegister::pc, false},       {"SP", 16, DebugRegister::sp, false},
    {"IX", 16, DebugRegister::ix, false},       {"IY", 16, DebugRegister::iy, false},
    {"AF", 16, DebugRegister::af, false},       {"BC", 16, DebugRegister::bc, false},
    {"DE", 16, DebugRegister::de, false},       {"HL", 16, DebugRegister::hl, false},
    {"AF'", 16, DebugRegister::af_alt, false},  {"BC'", 16, DebugRegister::bc_alt, false},
    {"DE'", 16, DebugRegister::de_alt, false},  {"HL'", 16, DebugRegister::hl_alt, false},
    {"I", 0, DebugRegister::i, false},          {"R", 0, DebugRegister::r, false},
    {"IFF", 0, DebugRegister::iff, false},      {"A", 8, DebugRegister::af, false},
    {"F", 8, DebugRegister::af, true},          {"B", 8, DebugRegister::bc, false},
    {"C", 8, DebugRegister::bc, true},          {"D", 8, DebugRegister::de, false},
    {"E", 8, DebugRegister::de, true},          {"H", 8, DebugRegister::hl, false},
    {"L", 8, DebugRegister::hl, true},          {"A'F'", 16, DebugRegister::af_alt, false},
    {"B'C'", 16, DebugRegister::bc_alt, false}, {"H'L'", 16, DebugRegister::hl_alt, false},
}};

} // namespace

std::string console_listing_line(const Machine& mc, const SymbolTable& symbols, uint16_t address,
                                 int* length) {
    const ListingLine line = disassembly_line(mc, address);
    // length may be null for callers that want just the text; "dis" passes it to find the next
    // instruction.
    if (length) *length = line.length;
    // "aaaa  bbbbbbbb \tTEXT": the tab becomes a space.
    std::string text = line.text;
    const std::size_t tab = text.find('\t');
    if (tab != std::string::npos) text.replace(tab, 1, " ");
    if (const std::string* name = symbols.name_at(address)) text += "  ; " + *name;
    return text;
}

DebugConsole::DebugConsole(DebugEngine& engine, Typist type)
    : engine_(engine), type_(std::move(type)) {}

std::string DebugConsole::at_line() const {
    return "at " +
           console_listing_line(engine_.machine(), engine_.symbols, engine_.machine().cpu.pc) +
           "\n";
}

std::string DebugConsole::registers() const {
    const Z80State& s = engine_.machine().cpu;
    const uint8_t f = static_cast<uint8_t>(s.af);
    std::string flags;
    static constexpr char names[] = "SZ5H3VNC";
    // Walks from bit 7 down, so names[7 - bit] pairs S with bit 7 and C with bit 0, and a clear
    // flag prints "-". F = 41h gives "-Z-----C".
    for (int bit = 7; bit >= 0; --bit) flags += (f >> bit) & 1 ? names[7 - bit] : '-';
    // Mode 2 is tested first, so it wins if both bits are set; with neither set the mode is 0.
    const int im = (s.iff & IFF_IM2) ? 2 : (s.iff & IFF_IM1) ? 1 : 0;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "PC=%04x SP=%04x AF=%04x BC=%04x DE=%04x HL=%04x IX=%04x IY=%04x\n"
                  "AF'=%04x BC'=%04x DE'=%04x HL'=%04x I=%02x R=%02x IFF=%02x IM=%d flags=%s "
                  "halted=%s\n",
                  s.pc, s.sp, s.af, s.bc, s.de, s.hl, s.ix, s.iy, s.af_alt, s.bc_alt, s.de_alt,
                  s.hl_alt, s.i, s.r, s.iff, im, flags.c_str(),
                  (s.iff & IFF_HALTED) ? "yes" : "no");
    return buf;
}

// Repeats the goal count times, ending early on a breakpoint or on the instruction limit; other
// causes let the next round begin. "step 5" with a hit in the third round leaves the last two
// undone. A count of 0 runs nothing and just reports PC.
std::string DebugConsole::run(RunGoal goal, long count, uint16_t address) {
    std::string out;
    for (long k = 0; k < count; ++k) {
        // The limit applies to each round anew, not to the whole count. It guarantees that a
        // command such as "continue" returns to the prompt even when no breakpoint is reached.
        const DebugStop stop = engine_.run(goal, console_run_limit, address);
        if (stop.cause == StopCause::breakpoint) {
            // Relies on the engine filling in hit whenever the cause is a breakpoint.
            out += hit_line(*stop.hit);
            break;
        }
        if (stop.cause == StopCause::limit) {
            out += "limit: " + std::to_string(console_run_limit) + " instructions ran\n";
            break;
        }
    }
    return out + at_line();
}

std::string DebugConsole::add(Breakpoint b, const std::string& fault) {
    // The parsing commands hand over their fault here rather than test it themselves, so a
    // half-read breakpoint never reaches the engine.
    if (!fault.empty()) return error(fault);
    const int id = engine_.add_breakpoint(std::move(b));
    // Looked up again by id because b has been moved from, and the id in the answer is the one the
    // engine gave.
    return describe(*engine_.breakpoint(id)) + "\n";
}

std::string DebugConsole::execute(std::string_view line) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty() || w[0][0] == '#') return {};
    const std::string cmd = lower(w[0]);
    Machine& mc = engine_.machine();
    // Made anew for each line, so a fault does not carry over to the next command.
    Reader in{engine_, {}};
    // n counts the command word too: 2 means one argument. Once it returns true, w[1] up to w[n -
    // 1] can be indexed without a further check.
    const auto usage = [&](std::size_t n, const char* text) {
        if (w.size() < n) in.fail(std::string("usage: ") + text);
        return in.ok();
    };
    const auto failed = [&] { return error(in.fault); };

    if (cmd == "help") return help_text();
    if (cmd == "quit" || cmd == "exit") {
        quit_ = true;
        return {};
    }
    if (cmd == "break" || cmd == "b") {
        if (!usage(2, "break ADDR[-END] [hits N] [if COND]")) return failed();
        Breakpoint b;
        // The kind is not set here, so it keeps the default of Breakpoint.
        std::tie(b.first, b.last) = in.range(w[1]);
        in.tail(line, 2, w, b, false);
        return add(std::move(b), in.fault);
    }
    if (cmd == "watch" || cmd == "port" || cmd == "catch") {
        // The second word names the kind; catch takes no range.
        struct KindWord {
            const char* command;
            const char* word;
            BreakKind kind;
        };
        static constexpr std::array<KindWord, 7> kinds = {{
            {"watch", "r", BreakKind::memory_read},
            {"watch", "w", BreakKind::memory_write},
            {"watch", "rw", BreakKind::memory_access},
            {"port", "in", BreakKind::port_in},
            {"port", "out", BreakKind::port_out},
            {"catch", "irq", BreakKind::frame_interrupt},
            {"catch", "nmi", BreakKind::nmi},
        }};
        const bool ranged = cmd != "catch";
        // Serves both as the message for too few words and, below, for a second word that names no
        // kind of this command.
        const char* form = cmd == "watch"  ? "watch r|w|rw ADDR[-END] [= VALUE] [hits N] [if COND]"
                           : cmd == "port" ? "port in|out P[-Q] [hits N] [if COND]"
                                           : "catch irq|nmi [hits N] [if COND]";
        if (!usage(ranged ? 3 : 2, form)) return failed();
        Breakpoint b;
        bool named = false;
        for (const KindWord& k : kinds) {
            if (cmd == k.command && lower(w[1]) == k.word) {
                b.kind = k.kind;
                named = true;
            }
        }
        // Reading goes on after this fault; that is harmless, since a later fault does not replace
        // the first and add() refuses the breakpoint.
        if (!named) in.fail(std::string("usage: ") + form);
        if (ranged) std::tie(b.first, b.last) = in.range(w[2]);
        // range() accepts 16-bit addresses, so both ends need this check: "port in 80-1ff" is
        // refused.
        if (cmd == "port" && (b.first > 0xFF || b.last > 0xFF)) in.fail("a port is 00 to ff");
        // Only "watch" takes "= VALUE"; after "port" or "catch" the sign is reported as
        // unexpected.
        in.tail(line, ranged ? 3 : 2, w, b, cmd == "watch");
        return add(std::move(b), in.fault);
    }
    if (cmd == "list") {
        std::string out;
        for (const Breakpoint& b : engine_.breakpoints())
            out += describe(b) + ", hits " + std::to_string(b.hits) + "\n";
        return out.empty() ? "no breakpoints\n" : out;
    }
    if (cmd == "delete" || cmd == "enable" || cmd == "disable") {
        if (!usage(2, "delete|enable|disable N")) return failed();
        const int id = static_cast<int>(in.count(w[1]));
        Breakpoint* b = engine_.breakpoint(id);
        if (!b) return error("no breakpoint " + w[1]);
        if (cmd == "delete") {
            engine_.remove_breakpoint(id);
            // The answer uses id, since b pointed at the entry just removed.
            return "deleted " + std::to_string(id) + "\n";
        }
        b->enabled = cmd == "enable";
        // The flag was changed directly through the pointer, so the engine has to be told; adding
        // and removing go through its own methods.
        engine_.breakpoints_changed();
        return describe(*b) + "\n";
    }
    if (cmd == "step" || cmd == "s") {
        const long n = w.size() > 1 ? in.count(w[1]) : 1;
        return in.ok() ? run(RunGoal::step_into, n) : failed();
    }
    if (cmd == "next" || cmd == "n") return run(RunGoal::step_over, 1);
    if (cmd == "finish") return run(RunGoal::step_out, 1);
    if (cmd == "until") {
        if (!usage(2, "until ADDR")) return failed();
        const uint16_t a = in.address(w[1]);
        return in.ok() ? run(RunGoal::run_to, 1, a) : failed();
    }
    if (cmd == "continue" || cmd == "c") return run(RunGoal::run, 1);
    if (cmd == "nmi") {
        engine_.raise_nmi();
        return at_line();
    }
    if (cmd == "regs") return registers();
    if (cmd == "set") {
        if (!usage(3, "set REG VALUE")) return failed();
        std::string name = w[1];
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const uint16_t value = in.address(w[2]);
        if (!in.ok()) return failed();
        for (const NamedRegister& r : settable) {
            if (name != r.name) continue;
            const uint16_t old_pc = mc.cpu.pc;
            uint16_t v = value;
            if (r.bits == 8) {
                // Reads the current pair through its four-digit text, then replaces one byte. With
                // AF = 1234h, "set A 56" keeps 34h and gives 5634h, while "set F 56" gives 1256h.
                // Only the low byte of the typed value is used.
                const uint16_t word = read_hex_field(register_text(mc.cpu, r.word), 4);
                v = r.low ? static_cast<uint16_t>((word & 0xFF00) | (value & 0xFF))
                          : static_cast<uint16_t>((word & 0x00FF) | ((value & 0xFF) << 8));
            }
            set_register(mc.cpu, r.word, v);
            // Compared by value, so setting PC to where it already is leaves a halt in place, as
            // does setting another register.
            if (mc.cpu.pc != old_pc) end_halt_for_new_pc(mc.cpu);
            return registers();
        }
        return error("no register '" + w[1] + "'");
    }
    if (cmd == "mem" || cmd == "x") {
        if (!usage(2, "mem ADDR [LEN]")) return failed();
        const uint16_t a = in.address(w[1]);
        // The length is hexadecimal, unlike the line counts of "dis" and "history": "mem 4000 20"
        // shows 32 bytes. It is rounded up to whole lines of 16.
        const long len = w.size() > 2 ? in.address(w[2]) : default_dump_length;
        if (!in.ok()) return failed();
        std::string out;
        // a + k is computed as a long and does not wrap, so no line starts beyond FFFFh. Within a
        // line the addresses do wrap: a dump at FFF8h shows FFF8h-FFFFh and then 0000h-0007h.
        for (long k = 0; k < len && a + k <= 0xFFFF; k += 16) {
            std::array<uint8_t, 16> bytes{};
            for (int j = 0; j < 16; ++j)
                bytes[static_cast<std::size_t>(j)] = mc.mem_read(static_cast<uint16_t>(a + k + j));
            out += dump_line(static_cast<uint16_t>(a + k), bytes) + "\n";
        }
        return out;
    }
    if (cmd == "poke") {
        if (!usage(3, "poke ADDR BYTES...")) return failed();
        const uint16_t a = in.address(w[1]);
        // The bytes are gathered and checked before the first write, so one bad word leaves memory
        // untouched. The writes then use patch_byte, which reaches the ROM area too, and wrap
        // after FFFFh.
        std::vector<uint8_t> bytes;
        for (std::size_t k = 2; k < w.size(); ++k) {
            const uint16_t v = in.address(w[k]);
            if (v > 0xFF) in.fail("'" + w[k] + "' is not a byte");
            bytes.push_back(static_cast<uint8_t>(v));
        }
        if (!in.ok()) return failed();
        for (std::size_t k = 0; k < bytes.size(); ++k)
            patch_byte(mc, static_cast<uint16_t>(a + k), bytes[k]);
        return "poked " + std::to_string(bytes.size()) + " at " + hex(a, 4) + "\n";
    }
    if (cmd == "dis" || cmd == "d") {
        uint16_t a = w.size() > 1 ? in.address(w[1]) : mc.cpu.pc;
        const long n = w.size() > 2 ? in.count(w[2]) : default_listing_lines;
        if (!in.ok()) return failed();
        std::string out;
        for (long k = 0; k < n; ++k) {
            int length = 1;
            out += console_listing_line(mc, engine_.symbols, a, &length) + "\n";
            // Advances by the length just decoded, so the start must fall on an instruction for
            // the listing to line up; the address wraps past FFFFh.
            a = static_cast<uint16_t>(a + length);
        }
        return out;
    }
    if (cmd == "sym") {
        if (!usage(2, "sym FILE")) return failed();
        // The rest of the line, not w[1], so a file name may contain spaces without quotes.
        const std::string file = rest_after(line, 1);
        std::vector<uint8_t> bytes;
        const InputStatus st = read_input_file(file, symbol_file_limit, bytes);
        if (st != InputStatus::ok) return error(file + " " + input_status_text(st));
        const SymbolFileResult r = read_symbols(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            engine_.symbols);
        if (!r.error.empty()) return error(file + ": " + r.error);
        return "symbols: " + std::to_string(r.symbols) + " from " + file + "\n";
    }
    if (cmd == "history") {
        const long n = w.size() > 1 ? in.count(w[1]) : default_history_lines;
        if (!in.ok()) return failed();
        const long have = static_cast<long>(engine_.history_size());
        std::string out;
        // Runs from the largest offset down to 1, so the entry labelled -1 is printed last and
        // comes from history_at(0). If 3 entries exist and 10 are asked for, the labels are -3, -2
        // and -1.
        for (long k = std::min(n, have); k >= 1; --k) {
            const Z80State& s = engine_.history_at(static_cast<std::size_t>(k - 1)).cpu;
            char buf[96];
            std::snprintf(buf, sizeof buf, "-%ld  %04x  AF=%04x BC=%04x DE=%04x HL=%04x SP=%04x\n",
                          k, s.pc, s.af, s.bc, s.de, s.hl, s.sp);
            out += buf;
        }
        return out.empty() ? "no history\n" : out;
    }
    if (cmd == "back") {
        const long n = w.size() > 1 ? in.count(w[1]) : 1;
        if (!in.ok()) return failed();
        // Capped before the narrowing to int. The answer gives the number of steps the engine
        // reports as undone, which can be less than the number asked for.
        const int undone = engine_.step_back(static_cast<int>(std::min<long>(n, history_capacity)));
        return "back " + std::to_string(undone) + "\n" + at_line();
    }
    if (cmd == "screen") return ef_screen_text(mc.ef);
    if (cmd == "type") {
        if (!usage(2, "type TEXT")) return failed();
        const std::string text = unescape_line_ends(rest_after(line, 1));
        // An empty callback and one that returns false give the same error.
        if (!type_ || !type_(text)) return error("the machine stopped taking the text");
        engine_.clear_history(); // the typing ran the machine without it
        return "typed\n" + at_line();
    }
    return error("unknown command '" + w[0] + "' (help lists them)");
}

std::string DebugConsole::help_text() {
    // The rule in the first line follows from Reader: ADDR, VALUE, LEN and BYTES are read by
    // address(), the counts N by count(). The text is written by hand beside the usage strings in
    // execute(), so a changed command needs both updated.
    return "commands (numbers are hexadecimal, counts decimal; ADDR may be a symbol or an "
           "expression):\n"
           "  break ADDR[-END] [hits N] [if COND]   stop before running ADDR\n"
           "  watch r|w|rw ADDR[-END] [= V] [hits N] [if COND]   stop after a read/write\n"
           "  port in|out P[-Q] [hits N] [if COND]  stop after an IN or OUT\n"
           "  catch irq|nmi [hits N] [if COND]      stop when the interrupt is taken\n"
           "  list | delete N | enable N | disable N\n"
           "  step [N] | next | finish | until ADDR | continue\n"
           "  nmi                                   raise the NMI (DELTA)\n"
           "  regs | set REG VALUE\n"
           "  mem ADDR [LEN] | poke ADDR BYTES... | dis [ADDR] [N]\n"
           "  sym FILE                              pasmo, z80asm, sdcc .map/.noi, NAME = ADDR\n"
           "  history [N] | back [N]                the last 10000 instructions\n"
           "  screen | type TEXT (\\n is RETURN) | help | quit\n"
           "answers: \"breakpoint N: ...\", \"hit N: KIND WHERE [value V] [by PC]\", "
           "\"at PC BYTES TEXT\", \"error: ...\"\n";
}
