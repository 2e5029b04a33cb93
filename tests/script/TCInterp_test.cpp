#include "script/TCInterp.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace {

// Joins lines with CR LF, as the host hands script text over.
std::string lines(std::initializer_list<const char*> list) {
    std::string text;
    for (const char* line : list) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

struct Host {
    TCInterp interp;
    BuiltinFunctionTable table{};
    std::vector<std::string> errors;
    std::vector<Variant> notes;
    int counter = 0;
    int halts = 0;

    Host() {
        interp.AddGlobal("null", Variant::null());
        table[0] = {"note", &Host::note, this};
        table[1] = {"add2", &Host::add2, this};
        table[2] = {"tick", &Host::tick, this};
        table[3] = {"bad", &Host::bad, this};
        table[4] = {"shadowed", &Host::tick, this};
        table[5] = {"halt", &Host::halt, this};
        table[6] = {"pick", &Host::pick, this};
        interp.BuiltinTable = table.data();
        interp.ErrorCallback = [](void* data, const std::string& message) {
            static_cast<Host*>(data)->errors.push_back(message);
        };
        interp.ErrorData = this;
    }

    static void note(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        Variant value;
        host.interp.OpenArguments();
        host.interp.NextArgument(value);
        host.interp.CloseArguments();
        host.notes.push_back(value);
        result = Variant::fromInteger(0);
    }
    static void add2(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        Variant a, b;
        host.interp.OpenArguments();
        host.interp.NextArgument(a);
        host.interp.NextArgument(b);
        host.interp.CloseArguments();
        result = Variant::add(a, b);
    }
    static void tick(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        host.interp.OpenArguments();
        host.interp.CloseArguments();
        result = Variant::fromInteger(++host.counter);
    }
    // A stop request made by the script itself: the pass ends at the next statement, loop turn
    // or call.
    static void halt(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        host.interp.OpenArguments();
        host.interp.CloseArguments();
        host.interp.RequestStop();
        ++host.halts;
        result = Variant::fromInteger(0);
    }
    // Reads as many more arguments as its first one says, whatever the call holds: too few
    // or too many for the protocol's checks.
    static void pick(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        Variant count, value;
        host.interp.OpenArguments();
        host.interp.NextArgument(count);
        for (int i = 0; i < count.toInteger(); ++i)
            host.interp.NextArgument(value);
        host.interp.CloseArguments();
        result = value;
    }
    static void bad(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        Variant a;
        host.interp.OpenArguments();
        host.interp.NextArgument(a);
        host.interp.CloseArguments();
        result = Variant::fromInteger(a.toInteger()); // a failed cast: the script's error 0
    }

    int run(const std::string& text) {
        interp.SetProgram(text);
        return interp.Run();
    }
    const Variant& global(const char* name) {
        const Variant* v = interp.FindGlobal(name);
        EXPECT_NE(v, nullptr) << name;
        static Variant none;
        return v ? *v : none;
    }
};

std::string describe(const Variant& v) {
    switch (v.kind()) {
    case Variant::Kind::Empty:
        return "Empty";
    case Variant::Kind::Null:
        return "Null";
    case Variant::Kind::Integer:
        return "Integer " + v.toText();
    case Variant::Kind::Real:
        return "Real " + v.toText();
    case Variant::Kind::Boolean:
        return "Boolean " + v.toText();
    case Variant::Kind::Byte:
        return "Byte " + v.toText();
    case Variant::Kind::Text:
        return "Text " + v.toText();
    }
    return "?";
}

// --- Values of expressions -------------------------------------------------------------------

struct ExpressionCase {
    const char* expression;
    const char* expected; // describe() of the result
};

class Expressions : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(Expressions, EvaluatesAsTheScriptSeesIt) {
    Host host;
    const ExpressionCase& c = GetParam();
    std::string text =
        lines({"var r, e, t;", "main() {", "t = \"7\";"}) + "\r\nr = " + c.expression + ";\r\n}";
    ASSERT_EQ(host.run(text), 1) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(describe(host.global("r")), c.expected) << c.expression;
}

INSTANTIATE_TEST_SUITE_P(
    TCInterp, Expressions,
    ::testing::Values(
        ExpressionCase{"\"abc\" + \"def\"", "Text abcdef"}, ExpressionCase{"7 % 3", "Integer 1"},
        ExpressionCase{"-7 % 3", "Integer -1"}, ExpressionCase{"7 / 2", "Real 3.5"},
        ExpressionCase{"6 / 2", "Real 3"}, ExpressionCase{"2 + 3 * 4 - 1", "Integer 13"},
        ExpressionCase{"(2 + 3) * 4", "Integer 20"},
        ExpressionCase{"2147483647 + 1", "Real 2147483648"},
        ExpressionCase{"65536 * 65536", "Real 4294967296"}, ExpressionCase{"1.5 + 1", "Real 2.5"},
        ExpressionCase{"0.1 * 3", "Real 0.3"}, ExpressionCase{"1 < 2", "Boolean True"},
        ExpressionCase{"2 <= 1", "Boolean False"}, ExpressionCase{"2 >= 2", "Boolean True"},
        ExpressionCase{"1 == 1.0", "Boolean True"}, ExpressionCase{"\"b\" > \"a\"", "Boolean True"},
        ExpressionCase{"1 && 0 || 1", "Boolean True"}, ExpressionCase{"!0", "Boolean True"},
        ExpressionCase{"-(3)", "Integer -3"}, ExpressionCase{"t + 2", "Integer 9"},
        ExpressionCase{"t + \"2\"", "Text 72"}, ExpressionCase{"t * 2", "Integer 14"},
        ExpressionCase{"e + 1", "Integer 1"}, ExpressionCase{"e + \"x\"", "Text x"},
        ExpressionCase{"e == 0", "Boolean True"}, ExpressionCase{"null + 1", "Null"},
        ExpressionCase{"null == null", "Boolean True"},
        ExpressionCase{"e == null", "Boolean False"}, ExpressionCase{"null != 1", "Boolean True"},
        ExpressionCase{"null < -1000", "Boolean True"}, ExpressionCase{"'A'", "Byte 65"},
        ExpressionCase{"'A' + 1", "Integer 66"}, ExpressionCase{"(1 < 2) + 0", "Integer -1"},
        ExpressionCase{"(1 < 2) + \"1\"", "Integer 0"}, ExpressionCase{"12abc", "Integer 12"},
        ExpressionCase{"3000000000", "Real 3000000000"},
        ExpressionCase{"1.0 / 3", "Real 0.333333333333333"}, ExpressionCase{"7.5 % 2", "Real -0.5"},
        ExpressionCase{"add2(1, 2) * 2", "Integer 6"},
        ExpressionCase{"add2(\"a\", add2(\"b\", \"c\"))", "Text abc"}));

// --- Statements and calls --------------------------------------------------------------------

struct ProgramCase {
    const char* name;
    std::string text;
    const char* expected; // describe() of global r after one run
};

class Programs : public ::testing::TestWithParam<ProgramCase> {};

// Both readings: bodies run from their compiled form, and every statement read token by token.
TEST_P(Programs, LeaveTheirResult) {
    for (bool fast : {true, false}) {
        Host host;
        host.interp.FastExpressions = fast;
        ASSERT_EQ(host.run(GetParam().text), 1)
            << fast << (host.errors.empty() ? "" : host.errors[0]);
        EXPECT_EQ(describe(host.global("r")), GetParam().expected) << fast;
    }
}

const std::vector<ProgramCase> ProgramCases = {
    ProgramCase{"WhileInBlock",
                lines({"var r;", "main() {", "  var i;", "  i = 0; r = 0;",
                       "  while (i < 5) { r = r + i; i = i + 1; }", "}"}),
                "Integer 10"},
    ProgramCase{"ForLoop",
                lines({"var r;", "main() {", "  var i;", "  r = 1;",
                       "  for (i = 0; i < 10; i = i + 1) { r = r * 2; }", "}"}),
                "Integer 1024"},
    ProgramCase{
        "DoWhile",
        lines({"var r;", "main() {", "  r = 0;", "  do { r = r + 1; } while (r < 3);", "}"}),
        "Integer 3"},
    ProgramCase{"IfElse",
                lines({"var r;", "main() {", "  if (0) { r = 1; } else { r = 2; }",
                       "  if (1) { r = r * 10; } else { r = 0; }", "}"}),
                "Integer 20"},
    // return leaves only its own block: the rest of the if block still runs and main
    // ends at that block's "}".
    ProgramCase{"ReturnLeavesOnlyItsBlock",
                lines({"var r;", "main() {", "  r = 1;", "  if (1) {", "    return 5;",
                       "    r = r + 1;", "  }", "  r = 100;", "}"}),
                "Integer 2"},
    // return inside an if inside a while ends only the current pass.
    ProgramCase{"ReturnInLoopEndsThePass",
                lines({"var r;", "main() {", "  var i;", "  i = 0; r = 0;", "  while (i < 4) {",
                       "    i = i + 1;", "    if (1) { return 0; }", "    r = r + 100;", "  }",
                       "  r = r + i;", "}"}),
                "Integer 4"},
    ProgramCase{"BlankLineAndCommentBeforeBrace",
                lines({"var r;", "main() {", "  r = 0;", "  if (1)", "", "  {", "    r = 1;", "  }",
                       "  if (r) // comment", "  {", "    r = r + 1;", "  }", "}"}),
                "Integer 2"},
    ProgramCase{"CallWithArguments",
                lines({"var r;", "sub(a, b) {", "  return a - b;", "}", "main() {",
                       "  r = sub(10, 3);", "}"}),
                "Integer 7"},
    ProgramCase{"Recursion",
                lines({"var r;", "fact(n) {", "  if (n < 2) { return 1; }",
                       "  return n * fact(n - 1);", "}", "main() {", "  r = fact(10);", "}"}),
                "Integer 3628800"},
    // A missing argument is Empty and the caller's locals keep their names.
    ProgramCase{"MissingArgumentIsEmpty",
                lines({"var r;", "f(a, b, c) {", "  return c;", "}", "main() {", "  var x, y;",
                       "  x = 1; y = 2;", "  r = f(7) + x * 10 + y;", "}"}),
                "Integer 12"},
    // A function without return yields Empty, not the last return executed elsewhere.
    ProgramCase{"NoReturnYieldsEmpty",
                lines({"var r;", "g() {", "  return 42;", "}", "f() {", "  g();", "}", "main() {",
                       "  r = f();", "}"}),
                "Empty"},
    ProgramCase{"ReturnThenCallKeepsOwnValue",
                lines({"var r;", "g() {", "  return 42;", "}", "f() {", "  if (1) { return 7; }",
                       "  g();", "}", "main() {", "  r = f();", "}"}),
                "Integer 7"},
    // A call that comes first in a return expression must not overwrite the value being built.
    ProgramCase{"ReturnOfACall",
                lines({"var r;", "g() {", "  return 42;", "}", "f() {", "  return g();", "}",
                       "main() {", "  r = f();", "}"}),
                "Integer 42"},
    ProgramCase{"ReturnOfACallPlusOne",
                lines({"var r;", "g() {", "  return 42;", "}", "f() {", "  return g() + 1;", "}",
                       "main() {", "  r = f();", "}"}),
                "Integer 43"},
    ProgramCase{"RecursionWithTheCallFirst",
                lines({"var r;", "fact(n) {", "  if (n < 2) { return 1; }",
                       "  return fact(n - 1) * n;", "}", "main() {", "  r = fact(6);", "}"}),
                "Integer 720"},
    ProgramCase{
        "FibonacciTwoCallsInOneReturn",
        lines({"var r;", "fib(n) {", "  if (n < 2) { return n; }",
               "  return fib(n - 1) + fib(n - 2);", "}", "main() {", "  r = fib(10);", "}"}),
        "Integer 55"},
    ProgramCase{"NestedCallsInReturn",
                lines({"var r;", "sq(x) {", "  return x * x;", "}", "inc(x) {", "  return x + 1;",
                       "}", "f(a) {", "  return sq(inc(a)) - inc(sq(a)) * 2;", "}", "main() {",
                       "  r = f(3);", "}"}),
                "Integer -4"},
    // A skipped body or else branch is exactly one statement or block; what follows it runs.
    ProgramCase{"UnbracedBodySkipped",
                lines({"var r;", "main() {", "  r = 0;", "  if (0) r = 1;", "  r = r + 10;", "}"}),
                "Integer 10"},
    ProgramCase{"UnbracedIfElseFalse",
                lines({"var r;", "main() {", "  if (0) r = 1; else r = 2;", "  r = r + 10;", "}"}),
                "Integer 12"},
    ProgramCase{"UnbracedIfElseTrue",
                lines({"var r;", "main() {", "  if (1) r = 1; else r = 2;", "  r = r + 10;", "}"}),
                "Integer 11"},
    ProgramCase{"UnbracedWhile",
                lines({"var r;", "main() {", "  var i;", "  i = 0;", "  while (i < 3) i = i + 1;",
                       "  r = i * 10;", "}"}),
                "Integer 30"},
    ProgramCase{"UnbracedFor",
                lines({"var r;", "main() {", "  var i;", "  r = 0;",
                       "  for (i = 0; i < 4; i = i + 1) r = r + i;", "  r = r * 10;", "}"}),
                "Integer 60"},
    ProgramCase{
        "ElseIfChainAfterBranchRan",
        lines({"var r;", "main() {", "  if (1) { r = 1; } else if (0) { r = 2; } else { r = 3; }",
               "  r = r + 10;", "}"}),
        "Integer 11"},
    ProgramCase{"ElseIfChainMiddleBranch",
                lines({"var r;", "main() {", "  if (0) { r = 1; }", "  else if (1) { r = 2; }",
                       "  else if (1) { r = 3; }", "  else { r = 4; }", "  r = r + 10;", "}"}),
                "Integer 12"},
    ProgramCase{
        "UnbracedElseIfChain",
        lines({"var r;", "main() {", "  if (1) r = 1; else if (add2(1, 1) > 1) r = 2; else r = 3;",
               "  r = r + 10;", "}"}),
        "Integer 11"},
    // The else belongs to the inner if and is skipped with it.
    ProgramCase{"NestedIfSkippedWhole",
                lines({"var r;", "main() {", "  r = 0;", "  if (0) if (1) r = 1; else r = 2;",
                       "  r = r + 5;", "}"}),
                "Integer 5"},
    ProgramCase{"SkippedLoopsAndReturn",
                lines({"var r;", "main() {", "  var i;", "  r = 0;",
                       "  if (0) do { r = 1; } while (r < 3); else r = 4;",
                       "  if (0) for (i = 0; (i < 3); i = i + 1) r = r + 100;",
                       "  if (0) while (-i < 0 && !(i == 2)) { r = 200; }", "  if (0) return 7;",
                       "  r = r + 10;", "}"}),
                "Integer 14"},
    // A chain that ends the function still yields the branch's value.
    ProgramCase{"ChainEndsFunction",
                lines({"var r;", "sign(x) {", "  if (x < 0) { return -1; }",
                       "  else if (x == 0) { return 0; }", "  else { return 1; }", "}", "main() {",
                       "  r = sign(-5) * 100 + sign(0) * 10 + sign(9);", "}"}),
                "Integer -99"},
    // Braces and quotes inside text and character literals are no braces for skipping.
    ProgramCase{"ClosingBraceInSkippedText",
                lines({"var r, t;", "main() {", "  r = 0;", "  if (0) { t = \"}\"; r = 1; }",
                       "  r = r + 2;", "}"}),
                "Integer 2"},
    ProgramCase{"OpeningBraceInText", lines({"var r;", "main() {", "  r = \"{ x\";", "}"}),
                "Text { x"},
    ProgramCase{"DoubleQuoteCharacter",
                lines({"var r;", "main() {", "  r = '\"';", "  if (0) { r = '\"'; }", "}"}),
                "Byte 34"},
    ProgramCase{"BraceCharactersInSkippedBlock",
                lines({"var r, t;", "main() {", "  r = 0;", "  if (0) { t = '}'; t = '{'; r = 1; }",
                       "  r = r + 2;", "}"}),
                "Integer 2"},
    ProgramCase{"ParenthesisCharacterInForHeader",
                lines({"var r;", "main() {", "  var i, c;", "  c = 'x'; r = 0;",
                       "  for (i = 0; i < 3; i = i + 1 + 0 * (c == ')')) { r = r + 1; }", "}"}),
                "Integer 3"},
    ProgramCase{"UnbracedDoBody",
                lines({"var r;", "main() {", "  r = 0;", "  do r = r + 1; while (r < 3);",
                       "  r = r * 10;", "}"}),
                "Integer 30"},
    ProgramCase{"CommentBetweenDoBodyAndWhile",
                lines({"var r;", "main() {", "  r = 0;", "  do", "    r = r + 1;", "  // again?",
                       "", "  while (r < 4);", "}"}),
                "Integer 4"},
    ProgramCase{"SkippedUnbracedDo",
                lines({"var r;", "main() {", "  r = 0;",
                       "  if (0) do r = 1; while (r < 3); else r = 4;", "  r = r + 10;", "}"}),
                "Integer 14"},
    // Blank lines and comments between else (or a header) and its "{" leave the block whole.
    ProgramCase{"BlankLineBetweenElseAndBraceAfterBranchRan",
                lines({"var r;", "main() {", "  if (1) { r = 1; }", "  else", "", "  {",
                       "    r = 2;", "  }", "  r = r + 10;", "}"}),
                "Integer 11"},
    ProgramCase{"CommentBetweenElseAndBrace",
                lines({"var r;", "main() {", "  r = 0;", "  if (0) { r = 1; }", "  else // other",
                       "  {", "    r = r + 2;", "    r = r * 3;", "  }", "  r = r + 10;", "}"}),
                "Integer 16"},
    ProgramCase{
        "BlankLinesBeforeLoopBodyAndFunctionBody",
        lines({"var r;", "main()", "", "", "{", "  var i;", "  r = 0; i = 0;", "  while (i < 3)",
               "  // count", "", "  {", "    i = i + 1; r = r + 2;", "  }", "}"}),
        "Integer 6"},
    ProgramCase{"ChainedAssignment",
                lines({"var r, s;", "main() {", "  r = s = 4;", "  r = r + s;", "}"}), "Integer 8"},
    ProgramCase{"BuiltinShadowsFunction",
                lines({"var r;", "shadowed() {", "  return 100;", "}", "main() {",
                       "  r = shadowed();", "}"}),
                "Integer 1"},
    ProgramCase{"LocalShadowsGlobal",
                lines({"var r, v;", "f() {", "  var v;", "  v = 3;", "  return v;", "}", "main() {",
                       "  v = 1;", "  r = f() + v;", "}"}),
                "Integer 4"},
    ProgramCase{"StatementsOutsideFunctionsNeverRun",
                lines({"var r;", "r = 5;", "main() {", "  r = r + 1;", "}"}), "Integer 1"},
    ProgramCase{"StrayTokensAreReadPast",
                lines({"var r;", "main() {", "  ;; 5; \"x\";", "  r = 3;", "}"}), "Integer 3"},
    ProgramCase{"HostGlobalWins", lines({"var null, r;", "main() {", "  r = null;", "}"}), "Null"}};

INSTANTIATE_TEST_SUITE_P(TCInterp, Programs, ::testing::ValuesIn(ProgramCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TCInterp, GlobalsKeepTheirValuesFromRunToRun) {
    Host host;
    host.interp.SetProgram(lines({"var n;", "main() {", "  n = n + 1;", "}"}));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(host.interp.Run(), 1);
    EXPECT_EQ(describe(host.global("n")), "Integer 3");
}

TEST(TCInterp, NewProgramForgetsTheOldGlobals) {
    Host host;
    ASSERT_EQ(host.run(lines({"var old;", "main() {", "  old = 1;", "}"})), 1);
    ASSERT_EQ(host.run(lines({"var r;", "main() {", "  r = old;", "}"})), 0);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind("not a variable in line 2", 0), 0u) << host.errors[0];
}

TEST(TCInterp, VarInLoopPushesNewLocalsEachPass) {
    Host host;
    std::string text =
        lines({"main() {", "  var i;", "  i = 0;", "  while (i < 300) { var t; i = i + 1; }", "}"});
    EXPECT_EQ(host.run(text), 0);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind("too many local variables", 0), 0u) << host.errors[0];
}

