/*
 * Turns a typed expression into a short program and works it out against the machine's registers
 * and memory. ExpressionParser is a recursive descent parser that holds one token at a time and
 * appends nodes in postfix order, operands before their operator, to the Expression it is given.
 * Expression::evaluate walks those nodes with a small fixed stack, as often as wanted; symbols are
 * looked up only while parsing, so later changes to them have no effect. The parser refuses code
 * that would need more stack than evaluate has, which is why both use evaluation_depth.
 */
#include "frontend/debugger_expr.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "machine/machine.h"

namespace {

// A node keeps its register as an int32_t value, hence the underlying type; evaluate casts it
// back.
enum class Reg : int32_t {
    a,
    f,
    b,
    c,
    d,
    e,
    h,
    l,
    i,
    r,
    af,
    bc,
    de,
    hl,
    ix,
    iy,
    sp,
    pc,
    af_alt,
    bc_alt,
    de_alt,
    hl_alt,
    ixh,
    ixl,
    iyh,
    iyl,
    fs,
    fz,
    fh,
    fpv,
    fn,
    fc,
};

struct RegName {
    const char* name;
    Reg reg;
};
// The names must be upper case, because find_reg raises only the letters of the word it is given.
constexpr std::array<RegName, 32> reg_names = {{
    {"A", Reg::a},        {"F", Reg::f},        {"B", Reg::b},        {"C", Reg::c},
    {"D", Reg::d},        {"E", Reg::e},        {"H", Reg::h},        {"L", Reg::l},
    {"I", Reg::i},        {"R", Reg::r},        {"AF", Reg::af},      {"BC", Reg::bc},
    {"DE", Reg::de},      {"HL", Reg::hl},      {"IX", Reg::ix},      {"IY", Reg::iy},
    {"SP", Reg::sp},      {"PC", Reg::pc},      {"AF'", Reg::af_alt}, {"BC'", Reg::bc_alt},
    {"DE'", Reg::de_alt}, {"HL'", Reg::hl_alt}, {"IXH", Reg::ixh},    {"IXL", Reg::ixl},
    {"IYH", Reg::iyh},    {"IYL", Reg::iyl},    {"FS", Reg::fs},      {"FZ", Reg::fz},
    {"FH", Reg::fh},      {"FPV", Reg::fpv},    {"FN", Reg::fn},      {"FC", Reg::fc},
}};

std::optional<Reg> find_reg(std::string_view word) {
    for (const RegName& r : reg_names) {
        const std::string_view n = r.name;
        if (n.size() != word.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(word[k])) == n[k];
        if (same) return r.reg;
    }
    return std::nullopt;
}

// AF is left out, as the Z80 has no (AF) operand; "(AF)" is therefore a plain group with the value
// of AF.
bool is_pair(Reg r) {
    return r == Reg::hl || r == Reg::bc || r == Reg::de || r == Reg::sp || r == Reg::ix ||
           r == Reg::iy || r == Reg::pc;
}

int32_t reg_value(const Z80State& s, Reg r) {
    // The cast keeps the low byte of AF, the flags: AF = 3C41 gives F = 41, with Z and C set.
    const uint8_t f = static_cast<uint8_t>(s.af);
    switch (r) {
    case Reg::a: return s.af >> 8;
    case Reg::f: return f;
    case Reg::b: return s.bc >> 8;
    case Reg::c: return s.bc & 0xFF;
    case Reg::d: return s.de >> 8;
    case Reg::e: return s.de & 0xFF;
    case Reg::h: return s.hl >> 8;
    case Reg::l: return s.hl & 0xFF;
    case Reg::i: return s.i;
    case Reg::r: return s.r;
    case Reg::af: return s.af;
    case Reg::bc: return s.bc;
    case Reg::de: return s.de;
    case Reg::hl: return s.hl;
    case Reg::ix: return s.ix;
    case Reg::iy: return s.iy;
    case Reg::sp: return s.sp;
    case Reg::pc: return s.pc;
    case Reg::af_alt: return s.af_alt;
    case Reg::bc_alt: return s.bc_alt;
    case Reg::de_alt: return s.de_alt;
    case Reg::hl_alt: return s.hl_alt;
    case Reg::ixh: return s.ix >> 8;
    case Reg::ixl: return s.ix & 0xFF;
    case Reg::iyh: return s.iy >> 8;
    case Reg::iyl: return s.iy & 0xFF;
    case Reg::fs: return (f & FLAG_S) ? 1 : 0;
    case Reg::fz: return (f & FLAG_Z) ? 1 : 0;
    case Reg::fh: return (f & FLAG_H) ? 1 : 0;
    case Reg::fpv: return (f & FLAG_PV) ? 1 : 0;
    case Reg::fn: return (f & FLAG_N) ? 1 : 0;
    case Reg::fc: return (f & FLAG_C) ? 1 : 0;
    }
    return 0;
}

bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
           c == '?' || c == '@';
}

