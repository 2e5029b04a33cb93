// Lowering: a function body into its compiled form (ScriptCode.h).
//
// The lowering reads the body as the statement reading would run it, with the same functions
// that read tokens and skip blocks, and writes down what the reading would do instead of doing
// it. What the reading keeps on its C stack (the blocks it is inside, and for each the loop or
// branch that entered it) is here an explicit list, and with the frame's local names it makes
// the reading's state at each statement: two statements reached in the same state are the
// same code, so loops become jumps back. A `return` leaves only its innermost block, after
// which the enclosing block reads on from where the return ended, exactly as the reading does.
// Names are found while lowering, so a local is a frame slot and a global a table index.
// Errors that do not depend on values are raised where the reading raises them; value errors
// carry the scan position the reading reports them at.
#include "script/ScriptOperations.h"
#include "script/TCInterp.h"

#include <algorithm>
#include <limits>
#include <map>

namespace kalvoris {

using script_code::Chunk;
using script_code::Code;
using script_code::Op;
using script_code::Operand;

namespace {

// Where a path of the lowering has ended: the code written raises or jumps.
struct PathEnds {};

constexpr std::size_t MaxCode = 200000;

} // namespace

struct TCInterp::Lowerer {
    // What started the block being read: the reading's ExecuteBlock callers.
    enum Kind : std::uint8_t { Body, Branch, WhileBody, DoBody, ForBody };
    struct Block {
        Kind kind;
        bool braced;       // its "{" has been read
        std::int32_t a, b; // WhileBody, DoBody: the loop's start; ForBody: condition and step
    };
    // Where the reading is in the statement loop.
    enum Phase : std::uint8_t {
        Top,       // before the next statement of the innermost block
        After,     // a statement read: the block goes on or ends
        Leave,     // the innermost block ends
        ForHead,   // a for loop's condition
        IfFalse,   // an if whose condition was false: skip, then an `else`
        SkipAfter, // a loop whose condition was false: skip its body
    };
    struct State {
        Phase phase = Top;
        std::int32_t pos = 0, cur = 0;
        std::vector<Block> blocks;
        std::vector<std::int32_t> layout; // the frame's names, bottom first; -1 unnamed
    };

    TCInterp& in;
    Chunk& chunk;
    std::vector<Op>* out = nullptr;
    int depth = 0; // values on the stack
    // Operations before it may be jumped to: none of them is folded into a later one.
    std::size_t fence = 0;
    std::map<std::vector<std::int32_t>, std::int32_t> labels;
    struct Pending {
        State state;
        std::int32_t patch;
    };
    std::vector<Pending> work;
    // Argument code of built-in calls, placed after the body.
    struct Side {
        std::vector<Op> code;
        std::int32_t list, index;
    };
    std::vector<Side> sides;

    Lowerer(TCInterp& interp, Chunk& c) : in(interp), chunk(c), out(&c.code) {}

    void Emit(Op op) {
        switch (op.code) {
        case Code::Const:
        case Code::Local:
        case Code::Global:
        case Code::Incoming:
        case Code::CallUser:
        case Code::CallBuiltin:
            ++depth;
            break;
        case Code::Pop:
        case Code::JumpFalse:
        case Code::ArgEnd:
            --depth;
            break;
        case Code::PushArg:
        case Code::Return:
            if (op.left == Operand::Stack)
                --depth;
            break;
        case Code::Binary: // pops the operands on the stack, pushes the result
            depth += 1 - (op.kind == Operand::Stack ? 1 : 0) - (op.left == Operand::Stack ? 1 : 0);
            break;
        default:
            break;
        }
        chunk.maxStack = std::max(chunk.maxStack, depth);
        out->push_back(op);
        if (out->size() > MaxCode)
            throw CompileAbort{false};
    }
    void Emit(Code code, std::int32_t a = 0, std::int32_t pos = -1) {
        Op op{code};
        op.a = a;
        op.pos = pos;
        Emit(op);
    }
    std::int32_t Constant(const Variant& v) {
        chunk.constants.push_back(v);
        return static_cast<std::int32_t>(chunk.constants.size() - 1);
    }
    void Level(int level) {
        chunk.peak = std::max(chunk.peak, level);
        if (level > MaxNesting)
            throw CompileAbort{false};
        if (in.StackLow())
            throw CompileAbort{true};
    }

    // --- Expressions: the reading's descent, writing operations -----------------------------
    // `level`: the nesting guards active; `fresh`: the value being worked out starts Empty
    // rather than as the one the expression was entered with.

    // A variable as FindVariable finds it: the frame's names from the top, then the globals.
    bool Resolve(std::int32_t name, Operand& kind, std::int32_t& index, const State& s) {
        for (auto i = static_cast<std::int32_t>(s.layout.size()) - 1; i >= 0; --i) {
            if (s.layout[i] == name) {
                kind = Operand::Local;
                index = i;
                return true;
            }
        }
        const std::int32_t global = in.FindGlobalSlot(name);
        if (global < 0)
            return false;
        kind = Operand::Global;
        index = global;
        return true;
    }

    // EvalExpression
    void Expression(int level, bool fresh, const State& s) {
        in.ScanToken();
        const ScriptToken& t = in.Cur();
        if (t.kind == TokenKind::Delimiter) {
            if (t.length == 0) {
                Emit(Code::Const, Constant(Variant::fromText("")));
                return;
            }
            if (t.first == ';') {
                Emit(Code::Const, Constant(Variant::null()));
                return;
            }
        }
        Assignment(level + 1, fresh, s);
        in.UngetToken();
    }

