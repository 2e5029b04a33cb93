/*
 * Sets up and drives the interpreter: program text, host globals, name look-ups, the prescan and
 * Run. Host globals fill the first slots and keep them across program changes; script globals
 * follow after a prescan. Look-ups by interned name are cached in vectors that start at -2 and are
 * cleared whenever the functions, globals or built-in table change. Run prescans once per text,
 * finds main once, and turns every way a pass can end into 1 or 0.
 */
#include "script/TCInterp.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace kalvoris {

namespace {

// Indexed by ErrorIndex; the order must match those values.
const char* const ErrorTexts[] = {
    "syntax error",
    "unbalanced parentheses",
    "no expression present",
    "equals sign expected",
    "not a variable",
    "parameter error",
    "semicolon expected",
    "unbalanced braces",
    "function undefined",
    "type specifier expected",
    "too many nested function calls",
    "return without call",
    "parentheses expected",
    "while expected",
    "closing quote expected",
    "not a string",
    "too many local variables",
    "comma expected",
    "no main() function present",
    "end of comment expected",
};

constexpr int ErrorCount = sizeof ErrorTexts / sizeof ErrorTexts[0];

} // namespace

const char* TCInterp::ErrorText(int index) {
    // An out-of-range index falls back to the syntax error text.
    return index >= 0 && index < ErrorCount ? ErrorTexts[index] : ErrorTexts[SyntaxError];
}

TCInterp::TCInterp() {
    values_ = std::make_unique<Variant[]>(ValueStackSize);
    valueTop_ = values_.get();
    lexer_.reset(program_);
    blockSkips_.reset(0);
    headerSkips_.reset(0);
    ForgetLowered();
}

void TCInterp::SetProgram(std::string_view text) {
    std::size_t nul = text.find('\0');
    // Text after an embedded NUL is dropped.
    program_.assign(nul == std::string_view::npos ? text : text.substr(0, nul));
    prescanned_ = false;
    pos_ = -1;

    // A new text starts with its own names: keep only the host globals' names.
    std::vector<std::string> hostNames;
    // Names are saved as text before clearNames and interned again, since the ids change; host
    // values stay in their slots.
    for (int i = 0; i < hostGlobalCount_; ++i)
        hostNames.push_back(globals_[i].name >= 0 ? lexer_.nameText(globals_[i].name) : "");
    lexer_.clearNames();
    lexer_.reset(program_);
    for (int i = 0; i < hostGlobalCount_; ++i)
        globals_[i].name = lexer_.intern(hostNames[i]);
    for (int i = hostGlobalCount_; i < MaxGlobals; ++i) {
        globals_[i].name = -1;
        globals_[i].value.clear();
    }
    globalCount_ = hostGlobalCount_;
    functionCount_ = 0;
    blockSkips_.reset(lexer_.size());
    headerSkips_.reset(lexer_.size());
    ForgetLookups();
    ForgetLowered();
}

bool TCInterp::AddGlobal(std::string_view name, const Variant& value) {
    // The name is checked against MaxVariableName (32).
    if (hostGlobalCount_ >= MaxGlobals || name.size() > MaxVariableName)
        return false;
    globals_[hostGlobalCount_].name = lexer_.intern(name);
    globals_[hostGlobalCount_].value = value;
    ++hostGlobalCount_;
    // A later prescan places the script's globals after this new host slot, which may hold a
    // script global now.
    prescanned_ = false;
    ForgetLookups();
    return true;
}

const Variant* TCInterp::FindGlobal(std::string_view name) const {
    std::int32_t id = lexer_.findName(name);
    if (id < 0)
        return nullptr;
    // Searches every slot in order, so a host global is found before a script global of the same
    // name.
    for (const VarSlot& slot : globals_)
        if (slot.name == id)
            return &slot.value;
    return nullptr;
}

void TCInterp::ForgetLookups() {
    globalSlotOf_.clear();
    builtinOf_.clear();
    functionOf_.clear();
    cachedTable_ = BuiltinTable;
}

