#include "widgets/editor/CodeEditor.h"
#include "widgets/editor/GeneralSyntaxScanner.h"

#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>

using namespace kalvoris;

namespace {

using Kind = GeneralSyntaxScanner::Kind;

std::string Spans(std::u16string_view line, bool& inComment) {
    GeneralSyntaxScanner scanner;
    std::vector<GeneralSyntaxScanner::Span> spans;
    inComment = scanner.Scan(line, inComment, spans);
    std::string out;
    for (const auto& span : spans) {
        const char* kind = span.What == Kind::Comment   ? "C"
                           : span.What == Kind::Keyword ? "K"
                           : span.What == Kind::Number  ? "N"
                                                        : "S";
        out += std::string(kind) + std::to_string(span.Start) + "+" + std::to_string(span.Length) +
               " ";
    }
    return out;
}

TEST(GeneralSyntaxScanner, FindsCommentsKeywordsNumbersAndStrings) {
    struct Case {
        std::u16string line;
        bool inComment;
        std::string spans;
        bool endsInComment;
    } cases[] = {
        {u"if (a) return 1;", false, "K0+2 K7+6 N14+1 ", false},
        {u"If WHILE while do", false, "K0+2 K3+5 K9+5 K15+2 ", false},
        {u"x = \"a b\" // note", false, "S4+5 C10+7 ", false},
        {u"x = 12.5; /* open", false, "N4+4 C10+7 ", true},
        {u"still */ var y", true, "C0+8 K9+3 ", false},
        {u"inside", true, "C0+6 ", true},
        // Only blanks separate words: these are no keywords.
        {u"if(a) (return) endif", false, "", false},
        {u"\tEND\t", false, "K1+3 ", false},
        {u"s = \"open", false, "S4+5 ", false},
    };
    for (const Case& c : cases) {
        bool state = c.inComment;
        EXPECT_EQ(Spans(c.line, state), c.spans);
        EXPECT_EQ(state, c.endsInComment);
    }
}

// An editor on screen with the focus, as the script window shows it.
class CodeEditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        editor.resize(420, 240);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        QCoreApplication::processEvents();
    }

    void Type(const QString& keys) { QTest::keyClicks(&editor, keys); }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&editor, static_cast<Qt::Key>(key), modifiers);
    }
    void TypeLines(int count) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                Press(Qt::Key_Return);
            Type("x;");
        }
    }

    // The editor as painted, and the rows of one line of it in the editor's coordinates.
    QImage Shown() { return editor.grab().toImage(); }
    QRect LineRows(int block) {
        QTextCursor cursor(editor.document()->findBlockByNumber(block));
        const QRect rect = editor.cursorRect(cursor);
        const QPoint top = editor.viewport()->mapTo(&editor, rect.topLeft());
        return {0, top.y(), editor.width(), rect.height()};
    }
    // The strip left of the text: the gutter as the user sees it.
    QRect Gutter() {
        const QRect area = editor.contentsRect();
        return {area.left(), area.top(), editor.viewport()->geometry().left() - area.left(),
                area.height()};
    }
    // The columns of ink (pixels other than the background) in rows of a strip; empty when none.
    static std::pair<int, int> InkColumns(const QImage& image, QRect strip) {
        strip = strip.intersected(image.rect());
        const QRgb background = image.pixel(strip.left() + 1, strip.bottom() - 1);
        int left = -1, right = -1;
        for (int x = strip.left(); x <= strip.right(); ++x) {
            for (int y = strip.top(); y <= strip.bottom(); ++y) {
                if (image.pixel(x, y) != background) {
                    if (left < 0)
                        left = x;
                    right = x;
                    break;
                }
            }
        }
        return {left, right};
    }
    // The rectangle of characters [from, to) of a line in the editor's coordinates.
    QRect Characters(int block, int from, int to) {
        const QTextBlock line = editor.document()->findBlockByNumber(block);
        QTextCursor a(line), b(line);
        a.setPosition(line.position() + from);
        b.setPosition(line.position() + to);
        const QRect ra = editor.cursorRect(a), rb = editor.cursorRect(b);
        const QPoint topLeft = editor.viewport()->mapTo(&editor, QPoint(ra.left() + 1, ra.top()));
        const QPoint bottomRight =
            editor.viewport()->mapTo(&editor, QPoint(rb.left(), rb.bottom()));
        return {topLeft, bottomRight};
    }

    QApplication& app = test::TestApplication();
    CodeEditor editor;
};

TEST_F(CodeEditorGui, TypedLinesReachTheScriptJoinedByCrLf) {
    Type("var x;");
    Press(Qt::Key_Return);
    Type("main() {");
    Press(Qt::Key_Return);
    Press(Qt::Key_Tab);
    Type("x = 1;");
    Press(Qt::Key_Return);
    Type("}");
    EXPECT_EQ(editor.ScriptText(), "var x;\r\nmain() {\r\n\tx = 1;\r\n}");
    // A long line stays one line: nothing is wrapped into the next.
    Press(Qt::Key_Return);
    Type(QString(200, 'y'));
    EXPECT_EQ(editor.document()->blockCount(), 5);
    EXPECT_EQ(editor.ScriptText().count("\r\n"), 4);
    EXPECT_EQ(LineRows(4).height(), LineRows(0).height());
}

