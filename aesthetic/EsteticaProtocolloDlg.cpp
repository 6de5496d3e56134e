/*
 * Lets the user pick protocols of prescribable items from named lists, tick members to prescribe,
 * and in maintenance mode edit the protocols themselves. The list chosen in the combo sets
 * listaProtocolloFilter. Riapri reloads IBRicetta under that filter, and each scroll of IBRicetta
 * makes MostraMembri rebuild the member tree from IBMembri and IBLookup. Database, transaction and
 * catalogue dataset are borrowed from a TEsteticaPrescrDlg, which must outlive the dialog. Larger
 * changes go through FStore and are followed by a reload, because the open datasets do not see
 * them by themselves. ApriProtocolli opens the maintenance mode, while ApplicaProtocollo hands the
 * ticked items to the prescription window.
 */
#include "EsteticaProtocolloDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaDialogs.h"
#include "EsteticaDlg.h"
#include "EsteticaFarmacoInsertDlg.h"
#include "EsteticaFarmacoSelectDlg.h"
#include "EsteticaPrescrDlg.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "UserRegistry.h"

namespace {

// Registry key holding the name of the last chosen list: ListaScelta writes it and CreaComboListe
// reads it back at the first show.
const char* const kRegEstetica = "\\software\\quor software\\lumetra\\estetica";
// Fallback list name, used when there are no lists or when a protocol would otherwise be stored
// under an empty list name.
const QString kLista = QStringLiteral("Lista");
// Columns of cxGrid2. The hidden ColChiave holds the item's key as text; group rows leave it
// empty, and that is how the handlers tell a group from a member.
enum ColonneMembri { ColMarcatore = 0, ColCodice, ColNome, ColPrescrivi, ColChiave };
// Role on ColChiave for the key of the member row itself, as opposed to the item key shown as the
// cell's text. Deleting a member needs the former, prescribing or editing needs the latter.
constexpr int RuoloRigaMembro = Qt::UserRole + 1;

// Wait cursor bound to a scope, so it is also restored when the store throws.
struct Clessidra {
  Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Clessidra() { QApplication::restoreOverrideCursor(); }
};

// Appends the extension unless it is there in any letter case: "a.XML" stays as it is, "a" becomes
// "a.xml" and "a.txt" becomes "a.txt.xml".
QString XmlFile(QString f) { return f.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".xml"); }

}  // namespace

// The prescription window is mandatory, since the store, database, transaction and catalogue
// dataset all come from it. Datasets are created before the controls because the grid's model is
// built on IBRicetta.
TEsteticaProtocolloDlg::TEsteticaProtocolloDlg(QWidget* parent, TEsteticaPrescrDlg* prescr) : QDialog(parent), FPrescr(prescr) {
  if (!FPrescr) throw lm::Error(QStringLiteral("Impossibile aprire i protocolli senza la finestra di prescrizione."));
  setObjectName(QStringLiteral("EsteticaProtocolloDlg"));
  setWindowTitle(QStringLiteral("Protocolli"));
  resize(900, 560);
  FStore = std::make_unique<estetica::TProtocolliStore>(FPrescr->Store(), FPrescr->Store().Database(),
                                                        FPrescr->Store().Transazione());
  CreaDatasets();
  CreaControlli();
}

// Detaches the view first, so it no longer refers to the model while the dialog's child objects
// are being deleted.
TEsteticaProtocolloDlg::~TEsteticaProtocolloDlg() {
  cxGrid1->setModel(nullptr);
}

// Prepares the three datasets on the shared transaction without opening them; showEvent does that.
void TEsteticaProtocolloDlg::CreaDatasets() {
  db::Database* d = &FPrescr->Store().Database();
  db::Transaction* tr = FPrescr->Store().Transazione();
  IBRicetta = new ds::SqlDataSet(d, tr, this);
  IBRicetta->setObjectName(QStringLiteral("IBRicetta"));
  // Loads the protocols of every list; the filter callback below narrows them to the current one.
  IBRicetta->setSelectSQL(QStringLiteral("select * from RICETTA_PREF order by viewid"));
  // The list name is not among the updated columns, so editing a row in the grid cannot move a
  // protocol to another list.
  IBRicetta->setModifySQL(QStringLiteral("update RICETTA_PREF set DESCRIZIONE = :DESCRIZIONE, TIPO = :TIPO, VIEWID = "
                                         ":VIEWID where ID_RICETTA_PREF = :OLD_ID_RICETTA_PREF"));
  IBRicetta->setDeleteSQL(QStringLiteral("delete from RICETTA_PREF where ID_RICETTA_PREF = :OLD_ID_RICETTA_PREF"));
  // Exact, case-sensitive comparison. The callback reads listaProtocolloFilter when it runs, so
  // after changing that field the dataset has to be filtered again, as Riapri does.
  IBRicetta->onFilterRecord = [this](ds::DataSet& r) {
    return r.fieldByName(QStringLiteral("LISTAFARM")).asString() == listaProtocolloFilter;
  };
  // Keeps the member tree in step with the current protocol, whether the move came from the grid
  // or from code.
  IBRicetta->afterScroll = [this](ds::DataSet&) { MostraMembri(); };
  IBMembri = new ds::SqlDataSet(d, tr, this);
  IBMembri->setObjectName(QStringLiteral("IBMembri"));
  // The parameter is filled from the current row of IBRicetta, set as master below. SNOMECOMM here
  // is not a name but the key of the item the member stands for.
  IBMembri->setSelectSQL(QStringLiteral(
      "select ID_FARM_PREF, ID_RICETTA_PREF, SNOMECOMM from FARM_PREF where ID_RICETTA_PREF = :ID_RICETTA_PREF"));
  IBMembri->setDeleteSQL(
      QStringLiteral("delete from FARM_PREF where ID_FARM_PREF = :OLD_ID_FARM_PREF and ID_RICETTA_PREF = :OLD_ID_RICETTA_PREF"));
  IBMembri->setMasterSource(IBRicetta);
  // The members' items; the sub-type's name joined by its number.
  IBLookup = new ds::SqlDataSet(d, tr, this);
  IBLookup->setObjectName(QStringLiteral("IBLookup"));
  // Catalogue items share the table with the members and are told apart by ID_RICETTA_PREF = 0.
  // The number is cast to text because STIPO is compared trimmed: " 12 " matches ID 12. The outer
  // join keeps items without a matching sub-type, with SOTTOTIPO null.
  IBLookup->setSelectSQL(QStringLiteral(
      "select FARM_PREF.ID_FARM_PREF, FARM_PREF.DESCRIZIONE, FARM_PREF.SCODMINSAN, FARM_PREF.SNOMECOMM, FARM_PREF.STATO, "
      "FARM_PREF.SPOSOLOGIA, POSOLOGIE.DESCRIZIONE AS SOTTOTIPO from FARM_PREF LEFT OUTER JOIN POSOLOGIE ON "
      "POSOLOGIE.TIPO = '2' and cast(POSOLOGIE.ID as varchar(11)) = trim(FARM_PREF.STIPO) where FARM_PREF.ID_RICETTA_PREF = 0"));
}

