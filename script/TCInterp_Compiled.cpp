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
// Frame shapes kept at most; a script that makes more is looked up by name from then on.
constexpr std::size_t MaxShapes = 100000;

} // namespace

void TCInterp::ForgetCompiled() {
    exprAt_.assign(lexer_.size() + 1, -1);
    exprs_.clear();
    exprOps_.clear();
    exprConsts_.clear();
    compiledTable_ = BuiltinTable;
    shapes_.assign(1, ShapeNode{-1, -1, -1, -1});
    frameShape_ = 0;
    openArgs_ = TokenStep{};
    closeArgs_ = TokenStep{};
    ForgetStatements();
    ForgetLowered();
}

// The shape of `shape` with one more local named `name` on top; -1 once there are too many.
std::int32_t TCInterp::ShapeChild(std::int32_t shape, std::int32_t name) {
    if (shape < 0)
        return -1;
    for (std::int32_t c = shapes_[shape].firstChild; c >= 0; c = shapes_[c].nextSibling)
        if (shapes_[c].name == name)
            return c;
    if (shapes_.size() >= MaxShapes)
        return -1;
    const auto id = static_cast<std::int32_t>(shapes_.size());
    shapes_.push_back(ShapeNode{shape, name, -1, shapes_[shape].firstChild});
    shapes_[shape].firstChild = id;
    return id;
}

std::int32_t TCInterp::ShapeOfFrame(std::int32_t base) {
    std::int32_t shape = 0;
    for (std::int32_t i = base; i < localCount_; ++i)
        shape = ShapeChild(shape, locals_[i].name);
    return shape;
}

// The variable a Var or Target operation names, as FindVariable finds it; the finding is kept
// for the frame shape it was made in.
Variant* TCInterp::FindAndKeepVariable(ExprOp& op) {
    std::int32_t slot;
    Variant* v;
    const std::int32_t local = FindLocal(op.arg);
    if (local >= 0) {
        slot = local - FrameBase();
        v = &locals_[local].value;
    } else {
        const std::int32_t global = FindGlobalSlot(op.arg);
        if (global < 0)
            return nullptr;
        slot = -1 - global;
        v = &globals_[global].value;
    }
    if (frameShape_ >= 0) {
        op.shape = frameShape_;
        op.slot = slot;
    }
    return v;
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
    ExprOp e{};
    e.code = code;
    e.op = op;
    e.arg = arg;
    e.errPos = errPos;
    exprOps_.push_back(e);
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
    FuseOperations(firstOp);
    CompiledExpr e;
    e.firstOp = firstOp;
    e.opCount = static_cast<std::int32_t>(exprOps_.size()) - firstOp;
    e.form = FormOf(exprOps_.data() + firstOp, e.opCount);
    e.numberTest = false;
    e.testTruths = 0;
    e.testNumber = 0;
    if (e.form == ExprForm::VarJoin) {
        const ExprOp& join = exprOps_[firstOp + 1];
        e.numberTest = join.code == ExprOpCode::BinaryConst && join.op >= OpLess &&
                       join.op <= OpNotEqual && isNumber(exprConsts_[join.arg].kind());
        if (e.numberTest) {
            e.testNumber = numberOf(exprConsts_[join.arg]);
            // Bits: 1 neither less nor greater, 2 less, 4 greater; as the value type orders.
            switch (join.op) {
            case OpLess:
                e.testTruths = 2;
                break;
            case OpGreater:
                e.testTruths = 4;
                break;
            case OpLessEqual:
                e.testTruths = 1 | 2;
                break;
            case OpGreaterEqual:
                e.testTruths = 1 | 4;
                break;
            case OpEqual:
                e.testTruths = 1;
                break;
            default:
                e.testTruths = 2 | 4;
                break;
            }
        }
    }
    e.nesting = compileMaxLevel_;
    e.stackSize = compileMaxStack_;
    e.endPos = k.pos;
    e.endCur = k.cur;
    exprs_.push_back(e);
    return static_cast<std::int32_t>(exprs_.size()) - 1;
}

// A variable or constant right operand is read by its operator: one operation fewer to run.
void TCInterp::FuseOperations(std::int32_t firstOp) {
    std::size_t out = static_cast<std::size_t>(firstOp);
    for (std::size_t i = out; i < exprOps_.size(); ++i) {
        ExprOp op = exprOps_[i];
        if ((op.code == ExprOpCode::Var || op.code == ExprOpCode::Const) &&
            i + 1 < exprOps_.size() && exprOps_[i + 1].code == ExprOpCode::Binary) {
            const ExprOp& binary = exprOps_[i + 1];
            op.varErrPos = op.errPos;
            op.code = op.code == ExprOpCode::Var ? ExprOpCode::BinaryVar : ExprOpCode::BinaryConst;
            op.op = binary.op;
            op.errPos = binary.errPos;
            ++i;
        }
        exprOps_[out++] = op;
    }
    exprOps_.resize(out);
}

