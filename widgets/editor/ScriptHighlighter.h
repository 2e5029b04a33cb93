#pragma once

#include "widgets/editor/GeneralSyntaxScanner.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

namespace kalvoris {

// Colours a script: comments green, numbers and strings blue, keywords bold. A block's state is
// 1 when it ends inside a block comment.
class ScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ScriptHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    GeneralSyntaxScanner scanner_;
    QTextCharFormat comment_;
    QTextCharFormat keyword_;
    QTextCharFormat numberOrString_;
    std::vector<GeneralSyntaxScanner::Span> spans_;
};

} // namespace kalvoris