void TEsteticaProtocolloDlg::CreaControlli() {
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  v->addLayout(top);
  top->addWidget(new QLabel(QStringLiteral("Nome Lista"), this));
  CBComboListeProtocolli = new QComboBox(this);
  CBComboListeProtocolli->setObjectName(QStringLiteral("CBComboListeProtocolli"));
  CBComboListeProtocolli->setMinimumWidth(200);
  top->addWidget(CBComboListeProtocolli);
  BtnListe = new QToolButton(this);
  BtnListe->setObjectName(QStringLiteral("BtnListe"));
  BtnListe->setText(QStringLiteral("Liste"));
  BtnListe->setPopupMode(QToolButton::InstantPopup);
  top->addWidget(BtnListe);
  top->addStretch(1);
  // The activated signal comes only from a user's choice, not from setCurrentIndex, so code that
  // changes the index must call ListaScelta itself.
  connect(CBComboListeProtocolli, &QComboBox::activated, this, [this](int i) { ListaScelta(i); });

  auto* split = new QSplitter(this);
  split->setObjectName(QStringLiteral("cxSplitter1"));
  v->addWidget(split, 1);
  auto* sinistra = new QWidget(split);
  auto* sv = new QVBoxLayout(sinistra);
  sv->setContentsMargins(0, 0, 0, 0);
  cxGrid1 = new QTableView(sinistra);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBTableView1 = new ds::DataSetModel(IBRicetta, this);
  cxGrid1DBTableView1->setColumns({QStringLiteral("DESCRIZIONE"), QStringLiteral("TIPO"), QStringLiteral("VIEWID")});
  cxGrid1DBTableView1->setColumnLabel(QStringLiteral("DESCRIZIONE"), QStringLiteral("Protocollo"));
  cxGrid1DBTableView1->setColumnLabel(QStringLiteral("TIPO"), QStringLiteral("BioTipo"));
  cxGrid1DBTableView1->setColumnLabel(QStringLiteral("VIEWID"), QStringLiteral("Ordine"));
  connect(cxGrid1DBTableView1, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  cxGrid1->setModel(cxGrid1DBTableView1);
  cxGrid1->setColumnHidden(1, true);
  cxGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Must follow setModel, which creates the selection model connected here. Moving the grid's row
  // moves IBRicetta, whose afterScroll then rebuilds the members.
  connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (i.isValid()) ui::RunGuarded(windowTitle(), [this, i] { cxGrid1DBTableView1->setCurrentRow(i.row()); });
  });
  sv->addWidget(cxGrid1, 1);
  auto* navP = new QHBoxLayout;
  sv->addLayout(navP);
  BtnNuovo = new QPushButton(QStringLiteral("Nuovo"), sinistra);
  BtnNuovo->setObjectName(QStringLiteral("BtnNuovo"));
  BtnEliminaProtocollo = new QPushButton(QStringLiteral("Elimina"), sinistra);
  BtnEliminaProtocollo->setObjectName(QStringLiteral("BtnEliminaProtocollo"));
  navP->addWidget(BtnNuovo);
  navP->addWidget(BtnEliminaProtocollo);
  navP->addStretch(1);

  auto* destra = new QWidget(split);
  auto* dv = new QVBoxLayout(destra);
  dv->setContentsMargins(0, 0, 0, 0);
  cxGrid2 = new QTreeWidget(destra);
  cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
  cxGrid2->setColumnCount(5);
  cxGrid2->setHeaderLabels({QString(), QStringLiteral("Codice"), QStringLiteral("Nome"), QStringLiteral("Prescrivi"), QString()});
  cxGrid2->setColumnHidden(ColCodice, true);
  cxGrid2->setColumnHidden(ColChiave, true);
  cxGrid2->header()->setSectionResizeMode(ColNome, QHeaderView::Stretch);
  cxGrid2->header()->setStretchLastSection(false);
  cxGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
  // Double click is a shortcut for ticking one item and confirming. Items ticked earlier stay
  // ticked, so ElementiScelti returns them too. Group rows have an empty key and are ignored.
  connect(cxGrid2, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    if (!it || it->data(ColChiave, Qt::DisplayRole).toString().isEmpty()) return;
    it->setCheckState(ColPrescrivi, Qt::Checked);
    accept();
  });
  dv->addWidget(cxGrid2, 1);
  auto* navM = new QHBoxLayout;
  dv->addLayout(navM);
  CheckTutti = new QCheckBox(QStringLiteral("Tutti"), destra);
  CheckTutti->setObjectName(QStringLiteral("CheckTutti"));
  CheckTutti->setToolTip(QStringLiteral("Prescrivi Tutti"));
  connect(CheckTutti, &QCheckBox::toggled, this, [this](bool on) { TuttiClick(on); });
  navM->addWidget(CheckTutti);
  BtnEliminaMembro = new QPushButton(QStringLiteral("Elimina elemento"), destra);
  BtnEliminaMembro->setObjectName(QStringLiteral("BtnEliminaMembro"));
  navM->addWidget(BtnEliminaMembro);
  navM->addStretch(1);
  split->setStretchFactor(1, 2);

  PopupMenuMembri = new QMenu(this);
  PopupMenuMembri->setObjectName(QStringLiteral("PopupMenuMembri"));
  ActionPreferito = PopupMenuMembri->addAction(QStringLiteral("Preferito"));
  ActionPreferito->setObjectName(QStringLiteral("ActionPreferito"));
  ActionModifica = PopupMenuMembri->addAction(QStringLiteral("Modifica"));
  ActionModifica->setObjectName(QStringLiteral("ActionModifica"));
  connect(ActionPreferito, &QAction::triggered, this, [this] { ui::RunGuarded(QStringLiteral("Preferito"), [this] { PreferitoClick(); }); });
  connect(ActionModifica, &QAction::triggered, this, [this] { ui::RunGuarded(QStringLiteral("Modifica"), [this] { ModificaClick(); }); });
  connect(cxGrid2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenuMembri->exec(cxGrid2->viewport()->mapToGlobal(p)); });

  // Not placed in any menu here: AggiungiClick lends it to the picker, and its handler finds the
  // picker through FPicker.
  ActionAdd = new QAction(QStringLiteral("Aggiungi a protocollo"), this);
  ActionAdd->setObjectName(QStringLiteral("ActionAdd"));
  ActionAdd->setToolTip(QStringLiteral("Aggiungi al protocollo l'elemento selezionato"));
  connect(ActionAdd, &QAction::triggered, this, [this] { ui::RunGuarded(ActionAdd->text(), [this] { ActionAddExecute(); }); });

  auto* b = new QHBoxLayout;
  v->addLayout(b);
  b->addStretch(1);
  BtnAggiungi = new QPushButton(QStringLiteral("Aggiungi"), this);
  BtnAggiungi->setObjectName(QStringLiteral("BtnAggiungi"));
  BtnAggiungi->setToolTip(QStringLiteral("Aggiungi alla protocollo un elemento prescrittivo"));
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  b->addWidget(BtnAggiungi);
  b->addWidget(BtnAnnulla);
  b->addWidget(BtnOk);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnNuovo, &QPushButton::clicked, this, [this] { ui::RunGuarded(QStringLiteral("Nuovo"), [this] { NuovoClick(); }); });
  connect(BtnAggiungi, &QPushButton::clicked, this, [this] { ui::RunGuarded(QStringLiteral("Aggiungi"), [this] { AggiungiClick(); }); });
  connect(BtnEliminaProtocollo, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { EliminaProtocollo(); }); });
  connect(BtnEliminaMembro, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { EliminaMembro(); }); });

  PopupMenuListe = new QMenu(BtnListe);
  PopupMenuListe->setObjectName(QStringLiteral("PopupMenuListe"));
  // Adds a menu entry whose command runs guarded, with the entry's own text as the title. The
  // function is moved into the connection and lives as long as the action's connection does.
  auto voce = [this](QMenu* m, const char* testo, const char* nome, std::function<void()> fn) {
    QAction* a = m->addAction(QString::fromUtf8(testo));
    a->setObjectName(QString::fromLatin1(nome));
    connect(a, &QAction::triggered, this, [a, fn = std::move(fn)] { ui::RunGuarded(a->text(), fn); });
    return a;
  };
  voce(PopupMenuListe, "Nuova Lista", "ActionNuovaLista", [this] { NuovaLista(); });
  voce(PopupMenuListe, "Modifica Nome Lista", "ActionRinominaLista", [this] { RinominaLista(); });
  voce(PopupMenuListe, "Elimina lista", "ActionEliminaLista", [this] { EliminaLista(); });
  PopupMenuListe->addSeparator();
  voce(PopupMenuListe, "Esporta Protocollo Corrente", "ActionEsportaProtocollo", [this] { EsportaProtocollo(); });
  voce(PopupMenuListe, "Importa Protocollo", "ActionImportaProtocollo", [this] { ImportaProtocollo(false); });
  QMenu* lista = PopupMenuListe->addMenu(QStringLiteral("Protocolli della lista"));
  voce(lista, "Esporta", "ActionEsportaLista", [this] { EsportaLista(); });
  voce(lista, "Importa", "ActionImportaLista", [this] { ImportaProtocollo(true); });
  BtnListe->setMenu(PopupMenuListe);

  // Apply mode until the opener asks for maintenance.
  BtnNuovo->hide();
  BtnAggiungi->hide();
  BtnEliminaProtocollo->hide();
  BtnEliminaMembro->hide();
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Turns the dialog from choosing items into maintaining protocols: ticks and cancel disappear, the
// editing buttons appear and the protocol grid accepts edits. Call it after construction, since
// CreaControlli sets up the choosing mode last.
void TEsteticaProtocolloDlg::ImpostaPersonalizzazione() {
  FPersonalizza = true;
  BtnOk->setText(QStringLiteral("Esci"));
  BtnAnnulla->hide();
  BtnNuovo->show();
  BtnAggiungi->show();
  BtnEliminaProtocollo->show();
  BtnEliminaMembro->show();
  CheckTutti->hide();
  cxGrid2->setColumnHidden(ColPrescrivi, true);
  cxGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

// ---------------------------------------------------------------- showing

void TEsteticaProtocolloDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Loading happens at the first show only; showing the dialog again after a hide keeps the list
  // and position. The flag is set before the guarded work, so a failed load is not repeated
  // either.
  if (FMostrato) return;
  FMostrato = true;
  ui::RunGuarded(windowTitle(), [this] {
    // 1.
    ui::RestoreFormPlacement(this, QStringLiteral("EsteticaProtocolloDlg"));
    // Has to be open before CreaComboListe, because that ends in MostraMembri, which leaves the
    // tree empty while IBLookup is closed.
    IBLookup->open();
    // 2.
    CreaComboListe();
    // 3.
    if (biotipo > 0 && IBRicetta->active()) {
      // The loop runs up to fetchedCount, so all rows must be fetched first or a later match would
      // be missed. The first protocol with the wanted TIPO wins: with biotipo 3 and rows 1, 3, 3
      // it selects row 1, counted from 0. Without a match the first row stays selected.
      IBRicetta->fetchAll();
      const int ft = IBRicetta->fieldByName(QStringLiteral("TIPO")).index();
      for (int i = 0; i < IBRicetta->fetchedCount(); ++i) {
        const QVariant t = IBRicetta->valueAt(i, ft);
        if (!t.isNull() && t.toInt() == biotipo) {
          SelezionaProtocollo(i);
          break;
        }
      }
    }
  });
}