TEST(TCInterp, BuiltinArgumentsFollowTheProtocol) {
    Host host;
    ASSERT_EQ(host.run(lines({"main() {", "  note(1 + 1);", "  note(tick());",
                              "  note(add2(tick(), 10));", "}"})),
              1);
    ASSERT_EQ(host.notes.size(), 3u);
    EXPECT_EQ(describe(host.notes[0]), "Integer 2");
    EXPECT_EQ(describe(host.notes[1]), "Integer 1");
    EXPECT_EQ(describe(host.notes[2]), "Integer 12");
}

// The argument protocol finds a call's parentheses again where it last read them; a new text
// with other tokens at those places must be read afresh.
TEST(TCInterp, ArgumentParenthesesAreReadAfreshForANewText) {
    const std::string badOpen = lines({"main() {", "  note 1);", "}"});
    const std::string badClose = lines({"main() {", "  note(4;", "}"});
    Host host, fresh;
    ASSERT_EQ(host.run(lines({"main() {", "  note(1);", "  note(2);", "}"})), 1);
    EXPECT_EQ(host.run(badOpen), 0);
    ASSERT_EQ(host.run(lines({"main() {", "  note(3);", "}"})), 1);
    EXPECT_EQ(host.run(badClose), 0);
    EXPECT_EQ(fresh.run(badOpen), 0);
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].rfind("parentheses expected in line 1", 0), 0u) << host.errors[0];
    EXPECT_EQ(host.errors[1].rfind("parentheses expected", 0), 0u) << host.errors[1];
    Host again;
    EXPECT_EQ(again.run(badClose), 0);
    fresh.errors.push_back(again.errors.at(0));
    EXPECT_EQ(host.errors, fresh.errors);
    ASSERT_EQ(host.notes.size(), 3u);
    EXPECT_EQ(describe(host.notes[2]), "Integer 3");
}

