/*
 * Builds the supplier and agent screens around one kind of card: a property grid bound to a
 * dataset, with a navigator above it. The same card is placed beside a list in a stock window or
 * inside an OK/Annulla dialog, and the derived classes supply little more than the dataset, the
 * field rows and the titles. Cards, lists and dialogs work directly on the shared datasets
 * dm.IBDitte and dm.IBRapp, so a move or a pending edit made through one of them concerns whatever
 * else uses that dataset. Each card also reads the other table to fill its link drop-downs.
 */
#include "FornitoriF.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DMMag.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "GridView.h"
#include "PropertyGrid.h"
#include "Prompter.h"
#include "StockNavigator.h"

namespace stock {

TAnagraficaFrame::TAnagraficaFrame(TDMMag& d, ds::SqlDataSet& data, QWidget* parent)
    : QWidget(parent), dm(d), Data(data) {
  // The dataset is opened only with the stock database connected, so the frame can be built
  // without a connection too. One that is already open is not reopened.
  if (!Data.active() && dm.IBDatabaseMagaz.connected()) Data.open();
  using N = TStockNavigator;
  DBNavigator = new TStockNavigator(&Data,
                                    {{N::Prior, QString()},
                                     {N::Next, QString()},
                                     {N::Insert, QStringLiteral("Nuovo")},
                                     {N::Delete, QStringLiteral("Elimina")},
                                     {N::Post, QStringLiteral("Salva")},
                                     {N::Cancel, QStringLiteral("Annulla inserimento")}},
                                    this);
  DBNavigator->setObjectName(QStringLiteral("DBNavigator1"));
  // After "Nuovo" the focus goes to the RAG_SOCIALE editor, the first row that both derived cards
  // add, so typing can start there. The other buttons leave the focus where it is.
  connect(DBNavigator, &TStockNavigator::clicked, this, [this](int b) {
    if (b == TStockNavigator::Insert) FocusName();
  });
  BtnSalvaContinua = new QPushButton(QStringLiteral("&Salva e continua"), this);
  BtnSalvaContinua->setObjectName(QStringLiteral("BtnSalvaContinua"));
  BtnSalvaContinua->setToolTip(QStringLiteral("Salva il carico corrente e continua \r\ncon una nuova introduzione"));
  connect(BtnSalvaContinua, &QPushButton::clicked, this, &TAnagraficaFrame::SalvaContinua);
  cxDBVerticalGrid1 = new ui::PropertyGrid(&Data, this);
  auto* top = new QHBoxLayout;
  top->addWidget(DBNavigator, 1);
  top->addWidget(BtnSalvaContinua);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addLayout(top);
  lay->addWidget(cxDBVerticalGrid1, 1);
}

// The grid finds editors by row name, so the field is first turned into its row name. The rows are
// added by the derived constructors, after this base constructor has ended, and callers test the
// result for null.
QWidget* TAnagraficaFrame::Editor(const QString& field) const {
  return cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(field));
}

void TAnagraficaFrame::FocusName() {
  if (QWidget* e = Editor(QStringLiteral("RAG_SOCIALE"))) e->setFocus();
}

// commitPending comes first because it brings a value still in an open editor into the dataset;
// posting before it would leave that value out. When PostPending refuses, nothing is inserted and
// the user stays on the same record. Otherwise a new record is begun through the navigator's own
// Insert.
void TAnagraficaFrame::SalvaContinua() {
  cxDBVerticalGrid1->commitPending();
  if (!PostPending(Data)) return;
  TStockNavigator::Run(&Data, TStockNavigator::Insert);
  FocusName();
}

// Adds one drop-down per field, all with the same caption, listing RAG_SOCIALE by key. The frame
// has a single m_linkKey, so all calls on one frame must pass the same key, or RefreshLookups
// would refill the earlier drop-downs by the last one. A pointer to list is kept, so the dataset
// must outlive the frame.
void TAnagraficaFrame::addLinks(const QString& caption, const QStringList& fields, ds::SqlDataSet& list,
                                const QString& key) {
  m_linkKey = key;
  for (const QString& f : fields) {
    ui::PropertyRowOptions o;
    o.items = LookupItems(list, key, QStringLiteral("RAG_SOCIALE"));
    cxDBVerticalGrid1->addRow(f, caption, ui::PropertyEditor::PickList, o);
    m_links << qMakePair(f, &list);
  }
}

