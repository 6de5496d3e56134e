/*
 * Edits the current row of a deposit dataset owned by the caller and posts it, together with the
 * folder's deposit date. Most controls are bound to their fields, but date, amount and description
 * are loaded by exec and written back by Conferma. impPag has to be set before exec, which derives
 * the dialog's mode from it and from the dataset's insert state, and then clears isloading so that
 * the change handlers start working. A change of amount recomputes stamp duty and totals. The data
 * module reaches the dialog through the factory registered at the end.
 */
#include "DepositoDati.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "SqlDataSet.h"
#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "IntestRecCont.h"
#include "LmError.h"
#include "Prompter.h"
#include "RegPagWidgets.h"
#include "UserRegistry.h"
#include "money/Money.h"

using namespace billing;

namespace {

const QString depositKey = QStringLiteral("\\software\\quor software\\lumetra\\Deposito");

// The tests run in this order so that IBCart is touched only with a data module present; after a
// true result callers may use *DMClt without a check of their own.
bool folderOpen() { return DMClt && dmshared::IBCart(*DMClt)->active() && !dmshared::IBCart(*DMClt)->isEmpty(); }

}  // namespace

// The comparison is strict: with a minimum of 50.00 and a bollo of 2.00, an amount of 50.00 gives
// nullopt and 50.01 gives 2.00. nullopt makes ImportoCambiato clear the field instead of storing a
// zero.
std::optional<Currency> DepositStamp(Currency amount, Currency minimum, Currency bollo) {
  if (minimum < amount) return bollo;
  return std::nullopt;
}

