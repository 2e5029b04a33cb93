#pragma once

#include "script/BuiltinFunctionTable.h"
#include "script/ScriptCode.h"
#include "script/ScriptLexer.h"
#include "script/Variant.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoris {

// The strategy script interpreter. It runs the script straight from its text: no syntax tree,
// one scan position that every jump (loop, skipped branch, call, return) moves. Once per program
// text a prescan collects the globals and function headers; each Run calls the script's `main`.
//
// Host side:
//   TCInterp interp;
//   interp.AddGlobal("null", Variant::null());       // host globals come first and win
//   interp.BuiltinTable = table.data();               // built-ins, ended by an empty name
//   interp.ErrorCallback = &onError; interp.ErrorData = host;
//   interp.SetProgram(text);                          // lines joined with CR LF
//   int ok = interp.Run();                            // 1: main ran to its end, 0: an error
//
// A built-in reads its arguments through OpenArguments / NextArgument / CloseArguments and may
// call RaiseScriptError. Not thread-safe: one thread runs it, the host changes the program only
// between runs.
class TCInterp {
public:
    using ErrorCallbackProc = void (*)(void* data, const std::string& message);

    static constexpr int MaxGlobals = 100;
    static constexpr int MaxLocals = 200;
    static constexpr int MaxFunctions = 100;
    static constexpr int MaxCalls = 100;
    static constexpr int MaxArguments = 31;
    static constexpr int MaxVariableName = 32;
    static constexpr int MaxFunctionName = 31;
    static constexpr int MaxTokenLength = ScriptLexer::MaxTokenLength;
    // Statements and sub-expressions nested inside each other, all calls together: far more
    // than the deepest allowed recursion opening many blocks per call needs. Both readings
    // count it alike; the thread's real stack is watched besides (StackLow).
    static constexpr int MaxNesting = 5000;

    enum ErrorIndex {
        SyntaxError = 0,
        UnbalancedParentheses = 1,
        NoExpression = 2,
        EqualsExpected = 3,
        NotAVariable = 4,
        ParameterError = 5,
        SemicolonExpected = 6,
        UnbalancedBraces = 7,
        FunctionUndefined = 8,
        TypeExpected = 9,
        TooManyNestedCalls = 10,
        ReturnWithoutCall = 11,
        ParenthesesExpected = 12,
        WhileExpected = 13,
        QuoteExpected = 14,
        NotAString = 15,
        TooManyLocals = 16,
        CommaExpected = 17,
        NoMain = 18,
        CommentNotClosed = 19,
    };

    // Thrown by RaiseScriptError after the error callback ran; Run catches it. Not a
    // std::exception, so a built-in's own failure handling does not swallow it.
    struct ScriptErrorSignal {
        int index;
    };

    TCInterp();
    TCInterp(const TCInterp&) = delete;
    TCInterp& operator=(const TCInterp&) = delete;

    // Copies the text (up to its first NUL) and forgets the previous text's globals and
    // functions; the next Run prescans.
    void SetProgram(std::string_view text);
    // A host global at the next host slot; false when the table is full or the name longer
    // than 32 characters.
    bool AddGlobal(std::string_view name, const Variant& value);
    // 1 when `main` ran to its end, 0 after an error (reported through the error callback).
    int Run();
    // Collects globals and function headers; throws ScriptErrorSignal on a bad text.
    void Prescan();

    void OpenArguments() {
        firstArgument_ = true;
        // A built-in called again from the same place finds its "(" where it was.
        if (pos_ == openArgs_.from) {
            pos_ = openArgs_.end;
            cur_ = openArgs_.cur;
            return;
        }
        const std::int32_t from = pos_;
        ScanToken();
        if (!CurIs('('))
            RaiseScriptError(ParenthesesExpected);
        openArgs_ = {pos_, cur_, from};
    }
    void NextArgument(Variant& value) {
        if (firstArgument_) {
            firstArgument_ = false;
        } else {
            ScanToken();
            if (!CurIs(','))
                RaiseScriptError(CommaExpected);
        }
        EvalExpression(value);
    }
    void CloseArguments() {
        if (pos_ == closeArgs_.from) {
            pos_ = closeArgs_.end;
            cur_ = closeArgs_.cur;
        } else {
            const std::int32_t from = pos_;
            ScanToken();
            if (!CurIs(')'))
                RaiseScriptError(ParenthesesExpected);
            closeArgs_ = {pos_, cur_, from};
        }
        firstArgument_ = false;
    }
    [[noreturn]] void RaiseScriptError(int index);

    static const char* ErrorText(int index);

    // Set by the host.
    ErrorCallbackProc ErrorCallback = nullptr;
    void* ErrorData = nullptr;
    const BuiltinFunctionEntry* BuiltinTable = nullptr;
    // Statements one Run may execute before it gives up silently (result 0); 0 for no limit.
    // For hosts that must bound a pass, such as the fuzz test.
    std::uint64_t StepLimit = 0;

    // Ends the pass that Run is running, from any thread: the interpreter looks at the request
    // before every statement, loop turn and call, and Run then returns 0 with nothing reported.
    // The request holds, also for runs that start meanwhile, until the one who made it takes it
    // back with EndStopRequest; requests from several callers are counted.
    void RequestStop() { stopRequests_.fetch_add(1); }
    void EndStopRequest() { stopRequests_.fetch_sub(1); }
    bool StopRequested() const { return stopRequests_.load(std::memory_order_relaxed) > 0; }
    // True when the last Run ended at a stop request rather than at its end or an error.
    bool Stopped() const { return stopped_; }

