#pragma once

// The compiled form of a script function: one list of operations over a stack of values, made
// once per function body and argument count by TCInterp_Lower.cpp and run by the one dispatch
// loop in TCInterp_Vm.cpp. Every operation that can fail carries the scan position the
// statement reading reports that failure at, so both readings give the same messages.
#include "script/Variant.h"

#include <cstdint>
#include <vector>

namespace kalvoris::script_code {

// The operations. `a`, `b`, `c` are the operands named on each line; `pos` the scan position
// an error is reported at. The operations marked (+steps) first take the statements counted in
// their `steps`, as a Step just before them would.
enum class Code : std::uint8_t {
    Step,        // a statements read: the stop request is looked at, the budget counted
    Raise,       // error a at pos (-1: where the scan position stands)
    Jump,        // (+steps) on at a
    JumpFalse,   // pops a condition; false goes on at a (taking aSteps); no truth value fails
                 // at pos
    Const,       // (+steps) pushes constant a
    Local,       // (+steps) pushes the frame's local a
    Global,      // (+steps) pushes global a
    Incoming,    // pushes the value the expression was entered with (a ")" atom)
    StoreLocal,  // the top into local a, kept on the stack
    StoreGlobal, // the top into global a, kept on the stack
    Pop,         // drops the top
    Binary,      // (+steps) pushes left <op> right, each popped (Stack) or an operand: right b
                 // of kind `kind`, left l of kind `left`; fails at pos
    Unary,       // top = <op> top ('-' or '!')
    Var,         // (+steps) a new Empty local named a on the frame
    CallCheck,   // (+steps) the stop request a call looks at before it reads its arguments
    PushArg,     // (+steps) pops a value onto the local stack as a call's argument, or with a
                 // `left` operand puts l there, or l <op> b (fails at end); c: 1 looks at the
                 // stop request first, as the call's CallCheck
    CallUser,    // calls script function a with b arguments; c: nesting at the call; pos after ")";
                 // l: the body's slot, a * (MaxArguments + 1) + b
    CallBuiltin, // (+steps) calls built-in a, arguments from list b; c: nesting; pos after the
                 // name; its value pushed, or stored into variable l of kind `left`
    ArgEnd,      // the end of a built-in's argument a of list b
    Return,      // (+steps) pops the call's return value, or with a `left` operand takes l, or
                 // l <op> b (fails at end); c: 1 then ends the body as an Exit taking a steps
    Exit,        // (+steps) the body has ended
    // Statements and conditions of operands alone, in one operation each:
    StorePop,    // pops the top into variable a of kind `target`
    SetCopy,     // (+steps) variable a of kind `target` = operand l of kind `left`
    SetJoin,     // (+steps) variable a of kind `target` = left <op> right, as Binary takes them
    JumpCompare, // (+steps) left <op> right as Binary takes them; true goes on at c (taking
                 // cSteps), false at a (taking aSteps); fails at pos, no truth at end
};
// Where an operation takes an operand: popped from the stack, or a variable or constant.
enum class Operand : std::uint8_t { Stack, Local, Global, Const };

struct Op {
    Code code;
    std::uint8_t op = 0;             // Binary, Unary, PushArg, Return: the operator token
    Operand kind = Operand::Stack;   // Binary, SetJoin, JumpCompare: the right operand
    Operand left = Operand::Stack;   // Binary, SetCopy, SetJoin, JumpCompare, PushArg, Return: `l`;
                                     // CallBuiltin: where its value goes
    Operand target = Operand::Local; // StorePop, SetCopy, SetJoin: the variable written
    bool fresh = true;               // CallBuiltin: the result starts Empty, not as Incoming
    std::uint16_t steps = 0;         // the operations marked (+steps): statements counted first
    // JumpFalse, JumpCompare: statements counted when going on at a, and at c.
    std::uint16_t aSteps = 0, cSteps = 0;
    std::int32_t a = 0, b = 0, c = 0; // operands, by code
    std::int32_t l = 0;
    std::int32_t pos = -1;
    std::int32_t end = 0; // JumpCompare: where a join that is no truth value fails
};

// A built-in call's arguments as the argument protocol asks for them.
struct Arg {
    // Where it begins, the code that computes it, and where reading it leaves the scan
    // position and current token.
    std::int32_t start = 0, entry = -1, endPos = 0, endCur = 0;
    std::int32_t commaCur = -1; // the "," read before it; -1 for the first
    // An operand alone, or two joined, is worked out without running code: the left one's kind
    // (Stack for none) and index, and the join's operator (0 for none) and right operand.
    Operand simple = Operand::Stack;
    std::int32_t index = 0;
    std::uint8_t op = 0;
    Operand rightKind = Operand::Stack;
    std::int32_t rightIndex = 0;
};

struct ArgList {
    std::vector<Arg> items;
    // The name's token. The "(": read from `openFrom` (just after the name), it leaves
    // `openPos` and `openCur`; the ")", read from `closeFrom` (the last argument's end; -1 when
    // the call has none), leaves `closePos` and `closeCur`.
    std::int32_t nameCur = 0, openFrom = -1, openPos = 0, openCur = 0;
    std::int32_t closeFrom = -1, closePos = 0, closeCur = 0;
    std::int32_t level = 0; // the nesting at the call
};

struct Chunk {
    // What a call looks at before it enters the body first, together.
    int peak = 0;       // the deepest nesting its statements and expressions reach
    int maxStack = 0;   // values it holds at once
    bool named = false; // each parameter has its argument: the call only names them
    std::vector<Op> code;
    std::vector<Variant> constants;
    std::vector<std::int32_t> params; // the parameters' names, the first one first
    std::vector<ArgList> args;
};

} // namespace kalvoris::script_code