// The drop-downs get their entries when addLinks runs, so this refills them after the linked table
// has changed. Refilling can disturb the selected entry; the binder is refreshed afterwards so
// that the combo shows the field's value again. It must stay after FillLookupCombo.
void TAnagraficaFrame::RefreshLookups() {
  for (const auto& [f, list] : m_links) {
    if (auto* c = qobject_cast<QComboBox*>(Editor(f))) {
      FillLookupCombo(c, *list, m_linkKey, QStringLiteral("RAG_SOCIALE"));
      if (ds::FieldBinder* b = cxDBVerticalGrid1->binder(cxDBVerticalGrid1->rowNameOf(f))) b->refresh();
    }
  }
}

namespace {
// Captions are read as UTF-8 because some have accents ("Città"), while field names are plain
// ASCII. The company name row is set in bold.
void addFields(ui::PropertyGrid* g, const QList<QPair<const char*, const char*>>& fields) {
  for (const auto& [f, c] : fields) {
    QWidget* e = g->addRow(QString::fromLatin1(f), QString::fromUtf8(c));
    if (QLatin1String(f) == QLatin1String("RAG_SOCIALE")) {
      QFont bold = e->font();
      bold.setBold(true);
      e->setFont(bold);
    }
  }
}
}  // namespace

TFornitoriFrame::TFornitoriFrame(TDMMag& dm, QWidget* parent) : TAnagraficaFrame(dm, dm.IBDitte, parent) {
  setObjectName(QStringLiteral("FornitoriFrame"));
  addFields(cxDBVerticalGrid1, {{"RAG_SOCIALE", "Ragione sociale"},
                                {"INDIRIZZO", "Indirizzo"},
                                {"CITTA", "Città"},
                                {"CAP", "CAP"},
                                {"PROV", "Provincia"},
                                {"CF_IVA", "Partita Iva"},
                                {"TEL_1", "Telefono 1"},
                                {"TEL_2", "Telefono 2"},
                                {"FAX", "Fax"},
                                {"EMAIL", "Email"},
                                {"REFERENTE", "Referente"}});
  // Field names are numbered from the second one on: i = 0 gives ID_RAPP, i = 1 gives ID_RAPP1 and
  // i = 2 gives ID_RAPP2, under the captions "Rappresentante 1" to "Rappresentante 3". One call
  // per field is needed because addLinks takes a single caption.
  for (int i = 0; i < 3; ++i)
    addLinks(QStringLiteral("Rappresentante %1").arg(i + 1), {i == 0 ? QStringLiteral("ID_RAPP") : QStringLiteral("ID_RAPP%1").arg(i)},
             dm.IBRapp, QStringLiteral("ID_RAPP"));
}

TRappresentantiFrame::TRappresentantiFrame(TDMMag& dm, QWidget* parent) : TAnagraficaFrame(dm, dm.IBRapp, parent) {
  setObjectName(QStringLiteral("RappresentantiFrame"));
  addFields(cxDBVerticalGrid1, {{"RAG_SOCIALE", "Ragione sociale"},
                                {"INDIRIZZO", "Indirizzo"},
                                {"CITTA", "Città"},
                                {"CAP", "CAP"},
                                {"PROV", "Provincia"},
                                {"TEL_1", "Telefono 1"},
                                {"TEL_2", "Telefono 2"},
                                {"FAX", "Fax"},
                                {"EMAIL", "Email"}});
  // Here the three links share one caption, so a single call is enough. The key ID_FORN belongs to
  // the linked table, while the list holds the fields of this one.
  addLinks(QStringLiteral("Ditta rappresentata"), {QStringLiteral("ID_FORN"), QStringLiteral("ID_FORN1"), QStringLiteral("ID_FORN2")},
           dm.IBDitte, QStringLiteral("ID_FORN"));
}

// ---------------------------------------------------------------- windows

TAnagraficaF::TAnagraficaF(TDMMag& d, ds::SqlDataSet& data, TAnagraficaFrame* frame, const QString& group,
                           int printType, QWidget* parent)
    : TMagaFrm(parent), dm(d), Frame(frame) {
  // The derived constructor creates the frame without a parent, before this window exists; from
  // here on the window owns it.
  frame->setParent(this);
  cxGrid1DBTableView1 = new ui::TGridView(this);
  // The name must be set before InitGridViews, which uses it to look up the saved layout.
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(&data, {QStringLiteral("RAG_SOCIALE")});
  cxGrid1DBTableView1->model()->setColumnLabel(QStringLiteral("RAG_SOCIALE"), QStringLiteral("Ragione Sociale"));
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("RAG_SOCIALE"), ui::TGridView::Summary::Count);
  // The list is for choosing a record; changes are made in the card, which works on the same
  // dataset.
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // ExportReport does nothing while cxGrid[0] is null, so this line is what makes the list
  // exportable.
  cxGrid[0] = cxGrid1DBTableView1;
  InitGridViews(cxGrid1DBTableView1);
  auto* split = new QSplitter(this);
  split->addWidget(cxGrid1DBTableView1);
  split->addWidget(frame);
  split->setStretchFactor(1, 1);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split);
  frxReport = &frxReport1;
  frxReport1.SetDataSet(QStringLiteral("kbmMem"), &kbmMem);
  // The base class holds the controls of this dataset still while the report runs.
  frxDBDS1 = &kbmMem;
  try {
    CreaTabellaStampa(data, kbmMem, printType, dm);
    CaricaReportFromTable(group);
  } catch (const std::exception&) {
    // the list still opens without its templates
  }
}