// Accept and reject both end here, so a pending edit of a protocol row is posted even on cancel. A
// failing post is reported but does not keep the dialog open.
void TEsteticaProtocolloDlg::done(int r) {
  try {
    if (IBRicetta->isEditing()) IBRicetta->post();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  ui::SaveFormPlacement(this, QStringLiteral("EsteticaProtocolloDlg"));
  QDialog::done(r);
}

// Fills the combo from the store and returns to the remembered list. The combo is never left
// empty, which the itemText(0) fallbacks rely on.
void TEsteticaProtocolloDlg::CreaComboListe() {
  const QStringList nomi = FStore->NomiListe();
  CBComboListeProtocolli->clear();
  CBComboListeProtocolli->addItems(nomi.isEmpty() ? QStringList{kLista} : nomi);
  CBComboListeProtocolli->setCurrentIndex(0);
  QString corrente;
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(kRegEstetica), false)) corrente = reg.ReadString(QStringLiteral("CBComboListeProtocolli"));
  if (corrente.isEmpty()) corrente = CBComboListeProtocolli->itemText(0);
  const int pos = CBComboListeProtocolli->findText(corrente);
  // A remembered list that no longer exists falls back to the first one: with "A" and "C" in the
  // combo and "B" remembered, pos is -1, the index becomes 0 and the filter "A". Index and filter
  // must name the same list.
  if (pos < 0) corrente = CBComboListeProtocolli->itemText(0);
  CBComboListeProtocolli->setCurrentIndex(std::max(0, pos));
  listaProtocolloFilter = corrente;
  Riapri();
}

