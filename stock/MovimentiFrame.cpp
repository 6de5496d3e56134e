/*
 * Provides the entry frames in which one row of a load, unload or loss dataset is edited through a
 * property grid. The shared base opens the dataset with an extra where line, so that it holds just
 * the rows entered since opening, and takes that line off again on closing; the two calls must
 * stay paired. Choosing a product in a new row fires a handler on ID_PROD, which moves the shared
 * dm.IBProd and then lets the frame react. The derived frames add their rows and buttons and
 * decide what carries over from a saved row to the next.
 */
#include "MovimentiFrame.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMMag.h"
#include "FieldBinder.h"
#include "FornitoriF.h"
#include "MovimentiDlg.h"
#include "Movimenti.h"
#include "ProdotFrame.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "StockDataModules.h"
#include "StockNavigator.h"
#include "VisProdotti.h"

namespace stock {

namespace {
const QString S(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// The line goes after a line break, so that RemoveLastQueryLine can take it off whole. A line
// passed in must not contain a break itself, or only its last part would be removed.
void AddQueryLine(ds::SqlDataSet& d, const QString& line) { d.setSelectSQL(d.selectSQL() + QLatin1Char('\n') + line); }

void RemoveLastQueryLine(ds::SqlDataSet& d) {
  QStringList lines = d.selectSQL().split(QLatin1Char('\n'));
  // A select text of a single line is left as it is, so the basic query cannot be emptied.
  if (lines.size() > 1) lines.removeLast();
  d.setSelectSQL(lines.join(QLatin1Char('\n')));
}

// On a one-line text nothing is removed, so the line is added as the second.
void ReplaceLastQueryLine(ds::SqlDataSet& d, const QString& line) {
  RemoveLastQueryLine(d);
  AddQueryLine(d, line);
}

// Lines count from 0; an index outside the text gives an empty string.
QString QueryLine(const ds::SqlDataSet& d, int index) { return d.selectSQL().split(QLatin1Char('\n')).value(index); }

// --- the shared frame

TMovimentoFrame::TMovimentoFrame(TDMMag& d, ds::SqlDataSet& data, const QString& table, const QString& key,
                                 QWidget* parent)
    : QWidget(parent), dm(d), Data(data), m_table(table), m_key(key) {
  cxDBVerticalGrid1 = new ui::PropertyGrid(&Data, this);
  BtnSalvaContinua = new QPushButton(S("&Salva e continua"), this);
  BtnSalvaContinua->setObjectName(S("BtnSalvaContinua"));
  BtnRicerca = new QPushButton(S("&Ricerca"), this);
  BtnRicerca->setObjectName(S("BtnRicerca"));
  BtnRicerca->setToolTip(S("Ricerca il prodotto\r\nda scaricare"));
  LabelUM = new QLabel(this);
  LabelUM->setObjectName(S("LabelUM"));
  connect(BtnSalvaContinua, &QPushButton::clicked, this, [this] { SalvaContinua(); });
  connect(BtnRicerca, &QPushButton::clicked, this, &TMovimentoFrame::Ricerca);
  // The three signals cover a change of state, of row and of content. The dataset belongs to the
  // data module and may outlive the frame; with this as context the connections end with the
  // frame.
  connect(&Data, &ds::DataSet::stateChanged, this, [this] { UpdateState(); });
  connect(&Data, &ds::DataSet::scrolled, this, [this] { UpdateState(); });
  connect(&Data, &ds::DataSet::dataSetChanged, this, [this] { UpdateState(); });
}

TMovimentoFrame::~TMovimentoFrame() = default;

QWidget* TMovimentoFrame::Editor(const QString& rowName) const { return cxDBVerticalGrid1->editor(rowName); }

// The rows all edit the same field, ID_PROD, and differ in the product text they list, so picking
// a code also sets the name. They need row names of their own because the field name does not tell
// them apart.
void TMovimentoFrame::addProductRows(const QString& category, bool withSupplierCode) {
  QList<QPair<QString, QString>> rows = {{S("EditCodice"), S("CODICE")}, {S("EditNome"), S("NOME")}};
  if (withSupplierCode) rows << qMakePair(S("EditCodForn"), S("CODICE_FORN"));
  const QStringList captions = {S("Codice"), S("Nome"), S("Cod Forn Abi")};
  for (int i = 0; i < rows.size(); ++i) {
    ui::PropertyRowOptions o;
    o.name = rows[i].first;
    o.category = category;
    o.items = LookupItems(dm.IBProd, S("ID_PROD"), rows[i].second);
    QWidget* e = cxDBVerticalGrid1->addRow(S("ID_PROD"), captions[i], ui::PropertyEditor::PickList, o);
    // Lets eventFilter notice which of the product boxes had the focus last.
    e->installEventFilter(this);
  }
}

void TMovimentoFrame::addOperatorRow(const QString& category) {
  ui::PropertyRowOptions o;
  o.category = category;
  // Without the operators' list the row is still added, with no entries to pick from.
  if (TDMClt* c = DMClt(); c && c->IBDSOperatori.active())
    o.items = LookupItems(c->IBDSOperatori, S("SIGLA"), S("DESCRIZIONE"));
  cxDBVerticalGrid1->addRow(S("ID_OP"), S("Oper."), ui::PropertyEditor::PickList, o);
}

// Rows common to unloads and losses. The categories are made here under the names "Prodotto" and
// "Dati", and the unload frame later adds its recipient row to "Dati".
void TMovimentoFrame::addMovementRows(const QString& productCaption, const QString& dataCaption, bool withSupplierCode) {
  auto* g = cxDBVerticalGrid1;
  g->addCategory(S("Prodotto"), productCaption);
  addProductRows(S("Prodotto"), withSupplierCode);
  g->addCategory(S("Dati"), dataCaption);
  ui::PropertyRowOptions o;
  o.category = S("Dati");
  g->addRow(S("QUANTITA"), S("Quantità"), ui::PropertyEditor::Number, o);
  g->addRow(S("DATA"), S("Data"), ui::PropertyEditor::Date, o);
  g->addRow(S("MATRICOLA"), S("Matricola"), ui::PropertyEditor::Text, o);
  g->addRow(S("NOTEPRODOTTO"), S("Note"), ui::PropertyEditor::Text, o);
  addOperatorRow(S("Dati"));
}

// The hints are read in the order insert, delete, save, cancel; a missing one becomes an empty
// text.
void TMovimentoFrame::buildNavigator(const QStringList& hints) {
  DBNavigator = new TStockNavigator(&Data,
                                    {{TStockNavigator::Insert, hints.value(0)},
                                     {TStockNavigator::Delete, hints.value(1)},
                                     {TStockNavigator::Post, hints.value(2)},
                                     {TStockNavigator::Cancel, hints.value(3)}},
                                    this);
  DBNavigator->setObjectName(S("DBNavigator1"));
}

// Has to run at the end of a derived constructor, after buildNavigator and the creation of the
// extra buttons, since it puts them all into the layout.
void TMovimentoFrame::layoutFrame(const QList<QWidget*>& buttons) {
  auto* top = new QHBoxLayout;
  top->addWidget(DBNavigator);
  top->addWidget(BtnSalvaContinua);
  top->addWidget(BtnRicerca);
  for (QWidget* b : buttons) top->addWidget(b);
  top->addWidget(LabelUM);
  top->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(top);
  lay->addWidget(cxDBVerticalGrid1, 1);
}

// Only notes the focused box for FocusProduct and passes the event on, so the editors behave as
// usual.
bool TMovimentoFrame::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn)
    if (auto* w = qobject_cast<QWidget*>(o)) lastctrlfocused = w;
  return QWidget::eventFilter(o, e);
}

// Refills the product boxes after the product table has changed. While the frame is closed the
// names beside the rows are not read again. A box the frame lacks, such as the supplier code for
// losses, fails the cast and is skipped.
void TMovimentoFrame::RefreshProducts() {
  if (m_open) readProductNames();
  for (const auto& [row, field] : {qMakePair(S("EditCodice"), S("CODICE")), qMakePair(S("EditNome"), S("NOME")),
                                   qMakePair(S("EditCodForn"), S("CODICE_FORN"))}) {
    if (auto* c = qobject_cast<QComboBox*>(Editor(row))) {
      FillLookupCombo(c, dm.IBProd, S("ID_PROD"), field);
      // Refilling the list can disturb the entry shown, so the binder puts the field's current
      // value back.
      if (ds::FieldBinder* b = cxDBVerticalGrid1->binder(row)) b->refresh();
    }
  }
}

// Order matters here: the highest key is read first, the dataset is closed before its text and
// calculated fields change, and the ID_PROD handler is set last, so opening does not trigger it.
// CloseDb undoes these steps.
void TMovimentoFrame::ApriDb() {
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(QStringLiteral("select max(%1) from %2").arg(m_key, m_table));
  q.execute();
  ID_MAX = q.next() ? q.value(0).asInteger() : 0;  // an empty table counts as 0
  q.close();
  Data.close();
  // If the highest stored ID_CARICO is 120, the added line reads "where ID_CARICO > 120": the list
  // starts without the older rows and takes in those saved later. The basic select must therefore
  // end where a where clause can follow.
  AddQueryLine(Data, QStringLiteral("where %1 > %2").arg(m_key).arg(ID_MAX));
  if (!dm.IBProd.active()) dm.IBProd.open();
  // The product's code and name beside each row (lists and print copies).
  readProductNames();
  // Cleared first, so that opening again does not add the two columns twice.
  Data.clearCalcFields();
  Data.addCalcField(S("CODICE_PROD"), ds::FieldType::String, 30);
  Data.addCalcField(S("NOME_PROD"), ds::FieldType::String, 30);
  // Runs for the rows being shown, so it looks into the names held in memory instead of querying.
  // A product that is not there gives two empty texts.
  Data.onCalcFields = [this](ds::DataSet& d) {
    const auto names = m_names.value(d.fieldByName(S("ID_PROD")).asInteger());
    d.fieldByName(S("CODICE_PROD")).setAsString(names.first);
    d.fieldByName(S("NOME_PROD")).setAsString(names.second);
  };
  Data.open();
  m_open = true;
  RefreshProducts();
  // Reacts in a new row only; changing the product of a stored row leaves its other values alone.
  // dm.IBProd is located before ProductChosen, because the load frame reads its defaults from that
  // current row.
  Data.setFieldChangeHandler(S("ID_PROD"), [this](ds::Field&) {
    if (Data.state() != ds::State::Insert) return;
    const int id = Data.fieldByName(S("ID_PROD")).asInteger();
    if (id > 0) dm.IBProd.locate(S("ID_PROD"), id);
    ProductChosen();
  });
  UpdateState();
}

// The m_open check makes a second call harmless: without it RemoveLastQueryLine would cut a line
// that ApriDb had not added. An unsaved row is dropped, and the handler is removed beforehand so
// that the cancelling cannot call it.
void TMovimentoFrame::CloseDb() {
  if (!m_open) return;
  m_open = false;
  Data.setFieldChangeHandler(S("ID_PROD"), {});
  if (Data.isEditing()) Data.cancel();
  Data.close();
  Data.onCalcFields = {};
  Data.clearCalcFields();
  RemoveLastQueryLine(Data);
}

// Reads the whole product table once, so the calculated columns need no query for each row. A
// product added later has no name in the lists until RefreshProducts runs.
void TMovimentoFrame::readProductNames() {
  m_names.clear();
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(S("select ID_PROD, CODICE, NOME from PRODOTTI"));
  q.execute();
  while (q.next()) m_names.insert(q.value(0).asInteger(), qMakePair(q.value(1).asString(), q.value(2).asString()));
}

void TMovimentoFrame::UpdateState() {
  if (!Data.active()) return;
  const bool browsing = Data.state() == ds::State::Browse;
  BtnRicerca->setEnabled(!browsing);
  BtnSalvaContinua->setEnabled(!browsing);
  // False when the cursor is at the end and nothing is being edited, as in an empty list while
  // browsing. True on an existing row and during an insert or edit, even when the list is empty.
  const bool productGroup = !(Data.eof() && Data.state() != ds::State::Insert) || Data.isEditing();
  for (const QString& r : {S("EditCodice"), S("EditNome"), S("EditCodForn")})
    if (QWidget* e = Editor(r)) e->setEnabled(productGroup);
  // The unit comes from the current row of dm.IBProd, so it fits the movement only while that
  // dataset is positioned on the same product. A row without a product shows none.
  const QString um = dm.IBProd.active() && !dm.IBProd.isEmpty() && Data.fieldByName(S("ID_PROD")).asInteger() > 0
                         ? dm.IBProd.fieldByName(S("UM")).asString()
                         : QString();
  LabelUM->setText(um);
}

// Returns to the product box used last, so someone who enters by name is not sent back to the
// code. Before any of them had the focus it is the code box.
void TMovimentoFrame::FocusProduct() {
  QWidget* w = lastctrlfocused ? lastctrlfocused.data() : EditCodice();
  if (w) w->setFocus();
}

bool TMovimentoFrame::PostPending() {
  // Text still being typed in an editor has to reach the field before the row is saved, or it
  // would be missing from it. The stock:: below is needed because this method hides the function
  // of the same name.
  cxDBVerticalGrid1->commitPending();
  return stock::PostPending(Data);
}

// A cancelled search or a list without a current product changes nothing. In a new row, setting
// ID_PROD fires the handler from ApriDb, which fills in the defaults; in a stored row only the
// product changes. The focus then goes on to the quantity.
void TMovimentoFrame::Ricerca() {
  TVisProdCorrentiExFrm list(dm, this);
  list.PanelOK->show();
  if (RunStockDialog(list) != QDialog::Accepted) return;
  const int id = list.CurrentId();
  if (id <= 0) return;
  if (Data.state() == ds::State::Browse) Data.edit();
  Data.fieldByName(S("ID_PROD")).setAsInteger(id);
  if (QWidget* q = cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(S("QUANTITA")))) q->setFocus();
}

