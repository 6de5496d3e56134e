/*
 * Builds the entry form of one payment and keeps its dependent controls in step with the current
 * row. The constructor fills the lookup boxes from the datasets in TRegPagLookups, binds the
 * controls whose columns exist, then listens to the payments dataset: a changed row recomputes the
 * total, and a move to another row also rechecks the heading and the account split. VerificaConti
 * records in m_split whether the detail rows add up to something other than zero. SuddividiConti
 * and ApriDettaglioConti post the payment before they touch those rows and finish with
 * VerificaConti, so the button and account box show the result.
 */
#include "RegPagFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

#include "ContiDetPag.h"
#include "DMShared.h"
#include "money/Money.h"
#include "SqlDataSet.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "PaymentRules.h"
#include "Prompter.h"
#include "RegPagWidgets.h"

using namespace billing;

namespace {

// The value of a column in the row of a settings dataset whose key is `key`.
QString LookupText(ds::DataSet* rows, const QString& keyField, const QString& key, const QString& field) {
  // Every failure gives an empty string: no dataset, an empty key, a list that cannot be opened, a
  // missing column or no matching row. Callers therefore cannot tell an absent row from a blank
  // value.
  if (!rows || key.isEmpty()) return {};
  try {
    if (!rows->active()) rows->open();
  } catch (const std::exception&) {
    return {};
  }
  const ds::Field* k = rows->findField(keyField);
  const ds::Field* f = rows->findField(field);
  if (!k || !f) return {};
  // The search covers fetched rows only, so the whole list is read first. Stored keys are trimmed
  // before comparing but `key` is not, so callers must pass it trimmed; the first match wins.
  rows->fetchAll();
  for (int i = 0; i < rows->fetchedCount(); ++i)
    if (rows->valueAt(i, k->index()).toString().trimmed() == key) return rows->valueAt(i, f->index()).toString().trimmed();
  return {};
}

}  // namespace

// DsDetPag is left out on purpose of this list: it holds rows of a payment, not choices, and is
// opened by the methods that need it.
void TRegPagLookups::Prepare() const {
  for (ds::DataSet* d : {DSCasse, DSConti, DSTipoPag, DSOp, DSIntest, DSIva}) {
    if (!d) continue;
    // The try sits inside the loop so that one list that fails to open does not keep the later
    // ones from loading.
    try {
      if (!d->active()) d->open();
      d->fetchAll();
    } catch (const std::exception&) {
      // Its box stays empty; the payment can still be typed.
    }
  }
}

// Prepare runs first because a closed dataset has no usable count; it opens all the other lists
// too. One heading gives false, two give true, and a list that failed to open gives false.
bool TRegPagLookups::ShowHeadingsWhenMany() const {
  if (!DSIntest) return false;
  Prepare();
  return DSIntest->active() && DSIntest->recordCount() >= 2;
}

// Without a data module the result has null datasets and no EnsureAccount; the frame tests for
// both before using them.
TRegPagLookups MainRegPagLookups() {
  TRegPagLookups l;
  if (!DMClt) return l;
  l.DSCasse = dmshared::IBCassaBanche(*DMClt);
  l.DSConti = dmshared::IBConti(*DMClt);
  l.DSTipoPag = dmshared::IBTipoPag(*DMClt);
  l.DSOp = dmshared::IBDSOperatori(*DMClt);
  l.DSIntest = dmshared::IBIntestazioni(*DMClt);
  l.DSIva = dmshared::IBIva(*DMClt);
  l.DsDetPag = dmshared::Money(*DMClt).IBDetPag;
  // The function is stored in the frame and called later, so it tests DMClt again at that moment
  // instead of relying on the test above.
  l.EnsureAccount = [](const QString& sigla, const QString& tipo, const QString& descrizione, const QString& escluso) {
    if (DMClt) dmshared::Money(*DMClt).EnsureConto(sigla, tipo, descrizione, escluso);
  };
  return l;
}

TRegPagFrm::TRegPagFrm(ds::DataSet* payments, QWidget* parent) : TRegPagFrm(payments, MainRegPagLookups(), parent) {}