TEST_F(CodeEditorGui, UndoAndRedoWalkBackAndForthThroughTheTyping) {
    Type("var x;");
    Press(Qt::Key_Return);
    Type("main() { }");
    const QString typed = editor.ScriptText();
    // The second line selected and typed over.
    Press(Qt::Key_Home);
    Press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(editor.textCursor().selectedText(), "main() { }");
    Type("z");
    EXPECT_EQ(editor.ScriptText(), "var x;\r\nz");
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.ScriptText(), typed);
    for (int i = 0; i < 100 && !editor.ScriptText().isEmpty(); ++i)
        Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.ScriptText(), "");
    for (int i = 0; i < 100 && editor.ScriptText() != "var x;\r\nz"; ++i)
        Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.ScriptText(), "var x;\r\nz");
}

// The gutter shows each line's number as the interpreter counts lines, from 0: line 9 has one
// digit, line 10 two, line 100 three, each right-aligned beside its line and never cut off.
TEST_F(CodeEditorGui, TheGutterNumbersTheLinesFromZero) {
    TypeLines(12);
    QImage shown = Shown();
    const int digit = editor.fontMetrics().horizontalAdvance('9');
    const auto ink = [&](int block) { return InkColumns(shown, Gutter() & LineRows(block)); };
    const auto width = [&](int block) { return ink(block).second - ink(block).first + 1; };
    ASSERT_GE(ink(0).first, 0) << "line 0 has no number";
    EXPECT_LT(width(9), digit + 1);
    EXPECT_GT(width(10), digit + 1);
    EXPECT_EQ(ink(9).second, ink(10).second);
    EXPECT_EQ(ink(0).second, ink(11).second);
    // Below the last line the gutter is blank.
    const QRect below(Gutter().left(), LineRows(11).bottom() + 1, Gutter().width(),
                      LineRows(11).height());
    EXPECT_EQ(InkColumns(shown, below).first, -1);

    const int narrow = Gutter().width();
    Press(Qt::Key_End, Qt::ControlModifier);
    Press(Qt::Key_Return);
    TypeLines(110);
    editor.GoToLine(100);
    QCoreApplication::processEvents();
    shown = Shown();
    EXPECT_GT(Gutter().width(), narrow) << "the gutter did not widen for three digits";
    EXPECT_GT(width(100), 2 * digit + 1);
    EXPECT_LT(width(99), 2 * digit + 2);
    EXPECT_GT(ink(100).first, Gutter().left()) << "the number is cut off";
    EXPECT_LT(ink(100).second, Gutter().right());
}

// The error line is shown with the cursor at its start: what is typed next goes there.
TEST_F(CodeEditorGui, GoingToALineShowsItAndTypesThere) {
    TypeLines(200);
    editor.GoToLine(150);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor.rect().contains(LineRows(150).center()));
    Type("// here");
    EXPECT_EQ(editor.document()->findBlockByNumber(150).text(), "// herex;");
    // Past the last line: the last line.
    editor.GoToLine(5000);
    EXPECT_EQ(editor.textCursor().blockNumber(), 199);
    editor.GoToLine(-3);
    EXPECT_EQ(editor.textCursor().blockNumber(), 0);
}

// Colours as painted: a comment green, also on the line it runs on to, a string blue, a
// keyword bolder than the same letters that are no keyword.
TEST_F(CodeEditorGui, HighlightingShowsInThePaintedText) {
    editor.setPlainText("/* a\nb */ while x\nvar s = \"t\";\nwhile(x");
    QCoreApplication::processEvents();
    const QImage shown = Shown();
    struct Tally {
        int green = 0, blue = 0, dark = 0;
    };
    const auto tally = [&](QRect rect) {
        Tally t;
        rect = rect.intersected(shown.rect());
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                    ++t.green;
                else if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
                    ++t.blue;
                else if (c.lightness() < 128)
                    ++t.dark;
            }
        }
        return t;
    };
    const Tally runOn = tally(Characters(1, 0, 4));
    EXPECT_GT(runOn.green, 0);
    EXPECT_EQ(runOn.blue, 0);
    EXPECT_EQ(runOn.dark, 0);
    const Tally text = tally(Characters(2, 8, 11));
    EXPECT_GT(text.blue, 0);
    EXPECT_EQ(text.green, 0);
    const Tally keyword = tally(Characters(1, 5, 10));
    const Tally plain = tally(Characters(3, 0, 5));
    EXPECT_EQ(keyword.green + keyword.blue, 0);
    EXPECT_GT(keyword.dark, plain.dark + plain.dark / 10);
}

} // namespace