// --- loads

TCarichiFrame::TCarichiFrame(TDMMag& d, QWidget* parent)
    : TMovimentoFrame(d, d.IBCarico, S("CARICO"), S("ID_CARICO"), parent) {
  setObjectName(S("CarichiFrame"));
  auto* g = cxDBVerticalGrid1;
  g->addCategory(S("Prodotto"), S("Prodotto da caricare"));
  addProductRows(S("Prodotto"), true);
  g->addCategory(S("Dati"), S("Dati di carico"));
  ui::PropertyRowOptions o;
  o.category = S("Dati");
  g->addRow(S("QUANTITA"), S("Quantità"), ui::PropertyEditor::Number, o);
  g->addRow(S("PREZZO"), S("Prezzo Unitario"), ui::PropertyEditor::Currency, o);
  g->addRow(S("DATA"), S("Data"), ui::PropertyEditor::Date, o);
  g->addRow(S("NOTEPRODOTTO"), S("Note"), ui::PropertyEditor::Text, o);
  g->addRow(S("MATRICOLA"), S("Matricola"), ui::PropertyEditor::Text, o);
  g->addRow(S("SCADENZA"), S("Scadenza"), ui::PropertyEditor::Date, o);
  g->addCategory(S("Fattura"), S("Riferimento fattura d'acquisto"));
  o.category = S("Fattura");
  g->addRow(S("DATA_FATT"), S("Data"), ui::PropertyEditor::Date, o);
  g->addRow(S("NUM_FAT"), S("Numero"), ui::PropertyEditor::Text, o);
  // Works on a copy of o, so the ellipsis button and hint of one row do not carry over to the
  // next. A null hint means a row without the button.
  auto pick = [&](const char* field, const char* caption, ds::DataSet& list, const char* key, const char* text,
                  const char* hint) {
    ui::PropertyRowOptions p = o;
    p.items = LookupItems(list, S(key), S(text));
    if (hint) {
      p.ellipsis = true;
      p.hint = S(hint);
    }
    g->addRow(S(field), S(caption), ui::PropertyEditor::PickList, p);
  };
  pick("STUDI_SETT", "St Sett", dm.IBStudiSett, "SIGLA", "DESCRIZIONE", nullptr);
  pick("SEDE_STOCC", "Sede Stoc", dm.IBSediStoc, "SIGLA", "DESCRIZIONE", nullptr);
  pick("ID_FORN", "Fornitore", dm.IBDitte, "ID_FORN", "RAG_SOCIALE", "Schede fornitori");
  pick("ID_RAPP", "Rappresentante", dm.IBRapp, "ID_RAPP", "RAG_SOCIALE", "Schede rappresentanti");
  addOperatorRow(QString());
  // The signal carries the row's name, not the field's, hence the translation through rowNameOf.
  connect(g, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString& row) {
    if (row == cxDBVerticalGrid1->rowNameOf(S("ID_FORN"))) Fornitore();
    else if (row == cxDBVerticalGrid1->rowNameOf(S("ID_RAPP"))) Rappresentante();
  });

  buildNavigator({S("Inserisci carico"), S("Elimina carico"), S("Salva"), S("Annulla inserimento")});
  // Relies on the navigator having acted before it signals, because ApplyReference does nothing
  // outside Insert. After the other buttons the products are read again, so that the product view
  // shows the stored values.
  connect(DBNavigator, &TStockNavigator::clicked, this, [this](int b) {
    if (b == TStockNavigator::Insert) {
      ApplyReference();
      if (QWidget* e = EditCodice()) e->setFocus();
    } else if (dm.IBProd.active()) {
      dm.IBProd.refresh();
    }
  });
  BtnSalvaContinua->setToolTip(S("Salva il carico corrente e continua \r\ncon una nuova introduzione"));
  BtnNuovoProd = new QPushButton(S("&N..."), this);
  BtnNuovoProd->setObjectName(S("BtnNuovoProd"));
  BtnNuovoProd->setToolTip(S("Nuova Prodotto"));
  connect(BtnNuovoProd, &QPushButton::clicked, this, &TCarichiFrame::NuovoProdotto);
  BtnCalcIva = new QPushButton(S("&P..."), this);
  BtnCalcIva->setObjectName(S("BtnCalcIva"));
  BtnCalcIva->setToolTip(S("Calcolo Prezzo Ivato"));
  connect(BtnCalcIva, &QPushButton::clicked, this, &TCarichiFrame::CalcolaIva);
  layoutFrame({BtnNuovoProd, BtnCalcIva});
}

