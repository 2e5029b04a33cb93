// Statements: executed straight from the text by moving the scan position.
#include "script/TCInterp.h"

#include <algorithm>
#include <utility>

namespace kalvoris {

// params -> [ name { ',' name } ] ')'   read once, where it raises nothing
void TCInterp::ReadNameList(std::int32_t pos, NameList& list) {
    list.state = -1;
    list.names.clear();
    for (;;) {
        std::int32_t cur = lexer_.tokenAt(pos);
        const ScriptToken* t = &lexer_.token(cur);
        if (list.names.empty() && t->kind == TokenKind::Delimiter && t->first == ')') {
            list.endPos = t->end;
            list.endCur = cur;
            list.state = 1;
            return;
        }
        if (t->kind != TokenKind::Identifier || t->length > MaxVariableName ||
            list.names.size() >= static_cast<std::size_t>(MaxLocals))
            return;
        list.names.push_back(t->name);
        cur = lexer_.tokenAt(t->end);
        t = &lexer_.token(cur);
        if (t->kind != TokenKind::Delimiter)
            return;
        if (t->first == ')') {
            list.endPos = t->end;
            list.endCur = cur;
            list.state = 1;
            return;
        }
        if (t->first != ',')
            return;
        pos = t->end;
    }
}

// block -> '{' { statement } '}' | statement
// statement -> name-expression ';' | 'var' var_list | 'if' ... | 'else' ... | 'while' ...
//            | 'do' ... | 'for' ... | 'return' expression | 'end' | any other token
// A "}" ends the current block whatever opened it; `return` and `end` leave only this block.
// Blank lines and comments before the statement belong to none: an unbraced body or a "{" after
// them is still the one read.
void TCInterp::ExecuteBlock(bool opened) {
    NestingGuard guard(*this, TooManyNestedCalls);
    bool block = opened;
    for (;;) {
        CheckStop();
        if (StepLimit && ++steps_ > StepLimit)
            throw StepLimitReached{};
        ScanToken();
        const ScriptToken& t = Cur();
        if (!block && IsBlankToken(t))
            continue;
        switch (t.kind) {
        case TokenKind::Identifier: {
            UngetToken();
            Variant value;
            EvalExpression(value);
            if (!CurIs(';'))
                RaiseScriptError(SemicolonExpected);
            break;
        }
        case TokenKind::Block:
            if (t.first == '}')
                return;
            block = true;
            break;
        case TokenKind::Keyword:
            if (ExecuteKeyword(t.keyword))
                return;
            break;
        default:
            break; // numbers, texts, stray delimiters: read past
        }
        if (!block || AtEnd())
            return;
    }
}

// The statement a keyword begins, read from just after the keyword; true when it leaves the
// block (`return`, `end`). `inBlock`: the statement stands in a braced block, which reads a
// `while` again after each pass.
bool TCInterp::ExecuteKeyword(std::uint8_t keyword) {
    switch (keyword) {
    case KwVar:
        DeclareLocals();
        return false;
    case KwIf:
        ExecuteIf();
        return false;
    case KwElse:
        SkipBlock();
        return false;
    case KwWhile:
        ExecuteWhile();
        return false;
    case KwDo:
        ExecuteDo();
        return false;
    case KwFor:
        ExecuteFor();
        return false;
    case KwReturn: {
        // A call inside the expression saves and restores returnValue_, so the value is stored
        // only once it is complete.
        Variant value;
        EvalExpression(value);
        returnValue_ = std::move(value);
        return true;
    }
    case KwEnd:
        return true;
    default:
        return false;
    }
}

// skip -> '{' { token } '}' | statement
// Reads past exactly what executing would take for one block or statement, without running it:
// an unbraced body, or an else-if chain, must not take the rest of the function with it. Only
// brace tokens count: a brace inside a text or character literal is no brace.
void TCInterp::SkipBlock() {
    const std::int32_t start = pos_;
    if (blockSkips_.pos[start] >= 0) {
        pos_ = blockSkips_.pos[start];
        cur_ = blockSkips_.cur[start];
        return;
    }
    NestingGuard guard(*this, TooManyNestedCalls);
    do
        ScanSkippedToken();
    while (IsBlankToken(Cur()));
    const ScriptToken& t = Cur();
    if (t.kind == TokenKind::Block) {
        if (t.first == '{')
            for (int depth = 1; depth > 0 && !AtEnd();) {
                ScanSkippedToken();
                if (Cur().kind == TokenKind::Block)
                    depth += Cur().first == '{' ? 1 : -1;
            }
    } else if (t.kind == TokenKind::Identifier) {
        SkipSimpleStatement();
    } else if (t.kind == TokenKind::Keyword) {
        switch (t.keyword) {
        case KwVar:
        case KwReturn:
            SkipSimpleStatement();
            break;
        case KwIf:
            SkipExpression();
            SkipBlock();
            if (SkipKeywordIfNext(KwElse))
                SkipBlock();
            break;
        case KwElse:
            SkipBlock();
            break;
        case KwWhile:
            SkipExpression();
            SkipBlock();
            break;
        case KwFor:
            ScanToken(); // the "(", not checked, as ExecuteFor reads it
            SkipHeader();
            SkipBlock();
            break;
        case KwDo:
            SkipBlock();
            SkipToDoWhile();
            if (SkipKeywordIfNext(KwWhile)) {
                SkipExpression();
                SkipSemicolonIfNext();
            }
            break;
        case KwEnd:
            SkipSemicolonIfNext();
            break;
        default:
            break;
        }
    }
    // Any other token is a statement of its own, as ExecuteBlock reads it.
    blockSkips_.pos[start] = pos_;
    blockSkips_.cur[start] = cur_;
}

// After a do body: the ";" that ends an unbraced body, and blank lines and comments, come before
// its `while`.
void TCInterp::SkipToDoWhile() {
    for (bool semicolon = false;;) {
        const std::int32_t pos = pos_, cur = cur_;
        ScanSkippedToken();
        if (IsBlankToken(Cur()) || (!semicolon && CurIs(';'))) {
            semicolon = semicolon || CurIs(';');
            continue;
        }
        pos_ = pos;
        cur_ = cur;
        return;
    }
}

// Reads past the next token when it is the keyword asked for; otherwise leaves it unread.
bool TCInterp::SkipKeywordIfNext(std::uint8_t keyword) {
    const std::int32_t pos = pos_, cur = cur_;
    ScanSkippedToken();
    if (Cur().kind == TokenKind::Keyword && Cur().keyword == keyword)
        return true;
    pos_ = pos;
    cur_ = cur;
    return false;
}

// The ";" that ExecuteBlock would read past as a statement of its own after these statements.
void TCInterp::SkipSemicolonIfNext() {
    const std::int32_t pos = pos_, cur = cur_;
    ScanSkippedToken();
    if (CurIs(';'))
        return;
    pos_ = pos;
    cur_ = cur;
}

// Reads up to and including the ";" that ends a simple statement; a brace or the end of the
// text ends it too and is left unread.
void TCInterp::SkipSimpleStatement() {
    for (;;) {
        const std::int32_t pos = pos_, cur = cur_;
        ScanSkippedToken();
        if (CurIs(';'))
            return;
        if (AtEnd() || Cur().kind == TokenKind::Block) {
            pos_ = pos;
            cur_ = cur;
            return;
        }
    }
}

// Reads past an expression as EvalExpression would read it: operands (a call or a parenthesised
// part whole) joined by operators, the token after it put back.
void TCInterp::SkipExpression() {
    ScanSkippedToken();
    if (Cur().kind == TokenKind::Delimiter && (Cur().length == 0 || CurIs(';')))
        return;
    std::int32_t before = pos_;
    auto next = [&] {
        before = pos_;
        ScanSkippedToken();
    };
    for (;;) {
        if (CurIs('!') || CurIs('+') || CurIs('-'))
            next();
        if (CurIs('(')) {
            SkipHeader();
            next();
        } else if (Cur().kind == TokenKind::Identifier) {
            next();
            if (CurIs('(')) {
                SkipHeader();
                next();
            }
        } else if (!CurIs(')')) {
            next(); // a number, a text or a character constant
        }
        const ScriptToken& t = Cur();
        const bool binary = t.kind == TokenKind::Delimiter &&
                            ((t.first >= OpLess && t.first <= OpOr) || CurIs('+') || CurIs('-') ||
                             CurIs('*') || CurIs('/') || CurIs('%') || CurIs('='));
        if (!binary)
            break;
        next();
    }
    // An empty token is not put back, as UngetToken steps back by its length, 0.
    if (Cur().length != 0)
        pos_ = before;
}

// Reads a token as skipping must: a character constant is stepped over whole, so that its
// character ('"', '{', ')') is not read as the start of a token. A malformed constant is left
// for the run to report.
void TCInterp::ScanSkippedToken() {
    ScanToken();
    if (!CurIs('\''))
        return;
    StepOverChar();
    if (lexer_.at(pos_) == '\'')
        StepOverChar();
}

// if_stat -> 'if' expression block [ 'else' block ]
void TCInterp::ExecuteIf() {
    if (Condition()) {
        ExecuteBlock();
        return;
    }
    SkipBlock();
    ScanToken();
    if (Cur().kind == TokenKind::Keyword && Cur().keyword == KwElse)
        ExecuteBlock();
    else
        UngetToken();
}

// while_stat -> 'while' expression block
// One pass per call: the scan position goes back to the `while` and the enclosing block
// reads the loop again.
void TCInterp::ExecuteWhile() {
    UngetToken();
    const std::int32_t start = pos_;
    ScanToken();
    if (!Condition()) {
        SkipBlock();
        return;
    }
    ExecuteBlock();
    pos_ = start;
}

// do_stat -> 'do' block 'while' expression
void TCInterp::ExecuteDo() {
    UngetToken();
    const std::int32_t start = pos_;
    ScanToken();
    ExecuteBlock();
    SkipToDoWhile();
    ScanToken();
    if (Cur().kind != TokenKind::Keyword || Cur().keyword != KwWhile)
        RaiseScriptError(WhileExpected);
    if (Condition())
        pos_ = start;
}

// for_stat -> 'for' '(' expression ';' expression ';' expression ')' block
void TCInterp::ExecuteFor() {
    ScanToken(); // the "(", not checked
    Variant value;
    EvalExpression(value);
    if (!CurIs(';'))
        RaiseScriptError(SemicolonExpected);
    StepOverChar();
    const std::int32_t conditionPos = pos_;
    for (;;) {
        Variant condition;
        EvalExpression(condition);
        if (!CurIs(';'))
            RaiseScriptError(SemicolonExpected);
        StepOverChar();
        const std::int32_t stepPos = pos_;
        SkipHeader(); // remembered per position after the first turn
        if (!Truth(condition))
            break;
        ExecuteBlock();
        pos_ = stepPos;
        EvalExpression(value);
        pos_ = conditionPos;
    }
    SkipBlock();
}

// Reads past the rest of a for header: tokens up to the ")" that closes it.
void TCInterp::SkipHeader() {
    const std::int32_t start = pos_;
    if (headerSkips_.pos[start] >= 0) {
        pos_ = headerSkips_.pos[start];
        cur_ = headerSkips_.cur[start];
        return;
    }
    for (int parentheses = 1; parentheses > 0 && !AtEnd();) {
        ScanSkippedToken();
        if (CurIs('('))
            ++parentheses;
        else if (CurIs(')'))
            --parentheses;
    }
    headerSkips_.pos[start] = pos_;
    headerSkips_.cur[start] = cur_;
}

// call -> name '(' [ expression { ',' expression } ] ')'
// The arguments go on the local stack first argument on top; the callee's header names them.
// The call resumes after its ")" wherever the body stopped.
void TCInterp::CallFunction(std::int32_t function, Variant& result) {
    CheckStop();
    const std::int32_t base = localCount_;
    ReadArguments(base);
    EnterFunction(function, base, result);
}

// The rest of a call once its arguments stand on the local stack from `base`, the scan
// position after its ")".
void TCInterp::EnterFunction(std::int32_t function, std::int32_t base, Variant& result) {
    if (FastExpressions && EnterLowered(function, base, result))
        return;
    const std::int32_t resume = pos_;
    PushFrame(base);
    pos_ = functions_[function].pos;
    BindParameters(base);

    // Each call has its own return value: one without `return` yields Empty.
    Variant outer = std::move(returnValue_);
    returnValue_.clear();
    ExecuteBlock();
    result = std::move(returnValue_);
    returnValue_ = std::move(outer);

    pos_ = resume;
    localCount_ = PopFrame();
}

void TCInterp::ReadArguments(std::int32_t base) {
    ScanToken();
    if (!CurIs('('))
        RaiseScriptError(ParenthesesExpected);
    int count = 0;
    do {
        if (count >= MaxArguments)
            RaiseScriptError(ParenthesesExpected);
        Variant value;
        EvalExpression(value);
        PushLocal(-1, std::move(value));
        ++count;
        ScanToken();
    } while (CurIs(','));
    if (!CurIs(')'))
        RaiseScriptError(ParenthesesExpected);
    // Last argument lowest, first on top.
    for (std::int32_t low = base, high = localCount_ - 1; low < high; ++low, --high)
        std::swap(locals_[low].value, locals_[high].value);
}

// params -> [ name { ',' name } ] ')'
// Names go to the stack entries from the top down. A parameter without an argument gets a new
// Empty entry at the bottom of the frame instead of a name on the caller's locals.
void TCInterp::BindParameters(std::int32_t base) {
    std::int32_t slot = localCount_ - 1;
    for (;;) {
        ScanToken();
        if (CurIs(')'))
            return;
        if (AtEnd())
            RaiseScriptError(ParenthesesExpected);
        const std::int32_t name = NameOfCur(MaxVariableName);
        if (slot < base) {
            if (localCount_ >= MaxLocals)
                RaiseScriptError(TooManyLocals);
            for (std::int32_t i = localCount_; i > base; --i)
                locals_[i] = std::move(locals_[i - 1]);
            locals_[base].value.clear();
            ++localCount_;
            slot = base;
        }
        locals_[slot].name = name;
        --slot;
        ScanToken();
        if (CurIs(')'))
            return;
        if (!CurIs(','))
            RaiseScriptError(ParenthesesExpected);
    }
}

void TCInterp::PushFrame(std::int32_t base) {
    if (frameCount_ >= MaxCalls)
        RaiseScriptError(TooManyNestedCalls);
    callStack_[frameCount_++] = base;
    frameBase_ = base;
}

std::int32_t TCInterp::PopFrame() {
    if (frameCount_ <= 0)
        RaiseScriptError(ReturnWithoutCall);
    --frameCount_;
    frameBase_ = frameCount_ ? callStack_[frameCount_ - 1] : 0;
    return callStack_[frameCount_];
}

} // namespace kalvoris
