// The debugger's expressions: hexadecimal numbers and names, the registers r0..r7, sp, pc, psw,
// the flags n z v c, memory b[ADDR] and w[ADDR], C's operators with C's precedence, and
// parentheses. Values are 16-bit words; comparisons are unsigned. An expression is read once
// into a small tree and then evaluated as often as needed without allocating, never changing
// the machine and never counting as an access a watchpoint sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Types.h"

namespace ravo {

class Expr {
  public:
    enum class Op : std::uint8_t {
        Number, Register, Psw, Flag, Byte, Word, // leaves (Byte, Word: one operand)
        Negate, Complement, Not,                 // unary
        Mul, Div, Mod, Add, Sub, Shl, Shr, Less, LessEq, Greater, GreaterEq, Equal, NotEqual,
        And, Xor, Or, LogicalAnd, LogicalOr
    };
    struct Node {
        Op op;
        Word value;        // Number: the number; Register: its index; Flag: its bit
        std::int32_t left;  // operand indices into the nodes, -1 when none
        std::int32_t right;
        std::int32_t column; // 1-based character of the operator, for a fault while evaluating
    };

    // Reads text; on a fault returns nothing and error says what is wrong and at which character
    // ("at character 4: ...").
    static std::optional<Expr> Parse(std::string_view text, std::string& error);

    // The value now; false with error (when given) on a division by zero.
    bool Evaluate(Word& value, std::string* error = nullptr) const;

    const std::string& Text() const { return text_; }

  private:
    std::string text_;
    std::vector<Node> nodes_;
    std::int32_t root_ = -1;
    friend class ExprReader;
};

// Memory as the expressions read it: RAM up to RamTop, then the ROM image as it was loaded
// (4000-FEFF), whatever the memory map shows; the I/O page (E800-EBFF) reads FF, as its reads
// would change the devices, and so does FF00-FFFF. A word is read at the even address at or
// below a.
Byte ExprReadByte(Word a);
Word ExprReadWord(Word a);

// Reads and evaluates text in one go: the value, or nothing with error set.
std::optional<Word> EvaluateExpr(std::string_view text, std::string& error);

} // namespace ravo
