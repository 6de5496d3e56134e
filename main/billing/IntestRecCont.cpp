/*
 * Shows seven fiscal fields of one record in line edits and copies them back on confirmation. The
 * constructor fills the edits from the record; Conferma writes them into the same record and
 * closes the dialog only if that succeeds. The record is borrowed and must outlive the dialog.
 */
#include "IntestRecCont.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "Prompter.h"
#include "RegPagWidgets.h"

namespace {
struct Column {
  const char* field;
  const char* caption;
  const char* name;
};
// The order must match both edits arrays, in the constructor and in Conferma, which pair with it
// by index; Conferma also relies on the province being at index 5.
const Column columns[] = {{"COGNOME", "Cognome", "DBEditCognome"},     {"NOME", "Nome", "DBEditNome"},
                          {"INDIRIZZO", "Indirizzo", "DBEditIndirizzo"}, {"CITTA", "Città", "DBEditCitta"},
                          {"CAP", "CAP", "DBEditCap"},                 {"PROVINCIA", "Provincia", "DBEditProvincia"},
                          {"CF", "Cod.Fisc/P.Iva", "DBEditCF"}};
}  // namespace

TintestreccontDlg::TintestreccontDlg(ds::DataSet* record, QWidget* parent) : QDialog(parent), m_record(record) {
  setObjectName(QStringLiteral("intestreccontDlg"));
  setWindowTitle(QStringLiteral("Intestazione Fiscale Record Contabile"));
  auto* form = new QFormLayout;
  QLineEdit** edits[] = {&DBEditCognome, &DBEditNome, &DBEditIndirizzo, &DBEditCitta, &DBEditCap, &DBEditProvincia, &DBEditCF};
  for (int i = 0; i < 7; ++i) {
    const ds::Field* f = record->findField(QString::fromLatin1(columns[i].field));
    const int size = f ? f->size() : 0;
    *edits[i] = billing::MakeLineEdit(this, QString::fromLatin1(columns[i].name), size > 0 ? size : 0);
    (*edits[i])->setText(billing::TextOf(record, QString::fromLatin1(columns[i].field)));
    form->addRow(QString::fromUtf8(columns[i].caption), *edits[i]);
  }
  // textEdited fires for typing but not for setText, so the rewrite does not call itself. setText
  // moves the cursor to the end, hence the saved position.
  connect(DBEditProvincia, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toUpper()) {
      const int pos = DBEditProvincia->cursorPosition();
      DBEditProvincia->setText(t.toUpper());
      DBEditProvincia->setCursorPosition(pos);
    }
  });
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  ok.cancel->setText(QStringLiteral("Annulla"));
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(ui::OkCancelRow(ok));
  connect(ok.ok, &QPushButton::clicked, this, &TintestreccontDlg::Conferma);
  connect(ok.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TintestreccontDlg::Conferma() {
  QLineEdit* edits[] = {DBEditCognome, DBEditNome, DBEditIndirizzo, DBEditCitta, DBEditCap, DBEditProvincia, DBEditCF};
  try {
    // A record already being edited is used as it is.
    if (!m_record->isEditing()) m_record->edit();
    for (int i = 0; i < 7; ++i)
      if (ds::Field* f = m_record->findField(QString::fromLatin1(columns[i].field))) {
        const QString v = edits[i]->text().trimmed();
        // A blank edit clears the field instead of storing an empty text.
        if (v.isEmpty()) f->clear();
        else f->setAsString(i == 5 ? v.toUpper() : v);
      }
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    // The dialog stays open with the typed values, so the user can correct them or cancel.
    return;
  }
  accept();
}