// --- Errors ----------------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::string text;
    std::string message; // exact, or a prefix when it ends with '*'
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, AreReportedOnceWithLineAndExcerpt) {
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast);
        Host host;
        host.interp.FastExpressions = fast;
        EXPECT_EQ(host.run(GetParam().text), 0);
        ASSERT_EQ(host.errors.size(), 1u) << (host.errors.empty() ? "" : host.errors[0]);
        std::string expected = GetParam().message;
        if (!expected.empty() && expected.back() == '*') {
            expected.pop_back();
            EXPECT_EQ(host.errors[0].substr(0, expected.size()), expected) << host.errors[0];
        } else {
            EXPECT_EQ(host.errors[0], expected);
        }
        // The interpreter is ready for the next run.
        EXPECT_EQ(host.run(lines({"main() {", "}"})), 1);
    }
}

const std::vector<ErrorCase> ErrorCases = {
    ErrorCase{"NameBeforeDeclaration", lines({"main() {", "  x = 1;", "}"}),
              "not a variable in line 1 \n  x "},
    ErrorCase{"TwoRelations", lines({"var x;", "main() {", "  x = 1 < 2 < 3;", "}"}),
              "semicolon expected in line 2 \n  x = 1 < 2 <"},
    // The scan position stands on the line end, which belongs to the line it closes.
    ErrorCase{"UnclosedText", lines({"var x;", "main() {", "  x = \"abc;", "}"}),
              "syntax error in line 2 \n  x = \"abc;\r"},
    // A leading empty line is line 0 like any other.
    ErrorCase{"LeadingEmptyLine", "\r\n" + lines({"main() {", "  x = 1;", "}"}),
              "not a variable in line 2 \n  x "},
    ErrorCase{"UnclosedComment", lines({"main() {", "}", "/* never closed"}),
              "end of comment expected*"},
    ErrorCase{"TextEndsInsideFunction", lines({"main() {", "  if (1) {", "}"}),
              "unbalanced braces*"},
    ErrorCase{"UnixLineEnds", "var x;\nmain() {\n}\n", "syntax error in line 0 \n"},
    ErrorCase{"NoMain", lines({"f() {", "}"}), "no main() function present*"},
    ErrorCase{"UndefinedCallIsAVariableRead", lines({"main() {", "  g(1);", "}"}),
              "not a variable*"},
    ErrorCase{"MissingParenthesis", lines({"var x;", "main() {", "  x = (1 + 2;", "}"}),
              "parentheses expected*"},
    ErrorCase{"DoWithoutWhile", lines({"var x;", "main() {", "  do { x = 1; } x = 2;", "}"}),
              "while expected*"},
    ErrorCase{"CharacterConstantNotClosed", lines({"var x;", "main() {", "  x = 'ab';", "}"}),
              "closing quote expected*"},
    ErrorCase{"DivisionByZero", lines({"var x;", "main() {", "  x = 1 / 0;", "}"}),
              "syntax error in line 2 \n  x = 1 / 0;\r"},
    ErrorCase{"TextIsNoNumber", lines({"var x;", "main() {", "  x = \"a\" * 2;", "}"}),
              "syntax error*"},
    ErrorCase{"TooFewBuiltinArguments", lines({"main() {", "  add2(1);", "}"}), "comma expected*"},
    ErrorCase{"TooManyBuiltinArguments", lines({"main() {", "  note(1, 2);", "}"}),
              "parentheses expected*"},
    ErrorCase{"BuiltinWithoutParentheses", lines({"var x;", "main() {", "  x = tick;", "}"}),
              "parentheses expected*"},
    // A failure deep inside nested calls is reported once, where it happened.
    ErrorCase{
        "NestedFailureReportedOnce",
        lines({"f(a) {", "  return bad(a);", "}", "main() {", "  note(add2(1, f(\"zz\")));", "}"}),
        "syntax error in line 1*"},
    ErrorCase{"InternalErrorGoesThroughTheCallback", lines({"main() {", "  if (null) { }", "}"}),
              "Internal error while interpreting line 1"},
    ErrorCase{"ConditionInsideACallIsError0",
              lines({"f() {", "  while (\"maybe\") { }", "}", "main() {", "  f();", "}"}),
              "syntax error in line 1*"},
    // A condition that is no truth value is taken once the header is read to its ")".
    ErrorCase{"ConditionOfASplitHeader",
              lines({"var i;", "main() {", "  for (i = 0; \"x\";", "       i = i + 1) { }", "}"}),
              "Internal error while interpreting line 3"},
    ErrorCase{"ConditionOfASplitHeaderInACall",
              lines({"var r, i;", "f() {", "  for (i = 0; \"x\";", "       i = i + 1) { }",
                     "  return 1;", "}", "main() {", "  r = 1 + f();", "}"}),
              "syntax error in line 3 \n       i = i + 1) "},
    ErrorCase{"TooManyNestedCalls",
              lines({"f(n) {", "  return f(n + 1);", "}", "main() {", "  f(1);", "}"}),
              "too many nested function calls*"},
    ErrorCase{"LongToken",
              lines({"main() {", ("  x" + std::string(100, 'y') + " = 1;").c_str(), "}"}),
              "syntax error in line 1*"},
    ErrorCase{"LongVariableName",
              lines({"main() {", ("  var " + std::string(33, 'v') + ";").c_str(), "}"}),
              "not a variable*"},
    ErrorCase{"HeaderWithoutParenthesis", "main() {\r\n}\r\nf(a, b", "parentheses expected*"},
    ErrorCase{"QuoteAtTheVeryEnd", "main() {\r\n}\r\n\"", "syntax error*"},
    ErrorCase{"CharacterQuoteAtTheVeryEnd", "var x;\r\nmain() x = '", "closing quote expected*"},
    ErrorCase{"TooManyArguments",
              lines({"f() {", "}", "main() {",
                     "  f(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
                     "26,27,28,29,30,31,32);",
                     "}"}),
              "parentheses expected*"}};

