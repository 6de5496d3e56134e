/*
 * Edits two shared datasets, the contracting bodies and their agreements, through one tabbed
 * dialog. Grids, field editors and buttons all work on the current row of those datasets, so the
 * dialog holds no copy of the data. Changes stay pending in the row being edited until OK posts
 * them or Cancel drops them. The agreements grid picks its body, price list and report names from
 * choice lists filled once both pages are built. A caller may select a page or switch to read-only
 * before running the dialog, and reads the check box result after it closes.
 */
#include "ConvenzioniANDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "SqlDataSet.h"

// --- the dialog

namespace {

// Field name and caption of each body editor. The order matters: makeEntiPage cuts the table by
// position into 0-7 for the company, 8-11 for the contact and 12-19 for the invoice heading. A row
// added or moved means adjusting those bounds too. Captions hold accented letters, hence the
// fromUtf8 where they are read.
const char* const kEntiFields[][2] = {
    {"RAG_SOC", "Ragione Sociale"}, {"INDIRIZZO", "Indirizzo"}, {"CAP", "CAP"},
    {"CITTA", "Città"}, {"PROVINCIA", "PR"}, {"EMAIL", "Email"}, {"FAX", "Fax"}, {"TELUFFICIO", "Tel"},
    {"REFERENTE", "Nome Referente"}, {"REF_EMAIL", "Email"}, {"REF_TELCELL", "Cellulare"},
    {"REF_TELEFONO", "Telefono"}, {"RAG_SOC1F", "Riga 1"}, {"RAG_SOC2F", "Riga 2"}, {"INDIRIZZOF", "Indirizzo"},
    {"CAPF", "CAP"}, {"CITTAF", "Città"}, {"PROVINCIAF", "Prov"}, {"IVAF", "Part. IVA"}, {"CFF", "Cod. Fisc"}};

}  // namespace

// Builds a read-by-row grid and ties its current row to the model's in both directions. The model
// has to be set before the connections are made, because setModel gives the view a new selection
// model and a connection to the earlier one would be lost.
QTableView* MakeChartGrid(QWidget* parent, const char* name, ds::DataSetModel* model) {
  auto* v = ui::Named<QTableView>(name, parent);
  v->setModel(model);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->verticalHeader()->hide();
  v->horizontalHeader()->setStretchLastSection(true);
  // The grid and its dataset share one current row.
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                   [model](const QModelIndex& current) {
                     // The comparison ends the round trip: a click moves the model, the model
                     // signals back, and both sides then find the rows already equal.
                     if (current.isValid() && current.row() != model->currentRow()) model->setCurrentRow(current.row());
                   });
  // Keeps the user's column when the dataset moves the row. With no current cell the column is -1,
  // which qMax turns into 0; a row of -1, meaning none, leaves the view as it is.
  QObject::connect(model, &ds::DataSetModel::currentRowChanged, v, [v, model](int row) {
    if (row >= 0 && v->currentIndex().row() != row) v->setCurrentIndex(model->index(row, qMax(0, v->currentIndex().column())));
  });
  // The grid is the context object, so the connection ends with it even if the model lives longer.
  QObject::connect(model, &ds::DataSetModel::errorOccurred, v, [](const QString& text) {
    if (!text.isEmpty()) ui::error(text);
  });
  return v;
}

