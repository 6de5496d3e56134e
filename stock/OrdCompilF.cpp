/*
 * Lets the user compile supplier orders and move them through four states, STATO 0 to 3.
 * TOrdCompilF shows the orders of one state, or all of them, beside the lines of the current
 * order; TOrdFrm edits the order's own fields; TEmettiOrdineDlg advances the state and can load
 * the stock. All of them work on the shared datasets of TDMMag, so a pending row has to be posted
 * or cancelled before those datasets are closed or queried again. Dataset signals keep lines,
 * product panel and buttons on the current order, and m_follow silences followLines and
 * showLineProduct while the datasets are being reopened.
 */
#include "OrdCompilF.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "DMClt.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "FornitoriF.h"
#include "GridView.h"
#include "MagazMain.h"
#include "MovimentiF.h"
#include "Ordini.h"
#include "ProdotFrame.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "SottoScortaF.h"
#include "StockDataModules.h"
#include "StockNavigator.h"
#include "VisProdotti.h"

namespace stock {

namespace {
// Literals are decoded as UTF-8, which accented captions such as "Sì" need.
const QString S(const char* s) { return QString::fromUtf8(s); }

// Kept apart from the where line so that FiltroChange can run the select alone for every state, or
// join the two with a newline for one state.
const QString kOrdSelect = S("select * from ORDINI");
const QString kOrdWhere = S("where stato = :Stato");

// Pairs each caption with its state number, 0 to 3, so a list or delegate can show the text while
// the field holds the number.
QList<QPair<QString, QVariant>> statoItems() {
  QList<QPair<QString, QVariant>> items;
  for (int s = 0; s < 4; ++s) items << qMakePair(StatoOrdineCaption(s), QVariant(s));
  return items;
}

// The operators come from another data module that may not exist or may have its dataset closed;
// the list is then empty and the screen still opens.
QList<QPair<QString, QVariant>> operatorItems() {
  TDMClt* c = DMClt();
  return c && c->IBDSOperatori.active() ? LookupItems(c->IBDSOperatori, S("SIGLA"), S("DESCRIZIONE"))
                                        : QList<QPair<QString, QVariant>>{};
}

// The date editor of a nullable date field (blank for none).
QDateEdit* dateEditor(QWidget* parent, const char* name, ds::DataSet& d, const char* field) {
  auto* e = new QDateEdit(parent);
  e->setObjectName(S(name));
  e->setCalendarPopup(true);
  // Qt shows the special text when the editor stands at its minimum date, and treats an empty text
  // as no special text at all, hence the single space. The minimum set on the next line is
  // therefore the date that appears blank.
  e->setSpecialValueText(S(" "));
  e->setMinimumDate(QDate(1899, 12, 30));
  e->setDisplayFormat(S("dd/MM/yyyy"));
  ds::FieldBinder::bind(e, &d, S(field));
  return e;
}

bool isEmptyOrClosed(ds::DataSet& d) { return !d.active() || d.isEmpty(); }
}  // namespace

// ---------------------------------------------------------------- TOrdFrm

TOrdFrm::TOrdFrm(TDMMag& d, QWidget* parent) : QWidget(parent), dm(d) {
  setObjectName(S("OrdFrm"));
  using N = TStockNavigator;
  DBNavigator1 = new TStockNavigator(&dm.IBOrd,
                                     {{N::Insert, S("Crea un nuovo ordine")},
                                      {N::Delete, S("Elimina")},
                                      {N::Post, S("Salva")},
                                      {N::Cancel, S("Annulla")},
                                      {N::Prior, S("Precedente")},
                                      {N::Next, S("Successivo")}},
                                     this);
  DBNavigator1->setObjectName(S("DBNavigator1"));
  // This handler runs on the navigator's click signal, and the state check makes it post only when
  // the insert really left a new row pending.
  connect(DBNavigator1, &TStockNavigator::clicked, this, [this](int b) {
    // Insert: the new order is stored at once (it keeps its number).
    if (b == TStockNavigator::Insert && dm.IBOrd.state() == ds::State::Insert) PostPending(dm.IBOrd);
  });
  auto* g = new ui::PropertyGrid(&dm.IBOrd, this, S("cxDBVerticalGrid1"));
  cxDBVerticalGrid1 = g;
  using K = ui::PropertyEditor;
  const auto row = [g](const char* f, const char* caption, K kind, ui::PropertyRowOptions o = {}) {
    return g->addRow(S(f), S(caption), kind, o);
  };
  // A null hint means a plain list without the ellipsis button, as for the operator and the state;
  // with a hint the row also gets a button that opens the related card dialog.
  const auto pick = [&](const char* f, const char* caption, const QList<QPair<QString, QVariant>>& items, const char* hint) {
    ui::PropertyRowOptions o;
    o.items = items;
    o.ellipsis = hint != nullptr;
    row(f, caption, K::PickList, o);
    if (QWidget* b = g->button(g->rowNameOf(S(f)))) b->setToolTip(hint ? S(hint) : QString());
  };
  row("NOME", "Ordine", K::Text);
  row("DATA", "Data", K::Date);
  row("NUMERO", "Numero", K::Integer);
  pick("ID_FORN", "Fornitore", LookupItems(dm.IBDitte, S("ID_FORN"), S("RAG_SOCIALE")), "Schede fornitori");
  pick("ID_RAPP", "Rappresentante", LookupItems(dm.IBRapp, S("ID_RAPP"), S("RAG_SOCIALE")), "Schede rappresentanti");
  row("NOTE", "Note", K::Text);
  row("DATA_ARRIVO", "Data d'arrivo", K::Date);
  row("IMPORTO_PREVISTO", "Imp. Prev", K::Currency);
  pick("ID_OP", "Op.", operatorItems(), nullptr);
  pick("STATO", "Stato dell'ordine", statoItems(), nullptr);
  // The state is display only here: it changes through TEmettiOrdineDlg, which writes the field
  // itself together with the dates that belong to the step.
  g->setRowReadOnly(g->rowNameOf(S("STATO")), true);
  // The grid reports a row name, so it is turned back into a field name, in upper case, before it
  // is compared.
  connect(g, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString& name) {
    const QString f = cxDBVerticalGrid1->field(name).toUpper();
    if (f == QLatin1String("ID_FORN")) FornitoreClick();
    else if (f == QLatin1String("ID_RAPP")) RappresentanteClick();
  });
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(DBNavigator1);
  lay->addWidget(g, 1);
}