// The dataset must not be null and must outlive the dialog, which keeps the bare pointer and reads
// its fields at once.
TDepositoDatiDlg::TDepositoDatiDlg(ds::DataSet* deposits, QWidget* parent) : QDialog(parent), m_deposits(deposits) {
  setObjectName(QStringLiteral("DepositoDatiDlg"));
  setWindowTitle(QStringLiteral("Deposito"));
  cxDBDateEditData = new ui::DateEdit(this, false);
  cxDBDateEditData->setObjectName(QStringLiteral("cxDBDateEditData"));
  cxDBDateEditData->setCalendarPopup(true);
  cxDBDateEditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  cxDBCurrencyEditImporto = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditImporto"));
  cxDBCurrencyEditBollo = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditBollo"));
  DBEditDescrizione = MakeLineEdit(this, QStringLiteral("DBEditDescrizione"), 60);
  DBLookupComboBoxCassa = new QComboBox(this);
  DBLookupComboBoxCassa->setObjectName(QStringLiteral("DBLookupComboBoxCassa"));
  DBLookupComboBoxOp = new QComboBox(this);
  DBLookupComboBoxOp->setObjectName(QStringLiteral("DBLookupComboBoxOp"));
  DBEdit3 = MakeLineEdit(this, QStringLiteral("DBEdit3"));
  DBEditNumero = MakeLineEdit(this, QStringLiteral("DBEditNumero"));
  BtnNumDep = new QPushButton(QStringLiteral("..."), this);
  BtnNumDep->setObjectName(QStringLiteral("BtnNumDep"));
  BtnNumDep->setToolTip(QStringLiteral("Richiesta Progressivo"));
  DBLookupComboBoxInt = new QComboBox(this);
  DBLookupComboBoxInt->setObjectName(QStringLiteral("DBLookupComboBoxInt"));
  DBEditInt = MakeLineEdit(this, QStringLiteral("DBEditInt"));
  DBLookupComboBoxTipoPag = new QComboBox(this);
  DBLookupComboBoxTipoPag->setObjectName(QStringLiteral("DBLookupComboBoxTipoPag"));
  DBEditDescrPag = MakeLineEdit(this, QStringLiteral("DBEditDescrPag"));
  LabelImporto = new QLabel(QStringLiteral("Im&porto"), this);
  LabelImporto->setBuddy(cxDBCurrencyEditImporto);
  LabelNumero = new QLabel(QStringLiteral("Numero"), this);
  LabelTotDep = new QLabel(QStringLiteral("Totale Deposito"), this);
  LabelTotDep->setObjectName(QStringLiteral("LabelTotDep"));
  LabelTotDepVal = new QLabel(this);
  LabelTotDepVal->setObjectName(QStringLiteral("LabelTotDepVal"));
  LabelTotVers = new QLabel(QStringLiteral("Totale da Versare"), this);
  LabelTotVers->setObjectName(QStringLiteral("LabelTotVers"));
  LabelTotVersVal = new QLabel(this);
  LabelTotVersVal->setObjectName(QStringLiteral("LabelTotVersVal"));
  CBTotVers = new QCheckBox(QStringLiteral("Genera pag. separati per il Tot. Deposito e da Versare"), this);
  CBTotVers->setObjectName(QStringLiteral("CBTotVers"));
  BtnStampa = new QPushButton(QStringLiteral("Stampa"), this);
  BtnStampa->setObjectName(QStringLiteral("BtnStampa"));
  BtnAnagrafica = new QPushButton(QStringLiteral("Anagrafica"), this);
  BtnAnagrafica->setObjectName(QStringLiteral("BtnAnagrafica"));
  BtnAnagrafica->setToolTip(QStringLiteral("Anagrafica del record contabile"));

  auto* g = new QGridLayout;
  int r = 0;
  // Adds one captioned line and moves r on. The amount and number lines are laid out by hand
  // instead, because exec later changes the text of their labels and so needs them as members.
  auto row = [&](const QString& caption, QWidget* a, QWidget* b = nullptr) {
    auto* l = new QLabel(caption, this);
    l->setBuddy(a);
    g->addWidget(l, r, 0);
    if (b) {
      auto* h = new QHBoxLayout;
      h->addWidget(a, 1);
      h->addWidget(b);
      g->addLayout(h, r++, 1);
    } else {
      g->addWidget(a, r++, 1);
    }
  };
  row(QStringLiteral("&Data"), cxDBDateEditData);
  g->addWidget(LabelImporto, r, 0);
  g->addWidget(cxDBCurrencyEditImporto, r++, 1);
  row(QStringLiteral("Bollo"), cxDBCurrencyEditBollo);
  row(QStringLiteral("&Descrizione"), DBEditDescrizione);
  row(QStringLiteral("&Banca/Cassa"), DBLookupComboBoxCassa);
  row(QStringLiteral("O&peratore"), DBLookupComboBoxOp, DBEdit3);
  g->addWidget(LabelNumero, r, 0);
  auto* num = new QHBoxLayout;
  num->addWidget(DBEditNumero, 1);
  num->addWidget(BtnNumDep);
  g->addLayout(num, r++, 1);
  row(QStringLiteral("Int. Fisc."), DBLookupComboBoxInt, DBEditInt);
  row(QStringLiteral("Ti&po"), DBLookupComboBoxTipoPag);
  row(QStringLiteral("D&escrizione"), DBEditDescrPag);
  g->addWidget(LabelTotDep, r, 0);
  g->addWidget(LabelTotDepVal, r++, 1);
  g->addWidget(LabelTotVers, r, 0);
  g->addWidget(LabelTotVersVal, r++, 1);
  g->addWidget(CBTotVers, r++, 0, 1, 2);

  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(g);
  lay->addLayout(ui::OkCancelRow(ok, {BtnStampa, BtnAnagrafica}));

  // The lists are filled before the boxes are bound below, so a box has its entries by the time it
  // is tied to a field.
  if (DMClt) {
    FillCombo(DBLookupComboBoxCassa, dmshared::IBCassaBanche(*DMClt), QStringLiteral("SIGLA"),
              QStringLiteral("DESCRIZIONE"), true);
    FillCombo(DBLookupComboBoxOp, dmshared::IBDSOperatori(*DMClt), QStringLiteral("SIGLA"),
              QStringLiteral("DESCRIZIONE"), true);
    FillCombo(DBLookupComboBoxInt, dmshared::IBIntestazioni(*DMClt), QStringLiteral("SIGLA"),
              QStringLiteral("DESCRIZIONE"), true);
    FillCombo(DBLookupComboBoxTipoPag, dmshared::IBTipoPag(*DMClt), QStringLiteral("SIGLA"),
              QStringLiteral("DESCRIZIONE"), true);
  }
  // A column missing from the dataset leaves its control unbound instead of failing. DOTTORE and
  // INTESTAZIONE are each bound twice, to the list and to the edit beside it, so the code can be
  // picked or typed.
  auto bind = [this](QWidget* w, const char* field) {
    if (m_deposits->findField(QString::fromLatin1(field))) ds::FieldBinder::bind(w, m_deposits, QString::fromLatin1(field));
  };
  bind(cxDBCurrencyEditBollo, "IMPORTO_TASSE");
  bind(DBLookupComboBoxCassa, "CASSA_BANCA");
  bind(DBLookupComboBoxOp, "DOTTORE");
  bind(DBEdit3, "DOTTORE");
  bind(DBEditNumero, "NUMERO");
  bind(DBLookupComboBoxInt, "INTESTAZIONE");
  bind(DBEditInt, "INTESTAZIONE");
  bind(DBLookupComboBoxTipoPag, "TIPOPAG");
  bind(DBEditDescrPag, "DESCRPAG");

  // textEdited comes from typing and not from setText, so loading the amount in exec does not land
  // here. Text that is not a valid amount leaves the field at the last valid one; Conferma parses
  // the text again.
  connect(cxDBCurrencyEditImporto, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool valid = false;
    const Currency amount = Currency::fromString(text, &valid);
    if (!valid || m_busy) return;
    if (!m_deposits->isEditing()) m_deposits->edit();
    m_deposits->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amount);
    ImportoCambiato();
  });
  connect(m_deposits, &ds::DataSet::rowChanged, this, [this] { CalcolaTotali(); });
  // Stored as the default for the next new deposit. exec restores the box while isloading is still
  // true, so the restored value is not written back.
  connect(CBTotVers, &QCheckBox::toggled, this, [this](bool on) {
    if (isloading || !m_inserting) return;
    settings::UserRegistry reg;
    if (reg.OpenKey(depositKey, true)) reg.WriteBool(QStringLiteral("CBTotVers"), on);
  });
  connect(BtnNumDep, &QPushButton::clicked, this, &TDepositoDatiDlg::RichiestaProgressivo);
  connect(BtnOk, &QPushButton::clicked, this, &TDepositoDatiDlg::Conferma);
  connect(BtnStampa, &QPushButton::clicked, this, &TDepositoDatiDlg::Stampa);
  connect(BtnCancel, &QPushButton::clicked, this, &TDepositoDatiDlg::Annulla);
  connect(BtnAnagrafica, &QPushButton::clicked, this, [this] {
    TintestreccontDlg dlg(m_deposits, this);
    dlg.exec();
  });
}

