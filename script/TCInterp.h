#pragma once

#include "script/BuiltinFunctionTable.h"
#include "script/ScriptCode.h"
#include "script/ScriptLexer.h"
#include "script/Variant.h"

#include <atomic>
#include <cstddef>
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
        // A lowered call knows its "(".
        if (loweredArgs_.list && pos_ == loweredArgs_.list->openFrom) {
            pos_ = loweredArgs_.list->openPos;
            cur_ = loweredArgs_.list->openCur;
            return;
        }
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
        if (loweredArgs_.list && NextLoweredArgument(value))
            return;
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
        if (loweredArgs_.list && pos_ == loweredArgs_.list->closeFrom) {
            pos_ = loweredArgs_.list->closePos;
            cur_ = loweredArgs_.list->closeCur;
        } else if (pos_ == closeArgs_.from) {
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

    // Off: every function body is read statement by statement, never run from its compiled
    // form (for comparing the two, as the tests and the fuzz test do).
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
    // `count` statements read: the stop request looked at, the budget counted.
    void TakeSteps(std::uint32_t count) {
        CheckStop();
        if (StepLimit && (steps_ += count) > StepLimit) [[unlikely]]
            throw StepLimitReached{};
    }

    struct VarSlot {
        std::int32_t name = -1; // interned name, -1 for an empty slot
        Variant value;
    };
    // The first value of a list of slots, as bytes.
    static char* ValuesOf(VarSlot* first) {
        return reinterpret_cast<char*>(first) + offsetof(VarSlot, value);
    }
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
    void FindBareMain(std::int32_t from);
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
    void ExecuteWhile();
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
    // A condition read from the scan position; one that is no truth value fails outside the
    // script's error handling.
    bool Condition() {
        Variant condition;
        EvalExpression(condition);
        return Truth(condition);
    }

    // expressions (TCInterp_Expressions.cpp)
    void EvalExpression(Variant& value) {
        if (loweredArgs_.list && RunLoweredArgument(value))
            return;
        ReadExpression(value);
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
    bool ExecuteKeyword(std::uint8_t keyword);

    // A token read from one scan position: the position before and after it, and the token.
    // `end` and `cur` first: they are read together right after a call wrote them.
    struct TokenStep {
        std::int32_t end = 0, cur = 0, from = -1;
    };

    // A function's parameter header read once: the names in order and where reading them
    // leaves the scan position. `state` 0: not read yet, 1: kept, -1: read token by token.
    struct NameList {
        std::int8_t state = 0;
        std::vector<std::int32_t> names;
        std::int32_t endPos = 0, endCur = 0;
    };
    void ReadNameList(std::int32_t pos, NameList& list);
    std::vector<NameList> headers_; // by function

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
    [[noreturn]] void ConvertFailure(std::int32_t frames);
    bool RunLoweredArgument(Variant& value);
    bool NextLoweredArgument(Variant& value);
    bool TakeArgument(const script_code::Arg& arg, Variant& value);
    [[gnu::always_inline]] inline const Variant& ArgumentOperand(script_code::Operand kind,
                                                                 std::int32_t index) const;
    [[gnu::noinline]] bool JoinArgument(const script_code::Arg& arg, Variant& value);
    [[gnu::noinline]] bool RunArgumentCode(const script_code::Arg& arg, Variant& value);
    bool CompareOperands(const script_code::Op& op, const Variant& left, const Variant& right);
    [[gnu::noinline]] void CallFromCode(const script_code::Op& op, int nestBase, Variant& result);
    [[gnu::noinline]] void CallBuiltinFromCode(const script_code::Chunk& chunk,
                                               const script_code::Op& op, int nestBase,
                                               Variant* incoming, Variant& result);
    void ForgetLowered();
    static constexpr std::int32_t ValueStackSize = 1 << 14;
    bool compiling_ = false;
    int compilePeak_ = 0;
    const BuiltinFunctionEntry* loweredTable_ = nullptr; // the table the bodies were lowered for
    std::int32_t mainFunction_ = -2;                     // -2: not looked up yet
    std::vector<std::int32_t> bodyChunks_;               // by function, then argument count
    // The same, for the bodies a call in the dispatch loop enters at once (each parameter has
    // its argument); null for any other.
    std::vector<const script_code::Chunk*> bodies_;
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
    // A call the dispatch loop made without leaving it, by frame: where the caller goes on
    // when the callee's body ends.
    struct CallRecord {
        const script_code::Chunk* chunk = nullptr;
        const script_code::Op* ip = nullptr; // just after the CallUser operation
        Variant* entryTop = nullptr;
    };
    CallRecord calls_[MaxCalls];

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
    // Run's call of a `main` declared "main()": its header's "(" and ")"; from -1 otherwise.
    TokenStep bareMain_;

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
