// The one dispatch loop of the compiled form (ScriptCode.h), and the calls into it: a script
// function whose body is lowered, and a built-in's argument read through the protocol.
#include "core/base/Assert.h"
#include "script/ScriptOperations.h"
#include "script/TCInterp.h"

#include <exception>
#include <memory>
#include <utility>

// Computed goto where the compiler has it; KALVORIS_VM_SWITCH forces the plain switch.
#if defined(__GNUC__) && !defined(KALVORIS_VM_SWITCH)
#define KALVORIS_VM_GOTO 1
#else
#define KALVORIS_VM_GOTO 0
#endif

namespace kalvoris {

using script_code::Chunk;
using script_code::Code;
using script_code::Op;
using script_code::Operand;

namespace {

// A thread's stack must keep this much room below a lowered call.
constexpr std::uintptr_t CallRoom = 65536;

} // namespace

// In a catch of a failed cast or value operation that ended Execute: one in a body Execute
// called without leaving its loop is that call's syntax error, as CallFromCode makes it; one in
// the frame the loop was entered for goes on as it is.
void TCInterp::ConvertFailure(std::int32_t frames) {
    if (frameCount_ > frames)
        RaiseScriptError(SyntaxError);
    throw;
}

// CallFunction's EnterFunction for a body that has its compiled form; false, with nothing
// done, when the statement reading must take the call (no compiled form, or limits the
// reading would meet inside the body).
bool TCInterp::EnterLowered(std::int32_t function, std::int32_t base, Variant& result) {
    const std::int32_t arguments = localCount_ - base;
    const Chunk* chunk = BodyChunk(function, arguments);
    if (!chunk)
        return false;
    const NameList& header = headers_[function];
    const auto names = static_cast<std::int32_t>(header.names.size());
    if (nesting_ + chunk->peak > MaxNesting ||
        valueTop_ + chunk->maxStack + 1 > values_.get() + ValueStackSize ||
        reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) <= stackFloor_ + CallRoom ||
        (arguments < names && localCount_ + names - arguments > MaxLocals))
        return false;
    const std::int32_t resume = pos_;
    PushFrame(base);
    if (arguments >= names) {
        std::int32_t slot = localCount_ - 1;
        for (const std::int32_t name : header.names)
            locals_[slot--].name = name;
    } else {
        pos_ = functions_[function].pos;
        BindParameters(base);
    }
    const int nestBase = nesting_;
    Variant outer = std::move(returnValue_);
    returnValue_.clear();
    const std::int32_t frames = frameCount_;
    try {
        Execute(*chunk, 0, nestBase, nullptr);
    } catch (const std::exception&) {
        ConvertFailure(frames);
    }
    nesting_ = nestBase;
    result = std::move(returnValue_);
    returnValue_ = std::move(outer);
    pos_ = resume;
    localCount_ = PopFrame();
    return true;
}

// NextArgument's expression, when it is the next argument of the lowered built-in call being
// made: its code runs in the caller's frame. False otherwise, and the call's arguments are
// then read statement by statement.
bool TCInterp::RunLoweredArgument(Variant& value) {
    const script_code::ArgList& list = *loweredArgs_.list;
    const std::int32_t next = loweredArgs_.next;
    if (next >= static_cast<std::int32_t>(list.items.size()) || pos_ != list.items[next].start)
        return false;
    return TakeArgument(list.items[next], value);
}

// NextArgument in a lowered built-in call: the "," before an argument but the first is known,
// and the argument then runs from its code. False, with nothing read, where the protocol is
// used otherwise (an argument too many, or one read twice).
bool TCInterp::NextLoweredArgument(Variant& value) {
    const std::vector<script_code::Arg>& items = loweredArgs_.list->items;
    // `next` never passes the end; the bound is compared as a pointer, with no division by
    // the item's size.
    const script_code::Arg* const arg = items.data() + loweredArgs_.next;
    if (arg == std::to_address(items.end()))
        return false;
    if (firstArgument_) {
        if (pos_ != arg->start)
            return false;
        firstArgument_ = false;
    } else {
        if (arg == items.data() || pos_ != arg[-1].endPos)
            return false;
        pos_ = arg->start;
        cur_ = arg->commaCur;
    }
    if (!TakeArgument(*arg, value))
        ReadExpression(value);
    return true;
}