// Closes the two ways of posting the row; the cancel and Anagrafica buttons keep working.
void TDepositoDatiDlg::SetReadOnly(bool readOnly) {
  BtnOk->setEnabled(!readOnly);
  BtnStampa->setEnabled(!readOnly);  // it posts as "Ok" does
}

void TDepositoDatiDlg::SetDateEnabled(bool enabled) { cxDBDateEditData->setEnabled(enabled); }
void TDepositoDatiDlg::SetNumDepEnabled(bool enabled) { BtnNumDep->setEnabled(enabled); }
// Both controls write DOTTORE, so they have to be locked together.
void TDepositoDatiDlg::SetOperatorLocked(bool locked) {
  DBLookupComboBoxOp->setEnabled(!locked);
  DBEdit3->setEnabled(!locked);
}

int TDepositoDatiDlg::exec() {
  // Taken once, before anything can change the state; the totals, the numbering and the cancel
  // path all rely on it.
  m_inserting = m_deposits->state() == ds::State::Insert;
  ds::Field* date = m_deposits->findField(QStringLiteral("DATA"));
  // Today's date stands in for a null DATA in the control alone; the field gets it when Conferma
  // runs.
  cxDBDateEditData->setDate(date && !date->isNull() ? date->asDate() : QDate::currentDate());
  // The starting point for ImportoCambiato: opening a row and confirming the same amount leaves
  // its stamp duty as it was.
  m_lastAmount = MoneyOf(m_deposits, QStringLiteral("IMPORTO"));
  cxDBCurrencyEditImporto->setText(m_lastAmount.toString(2));
  DBEditDescrizione->setText(TextOf(m_deposits, QStringLiteral("DESCRIZIONE")));
  const bool paying = !impPag.isZero();
  LabelTotVers->setVisible(paying);
  LabelTotVersVal->setVisible(paying);
  CBTotVers->setVisible(paying);
  if (m_inserting) {
    settings::UserRegistry reg;
    if (reg.OpenKey(depositKey, false) && reg.ValueExists(QStringLiteral("CBTotVers")))
      CBTotVers->setChecked(reg.ReadBool(QStringLiteral("CBTotVers")));
  }
  if (DMClt) dmshared::Money(*DMClt).ReopenIntestazioni(TextOf(m_deposits, QStringLiteral("INTESTAZIONE")));
  if (paying) LabelImporto->setText(QStringLiteral("Importo da scalare"));
  // A new plain deposit takes its number at Ok. An existing row, or a deposit used for a payment,
  // is not numbered there, though the "..." button can still draw one.
  toNumber = !paying && m_inserting;
  if (toNumber) LabelNumero->setText(QStringLiteral("Numero (Assegn. su Ok)"));
  const bool folder = folderOpen();
  BtnStampa->setVisible(folder);
  LabelTotDep->setVisible(folder);
  LabelTotDepVal->setVisible(folder);
  // Has to precede CalcolaTotali, which returns at once while the flag is set.
  isloading = false;
  CalcolaTotali();
  return QDialog::exec();
}