void TCarichiFrame::ApriDb() {
  if (!dm.IBRapp.active()) dm.IBRapp.open();
  TMovimentoFrame::ApriDb();
}

// The base returns early on a closed dataset but cannot stop this method, so the check is repeated
// before the state is used.
void TCarichiFrame::UpdateState() {
  TMovimentoFrame::UpdateState();
  if (!Data.active()) return;
  const bool browsing = Data.state() == ds::State::Browse;
  BtnNuovoProd->setEnabled(!browsing);
  // Also enabled on a stored row while browsing, since CalcolaIva puts the row into edit itself.
  BtnCalcIva->setEnabled(!(Data.eof() && Data.state() != ds::State::Insert) || Data.isEditing());
}

// Gives a new row the invoice data remembered from the previous one. Unset values are written as
// well, except the date, which is left untouched when there is none.
void TCarichiFrame::ApplyReference() {
  if (Data.state() != ds::State::Insert) return;
  Data.fieldByName(S("ID_FORN")).setValue(FID_Forn);
  Data.fieldByName(S("NUM_FAT")).setAsString(Fnum_fat);
  Data.fieldByName(S("ID_RAPP")).setValue(FID_Rapp);
  Data.fieldByName(S("ID_FATT")).setValue(FID_Fatt);
  if (FData_Fatt.isValid()) Data.fieldByName(S("DATA_FATT")).setAsDate(FData_Fatt);
}