    // EvalAssignment
    void Assignment(int level, bool fresh, const State& s) {
        Level(level);
        if (in.Cur().kind == TokenKind::Identifier) {
            Operand kind;
            std::int32_t index;
            if (Resolve(in.Cur().name, kind, index, s)) {
                const std::int32_t name = in.cur_;
                in.ScanToken();
                if (in.CurIs('=')) {
                    in.ScanToken();
                    Assignment(level + 1, fresh, s);
                    Emit(kind == Operand::Local ? Code::StoreLocal : Code::StoreGlobal, index);
                    return;
                }
                in.UngetToken();
                in.cur_ = name;
            }
        }
        Binary(script_ops::OrLevel, level, fresh, s);
    }

    // EvalOr down to EvalMultiplicative: each level's operands joined left to right; a
    // relation takes one operator at most.
    void Binary(int opLevel, int level, bool fresh, const State& s) {
        if (opLevel > script_ops::MulLevel) {
            Unary(level, fresh, s);
            return;
        }
        const std::size_t start = out->size();
        Binary(opLevel + 1, level, fresh, s);
        // A lone variable or constant on the left is read where the join is made, when the
        // right operand's code cannot change it: its value is then the same, and it is not
        // copied onto the stack first.
        const bool leftAlone = start >= fence && out->size() == start + 1 && IsOperand(out->back());
        for (bool first = true;; first = false) {
            const ScriptToken& t = in.Cur();
            if (t.kind != TokenKind::Delimiter || Operations.byToken[t.first].level != opLevel)
                return;
            const std::uint8_t op = t.first;
            in.ScanToken();
            const std::size_t before = out->size();
            Binary(opLevel + 1, level, true, s);
            Op join{Code::Binary};
            join.op = op;
            join.pos = in.pos_;
            // A lone variable or constant as the right operand is taken in place.
            if (out->size() == before + 1) {
                const Op& right = out->back();
                const Operand kinds[] = {Operand::Local, Operand::Global, Operand::Const};
                const Code codes[] = {Code::Local, Code::Global, Code::Const};
                for (int k = 0; k < 3; ++k) {
                    if (right.code == codes[k]) {
                        join.kind = kinds[k];
                        join.b = right.a;
                        out->pop_back();
                        --depth;
                        break;
                    }
                }
            }
            if (first && leftAlone) {
                const Op& left = (*out)[start];
                if (join.kind != Operand::Stack ||
                    !MayWrite(*out, start + 1, out->size(), OperandOf(left), left.a)) {
                    join.left = OperandOf(left);
                    join.l = left.a;
                    out->erase(out->begin() + static_cast<std::ptrdiff_t>(start));
                    --depth;
                }
            }
            Emit(join);
            if (opLevel == script_ops::RelationLevel)
                return;
        }
    }

    // EvalUnary
    void Unary(int level, bool fresh, const State& s) {
        std::uint8_t op = 0;
        const ScriptToken& t = in.Cur();
        if (t.kind == TokenKind::Delimiter &&
            (t.first == '!' || t.first == '+' || t.first == '-')) {
            op = t.first;
            in.ScanToken();
        }
        const std::size_t start = out->size();
        Parenthesized(level, fresh, s);
        if (op == '-' && start >= fence && out->size() == start + 1 &&
            out->back().code == Code::Const) {
            // A negative number: the constant negated once here, as negating it cannot fail.
            const Variant& value = chunk.constants[static_cast<std::size_t>(out->back().a)];
            if (value.kind() == Variant::Kind::Integer || value.kind() == Variant::Kind::Real) {
                out->back().a = Constant(Variant::negate(value));
                return;
            }
        }
        if (op == '-' || op == '!') {
            Op u{Code::Unary};
            u.op = op;
            u.pos = in.pos_;
            Emit(u);
        }
    }

    // EvalParenthesized
    void Parenthesized(int level, bool fresh, const State& s) {
        if (!in.CurIs('(')) {
            Atom(level, fresh, s);
            return;
        }
        in.ScanToken();
        Assignment(level + 1, fresh, s);
        if (!in.CurIs(')'))
            in.RaiseScriptError(ParenthesesExpected);
        in.ScanToken();
    }

    // EvalAtom
    void Atom(int level, bool fresh, const State& s) {
        const ScriptToken& t = in.Cur();
        switch (t.kind) {
        case TokenKind::Identifier: {
            const std::int32_t name = t.name;
            const std::int32_t builtin = in.FindBuiltin(name);
            const std::int32_t function = builtin < 0 ? in.FindFunction(name) : -1;
            if (builtin >= 0) {
                BuiltinCall(builtin, level, fresh, s);
            } else if (function >= 0) {
                UserCall(function, level, s);
            } else {
                Operand kind;
                std::int32_t index;
                if (!Resolve(name, kind, index, s))
                    in.RaiseScriptError(NotAVariable);
                Emit(kind == Operand::Local ? Code::Local : Code::Global, index);
            }
            in.ScanToken();
            return;
        }
        case TokenKind::Number:
            if (t.value < 0)
                in.RaiseScriptError(SyntaxError);
            Emit(Code::Const, Constant(in.lexer_.value(t.value)));
            in.ScanToken();
            return;
        case TokenKind::String:
            Emit(Code::Const, Constant(in.lexer_.value(t.value)));
            in.ScanToken();
            return;
        case TokenKind::Delimiter:
            if (t.first == '\'') {
                if (in.pos_ >= in.lexer_.size())
                    in.RaiseScriptError(QuoteExpected);
                const auto c = static_cast<std::uint8_t>(in.lexer_.at(in.pos_));
                ++in.pos_;
                if (in.lexer_.at(in.pos_) != '\'')
                    in.RaiseScriptError(QuoteExpected);
                ++in.pos_;
                Emit(Code::Const, Constant(Variant::fromByte(c)));
                in.ScanToken();
                return;
            }
            if (t.first == ')') {
                if (fresh)
                    Emit(Code::Const, Constant(Variant()));
                else
                    Emit(Code::Incoming);
                return;
            }
            in.RaiseScriptError(SyntaxError);
        default:
            in.RaiseScriptError(SyntaxError);
        }
    }