// DMClt must already point to the data module, since the datasets are reached through it from the
// first lines on.
TConvenzioniANDlg::TConvenzioniANDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TConvenzioniANDlg"));
  setWindowTitle(QStringLiteral("Anagrafiche Enti Convenzionanti"));
  // Both datasets are opened before the pages bind to them; one that is already open keeps its
  // current row. The casts give the list a single element type.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dmshared::IBConvAnEnte(*DMClt)), static_cast<ds::DataSet*>(dmshared::IBConv(*DMClt))})
    if (!d->active()) d->open();
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->addTab(makeEntiPage(), QStringLiteral("Dati Anagrafici Enti/Medici Base"));
  PageControl1->addTab(makeConvPage(), QStringLiteral("Elenco Convenzioni"));

  BtnNuova = new QPushButton(QStringLiteral("Nuova"), this);
  BtnNuova->setObjectName(QStringLiteral("BtnNuova"));
  connect(BtnNuova, &QPushButton::clicked, this, [this] { Nuova(); });
  CheckNonPiuConv = new QCheckBox(QStringLiteral("Paziente non piu convenzionato"), this);
  CheckNonPiuConv->setObjectName(QStringLiteral("CheckNonPiuConv"));
  CheckNonPiuConv->hide();
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  // accept and reject are virtual, so these connections reach the overrides below that post or
  // cancel the pending rows.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BtnNuova);
  bottom->addWidget(CheckNonPiuConv);
  bottom->addStretch();
  bottom->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(bottom);
  // Has to follow makeConvPage, which creates the delegates and the grid that this call fills and
  // repaints.
  fillChoices();
  PageControl1->setCurrentIndex(0);
  resize(860, 480);
}

QWidget* TConvenzioniANDlg::makeEntiPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetEnti"));
  m_enti = new ds::DataSetModel(dmshared::IBConvAnEnte(*DMClt), this);
  m_enti->setColumns({"RAG_SOC", "CITTA", "TELUFFICIO", "REFERENTE"});
  // Takes the grid captions from the editor table, so a column and its editor show the same text:
  // TELUFFICIO reads "Tel" in both.
  for (const char* f : {"RAG_SOC", "CITTA", "TELUFFICIO", "REFERENTE"})
    for (const auto& pair : kEntiFields)
      if (qstrcmp(pair[0], f) == 0) m_enti->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(pair[1]));
  cxGridEnti = MakeChartGrid(page, "cxGridEnti", m_enti);
  cxGridEnti->setEditTriggers(QAbstractItemView::NoEditTriggers);  // edited in the record editor
  BtnEntiInsert = new QPushButton(QStringLiteral("+"), page);
  BtnEntiInsert->setObjectName(QStringLiteral("BtnEntiInsert"));
  BtnEntiInsert->setToolTip(QStringLiteral("Nuovo ente"));
  connect(BtnEntiInsert, &QPushButton::clicked, this, [this] { Nuova(); });
  BtnEntiDelete = new QPushButton(QStringLiteral("-"), page);
  BtnEntiDelete->setObjectName(QStringLiteral("BtnEntiDelete"));
  BtnEntiDelete->setToolTip(QStringLiteral("Elimina ente"));
  connect(BtnEntiDelete, &QPushButton::clicked, this, [this] { deleteCurrent(m_enti); });

  // Makes one box with the editors for rows from up to, but not including, to. Bounds 8 and 12
  // give the four contact fields, REFERENTE to REF_TELEFONO.
  auto group = [&](const char* name, const QString& caption, int from, int to) {
    auto* g = new QGroupBox(caption, page);
    g->setObjectName(QString::fromLatin1(name));
    auto* form = new QFormLayout(g);
    for (int i = from; i < to; ++i) {
      auto* e = new QLineEdit(g);
      // The object name is the field name: it is the binding key on the next line and what Editor
      // searches for later.
      e->setObjectName(QString::fromLatin1(kEntiFields[i][0]));
      ds::FieldBinder::bind(e, dmshared::IBConvAnEnte(*DMClt), e->objectName());
      form->addRow(QString::fromUtf8(kEntiFields[i][1]), e);
      m_editors << e;
    }
    return g;
  };
  GroupDatiAzienda = group("GroupDatiAzienda", QStringLiteral("Dati Azienda"), 0, 8);
  GroupReferente = group("GroupReferente", QStringLiteral("Referente"), 8, 12);
  GroupIntestazione = group("GroupIntestazione", QStringLiteral("Intestazione Fattura"), 12, 20);
  NOTE_AN = new QPlainTextEdit(page);
  NOTE_AN->setObjectName(QStringLiteral("NOTE_AN"));
  ds::FieldBinder::bind(NOTE_AN, dmshared::IBConvAnEnte(*DMClt), QStringLiteral("NOTE_AN"));

  auto* gridButtons = new QHBoxLayout;
  gridButtons->addWidget(BtnEntiInsert);
  gridButtons->addWidget(BtnEntiDelete);
  gridButtons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(cxGridEnti);
  left->addLayout(gridButtons);
  // The record editor scrolls: the dialog fits small screens.
  auto* editor = new QWidget;
  auto* right = new QVBoxLayout(editor);
  right->addWidget(GroupDatiAzienda);
  right->addWidget(GroupReferente);
  right->addWidget(GroupIntestazione);
  right->addWidget(NOTE_AN);
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(QStringLiteral("ScrollEditorEnte"));
  // Lets the editor column widen with the scroll area instead of staying at its size hint.
  scroll->setWidgetResizable(true);
  scroll->setWidget(editor);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  layout->addWidget(scroll, 1);
  return page;
}