void TCarichiFrame::ProductChosen() {
  // Needs dm.IBProd to be on the chosen product already; the ID_PROD handler sees to that.
  if (Data.fieldByName(S("ID_PROD")).asInteger() <= 0 || dm.IBProd.isEmpty()) return;
  ds::DataSet& p = dm.IBProd;
  Data.fieldByName(S("PREZZO")).setValue(p.fieldByName(S("PREZZO_UACQ")).value());
  Data.fieldByName(S("QUANTITA")).setValue(p.fieldByName(S("QUANT_UACQ")).value());
  Data.fieldByName(S("ID_RAPP")).setValue(p.fieldByName(S("ID_RAPP")).value());
  // These two columns may be missing from the products dataset, so they are looked up with
  // findField and skipped if absent.
  for (const char* c : {"STUDI_SETT", "SEDE_STOCC"})
    if (ds::Field* f = p.findField(S(c))) Data.fieldByName(S(c)).setValue(f->value());
  // A load of an invoice keeps the invoice's supplier.
  if (FID_Fatt.isNull()) Data.fieldByName(S("ID_FORN")).setValue(p.fieldByName(S("ID_FORN")).value());
}

// Saves, takes the saved row as the new reference and starts the next row with it. Changing the
// supplier, date or number breaks the link to the invoice; changing the representative does not.
// For example, if the number goes from 10 to 11, FID_Fatt becomes null, and ProductChosen again
// takes the supplier from the product.
void TCarichiFrame::SalvaContinua() {
  // If saving fails, the row stays open for correction and nothing is remembered.
  if (Data.state() != ds::State::Browse && !PostPending()) return;
  if (!Data.isEmpty()) {
    const QVariant forn = Data.fieldByName(S("ID_FORN")).value();
    if (forn != FID_Forn) {
      FID_Forn = forn;
      FID_Fatt = QVariant();
    }
    const QVariant rapp = Data.fieldByName(S("ID_RAPP")).value();
    if (rapp != FID_Rapp) FID_Rapp = rapp;
    const QDate df = Data.fieldByName(S("DATA_FATT")).asDate();
    if (df != FData_Fatt) {
      FData_Fatt = df;
      FID_Fatt = QVariant();
    }
    const QString num = Data.fieldByName(S("NUM_FAT")).asString();
    if (num != Fnum_fat) {
      Fnum_fat = num;
      FID_Fatt = QVariant();
    }
  }
  dm.IBProd.refresh();
  // Has to precede ApplyReference, which writes only into a row being inserted.
  Data.append();
  ApplyReference();
  FocusProduct();
}