// Callers think in field names while the grid is keyed by row names, so the name is translated
// first.
QWidget* TOrdFrm::Editor(const QString& field) const { return cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(field)); }

// Does in code what a click on the navigator's Insert does: start the row, then post it at once if
// it is still pending.
void TOrdFrm::NuovoOrdine() {
  if (TStockNavigator::Run(&dm.IBOrd, TStockNavigator::Insert) && dm.IBOrd.state() == ds::State::Insert)
    PostPending(dm.IBOrd);
}

// Refills the supplier and agent combos from their datasets, which is needed after a card dialog
// may have added, renamed or removed entries.
void TOrdFrm::RefreshLookups() {
  ui::PropertyGrid* g = cxDBVerticalGrid1;
  for (const auto& [f, list, key] : {std::tuple{"ID_FORN", &dm.IBDitte, "ID_FORN"}, std::tuple{"ID_RAPP", &dm.IBRapp, "ID_RAPP"}}) {
    auto* c = qobject_cast<QComboBox*>(Editor(S(f)));
    if (!c) continue;
    // Clearing and refilling moves the combo's current index; with its signals blocked these moves
    // cannot be taken for a choice of the user.
    const QSignalBlocker block(c);
    c->clear();
    for (const auto& [text, k] : LookupItems(*list, S(key), S("RAG_SOCIALE"))) c->addItem(text, k);
    // After the refill the combo no longer stands on the order's value, so the binder reads the
    // field again and selects it.
    if (ds::FieldBinder* b = g->binder(g->rowNameOf(S(f)))) b->refresh();
  }
}