void TDepositoDatiDlg::CalcolaTotali() {
  if (isloading) return;
  const Currency amount = MoneyOf(m_deposits, QStringLiteral("IMPORTO"));
  if (folderOpen()) {
    Currency total = MoneyOf(dmshared::IBCart(*DMClt), QStringLiteral("DEPOSITO_IMPORTO"));
    if (m_inserting) total += amount;
    LabelTotDepVal->setText(total.toString(2, true));
  }
  if (!impPag.isZero()) LabelTotVersVal->setText((amount + impPag).toString(2, true));
}

// Runs while typing and again from Conferma. The comparison with m_lastAmount makes the second
// call do nothing if the amount is the same, so a stamp duty corrected by hand after typing the
// amount survives Ok.
void TDepositoDatiDlg::ImportoCambiato() {
  const Currency amount = MoneyOf(m_deposits, QStringLiteral("IMPORTO"));
  if (isloading || amount == m_lastAmount || !DMClt) return;
  m_lastAmount = amount;
  const std::optional<Currency> stamp =
      DepositStamp(amount, MoneyOf(dmshared::IBImpCont(*DMClt), QStringLiteral("IMPMINBOLLO")),
                   MoneyOf(dmshared::IBImpCont(*DMClt), QStringLiteral("BOLLO")));
  if (ds::Field* f = m_deposits->findField(QStringLiteral("IMPORTO_TASSE"))) {
    if (!m_deposits->isEditing()) m_deposits->edit();
    if (stamp) f->setAsCurrency(*stamp);
    else f->clear();
  }
  CalcolaTotali();
}

