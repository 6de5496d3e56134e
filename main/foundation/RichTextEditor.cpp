#include "RichTextEditor.h"

#include <QtGlobal>

#include "Prompter.h"

TRichTextEditorFn& RichTextEditor() {
  static TRichTextEditorFn editor;
  return editor;
}

bool EditRichText(QByteArray& rtf, const TRichEditRequest& request, QWidget* parent, const QString& caption) {
  if (RichTextEditor()) return RichTextEditor()(rtf, request, parent);
  const QString text = caption + QStringLiteral(": servizio non ancora disponibile");
  qWarning("%s", qUtf8Printable(text));
  ui::showMessage(text);
  return false;
}