INSTANTIATE_TEST_SUITE_P(TCInterp, Errors, ::testing::ValuesIn(ErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// The compiled form must run exactly as the statement reading reads:
// same results, same messages at the same scan positions, the same statements counted, pass
// after pass (later passes run what the first one lowered).
TEST(TCInterp, CompiledFormAgreesWithStatementReading) {
    std::vector<std::string> texts;
    for (const ProgramCase& c : ProgramCases)
        texts.push_back(c.text);
    for (const ErrorCase& c : ErrorCases)
        texts.push_back(c.text);
    texts.push_back(lines({"var a, b;", "main() {", "  a = 1;", "  b = a + 2 * (a = a + 1) - -a;",
                           "  note(b); note(a);", "  b = a < 2 < 3;", "}"}));
    texts.push_back(lines({"var a;", "main() {", "  a = 1;", "  a = a + zz;", "}"}));
    texts.push_back(lines({"var a;", "main() {", "  a = \"x\" - 1;", "}"}));
    texts.push_back(lines({"var a;", "main() {", "  a = !\"maybe\";", "}"}));
    // Calls inside expressions, with their errors.
    texts.push_back(lines({"var a;", "main() {", "  a = 1 + add2(2, 3) * add2(a, 1);", "  note(a);",
                           "  a = 2 * bad(\"x\");", "}"}));
    texts.push_back(lines({"var a;", "main() {", "  a = add2(1);", "}"}));
    texts.push_back(lines({"var a;", "main() {", "  a = note(1, 2) + 1;", "}"}));
    texts.push_back(
        lines({"var a;", "f(x) {", "  return x / 0;", "}", "main() {", "  a = 1 + f(2);", "}"}));
    texts.push_back(lines({"var a;", "f(x) {", "  if (null) { x = 1; }", "  return x;", "}",
                           "main() {", "  a = 3 * f(2);", "}"}));
    // Locals whose frames take different shapes: declared on some paths only, in loops, in
    // recursion, and read where they are not declared.
    texts.push_back(
        lines({"var r;", "f(n) {", "  if (n > 1) { var a; a = n * 10; }", "  var b;", "  b = n;",
               "  if (n > 1) { r = r + a + f(n - 1); }", "  note(b);", "  return b;", "}",
               "main() {", "  r = 0;", "  r = r + f(4) + f(1);", "  note(r);", "}"}));
    texts.push_back(lines({"var r;", "main() {", "  var i;", "  r = 0;",
                           "  for (i = 0; i < 5; i = i + 1) { var x; x = i * i; r = r + x; }",
                           "  note(r);", "  if (r > 100) { var late; }", "  late = 1;", "}"}));
    // A variable joined with a call's value, the variable read where the join is made only
    // when nothing in the call can change it; conditions comparing a call's value.
    texts.push_back(lines({"var g, s;",
                           "bump() {",
                           "  g = 10;",
                           "  return 1;",
                           "}",
                           "main() {",
                           "  var l;",
                           "  g = 1; l = 2; s = \"a\";",
                           "  g = g + bump();",
                           "  note(g);",
                           "  l = l + add2(l = 5, 1);",
                           "  note(l);",
                           "  g = g * add2(g = 3, l);",
                           "  note(g);",
                           "  l = 7 - tick() * 2;",
                           "  note(l);",
                           "  s = s + add2(1, 2);",
                           "  note(s);",
                           "  g = l - add2(s, 1);",
                           "  note(g);",
                           "  if (tick() > 2) { note(1); }",
                           "  if (3 < tick()) { note(2); } else { note(3); }",
                           "  while (tick() < 9) { note(4); }",
                           "  if (l > add2(l, 1)) { note(5); }",
                           "  if (add2(1, 1)) { note(6); }",
                           "  if (note(1) > \"a\") { note(7); }",
                           "}"}));
    texts.push_back(lines({"var l;", "main() {", "  l = 1;", "  l = l - (l = \"x\");", "}"}));
    // A built-in's value stored straight into a variable, which keeps its value when the
    // built-in fails; joins of two operands and of a call's value with an operand.
    texts.push_back(
        lines({"var g;", "main() {", "  var l, m;", "  note(g);", "  l = 3;", "  g = tick();",
               "  l = add2(l, g);", "  m = l * g;", "  note(m);", "  m = tick() + 1;",
               "  g = 2 - tick();", "  note(m); note(g);", "  if (l * g) { note(l); }",
               "  if (tick() - 6) { note(1); }", "  g = 1;", "  g = bad(\"x\");", "}"}));
    // Arguments of two operands joined, worked out without their code where the join is a
    // plain one: numbers, a text, Null, a failure.
    texts.push_back(
        lines({"var g, t;", "main() {", "  var i;", "  t = \"ab\";",
               "  for (i = 0; i < 3; i = i + 1) { note(i * 2); note(g - i); }",
               "  note(t + i); note(null + i); note(i / 0.5); note(add2(i - 1, t + 1));",
               "  note(i / 0);", "}"}));
    texts.push_back(lines({"var t;", "main() {", "  t = \"ab\";", "  note(t - 1);", "}"}));
    // Built-ins reading fewer or more arguments than the call has.
    texts.push_back(
        lines({"var l;", "main() {", "  var i;", "  l = pick(2, 5, l = 7) + pick(1, l);",
               "  note(l);", "  for (i = 0; i < 3; i = i + 1) { note(pick(i, 1, 2)); }", "}"}));
    texts.push_back(lines({"var l;", "main() {", "  l = pick(1, 5);", "  l = pick(2, 5);", "}"}));
    texts.push_back(lines({"var l;", "main() {", "  l = pick(0, 5);", "}"}));
    texts.push_back(lines({"var l;", "main() {", "  l = pick(1 5);", "}"}));
    texts.push_back(lines({"var l;", "main() {", "  l = pick(0 5);", "}"}));
    texts.push_back(lines({"var l;", "main() {", "  l = null;", "  l = \"x\" / tick();", "}"}));
    // The fast operators against the table's rules.
    texts.push_back(
        lines({"var a, b, c;", "main() {", "  a = 7; b = 2.5; c = null;",
               "  note(a / 2); note(a / b); note(a * 2147483647); note(-a - 2147483647);",
               "  note(a == null); note(c == null); note(c != null); note(a != b);",
               "  note(a && b); note(0 || 0.0); note(a && \"x\" == \"x\"); note(a <= 7.0);",
               "  note(b >= 3); note(a % 3); note(\"4\" * 2); note(a / 0);", "}"}));
    // For loops: ifs with and without braces and else, blank lines and comments, stray ";",
    // calls, errors in the body, a variable declared only later, recursion through the loop,
    // nested loops, and `var` and `return` in the body.
    texts.push_back(lines({"var r, i;", "main() {", "  r = 0;", "  for (i = 0; i < 7; i = i + 1) {",
                           "    r = r + i * 2;", "", "    /* a comment */",
                           "    if (i > 3) { note(i); } else r = r - 1;",
                           "    if (i == 2) r = r + 100;", "    ;", "    if (r < 0) {", "    }",
                           "    else { note(r); }", "  }", "  note(r);", "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  r = 0;",
                           "  for (i = 0; i < 5; i = i + 1) r = r + add2(i, r);", "  note(r);",
                           "  for (i = 10; i > 0; i = i - 3) { if (i < 5) { r = r / (i - 1); } }",
                           "  note(r);", "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  r = 1;", "  for (i = 0; i < 4; i = i + 1) {",
                           "    if (r > 2) note(r);", "", "    else r = r + 1;", "    r = r + zz;",
                           "  }", "}"}));
    texts.push_back(
        lines({"var r;", "f(n) {", "  var i, s;", "  s = 0;", "  for (i = 0; i < n; i = i + 1) {",
               "    s = s + i;", "    if (n > 2) { s = s + f(n - 1); }", "  }", "  return s;", "}",
               "main() {", "  r = f(4);", "  note(r);", "  r = f(1);", "  note(r);", "}"}));
    texts.push_back(
        lines({"var r, i, j;", "main() {", "  r = 0;", "  for (i = 0; i < 3; i = i + 1) {",
               "    for (j = 0; j < i; j = j + 1) { r = r + j; }", "    note(r);", "  }",
               "  for (i = 0; i < 3; i = i + 1) { var t; t = i; r = r + t; }",
               "  for (i = 0; i < 3; i = i + 1) { note(i); return; }", "  note(r);", "}"}));
    texts.push_back(lines({"var r;", "main() {", "  r = 0;", "  for (i = 0; i < 3; i = i + 1) {",
                           "    r = r + 1;", "  }", "  var i;", "}"}));
    texts.push_back(
        lines({"var r, i;", "main() {", "  r = \"a\";",
               "  for (i = 0; i < 3; i = i + 0.5) { r = r + i; if (r) { } }", "  note(r);", "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  r = 0;",
                           "  for (i = 0; i < 4; i = i + 1) { r = r + tick(); if (r > 5) ",
                           "    { note(r); } else if (r > 2) { note(0); } }", "  note(i);",
                           "  for (i = null; i == null; i = 1) { note(i); }", "}"}));
    // Blank lines and comments after every kind of branch: a false `if` without `else` takes
    // the first of them while it looks for the `else`.
    texts.push_back(lines({"var r, i;",
                           "main() {",
                           "  r = 0;",
                           "  for (i = 0; i < 6; i = i + 1) {",
                           "    if (i > 2) { r = r + 1; }",
                           "",
                           "    note(r);",
                           "    if (i == 1) r = r + 10;",
                           "    /* a comment */",
                           "    note(r);",
                           "    if (i < 3) { r = r + 2; } else { r = r - 1; }",
                           "",
                           "",
                           "    note(r);",
                           "    if (i < 2) r = r + 2; else r = r - 1;",
                           "    /* one */ /* two */",
                           "    note(r);",
                           "    if (i > 3) { if (i > 4) { note(0); }",
                           "",
                           "    }",
                           "",
                           "    if (i == 0) { note(1); } /* after */",
                           "    note(i);",
                           "    if (i > 3) { }",
                           "",
                           "  }",
                           "  note(r);",
                           "}"}));
    texts.push_back(lines(
        {"var r, i;", "main() {", "  r = 0;",
         "  for (i = 0; i < 5; i = i + 1) { if (i > 2) r = r + i;", "", "  }", "  note(r);",
         "  for (i = 0; i < 4; i = i + 1) { r = r + 1; if (r > 9) { }", "}", "  note(r);", "}"}));
    // While loops inside a braced block: ifs with and
    // without else, blank lines, comments, stray ";", calls, errors in the body and in the
    // condition, a lone statement as body, a while under an unbraced if (one pass per reading
    // there), a variable declared only later, recursion, and loops the reading keeps (`var`,
    // `return`, a nested loop in the body).
    texts.push_back(lines({"var r, i;",
                           "main() {",
                           "  r = 0;",
                           "  i = 0;",
                           "  while (i < 7) {",
                           "    r = r + i * 2;",
                           "",
                           "    /* a comment */",
                           "    if (i > 3) { note(i); } else r = r - 1;",
                           "    if (i == 2) r = r + 100;",
                           "    ;",
                           "    i = i + 1;",
                           "    if (r < 0) {",
                           "    }",
                           "    else { note(r); }",
                           "  }",
                           "  note(r);",
                           "  while (i > 0) i = i - 2;",
                           "  note(i);",
                           "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  r = 0;", "  i = 0;",
                           "  if (r == 0) while (i < 3) { i = i + 1; note(i); }", "  note(i);",
                           "  while (i < 6) { i = i + 1; r = r + add2(i, r); }", "  note(r);",
                           "  while (i < 9) { i = i + 1; r = r + zz; }", "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  i = 0;", "  while (i) { }",
                           "  while (i < 3) { i = i + 1; var t; t = i; }",
                           "  while (i < 5) { i = i + 1; if (i == 4) { return; } note(i); }",
                           "  while (i < 8) { while (r < i) { r = r + 1; } i = i + 1; }",
                           "  note(r);", "  while (null) { }", "}"}));
    texts.push_back(
        lines({"var r;", "f(n) {", "  var i, s;", "  s = 0;", "  i = 0;", "  while (i < n) {",
               "    s = s + i;", "    i = i + 1;", "    if (n > 2) { s = s + f(n - 1); }", "  }",
               "  return s;", "}", "main() {", "  r = f(4);", "  note(r);", "  i = 0;",
               "  while (i < 2) { i = i + 1; }", "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  i = 0;", "  r = \"a\";", "  while (i < 3)",
                           "", "  {", "    r = r + \"b\";", "    i = i + 0.5;", "    if (r) { }",
                           "  }", "  note(r);", "  while (\"x\") { i = 1; }", "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  i = 0;", "  r = 0;",
                           "  do { i = i + 1; r = r + i; } while (i < 4);", "  note(r);",
                           "  do i = i - 1; while (i > 0);", "  note(i);",
                           "  do { if (i > 2) { note(i); } i = i + 1; }", "", "  while (i < 4);",
                           "  do { i = i + 1; } while (i < zz);", "}"}));
    // A variable joined with a call: the variable is read before the call changes it, and a
    // failing join leaves the target as it was.
    texts.push_back(
        lines({"var r, s;", "inc() {", "  r = r + 10;", "  return 1;", "}", "main() {", "  r = 1;",
               "  r = r + inc();", "  note(r);", "  s = r - inc() * 2;", "  note(s);",
               "  s = \"a\";", "  note(r = r * tick());", "  s = s * tick();", "  note(s);", "}"}));
    texts.push_back(lines({"var r;", "main() {", "  r = 2;", "  r = r + bad(\"x\");", "}"}));
    // Function bodies and blocks run whole from their plan: var lists in the middle of it
    // (a name read before and after its var, a list naming one twice, a parameter hidden),
    // a return ending the block (an error in its expression, a return in an if block leaving
    // only that block), locals running out in a recursion, and conditions comparing two
    // variables of every kind.
    texts.push_back(lines({"var r, x;",
                           "f(a, b) {",
                           "  x = a;",
                           "  var a, t;",
                           "  a = b + x;",
                           "  t = a > b;",
                           "  if (a > b) { r = r + 1; } else { r = r - 1; }",
                           "  var t, t;",
                           "  note(t);",
                           "  t = a;",
                           "  return t;",
                           "}",
                           "main() {",
                           "  r = 0;",
                           "  note(f(1, 2));",
                           "  note(f(\"a\", 2));",
                           "  note(x);",
                           "  var x, x;",
                           "  x = 3;",
                           "  note(x);",
                           "  note(r + f(x, -5));",
                           "}"}));
    texts.push_back(
        lines({"var r;", "g(n) {", "  var k;", "  k = n * 2;", "  return k + zz;", "}", "main() {",
               "  r = 0;", "  if (r == 0) { var q; q = 5; r = q; return q; note(1); }",
               "  note(r);", "}", "other() {", "  return g(1);", "}"}));
    texts.push_back(lines({"var r;", "g(n) {", "  var k;", "  k = n * 2;", "  return k + zz;", "}",
                           "main() {", "  r = 1;", "  note(r);", "  r = g(r);", "}"}));
    texts.push_back(
        lines({"var r;", "deep(n) {", "  var a, b, c, d, e, f, g, h, i;", "  a = n;",
               "  if (n > 0) { r = deep(n - 1); }", "  return a;", "}", "main() {", "  r = 0;",
               "  note(deep(5));", "  note(r);", "  note(deep(30));", "}"}));
    texts.push_back(lines({"var r;",
                           "cmp(a, b) {",
                           "  var c;",
                           "  c = 0;",
                           "  if (a < b) { c = c + 1; }",
                           "  if (a <= b) { c = c + 10; }",
                           "  if (a > b) { c = c + 100; }",
                           "  if (a >= b) { c = c + 1000; }",
                           "  if (a == b) { c = c + 10000; }",
                           "  if (a != b) { c = c + 100000; }",
                           "  return c;",
                           "}",
                           "main() {",
                           "  note(cmp(1, 2));",
                           "  note(cmp(2, 1.5));",
                           "  note(cmp(3, 3.0));",
                           "  note(cmp(\"a\", \"b\"));",
                           "  note(cmp(\"2\", 10));",
                           "  note(cmp(null, null));",
                           "  note(cmp(null, 1));",
                           "  note(cmp(1 == 1, 2));",
                           "  note(cmp(1));",
                           "}"}));
    texts.push_back(
        lines({"var r;", "h(a, b) {", "  return a - b;", "}", "main() {", "  r = h(2, 1);",
               "  note(r);", "  note(h(r, 0.5) + h(-1, r));", "  note(h(1, qq));", "}"}));
    texts.push_back(lines({"var r, s;", "main() {", "  s = \"t\";", "  r = s;", "  s = s;",
                           "  r = s + r;", "  note(r);", "  if (r != s) { s = r; } else { r = s; }",
                           "  note(s);", "  r = zz;", "}"}));
    // Arithmetic of variables and constants computed in a plan: Integer overflow into Real,
    // negating the lowest Integer, one relation as the value, and the operands the fast rules
    // leave to the operation table (texts, Null, a division by zero, which fails at its line).
    // The body runs straight from the call: missing and extra arguments, blank lines and a
    // comment before its "{", a return of an expression.
    texts.push_back(lines({"var r;",
                           "f(a, b, k)",
                           "/* the body */",
                           "",
                           "{",
                           "  var d, t;",
                           "  d = a - b * k;",
                           "  t = d > 0;",
                           "  note(d);",
                           "  d = -a * 2147483647 - b;",
                           "  note(d);",
                           "  d = (a + b) / (k - 1) + a % 3;",
                           "  note(t);",
                           "  note(d);",
                           "  r = a * (b - (k + 1) * (a - 2)) <= r;",
                           "  return a * b - k / 2;",
                           "}",
                           "main() {",
                           "  r = 0;",
                           "  note(f(1, 2, 3));",
                           "  note(f(2.5, -1, 0.5));",
                           "  note(f(-2147483647 - 1, 1, 2));",
                           "  note(f(\"3\", 1, 2));",
                           "  note(f(null, 1, 2));",
                           "  note(f(1, 2));",
                           "  note(f(1, 2, 3, 4));",
                           "  note(r);",
                           "  note(f(1, 2, 1));",
                           "}"}));
    // Integers compared and joined at the edges of their range, as values, in conditions and
    // as arguments: a sum or difference past them becomes Real, and an Integer compares with a
    // Real that is near it as a number.
    texts.push_back(
        lines({"var r, a, b;", "g(n) {", "  if (n < 0) { return n - 1; }", "  return n + 1;", "}",
               "main() {", "  var i, m;", "  a = 2147483647; b = -2147483647 - 1; m = 2147483646;",
               "  note(a > b); note(a < b); note(a >= a); note(b <= b);",
               "  note(a == m + 1); note(a != m); note(a + 1 > a); note(b - 1 < b);",
               "  if (a > m) { note(1); }", "  if (b >= a) { note(2); } else { note(3); }",
               "  if (a == 2147483647.0) { note(4); }", "  if (m < 2147483646.5) { note(5); }",
               "  if (m != m) { note(6); }",
               "  note(g(a)); note(g(b)); note(g(a - b)); note(g(b * -1)); note(g(m));",
               "  for (i = 2147483645; i < 2147483649; i = i + 1) { note(i); }",
               "  for (i = -2147483647; i >= b - 1; i = i - 1) { note(i); }", "}"}));
    // Bodies entered straight from their call: recursion up to the call limit and past it,
    // a built-in failing inside, and a call of a name that is no function.
    texts.push_back(lines({"var r;", "down(n) {", "  var m;", "  m = n - 1;",
                           "  if (m > 0) { r = down(m); }", "  return m * 2;", "}", "main() {",
                           "  r = down(40);", "  note(r);", "  r = down(150);", "}"}));
    texts.push_back(
        lines({"var r;", "g(x) {", "  var y;", "  y = x * 2 + 1;", "  r = bad(\"x\" + y);",
               "  return y;", "}", "h(x) {", "  var y;", "  y = x / 2;", "  return nosuch(y);", "}",
               "main() {", "  note(h(4));", "  note(g(1));", "}"}));
    // Conditions of arithmetic worked out in plans: a relation of it, a number taken as a
    // truth, Null operands, and the operands left to the operation table (a text, a division
    // by zero in a loop condition), which fail at their line.
    texts.push_back(lines({"var r;",
                           "main() {",
                           "  var i, a, b, n;",
                           "  r = 0;",
                           "  a = 3;",
                           "  b = 0.5;",
                           "  n = null;",
                           "  for (i = 0; i < 6; i = i + 1) {",
                           "    if (i * 2 - a > b) { r = r + 1; } else { r = r - 1; }",
                           "    if (a - i) { r = r + 10; }",
                           "    if (n - 1 < i) { note(i); }",
                           "    if (n * 2 == null) { r = r + 100; }",
                           "  }",
                           "  while (a * 2 >= i - 2) { a = a - 1; }",
                           "  note(r);",
                           "  note(a);",
                           "  b = \"x\";",
                           "  for (i = 0; i < 3; i = i + 1) {",
                           "    if (i - b > 1) { note(0); }",
                           "  }",
                           "}"}));
    texts.push_back(lines({"var r;", "main() {", "  var i;", "  r = 0;",
                           "  for (i = 0; i / r < 3; i = i + 1) { r = r + 1; }", "}"}));
    // Calls made from plans with their arguments in order: a variable read before and after
    // an earlier argument's call changes it, built-ins and calls nested in the arguments, "()"
    // and arguments too few or too many, and an unknown variable among them.
    texts.push_back(lines({"var r, g;",
                           "bump() {",
                           "  g = g + 1;",
                           "  return g;",
                           "}",
                           "two(a, b) {",
                           "  var c;",
                           "  c = a * 10 + b;",
                           "  return c;",
                           "}",
                           "none() {",
                           "  return 5;",
                           "}",
                           "main() {",
                           "  var i, x;",
                           "  g = 0;",
                           "  r = 0;",
                           "  for (i = 0; i < 3; i = i + 1) {",
                           "    x = two(g, bump());",
                           "    r = r + two(bump(), g);",
                           "    x = two(add2(i, 1), two(i, g));",
                           "    r = r + none();",
                           "    r = r + none(i);",
                           "    x = two(x);",
                           "    note(x);",
                           "  }",
                           "  note(r);",
                           "  x = two(i, zz);",
                           "}"}));
    // Calls that enter their body's plan straight from a loop: recursion through it (the plan
    // run inside its own run) up to the call limit, a text argument, a body naming a variable
    // that is missing (read statement by statement, failing once it gets there), and one
    // function called with and without its last parameter.
    texts.push_back(
        lines({"var r;", "deep(n) {", "  var d;", "  d = n;",
               "  if (n > 0) { d = d + deep(n - 1); }", "  return d;", "}", "main() {", "  var i;",
               "  r = 0;", "  for (i = 0; i < 3; i = i + 1) { r = r + deep(i * 3); }", "  note(r);",
               "  for (i = 90; i < 200; i = i + 50) { r = r + deep(i); note(r); }", "}"}));
    texts.push_back(lines(
        {"tag(t, n) {", "  var s;", "  s = t + n;", "  if (n > 1) { s = s + nope; }", "  return s;",
         "}", "main() {", "  var i, t;", "  t = \"x\";", "  for (i = 0; i < 3; i = i + 1) {",
         "    t = t + tag(t);", "    t = t + tag(\"a\", i);", "    note(t);", "  }", "}"}));
    // Arithmetic on Reals in plans: every operator and relation, negation, an operand that turns
    // Integer halfway through an expression, and a division by zero, which fails at its line.
    texts.push_back(
        lines({"var r;", "main() {", "  var i, x, y;", "  r = 0.5;", "  x = 1.5;",
               "  for (i = 0; i < 4; i = i + 1) {", "    y = x * 2.5 - r / 0.5 + -x;",
               "    if (-y + x > 0.25) { r = r + 0.75; }", "    if (x / r >= 1.5) { note(y); }",
               "    if (y * 0.5 <= r - 0.25) { note(r); }",
               "    if (y - 0.5 < x * 0.5) { note(x); }", "    if (x * 1.0 == 1.5) { note(1); }",
               "    if (r * 1.0 != 0.5) { note(2); }", "    y = r * 2.0 + x - 0.5;", "    note(y);",
               "    if (i == 1) { x = 3; }", "  }", "  r = r / (x - 3.0);", "}"}));
    // The benchmark's strategy shapes.
    texts.push_back(
        lines({"var position, passes;", "main() {", "  var i, sum, fast, slow;", "  sum = 0;",
               "  i = 0;", "  while (i < 20) {", "    sum = sum + add2(i, 0.5);", "    i = i + 1;",
               "  }", "  slow = sum / 20;", "  sum = 0;", "  for (i = 0; i < 5; i = i + 1) {",
               "    sum = sum + add2(i, 0.25);", "  }", "  fast = sum / 5;",
               "  if (fast > slow) { position = position + 1; } else { position = "
               "position - 1; }",
               "  passes = passes + 1;", "  note(position);", "}"}));
    texts.push_back(lines({"var total, passes;",
                           "spread(a, b, k) {",
                           "  var d;",
                           "  d = a - b * k;",
                           "  return d;",
                           "}",
                           "score(x, lo, hi) {",
                           "  var s;",
                           "  s = 0;",
                           "  if (x > hi) { s = 1; }",
                           "  if (x < lo) { s = -1; }",
                           "  return s;",
                           "}",
                           "main() {",
                           "  var i, v, w;",
                           "  total = 0;",
                           "  for (i = 0; i < 10; i = i + 1) {",
                           "    v = tick();",
                           "    w = add2(i, 1);",
                           "    total = total + score(spread(v, w, 0.98), -0.05, 0.05);",
                           "  }",
                           "  note(total);",
                           "  note(spread(1, 2));",
                           "  note(score(1, 2, 3, 4));",
                           "}"}));
    texts.push_back(lines({"var line;", "main() {", "  var i, s;", "  s = \"bars\";",
                           "  for (i = 0; i < 10; i = i + 1) {",
                           "    if (tick() > 4) { s = s + \";up\"; } else { s = s + \";down\"; }",
                           "  }", "  line = s + \".\";", "  note(line);", "}"}));
    texts.push_back(lines({"var position;",
                           "main() {",
                           "  var i, v, top, bottom, last;",
                           "  position = 0;",
                           "  top = tick();",
                           "  bottom = top;",
                           "  for (i = 1; i < 30; i = i + 1) {",
                           "    v = tick() % 7;",
                           "    if (v > top) {",
                           "      top = v;",
                           "    } else {",
                           "      if (v < bottom) { bottom = v; }",
                           "    }",
                           "  }",
                           "  last = tick() % 5;",
                           "  if (last > top) {",
                           "    position = 1;",
                           "  } else {",
                           "    if (last < bottom) { position = -1; } else { if (position > -1) "
                           "{ position = 2; } }",
                           "  }",
                           "  note(position);",
                           "}"}));
    texts.push_back(lines({"var position;",
                           "main() {",
                           "  var a, b, c;",
                           "  position = 0;",
                           "  a = tick() % 3;",
                           "  b = tick() % 2;",
                           "  c = tick() % 4;",
                           "  if (a > b) {",
                           "    if (b > c) {",
                           "      position = position + 1;",
                           "    } else {",
                           "      if (a > c) { position = position + 2; } else { position = "
                           "position - 1; }",
                           "    }",
                           "  } else {",
                           "    if (a > c) {",
                           "      position = position - 2;",
                           "    } else {",
                           "      if (b > c) { position = position + 3; } else { position = "
                           "position - 3; }",
                           "    }",
                           "  }",
                           "  note(position);",
                           "}"}));
    // The interpreter benchmark's newer shapes: an else-if chain, a do-while window, recursion
    // returning from inside a block, and calls nested in an expression.
    texts.push_back(
        lines({"var a1, a2, a3, other;", "main() {", "  var i, x;",
               "  for (i = 0; i < 6; i = i + 1) {", "    x = tick() % 4;",
               "    if (x > 2) { a1 = a1 + 1; }", "    else if (x > 1) { a2 = a2 + 1; }",
               "    else if (x > 0) a3 = a3 + 1;", "    else { other = other + 1; }", "  }",
               "  note(a1); note(a2); note(a3); note(other);", "}"}));
    texts.push_back(lines({"var z;", "main() {", "  var i, v, sum, sq;", "  sum = 0;", "  sq = 0;",
                           "  i = 0;", "  do {", "    v = tick() * 0.5;", "    sum = sum + v;",
                           "    sq = sq + v * v;", "    i = i + 1;", "  } while (i < 5);",
                           "  z = (v - sum / 5) / (sq / 5 + 0.25);", "  note(z);", "}"}));
    texts.push_back(
        lines({"var total;", "fib(n) {", "  if (n < 2) { return n; }",
               "  return fib(n - 1) + fib(n - 2);", "}", "clamp(x, lo, hi) {",
               "  if (x < lo) { return lo; }", "  if (x > hi) { return hi; }", "  return x;", "}",
               "main() {", "  var i;", "  total = fib(7);", "  for (i = 0; i < 4; i = i + 1) {",
               "    total = total + clamp(add2(fib(i), -1) * 3, 0, 4) * 2;", "  }",
               "  note(total);", "}"}));
    // Calls into calls: texts handed back through frames, calls inside a built-in's arguments
    // and a built-in inside a callee, and a value error two calls down.
    texts.push_back(lines({"var r;",
                           "h(s) {",
                           "  return s + \"!\";",
                           "}",
                           "g(x) {",
                           "  if (x) { return x * 2; }",
                           "  return 0;",
                           "}",
                           "f(x, y) {",
                           "  return g(x) + g(y);",
                           "}",
                           "k(n) {",
                           "  return add2(g(n), n);",
                           "}",
                           "main() {",
                           "  note(h(h(\"a\")));",
                           "  note(add2(f(1, 0), g(3)));",
                           "  note(k(k(2)));",
                           "  note(f(2, \"false\"));",
                           "  r = f(1, \"maybe\");",
                           "  note(r);",
                           "}"}));
    // Arguments and returns worked out from operands: a join that fails in an argument and
    // in a return, the locals running out while arguments are pushed, and a stop request
    // met before an argument that would fail.
    texts.push_back(lines({"var r;", "f(n, a, b) {", "  if (n > 0) { return f(n - 1, a + 1, b); }",
                           "  return a * b;", "}", "g(s) {", "  return s - 1;", "}", "main() {",
                           "  note(f(3, 1, 2));", "  note(g(5));", "  r = f(2, 1, \"x\");", "}"}));
    texts.push_back(lines({"var r;", "g(s) {", "  return s;", "}", "main() {",
                           "  note(g(2) + g(\"1\" - 1));", "  r = g(\"x\" - 1);", "}"}));
    texts.push_back(lines({"var r;", "f(n, a, b) {", "  if (n > 0) { return f(n - 1, a + 1, b); }",
                           "  return a;", "}", "main() {", "  r = f(90, 0, 1);", "}"}));
    texts.push_back(lines(
        {"var r;", "f(x) {", "  return x;", "}", "main() {", "  r = halt() + f(\"x\" - 1);", "}"}));
    auto outcome = [](Host& host, const std::string& text, std::uint64_t limit) {
        host.interp.StepLimit = limit;
        std::string seen = std::to_string(host.run(text));
        if (host.interp.Stopped())
            seen += "|stopped";
        for (; host.halts > 0; --host.halts)
            host.interp.EndStopRequest();
        for (const std::string& error : host.errors)
            seen += "|" + error;
        for (const Variant& note : host.notes)
            seen += "|" + describe(note);
        host.errors.clear();
        host.notes.clear();
        return seen;
    };
    auto agree = [&](const std::string& text, std::uint64_t limit) {
        Host fast, slow;
        slow.interp.FastExpressions = false;
        std::string slowSeen;
        // Later passes run what the first one lowered.
        for (int pass = 0; pass < 3; ++pass) {
            slowSeen = outcome(slow, text, limit);
            EXPECT_EQ(outcome(fast, text, limit), slowSeen) << limit << "\n" << text;
        }
        return slowSeen;
    };
    // Loops counting a variable: past the largest Integer, counting down, the variable
    // changed or made a text in the body, and a count that starts as Null.
    texts.push_back(lines(
        {"var r, i;", "main() {", "  r = 0;",
         "  for (i = 2147483645; i < 2147483650; i = i + 2) { note(i); }",
         "  for (i = -2147483647; i > -2147483650; i = i - 1) { r = i; }", "  note(r);",
         "  note(i);", "  for (i = 0; i < 9; i = i + 1) { if (i == 2) { i = 6.5; } note(i); }",
         "  for (i = 0; i < 9; i = i + 1) { if (i == 2) { i = \"4\"; } note(i); }",
         "  for (i = null; i < 3; i = i + 1) { note(i); i = 5; }", "}"}));
    // Conditions of two relations joined by && or ||, in loops and in main's own blocks:
    // numbers against numbers and variables, and operands that are no number (a text, Null,
    // a truth value), one of them an error.
    texts.push_back(lines({"var r, s, t, u;",
                           "main() {",
                           "  var i, k;",
                           "  r = 0;",
                           "  s = 1.5;",
                           "  for (i = 0; i < 6; i = i + 1) {",
                           "    k = i * 0.5;",
                           "    if (k > 1 && i < s * 3) { r = r + 1; } else { r = r - 10; }",
                           "    if (i == 0 || k >= s) { note(i); }",
                           "    if (k != i && i < 3) r = r + 100;",
                           "    if (i > 3 || k < 0.5) { r = r + 1000; }",
                           "  }",
                           "  note(r);",
                           "  k = 0;",
                           "  for (i = 0; i < 10 && k < 3; i = i + 1) { k = k + 1; }",
                           "  note(i);",
                           "  t = \"3\";",
                           "  u = null;",
                           "  if (s < 2 && t > 1) { note(1); }",
                           "  if (u < s || s > 9) { note(2); }",
                           "  if (s > 1 && (s < 2) == 1) { note(3); }",
                           "  t = \"a\";",
                           "  if (r > 0 && t > 1) { note(5); }",
                           "}"}));
    texts.push_back(lines({"var s, u;", "main() {", "  s = 2;", "  u = null;",
                           "  if (s > 1 || u) { note(4); }", "}"}));
    // main entered at its body: blank lines and comments before its "{", main called again
    // from inside itself, an unbraced body, a header naming a parameter.
    texts.push_back(lines({"var r;", "main()", "", "/* first */ {", "  r = r + 1;", "  note(r);",
                           "  if (r < 3) { main(); }", "  note(r);", "}"}));
    texts.push_back(lines({"var r;", "main() note(tick());"}));
    texts.push_back(lines({"var r, x;", "main(x) {", "  note(x);", "  x = 2;", "  r = x;", "}"}));
    // Stop requests made by the script: noticed before the next statement, loop turn or call
    // and nowhere else, whatever runs the statements.
    texts.push_back(lines({"var r;", "main() {", "  halt();", "}"}));
    texts.push_back(lines({"var r;", "main() {", "  r = 1;", "  r = halt();", "}"}));
    texts.push_back(lines(
        {"var r;", "main() {", "  r = 1;", "  note(r);", "  r = halt();", "  note(r);", "}"}));
    texts.push_back(
        lines({"var r, i;", "main() {", "  r = 0;",
               "  for (i = 0; i < 3; i = i + note(i) + 1) halt();", "  note(r);", "}"}));
    texts.push_back(lines({"var r, i;", "main() {", "  r = 0;",
                           "  for (i = 0; i < 3 + halt(); i = i + 1) { note(i); }", "}"}));
    texts.push_back(
        lines({"var r, i;", "main() {", "  r = 0;", "  i = 0;",
               "  while (i < 5) { i = i + 1; if (i > 2) { r = halt(); } }", "  note(i);", "}"}));
    texts.push_back(lines({"var r;", "f(n) {", "  if (n > 1) { halt(); }", "  return n;", "}",
                           "main() {", "  var i;", "  r = 0;",
                           "  for (i = 0; i < 4; i = i + 1) { r = r + f(i); note(r); }", "}"}));
    texts.push_back(lines({"var r;", "main() {", "  r = 0;",
                           "  if (halt() == 0) { note(1); } else { note(2); }", "}"}));
    // A block's rest that calls nothing, reached after a loop whose condition made the
    // request: it never runs, as the next pass sees.
    texts.push_back(lines({"var g;", "main() {", "  note(g);", "  while (halt() > 0) { }",
                           "  g = g + 1;", "  if (g > 0) { g = g + 10; }", "}"}));
    // A text constant read as a statement after an if without else.
    texts.push_back("main(){var v;if(v){}\"c\"}");
    // Conditions joined of two conditions, branched on in one operation, and loops whose
    // condition is copied to their back jumps: truths, numbers, and joins that are no truth
    // value or fail.
    texts.push_back(lines(
        {"var r, t;", "main() {", "  var i, j;", "  r = 0; t = \"x\";",
         "  for (i = 0; i < 6 && r < 40; i = i + 1) {",
         "    if (i > 1 && i < 4 || i == 5) { r = r + 10; } else { r = r + 1; }", "    j = 0;",
         "    do { j = j + 1; if (j > i) { note(j); } } while (j < 3 || j < i && r > 0);", "  }",
         "  note(r);", "  if (i && r) { note(1); }", "  while (r > 100 || 0) { }",
         "  if (!(i > r) && !(r == 0)) { note(!(i < 2)); }", "  if (i > 0 && t) { note(4); }",
         "}"}));
    texts.push_back(lines({"var r;", "main() {", "  r = 1;", "  while (r < 3 && 1) { r = r + 1; }",
                           "  if (r && null) { note(2); } else { note(3); }", "}"}));
    for (const std::string& text : texts) {
        // Every budget, up to the one the whole run fits in, ends the runs at every statement.
        const std::string whole = agree(text, 0);
        for (std::uint64_t limit = 1; limit < 100000; ++limit)
            if (agree(text, limit) == whole)
                break;
    }
}

// A local must be found in the frame the code runs in:
// a recursive call sees its own locals, and a local declared later hides the global.
TEST(TCInterp, LookUpsFollowTheirFrame) {
    Host host;
    ASSERT_EQ(host.run(lines({"var r, x;", "depth(n) {", "  var x;", "  x = n;",
                              "  if (n > 0) { depth(n - 1); }", "  note(x);", "}", "main() {",
                              "  x = 100;", "  note(x);", "  var x;", "  x = 5;", "  note(x);",
                              "  depth(2);", "  r = x;", "}"})),
              1);
    std::vector<std::string> seen;
    for (const Variant& v : host.notes)
        seen.push_back(v.toText());
    EXPECT_EQ(seen, (std::vector<std::string>{"100", "5", "0", "1", "2"}));
    EXPECT_EQ(describe(host.global("r")), "Integer 5");
    EXPECT_EQ(describe(host.global("x")), "Integer 100");
}

TEST(TCInterp, TooManyGlobalsOrFunctionsAreRejected) {
    Host host;
    std::string globals = "var g0";
    for (int i = 1; i < 120; ++i)
        globals += ", g" + std::to_string(i);
    EXPECT_EQ(host.run(globals + ";\r\nmain() {\r\n}"), 0);
    std::string functions;
    for (int i = 0; i < 120; ++i)
        functions += "f" + std::to_string(i) + "() {\r\n}\r\n";
    EXPECT_EQ(host.run(functions + "main() {\r\n}"), 0);
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].rfind("too many local variables", 0), 0u) << host.errors[0];
    EXPECT_EQ(host.errors[1].rfind("function undefined", 0), 0u) << host.errors[1];
}