// A result of 0 or more is kept in newnum so that Annulla can give the number back; a negative one
// still counts as success. Clearing toNumber prevents a second draw, also when the post fails
// afterwards and Ok is pressed again.
bool TDepositoDatiDlg::PrendiNumero() {
  if (!DMClt) return false;
  try {
    const int drawn = dmshared::Money(*DMClt).NuovoNumeroDeposito(*m_deposits);
    if (drawn >= 0) newnum = drawn;
    toNumber = false;
    return true;
  } catch (const lm::Error& e) {
    ui::showMessage(e.message());
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  return false;
}

void TDepositoDatiDlg::RichiestaProgressivo() { PrendiNumero(); }

// Each failing step returns before accept, so the dialog stays open with the input in place. The
// number is drawn after the fields are written and before the post, so that it is saved with the
// row.
void TDepositoDatiDlg::Conferma() {
  Currency amount;
  if (!CentsOf(cxDBCurrencyEditImporto->text(), amount)) {
    cxDBCurrencyEditImporto->setFocus();
    return;
  }
  try {
    if (!m_deposits->isEditing()) m_deposits->edit();
    m_deposits->fieldByName(QStringLiteral("DATA")).setAsDate(cxDBDateEditData->date());
    m_deposits->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(DBEditDescrizione->text().trimmed());
    // On a new row the amount is written even when it equals what the field already reads as.
    if (MoneyOf(m_deposits, QStringLiteral("IMPORTO")) != amount || m_inserting) {
      m_deposits->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amount);
      ImportoCambiato();
    }
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  // A receipt without a heading takes no number.
  if (toNumber && !TextOf(m_deposits, QStringLiteral("INTESTAZIONE")).isEmpty() && !PrendiNumero()) return;
  // Read before the post, so the folder's date below does not depend on where the dataset stands
  // afterwards.
  const QDate date = DateOfField(m_deposits, QStringLiteral("DATA"));
  if (!PostShown(*m_deposits)) return;
  if (folderOpen()) {
    ds::DataSet* cart = dmshared::IBCart(*DMClt);
    ds::Field* when = cart->findField(QStringLiteral("DEPOSITO_DATA"));
    // The folder takes the date of its first deposit and of any later negative one. With
    // DEPOSITO_DATA empty, 100.00 on 12 March sets it; 50.00 on 20 March leaves it; -30.00 on 5
    // April moves it to 5 April.
    if (when && !dmshared::ReadOnly(*DMClt) && (when->isNull() || amount < Currency())) {
      if (!cart->isEditing()) cart->edit();
      when->setAsDate(date);
    }
    // This also posts folder edits that were already open before the dialog.
    if (cart->isEditing()) PostShown(*cart);
  }
  accept();
}

// Conferma returns nothing, so success is read from the dialog itself: accept sets the result and
// hides the window. After a failed attempt the flag is taken back, or a later plain Ok would count
// as a request to print.
void TDepositoDatiDlg::Stampa() {
  stampadeposito = true;
  Conferma();
  if (result() != QDialog::Accepted || isVisible()) stampadeposito = false;
}

// Gives back a number drawn in this session if the row is new; -1 means none was drawn. Open edits
// of the folder are dropped as well. A new deposit row is not cancelled here: it is still in
// insert state when exec returns, and the caller has to deal with it.
void TDepositoDatiDlg::Annulla() {
  if (newnum != -1 && m_inserting && DMClt)
    dmshared::Money(*DMClt).AnnullaNumeroDeposito(TextOf(m_deposits, QStringLiteral("INTESTAZIONE")), newnum);
  if (DMClt && dmshared::IBCart(*DMClt)->isEditing()) dmshared::IBCart(*DMClt)->cancel();
  if (m_deposits->isEditing() && !m_inserting) m_deposits->cancel();
  reject();
}

namespace {

// Adapts the dialog to the interface used by the data module. The dialog is a member, so
// StampaDeposito and TotVers can still be asked after Execute has closed the window.
class DepositoDialog : public IDepositoDialog {
public:
  explicit DepositoDialog(ds::DataSet* deposits) : dlg(deposits) {}
  TDepositoDatiDlg dlg;
  void SetImpPag(Currency amount) override { dlg.impPag = amount; }
  void SetReadOnly(bool readOnly) override { dlg.SetReadOnly(readOnly); }
  void SetDateEnabled(bool enabled) override { dlg.SetDateEnabled(enabled); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  bool StampaDeposito() const override { return dlg.stampadeposito; }
  // The box may have been ticked from the stored default while hidden, so it counts only when
  // there is a payment.
  bool TotVers() const override { return !dlg.impPag.isZero() && dlg.CBTotVers->isChecked(); }
  void SetNumDepEnabled(bool enabled) override { dlg.SetNumDepEnabled(enabled); }
  void SetOperatorLocked(bool locked) override { dlg.SetOperatorLocked(locked); }
};

}  // namespace

// Has to run before the data module asks for a deposit window. Each call of the factory builds a
// new dialog, owned by whoever receives the pointer.
void RegisterDepositDialogs() {
  DMDialogs().DepositoDati = [](ds::DataSet* deposits) { return std::make_unique<DepositoDialog>(deposits); };
}