    // Off: every expression is read token by token, never from its remembered form (for
    // comparing the two, as the fuzz test does).
    bool FastExpressions = true;

    // The value of a global as the script sees it, or null when there is none.
    const Variant* FindGlobal(std::string_view name) const;

private:
    // Ends a run that used up its step budget; reported to nobody.
    struct StepLimitReached {};
    // Ends a run at a stop request; reported to nobody.
    struct StopSignal {};
    void CheckStop() {
        if (StopRequested()) [[unlikely]]
            throw StopSignal{};
    }

    struct VarSlot {
        std::int32_t name = -1; // interned name, -1 for an empty slot
        Variant value;
    };
    struct FunctionEntry {
        std::int32_t name = -1;
        std::int32_t pos = 0; // just after the "(" of the header
    };

    // lexer access (TCInterp.cpp)
    void ScanToken() {
        cur_ = lexer_.tokenAt(pos_);
        const ScriptToken& t = lexer_.token(cur_);
        pos_ = t.end;
        if (t.kind == TokenKind::Error)
            RaiseScriptError(t.keyword);
    }
    void UngetToken() { pos_ -= lexer_.token(cur_).length; }
    const ScriptToken& Cur() const { return lexer_.token(cur_); }
    bool CurIs(char c) const {
        const ScriptToken& t = Cur();
        return t.kind == TokenKind::Delimiter && t.first == static_cast<std::uint8_t>(c);
    }
    bool AtEnd() const { return Cur().keyword == EndOfText && Cur().kind == TokenKind::Delimiter; }
    std::int32_t NameOfCur(int maxLength);
    void StepOverChar() {
        if (pos_ < lexer_.size())
            ++pos_;
    }

    // variables (TCInterp.cpp)
    std::int32_t FrameBase() const { return frameBase_; }
    std::int32_t FindLocal(std::int32_t name) const {
        for (std::int32_t i = localCount_ - 1, base = FrameBase(); i >= base; --i)
            if (locals_[i].name == name)
                return i;
        return -1;
    }
    std::int32_t FindGlobalSlot(std::int32_t name);
    Variant* FindVariable(std::int32_t name);
    void PushLocal(std::int32_t name, Variant value);
    void DeclareGlobals();
    void DeclareLocals();
    std::int32_t FindBuiltin(std::int32_t name);
    std::int32_t FindFunction(std::int32_t name);
    void ForgetLookups();
    int LineOf(std::int32_t pos) const;

    // statements (TCInterp_Statements.cpp)
    // `opened`: the block's "{" is read already.
    void ExecuteBlock(bool opened = false);
    void SkipBlock();
    void SkipHeader();
    void ScanSkippedToken();
    bool SkipKeywordIfNext(std::uint8_t keyword);
    void SkipSemicolonIfNext();
    void SkipToDoWhile();
    // The empty token of a blank line or a comment (not the end of the text).
    static bool IsBlankToken(const ScriptToken& t) {
        return t.kind == TokenKind::Delimiter && t.length == 0 && t.keyword != EndOfText;
    }
    void SkipSimpleStatement();
    void SkipExpression();
    void ExecuteIf();
    void ExecuteWhile(bool inBlock);
    void ExecuteDo();
    void ExecuteFor();
    void CallFunction(std::int32_t function, Variant& result);
    void EnterFunction(std::int32_t function, std::int32_t base, Variant& result);
    void ReadArguments(std::int32_t base);
    void BindParameters(std::int32_t base);
    void PushFrame(std::int32_t base);
    std::int32_t PopFrame();
    static bool Truth(const Variant& condition) {
        return condition.kind() == Variant::Kind::Boolean ? condition.booleanValue()
                                                          : condition.toBoolean();
    }

    // expressions (TCInterp_Expressions.cpp)
    void EvalExpression(Variant& value) {
        if (loweredArgs_.list && RunLoweredArgument(value))
            return;
        if (FastExpressions) {
            const std::int32_t compiled = exprAt_[pos_];
            if (compiled >= 0 && nesting_ + exprs_[compiled].nesting <= MaxNesting) {
                const CompiledExpr& e = exprs_[compiled];
                // A lone variable found for this frame shape, as RunForm reads it.
                if (e.form == ExprForm::Var) {
                    const ExprOp& op = exprOps_[e.firstOp];
                    if (op.shape == frameShape_) [[likely]] {
                        value = op.slot >= 0 ? locals_[FrameBase() + op.slot].value
                                             : globals_[-1 - op.slot].value;
                        pos_ = e.endPos;
                        cur_ = e.endCur;
                        return;
                    }
                }
                RunCompiled(e, value);
                return;
            }
        }
        ReadExpression(value);
    }
    // An expression whose value is not kept (a for loop's step): an assignment of a join is
    // made straight into its variable, as an expression statement makes it.
    void EvalDiscarded(Variant& value) {
        if (FastExpressions) {
            const std::int32_t compiled = exprAt_[pos_];
            if (compiled >= 0 && exprs_[compiled].form == ExprForm::AssignVarJoin &&
                nesting_ + exprs_[compiled].nesting <= MaxNesting) {
                RunAssignment(exprs_[compiled]);
                return;
            }
        }
        EvalExpression(value);
    }
    void ReadExpression(Variant& value);
    void EvalAssignment(Variant& value);
    void EvalOr(Variant& value);
    [[gnu::always_inline]] inline void EvalAnd(Variant& value);
    [[gnu::always_inline]] inline void EvalRelation(Variant& value);
    [[gnu::always_inline]] inline void EvalAdditive(Variant& value);
    [[gnu::always_inline]] inline void EvalMultiplicative(Variant& value);
    [[gnu::always_inline]] inline void EvalUnary(Variant& value);
    [[gnu::always_inline]] inline void EvalParenthesized(Variant& value);
    void EvalAtom(Variant& value);
    void CallBuiltin(const BuiltinFunctionEntry& entry, Variant& value) {
        if (!entry.Function)
            RaiseScriptError(FunctionUndefined);
        entry.Function(value, entry.Context);
    }