// Reloads the protocols for the current listaProtocolloFilter and goes to the first one.
void TEsteticaProtocolloDlg::Riapri() {
  IBRicetta->close();
  IBRicetta->open();
  IBRicetta->setFiltered(true);
  IBRicetta->refilter();
  IBRicetta->first();
  if (!IBRicetta->isEmpty()) SelezionaProtocollo(0);
  // Needed for a list without protocols: no row is selected then, and the tree would go on showing
  // the members of the previous list.
  MostraMembri();
}

// Moves the dataset as well as the grid, because the grid emits currentRowChanged only when its
// row really changes; after a reload it may already be on that row.
void TEsteticaProtocolloDlg::SelezionaProtocollo(int riga) {
  cxGrid1DBTableView1->setCurrentRow(riga);
  cxGrid1->setCurrentIndex(cxGrid1DBTableView1->index(riga, 0));
}

// Key of the current protocol, or -1 when the dataset is closed or the list is empty; callers
// treat a negative value as "nothing selected".
int TEsteticaProtocolloDlg::ProtocolloCorrente() const {
  if (!IBRicetta->active() || IBRicetta->isEmpty()) return -1;
  return IBRicetta->fieldByName(QStringLiteral("ID_RICETTA_PREF")).asInteger();
}

// Rebuilds the tree from scratch: it joins each member to its catalogue item in memory, sorts the
// result and groups it by sub-type. Ticks and the current item are lost, so callers that want to
// keep the selection go through RicaricaMembri.
void TEsteticaProtocolloDlg::MostraMembri() {
  cxGrid2->clear();
  if (!IBLookup->active() || ProtocolloCorrente() < 0) return;
  // The members of the protocol now selected (the detail follows its master's row).
  IBMembri->close();
  IBMembri->open();
  struct Voce {
    QString nome, codice, sottotipo;
    QVariant stato;
    int rigaMembro = 0;
    int chiave = -1;
  };
  // Item key to row number in IBLookup, so that each member is matched by one hash lookup instead
  // of a scan of the catalogue.
  QHash<int, int> righeLookup;
  IBLookup->fetchAll();
  const int lId = IBLookup->fieldByName(QStringLiteral("ID_FARM_PREF")).index();
  for (int i = 0; i < IBLookup->fetchedCount(); ++i) righeLookup.insert(IBLookup->valueAt(i, lId).toInt(), i);
  const int lNome = IBLookup->fieldByName(QStringLiteral("SNOMECOMM")).index();
  const int lCod = IBLookup->fieldByName(QStringLiteral("SCODMINSAN")).index();
  const int lStato = IBLookup->fieldByName(QStringLiteral("STATO")).index();
  const int lSotto = IBLookup->fieldByName(QStringLiteral("SOTTOTIPO")).index();
  std::vector<Voce> voci;
  IBMembri->fetchAll();
  const int mId = IBMembri->fieldByName(QStringLiteral("ID_FARM_PREF")).index();
  const int mNome = IBMembri->fieldByName(QStringLiteral("SNOMECOMM")).index();
  for (int i = 0; i < IBMembri->fetchedCount(); ++i) {
    Voce v;
    v.rigaMembro = IBMembri->valueAt(i, mId).toInt();
    bool ok = false;
    // The key is stored as text: " 120 " gives 120. Text that is not a number would give 0, so it
    // is replaced by -1, which MembroCorrente's callers ignore.
    v.chiave = IBMembri->valueAt(i, mNome).toString().trimmed().toInt(&ok);
    if (!ok) v.chiave = -1;
    const auto it = righeLookup.constFind(v.chiave);
    if (it != righeLookup.cend()) {  // a member whose item is gone shows empty cells
      v.nome = IBLookup->valueAt(*it, lNome).toString();
      v.codice = IBLookup->valueAt(*it, lCod).toString();
      v.stato = IBLookup->valueAt(*it, lStato);
      v.sottotipo = IBLookup->valueAt(*it, lSotto).toString();
    }
    voci.push_back(v);
  }
  // Groups first, then names regardless of letter case; an empty sub-type sorts before the others.
  // The stable sort keeps the fetched order among equal names.
  std::stable_sort(voci.begin(), voci.end(), [](const Voce& a, const Voce& b) {
    if (a.sottotipo != b.sottotipo) return a.sottotipo < b.sottotipo;
    return a.nome.compare(b.nome, Qt::CaseInsensitive) < 0;
  });
  QMap<QString, QTreeWidgetItem*> gruppi;
  for (const Voce& v : voci) {
    // The reference points into the map, which inserts a null pointer for a new sub-type;
    // assigning g below therefore stores the group for the members that follow.
    QTreeWidgetItem*& g = gruppi[v.sottotipo];
    if (!g) {
      g = new QTreeWidgetItem(cxGrid2);
      g->setText(ColMarcatore, v.sottotipo.isEmpty() ? QStringLiteral("(senza sottotipo)") : v.sottotipo);
      // Takes effect only on an item already in a tree, which the constructor above has seen to.
      g->setFirstColumnSpanned(true);
      // Without the selectable and checkable flags, a group header cannot be selected or ticked.
      g->setFlags(Qt::ItemIsEnabled);
    }
    auto* it = new QTreeWidgetItem(g);
    // Null shows no marker, 1 the circle, and any other value the triangle.
    it->setText(ColMarcatore, v.stato.isNull() ? QString() : v.stato.toInt() == 1 ? QStringLiteral("●") : QStringLiteral("▲"));
    it->setText(ColCodice, v.codice);
    it->setText(ColNome, v.nome);
    it->setCheckState(ColPrescrivi, Qt::Unchecked);
    it->setText(ColChiave, QString::number(v.chiave));
    // The member's own row key, kept beside the item key: a row 840 standing for item 120 has the
    // text "120" and this data 840.
    it->setData(ColChiave, RuoloRigaMembro, v.rigaMembro);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  }
  cxGrid2->expandAll();
}

