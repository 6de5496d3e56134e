/*
 * Builds the accounting page of the settings dialog as a set of tabs whose grids and controls work
 * directly on datasets obtained through dmshared, so the page holds no copy of the data. The
 * constructor creates the widgets, binds single controls to fields and connects the buttons; Load
 * then prepares the datasets for writing and refreshes the bindings, so it has to run after
 * construction. Grid rows are added and removed through a small shared button bar, while renaming
 * a code, creating the archive file and exchanging XML are handed to dialogs and functions
 * elsewhere. Button handlers run inside a wrapper that reports errors.
 */
#include "PageContabilita.h"

#include <QAction>
#include <functional>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "AccountingRules.h"
#include "CodeReplaceDlg.h"
#include "DMShared.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "PrintFrames.h"
#include "Prompter.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;

namespace {

// Each pair is a field name and its caption. Names go through Latin-1 because they are plain
// identifiers, captions through UTF-8 so that accented text survives. The model belongs to the
// given parent.
ds::DataSetModel* model(ds::DataSet* d, std::initializer_list<std::pair<const char*, const char*>> columns,
                        QObject* parent) {
  auto* m = new ds::DataSetModel(d, parent);
  QStringList names;
  for (const auto& c : columns) names << QString::fromLatin1(c.first);
  m->setColumns(names);
  for (const auto& c : columns) m->setColumnLabel(QString::fromLatin1(c.first), QString::fromUtf8(c.second));
  return m;
}

// Sector-study rows that title a section are drawn bold on a grey band.
class StudiSettoreDelegate : public QStyledItemDelegate {
public:
  StudiSettoreDelegate(ds::DataSetModel* m, QObject* parent) : QStyledItemDelegate(parent), m_model(m) {}
protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call comes first because it fills the option from the index; run later, it could
    // overwrite the font and background set below.
    QStyledItemDelegate::initStyleOption(option, index);
    const int col = m_model->columnOf(QStringLiteral("CLIFOR"));
    // The row is looked up straight in m_model, which is right only while the view shows that
    // model itself. A sorting or filtering proxy in between would make the row numbers disagree.
    // CLIFOR is found by field name, so moving the column is harmless, and without it rows are
    // drawn plainly.
    if (col >= 0 && IsStudiSettoreTitle(m_model->index(index.row(), col).data(Qt::EditRole).toString())) {
      option->font.setBold(true);
      option->backgroundBrush = QColor(0xD8, 0xD8, 0xD8);
    }
  }

private:
  // Not owned: the page owns the model, the grid owns the delegate.
  ds::DataSetModel* m_model;
};

// A control's handler: its error is shown, the dialog stays.
template <class Fn>
auto guarded(Fn fn) {
  // The returned lambda keeps its own copy of fn and takes no arguments, so it fits signals such
  // as clicked(bool) or activated(int), whose surplus argument Qt drops.
  return [fn] { RunGuarded(fn); };
}

// "+" appends a row, "-" deletes the current one after a confirmation; named after the grid.
// With fill, "+" is a step of its own: the new row is stored when fill completes it,
// dropped when fill says no.
QHBoxLayout* navigator(const QString& grid, ds::DataSet* d, QWidget* parent,
                       std::function<bool(ds::DataSet&)> fill = {}) {
  // The object names derive from the grid's, for example cxGridIvaAdd and cxGridIvaDel, so
  // renaming a grid renames its buttons too.
  QPushButton* add = MakeButton(grid + QStringLiteral("Add"), QStringLiteral("+"), QStringLiteral("Aggiungi"), parent);
  QPushButton* del = MakeButton(grid + QStringLiteral("Del"), QStringLiteral("-"), QStringLiteral("Elimina"), parent);
  QObject::connect(add, &QPushButton::clicked, parent, guarded([d, fill] {
                     if (!d->active()) return;
                     // Any row still being edited has to be settled before a new one is appended.
                     d->checkBrowseMode();
                     d->append();
                     // Without fill the new row stays open in insert state, for the user to
                     // complete in the grid.
                     if (!fill) return;
                     bool stored = false;
                     try {
                       stored = fill(*d);
                       // The post sits inside the try, so a row the database refuses is dropped
                       // just like one whose fill threw; the error then travels on to the wrapper
                       // that shows it.
                       if (stored) d->post();
                     } catch (...) {
                       if (d->isEditing()) d->cancel();
                       throw;
                     }
                     if (!stored && d->isEditing()) d->cancel();
                   }));
  QObject::connect(del, &QPushButton::clicked, parent, guarded([d] {
                     if (!d->active() || d->isEmpty()) return;
                     // A row still in insert state was never stored, so minus simply abandons it,
                     // with no question asked.
                     if (d->state() == ds::State::Insert) {
                       d->cancel();
                       return;
                     }
                     if (ui::confirm(QStringLiteral("Eliminare la riga selezionata?"), ui::Button::No)) d->remove();
                   }));
  // Created without a parent: the caller must add it to a layout, which then takes ownership.
  auto* l = new QHBoxLayout;
  l->addWidget(add);
  l->addWidget(del);
  l->addStretch();
  return l;
}

}  // namespace

