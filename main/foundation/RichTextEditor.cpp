/*
 * Keeps one replaceable editor function and forwards edit requests to it.
 */
#include "RichTextEditor.h"


TRichTextEditorFn& RichTextEditor() {
  static TRichTextEditorFn editor;
  return editor;
}

// Throws std::bad_function_call while no editor is registered.
bool EditRichText(QByteArray& rtf, const TRichEditRequest& request, QWidget* parent) {
  return RichTextEditor()(rtf, request, parent);
}
