/*
 * Reads a debugger expression into a flat node array held by Expr and evaluates it in 16-bit
 * unsigned arithmetic. ExprReader descends one function per precedence level of LevelOps, then
 * through unary prefixes and primaries. Primaries are parentheses, registers, PSW, flags, b[...]
 * and w[...] memory reads, hexadecimal numbers and names from Names. Nodes refer to their operands
 * by index, with -1 for none, and keep a 1-based column. Eval walks them recursively from root_
 * and notes the first division by zero. ExprReadByte and ExprReadWord read RAM and ROM for the
 * memory primaries, and EvaluateExpr chains parsing and evaluation.
 */
#include "debugger/Expr.h"

#include "debugger/Symbols.h"
#include "machine/Def.h"
#include "machine/SysCon.h"

namespace ravo {

namespace {

bool NameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '$';
}
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The binary operators, loosest first: each level's operators and what they make.
struct Binary {
    std::string_view text;
    Expr::Op op;
};
constexpr int Levels = 10;
// Each level has four slots, and unused ones have empty text, which OperatorAt skips. Within a
// level, "<=" and ">=" come before "<" and ">" so that the longer one matches first.
constexpr Binary LevelOps[Levels][4] = {
    {{"||", Expr::Op::LogicalOr}},
    {{"&&", Expr::Op::LogicalAnd}},
    {{"|", Expr::Op::Or}},
    {{"^", Expr::Op::Xor}},
    {{"&", Expr::Op::And}},
    {{"==", Expr::Op::Equal}, {"!=", Expr::Op::NotEqual}},
    {{"<=", Expr::Op::LessEq}, {">=", Expr::Op::GreaterEq}, {"<", Expr::Op::Less},
     {">", Expr::Op::Greater}},
    {{"<<", Expr::Op::Shl}, {">>", Expr::Op::Shr}},
    {{"+", Expr::Op::Add}, {"-", Expr::Op::Sub}},
    {{"*", Expr::Op::Mul}, {"/", Expr::Op::Div}, {"%", Expr::Op::Mod}},
};

// Nesting deeper than this is refused, so that neither reading nor evaluating runs out of stack.
constexpr int MaxDepth = 64;

} // namespace

// A recursive descent over the text, one function a precedence level.
class ExprReader {
  public:
    ExprReader(std::string_view text, Expr& expr) : text_(text), expr_(expr) {}

    bool Read(std::string& error) {
        const auto root = Level(0);
        // The comma skips blanks and then tests for leftover text. For example, "1 2" fails at
        // character 3.
        if (root && (Blanks(), at_ < text_.size())) Fail("\"" + std::string(1, text_[at_]) + "\" where an operator or the end belongs");
        // Every path that yields no root passes through Fail, so fault_ is set whenever root is
        // empty. Fail keeps only the first fault and its position.
        if (!fault_.empty()) {
            error = "at character " + std::to_string(faultAt_ + 1) + ": " + fault_;
            return false;
        }
        expr_.root_ = *root;
        return true;
    }

  private:
    std::string_view text_;
    Expr& expr_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::string fault_;
    std::size_t faultAt_ = 0;