TPageContabilita::TPageContabilita(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetContabilita");
  PageControlCont = new QTabWidget(this);
  PageControlCont->setObjectName("PageControlCont");

  // "Cassa/Banche"
  auto* cassa = new QWidget(PageControlCont);
  cxGridCassa =
      MakeGrid("cxGridCassa",
               model(dmshared::IBCassaBanche(dm), {{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}}, this), cassa);
  cxGridSaldi =
      MakeGrid("cxGridSaldi", model(dmshared::IBSaldi(dm), {{"ANNO", "Anno"}, {"IMPORTO", "Importo"}}, this), cassa);
  CheckIdleTimer = new QCheckBox("Associa i pagamenti alle prestazioni cliniche ", cassa);
  CheckIdleTimer->setObjectName("CheckIdleTimer");
  ComboBollo = new QComboBox(cassa);
  ComboBollo->setObjectName("ComboBollo");
  // Each entry carries a code, 0 to 2, as item data beside its caption, so the captions can be
  // reworded without touching the codes.
  ComboBollo->addItem("Disabilita ID Marca da Bollo", "0");
  ComboBollo->addItem("Abilita ID Marca da Bollo", "1");
  ComboBollo->addItem("Abilita ID Marca da Bollo, non stampare senza", "2");
  ButtonSostCassa = MakeButton("ButtonSostCassa", "Sostituisci Sigla", "Sostituisce la sigla nei dati già inseriti", cassa);
  GroupArchivio = new QGroupBox(QString::fromUtf8("File di archiviazione della contabilità"), cassa);
  GroupArchivio->setObjectName("GroupArchivio");
  EditGdbCont = new QLineEdit(GroupArchivio);
  EditGdbCont->setObjectName("EditGdbCont");
  SpeedButton23 = MakeButton("SpeedButton23", "...", "Crea il file di archiviazione", GroupArchivio);
  auto* la = new QHBoxLayout(GroupArchivio);
  la->addWidget(EditGdbCont, 1);
  la->addWidget(SpeedButton23);
  // An explicitly hidden widget stays hidden when its page is shown, so the group appears only
  // after a call that makes it visible.
  GroupArchivio->setVisible(false);
  auto* lc = new QVBoxLayout(cassa);
  lc->addWidget(new QLabel("Elenco casse e banche", cassa));
  lc->addWidget(cxGridCassa, 1);
  // A cash desk or bank is what a payment asks first: made with its description, never a bare code.
  lc->addLayout(navigator("cxGridCassa", dmshared::IBCassaBanche(dm), cassa, [](ds::DataSet& row) {
    QString descrizione;
    if (!ui::inputQuery(QStringLiteral("Nuova cassa o banca"), QStringLiteral("Descrizione"), descrizione)) return false;
    // Trimming comes before the test, so an answer of blanks only counts as empty: the message
    // appears, false is returned and navigator cancels the row. On success navigator posts it.
    descrizione = descrizione.trimmed();
    if (descrizione.isEmpty()) {
      ui::showMessage(QStringLiteral("Indicare la descrizione della cassa o banca"));
      return false;
    }
    row.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(descrizione);
    return true;
  }));
  lc->addWidget(ButtonSostCassa);
  lc->addWidget(new QLabel("Saldi per anno", cassa));
  lc->addWidget(cxGridSaldi, 1);
  lc->addLayout(navigator("cxGridSaldi", dmshared::IBSaldi(dm), cassa));
  FormCassa = new QFormLayout;
  FormCassa->addRow(CheckIdleTimer);
  FormCassa->addRow("ID Marca da Bollo in fattura", ComboBollo);
  lc->addLayout(FormCassa);
  lc->addWidget(GroupArchivio);

  // "Conti"
  auto* conti = new QWidget(PageControlCont);
  ComboBoxTipoConti = new QComboBox(conti);
  ComboBoxTipoConti->setObjectName("ComboBoxTipoConti");
  // The order matters: the index is passed to SelezionaConti, 0 for revenue accounts and 1 for
  // cost accounts.
  ComboBoxTipoConti->addItems({"Conti di Ricavo", "Conti di Costo"});
  cxGridConti = MakeGrid("cxGridConti",
                         model(dmshared::IBConti(dm),
                               {{"SIGLA", "Sigla"},
                                {"DESCRIZIONE", "Descrizione"},
                                {"ESCLUSO_RED", "Escl.reddito"},
                                {"INDEDUCIBILE", "% Ind."}},
                               this),
                         conti);
  CheckSuddConti = new QCheckBox("Suddivi in conti i pagamenti pazienti", conti);
  // The object name differs from the member name, as it does for CheckNoStudiSett; a lookup by
  // name must use the longer form.
  CheckSuddConti->setObjectName("CheckSuddContiCont");
  ButtonSostConti = MakeButton("ButtonSostConti", "Sostituisci Sigla", "Sostituisce la sigla nei dati già inseriti", conti);
  auto* lk = new QVBoxLayout(conti);
  lk->addWidget(ComboBoxTipoConti);
  lk->addWidget(cxGridConti, 1);
  lk->addLayout(navigator("cxGridConti", dmshared::IBConti(dm), conti));
  lk->addWidget(CheckSuddConti);
  lk->addWidget(ButtonSostConti);

  // "Fatturazione", "Preventivo"
  FrameFatt = new TFrameImpFattFr(dmshared::IBImpCont(dm), dmshared::IBModuliDef(dm), dmshared::IBIntestazioni(dm),
                                  PageControlCont);
  FramePrev = new TFrameImpPrevFrm(dmshared::IBImpCont(dm), dmshared::IBIMP_CLIN(dm), PageControlCont);

  // "Tipo di pagamenti"
  auto* tipi = new QWidget(PageControlCont);
  cxGridTipoPag =
      MakeGrid("cxGridTipoPag",
               model(dmshared::IBTipoPag(dm),
                     {{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}, {"CASSABANCA", "Cassa/Banca"}}, this),
               tipi);
  cxGridTipoPag->setToolTip(QString::fromUtf8("Il tipo di pagamento è associato alla Cassa/Banca"));
  CheckModPagNeed = new QCheckBox(QString::fromUtf8("Obbliga inserimento modalità di pagamento"), tipi);
  CheckModPagNeed->setObjectName("CheckModPagNeed");
  auto* lt = new QVBoxLayout(tipi);
  lt->addWidget(cxGridTipoPag, 1);
  lt->addLayout(navigator("cxGridTipoPag", dmshared::IBTipoPag(dm), tipi));
  lt->addWidget(CheckModPagNeed);

  // "Iva"
  auto* iva = new QWidget(PageControlCont);
  cxGridIva = MakeGrid("cxGridIva",
                       model(dmshared::IBIva(dm),
                             {{"SIGLA", "Sigla"}, {"DESCR", "Descrizione"}, {"VALORE", "Valore moltiplicatore"}}, this),
                       iva);
  auto* li = new QVBoxLayout(iva);
  li->addWidget(cxGridIva, 1);
  li->addLayout(navigator("cxGridIva", dmshared::IBIva(dm), iva));

  // "St. Sett."
  auto* st = new QWidget(PageControlCont);
  auto* stModel = model(dmshared::IBStudiSettore(dm),
                        {{"QUADRO", "Q."},
                         {"SIGLA", "Cod."},
                         {"DESCRIZIONE", "Descrizione"},
                         {"UM", "Misura1"},
                         {"UM1", "Misura2"},
                         {"CLIFOR", "Tipo"},
                         {"ID_QUERY", "SQL1"},
                         {"ID_QUERY1", "SQL2"},
                         {"SIGLA_ST", "Cod. Stampa"}},
                        this);
  cxGrid12 = MakeGrid("cxGrid12", stModel, st);
  // setItemDelegate does not take ownership, so the grid is also given as parent to delete the
  // delegate.
  cxGrid12->setItemDelegate(new StudiSettoreDelegate(stModel, cxGrid12));
  BtnStAdd = MakeButton("BtnStAdd", "+", "Aggiungi", st);
  BtnStSalva = MakeButton("BtnStSalva", "Salva", "Salva", st);
  BtnStRicarica = MakeButton("BtnStRicarica", "Ricarica", "Ricarica", st);
  BtnImportaXml = MakeButton("BtnImportaXml", "Importa Xml", QString(), st);
  BtnEsportaXml = MakeButton("BtnEsportaXml", "Esporta Xml", QString(), st);
  CheckNoStudiSett = new QCheckBox("Disabilita studi di settore", st);
  CheckNoStudiSett->setObjectName("CheckNoStudiSettCont");
  // Without this policy the customContextMenuRequested signal is not emitted.
  cxGrid12->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(cxGrid12, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    connect(menu.addAction("Importa Xml"), &QAction::triggered, this, guarded([this] { ImportaXml1Click(); }));
    connect(menu.addAction("Esporta Xml"), &QAction::triggered, this, guarded([this] { EsportaXml1Click(); }));
    // The position arrives in viewport coordinates, hence the mapping through the viewport. exec
    // blocks until the menu closes, so a menu on the stack is enough.
    menu.exec(cxGrid12->viewport()->mapToGlobal(at));
  });
  auto* ls = new QVBoxLayout(st);
  ls->addWidget(cxGrid12, 1);
  auto* stBtns = new QHBoxLayout;
  for (QPushButton* b : {BtnStAdd, BtnStSalva, BtnStRicarica, BtnImportaXml, BtnEsportaXml}) stBtns->addWidget(b);
  stBtns->addStretch();
  ls->addLayout(stBtns);
  ls->addWidget(CheckNoStudiSett);

  PageControlCont->addTab(cassa, "Cassa/Banche");
  PageControlCont->addTab(conti, "Conti");
  PageControlCont->addTab(FrameFatt, "Fatturazione");
  PageControlCont->addTab(FramePrev, "Preventivo");
  PageControlCont->addTab(tipi, "Tipo di pagamenti");
  PageControlCont->addTab(iva, "Iva");
  PageControlCont->addTab(st, "St. Sett.");
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControlCont);

  // This box is bound to the IBIMP_CLIN row, while the other controls bound here use IBImpCont.
  ds::FieldBinder::bind(CheckIdleTimer, dmshared::IBIMP_CLIN(dm), "IDLE_TIMER");
  ds::FieldBinder::bind(ComboBollo, dmshared::IBImpCont(dm), "MOD_BOLLO");
  ds::FieldBinder::bind(EditGdbCont, dmshared::IBImpCont(dm), "GDB_CONT");
  // The field is worded as a negation and the caption as an affirmation, hence the explicit value
  // pair. CheckNoStudiSett, negative in both, needs none.
  ds::FieldBinder::bind(CheckSuddConti, dmshared::IBImpCont(dm), "NO_SUDDCONTI")->setCheckValues("0", "1");
  ds::FieldBinder::bind(CheckModPagNeed, dmshared::IBImpCont(dm), "MOD_PAG_NEED");
  ds::FieldBinder::bind(CheckNoStudiSett, dmshared::IBImpCont(dm), "NO_STUDISETT");

  // activated fires only on a choice by the user, so the setCurrentIndex in Load does not run this
  // handler.
  connect(ComboBoxTipoConti, &QComboBox::activated, this, guarded([this] { ComboBoxTipoContiChange(); }));
  connect(ButtonSostConti, &QPushButton::clicked, this, guarded([this] { Button4Click(0); }));
  connect(ButtonSostCassa, &QPushButton::clicked, this, guarded([this] { Button4Click(1); }));
  connect(SpeedButton23, &QPushButton::clicked, this, guarded([this] { SpeedButton23Click(); }));
  connect(BtnImportaXml, &QPushButton::clicked, this, guarded([this] { ImportaXml1Click(); }));
  connect(BtnEsportaXml, &QPushButton::clicked, this, guarded([this] { EsportaXml1Click(); }));
  // clicked is not emitted when a program changes the box, so refreshing the binding posts
  // nothing. The post stores the whole IBImpCont row, including changes pending from other
  // controls bound to it.
  connect(CheckModPagNeed, &QCheckBox::clicked, this, guarded([this] {
            if (dmshared::IBImpCont(m_dm)->isEditing()) dmshared::IBImpCont(m_dm)->post();  // posted at once
          }));
  // The row stays in insert state until BtnStSalva posts it.
  connect(BtnStAdd, &QPushButton::clicked, this, guarded([this] { dmshared::IBStudiSettore(m_dm)->append(); }));
  connect(BtnStSalva, &QPushButton::clicked, this, guarded([this] {
            if (dmshared::IBStudiSettore(m_dm)->isEditing()) dmshared::IBStudiSettore(m_dm)->post();
          }));
  connect(BtnStRicarica, &QPushButton::clicked, this, guarded([this] {
            dmshared::IBStudiSettore(m_dm)->checkBrowseMode();
            dmshared::IBStudiSettore(m_dm)->refresh();
          }));
}