    // A token read from one scan position: the position before and after it, and the token.
    // `end` and `cur` first: they are read together right after a call wrote them.
    struct TokenStep {
        std::int32_t end = 0, cur = 0, from = -1;
    };

    // Remembered expressions (TCInterp_Compiled.cpp). An expression reads the same tokens
    // every time, so its first reading is kept as a short list of operations with the scan
    // positions its errors are reported at. A call in it is made as the token-by-token reading
    // makes it, from the scan position after the name, and the list goes on after its ")".
    // Anything else (a ")" atom, a lexer or parse error, a name that may be assigned) is always
    // read token by token.
    // BinaryVar and BinaryConst: a Var or Const operand joined with the Binary after it.
    enum class ExprOpCode : std::uint8_t {
        Const,
        Var,
        Target,
        Store,
        Unary,
        Binary,
        Call,
        BinaryVar,
        BinaryConst
    };
    struct ExprOp {
        ExprOpCode code;
        std::uint8_t op;     // operator token of Unary and Binary
        std::int32_t arg;    // constant index, interned name, or built-in / function index
        std::int32_t errPos; // scan position of an error raised here; a call's name end
        // Var and Target: the frame shape the slot was found for, and the slot (a local's
        // offset in the frame, or -1 - the global's index). Call: the name token, the
        // assignment levels the reading has entered, and the scan position after the ")".
        std::int32_t shape = -2; // -2: not found yet
        std::int32_t slot = 0;
        std::int32_t level = 0;
        std::int32_t callEnd = 0;
        std::int32_t varErrPos = 0; // BinaryVar: where its variable's error is reported
        // Call of a built-in: its "(" and ")" as the argument protocol reads them (`from` -1:
        // not known).
        TokenStep open, close;
    };
    // Common whole expressions, run without the operation loop: a constant, a call, a variable,
    // a variable joined with a variable or constant, and a variable assigned a constant, a call,
    // such a join or a variable joined with a call.
    enum class ExprForm : std::uint8_t {
        Ops,
        Const,
        Call,
        Var,
        VarJoin,
        AssignConst,
        AssignCall,
        AssignVarJoin,
        AssignVarJoinCall, // a variable assigned a variable joined with a call
    };
    struct CompiledExpr {
        ExprForm form;
        std::int32_t firstOp, opCount;
        std::int32_t nesting;   // assignment levels the token-by-token reading enters
        std::int32_t stackSize; // values the operations hold at once
        bool numberTest;        // VarJoin: a relation of the variable and a number
        // numberTest: the number, and the truth for each outcome of comparing with it, bit
        // 1 << (less + 2 * greater): neither (equal, or NaN), less, greater.
        std::uint8_t testTruths;
        double testNumber;
        std::int32_t endPos, endCur; // scan position and current token afterwards
    };
    struct ExprCursor {
        std::int32_t pos, cur;
    };
    static constexpr int MaxExprStack = 64;
    void ForgetCompiled();
    void ForgetStatements();

    // Remembered statements (TCInterp_Statements.cpp): what ExecuteBlock finds at a scan
    // position, so a statement read again is dispatched without reading its tokens. Each kind
    // leaves the scan position and current token exactly where reading it would.
    enum class StmtKind : std::uint8_t {
        Unknown,    // not looked at yet
        Read,       // read token by token
        Expression, // a name: an expression statement with its ";" after it
        Blank,      // a blank line or comment
        Skip,       // a token read past: ";", a number, a text, a stray delimiter
        Open,       // "{"
        Close,      // "}"
        If,         // if with a remembered condition
        Keyword,    // while, do, for, else, var, return, end, other ifs: run by their own code
    };
    struct CompiledStmt {
        StmtKind kind = StmtKind::Unknown;
        std::uint8_t keyword = 0;
        std::int32_t expr = -1;         // Expression: its remembered expression
        std::int32_t end = 0;           // scan position after the statement's first token
        std::int32_t endCur = 0;        // and that token
        std::int32_t semicolonEnd = -1; // Expression: scan position after its ";"
        std::int32_t semicolonCur = 0;  // and the ";" read there
        // If: where a false condition without `else` leaves the scan position and current
        // token; -1 until one was met.
        std::int32_t falseEnd = -1;
        std::int32_t falseCur = 0;
        bool falseAtEnd = false; // the end of the text is there
        // The rest of the braced block from here as a remembered plan (an index into loops_);
        // -1 not tried yet, -2 none.
        std::int32_t tail = -1;
    };
    bool ExecuteKeyword(std::uint8_t keyword, bool inBlock);

