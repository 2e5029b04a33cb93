#pragma once

#include <QPlainTextEdit>

namespace kalvoris {

class ScriptHighlighter;

// The script editing control: a plain text editor in a fixed-pitch font without line wrapping,
// with the script highlighter and a gutter of line numbers that start at 0, as the interpreter
// counts lines in its error messages.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // The number shown beside a block: its line number as the interpreter counts it.
    static int LineLabel(int blockNumber) { return blockNumber; }
    int GutterWidth() const;
    // Puts the cursor at the start of the line (counted from 0) and shows it.
    void GoToLine(int line);
    // The text's lines joined with CR LF, as the script text is handed to the interpreter.
    QString ScriptText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LineNumberGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void UpdateGutter(const QRect& rect, int dy);

    QWidget* gutter_;
    ScriptHighlighter* highlighter_;
};

} // namespace kalvoris