TCInterp::ExprForm TCInterp::FormOf(const ExprOp* ops, std::int32_t count) {
    auto join = [](const ExprOp& op) {
        return op.code == ExprOpCode::BinaryVar || op.code == ExprOpCode::BinaryConst;
    };
    if (count == 1 && ops[0].code == ExprOpCode::Var)
        return ExprForm::Var;
    if (count == 1 && ops[0].code == ExprOpCode::Const)
        return ExprForm::Const;
    if (count == 1 && ops[0].code == ExprOpCode::Call)
        return ExprForm::Call;
    if (count == 2 && ops[0].code == ExprOpCode::Var && join(ops[1]))
        return ExprForm::VarJoin;
    if (count == 3 && ops[0].code == ExprOpCode::Target && ops[2].code == ExprOpCode::Store) {
        if (ops[1].code == ExprOpCode::Const)
            return ExprForm::AssignConst;
        if (ops[1].code == ExprOpCode::Call)
            return ExprForm::AssignCall;
    }
    if (count == 4 && ops[0].code == ExprOpCode::Target && ops[1].code == ExprOpCode::Var &&
        join(ops[2]) && ops[3].code == ExprOpCode::Store)
        return ExprForm::AssignVarJoin;
    if (count == 5 && ops[0].code == ExprOpCode::Target && ops[1].code == ExprOpCode::Var &&
        ops[2].code == ExprOpCode::Call && ops[3].code == ExprOpCode::Binary &&
        ops[4].code == ExprOpCode::Store)
        return ExprForm::AssignVarJoinCall;
    return ExprForm::Ops;
}

// A BinaryVar or BinaryConst operation: `out` := `left` joined with the operation's operand.
[[gnu::always_inline]] inline void TCInterp::ApplyJoin(const ExprOp& op, Variant& out,
                                                       const Variant& left) {
    const Variant* right;
    if (op.code == ExprOpCode::BinaryConst) {
        right = &exprConsts_[op.arg];
    } else {
        right = CachedVariable(const_cast<ExprOp&>(op));
        if (!right)
            RaiseAt(op.varErrPos, NotAVariable);
    }
    if (!fastJoin(op.op, out, left, *right))
        JoinByTable(op, out, left, *right);
}

// The operation table's rules, for the operands without a fast path.
void TCInterp::JoinByTable(const ExprOp& op, Variant& out, const Variant& left,
                           const Variant& right) {
    try {
        out = Operations.byToken[op.op].apply(left, right);
    } catch (const std::exception&) {
        RaiseAt(op.errPos, SyntaxError);
    }
}

// The forms, with the same look-ups, errors and results in the same order as the operations.
void TCInterp::RunForm(const CompiledExpr& e, Variant& value) {
    // A call may remember further expressions: `e` and the operations may move.
    const std::int32_t endPos = e.endPos, endCur = e.endCur;
    ExprOp* ops = exprOps_.data() + e.firstOp;
    switch (e.form) {
    case ExprForm::Const:
        value = exprConsts_[ops[0].arg];
        break;
    case ExprForm::Call:
        RunCall(ops[0], value); // worked out in the caller's value, as the operations do
        break;
    case ExprForm::Var:
    case ExprForm::VarJoin: {
        const Variant* v = CachedVariable(ops[0]);
        if (!v)
            RaiseAt(ops[0].errPos, NotAVariable);
        if (e.form == ExprForm::VarJoin)
            ApplyJoin(ops[1], value, *v);
        else
            value = *v;
        break;
    }
    case ExprForm::AssignConst:
    case ExprForm::AssignVarJoin: {
        Variant* target = CachedVariable(ops[0]);
        if (!target)
            RaiseAt(ops[0].errPos, NotAVariable);
        if (e.form == ExprForm::AssignConst) {
            value = exprConsts_[ops[1].arg];
        } else {
            const Variant* v = CachedVariable(ops[1]);
            if (!v)
                RaiseAt(ops[1].errPos, NotAVariable);
            ApplyJoin(ops[2], value, *v);
        }
        *target = value;
        break;
    }
    case ExprForm::AssignCall: {
        Variant* target = CachedVariable(ops[0]);
        if (!target)
            RaiseAt(ops[0].errPos, NotAVariable);
        RunCall(ops[1], value); // the first operand: worked out in the caller's value
        *target = value;
        break;
    }
    case ExprForm::AssignVarJoinCall:
        RunVarJoinCall(ops, value);
        break;
    case ExprForm::Ops:
        break;
    }
    pos_ = endPos;
    cur_ = endCur;
}