void TPageContabilita::Load() {
  // A new balance belongs to the cash desk or bank the list stands on.
  ds::SqlDataSet* saldi = dmshared::IBSaldi(m_dm);
  // An empty insert statement marks a dataset not yet prepared, so calling Load again skips this
  // block.
  if (saldi->insertSQL().isEmpty()) {
    const bool wasActive = saldi->active();
    // The dataset is closed while it is being set up and reopened only if it was open before.
    saldi->close();
    MakeTableWritable(*saldi, QStringLiteral("SALDI"));
    saldi->onNewRecord = [this](ds::DataSet& d) {
      // SIGLA is not a column of the balances grid, so it is filled here from the row current in
      // IBCassaBanche when the balance is added; the user enters only year and amount.
      d.fieldByName(QStringLiteral("SIGLA"))
          .setAsString(dmshared::IBCassaBanche(m_dm)->fieldByName(QStringLiteral("SIGLA")).asString());
    };
    if (wasActive) saldi->open();
  }
  if (dmshared::IBStudiSettQuery(m_dm)->insertSQL().isEmpty())
    MakeTableWritable(*dmshared::IBStudiSettQuery(m_dm), QStringLiteral("STUDISETT_QUERY"));
  ComboBoxTipoConti->setCurrentIndex(0);
  FrameFatt->Localize();
  FramePrev->Localize();
  // The search is recursive, so it reaches binders at any depth below the page and brings their
  // controls in line with the current field values.
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

void TPageContabilita::ComboBoxTipoContiChange() {
  // A pending account edit is settled before the selection under it changes.
  dmshared::IBConti(m_dm)->checkBrowseMode();
  dmshared::SelezionaConti(m_dm, ComboBoxTipoConti->currentIndex());
  dmshared::IBStudiSettore(m_dm)->setFiltered(false);  // this page lists every sector-study row
}

// Tag 0 renames an account code, any other value a cash desk or bank code. The method gathers the
// databases concerned into one TCodeRename and leaves the replacement to a modal dialog.
void TPageContabilita::Button4Click(int tag) {
  ds::SqlDataSet* codes = tag == 0 ? dmshared::IBConti(m_dm) : dmshared::IBCassaBanche(m_dm);
  // A code just typed is stored first, so the dialog starts from posted rows.
  if (codes->isEditing()) codes->post();
  TCodeRename r;
  r.kind = tag == 0 ? TCodeKind::Conto : TCodeKind::Cassa;
  r.config = dmshared::ConfigDatabase(m_dm);
  r.configTr = dmshared::ConfigTransaction(m_dm);
  // Every data file is listed with its database name, because the code may occur in each of them
  // and not only in the configuration.
  for (int i = 0; i < dmshared::DataFileCount(m_dm); ++i) {
    db::Database* d = dmshared::DataFile(m_dm, i);
    r.files.push_back({d, d->databaseName(), {}});
  }
  // With the settings row closed the archive path stays empty; trimming makes a field of blanks
  // count as empty too.
  if (dmshared::IBImpCont(m_dm)->active())
    r.archive = dmshared::IBImpCont(m_dm)->fieldByName(QStringLiteral("GDB_CONT")).asString().trimmed();
  if (tag == 0) {
    TContoReplaceDlg dlg(r, codes, this);
    dlg.exec();
  } else {
    TCassaReplaceDlg dlg(r, codes, this);
    dlg.exec();
  }
}

void TPageContabilita::SpeedButton23Click() {
  ds::SqlDataSet* row = dmshared::IBImpCont(m_dm);
  QString file = row->fieldByName(QStringLiteral("GDB_CONT")).asString();
  // The variable goes in holding the current path and is stored afterwards as the new one. When
  // the call returns false, the row is left untouched.
  if (!dmshared::CreaNuovoFile(m_dm, 2, file)) return;
  // A row already in edit keeps its pending changes and simply gains the new path.
  if (!row->isEditing()) row->edit();
  row->fieldByName(QStringLiteral("GDB_CONT")).setAsString(file);  // left in edit, posted with the page
}

void TPageContabilita::EsportaXml1Click() {
  // The message appears only when the export returns true; false ends quietly, and an exception is
  // shown by the guarded handler that called this.
  if (EsportaStudiSettore(m_dm)) ui::showMessage(QStringLiteral("Esportazione teminata con successo"));
}

void TPageContabilita::ImportaXml1Click() {
  // Follows the same rule as the export: a false result gives no message. The button and the
  // grid's context menu both lead here.
  if (ImportaStudiSettore(m_dm)) ui::showMessage(QStringLiteral("Importazione terminata"));
}