// An id of -1 means that no product was created. The product list is reopened and the boxes
// refilled before ID_PROD is set, so that the handler can locate the new product and the boxes can
// show it. Outside an insert the product is created but the row is left alone.
void TCarichiFrame::NuovoProdotto() {
  const int id = stock::NuovoProdotto(dm, this);
  if (id == -1) return;
  dm.IBProd.close();
  dm.IBProd.open();
  RefreshProducts();
  if (Data.state() == ds::State::Insert) Data.fieldByName(S("ID_PROD")).setAsInteger(id);
}

void TCarichiFrame::CalcolaIva() {
  TCalcolaIvaDlg dlg(dm, this);
  if (RunStockDialog(dlg) != QDialog::Accepted) return;
  // A field can be set only while the row is in edit or insert, so a row being browsed is put into
  // edit first.
  if (Data.state() == ds::State::Browse) Data.edit();
  Data.fieldByName(S("PREZZO")).setAsCurrency(dlg.imp);
}

// The dialog gets the row's supplier to start from. The choice comes back through the current row
// of the shared dm.IBDitte, which is read only after the dialog has been accepted.
void TCarichiFrame::Fornitore() {
  std::unique_ptr<TFornDlg> dlg(TFornDlg::CreateEx(dm, this, Data.fieldByName(S("ID_FORN")).value()));
  if (RunStockDialog(*dlg) != QDialog::Accepted) return;
  if (Data.state() == ds::State::Browse) Data.edit();
  Data.fieldByName(S("ID_FORN")).setValue(dm.IBDitte.fieldByName(S("ID_FORN")).value());
}