// target = variable op call: the target and the variable are looked up, and the variable read,
// before the call, as the operations do; the target is written once the join succeeded.
void TCInterp::RunVarJoinCall(ExprOp* ops, Variant& value) {
    Variant* target = CachedVariable(ops[0]);
    if (!target)
        RaiseAt(ops[0].errPos, NotAVariable);
    const Variant* v = CachedVariable(ops[1]);
    if (!v)
        RaiseAt(ops[1].errPos, NotAVariable);
    const Variant left = *v;
    const ExprOp join = ops[3]; // the call may move the operations
    Variant right;
    RunCall(ops[2], right);
    if (!fastJoin(join.op, value, left, right))
        JoinByTable(join, value, left, right);
    *target = value;
}

// A variable assigned a join or a call, straight into the variable: a join reads its operands
// before it writes, and a failing one writes nothing, as the Store after it would not run.
void TCInterp::RunAssignment(const CompiledExpr& e) {
    const std::int32_t endPos = e.endPos, endCur = e.endCur;
    ExprOp* ops = exprOps_.data() + e.firstOp;
    Variant* target = CachedVariable(ops[0]);
    if (!target)
        RaiseAt(ops[0].errPos, NotAVariable);
    if (e.form == ExprForm::AssignCall) {
        Variant result;
        RunCall(ops[1], result);
        *target = std::move(result);
    } else if (e.form == ExprForm::AssignVarJoinCall) {
        Variant result;
        RunVarJoinCall(ops, result);
    } else {
        const Variant* v = CachedVariable(ops[1]);
        if (!v)
            RaiseAt(ops[1].errPos, NotAVariable);
        ApplyJoin(ops[2], *target, *v);
    }
    pos_ = endPos;
    cur_ = endCur;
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
        // A name that is no variable is reported at once at its end, with or without "=".
        const ExprCursor atName = k;
        if (!CompileScan(k))
            return false;
        const ScriptToken& next = lexer_.token(k.cur);
        if (next.kind == TokenKind::Delimiter && next.first == '=') {
            // A built-in or function name before "=" is assigned only when it is a variable
            // too, which only the run knows.
            if (FindBuiltin(name) >= 0 || FindFunction(name) >= 0)
                return false;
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
    } else {
        const std::size_t before = exprOps_.size();
        if (!CompileAtom(k, level, stack))
            return false;
        // A negated number literal is a constant: negating a number never fails.
        if (op == '-' && exprOps_.size() == before + 1 &&
            exprOps_.back().code == ExprOpCode::Const) {
            Variant& c = exprConsts_[exprOps_.back().arg];
            if (c.kind() == Variant::Kind::Integer) {
                c.setWide(-static_cast<std::int64_t>(c.integerValue()));
                return true;
            }
            if (c.kind() == Variant::Kind::Real) {
                c.setReal(-c.realValue());
                return true;
            }
        }
    }
    if (op == '-' || op == '!')
        return Emit(ExprOpCode::Unary, op, 0, k.pos, stack, 0);
    return true;
}