TEST(TCInterp, TextEndingInCarriageReturnIsReadSafely) {
    Host host;
    EXPECT_EQ(host.run("main() {\r\n}\r"), 1) << host.errors.at(0);
    EXPECT_EQ(host.run("main() note(1);\r"), 1);
    EXPECT_EQ(host.notes.size(), 1u);
}

TEST(TCInterp, StepLimitEndsARunawayLoopSilently) {
    Host host;
    host.interp.StepLimit = 10000;
    EXPECT_EQ(host.run(lines({"main() {", "  while (1) { }", "}"})), 0);
    EXPECT_TRUE(host.errors.empty());
}

// A pass run on a thread of its own, as the script thread runs it. The script calls started()
// once it is in the part that is to be stopped.
class PassOnThread {
public:
    explicit PassOnThread(Host& host) : host_(host) {
        host.table[6] = {"started", &PassOnThread::Started, this};
    }
    ~PassOnThread() {
        if (thread_.joinable()) {
            host_.interp.RequestStop();
            thread_.join();
        }
    }
    PassOnThread(const PassOnThread&) = delete;
    PassOnThread& operator=(const PassOnThread&) = delete;

    void Start() {
        thread_ = std::thread([this] {
            result_ = host_.interp.Run();
            ended_ = true;
        });
    }
    // Empty once the script has called started(); else what kept it from there: the pass
    // ended first (with the errors it reported), or neither happened within the limit. The
    // limit only bounds a fault: a sound pass gets there at once.
    std::string WaitForStart(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!started_ && !ended_) {
            if (std::chrono::steady_clock::now() >= deadline)
                return "the script neither started nor ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (started_)
            return {};
        thread_.join();
        std::string what = "the script ended before it started";
        for (const std::string& error : host_.errors)
            what += "; " + error;
        return what;
    }
    int Join() {
        if (thread_.joinable())
            thread_.join();
        return result_;
    }

private:
    static void Started(Variant& result, void* context) {
        auto& pass = *static_cast<PassOnThread*>(context);
        pass.host_.interp.OpenArguments();
        pass.host_.interp.CloseArguments();
        pass.started_ = true;
        result = Variant::fromInteger(1);
    }

