/*
 * Builds the aesthetic-medicine chart as a widget hosted by the main program and keeps it tied to
 * the patient data. The constructor opens a message window, creates the datasets and runs
 * FormCreate, which takes the data module's datasets, builds toolbar and pages, orders and wires
 * the panel fields and ends with a cleared chart. From then on control comes in by widget signals,
 * the event filter and the messages dispatched in WndProc. While isOperating is set, the header
 * editors and the report-combo message do nothing. The exported function at the end keeps one
 * instance and activates it.
 */
#include "EsteticaDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DentalChartAdapter.h"
#include "TClinIEDBTerList.h"
#include "EsteticaPanels.h"
#include "FbDatabase.h"
#include "LMCommon.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "Window.h"
#include "modules/ModuleHost.h"
#include "LayerView.h"
#include "RenderStatus.h"
#include "ThumbStrip.h"
#include "ThumbView.h"

namespace {

// Set by ShowEstetica once the constructor has returned and cleared by the destructor, so it is
// still null while the window is being built.
TCartelleEstetica* g_window = nullptr;

// Falls back to 1280 x 1024 when Qt reports no primary screen, so the tab sizes can still be
// worked out.
QSize primaryScreen() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->size() : QSize(1280, 1024);
}

// Writes a log line instead of raising an error; WndProc uses it for WM_COPYDATA records it has no
// branch for.
void ignored(const QString& what) {
  WriteLogLine(QStringLiteral("Medicina Estetica, %1 ignorato").arg(what), QStringLiteral("messaggi"));
}

// One clinical panel: names, tab caption and the function that lists its fields. The list is made
// when BuildPages calls that function, not when the table is set up.
struct PanelDef {
  const char* reportname;
  const char* page;
  const char* caption;
  const char* scroll;
  QList<estetica::TFieldSpec> (*fields)();
};
// The order matters. Row i fills listPanelClinica[i] and becomes tab i + 1, because the summary is
// tab 0: Viso is row 1 and tab 2. Prescrizioni has to stay at row 6, the index BuildPages uses to
// make its memos read-only.
const PanelDef kPanels[7] = {
    {"Anamnesi", "AdvOfficePage1Anamnesi", "Anamnesi", "ScrollBoxAnamnesi", estetica::PanelAnamnesi},
    {"Viso", "AdvOfficePage2Viso", "Viso", "ScrollBoxViso", estetica::PanelViso},
    {"Collo", "AdvOfficePage3Collo", "Collo Decollete Mani", "ScrollBoxCollo", estetica::PanelCollo},
    {"Gambe", "AdvOfficePage4Gambe", "Gambe", "ScrollBoxGambe", estetica::PanelGambe},
    {"Corpo", "AdvOfficePage5Corpo", "Corpo", "ScrollBoxCorpo", estetica::PanelCorpo},
    {"Diagnosi", "AdvOfficePage6Diagnosi", "Diagnosi", "ScrollBoxDiagnosi", estetica::PanelDiagnosi},
    {"Prescrizioni", "AdvOfficePage7Prescrizioni", "Prescrizioni", "ScrollBoxPrescrizioni", estetica::PanelPrescrizioni},
};

}  // namespace

// A replaceable function pointer: FormCreate asks it for the screen size, so another size has to
// be set before the window is constructed.
QSize (*TCartelleEstetica::ScreenSize)() = primaryScreen;

// Callers must allow for null, both before ShowEstetica has built the window and after it is
// destroyed.
TCartelleEstetica* CartelleEstetica() { return g_window; }

