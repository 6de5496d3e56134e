// Components, creation and destruction of the data module, and the read-only switch.
#include "money/SupplierCommands.h"
#include "DocumentWindows.h"
#include "QuorDevice.h"
#include "signature/Signature.h"
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "RegistryHousekeeping.h"
#include <QWidget>

#include "DMCltMenusContext.h"
#include "menus/WindowToggles.h"
#include "Alias.h"
#include "Commands.h"
#include "DMClt.h"
#include "registers/ReminderCheck.h"
#include "programs/RestServerLibrary.h"
#include "PdfCommands.h"
#include "InvoiceCounter.h"
#include "DMCltPatologie.h"
#include "DMMain.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ipc.h"
#include "LmError.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "PrezziStruct.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "ThreadGdb.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "DMCltEmail.h"
#include "SealedColumn.h"

TDMClt* DMClt = nullptr;

ds::SqlDataSet* TDMClt::makeSql(const char* name, const QString& select, db::Database* database) {
  auto* d = new ds::SqlDataSet(database, nullptr, this);
  d->setName(QString::fromLatin1(name));
  if (!select.isEmpty()) d->setSelectSQL(select);
  m_components.insert(d->name().toUpper(), d);
  return d;
}

ds::MemDataSet* TDMClt::makeMem(const char* name) {
  auto* d = new ds::MemDataSet(this);
  d->setName(QString::fromLatin1(name));
  m_components.insert(d->name().toUpper(), d);
  return d;
}

QObject* TDMClt::FindComponent(const QString& name) const { return m_components.value(name.toUpper(), nullptr); }

ds::DataSet* TDMClt::ConfigDataSet(const QString& name) {
  return qobject_cast<ds::DataSet*>(FindComponent(name));
}

QAction* TDMClt::Action(const QString& name) {
  // The spelling a caller uses is kept as a key too: the action states follow every field
  // written to a chart row, and each asks for its actions by name.
  if (QAction* a = m_actions.value(name)) return a;
  const QString key = name.toUpper();
  if (QAction* a = m_actions.value(key)) {
    m_actions.insert(name, a);
    return a;
  }
  // Only the listed commands are made: a misspelt name is a fault of the caller.
  if (!cmd::IsCommand(name)) throw lm::Error(QStringLiteral("Comando sconosciuto: %1").arg(name));
  auto* a = new QAction(this);
  a->setObjectName(name);
  m_actions.insert(key, a);
  return a;
}

namespace {

db::Database* newDatabase(db::Transaction*& tr) {
  auto* d = new db::Database;
  d->setSqlDialect(1);
  d->setLoginPrompt(false);
  tr = new db::Transaction(d);
  tr->setParams({"read_committed", "rec_version", "nowait"});
  tr->setDefaultAction(db::TxAction::CommitRetaining);
  d->setDefaultTransaction(tr);
  return d;
}

}  // namespace