    // CallFunction and ReadArguments: the arguments go on the local stack one by one.
    void UserCall(std::int32_t function, int level, const State& s) {
        // A call that opens another call's arguments looks at the stop request once for both.
        if (out->size() <= fence || out->back().code != Code::CallCheck)
            Emit(Code::CallCheck);
        in.ScanToken();
        if (!in.CurIs('('))
            in.RaiseScriptError(ParenthesesExpected);
        int count = 0;
        do {
            if (count >= MaxArguments)
                in.RaiseScriptError(ParenthesesExpected);
            const std::size_t start = out->size();
            Expression(level, true, s);
            Op push{Code::PushArg};
            push.pos = in.pos_;
            TakeOperands(push, start);
            // The call's stop check made by its first argument, when nothing comes between.
            if (count == 0 && push.left != Operand::Stack && out->size() == start &&
                start > fence && out->back().code == Code::CallCheck && out->back().steps == 0) {
                out->pop_back();
                push.c = 1;
            }
            Emit(push);
            ++count;
            in.ScanToken();
        } while (in.CurIs(','));
        if (!in.CurIs(')'))
            in.RaiseScriptError(ParenthesesExpected);
        Op call{Code::CallUser};
        call.a = function;
        call.b = count;
        call.c = level;
        call.l = function * (MaxArguments + 1) + count;
        call.pos = in.pos_;
        Emit(call);
    }

    // A built-in reads its arguments itself, through the argument protocol: each one that
    // follows "(" and "," is lowered apart, for the protocol to run when the built-in asks.
    void BuiltinCall(std::int32_t builtin, int level, bool fresh, const State& s) {
        Op call{Code::CallBuiltin};
        call.a = builtin;
        call.c = level;
        call.fresh = fresh;
        call.pos = in.pos_;
        const auto list = static_cast<std::int32_t>(chunk.args.size());
        chunk.args.emplace_back();
        chunk.args[list].level = level;
        chunk.args[list].nameCur = in.cur_;
        call.b = list;
        in.ScanToken();
        if (!in.CurIs('('))
            throw CompileAbort{false}; // the protocol reads it: nothing to lower
        chunk.args[list].openFrom = call.pos;
        chunk.args[list].openPos = in.pos_;
        chunk.args[list].openCur = in.cur_;
        std::int32_t comma = -1;
        for (;;) {
            const std::int32_t start = in.pos_;
            std::vector<Op>* saved = out;
            const int savedDepth = depth;
            const std::size_t savedFence = fence;
            fence = 0;
            Side side;
            side.list = list;
            side.index = static_cast<std::int32_t>(chunk.args[list].items.size());
            out = &side.code;
            depth = 0;
            bool ended = false;
            try {
                Expression(level, false, s);
                Op end{Code::ArgEnd};
                end.a = side.index;
                end.b = list;
                Emit(end);
            } catch (const ScriptErrorSignal& e) {
                Emit(Code::Raise, e.index, in.pos_);
                ended = true;
            } catch (const PathEnds&) {
                ended = true;
            }
            out = saved;
            depth = savedDepth;
            fence = savedFence;
            script_code::Arg arg;
            arg.start = start;
            arg.endPos = in.pos_;
            arg.endCur = in.cur_;
            arg.commaCur = comma;
            chunk.args[list].items.push_back(arg);
            sides.push_back(std::move(side));
            if (ended) {
                // The built-in cannot get past this argument: it fails there or at the
                // protocol's check of what follows.
                Emit(call);
                Emit(Code::Raise, SyntaxError, -1);
                throw PathEnds{};
            }
            in.ScanToken();
            if (in.CurIs(',')) {
                comma = in.cur_;
                continue;
            }
            if (!in.CurIs(')')) {
                Emit(call);
                Emit(Code::Raise, SyntaxError, -1);
                throw PathEnds{};
            }
            break;
        }
        chunk.args[list].closeFrom = chunk.args[list].items.back().endPos;
        chunk.args[list].closePos = in.pos_;
        chunk.args[list].closeCur = in.cur_;
        Emit(call);
    }

    // --- Statements: the reading's statement loop ------------------------------------------

    static std::vector<std::int32_t> Key(const State& s) {
        std::vector<std::int32_t> key{s.phase, s.pos, static_cast<std::int32_t>(s.blocks.size())};
        for (const Block& b : s.blocks) {
            key.push_back(b.kind * 2 + (b.braced ? 1 : 0));
            key.push_back(b.a);
            key.push_back(b.b);
        }
        key.push_back(-1);
        key.insert(key.end(), s.layout.begin(), s.layout.end());
        return key;
    }