// The deepest stack an expression's evaluation uses; a deeper one is refused
// when it is parsed.
constexpr std::size_t evaluation_depth = 64;
// The most unary operators and brackets one inside the other (the parser
// recurses through each).
constexpr int max_nesting = 48;

} // namespace

class ExpressionParser {
  public:
    ExpressionParser(std::string_view text, const SymbolTable& symbols, Expression& out)
        : text_(text), symbols_(symbols), out_(out) {}

    // The order of the checks matters: text left over after a whole expression is an error ("A
    // B"), and stack_needed may count only code that parsed, as a failure can leave it unbalanced.
    bool run(std::string& error) {
        next();
        if (tok_.empty() && failed_.empty()) fail("an expression is needed");
        if (failed_.empty()) parse_binary(0);
        if (failed_.empty() && !tok_.empty()) fail("unexpected '" + tok_ + "'");
        if (failed_.empty() && stack_needed() > evaluation_depth)
            failed_ = "the expression is too deep to work out";
        error = failed_;
        return failed_.empty();
    }

  private:
    using Op = Expression::Op;

    void fail(const std::string& why) {
        // Only the first failure is kept. Callers further up the recursion may fail again on their
        // way out, and their messages would hide the cause.
        if (failed_.empty()) failed_ = why + " (at column " + std::to_string(tok_start_ + 1) + ")";
    }