    // Parameter headers and var lists read once: the names in order and where reading them
    // leaves the scan position. Kept only for lists whose reading raises nothing; any other is
    // read token by token every time.
    struct NameList {
        std::int8_t state = 0; // 0: not read yet, 1: kept, -1: read token by token
        std::vector<std::int32_t> names;
        std::int32_t endPos = 0, endCur = 0;
        // Frame shapes: a var list's last shape before and after it; a header's last argument
        // count and the frame shape it gave.
        std::int32_t shapeFrom = -2, shapeTo = -1;
    };
    // Room for the list's locals is checked by the caller.
    void PushLocals(NameList& list);
    void ReadNameList(std::int32_t pos, bool header, NameList& list);
    NameList& VarListAt(std::int32_t pos);
    std::vector<std::int32_t> varListAt_; // by position after `var`: -1 not read yet
    std::vector<NameList> varLists_;
    std::vector<NameList> headers_; // by function
    // A function body whose braced block runs whole from a remembered plan, entered straight
    // from the call: the plan, and the statements read before it (the "{", blank lines).
    struct FunctionBody {
        std::int32_t plan = -1; // index into loops_; -1 not tried yet, -2 none
        std::int32_t steps = 0;
    };
    std::vector<FunctionBody> bodies_; // by function
    bool RunBody(std::int32_t function, std::int32_t from);
    // A call's argument list of remembered expressions, each followed by "," or the ")"; none
    // for "()".
    struct ArgumentList {
        std::int8_t state = 0; // 1: kept, -1: read token by token
        std::vector<std::int32_t> starts, exprs;
        std::int32_t nesting = 0; // the deepest of the expressions
        bool plain = false;       // every one a constant or a variable: nothing they run calls
        std::int32_t endPos = 0, endCur = 0;
    };
    void ReadArgumentList(std::int32_t pos, ArgumentList& list);
    // The argument list read from `pos`, made the first time it is asked for.
    std::int32_t ArgumentListAt(std::int32_t pos) {
        if (argListAt_[pos] == -1) {
            argListAt_[pos] = static_cast<std::int32_t>(argLists_.size());
            argLists_.push_back(std::make_unique<ArgumentList>());
            ReadArgumentList(pos, *argLists_.back());
        }
        return argListAt_[pos];
    }
    std::vector<std::int32_t> argListAt_; // by position before "(": -1 not read yet
    // Each on its own: calls made while one is read add more.
    std::vector<std::unique_ptr<ArgumentList>> argLists_;
    std::int32_t mainFunction_ = -2; // -2: not looked up yet
    // A pass's way into `main` when it is `main()` with a braced body: what the call and the
    // block read before the body's first statement, kept so a pass starts the body at once.
    struct MainEntry {
        std::int8_t state = 0;  // 0: not looked at yet, 1: kept, -1: entered by the call
        std::int32_t steps = 0; // statements read before the body: blank lines and the "{"
        std::int32_t bodyPos = 0, bodyCur = 0;
        std::int32_t resume = 0; // where the call leaves the scan position: after main's ")"
        std::int32_t shape = 0;  // the frame's shape: the one Empty argument
    };
    MainEntry mainEntry_;
    void CompileMainEntry(std::int32_t function);
    bool EnterMain();
    void CompileStatement(std::int32_t pos);
    std::vector<CompiledStmt> stmtAt_;
    std::int32_t CompileExpression(std::int32_t start);
    // The remembered expression read from `start`, made the first time it is asked for; -2 when
    // it is read token by token.
    std::int32_t ExpressionAt(std::int32_t start) {
        if (exprAt_[start] == -1)
            exprAt_[start] = CompileExpression(start);
        return exprAt_[start];
    }
    bool CompileScan(ExprCursor& k);
    bool CompileAssignment(ExprCursor& k, int level, int& stack);
    bool CompileBinary(ExprCursor& k, int level, int& stack, int operatorLevel);
    bool CompileUnary(ExprCursor& k, int level, int& stack);
    bool CompileAtom(ExprCursor& k, int level, int& stack);
    bool CompileCall(ExprCursor& k, int level, int& stack, bool builtin, std::int32_t index);
    bool Emit(ExprOpCode code, std::uint8_t op, std::int32_t arg, std::int32_t errPos, int& stack,
              int push);
    void RunCompiled(const CompiledExpr& e, Variant& value) {
        if (e.form != ExprForm::Ops)
            RunForm(e, value);
        else
            RunOps(e, value);
    }
    void RunOps(const CompiledExpr& e, Variant& value);
    // The truth of a remembered relation of a variable holding a number and a number constant,
    // run as the expression runs: 1 or 0; -1 (nothing run) for any other expression or value.
    int QuickTest(const CompiledExpr& e) {
        if (nesting_ + e.nesting > MaxNesting)
            return -1;
        ExprOp* ops = exprOps_.data() + e.firstOp;
        const Variant* v = CachedVariable(ops[0]);
        if (!v)
            return -1; // the full reading reports it
        double x;
        if (v->kind() == Variant::Kind::Real)
            x = v->realValue();
        else if (v->kind() == Variant::Kind::Integer)
            x = v->integerValue();
        else
            return -1; // the table's rules
        pos_ = e.endPos;
        cur_ = e.endCur;
        const double y = e.testNumber;
        return (e.testTruths >> ((x < y) + 2 * (x > y))) & 1;
    }
    // An expression statement: as RunCompiled, its value not kept.
    void RunStatement(const CompiledExpr& e) {
        if (e.form == ExprForm::AssignVarJoin || e.form == ExprForm::AssignCall ||
            e.form == ExprForm::AssignVarJoinCall) {
            RunAssignment(e);
            return;
        }
        Variant value;
        RunCompiled(e, value);
    }
    void RunAssignment(const CompiledExpr& e);
    void RunVarJoinCall(ExprOp* ops, Variant& value);
    // The same for the expression at the scan position.
    int QuickCondition() {
        if (!FastExpressions)
            return -1;
        const std::int32_t compiled = exprAt_[pos_];
        if (compiled < 0 || !exprs_[compiled].numberTest)
            return -1;
        return QuickTest(exprs_[compiled]);
    }
    // A condition read from the scan position as EvalExpression and Truth read it.
    bool Condition() {
        const int quick = QuickCondition();
        if (quick >= 0)
            return quick != 0;
        Variant condition;
        EvalExpression(condition);
        return Truth(condition);
    }
    void RunForm(const CompiledExpr& e, Variant& value);
    void ApplyJoin(const ExprOp& op, Variant& out, const Variant& left);
    [[gnu::noinline]] void JoinByTable(const ExprOp& op, Variant& out, const Variant& left,
                                       const Variant& right);
    static ExprForm FormOf(const ExprOp* ops, std::int32_t count);
    Variant* CachedVariable(ExprOp& op) {
        if (op.shape == frameShape_) [[likely]]
            return op.slot >= 0 ? &locals_[FrameBase() + op.slot].value
                                : &globals_[-1 - op.slot].value;
        return FindAndKeepVariable(op);
    }
    Variant* FindAndKeepVariable(ExprOp& op);
    void FuseOperations(std::int32_t firstOp);
    [[noreturn]] void RaiseAt(std::int32_t pos, int index) {
        pos_ = pos;
        RaiseScriptError(index);
    }
    void RunCall(const ExprOp& op, Variant& result);
    // RunCall of a built-in, made in place by the plans that call one. What it needs of `op`
    // is read first: the arguments may remember more operations and move them.
    [[gnu::always_inline]] void RunBuiltinCall(const ExprOp& op, Variant& result) {
        const std::int32_t level = op.level, end = op.callEnd;
        const BuiltinFunctionEntry& entry = BuiltinTable[op.arg];
        pos_ = op.errPos;
        cur_ = op.slot;
        // The argument protocol finds its "(" and ")" where they are: no token is read again.
        openArgs_ = op.open;
        if (op.close.from >= 0)
            closeArgs_ = op.close;
        // Arguments that call built-ins recurse here without passing a guard.
        if (StackLow())
            RaiseScriptError(SyntaxError);
        nesting_ += level;
        try {
            CallBuiltin(entry, result);
        } catch (const std::exception&) {
            nesting_ -= level;
            RaiseScriptError(SyntaxError); // a failed cast or value operation inside
        }
        nesting_ -= level;
        // A built-in that read its arguments other than through the whole protocol left the
        // scan position elsewhere; what follows the call was not remembered from there.
        if (pos_ != end)
            RaiseScriptError(SyntaxError);
    }