    // A branch on the condition just lowered: the false side is lowered later from `other`.
    void Fork(State other, std::int32_t truthPos) {
        std::vector<Op>& c = *out;
        const std::size_t n = c.size();
        if (n >= fence + 1 && c[n - 1].code == Code::Binary &&
            (c[n - 1].kind != Operand::Stack || c[n - 1].left != Operand::Stack ||
             c[n - 1].op == OpAnd || c[n - 1].op == OpOr)) {
            // A join with an operand, the other operand maybe too, or of two conditions:
            // compared and branched on in one operation, which pops what the join would.
            Op f = c[n - 1];
            f.code = Code::JumpCompare;
            f.end = truthPos;
            f.a = -1;
            c.back() = f;
            --depth;
        } else {
            Emit(Code::JumpFalse, -1, truthPos);
        }
        work.push_back({std::move(other), static_cast<std::int32_t>(out->size() - 1)});
        fence = out->size();
    }

    // Whether code[from, to) may change variable `index` of `kind`: any store may; a call may
    // change a global, and a built-in's arguments are code of their own.
    bool MayWrite(const std::vector<Op>& code, std::size_t from, std::size_t to, Operand kind,
                  std::int32_t index) const {
        if (kind == Operand::Const)
            return false;
        for (std::size_t i = from; i < to; ++i) {
            switch (code[i].code) {
            case Code::StoreLocal:
            case Code::StoreGlobal:
            case Code::StorePop:
            case Code::SetCopy:
            case Code::SetJoin:
            case Code::Var:
                return true;
            case Code::CallUser:
                if (kind == Operand::Global)
                    return true;
                break;
            case Code::CallBuiltin:
                if (kind == Operand::Global || code[i].left != Operand::Stack)
                    return true;
                for (const Side& side : sides)
                    if (side.list == code[i].b &&
                        MayWrite(side.code, 0, side.code.size(), kind, index))
                        return true;
                break;
            default:
                break;
            }
        }
        return false;
    }

    // The code from `start` on when it is an operand alone, or an operand joined with an
    // operand, as `op`'s own operands (l <op> b; `end`: where the join fails); the code is
    // then dropped.
    void TakeOperands(Op& op, std::size_t start) {
        std::vector<Op>& c = *out;
        if (start < fence)
            return;
        if (c.size() == start + 1 && IsOperand(c[start])) {
            op.left = OperandOf(c[start]);
            op.l = c[start].a;
        } else if (c.size() == start + 1 && c[start].code == Code::Binary &&
                   c[start].kind != Operand::Stack && c[start].left != Operand::Stack) {
            op.left = c[start].left;
            op.l = c[start].l;
            op.op = c[start].op;
            op.kind = c[start].kind;
            op.b = c[start].b;
            op.end = c[start].pos;
        } else if (c.size() == start + 2 && IsOperand(c[start]) &&
                   c[start + 1].code == Code::Binary && c[start + 1].kind != Operand::Stack &&
                   c[start + 1].left == Operand::Stack) {
            op.left = OperandOf(c[start]);
            op.l = c[start].a;
            op.op = c[start + 1].op;
            op.kind = c[start + 1].kind;
            op.b = c[start + 1].b;
            op.end = c[start + 1].pos;
        } else {
            return;
        }
        c.resize(start);
        --depth;
    }

    static bool IsOperand(const Op& op) {
        return op.code == Code::Local || op.code == Code::Global || op.code == Code::Const;
    }
    static Operand OperandOf(const Op& op) {
        return op.code == Code::Local    ? Operand::Local
               : op.code == Code::Global ? Operand::Global
                                         : Operand::Const;
    }

    // The value of an expression statement is dropped: an assignment of an operand, or of two
    // operands joined, is made in one operation, and any other assignment moves its value.
    void Discard() {
        std::vector<Op>& c = *out;
        const std::size_t n = c.size();
        if (n < fence + 1 ||
            (c[n - 1].code != Code::StoreLocal && c[n - 1].code != Code::StoreGlobal)) {
            Emit(Code::Pop);
            return;
        }
        const Operand target = c[n - 1].code == Code::StoreLocal ? Operand::Local : Operand::Global;
        const std::int32_t variable = c[n - 1].a;
        Op f{Code::StorePop};
        f.target = target;
        f.a = variable;
        if (n >= fence + 2 && c[n - 2].code == Code::Binary &&
            (c[n - 2].kind != Operand::Stack || c[n - 2].left != Operand::Stack)) {
            // A join with an operand, the other operand maybe too: the join popping what is
            // on the stack made right into the variable.
            f.code = Code::SetJoin;
            f.left = c[n - 2].left;
            f.l = c[n - 2].l;
            f.kind = c[n - 2].kind;
            f.b = c[n - 2].b;
            f.op = c[n - 2].op;
            f.pos = c[n - 2].pos;
            c.resize(n - 2);
        } else if (n >= fence + 2 && c[n - 2].code == Code::CallBuiltin &&
                   c[n - 2].left == Operand::Stack) {
            // A built-in's value stored straight into the variable.
            Op call = c[n - 2];
            call.left = target;
            call.l = variable;
            c.resize(n - 2);
            --depth;
            c.push_back(call);
            return;
        } else if (n >= fence + 2 && IsOperand(c[n - 2])) {
            f.code = Code::SetCopy;
            f.left = OperandOf(c[n - 2]);
            f.l = c[n - 2].a;
            c.resize(n - 2);
        } else {
            c.resize(n - 1);
        }
        --depth;
        c.push_back(f);
    }