    // The next token into tok_: a word, a number, an operator or a bracket.
    void next() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        tok_start_ = pos_;
        tok_.clear();
        // From here on an empty tok_ stands for the end of the text.
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        if (word_char(c) || c == '#') {
            std::size_t end = pos_ + 1;
            while (end < text_.size() && word_char(text_[end])) ++end;
            if (end < text_.size() && text_[end] == '\'') ++end; // AF'
            tok_ = std::string(text_.substr(pos_, end - pos_));
            pos_ = end;
            return;
        }
        // The longer operators are tried first; otherwise "<=" would come out as "<" and "=". A
        // character that fits nothing still becomes a token, which the parser then refuses.
        static constexpr std::array<const char*, 6> two = {"==", "!=", "<=", ">=", "&&", "||"};
        for (const char* t : two) {
            if (text_.substr(pos_, 2) == t) {
                tok_ = t;
                pos_ += 2;
                return;
            }
        }
        tok_ = std::string(1, c);
        ++pos_;
    }

    void emit(Op op, int32_t value = 0) { out_.code_.push_back({op, value}); }

    // Binary operators by level, loosest first.
    static int level_of(const std::string& t, Op& op) {
        struct Bin {
            const char* tok;
            Op op;
            int level;
        };
        // Unlike in C, the bit operators bind tighter than the comparisons: "A & 1 == 1" means (A
        // & 1) == 1 and tests the lowest bit of A.
        static constexpr std::array<Bin, 13> ops = {{
            {"||", Op::log_or, 1},
            {"&&", Op::log_and, 2},
            {"==", Op::eq, 3},
            {"!=", Op::ne, 3},
            {"<", Op::lt, 4},
            {"<=", Op::le, 4},
            {">", Op::gt, 4},
            {">=", Op::ge, 4},
            {"|", Op::bit_or, 5},
            {"^", Op::bit_xor, 6},
            {"&", Op::bit_and, 7},
            {"+", Op::add, 8},
            {"-", Op::sub, 8},
        }};
        for (const Bin& b : ops)
            if (t == b.tok) {
                op = b.op;
                return b.level;
            }
        // op is left unset here, so a caller may use it only when the level is not 0.
        return 0;
    }

    void parse_binary(int min_level) {
        parse_unary();
        for (;;) {
            if (!failed_.empty()) return;
            Op op;
            const int level = level_of(tok_, op);
            // An operator no tighter than the one to the left ends this operand, so equal levels
            // group from the left: "9-3-2" becomes 9 3 sub 2 sub, which is 4 and not 8.
            if (level == 0 || level <= min_level) return;
            next();
            parse_binary(level);
            emit(op);
        }
    }

    // The values the evaluation holds at once, at the most.
    std::size_t stack_needed() const {
        // Counts through the code as evaluate would: an operand adds a value, a unary operator
        // replaces one, a binary one turns two into one. "1+2+3" needs 2 at most, "1+(2+(3+4))"
        // needs 4.
        std::size_t n = 0, most = 0;
        for (const Expression::Node& node : out_.code_) {
            switch (node.op) {
            case Op::constant:
            case Op::reg: most = std::max(most, ++n); break;
            case Op::memory:
            case Op::neg:
            case Op::bit_not:
            case Op::log_not: break;
            default: --n; break;
            }
        }
        return most;
    }

    void parse_unary() {
        // Each unary operator and bracket passes through here, so this bounds the recursion. It
        // does not bound the evaluation's stack: inside one bracket up to eight left operands can
        // wait, one per level, hence the separate check in run. The early return leaves nesting_
        // raised, which no longer matters once failed_ is set.
        if (++nesting_ > max_nesting) {
            fail("the expression nests too deeply");
            return;
        }
        parse_unary_nested();
        --nesting_;
    }

    void parse_unary_nested() {
        if (tok_ == "!" || tok_ == "~" || tok_ == "-") {
            const Op op = tok_ == "!" ? Op::log_not : tok_ == "~" ? Op::bit_not : Op::neg;
            next();
            // Calling parse_unary again allows "!!A", and taking no binary operator here makes
            // "-A+1" mean (-A)+1.
            parse_unary();
            emit(op);
            return;
        }
        parse_primary();
    }

    void close(const char* bracket) {
        if (tok_ != bracket) {
            fail(std::string("'") + bracket + "' expected");
            return;
        }
        next();
    }

    // After '(' : a register pair followed by ')', '+' or '-' makes a byte of
    // memory, as the processor writes it; anything else is a group.
    bool memory_ahead() const {
        // pos_ stands just behind the bracket, and looking ahead does not move it. "(HL)" and
        // "(IX+5)" read memory, while "(A)" and "(HL==5)" are groups.
        std::size_t p = pos_;
        while (p < text_.size() && std::isspace(static_cast<unsigned char>(text_[p]))) ++p;
        std::size_t end = p;
        while (end < text_.size() && word_char(text_[end])) ++end;
        const std::optional<Reg> r = find_reg(text_.substr(p, end - p));
        if (!r || !is_pair(*r)) return false;
        while (end < text_.size() && std::isspace(static_cast<unsigned char>(text_[end]))) ++end;
        return end < text_.size() && (text_[end] == ')' || text_[end] == '+' || text_[end] == '-');
    }

    void parse_primary() {
        if (tok_.empty()) {
            fail("the expression ends too soon");
            return;
        }
        if (tok_ == "(") {
            // Must be asked before next(), which moves pos_ past the register pair.
            const bool memory = memory_ahead();
            next();
            parse_binary(0);
            close(")");
            if (memory) emit(Op::memory);
            return;
        }
        if (tok_ == "[") {
            next();
            parse_binary(0);
            close("]");
            emit(Op::memory);
            return;
        }
        // Registers come first, then symbols, then numbers. The word BC is thus a register in
        // either case of letters, and a symbol of that name cannot be reached.
        if (const std::optional<Reg> r = find_reg(tok_)) {
            emit(Op::reg, static_cast<int32_t>(*r));
        } else if (const std::optional<uint16_t> s = symbols_.find(tok_)) {
            emit(Op::constant, *s);
        } else if (const std::optional<uint32_t> n = parse_number(tok_)) {
            emit(Op::constant, static_cast<int32_t>(*n));
        } else {
            fail("'" + tok_ + "' is not a register, a symbol or a number");
            return;
        }
        next();
    }

    std::string_view text_;
    const SymbolTable& symbols_;
    Expression& out_;
    std::size_t pos_ = 0;
    std::size_t tok_start_ = 0;
    std::string tok_;
    std::string failed_;
    int nesting_ = 0;
};