    Host& host_;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> ended_{false};
    int result_ = -1;
};

// The script around a loop: it calls started() just before the loop.
std::string LoopScript(const std::string& beforeStart, const char* loop) {
    return lines({"var i;", "spin() {", "  return 1;", "}", "step(n) {", "  var a;", "  a = n + 1;",
                  "  if (a > n) { a = 0; }", "  return a;", "}", "main() {", "  i = 0;"}) +
           "\r\n" + beforeStart + "\r\n" + lines({"  started();", loop, "}"});
}

// A stop request from another thread ends a pass that would never end, whatever shape its
// loop has; the run reports nothing, and the interpreter runs the next pass normally once the
// request is taken back.
TEST(TCInterp, StopRequestEndsARunawayPassSilently) {
    const char* const loops[] = {
        "while (1) {}",
        "while (1) ;",
        "for (i = 0; 1; i = i + 1) {}",
        "do {} while (1);",
        "do i = i + 1; while (1);",
        "while (spin()) {}",
        "while (1) { if (i) { i = 0; } else i = 1; }",
        "for (i = 0; i < 1; i = i * 1) { if (i) { i = 0; } else i = i + 0; }",
        "while (1) { i = step(i); }",
    };
    for (const char* loop : loops) {
        Host host;
        PassOnThread pass(host);
        host.interp.SetProgram(LoopScript("", loop));
        pass.Start();
        const std::string wait = pass.WaitForStart();
        ASSERT_EQ(wait, "") << loop;
        host.interp.RequestStop();
        EXPECT_EQ(pass.Join(), 0) << loop;
        EXPECT_TRUE(host.interp.Stopped()) << loop;
        EXPECT_TRUE(host.errors.empty()) << loop;

        // A run that starts while the request holds ends at once.
        EXPECT_EQ(host.interp.Run(), 0) << loop;
        host.interp.EndStopRequest();
        EXPECT_EQ(host.run(lines({"var r;", "main() {", "  r = 7;", "}"})), 1) << loop;
        EXPECT_FALSE(host.interp.Stopped());
        EXPECT_EQ(describe(host.global("r")), "Integer 7");
    }
}