// An lm::Error thrown while the data module is bound leaves this constructor, so ShowEstetica does
// not store the pointer and a later call starts from the beginning.
TCartelleEstetica::TCartelleEstetica(QWidget* owner, const QString& op) : QWidget(owner), FcurOp(op) {
  setObjectName(QStringLiteral("TCartelleEstetica"));
  setWindowTitle(QStringLiteral("Medicina Estetica"));
  setProperty("Tag", 7);
  // The lambda captures this, so the message window must not outlive the chart.
  FWindow = new ipc::Window(QStringLiteral("TCartelleEstetica"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  // The datasets have to exist before FormCreate, whose bind methods set databases and
  // transactions on them.
  CreateDatasets();
  FormCreate();
}

TCartelleEstetica::~TCartelleEstetica() {
  // FormDestroy
  try {
    // Both saves run inside the try because an exception leaving a destructor would end the
    // program. If the layout save throws, the grid save is skipped and the failure goes to the
    // log.
    SalvaLayout();
    if (!IsRestoringDefault) SalvaGriglia();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Medicina Estetica: disposizione non salvata: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  // The comparison keeps an instance that ShowEstetica did not register from clearing the pointer
  // to another one.
  if (g_window == this) g_window = nullptr;
  delete FAdapter;
}

ipc::HWND TCartelleEstetica::Handle() const { return FWindow->handle(); }

// Looks up the second name given to take in BindDataModule, such as "DSIMP_CLIN", not the
// component's own name. A dataset that was not found gives null, so the result must be tested.
ds::DataSet* TCartelleEstetica::Source(const QString& name) const { return FSources.value(name, nullptr); }

// Defines the SQL and the in-memory tables without a connection; BindDataModule and
// BindPatientFile supply the databases later.
void TCartelleEstetica::CreateDatasets() {
  auto sql = [this](const char* name, const QString& select) {
    auto* d = new ds::SqlDataSet(this);
    d->setName(QString::fromLatin1(name));
    d->setSelectSQL(select);
    return d;
  };
  // IBVisite and IBMacchinari work on the same DIAGNOSI row, one through M1 and the other through
  // M2. Their updates set just their own column, so saving one leaves the other's text alone. Keep
  // the two column lists apart.
  IBVisite = sql("IBVisite",
                 "select CODICE_CLIENTE,NUMERO_CARTELLA,  M1\nfrom DIAGNOSI where CODICE_CLIENTE = :CODICE_CLIENTE and "
                 "NUMERO_CARTELLA = :NUMERO_CARTELLA");
  IBVisite->setInsertSQL(
      "insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M1) values (:CODICE_CLIENTE, :NUMERO_CARTELLA, :M1)");
  // The OLD_ parameters find the row by the key it had when it was read.
  IBVisite->setModifySQL(
      "update DIAGNOSI set M1 = :M1 where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA");
  IBVisite->setDeleteSQL(
      "delete from DIAGNOSI where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA");
  IBVisite->setCommitOnPost(true);
  IBMacchinari = sql("IBMacchinari",
                     "select CODICE_CLIENTE,NUMERO_CARTELLA,  M2\nfrom DIAGNOSI where CODICE_CLIENTE = :CODICE_CLIENTE and "
                     "NUMERO_CARTELLA = :NUMERO_CARTELLA");
  IBMacchinari->setInsertSQL(
      "insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M2) values (:CODICE_CLIENTE, :NUMERO_CARTELLA, :M2)");
  IBMacchinari->setModifySQL(
      "update DIAGNOSI set M2 = :M2 where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA");
  IBMacchinari->setCommitOnPost(true);
  IBNoteClinGen = sql("IBNoteClinGen",
                      "select * from NOTE where codice_cliente = :codice_cliente and vis_clinica = '1'\norder by id_note");
  IBNoteClinGen->setInsertSQL(
      "insert into NOTE (ID_NOTE, CODICE_CLIENTE, TESTO, FINACTIVE, DATA, TESTORTF, VIS_CLINICA) values (:ID_NOTE, "
      ":CODICE_CLIENTE, :TESTO, :FINACTIVE, :DATA, :TESTORTF, :VIS_CLINICA)");
  // ID_NOTE is itself among the updated columns, so the row must be found through OLD_ID_NOTE.
  IBNoteClinGen->setModifySQL(
      "update NOTE set ID_NOTE = :ID_NOTE, CODICE_CLIENTE = :CODICE_CLIENTE, TESTO = :TESTO, FINACTIVE = :FINACTIVE, "
      "DATA = :DATA, TESTORTF = :TESTORTF, VIS_CLINICA = :VIS_CLINICA where ID_NOTE = :OLD_ID_NOTE");
  IBNoteClinGen->setDeleteSQL("delete from NOTE where ID_NOTE = :OLD_ID_NOTE");
  // There is no vis_clinica test here, so a note whose flag has just changed can still be re-read
  // although the list query would leave it out.
  IBNoteClinGen->setRefreshSQL(
      "select ID_NOTE, CODICE_CLIENTE, TESTO, FINACTIVE, DATA, TESTORTF, VIS_CLINICA from NOTE where ID_NOTE = :ID_NOTE");
  IBNoteClinGen->setCommitOnPost(true);
  // The join needs both the patient code and the prescription id to match. Being an inner join, it
  // gives no row for a prescription without details. No write statements are set: this is a list
  // for reading, grouped by pathology and then by date.
  IBPrescrAllDett = sql(
      "IBPrescrAllDett",
      "SELECT  PRESCRIZIONE.DATA, PRESCR_DETT.SCODMINSAN, PRESCR_DETT.SNOMECOMM, PRESCR_DETT.Q, PRESCR_DETT.POSOLOGIA,\n"
      "PRESCR_DETT.ID_PATOLOGIA\nFROM  PRESCR_DETT, PRESCRIZIONE\nWHERE  PRESCR_DETT.CODICE_CLIENTE = :CODICE_CLIENTE AND\n"
      "PRESCR_DETT.CODICE_CLIENTE=PRESCRIZIONE.CODICE_CLIENTE AND "
      "PRESCR_DETT.ID_PRESCRIZIONE=PRESCRIZIONE.ID_PRESCRIZIONE\norder by PRESCR_DETT.ID_PATOLOGIA,PRESCRIZIONE.DATA");
  IBDiete = sql("IBDiete",
                "SELECT ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, DOTTORE, altri_dispositivi, DESCRIZIONE, DIAGNOSI FROM "
                "PRESCRIZIONI\nwhere codice_cliente = :codice_cliente and ID= :ID");
  // The server draws the key from the generator and "returning ID" hands it back, which is needed
  // because the select above finds a diet by that ID. A generator is not undone by a rollback, so
  // gaps in the numbers are normal.
  IBDiete->setInsertSQL(
      "insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, DOTTORE, ALTRI_DISPOSITIVI, DESCRIZIONE, DIAGNOSI) "
      "values ((select gen_id(PRESCR_ID_GEN, 1) from rdb$database), :CODICE_CLIENTE, :IDTIPO, :TIPO, :DATA, :DOTTORE, "
      ":ALTRI_DISPOSITIVI, :DESCRIZIONE, :DIAGNOSI) returning ID");
  IBDiete->setModifySQL(
      "update PRESCRIZIONI set IDTIPO = :IDTIPO, TIPO = :TIPO, DATA = :DATA, DOTTORE = :DOTTORE, ALTRI_DISPOSITIVI = "
      ":ALTRI_DISPOSITIVI, DESCRIZIONE = :DESCRIZIONE, DIAGNOSI = :DIAGNOSI where ID = :OLD_ID and CODICE_CLIENTE = "
      ":OLD_CODICE_CLIENTE");
  IBDiete->setDeleteSQL("delete from PRESCRIZIONI where ID = :OLD_ID and CODICE_CLIENTE = :OLD_CODICE_CLIENTE");
  IBDiete->setCommitOnPost(true);
  IBSQLCountDiete = sql("IBSQLCountDiete",
                        "select id,tipo,data,altri_dispositivi,dottore from prescrizioni\nwhere codice_cliente = "
                        ":codice_cliente and (idtipo = 2)\norder by data desc");
  // An image with a null Modulo counts as module 0. count(index_status) skips nulls, so images
  // without a status form a group whose count is 0.
  IBSQLCount = sql("IBSQLCount",
                   "select count(index_status), descrizione,index_status from immagini_det\nwhere codice_cliente = "
                   ":codice_cliente and (modulo = 0 or Modulo is null)\ngroup by index_status,descrizione\norder by "
                   "index_status desc");
  // The select fixes ID 10, and within it PROGRESSIVO tells the rows apart, which is why update
  // and delete test both. IBImpDieteElettro below reads the same table with the ID as a parameter.
  IBImpModule = sql("IBImpModule", "select * from IMP_MODULE where ID=10");
  IBImpModule->setInsertSQL(
      "insert into IMP_MODULE (ID, PROGRESSIVO, STRUCT_1, STRUCT_2, NUM_AUTOMATICA, TIPO1, TIPO2) values (:ID, "
      ":PROGRESSIVO, :STRUCT_1, :STRUCT_2, :NUM_AUTOMATICA, :TIPO1, :TIPO2)");
  IBImpModule->setModifySQL(
      "update IMP_MODULE set STRUCT_1 = :STRUCT_1, STRUCT_2 = :STRUCT_2, NUM_AUTOMATICA = :NUM_AUTOMATICA, TIPO1 = "
      ":TIPO1, TIPO2 = :TIPO2 where ID = :OLD_ID and PROGRESSIVO = :OLD_PROGRESSIVO");
  IBImpModule->setDeleteSQL("delete from IMP_MODULE where ID = :OLD_ID and PROGRESSIVO = :OLD_PROGRESSIVO");
  IBImpDieteElettro = sql("IBImpDieteElettro", "select * from IMP_MODULE where ID=:ID");
  IBDocDiete = sql("IBDocDiete",
                   "select * from DOCUMENTI WHERE UPPER(TIPO) containing 'DIET'  or  UPPER(DESCRIZIONE) containing "
                   "'DIET' and STAMPA <> -1\norder by tipo, descrizione");

  // The chart's header record, held in memory. The header editors in BuildPages write DATA, OP,
  // DESCRIZIONE and TAG by name, so renaming a field here breaks them.
  IBVisiteMem = new ds::MemDataSet(this);
  IBVisiteMem->setName(QStringLiteral("IBVisiteMem"));
  IBVisiteMem->addField(QStringLiteral("DATA"), ds::FieldType::Date);
  IBVisiteMem->addField(QStringLiteral("DESCRIZIONE"), ds::FieldType::String, 20);
  IBVisiteMem->addField(QStringLiteral("OP"), ds::FieldType::String, 2);
  IBVisiteMem->addField(QStringLiteral("MOTIVO"), ds::FieldType::String, 60);
  IBVisiteMem->addField(QStringLiteral("TAG"), ds::FieldType::String, 40);
  IBVisiteMem->addField(QStringLiteral("NUMERO_CARTELLA"), ds::FieldType::Integer);
  IBVisiteMem->addField(QStringLiteral("INTESTAZIONE"), ds::FieldType::String, 2);
  kbmMemPliche = new ds::MemDataSet(this);
  kbmMemPliche->setName(QStringLiteral("kbmMemPliche"));
  kbmMemPliche->addField(QStringLiteral("d"), ds::FieldType::Date).setDisplayLabel(QStringLiteral("Data"));
  kbmMemPliche->addField(QStringLiteral("p0"), ds::FieldType::String, 20).setDisplayLabel(QStringLiteral("Peso"));
  const char* folds[] = {"Pl Bic.", "Pl. Tricip.", "Pl. SottoSc.", "Pl. SopraIl."};
  // The labels count from 0 and the fields from 1: p1 takes folds[0], "Pl Bic.", and p4 takes
  // folds[3], "Pl. SopraIl.". The weight is p0, added above as text.
  for (int i = 1; i <= 4; ++i)
    kbmMemPliche->addField(QStringLiteral("p%1").arg(i), ds::FieldType::SmallInt)
        .setDisplayLabel(QString::fromLatin1(folds[i - 1]));
  kbmMemPliche->addField(QStringLiteral("t1"), ds::FieldType::String, 20).setDisplayLabel(QStringLiteral("V Durnin"));
  kbmMemPliche->addField(QStringLiteral("t2"), ds::FieldType::String, 20).setDisplayLabel(QStringLiteral("% Gr Norm"));
  kbmMemPliche->addField(QStringLiteral("eta"), ds::FieldType::String, 20).setDisplayLabel(QStringLiteral("Età"));
  kbmMemPliche->addField(QStringLiteral("op"), ds::FieldType::String, 20);
  kbmMemPliche->addField(QStringLiteral("s"), ds::FieldType::String, 20).setDisplayLabel(QStringLiteral("Sesso"));
  kbmMemPliche->addCalcField(QStringLiteral("SommaPliche"), ds::FieldType::Integer);
  for (const char* c : {"GrassoEccesso", "PesoIdeale", "MassaMagra", "MassaGrassa"})
    kbmMemPliche->addCalcField(QString::fromLatin1(c), ds::FieldType::String, 20);
  kbmMemAlimenti = new ds::MemDataSet(this);
  kbmMemAlimenti->setName(QStringLiteral("kbmMemAlimenti"));
  estetica::DefinisciTabellaAlimenti(*kbmMemAlimenti);
}

// The numbers in the comments are not the running order; the order of the code is what counts.
// Pages need the data module, the tab order needs the built panels, and the change signals need
// the ordered field lists. isOperating stays set until the end.
void TCartelleEstetica::FormCreate() {
  // 1.
  isOperating = true;
  // closeEvent tests this flag so that its farewell messages go out once.
  isClosed = false;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // 10. The data module first: the toolbar and the pages take its commands and datasets.
  BindDataModule();
  BuildToolbar();
  layout->addWidget(AdvPanel1);
  BuildPages();
  layout->addWidget(AdvOfficePager, 1);
  // 3.
  CreaRenderStatus();
  // 2. Qt draws the text of side tabs turned: the tab column's width is the length of a
  // tab along the side, the tab height its breadth.
  const QSize screen = ScreenSize();
  // The properties keep the sizes as seen on screen, while the style sheet takes them crossed: its
  // width is TabHeight and its height is TabColumnWidth.
  AdvOfficePager->setProperty("TabWidth", estetica::TabColumnWidth(screen.width()));
  AdvOfficePager->setProperty("TabHeight", estetica::TabHeight(screen.height()));
  AdvOfficePager->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; height: %2px; }")
                                    .arg(estetica::TabHeight(screen.height()))
                                    .arg(estetica::TabColumnWidth(screen.width())));
  IsRestoringDefault = false;
  // 6.
  AdvOfficePager->tabBar()->setTabVisible(12, false);
  // Tab 12, hidden just above, is the last page added, AdvOfficePage8Tmp. Inserting a page before
  // it means changing that index.
  AdvOfficePager->setCurrentIndex(0);
  // 7.
  for (int i = 0; i < 7; ++i) {
    FieldChild& p = listPanelClinica[size_t(i)];
    // Two parallel lists: corners[n] is the position of children[n]. Objects that are not widgets,
    // or that FieldKindOf does not accept, go into neither, so the indexes stay matched.
    QList<QWidget*> children;
    QList<QPoint> corners;
    for (QObject* o : p.box()->children()) {
      auto* c = qobject_cast<QWidget*>(o);
      estetica::FieldKind k;
      if (!c || !estetica::FieldKindOf(c, k)) continue;
      children << c;
      corners << c->pos();
    }
    const QList<int> order = estetica::OrdinaTabOrder(corners);
    // order holds indexes into children. With order 2, 0, 1 the list begins with children[2], and
    // the loop below links 2 to 0 and 0 to 1. That loop starts at 1 because it links pairs, so a
    // panel with no field or one field gets no link.
    for (int n = 0; n < order.size(); ++n) p.listchild << children[order[n]];
    for (int n = 1; n < p.listchild.size(); ++n) QWidget::setTabOrder(p.listchild[n - 1], p.listchild[n]);
  }
  // 9.
  CollegaEventiCampi();
  // 12.
  if (ds::DataSet* settingsRow = Source(QStringLiteral("DSIMP_CLIN")); settingsRow && settingsRow->active())
    if (ds::Field* f = settingsRow->findField(QStringLiteral("STILE_NOTE"))) StrStilePref = f->asString();
  // 13.
  BindPatientFile();
  // 14.
  BuildPanelPers();
  ApplicaEtichette(false);
  // 5., 15., 17.
  BuildWindowMenu();
  CaricaStili();
  CaricaLayout();
  // 16.
  CreaPannelloMacchine();
  // 18. - 19.
  PulisciScheda();
  isOperating = false;
  // Clearing the chart can fire the change signals wired by CollegaEventiCampi, so the modified
  // mark is reset last.
  IsModified = false;
}

// Registers the data module's datasets in FSources and gives the configuration datasets their
// connection. The patient and chart datasets are compulsory and throw when absent; the others may
// be missing.
void TCartelleEstetica::BindDataModule() {
  FDM = modulehost::FindDataModule(QStringLiteral("DMClt"));
  // A component that is absent or is not a dataset gives null and is not registered, and so does a
  // missing data module.
  auto take = [this](const char* component, const char* source) {
    ds::DataSet* d = FDM ? qobject_cast<ds::DataSet*>(modulehost::Component(*FDM, QString::fromLatin1(component))) : nullptr;
    if (d) FSources.insert(QString::fromLatin1(source), d);
    return d;
  };
  DSAN = qobject_cast<ds::SqlDataSet*>(take("IBAn", "DSAN"));
  // This check also covers a missing data module, since take then returns null. Past it FDM can be
  // dereferenced, as the configuration loop below does.
  if (!DSAN) throw lm::Error(QStringLiteral("Impossibile trovare il database pazienti."));
  DSCart = qobject_cast<ds::SqlDataSet*>(take("IBCart", "DSCart"));
  DSClin = qobject_cast<ds::SqlDataSet*>(take("IBClin", "DSClin"));
  take("IBDoc", "DSDoc");
  take("IBImmagini", "DSImg");
  take("IBImmaginiDet", "DSImgDet");
  if (!DSCart) throw lm::Error(QStringLiteral("Impossibile trovare il database cartelle."));
  // The results of these are not kept in members; the datasets are reached through Source, which
  // gives null for one that was not found.
  const char* const table[][2] = {{"IBIntestazioni", "DSIntest"},   {"IBAspetto", "DSAspetto"},
                                  {"kbmPatologie", "DSPatologie"},  {"IBLocalSfondi1", "DSSfondi"},
                                  {"IBDSOperatori", "DSOperatori"}, {"IBDSOperatoriClin", "DSOperatoriClin"},
                                  {"IBDSTipologie", "DSTipologie"}, {"IBIMP_CLIN", "DSIMP_CLIN"},
                                  {"IBTIPI_CART", "DSTIPI_CART"}};
  for (const auto& row : table) take(row[0], row[1]);
  // The configuration datasets of the window use the data module's configuration database.
  for (ds::SqlDataSet* d : {IBImpModule, IBDocDiete, IBImpDieteElettro}) {
    d->setDatabase(dmshared::ConfigDatabase(*FDM));
    d->setTransaction(dmshared::ConfigTransaction(*FDM));
  }
  IBImpModule->setCommitOnPost(true);
  IBImpDieteElettro->setCommitOnPost(true);
}

// Returns without touching the datasets when the patient dataset has no database yet.
void TCartelleEstetica::BindPatientFile() {
  // 13. The patient file's datasets on the patient dataset's database and its default transaction.
  db::Database* file = DSAN->database();
  if (!file) return;
  for (ds::SqlDataSet* d : {IBVisite, IBPrescrAllDett, IBNoteClinGen, IBDiete, IBMacchinari, IBSQLCountDiete, IBSQLCount}) {
    // An open dataset still has its cursor on the former connection, so it is closed before the
    // database changes.
    if (d->active()) d->close();
    d->setDatabase(file);
    d->setTransaction(nullptr);
  }
}

// Tab numbers are used as constants here and in FormCreate: 0 summary, 1 to 7 the panels, 8
// Dietologia, 9 Diario Clinico, 10 Documenti, 11 Immagini, 12 the hidden page. Moving a page means
// revising them.
void TCartelleEstetica::BuildPages() {
  AdvOfficePager = new QTabWidget(this);
  AdvOfficePager->setObjectName(QStringLiteral("AdvOfficePager"));
  AdvOfficePager->setTabPosition(QTabWidget::West);
  // Whole captions ("Collo Decollete Mani"), scrolling where the tabs are more than the height.
  AdvOfficePager->setElideMode(Qt::ElideNone);
  AdvOfficePager->setUsesScrollButtons(true);
  // Adds the page to Pages and to the pager together, so an index means the same page in both.
  auto add = [this](QWidget* page, const char* name, const char* caption) {
    page->setObjectName(QString::fromLatin1(name));
    page->setProperty("Tag", 0);
    Pages << page;
    AdvOfficePager->addTab(page, QString::fromUtf8(caption));
  };
  add(estetica::BuildPageRiepilogo(*this), "AdvOfficePage0Riepilogo", "Riepilogo");
  for (int i = 0; i < 7; ++i) {
    const PanelDef& d = kPanels[i];
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    QScrollArea* scroll = estetica::BuildPanel(QString::fromLatin1(d.scroll), d.fields());
    v->addWidget(scroll);
    FieldChild& p = listPanelClinica[size_t(i)];
    p.parent = scroll;
    p.reportname = QString::fromLatin1(d.reportname);
    // eventFilter compares the shown widget with this pointer to find which panel to fill.
    p.tab = page;
    add(page, d.page, d.caption);
  }
  // The prescription memos are rebuilt from the prescriptions, never typed.
  for (QObject* o : listPanelClinica[6].box()->children())
    if (auto* m = qobject_cast<QPlainTextEdit*>(o)) m->setReadOnly(true);
  add(estetica::BuildPageDietologia(*this), "AdvOfficePage7Dietologia", "Dietologia");
  add(estetica::BuildPageDiario(*this), "AdvOfficePage9Terapie", "Diario Clinico");
  add(estetica::BuildPageDocumenti(*this), "AdvOfficePageADoc", "Documenti");
  add(estetica::BuildPageImmagini(*this), "AdvOfficePage10Immagini", "Immagini");
  add(estetica::BuildPageTmp(*this), "AdvOfficePage8Tmp", "AdvOfficePage1");
  // The weight list and chart, skin folds, markers, phototype picker and metabolic kcal.
  BuildMisure();
  BuildCheckUp();
  // The summary is rebuilt before page 0 shows.
  connect(AdvOfficePager, &QTabWidget::currentChanged, this, [this](int index) {
    // Connected after the pages are in, so the currentChanged that Qt emits for the first added
    // tab does not get here.
    if (index == 0) AggiornaRiepilogo();
    if (index == 9) RiempiStrip();
    // Photos load when a patient is open and the viewer has no page yet, so coming back to the tab
    // does not load them again.
    if (index == 11 && PazienteAperto() && Image32->pageSize().isEmpty()) CaricaSetFoto();
  });
  // Needed for the right click on the tabs, which eventFilter turns into NomiPagine.
  AdvOfficePager->tabBar()->installEventFilter(this);
  // A panel's widgets take the loaded values, and the summary is made, when their page shows.
  Pages.value(0)->installEventFilter(this);
  for (const FieldChild& p : listPanelClinica) p.tab->installEventFilter(this);
  // Header editors: a change puts the header record in edit.
  auto headerEdit = [this](const char* field, const QVariant& value) {
    // dateChanged and currentIndexChanged also fire when code sets the editors, unlike textEdited.
    // Without the FHeaderFilling and isOperating tests, loading a chart would put its header in
    // edit. The other tests make sure there is a record to write to.
    if (FHeaderFilling || isOperating || !IBVisiteMem->active() || IBVisiteMem->isEmpty()) return;
    // Further changes find the record already in edit and just add their value.
    if (IBVisiteMem->state() == ds::State::Browse) IBVisiteMem->edit();
    IBVisiteMem->fieldByName(QString::fromLatin1(field)).setValue(value);
  };
  connect(cxDBDateEditData, &QDateEdit::dateChanged, this, [headerEdit](const QDate& d) { headerEdit("DATA", d); });
  // The value stored is the item's data, not the text shown. Index -1, nothing selected, writes a
  // null operator.
  connect(cxDBExtLookupComboBoxOp, &QComboBox::currentIndexChanged, this, [this, headerEdit](int i) {
    headerEdit("OP", i < 0 ? QVariant() : cxDBExtLookupComboBoxOp->itemData(i));
  });
  connect(cxDBTextEditDescrizione, &QLineEdit::textEdited, this, [headerEdit](const QString& t) { headerEdit("DESCRIZIONE", t); });
  connect(cxDBTextEditTag, &QLineEdit::textEdited, this, [headerEdit](const QString& t) { headerEdit("TAG", t); });
  connect(BtnFirma, &QPushButton::clicked, this, [this] { Firma(); });
  for (QSplitter* s : {cxSplitter1, cxSplitter2, Splitter5})
    connect(s, &QSplitter::splitterMoved, this, [this] {
      // Moving a splitter by hand turns "no layout" into the panels layout; a layout code already
      // chosen is left as it is.
      if (LayoutCode() == estetica::LayoutNone) SetLayoutCode(estetica::LayoutPanels);
    });
}

// Must run after FormCreate has filled listchild, because it wires just the fields in those lists.
// textChanged also fires when code sets the text, while a button's clicked does not fire on
// setChecked.
void TCartelleEstetica::CollegaEventiCampi() {
  for (const FieldChild& p : listPanelClinica)
    for (QWidget* c : p.listchild) {
      if (auto* e = qobject_cast<QLineEdit*>(c))
        connect(e, &QLineEdit::textChanged, this, [this, c] { CampoModificato(c); });
      else if (auto* m = qobject_cast<QPlainTextEdit*>(c))
        connect(m, &QPlainTextEdit::textChanged, this, [this, c] { CampoModificato(c); });
      else if (auto* b = qobject_cast<QAbstractButton*>(c))
        connect(b, &QAbstractButton::clicked, this, [this, c] { CampoModificato(c); });
      else if (auto* cb = qobject_cast<QComboBox*>(c)) {
        // An editable combo reports typing through editTextChanged. Picking an item can raise both
        // signals, so CampoModificato has to bear being called twice for one choice.
        connect(cb, &QComboBox::currentIndexChanged, this, [this, c] { CampoModificato(c); });
        connect(cb, &QComboBox::editTextChanged, this, [this, c] { CampoModificato(c); });
      }
    }
}

// Returning true swallows the event, as the mouse branches do; the Show branch lets it go on so
// that the widget is still shown normally.
bool TCartelleEstetica::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Show) {
    // A panel's fields are filled when its page is shown, so until then its widgets may not
    // reflect the loaded values.
    for (size_t i = 0; i < listPanelClinica.size(); ++i)
      if (o == listPanelClinica[i].tab) RiempiPannello(i);
    if (o == Pages.value(0)) AggiornaRiepilogo();
    // The scroll to the last weight waits until the list is shown. Clearing the flag makes it
    // happen once per request, so later shows keep the user's position.
    if (o == HTMListboxPeso && FPesiInFondo) {
      FPesiInFondo = false;
      HTMListboxPeso->scrollToBottom();
    }
  }
  // Clicks on the panel and on its direct children are both taken, with the clicked object's own
  // Tag as the choice; an object without that property gives 0.
  if (e->type() == QEvent::MouseButtonPress && PanelInsPrest && (o == PanelInsPrest || o->parent() == PanelInsPrest)) {
    PanelInsPrestClick(o->property("Tag").toInt());
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress && PanelInsImg && (o == PanelInsImg || o->parent() == PanelInsImg)) {
    PanelInsImgClick(o->property("Tag").toInt());
    return true;
  }
  // A scrolling view gets its mouse events on the viewport, so the viewport is compared and not
  // the view.
  if (e->type() == QEvent::MouseButtonDblClick && Image32 && o == Image32->viewport()) {
    Image32DblClick();
    return true;
  }
  // Recognised by a property rather than by pointer: a watched object without "ApreDocumento"
  // reads as false and falls through.
  if (e->type() == QEvent::MouseButtonPress && o->property("ApreDocumento").toBool()) {
    Esegui("ActionDocVisualizza");  // the documents page's file label
    return true;
  }
  if (e->type() == QEvent::MouseButtonDblClick) {
    if (o == Image321 && Image321->isVisible()) {
      Firma();
      return true;
    }
    if (DBRichEdit1 && o == DBRichEdit1->viewport()) {
      if (QAction* notes = FDM ? modulehost::Command(*FDM, QStringLiteral("ActionNoteAn")) : nullptr)
        if (notes->isEnabled()) notes->trigger();
      // The double click is consumed even when the notes command is missing or disabled, so the
      // editor does not select a word.
      return true;
    }
  }
  if (AdvOfficePager && o == AdvOfficePager->tabBar() && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    NomiPagine();
    return true;
  }
  return QWidget::eventFilter(o, e);
}

