/*
 * A plain text editor with a strip of line numbers drawn to its left. The viewport's left margin
 * reserves room for the strip, resizeEvent places the strip widget in that margin, and the strip
 * hands its paint events back to the editor, which draws labels for the visible blocks. The
 * strip's width follows the digit count of the last label. It is recomputed when the block count
 * changes and when a repaint covers the whole viewport, and scroll and partial repaint requests
 * are mirrored onto the strip.
 */
#include "widgets/editor/CodeEditor.h"

#include "widgets/editor/ScriptHighlighter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>

namespace kalvoris {

// Has no drawing of its own: the editor paints into it through the friend declaration.
class LineNumberGutter : public QWidget {
public:
    explicit LineNumberGutter(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->PaintGutter(event); }

private:
    CodeEditor* editor_;
};

CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent), gutter_(new LineNumberGutter(this)),
      highlighter_(new ScriptHighlighter(document())) {
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(13);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tabs line up every four space widths of the fixed-pitch font.
    setTabStopDistance(4 * fontMetrics().horizontalAdvance(' '));
    // A new block can add a digit, e.g. going from 100 to 101 blocks makes the last label 100
    // instead of 99.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::UpdateGutter);
    UpdateGutterWidth();
}

int CodeEditor::GutterWidth() const {
    int digits = 1;
    // Counts the digits of the last label, which is blockCount()-1 because labels start at 0, so
    // 150 blocks give 149 and 3 digits; at least two digit widths are reserved, plus 10 pixels.
    for (int last = qMax(0, blockCount() - 1); last >= 10; last /= 10)
        ++digits;
    digits = qMax(digits, 2);
    return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void CodeEditor::GoToLine(int line) {
    QTextBlock block = document()->findBlockByNumber(qBound(0, line, blockCount() - 1));
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
}

QString CodeEditor::ScriptText() const {
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // No separator follows the last line.
    return lines.join(QStringLiteral("\r\n"));
}

void CodeEditor::UpdateGutterWidth() {
    setViewportMargins(GutterWidth(), 0, 0, 0);
}

void CodeEditor::UpdateGutter(const QRect& rect, int dy) {
    if (dy)
        gutter_->scroll(0, dy);
    else
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    // A repaint of the whole viewport, such as after a font change, also rechecks the width.
    if (rect.contains(viewport()->rect()))
        UpdateGutterWidth();
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void CodeEditor::PaintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates; adding contentOffset turns it into the y used for
    // drawing in the strip.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int width = gutter_->width() - 5;
    // Stops at the first block below the repainted area and labels only visible blocks that
    // overlap it; the width leaves 5 pixels right of the numbers.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight,
                             QString::number(LineLabel(block.blockNumber())));
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

} // namespace kalvoris
