/*
 * Edits the departments with the operators and price lists linked to each, and sets how diagnoses
 * appear. The two link lists are data module datasets on which the constructor installs a filter
 * and a new-record handler, both driven by currentDepartment; the destructor takes them off again.
 * A move or change in the departments runs departmentMoved, which posts pending links and filters
 * both lists anew. Load has to run once the datasets are open: it locks or frees the department
 * switch, fills the pick lists and shows the stored diagnosis font.
 */
#include "PageAltro.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "CodeReplaceDlg.h"
#include "DMShared.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "Patologie.h"
#include "PageTools.h"
#include "Prompter.h"
#include "SettingsRules.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;

namespace {
// Load switches the check box between these captions. They contain accented letters, so they are
// converted with fromUtf8 wherever they are shown.
const char* const kModRepartoOn = "Abilita modalità Reparto";
const char* const kModRepartoOff = "Modalità Reparto disabilitata; attivare prima la Gestione Operatori";
}  // namespace

// Builds the two sub-pages and hooks the page into datasets it does not own. Those hooks capture
// this, so each one added here needs its counterpart in the destructor.
TPageAltro::TPageAltro(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetAltro");
  PageControl2 = new QTabWidget(this);
  PageControl2->setObjectName("PageControl2");
  auto* reparti = new QWidget(PageControl2);
  reparti->setObjectName("TabSheetReparti");
  auto* patologie = new QWidget(PageControl2);
  patologie->setObjectName("TabSheetPatologie");
  PageControl2->addTab(reparti, "Reparti");
  PageControl2->addTab(patologie, "Patologie");

  // --- departments
  CheckModReparto =
      BoundCheck("CheckModReparto", QString::fromUtf8(kModRepartoOn), dmshared::IBIMP_CLIN(dm), "MOD_REPARTO", reparti);
  LabelModReparto = new QLabel(QString::fromUtf8("La modalità reparto fuziona solo con la gestione operatori attiva.\r\n"
                                                 "Consente di visualizzare cartelle cliniche e listini del reparto a "
                                                 "cui l'operatore loggato appartiene"),
                               reparti);
  BtnChangeRep = MakeButton("BtnChangeRep", "Cambia Reparto",
                            "Cambia la sigla del reparto nelle cartelle cliniche dei file pazienti aperti", reparti);
  connect(BtnChangeRep, &QPushButton::clicked, this, [this] { Guarded([this] { BtnChangeRepClick(); }); });

  ModelRep = new TPickListModel(dmshared::IBReparti(dm), this);
  ModelRep->setColumns({"ID_REPARTO", "DESCRIZIONE", "TIPO_CARTELLA", "MODULO"});
  // Spelling out std::pair in the first entry fixes the element type; the braced entries after it
  // take the same type.
  for (auto [f, l] : {std::pair{"ID_REPARTO", "Sigla"}, {"DESCRIZIONE", "Nome Reparto"}, {"TIPO_CARTELLA", "Nome Cartella"},
                      {"MODULO", "Modulo Cartella"}})
    ModelRep->setColumnLabel(f, l);
  ModelRepOp = new TPickListModel(dmshared::IBRepOp(dm), this);
  ModelRepOp->setColumns({"SIGLA_ELEMENTO"});
  ModelRepOp->setColumnLabel("SIGLA_ELEMENTO", "Operatori del reparto");
  ModelRepLis = new TPickListModel(dmshared::IBRepLis(dm), this);
  ModelRepLis->setColumns({"SIGLA_ELEMENTO", "PREF"});
  ModelRepLis->setColumnLabel("SIGLA_ELEMENTO", "Listini del reparto");
  ModelRepLis->setColumnLabel("PREF", "Ordine");
  cxGrid17 = MakeGrid("cxGrid17", ModelRep, reparti);
  cxGrid18 = MakeGrid("cxGrid18", ModelRepOp, reparti);
  cxGridRepLis = MakeGrid("cxGridDBTableView6", ModelRepLis, reparti);
  // The cast relies on each view holding the model given to MakeGrid above. It is needed because
  // model() returns the abstract Qt base, which has no errorOccurred signal.
  for (QTableView* v : {cxGrid17, cxGrid18, cxGridRepLis}) {
    v->setItemDelegate(new TPickListDelegate(v));
    connect(static_cast<ds::DataSetModel*>(v->model()), &ds::DataSetModel::errorOccurred, this,
            [](const QString& m) { ui::error(m); });
  }
  LabelRepAssoc = new QLabel(reparti);
  LabelRepAssoc->setObjectName("LabelRepAssoc");
  BtnRepAdd = MakeButton("BtnRepAdd", "+", "Aggiungi reparto", reparti);
  BtnRepDel = MakeButton("BtnRepDel", "-", "Elimina reparto", reparti);
  BtnRepOpAdd = MakeButton("BtnRepOpAdd", "+", "Aggiungi operatore al reparto", reparti);
  BtnRepOpDel = MakeButton("BtnRepOpDel", "-", "Togli operatore dal reparto", reparti);
  BtnRepLisAdd = MakeButton("BtnRepLisAdd", "+", "Aggiungi listino al reparto", reparti);
  BtnRepLisDel = MakeButton("BtnRepLisDel", "-", "Togli listino dal reparto", reparti);
  BtnRepLisRefresh = MakeButton("BtnRepLisRefresh", "Aggiorna", "Refresh", reparti);
  // The numbers are the grid indexes that gridSet translates: 0 departments, 1 operators, 2 price
  // lists. The add and delete tables must use the same ones.
  const std::pair<QPushButton*, int> adds[] = {{BtnRepAdd, 0}, {BtnRepOpAdd, 1}, {BtnRepLisAdd, 2}};
  // g = g makes a copy inside the lambda, because C++17 does not allow a structured binding to be
  // captured by its plain name.
  for (auto [b, g] : adds) connect(b, &QPushButton::clicked, this, [this, g = g] { Guarded([&] { AppendRow(g); }); });
  const std::pair<QPushButton*, int> dels[] = {{BtnRepDel, 0}, {BtnRepOpDel, 1}, {BtnRepLisDel, 2}};
  for (auto [b, g] : dels) connect(b, &QPushButton::clicked, this, [this, g = g] { Guarded([&] { DeleteRow(g); }); });
  connect(BtnRepLisRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { RefreshPriceLists(); }); });

  auto row = [](std::initializer_list<QWidget*> ws) {
    auto* h = new QHBoxLayout;
    for (QWidget* w : ws) h->addWidget(w);
    h->addStretch();
    return h;
  };
  auto* rl = new QVBoxLayout(reparti);
  rl->addWidget(CheckModReparto);
  rl->addWidget(LabelModReparto);
  rl->addLayout(row({BtnChangeRep}));
  rl->addWidget(cxGrid17, 1);
  rl->addLayout(row({BtnRepAdd, BtnRepDel}));
  rl->addWidget(LabelRepAssoc);
  auto* assoc = new QHBoxLayout;
  auto* ol = new QVBoxLayout;
  ol->addWidget(cxGrid18, 1);
  ol->addLayout(row({BtnRepOpAdd, BtnRepOpDel}));
  auto* ll = new QVBoxLayout;
  ll->addWidget(cxGridRepLis, 1);
  ll->addLayout(row({BtnRepLisAdd, BtnRepLisDel, BtnRepLisRefresh}));
  assoc->addLayout(ol);
  assoc->addLayout(ll);
  rl->addLayout(assoc, 1);

  // The two lists show the links of the focused department; a new link belongs to it.
  int k = 0;
  // The order of the two datasets decides the slot in m_newRecord, and the destructor walks them
  // in the same order to put each handler back on its own dataset.
  for (ds::SqlDataSet* d : {dmshared::IBRepOp(dm), dmshared::IBRepLis(dm)}) {
    // Statements are supplied only when the dataset has no insert statement yet, so those already
    // set are kept.
    if (d->insertSQL().isEmpty()) SetDepartmentLinkStatements(*d);
    m_newRecord[k++] = d->onNewRecord;
    // Both sides are trimmed, so codes padded with blanks still match. When currentDepartment is
    // empty, only links with a blank department pass the filter.
    d->onFilterRecord = [this](ds::DataSet& r) {
      return r.fieldByName("ID_REPARTO").asString().trimmed() == currentDepartment();
    };
    d->setFiltered(true);
    // The handler already in place runs first and the department is set after it, so the focused
    // department wins over a value the earlier handler may have put in ID_REPARTO.
    auto before = d->onNewRecord;
    d->onNewRecord = [this, before](ds::DataSet& r) {
      if (before) before(r);
      r.fieldByName("ID_REPARTO").setAsString(currentDepartment());
    };
  }
  // Both signals are needed: one reports that the cursor moved, the other that the data changed,
  // and either can change which department the links belong to.
  connect(dmshared::IBReparti(dm), &ds::DataSet::scrolled, this, [this] { departmentMoved(); });
  connect(dmshared::IBReparti(dm), &ds::DataSet::dataSetChanged, this, [this] { departmentMoved(); });

  // --- pathologies
  ComboDiagnosiShow = BoundChoice("ComboDiagnosiShow",
                                  {{"", "Valore Predefinito (Solo Sigla)"},
                                   {"0", "Non mostrare"},
                                   {"1", "Sigla Diagnosi"},
                                   {"2", "Sigla + Nome Diagnosi"},
                                   {"3", "Nome Diagnosi"}},
                                  dmshared::IBIMP_CLIN(dm), "DIAGNOSI_SHOW", patologie);
  Panel8 = MakeButton("Panel8", "Font Diagnosi", QString(), patologie);
  connect(Panel8, &QPushButton::clicked, this, [this] { Guarded([this] { Panel8Click(); }); });
  auto* pat = new ds::DataSetModel(dmshared::kbmPatologie(dm), this);
  pat->setColumns({"C0", "C1"});
  pat->setColumnLabel("C0", "Sigla");
  pat->setColumnLabel("C1", "Descrizione");
  cxGridDBPatologie = MakeGrid("cxGridDBPatologie", pat, patologie);
  cxGridDBPatologie->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SPPatologie = MakeButton("SPPatologie", "Imposta", "Finestra modifica Patologie", patologie);
  // The list shows the practice's pathologies; "Imposta" and a double click edit them.
  if (dmshared::Patologie(dm)) Guarded([&dm] { dmshared::Patologie(dm)->EnsureLoaded(); });
  // dm is itself a reference parameter, so the capture refers to the data module object and stays
  // valid after the constructor returns, as long as that object lives.
  auto imposta = [this, &dm] {
    if (dmshared::Patologie(dm)) Guarded([this, &dm] { dmshared::Patologie(dm)->Imposta(this); });
  };
  connect(SPPatologie, &QPushButton::clicked, this, imposta);
  // The lambda takes no arguments, so the index of the clicked cell is dropped and a double click
  // on any row does the same as the button.
  connect(cxGridDBPatologie, &QTableView::doubleClicked, this, imposta);
  auto* pl = new QFormLayout(patologie);
  pl->addRow("Mostra Diagnosi sul grafico clinico", ComboDiagnosiShow);
  pl->addRow(Panel8);
  pl->addRow(cxGridDBPatologie);
  pl->addRow(SPPatologie);

  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl2);
}