// Works like Fornitore: the chosen representative is the current row of dm.IBRapp once the dialog
// is accepted.
void TCarichiFrame::Rappresentante() {
  std::unique_ptr<TRappDlg> dlg(TRappDlg::CreateEx(dm, this, Data.fieldByName(S("ID_RAPP")).value()));
  if (RunStockDialog(*dlg) != QDialog::Accepted) return;
  if (Data.state() == ds::State::Browse) Data.edit();
  Data.fieldByName(S("ID_RAPP")).setValue(dm.IBRapp.fieldByName(S("ID_RAPP")).value());
}

// --- unloads

TScarichiFrame::TScarichiFrame(TDMMag& d, QWidget* parent)
    : TMovimentoFrame(d, d.IBScarico, S("SCARICO"), S("ID_SCARICO"), parent) {
  setObjectName(S("ScarichiFrame"));
  addMovementRows(S("Prodotto da scaricare"), S("Dati di scarico"), true);
  ui::PropertyRowOptions des;
  des.category = S("Dati");
  des.items = LookupItems(dm.IBDest, S("SIGLA"), S("DESCRIZIONE"));
  auto* g = cxDBVerticalGrid1;
  // Added after addMovementRows, which has already made the "Dati" category this row belongs to.
  g->addRow(S("ID_DES"), S("Destinat."), ui::PropertyEditor::PickList, des);
  g->addCategory(S("Paziente"), S("Riferimento paziente"));
  ui::PropertyRowOptions o;
  o.category = S("Paziente");
  g->addRow(S("PAZIENTE"), S("Paziente"), ui::PropertyEditor::Text, o);
  g->addRow(S("TERAPIA"), S("Terapia"), ui::PropertyEditor::Text, o);
  buildNavigator({S("Inserisci scarico"), S("Elimina scarico"), S("Salva"), S("Annulla inserimento")});
  connect(DBNavigator, &TStockNavigator::clicked, this, [this](int b) {
    if (b == TStockNavigator::Insert) FocusProduct();
    else if (dm.IBProd.active()) dm.IBProd.refresh();
  });
  BtnSalvaContinua->setToolTip(S("Salva e continua"));
  BtnAssocia = new QPushButton(S("&Associare a un carico"), this);
  BtnAssocia->setObjectName(S("BtnAssocia"));
  BtnAssocia->setToolTip(S("Associa questo scarico ad un \r\ndeterminato prodotto in carico"));
  connect(BtnAssocia, &QPushButton::clicked, this, &TScarichiFrame::Associa);
  layoutFrame({BtnAssocia});
}