void TAnagraficaF::PrepareReport() { PrepareCurrentOrAll(cxGrid1DBTableView1, &kbmMem); }

TFornitoriF::TFornitoriF(TDMMag& dm, QWidget* parent)
    : TAnagraficaF(dm, dm.IBDitte, new TFornitoriFrame(dm), QStringLiteral("Elenco_Fornitori"), 4, parent) {
  setObjectName(QStringLiteral("FornitoriF"));
  setWindowTitle(QStringLiteral("Fornitori"));
}

TRappresentantiF::TRappresentantiF(TDMMag& dm, QWidget* parent)
    : TAnagraficaF(dm, dm.IBRapp, new TRappresentantiFrame(dm), QStringLiteral("Rappresentanti"), -1, parent) {
  setObjectName(QStringLiteral("RappresentantiF"));
  setWindowTitle(QStringLiteral("Rappresentanti"));
}

// ---------------------------------------------------------------- dialogs

TAnagraficaDlg::TAnagraficaDlg(TDMMag&, ds::SqlDataSet& data, TAnagraficaFrame* frame, const QString& caption,
                               QWidget* parent)
    : QDialog(parent), Frame(frame), m_data(data) {
  setWindowTitle(caption);
  // As in the window, the frame arrives without a parent and is owned by the dialog from here.
  frame->setParent(this);
  BtnOK = new QPushButton(QStringLiteral("OK"), this);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(frame, 1);
  lay->addLayout(buttons);
  resize(440, 520);
}

// OK and Annulla both end here. On OK a refused post returns before QDialog::done, so the dialog
// stays open with the data still in it. On any other result a pending edit is cancelled, since the
// dataset is shared and would otherwise stay in edit after the dialog has gone. Records already
// posted from the card are not undone.
void TAnagraficaDlg::done(int r) {
  if (r == QDialog::Accepted) {
    Frame->cxDBVerticalGrid1->commitPending();
    if (!PostPending(m_data)) return;
  } else if (m_data.isEditing()) {
    m_data.cancel();
  }
  QDialog::done(r);
}

TFornDlg::TFornDlg(TDMMag& dm, QWidget* parent)
    : TAnagraficaDlg(dm, dm.IBDitte, new TFornitoriFrame(dm), QStringLiteral("Scheda fornitore"), parent) {
  setObjectName(QStringLiteral("FornDlg"));
}

// The dialog is built first because its frame opens the dataset if needed, and only then can the
// key be located. Moving to the supplier moves the shared dataset, not a private copy. The dialog
// belongs to owner; with a null owner the caller has to delete it.
TFornDlg* TFornDlg::CreateEx(TDMMag& dm, QWidget* owner, const QVariant& idf) {
  auto* d = new TFornDlg(dm, owner);
  if (idf.isValid() && !idf.isNull()) dm.IBDitte.locate(QStringLiteral("ID_FORN"), idf);
  return d;
}

TRappDlg::TRappDlg(TDMMag& dm, QWidget* parent)
    : TAnagraficaDlg(dm, dm.IBRapp, new TRappresentantiFrame(dm), QStringLiteral("Scheda rappresentante"), parent) {
  setObjectName(QStringLiteral("RappDlg"));
}

// Works as TFornDlg::CreateEx does, with ID_RAPP on the agents; a null or invalid idr leaves the
// current record alone.
TRappDlg* TRappDlg::CreateEx(TDMMag& dm, QWidget* owner, const QVariant& idr) {
  auto* d = new TRappDlg(dm, owner);
  if (idr.isValid() && !idr.isNull()) dm.IBRapp.locate(QStringLiteral("ID_RAPP"), idr);
  return d;
}

}  // namespace stock
