// "Note sul preventivo": the folder's NOTE_PREV edited in the rich-text editor with
// its variables and two document commands: "Documenti" appends a chosen template's
// text, "Note da Clinica" the templates linked (ID_DOC3) to the folder's treatment
// codes in the price list.
#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "CollegaDlg.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "Prompter.h"
#include "RegPrev.h"
#include "RichMainForm.h"
#include "RichText.h"
#include "SqlDataSet.h"

namespace {

// Both choosers of this unit, the single template and the treatment list, carry this title.
const QString kSceltaDocumento = QStringLiteral("Scelta Documento da riportare sul preventivo");

}  // namespace

// The button goes in just before ButtonStampa, so the print button must already be in the bar;
// MarcaNote comes last because it changes the font of the button made here.
void TRegPrevDlg::BuildNote(QBoxLayout* bar) {
  ButtonNote = new QPushButton(QStringLiteral("Note sul preventivo"), this);
  ButtonNote->setObjectName(QStringLiteral("ButtonNote"));
  ButtonNote->setToolTip(QStringLiteral("Apri Editor Note sul Preventivo"));
  ButtonNote->setAutoDefault(false);
  bar->insertWidget(bar->indexOf(ButtonStampa), ButtonNote);
  connect(ButtonNote, &QPushButton::clicked, this, &TRegPrevDlg::NoteSulPreventivo);
  MarcaNote();
}

// A note of blanks alone counts as empty. It runs when the button is built and after each
// successful save, so the bold face follows the stored field.
void TRegPrevDlg::MarcaNote() {
  QFont f = ButtonNote->font();
  f.setBold(!FieldText(dmshared::IBCart(*dm), "NOTE_PREV").trimmed().isEmpty());
  ButtonNote->setFont(f);
}

// Nothing is written while the editor is open: the note is read once, edited modally and saved on
// closing, and only if the editor reports a change.
void TRegPrevDlg::NoteSulPreventivo() {
  TRichMainForm editor(this);
  editor.setWindowTitle(QStringLiteral("Note sul preventivo"));
  for (QAction* a : {editor.TBXItemVar, editor.TBXItemDoc, editor.TBXItem37}) a->setVisible(true);
  // The connections use the editor as context and capture it by reference; it outlives them
  // because exec() blocks until it closes.
  connect(editor.TBXItemDoc, &QAction::triggered, &editor, [this, &editor] { InserisciDocumento(editor); });
  connect(editor.TBXItem37, &QAction::triggered, &editor, [this, &editor] { InserisciDocumentiPrestazioni(editor); });
  // Latin-1 maps one character to one byte, and SalvaNotePrev reverses it with fromLatin1.
  editor.LoadRtf(FieldText(dmshared::IBCart(*dm), "NOTE_PREV").toLatin1());
  // Loading must not count as an edit, or closing at once would rewrite the record.
  editor.SetModified(false);
  editor.exec();
  if (!editor.Modified()) return;
  // An emptied document is passed on as no bytes rather than as RTF with only a header, so that
  // SalvaNotePrev clears the field and the button loses its bold.
  SalvaNotePrev(editor.Editor->document()->isEmpty() ? QByteArray() : editor.SaveRtf());
}

// The cart's tag is -1 during the edit and post, and the earlier value is put back on both the
// success and the error path.
void TRegPrevDlg::SalvaNotePrev(const QByteArray& rtf) {
  ds::SqlDataSet* cart = dmshared::IBCart(*dm);
  const int tag = cart->tag();
  cart->setTag(-1);
  try {
    if (!cart->isEditing()) cart->edit();
    ds::Field& f = cart->fieldByName(QStringLiteral("NOTE_PREV"));
    if (rtf.isEmpty())
      f.clear();
    else
      f.setAsString(QString::fromLatin1(rtf));
    cart->post();
  } catch (const std::exception& e) {
    // The record must not stay in edit state with the rejected note.
    if (cart->isEditing()) cart->cancel();
    cart->setTag(tag);
    ui::error(ds::errorText(e));
    return;
  }
  cart->setTag(tag);
  MarcaNote();
  // The note is already posted here, so a failed reopening is only reported and undoes nothing.
  try {
    dmshared::IBCartNote(*dm)->close();
    dmshared::IBCartNote(*dm)->open();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// The text, RTF or plain, is first read into a scratch document, then added at the end whatever
// the user's cursor position.
static void AppendRtfText(QTextEdit* editor, const QString& text) {
  QTextDocument piece;
  if (richtext::IsRtf(text))
    richtext::ReadRtf(text, &piece);
  else
    piece.setPlainText(text);
  QTextCursor c(editor->document());
  c.movePosition(QTextCursor::End);
  // A new paragraph only after existing text, so the first insertion leaves no blank line on top.
  if (!editor->document()->isEmpty()) c.insertBlock();
  c.insertFragment(QTextDocumentFragment(&piece));
}

void TRegPrevDlg::InserisciDocumento(TRichMainForm& editor) {
  Tstampalettera1collegaDlg chooser(&editor);
  chooser.setWindowTitle(kSceltaDocumento);
  chooser.AllDoc();
  if (chooser.exec() != QDialog::Accepted || chooser.GUID() == 0) return;
  AppendRtfText(editor.Editor, chooser.GetDocTesto(chooser.GUID()));
  editor.SetModified(true);
}

// Database errors are left to the caller. The codes are collected and the transaction closed
// before the price list lookups start.
QList<TListedDocRecord> TRegPrevDlg::DocumentiPrestazioni() {
  QList<TListedDocRecord> out;
  QStringList codes;
  db::Database* database = dmshared::IBCart(*dm)->database();
  db::Transaction tr(database);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(database, &tr);
  q.setSQL(QStringLiteral("select distinct(terapia) from clinica where codice_cliente= :c1 and numero_cartella = :c2"));
  q.bind(QStringLiteral("c1"), FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE"));
  q.bind(QStringLiteral("c2"), FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA"));
  q.execute();
  while (q.next()) {
    const QString code = q.value(0).asString().trimmed();
    if (!code.isEmpty()) codes << code;
  }
  q.close();
  tr.commit();
  dmshared::AssegnaPrezziario(*dm);  // the folder's list, as the analysis reads it
  for (const QString& code : codes) {
    const int doc = dmshared::TrovaDocumento(*dm, code, QStringLiteral("ID_DOC3"));
    if (doc <= 0) continue;
    // Each document is listed once, under the first code that leads to it: A to 12, B to 0, C to
    // 12 and D to 7 give 12 with A and 7 with D.
    bool listed = false;
    for (const TListedDocRecord& r : out) listed = listed || r.id_doc == doc;
    if (!listed) out << TListedDocRecord{doc, code};
  }
  return out;
}

void TRegPrevDlg::InserisciDocumentiPrestazioni(TRichMainForm& editor) {
  QList<TListedDocRecord> docs;
  try {
    // A failure here ends the command before the note is touched.
    docs = DocumentiPrestazioni();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  if (docs.isEmpty()) {
    ui::showMessage(QStringLiteral("Documenti associati alle prestazioni non trovati"));
    return;
  }
  Tstampalettera1collegaDlg chooser(&editor);
  chooser.setWindowTitle(kSceltaDocumento);
  chooser.ListedDocRecord(docs);
  if (chooser.exec() != QDialog::Accepted) return;
  const QList<int> chosen = chooser.Inclusi();
  if (chosen.isEmpty()) return;
  for (int guid : chosen) AppendRtfText(editor.Editor, chooser.GetDocTesto(guid));
  editor.SetModified(true);
}