// Forgets the patient, treatment and recipient at each opening, so a caller that wants to preset
// them must do so after this call.
void TScarichiFrame::ApriDb() {
  FPaziente = FTerapia = FID_DES = QVariant();
  FTipo_Scar = S("0");
  for (ds::SqlDataSet* d : {&dm.IBDest}) if (!d->active()) d->open();
  TMovimentoFrame::ApriDb();
}

void TScarichiFrame::UpdateState() {
  TMovimentoFrame::UpdateState();
  if (!Data.active()) return;
  BtnAssocia->setEnabled(Data.fieldByName(S("ID_PROD")).asInteger() > 0);
  // ID_CAR decides the wording: null offers to tie the unload to a load, a value offers to view
  // the tied one.
  BtnAssocia->setText(Data.fieldByName(S("ID_CAR")).isNull() ? S("&Associare a un carico") : S("Visu&alizza carico"));
}

void TScarichiFrame::AppendRemembered() {
  Data.append();
  Data.fieldByName(S("PAZIENTE")).setValue(FPaziente);
  Data.fieldByName(S("TERAPIA")).setValue(FTerapia);
  Data.fieldByName(S("TIPO_SCAR")).setAsString(FTipo_Scar);
  // Patient and treatment are written even when unset, but an unset recipient is skipped, so
  // whatever the new row already holds there stays.
  if (!FID_DES.isNull() && FID_DES.isValid()) Data.fieldByName(S("ID_DES")).setValue(FID_DES);
}