TDMClt::TDMClt(QObject* parent)
    : QObject(parent), FPrezziStore(std::make_unique<TPrezziStruct>()), FRecOpStore(std::make_unique<TRecOp>()) {
  setObjectName(QStringLiteral("DMClt"));
  DMClt = this;
  // The engine's environment variable is set before this module starts its
  // threads (printer list, configuration): a variable set while another thread
  // reads the environment can crash that thread.
  db::ensureFirebirdEnvironment();

  // --- components, as the module's form declares them
  IBDatabaseConfig = newDatabase(IBTransactionConfig);
  IBDatabasePaz = newDatabase(IBTransactionPaz);
  IBDatabaseExtCod = newDatabase(IBTransactionExtCod);

  db::Database* cfg = IBDatabaseConfig;
  IBPwd = makeSql("IBPwd", "select * from PWD", cfg);
  IBDSAllSfondi = makeSql("IBDSAllSfondi", "select NOME from SFONDI order by nome", cfg);
  const QString codList =
      "select RDB$RELATION_NAME from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and RDB$RELATION_NAME starting with "
      "'COD' order by RDB$RELATION_NAME";
  IBDSElencoCod = makeSql("IBDSElencoCod", codList, cfg);
  IBDSElencoCodExt = makeSql("IBDSElencoCodExt", codList, IBDatabaseExtCod);
  IBPost = makeSql("IBPost", "select * from POSTAZIONI order by sigla", cfg);
  IBDSTipologie = makeSql("IBDSTipologie", "select * from TIPOLOGIE", cfg);
  IBSQLDB = makeSql("IBSQLDB", "select * from DB where vista = :vista \norder by IDORDER", cfg);
  IBIMP_CLIN = makeSql("IBIMP_CLIN", "select * from IMP_CLINICA", cfg);
  IB_IMPIMG = makeSql("IB_IMPIMG", "select * from IMP_IMMAGINI", cfg);
  IBModuliDef = makeSql("IBModuliDef", "select * from LISTINODEF order by modulo", cfg);
  IBOP_VAR = makeSql("IBOP_VAR", "select * from OP_VAR where SIGLA = :SIGLA", cfg);
  IBCassaBanche = makeSql("IBCassaBanche", "select *  from CASSA_BANCHE  order by sigla", cfg);
  // The yearly balances of the cash desk or bank the list stands on.
  IBSaldi = makeSql("IBSaldi", "select * from SALDI where Sigla = :Sigla order by anno", cfg);
  IBSaldi->setMasterSource(IBCassaBanche);
  IBImpCont = makeSql("IBImpCont", "select * from IMP_CONTAB", cfg);
  IBTipoPag = makeSql("IBTipoPag", "select *  from TIPOPAG", cfg);
  IBIntestazioni = makeSql("IBIntestazioni", "select * from INTESTAZIONI order by sigla", cfg);
  IBConv = makeSql("IBConv", "select * from CONVENZIONI", cfg);
  IBCat = makeSql("IBCat", "select * from CATEGORY_AN", cfg);
  IBDSOperatori = makeSql("IBDSOperatori", "select * from OPERATORI where OP_NO_CLINICO > -1", cfg);
  IBTIPI_CART = makeSql("IBTIPI_CART", "select * from TIPICARTELLE where modulo=:modulo", cfg);
  IBSuff_an = makeSql("IBSuff_an", "select * from SUFFISSIAN", cfg);
  IBIcone = makeSql("IBIcone", "select * from ICONE order by VIEW_ORDER", cfg);
  IBIva = makeSql("IBIva", "select * from iva", cfg);
  IBDSOperatoriClin = makeSql(
      "IBDSOperatoriClin",
      "select * from OPERATORI where (OP_NO_CLINICO = 0 or OP_NO_CLINICO is null)  and disattivo<>'1'", cfg);
  IBStudiSettore = makeSql("IBStudiSettore", "select * from STUDISETT order by QUADRO,SIGLA", cfg);
  IBStudiSettQuery = makeSql("IBStudiSettQuery", "select * from STUDISETT_QUERY", cfg);
  IBImpAnamnesiAll = makeSql("IBImpAnamnesiAll", "select * from IMP_MODULE where Tipo1='Anamnesi'", cfg);
  // Category codes are numbers kept as text: "10" after "9".
  IBIcone_AN = makeSql("IBIcone_AN", "select * from ICONE_AN order by char_length(SIGLA), SIGLA", cfg);
  IBAspetto = makeSql("IBAspetto", "select * from ASPETTO order by ID", cfg);
  IBConvAnEnte = makeSql("IBConvAnEnte", "select *  from ANAGRAFICA_ENTE", cfg);
  IBReparti = makeSql("IBReparti", "select * from REPARTO order by ID_REPARTO", cfg);
  IBRepOp = makeSql("IBRepOp", "select * from REPARTO_ASSOC where TIPO <> 'LIS'", cfg);
  IBRepLis = makeSql("IBRepLis", "select * from REPARTO_ASSOC where TIPO = 'LIS'", cfg);
  IBControlloGestione = makeSql("IBControlloGestione", "Select * from Controllo_gestione order by descrizione", cfg);
  IBModulDig = makeSql("IBModulDig", "select * from IMP_MODULE where ID = 27", cfg);
  IBStampe = makeSql("IBStampe", "select * from STAMPE order by ID", cfg);
  IBOpLogged = makeSql("IBOpLogged", "select * from OPERATORI where Sigla = :Sigla", cfg);
  // Each profile with its rights row: a profile named by an operator gives him these
  // columns. Read-only (no write statements): profiles are edited through their tables.
  IBOPProfili = makeSql("IBOPProfili",
                        "select  OPERATORI.Sigla, OPERATORI.Descrizione, \n"
                        "OPERATORI.OP_NO_CLINICO,OP_VAR.* \n"
                        "from OPERATORI,OP_VAR \n"
                        "where  OPERATORI.OP_NO_CLINICO = -1 \n"
                        "and OPERATORI.SIGLA=OP_VAR.SIGLA;",
                        cfg);
  IBConti = makeSql("IBConti", "select *  from Conti order by Tipo,Sigla", cfg);
  IBDocServer = makeSql("IBDocServer", "select * from DOCUMENTI", cfg);
  IBFarmPref = makeSql("IBFarmPref", "select first 1 GUID  from FARM_PREF", cfg);
  IBRepFound = makeSql("IBRepFound", "select * from REPARTO_ASSOC where TIPO = :TIPO and SIGLA_ELEMENTO = :SIGLA", cfg);
  IBLisFound = makeSql("IBLisFound", "select * from REPARTO_ASSOC where TIPO = 'LIS' and ID_REPARTO = :ID_REPARTO order by PREF", cfg);
  IBEmailImp = makeSql("IBEmailImp", "select * from IMP_MODULE where ID=22", cfg);
  MakeTableWritable(*IBDSTipologie, "TIPOLOGIE");
  MakeTableWritable(*IBStudiSettore, "STUDISETT");
  MakeTableWritable(*IBStudiSettQuery, "STUDISETT_QUERY");
  MakeTableWritable(*IBImpAnamnesiAll, "IMP_MODULE");
  MakeTableWritable(*IB_IMPIMG, "IMP_IMMAGINI");
  SealColumnOnPost(*IB_IMPIMG, "PWDFTP");
  MakeTableWritable(*IBIMP_CLIN, "IMP_CLINICA");

  db::Database* paz = IBDatabasePaz;
  IBAn = makeSql("IBAn", {}, paz);
  IBCart = makeSql("IBCart", {}, paz);
  IBSClin = makeSql("IBSClin", {}, paz);
  IBClin = makeSql("IBClin", {}, paz);
  IBClinAll = makeSql("IBClinAll", {}, paz);
  IBImmagini = makeSql("IBImmagini", {}, paz);
  IBDoc = makeSql("IBDoc", {}, paz);
  IBAnmnesi = makeSql("IBAnmnesi", {}, paz);
  IBFile = makeSql("IBFile", "select * from IMPOSTAZIONI", paz);
  FMoney->CreateDataSets(paz);  // the money rows, the gateway's own
  IBContabPrev = makeSql("IBContabPrev", {}, paz);
  IBDetPrev = makeSql("IBDetPrev", {}, paz);
  IBQueryNewCodAn = makeSql("IBQueryNewCodAn", {}, paz);
  IBNote = makeSql("IBNote", {}, paz);
  IBImmaginiDet = makeSql("IBImmaginiDet", {}, paz);
  IBRichiami = makeSql("IBRichiami", {}, paz);
  IBCartNoteCont = makeSql("IBCartNoteCont", {}, paz);
  IBCartNote = makeSql("IBCartNote", {}, paz);
  IBRichiamiAttivi = makeSql("IBRichiamiAttivi", {}, paz);
  IBNoteClinGen = makeSql("IBNoteClinGen", {}, paz);
  IBDocTemp = makeSql("IBDocTemp", {}, paz);
  IBDocAudio = makeSql("IBDocAudio", {}, paz);

  MemDBCod = makeMem("MemDBCod");
  MemDBCod->addField("NOME", ds::FieldType::String, 40);
  MemDBCod->addField("GDB_EXT", ds::FieldType::Boolean);
  MemCurPrezz = makeMem("MemCurPrezz");
  kbmMemStCart = makeMem("kbmMemStCart");
  kbmMemStCart->addField("CODICE", ds::FieldType::Integer);
  kbmMemStCart->addField("DESCRIZIONE", ds::FieldType::String, 40);
  kbmMemTipoSconto = makeMem("kbmMemTipoSconto");
  kbmMemTipoSconto->addField("CODICE", ds::FieldType::String, 1);
  kbmMemTipoSconto->addField("DESCRIZIONE", ds::FieldType::String, 60);
  kbmPatologie = makeMem("kbmPatologie");
  IBPatologieImp = makeSql("IBPatologieImp", "select * from IMP_MODULE where ID=21", cfg);
  MakeTableWritable(*IBPatologieImp, "IMP_MODULE");
  // The typical-note lists of TMemoTipiciClinDlg, found by name (one row of IMP_MODULE by ID).
  MakeTableWritable(*makeSql("IBNoteTipiche", "select * from IMP_MODULE where ID=:ID", cfg), "IMP_MODULE");
  // The custom record masks (row 20) and the other structures of IMP_MODULE by ID.
  MakeTableWritable(*makeSql("IBImpFunction", "select * from IMP_MODULE where ID=:ID", cfg), "IMP_MODULE");
  Patologie = MakePatologie(IBPatologieImp, IBDSElencoCod, kbmPatologie);
  kbmEmailMsg = makeMem("kbmEmailMsg");
  kbmMemTablePrintClin = makeMem("kbmMemTablePrintClin");
  kbmQuadroPaz = makeMem("kbmQuadroPaz");
  MemTBRicorr = makeMem("MemTBRicorr");

  auto timer = [this](const char* name, int ms) {
    auto* t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(ms);
    m_components.insert(t->objectName().toUpper(), t);
    return t;
  };
  Timer1 = timer("Timer1", 500);
  Timer1->setSingleShot(true);
  TimerUsb = timer("TimerUsb", 3000);
  IdFtpTimerNoop = timer("IdFtpTimerNoop", 180000);

  // --- creation, in order
  WindowsUser = GetWindowsUserName();  // 1
  IsAreaWeb = false;
  IsFirmaModuli = false;

  // 2. the card-reader program, when it lies beside the program
  const QString cardReader = settings::programFolder() + QStringLiteral("/QuorLettoreCarte");
  if (QFileInfo(cardReader).isExecutable()) QProcess::startDetached(cardReader, {});

  locale = LoadLanguageDll(QStringLiteral("LM"));  // 3

  IsLoadingData = false;  // 4
  isChangeFromContab = false;
  isHideCBAvvisi = false;

  if (locale == 0) QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));  // 5: euro, decimal comma
  WindowsNT5 = true;  // 6

  pazHasDocEv = 0;  // 7 (the remaining initial values are the members' own)
  IndexLastPazSelected = -1;

  LockIdentifier = MakeLockIdentifier(QString());  // 8

  Alias = std::make_unique<TAlias>(IB_IMPIMG, IBImmagini);  // 9 (the price summary comes with the folder totals)

  fillGroups();  // 10

  // 11. (printers) nothing to ask: no printing command is hidden for want of a printer
  // queue; "Stampa" offers a PDF file when there is none (rpt::Report::Print).

  // 12. the one-shot reminder timer
  // Interval from the per-user "alert" key; "avvio" true: no reminder check in this run.
  if (const int interval = registers::ReminderTimerInterval(); interval > 0) {
    FTimerRic = new QTimer(this);
    FTimerRic->setObjectName(QStringLiteral("FTimerRic"));
    FTimerRic->setSingleShot(true);
    FTimerRic->setInterval(interval);
    connect(FTimerRic, &QTimer::timeout, this, [this] { registers::TReminderCheck::Of(*this).StartReminderCheck(); });
  }

  Action(cmd::ActionImgVideo)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));  // 13
  // The log-in commands and the operators' save handlers work from the start,
  // not only once the menus are configured or somebody logs in.
  BindOperatorCommands();
  SetupPatientDatasets();
  BindPatientCommands();
  BindReportCommands();
  WirePatientSession();
  WireTotali();
  BindEmailCommands();
  BindPdfCommands(*this);
  WireClin();
  WireCartelle();
  WireArchivi();
  WireStoredFiles();
  WireNote();
  WireNumerazione();
  WireChartCore();
  WireClinica();
  WireContab();
  WireActionStates();
  WireCommands();
  // The signature device (device.ini read now) and the signature gateway.
  FQuorDevice = std::make_unique<TQuorDevice>();
  TQuorDevice::SetShared(FQuorDevice.get());
  FFirma = std::make_unique<TSignature>(*this);
  FFirma->Wire();
  WireRegistryHousekeeping(*this);
  menus::WireWindowToggles(MenusContextOf(*this));
  Action(cmd::ActionTerSu)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  Action(cmd::ActionTerGiu)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));

  IsOperating = true;  // 14
  try {
    kbmMemStCart->open();
    const std::pair<int, const char*> states[] = {{0, "Aperto"}, {1, "Chiuso"}, {2, "In accettazione"},
                                                  {3, "Non accettato"}, {4, "Stato iniziale"},
                                                  {5, "Accettato Altro Preventivo"}};
    for (const auto& [code, text] : states) {
      kbmMemStCart->append();
      kbmMemStCart->fieldByName("CODICE").setAsInteger(code);
      kbmMemStCart->fieldByName("DESCRIZIONE").setAsString(QString::fromUtf8(text));
      kbmMemStCart->post();
    }

    ApriDatabaseConfig(false, false);  // 15

    kbmMemTipoSconto->open();  // 16
    const std::pair<const char*, const char*> kinds[] = {{"0", "Sconto automatico ripartito fra le prestazioni"},
                                                         {"1", "Sconto automatico applicato alla fine"},
                                                         {"2", "Sconto manuale per prestazione"}};
    for (const auto& [code, text] : kinds) {
      kbmMemTipoSconto->append();
      kbmMemTipoSconto->fieldByName("CODICE").setAsString(QString::fromLatin1(code));
      kbmMemTipoSconto->fieldByName("DESCRIZIONE").setAsString(QString::fromLatin1(text));
      kbmMemTipoSconto->post();
    }
  } catch (...) {
    IsOperating = false;
    throw;
  }
  IsOperating = false;
}

