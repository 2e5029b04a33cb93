// Remembered expressions: the first reading of an expression made of variables, literals and
// operators is kept as a list of operations, so later readings skip the token-by-token descent.
// The compiler below reads the tokens exactly as the Eval functions do, and every operation
// carries the scan position at which the token-by-token reading would report its error.
#include "script/ScriptOperations.h"
#include "script/TCInterp.h"

#include <exception>

namespace kalvoris {

using namespace script_ops;

namespace {

// Deeper expressions are read token by token: their nesting check must see every level.
constexpr int MaxCompiledLevel = 48;

// Integer and Real operands of the common operators, computed in place; false leaves the
// operation to the operation table.
inline bool fastBinary(std::uint8_t op, Variant& left, const Variant& right) {
    const Variant::Kind a = left.kind(), b = right.kind();
    if (a == Variant::Kind::Integer && b == Variant::Kind::Integer) {
        const std::int64_t x = left.integerValue(), y = right.integerValue();
        switch (op) {
        case '+':
            left = Variant::fromWide(x + y);
            return true;
        case '-':
            left = Variant::fromWide(x - y);
            return true;
        case OpLess:
            left = Variant::fromBoolean(x < y);
            return true;
        case OpGreater:
            left = Variant::fromBoolean(x > y);
            return true;
        case OpLessEqual:
            left = Variant::fromBoolean(x <= y);
            return true;
        case OpGreaterEqual:
            left = Variant::fromBoolean(x >= y);
            return true;
        case OpEqual:
            left = Variant::fromBoolean(x == y);
            return true;
        case OpNotEqual:
            left = Variant::fromBoolean(x != y);
            return true;
        default:
            return false;
        }
    }
    const bool realA = a == Variant::Kind::Real || a == Variant::Kind::Integer;
    const bool realB = b == Variant::Kind::Real || b == Variant::Kind::Integer;
    if (!realA || !realB)
        return false;
    const double x = a == Variant::Kind::Real ? left.realValue() : left.integerValue();
    const double y = b == Variant::Kind::Real ? right.realValue() : right.integerValue();
    switch (op) {
    case '+':
        left = Variant::fromReal(x + y);
        return true;
    case '-':
        left = Variant::fromReal(x - y);
        return true;
    case '*':
        left = Variant::fromReal(x * y);
        return true;
    case OpLess:
        left = Variant::fromBoolean(x < y);
        return true;
    case OpGreater:
        left = Variant::fromBoolean(x > y);
        return true;
    default:
        return false; // the rest keeps the table's exact rules (division by zero, NaN order)
    }
}

} // namespace

void TCInterp::ForgetCompiled() {
    exprAt_.assign(lexer_.size() + 1, -1);
    exprs_.clear();
    exprOps_.clear();
    exprConsts_.clear();
    compiledTable_ = BuiltinTable;
}

bool TCInterp::CompileScan(ExprCursor& k) {
    k.cur = lexer_.tokenAt(k.pos);
    const ScriptToken& t = lexer_.token(k.cur);
    if (t.kind == TokenKind::Error)
        return false;
    k.pos = t.end;
    return true;
}

bool TCInterp::Emit(ExprOpCode code, std::uint8_t op, std::int32_t arg, std::int32_t errPos,
                    int& stack, int push) {
    stack += push;
    if (stack > compileMaxStack_)
        compileMaxStack_ = stack;
    if (compileMaxStack_ > MaxExprStack)
        return false;
    exprOps_.push_back({code, op, arg, errPos});
    return true;
}

// Index of the compiled form of the expression read from `start`, or -2.
std::int32_t TCInterp::CompileExpression(std::int32_t start) {
    ExprCursor k{start, 0};
    if (!CompileScan(k))
        return -2;
    const ScriptToken& first = lexer_.token(k.cur);
    if (first.kind == TokenKind::Delimiter && (first.length == 0 || first.first == ';'))
        return -2; // the empty text and Null are given without any descent
    const std::int32_t firstOp = static_cast<std::int32_t>(exprOps_.size());
    const std::size_t firstConst = exprConsts_.size();
    compileMaxStack_ = 0;
    compileMaxLevel_ = 0;
    int stack = 0;
    if (!CompileAssignment(k, 1, stack)) {
        exprOps_.resize(firstOp);
        exprConsts_.resize(firstConst);
        return -2;
    }
    k.pos -= lexer_.token(k.cur).length; // EvalExpression puts the last token back
    CompiledExpr e;
    e.firstOp = firstOp;
    e.opCount = static_cast<std::int32_t>(exprOps_.size()) - firstOp;
    e.nesting = compileMaxLevel_;
    e.endPos = k.pos;
    e.endCur = k.cur;
    exprs_.push_back(e);
    return static_cast<std::int32_t>(exprs_.size()) - 1;
}

// As EvalAssignment; `level` counts the assignment levels entered.
bool TCInterp::CompileAssignment(ExprCursor& k, int level, int& stack) {
    if (level > MaxCompiledLevel)
        return false;
    if (level > compileMaxLevel_)
        compileMaxLevel_ = level;
    const ScriptToken& t = lexer_.token(k.cur);
    if (t.kind == TokenKind::Identifier) {
        const std::int32_t name = t.name;
        if (FindBuiltin(name) >= 0 || FindFunction(name) >= 0)
            return false;
        // A name that is no variable is reported at once at its end, with or without "=".
        const ExprCursor atName = k;
        if (!CompileScan(k))
            return false;
        const ScriptToken& next = lexer_.token(k.cur);
        if (next.kind == TokenKind::Delimiter && next.first == '=') {
            if (!Emit(ExprOpCode::Target, 0, name, atName.pos, stack, 0) || !CompileScan(k) ||
                !CompileAssignment(k, level + 1, stack))
                return false;
            return Emit(ExprOpCode::Store, 0, 0, 0, stack, 0);
        }
        k.pos -= next.length;
        k.cur = atName.cur;
    }
    return CompileBinary(k, level, stack, OrLevel);
}

// As EvalOr, EvalAnd, EvalRelation, EvalAdditive and EvalMultiplicative.
bool TCInterp::CompileBinary(ExprCursor& k, int level, int& stack, int operatorLevel) {
    auto operand = [&]() {
        return operatorLevel == MulLevel ? CompileUnary(k, level, stack)
                                         : CompileBinary(k, level, stack, operatorLevel + 1);
    };
    if (!operand())
        return false;
    for (;;) {
        const ScriptToken& t = lexer_.token(k.cur);
        if (t.kind != TokenKind::Delimiter || Operations.byToken[t.first].level != operatorLevel)
            return true;
        const std::uint8_t op = t.first;
        if (!CompileScan(k) || !operand() || !Emit(ExprOpCode::Binary, op, 0, k.pos, stack, -1))
            return false;
        if (operatorLevel == RelationLevel)
            return true; // at most one relation
    }
}

// As EvalUnary and EvalParenthesized.
bool TCInterp::CompileUnary(ExprCursor& k, int level, int& stack) {
    std::uint8_t op = 0;
    const ScriptToken& t = lexer_.token(k.cur);
    if (t.kind == TokenKind::Delimiter && (t.first == '!' || t.first == '+' || t.first == '-')) {
        op = t.first;
        if (!CompileScan(k))
            return false;
    }
    const ScriptToken& u = lexer_.token(k.cur);
    if (u.kind == TokenKind::Delimiter && u.first == '(') {
        if (!CompileScan(k) || !CompileAssignment(k, level + 1, stack))
            return false;
        const ScriptToken& close = lexer_.token(k.cur);
        if (close.kind != TokenKind::Delimiter || close.first != ')' || !CompileScan(k))
            return false;
    } else if (!CompileAtom(k, stack)) {
        return false;
    }
    if (op == '-' || op == '!')
        return Emit(ExprOpCode::Unary, op, 0, k.pos, stack, 0);
    return true;
}

// As EvalAtom, for variables and literals.
bool TCInterp::CompileAtom(ExprCursor& k, int& stack) {
    const ScriptToken& t = lexer_.token(k.cur);
    switch (t.kind) {
    case TokenKind::Identifier: {
        const std::int32_t name = t.name;
        if (FindBuiltin(name) >= 0 || FindFunction(name) >= 0)
            return false;
        // Reported at the end of the name: a name that is no variable is never looked past.
        return Emit(ExprOpCode::Var, 0, name, t.end, stack, 1) && CompileScan(k);
    }
    case TokenKind::Number:
    case TokenKind::String: {
        if (t.value < 0)
            return false;
        exprConsts_.push_back(lexer_.value(t.value));
        const auto index = static_cast<std::int32_t>(exprConsts_.size()) - 1;
        return Emit(ExprOpCode::Const, 0, index, 0, stack, 1) && CompileScan(k);
    }
    case TokenKind::Delimiter: {
        if (t.first != '\'' || k.pos >= lexer_.size() || lexer_.at(k.pos + 1) != '\'')
            return false;
        exprConsts_.push_back(Variant::fromByte(static_cast<std::uint8_t>(lexer_.at(k.pos))));
        const auto index = static_cast<std::int32_t>(exprConsts_.size()) - 1;
        k.pos += 2;
        return Emit(ExprOpCode::Const, 0, index, 0, stack, 1) && CompileScan(k);
    }
    default:
        return false;
    }
}

void TCInterp::RunCompiled(const CompiledExpr& e, Variant& value) {
    int top = 0, targets = 0;
    const ExprOp* op = exprOps_.data() + e.firstOp;
    const ExprOp* const end = op + e.opCount;
    for (; op != end; ++op) {
        switch (op->code) {
        case ExprOpCode::Const:
            exprStack_[top++] = exprConsts_[op->arg];
            break;
        case ExprOpCode::Var: {
            const Variant* v = FindVariable(op->arg);
            if (!v) {
                pos_ = op->errPos;
                RaiseScriptError(NotAVariable);
            }
            exprStack_[top++] = *v;
            break;
        }
        case ExprOpCode::Target: {
            Variant* v = FindVariable(op->arg);
            if (!v) {
                pos_ = op->errPos;
                RaiseScriptError(NotAVariable);
            }
            exprTargets_[targets++] = v;
            break;
        }
        case ExprOpCode::Store:
            *exprTargets_[--targets] = exprStack_[top - 1];
            break;
        case ExprOpCode::Unary:
            try {
                Variant& x = exprStack_[top - 1];
                x = op->op == '-' ? Variant::negate(x) : Variant::fromBoolean(!x.toBoolean());
            } catch (const std::exception&) {
                pos_ = op->errPos;
                RaiseScriptError(SyntaxError);
            }
            break;
        case ExprOpCode::Binary:
            if (fastBinary(op->op, exprStack_[top - 2], exprStack_[top - 1])) {
                --top;
                break;
            }
            try {
                Variant& left = exprStack_[top - 2];
                left = Operations.byToken[op->op].apply(left, exprStack_[top - 1]);
            } catch (const std::exception&) {
                pos_ = op->errPos;
                RaiseScriptError(SyntaxError);
            }
            --top;
            break;
        }
    }
    value = std::move(exprStack_[0]);
    pos_ = e.endPos;
    cur_ = e.endCur;
}

} // namespace kalvoris