// The frame keeps the payments pointer without a null test and does not take it as a child, so the
// dataset must exist and outlive the frame. The lookups are moved into the frame, while the
// datasets they point to stay with the host.
TRegPagFrm::TRegPagFrm(ds::DataSet* payments, TRegPagLookups lookups, QWidget* parent)
    : QWidget(parent), m_payments(payments), m_lookups(std::move(lookups)) {
  setObjectName(QStringLiteral("RegPagFrm"));
  auto* g = new QGridLayout(this);
  // The buddy makes the letter after & in the caption a shortcut that moves the focus to the
  // field, so a caption and its control must be paired correctly.
  auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setBuddy(buddy);
    return l;
  };
  cxDBDateEditData = MakeDateEdit(this, QStringLiteral("cxDBDateEditData"));
  LabelData = label(QStringLiteral("&Data"), cxDBDateEditData);
  LabelData->setObjectName(QStringLiteral("LabelData"));
  cxDBCurrencyEditImporto = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditImporto"));
  cxDBCurrencyEditIva = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditIva"));
  cxDBCurrencyEditBollo = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditBollo"));
  cxDBCurrencyEditRA = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditRA"));
  cxDBCurrencyEditArrot = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditArrot"));
  LabelArrot = label(QStringLiteral("Arrot. Fattura"), cxDBCurrencyEditArrot);
  LabelTotale = new QLabel(this);
  LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
  cxDBImageComboBoxConIva = new QComboBox(this);
  cxDBImageComboBoxConIva->setObjectName(QStringLiteral("cxDBImageComboBoxConIva"));
  cxDBImageComboBoxConIva->addItem(QStringLiteral("Es. Iva"), QStringLiteral("0"));
  cxDBImageComboBoxConIva->addItem(QStringLiteral("Iva norm."), QStringLiteral("1"));
  cxDBImageComboBoxConIva->addItem(QStringLiteral("Iva scorp."), QStringLiteral("2"));
  cxDBImageComboBoxDiff = new QComboBox(this);
  cxDBImageComboBoxDiff->setObjectName(QStringLiteral("cxDBImageComboBoxDiff"));
  cxDBImageComboBoxDiff->addItem(QString(), QString());
  cxDBImageComboBoxDiff->addItem(QStringLiteral("Fatturare in differita"), QStringLiteral("1"));
  cxDBImageComboBoxDiff->addItem(QStringLiteral("Fatturato differita"), QStringLiteral("2"));
  DBEditDescrizione = MakeLineEdit(this, QStringLiteral("DBEditDescrizione"));
  DBLookupComboBoxCassa = new QComboBox(this);
  DBLookupComboBoxCassa->setObjectName(QStringLiteral("DBLookupComboBoxCassa"));
  DBLookupComboBoxConto = new QComboBox(this);
  DBLookupComboBoxConto->setObjectName(QStringLiteral("DBLookupComboBoxConto"));
  LabelConto = label(QStringLiteral("Con&to"), DBLookupComboBoxConto);
  ButtonConti = new QToolButton(this);
  ButtonConti->setObjectName(QStringLiteral("ButtonConti"));
  ButtonConti->setText(QStringLiteral("..."));
  ButtonConti->setToolTip(QStringLiteral("Dettaglio SottoConti"));
  DBLookupComboBoxOp = new QComboBox(this);
  DBLookupComboBoxOp->setObjectName(QStringLiteral("DBLookupComboBoxOp"));
  DBEdit3 = MakeLineEdit(this, QStringLiteral("DBEdit3"), 2);
  DBLookupComboBoxTipoPag = new QComboBox(this);
  DBLookupComboBoxTipoPag->setObjectName(QStringLiteral("DBLookupComboBoxTipoPag"));
  DBEditDescrPag = MakeLineEdit(this, QStringLiteral("DBEditDescrPag"));
  DBEditNumero = MakeLineEdit(this, QStringLiteral("DBEditNumero"));
  DBEditApice = MakeLineEdit(this, QStringLiteral("DBEditApice"), 8);
  cxDBDateEditDataPartita = MakeDateEdit(this, QStringLiteral("cxDBDateEditDataPartita"));
  DBCheckBoxGC = new QCheckBox(QStringLiteral("G/C"), this);
  DBCheckBoxGC->setObjectName(QStringLiteral("DBCheckBoxGC"));
  DBCheckBoxGC->setToolTip(QStringLiteral("Il pagamento è stato girocontato"));
  DBLookupComboBoxInt = new QComboBox(this);
  DBLookupComboBoxInt->setObjectName(QStringLiteral("DBLookupComboBoxInt"));
  DBEditInt = MakeLineEdit(this, QStringLiteral("DBEditInt"));
  LabelInt = label(QStringLiteral("Int. Fisc."), DBLookupComboBoxInt);
  LabelDeposito = new QLabel(QStringLiteral("N.B. Esiste un Deposito che potrà compensato dopo il pagamento"), this);
  LabelDeposito->setObjectName(QStringLiteral("LabelDeposito"));
  LabelDeposito->setVisible(false);

  // r is the current grid row. The last item of each row passes r++, which closes the row; a new
  // control in the middle of a row must pass plain r or the rest slips down.
  int r = 0;
  g->addWidget(LabelData, r, 0);
  g->addWidget(cxDBDateEditData, r, 1);
  g->addWidget(label(QStringLiteral("Im&porto"), cxDBCurrencyEditImporto), r, 2);
  g->addWidget(cxDBCurrencyEditImporto, r++, 3);
  g->addWidget(label(QStringLiteral("I&VA"), cxDBCurrencyEditIva), r, 0);
  g->addWidget(cxDBCurrencyEditIva, r, 1);
  g->addWidget(label(QStringLiteral("&Bollo"), cxDBCurrencyEditBollo), r, 2);
  g->addWidget(cxDBCurrencyEditBollo, r++, 3);
  g->addWidget(label(QStringLiteral("&R.A."), cxDBCurrencyEditRA), r, 0);
  g->addWidget(cxDBCurrencyEditRA, r, 1);
  g->addWidget(LabelArrot, r, 2);
  g->addWidget(cxDBCurrencyEditArrot, r++, 3);
  g->addWidget(new QLabel(QStringLiteral("Totale"), this), r, 0);
  g->addWidget(LabelTotale, r, 1);
  g->addWidget(cxDBImageComboBoxConIva, r, 2);
  g->addWidget(cxDBImageComboBoxDiff, r++, 3);
  g->addWidget(label(QStringLiteral("&Descrizione"), DBEditDescrizione), r, 0);
  g->addWidget(DBEditDescrizione, r++, 1, 1, 3);
  g->addWidget(label(QStringLiteral("&Banca/Cassa"), DBLookupComboBoxCassa), r, 0);
  g->addWidget(DBLookupComboBoxCassa, r, 1);
  g->addWidget(LabelConto, r, 2);
  auto* conto = new QHBoxLayout;
  conto->addWidget(DBLookupComboBoxConto, 1);
  conto->addWidget(ButtonConti);
  g->addLayout(conto, r++, 3);
  g->addWidget(label(QStringLiteral("O&peratore"), DBLookupComboBoxOp), r, 0);
  g->addWidget(DBLookupComboBoxOp, r, 1);
  g->addWidget(DBEdit3, r++, 2);
  g->addWidget(label(QStringLiteral("Ti&po"), DBLookupComboBoxTipoPag), r, 0);
  g->addWidget(DBLookupComboBoxTipoPag, r, 1);
  g->addWidget(label(QStringLiteral("D&escrizione"), DBEditDescrPag), r, 2);
  g->addWidget(DBEditDescrPag, r++, 3);
  g->addWidget(label(QStringLiteral("Rif Fatt Numero"), DBEditNumero), r, 0);
  auto* numero = new QHBoxLayout;
  numero->addWidget(DBEditNumero, 1);
  numero->addWidget(DBEditApice);
  g->addLayout(numero, r, 1);
  g->addWidget(label(QStringLiteral("Data Partita"), cxDBDateEditDataPartita), r, 2);
  g->addWidget(cxDBDateEditDataPartita, r++, 3);
  g->addWidget(DBCheckBoxGC, r, 0);
  g->addWidget(LabelInt, r, 1);
  auto* heading = new QHBoxLayout;
  heading->addWidget(DBLookupComboBoxInt, 1);
  heading->addWidget(DBEditInt);
  g->addLayout(heading, r++, 2, 1, 2);
  g->addWidget(LabelDeposito, r++, 0, 1, 4);

  // The lists are filled before the bindings are made, so that a bound box already holds the entry
  // for the code in the row.
  RefreshLists();
  // A column the dataset lacks leaves its control unbound instead of failing, which lets payments
  // datasets with different columns share this form. Some columns have two controls: DOTTORE and
  // INTESTAZIONE are each bound to a box and to a text field.
  auto bind = [this](QWidget* w, const char* field) {
    if (m_payments->findField(QString::fromLatin1(field))) ds::FieldBinder::bind(w, m_payments, QString::fromLatin1(field));
  };
  bind(cxDBDateEditData, "DATA");
  bind(cxDBCurrencyEditImporto, "IMPORTO");
  bind(cxDBCurrencyEditIva, "IMPORTOIVA");
  bind(cxDBCurrencyEditBollo, "IMPORTO_TASSE");
  bind(cxDBCurrencyEditRA, "IMPORTORA");
  bind(cxDBCurrencyEditArrot, "IMPORTO_ARROT");
  bind(cxDBImageComboBoxConIva, "CONIVA");
  bind(cxDBImageComboBoxDiff, "SALDATA_STESSO_ANNO");
  bind(DBEditDescrizione, "DESCRIZIONE");
  bind(DBLookupComboBoxCassa, "CASSA_BANCA");
  bind(DBLookupComboBoxConto, "CONTO");
  bind(DBLookupComboBoxOp, "DOTTORE");
  bind(DBEdit3, "DOTTORE");
  bind(DBLookupComboBoxTipoPag, "TIPOPAG");
  bind(DBEditDescrPag, "DESCRPAG");
  bind(DBEditNumero, "NUMERO");
  bind(DBEditApice, "APICE");
  bind(cxDBDateEditDataPartita, "DATASCAD");
  bind(DBCheckBoxGC, "FLAG1");
  bind(DBLookupComboBoxInt, "INTESTAZIONE");
  bind(DBEditInt, "INTESTAZIONE");

  // The total label is not bound to a column, so it has to be recomputed whenever the row changes.
  connect(m_payments, &ds::DataSet::rowChanged, this, [this] { CalcTotale(); });
  // Another row may have another heading and other detail rows, so a move refreshes more than an
  // edit does. VerificaConti can itself edit and post the payment, so moving to a row is not
  // always a pure read.
  connect(m_payments, &ds::DataSet::scrolled, this, [this] {
    CalcTotale();
    HeadingChanged();
    VerificaConti();
  });
  connect(ButtonConti, &QToolButton::clicked, this, &TRegPagFrm::ApriDettaglioConti);
  // currentIndexChanged also fires when code changes the selection, so the account controls follow
  // the heading of a newly shown row.
  connect(DBLookupComboBoxInt, &QComboBox::currentIndexChanged, this, &TRegPagFrm::HeadingChanged);
  // activated fires only on a choice by the user. With currentIndexChanged, merely showing another
  // payment could bring up the question about the desk.
  connect(DBLookupComboBoxTipoPag, &QComboBox::activated, this, &TRegPagFrm::PaymentTypeChanged);
  auto* updateTipo = new QAction(QStringLiteral("Update Tipo = 1"), LabelData);
  updateTipo->setObjectName(QStringLiteral("UpdateTipo1"));
  LabelData->setContextMenuPolicy(Qt::ActionsContextMenu);
  LabelData->addAction(updateTipo);
  connect(updateTipo, &QAction::triggered, this, &TRegPagFrm::UpdateTipo);
  // The form starts on the supplier side, with the patient controls hidden; a host showing a
  // patient's payment calls SetIsCliente(true).
  SetIsCliente(false);
  CalcTotale();
}