void TDMClt::fillGroups() {
  const std::initializer_list<ds::DataSet*> config = {
      IBPwd,         IBDSAllSfondi, IBDSElencoCod, IBPost,         IBDSTipologie,      IBSQLDB,
      IBIMP_CLIN,    IB_IMPIMG,     IBModuliDef,   IBOP_VAR,       IBCassaBanche,      IBSaldi,
      IBImpCont,     IBTipoPag,     IBIntestazioni, IBConv,        IBCat,              IBDSOperatori,
      IBTIPI_CART,   IBSuff_an,     IBIcone,       IBIva,          IBDSOperatoriClin,  IBStudiSettore,
      IBIcone_AN,    IBConvAnEnte,  IBReparti,     IBRepOp,        IBRepLis,           IBControlloGestione,
      IBModulDig};
  size_t i = 0;
  for (ds::DataSet* d : config) ConfigDatasets[i++] = d;
  // The stored procedures of the patient file take their places with the rules that use them.
  const std::initializer_list<ds::DataSet*> patient = {
      IBAn,        IBCart,       IBSClin,      IBClin,       IBClinAll,       IBImmagini,       IBDoc,
      IBAnmnesi,   IBFile,       IBContabPag,  IBContabDep,  IBContabFat,     IBDetFat,         IBContabScad,
      IBContabPrev, IBDetPrev,   IBQueryNewCodAn, nullptr,   nullptr,         nullptr,          nullptr,
      IBNote,      IBDetPag,     IBImmaginiDet, IBRichiami,  IBCartNoteCont,  IBCartNote,       IBRichiamiAttivi,
      IBNoteClinGen, IBDocTemp,  IBDocAudio};
  i = 0;
  for (ds::DataSet* d : patient) PatientFileDatasets[i++] = d;
  LoadDatasetsImages = {IBAn,   IBCart, IBImmaginiDet, IBAnmnesi,   IBDoc,           IBFile,
                        IBImmagini, IBNote, IBNoteClinGen, IBDocAudio, IBRichiamiAttivi};
  LoadDatasetsDefault = {IBAn, IBCart, IBAnmnesi, IBDoc, IBFile, IBNote, IBNoteClinGen, IBDocAudio, IBRichiamiAttivi};
  LoadDatasetsSupplier = {IBAn, IBCart, IBNote};
}

