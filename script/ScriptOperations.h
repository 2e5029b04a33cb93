#pragma once

// The binary operations of the script language: one table, indexed by the first byte of an
// operator token, giving the operation's precedence level and what it computes.
#include "script/ScriptLexer.h"
#include "script/Variant.h"

namespace kalvoris {

namespace script_ops {

enum Level : std::uint8_t { NoLevel, OrLevel, AndLevel, RelationLevel, AddLevel, MulLevel };

using Apply = Variant (*)(const Variant&, const Variant&);

struct Operation {
    script_ops::Level level = script_ops::NoLevel;
    Apply apply = nullptr;
};

inline Variant logicalOr(const Variant& a, const Variant& b) {
    bool left = a.toBoolean(), right = b.toBoolean(); // both converted, as both were evaluated
    return Variant::fromBoolean(left || right);
}
inline Variant logicalAnd(const Variant& a, const Variant& b) {
    bool left = a.toBoolean(), right = b.toBoolean();
    return Variant::fromBoolean(left && right);
}
inline Variant less(const Variant& a, const Variant& b) {
    return Variant::fromBoolean(Variant::less(a, b));
}
inline Variant lessEqual(const Variant& a, const Variant& b) {
    return Variant::fromBoolean(!Variant::less(b, a));
}
inline Variant greater(const Variant& a, const Variant& b) {
    return Variant::fromBoolean(Variant::less(b, a));
}
inline Variant greaterEqual(const Variant& a, const Variant& b) {
    return Variant::fromBoolean(!Variant::less(a, b));
}
inline Variant equal(const Variant& a, const Variant& b) {
    return Variant::fromBoolean(Variant::equal(a, b));
}
inline Variant notEqual(const Variant& a, const Variant& b) {
    return Variant::fromBoolean(!Variant::equal(a, b));
}

// The binary operations, by the first byte of a Delimiter token.
struct OperationTable {
    Operation byToken[256];
    constexpr OperationTable() {
        byToken[OpOr] = {OrLevel, logicalOr};              // a || b: Boolean, both sides evaluated
        byToken[OpAnd] = {AndLevel, logicalAnd};           // a && b: Boolean, both sides evaluated
        byToken[OpLess] = {RelationLevel, less};           // a < b
        byToken[OpLessEqual] = {RelationLevel, lessEqual}; // a <= b: not (a > b)
        byToken[OpGreater] = {RelationLevel, greater};     // a > b
        byToken[OpGreaterEqual] = {RelationLevel, greaterEqual}; // a >= b: not (a < b)
        byToken[OpEqual] = {RelationLevel, equal};               // a == b: Null equals only Null
        byToken[OpNotEqual] = {RelationLevel, notEqual};         // a != b
        byToken[int{'+'}] = {AddLevel, Variant::add};            // sum, or two texts joined
        byToken[int{'-'}] = {AddLevel, Variant::subtract};       // difference
        byToken[int{'*'}] = {MulLevel, Variant::multiply};       // product
        byToken[int{'/'}] = {MulLevel, Variant::divide};         // Real quotient
        byToken[int{'%'}] = {MulLevel, Variant::remainder};      // a - (a div b) * b
    }
};

inline constexpr OperationTable Operations;

// The truth of a value that converts without failing; false in `ok` leaves it to toBoolean.
inline bool quickTruth(const Variant& v, bool& ok) {
    switch (v.kind()) {
    case Variant::Kind::Empty:
        return false;
    case Variant::Kind::Integer:
        return v.integerValue() != 0;
    case Variant::Kind::Real:
        return v.realValue() != 0;
    case Variant::Kind::Boolean:
        return v.toBoolean();
    default:
        ok = false;
        return false;
    }
}

inline bool isNumber(Variant::Kind kind) {
    return kind == Variant::Kind::Integer || kind == Variant::Kind::Real;
}

inline double numberOf(const Variant& v) {
    return v.kind() == Variant::Kind::Integer ? v.integerValue() : v.realValue();
}

// The relations of two numbers without a branch on the operator: bit (less | greater << 1) of
// its entry is the truth, neither being an unordered pair or an equal one. 0: no relation.
struct RelationTable {
    std::uint8_t byToken[256] = {};
    constexpr RelationTable() {
        byToken[OpLess] = 0b0010;
        byToken[OpGreater] = 0b0100;
        byToken[OpLessEqual] = 0b0011;    // not greater
        byToken[OpGreaterEqual] = 0b0101; // not less
        byToken[OpEqual] = 0b0001;        // neither
        byToken[OpNotEqual] = 0b0110;     // either
    }
    constexpr std::uint8_t operator[](std::uint8_t token) const { return byToken[token]; }
};
inline constexpr RelationTable RelationTruths;

// Integer, Real and Null operands of the common operators, computed in place with the
// results the operation table gives; false leaves the operation to the table (texts,
// division by zero, the remainder). Integers convert to doubles exactly, so a relation of an
// Integer and a Real compares doubles; sums, differences and products of two Integers stay whole.
// `out` may be `left`: both operands are read before it is written.
[[gnu::always_inline]] inline bool fastJoin(std::uint8_t op, Variant& out, const Variant& left,
                                            const Variant& right) {
    const Variant::Kind a = left.kind(), b = right.kind();
    if (a == Variant::Kind::Integer && b == Variant::Kind::Integer) {
        // Two Integers are worked out as they are, without a conversion on the way; the
        // quotient and the logical joins take the numbers' path below.
        const std::int64_t x = left.integerValue(), y = right.integerValue();
        if (op == '-') {
            out.setWide(x - y);
            return true;
        }
        if (op == '+') {
            out.setWide(x + y);
            return true;
        }
        if (op == '*') {
            out.setWide(x * y);
            return true;
        }
        if (const std::uint8_t relation = RelationTruths[op]) {
            out.setBoolean((relation >> ((x < y ? 1 : 0) | (x > y ? 2 : 0))) & 1);
            return true;
        }
    }
    if (isNumber(a) && isNumber(b)) {
        const double x = numberOf(left), y = numberOf(right);
        // Relations as the value type orders them: values neither less nor greater are equal.
        switch (op) {
        case '+':
            out.setReal(x + y);
            return true;
        case '-':
            out.setReal(x - y);
            return true;
        case '*':
            out.setReal(x * y);
            return true;
        case '/':
            if (y == 0)
                return false;
            out.setReal(x / y);
            return true;
        case OpLess:
            out.setBoolean(x < y);
            return true;
        case OpGreater:
            out.setBoolean(x > y);
            return true;
        case OpLessEqual:
            out.setBoolean(!(x > y));
            return true;
        case OpGreaterEqual:
            out.setBoolean(!(x < y));
            return true;
        case OpEqual:
            out.setBoolean(!(x < y) && !(x > y));
            return true;
        case OpNotEqual:
            out.setBoolean(x < y || x > y);
            return true;
        case OpAnd:
            out.setBoolean(x != 0 && y != 0);
            return true;
        case OpOr:
            out.setBoolean(x != 0 || y != 0);
            return true;
        default:
            return false;
        }
    }
    if ((op == OpEqual || op == OpNotEqual) &&
        (a == Variant::Kind::Null || b == Variant::Kind::Null)) {
        const bool same = a == Variant::Kind::Null && b == Variant::Kind::Null;
        out.setBoolean(op == OpEqual ? same : !same);
        return true;
    }
    if (op == OpAnd || op == OpOr) {
        bool ok = true;
        const bool x = quickTruth(left, ok), y = quickTruth(right, ok);
        if (!ok)
            return false;
        out.setBoolean(op == OpAnd ? x && y : x || y);
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool fastBinary(std::uint8_t op, Variant& left,
                                              const Variant& right) {
    return fastJoin(op, left, left, right);
}

} // namespace script_ops

using script_ops::Operations;

} // namespace kalvoris