// The link datasets belong to the data module and go on living. Their filter and new-record
// handlers hold a pointer to this page, so they must be removed here, or the next filtering or new
// row would call into a destroyed object.
TPageAltro::~TPageAltro() {
  int k = 0;
  for (ds::SqlDataSet* d : {dmshared::IBRepOp(m_dm), dmshared::IBRepLis(m_dm)}) {
    d->setFiltered(false);
    d->onFilterRecord = nullptr;
    d->onNewRecord = m_newRecord[k++];
  }
}

// Turns a grid number into its dataset. Any other number gives null, which AppendRow and DeleteRow
// test for.
ds::DataSet* TPageAltro::gridSet(int grid) const {
  return grid == 0   ? dmshared::IBReparti(m_dm)
         : grid == 1 ? dmshared::IBRepOp(m_dm)
         : grid == 2 ? dmshared::IBRepLis(m_dm)
                     : nullptr;
}

// Gives the trimmed code of the focused department, or an empty string when the set is closed, has
// no rows or is inserting one. A department still being entered cannot own links, so AppendRow
// refuses to add any until it is posted.
QString TPageAltro::currentDepartment() const {
  ds::DataSet* rep = dmshared::IBReparti(m_dm);
  if (!rep->active() || rep->isEmpty() || rep->state() == ds::State::Insert) return QString();
  return rep->fieldByName("ID_REPARTO").asString().trimmed();
}