TDMClt::~TDMClt() {
  DMCltWeb.reset();  // made last, it goes first (its pending folder changes are processed)
  ReleaseEmail(*this);  // waits for a background send; its datasets are ours
  FMoney->ReleaseHeldNumber();  // a number still held goes back while its connection is open
  FDestroying = true;
  // A configuration thread still at work ends first; its end no longer continues the start.
  if (TConfigGdbThread* t = FConfigThread.data()) {
    t->OnTerminate = nullptr;
    t->Terminate();
    while (!t->wait(10)) QCoreApplication::processEvents();  // it may be waiting for a box
  }

  // 1. the local HTTP server
  if (auto* server = findChild<TRestServerLibrary*>(QString(), Qt::FindDirectChildrenOnly)) server->Unload();
  // 2. database events
  try {
    if (IBEventsReload && IBDatabaseConfig->connected() && IBEventsReload->registered())
      IBEventsReload->unregisterEvents();
  } catch (...) {
  }
  delete IBEventsReload;
  IBEventsReload = nullptr;
  // 3.
  listSigle.clear();
  listColoriOp.clear();
  listColoriTip.clear();
  // 4. pending edits are posted and the patient closed; nothing here may stop the release
  try {
    Salva(true);
  } catch (...) {
  }
  try {
    ClosePatientData(true);
  } catch (...) {
  }
  DropLockListener();
  for (ds::DataSet* d : PatientFileDatasets) {
    if (!d) continue;
    try {
      if (d->isEditing()) d->post();
    } catch (...) {
    }
    try {
      d->close();
    } catch (...) {
    }
  }
  // 5. every patient data file connection
  FreeDataFileLists();
  // 6. the temporary files recorded for viewing (a running download first stops)
  StopFtpThumbLoading();
  for (auto* list : {listOpenDoc.get(), listOpenJpeg.get()})
    if (list)
      for (const QString& f : *list) QFile::remove(f);
  listOpenDoc.reset();
  listOpenJpeg.reset();
  // 7.
  listLastPaz.clear();
  Alias.reset();
  // 8, 9. the appointment book and the card-reader program
  if (ipc::HWND h = ipc::FindWindow(QStringLiteral("TQUOR_AGENDA"))) ipc::PostMessage(h, ipc::WM_CLOSE);
  if (ipc::HWND h = ipc::FindWindow(QStringLiteral("TQuorMSRFrm"))) ipc::PostMessage(h, ipc::WM_CLOSE);

  // The components go before the connections they are bound to; what holds handlers on
  // one of them (the pathology table on kbmPatologie) goes before it.
  Patologie.reset();
  // The clinical cases' datasets, made on first use as a child, are bound to the configuration.
  delete findChild<QObject*>(QStringLiteral("CaseStore"), Qt::FindDirectChildrenOnly);
  for (QObject* c : m_components.values())
    if (auto* d = qobject_cast<ds::DataSet*>(c)) {
      try {
        d->close();
      } catch (...) {
      }
    }
  qDeleteAll(m_components.values());
  m_components.clear();
  for (db::Database* d : {IBDatabaseConfig, IBDatabasePaz, IBDatabaseExtCod}) {
    try {
      if (d->connected()) d->close();
    } catch (...) {
    }
  }
  delete IBDatabaseExtCod;
  delete IBTransactionExtCod;
  delete IBDatabasePaz;
  delete IBTransactionPaz;
  delete IBDatabaseConfig;
  delete IBTransactionConfig;
  if (DMClt == this) DMClt = nullptr;
}

void TDMClt::SetReadOnly(bool value) {
  FReadOnly = value;
  // The chart control, the document windows and the grid rules follow with their windows.
  ContabWindowCall("SetReadOnly");
  money::FornWindowCall("SetReadOnly");
  // The chart window refreshes for the patient and folder now current.
  if (QWidget* chart = DocumentWindowOf(TDocumentWindowKind::ClinicalChart)) QMetaObject::invokeMethod(chart, "SetReadOnly");
}