    std::optional<std::int32_t> Fail(std::string why, std::optional<std::size_t> where = {}) {
        if (fault_.empty()) {
            fault_ = std::move(why);
            faultAt_ = where.value_or(at_);
        }
        return std::nullopt;
    }

    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }

    std::int32_t Add(Expr::Op op, Word value, std::int32_t left, std::int32_t right,
                     std::size_t column) {
        // The column is stored 1-based for the division-by-zero message. Operands are always added
        // before the node that uses them.
        expr_.nodes_.push_back({op, value, left, right, static_cast<std::int32_t>(column + 1)});
        return static_cast<std::int32_t>(expr_.nodes_.size() - 1);
    }

    // The operator of the level at at_; "&" and "|" are not the first half of "&&" and "||"
    // (the tighter levels read first, so "<<" never reaches "<").
    const Binary* OperatorAt(int level) {
        const std::string_view rest = text_.substr(at_);
        for (const Binary& b : LevelOps[level]) {
            if (b.text.empty() || rest.substr(0, b.text.size()) != b.text) continue;
            if ((b.text == "&" || b.text == "|") && rest.size() > 1 && rest[1] == b.text[0])
                continue;
            return &b;
        }
        return nullptr;
    }

    // The loop makes each level left-associative: "8-2-1" builds (8-2)-1, which is 5.
    // Level(Levels) drops to the unary prefixes.
    std::optional<std::int32_t> Level(int level) {
        if (level == Levels) return Unary();
        auto left = Level(level + 1);
        while (left) {
            Blanks();
            const Binary* b = OperatorAt(level);
            if (!b) break;
            const std::size_t column = at_;
            at_ += b->text.size();
            const auto right = Level(level + 1);
            if (!right) return std::nullopt;
            left = Add(b->op, 0, *left, *right, column);
        }
        return left;
    }

    std::optional<std::int32_t> Unary() {
        Blanks();
        if (at_ < text_.size()) {
            const char c = text_[at_];
            // The op is picked before c is known to be a prefix, and it is only used when c is
            // one. A '+' adds no node and just returns its operand.
            const Expr::Op op = c == '-' ? Expr::Op::Negate : c == '~' ? Expr::Op::Complement : Expr::Op::Not;
            if (c == '-' || c == '~' || c == '!' || c == '+') {
                const std::size_t column = at_++;
                // Each prefix counts toward depth_, so a chain of more than 64 prefixes fails
                // before the recursion grows further.
                if (++depth_ > MaxDepth) return Fail("nested too deeply");
                const auto operand = Unary();
                --depth_;
                if (!operand || c == '+') return operand;
                return Add(op, 0, *operand, -1, column);
            }
        }
        return Primary();
    }

    // What is in brackets or parentheses, up to the closing one.
    std::optional<std::int32_t> Inner(char close) {
        // Brackets count toward the same depth as prefixes, and the inside is read from the
        // loosest level.
        if (++depth_ > MaxDepth) return Fail("nested too deeply");
        const auto inner = Level(0);
        --depth_;
        if (!inner) return std::nullopt;
        Blanks();
        if (at_ >= text_.size() || text_[at_] != close)
            return Fail(std::string("\"") + close + "\" missing");
        ++at_;
        return inner;
    }

    std::optional<std::int32_t> Primary() {
        if (at_ >= text_.size()) return Fail("a value is missing at the end");
        const char c = text_[at_];
        if (c == '(') {
            ++at_;
            return Inner(')');
        }
        if (!NameChar(c)) return Fail("\"" + std::string(1, c) + "\" where a value belongs");
        const std::size_t start = at_;
        while (at_ < text_.size() && NameChar(text_[at_])) ++at_;
        const std::string_view word = text_.substr(start, at_ - start);
        const std::string lower = Lower(word);
        static constexpr std::string_view Registers[] = {"r0", "r1", "r2", "r3", "r4", "r5",
                                                         "r6", "r7", "sp", "pc"};
        for (unsigned r = 0; r < std::size(Registers); ++r)
            if (lower == Registers[r])
                return Add(Expr::Op::Register, static_cast<Word>(r < 8 ? r : r - 2), -1, -1, start);
        if (lower == "psw") return Add(Expr::Op::Psw, 0, -1, -1, start);
        if (lower == "n") return Add(Expr::Op::Flag, PswN, -1, -1, start);
        if (lower == "z") return Add(Expr::Op::Flag, PswZ, -1, -1, start);
        if (lower == "v") return Add(Expr::Op::Flag, PswV, -1, -1, start);
        // The flag names are checked before hexadecimal, so "c" is the carry flag; the number C
        // has to be written "0c".
        if (lower == "c") return Add(Expr::Op::Flag, PswC, -1, -1, start);
        // "b" or "w" names a memory read only when '[' follows at once; otherwise it falls through
        // to hexadecimal, where "b" is 11.
        if ((lower == "b" || lower == "w") && at_ < text_.size() && text_[at_] == '[') {
            ++at_;
            const auto address = Inner(']');
            if (!address) return std::nullopt;
            return Add(lower == "b" ? Expr::Op::Byte : Expr::Op::Word, 0, *address, -1, start);
        }
        bool hex = true;
        unsigned value = 0;
        for (char d : word) {
            const int v = HexDigit(d);
            if (v < 0) {
                hex = false;
                break;
            }
            value = value * 16 + static_cast<unsigned>(v);
            // The check runs after each digit, so "10000" fails on its fifth digit. Leading zeros,
            // as in "00001234", are allowed.
            if (value > 0xFFFF) return Fail("the number " + std::string(word) + " is above FFFF", start);
        }
        if (hex) return Add(Expr::Op::Number, static_cast<Word>(value), -1, -1, start);
        // A name made only of hexadecimal digits, such as "add", is read as a number and never
        // looked up.
        if (const Symbol* s = Names.Find(word)) return Add(Expr::Op::Number, s->address, -1, -1, start);
        // The word is never empty here, since c is a NameChar. A word such as "1g" that starts
        // with a digit is reported as a bad number rather than an unknown name.
        if (NameStart(word[0]))
            return Fail("\"" + std::string(word) + "\" is no known name", start);
        return Fail("\"" + std::string(word) + "\" is no hexadecimal number", start);
    }
};