    void Lower(State start) {
        work.push_back({std::move(start), -1});
        while (!work.empty()) {
            Pending p = std::move(work.back());
            work.pop_back();
            const std::int32_t label = Path(std::move(p.state));
            if (p.patch >= 0)
                chunk.code[p.patch].a = label;
        }
        // The built-ins' argument code after the body.
        for (Side& side : sides) {
            script_code::Arg& arg = chunk.args[side.list].items[side.index];
            if (side.code.size() == 2 && IsOperand(side.code[0]) &&
                side.code[1].code == Code::ArgEnd) {
                arg.simple = OperandOf(side.code[0]);
                arg.index = side.code[0].a;
            } else if (side.code.size() == 2 && side.code[0].code == Code::Binary &&
                       side.code[0].left != Operand::Stack && side.code[0].kind != Operand::Stack &&
                       side.code[1].code == Code::ArgEnd) {
                arg.simple = side.code[0].left;
                arg.index = side.code[0].l;
                arg.op = side.code[0].op;
                arg.rightKind = side.code[0].kind;
                arg.rightIndex = side.code[0].b;
            }
            arg.entry = static_cast<std::int32_t>(chunk.code.size());
            chunk.code.insert(chunk.code.end(), side.code.begin(), side.code.end());
        }
        if (chunk.code.size() > MaxCode)
            throw CompileAbort{false};
        Tighten();
        EndReturns();
    }

    // A `return` right before the body's end, which nothing jumps to, ends the body itself:
    // its value is then where the caller takes it. The Exit stays for nothing to reach. A value
    // taken without a join cannot fail, so the end's statements are counted with the return's.
    void EndReturns() {
        std::vector<Op>& code = chunk.code;
        const std::vector<bool> target = Targets();
        for (std::size_t i = 0; i + 1 < code.size(); ++i) {
            if (code[i].code == Code::Return && code[i + 1].code == Code::Exit && !target[i + 1]) {
                Op& ret = code[i];
                ret.c = 1;
                ret.a = code[i + 1].steps;
                if ((ret.left == Operand::Stack || !ret.op) &&
                    ret.steps + ret.a <= std::numeric_limits<std::uint16_t>::max()) {
                    ret.steps = static_cast<std::uint16_t>(ret.steps + ret.a);
                    ret.a = 0;
                }
            }
        }
    }

    static bool TakesSteps(Code code) {
        switch (code) {
        case Code::Jump:
        case Code::Const:
        case Code::Local:
        case Code::Global:
        case Code::Var:
        case Code::CallCheck:
        case Code::PushArg:
        case Code::Return:
        case Code::CallBuiltin:
        case Code::Exit:
        case Code::SetCopy:
        case Code::SetJoin:
        case Code::JumpCompare:
        case Code::Binary:
            return true;
        default:
            return false;
        }
    }

    // The operations execution may enter at other than from the one before: the body's start,
    // jumps' targets and arguments' code.
    std::vector<bool> Targets() const {
        std::vector<bool> target(chunk.code.size() + 1, false);
        target[0] = true;
        for (const Op& op : chunk.code) {
            if (op.code == Code::Jump || op.code == Code::JumpFalse || op.code == Code::JumpCompare)
                target[static_cast<std::size_t>(op.a)] = true;
            if (op.code == Code::JumpCompare)
                target[static_cast<std::size_t>(op.c)] = true;
        }
        for (const script_code::ArgList& list : chunk.args)
            for (const script_code::Arg& arg : list.items)
                if (arg.entry >= 0)
                    target[static_cast<std::size_t>(arg.entry)] = true;
        return target;
    }

    // The finished code made shorter where nothing can tell: Steps that follow each other
    // with nothing jumping between them are one Step, which the operation after it takes on;
    // a jump to a jump goes on to where that one goes, and a jump back to a loop's condition
    // is that condition, or that condition and the step before it. A Step is only merged with
    // what runs right after it every time, so the budget and stop requests are met before the
    // same statement as the reading meets them.
    void Tighten() {
        std::vector<Op>& code = chunk.code;
        for (std::size_t i = 0; i < code.size(); ++i)
            if (code[i].code == Code::JumpCompare)
                code[i].c = static_cast<std::int32_t>(i + 1);
        MergeSteps();
        ThreadJumps();
        // A copy may end in a jump to a condition that is copied in turn.
        for (int round = 0; round < 2 && CopyLatches(); ++round) {
            MergeSteps();
            ThreadJumps();
        }
        ThreadExits();
    }

    static constexpr std::uint32_t MaxSteps = 0xFFFF;

    // `tight` replaces the code, `moved` giving each old operation's new place.
    void Relocate(std::vector<Op>& tight, const std::vector<std::int32_t>& moved) {
        for (Op& op : tight) {
            if (op.code == Code::Jump || op.code == Code::JumpFalse || op.code == Code::JumpCompare)
                op.a = moved[static_cast<std::size_t>(op.a)];
            if (op.code == Code::JumpCompare)
                op.c = moved[static_cast<std::size_t>(op.c)];
        }
        for (script_code::ArgList& list : chunk.args)
            for (script_code::Arg& arg : list.items)
                if (arg.entry >= 0)
                    arg.entry = moved[static_cast<std::size_t>(arg.entry)];
        chunk.code = std::move(tight);
    }

