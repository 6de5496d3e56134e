/*
 * Writes lines at the end of a rich-text editor in the user's clinical font, and stores them at
 * once when the editor is bound to a dataset. The font is read from the registry on every call, so
 * a changed setting applies from the next line on.
 */
#include "DiaryLine.h"

#include <QDate>
#include <QTextCursor>
#include <QTextEdit>

#include "DataSet.h"
#include "FontText.h"
#include "RtfBinder.h"
#include "UserRegistry.h"

namespace {

QTextCharFormat clinicalFormat() {
  QFont font(QStringLiteral("Tahoma"), 10);
  TColor color = clBlack;
  settings::UserRegistry r;
  if (r.OpenKeyReadOnly(QStringLiteral("\\software\\quor software\\lumetra\\clinica\\font"))) {
    const QString text = r.ReadString(QStringLiteral("Font"));
    if (!text.isEmpty()) StringToFont(text, font, color);
  }
  QTextCharFormat f;
  f.setFont(font);
  f.setForeground(ColorToQColor(color));
  return f;
}

}  // namespace

void SetRichEditDefaultFont(QTextEdit* editor) {
  if (!editor) return;
  // Applies to text typed from now on, or to the selection if there is one; other text keeps its
  // format.
  editor->setCurrentCharFormat(clinicalFormat());
}

void AppendDiaryLine(QTextEdit* editor, const QString& text, bool withDate) {
  if (!editor) return;
  const bool readOnly = editor->isReadOnly();
  editor->setReadOnly(false);
  ds::DataSet* bound = nullptr;
  if (auto* binder = editor->findChild<richtext::RtfBinder*>(QString(), Qt::FindDirectChildrenOnly))
    if (ds::Field* f = binder->field()) bound = f->dataSet();
  try {
    if (bound && !bound->isEditing()) bound->edit();
    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::End);
    const QTextCharFormat format = clinicalFormat();
    const QString line =
        withDate ? QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('\t') + text : text;
    // The edit block makes the new paragraph and its text a single undo step.
    c.beginEditBlock();
    // An empty last paragraph is filled instead of being left blank above the line.
    if (!c.atBlockStart()) c.insertBlock();
    c.insertText(line, format);
    c.endEditBlock();
    // A row that was already in edit is posted as well, with its other pending changes.
    if (bound && bound->isEditing()) bound->post();
    c.movePosition(QTextCursor::End);
    editor->setTextCursor(c);
  } catch (...) {
    editor->setReadOnly(readOnly);
    throw;
  }
  editor->setReadOnly(readOnly);
}
