// Remembered loops: a for loop read once into a flat list of operations. The reading below
// follows ExecuteBlock, ExecuteIf and SkipBlock token for token and gives up on anything they
// could read differently from one another (a brace or ";" inside an expression, a character
// constant, a "{" inside a block, keywords other than `if` and `else`); such loops keep being
// read statement by statement.
#include "script/ScriptOperations.h"
#include "script/TCInterp.h"

#include <algorithm>
#include <exception>

namespace kalvoris {

using namespace script_ops;

void TCInterp::ForgetLoops() {
    loopAt_.assign(static_cast<std::size_t>(lexer_.size()) + 1, -1);
    loops_.clear();
}

// A for loop's condition follows a ";", a while loop's its keyword: the positions never meet.
std::int32_t TCInterp::LoopPlanAt(std::int32_t conditionPos, bool whileLoop) {
    if (loopAt_[conditionPos] == -1) {
        loopAt_[conditionPos] = -2;
        auto plan = std::make_unique<LoopPlan>();
        plan->whileLoop = whileLoop;
        if (whileLoop ? CompileWhileLoop(*plan, conditionPos) : CompileLoop(*plan, conditionPos)) {
            LoopOp next;
            next.code = LoopOpCode::Next;
            next.steps = plan->bodyEndSteps;
            plan->body.push_back(std::move(next));
            ShortenJumps(*plan);
            const LoopOp& c = plan->condition;
            const LoopOp& step = plan->step;
            plan->counter = !whileLoop && step.code == LoopOpCode::Join && step.constRight &&
                            step.vars[0] == step.vars[1] && c.vars[0] == step.vars[0] &&
                            c.vars[1] < 0 && !c.both &&
                            step.constant.kind() == Variant::Kind::Integer &&
                            (step.join.op == '+' || step.join.op == '-');
            if (plan->counter) {
                const std::int64_t by = step.constant.integerValue();
                plan->counterStep = static_cast<std::int32_t>(step.join.op == '+' ? by : -by);
                plan->counter = step.join.op == '+' || by != INT32_MIN;
            }
            loops_.push_back(std::move(plan));
            loopAt_[conditionPos] = static_cast<std::int32_t>(loops_.size()) - 1;
        }
    }
    return loopAt_[conditionPos];
}

// True when no token from `from` up to `to` is a brace, a ";", a character constant, a blank,
// the end or a lexer error: skipping then reads past these tokens exactly as running does.
bool TCInterp::PlainTokens(std::int32_t from, std::int32_t to) {
    for (std::int32_t pos = from; pos < to;) {
        const ScriptToken& t = lexer_.token(lexer_.tokenAt(pos));
        if (t.end - t.length >= to)
            break; // nothing but white space before `to`
        if (t.kind == TokenKind::Error || t.kind == TokenKind::Block)
            return false;
        if (t.kind == TokenKind::Delimiter && (t.length == 0 || t.first == ';' || t.first == '\''))
            return false;
        pos = t.end;
    }
    return true;
}

// Where SkipHeader leaves the scan position from `pos`: past the ")" that closes the header.
bool TCInterp::FindHeaderEnd(std::int32_t pos, std::int32_t& end, std::int32_t& endCur) {
    for (int parentheses = 1; parentheses > 0;) {
        const std::int32_t cur = lexer_.tokenAt(pos);
        const ScriptToken& t = lexer_.token(cur);
        if (t.kind == TokenKind::Error ||
            (t.kind == TokenKind::Delimiter && (t.length == 0 || t.first == '\'')))
            return false;
        if (t.kind == TokenKind::Delimiter && t.first == '(')
            ++parentheses;
        else if (t.kind == TokenKind::Delimiter && t.first == ')')
            --parentheses;
        pos = t.end;
        endCur = cur;
    }
    end = pos;
    return true;
}

// A name read after one of the plan's var lists declared it is that local (the last one of
// that name, as FindLocal finds it); any other is looked up as the plan starts.
std::int32_t TCInterp::LoopVariable(LoopPlan& plan, std::int32_t name) {
    std::int32_t declared = -1;
    for (auto i = static_cast<std::int32_t>(plan.declaredNames.size()) - 1; i >= 0; --i)
        if (plan.declaredNames[i] == name) {
            declared = i;
            break;
        }
    for (std::size_t i = 0; i < plan.names.size(); ++i)
        if (plan.names[i] == name && plan.declared[i] == declared)
            return static_cast<std::int32_t>(i);
    if (plan.names.size() >= MaxLoopVariables)
        return -1;
    plan.names.push_back(name);
    plan.places.push_back(0);
    plan.declared.push_back(declared);
    return static_cast<std::int32_t>(plan.names.size()) - 1;
}

// for_stat -> 'for' '(' init ';' condition ';' step ')' block, from the condition on.
bool TCInterp::CompileLoop(LoopPlan& plan, std::int32_t conditionPos) {
    const std::int32_t condition = ExpressionAt(conditionPos);
    if (condition < 0)
        return false;
    const CompiledExpr c = exprs_[condition];
    const ScriptToken& semicolon = lexer_.token(c.endCur);
    if (semicolon.kind != TokenKind::Delimiter || semicolon.first != ';' ||
        !PlainTokens(conditionPos, c.endPos) || c.endPos >= lexer_.size() ||
        !CompileLoopTest(plan, condition, plan.condition))
        return false;
    const std::int32_t stepPos = c.endPos + 1; // past the ";", as StepOverChar steps
    const std::int32_t step = ExpressionAt(stepPos);
    std::int32_t headerEnd = 0, headerCur = 0;
    if (step < 0 || !CompileLoopStatement(plan, step, true, plan.step) ||
        !FindHeaderEnd(stepPos, headerEnd, headerCur))
        return false;
    plan.condition.truthPos = headerEnd;
    plan.condition.truthCur = headerCur;
    plan.depth = std::max(exprs_[condition].nesting, exprs_[step].nesting);
    int pending = 0;
    LoopBlockEnd end;
    if (!CompileLoopBlock(plan, headerEnd, 1, pending, end))
        return false;
    plan.bodyEndSteps = pending;
    plan.endPos = end.skipPos;
    plan.endCur = end.skipCur;
    return true;
}

// while_stat -> 'while' condition block, from the condition on. A turn ends with the enclosing
// block reading the `while` again: one statement more.
bool TCInterp::CompileWhileLoop(LoopPlan& plan, std::int32_t conditionPos) {
    const std::int32_t condition = ExpressionAt(conditionPos);
    if (condition < 0)
        return false;
    const CompiledExpr c = exprs_[condition];
    if (!PlainTokens(conditionPos, c.endPos) || !CompileLoopTest(plan, condition, plan.condition))
        return false;
    plan.depth = c.nesting;
    int pending = 0;
    LoopBlockEnd end;
    if (!CompileLoopBlock(plan, c.endPos, 1, pending, end))
        return false;
    plan.bodyEndSteps = pending + 1;
    plan.endPos = end.skipPos;
    plan.endCur = end.skipCur;
    return true;
}

// block -> '{' { statement } '}' | statement, as ExecuteBlock reads it from `pos`. `pending`
// carries the statements read since the last operation; it is left holding those read after it.
bool TCInterp::CompileLoopBlock(LoopPlan& plan, std::int32_t pos, int level, int& pending,
                                LoopBlockEnd& end) {
    if (level > MaxLoopLevel)
        return false;
    plan.depth = std::max(plan.depth, level);
    bool block = false;
    for (;;) {
        if (plan.body.size() > MaxLoopOps)
            return false;
        const CompiledStmt n = StatementAt(pos);
        ++pending;
        switch (n.kind) {
        case StmtKind::Blank:
            pos = n.end;
            continue;
        case StmtKind::Skip:
            // Only a stray ";": any other stray token may start a constant that skipping
            // steps over.
            if (!block || lexer_.token(n.endCur).kind != TokenKind::Delimiter ||
                lexer_.token(n.endCur).first != ';')
                return false;
            pos = n.end;
            continue;
        case StmtKind::Open:
            if (block)
                return false; // a "{" inside a block does not nest
            block = true;
            pos = n.end;
            continue;
        case StmtKind::Close:
            if (!block)
                return false;
            end = {n.end, n.endCur, 0};
            return true;
        case StmtKind::Expression: {
            const CompiledExpr e = exprs_[n.expr];
            if (!PlainTokens(pos, e.endPos))
                return false;
            LoopOp op;
            if (!CompileLoopStatement(plan, n.expr, false, op))
                return false;
            op.level = static_cast<std::uint8_t>(level);
            op.steps = pending;
            pending = 0;
            plan.body.push_back(std::move(op));
            plan.depth = std::max(plan.depth, level + e.nesting);
            if (!block) {
                // A lone statement: running stops before its ";", skipping takes it.
                end = {n.semicolonEnd, n.semicolonCur, 1};
                return true;
            }
            pending = 1; // the ";", read as a statement of its own
            pos = n.semicolonEnd;
            continue;
        }
        case StmtKind::If:
            if (!block || !CompileLoopIf(plan, pos, level, pending, pos))
                return false;
            continue;
        default:
            return false;
        }
    }
}

// if_stat -> 'if' expression block [ 'else' block ], at `stmtPos` inside a block at `level`.
// Leaves `next` where the enclosing block reads on, whichever branch ran.
bool TCInterp::CompileLoopIf(LoopPlan& plan, std::int32_t stmtPos, int level, int& pending,
                             std::int32_t& next) {
    const CompiledStmt n = StatementAt(stmtPos);
    const CompiledExpr e = exprs_[n.expr];
    LoopOp test;
    if (!PlainTokens(n.end, e.endPos) || !CompileLoopTest(plan, n.expr, test))
        return false;
    test.level = static_cast<std::uint8_t>(level);
    test.steps = pending;
    pending = 0;
    plan.depth = std::max(plan.depth, level + e.nesting);
    const std::size_t testAt = plan.body.size();
    plan.body.push_back(std::move(test));

    int thenPending = 0;
    LoopBlockEnd thenEnd;
    if (!CompileLoopBlock(plan, e.endPos, level + 1, thenPending, thenEnd))
        return false;
    // A false condition skips the branch and reads one token: `else`, or one put back.
    const std::int32_t after = lexer_.tokenAt(thenEnd.skipPos);
    const ScriptToken& t = lexer_.token(after);
    if (t.kind == TokenKind::Error)
        return false;
    const bool hasElse = t.kind == TokenKind::Keyword && t.keyword == KwElse;
    // A token put back steps back by its text's length, so a text constant is not put back to
    // where it began: the reading goes on from inside it, and only the reading can follow that.
    if (!hasElse && !IsBlankToken(t) && t.end - t.length != t.start)
        return false;
    // A blank looked for `else` is not put back (it has no length), so the statement after
    // it is the next one read; the enclosing block still counts it for the branch that ran.
    plan.body[testAt].falseTakesBlank = IsBlankToken(t);
    // After the branch ran, this block reads the ";" of a lone statement and the `else`.
    LoopOp close;
    close.code = hasElse ? LoopOpCode::Jump : LoopOpCode::Count;
    close.level = static_cast<std::uint8_t>(level);
    close.steps = thenPending + thenEnd.between + (hasElse ? 1 : 0);
    const std::size_t closeAt = plan.body.size();
    plan.body.push_back(std::move(close));
    plan.body[testAt].next = static_cast<std::int32_t>(plan.body.size());
    next = thenEnd.skipPos;
    if (!hasElse)
        return true;

    int elsePending = 0;
    LoopBlockEnd elseEnd;
    if (!CompileLoopBlock(plan, t.end, level + 1, elsePending, elseEnd))
        return false;
    LoopOp count;
    count.level = static_cast<std::uint8_t>(level);
    count.steps = elsePending + elseEnd.between;
    plan.body.push_back(std::move(count));
    plan.body[closeAt].next = static_cast<std::int32_t>(plan.body.size());
    next = elseEnd.skipPos;
    return true;
}

namespace {

// Bit 1 << (less + 2 * greater) set for the outcomes a relation holds for, by its operator
// token, as the operation table orders numbers: neither (equal, or NaN), less, greater.
constexpr std::uint8_t RelationTruths[] = {0, 2, 3, 4, 5, 1, 6};

bool IsRelation(std::uint8_t op) {
    return op >= OpLess && op <= OpNotEqual;
}

} // namespace

// A relation of a variable and a variable or number constant, `ops` its two operations: the
// variables by their index in the plan's table (-1 for the number), the number and the truths.
bool TCInterp::CompileRelation(LoopPlan& plan, const ExprOp* ops, std::int32_t* vars,
                               double& number, std::uint8_t& truths) {
    if (ops[0].code != ExprOpCode::Var || !IsRelation(ops[1].op))
        return false;
    if (ops[1].code == ExprOpCode::BinaryConst) {
        const Variant& c = exprConsts_[ops[1].arg];
        if (!isNumber(c.kind()))
            return false;
        number = numberOf(c);
        vars[1] = -1;
    } else if (ops[1].code == ExprOpCode::BinaryVar) {
        vars[1] = LoopVariable(plan, ops[1].arg);
        if (vars[1] < 0)
            return false;
    } else {
        return false;
    }
    vars[0] = LoopVariable(plan, ops[0].arg);
    truths = RelationTruths[ops[1].op];
    return vars[0] >= 0;
}

// A condition: a variable against a number is compared in place, anything else runs.
bool TCInterp::CompileLoopTest(LoopPlan& plan, std::int32_t expr, LoopOp& op) {
    const CompiledExpr& e = exprs_[expr];
    op.code = LoopOpCode::Test;
    op.expr = expr;
    const ExprOp* ops = exprOps_.data() + e.firstOp;
    // Two relations joined by && or ||, both taken as the operation table takes both sides.
    if (e.form == ExprForm::Ops && e.opCount == 5 && ops[4].code == ExprOpCode::Binary &&
        (ops[4].op == OpAnd || ops[4].op == OpOr)) {
        LoopOp both = op;
        if (CompileRelation(plan, ops, both.vars, both.number, both.truths) &&
            CompileRelation(plan, ops + 2, both.vars2, both.number2, both.truths2)) {
            both.both = ops[4].op;
            op = std::move(both);
        }
        return true; // else run whole
    }
    if (e.numberTest) {
        op.vars[0] = LoopVariable(plan, exprOps_[e.firstOp].arg);
        if (op.vars[0] < 0)
            return false;
        op.number = e.testNumber;
        op.truths = e.testTruths;
        return true;
    }
    if (e.form == ExprForm::VarJoin && ops[1].code == ExprOpCode::BinaryVar &&
        IsRelation(ops[1].op)) {
        std::int32_t vars[2] = {-1, -1};
        double unused = 0;
        if (!CompileRelation(plan, ops, vars, unused, op.truths))
            return false;
        op.vars[0] = vars[0];
        op.vars[1] = vars[1];
        return true;
    }
    // Arithmetic, or a relation of it, worked out on numbers.
    CompileCompute(plan, expr, false, op);
    return true;
}

// An expression statement, or the step (whose value the loop keeps for the next step, as
// ExecuteFor does).
bool TCInterp::CompileLoopStatement(LoopPlan& plan, std::int32_t expr, bool step, LoopOp& op) {
    const CompiledExpr& e = exprs_[expr];
    const ExprOp* ops = exprOps_.data() + e.firstOp;
    op.expr = expr;
    op.code = LoopOpCode::Statement;
    if (e.form == ExprForm::AssignVarJoin) {
        op.code = LoopOpCode::Join;
        op.join = ops[2];
        op.vars[0] = LoopVariable(plan, ops[0].arg);
        op.vars[1] = LoopVariable(plan, ops[1].arg);
        op.constRight = ops[2].code == ExprOpCode::BinaryConst;
        if (op.constRight)
            op.constant = exprConsts_[ops[2].arg];
        else
            op.vars[2] = LoopVariable(plan, ops[2].arg);
        return op.vars[0] >= 0 && op.vars[1] >= 0 && (op.constRight || op.vars[2] >= 0);
    }
    if (e.form == ExprForm::AssignVarJoinCall && !step) {
        op.code = LoopOpCode::JoinCall;
        op.call = ops[2];
        op.join = ops[3];
        op.vars[0] = LoopVariable(plan, ops[0].arg);
        op.vars[1] = LoopVariable(plan, ops[1].arg);
        if (op.vars[0] < 0 || op.vars[1] < 0)
            return false;
        op.planned = CompilePlannedCall(plan, op.call, 0);
        return true;
    }
    if (e.form == ExprForm::Ops && e.opCount == 3 && ops[0].code == ExprOpCode::Target &&
        ops[1].code == ExprOpCode::Var && ops[2].code == ExprOpCode::Store && !step) {
        op.code = LoopOpCode::Set;
        op.vars[0] = LoopVariable(plan, ops[0].arg);
        op.vars[1] = LoopVariable(plan, ops[1].arg);
        return op.vars[0] >= 0 && op.vars[1] >= 0;
    }
    if (e.form == ExprForm::AssignConst && !step) {
        op.code = LoopOpCode::Set;
        op.constant = exprConsts_[ops[1].arg];
        op.vars[0] = LoopVariable(plan, ops[0].arg);
        return op.vars[0] >= 0;
    }
    if (e.form == ExprForm::AssignCall && !step) {
        op.code = LoopOpCode::Call;
        op.join = ops[1];
        op.vars[0] = LoopVariable(plan, ops[0].arg);
        if (op.vars[0] < 0)
            return false;
        op.planned = CompilePlannedCall(plan, op.join, 0);
        return true;
    }
    if (e.form == ExprForm::Ops && !step && CompileCompute(plan, expr, true, op))
        op.code = LoopOpCode::Compute;
    return true;
}

// A step's code on the way of a program whose operands are all Reals: its kind and operator
// in one (see RunCompute).
std::uint8_t TCInterp::RealStep(const ComputeStep& step) {
    if (step.code == ComputeCode::Var)
        return 0;
    if (step.code == ComputeCode::Const)
        return 1;
    if (step.code == ComputeCode::Negate)
        return 2;
    const int kind = step.code == ComputeCode::JoinVar     ? 0
                     : step.code == ComputeCode::JoinConst ? 1
                                                           : 2;
    int op = 4; // a relation
    switch (step.op) {
    case '+':
        op = 0;
        break;
    case '-':
        op = 1;
        break;
    case '*':
        op = 2;
        break;
    case '/':
        op = 3;
        break;
    default:
        break;
    }
    return static_cast<std::uint8_t>(3 + 5 * kind + op);
}

// An expression of variables and constants joined by operators, with no call and no
// assignment inside, as a program over the plan's variables; with `assigns`, one variable
// assigned it (its index in op.vars[0]). False, with the plan as it was, for any other.
bool TCInterp::CompileCompute(LoopPlan& plan, std::int32_t expr, bool assigns, LoopOp& op) {
    const CompiledExpr& e = exprs_[expr];
    const ExprOp* ops = exprOps_.data() + e.firstOp;
    std::int32_t from = 0, to = e.opCount;
    if (assigns) {
        if (to < 3 || ops[0].code != ExprOpCode::Target || ops[to - 1].code != ExprOpCode::Store)
            return false;
        ++from;
        --to;
    }
    const std::size_t names = plan.names.size(), first = plan.program.size();
    auto undo = [&] {
        plan.names.resize(names);
        plan.places.resize(names);
        plan.declared.resize(names);
        plan.program.resize(first);
        return false;
    };
    std::int32_t target = -1;
    if (assigns && (target = LoopVariable(plan, ops[0].arg)) < 0)
        return undo();
    int depth = 0;
    for (std::int32_t i = from; i < to; ++i) {
        const ExprOp& x = ops[i];
        ComputeStep step;
        step.op = x.op;
        switch (x.code) {
        case ExprOpCode::Var:
        case ExprOpCode::BinaryVar:
            step.code = x.code == ExprOpCode::Var ? ComputeCode::Var : ComputeCode::JoinVar;
            step.var = LoopVariable(plan, x.arg);
            if (step.var < 0)
                return undo();
            break;
        case ExprOpCode::Const:
        case ExprOpCode::BinaryConst:
            step.code = x.code == ExprOpCode::Const ? ComputeCode::Const : ComputeCode::JoinConst;
            step.constant = exprConsts_[x.arg];
            if (!isNumber(step.constant.kind()))
                return undo();
            break;
        case ExprOpCode::Binary:
            step.code = ComputeCode::Join;
            break;
        case ExprOpCode::Unary:
            if (x.op != '-')
                return undo();
            step.code = ComputeCode::Negate;
            break;
        default:
            return undo();
        }
        depth += step.code == ComputeCode::Var || step.code == ComputeCode::Const ? 1
                 : step.code == ComputeCode::Join                                 ? -1
                                                                                  : 0;
        if (depth > MaxComputeStack)
            return undo();
        // Arithmetic, and one relation as the last step: its truth is the value.
        const bool joins = step.code == ComputeCode::JoinVar ||
                           step.code == ComputeCode::JoinConst || step.code == ComputeCode::Join;
        const bool relation = step.op >= OpLess && step.op <= OpNotEqual;
        if (joins && !(step.op == '+' || step.op == '-' || step.op == '*' || step.op == '/' ||
                       (relation && i == to - 1)))
            return undo();
        plan.program.push_back(std::move(step));
    }
    if (depth != 1)
        return undo();
    op.vars[0] = target;
    op.first = static_cast<std::int32_t>(first);
    op.count = static_cast<std::int32_t>(plan.program.size() - first);
    op.realConstants =
        std::all_of(plan.program.begin() + static_cast<std::ptrdiff_t>(first), plan.program.end(),
                    [](const ComputeStep& s) {
                        return (s.code != ComputeCode::Const && s.code != ComputeCode::JoinConst) ||
                               s.constant.kind() == Variant::Kind::Real;
                    });
    for (auto s = plan.program.begin() + static_cast<std::ptrdiff_t>(first);
         s != plan.program.end(); ++s)
        s->real = RealStep(*s);
    return true;
}

namespace {

// An operand of a Compute program: an Integer or a Real.
struct Number {
    double real;
    std::int32_t integer;
    bool whole; // an Integer
};

[[gnu::always_inline]] inline bool loadNumber(const Variant& v, Number& n) {
    if (v.kind() == Variant::Kind::Real) {
        n.real = v.realValue();
        n.whole = false;
        return true;
    }
    if (v.kind() == Variant::Kind::Integer) {
        n.integer = v.integerValue();
        n.whole = true;
        return true;
    }
    return false;
}

// `x` joined with `y` as fastJoin joins them. 0: a number in `x`; 1, 2: a truth false or
// true; -1: left to the operation table.
[[gnu::always_inline]] inline int joinNumbers(std::uint8_t o, Number& x, const Number& y) {
    if (x.whole && y.whole && (o == '+' || o == '-' || o == '*')) {
        const std::int64_t a = x.integer, b = y.integer;
        const std::int64_t r = o == '+' ? a + b : o == '-' ? a - b : a * b;
        if (r < INT32_MIN || r > INT32_MAX) {
            x.real = static_cast<double>(r);
            x.whole = false;
        } else {
            x.integer = static_cast<std::int32_t>(r);
        }
        return 0;
    }
    const double a = x.whole ? x.integer : x.real, b = y.whole ? y.integer : y.real;
    x.whole = false;
    switch (o) {
    case '+':
        x.real = a + b;
        return 0;
    case '-':
        x.real = a - b;
        return 0;
    case '*':
        x.real = a * b;
        return 0;
    case '/':
        if (b == 0)
            return -1;
        x.real = a / b;
        return 0;
    case OpLess:
        return 1 + (a < b);
    case OpGreater:
        return 1 + (a > b);
    case OpLessEqual:
        return 1 + !(a > b);
    case OpGreaterEqual:
        return 1 + !(a < b);
    case OpEqual:
        return 1 + (!(a < b) && !(a > b));
    case OpNotEqual:
        return 1 + (a < b || a > b);
    default:
        return -1;
    }
}

} // namespace

// A Compute program on numbers, with the results fastJoin gives; false, with `out` untouched,
// when an operand is no number or the operation needs the table (a division by zero): the
// expression then runs as written, and having only read variables, it runs alike.
bool TCInterp::RunCompute(const LoopPlan& plan, const LoopOp& op, Variant* const* vars,
                          Variant& out) {
    const ComputeStep* const first = plan.program.data() + op.first;
    const ComputeStep* const end = first + op.count;
    if (op.realConstants) {
        // Prices are Reals: while every operand is one, the steps work on doubles alone, with
        // the results joinNumbers gives for two Reals. Each step goes to the next one's code
        // from its own end.
        static void* const code[] = {
            &&var,           &&constant,    &&negate,        &&varAdd,   &&varSubtract,
            &&varMultiply,   &&varDivide,   &&varRelation,   &&constAdd, &&constSubtract,
            &&constMultiply, &&constDivide, &&constRelation, &&add,      &&subtract,
            &&multiply,      &&divide,      &&relation};
        static_assert(sizeof code / sizeof code[0] == RealStepCount);
        double stack[MaxComputeStack];
        double* top = stack; // the next free place
        double y = 0;
        const ComputeStep* s = first;
#define KALVORIS_NEXT_STEP()                                                                       \
    do {                                                                                           \
        if (++s == end)                                                                            \
            goto real;                                                                             \
        goto* code[s->real];                                                                       \
    } while (false)
#define KALVORIS_VARIABLE(into)                                                                    \
    do {                                                                                           \
        const Variant& v = *vars[s->var];                                                          \
        if (v.kind() != Variant::Kind::Real)                                                       \
            goto mixed;                                                                            \
        into = v.realValue();                                                                      \
    } while (false)
        goto* code[s->real];
    var:
        KALVORIS_VARIABLE(*top);
        ++top;
        KALVORIS_NEXT_STEP();
    constant:
        *top++ = s->constant.realValue();
        KALVORIS_NEXT_STEP();
    negate:
        top[-1] = -top[-1];
        KALVORIS_NEXT_STEP();
    varAdd:
        KALVORIS_VARIABLE(y);
        top[-1] = top[-1] + y;
        KALVORIS_NEXT_STEP();
    varSubtract:
        KALVORIS_VARIABLE(y);
        top[-1] = top[-1] - y;
        KALVORIS_NEXT_STEP();
    varMultiply:
        KALVORIS_VARIABLE(y);
        top[-1] = top[-1] * y;
        KALVORIS_NEXT_STEP();
    varDivide:
        KALVORIS_VARIABLE(y);
        if (y == 0)
            return false;
        top[-1] = top[-1] / y;
        KALVORIS_NEXT_STEP();
    constAdd:
        top[-1] = top[-1] + s->constant.realValue();
        KALVORIS_NEXT_STEP();
    constSubtract:
        top[-1] = top[-1] - s->constant.realValue();
        KALVORIS_NEXT_STEP();
    constMultiply:
        top[-1] = top[-1] * s->constant.realValue();
        KALVORIS_NEXT_STEP();
    constDivide:
        y = s->constant.realValue();
        if (y == 0)
            return false;
        top[-1] = top[-1] / y;
        KALVORIS_NEXT_STEP();
    add:
        y = *--top;
        top[-1] = top[-1] + y;
        KALVORIS_NEXT_STEP();
    subtract:
        y = *--top;
        top[-1] = top[-1] - y;
        KALVORIS_NEXT_STEP();
    multiply:
        y = *--top;
        top[-1] = top[-1] * y;
        KALVORIS_NEXT_STEP();
    divide:
        y = *--top;
        if (y == 0)
            return false;
        top[-1] = top[-1] / y;
        KALVORIS_NEXT_STEP();
    varRelation:
        KALVORIS_VARIABLE(y);
        goto compare;
    constRelation:
        y = s->constant.realValue();
        goto compare;
    relation:
        y = *--top;
    compare : {
        // Only ever the last step.
        const double x = top[-1];
        bool truth = false;
        switch (s->op) {
        case OpLess:
            truth = x < y;
            break;
        case OpGreater:
            truth = x > y;
            break;
        case OpLessEqual:
            truth = !(x > y);
            break;
        case OpGreaterEqual:
            truth = !(x < y);
            break;
        case OpEqual:
            truth = !(x < y) && !(x > y);
            break;
        case OpNotEqual:
            truth = x < y || x > y;
            break;
        default:
            return false;
        }
        out.setBoolean(truth);
        return true;
    }
    real:
        out.setReal(stack[0]);
        return true;
#undef KALVORIS_VARIABLE
#undef KALVORIS_NEXT_STEP
    }
mixed:
    Number stack[MaxComputeStack];
    int top = 0, truth = 0;
    for (const ComputeStep* s = first; s != end; ++s) {
        Number y{0, 0, false};
        switch (s->code) {
        case ComputeCode::Var:
            if (!loadNumber(*vars[s->var], stack[top++]))
                return false;
            continue;
        case ComputeCode::Const:
            if (!loadNumber(s->constant, stack[top++]))
                return false;
            continue;
        case ComputeCode::JoinVar:
            if (!loadNumber(*vars[s->var], y))
                return false;
            truth = joinNumbers(s->op, stack[top - 1], y);
            break;
        case ComputeCode::JoinConst:
            if (!loadNumber(s->constant, y))
                return false;
            truth = joinNumbers(s->op, stack[top - 1], y);
            break;
        case ComputeCode::Join:
            --top;
            truth = joinNumbers(s->op, stack[top - 1], stack[top]);
            break;
        case ComputeCode::Negate: {
            Number& x = stack[top - 1];
            if (!x.whole) {
                x.real = -x.real;
            } else if (x.integer == INT32_MIN) {
                x.real = 2147483648.0; // no Integer: a Real, as setWide gives it
                x.whole = false;
            } else {
                x.integer = -x.integer;
            }
            continue;
        }
        }
        if (truth < 0)
            return false;
    }
    if (truth > 0)
        out.setBoolean(truth == 2);
    else if (stack[0].whole)
        out.setInteger(stack[0].integer);
    else
        out.setReal(stack[0].real);
    return true;
}

// Every variable the operations name, as FindVariable finds it in the running frame; null
// when one is missing (the reading then reports it where it is read). The addresses are kept
// with the plan for the next run in the same frame; a run nested in another one of the same
// plan finds them in `scratch`.
Variant* const* TCInterp::FindLoopVariables(LoopPlan& plan, Variant** scratch) {
    const std::size_t count = plan.names.size();
    const std::int32_t base = FrameBase();
    if (localCount_ + static_cast<std::int32_t>(plan.declaredNames.size()) > MaxLocals)
        return nullptr; // the reading reports it at its var list
    if (frameShape_ >= 0 && plan.shape == frameShape_ && plan.pointerBase == base &&
        plan.running == 0) [[likely]]
        return plan.pointers.data();
    if (frameShape_ < 0 || plan.shape != frameShape_) {
        plan.pointerBase = -1;
        for (std::size_t i = 0; i < count; ++i) {
            if (plan.declared[i] >= 0) {
                plan.places[i] = localCount_ - base + plan.declared[i];
                continue;
            }
            const std::int32_t local = FindLocal(plan.names[i]);
            if (local >= 0) {
                plan.places[i] = local - base;
                continue;
            }
            const std::int32_t global = FindGlobalSlot(plan.names[i]);
            if (global < 0)
                return nullptr;
            plan.places[i] = -1 - global;
        }
        plan.shape = frameShape_;
    }
    Variant** vars = scratch;
    if (plan.running == 0) {
        plan.pointers.resize(count);
        vars = plan.pointers.data();
        plan.pointerBase = frameShape_ >= 0 ? base : -1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t slot = plan.places[i];
        vars[i] = slot >= 0 ? &locals_[base + slot].value : &globals_[-1 - slot].value;
    }
    return vars;
}

namespace {

// A variable's value as a relation compares it, when it is a number.
[[gnu::always_inline]] inline bool TestNumber(const Variant& v, double& x) {
    if (v.kind() == Variant::Kind::Real)
        x = v.realValue();
    else if (v.kind() == Variant::Kind::Integer)
        x = v.integerValue();
    else
        return false;
    return true;
}

} // namespace

[[gnu::always_inline]] inline bool TCInterp::LoopTest(const LoopPlan& plan, const LoopOp& op,
                                                      Variant* const* vars) {
    if (op.vars[0] >= 0) {
        const Variant& v = *vars[op.vars[0]];
        double x;
        if (v.kind() == Variant::Kind::Real)
            x = v.realValue();
        else if (v.kind() == Variant::Kind::Integer)
            x = v.integerValue();
        else
            return RunLoopTest(op); // the operation table's rules
        double y = op.number;
        if (op.vars[1] >= 0) {
            const Variant& w = *vars[op.vars[1]];
            if (w.kind() == Variant::Kind::Real)
                y = w.realValue();
            else if (w.kind() == Variant::Kind::Integer)
                y = w.integerValue();
            else
                return RunLoopTest(op);
        }
        const bool first = (op.truths >> ((x < y) + 2 * (x > y))) & 1;
        if (!op.both)
            return first;
        double x2, y2 = op.number2;
        if (!TestNumber(*vars[op.vars2[0]], x2) ||
            (op.vars2[1] >= 0 && !TestNumber(*vars[op.vars2[1]], y2)))
            return RunLoopTest(op);
        const bool second = (op.truths2 >> ((x2 < y2) + 2 * (x2 > y2))) & 1;
        return op.both == OpAnd ? first && second : first || second;
    }
    if (op.count > 0) {
        // A number or a truth: taking its truth cannot fail.
        Variant condition;
        if (RunCompute(plan, op, vars, condition))
            return Truth(condition);
    }
    return RunLoopTest(op);
}

bool TCInterp::RunLoopTest(const LoopOp& op) {
    Variant condition;
    RunCompiled(exprs_[op.expr], condition);
    if (op.truthPos >= 0) {
        pos_ = op.truthPos;
        cur_ = op.truthCur;
    }
    return Truth(condition);
}

// As RunAssignment: the operands are read before the target is written.
[[gnu::always_inline]] inline void TCInterp::LoopJoin(const LoopOp& op, Variant* const* vars) {
    Variant& target = *vars[op.vars[0]];
    const Variant& left = *vars[op.vars[1]];
    const Variant& right = op.constRight ? op.constant : *vars[op.vars[2]];
    if (!fastJoin(op.join.op, target, left, right))
        JoinByTable(op.join, target, left, right);
}

// The turns of a loop whose condition is at hand; false, with nothing run, when it has to be
// read statement by statement (too deep, or a variable missing).
bool TCInterp::RunLoop(LoopPlan& plan, Variant& value) {
    const int base = nesting_;
    if (base + plan.depth > MaxNesting)
        return false;
    Variant* scratch[MaxLoopVariables];
    Variant* const* vars = LoopVariables(plan, scratch);
    if (!vars)
        return false;
    const PlanRun run(plan);
    if (LoopTest(plan, plan.condition, vars))
        RunLoopBody<true>(plan, vars, base, &value); // every turn: its Next operation goes back
    pos_ = plan.endPos;
    cur_ = plan.endCur;
    return true;
}

} // namespace kalvoris