// Agreements are edited directly in the grid cells, unlike the bodies, which have separate
// editors.
QWidget* TConvenzioniANDlg::makeConvPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetConv"));
  m_conv = new ds::DataSetModel(dmshared::IBConv(*DMClt), this);
  const char* const columns[][2] = {
      {"SIGLA", "Sigla"}, {"DESCRIZIONE", "Nome Convenz."}, {"CODICE_ENTE", "Ragione Sociale Ente"},
      {"PREZZIARIO", "Prezzario"}, {"REPORT_PREV", "Preventivo"}, {"REPORT_FATT", "Fattura"},
      {"DATA_ATT", "Data Attiv."}, {"DATA_DIS", "Data Disattiv."}, {"DISATTIVA", "Disatt."}, {"RA", "Rit. Acc."},
      {"BOLLO_CONV", "Bollo a Carico Ente"}, {"NOTE", "Note"}};
  QStringList names;
  for (const auto& c : columns) names << QString::fromLatin1(c[0]);
  m_conv->setColumns(names);
  for (const auto& c : columns) m_conv->setColumnLabel(QString::fromLatin1(c[0]), QString::fromUtf8(c[1]));
  cxGridConv = MakeChartGrid(page, "cxGridConv", m_conv);
  cxGridConv->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
  // A view does not take ownership of its delegates, so the dialog is their parent. Columns are
  // looked up by field name, so reordering the list above does not attach a delegate to the wrong
  // one.
  DelegateEnte = new TFixedChoiceDelegate(this);
  DelegatePrezzario = new TFixedChoiceDelegate(this);
  DelegatePreventivo = new TFixedChoiceDelegate(this);
  DelegateFattura = new TFixedChoiceDelegate(this);
  cxGridConv->setItemDelegateForColumn(m_conv->columnOf(QStringLiteral("CODICE_ENTE")), DelegateEnte);
  cxGridConv->setItemDelegateForColumn(m_conv->columnOf(QStringLiteral("PREZZIARIO")), DelegatePrezzario);
  cxGridConv->setItemDelegateForColumn(m_conv->columnOf(QStringLiteral("REPORT_PREV")), DelegatePreventivo);
  cxGridConv->setItemDelegateForColumn(m_conv->columnOf(QStringLiteral("REPORT_FATT")), DelegateFattura);
  BtnRefreshEnti = new QPushButton(QStringLiteral("Aggiorna enti"), page);
  BtnRefreshEnti->setObjectName(QStringLiteral("BtnRefreshEnti"));
  BtnRefreshEnti->setToolTip(QStringLiteral("Refresh Ragioni Sociale Enti"));
  connect(BtnRefreshEnti, &QPushButton::clicked, this, [this] { RefreshEnti(); });
  BtnConvDelete = new QPushButton(QStringLiteral("-"), page);
  BtnConvDelete->setObjectName(QStringLiteral("BtnConvDelete"));
  BtnConvDelete->setToolTip(QStringLiteral("Elimina convenzione"));
  connect(BtnConvDelete, &QPushButton::clicked, this, [this] { deleteCurrent(m_conv); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnConvDelete);
  buttons->addWidget(BtnRefreshEnti);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(cxGridConv);
  layout->addLayout(buttons);
  return page;
}