    // Remembered loops (TCInterp_Loops.cpp). A for loop whose condition and step are
    // remembered expressions and whose body holds only expression statements and ifs runs its
    // turns from a flat list of operations, its variables found once per run. Nesting, stop
    // checks, the step count, errors and where the scan position ends are those of the
    // statement-by-statement reading; any other loop is read that way.
    enum class LoopOpCode : std::uint8_t {
        Count,     // statements read past without running anything
        Jump,      // the same, then on at `next`
        Test,      // a condition; false goes on at `next`
        Join,      // a variable assigned a variable joined with a variable or constant
        Call,      // a variable assigned a call
        JoinCall,  // a variable assigned a variable joined with a call
        Set,       // a variable assigned a constant or a variable
        Statement, // any other remembered expression statement
        Var,       // a var list read once (its index in varLists_ in `expr`), in a block's rest
        Return,    // return with a remembered expression, ending a block's rest
        Compute,   // a variable assigned an expression of variables and constants, no call
        Next,      // a loop's turn ends: the step, then the condition; true goes on at 0
    };
    // One step of the program of a Compute, Test or Return operation, over the plan's
    // variables.
    enum class ComputeCode : std::uint8_t { Var, Const, JoinVar, JoinConst, Join, Negate };
    struct ComputeStep {
        ComputeCode code = ComputeCode::Var;
        std::uint8_t op = 0;   // Join*: the operator token
        std::uint8_t real = 0; // the code and operator in one, for operands that are all Reals
        std::int32_t var = -1; // Var, JoinVar: the variable's index in the plan
        Variant constant;      // Const, JoinConst
    };
    static constexpr int MaxComputeStack = 8;
    static constexpr int RealStepCount = 18;
    static std::uint8_t RealStep(const ComputeStep& step);
    struct LoopOp {
        LoopOpCode code = LoopOpCode::Count;
        std::uint8_t level = 0;  // blocks entered inside the loop, its body being 1
        bool constRight = false; // Join: the right operand is `constant`
        // Test: a false condition takes the blank line or comment after the branch uncounted
        bool falseTakesBlank = false;
        std::uint8_t truths = 0; // Test of a variable against a number: as testTruths
        // Compute, Test, Return: every constant of the program is a Real
        bool realConstants = false;
        std::int32_t steps = 0; // statements read up to and including this one
        // Test: statements a false condition reads past on its way to `next`
        std::int32_t falseSteps = 0;
        std::int32_t expr = -1; // its remembered expression
        // Compute, and a Test or Return of an expression: its steps in the plan's program
        // (none: the expression runs).
        std::int32_t first = 0, count = 0;
        // Call and JoinCall of a script function: its planned call (an index into `calls`),
        // -1 for none.
        std::int32_t planned = -1;
        std::int32_t next = 0;
        // Test: where the scan position stands when the value is taken as a truth (-1: where
        // the expression ends); the loop's own condition is taken past its header.
        std::int32_t truthPos = -1, truthCur = 0;
        // Variables by their index in the loop's table: Join's target, left and right, Call's
        // target, Set's target and source, the variable a Test compares with `number`, or the two
        // it compares with each other (-1: the Test runs its expression), the variable a Return
        // gives (-1: it runs its expression).
        std::int32_t vars[3] = {-1, -1, -1};
        double number = 0; // Test of a variable against a number
        // Test of two such relations joined by && or || (`both`: the operator, else 0): the
        // second one's variables (-1: `number2`) and truths.
        std::uint8_t both = 0;
        std::uint8_t truths2 = 0;
        std::int32_t vars2[2] = {-1, -1};
        double number2 = 0;
        ExprOp join{};    // Join and JoinCall: the operator; Call: the call
        ExprOp call{};    // JoinCall: the call
        Variant constant; // Join with constRight, Set
    };
    struct LoopPlan;
    // A call of a script function made from a plan, its arguments taken straight from the
    // plan's variables and constants or from calls planned alike.
    struct PlannedArgument {
        std::uint8_t kind = 0;   // 0 a variable, 1 a constant, 2 a planned call, 3 any other
        std::int32_t index = -1; // the variable's index in the plan, or the call's in `calls`
        Variant constant;
    };
    struct PlannedCall {
        ExprOp call;
        std::int32_t list = -1; // its argument list in argLists_
        std::vector<PlannedArgument> arguments;
        std::int32_t count = 0; // of `arguments`
        // Once the callee's header and whole-body plan are known: 1 when the call enters the
        // body straight (RunLinkedCall), -1 when it goes through EnterFunction; 0 not known yet.
        // `shape`: the callee's frame shape for these arguments (-2: not found yet).
        mutable std::int8_t direct = 0;
        mutable std::int32_t shape = -2;
        // Linked: the body's plan, the statements read before it, the header.
        mutable LoopPlan* body = nullptr;
        mutable std::int32_t bodySteps = 0;
        mutable const NameList* header = nullptr;
        mutable std::vector<std::int32_t> argumentNames; // each argument's parameter, or -1
        // Linked: the highest local stack top and nesting the call starts from with room for
        // its arguments, its frame's locals and the body's nesting.
        mutable std::int32_t topLimit = 0, nestingLimit = 0;
        bool plain = false; // every argument a variable or a constant: nothing runs for them
        bool plainAfterFirst = false; // all but the first one
    };
    struct LoopPlan {
        LoopOp condition, step;
        std::vector<LoopOp> body;
        std::vector<ComputeStep> program; // the steps of its Compute operations
        std::vector<PlannedCall> calls;
        std::int32_t bodyEndSteps = 0;    // statements read after the body's last operation
        std::vector<std::int32_t> names;  // variables found once per run, by interned name
        std::vector<std::int32_t> places; // and where they were for frame shape `shape`
        // For each variable: -1 when found as the plan starts, else the local a var list of
        // the plan declares it as (an index into `declaredNames`).
        std::vector<std::int32_t> declared;
        std::vector<std::int32_t> declaredNames; // the names of the plan's var lists, in order
        std::int32_t shape = -2;
        int depth = 0; // nesting a turn enters beyond the loop's own
        // A while loop: no step; the enclosing block's reading of the `while` again is counted
        // in bodyEndSteps.
        bool whileLoop = false;
        // A for loop that steps a variable by a whole constant and compares it with a number:
        // the constant, negated for "-".
        bool counter = false;
        std::int32_t counterStep = 0;
        // The rest of a braced block: it ends at the block's "}" or at a `return` (closes), or
        // before the statement at endPos, which the block then reads itself.
        bool closes = false;
        std::int32_t endPos = 0, endCur = 0;
        // The variables' addresses for the frame at `pointerBase` (-1: none) of shape `shape`,
        // used while no other run of the plan is under way: one nested in it through a call
        // finds its own.
        std::vector<Variant*> pointers;
        std::int32_t pointerBase = -1;
        int running = 0;
        // A block's rest none of whose operations can call anything: nothing inside it can make
        // a stop request or see the nesting, so without a step budget it runs uncounted.
        bool quiet = false;
    };
    // Marks a run of a plan under way.
    struct PlanRun {
        LoopPlan& plan;
        explicit PlanRun(LoopPlan& p) : plan(p) { ++plan.running; }
        ~PlanRun() { --plan.running; }
        PlanRun(const PlanRun&) = delete;
        PlanRun& operator=(const PlanRun&) = delete;
    };
    // Where the enclosing block reads on after a block, whether it ran or was skipped (the
    // scan position and token skipping leaves), and the statements it reads on the way when
    // the block ran (the ";" after a lone statement).
    struct LoopBlockEnd {
        std::int32_t skipPos = 0, skipCur = 0;
        int between = 0;
    };
    static constexpr int MaxLoopVariables = 32;
    static constexpr std::size_t MaxLoopOps = 1000;
    static constexpr int MaxLoopLevel = 64; // deeper bodies are read statement by statement
    void ForgetLoops();
    std::int32_t LoopPlanAt(std::int32_t conditionPos, bool whileLoop);
    bool CompileLoop(LoopPlan& plan, std::int32_t conditionPos);
    bool CompileWhileLoop(LoopPlan& plan, std::int32_t conditionPos);
    bool CompileLoopBlock(LoopPlan& plan, std::int32_t pos, int level, int& pending,
                          LoopBlockEnd& end);
    bool CompileLoopIf(LoopPlan& plan, std::int32_t stmtPos, int level, int& pending,
                       std::int32_t& next);
    bool CompileLoopTest(LoopPlan& plan, std::int32_t expr, LoopOp& op);
    bool CompileRelation(LoopPlan& plan, const ExprOp* ops, std::int32_t* vars, double& number,
                         std::uint8_t& truths);
    bool CompileLoopStatement(LoopPlan& plan, std::int32_t expr, bool step, LoopOp& op);
    bool CompileCompute(LoopPlan& plan, std::int32_t expr, bool assigns, LoopOp& op);
    bool RunCompute(const LoopPlan& plan, const LoopOp& op, Variant* const* vars, Variant& out);
    std::int32_t CompilePlannedCall(LoopPlan& plan, ExprOp call, int depth);
    void RunPlannedCall(const LoopPlan& plan, const PlannedCall& c, Variant* const* vars,
                        Variant& result);
    void PushPlannedArguments(const LoopPlan& plan, const PlannedCall& c, Variant* const* vars,
                              std::int32_t base, const std::int32_t* names);
    void LinkPlannedCall(const PlannedCall& c);
    bool RunLinkedCall(const LoopPlan& plan, const PlannedCall& c, Variant* const* vars,
                       Variant& result);
    // A planned call: linked ones without passing through RunPlannedCall. `result` is Empty.
    void CallPlanned(const LoopPlan& plan, const PlannedCall& c, Variant* const* vars,
                     Variant& result) {
        if (c.direct > 0 && RunLinkedCall(plan, c, vars, result))
            return;
        RunPlannedCall(plan, c, vars, result);
    }
    std::int32_t LoopVariable(LoopPlan& plan, std::int32_t name);
    bool PlainTokens(std::int32_t from, std::int32_t to);
    bool FindHeaderEnd(std::int32_t pos, std::int32_t& end, std::int32_t& endCur);
    const CompiledStmt& StatementAt(std::int32_t pos) {
        if (stmtAt_[pos].kind == StmtKind::Unknown)
            CompileStatement(pos);
        return stmtAt_[pos];
    }
    bool RunLoop(LoopPlan& plan, Variant& value);
    // `value`: where a for loop's step keeps its value; null for a block's rest. Not `Counted`:
    // a quiet plan run without a step budget, its stop request looked at once as it starts.
    template <bool Counted>
    void RunLoopBody(const LoopPlan& plan, Variant* const* vars, int base, Variant* value);
    bool CallsNothing(std::int32_t expr) const;
    void MarkQuiet(LoopPlan& plan) const;
    void ShortenJumps(LoopPlan& plan);
    std::int32_t TailPlanAt(std::int32_t pos);
    bool CompileTail(LoopPlan& plan, std::int32_t pos);
    bool RunTail(LoopPlan& plan);
    void RunRest(LoopPlan& plan, Variant* const* vars);
    Variant* const* FindLoopVariables(LoopPlan& plan, Variant** scratch);
    // As FindLoopVariables; the addresses kept for this frame are taken without a call.
    Variant* const* LoopVariables(LoopPlan& plan, Variant** scratch) {
        if (frameShape_ >= 0 && plan.shape == frameShape_ && plan.pointerBase == frameBase_ &&
            plan.running == 0 &&
            localCount_ + static_cast<std::int32_t>(plan.declaredNames.size()) <= MaxLocals)
            [[likely]]
            return plan.pointers.data();
        return FindLoopVariables(plan, scratch);
    }
    bool LoopTest(const LoopPlan& plan, const LoopOp& op, Variant* const* vars);
    [[gnu::noinline]] bool RunLoopTest(const LoopOp& op);
    void LoopJoin(const LoopOp& op, Variant* const* vars);
    void CountLoopSteps(std::int32_t steps) {
        CheckStop();
        if (StepLimit && (steps_ += steps) > StepLimit)
            throw StepLimitReached{};
    }
    std::vector<std::int32_t> loopAt_; // by condition position: -1 not tried, -2 read
    std::vector<std::unique_ptr<LoopPlan>> loops_;

