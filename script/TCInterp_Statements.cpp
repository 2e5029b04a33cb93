// Statements: executed straight from the text by moving the scan position.
#include "script/TCInterp.h"

#include <algorithm>
#include <utility>

namespace kalvoris {

void TCInterp::ForgetStatements() {
    stmtAt_.assign(static_cast<std::size_t>(lexer_.size()) + 1, CompiledStmt{});
    varListAt_.assign(static_cast<std::size_t>(lexer_.size()) + 1, -1);
    varLists_.clear();
    argListAt_.assign(static_cast<std::size_t>(lexer_.size()) + 1, -1);
    argLists_.clear();
    headers_.assign(MaxFunctions, NameList{});
    bodies_.assign(MaxFunctions, FunctionBody{});
    mainFunction_ = -2;
    mainEntry_ = MainEntry{};
    ForgetLoops();
}

// name { ',' name } ending in ";" (a var list) or ")" (a header, which may also be empty).
void TCInterp::ReadNameList(std::int32_t pos, bool header, NameList& list) {
    list.state = -1;
    list.names.clear();
    for (;;) {
        std::int32_t cur = lexer_.tokenAt(pos);
        const ScriptToken* t = &lexer_.token(cur);
        if (header && list.names.empty() && t->kind == TokenKind::Delimiter && t->first == ')') {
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
        if (t->first == (header ? ')' : ';')) {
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

TCInterp::NameList& TCInterp::VarListAt(std::int32_t pos) {
    if (varListAt_[pos] == -1) {
        varListAt_[pos] = static_cast<std::int32_t>(varLists_.size());
        varLists_.emplace_back();
        ReadNameList(pos, false, varLists_.back());
    }
    return varLists_[varListAt_[pos]];
}

// What ExecuteBlock finds at `pos`, remembered.
void TCInterp::CompileStatement(std::int32_t pos) {
    CompiledStmt n;
    n.kind = StmtKind::Read;
    const std::int32_t cur = lexer_.tokenAt(pos);
    const ScriptToken t = lexer_.token(cur);
    n.end = t.end;
    n.endCur = cur;
    switch (t.kind) {
    case TokenKind::Identifier: {
        const std::int32_t expr = ExpressionAt(t.end - t.length);
        if (expr < 0)
            break;
        const ScriptToken& last = lexer_.token(exprs_[expr].endCur);
        if (last.kind != TokenKind::Delimiter || last.first != ';')
            break; // "semicolon expected" is raised by the reading
        n.kind = StmtKind::Expression;
        n.expr = expr;
        n.semicolonCur = lexer_.tokenAt(exprs_[expr].endPos);
        n.semicolonEnd = lexer_.token(n.semicolonCur).end;
        break;
    }
    case TokenKind::Block:
        n.kind = t.first == '{' ? StmtKind::Open : StmtKind::Close;
        break;
    case TokenKind::Keyword:
        n.kind = StmtKind::Keyword;
        n.keyword = t.keyword;
        if (t.keyword == KwIf) {
            const std::int32_t expr = ExpressionAt(t.end);
            if (expr >= 0) {
                n.kind = StmtKind::If;
                n.expr = expr;
            }
        }
        break;
    case TokenKind::Delimiter:
        if (IsBlankToken(t))
            n.kind = StmtKind::Blank;
        else if (!(t.keyword == EndOfText && t.length == 0))
            n.kind = StmtKind::Skip;
        break;
    case TokenKind::Number:
    case TokenKind::String:
        n.kind = StmtKind::Skip;
        break;
    default:
        break; // a lexer error: reported by the reading
    }
    stmtAt_[pos] = n;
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
        if (block && FastExpressions) {
            // The rest of the block at once, where it was remembered; the plan counts and
            // checks each statement as the loop below would.
            CompiledStmt& n = stmtAt_[pos_];
            if (n.tail == -1)
                n.tail = TailPlanAt(pos_); // stmtAt_ keeps its size: `n` stays valid
            if (n.tail >= 0) {
                LoopPlan& plan = *loops_[n.tail];
                if (RunTail(plan)) {
                    if (plan.closes)
                        return;
                    // The statement the plan stopped before: read below, never planned.
                }
            }
        }
        CheckStop();
        if (StepLimit && ++steps_ > StepLimit)
            throw StepLimitReached{};
        if (FastExpressions) {
            CompiledStmt& n = stmtAt_[pos_];
            if (n.kind == StmtKind::Unknown) [[unlikely]]
                CompileStatement(pos_); // stmtAt_ keeps its size: `n` stays valid
            switch (n.kind) {
            case StmtKind::Expression: {
                const CompiledExpr& e = exprs_[n.expr];
                if (nesting_ + e.nesting > MaxNesting)
                    break;
                const std::int32_t semicolonEnd = n.semicolonEnd, semicolonCur = n.semicolonCur;
                RunStatement(e);
                if (!block)
                    return;
                // The ";" is a statement of its own, read past at once unless steps are counted.
                if (!StepLimit) {
                    pos_ = semicolonEnd;
                    cur_ = semicolonCur;
                }
                continue;
            }
            case StmtKind::Blank:
                pos_ = n.end;
                cur_ = n.endCur;
                continue;
            case StmtKind::Skip:
                pos_ = n.end;
                cur_ = n.endCur;
                if (!block)
                    return;
                continue;
            case StmtKind::Open:
                pos_ = n.end;
                cur_ = n.endCur;
                block = true;
                continue;
            case StmtKind::Close:
                pos_ = n.end;
                cur_ = n.endCur;
                return;
            case StmtKind::If: {
                pos_ = n.end;
                cur_ = n.endCur;
                const CompiledExpr& e = exprs_[n.expr];
                if (nesting_ + e.nesting > MaxNesting) {
                    ExecuteIf();
                } else {
                    int truth = e.numberTest ? QuickTest(e) : -1;
                    if (truth < 0) {
                        Variant condition;
                        RunCompiled(e, condition);
                        truth = Truth(condition) ? 1 : 0;
                    }
                    if (truth) {
                        ExecuteBlock();
                    } else if (n.falseEnd >= 0) {
                        pos_ = n.falseEnd;
                        cur_ = n.falseCur;
                        if (!block || n.falseAtEnd)
                            return;
                        continue;
                    } else {
                        SkipBlock();
                        ScanToken();
                        if (Cur().kind == TokenKind::Keyword && Cur().keyword == KwElse) {
                            ExecuteBlock();
                        } else {
                            UngetToken();
                            n.falseEnd = pos_;
                            n.falseCur = cur_;
                            n.falseAtEnd = AtEnd();
                        }
                    }
                }
                if (!block || AtEnd())
                    return;
                continue;
            }
            case StmtKind::Keyword:
                pos_ = n.end;
                cur_ = n.endCur;
                if (ExecuteKeyword(n.keyword, block) || !block || AtEnd())
                    return;
                continue;
            default:
                break;
            }
        }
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
            if (ExecuteKeyword(t.keyword, block))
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
bool TCInterp::ExecuteKeyword(std::uint8_t keyword, bool inBlock) {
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
        ExecuteWhile(inBlock);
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
// reads the loop again. Inside a braced block that reading comes back here at once, so a
// remembered loop may run all its passes in one go.
void TCInterp::ExecuteWhile(bool inBlock) {
    UngetToken();
    const std::int32_t start = pos_;
    ScanToken();
    if (inBlock && FastExpressions) {
        const std::int32_t plan = LoopPlanAt(pos_, true);
        Variant unused;
        if (plan >= 0 && RunLoop(*loops_[plan], unused))
            return;
    }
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
    if (FastExpressions) {
        const std::int32_t plan = LoopPlanAt(conditionPos, false);
        if (plan >= 0 && RunLoop(*loops_[plan], value))
            return;
    }
    for (;;) {
        // A quick condition cannot fail, so its truth may be taken before the header is read.
        const int quick = QuickCondition();
        Variant condition;
        if (quick < 0)
            EvalExpression(condition);
        if (!CurIs(';'))
            RaiseScriptError(SemicolonExpected);
        StepOverChar();
        const std::int32_t stepPos = pos_;
        SkipHeader(); // remembered per position after the first turn
        if (quick == 0 || (quick < 0 && !Truth(condition)))
            break;
        ExecuteBlock();
        pos_ = stepPos;
        EvalDiscarded(value);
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
    const std::int32_t arguments = localCount_ - base;
    PushFrame(base);
    pos_ = functions_[function].pos;
    NameList* header = FastExpressions ? &headers_[function] : nullptr;
    if (header && header->state == 0)
        ReadNameList(pos_, true, *header);
    if (header && header->state > 0 &&
        arguments >= static_cast<std::int32_t>(header->names.size())) {
        // The first parameter names the top entry.
        std::int32_t slot = localCount_ - 1;
        for (const std::int32_t name : header->names)
            locals_[slot--].name = name;
        pos_ = header->endPos;
        cur_ = header->endCur;
        if (header->shapeFrom != arguments) {
            header->shapeFrom = arguments;
            header->shapeTo = ShapeOfFrame(base);
        }
        frameShape_ = header->shapeTo;
    } else {
        BindParameters(base);
        frameShape_ = ShapeOfFrame(base);
    }

    // Each call has its own return value: one without `return` yields Empty.
    Variant outer = std::move(returnValue_);
    returnValue_.clear();
    if (!header || header->state <= 0 || pos_ != header->endPos || !RunBody(function, pos_))
        ExecuteBlock();
    result = std::move(returnValue_);
    returnValue_ = std::move(outer);

    pos_ = resume;
    localCount_ = PopFrame();
}

void TCInterp::ReadArguments(std::int32_t base) {
    if (FastExpressions) {
        // Remembered by the scan position before the "(".
        const ArgumentList& list = *argLists_[ArgumentListAt(pos_)];
        if (list.state > 0 && list.exprs.empty()) {
            // "()": one Empty argument, as reading the ")" as an atom gives it.
            const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            if (localCount_ < MaxLocals && nesting_ < MaxNesting && frame > stackFloor_ + 65536) {
                locals_[localCount_].name = -1;
                locals_[localCount_].value.clear();
                ++localCount_;
                pos_ = list.endPos;
                cur_ = list.endCur;
                return;
            }
        } else if (list.state > 0 &&
                   localCount_ + static_cast<std::int32_t>(list.exprs.size()) <= MaxLocals &&
                   nesting_ + list.nesting <= MaxNesting) {
            const auto count = static_cast<std::int32_t>(list.exprs.size());
            if (list.plain) {
                // Nothing pushes locals meanwhile: each value goes straight to its place, the
                // first argument on top.
                for (std::int32_t i = 0; i < count; ++i) {
                    const CompiledExpr& e = exprs_[list.exprs[i]];
                    ExprOp& op = exprOps_[e.firstOp];
                    VarSlot& slot = locals_[base + count - 1 - i];
                    slot.name = -1;
                    if (e.form == ExprForm::Const) {
                        slot.value = exprConsts_[op.arg];
                    } else {
                        const Variant* v = CachedVariable(op);
                        if (!v)
                            RaiseAt(op.errPos, NotAVariable);
                        slot.value = *v;
                    }
                }
                localCount_ += count;
                pos_ = list.endPos;
                cur_ = list.endCur;
                return;
            }
            // Each value on top as it is worked out: a call among them puts its frame above.
            // Constants, variables and calls run as their remembered forms run them.
            for (std::int32_t i = 0; i < count; ++i) {
                const CompiledExpr& e = exprs_[list.exprs[i]];
                Variant value;
                if (e.form == ExprForm::Const) {
                    value = exprConsts_[exprOps_[e.firstOp].arg];
                } else if (e.form == ExprForm::Var) {
                    ExprOp& op = exprOps_[e.firstOp];
                    const Variant* v = CachedVariable(op);
                    if (!v)
                        RaiseAt(op.errPos, NotAVariable);
                    value = *v;
                } else if (e.form == ExprForm::Call) {
                    RunCall(exprOps_[e.firstOp], value);
                } else {
                    pos_ = list.starts[i];
                    EvalExpression(value);
                }
                locals_[localCount_].name = -1;
                locals_[localCount_].value = std::move(value);
                ++localCount_;
            }
            pos_ = list.endPos;
            cur_ = list.endCur;
            for (std::int32_t low = base, high = localCount_ - 1; low < high; ++low, --high)
                std::swap(locals_[low].value, locals_[high].value);
            return;
        }
    }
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

// The arguments from `pos` (before the "(") as ReadArguments reads them, kept when each is a
// remembered expression, or the list is "()".
void TCInterp::ReadArgumentList(std::int32_t pos, ArgumentList& list) {
    list.state = -1;
    const ScriptToken& open = lexer_.token(lexer_.tokenAt(pos));
    if (open.kind != TokenKind::Delimiter || open.first != '(')
        return;
    pos = open.end;
    const std::int32_t closeCur = lexer_.tokenAt(pos);
    const ScriptToken& close = lexer_.token(closeCur);
    if (close.kind == TokenKind::Delimiter && close.first == ')') {
        list.endPos = close.end;
        list.endCur = closeCur;
        list.state = 1;
        return;
    }
    for (;;) {
        const std::int32_t expr = ExpressionAt(pos);
        if (expr < 0 || list.exprs.size() >= static_cast<std::size_t>(MaxArguments))
            return;
        if (list.exprs.empty())
            list.plain = true;
        list.plain = list.plain &&
                     (exprs_[expr].form == ExprForm::Const || exprs_[expr].form == ExprForm::Var);
        list.starts.push_back(pos);
        list.exprs.push_back(expr);
        list.nesting = std::max(list.nesting, exprs_[expr].nesting);
        const std::int32_t cur = lexer_.tokenAt(exprs_[expr].endPos);
        const ScriptToken& t = lexer_.token(cur);
        if (t.kind != TokenKind::Delimiter)
            return;
        if (t.first == ',') {
            pos = t.end;
            continue;
        }
        if (t.first == ')') {
            list.endPos = t.end;
            list.endCur = cur;
            list.state = 1;
        }
        return;
    }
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
    shapeStack_[frameCount_] = frameShape_;
    callStack_[frameCount_++] = base;
    frameBase_ = base;
}

std::int32_t TCInterp::PopFrame() {
    if (frameCount_ <= 0)
        RaiseScriptError(ReturnWithoutCall);
    --frameCount_;
    frameShape_ = shapeStack_[frameCount_];
    frameBase_ = frameCount_ ? callStack_[frameCount_ - 1] : 0;
    return callStack_[frameCount_];
}

} // namespace kalvoris