// Item keys of the ticked members in the order shown, group by group. The keys are plain numbers,
// so the result stays valid after the dialog is gone.
QList<int> TEsteticaProtocolloDlg::ElementiScelti() const {
  QList<int> out;
  for (int g = 0; g < cxGrid2->topLevelItemCount(); ++g) {
    QTreeWidgetItem* gr = cxGrid2->topLevelItem(g);
    for (int i = 0; i < gr->childCount(); ++i)
      if (gr->child(i)->checkState(ColPrescrivi) == Qt::Checked) out << gr->child(i)->text(ColChiave).toInt();
  }
  return out;
}

// Item key of the current member; -1 for no current item, for a group header and for a member
// whose stored key is not a number.
int TEsteticaProtocolloDlg::MembroCorrente() const {
  QTreeWidgetItem* it = cxGrid2->currentItem();
  if (!it || it->text(ColChiave).isEmpty()) return -1;
  return it->text(ColChiave).toInt();
}

// Makes the member for this item current. An item that is not in the protocol leaves the selection
// alone; with several rows for the same item the last one wins.
void TEsteticaProtocolloDlg::SelezionaMembro(int farmaco) {
  for (int g = 0; g < cxGrid2->topLevelItemCount(); ++g) {
    QTreeWidgetItem* gr = cxGrid2->topLevelItem(g);
    for (int i = 0; i < gr->childCount(); ++i)
      if (gr->child(i)->text(ColChiave).toInt() == farmaco) cxGrid2->setCurrentItem(gr->child(i));
  }
}