int TCInterp::LineOf(std::int32_t pos) const {
    // The line ends before the scan position, the first one included: a scan position on a
    // line end still stands on the line that end closes, as the editor numbers it.
    int lines = 0;
    // For example in "a\r\nb", position 3 has one CR before it and gives 1; a position on the
    // first line gives 0.
    for (std::int32_t i = 0; i < pos && i < lexer_.size(); ++i)
        if (program_[i] == '\r')
            ++lines;
    return lines;
}

void TCInterp::RaiseScriptError(int index) {
    if (compiling_)
        throw ScriptErrorSignal{index}; // lowered as an operation that raises it
    std::string message = ErrorText(index);
    if (pos_ >= 0) {
        std::int32_t p = pos_;
        // The excerpt reaches back at most 20 characters, stopping at the line's start, and ends
        // at the scan position clamped to the text.
        for (int i = 0; i < 20 && p > 0 && lexer_.at(p) != '\n'; ++i)
            --p;
        std::int32_t last = pos_ < lexer_.size() ? pos_ : lexer_.size() - 1;
        message += " in line " + std::to_string(LineOf(pos_)) + " ";
        if (last >= p)
            message.append(program_, p, last - p + 1);
    }
    if (ErrorCallback)
        ErrorCallback(ErrorData, message);
    throw ScriptErrorSignal{index};
}

// A declared name: the current token's text, at most `maxLength` characters.
std::int32_t TCInterp::NameOfCur(int maxLength) {
    const ScriptToken& t = Cur();
    if (t.kind == TokenKind::Identifier || t.kind == TokenKind::Keyword)
        return t.length <= maxLength ? t.name : (RaiseScriptError(NotAVariable), -1);
    std::string text = lexer_.text(cur_);
    if (static_cast<int>(text.size()) > maxLength)
        RaiseScriptError(NotAVariable);
    return lexer_.intern(text);
}

std::int32_t TCInterp::FindGlobalSlot(std::int32_t name) {
    if (name >= static_cast<std::int32_t>(globalSlotOf_.size()))
        globalSlotOf_.resize(lexer_.nameCount(), -2);
    std::int32_t& slot = globalSlotOf_[name];
    if (slot == -2) {
        slot = -1;
        // The first slot with the name wins, so host globals shadow script globals.
        for (int i = 0; i < MaxGlobals; ++i) {
            if (globals_[i].name == name) {
                slot = i;
                break;
            }
        }
    }
    return slot;
}

Variant* TCInterp::FindVariable(std::int32_t name) {
    // Locals of the running frame first, then globals; null when neither holds the name.
    std::int32_t local = FindLocal(name);
    if (local >= 0)
        return &locals_[local].value;
    std::int32_t global = FindGlobalSlot(name);
    return global >= 0 ? &globals_[global].value : nullptr;
}

void TCInterp::PushLocal(std::int32_t name, Variant value) {
    if (localCount_ >= MaxLocals)
        RaiseScriptError(TooManyLocals);
    locals_[localCount_].name = name;
    locals_[localCount_].value = std::move(value);
    ++localCount_;
}

std::int32_t TCInterp::FindBuiltin(std::int32_t name) {
    // A new table pointer drops every cached index before the look-up.
    if (cachedTable_ != BuiltinTable) {
        builtinOf_.clear();
        cachedTable_ = BuiltinTable;
    }
    if (!BuiltinTable)
        return -1;
    if (name >= static_cast<std::int32_t>(builtinOf_.size()))
        builtinOf_.resize(lexer_.nameCount(), -2);
    std::int32_t& slot = builtinOf_[name];
    if (slot == -2) {
        slot = -1;
        const std::string& text = lexer_.nameText(name);
        // The table ends at an entry with a null or empty name.
        for (int i = 0; BuiltinTable[i].Name && BuiltinTable[i].Name[0]; ++i) {
            if (text == BuiltinTable[i].Name) {
                slot = i;
                break;
            }
        }
    }
    return slot;
}