    // Frame shapes: one id per sequence of names on a frame's part of the local stack, so a
    // remembered variable look-up holds as long as the frame has the shape it was made for.
    struct ShapeNode {
        std::int32_t parent, name, firstChild, nextSibling;
    };
    std::int32_t ShapeChild(std::int32_t shape, std::int32_t name);
    std::int32_t ShapeOfFrame(std::int32_t base);
    std::vector<ShapeNode> shapes_;
    std::int32_t frameShape_ = 0; // shape of the running frame (0: no names, -1: untracked)
    std::int32_t shapeStack_[MaxCalls] = {};

    std::vector<std::int32_t> exprAt_; // by scan position: -1 not tried, -2 read token by token
    std::vector<CompiledExpr> exprs_;
    std::vector<ExprOp> exprOps_;
    std::vector<Variant> exprConsts_;
    const BuiltinFunctionEntry* compiledTable_ = nullptr;
    int compileMaxStack_ = 0, compileMaxLevel_ = 0;
    // Values of the remembered expressions being run, nested ones (through calls) above.
    std::vector<Variant> evalStack_;
    std::int32_t evalTop_ = 0;

    struct NestingGuard {
        TCInterp& interp;
        NestingGuard(TCInterp& owner, int errorIndex) : interp(owner) {
            if (interp.compiling_) [[unlikely]]
                interp.CompileNesting(interp.nesting_ + 1);
            if (++interp.nesting_ > MaxNesting || interp.StackLow())
                interp.RaiseScriptError(errorIndex);
        }
        ~NestingGuard() { --interp.nesting_; }
    };

