// The debugger's small expressions: conditions of breakpoints
// ("A==0x41 && (HL)!=0", "BC>0x100") and the addresses typed in its boxes
// and commands ("4000", "main+3", "HL").
//
// Operands: numbers (hexadecimal, see parse_number), registers (A F B C D E
// H L I R, AF BC DE HL IX IY SP PC, AF' BC' DE' HL', IXH IXL IYH IYL), the
// flags FS FZ FH FPV FN FC (0 or 1), symbols, a byte of memory (HL) (BC)
// (DE) (SP) (IX+d) (IY+d) or [expression]. Operators from the loosest:
// || && == != < <= > >= | ^ & + - and the unary ! ~ -. Register names come
// before symbols, symbols before numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/debugger_symbols.h"

struct Machine;

class Expression {
  public:
    // Parses text; on failure returns nothing and says why in error.
    static std::optional<Expression> parse(std::string_view text, const SymbolTable& symbols,
                                           std::string& error);
    int32_t evaluate(const Machine& mc) const;
    const std::string& text() const { return text_; }

    enum class Op : uint8_t {
        constant,
        reg,
        memory, // byte at the value of the operand before
        neg,
        bit_not,
        log_not,
        add,
        sub,
        bit_and,
        bit_or,
        bit_xor,
        eq,
        ne,
        lt,
        le,
        gt,
        ge,
        log_and,
        log_or,
    };
    struct Node {
        Op op;
        int32_t value = 0; // the constant, or the register's number
    };

  private:
    std::vector<Node> code_; // postfix
    std::string text_;
    friend class ExpressionParser;
};

// An address: an expression whose value is taken now, on 16 bits.
std::optional<uint16_t> parse_address(std::string_view text, const SymbolTable& symbols,
                                      const Machine& mc, std::string& error);