// With no main window handle the message is dropped silently. FormDeactivate passes the address of
// a local record, so the receiver must be done with it before the call returns.
void TCartelleEstetica::SendMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  if (const quint64 h = dmshared::MainWindowHandle()) ipc::SendMessage(h, msg, w, l);
}

// Runs on every ShowEstetica call, not just the first. The adapter is cast to IDentalChart* before
// it becomes an integer, since a base pointer can differ from the object's address and the
// receiver has no type to correct it by.
void TCartelleEstetica::FormActivate() {
  AttivaFinestra();
  // The therapy graphic and the clinical-items list register once the treatments' page has them.
  if (FAdapter) SendMain(MsgImpostaControlliClinica, 1003, ipc::LPARAM(static_cast<IDentalChart*>(FAdapter)));
  if (ClinicalTree) SendMain(MsgImpostaControlliClinica, 1004, ipc::LPARAM(ClinicalTree));
  if (ClinDBTerList1) ClinDBTerList1->SetReady(true);
}

void TCartelleEstetica::FormDeactivate() {
  TLMVarCommon rec;
  rec.nrep = QStringLiteral("Estetica_dettaglio");
  rec.Tag = 16;
  SendMain(MsgFiglioDisattivato, 0, ipc::LPARAM(&rec));
}

