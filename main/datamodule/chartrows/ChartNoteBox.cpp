/*
 * Passes a notes box's text through the editor as RTF; a cancelled edit leaves the box untouched,
 * and its read-only state is put back after the write.
 */
#include "ChartNoteBox.h"

#include <QTextEdit>

#include "RichText.h"
#include "RichTextEditor.h"

namespace chartrows {

bool EditNoteBox(QTextEdit* box, const QString& caption) {
  if (!box) return false;
  QByteArray rtf = richtext::WriteRtf(box->document());
  TRichEditRequest request;
  request.caption = caption;
  if (!EditRichText(rtf, request, box->window())) return false;
  const bool readOnly = box->isReadOnly();
  box->setReadOnly(false);
  richtext::ReadRtf(rtf, box->document());
  box->setReadOnly(readOnly);
  box->setProperty("Tag", 1);
  return true;
}

}  // namespace chartrows