// Can be called again after the host's lists change. A box without a dataset is skipped, not
// cleared.
void TRegPagFrm::RefreshLists() {
  const TRegPagLookups& l = m_lookups;
  const auto fill = [](QComboBox* box, ds::DataSet* rows) {
    if (rows) FillCombo(box, rows, QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"), true);
  };
  fill(DBLookupComboBoxCassa, l.DSCasse);
  fill(DBLookupComboBoxConto, l.DSConti);
  fill(DBLookupComboBoxOp, l.DSOp);
  fill(DBLookupComboBoxTipoPag, l.DSTipoPag);
  fill(DBLookupComboBoxInt, l.DSIntest);
  // A code that the list lacks ("-1" of a split supplier payment) is still shown.
  if (DBLookupComboBoxConto->findData(QStringLiteral("-1")) < 0)
    DBLookupComboBoxConto->addItem(QStringLiteral("(suddiviso)"), QStringLiteral("-1"));
  // Refilling clears the selection while signals are blocked, so the binders are told to show the
  // row's code again. On the first call, from the constructor, no binder exists yet and the loop
  // finds nothing.
  for (QComboBox* box : {DBLookupComboBoxCassa, DBLookupComboBoxConto, DBLookupComboBoxOp, DBLookupComboBoxTipoPag,
                         DBLookupComboBoxInt})
    for (auto* b : box->findChildren<ds::FieldBinder*>(Qt::FindDirectChildrenOnly)) b->refresh();
}

// Changes only the flag and the visibility of four controls. VerificaConti also depends on the
// flag, so the account box follows a new side only at its next run.
void TRegPagFrm::SetIsCliente(bool patient) {
  isCliente = patient;
  cxDBImageComboBoxConIva->setVisible(patient);
  LabelArrot->setVisible(patient);
  cxDBCurrencyEditArrot->setVisible(patient);
  cxDBImageComboBoxDiff->setVisible(patient);
}

void TRegPagFrm::SetHeadingsVisible(bool visible) {
  LabelInt->setVisible(visible);
  DBLookupComboBoxInt->setVisible(visible);
  DBEditInt->setVisible(visible);
}

// The box and the code field both write DOTTORE, so they must be locked together; leaving one
// enabled would still let the operator be changed.
void TRegPagFrm::SetOperatorLocked(bool locked) {
  DBLookupComboBoxOp->setEnabled(!locked);
  DBEdit3->setEnabled(!locked);
}

void TRegPagFrm::SetDateEnabled(bool enabled) { cxDBDateEditData->setEnabled(enabled); }

// Uses RowTotal, which reads the dataset and not the text in the fields. The rounding in
// IMPORTO_ARROT is not part of the sum.
void TRegPagFrm::CalcTotale() { LabelTotale->setText(RowTotal(m_payments).toString(2, true)); }

// Decides by the sum of PREZZO, not by the number of rows: rows of 50.00 and -50.00 give zero and
// count as not split, while 30.00 and 20.00 give 50.00 and count as split. A missing, closed or
// empty detail dataset also counts as not split.
void TRegPagFrm::VerificaConti() {
  Currency sum;
  ds::DataSet* split = m_lookups.DsDetPag;
  // The split rows follow the payment; an existing payment's are read when first needed.
  if (split && !split->active() && IntOf(m_payments, QStringLiteral("AUTOID")) > 0) {
    // This runs while moving between rows, so a failed open is shown and the payment is then
    // treated as not split, instead of the exception leaving the signal handler.
    try {
      split->open();
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  }
  if (split && split->active() && !split->isEmpty()) {
    if (const ds::Field* p = split->findField(QStringLiteral("PREZZO"))) {
      split->fetchAll();
      for (int i = 0; i < split->fetchedCount(); ++i) sum += CurrencyOf(split->valueAt(i, p->index()));
    }
  }
  // IsSplit() reports this value, so it is only as fresh as the last call of this method.
  m_split = !sum.isZero();
  QFont f = ButtonConti->font();
  if (!m_split) {
    ButtonConti->setText(QStringLiteral("..."));
    ButtonConti->setStyleSheet(QString());
    f.setBold(false);
    f.setItalic(false);
    ButtonConti->setFont(f);
    DBLookupComboBoxConto->setEnabled(true);
    return;
  }
  ButtonConti->setText(QStringLiteral("D"));
  ButtonConti->setStyleSheet(QStringLiteral("color: red;"));
  f.setBold(true);
  f.setItalic(true);
  ButtonConti->setFont(f);
  // On the patient side a split payment keeps its own account and the box stays usable. Only a
  // supplier payment goes on to have CONTO replaced by -1.
  if (isCliente) {
    DBLookupComboBoxConto->setEnabled(true);
    return;
  }
  // The test keeps a payment already marked -1 from being edited and posted again at each visit.
  // When the mark is missing, the post stores any other pending edits of the row as well.
  if (TextOf(m_payments, QStringLiteral("CONTO")) != QLatin1String("-1")) {
    try {
      if (!m_payments->isEditing()) m_payments->edit();
      m_payments->fieldByName(QStringLiteral("CONTO")).setAsString(QStringLiteral("-1"));
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
    PostShown(*m_payments);
  }
  // With the amount spread over several accounts, a single choice here would overwrite the -1
  // mark, so the box is locked until the sum is zero again.
  DBLookupComboBoxConto->setEnabled(false);
}

// Reads the present detail rows and the invoice lines into plain lists, lets SplitFromLines work
// out the wanted rows, and then writes only the differences. Does nothing without a detail dataset
// or without lines.
void TRegPagFrm::SuddividiConti(ds::DataSet& lines) {
  ds::DataSet* split = m_lookups.DsDetPag;
  if (!split || !lines.active() || lines.isEmpty()) return;
  // The payment is stored before its detail rows are written; if the post fails, the split is left
  // untouched.
  if (!PostShown(*m_payments)) return;
  if (!split->active()) split->open();
  QList<SplitRow> existing;
  split->fetchAll();
  const ds::Field* prog = split->findField(QStringLiteral("PROGRESSIVO"));
  const ds::Field* conto = split->findField(QStringLiteral("CONTO"));
  const ds::Field* prezzo = split->findField(QStringLiteral("PREZZO"));
  for (int i = 0; i < split->fetchedCount(); ++i)
    existing.append({split->valueAt(i, prog->index()).toInt(), split->valueAt(i, conto->index()).toString().trimmed(),
                     CurrencyOf(split->valueAt(i, prezzo->index())), false});
  QList<SplitLine> fromLines;
  lines.fetchAll();
  const ds::Field* lConto = lines.findField(QStringLiteral("CONTO"));
  const ds::Field* lPrezzo = lines.findField(QStringLiteral("PREZZO"));
  for (int i = 0; i < lines.fetchedCount(); ++i)
    fromLines.append({lConto ? lines.valueAt(i, lConto->index()).toString() : QString(),
                      lPrezzo ? CurrencyOf(lines.valueAt(i, lPrezzo->index())) : Currency()});
  // The stamp duty gets its own account, so that account is made sure of before the rows are
  // worked out, and only when there is a duty to assign.
  const Currency stamp = MoneyOf(m_payments, QStringLiteral("IMPORTO_TASSE"));
  if (!stamp.isZero() && m_lookups.EnsureAccount)
    m_lookups.EnsureAccount(StampDutyAccount(), QStringLiteral("R"), QStringLiteral("Bolli"), QStringLiteral("0"));
  const QList<SplitRow> rows = SplitFromLines(existing, fromLines, TextOf(m_payments, QStringLiteral("CONTO")), stamp);
  for (const SplitRow& r : rows) {
    if (!r.isNew) {
      // An existing row is written only if its amount changed. With row 1 at 30.00, a result of
      // row 1 at 30.00 and a new row 2 at 20.00 leads to a single append; row 1 is skipped.
      const auto was = std::find_if(existing.begin(), existing.end(), [&](const SplitRow& e) { return e.progressivo == r.progressivo; });
      if (was == existing.end() || was->prezzo == r.prezzo) continue;
      // Moves the dataset to the row to change; edit() acts on the current row, so without a match
      // the row is skipped rather than another one altered.
      if (!split->locate(QStringLiteral("PROGRESSIVO"), r.progressivo)) continue;
      split->edit();
    } else {
      split->append();
      split->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(r.progressivo);
      split->fieldByName(QStringLiteral("CONTO")).setAsString(r.conto);
      split->fieldByName(QStringLiteral("SIGLACONV")).setAsString(QStringLiteral("-1"));
    }
    // Shared by both branches: an existing row gets a new amount and keeps its account, a new row
    // has had its number and account set just above.
    split->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(r.prezzo);
    // A refused row is cancelled so that the dataset does not stay in edit, and the loop ends.
    // Rows posted before it remain, and VerificaConti below judges the split by what was really
    // stored.
    if (!PostShown(*split)) {
      split->cancel();
      break;
    }
  }
  VerificaConti();
}

// The payment is posted before the window opens, and a refused post keeps it closed. exec() blocks
// until the user is done, so the check after it sees the final rows.
void TRegPagFrm::ApriDettaglioConti() {
  ds::DataSet* split = m_lookups.DsDetPag;
  if (!split) return;
  if (!PostShown(*m_payments)) return;
  try {
    if (!split->active()) split->open();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  TContiDetPagDlg dlg(split, m_payments, isCliente, this, m_lookups.DSIva);
  dlg.exec();
  VerificaConti();
}

// Works from the entry selected in the box. SCORPOROIVA of 1 or 2 hides the account label, box and
// button; another value, or no heading found, shows them. Visibility is separate from the enabled
// state that VerificaConti sets.
void TRegPagFrm::HeadingChanged() {
  if (!m_lookups.DSIntest) return;
  const QString scorporo = LookupText(m_lookups.DSIntest, QStringLiteral("SIGLA"),
                                      DBLookupComboBoxInt->currentData().toString().trimmed(), QStringLiteral("SCORPOROIVA"));
  const bool noAccount = scorporo == QLatin1String("1") || scorporo == QLatin1String("2");
  LabelConto->setVisible(!noAccount);
  DBLookupComboBoxConto->setVisible(!noAccount);
  ButtonConti->setVisible(!noAccount);
}

// Offers the desk tied to the chosen payment type. Nothing is asked when the type has no desk or
// the payment already uses it, and a refusal leaves the desk as it was while the new type stays
// chosen.
void TRegPagFrm::PaymentTypeChanged() {
  // The field below can be written only while the row is in edit, and this method does not start
  // an edit itself. The new desk is not posted here either; it is stored with the rest of the
  // payment.
  if (!m_payments->isEditing()) return;
  const QString type = DBLookupComboBoxTipoPag->currentData().toString().trimmed();
  if (type.isEmpty()) return;
  const QString desk = LookupText(m_lookups.DSTipoPag, QStringLiteral("SIGLA"), type, QStringLiteral("CASSABANCA"));
  if (desk.isEmpty() || desk == TextOf(m_payments, QStringLiteral("CASSA_BANCA"))) return;
  const QString name = LookupText(m_lookups.DSCasse, QStringLiteral("SIGLA"), desk, QStringLiteral("DESCRIZIONE"));
  if (!ui::confirm(QStringLiteral("Cambiare la cassa_banca in ") + name)) return;
  m_payments->fieldByName(QStringLiteral("CASSA_BANCA")).setAsString(desk);
}

// Sets TIPO to 1 and posts at once, together with any other pending edits. If the edit or the post
// fails, the dialog stays open and the reload message is not shown.
void TRegPagFrm::UpdateTipo() {
  if (!ui::confirm(QStringLiteral("Cambiare il record pagamento in fattura?"))) return;
  try {
    if (!m_payments->isEditing()) m_payments->edit();
    m_payments->fieldByName(QStringLiteral("TIPO")).setAsInteger(1);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  if (!PostShown(*m_payments)) return;
  ui::showMessage(QStringLiteral("Ricaricare il paziente per vedere la modifica"));
  // The row is already posted here, so rejecting the dialog only closes it. pform is null unless
  // the host has set it.
  if (pform) pform->reject();
}
