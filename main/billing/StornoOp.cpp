/*
 * Moves one treatment row to another operator: it shows the treatment, its present operator, price
 * and dates, and on OK writes the chosen code to DOTTORE and posts the row. The opener supplies
 * the consolidation date and the state of the reversal panel through SetDataConsolid and
 * SetStorno. The change date and the reversal check box are not written to the row; they stay in
 * their widgets. DataCambiata compares the change date with the consolidation date, both after
 * editing and on OK.
 */
#include "StornoOp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "SqlDataSet.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "DialogButtons.h"
#include "Prompter.h"
#include "RegPagWidgets.h"

using namespace billing;

namespace {
// An invalid date becomes an empty text, so a label for a missing date is blank.
QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
}  // namespace

// Reads the labels from the current row once and keeps the dataset pointer for Conferma.
// m_previous holds the operator code at opening, against which the choice is compared later.
TStornoOpDlg::TStornoOpDlg(ds::DataSet* row, QWidget* parent) : QDialog(parent), m_row(row) {
  setObjectName(QStringLiteral("StornoOpDlg"));
  setWindowTitle(QStringLiteral("Cambio Operatore"));
  m_previous = TextOf(row, QStringLiteral("DOTTORE"));
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  LabelPrest = label("LabelPrest", TextOf(row, QStringLiteral("TERAPIA")) + QLatin1Char(' ') + TextOf(row, QStringLiteral("DESCRIZIONE")));
  cxLookupComboBoxOp = new QComboBox(this);
  cxLookupComboBoxOp->setObjectName(QStringLiteral("cxLookupComboBoxOp"));
  if (DMClt)
    FillCombo(cxLookupComboBoxOp, dmshared::IBDSOperatori(*DMClt), QStringLiteral("SIGLA"),
              QStringLiteral("DESCRIZIONE"), true);
  // The combo is keyed by SIGLA. If the row's operator is not in the list, or the list could not
  // be filled for lack of DMClt, the label falls back to the bare code.
  const int at = cxLookupComboBoxOp->findData(m_previous);
  LabelDaOp = label("LabelDaOp", at >= 0 ? cxLookupComboBoxOp->itemText(at) : m_previous);
  if (at >= 0) cxLookupComboBoxOp->setCurrentIndex(at);
  LabelPrezzo = label("LabelPrezzo", MoneyOf(row, QStringLiteral("PREZZOSC")).toString(2, true));
  LabelFatta = label("LabelFatta", dateText(DateOfField(row, QStringLiteral("DATAFATTO"))));
  LabelConsolid = label("LabelConsolid", QString());
  PanelStorno = new QWidget(this);
  PanelStorno->setObjectName(QStringLiteral("PanelStorno"));
  // Date and check box are children of PanelStorno, so hiding the panel hides both.
  cxDateEditCambio = new ui::DateEdit(PanelStorno, false);
  cxDateEditCambio->setObjectName(QStringLiteral("cxDateEditCambio"));
  cxDateEditCambio->setCalendarPopup(true);
  cxDateEditCambio->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  cxDateEditCambio->setDate(QDate::currentDate());
  CheckBoxStorno = new QCheckBox(QStringLiteral("Storno Importo fra operatori per errata attribuzione compensi"), PanelStorno);
  CheckBoxStorno->setObjectName(QStringLiteral("CheckBoxStorno"));
  auto* pf = new QFormLayout(PanelStorno);
  pf->setContentsMargins(0, 0, 0, 0);
  pf->addRow(QStringLiteral("Data di Cambio"), cxDateEditCambio);
  pf->addRow(CheckBoxStorno);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Prestazione da stornare"), LabelPrest);
  form->addRow(QStringLiteral("Da Operatore"), LabelDaOp);
  form->addRow(QStringLiteral("Prezzo"), LabelPrezzo);
  form->addRow(QStringLiteral("Fatta il"), LabelFatta);
  form->addRow(QStringLiteral("Data Consolidamento"), LabelConsolid);
  form->addRow(QStringLiteral("a Operatore"), cxLookupComboBoxOp);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(PanelStorno);
  lay->addLayout(ui::OkCancelRow(ok));
  connect(cxDateEditCambio, &QDateEdit::editingFinished, this, &TStornoOpDlg::DataCambiata);
  connect(BtnOk, &QPushButton::clicked, this, &TStornoOpDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An invalid date blanks the label and also turns off the comparison in DataCambiata.
void TStornoOpDlg::SetDataConsolid(const QDate& date) {
  data_consolid = date;
  LabelConsolid->setText(dateText(date));
}

// Showing the panel also ticks the box, and hiding it unticks it; locked only keeps the user from
// changing the tick. The window is shrunk to fit only when the panel goes away.
void TStornoOpDlg::SetStorno(bool shown, bool locked) {
  PanelStorno->setVisible(shown);
  CheckBoxStorno->setChecked(shown);
  CheckBoxStorno->setEnabled(!locked);
  if (!shown) adjustSize();
}

// Nothing is compared while the panel is hidden or no consolidation date is set. The consolidation
// day itself is refused too: with 10/03 consolidated, 10/03 is turned down and 11/03 accepted. A
// refused date is replaced by today's.
void TStornoOpDlg::DataCambiata() {
  if (PanelStorno->isHidden() || !data_consolid.isValid()) return;
  if (cxDateEditCambio->date() <= data_consolid) {
    ui::showMessage(QStringLiteral("La data non può essere inferiore al consolidamento"));
    cxDateEditCambio->setDate(QDate::currentDate());
  }
}

void TStornoOpDlg::Conferma() {
  DataCambiata();
  const QString chosen = cxLookupComboBoxOp->currentData().toString();
  // Covers both no choice and the operator the row already had; the dialog stays open and the row
  // is left untouched.
  if (chosen.isEmpty() || chosen == m_previous) {
    ui::showMessage(QStringLiteral("Selezionare un operatore diverso"));
    return;
  }
  try {
    // The row may not be in edit yet, and DOTTORE can be set only in an editing state. accept() is
    // reached only after the post succeeds, so an accepted result means the new operator was
    // posted; on an error the message is shown and the dialog stays open.
    if (!m_row->isEditing()) m_row->edit();
    m_row->fieldByName(QStringLiteral("DOTTORE")).setAsString(chosen);
    m_row->post();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  accept();
}