std::int32_t TCInterp::FindFunction(std::int32_t name) {
    if (name >= static_cast<std::int32_t>(functionOf_.size()))
        functionOf_.resize(lexer_.nameCount(), -2);
    std::int32_t& slot = functionOf_[name];
    if (slot == -2) {
        slot = -1;
        // With duplicate headers the first declared function is found.
        for (int i = 0; i < functionCount_; ++i) {
            if (functions_[i].name == name) {
                slot = i;
                break;
            }
        }
    }
    return slot;
}

// var_list -> name { ',' name } ';'   (at depth 0: the script's globals)
void TCInterp::DeclareGlobals() {
    do {
        ScanToken();
        // A full global table is reported with the too-many-locals error.
        if (globalCount_ >= MaxGlobals)
            RaiseScriptError(TooManyLocals);
        globals_[globalCount_].name = NameOfCur(MaxVariableName);
        ++globalCount_;
        ScanToken();
    } while (CurIs(','));
    if (!CurIs(';'))
        RaiseScriptError(SemicolonExpected);
}

// var_list -> name { ',' name } ';'   (in a function: new locals, Empty)
void TCInterp::DeclareLocals() {
    do {
        ScanToken();
        PushLocal(NameOfCur(MaxVariableName), Variant());
        ScanToken();
    } while (CurIs(','));
    if (!CurIs(';'))
        RaiseScriptError(SemicolonExpected);
}

// program -> { 'var' var_list | name '(' params ')' | '{' ... '}' | token }
// Statements outside functions are read past and never run.
void TCInterp::Prescan() {
    const std::int32_t saved = pos_;
    pos_ = 0;
    // Script globals are declared again from the first slot after the host ones.
    globalCount_ = hostGlobalCount_;
    functionCount_ = 0;
    ForgetLookups();
    int depth = 0;
    for (;;) {
        ScanSkippedToken();
        if (AtEnd()) {
            if (depth > 0)
                RaiseScriptError(UnbalancedBraces);
            break;
        }
        const ScriptToken& t = Cur();
        if (depth > 0) {
            // Inside a body only braces are counted until the matching "}" ends it.
            if (t.kind == TokenKind::Block)
                depth += t.first == '{' ? 1 : -1;
            continue;
        }
        if (t.kind == TokenKind::Keyword && t.keyword == KwVar) {
            DeclareGlobals();
            continue;
        }
        if (t.kind == TokenKind::Identifier) {
            const std::int32_t name = t.name;
            const std::uint8_t length = t.length;
            ScanToken();
            if (!CurIs('(')) {
                // An identifier without "(" at depth 0 is read past as a stray token.
                UngetToken();
                continue;
            }
            if (length > MaxFunctionName || functionCount_ >= MaxFunctions)
                RaiseScriptError(FunctionUndefined);
            functions_[functionCount_].name = name;
            // pos is just after "("; Run steps back one to read the header as the call's
            // arguments.
            functions_[functionCount_].pos = pos_;
            ++functionCount_;
            // The parameter list is skipped character by character up to ")", raising an error at
            // the end of the text.
            while (lexer_.at(pos_) != ')') {
                if (pos_ >= lexer_.size())
                    RaiseScriptError(ParenthesesExpected);
                ++pos_;
            }
            ++pos_;
            continue;
        }
        if (t.kind == TokenKind::Block && t.first == '{')
            depth = 1;
    }
    pos_ = saved;
    // Caches filled while scanning may refer to the old functions and globals.
    ForgetLookups();
    ForgetLowered();
}

namespace {

// The lowest frame address the running thread may reach, leaving room below for what runs at
// the deepest point (a built-in, the error report and its callback); 0 when it is not known.
[[gnu::noinline]] std::uintptr_t FindStackFloor() {
    std::uintptr_t floor = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) {
            // For example an 8 MiB stack gives a reserve of 2 MiB clamped to 1 MiB; a 96 KiB stack
            // gives 64 KiB, capped at half the stack, 48 KiB.
            const std::size_t reserve = std::clamp<std::size_t>(size / 4, 64 * 1024, 1024 * 1024);
            floor = reinterpret_cast<std::uintptr_t>(low) + std::min(reserve, size / 2);
        }
        pthread_attr_destroy(&attr);
    }
    return floor;
}

} // namespace

