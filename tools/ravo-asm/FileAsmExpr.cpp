// The file assembler's expressions and the values of its symbols.
#include "tools/ravo-asm/AsmSyntax.h"
#include "tools/ravo-asm/FileAsmCore.h"

namespace ravo {

//   expression = term { ("+" | "-") term }
//   term       = ("-" | "+") term | "(" expression ")" | number | 'c' | "." | name
//
// Spaces may stand around the operators and inside the parentheses. Values are exact (64-bit);
// where they are used they must fit.

AsmCursor FileAssembler::At(std::size_t line, std::size_t pos, std::int64_t dot,
                            bool report) const {
    return AsmCursor{lines_[line].code, pos, line, dot, lines_[line].radix, report};
}

void FileAssembler::Fail(AsmCursor& c, std::size_t at, std::string message) {
    if (c.report) Error(c.line, at, std::move(message));
}

// Folds terms left to right with + and -. Once a term is unknown the sum stays unknown, but
// reading goes on so c.pos still ends after the expression. The unknown name and circular flag
// come from the leftmost unknown term. For example, "A+2-1" with A at 10 gives 11.
AsmValue FileAssembler::Expression(AsmCursor& c) {
    AsmValue v = Term(c);
    while (v.ok) {
        const std::size_t before = c.pos;
        c.pos = SkipBlanks(c.text, c.pos);
        if (c.pos >= c.text.size() || (c.text[c.pos] != '+' && c.text[c.pos] != '-')) {
            c.pos = before; // the spaces belong to what follows
            break;
        }
        const bool minus = c.text[c.pos] == '-';
        const std::size_t at = c.pos++;
        const AsmValue r = Term(c);
        // A term that is no value ends the whole expression; Term has already recorded why.
        if (!r.ok) return r;
        if (v.known && r.known) {
            // On a 64-bit overflow v.value holds the wrapped result, but ok is false, so no caller
            // uses it.
            const bool overflow = minus ? __builtin_sub_overflow(v.value, r.value, &v.value)
                                        : __builtin_add_overflow(v.value, r.value, &v.value);
            if (overflow) {
                Fail(c, at, "value too large");
                v.ok = false;
            }
        } else if (v.known) {
            v.known = false;
            v.circular = r.circular;
            v.unknownName = r.unknownName;
        }
    }
    return v;
}

// Signs and parentheses recurse, and depth counts them so that input like "-(-(-(..." stops at
// AsmMaxNesting. Any other character is left to Primary.
AsmValue FileAssembler::Term(AsmCursor& c) {
    c.pos = SkipBlanks(c.text, c.pos);
    if (c.pos >= c.text.size()) {
        Fail(c, c.pos, "expected a value");
        return InvalidValue();
    }
    const char ch = c.text[c.pos];
    if (ch != '-' && ch != '+' && ch != '(') return Primary(c);
    if (++c.depth > AsmMaxNesting) {
        Fail(c, c.pos, "expression nested too deeply");
        return InvalidValue();
    }
    const std::size_t at = c.pos++;
    AsmValue v;
    if (ch == '(') {
        v = Expression(c);
        if (v.ok) {
            c.pos = SkipBlanks(c.text, c.pos);
            if (c.pos < c.text.size() && c.text[c.pos] == ')') {
                ++c.pos;
            } else {
                // at is an index into code, so at + 1 is the column the message gives.
                Fail(c, c.pos, "expected ')' to close the '(' at column " + std::to_string(at + 1));
                v.ok = false;
            }
        }
    } else {
        // A unary plus leaves the value as it is. Negating overflows only for the most negative
        // 64-bit value.
        v = Term(c);
        if (ch == '-' && v.ok && v.known && __builtin_sub_overflow(0, v.value, &v.value)) {
            Fail(c, at, "value too large");
            v.ok = false;
        }
    }
    --c.depth;
    return v;
}

AsmValue FileAssembler::Primary(AsmCursor& c) {
    const std::size_t at = c.pos;
    const char ch = c.text[at];
    // A "." followed by a name character is read as a name, such as ".x". A lone "." is the
    // cursor's dot.
    if (ch == '.' && (at + 1 >= c.text.size() || !IsNameChar(c.text[at + 1]))) {
        ++c.pos;
        return KnownValue(c.dot);
    }
    if (ch == '\'') {
        const Quoted q = ReadQuoted(c.text, at);
        if (!q.ok) {
            Fail(c, q.end, q.error);
            return InvalidValue();
        }
        // The quoted text must yield exactly one byte. Its value is read unsigned, so it lies in
        // 0..255.
        if (q.bytes.size() != 1) {
            Fail(c, at, "a character constant holds one character");
            return InvalidValue();
        }
        c.pos = q.end;
        return KnownValue(static_cast<unsigned char>(q.bytes[0]));
    }
    if (!IsNameChar(ch)) {
        Fail(c, at, "expected a value");
        return InvalidValue();
    }
    // ReadToken decides between number and name using the radix in force on this line.
    const Token t = ReadToken(c.text, at, c.radix);
    c.pos = at + t.length;
    switch (t.kind) {
    case Token::Number:
        return KnownValue(t.value);
    case Token::Name:
        return NameValue(c, at, c.text.substr(at, t.length));
    default:
        Fail(c, at, t.error);
        return InvalidValue();
    }
}

// Names are looked up in lower case, so spelling case does not matter. A name with no definition
// is only unknown in pass 1, since a label may appear further down; pass 2 reports it as
// undefined.
AsmValue FileAssembler::NameValue(AsmCursor& c, std::size_t at, std::string_view name) {
    if (IsRegisterName(name)) {
        Fail(c, at, "register '" + std::string(name) + "' where a value belongs");
        return InvalidValue();
    }
    const auto it = symbols_.find(LowerName(name));
    AsmValue v;
    if (it == symbols_.end()) {
        v.known = false;
        if (pass_ == 2) Fail(c, at, "undefined symbol '" + std::string(name) + "'");
    } else {
        // In pass 2 this records the names an operand reads itself, not those reached through
        // another symbol's definition. Each is paired with where the operand's number starts, so
        // InstructionStatement can mark memory operands.
        if (collectNames_ && symbolDepth_ == 0) operandNames_.push_back({numberStart_, &it->second});
        v = SymbolValue(it->second);
        if (v.circular && !v.known)
            Fail(c, at, "'" + std::string(name) + "' is defined through itself");
    }
    // A symbol's definition may already have named the innermost unknown name; otherwise this name
    // is used.
    if (!v.known && v.unknownName.empty()) v.unknownName = name;
    return v;
}

// A symbol's value, worked out from its definition the first time it is needed. Faults of the
// definition are recorded where the definition is assembled, not where it is used.
AsmValue FileAssembler::SymbolValue(AsmSymbol& s) {
    // Evaluating means the symbol was reached while its own value was being worked out, which
    // makes it circular. Failed gives a plain unknown, so its uses report nothing further.
    switch (s.state) {
    case AsmSymbol::Known:
        return KnownValue(s.value);
    case AsmSymbol::Failed:
        return UnknownValue();
    case AsmSymbol::Evaluating:
        return UnknownValue(true);
    case AsmSymbol::Pending:
        break;
    }
    return EvaluateAssignment(s, false, nullptr);
}

AsmValue FileAssembler::EvaluateAssignment(AsmSymbol& s, bool report, std::size_t* end) {
    // This caps chains such as A = B, B = C, ...; after 64 levels the value is simply unknown.
    if (symbolDepth_ >= AsmMaxNesting) {
        if (report) Error(s.line, s.column, "symbols defined through too many others");
        return UnknownValue();
    }
    ++symbolDepth_;
    // The symbol is marked Evaluating before its expression is read, so a reference back to itself
    // returns as circular.
    s.state = AsmSymbol::Evaluating;
    // "." in a definition is the address of its own line.
    AsmCursor c = At(s.line, s.column, lines_[s.line].start, report);
    AsmValue v = Expression(c);
    --symbolDepth_;
    // end tells the assignment statement where the expression stopped, so it can check for
    // trailing text.
    if (end) *end = c.pos;
    if (v.ok && v.known) {
        s.state = AsmSymbol::Known;
        s.value = v.value;
    } else {
        s.state = pass_ == 2 ? AsmSymbol::Failed : AsmSymbol::Pending; // in pass 1, perhaps later
    }
    // Uses of a bad definition see unknown rather than invalid, so the fault is reported once,
    // where the symbol is defined.
    if (!v.ok) v = UnknownValue();
    return v;
}

std::optional<std::int64_t> FileAssembler::LayoutValue(std::size_t line, std::size_t& pos,
                                                       std::string_view what) {
    // dot is the running address. An unknown value is refused here because the layout must be
    // fixed during pass 1.
    AsmCursor c = At(line, pos, addr_, true);
    const std::size_t start = SkipBlanks(c.text, pos);
    const AsmValue v = Expression(c);
    pos = c.pos;
    if (!v.ok) return std::nullopt;
    if (!v.known) {
        Error(line, start,
              "the value of " + std::string(what) + " must be known here, but '" + v.unknownName +
                  "' is not defined above this line");
        return std::nullopt;
    }
    if (!Trailing(line, pos)) return std::nullopt;
    return v.value;
}

std::vector<std::pair<AsmValue, std::size_t>>
FileAssembler::ValueList(std::size_t line, std::size_t& pos, bool report) {
    std::vector<std::pair<AsmValue, std::size_t>> items;
    const AsmLine& l = lines_[line];
    for (;;) {
        // Every item uses the line's addr as ".", so "." does not move from one item to the next.
        AsmCursor c = At(line, pos, l.addr, report);
        const std::size_t start = SkipBlanks(l.code, pos);
        const AsmValue v = Expression(c);
        items.emplace_back(v, start);
        pos = c.pos;
        if (!v.ok) {
            pos = l.code.size(); // nothing more to say about this line
            break;
        }
        const std::size_t next = SkipBlanks(l.code, pos);
        // The list ends where no comma follows; the caller deals with whatever text comes next.
        if (next >= l.code.size() || l.code[next] != ',') break;
        pos = next + 1;
    }
    return items;
}

} // namespace ravo