std::optional<Expression> Expression::parse(std::string_view text, const SymbolTable& symbols,
                                            std::string& error) {
    // The parser appends straight to e, so after a failure the half-built expression is dropped
    // whole. On success error comes back empty.
    Expression e;
    e.text_ = std::string(text);
    ExpressionParser parser(text, symbols, e);
    if (!parser.run(error)) return std::nullopt;
    return e;
}

int32_t Expression::evaluate(const Machine& mc) const {
    constexpr std::size_t depth = evaluation_depth;
    std::array<int32_t, depth> stack{};
    std::size_t n = 0;
    for (const Node& node : code_) {
        switch (node.op) {
        case Op::constant:
            // n goes up even when there is no room, so that the check before the operators notices
            // and gives 0 instead of reaching outside the array.
            if (n < depth) stack[n] = node.value;
            ++n;
            continue;
        case Op::reg:
            if (n < depth) stack[n] = reg_value(mc.cpu, static_cast<Reg>(node.value));
            ++n;
            continue;
        default: break;
        }
        if (n == 0 || n > depth) return 0;
        int32_t& top = stack[n - 1];
        switch (node.op) {
        // The address is cut to 16 bits and so wraps as the processor's does: with HL = 0,
        // "(HL-1)" reads FFFF.
        case Op::memory: top = mc.mem_read(static_cast<uint16_t>(top)); continue;
        case Op::neg: top = -top; continue;
        // This works on all 32 bits: with A = 0, ~A is -1 and not 255, so it needs a mask before
        // it is compared with a byte.
        case Op::bit_not: top = ~top; continue;
        case Op::log_not: top = top == 0; continue;
        default: break;
        }
        if (n < 2) return 0;
        const int32_t b = stack[n - 1];
        int32_t& a = stack[n - 2];
        --n;
        switch (node.op) {
        case Op::add: a = a + b; break;
        // Values are signed and 32 bits wide, so a difference does not wrap at 64K: HL = 1 and DE
        // = 2 give -1, and "HL-DE < 0" holds.
        case Op::sub: a = a - b; break;
        case Op::bit_and: a = a & b; break;
        case Op::bit_or: a = a | b; break;
        case Op::bit_xor: a = a ^ b; break;
        case Op::eq: a = a == b; break;
        case Op::ne: a = a != b; break;
        case Op::lt: a = a < b; break;
        case Op::le: a = a <= b; break;
        case Op::gt: a = a > b; break;
        case Op::ge: a = a >= b; break;
        // Both sides have been worked out by now, as there is no short circuit; the result is 0 or
        // 1.
        case Op::log_and: a = a != 0 && b != 0; break;
        case Op::log_or: a = a != 0 || b != 0; break;
        default: break;
        }
    }
    // Exactly one value must be left; empty code gives 0.
    return n == 1 ? stack[0] : 0;
}

std::optional<uint16_t> parse_address(std::string_view text, const SymbolTable& symbols,
                                      const Machine& mc, std::string& error) {
    const std::optional<Expression> e = Expression::parse(text, symbols, error);
    if (!e) return std::nullopt;
    // Worked out once, with the registers as they are at the call. The cast wraps: "PC-1" with PC
    // = 0 gives FFFF.
    return static_cast<uint16_t>(e->evaluate(mc));
}