// A stop requested while a statement runs ends the run at the next call, before that call
// reads its arguments: what they would run never runs, in either reading.
TEST(TCInterp, StopRequestedInsideAStatementEndsTheRunAtTheNextCall) {
    for (bool fast : {true, false}) {
        Host host;
        host.interp.FastExpressions = fast;
        host.table[5] = {"halt",
                         [](Variant& result, void* context) {
                             TCInterp& interp = static_cast<Host*>(context)->interp;
                             interp.OpenArguments();
                             interp.CloseArguments();
                             interp.RequestStop();
                             result = Variant::fromInteger(0);
                         },
                         &host};
        EXPECT_EQ(
            host.run(lines(
                {"var r;", "two(a, b) {", "  return a + b;", "}", "main() {", "  var i;",
                 "  r = 0;", "  for (i = 0; i < 3; i = i + 1) {", "    r = r + two(note(i), 1);",
                 "    if (i == 1) { r = r + two(halt(), two(note(10), 2)); }", "  }", "}"})),
            0);
        EXPECT_TRUE(host.interp.Stopped()) << fast;
        EXPECT_TRUE(host.errors.empty()) << fast;
        std::vector<std::string> seen;
        for (const Variant& v : host.notes)
            seen.push_back(v.toText());
        EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"})) << fast;
        host.interp.EndStopRequest();
    }
}