void TEsteticaProtocolloDlg::RicaricaMembri() {
  // Read before the reload, because MostraMembri clears the tree and with it the current item.
  const int m = MembroCorrente();
  // The catalogue is reopened too, so that changed names, markers and newly created items reach
  // the tree.
  IBLookup->close();
  IBLookup->open();
  IBMembri->close();
  IBMembri->open();
  MostraMembri();
  if (m >= 0) SelezionaMembro(m);
}

// ---------------------------------------------------------------- commands

void TEsteticaProtocolloDlg::NuovoClick() {
  QString nome;
  if (!ui::inputQuery(QStringLiteral("Nuovo Protocollo"), QStringLiteral("Nome Nuovo Protocollo"), nome)) return;
  nome = nome.trimmed();
  if (nome.isEmpty()) return;
  // Keeps a new protocol from being stored under an empty list name, which would also be the name
  // it is filtered by.
  if (listaProtocolloFilter.isEmpty()) listaProtocolloFilter = kLista;
  const int id = FStore->NuovoProtocollo(nome, listaProtocolloFilter);
  Riapri();
  // recNo counts from 1 and grid rows from 0, so record 3 is row 2.
  if (IBRicetta->locate(QStringLiteral("ID_RICETTA_PREF"), id)) SelezionaProtocollo(IBRicetta->recNo() - 1);
}

void TEsteticaProtocolloDlg::AggiungiClick() {
  // 1.
  if (IBRicetta->isEditing()) IBRicetta->post();
  if (ProtocolloCorrente() < 0) {
    ui::showMessage(QStringLiteral("Creare prima un protocollo"));
    return;
  }
  // 2.
  TEsteticaFarmacoSelectDlg picker(this, FPrescr);
  picker.sottotipo = -1;
  // The picker receives ActionAdd, so items can be added while it is still open; ActionAddExecute
  // reads the chosen one through FPicker.
  picker.ModoPicker(ActionAdd);
  picker.NuovoInPicker = true;
  FPicker = &picker;
  // Clears FPicker on every way out, exceptions included. Being declared after the picker, it is
  // destroyed first, so FPicker never points to a destroyed dialog.
  struct Fine {
    TEsteticaFarmacoSelectDlg*& p;
    ~Fine() { p = nullptr; }
  } fine{FPicker};
  // 4.
  if (picker.exec() != QDialog::Accepted) return;
  // Adds the item the picker was confirmed with. If ActionAdd has already added it, AggiungiMembro
  // refuses the duplicate and nothing is reloaded.
  ActionAddExecute();
}

void TEsteticaProtocolloDlg::ActionAddExecute() {
  // 3.
  const int farmaco = FPicker ? FPicker->ID_FARM_PREF_LAST : -1;
  const int p = ProtocolloCorrente();
  if (farmaco < 0 || p < 0) return;
  if (FStore->AggiungiMembro(p, farmaco)) RicaricaMembri();
}

void TEsteticaProtocolloDlg::TuttiClick(bool on) {
  for (int g = 0; g < cxGrid2->topLevelItemCount(); ++g) {
    QTreeWidgetItem* gr = cxGrid2->topLevelItem(g);
    for (int i = 0; i < gr->childCount(); ++i) gr->child(i)->setCheckState(ColPrescrivi, on ? Qt::Checked : Qt::Unchecked);
  }
}

void TEsteticaProtocolloDlg::PreferitoClick() {
  const int farmaco = MembroCorrente();
  if (farmaco < 0) return;
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  // A pending edit of the shared catalogue dataset is posted first, since the marker is then
  // changed by a separate command and the dataset refreshed.
  if (f->active() && f->isEditing()) f->post();
  db::Query q(&FPrescr->Store().Database(), FPrescr->Store().Transazione());
  // The member may point to an item that has since been deleted; only a key still present as a
  // catalogue row (ID_RICETTA_PREF = 0) gets its marker cycled.
  q.setSQL(QStringLiteral("select count(*) from FARM_PREF where ID_FARM_PREF = :ID and ID_RICETTA_PREF = 0"));
  q.bind(QStringLiteral("ID"), farmaco);
  if (q.scalar().toInt() == 0) return;
  FStore->CiclaPreferito(farmaco);
  if (f->active()) f->refresh();
  RicaricaMembri();
  SelezionaMembro(farmaco);
}