    // The compiled form (ScriptCode.h): each function body lowered once per argument count by
    // TCInterp_Lower.cpp, run by Execute in TCInterp_Vm.cpp. A body that cannot be lowered is
    // read statement by statement.
    struct Lowerer;
    // Ends a lowering that cannot finish: `transient` when only this attempt failed (the
    // thread's stack ran low), else the body is never lowered.
    struct CompileAbort {
        bool transient;
    };
    void CompileNesting(int level);
    const script_code::Chunk* BodyChunk(std::int32_t function, std::int32_t arguments);
    bool EnterLowered(std::int32_t function, std::int32_t base, Variant& result);
    void Execute(const script_code::Chunk& chunk, std::int32_t pc, int nestBase, Variant* incoming);
    bool RunLoweredArgument(Variant& value);
    [[gnu::noinline]] void CallFromCode(const script_code::Op& op, int nestBase, Variant& result);
    [[gnu::noinline]] void CallBuiltinFromCode(const script_code::Chunk& chunk,
                                               const script_code::Op& op, int nestBase,
                                               Variant* incoming, Variant& result);
    void ForgetLowered();
    static constexpr std::int32_t ValueStackSize = 1 << 14;
    bool compiling_ = false;
    int compilePeak_ = 0;
    std::vector<std::vector<std::int32_t>> bodyChunks_; // by function, by argument count
    std::vector<std::unique_ptr<script_code::Chunk>> chunks_;
    std::unique_ptr<Variant[]> values_; // the compiled code's value stack
    Variant* valueTop_ = nullptr;       // its first free entry outside a running operation
    // The built-in call whose arguments the argument protocol is reading, in a lowered body.
    struct LoweredArguments {
        const script_code::Chunk* chunk = nullptr;
        const script_code::ArgList* list = nullptr;
        std::int32_t next = 0;
        int nestBase = 0;
    };
    LoweredArguments loweredArgs_;