namespace kalvoris {

// Statements read past with nothing run between them are counted at once: a Count or Jump
// takes those of the Counts and Jumps it leads to, a false Test those of the ones it jumps to.
void TCInterp::ShortenJumps(LoopPlan& plan) {
    std::vector<LoopOp>& body = plan.body;
    const auto size = static_cast<std::int32_t>(body.size());
    auto countOnly = [&](std::int32_t k) {
        return k < size && (body[k].code == LoopOpCode::Count || body[k].code == LoopOpCode::Jump);
    };
    auto after = [&](std::int32_t k) {
        return body[k].code == LoopOpCode::Jump ? body[k].next : k + 1;
    };
    // Jumps only go forward: read from the end, the chain an op leads to is one op already.
    for (std::int32_t i = size - 1; i >= 0; --i) {
        LoopOp& op = body[i];
        if (op.code == LoopOpCode::Test) {
            for (; countOnly(op.next); op.next = after(op.next))
                op.falseSteps += body[op.next].steps;
        } else if (countOnly(i)) {
            std::int32_t to = after(i);
            for (; countOnly(to); to = after(to))
                op.steps += body[to].steps;
            if (to != i + 1) {
                op.code = LoopOpCode::Jump;
                op.next = to;
            }
        }
    }
}

// A plan's body operations, the nesting counted from `base`; a loop's runs all its turns.
// Each operation goes to the next one's code from its own end, so the processor foresees the
// step from each kind of operation on its own.
template <bool Counted>
void TCInterp::RunLoopBody(const LoopPlan& plan, Variant* const* vars, int base, Variant* value) {
    static void* const code[] = {&&count, &&jump,      &&test, &&join, &&call,    &&joinCall,
                                 &&set,   &&statement, &&var,  &&ret,  &&compute, &&next};
    static_assert(sizeof code / sizeof code[0] == static_cast<int>(LoopOpCode::Next) + 1);
    const LoopOp* body = plan.body.data();
    const LoopOp* const end = body + plan.body.size();
    const LoopOp* op = body;
    // Only a Next may count nothing: a body that ends in a lone statement reads the step and
    // the condition with no statement between.
#define KALVORIS_NEXT_OPERATION()                                                                  \
    do {                                                                                           \
        if (op >= end)                                                                             \
            return;                                                                                \
        if constexpr (Counted) {                                                                   \
            if (op->steps)                                                                         \
                CountLoopSteps(op->steps);                                                         \
            nesting_ = base + op->level;                                                           \
        }                                                                                          \
        goto* code[static_cast<int>(op->code)];                                                    \
    } while (false)

    if constexpr (!Counted)
        CheckStop();
    KALVORIS_NEXT_OPERATION();
count:
    ++op;
    KALVORIS_NEXT_OPERATION();
jump:
    op = body + op->next;
    KALVORIS_NEXT_OPERATION();
test:
    if (LoopTest(plan, *op, vars)) {
        ++op;
        KALVORIS_NEXT_OPERATION();
    }
    if constexpr (Counted) {
        if (op->falseTakesBlank && StepLimit)
            --steps_; // counted again with the statements that follow
        if (op->falseSteps)
            CountLoopSteps(op->falseSteps);
    }
    op = body + op->next;
    KALVORIS_NEXT_OPERATION();
next:
    if (plan.counter) {
        // As LoopJoin and LoopTest take a whole variable.
        Variant& v = *vars[plan.step.vars[0]];
        if (v.kind() == Variant::Kind::Integer) [[likely]] {
            const std::int64_t x = std::int64_t{v.integerValue()} + plan.counterStep;
            v.setWide(x);
            const double d = static_cast<double>(x), y = plan.condition.number;
            op = (plan.condition.truths >> ((d < y) + 2 * (d > y))) & 1 ? body : op + 1;
            KALVORIS_NEXT_OPERATION();
        }
    }
    if (!plan.whileLoop) {
        if (plan.step.code == LoopOpCode::Join)
            LoopJoin(plan.step, vars);
        else
            RunCompiled(exprs_[plan.step.expr], *value);
    }
    op = LoopTest(plan, plan.condition, vars) ? body : op + 1;
    KALVORIS_NEXT_OPERATION();
join:
    LoopJoin(*op, vars);
    ++op;
    KALVORIS_NEXT_OPERATION();
call : {
    Variant result;
    if (op->planned >= 0)
        CallPlanned(plan, plan.calls[op->planned], vars, result);
    else if (op->join.op != 0)
        RunBuiltinCall(op->join, result);
    else
        RunCall(op->join, result);
    *vars[op->vars[0]] = std::move(result);
    ++op;
}
    KALVORIS_NEXT_OPERATION();
joinCall : {
    // As RunVarJoinCall: the variable is read before the call may change it, and a failing
    // join leaves the target as it was.
    const Variant left = *vars[op->vars[1]];
    Variant right;
    if (op->planned >= 0)
        CallPlanned(plan, plan.calls[op->planned], vars, right);
    else if (op->call.op != 0)
        RunBuiltinCall(op->call, right);
    else
        RunCall(op->call, right);
    Variant& target = *vars[op->vars[0]];
    if (!fastJoin(op->join.op, target, left, right))
        JoinByTable(op->join, target, left, right);
    ++op;
}
    KALVORIS_NEXT_OPERATION();
statement:
    RunStatement(exprs_[op->expr]);
    ++op;
    KALVORIS_NEXT_OPERATION();
var : {
    // As DeclareLocals; room for every list of the plan was seen as it started.
    NameList& list = varLists_[op->expr];
    if (list.shapeFrom == frameShape_) [[likely]] {
        for (const std::int32_t name : list.names) {
            locals_[localCount_].name = name;
            locals_[localCount_].value.clear();
            ++localCount_;
        }
        frameShape_ = list.shapeTo;
    } else {
        PushLocals(list);
    }
}
    ++op;
    KALVORIS_NEXT_OPERATION();
ret:
    if (op->vars[0] >= 0) {
        returnValue_ = *vars[op->vars[0]];
    } else if (op->count == 0 || !RunCompute(plan, *op, vars, returnValue_)) {
        Variant result;
        RunCompiled(exprs_[op->expr], result);
        returnValue_ = std::move(result);
    }
    ++op;
    KALVORIS_NEXT_OPERATION();
compute:
    if (!RunCompute(plan, *op, vars, *vars[op->vars[0]]))
        RunStatement(exprs_[op->expr]);
    ++op;
    KALVORIS_NEXT_OPERATION();
set:
    if (op->vars[1] < 0)
        *vars[op->vars[0]] = op->constant;
    else if (vars[op->vars[0]] != vars[op->vars[1]])
        *vars[op->vars[0]] = *vars[op->vars[1]];
    ++op;
    KALVORIS_NEXT_OPERATION();
#undef KALVORIS_NEXT_OPERATION
}

// True when running the remembered expression calls no function.
bool TCInterp::CallsNothing(std::int32_t expr) const {
    const CompiledExpr& e = exprs_[expr];
    const ExprOp* ops = exprOps_.data() + e.firstOp;
    return std::none_of(ops, ops + e.opCount,
                        [](const ExprOp& op) { return op.code == ExprOpCode::Call; });
}

// A block's rest is quiet when no operation, nor the expression it falls back to, calls.
void TCInterp::MarkQuiet(LoopPlan& plan) const {
    plan.quiet = std::all_of(plan.body.begin(), plan.body.end(), [&](const LoopOp& op) {
        switch (op.code) {
        case LoopOpCode::Call:
        case LoopOpCode::JoinCall:
        case LoopOpCode::Next:
            return false;
        case LoopOpCode::Test:
        case LoopOpCode::Return:
        case LoopOpCode::Statement:
        case LoopOpCode::Compute:
            return CallsNothing(op.expr);
        default:
            return true;
        }
    });
}

// The remembered rest of the braced block whose statement starts at `pos`.
std::int32_t TCInterp::TailPlanAt(std::int32_t pos) {
    auto plan = std::make_unique<LoopPlan>();
    if (!CompileTail(*plan, pos))
        return -2;
    MarkQuiet(*plan);
    loops_.push_back(std::move(plan));
    return static_cast<std::int32_t>(loops_.size()) - 1;
}

// The statements of a braced block from `pos` on, as ExecuteBlock reads them, up to the
// block's "}" or to the first statement a plan cannot hold (left to the block). Kept only when
// it holds a condition or more than one statement.
bool TCInterp::CompileTail(LoopPlan& plan, std::int32_t pos) {
    int pending = 0;
    for (;;) {
        if (plan.body.size() > MaxLoopOps)
            break;
        const CompiledStmt n = StatementAt(pos);
        ++pending;
        if (n.kind == StmtKind::Blank) {
            pos = n.end;
            continue;
        }
        if (n.kind == StmtKind::Skip && lexer_.token(n.endCur).kind == TokenKind::Delimiter &&
            lexer_.token(n.endCur).first == ';') {
            pos = n.end;
            continue;
        }
        if (n.kind == StmtKind::Close) {
            plan.closes = true;
            plan.bodyEndSteps = pending;
            plan.endPos = n.end;
            plan.endCur = n.endCur;
            break;
        }
        const std::size_t ops = plan.body.size(), names = plan.names.size(),
                          program = plan.program.size(), calls = plan.calls.size();
        const int depth = plan.depth, before = pending;
        if (n.kind == StmtKind::Expression) {
            const CompiledExpr e = exprs_[n.expr];
            LoopOp op;
            if (PlainTokens(pos, e.endPos) && CompileLoopStatement(plan, n.expr, false, op)) {
                op.level = 0;
                op.steps = pending;
                pending = 1; // the ";", read as a statement of its own
                plan.body.push_back(std::move(op));
                plan.depth = std::max(plan.depth, e.nesting);
                pos = n.semicolonEnd;
                continue;
            }
        } else if (n.kind == StmtKind::If) {
            std::int32_t next = pos;
            if (CompileLoopIf(plan, pos, 0, pending, next)) {
                pos = next;
                continue;
            }
        } else if (n.kind == StmtKind::Keyword && n.keyword == KwVar) {
            // Its locals are pushed as the plan runs: later statements name them by place.
            const NameList& list = VarListAt(n.end);
            if (list.state > 0) {
                LoopOp op;
                op.code = LoopOpCode::Var;
                op.expr = varListAt_[n.end];
                op.steps = pending;
                pending = 0; // the list takes its ";"
                plan.body.push_back(std::move(op));
                plan.declaredNames.insert(plan.declaredNames.end(), list.names.begin(),
                                          list.names.end());
                pos = list.endPos;
                continue;
            }
        } else if (n.kind == StmtKind::Keyword && n.keyword == KwReturn) {
            // The block ends after its expression; the enclosing reading goes on from there.
            const std::int32_t expr = ExpressionAt(n.end);
            if (expr >= 0 && PlainTokens(n.end, exprs_[expr].endPos)) {
                LoopOp op;
                op.code = LoopOpCode::Return;
                op.expr = expr;
                if (exprs_[expr].form == ExprForm::Var)
                    op.vars[0] = LoopVariable(plan, exprOps_[exprs_[expr].firstOp].arg);
                else
                    CompileCompute(plan, expr, false, op);
                op.steps = pending;
                plan.body.push_back(std::move(op));
                plan.depth = std::max(plan.depth, exprs_[expr].nesting);
                plan.closes = true;
                plan.bodyEndSteps = 0;
                plan.endPos = exprs_[expr].endPos;
                plan.endCur = exprs_[expr].endCur;
                break;
            }
        }
        // Not held: forget what the statement left behind and stop before it.
        plan.body.resize(ops);
        plan.program.resize(program);
        plan.calls.resize(calls);
        plan.names.resize(names);
        plan.places.resize(names);
        plan.declared.resize(names);
        plan.depth = depth;
        pending = before;
        plan.bodyEndSteps = pending - 1;
        plan.endPos = pos;
        plan.endCur = -1;
        break;
    }
    if (plan.body.empty())
        return false;
    if (plan.body.size() == 1 && plan.body[0].code != LoopOpCode::Test)
        return false;
    ShortenJumps(plan);
    return true;
}

// Runs a block's remembered rest; false, with nothing run, when the block has to read it
// (too deep, or a variable missing).
bool TCInterp::RunTail(LoopPlan& plan) {
    if (nesting_ + plan.depth > MaxNesting)
        return false;
    Variant* scratch[MaxLoopVariables];
    Variant* const* vars = LoopVariables(plan, scratch);
    if (!vars)
        return false;
    RunRest(plan, vars);
    return true;
}

// One run of a block's remembered rest whose variables are found, the nesting counted from
// where it stands.
[[gnu::always_inline]] inline void TCInterp::RunRest(LoopPlan& plan, Variant* const* vars) {
    const int base = nesting_;
    const PlanRun run(plan);
    if (plan.quiet && !StepLimit) {
        RunLoopBody<false>(plan, vars, base, nullptr);
    } else {
        RunLoopBody<true>(plan, vars, base, nullptr);
        if (plan.bodyEndSteps)
            CountLoopSteps(plan.bodyEndSteps);
    }
    nesting_ = base;
    pos_ = plan.endPos;
    if (plan.endCur >= 0)
        cur_ = plan.endCur;
}

// A function body from `from` (its header's end) run as ExecuteBlock runs it when the braced
// block is one plan that closes it; false, with nothing run, when the block has to read it.
bool TCInterp::RunBody(std::int32_t function, std::int32_t from) {
    FunctionBody& body = bodies_[function];
    if (body.plan == -1) {
        body.plan = -2;
        std::int32_t pos = from;
        int steps = 1;
        for (; StatementAt(pos).kind == StmtKind::Blank; ++steps)
            pos = stmtAt_[pos].end;
        if (stmtAt_[pos].kind != StmtKind::Open)
            return false;
        pos = stmtAt_[pos].end;
        CompiledStmt& m = stmtAt_[pos]; // stmtAt_ keeps its size: `m` stays valid
        if (m.tail == -1)
            m.tail = TailPlanAt(pos);
        if (m.tail < 0 || !loops_[m.tail]->closes)
            return false;
        body.plan = m.tail;
        body.steps = steps;
    }
    if (body.plan < 0)
        return false;
    LoopPlan& plan = *loops_[body.plan];
    if (nesting_ + 1 + plan.depth > MaxNesting)
        return false;
    Variant* scratch[MaxLoopVariables];
    Variant* const* vars = LoopVariables(plan, scratch);
    if (!vars)
        return false;
    NestingGuard guard(*this, TooManyNestedCalls);
    CountLoopSteps(body.steps);
    RunRest(plan, vars);
    return true;
}

// A call of a script function as a plan makes it (-1: none): its arguments by kind, each
// worked out in the caller's frame as the remembered argument list works it out.
std::int32_t TCInterp::CompilePlannedCall(LoopPlan& plan, ExprOp call, int depth) {
    if (call.op != 0 || depth > MaxLoopLevel)
        return -1; // a built-in reads its own arguments
    const std::int32_t listIndex = ArgumentListAt(call.errPos);
    const ArgumentList& list = *argLists_[listIndex]; // stays where it is
    if (list.state <= 0)
        return -1;
    PlannedCall planned;
    planned.call = call;
    planned.list = listIndex;
    for (const std::int32_t expr : list.exprs) {
        // Planning an inner call remembers more: nothing of exprs_ or exprOps_ is held.
        const ExprForm form = exprs_[expr].form;
        const ExprOp op = exprOps_[exprs_[expr].firstOp];
        PlannedArgument argument;
        argument.kind = 3;
        if (form == ExprForm::Var) {
            argument.index = LoopVariable(plan, op.arg);
            if (argument.index < 0)
                return -1;
            argument.kind = 0;
        } else if (form == ExprForm::Const) {
            argument.kind = 1;
            argument.constant = exprConsts_[op.arg];
        } else if (form == ExprForm::Call) {
            argument.index = CompilePlannedCall(plan, op, depth + 1);
            if (argument.index >= 0)
                argument.kind = 2;
        }
        planned.arguments.push_back(std::move(argument));
    }
    planned.count = static_cast<std::int32_t>(planned.arguments.size());
    planned.plain = std::all_of(planned.arguments.begin(), planned.arguments.end(),
                                [](const PlannedArgument& a) { return a.kind <= 1; });
    planned.plainAfterFirst =
        !planned.plain && std::all_of(planned.arguments.begin() + 1, planned.arguments.end(),
                                      [](const PlannedArgument& a) { return a.kind <= 1; });
    plan.calls.push_back(std::move(planned));
    return static_cast<std::int32_t>(plan.calls.size()) - 1;
}

// As RunCall and CallFunction make the call, its arguments read as ReadArguments reads a
// remembered list; where that list would be read token by token, the call is made that way.
void TCInterp::RunPlannedCall(const LoopPlan& plan, const PlannedCall& c, Variant* const* vars,
                              Variant& result) {
    if (c.direct == 0) {
        LinkPlannedCall(c);
        if (c.direct > 0 && RunLinkedCall(plan, c, vars, result))
            return;
    }
    const ArgumentList& list = *argLists_[c.list];
    const ExprOp& call = c.call;
    const std::int32_t count = c.count;
    const int nesting = nesting_ + call.level;
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (count == 0
            ? localCount_ >= MaxLocals || nesting >= MaxNesting || frame <= stackFloor_ + 65536
            : localCount_ + count > MaxLocals || nesting + list.nesting > MaxNesting) {
        RunCall(call, result);
        return;
    }
    pos_ = call.errPos;
    cur_ = call.slot;
    nesting_ = nesting;
    try {
        CheckStop();
        const std::int32_t base = localCount_;
        if (count == 0) {
            // "()": one Empty argument.
            locals_[localCount_].name = -1;
            locals_[localCount_].value.clear();
            ++localCount_;
        }
        PushPlannedArguments(plan, c, vars, base, nullptr);
        pos_ = list.endPos;
        cur_ = list.endCur;
        EnterFunction(call.arg, base, result);
    } catch (const std::exception&) {
        nesting_ -= call.level;
        RaiseScriptError(SyntaxError); // a failed cast or value operation inside
    }
    nesting_ -= call.level;
    if (pos_ != call.callEnd)
        RaiseScriptError(SyntaxError);
}

// A planned call's arguments on the local stack from `base`, the first one on top, each worked
// out in turn as ReadArguments works out a remembered list. Named by `names` once all are there
// (null: unnamed).
[[gnu::always_inline]] inline void
TCInterp::PushPlannedArguments(const LoopPlan& plan, const PlannedCall& c, Variant* const* vars,
                               std::int32_t base, const std::int32_t* names) {
    const std::int32_t count = c.count;
    const PlannedArgument* arguments = c.arguments.data();
    if (c.plain) {
        // Nothing runs meanwhile: each value goes straight to its place.
        for (std::int32_t i = 0; i < count; ++i) {
            const PlannedArgument& argument = arguments[i];
            VarSlot& slot = locals_[base + count - 1 - i];
            slot.name = -1;
            slot.value = argument.kind == 0 ? *vars[argument.index] : argument.constant;
        }
        localCount_ = base + count;
        return;
    }
    // Each value on top as it is worked out: a call among them puts its frame above.
    for (std::int32_t i = 0; i < count; ++i) {
        const PlannedArgument& argument = arguments[i];
        if (argument.kind <= 1) {
            VarSlot& slot = locals_[localCount_++];
            slot.name = -1;
            slot.value = argument.kind == 0 ? *vars[argument.index] : argument.constant;
            continue;
        }
        Variant value;
        if (argument.kind == 2) {
            CallPlanned(plan, plan.calls[argument.index], vars, value);
        } else {
            pos_ = argLists_[c.list]->starts[i];
            EvalExpression(value);
        }
        if (i == 0 && c.plainAfterFirst) {
            // The rest run nothing: the first goes on top at once, the rest below it.
            VarSlot* slot = locals_ + base + count - 1;
            slot->name = names ? names[0] : -1;
            slot->value = std::move(value);
            for (std::int32_t k = 1; k < count; ++k) {
                const PlannedArgument& a = arguments[k];
                --slot;
                slot->name = names ? names[k] : -1;
                slot->value = a.kind == 0 ? *vars[a.index] : a.constant;
            }
            localCount_ = base + count;
            return;
        }
        VarSlot& slot = locals_[localCount_++];
        slot.name = -1;
        slot.value = std::move(value);
    }
    for (std::int32_t low = base, high = localCount_ - 1; low < high; ++low, --high)
        locals_[low].value.swap(locals_[high].value);
    if (names)
        for (std::int32_t i = 0; i < count; ++i) // the first parameter names the top entry
            locals_[base + count - 1 - i].name = names[i];
}

// A call enters its callee's body straight once a call made through EnterFunction kept the
// header (naming no more parameters than the call passes) and the body's plan.
void TCInterp::LinkPlannedCall(const PlannedCall& c) {
    const NameList& header = headers_[c.call.arg];
    const FunctionBody& body = bodies_[c.call.arg];
    if (header.state == 0 || body.plan == -1)
        return; // not known until such a call
    const ArgumentList& list = *argLists_[c.list];
    c.direct = header.state > 0 && body.plan >= 0 && !c.arguments.empty() &&
                       header.names.size() <= c.arguments.size() && list.endPos == c.call.callEnd
                   ? 1
                   : -1;
    if (c.direct < 0)
        return;
    c.body = loops_[body.plan].get();
    c.topLimit =
        MaxLocals - static_cast<std::int32_t>(c.arguments.size() + c.body->declaredNames.size());
    c.nestingLimit = MaxNesting - std::max(list.nesting, 1 + c.body->depth);
    c.bodySteps = body.steps;
    c.header = &header;
    c.argumentNames.assign(c.arguments.size(), -1);
    std::copy(header.names.begin(), header.names.end(), c.argumentNames.begin());
}

// CallFunction, EnterFunction and RunBody for a linked call, where they would raise nothing
// and run the body's plan; false, with nothing run, elsewhere. The frame, the parameter names
// and the frame's shape are set as they set them.
bool TCInterp::RunLinkedCall(const LoopPlan& plan, const PlannedCall& c, Variant* const* vars,
                             Variant& result) {
    const ExprOp& call = c.call;
    const std::int32_t base = localCount_;
    const int nesting = nesting_ + call.level;
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // The arguments, the body's locals and its nesting all fit: it then needs no reading.
    if (base > c.topLimit || nesting > c.nestingLimit || frameCount_ >= MaxCalls ||
        frame <= stackFloor_ + 65536)
        return false;
    pos_ = call.errPos;
    cur_ = call.slot;
    nesting_ = nesting;
    try {
        CheckStop();
        const std::int32_t count = c.count;
        const std::int32_t* names = c.argumentNames.data();
        if (c.plain) {
            // Nothing runs meanwhile: each value goes straight to its place, named.
            const PlannedArgument* arguments = c.arguments.data();
            VarSlot* slot = locals_ + base + count - 1;
            for (std::int32_t i = 0; i < count; ++i, --slot) {
                const PlannedArgument& argument = arguments[i];
                slot->name = names[i];
                slot->value = argument.kind == 0 ? *vars[argument.index] : argument.constant;
            }
            localCount_ = base + count;
        } else {
            PushPlannedArguments(plan, c, vars, base, names);
        }
        const std::int32_t callerBase = frameBase_, callerShape = frameShape_;
        shapeStack_[frameCount_] = callerShape;
        callStack_[frameCount_++] = base;
        frameBase_ = base;
        pos_ = c.header->endPos;
        cur_ = c.header->endCur;
        if (c.shape == -2)
            c.shape = ShapeOfFrame(base);
        frameShape_ = c.shape;

        // `result` (Empty) keeps the caller's return value while the call has its own.
        result.swap(returnValue_);
        LoopPlan& body = *c.body;
        Variant* scratch[MaxLoopVariables];
        // The body's locals fit (topLimit): its variables are those kept for this frame, or
        // found again.
        Variant* const* bodyVars =
            c.shape >= 0 && body.shape == c.shape && body.pointerBase == base && body.running == 0
                ? body.pointers.data()
                : FindLoopVariables(body, scratch);
        if (bodyVars) {
            ++nesting_; // the body's block; its limits were seen before the call
            if (!body.quiet || StepLimit)
                CountLoopSteps(c.bodySteps); // else the quiet run looks at the stop request
            RunRest(body, bodyVars);
            --nesting_;
        } else {
            ExecuteBlock();
        }
        result.swap(returnValue_);

        pos_ = call.callEnd; // where the call resumes: its list ends there
        --frameCount_;
        frameShape_ = callerShape;
        frameBase_ = callerBase;
        localCount_ = base;
    } catch (const std::exception&) {
        nesting_ -= call.level;
        RaiseScriptError(SyntaxError); // a failed cast or value operation inside
    }
    nesting_ -= call.level;
    return true;
}

} // namespace kalvoris