void TEsteticaProtocolloDlg::ModificaClick() {
  const int farmaco = MembroCorrente();
  if (farmaco < 0) return;
  ds::SqlDataSet* f = FPrescr->IBFarmaci;
  if (!f->active()) f->open();
  // The item may be hidden by the catalogue's current filter. The search is tried with it first,
  // then without, and the filter's state is remembered because the prescription window shares this
  // dataset.
  const bool filtrato = f->filtered();
  if (!f->locate(QStringLiteral("ID_FARM_PREF"), farmaco)) {
    f->setFiltered(false);
    if (!f->locate(QStringLiteral("ID_FARM_PREF"), farmaco)) {
      f->setFiltered(filtrato);
      return;
    }
  }
  bool salvato = false;
  {
    TEsteticaFarmacoInsertDlg dlg(this, FPrescr);
    dlg.ImpostaListe(FPrescr->Store().NomiListe());
    dlg.NascondiNavigazione();
    dlg.exec();
    // Copied out because the dialog is destroyed at the end of this block, before the filter is
    // restored and the members are reloaded.
    salvato = dlg.isdirty;
  }
  // Switches the filter back on only if it was on at the start and is off now.
  if (filtrato && !f->filtered()) f->setFiltered(true);
  if (!salvato) return;
  RicaricaMembri();
  SelezionaMembro(farmaco);
}

void TEsteticaProtocolloDlg::EliminaProtocollo() {
  if (ProtocolloCorrente() < 0) return;
  if (!ui::confirm(QStringLiteral("Eliminare il protocollo ") + IBRicetta->fieldByName(QStringLiteral("DESCRIZIONE")).asString() +
                   QLatin1Char('?')))
    return;
  IBRicetta->remove();
  // Shows the members of the protocol that is now current, or an empty tree when the last one was
  // deleted.
  MostraMembri();
}

void TEsteticaProtocolloDlg::EliminaMembro() {
  QTreeWidgetItem* it = cxGrid2->currentItem();
  if (!it || it->text(ColChiave).isEmpty()) return;
  // Deletes by the member row's own key, not the item key. Thus a member whose item is gone can
  // still be removed, and the item itself stays in the catalogue.
  const int riga = it->data(ColChiave, RuoloRigaMembro).toInt();
  if (!ui::confirm(QStringLiteral("Eliminare l'elemento dal protocollo?"))) return;
  if (IBMembri->locate(QStringLiteral("ID_FARM_PREF"), riga)) IBMembri->remove();
  MostraMembri();
}

// ---------------------------------------------------------------- lists

void TEsteticaProtocolloDlg::ListaScelta(int index) {
  // Sets the filter, remembers the name for the next opening and reloads. An index of -1, meaning
  // no entry, changes nothing.
  if (index < 0) return;
  listaProtocolloFilter = CBComboListeProtocolli->itemText(index);
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kRegEstetica), true)) r.WriteString(QStringLiteral("CBComboListeProtocolli"), listaProtocolloFilter);
  ui::RunGuarded(windowTitle(), [this] { Riapri(); });
}

void TEsteticaProtocolloDlg::NuovaLista() {
  QString nome;
  if (!ui::inputQuery(QStringLiteral("Nome Lista"), QStringLiteral("Nome Nuova Lista"), nome)) return;
  nome = nome.trimmed();
  if (nome.isEmpty()) return;
  int pos = CBComboListeProtocolli->findText(nome);
  // Writes nothing to the database: the name is only an entry in the combo until a protocol is
  // created or imported under it. A name already there is selected instead of being added twice.
  if (pos < 0) {
    CBComboListeProtocolli->addItem(nome);
    pos = CBComboListeProtocolli->count() - 1;
  }
  CBComboListeProtocolli->setCurrentIndex(pos);
  ListaScelta(pos);
}

void TEsteticaProtocolloDlg::RinominaLista() {
  const QString vecchio = listaProtocolloFilter;
  QString nuovo = vecchio;
  if (!ui::inputQuery(QStringLiteral("Nome Lista"), QStringLiteral("Rinomina Lista"), nuovo)) return;
  nuovo = nuovo.trimmed();
  // An empty or unchanged name needs no work and leaves the stored rows alone.
  if (nuovo.isEmpty() || nuovo == vecchio) return;
  {
    Clessidra c;
    FStore->RinominaLista(vecchio, nuovo);
  }
  const int pos = CBComboListeProtocolli->currentIndex();
  if (pos >= 0) CBComboListeProtocolli->setItemText(pos, nuovo);
  // Moves the filter and the remembered name over to the new name; with the old one the reloaded
  // grid would be empty.
  ListaScelta(pos);
}

void TEsteticaProtocolloDlg::EliminaLista() {
  if (!ui::confirm(QStringLiteral("Eliminare i protocolli correnti?"))) return;
  {
    Clessidra c;
    FStore->EliminaLista(listaProtocolloFilter);
  }
  const int pos = CBComboListeProtocolli->currentIndex();
  if (pos >= 0) CBComboListeProtocolli->removeItem(pos);
  // Keeps at least one entry, so that index 0 below exists and the filter gets a name.
  if (CBComboListeProtocolli->count() == 0) CBComboListeProtocolli->addItem(kLista);
  CBComboListeProtocolli->setCurrentIndex(0);
  ListaScelta(0);
}