// FindStackFloor, once per thread: a pass reads it without a call.
std::uintptr_t TCInterp::StackFloor() {
    // 1 marks a thread whose floor is not yet computed; a floor of 0 makes StackLow always false.
    thread_local std::uintptr_t floor = 1;
    if (floor == 1) [[unlikely]]
        floor = FindStackFloor();
    return floor;
}

// Whether `main` is declared as "main()": its header, read as the arguments of the call Run
// makes, is then known without reading it each run.
void TCInterp::FindBareMain(std::int32_t from) {
    bareMain_ = TokenStep{};
    const std::int32_t open = lexer_.tokenAt(from);
    const ScriptToken& o = lexer_.token(open);
    // from must be the "(" and the next token its ")"; otherwise bareMain_ keeps from -1 and calls
    // read the header.
    if (o.kind != TokenKind::Delimiter || o.first != '(')
        return;
    const std::int32_t close = lexer_.tokenAt(o.end);
    const ScriptToken& c = lexer_.token(close);
    if (c.kind == TokenKind::Delimiter && c.first == ')')
        bareMain_ = {c.end, close, from};
}

int TCInterp::Run() {
    pos_ = 0;
    stopped_ = false;
    stackFloor_ = StackFloor();
    try {
        if (!prescanned_) {
            globalCount_ = hostGlobalCount_;
            Prescan();
            prescanned_ = true;
            pos_ = 0;
        }
        // A new built-in table invalidates the lowered bodies, since they were lowered against the
        // old one.
        if (loweredTable_ != BuiltinTable)
            ForgetLowered();
        localCount_ = 0;
        frameCount_ = 0;
        frameBase_ = 0;
        valueTop_ = values_.get();
        loweredArgs_ = LoweredArguments{};
        compiling_ = false;
        nesting_ = 0;
        steps_ = 0;
        firstArgument_ = false;
        // main is looked up once; -1 means none, and every later run then raises NoMain.
        if (mainFunction_ == -2) {
            const std::int32_t mainName = lexer_.findName("main");
            mainFunction_ = mainName >= 0 ? FindFunction(mainName) : -1;
            if (mainFunction_ >= 0)
                FindBareMain(functions_[mainFunction_].pos - 1);
        }
        const std::int32_t main = mainFunction_;
        if (main < 0)
            RaiseScriptError(NoMain);
        pos_ = functions_[main].pos - 1;
        Variant result;
        // With the stack already low, the general call path runs instead and handles the limit
        // there.
        if (bareMain_.from == pos_ && !StackLow()) {
            // What reading "()" as the call's arguments does: one Empty argument.
            CheckStop();
            const std::int32_t base = localCount_;
            PushLocal(-1, Variant());
            pos_ = bareMain_.end;
            cur_ = bareMain_.cur;
            EnterFunction(main, base, result);
        } else {
            CallFunction(main, result);
        }
        return 1;
    } catch (const ScriptErrorSignal&) {
        return 0;
    } catch (const StepLimitReached&) {
        return 0;
    } catch (const StopSignal&) {
        // Only a stop request sets stopped_, so Stopped() can tell it apart from an error or the
        // step limit.
        stopped_ = true;
        return 0;
    } catch (const std::exception&) {
        // A failure outside any expression (a condition that is no truth value): reported
        // through the callback like every error, so the host shows it on its own thread.
        std::string message =
            "Internal error while interpreting line " + std::to_string(LineOf(pos_ < 0 ? 0 : pos_));
        if (ErrorCallback)
            ErrorCallback(ErrorData, message);
        return 0;
    }
}

} // namespace kalvoris