// A script that fails before it gets to its loop ends with its error and is no stopped pass:
// the wait for it ends at once and says why, and the interpreter takes the next script.
TEST(TCInterp, AScriptFailingBeforeItsLoopEndsWithItsError) {
    const char* const failures[] = {
        "  nowhere();",       // an unknown function
        "  i = bad(\"x\");",  // a builtin's failed cast
        "  i = (1;",          // a syntax error
        "  if (i) { i = 1; ", // a block never closed
    };
    for (const char* failure : failures) {
        Host host;
        PassOnThread pass(host);
        host.interp.SetProgram(LoopScript(failure, "while (1) {}"));
        pass.Start();
        const std::string wait = pass.WaitForStart();
        EXPECT_EQ(wait.rfind("the script ended before it started; ", 0), 0u)
            << failure << ": " << wait;
        EXPECT_EQ(pass.Join(), 0) << failure;
        EXPECT_FALSE(host.errors.empty()) << failure;
        EXPECT_FALSE(host.interp.Stopped()) << failure;
        EXPECT_EQ(host.run(lines({"var r;", "main() {", "  r = 7;", "}"})), 1) << failure;
        EXPECT_EQ(describe(host.global("r")), "Integer 7") << failure;
    }
}

TEST(TCInterp, DeepNestingIsAnErrorNotACrash) {
    Host host;
    const int deepest = TCInterp::MaxNesting + 1;
    std::string deep = "var x;\r\nmain() {\r\n  x = " + std::string(deepest, '(') + "1" +
                       std::string(deepest, ')') + ";\r\n}";
    EXPECT_EQ(host.run(deep), 0);
    std::string ifs = "main() {\r\n";
    for (int i = 0; i < deepest; ++i)
        ifs += "if (1) ";
    EXPECT_EQ(host.run(ifs + "{ }\r\n}"), 0);
    // Skipping reads nested statements by recursion too.
    std::string skipped = "main() {\r\n";
    for (int i = 0; i < deepest; ++i)
        skipped += "if (0) ";
    EXPECT_EQ(host.run(skipped + "{ }\r\n}"), 0);
    // A loop body nested as deep: read statement by statement, and stopped the same way.
    std::string loop = "var i;\r\nmain() {\r\n  for (i = 0; i < 2; i = i + 1) {\r\n";
    for (int i = 0; i < deepest; ++i)
        loop += "if (1) {\r\n";
    loop += std::string(deepest, '}') + "\r\n  }\r\n}";
    EXPECT_EQ(host.run(loop), 0);
    ASSERT_EQ(host.errors.size(), 4u);
    Host slow;
    slow.interp.FastExpressions = false;
    EXPECT_EQ(slow.run(loop), 0);
    ASSERT_EQ(slow.errors.size(), 1u);
    EXPECT_EQ(host.errors[3], slow.errors[0]);
}

// Runs `work` on a thread with the stack size given, as a host may start its script thread.
void onThreadWithStack(std::size_t stackSize, const std::function<void()>& work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A recursion as deep as the call limit allows, each call opening many blocks, a loop and
// expressions: only the call limit ends it, in both readings, on a thread of ordinary size.
TEST(TCInterp, RecursionRunsToTheCallLimitWhateverItsBlocks) {
    auto text = [](int depth) {
        return lines({"var r;", "f(n) {", "  var i;",
                      "  if (n > 0) { if (n > -1) { if (n > -2) { if (n > -3) { if (n > -4) {",
                      "  if (n > -5) { if (n > -6) { if (n > -7) { while (n > -8) {",
                      "    for (i = 0; i < 1; i = i + 1) { if (i == 0) {",
                      "      r = (1 + (f(n - 1) * 0)) + r;", "    } }", "    n = -9;",
                      "  } } } } } } } } }", "  return 1;", "}", "main() {", "  r = 0;",
                      ("  f(" + std::to_string(depth) + ");").c_str(), "  note(r);", "}"});
    };
    for (bool fast : {true, false}) {
        Host host;
        host.interp.FastExpressions = fast;
        onThreadWithStack(16 << 20, [&] {
            // main and 99 calls of f: the call limit, with 2 locals per call.
            EXPECT_EQ(host.run(text(98)), 1) << fast;
            EXPECT_EQ(host.run(text(99)), 0) << fast;
        });
        ASSERT_EQ(host.notes.size(), 1u) << fast;
        EXPECT_EQ(describe(host.notes[0]), "Integer 98");
        ASSERT_EQ(host.errors.size(), 1u) << fast;
        EXPECT_EQ(host.errors[0].rfind("too many nested function calls", 0), 0u) << host.errors[0];
    }
}

// Nesting deeper than a small thread stack holds ends the run with an error, never a crash.
TEST(TCInterp, SmallThreadStackEndsDeepNestingWithAnError) {
    std::string parentheses = "var x;\r\nmain() {\r\n  x = " + std::string(4000, '(') + "1" +
                              std::string(4000, ')') + ";\r\n}";
    std::string blocks = "main() {\r\n";
    for (int i = 0; i < 4000; ++i)
        blocks += "if (1) ";
    blocks += "{ }\r\n}";
    std::string calls = "main() {\r\n  note(";
    for (int i = 0; i < 4000; ++i)
        calls += "add2(1, ";
    calls += "1" + std::string(4000, ')') + ");\r\n}";
    for (bool fast : {true, false}) {
        Host host;
        host.interp.FastExpressions = fast;
        onThreadWithStack(256 << 10, [&] {
            EXPECT_EQ(host.run(parentheses), 0) << fast;
            EXPECT_EQ(host.run(calls), 0) << fast;
            // Blocks in the compiled form take no thread stack: they run within the nesting
            // limit there, and only the statement reading runs out.
            EXPECT_EQ(host.run(blocks), fast ? 1 : 0) << fast;
            // The interpreter stays usable on that thread.
            EXPECT_EQ(host.run(lines({"main() {", "  note(1);", "}"})), 1) << fast;
        });
        EXPECT_EQ(host.errors.size(), fast ? 2u : 3u) << fast;
        EXPECT_EQ(host.notes.size(), 1u) << fast;
    }
}

TEST(TCInterp, RunWithoutProgramFindsNoMain) {
    Host host;
    EXPECT_EQ(host.interp.Run(), 0);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind("no main() function present", 0), 0u) << host.errors[0];
}

TEST(TCInterp, ErrorWithoutRunHasNoPosition) {
    TCInterp interp;
    std::string message;
    interp.ErrorCallback = [](void* data, const std::string& text) {
        *static_cast<std::string*>(data) = text;
    };
    interp.ErrorData = &message;
    EXPECT_THROW(interp.RaiseScriptError(TCInterp::CommaExpected), TCInterp::ScriptErrorSignal);
    EXPECT_EQ(message, "comma expected");
}

} // namespace