// As EvalAtom, for calls, variables and literals.
bool TCInterp::CompileAtom(ExprCursor& k, int level, int& stack) {
    const ScriptToken& t = lexer_.token(k.cur);
    switch (t.kind) {
    case TokenKind::Identifier: {
        const std::int32_t name = t.name;
        const std::int32_t builtin = FindBuiltin(name);
        if (builtin >= 0)
            return CompileCall(k, level, stack, true, builtin);
        const std::int32_t function = FindFunction(name);
        if (function >= 0)
            return CompileCall(k, level, stack, false, function);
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

// A call: made at run time from the scan position after its name, exactly as EvalAtom makes
// it, its arguments read through the argument protocol (each one a remembered expression of
// its own). Here only its end is found: the ")" that closes its "(".
bool TCInterp::CompileCall(ExprCursor& k, int level, int& stack, bool builtin, std::int32_t index) {
    const ExprCursor atName = k;
    if (!CompileScan(k))
        return false;
    const ScriptToken& open = lexer_.token(k.cur);
    if (open.kind != TokenKind::Delimiter || open.first != '(')
        return false;
    const std::int32_t openCur = k.cur;
    for (int depth = 1; depth > 0;) {
        if (!CompileScan(k))
            return false;
        const ScriptToken& t = lexer_.token(k.cur);
        if (t.kind == TokenKind::Delimiter) {
            if (t.keyword == EndOfText && t.length == 0)
                return false;
            if (t.first == '(')
                ++depth;
            else if (t.first == ')')
                --depth;
            else if (t.first == '\'') {
                // A character constant is read whole, whatever its character.
                if (k.pos < lexer_.size())
                    ++k.pos;
                if (lexer_.at(k.pos) == '\'')
                    ++k.pos;
            }
        }
    }
    if (!Emit(ExprOpCode::Call, builtin ? 1 : 0, index, atName.pos, stack, 1))
        return false;
    ExprOp& call = exprOps_.back();
    call.slot = atName.cur;
    call.level = level;
    call.callEnd = k.pos;
    call.open = {lexer_.token(openCur).end, openCur, atName.pos};
    // The ")" as CloseArguments reads it after the last argument put it back.
    const std::int32_t closeCur = k.cur;
    if (lexer_.tokenAt(k.pos - 1) == closeCur)
        exprOps_.back().close = {k.pos, closeCur, k.pos - 1};
    return CompileScan(k);
}

void TCInterp::RunCall(const ExprOp& op, Variant& result) {
    if (op.op != 0) {
        RunBuiltinCall(op, result);
        return;
    }
    const std::int32_t level = op.level, end = op.callEnd;
    pos_ = op.errPos;
    cur_ = op.slot;
    nesting_ += level;
    try {
        CallFunction(op.arg, result);
    } catch (const std::exception&) {
        nesting_ -= level;
        RaiseScriptError(SyntaxError); // a failed cast or value operation inside
    }
    nesting_ -= level;
    if (pos_ != end)
        RaiseScriptError(SyntaxError);
}

void TCInterp::RunOps(const CompiledExpr& compiled, Variant& value) {
    // Calls may remember further expressions and nest further runs: the lists can grow.
    const CompiledExpr e = compiled;
    const std::int32_t base = evalTop_;
    if (static_cast<std::size_t>(base + e.stackSize) > evalStack_.size())
        evalStack_.resize(static_cast<std::size_t>(base + e.stackSize) * 2);
    evalTop_ = base + e.stackSize;
    Variant* stack = evalStack_.data() + base;
    Variant* targets[MaxExprStack];
    int top = 0, targetCount = 0;
    for (std::int32_t i = e.firstOp, end = e.firstOp + e.opCount; i != end; ++i) {
        ExprOp& op = exprOps_[i];
        switch (op.code) {
        case ExprOpCode::Const:
            stack[top++] = exprConsts_[op.arg];
            break;
        case ExprOpCode::Var: {
            const Variant* v = CachedVariable(op);
            if (!v) {
                pos_ = op.errPos;
                RaiseScriptError(NotAVariable);
            }
            stack[top++] = *v;
            break;
        }
        case ExprOpCode::Target: {
            Variant* v = CachedVariable(op);
            if (!v) {
                pos_ = op.errPos;
                RaiseScriptError(NotAVariable);
            }
            targets[targetCount++] = v;
            break;
        }
        case ExprOpCode::Store:
            *targets[--targetCount] = stack[top - 1];
            break;
        case ExprOpCode::Unary: {
            Variant& x = stack[top - 1];
            if (op.op == '-' && x.kind() == Variant::Kind::Integer) {
                x.setWide(-static_cast<std::int64_t>(x.integerValue()));
                break;
            }
            if (op.op == '-' && x.kind() == Variant::Kind::Real) {
                x.setReal(-x.realValue());
                break;
            }
            try {
                x = op.op == '-' ? Variant::negate(x) : Variant::fromBoolean(!x.toBoolean());
            } catch (const std::exception&) {
                pos_ = op.errPos;
                RaiseScriptError(SyntaxError);
            }
            break;
        }
        case ExprOpCode::Binary:
            if (fastBinary(op.op, stack[top - 2], stack[top - 1])) {
                --top;
                break;
            }
            try {
                Variant& left = stack[top - 2];
                left = Operations.byToken[op.op].apply(left, stack[top - 1]);
            } catch (const std::exception&) {
                pos_ = op.errPos;
                RaiseScriptError(SyntaxError);
            }
            --top;
            break;
        case ExprOpCode::BinaryVar:
        case ExprOpCode::BinaryConst: {
            Variant& left = stack[top - 1];
            ApplyJoin(op, left, left);
            break;
        }
        case ExprOpCode::Call: {
            // The first operand is worked out in the caller's value, the others in new ones.
            Variant result;
            if (top == 0)
                result = value;
            RunCall(op, result);
            stack = evalStack_.data() + base;
            stack[top++] = std::move(result);
            break;
        }
        }
    }
    value = std::move(stack[0]);
    evalTop_ = base;
    pos_ = e.endPos;
    cur_ = e.endCur;
}

} // namespace kalvoris
