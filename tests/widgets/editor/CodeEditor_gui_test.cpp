#include "widgets/editor/CodeEditor.h"
#include "widgets/editor/GeneralSyntaxScanner.h"

#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextLayout>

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

TEST(CodeEditorGui, NumbersLinesFromZeroAndHighlights) {
    test::TestApplication();
    CodeEditor editor;
    editor.setPlainText("/* a\nb */ if x\nvar s = \"t\";");
    editor.resize(400, 200);
    editor.show();
    EXPECT_EQ(CodeEditor::LineLabel(0), 0);
    EXPECT_EQ(editor.ScriptText(), "/* a\r\nb */ if x\r\nvar s = \"t\";");
    EXPECT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(editor.font().pixelSize(), 13);

    auto formatAt = [&](int block, int position) {
        const QTextBlock b = editor.document()->findBlockByNumber(block);
        for (const QTextLayout::FormatRange& range : b.layout()->formats())
            if (position >= range.start && position < range.start + range.length)
                return range.format;
        return QTextCharFormat();
    };
    EXPECT_EQ(formatAt(1, 0).foreground().color(), QColor(0, 128, 0)); // comment runs on
    EXPECT_EQ(formatAt(1, 6).fontWeight(), QFont::Bold);               // if
    EXPECT_EQ(formatAt(2, 8).foreground().color(), QColor(0, 0, 255)); // the string

    editor.GoToLine(2);
    EXPECT_EQ(editor.textCursor().blockNumber(), 2);
}

} // namespace
