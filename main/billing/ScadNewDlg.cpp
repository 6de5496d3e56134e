/*
 * Edits the current row of a due-dates dataset through widgets bound to its fields, then posts or
 * cancels that row. Both ways of saving run Checked() first and PostShown() second; the continuing
 * one also adds the row's total to NewImporto and appends the next row with the remainder
 * NextDueDateStep gives. TotImporto and the optional controls have to be set between construction
 * and exec(), which takes their visibility into account. Closing without acceptance drops the
 * pending edit in done(). The adapter at the end offers the dialog through IScadNewDialog and
 * registers its factory.
 */
#include "ScadNewDlg.h"

#include "IntestRecCont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "SqlDataSet.h"
#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "PaymentRules.h"
#include "PianoScadDlg.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegPagWidgets.h"

using namespace billing;

// Builds the widgets, lays them out, fills the combo lists, binds the fields and only then
// connects the signals, so the lists are in place before a field value is bound to them. dueDates
// must not be null, as it is used right here; neither dataset is owned by the dialog. isloading
// stays true until exec().
TScadNewDlg::TScadNewDlg(ds::DataSet* dueDates, ds::DataSet* accounts, QWidget* parent, ds::DataSet* headings)
    : QDialog(parent), m_rows(dueDates), m_accounts(accounts) {
  setObjectName(QStringLiteral("ScadNewDlg"));
  setWindowTitle(QStringLiteral("Scadenza di pagamento"));
  auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  cxDBDateEditData = MakeDateEdit(this, QStringLiteral("cxDBDateEditData"));
  cxDBCurrencyEditImporto = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditImporto"));
  cxDBCurrencyEditBollo = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditBollo"));
  cxDBCurrencyEditRA = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditRA"));
  cxDBCurrencyEditIva = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditIva"));
  LabelTotale = new QLabel(this);
  LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
  DBEditDescrizione = MakeLineEdit(this, QStringLiteral("DBEditDescrizione"));
  DBEditNumero = MakeLineEdit(this, QStringLiteral("DBEditNumero"));
  DBCheckBoxPagato = new QCheckBox(QStringLiteral("Scadenza Pagata"), this);
  DBCheckBoxPagato->setObjectName(QStringLiteral("DBCheckBoxPagato"));
  DBLookupComboBoxInt = new QComboBox(this);
  DBLookupComboBoxInt->setObjectName(QStringLiteral("DBLookupComboBoxInt"));
  cxDBComboBoxConv = new QComboBox(this);
  cxDBComboBoxConv->setObjectName(QStringLiteral("cxDBComboBoxConv"));
  LabelConv = label(QStringLiteral("Convenzione"), cxDBComboBoxConv);
  DBCheckBoxSollecito = new QCheckBox(QStringLiteral("Inviato sollecito"), this);
  DBCheckBoxSollecito->setObjectName(QStringLiteral("DBCheckBoxSollecito"));
  cxDBDateEditDataSoll = MakeDateEdit(this, QStringLiteral("cxDBDateEditDataSoll"));
  LabelDataSoll = label(QStringLiteral("Data Sollecito"), cxDBDateEditDataSoll);
  DBLookupComboBoxConto = new QComboBox(this);
  DBLookupComboBoxConto->setObjectName(QStringLiteral("DBLookupComboBoxConto"));
  LabelConto = label(QStringLiteral("Conto"), DBLookupComboBoxConto);
  ButtonPulisciConto = new QToolButton(this);
  ButtonPulisciConto->setObjectName(QStringLiteral("ButtonPulisciConto"));
  ButtonPulisciConto->setText(QStringLiteral("..."));
  ButtonPulisciConto->setToolTip(QStringLiteral("Pulisci campo conto"));
  ButtonAnagrafica = new QPushButton(QStringLiteral("Anagrafica"), this);
  ButtonAnagrafica->setObjectName(QStringLiteral("ButtonAnagrafica"));
  ButtonAnagrafica->setToolTip(QStringLiteral("Anagrafica del record contabile"));
  ButtonNuova = new QPushButton(QStringLiteral("&Salva e Continua"), this);
  ButtonNuova->setObjectName(QStringLiteral("ButtonNuova"));
  ButtonNuova->setToolTip(QStringLiteral("Imposta un'altra scadenza per lo stesso documento"));
  // Hidden explicitly because exec() asks isHidden() to decide whether the counter line is shown.
  // A caller that wants a series of due dates turns the button on before exec().
  ButtonNuova->setVisible(false);
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;

  auto* g = new QGridLayout;
  int r = 0;
  g->addWidget(label(QStringLiteral("&Data scadenza"), cxDBDateEditData), r, 0);
  g->addWidget(cxDBDateEditData, r, 1);
  g->addWidget(label(QStringLiteral("&Importo"), cxDBCurrencyEditImporto), r, 2);
  g->addWidget(cxDBCurrencyEditImporto, r++, 3);
  g->addWidget(label(QStringLiteral("&Bollo"), cxDBCurrencyEditBollo), r, 0);
  g->addWidget(cxDBCurrencyEditBollo, r, 1);
  g->addWidget(label(QStringLiteral("&R.A."), cxDBCurrencyEditRA), r, 2);
  g->addWidget(cxDBCurrencyEditRA, r++, 3);
  g->addWidget(label(QStringLiteral("I&VA"), cxDBCurrencyEditIva), r, 0);
  g->addWidget(cxDBCurrencyEditIva, r, 1);
  g->addWidget(new QLabel(QStringLiteral("Totale"), this), r, 2);
  g->addWidget(LabelTotale, r++, 3);
  g->addWidget(label(QStringLiteral("D&escrizione"), DBEditDescrizione), r, 0);
  g->addWidget(DBEditDescrizione, r++, 1, 1, 3);
  g->addWidget(label(QStringLiteral("Rif Fatt Numero"), DBEditNumero), r, 0);
  g->addWidget(DBEditNumero, r, 1);
  g->addWidget(DBCheckBoxPagato, r++, 2, 1, 2);
  g->addWidget(label(QStringLiteral("Intest. fiscale"), DBLookupComboBoxInt), r, 0);
  g->addWidget(DBLookupComboBoxInt, r, 1);
  g->addWidget(LabelConv, r, 2);
  g->addWidget(cxDBComboBoxConv, r++, 3);
  g->addWidget(DBCheckBoxSollecito, r, 0);
  g->addWidget(LabelDataSoll, r, 2);
  g->addWidget(cxDBDateEditDataSoll, r++, 3);
  g->addWidget(LabelConto, r, 0);
  auto* conto = new QHBoxLayout;
  conto->addWidget(DBLookupComboBoxConto, 1);
  conto->addWidget(ButtonPulisciConto);
  g->addLayout(conto, r, 1);
  g->addWidget(ButtonAnagrafica, r++, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Label2);
  buttons->addStretch();
  buttons->addWidget(ButtonNuova);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(g);
  lay->addLayout(buttons);

  // The opener's headings win; those of the main data module are only a fallback. With neither,
  // the combo gets no list.
  if (!headings && DMClt) headings = dmshared::IBIntestazioni(*DMClt);
  if (headings) FillCombo(DBLookupComboBoxInt, headings, QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"), true);
  // The description is both key and shown text here, so CONVENZIONATO holds the description
  // itself, while headings and accounts are keyed by SIGLA.
  if (DMClt) FillCombo(cxDBComboBoxConv, dmshared::IBConv(*DMClt), QStringLiteral("DESCRIZIONE"), QStringLiteral("DESCRIZIONE"), true);
  FillCombo(DBLookupComboBoxConto, m_accounts, QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"), true);
  // A field the dataset lacks leaves its widget unbound, so the same dialog can serve datasets
  // with different columns.
  auto bind = [this](QWidget* w, const char* field) {
    if (m_rows->findField(QString::fromLatin1(field))) ds::FieldBinder::bind(w, m_rows, QString::fromLatin1(field));
  };
  bind(cxDBDateEditData, "DATA");
  bind(cxDBCurrencyEditImporto, "IMPORTO");
  bind(cxDBCurrencyEditBollo, "IMPORTO_TASSE");
  bind(cxDBCurrencyEditRA, "IMPORTORA");
  bind(cxDBCurrencyEditIva, "IMPORTOIVA");
  bind(DBEditDescrizione, "DESCRIZIONE");
  bind(DBEditNumero, "NUMERO");
  bind(DBCheckBoxPagato, "PAGATO");
  bind(DBLookupComboBoxInt, "INTESTAZIONE");
  bind(cxDBComboBoxConv, "CONVENZIONATO");
  // INSCADENZA carries the reminder flag and DATASCAD the reminder date; the due date itself is
  // DATA.
  bind(DBCheckBoxSollecito, "INSCADENZA");
  bind(cxDBDateEditDataSoll, "DATASCAD");
  bind(DBLookupComboBoxConto, "CONTO");
  // The agreement combo starts hidden, and SetConvenzioniVisible(true) has to be called for the
  // cases that use it.
  SetConvenzioniVisible(false);

  // The total is a plain label bound to no field, so it must be recomputed both when the row
  // changes and when another row becomes current.
  connect(m_rows, &ds::DataSet::rowChanged, this, [this] { CalcTotale(); });
  connect(m_rows, &ds::DataSet::scrolled, this, [this] { CalcTotale(); });
  connect(DBCheckBoxSollecito, &QCheckBox::toggled, this, [this](bool on) {
    // Today's date is proposed only on a tick made after loading, and only if no reminder date is
    // there yet: a stored date is kept, and unticking does not clear it.
    if (isloading || !on || !DateOfField(m_rows, QStringLiteral("DATASCAD")).isNull()) return;
    try {
      if (!m_rows->isEditing()) m_rows->edit();
      m_rows->fieldByName(QStringLiteral("DATASCAD")).setAsDate(QDate::currentDate());
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  connect(ButtonPulisciConto, &QToolButton::clicked, this, [this] {
    try {
      // The row may be merely shown and not in edit, and a field can be changed only in an editing
      // state. The account is cleared, not set to an empty text.
      if (!m_rows->isEditing()) m_rows->edit();
      m_rows->fieldByName(QStringLiteral("CONTO")).clear();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
  connect(ButtonAnagrafica, &QPushButton::clicked, this, [this] {
    // The second dialog works on the same dataset and runs modally, so the current row stays put
    // while it is open.
    TintestreccontDlg dlg(m_rows, this);
    dlg.exec();
  });
  connect(ButtonNuova, &QPushButton::clicked, this, &TScadNewDlg::SalvaEContinua);
  connect(BtnOk, &QPushButton::clicked, this, &TScadNewDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  CalcTotale();
}

void TScadNewDlg::SetConvenzioniVisible(bool visible) {
  cxDBComboBoxConv->setVisible(visible);
  LabelConv->setVisible(visible);
}

// Hides the reminder's box, label and date together.
void TScadNewDlg::HideReminder() {
  m_reminderHidden = true;
  DBCheckBoxSollecito->setVisible(false);
  LabelDataSoll->setVisible(false);
  cxDBDateEditDataSoll->setVisible(false);
  // Gives back 70 pixels of height for the hidden line. The lower bound keeps the result from
  // going negative: a height of 50 gives 0, not -20.
  resize(width(), std::max(0, height() - 70));
}

void TScadNewDlg::CalcTotale() { LabelTotale->setText(RowTotal(m_rows).toString(2, true)); }

// Settles what depends on choices made after construction. isHidden() is asked instead of
// isVisible() because a child of a dialog not yet shown is never visible, while isHidden() tells
// whether it was hidden explicitly.
int TScadNewDlg::exec() {
  Label2->setText(LoadLocalizedString(45123).arg(cont));
  Label2->setVisible(!ButtonNuova->isHidden());
  LabelConv->setVisible(!cxDBComboBoxConv->isHidden());
  // The paid box is offered only if the row is not already being edited when the dialog opens, so
  // a freshly appended due date does not show it.
  DBCheckBoxPagato->setVisible(!m_rows->isEditing());
  // From here on a tick on the reminder box counts as the user's and may fill in the date.
  isloading = false;
  // Without an accounts dataset there is nothing to choose from, so label, combo and clear button
  // go together.
  if (!m_accounts) {
    LabelConto->setVisible(false);
    DBLookupComboBoxConto->setVisible(false);
    ButtonPulisciConto->setVisible(false);
  }
  CalcTotale();
  return QDialog::exec();
}

// Gathers the values from the dataset row, not from the widgets, and leaves the verdict to
// CheckDueDate. Returns true if the row may be posted; otherwise it shows the message, moves the
// focus and returns false, and both callers then stop with the dialog still open.
bool TScadNewDlg::Checked() {
  DueDateCheckInput in;
  in.date = DateOfField(m_rows, QStringLiteral("DATA"));
  in.amountEmpty = IsNullOrZero(m_rows, QStringLiteral("IMPORTO"));
  in.descrizione = TextOf(m_rows, QStringLiteral("DESCRIZIONE"));
  // Without DMClt, or when IsContabForn holds, the flag is false and NoContOld is not asked.
  in.noContOld = DMClt && !dmshared::IsContabForn(*DMClt) && dmshared::NoContOld(*DMClt);
  const CheckFailure failure = CheckDueDate(in);
  if (!failure.failed()) return true;
  ui::showMessage(failure.message);
  // The description takes the focus for any failure not tied to DATA or IMPORTO.
  QWidget* focus = DBEditDescrizione;
  if (failure.field == QLatin1String("DATA")) focus = cxDBDateEditData;
  else if (failure.field == QLatin1String("IMPORTO")) focus = cxDBCurrencyEditImporto;
  focus->setFocus();
  return false;
}

void TScadNewDlg::SalvaEContinua() {
  if (!Checked()) return;
  // Worked out before the post but stored in NewImporto only after it succeeds, so a failed post
  // and a second try do not count the row twice. With 40 already given and a row total of 35,
  // given is 75.
  const Currency given = NewImporto + RowTotal(m_rows);
  // These three must be read now: after append() the current row is the new one, and the values to
  // carry over would be out of reach.
  const QDate data = DateOfField(m_rows, QStringLiteral("DATA"));
  const QString numero = TextOf(m_rows, QStringLiteral("NUMERO"));
  const QString descrizione = TextOf(m_rows, QStringLiteral("DESCRIZIONE"));
  if (!PostShown(*m_rows)) return;
  NewImporto = given;
  const ContinueStep step = NextDueDateStep(TotImporto, NewImporto);
  // The row is already posted at this point, so closing as accepted loses nothing and no further
  // row is opened.
  if (step.close) {
    accept();
    return;
  }
  try {
    // The new row repeats date, number and description, and its IMPORTO starts from the remainder;
    // the user can still change them all. If this step fails, the row posted before it stays
    // posted and the dialog remains open.
    m_rows->append();
    m_rows->fieldByName(QStringLiteral("DATA")).setAsDate(data);
    m_rows->fieldByName(QStringLiteral("NUMERO")).setAsString(numero);
    m_rows->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(descrizione);
    m_rows->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(step.remainder);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  // Counted only once the new row is filled, so the line shows the number of the due date now
  // being entered.
  ++cont;
  Label2->setText(LoadLocalizedString(45123).arg(cont));
  // Same rule as in exec(): a row just appended does not offer the paid box.
  DBCheckBoxPagato->setVisible(false);
  CalcTotale();
}

// Saves the row and closes. A failed check or post leaves the dialog open with the entry still
// there to correct. NewImporto is not updated, since the series ends here.
void TScadNewDlg::Conferma() {
  if (!Checked()) return;
  if (!PostShown(*m_rows)) return;
  accept();
}

// Accepting, rejecting, Esc and the window's close button all end here, so this is the one place
// that tidies up after a dismissed dialog.
void TScadNewDlg::done(int r) {
  if (r != QDialog::Accepted) {
    try {
      // Only the row still in edit is dropped; due dates already posted by SalvaEContinua are not
      // undone. The refresh needs an open dataset with a current row. An error in either step is
      // swallowed so that QDialog::done() still runs and the dialog closes.
      if (m_rows->isEditing()) m_rows->cancel();
      if (m_rows->active() && !m_rows->isEmpty()) m_rows->refresh();
    } catch (const std::exception&) {
    }
  }
  QDialog::done(r);
}

namespace {

// Lets callers that know only IScadNewDialog drive the dialog. It holds the dialog by value and
// without a parent, so the dialog lives as long as the adapter. No headings are passed, which
// leaves the constructor to its fallback.
class ScadNewDialog : public IScadNewDialog {
public:
  ScadNewDialog(ds::DataSet* dueDates, ds::DataSet* accounts) : dlg(dueDates, accounts) {}
  TScadNewDlg dlg;
  void SetConvenzioniVisible(bool visible) override { dlg.SetConvenzioniVisible(visible); }
  void HideReminder() override { dlg.HideReminder(); }
  void SetNuovaVisible(bool visible) override { dlg.ButtonNuova->setVisible(visible); }
  void SetTotImporto(Currency total) override { dlg.TotImporto = total; }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

}  // namespace

// Has to run before anything calls DMDialogs().ScadNew. Each call of the factory builds a new
// dialog, so cont and NewImporto start afresh for every series. The plan dialogs are registered
// along with it.
void RegisterDueDateDialogs() {
  DMDialogs().ScadNew = [](ds::DataSet* dueDates, ds::DataSet* accounts) {
    return std::make_unique<ScadNewDialog>(dueDates, accounts);
  };
  RegisterPlanDialogs();
}