    void MergeSteps() {
        const std::vector<Op>& code = chunk.code;
        const std::size_t n = code.size();
        const std::vector<bool> target = Targets();
        std::vector<Op> tight;
        tight.reserve(n);
        std::vector<std::int32_t> moved(n + 1, 0);
        for (std::size_t i = 0; i < n;) {
            moved[i] = static_cast<std::int32_t>(tight.size());
            if (code[i].code != Code::Step) {
                tight.push_back(code[i++]);
                continue;
            }
            std::uint32_t steps = 0;
            std::size_t j = i;
            while (j < n && code[j].code == Code::Step && (j == i || !target[j]) &&
                   steps + static_cast<std::uint32_t>(code[j].a) <= MaxSteps) {
                steps += static_cast<std::uint32_t>(code[j].a);
                moved[j++] = static_cast<std::int32_t>(tight.size());
            }
            if (j == i) { // a single Step beyond the count
                tight.push_back(code[i++]);
                continue;
            }
            if (j < n && !target[j] && TakesSteps(code[j].code) &&
                code[j].steps + steps <= MaxSteps) {
                moved[j] = static_cast<std::int32_t>(tight.size());
                tight.push_back(code[j]);
                tight.back().steps = static_cast<std::uint16_t>(code[j].steps + steps);
                i = j + 1;
            } else {
                Op step{Code::Step};
                step.a = static_cast<std::int32_t>(steps);
                tight.push_back(step);
                i = j;
            }
        }
        moved[n] = static_cast<std::int32_t>(tight.size());
        Relocate(tight, moved);
    }

    // Jumps: the steps of both ends are taken together, as nothing runs between them.
    void ThreadJumps() {
        std::vector<Op>& tight = chunk.code;
        for (Op& op : tight) {
            if (op.code != Code::Jump)
                continue;
            for (int hops = 0; hops < 8; ++hops) {
                const Op& to = tight[static_cast<std::size_t>(op.a)];
                const std::uint32_t steps =
                    static_cast<std::uint32_t>(op.steps) + static_cast<std::uint32_t>(to.steps);
                if (steps > MaxSteps)
                    break;
                if (to.code == Code::Jump) {
                    op.a = to.a;
                    op.steps = static_cast<std::uint16_t>(steps);
                } else if (to.code == Code::Step) {
                    if (op.steps + static_cast<std::uint32_t>(to.a) > MaxSteps)
                        break;
                    op.steps = static_cast<std::uint16_t>(op.steps + to.a);
                    ++op.a;
                } else if (IsOperandCompare(to)) {
                    op = Op(to);
                    op.steps = static_cast<std::uint16_t>(steps);
                    break;
                } else {
                    break;
                }
            }
        }
    }

    static bool IsOperandCompare(const Op& op) {
        return op.code == Code::JumpCompare && op.left != Operand::Stack &&
               op.kind != Operand::Stack;
    }

    // A jump to a few operations that work out a condition and branch on it (a loop's
    // condition, maybe after its step, as "i = i + 1" and "i < n"): those operations copied in
    // the jump's place, the first taking the jump's steps. True when any was copied.
    bool CopyLatches() {
        const std::vector<Op>& code = chunk.code;
        const std::size_t n = code.size();
        constexpr std::size_t MaxCopied = 5;
        auto latch = [&](const Op& op) -> std::size_t {
            if (op.code != Code::Jump)
                return 0;
            const auto to = static_cast<std::size_t>(op.a);
            if (op.steps && (!TakesSteps(code[to].code) ||
                             static_cast<std::uint32_t>(op.steps) + code[to].steps > MaxSteps))
                return 0;
            for (std::size_t k = 0; k < MaxCopied && to + k < n; ++k) {
                switch (code[to + k].code) {
                case Code::JumpCompare: // goes on at a or c, never at the operation after it
                    return k + 1;
                case Code::Const:
                case Code::Local:
                case Code::Global:
                case Code::Binary:
                case Code::Unary:
                case Code::SetCopy:
                case Code::SetJoin:
                    break;
                default:
                    return 0;
                }
            }
            return 0;
        };
        if (std::none_of(code.begin(), code.end(), [&](const Op& op) { return latch(op) > 0; }))
            return false;
        std::vector<Op> tight;
        tight.reserve(n + n / 2);
        std::vector<std::int32_t> moved(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            moved[i] = static_cast<std::int32_t>(tight.size());
            const std::size_t length = latch(code[i]);
            if (length == 0) {
                tight.push_back(code[i]);
                continue;
            }
            const auto to = static_cast<std::size_t>(code[i].a);
            tight.insert(tight.end(), code.begin() + static_cast<std::ptrdiff_t>(to),
                         code.begin() + static_cast<std::ptrdiff_t>(to + length));
            tight[static_cast<std::size_t>(moved[i])].steps =
                static_cast<std::uint16_t>(code[i].steps + code[to].steps);
        }
        moved[n] = static_cast<std::int32_t>(tight.size());
        Relocate(tight, moved);
        return true;
    }