// Saves the row, remembers its recipient, patient and treatment and starts the next row with them.
// A change of patient first drops the old treatment, then the row's own is taken: from patient A
// with treatment 1 to B with 2, the memory becomes B and 2; with B and no treatment, it stays
// null. Comparing as text makes null and an empty text equal.
void TScarichiFrame::SalvaContinua() {
  if (Data.state() != ds::State::Browse && !PostPending()) return;
  if (!Data.isEmpty()) {
    FID_DES = Data.fieldByName(S("ID_DES")).value();
    const QVariant paz = Data.fieldByName(S("PAZIENTE")).value();
    if (paz.toString() != FPaziente.toString()) {
      FPaziente = paz;
      FTerapia = QVariant();
    }
    const QVariant ter = Data.fieldByName(S("TERAPIA")).value();
    if (ter.toString() != FTerapia.toString()) FTerapia = ter;
  }
  dm.IBProd.refresh();
  AppendRemembered();
  FocusProduct();
}

// Opens the choice of a load for the current unload and changes the tie according to the dialog's
// result, which is accept, the separate Dissassocia code or a cancel that changes nothing.
void TScarichiFrame::Associa() {
  const int prod = Data.fieldByName(S("ID_PROD")).asInteger();
  if (prod <= 0) return;
  // The unload itself is saved first; the tie is then written on both sides at once.
  if (Data.isEditing() && !PostPending()) return;
  const QVariant car = Data.fieldByName(S("ID_CAR")).value();
  std::unique_ptr<TAssociaCaricoDlg> dlg(TAssociaCaricoDlg::CreateEx(dm, this, prod, car));
  const int r = RunStockDialog(*dlg);
  const int idScar = Data.fieldByName(S("ID_SCARICO")).asInteger();
  try {
    if (r == QDialog::Accepted) {
      const int load = dlg->CurrentLoad();
      // CurrentLoad gives 0 when no row is chosen, and picking the load already tied needs no
      // work. Moving from load 40 to 52 first unties 40 and then ties 52, so the unload is never
      // linked to both.
      if (load > 0 && load != car.toInt()) {
        if (!car.isNull()) SciogliScaricoCarico(dm, idScar, car.toInt());
        LegaScaricoCarico(dm, idScar, load);
      }
    } else if (r == TAssociaCaricoDlg::Dissassocia) {
      SciogliScaricoCarico(dm, idScar, car.toInt());
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Called directly, so that the button's wording follows the new ID_CAR even if the tie raised no
  // signal from the dataset.
  UpdateState();
}

// --- losses

TPerditeFrame::TPerditeFrame(TDMMag& d, QWidget* parent)
    : TMovimentoFrame(d, d.IBPerdite, S("PERDITE"), S("ID_PERDITE"), parent) {
  setObjectName(S("PerditeFrame"));
  // The false leaves out the supplier code row; the base methods skip a row whose editor is not
  // found.
  addMovementRows(S("Prodotto in perdita"), S("Dati di perdita"), false);
  buildNavigator({S("Nuovo"), S("Elimina"), S("Salva"), S("Annulla inserimento")});
  connect(DBNavigator, &TStockNavigator::clicked, this, [this](int b) {
    if (b == TStockNavigator::Insert) {
      if (QWidget* e = EditCodice()) e->setFocus();
    } else if (dm.IBProd.active()) {
      dm.IBProd.refresh();
    }
  });
  BtnSalvaContinua->setToolTip(S("Salva e continua"));
  layoutFrame({});
}

// Nothing carries over from one loss to the next, and the focus goes to the code box, not to the
// product box used last.
void TPerditeFrame::SalvaContinua() {
  if (Data.state() != ds::State::Browse && !PostPending()) return;
  dm.IBProd.refresh();
  Data.append();
  if (QWidget* e = EditCodice()) e->setFocus();
}

}  // namespace stock