// An operand of an argument of the lowered call, in the caller's frame.
[[gnu::always_inline]] inline const Variant& TCInterp::ArgumentOperand(Operand kind,
                                                                       std::int32_t index) const {
    return kind == Operand::Local    ? locals_[frameBase_ + index].value
           : kind == Operand::Global ? globals_[index].value
                                     : loweredArgs_.chunk->constants[index];
}

// The next argument of the lowered call, the scan position at its start: an operand alone is
// read where it is, anything else runs from its code. False, with nothing done, where its code
// cannot run (the value stack or the thread's stack is short).
[[gnu::always_inline]] inline bool TCInterp::TakeArgument(const script_code::Arg& arg,
                                                          Variant& value) {
    if (arg.simple == Operand::Stack)
        return RunArgumentCode(arg, value);
    if (arg.op)
        return JoinArgument(arg, value);
    // Nothing runs, so nothing can call back in.
    value = ArgumentOperand(arg.simple, arg.index);
    pos_ = arg.endPos;
    cur_ = arg.endCur;
    ++loweredArgs_.next;
    return true;
}

// An argument of two operands joined: worked out here when the join is a plain one, else by
// its code, which applies the table's rules or fails as the reading does.
bool TCInterp::JoinArgument(const script_code::Arg& arg, Variant& value) {
    if (!script_ops::fastJoin(arg.op, value, ArgumentOperand(arg.simple, arg.index),
                              ArgumentOperand(arg.rightKind, arg.rightIndex)))
        return RunArgumentCode(arg, value);
    pos_ = arg.endPos;
    cur_ = arg.endCur;
    ++loweredArgs_.next;
    return true;
}

bool TCInterp::RunArgumentCode(const script_code::Arg& arg, Variant& value) {
    LoweredArguments args = loweredArgs_;
    if (valueTop_ + args.chunk->maxStack + 1 > values_.get() + ValueStackSize ||
        reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) <= stackFloor_ + CallRoom)
        return false;
    // Calls inside read their own arguments, maybe statement by statement over this same text.
    loweredArgs_ = LoweredArguments{};
    const int nesting = nesting_;
    const std::int32_t frames = frameCount_;
    try {
        Execute(*args.chunk, arg.entry, args.nestBase, &value);
    } catch (const std::exception&) {
        ConvertFailure(frames);
    }
    nesting_ = nesting;
    ++args.next;
    loweredArgs_ = args;
    return true;
}