    // A branch whose side goes on at a jump or a Step goes on where that leads, taking their
    // steps when it goes that way.
    void ThreadExits() {
        std::vector<Op>& code = chunk.code;
        auto follow = [&](std::int32_t& to, std::uint16_t& taken) {
            std::uint32_t steps = taken;
            for (int hops = 0; hops < 8; ++hops) {
                const Op& next = code[static_cast<std::size_t>(to)];
                std::uint32_t more;
                std::int32_t on;
                if (next.code == Code::Jump) {
                    more = next.steps;
                    on = next.a;
                } else if (next.code == Code::Step) {
                    more = static_cast<std::uint32_t>(next.a);
                    on = to + 1;
                } else {
                    break;
                }
                if (steps + more > MaxSteps)
                    break;
                steps += more;
                to = on;
            }
            taken = static_cast<std::uint16_t>(steps);
        };
        for (Op& op : code) {
            if (op.code == Code::JumpFalse || op.code == Code::JumpCompare)
                follow(op.a, op.aSteps);
            if (op.code == Code::JumpCompare)
                follow(op.c, op.cSteps);
        }
    }

    // Lowers from `s` until the path raises, ends the body or meets code lowered before;
    // returns where its code starts.
    std::int32_t Path(State s) {
        const auto first = static_cast<std::int32_t>(chunk.code.size());
        fence = chunk.code.size();
        bool started = false;
        for (;;) {
            if (s.phase == Top || s.phase == ForHead) {
                std::vector<std::int32_t> key = Key(s);
                auto found = labels.find(key);
                if (found != labels.end()) {
                    if (!started)
                        return found->second;
                    Emit(Code::Jump, found->second);
                    return first;
                }
                labels.emplace(std::move(key), static_cast<std::int32_t>(chunk.code.size()));
                fence = chunk.code.size();
            }
            started = true;
            in.pos_ = s.pos;
            in.cur_ = s.cur;
            in.nesting_ = static_cast<int>(s.blocks.size());
            try {
                StepState(s);
            } catch (const ScriptErrorSignal& e) {
                Emit(Code::Raise, e.index, in.pos_);
                return first;
            } catch (const PathEnds&) {
                return first;
            }
            if (s.phase == Leave && s.blocks.empty())
                return first;
        }
    }

    void Skip(State& s) {
        in.SkipBlock();
        s.pos = in.pos_;
        s.cur = in.cur_;
    }

    void Sync(State& s) {
        s.pos = in.pos_;
        s.cur = in.cur_;
    }

    // Moves the state on by one phase, writing its code; throws PathEnds where the path ends.
    void StepState(State& s) {
        Block& top = s.blocks.back();
        switch (s.phase) {
        case Top: {
            Level(static_cast<int>(s.blocks.size()));
            Emit(Code::Step, 1);
            in.ScanToken();
            const ScriptToken& t = in.Cur();
            Sync(s);
            if (!top.braced && IsBlankToken(t))
                return;
            switch (t.kind) {
            case TokenKind::Identifier: {
                in.UngetToken();
                Expression(static_cast<int>(s.blocks.size()), true, s);
                if (!in.CurIs(';'))
                    in.RaiseScriptError(SemicolonExpected);
                Discard();
                Sync(s);
                s.phase = After;
                return;
            }
            case TokenKind::Block:
                if (t.first == '}') {
                    s.phase = Leave;
                    return;
                }
                top.braced = true;
                s.phase = After;
                return;
            case TokenKind::Keyword:
                Keyword(s, t.keyword);
                return;
            default:
                s.phase = After;
                return;
            }
        }
        case After:
            s.phase = !top.braced || in.AtEnd() ? Leave : Top;
            return;
        case Leave: {
            const Block done = top;
            s.blocks.pop_back();
            switch (done.kind) {
            case Body:
                Emit(Code::Exit);
                return;
            case Branch:
                s.phase = After;
                return;
            case WhileBody:
                s.pos = done.a;
                s.phase = After;
                return;
            case DoBody: {
                in.nesting_ = static_cast<int>(s.blocks.size());
                in.SkipToDoWhile();
                in.ScanToken();
                if (in.Cur().kind != TokenKind::Keyword || in.Cur().keyword != KwWhile)
                    in.RaiseScriptError(WhileExpected);
                Expression(static_cast<int>(s.blocks.size()), true, s);
                Sync(s);
                State other = s;
                other.phase = After;
                Fork(std::move(other), in.pos_);
                s.pos = done.a;
                s.phase = After;
                return;
            }
            case ForBody:
                in.pos_ = done.b;
                Expression(static_cast<int>(s.blocks.size()), true, s);
                Discard();
                s.pos = done.a;
                s.cur = in.cur_;
                s.phase = ForHead;
                return;
            }
            return;
        }
        case ForHead: {
            const std::int32_t conditionPos = s.pos;
            const int level = static_cast<int>(s.blocks.size());
            Expression(level, true, s);
            if (!in.CurIs(';'))
                in.RaiseScriptError(SemicolonExpected);
            in.StepOverChar();
            const std::int32_t stepPos = in.pos_;
            in.SkipHeader();
            Sync(s);
            State other = s;
            other.phase = SkipAfter;
            Fork(std::move(other), in.pos_);
            s.blocks.push_back({ForBody, false, conditionPos, stepPos});
            s.phase = Top;
            return;
        }
        case IfFalse:
            Skip(s);
            in.ScanToken();
            if (in.Cur().kind == TokenKind::Keyword && in.Cur().keyword == KwElse) {
                Sync(s);
                s.blocks.push_back({Branch, false, 0, 0});
                s.phase = Top;
                return;
            }
            in.UngetToken();
            Sync(s);
            s.phase = After;
            return;
        case SkipAfter:
            Skip(s);
            s.phase = After;
            return;
        }
    }