// Accepts the close without asking, so whatever has to be saved must be saved before.
void TCartelleEstetica::closeEvent(QCloseEvent* e) {
  // FormClose and FormCloseQuery: once, and never refused. Closing does not save.
  if (!isClosed) {
    // Set before the messages go out, so a close that comes back in while they are handled does
    // not send them again.
    isClosed = true;
    FormDeactivate();
    SendMain(MsgImpostaControlliClinica, 0, 0);
  }
  e->accept();
}

// Exceptions stop here and are shown to the user, with 0 as the answer, so a failing handler does
// not throw into the code that delivers messages.
ipc::LRESULT TCartelleEstetica::WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  try {
    switch (msg) {
      case MsgStatoPaziente: StatoPaziente(w, l); return 0;
      case MsgAttivaReport: AttivaFinestra(); return 0;
      case 1145:  // the data module refilled the report combo
        // While the window is being built or is busy, a refill notice is ignored.
        if (!isOperating) CaricaMenuReport();
        return 0;
      // The sender gets PrimaStampa's own result, whereas the next two print messages answer 0
      // whatever happens.
      case 1025: return PrimaStampa();
      case 1026: StampaDietaArchiviata(); return 0;  // the printed diet is being stored
      case 1028: StampaDietaEseguita(); return 0;    // a diet was printed
      case MsgFattoCambiato: FattoCambiato(w, l); return 0;
      case 2124: ImmagineAggiornata(w, l); return 0;
      case 2125: return ImmagineSelezione(w, l);
      case ipc::WM_COPYDATA: {
        const ipc::CopyDataRecord* rec = ipc::CopyDataOf(l);
        // For this code the number travels in cbData itself and is passed on as the argument. The
        // answer 1 means handled; another code, or an unreadable record logged as 0, answers 0.
        if (rec && rec->code() == CdDocumentoSalvato) {
          CheckUpImportato(int(rec->cbData));
          return 1;
        }
        ignored(QStringLiteral("WM_COPYDATA %1").arg(rec ? rec->code() : 0));
        return 0;
      }
      default: return ipc::DefWindowProc(h, msg, w, l);
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return 0;
  }
}

// ---------------------------------------------------------------- the export

extern "C" Q_DECL_EXPORT QWidget* ShowEstetica(QWidget* parent, const char16_t* opCode) {
  // Once a window exists, parent and opCode are ignored: the first call decides both.
  if (!g_window) {
    auto* w = new TCartelleEstetica(parent, opCode ? QString::fromUtf16(opCode) : QString());
    // Stored before show, so code reached from the first show events already finds the window
    // through CartelleEstetica.
    g_window = w;
    // Plain widget flags make it a child inside parent instead of a separate top-level window.
    w->setWindowFlags(Qt::Widget);
    w->show();
  }
  // Reached for a new and for an existing window alike; an existing one is activated without
  // another call to show.
  g_window->FormActivate();
  return g_window;
}