void TConvenzioniANDlg::fillChoices() {
  // Stored value and shown text are the same trimmed name, so " Base " becomes "Base" for both;
  // blank names are dropped.
  auto texts = [](const QStringList& names) {
    QList<QPair<QVariant, QString>> out;
    for (const QString& n : names)
      if (!n.trimmed().isEmpty()) out.append({n.trimmed(), n.trimmed()});
    return out;
  };
  // The lists are declared outside the try so that a failure still leaves something to set. If the
  // second call throws, the quote names already read are kept and the price lists are still
  // loaded.
  QStringList quotes, invoices, lists;
  try {
    dmshared::ListaReportFromTable(*DMClt, QStringLiteral("Preventivi"), quotes);
    dmshared::ListaReportFromTable(*DMClt, QStringLiteral("Fatturazione"), invoices);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));  // the columns then offer nothing new
  }
  ds::MemDataSet* cod = dmshared::MemDBCod(*DMClt);
  if (cod->active())
    for (int pos = 0; pos < cod->fetchedCount(); ++pos) lists << cod->valueAt(pos, cod->fieldByName("NOME").index()).toString();
  DelegatePreventivo->SetChoices(texts(quotes));
  DelegateFattura->SetChoices(texts(invoices));
  DelegatePrezzario->SetChoices(texts(lists));
  RefreshEnti();
}

// Rebuilds the body choices from the dataset, pairing the numeric code that the agreement stores
// with the name the user sees. It runs at construction and again from the refresh button, which
// picks up bodies added meanwhile on the other page.
void TConvenzioniANDlg::RefreshEnti() {
  ds::DataSet* enti = dmshared::IBConvAnEnte(*DMClt);
  QList<QPair<QVariant, QString>> choices;
  if (enti->active()) {
    // The loop below counts fetched rows, so without this the rows not yet read would be missing
    // from the choices.
    enti->fetchAll();
    const int code = enti->fieldByName(QStringLiteral("CODICE_ENTE")).index();
    const int name = enti->fieldByName(QStringLiteral("RAG_SOC")).index();
    for (int pos = 0; pos < enti->fetchedCount(); ++pos) {
      const QVariant c = enti->valueAt(pos, code);
      // A row without a code cannot be referred to by an agreement, so it is left out.
      if (!c.isNull()) choices.append({c.toInt(), enti->valueAt(pos, name).toString().trimmed()});
    }
  }
  DelegateEnte->SetChoices(choices);
  // The choices changed but the model did not, so no model signal would repaint the names.
  cxGridConv->viewport()->update();
}

// Finds a single-line editor by field name, ignoring case; null when there is none. NOTE_AN is not
// in this list and has its own member.
QLineEdit* TConvenzioniANDlg::Editor(const QString& field) const {
  for (QLineEdit* e : m_editors)
    if (e->objectName().compare(field, Qt::CaseInsensitive) == 0) return e;
  return nullptr;
}