// ---------------------------------------------------------------- exchange files

void TEsteticaProtocolloDlg::EsportaProtocollo() {
  const int p = ProtocolloCorrente();
  if (p < 0) return;
  const QString nome = IBRicetta->fieldByName(QStringLiteral("DESCRIZIONE")).asString();
  // Only a suggestion built from the protocol's name; XmlFile completes the extension of whatever
  // the user enters.
  QString file = ui::saveFileName(QStringLiteral("Protoc_") + nome + QStringLiteral(".xml"), QStringLiteral("*.xml (*.xml)"));
  if (file.isEmpty()) return;
  FStore->EsportaProtocollo(XmlFile(file), p);
  ui::showMessage(QStringLiteral("Esportazione effettuta con successo"));
}

void TEsteticaProtocolloDlg::EsportaLista() {
  const QString file = ui::saveFileName(QStringLiteral("Protocolli") + listaProtocolloFilter + QStringLiteral(".xml"),
                                        QStringLiteral("*.xml (*.xml)"));
  if (file.isEmpty()) return;
  FStore->EsportaLista(XmlFile(file), listaProtocolloFilter);
  // The export ends with the first protocol selected, whichever was current before.
  IBRicetta->first();
  if (!IBRicetta->isEmpty()) SelezionaProtocollo(0);
  ui::showMessage(QStringLiteral("Esportazione effettuta con successo"));
}

// The flag tells the reader which kind of file to expect, a single protocol or a whole list; a
// file of the other kind is rejected with an error.
void TEsteticaProtocolloDlg::ImportaProtocollo(bool lista) {
  const QString file = ui::openFileName(QString(), QStringLiteral("*.xml (*.xml)"));
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  ImportaFile(file, lista);
}

void TEsteticaProtocolloDlg::ImportaFile(const QString& file, bool lista) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file ") + file);
  // The whole file is read and checked before the store is touched, so a malformed one throws here
  // and leaves the database unchanged.
  const estetica::TFileProtocolli dati = estetica::LeggiProtocolli(f.readAll(), lista, FPrescr->Store().Colonne());
  if (listaProtocolloFilter.isEmpty()) listaProtocolloFilter = kLista;
  FStore->Importa(dati, listaProtocolloFilter);
  // An import can create catalogue items, so both the shared dataset and IBLookup are renewed
  // before Riapri draws the tree; otherwise members with new items would show empty cells.
  if (FPrescr->IBFarmaci->active()) FPrescr->IBFarmaci->refresh();
  IBLookup->close();
  IBLookup->open();
  Riapri();
  ui::showMessage(QStringLiteral("Importazione terminata con successo"));
}

// ---------------------------------------------------------------- openers

bool ApriProtocolli(QWidget* owner, TEsteticaPrescrDlg* prescr) {
  // Declared before the dialog so that it is destroyed after it: the dialog's store and datasets
  // use the database and transaction it lends.
  std::unique_ptr<TEsteticaPrescrDlg> proprio;
  if (!prescr) {
    proprio = std::make_unique<TEsteticaPrescrDlg>(owner);  // hidden: it only lends its datasets
    prescr = proprio.get();
  }
  TEsteticaProtocolloDlg dlg(owner, prescr);
  // With 0 no protocol is preselected by type, and the first of the list is shown.
  dlg.biotipo = 0;
  dlg.ImpostaPersonalizzazione();
  dlg.exec();
  return true;
}

// Lets the user tick items and adds them one by one to the given prescription; cancelling changes
// nothing.
void ApplicaProtocollo(TEsteticaPrescrDlg& prescr) {
  QList<int> scelti;
  {
    TEsteticaProtocolloDlg dlg(&prescr, &prescr);
    // A negative index, meaning no type, becomes 0 and so switches off the preselection in
    // showEvent.
    dlg.biotipo = std::max(0, prescr.IdxBiotipo);
    if (dlg.exec() != QDialog::Accepted) return;
    scelti = dlg.ElementiScelti();
  }
  ds::SqlDataSet* f = prescr.IBFarmaci;
  if (!f->active()) f->open();
  const bool filtrato = f->filtered();
  for (int id : scelti) {
    if (!f->locate(QStringLiteral("ID_FARM_PREF"), id)) {
      // Once an item is not found under the filter, the filter stays off for the remaining items
      // too and is restored after the loop. An item missing even then is skipped, and the others
      // are still added.
      f->setFiltered(false);
      if (!f->locate(QStringLiteral("ID_FARM_PREF"), id)) continue;
    }
    // Runs with the catalogue dataset placed on the located item, so the locate above has to come
    // first.
    prescr.ActionAddExecute(true);
  }
  if (filtrato && !f->filtered()) f->setFiltered(true);
}

namespace {
// The chart's "Gestione Protocolli Prescrittivi".
const bool registrato = [] {
  // Registered during static initialisation, so the chart can open the dialog by its class name.
  // If EsteticaPrescrDlg is null when the command runs, ApriProtocolli creates a hidden window of
  // its own.
  EsteticaDialogs()[QStringLiteral("TEsteticaProtocolloDlg")] = [](TCartelleEstetica& chart) {
    return ApriProtocolli(&chart, EsteticaPrescrDlg);
  };
  return true;
}();
}  // namespace
