/*
 * Holds small helpers that read or move the caret of a rich-text editor, set and read its
 * highlight colour, and paint the frame and check pattern used on colour buttons. An invalid
 * QColor stands for "no highlight" in both directions.
 */
#include "RichEditRoutines.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

// Counts paragraphs, so a long paragraph wrapped over several rows is still one line.
int GetCaretLine(const QTextEdit* editor) { return editor->textCursor().blockNumber(); }

int GetCaretColumn(const QTextEdit* editor) { return editor->textCursor().positionInBlock(); }

void MoveCaretToEnd(QTextEdit* editor, bool focus) {
  if (focus) editor->setFocus();
  QTextCursor c = editor->textCursor();
  c.movePosition(QTextCursor::End);
  editor->setTextCursor(c);
  editor->ensureCursorVisible();
}

void ScrollRichEditToEnd(QTextEdit* editor) {
  MoveCaretToEnd(editor, false);
  // Showing the caret scrolls only as far as needed; the bar is moved to its maximum to reach the
  // very bottom.
  if (QScrollBar* bar = editor->verticalScrollBar()) bar->setValue(bar->maximum());
}

void SetRichEditSelBackColor(QTextEdit* editor, const QColor& colour) {
  QTextCharFormat f;
  // A brush with no style is "no highlight": it clears an earlier one and is never written to RTF.
  f.setBackground(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush));
  // Merging sets the background alone and keeps the font, size and colour of the text.
  editor->mergeCurrentCharFormat(f);
}

QColor GetRichEditSelBackColor(const QTextEdit* editor) {
  const QTextCharFormat f = editor->currentCharFormat();
  if (!f.hasProperty(QTextFormat::BackgroundBrush) || f.background().style() == Qt::NoBrush) return {};
  return f.background().color();
}

void FrameColorRect(QPainter& painter, QRect& rect, const QColor& colour, bool shrink) {
  painter.save();
  painter.setPen(QPen(colour, 0));
  painter.setBrush(Qt::NoBrush);
  // An outline drawn with a one-pixel pen covers one pixel more than its size: for a width of 10,
  // drawing 9 covers pixels 0 to 9 and stays inside the rectangle.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
  if (shrink) rect.adjust(1, 1, -1, -1);
}

void FillPatternRect(QPainter& painter, const QRect& rect, const QColor& colour1, const QColor& colour2) {
  painter.fillRect(rect, colour1);
  QBrush check(colour2, Qt::Dense4Pattern);  // every other pixel, alternating per row
  // Moves the pattern's origin to the rectangle's corner, so it looks the same wherever the
  // rectangle lies.
  check.setTransform(QTransform::fromTranslate(rect.left(), rect.top()));
  painter.fillRect(rect, check);
}