namespace {
// The card's choice into the order's key (the order enters edit when browsing).
void takeChoice(TOrdFrm& f, ds::SqlDataSet& list, const char* key, int r) {
  ds::SqlDataSet& ord = f.dm.IBOrd;
  // The lists are refreshed even when the dialog was cancelled, since its records may have been
  // edited before that. The key is taken only on OK, with a current row in the list and in the
  // orders.
  f.RefreshLookups();
  if (r != QDialog::Accepted || list.isEmpty() || !ord.active() || ord.isEmpty()) return;
  try {
    // An order already in edit or insert keeps its pending changes; only a browsing one has to
    // enter edit before the field can be written. The choice is not posted here.
    if (ord.state() == ds::State::Browse) ord.edit();
    ord.fieldByName(S(key)).setValue(list.fieldByName(S(key)).value());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  if (ds::FieldBinder* b = f.cxDBVerticalGrid1->binder(f.cxDBVerticalGrid1->rowNameOf(S(key)))) b->refresh();
}
}  // namespace

void TOrdFrm::FornitoreClick() {
  // The order's present supplier is handed to the dialog, or an invalid value when the orders are
  // closed. The choice comes back through the current row of the supplier dataset, which
  // takeChoice reads.
  std::unique_ptr<TFornDlg> dlg(TFornDlg::CreateEx(dm, window(), dm.IBOrd.active() ? dm.IBOrd.fieldByName(S("ID_FORN")).value() : QVariant()));
  takeChoice(*this, dm.IBDitte, "ID_FORN", RunStockDialog(*dlg));
}

void TOrdFrm::RappresentanteClick() {
  std::unique_ptr<TRappDlg> dlg(TRappDlg::CreateEx(dm, window(), dm.IBOrd.active() ? dm.IBOrd.fieldByName(S("ID_RAPP")).value() : QVariant()));
  takeChoice(*this, dm.IBRapp, "ID_RAPP", RunStockDialog(*dlg));
}

// ---------------------------------------------------------------- TEmettiOrdineDlg

TEmettiOrdineDlg::TEmettiOrdineDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("EmettiOrdineDlg"));
  setWindowTitle(S("Operazioni sull'ordine"));
  ds::SqlDataSet& ord = dm.IBOrd;
  // A pending edit of the order is posted before the state is read, so that a later cancel of this
  // dialog drops only what the dialog itself changed.
  PostPending(ord);
  // The state on opening, held to 0 to 3 because it is used as a page index. It stays fixed while
  // the STATO field moves on, so later decisions must test this member and not the field.
  StatoIniziale = qBound(0, ord.fieldByName(S("STATO")).asInteger(), 3);

  LabelStato = new QLabel(this);
  LabelStato->setObjectName(S("LabelStato"));
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName(S("PageControl1"));
  // Pages are appended in the order of the calls, so page 0 belongs to state 0 and page 3 to state
  // 3; adding or moving a page breaks the match with StatoIniziale.
  const auto page = [this](const char* name) {
    auto* p = new QWidget(PageControl1);
    p->setObjectName(S(name));
    PageControl1->addWidget(p);
    return new QFormLayout(p);
  };
  QFormLayout* p0 = page("TabCompilazione");
  EditDataArrivo = dateEditor(this, "EditDataArrivo", ord, "DATA_ARRIVO");
  EditImporto = new QLineEdit(this);
  EditImporto->setObjectName(S("EditImporto"));
  ds::FieldBinder::bind(EditImporto, &ord, S("IMPORTO_PREVISTO"));
  BtnEmail = StockButton(this, "Componi email", "BtnEmail");
  p0->addRow(S("Previsto per il"), EditDataArrivo);
  p0->addRow(S("Importo previsto"), EditImporto);
  p0->addRow(BtnEmail);
  QFormLayout* p1 = page("TabEmesso");
  EditDataArrivato = dateEditor(this, "EditDataArrivato", ord, "DATA_ARRIVATO");
  CheckArrivata = new QCheckBox(S("Merce arrivata"), this);
  CheckArrivata->setObjectName(S("CheckArrivata"));
  p1->addRow(S("Arrivato il"), EditDataArrivato);
  p1->addRow(CheckArrivata);
  QFormLayout* p2 = page("TabArrivato");
  EditDataCaricato = dateEditor(this, "EditDataCaricato", ord, "DATA_CARICATO");
  // The document date and number are not bound to the order: they live only in these editors and
  // are passed to the loading in done().
  EditDataDoc = new QDateEdit(QDate::currentDate(), this);
  EditDataDoc->setObjectName(S("EditDataDoc"));
  EditDataDoc->setCalendarPopup(true);
  EditDataDoc->setDisplayFormat(S("dd/MM/yyyy"));
  EditNumDoc = new QLineEdit(this);
  EditNumDoc->setObjectName(S("EditNumDoc"));
  CheckCarica = new QCheckBox(S("Carica il magazzino con la merce arrivata"), this);
  CheckCarica->setObjectName(S("CheckCarica"));
  p2->addRow(S("Carico magazzino il"), EditDataCaricato);
  p2->addRow(S("Data documento"), EditDataDoc);
  p2->addRow(S("Num documento"), EditNumDoc);
  p2->addRow(CheckCarica);
  QFormLayout* p3 = page("TabCaricato");
  CheckCaricaDopo = new QCheckBox(S("Carica il magazzino con la merce arrivata dopo"), this);
  CheckCaricaDopo->setObjectName(S("CheckCaricaDopo"));
  // State 3 shows the loading date of page 2's editor: one editor per field.
  auto* caricato3 = new QLabel(this);
  caricato3->setObjectName(S("LabelDataCaricato"));
  p3->addRow(S("Carico magazzino il"), caricato3);
  p3->addRow(CheckCaricaDopo);

  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(this);
  BtnOK = okCancel.ok;
  BtnCancel = okCancel.cancel;
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnEmail, &QPushButton::clicked, this, &TEmettiOrdineDlg::ComponiEmail);
  QHBoxLayout* buttons = ui::OkCancelRow(okCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LabelStato);
  lay->addWidget(PageControl1, 1);
  lay->addLayout(buttons);

  PageControl1->setCurrentIndex(StatoIniziale);
  // Ticks the box of the step that is due: arrival for state 1, loading for state 2, later loading
  // for state 3. State 0 has no box.
  if (StatoIniziale >= 1) (StatoIniziale == 1 ? CheckArrivata : StatoIniziale == 2 ? CheckCarica : CheckCaricaDopo)->setChecked(true);
  try {
    // The order is put in edit with its next state already written, but nothing is stored until
    // done() posts it. An order in state 1 opens page 1 and its field becomes 2; OK stores 2,
    // while cancelling brings back 1. State 3 is the last and is not advanced.
    ord.edit();
    if (StatoIniziale <= 2) ord.fieldByName(S("STATO")).setAsInteger(StatoIniziale + 1);
    // Both loading steps take today as the loading date, so an order already in state 3 gets a new
    // date for goods that arrive later.
    if (StatoIniziale >= 2) {
      ord.fieldByName(S("DATA_CARICATO")).setAsDate(QDate::currentDate());
      EditDataDoc->setDate(QDate::currentDate());
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Read after the edit above, because the label is not bound to the field and would otherwise
  // miss today's date.
  caricato3->setText(ord.fieldByName(S("DATA_CARICATO")).asString());
  BtnEmail->setVisible(false);
  if (StatoIniziale == 0) {
    // Reports whether the record has a non-blank e-mail address, and through has whether the
    // record exists at all. The locate also leaves the shared list standing on that record.
    const auto email = [](ds::SqlDataSet& list, const char* key, const QVariant& id, bool& has) {
      has = !id.isNull() && id.isValid() && list.active() && list.locate(S(key), id);
      return has && !list.fieldByName(S("EMAIL")).asString().trimmed().isEmpty();
    };
    bool hasForn = false, hasRapp = false;
    bool show = email(dm.IBDitte, "ID_FORN", ord.fieldByName(S("ID_FORN")).value(), hasForn);
    const bool rapp = email(dm.IBRapp, "ID_RAPP", ord.fieldByName(S("ID_RAPP")).value(), hasRapp);
    // With a supplier that has an address and an agent that has none, show goes from true to false
    // and the button stays hidden. Without an agent the supplier's result stands.
    if (hasRapp) show = rapp;  // the agent decides when both exist
    BtnEmail->setVisible(show);
  }
  updateStato();
}

void TEmettiOrdineDlg::updateStato() {
  // The constructor has already advanced the field, so the label names the state the order will
  // have after OK: opened from state 0 it shows the caption of state 1. From state 3 nothing
  // advances and the label is hidden.
  LabelStato->setText(S("Stato dell'ordine: ") + StatoOrdineCaption(dm.IBOrd.fieldByName(S("STATO")).asInteger()));
  LabelStato->setVisible(StatoIniziale < 3);
}

void TEmettiOrdineDlg::ComponiEmail() {
  try {
    const OrderMail m = ComponiOrderMail(dm);
    SendOrderMail(m.addresses, m.subject, m.body);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Qt sends both accept() and reject() through done(), so this one place stores or drops the edit
// begun in the constructor, whichever way the dialog is closed.
void TEmettiOrdineDlg::done(int r) {
  ds::SqlDataSet& ord = dm.IBOrd;
  if (r != QDialog::Accepted) {
    if (ord.isEditing()) ord.cancel();  // the state stays as it was
    QDialog::done(r);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor restores the cursor on each way out, including the early return when the post
  // is refused.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // The order has to be stored before the steps below, which work from its key and run after the
  // new state is in place.
  if (!PostPending(ord)) return;  // told; the dialog stays
  try {
    const QVariant id = ord.fieldByName(S("ID_ORD")).value();
    if (StatoIniziale == 1 && CheckArrivata->isChecked()) SegnaMerceArrivata(dm, id);
    // Stock is loaded only from state 2 or 3 and only with that page's box ticked. From state 2
    // with the box cleared, the order still moves to state 3 but no load is made.
    const bool carica = (StatoIniziale == 2 && CheckCarica->isChecked()) || (StatoIniziale == 3 && CheckCaricaDopo->isChecked());
    if (carica) {
      if (!dm.IBDettOrd.active()) dm.IBDettOrd.open();
      TCarichiF carichi(dm, this);  // hidden; its window is owned by this dialog
      // Page 3 has no document editors, so goods arriving later are loaded with today's date and
      // an empty document number.
      if (StatoIniziale == 3)
        carichi.CaricaDaOrdine(QDate::currentDate(), QString());
      else
        carichi.CaricaDaOrdine(EditDataDoc->date(), EditNumDoc->text());
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  QDialog::done(r);
}

// ---------------------------------------------------------------- TOrdCompilF

TOrdCompilF::TOrdCompilF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  setObjectName(S("OrdCompilF"));
  setWindowTitle(S("Gestione ordini"));
  // The products must be open before the line grid is built, since its product column takes its
  // names from them.
  if (!dm.IBProd.active()) dm.IBProd.open();
  frxReport = &frxReport1;
  frxReport1.SetDataSet(S("kbmMemOrd"), &kbmMemOrd);
  // The order data is offered to the templates under two names, both leading to the in-memory copy
  // kbmMemOrd, whereas the lines are read directly from the live dataset.
  frxReport1.SetDataSet(S("DMMag.IBOrd"), &kbmMemOrd);
  frxReport1.SetDataSet(S("DMMag.IBDettOrd"), &dm.IBDettOrd);
  frxDBDS1 = &kbmMemOrd;

  // Top bar.
  auto* bar = new QWidget(this);
  auto* bl = new QHBoxLayout(bar);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(new QLabel(S("   Elenco ordini "), bar));
  cxComboBoxStato = new QComboBox(bar);
  cxComboBoxStato->setObjectName(S("cxComboBoxStato"));
  // The position in this list is the filter: 0 to 3 are the STATO values themselves and 4 means no
  // filter. FiltroChange relies on that order.
  cxComboBoxStato->addItems({S("In compilazione"), S("Emessi"), S("Arrivati"), S("Caricati"), S("Tutti")});
  bl->addWidget(cxComboBoxStato);
  CheckMostraTutti = new QCheckBox(S("Mostra Tutti"), bar);
  CheckMostraTutti->setObjectName(S("CheckMostraTutti"));
  bl->addWidget(CheckMostraTutti);
  bl->addStretch();

  // Orders.
  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(S("cxGrid1DBTableView1"));
  const QList<QPair<const char*, const char*>> ordCols{{"DATA", "Data"},
                                                       {"NOME", "Rif. Ordine"},
                                                       {"ID_FORN", "Fornitore"},
                                                       {"NUMERO", "Numero"},
                                                       {"ID_RAPP", "Rappresentante"},
                                                       {"DATA_ARRIVATO", "Arrivato il"},
                                                       {"DATA_ARRIVO", "Previsto il"},
                                                       {"DATA_CARICATO", "Caricato il"},
                                                       {"STATO", "Stato"}};
  QStringList names;
  for (const auto& c : ordCols) names << S(c.first);
  cxGrid1DBTableView1->setDataSet(&dm.IBOrd, names);
  for (const auto& c : ordCols) cxGrid1DBTableView1->model()->setColumnLabel(S(c.first), S(c.second));
  QTableView* t1 = cxGrid1DBTableView1->table();
  t1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The column numbers are positions in ordCols: 2 is ID_FORN, 4 is ID_RAPP and 8 is STATO. Moving
  // an entry there means changing these numbers and the hidden range below.
  t1->setItemDelegateForColumn(2, new TLookupDelegate(LookupItems(dm.IBDitte, S("ID_FORN"), S("RAG_SOCIALE")), this));
  t1->setItemDelegateForColumn(4, new TLookupDelegate(LookupItems(dm.IBRapp, S("ID_RAPP"), S("RAG_SOCIALE")), this));
  t1->setItemDelegateForColumn(8, new TLookupDelegate(statoItems(), this));
  for (int c = 4; c <= 8; ++c) t1->setColumnHidden(c, true);

  OrdFrm = new TOrdFrm(dm, this);
  ActionEmetti = new QAction(S("Emetti l'ordine"), this);
  ActionEmetti->setObjectName(S("ActionEmetti"));
  ActionEmetti->setToolTip(S("Chiudi l'ordine e mettilo in stato emesso"));
  ActionArrivato = new QAction(S("Metti in arrivato"), this);
  ActionArrivato->setObjectName(S("ActionArrivato"));
  ActionArrivato->setToolTip(S("Metti l'ordine corrente nello stato arrivato"));
  ActionCarica = new QAction(S("Carica"), this);
  ActionCarica->setObjectName(S("ActionCarica"));
  ActionCarica->setToolTip(S("Carica il magazzino con le merce dell'ordine corrente"));
  ActionCaricaMerce = new QAction(S("Carica merce"), this);
  ActionCaricaMerce->setObjectName(S("ActionCaricaMerce"));
  // The four actions share one slot, because the dialog it opens picks the operation from the
  // order's state.
  for (QAction* a : {ActionEmetti, ActionArrivato, ActionCarica, ActionCaricaMerce})
    connect(a, &QAction::triggered, this, &TOrdCompilF::OperazioneOrdine);
  BtnAzione = StockButton(this, "Emetti l'ordine", "BtnAzione");
  // The button has no operation of its own: it triggers whatever action FiltroChange last put in
  // m_action, and only while that action is enabled.
  connect(BtnAzione, &QPushButton::clicked, this, [this] {
    if (m_action && m_action->isEnabled()) m_action->trigger();
  });
  BtnEmail = StockButton(this, "Componi Email", "BtnEmail");
  connect(BtnEmail, &QPushButton::clicked, this, &TOrdCompilF::ComponiEmail);
  auto* right = new QWidget(this);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->addWidget(OrdFrm, 1);
  rl->addWidget(BtnAzione);
  rl->addWidget(BtnEmail);
  auto* topSplit = new QSplitter(this);
  topSplit->addWidget(cxGrid1DBTableView1);
  topSplit->addWidget(right);
  topSplit->setStretchFactor(0, 2);

  // Lines.
  LabelDettaglio = new QLabel(S("Dettaglio ordine:"), this);
  LabelDettaglio->setObjectName(S("LabelDettaglio"));
  cxGrid2DBTableView1 = new ui::TGridView(this);
  cxGrid2DBTableView1->setObjectName(S("cxGrid2DBTableView1"));
  const QList<QPair<const char*, const char*>> lineCols{{"ARRIVED", "Arriv."}, {"ID_PROD", "Prodotto"}, {"CARICATO", "Caric."},
                                                        {"Q", "Qu."},         {"PREZZOUNITARIO", "Pr. Unit."},
                                                        {"NOTE", "Note"},     {"PREZZO", "Pr. totale"}};
  names.clear();
  for (const auto& c : lineCols) names << S(c.first);
  cxGrid2DBTableView1->setDataSet(&dm.IBDettOrd, names);
  for (const auto& c : lineCols) cxGrid2DBTableView1->model()->setColumnLabel(S(c.first), S(c.second));
  QTableView* t2 = cxGrid2DBTableView1->table();
  t2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  const QList<QPair<QString, QVariant>> tick{{S("Sì"), S("1")}, {S("No"), S("0")}};
  // Again the numbers are positions in lineCols: 0 is ARRIVED, 1 is ID_PROD, 2 is CARICATO and 6
  // is PREZZO, which can be read but not typed over.
  t2->setItemDelegateForColumn(0, new TLookupDelegate(tick, this));
  t2->setItemDelegateForColumn(1, new TLookupDelegate(LookupItems(dm.IBProd, S("ID_PROD"), S("NOMECOMPLETO")), this));
  t2->setItemDelegateForColumn(2, new TLookupDelegate(tick, this));
  t2->setItemDelegateForColumn(6, new TReadOnlyDelegate(this));
  cxGrid2DBTableView1->setFooterSummary(S("PREZZO"), ui::TGridView::Summary::SumTwoDecimals);
  cxGrid2DBTableView1->setFooterSummary(S("ID_PROD"), ui::TGridView::Summary::Count);

  ProdotFrameView = new TProdotFrameView(dm, this);
  using N = TStockNavigator;
  NavRighe = new TStockNavigator(&dm.IBDettOrd,
                                 {{N::Insert, S("Aggiungi un prodotto esistente all'ordine")},
                                  {N::Delete, S("Elimina")},
                                  {N::Post, S("Salva")},
                                  {N::Cancel, S("Annulla")}},
                                 this);
  NavRighe->setObjectName(S("NavRighe"));
  // The navigator has already put the lines in insert when this runs; AggiungiProdotto then fills
  // that row or cancels it.
  connect(NavRighe, &TStockNavigator::clicked, this, [this](int b) {
    if (b == TStockNavigator::Insert) AggiungiProdotto();
  });
  BtnNuovoProdotto = StockButton(this, "Nuovo prodotto", "BtnNuovoProdotto");
  BtnNuovoProdotto->setToolTip(S("Crea la scheda di un nuovo prodotto"));
  connect(BtnNuovoProdotto, &QPushButton::clicked, this, &TOrdCompilF::NuovoProdotto);
  auto* lineRight = new QWidget(this);
  auto* lr = new QVBoxLayout(lineRight);
  lr->setContentsMargins(0, 0, 0, 0);
  lr->addWidget(ProdotFrameView, 1);
  lr->addWidget(NavRighe);
  lr->addWidget(BtnNuovoProdotto);
  auto* lines = new QWidget(this);
  auto* ll = new QVBoxLayout(lines);
  ll->setContentsMargins(0, 0, 0, 0);
  ll->addWidget(LabelDettaglio);
  auto* lineSplit = new QSplitter(this);
  lineSplit->addWidget(cxGrid2DBTableView1);
  lineSplit->addWidget(lineRight);
  lineSplit->setStretchFactor(0, 2);
  ll->addWidget(lineSplit, 1);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(topSplit);
  split->addWidget(lines);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(bar);
  lay->addWidget(split, 1);

  cxGrid[0] = cxGrid1DBTableView1;
  cxGrid[1] = cxGrid2DBTableView1;
  InitGridViews(cxGrid1DBTableView1, cxGrid2DBTableView1);

  connect(cxComboBoxStato, &QComboBox::currentIndexChanged, this, [this](int i) { FiltroChange(i); });
  connect(CheckMostraTutti, &QCheckBox::clicked, this, &TOrdCompilF::MostraTuttiClick);
  // Moving to another order and reloading the orders both go through followLines; a mere change of
  // state, such as entering edit, only needs the buttons updated.
  connect(&dm.IBOrd, &ds::DataSet::scrolled, this, &TOrdCompilF::followLines);
  connect(&dm.IBOrd, &ds::DataSet::dataSetChanged, this, &TOrdCompilF::followLines);
  connect(&dm.IBOrd, &ds::DataSet::stateChanged, this, &TOrdCompilF::UpdateActions);
  connect(&dm.IBDettOrd, &ds::DataSet::scrolled, this, &TOrdCompilF::showLineProduct);
  connect(&dm.IBDettOrd, &ds::DataSet::dataSetChanged, this, &TOrdCompilF::showLineProduct);

  // Opens the datasets on the orders in state 0. It is called directly because the combo already
  // stands at 0 and would send no change signal.
  FiltroChange(0);
  try {
    CaricaReportFromTable(S("Ordini"));
  } catch (const std::exception&) {
    // A template list that cannot be read leaves the screen without templates.
  }
  CreaTabellaStampa(dm.IBOrd, kbmMemOrd, 5, dm);
}

TOrdCompilF::~TOrdCompilF() {
  StopAndWait();
  // Closing the datasets can send signals, so the screen stops following and disconnects first;
  // otherwise they would reach it during its own destruction. The lines close before the orders
  // they belong to.
  m_follow = false;
  disconnect(&dm.IBOrd, nullptr, this, nullptr);
  disconnect(&dm.IBDettOrd, nullptr, this, nullptr);
  dm.IBDettOrd.close();
  dm.IBOrd.close();
  dm.IBProd.close();
  // The orders' query as the other screens expect it (the state filter's line).
  dm.IBOrd.setSelectSQL(kOrdSelect + S("\n") + kOrdWhere);
}

// The order is posted first, and if it is refused the lines are not tried. Either refusal returns
// false.
bool TOrdCompilF::CloseQuery() { return PostPending(dm.IBOrd) && PostPending(dm.IBDettOrd); }

// Switches the screen to one state, or to all orders with 4; any other index is ignored. Lines and
// order are posted first, since closing the datasets must not lose a pending row, and a refusal
// leaves the present query in place.
void TOrdCompilF::FiltroChange(int i) {
  if (i < 0 || i > 4) return;
  if (!PostPending(dm.IBDettOrd) || !PostPending(dm.IBOrd)) return;
  cxGrid1DBTableView1->clearFilter();
  if (!dm.IBProd.active()) dm.IBProd.open();
  // From here until the end the datasets close and reopen, and the signals of these half-way
  // situations must not reopen the lines or redraw the product panel.
  m_follow = false;
  dm.IBDettOrd.close();
  dm.IBOrd.close();
  QTableView* t1 = cxGrid1DBTableView1->table();
  const int statoCol = cxGrid1DBTableView1->columnOfField(S("STATO"));
  {
    // The combo and the box are two views of the same filter. Without the blocker, setting the
    // combo's index would call this method again from within itself.
    const QSignalBlocker b1(cxComboBoxStato), b2(CheckMostraTutti);
    cxComboBoxStato->setCurrentIndex(i);
    CheckMostraTutti->setChecked(i == 4);
  }
  // The state column is shown only when orders of different states are mixed. For index 2 the
  // query is "where stato = 2" and the column, the same in each row, is hidden.
  if (i == 4) {
    dm.IBOrd.setSelectSQL(kOrdSelect);
    t1->setColumnHidden(statoCol, false);
  } else {
    dm.IBOrd.setSelectSQL(kOrdSelect + S("\n") + kOrdWhere);
    dm.IBOrd.setParam(S("Stato"), i);
    t1->setColumnHidden(statoCol, true);
  }
  try {
    dm.IBOrd.open();
    if (!dm.IBOrd.isEmpty()) dm.IBDettOrd.open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  const std::array<QAction*, 4> actions{ActionEmetti, ActionArrivato, ActionCarica, ActionCaricaMerce};
  // With all orders shown, m_action keeps the action of the filter used before, and UpdateActions
  // enables it only for orders in the matching state.
  if (i < 4) m_action = actions[size_t(i)];
  QTableView* t2 = cxGrid2DBTableView1->table();
  // The arrival tick appears from filter 2 upwards, including all orders; the loaded tick appears
  // for filter 3 alone.
  t2->setColumnHidden(0, i <= 1);
  t2->setColumnHidden(2, i != 3);
  // Lines can be added or deleted through the navigator, and orders created, only in the filter of
  // state 0.
  for (auto b : {TStockNavigator::Insert, TStockNavigator::Delete})
    if (QToolButton* tb = NavRighe->button(b)) tb->setVisible(i == 0);
  if (QToolButton* tb = OrdFrm->DBNavigator1->button(TStockNavigator::Insert)) tb->setVisible(i == 0);
  m_follow = true;
  followLines();
}

void TOrdCompilF::MostraTuttiClick() { FiltroChange(CheckMostraTutti->isChecked() ? 4 : 0); }

// Brings lines, caption, product panel and buttons into step with the current order. Without an
// order the lines are closed; with one they are opened if needed, but only while the order is
// browsing, so not during an unposted insert.
void TOrdCompilF::followLines() {
  if (!m_follow) return;
  const bool empty = isEmptyOrClosed(dm.IBOrd);
  if (empty && dm.IBDettOrd.active()) dm.IBDettOrd.close();
  if (!empty && !dm.IBDettOrd.active() && dm.IBOrd.state() == ds::State::Browse) {
    try {
      dm.IBDettOrd.open();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  }
  LabelDettaglio->setText(S("Dettaglio ordine: ") + (empty ? QString() : dm.IBOrd.fieldByName(S("NOME")).asString()));
  showLineProduct();
  UpdateActions();
}

void TOrdCompilF::showLineProduct() {
  if (!m_follow) return;
  // The panel follows the current line: its product as stored, nothing without a line.
  const int id = isEmptyOrClosed(dm.IBDettOrd) ? 0 : dm.IBDettOrd.fieldByName(S("ID_PROD")).asInteger();
  try {
    ProdotFrameView->ShowProduct(id);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Enables the one action whose position equals the order's state; -1 stands for no order and
// matches none. This method does not test m_follow, so it also runs on state changes while the
// datasets are being reopened.
void TOrdCompilF::UpdateActions() {
  const bool has = !isEmptyOrClosed(dm.IBOrd);
  const int stato = has ? dm.IBOrd.fieldByName(S("STATO")).asInteger() : -1;
  const std::array<QAction*, 4> actions{ActionEmetti, ActionArrivato, ActionCarica, ActionCaricaMerce};
  for (int s = 0; s < 4; ++s) actions[size_t(s)]->setEnabled(has && stato == s);
  if (m_action) {
    BtnAzione->setText(m_action->text());
    BtnAzione->setToolTip(m_action->toolTip());
    BtnAzione->setEnabled(m_action->isEnabled());
  }
  BtnEmail->setEnabled(has);
  BtnNuovoProdotto->setEnabled(has && stato == 0);
}

void TOrdCompilF::OperazioneOrdine() {
  if (isEmptyOrClosed(dm.IBOrd)) return;
  // The key is kept because the orders are closed and reopened below, which loses the current
  // position.
  const QVariant id = dm.IBOrd.fieldByName(S("ID_ORD")).value();
  m_follow = false;
  if (dm.IBDettOrd.active()) dm.IBDettOrd.first();
  {
    TEmettiOrdineDlg dlg(dm, window());
    RunStockDialog(dlg);
  }
  if (CurrentReportGroup() != QLatin1String("Ordini")) {
    try {
      CaricaReportFromTable(S("Ordini"));
    } catch (const std::exception&) {
    }
  }
  try {
    if (!dm.IBProd.active()) dm.IBProd.open();
    dm.IBOrd.close();
    dm.IBOrd.open();
    // The new state may take the order out of the filter: one issued from state 0 now has state 1,
    // no longer fits "stato = 0", and the locate finds nothing.
    dm.IBOrd.locate(S("ID_ORD"), id);
    if (!dm.IBOrd.isEmpty() && !dm.IBDettOrd.active()) dm.IBDettOrd.open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  m_follow = true;
  followLines();
}

void TOrdCompilF::ComponiEmail() {
  if (isEmptyOrClosed(dm.IBOrd)) return;
  try {
    const OrderMail m = ComponiOrderMail(dm);
    SendOrderMail(m.addresses, m.subject, m.body);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

namespace {
// The line being inserted takes the product: its last quantity (1 when none) and price; posted.
bool lineForProduct(TDMMag& dm, int idProd) {
  ds::SqlDataSet& righe = dm.IBDettOrd;
  // The lines must already be in insert. A product missing from the open list is searched once
  // more after a refresh, as it may have just been created; false means it was not found or the
  // post was refused.
  if (!dm.IBProd.locate(S("ID_PROD"), idProd)) {
    dm.IBProd.refresh();
    if (!dm.IBProd.locate(S("ID_PROD"), idProd)) return false;
  }
  const double q = dm.IBProd.fieldByName(S("QUANT_UACQ")).asFloat();
  righe.fieldByName(S("ID_PROD")).setAsInteger(idProd);
  // A last purchase of 12 proposes 12, while 0 or less becomes 1, so a line does not start with an
  // empty quantity.
  righe.fieldByName(S("Q")).setAsFloat(q > 0 ? q : 1);
  righe.fieldByName(S("PREZZOUNITARIO")).setValue(dm.IBProd.fieldByName(S("PREZZO_UACQ")).value());
  return PostPending(righe);
}
}  // namespace

void TOrdCompilF::AggiungiProdotto() {
  ds::SqlDataSet& righe = dm.IBDettOrd;
  // Works only on the row started by the navigator; if the insert did not succeed there is nothing
  // to fill.
  if (righe.state() != ds::State::Insert) return;
  TVisProdCorrentiExFrm list(dm, this);
  list.PanelOK->show();
  const int id = RunStockDialog(list) == QDialog::Accepted ? list.CurrentId() : -1;
  if (id <= 0) {
    // Without a chosen product the started row is cancelled, so no line without a product is left
    // pending.
    righe.cancel();
    return;
  }
  try {
    if (lineForProduct(dm, id)) ProdotFrameView->ShowProduct(id);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TOrdCompilF::NuovoProdotto() {
  // Checked again here even though the button is disabled in the same cases: lines may be added
  // this way only to an order in state 0.
  if (isEmptyOrClosed(dm.IBOrd) || dm.IBOrd.fieldByName(S("STATO")).asInteger() != 0) return;
  // The stock:: prefix is required, because inside the class the plain name means this method and
  // not the free function.
  const int id = stock::NuovoProdotto(dm, this);
  if (id <= 0) return;
  try {
    dm.IBProd.refresh();
    if (!dm.IBDettOrd.active()) dm.IBDettOrd.open();
    // Unlike AggiungiProdotto, the row is started here, only after the product exists, so giving
    // up the product card leaves no line to cancel.
    dm.IBDettOrd.append();
    if (lineForProduct(dm, id)) ProdotFrameView->ShowProduct(id);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TOrdCompilF::PrepareReport() {
  if (ReportMenuTag() == 1 && !isEmptyOrClosed(dm.IBOrd)) {
    // Moves the shared supplier dataset to the order's supplier before the report is prepared; an
    // order without a supplier leaves it where it was.
    const QVariant forn = dm.IBOrd.fieldByName(S("ID_FORN")).value();
    if (!forn.isNull()) dm.IBDitte.locate(S("ID_FORN"), forn);
  }
  frxReport1.SetVariable(S("STATO"), rpt::Report::QuotedString(cxComboBoxStato->currentText()));
  PrepareCurrentOrAll(cxGrid1DBTableView1, &kbmMemOrd);
}

void RegisterOrderScreens() {
  // The data module is dereferenced when a screen is created, not at registration, so it has to
  // exist by the time one is opened.
  RegisterStockScreen(9, [](QWidget* p) -> TMagaFrm* { return new TSottoScortaF(*DMMag(), p); });
  RegisterStockScreen(10, [](QWidget* p) -> TMagaFrm* { return new TOrdCompilF(*DMMag(), p); });
}

}  // namespace stock