    // ExecuteKeyword, from just after the keyword.
    void Keyword(State& s, std::uint8_t keyword) {
        const int level = static_cast<int>(s.blocks.size());
        switch (keyword) {
        case KwVar:
            do {
                in.ScanToken();
                const std::int32_t name = in.NameOfCur(MaxVariableName);
                Emit(Code::Var, name, in.pos_);
                s.layout.push_back(name);
                if (s.layout.size() > static_cast<std::size_t>(MaxLocals))
                    throw CompileAbort{false};
                in.ScanToken();
            } while (in.CurIs(','));
            if (!in.CurIs(';'))
                in.RaiseScriptError(SemicolonExpected);
            Sync(s);
            s.phase = After;
            return;
        case KwIf: {
            Expression(level, true, s);
            Sync(s);
            State other = s;
            other.phase = IfFalse;
            Fork(std::move(other), in.pos_);
            s.blocks.push_back({Branch, false, 0, 0});
            s.phase = Top;
            return;
        }
        case KwElse:
            Skip(s);
            s.phase = After;
            return;
        case KwWhile: {
            in.UngetToken();
            const std::int32_t start = in.pos_;
            in.ScanToken();
            Expression(level, true, s);
            Sync(s);
            State other = s;
            other.phase = SkipAfter;
            Fork(std::move(other), in.pos_);
            s.blocks.push_back({WhileBody, false, start, 0});
            s.phase = Top;
            return;
        }
        case KwDo: {
            in.UngetToken();
            const std::int32_t start = in.pos_;
            in.ScanToken();
            Sync(s);
            s.blocks.push_back({DoBody, false, start, 0});
            s.phase = Top;
            return;
        }
        case KwFor:
            in.ScanToken(); // the "(", not checked
            Expression(level, true, s);
            if (!in.CurIs(';'))
                in.RaiseScriptError(SemicolonExpected);
            Discard();
            in.StepOverChar();
            Sync(s);
            s.phase = ForHead;
            return;
        case KwReturn: {
            const std::size_t start = out->size();
            Expression(level, true, s);
            Op ret{Code::Return};
            TakeOperands(ret, start);
            Emit(ret);
            Sync(s);
            s.phase = Leave;
            return;
        }
        case KwEnd:
            s.phase = Leave;
            return;
        default:
            s.phase = After;
            return;
        }
    }
};

void TCInterp::CompileNesting(int level) {
    compilePeak_ = std::max(compilePeak_, level);
    if (level > MaxNesting)
        throw CompileAbort{false};
    if (StackLow())
        throw CompileAbort{true};
}

void TCInterp::ForgetLowered() {
    bodyChunks_.assign(static_cast<std::size_t>(MaxFunctions) * (MaxArguments + 1), -1);
    bodies_.assign(bodyChunks_.size(), nullptr);
    chunks_.clear();
    headers_.assign(MaxFunctions, NameList{});
    loweredArgs_ = LoweredArguments{};
    loweredTable_ = BuiltinTable;
    mainFunction_ = -2;
    bareMain_ = TokenStep{};
    openArgs_ = TokenStep{};
    closeArgs_ = TokenStep{};
}

// The body of `function` lowered for a call with `arguments` values on its frame; null when
// it is read statement by statement.
const script_code::Chunk* TCInterp::BodyChunk(std::int32_t function, std::int32_t arguments) {
    if (arguments < 0 || arguments > MaxArguments)
        return nullptr;
    std::int32_t& slot = bodyChunks_[function * (MaxArguments + 1) + arguments];
    if (slot >= 0)
        return chunks_[slot].get();
    if (slot == -2)
        return nullptr;
    NameList& header = headers_[function];
    if (header.state == 0)
        ReadNameList(functions_[function].pos, header);
    if (header.state <= 0) {
        slot = -2;
        return nullptr;
    }
    auto chunk = std::make_unique<script_code::Chunk>();
    Lowerer::State start;
    start.pos = header.endPos;
    start.cur = header.endCur;
    start.blocks.push_back({Lowerer::Body, false, 0, 0});
    // The first parameter names the top entry; arguments beyond the names stay unnamed below.
    const auto names = static_cast<std::int32_t>(header.names.size());
    const std::int32_t total = std::max(arguments, names);
    for (std::int32_t i = 0; i < total; ++i) {
        const std::int32_t k = total - 1 - i;
        start.layout.push_back(k < names ? header.names[k] : -1);
    }
    const std::int32_t pos = pos_, cur = cur_;
    const int nesting = nesting_;
    compiling_ = true;
    compilePeak_ = 0;
    bool transient = false, ok = true;
    try {
        Lowerer lowerer(*this, *chunk);
        lowerer.Lower(std::move(start));
        chunk->peak = std::max(chunk->peak, compilePeak_);
    } catch (const CompileAbort& abort) {
        ok = false;
        transient = abort.transient;
    }
    compiling_ = false;
    pos_ = pos;
    cur_ = cur;
    nesting_ = nesting;
    if (!ok) {
        if (!transient)
            slot = -2;
        return nullptr;
    }
    chunk->params = header.names;
    chunk->named = names <= arguments;
    slot = static_cast<std::int32_t>(chunks_.size());
    if (chunk->named)
        bodies_[static_cast<std::size_t>(function * (MaxArguments + 1) + arguments)] = chunk.get();
    chunks_.push_back(std::move(chunk));
    return chunks_[slot].get();
}

} // namespace kalvoris