    // True once the running thread's stack is nearly used up: a thread with a small stack, or
    // larger frames (sanitizers), end the reading with the nesting error, never a crash.
    [[gnu::always_inline]] bool StackLow() const {
        return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stackFloor_;
    }
    static std::uintptr_t StackFloor();
    std::uintptr_t stackFloor_ = 0; // lowest frame address allowed; 0: not known

    std::string program_;
    ScriptLexer lexer_;
    bool prescanned_ = false;
    std::int32_t pos_ = -1; // scan position; -1 before any run
    std::int32_t cur_ = 0;  // current token
    bool firstArgument_ = false;
    // The last "(" and ")" the argument protocol read. Tokens never change for one text.
    TokenStep openArgs_, closeArgs_;

    VarSlot globals_[MaxGlobals];
    VarSlot locals_[MaxLocals];
    FunctionEntry functions_[MaxFunctions];
    std::int32_t callStack_[MaxCalls] = {};
    std::int32_t frameCount_ = 0;
    std::int32_t frameBase_ = 0; // local-stack index where the running call's frame begins
    std::int32_t functionCount_ = 0;
    std::int32_t globalCount_ = 0;
    std::int32_t hostGlobalCount_ = 0;
    std::int32_t localCount_ = 0;
    Variant returnValue_; // the running call's last `return`
    int nesting_ = 0;
    std::uint64_t steps_ = 0;
    std::atomic<int> stopRequests_{0};
    bool stopped_ = false;

    // Where a skip that starts at a position ends: the scan position and the current token
    // there; -1 = not skipped from there yet. Skips only read tokens, so their end never
    // changes for one text.
    struct JumpCache {
        std::vector<std::int32_t> pos;
        std::vector<std::int32_t> cur;
        void reset(std::int32_t size) {
            pos.assign(size + 1, -1);
            cur.assign(size + 1, -1);
        }
    };
    JumpCache blockSkips_;
    JumpCache headerSkips_;

    // Look-ups by interned name; -2 = not looked up yet.
    std::vector<std::int32_t> globalSlotOf_;
    std::vector<std::int32_t> builtinOf_;
    std::vector<std::int32_t> functionOf_;
    const BuiltinFunctionEntry* cachedTable_ = nullptr;
};

} // namespace kalvoris