std::optional<Expr> Expr::Parse(std::string_view text, std::string& error) {
    Expr expr;
    expr.text_ = std::string(text);
    ExprReader reader(expr.text_, expr);
    if (!reader.Read(error)) return std::nullopt;
    return expr;
}

namespace {

// Evaluates node i of nodes; fault gets the node of a division by zero.
Word Eval(const Expr::Node* nodes, std::int32_t i, std::int32_t& fault) {
    const Expr::Node& n = nodes[i];
    using Op = Expr::Op;
    switch (n.op) {
    case Op::Number:
        return n.value;
    case Op::Register:
        return static_cast<Word>(Regs[n.value]);
    case Op::Psw:
        return static_cast<Word>(PSW);
    case Op::Flag:
        // This gives 1 when the flag's bit is set in PSW and 0 otherwise.
        return (static_cast<Word>(PSW) & n.value) ? 1 : 0;
    case Op::Byte:
        return ExprReadByte(Eval(nodes, n.left, fault));
    case Op::Word:
        return ExprReadWord(Eval(nodes, n.left, fault));
    case Op::Negate:
        return static_cast<Word>(-Eval(nodes, n.left, fault));
    case Op::Complement:
        return static_cast<Word>(~Eval(nodes, n.left, fault));
    case Op::Not:
        return Eval(nodes, n.left, fault) == 0;
    case Op::LogicalAnd:
        // Here, and for "||" below, the right side is skipped when the left decides the result, so
        // a division by zero there is not reported.
        return Eval(nodes, n.left, fault) != 0 && Eval(nodes, n.right, fault) != 0;
    case Op::LogicalOr:
        return Eval(nodes, n.left, fault) != 0 || Eval(nodes, n.right, fault) != 0;
    default:
        break;
    }
    // Operands are 0 to FFFF in unsigned, so comparisons are unsigned and "-1 > 0" holds, since -1
    // is FFFF. Both sides are evaluated, left first.
    const unsigned a = Eval(nodes, n.left, fault);
    const unsigned b = Eval(nodes, n.right, fault);
    switch (n.op) {
    case Op::Mul:
        return static_cast<Word>(a * b);
    case Op::Div:
    case Op::Mod:
        if (b == 0) {
            // Only the first division by zero in evaluation order is kept. The result 0 stands in
            // so that evaluation can finish.
            if (fault < 0) fault = i;
            return 0;
        }
        return static_cast<Word>(n.op == Op::Div ? a / b : a % b);
    case Op::Add:
        return static_cast<Word>(a + b);
    case Op::Sub:
        return static_cast<Word>(a - b);
    case Op::Shl:
        // A shift by 16 or more gives 0.
        return b >= 16 ? 0 : static_cast<Word>(a << b);
    case Op::Shr:
        return b >= 16 ? 0 : static_cast<Word>(a >> b);
    case Op::Less:
        return a < b;
    case Op::LessEq:
        return a <= b;
    case Op::Greater:
        return a > b;
    case Op::GreaterEq:
        return a >= b;
    case Op::Equal:
        return a == b;
    case Op::NotEqual:
        return a != b;
    case Op::And:
        return static_cast<Word>(a & b);
    case Op::Xor:
        return static_cast<Word>(a ^ b);
    case Op::Or:
        return static_cast<Word>(a | b);
    default:
        return 0;
    }
}

} // namespace

bool Expr::Evaluate(Word& value, std::string* error) const {
    std::int32_t fault = -1;
    // value is written even when evaluation fails, and it then holds the result computed with 0
    // for each division by zero.
    value = Eval(nodes_.data(), root_, fault);
    if (fault < 0) return true;
    if (error)
        *error = "at character " + std::to_string(nodes_[static_cast<std::size_t>(fault)].column) +
                 ": division by zero";
    return false;
}

Byte ExprReadByte(Word a) {
    if (a <= RamTop) return Ram[a];
    // The I/O page is tested before ROM and gives FF without reading the page, so an address in
    // both reads FF.
    if (InIoPage(a)) return 0xFF;
    if (a >= RomBase && a < RomBase + RomLength) return Rom[a - RomBase];
    return 0xFF;
}

Word ExprReadWord(Word a) {
    // The low bit is cleared and the low byte comes first. For example, 1001 reads 1000 as the low
    // byte and 1001 as the high byte.
    a = static_cast<Word>(a & ~1u);
    return static_cast<Word>(ExprReadByte(a) | ExprReadByte(static_cast<Word>(a + 1)) << 8);
}

std::optional<Word> EvaluateExpr(std::string_view text, std::string& error) {
    const auto expr = Expr::Parse(text, error);
    Word value = 0;
    // error receives the message from whichever stage failed: parsing or division by zero.
    if (!expr || !expr->Evaluate(value, &error)) return std::nullopt;
    return value;
}

} // namespace ravo
