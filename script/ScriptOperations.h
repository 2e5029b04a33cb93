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

} // namespace script_ops

using script_ops::Operations;

} // namespace kalvoris