// Brings the caption and both link lists in line with the focused department. It runs on the
// dataset signals and once from Load.
void TPageAltro::departmentMoved() {
  ds::DataSet* rep = dmshared::IBReparti(m_dm);
  const QString name = rep->active() && !rep->isEmpty() ? rep->fieldByName("DESCRIZIONE").asString() : QString();
  LabelRepAssoc->setText("Operatori e listini associati al reparto di: " + name);
  for (ds::SqlDataSet* d : {dmshared::IBRepOp(m_dm), dmshared::IBRepLis(m_dm)})
    if (d->active()) {
      // A link still being edited is posted before the filter is applied again, since it belongs
      // to the department shown until now and its row may drop out of the new selection.
      if (d->isEditing()) Guarded([d] { d->post(); });
      d->refilter();
    }
}

// Can be called again: it recomputes everything from the datasets and adds up nothing from earlier
// calls. A closed dataset is tolerated and gives an empty pick list or the log-in state "off".
void TPageAltro::Load() {
  // The department mode needs operator log-in.
  const bool logIn = dmshared::IBIMP_CLIN(m_dm)->active() && !dmshared::IBIMP_CLIN(m_dm)->isEmpty() &&
                     dmshared::IBIMP_CLIN(m_dm)->fieldByName("POST_OP_FISSO").asString().trimmed() == "1";
  CheckModReparto->setEnabled(logIn);
  CheckModReparto->setText(QString::fromUtf8(logIn ? kModRepartoOn : kModRepartoOff));
  BtnChangeRep->setVisible(logIn);

  // Pick lists: the folder modules by name, the operators by name, the price lists.
  QStringList modules, moduleNames, ops, opNames, lists;
  // Fills two parallel lists, where the text at position i describes the value at position i.
  // Values are trimmed, so padded codes do not differ from the plain ones.
  auto collect = [](ds::DataSet* d, const char* value, const char* text, QStringList& values, QStringList& texts) {
    if (!d->active()) return;
    const int v = d->fieldByName(value).index(), t = d->fieldByName(text).index();
    // All rows are fetched before counting, because fetchedCount covers just those already read
    // and the pick list would otherwise be cut short.
    d->fetchAll();
    for (int i = 0; i < d->fetchedCount(); ++i) {
      values << d->valueAt(i, v).toString().trimmed();
      texts << d->valueAt(i, t).toString().trimmed();
    }
  };
  collect(dmshared::IBModuliDef(m_dm), "MODULO", "DESCR", modules, moduleNames);
  collect(dmshared::IBDSOperatori(m_dm), "SIGLA", "DESCRIZIONE", ops, opNames);
  // Price lists have a name and no separate description, so NOME serves as value and text and the
  // second copy is thrown away.
  QStringList unused;
  collect(dmshared::MemDBCod(m_dm), "NOME", "NOME", lists, unused);
  ModelRep->setPickList("MODULO", modules, moduleNames);
  ModelRepOp->setPickList("SIGLA_ELEMENTO", ops, opNames);
  ModelRepLis->setPickList("SIGLA_ELEMENTO", lists);
  // The datasets were opened before this call, so the caption and the filters are brought up to
  // date here without waiting for the next cursor move.
  departmentMoved();

  // The diagnosis font; a malformed text shows as red Arial 12.
  QFont font = Panel8->font();
  // Black and the button's own font are the starting values handed to DiagnosisFont together with
  // the stored text.
  Panel8Color = clBlack;
  const QString stored = dmshared::IBIMP_CLIN(m_dm)->active() && !dmshared::IBIMP_CLIN(m_dm)->isEmpty()
                             ? dmshared::IBIMP_CLIN(m_dm)->fieldByName("DIAGNOSI_FONT").asString()
                             : QString();
  DiagnosisFont(stored, font, Panel8Color);
  Panel8->setFont(font);
  QPalette p = Panel8->palette();
  // A QFont carries no colour, so the colour goes separately into the palette entry used for
  // button text.
  p.setColor(QPalette::ButtonText, ColorToQColor(Panel8Color));
  Panel8->setPalette(p);
  // findChildren searches the whole tree below the page, so binders on both sub-pages are
  // refreshed.
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

// Collects all the data files with their database names and hands them to the modal dialog in one
// request of kind Reparto.
void TPageAltro::BtnChangeRepClick() {
  TCodeRename files;
  files.kind = TCodeKind::Reparto;
  for (int i = 0; i < dmshared::DataFileCount(m_dm); ++i) {
    db::Database* d = dmshared::DataFile(m_dm, i);
    files.files.push_back(TRenameFile{d, d->databaseName(), {}});
  }
  TRepartoQuerytDlg dlg(files, this);
  dlg.exec();
}

// Posts a pending row first, then adds the new one after the last. For example, AppendRow(0)
// leaves the departments inserting, so currentDepartment is empty and AppendRow(1) returns without
// adding a link until the department is posted.
void TPageAltro::AppendRow(int grid) {
  ds::DataSet* d = gridSet(grid);
  if (!d || !d->active()) return;
  if (grid > 0 && currentDepartment().isEmpty()) return;  // a link needs its department
  if (d->isEditing()) d->post();
  d->last();
  d->append();
}

// Acts on the current row of the dataset, which is the row focused in the grid. An unknown grid
// number, a closed set or one without rows is ignored.
void TPageAltro::DeleteRow(int grid) {
  ds::DataSet* d = gridSet(grid);
  if (!d || !d->active() || d->isEmpty()) return;
  d->remove();
}

void TPageAltro::RefreshPriceLists() {
  ds::SqlDataSet* d = dmshared::IBRepLis(m_dm);
  // A pending row is posted first because closing the dataset would lose it. Closing and opening
  // then runs the query again.
  if (d->isEditing()) d->post();
  d->close();
  d->open();
}

// The dialog chooses only the font; the colour stored with it is the one kept in Panel8Color. The
// button changes after the post, so if storing fails it still shows the font that is in force.
void TPageAltro::Panel8Click() {
  QFontDialog dlg(Panel8->font(), this);
  dlg.setObjectName("FontDialog1");
  if (dlg.exec() != QDialog::Accepted) return;
  ds::DataSet* row = dmshared::IBIMP_CLIN(m_dm);
  if (!row->active() || row->isEmpty()) return;
  // A row already being edited is not put into edit mode again; the changes pending in it are
  // posted together with the font.
  if (!row->isEditing()) row->edit();
  row->fieldByName("DIAGNOSI_FONT").setAsString(FontToString(dlg.selectedFont(), Panel8Color));
  row->post();
  Panel8->setFont(dlg.selectedFont());
}