namespace {

// target = left <op> right by the table; the target is left as it was when that fails.
[[gnu::noinline]] bool JoinInto(std::uint8_t op, Variant& target, const Variant& left,
                                const Variant& right) {
    try {
        Variant result = Operations.byToken[op].apply(left, right);
        target = std::move(result);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

[[gnu::noinline]] bool JoinOperands(std::uint8_t op, Variant& left, const Variant& right) {
    try {
        left = Operations.byToken[op].apply(left, right);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A condition's truth; one that is no truth value fails as the reading's condition fails.
[[gnu::always_inline]] inline bool TruthOf(const Variant& v) {
    switch (v.kind()) {
    case Variant::Kind::Boolean:
        return v.booleanValue();
    case Variant::Kind::Integer:
        return v.integerValue() != 0;
    case Variant::Kind::Real:
        return v.realValue() != 0;
    case Variant::Kind::Empty:
        return false;
    default:
        return v.toBoolean();
    }
}

[[gnu::always_inline]] inline bool BothTruths(const Variant& left, const Variant& right) {
    return left.kind() == Variant::Kind::Boolean && right.kind() == Variant::Kind::Boolean;
}

[[gnu::noinline]] bool ApplyUnary(std::uint8_t op, Variant& value) {
    try {
        value = op == '-' ? Variant::negate(value) : Variant::fromBoolean(!value.toBoolean());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// A CallUser operation: its arguments are on the local stack, first argument last.
void TCInterp::CallFromCode(const Op& op, int nestBase, Variant& result) {
    const std::int32_t base = localCount_ - op.b;
    KALVORIS_ASSERT(base >= frameBase_, "the call's arguments on the local stack");
    for (std::int32_t low = base, high = localCount_ - 1; low < high; ++low, --high)
        locals_[low].value.swap(locals_[high].value);
    nesting_ = nestBase + op.c;
    pos_ = op.pos;
    Variant value;
    try {
        EnterFunction(op.a, base, value);
    } catch (const std::exception&) {
        RaiseScriptError(SyntaxError); // a failed cast or value operation inside
    }
    result = std::move(value);
}

// A CallBuiltin operation: the built-in reads its arguments through the protocol, which runs
// their code from the operation's argument list.
void TCInterp::CallBuiltinFromCode(const Chunk& chunk, const Op& op, int nestBase,
                                   Variant* incoming, Variant& result) {
    const BuiltinFunctionEntry& entry = BuiltinTable[op.a];
    const script_code::ArgList& list = chunk.args[op.b];
    pos_ = op.pos;
    cur_ = list.nameCur;
    if (!entry.Function)
        RaiseScriptError(FunctionUndefined);
    const LoweredArguments outer = loweredArgs_;
    loweredArgs_ = {&chunk, &list, 0, nestBase};
    nesting_ = nestBase + op.c;
    Variant value;
    if (!op.fresh)
        value = *incoming;
    try {
        entry.Function(value, entry.Context);
    } catch (const std::exception&) {
        loweredArgs_ = outer;
        RaiseScriptError(SyntaxError); // a failed cast or value operation inside
    }
    loweredArgs_ = outer;
    // A built-in that read its arguments other than through the whole protocol left the scan
    // position elsewhere; what follows the call was not lowered from there.
    if (pos_ != list.closePos)
        RaiseScriptError(SyntaxError);
    result = std::move(value);
}

// The truth of a JumpCompare operation's join, failing where the reading fails.
bool TCInterp::CompareOperands(const Op& op, const Variant& left, const Variant& right) {
    Variant value;
    if (!script_ops::fastJoin(op.op, value, left, right)) {
        value = left;
        if (!JoinOperands(op.op, value, right)) {
            pos_ = op.pos;
            RaiseScriptError(SyntaxError);
        }
    }
    if (value.kind() == Variant::Kind::Boolean)
        return value.booleanValue();
    pos_ = op.end;
    return TruthOf(value);
}

// Runs `chunk` from `pc` in the running frame until its body ends (Exit) or, for a built-in's
// argument, until the argument is worked out into `incoming` (ArgEnd). `nestBase`: the nesting
// the frame's body was entered at.
//
// A call to a script function whose body is lowered stays in this loop: the callee's frame is
// pushed as the reading pushes it, what the caller needs to go on is kept in calls_, and the
// callee's Exit takes it back. `depth` counts those calls; the others go through CallFromCode.
// A callee starts with no incoming value and at the nesting of its CallUser operation, so the
// caller's are found again from the call alone.
void TCInterp::Execute(const Chunk& chunk, std::int32_t pc, int nestBase, Variant* incoming) {
    const Chunk* body = &chunk;
    Variant* const argument = incoming;
    const Op* code = chunk.code.data();
    Variant* entryTop = valueTop_;
    Variant* sp = entryTop;
    const Op* ip = code + pc;
    const Op* op = nullptr;
    int depth = 0;
    Variant* const stackEnd = values_.get() + ValueStackSize;
    // Where each kind of operand lives and how far apart its values are, so that an operand is
    // found without a branch on its kind: the running frame's locals and its body's constants.
    char* home[4] = {nullptr, ValuesOf(locals_ + frameBase_), ValuesOf(globals_),
                     reinterpret_cast<char*>(const_cast<Variant*>(chunk.constants.data()))};
    static constexpr std::size_t spacing[4] = {0, sizeof(VarSlot), sizeof(VarSlot),
                                               sizeof(Variant)};
    // An operand of a fused operation, or the variable it writes.
    auto operand = [&](Operand kind, std::int32_t index) -> Variant& {
        KALVORIS_ASSERT(kind != Operand::Stack, "an operand that is no stack value");
        KALVORIS_ASSERT(kind != Operand::Local || frameBase_ + index < localCount_,
                        "a local of the frame");
        const auto k = static_cast<std::size_t>(kind);
        return *reinterpret_cast<Variant*>(home[k] + static_cast<std::size_t>(index) * spacing[k]);
    };
    // The value of an operation's own operands, l or l <op> b, into `target`; a join fails at
    // the operation's `end`.
    auto operands = [&](const Op& o, Variant& target) __attribute__((always_inline)) {
        const Variant& left = operand(o.left, o.l);
        if (!o.op) {
            target = left;
            return;
        }
        const Variant& right = operand(o.kind, o.b);
        if (!script_ops::fastJoin(o.op, target, left, right) &&
            !JoinInto(o.op, target, left, right)) {
            pos_ = o.end;
            RaiseScriptError(SyntaxError);
        }
    };

        // The statements an operation marked (+steps) counts before it runs.
#define VM_STEPS()                                                                                 \
    do {                                                                                           \
        if (op->steps)                                                                             \
            TakeSteps(op->steps);                                                                  \
    } while (0)

#if KALVORIS_VM_GOTO
    static const void* const dispatch[] = {
        &&L_Step,    &&L_Raise,    &&L_Jump,        &&L_JumpFalse,  &&L_Const,
        &&L_Local,   &&L_Global,   &&L_Incoming,    &&L_StoreLocal, &&L_StoreGlobal,
        &&L_Pop,     &&L_Binary,   &&L_Unary,       &&L_Var,        &&L_CallCheck,
        &&L_PushArg, &&L_CallUser, &&L_CallBuiltin, &&L_ArgEnd,     &&L_Return,
        &&L_Exit,    &&L_StorePop, &&L_SetCopy,     &&L_SetJoin,    &&L_JumpCompare,
    };
    static_assert(sizeof dispatch / sizeof dispatch[0] ==
                  static_cast<std::size_t>(Code::JumpCompare) + 1);
#define VM_CASE(name) L_##name:
#define VM_NEXT()                                                                                  \
    do {                                                                                           \
        op = ip++;                                                                                 \
        goto* dispatch[static_cast<int>(op->code)];                                                \
    } while (0)
    VM_NEXT();
#else
#define VM_CASE(name) case Code::name:
#define VM_NEXT() continue
    for (;;) {
        op = ip++;
        switch (op->code) {
#endif

    VM_CASE(Step) {
        TakeSteps(static_cast<std::uint32_t>(op->a));
        VM_NEXT();
    }
    VM_CASE(Raise) {
        if (op->pos >= 0)
            pos_ = op->pos;
        RaiseScriptError(op->a);
    }
    VM_CASE(Jump) {
        VM_STEPS();
        ip = code + op->a;
        VM_NEXT();
    }
    VM_CASE(JumpFalse) {
        KALVORIS_ASSERT(sp > entryTop, "a condition on the value stack");
        --sp;
        bool truth;
        switch (sp->kind()) {
        case Variant::Kind::Boolean:
            truth = sp->booleanValue();
            break;
        case Variant::Kind::Integer:
            truth = sp->integerValue() != 0;
            break;
        case Variant::Kind::Real:
            truth = sp->realValue() != 0;
            break;
        case Variant::Kind::Empty:
            truth = false;
            break;
        default:
            pos_ = op->pos;
            truth = sp->toBoolean(); // fails as the reading's condition fails
            break;
        }
        if (!truth) {
            if (op->aSteps)
                TakeSteps(op->aSteps);
            ip = code + op->a;
        }
        VM_NEXT();
    }
    VM_CASE(Const) {
        VM_STEPS();
        *sp++ = operand(Operand::Const, op->a);
        VM_NEXT();
    }
    VM_CASE(Local) {
        VM_STEPS();
        *sp++ = operand(Operand::Local, op->a);
        VM_NEXT();
    }
    VM_CASE(Global) {
        VM_STEPS();
        *sp++ = globals_[op->a].value;
        VM_NEXT();
    }
    VM_CASE(Incoming) {
        KALVORIS_ASSERT(incoming, "an argument's value");
        *sp++ = *incoming;
        VM_NEXT();
    }
    VM_CASE(StoreLocal) {
        operand(Operand::Local, op->a) = sp[-1];
        VM_NEXT();
    }
    VM_CASE(StoreGlobal) {
        globals_[op->a].value = sp[-1];
        VM_NEXT();
    }
    VM_CASE(Pop) {
        KALVORIS_ASSERT(sp > entryTop, "a value to drop");
        --sp;
        VM_NEXT();
    }
    VM_CASE(Binary) {
        VM_STEPS();
        KALVORIS_ASSERT(sp - entryTop >= (op->kind == Operand::Stack ? 1 : 0) +
                                             (op->left == Operand::Stack ? 1 : 0),
                        "the operands on the value stack");
        const Variant& right = op->kind == Operand::Stack ? *--sp : operand(op->kind, op->b);
        const Variant& left = op->left == Operand::Stack ? *--sp : operand(op->left, op->l);
        Variant& result = *sp++; // where the last operand popped was, if any
        // Relations of two numbers and joins of two truths, the parts of a joined condition,
        // without the operator's switch.
        const std::uint8_t relation = script_ops::RelationTruths[op->op];
        if (relation && script_ops::isNumber(left.kind()) && script_ops::isNumber(right.kind())) {
            const double x = script_ops::numberOf(left), y = script_ops::numberOf(right);
            result.setBoolean((relation >> ((x < y ? 1 : 0) | (x > y ? 2 : 0))) & 1);
        } else if (BothTruths(left, right) && (op->op == OpAnd || op->op == OpOr)) {
            result.setBoolean(op->op == OpAnd ? left.booleanValue() && right.booleanValue()
                                              : left.booleanValue() || right.booleanValue());
        } else if (!script_ops::fastJoin(op->op, result, left, right) &&
                   !JoinInto(op->op, result, left, right)) {
            pos_ = op->pos;
            RaiseScriptError(SyntaxError);
        }
        VM_NEXT();
    }
    VM_CASE(Unary) {
        if (op->op == '-' && sp[-1].kind() == Variant::Kind::Real) {
            sp[-1].setReal(-sp[-1].realValue());
        } else if (op->op == '!' && sp[-1].kind() == Variant::Kind::Boolean) {
            sp[-1].setBoolean(!sp[-1].booleanValue()); // a relation negated: "!(a > b)"
        } else if (!ApplyUnary(op->op, sp[-1])) {
            pos_ = op->pos;
            RaiseScriptError(SyntaxError);
        }
        VM_NEXT();
    }
    VM_CASE(Var) {
        VM_STEPS();
        if (localCount_ >= MaxLocals) {
            pos_ = op->pos;
            RaiseScriptError(TooManyLocals);
        }
        locals_[localCount_].name = op->a;
        locals_[localCount_].value.clear();
        ++localCount_;
        VM_NEXT();
    }
    VM_CASE(CallCheck) {
        VM_STEPS();
        CheckStop();
        VM_NEXT();
    }
    VM_CASE(PushArg) {
        // Steps taken look at the stop request already.
        if (op->steps)
            TakeSteps(op->steps);
        else if (op->c)
            CheckStop();
        if (op->left == Operand::Stack) {
            KALVORIS_ASSERT(sp > entryTop, "an argument on the value stack");
            if (localCount_ >= MaxLocals) {
                pos_ = op->pos;
                RaiseScriptError(TooManyLocals);
            }
            locals_[localCount_].value = std::move(*--sp);
        } else if (localCount_ < MaxLocals) [[likely]] {
            operands(*op, locals_[localCount_].value);
        } else {
            Variant value;
            operands(*op, value); // its failure comes first, as the join runs before the push
            pos_ = op->pos;
            RaiseScriptError(TooManyLocals);
        }
        locals_[localCount_].name = -1;
        ++localCount_;
        VM_NEXT();
    }
    VM_CASE(CallUser) {
        // What EnterLowered checks, in the same order of effects: a body lowered for this many
        // arguments, each one named, room for it within every limit; otherwise the call is
        // made from outside the loop, which hands it to the reading where the reading must
        // take it.
        const auto which = static_cast<std::size_t>(op->l);
        const Chunk* callee = bodies_[which];
        if (!callee && bodyChunks_[which] == -1 && FastExpressions) [[unlikely]] {
            BodyChunk(op->a, op->b);
            callee = bodies_[which];
        }
        if (callee && nestBase + op->c + callee->peak <= MaxNesting &&
            sp + callee->maxStack + 2 <= stackEnd && FastExpressions) [[likely]] {
            if (frameCount_ >= MaxCalls) {
                pos_ = op->pos;
                RaiseScriptError(TooManyNestedCalls);
            }
            const std::int32_t top = localCount_;
            const std::int32_t base = top - op->b;
            KALVORIS_ASSERT(base >= frameBase_, "the call's arguments on the local stack");
            for (std::int32_t low = base, high = top - 1; low < high; ++low, --high)
                locals_[low].value.swap(locals_[high].value);
            VarSlot* named = locals_ + top;
            for (const std::int32_t name : callee->params)
                (--named)->name = name;
            calls_[frameCount_] = {body, ip, entryTop};
            callStack_[frameCount_++] = base;
            frameBase_ = base;
            // The callee's `return` value, Empty until it returns, in the place the caller
            // takes it from; its own values go above it.
            sp->clear();
            ++sp;
            nestBase += op->c;
            body = callee;
            code = callee->code.data();
            home[1] = ValuesOf(locals_ + base);
            home[3] = reinterpret_cast<char*>(const_cast<Variant*>(callee->constants.data()));
            entryTop = sp;
            incoming = nullptr;
            ip = code;
            ++depth;
            VM_NEXT();
        }
        valueTop_ = sp;
        CallFromCode(*op, nestBase, *sp);
        ++sp;
        VM_NEXT();
    }
    VM_CASE(CallBuiltin) {
        VM_STEPS();
        valueTop_ = sp;
        if (op->left == Operand::Stack) {
            CallBuiltinFromCode(*body, *op, nestBase, incoming, *sp);
            ++sp;
        } else {
            CallBuiltinFromCode(*body, *op, nestBase, incoming, operand(op->left, op->l));
        }
        VM_NEXT();
    }
    VM_CASE(ArgEnd) {
        KALVORIS_ASSERT(depth == 0, "an argument's end in the frame it was entered for");
        const script_code::ArgList& list = body->args[op->b];
        KALVORIS_ASSERT(sp == entryTop + 1, "one value left by the argument");
        *incoming = std::move(*--sp);
        pos_ = list.items[op->a].endPos;
        cur_ = list.items[op->a].endCur;
        valueTop_ = entryTop;
        return;
    }
    VM_CASE(Return) {
        VM_STEPS();
        // A call made in the loop has its value just below its frame's values.
        Variant& result = depth > 0 ? entryTop[-1] : returnValue_;
        if (op->left == Operand::Stack) {
            KALVORIS_ASSERT(sp > entryTop, "a value to return");
            result = std::move(*--sp);
        } else {
            operands(*op, result);
        }
        if (!op->c)
            VM_NEXT();
        if (op->a)
            TakeSteps(static_cast<std::uint32_t>(op->a));
        goto endBody;
    }
    VM_CASE(StorePop) {
        KALVORIS_ASSERT(sp > entryTop, "a value to store");
        operand(op->target, op->a) = std::move(*--sp);
        VM_NEXT();
    }
    VM_CASE(SetCopy) {
        VM_STEPS();
        operand(op->target, op->a) = operand(op->left, op->l);
        VM_NEXT();
    }
    VM_CASE(SetJoin) {
        VM_STEPS();
        KALVORIS_ASSERT(sp - entryTop >= (op->kind == Operand::Stack ? 1 : 0) +
                                             (op->left == Operand::Stack ? 1 : 0),
                        "the operands on the value stack");
        Variant& target = operand(op->target, op->a);
        const Variant& right = op->kind == Operand::Stack ? *--sp : operand(op->kind, op->b);
        const Variant& left = op->left == Operand::Stack ? *--sp : operand(op->left, op->l);
        if (!script_ops::fastJoin(op->op, target, left, right) &&
            !JoinInto(op->op, target, left, right)) {
            pos_ = op->pos;
            RaiseScriptError(SyntaxError);
        }
        VM_NEXT();
    }
    VM_CASE(JumpCompare) {
        VM_STEPS();
        // Both operands are popped only for a join of two conditions.
        KALVORIS_ASSERT(op->kind != Operand::Stack || op->left != Operand::Stack ||
                            op->op == OpAnd || op->op == OpOr,
                        "one operand on the value stack at most");
        KALVORIS_ASSERT(sp - entryTop >= (op->kind == Operand::Stack ? 1 : 0) +
                                             (op->left == Operand::Stack ? 1 : 0),
                        "the compared values on the value stack");
        const Variant& right = op->kind == Operand::Stack ? *--sp : operand(op->kind, op->b);
        const Variant& left = op->left == Operand::Stack ? *--sp : operand(op->left, op->l);
        bool truth;
        const std::uint8_t relation = script_ops::RelationTruths[op->op];
        if (left.kind() == Variant::Kind::Integer && right.kind() == Variant::Kind::Integer &&
            relation) {
            // Integers compare exactly as they are.
            const std::int32_t x = left.integerValue(), y = right.integerValue();
            truth = (relation >> ((x < y ? 1 : 0) | (x > y ? 2 : 0))) & 1;
        } else if (script_ops::isNumber(left.kind()) && script_ops::isNumber(right.kind()) &&
                   relation) {
            // Relations of two numbers, as fastJoin orders them.
            const double x = script_ops::numberOf(left), y = script_ops::numberOf(right);
            truth = (relation >> ((x < y ? 1 : 0) | (x > y ? 2 : 0))) & 1;
        } else if (BothTruths(left, right) && (op->op == OpAnd || op->op == OpOr)) {
            truth = op->op == OpAnd ? left.booleanValue() && right.booleanValue()
                                    : left.booleanValue() || right.booleanValue();
        } else {
            truth = CompareOperands(*op, left, right);
        }
        if (const std::uint16_t steps = truth ? op->cSteps : op->aSteps)
            TakeSteps(steps);
        ip = code + (truth ? op->c : op->a);
        VM_NEXT();
    }
    VM_CASE(Exit) {
        VM_STEPS();
    endBody:
        KALVORIS_ASSERT(sp == entryTop, "an empty value stack at the body's end");
        if (depth == 0) {
            valueTop_ = entryTop;
            return;
        }
        --depth;
        const CallRecord& call = calls_[--frameCount_];
        KALVORIS_ASSERT(frameCount_ > 0, "the caller's frame");
        sp = entryTop; // just above the callee's value
        localCount_ = callStack_[frameCount_];
        frameBase_ = callStack_[frameCount_ - 1];
        body = call.chunk;
        code = body->code.data();
        home[1] = ValuesOf(locals_ + frameBase_);
        home[3] = reinterpret_cast<char*>(const_cast<Variant*>(body->constants.data()));
        ip = call.ip;
        entryTop = call.entryTop;
        // Only the frame the loop was entered for works out an argument.
        incoming = depth == 0 ? argument : nullptr;
        nestBase -= ip[-1].c;
        pos_ = ip[-1].pos;
        VM_NEXT();
    }

#if !KALVORIS_VM_GOTO
}
}
#endif
#undef VM_CASE
#undef VM_NEXT
#undef VM_STEPS
}

} // namespace kalvoris
