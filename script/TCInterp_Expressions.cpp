// Expressions: recursive descent over the token stream, lowest precedence first. Each level is
// entered with its first token already read and leaves the token after its operand current.
#include "script/ScriptOperations.h"
#include "script/TCInterp.h"

#include <exception>

namespace kalvoris {

using namespace script_ops;

// expression -> <empty token> | ';' | assignment
// An empty token (line end, comment, end of text) gives the empty text and is not put back;
// ";" gives Null and is consumed; otherwise the token after the expression is put back.
void TCInterp::ReadExpression(Variant& value) {
    ScanToken();
    const ScriptToken& t = Cur();
    if (t.kind == TokenKind::Delimiter) {
        if (t.length == 0) {
            value = Variant::fromText("");
            return;
        }
        if (t.first == ';') {
            value = Variant::null();
            return;
        }
    }
    EvalAssignment(value);
    UngetToken();
}

// assignment -> variable '=' assignment | or_expr
void TCInterp::EvalAssignment(Variant& value) {
    NestingGuard guard(*this, SyntaxError);
    if (Cur().kind == TokenKind::Identifier) {
        Variant* target = FindVariable(Cur().name);
        if (target) {
            const std::int32_t name = cur_;
            ScanToken();
            if (CurIs('=')) {
                ScanToken();
                EvalAssignment(value);
                *target = value;
                return;
            }
            UngetToken();
            cur_ = name;
        }
    }
    EvalOr(value);
}

namespace {

// Applies one binary operation; a value that has no result is the script's syntax error.
template <class Interp>
void applyOperation(Interp& interp, Apply apply, Variant& left, const Variant& right) {
    try {
        left = apply(left, right);
    } catch (const std::exception&) {
        interp.RaiseScriptError(TCInterp::SyntaxError);
    }
}

} // namespace

// or_expr -> and_expr { '||' and_expr }
void TCInterp::EvalOr(Variant& value) {
    EvalAnd(value);
    while (Cur().kind == TokenKind::Delimiter && Operations.byToken[Cur().first].level == OrLevel) {
        const Apply apply = Operations.byToken[Cur().first].apply;
        ScanToken();
        Variant right;
        EvalAnd(right);
        applyOperation(*this, apply, value, right);
    }
}

// and_expr -> relation { '&&' relation }
void TCInterp::EvalAnd(Variant& value) {
    EvalRelation(value);
    while (Cur().kind == TokenKind::Delimiter &&
           Operations.byToken[Cur().first].level == AndLevel) {
        const Apply apply = Operations.byToken[Cur().first].apply;
        ScanToken();
        Variant right;
        EvalRelation(right);
        applyOperation(*this, apply, value, right);
    }
}

// relation -> additive [ relop additive ]   (at most one: a second one ends the expression)
void TCInterp::EvalRelation(Variant& value) {
    EvalAdditive(value);
    if (Cur().kind != TokenKind::Delimiter ||
        Operations.byToken[Cur().first].level != RelationLevel)
        return;
    const Apply apply = Operations.byToken[Cur().first].apply;
    ScanToken();
    Variant right;
    EvalAdditive(right);
    applyOperation(*this, apply, value, right);
}

// additive -> multiplicative { ('+' | '-') multiplicative }
void TCInterp::EvalAdditive(Variant& value) {
    EvalMultiplicative(value);
    while (Cur().kind == TokenKind::Delimiter &&
           Operations.byToken[Cur().first].level == AddLevel) {
        const Apply apply = Operations.byToken[Cur().first].apply;
        ScanToken();
        Variant right;
        EvalMultiplicative(right);
        applyOperation(*this, apply, value, right);
    }
}

// multiplicative -> unary { ('*' | '/' | '%') unary }
void TCInterp::EvalMultiplicative(Variant& value) {
    EvalUnary(value);
    while (Cur().kind == TokenKind::Delimiter &&
           Operations.byToken[Cur().first].level == MulLevel) {
        const Apply apply = Operations.byToken[Cur().first].apply;
        ScanToken();
        Variant right;
        EvalUnary(right);
        applyOperation(*this, apply, value, right);
    }
}

// unary -> [ '!' | '+' | '-' ] parenthesized
void TCInterp::EvalUnary(Variant& value) {
    std::uint8_t op = 0;
    const ScriptToken& t = Cur();
    if (t.kind == TokenKind::Delimiter && (t.first == '!' || t.first == '+' || t.first == '-')) {
        op = t.first;
        ScanToken();
    }
    EvalParenthesized(value);
    if (op == 0 || op == '+')
        return;
    try {
        value = op == '-' ? Variant::negate(value) : Variant::fromBoolean(!value.toBoolean());
    } catch (const std::exception&) {
        RaiseScriptError(SyntaxError);
    }
}

// parenthesized -> '(' assignment ')' | atom
void TCInterp::EvalParenthesized(Variant& value) {
    if (!CurIs('(')) {
        EvalAtom(value);
        return;
    }
    ScanToken();
    EvalAssignment(value);
    if (!CurIs(')'))
        RaiseScriptError(ParenthesesExpected);
    ScanToken();
}

// atom -> builtin-call | call | variable | number | string | "'" char "'" | ')'
// Built-ins shadow functions, functions shadow variables. A ")" leaves the value as it is:
// that is how "()" passes one Empty argument.
void TCInterp::EvalAtom(Variant& value) {
    const ScriptToken& t = Cur();
    switch (t.kind) {
    case TokenKind::Identifier: {
        const std::int32_t name = t.name;
        const std::int32_t builtin = FindBuiltin(name);
        const std::int32_t function = builtin < 0 ? FindFunction(name) : -1;
        if (builtin >= 0 || function >= 0) {
            try {
                if (builtin >= 0)
                    CallBuiltin(BuiltinTable[builtin], value);
                else
                    CallFunction(function, value);
            } catch (const std::exception&) {
                RaiseScriptError(SyntaxError); // a failed cast or value operation inside
            }
        } else {
            const Variant* variable = FindVariable(name);
            if (!variable)
                RaiseScriptError(NotAVariable);
            value = *variable;
        }
        ScanToken();
        return;
    }
    case TokenKind::Number:
        if (t.value < 0)
            RaiseScriptError(SyntaxError);
        value = lexer_.value(t.value);
        ScanToken();
        return;
    case TokenKind::String:
        value = lexer_.value(t.value);
        ScanToken();
        return;
    case TokenKind::Delimiter:
        if (t.first == '\'') {
            // The character right after the quote, whatever it is, then a closing quote.
            if (pos_ >= lexer_.size())
                RaiseScriptError(QuoteExpected);
            value = Variant::fromByte(static_cast<std::uint8_t>(lexer_.at(pos_)));
            ++pos_;
            if (lexer_.at(pos_) != '\'')
                RaiseScriptError(QuoteExpected);
            ++pos_;
            ScanToken();
            return;
        }
        if (t.first == ')')
            return;
        RaiseScriptError(SyntaxError);
    default:
        RaiseScriptError(SyntaxError);
    }
}

} // namespace kalvoris