// Appends to the dataset of the visible page and puts the focus where typing should start: the
// name editor for a body, the SIGLA cell for an agreement. The new row stays pending until it is
// posted. An Abort ends the command without a further message.
void TConvenzioniANDlg::Nuova() {
  if (m_readOnly) return;
  try {
    if (PageControl1->currentIndex() == 0) {
      dmshared::IBConvAnEnte(*DMClt)->append();
      QLineEdit* name = Editor(QStringLiteral("RAG_SOC"));
      name->setFocus();
      name->selectAll();
    } else {
      dmshared::IBConv(*DMClt)->append();
      // Read after the append, so that it refers to the new row.
      const int row = m_conv->currentRow();
      const QModelIndex sigla = m_conv->index(row, m_conv->columnOf(QStringLiteral("SIGLA")));
      cxGridConv->setFocus();
      cxGridConv->setCurrentIndex(sigla);
    }
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// Serves both pages, working on the dataset behind the given model. It does nothing in read-only
// mode or on a closed or empty dataset, and asks before touching the row.
void TConvenzioniANDlg::deleteCurrent(ds::DataSetModel* model) {
  ds::DataSet* d = model->dataSet();
  if (m_readOnly || !d || !d->active() || d->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare la riga selezionata?"))) return;
  try {
    // A row still being inserted has no stored record, so cancelling is the whole deletion. For an
    // existing row under edit, the pending changes are dropped first and then the record is
    // removed.
    if (d->state() == ds::State::Insert)
      d->cancel();
    else {
      if (d->isEditing()) d->cancel();
      d->remove();
    }
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

void TConvenzioniANDlg::SetPage(int page) { PageControl1->setCurrentIndex(page == 1 ? 1 : 0); }

// Hiding buttons is not enough, so the flag also stops Nuova and deleteCurrent themselves. The
// refresh button stays, as it just reloads choices.
void TConvenzioniANDlg::DisabilitaModifiche() {
  m_readOnly = true;
  for (QTableView* v : {cxGridEnti, cxGridConv}) v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (QPushButton* b : {BtnEntiInsert, BtnEntiDelete, BtnConvDelete, BtnNuova}) b->hide();
  for (QLineEdit* e : m_editors) e->setReadOnly(true);
  NOTE_AN->setReadOnly(true);
  // The "no longer covered" box appears when a patient is selected, with an id above 0, and that
  // patient's CONVENZIONATO is filled.
  CheckNonPiuConv->setVisible(dmshared::Patient(*DMClt).CurId() > 0 && !FieldText(dmshared::IBAn(*DMClt), "CONVENZIONATO").isEmpty());
}

// The grids follow row changes, but a dataset positioned before they were connected sends none, so
// the starting row is set here by hand.
void TConvenzioniANDlg::showCurrentRows() {
  for (auto [view, model] : {std::pair{cxGridEnti, m_enti}, std::pair{cxGridConv, m_conv}}) {
    const int row = model->currentRow();
    if (row >= 0) view->setCurrentIndex(model->index(row, 0));
  }
}

bool TConvenzioniANDlg::Execute() {
  showCurrentRows();
  return exec() == QDialog::Accepted;
}

// Called after the dialog has closed, when isVisible would be false for every child. isHidden
// still tells whether the box itself was hidden, so a tick counts if the box was offered.
bool TConvenzioniANDlg::NonPiuConvenzionato() const {
  return !CheckNonPiuConv->isHidden() && CheckNonPiuConv->isChecked();
}

// Posts the agreement before the body, because a posted body closes and reopens the agreements and
// a pending edit there must be stored first. If a post fails the dialog stays open; an agreement
// posted before a failing body is not taken back here.
void TConvenzioniANDlg::accept() {
  try {
    ds::SqlDataSet* conv = dmshared::IBConv(*DMClt);
    ds::SqlDataSet* enti = dmshared::IBConvAnEnte(*DMClt);
    if (conv->isEditing()) conv->post();
    if (enti->isEditing()) {
      enti->post();
      // The agreements show the body's new name.
      const QString sigla = FieldText(conv, "SIGLA");
      // SIGLA was read before closing because the current row is lost with the close; it then
      // leads back to the same agreement. With an empty SIGLA the row is wherever open leaves it.
      conv->close();
      conv->open();
      if (!sigla.isEmpty()) conv->locate(QStringLiteral("SIGLA"), sigla);
    }
  } catch (const ds::Abort&) {
    return;  // refused with its own message ("Campo Sigla Obbligatori"): the row stays in edit
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  QDialog::accept();
}

// Also reached by Escape and the window's close button. It drops the rows still in edit; what was
// posted or removed earlier is not undone here.
void TConvenzioniANDlg::reject() {
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dmshared::IBConv(*DMClt)), static_cast<ds::DataSet*>(dmshared::IBConvAnEnte(*DMClt))})
    if (d->isEditing()) d->cancel();
  QDialog::reject();
}

// Installs the factory through which other code gets this dialog. The dialog is built when the
// factory is called, not now, so DMClt has to be ready by that call; the caller owns the result.
void RegisterConvenzioniDialogs() {
  DMDialogs().ConvenzioniAN = [] { return std::make_unique<TConvenzioniANDlg>(); };
}
