#pragma once
// Small routines over a rich-text editor and the colour buttons, shared by the letter
// editor, the clinical chart and the clinical notes dialog.
#include <QColor>
#include <QRect>

class QPainter;
class QTextEdit;

// Paragraph index of the caret (0 for the first line).
int GetCaretLine(const QTextEdit* editor);
// Caret offset from the start of its line (0 at the start of a line).
int GetCaretColumn(const QTextEdit* editor);
// Caret after the last character, scrolled into view; the editor gets the focus when focus.
void MoveCaretToEnd(QTextEdit* editor, bool focus);
// Caret to the end of the text, scrolled into view (read-only viewers included).
void ScrollRichEditToEnd(QTextEdit* editor);
// Highlight colour of the selection (or of the text typed next when nothing is selected);
// an invalid colour removes the highlight.
void SetRichEditSelBackColor(QTextEdit* editor, const QColor& colour);
// The highlight colour of the selection; an invalid colour when there is none.
QColor GetRichEditSelBackColor(const QTextEdit* editor);
// A one-pixel frame in colour along the rectangle's edge; with shrink the rectangle is
// made one pixel smaller on each side, so that what is drawn next stays inside the frame.
void FrameColorRect(QPainter& painter, QRect& rect, const QColor& colour, bool shrink);
// The rectangle filled with a check pattern of the two colours (one pixel squares).
void FillPatternRect(QPainter& painter, const QRect& rect, const QColor& colour1, const QColor& colour2);
