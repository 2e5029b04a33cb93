/*
 * Fits the scanner to Qt's block-by-block highlighting. Each block is scanned with the comment
 * state left by the previous block, its spans are mapped onto three formats, and the block's own
 * state is stored for the next one.
 */
#include "widgets/editor/ScriptHighlighter.h"

namespace kalvoris {

ScriptHighlighter::ScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    comment_.setForeground(QColor(0, 128, 0));
    keyword_.setFontWeight(QFont::Bold);
    numberOrString_.setForeground(QColor(0, 0, 255));
}

void ScriptHighlighter::highlightBlock(const QString& text) {
    // Views the QString's UTF-16 data without copying it.
    const std::u16string_view line(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    // The first block has no state set (-1), so it starts outside a comment.
    const bool inComment = scanner_.Scan(line, previousBlockState() == 1, spans_);
    for (const GeneralSyntaxScanner::Span& span : spans_) {
        switch (span.What) {
        case GeneralSyntaxScanner::Kind::Comment:
            setFormat(span.Start, span.Length, comment_);
            break;
        case GeneralSyntaxScanner::Kind::Keyword:
            setFormat(span.Start, span.Length, keyword_);
            break;
        case GeneralSyntaxScanner::Kind::Number:
        case GeneralSyntaxScanner::Kind::String:
            setFormat(span.Start, span.Length, numberOrString_);
            break;
        }
    }
    setCurrentBlockState(inComment ? 1 : 0);
}

} // namespace kalvoris
