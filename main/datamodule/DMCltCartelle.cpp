// Folders: dataset handlers, calculated fields and chart background; the folder
// commands, the price list in use, the chart display switches and the chart
// commands' update handlers.
#include "Commands.h"
#include "DMCltCartelle.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <map>

#include "TableName.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "LmError.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace folders {

TFolderBalance FolderBalance(Currency prevTotSconto, Currency acconti, const QString& clinScad, Currency saldoParziale,
                             Currency depositoImporto) {
  TFolderBalance b;
  b.saldoTot = prevTotSconto - acconti;
  if (b.saldoTot != Currency())
    b.tipoSaldoDescr = clinScad.trimmed() == QLatin1String("1") ? QStringLiteral("Saldo rispetto alla rateizzazione")
                                                                : QStringLiteral("Saldo rispetto alle cure fatte");
  b.saldoParzialeDep = saldoParziale - depositoImporto;
  return b;
}

QString QuoteStartText(const QDate& dataPreventivo) {
  if (!dataPreventivo.isValid()) return {};
  return QStringLiteral(" Iniz. ") + dataPreventivo.toString(QStringLiteral("dd/MM/yyyy"));
}

const char* DefaultBackgroundColumn(int modulo, const QString& sesso, int eta, bool birthKnown) {
  if (modulo == 7 && sesso.trimmed().compare(QLatin1String("M"), Qt::CaseInsensitive) == 0) return "GRAFICO1";
  if (modulo == 1 && birthKnown && eta < 6) return "GRAFICO1";
  return "GRAFICO";
}

int ThumbOpenCount(int command) { return command == 0 || command == 4 ? -1 : command - 4; }

QString PriceListTable(const QString& name) { return db::CheckedTableName(name.trimmed().toUpper()); }

}  // namespace folders

namespace {

// The folder types of the configuration database, offered by the folder dialog.
QStringList FolderTypes(db::Database& config, db::Transaction& tr) {
  QStringList types;
  if (!config.connected()) return types;
  try {
    tr.startIfNeeded();
    db::Query q(&config, &tr);
    q.setSQL(QStringLiteral("select DESCRIZIONE from TIPICARTELLE order by DESCRIZIONE"));
    q.execute();
    while (q.next()) types << q.value(0).asString().trimmed();
    q.close();
  } catch (...) {
    // the type can still be typed
  }
  return types;
}

const char* kClinicaKey = "\\software\\quor software\\lumetra\\clinica";

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

void setField(ds::DataSet& d, const char* column, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(column))) f->setValue(v);
}

bool fieldSet(const ds::DataSet* d, const char* column) { return !FieldText(d, column).isEmpty(); }

void commitRetaining(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

int ageInYears(const QDate& born) {
  const QDate today = QDate::currentDate();
  int years = today.year() - born.year();
  if (today.month() < born.month() || (today.month() == born.month() && today.day() < born.day())) --years;
  return years;
}

}  // namespace

// --- wiring

void TDMClt::WireCartelle() {
  IBDSCodici = makeSql("IBDSCodici", {}, IBDatabaseConfig);
  IBLocalSfondi1 = makeSql("IBLocalSfondi1", QStringLiteral("select * from SFONDI where nome = :nome"), IBDatabaseConfig);

  for (const char* f : {"DescrD_Prev", "TIPOSALDODESCR"}) IBCart->addCalcField(QString::fromLatin1(f), ds::FieldType::String, 60);
  IBCart->addCalcField(QStringLiteral("IsWidget"), ds::FieldType::Boolean);
  for (const char* f : {"SALDOTOT", "SALDOPARZIALE_DEP"}) IBCart->addCalcField(QString::fromLatin1(f), ds::FieldType::Currency);
  IBCart->onCalcFields = [this](ds::DataSet& d) { IBCartCalcFields(d); };
  IBCart->onNewRecord = [this](ds::DataSet& d) { IBCartNewRecord(d); };
  IBCart->beforePost = [this](ds::DataSet& d) { IBCartBeforePost(d); };
  IBCart->afterPost = [this](ds::DataSet& d) { IBCartAfterPost(d); };
  IBCart->beforeDelete = [this](ds::DataSet& d) { IBCartBeforeDelete(d); };
  IBCart->afterDelete = [this](ds::DataSet& d) { IBCartAfterDelete(d); };
  IBCart->beforeScroll = [this](ds::DataSet& d) { IBCartBeforeScroll(d); };
  IBCart->afterScroll = [this](ds::DataSet& d) { IBCartAfterScroll(d); };
  IBCart->afterOpen = [this](ds::DataSet& d) { IBCartAfterOpen(d); };
  IBCart->beforeClose = [this](ds::DataSet& d) { IBCartBeforeClose(d); };

  // The notes of the folder: only their own columns are ever written back.
  const std::pair<ds::SqlDataSet*, const char*> notes[] = {{IBCartNote, "NOTE_CLINICHE, NOTE_PREV"},
                                                          {IBCartNoteCont, "NOTE_CONTABILI"}};
  for (auto [d, cols] : notes) {
    const QString columns = QString::fromLatin1(cols);
    d->setSelectSQL(QStringLiteral("select CODICE_CLIENTE, NUMERO_CARTELLA, %1 from CARTELLE where codice_cliente = "
                                   ":codice_cliente and numero_cartella = :numero_cartella")
                        .arg(columns));
    QStringList sets;
    for (const QString& c : columns.split(QStringLiteral(", "))) sets << c + QStringLiteral(" = :") + c;
    d->setModifySQL(QStringLiteral("update CARTELLE set %1 where CODICE_CLIENTE = :OLD_CODICE_CLIENTE and "
                                   "NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA")
                        .arg(sets.join(QStringLiteral(", "))));
    d->setCommitOnPost(false);
    d->setMasterSource(IBCart);
    d->beforeClose = [this](ds::DataSet& x) { IBCartNoteBeforeClose(x); };
  }
  for (ds::SqlDataSet* d : {IBDoc, IBImmagini, IBImmaginiDet, IBCartNote, IBCartNoteCont, IBDocAudio})
    d->afterPost = [this](ds::DataSet& x) { IBCartNoteAfterPost(x); };
  IBImmaginiDet->afterDelete = [this](ds::DataSet& x) { IBCartNoteAfterPost(x); };
  BindFolderCommands();
}

void TDMClt::BindCommand(const char* name, std::function<void()> fn) {
  QAction* a = Action(QString::fromLatin1(name));
  if (auto refusal = m_refusals.find(a); refusal != m_refusals.end()) {
    disconnect(*refusal);
    m_refusals.erase(refusal);
  }
  connect(a, &QAction::triggered, this, [fn = std::move(fn)] {
    try {
      fn();
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
}

void TDMClt::BindFolderCommands() {
  if (FFolderCommandsBound) return;
  FFolderCommandsBound = true;
  auto bind = [this](const char* name, std::function<void()> fn) { BindCommand(name, std::move(fn)); };
  bind("ActionNewCartella", [this] { ActionNewCartellaExecute(); });
  bind("ActionModCartelle", [this] { ActionModCartelleExecute(); });
  bind("ActionDelCartella", [this] { ActionDelCartellaExecute(); });
  bind("ActionDelAn", [this] { ActionDelAnExecute(); });
  bind("ActionClinVisTer", [this] { ActionClinVisTerExecute(); });
  bind("ActionClinVisImg", [this] { ActionClinVisImgExecute(); });
  bind("ActionClinVisPannReg", [this] { ActionClinVisPannRegExecute(); });
  Action(cmd::ActionModCartelle)->setToolTip(QStringLiteral("Modfica la cartella selezionata"));
  for (const char* a : {"ActionClinVisTer", "ActionClinVisImg"}) Action(QString::fromLatin1(a))->setCheckable(true);
}

// --- folder rows

void TDMClt::IBCartNewRecord(ds::DataSet& d) {
  // 1. the number comes from the patient's data file
  db::Database* database = IBCart->database();
  db::Transaction* tr = IBCart->transaction();
  const int code = IBAn->active() && !IBAn->isEmpty() ? FieldInt(IBAn, "CODICE_CLIENTE") : CurId();
  if (!database->connected()) database->open();
  tr->startIfNeeded();
  {
    db::Query q(database, tr);
    q.setSQL(QStringLiteral("select CART_NO from NEW_PROGR_CART(:CUST_NO)"));
    q.bind(QStringLiteral("CUST_NO"), code);
    setField(d, "CODICE_CLIENTE", code);
    setField(d, "NUMERO_CARTELLA", q.scalar().toInt());
  }
  // 2.
  setField(d, "DATA_APERTURA", QDate::currentDate());
  const QString stato = FieldText(IBIMP_CLIN, "STATO_CARTELLA");
  setField(d, "DISATTIVA", stato.isEmpty() || stato == QLatin1String("0") ? QStringLiteral("0") : stato);
  setField(d, "CLIN_SCAD", QStringLiteral("0"));
  setField(d, "MODULO", 0);
  for (const char* c : {"SALDOPARZIALE", "PREVENTIVO", "PREVTOTSCONT", "PREVCONV", "SCONTOIMPORTO", "CUREFATTE", "ACCONTI",
                        "IMP_ESCLUSE", "IMP_NONACCETTATE"})
    setField(d, c, QVariant::fromValue(Currency()));
  setField(d, "SCONTO", 0);
  const QString sconto = FieldText(IBIMP_CLIN, "MOD_SCONTO");
  setField(d, "MOD_SCONTO", sconto.isEmpty() ? QStringLiteral("0") : sconto);
  setField(d, "VIEW_ORDER", 0);
  // 3.
  if (IsContabForn) return;
  setField(d, "INTESTAZIONE", FieldText(IBImpCont, "INTESTAZIONE"));
  // 4, 5.
  setField(d, "DOTTORE",
           OPAv() && FieldInt(IBIMP_CLIN, "OP_NEWCAR") == 1 ? FRecOp.Sigla : FieldText(IBAn, "DOTTORE"));
  setField(d, "CONVENZIONATO", FieldText(IBAn, "CONVENZIONATO"));
  // 6. the module
  int modulo = 1;
  QWidget* host = FindDocumentWindow("TtestMdiFrm");
  if (medicinagenerale) {
    modulo = 4;
  } else if (!MainFrame()) {
    modulo = qApp->property("Tag").toInt();
  } else if (host) {
    modulo = DocumentWindowTag(host);
    if (OPAv() && FieldText(IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1") &&
        !FRecOp.State.contains(TOpState::admin) && !FRecOp.repdef.isEmpty()) {
      if (!IBReparti->active()) IBReparti->open();
      if (IBReparti->locate(QStringLiteral("ID_REPARTO"), FRecOp.repdef)) {
        modulo = FieldInt(IBReparti, "MODULO");
        setField(d, "ID_REPARTO", FRecOp.repdef);
        setField(d, "TIPO", FieldText(IBReparti, "TIPO_CARTELLA"));
      }
    }
  }
  setField(d, "MODULO", modulo);
  // 7. the module's default background
  if (IBDatabaseConfig->connected()) {
    if (!IBModuliDef->active()) IBModuliDef->open();
    if (FieldInt(IBModuliDef, "MODULO") != modulo && IBModuliDef->locate(QStringLiteral("MODULO"), modulo))
      defSfondo = FieldText(IBModuliDef, "GRAFICO");
  }
  // 8.
  if (fieldSet(IBAn, "GRAFICO")) setField(d, "GRAFICO", FieldText(IBAn, "GRAFICO"));
  if (fieldSet(IBAn, "PREZZIARIO")) setField(d, "PREZZIARIO", FieldText(IBAn, "PREZZIARIO"));
  if (modulo == 2) setField(d, "CLIN_SCAD", QStringLiteral("1"));
  if (FieldText(&d, "DOTTORE").isEmpty()) setField(d, "DOTTORE", FieldText(IBIMP_CLIN, "OP_PRINC"));
  // 9. the folder type of the module
  if (IBDatabaseConfig->connected()) {
    IBTIPI_CART->close();
    IBTIPI_CART->setParam(QStringLiteral("modulo"), modulo);
    IBTIPI_CART->open();
    if (!IBTIPI_CART->isEmpty()) {
      if (FieldText(&d, "TIPO").isEmpty()) setField(d, "TIPO", FieldText(IBTIPI_CART, "DESCRIZIONE"));
      if (ds::Field* f = IBTIPI_CART->findField(QStringLiteral("COMPENSI_OP")); f && !f->isNull())
        setField(d, "COMPENSI_OP", f->value());
    }
  }
}

void TDMClt::IBCartBeforePost(ds::DataSet& d) {
  // A number given meanwhile to a folder stored by another workstation: refused
  // before anything is written, so the dialog can be left or tried again.
  if (d.state() == ds::State::Insert) {
    db::Query q(IBCart->database(), IBCart->transaction());
    q.setSQL(QStringLiteral("select count(*) from CARTELLE where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"));
    q.bind(QStringLiteral("C"), FieldInt(&d, "CODICE_CLIENTE"));
    q.bind(QStringLiteral("N"), FieldInt(&d, "NUMERO_CARTELLA"));
    if (q.scalar().toInt() > 0)
      throw ds::Error(QStringLiteral("Il numero di cartella %1 è stato appena usato da un'altra postazione: la "
                                     "cartella non è stata salvata. Annullare e crearla di nuovo.")
                          .arg(FieldInt(&d, "NUMERO_CARTELLA")));
  }
  // Operating for the post's duration; a post inside a longer operation leaves it on.
  if (d.tag() >= 0) {
    FOperatingBeforeFolderPost = IsOperating;
    IsOperating = true;
  }
}

void TDMClt::IBCartAfterPost(ds::DataSet& d) {
  commitRetaining(d);
  if (d.tag() < 0) return;
  IsOperating = FOperatingBeforeFolderPost;
  if (IsAreaWeb) {
    // A folder on the cloud is only queued (sent when the user leaves it); a new one
    // goes when every folder is synchronised.
    if (fieldSet(&d, "ID_WEB")) {
      CloudLink().Setisscrivilogcartella(true);
      CloudLink().AggiornaCartella(false, QString(), QString(), true, false);
      CloudLink().Setisscrivilogcartella(false);
    } else if (strSincroWeb.startsWith('1')) {
      CloudLink().AggiornaCartella(false, QString(), FieldText(&d, "TIPO"), false, false);
    }
  }
}

void TDMClt::IBCartBeforeDelete(ds::DataSet& d) {
  // 1.
  if (OPAv() && FRecOp.State.contains(TOpState::noCanc)) throw ds::Abort();
  // Fiscal records are kept: a folder that has them stays, and says which.
  const QString fiscal = FolderFiscalRecords(FieldInt(&d, "CODICE_CLIENTE"), FieldInt(&d, "NUMERO_CARTELLA"));
  if (!fiscal.isEmpty())
    throw lm::Error(QStringLiteral("La cartella non può essere eliminata: contiene ") + fiscal +
                    QStringLiteral(". I documenti fiscali si conservano."));
  // 2.
  CloseFolderDetails();
  try {
    // 3.
    db::Database* database = IBAn->database();
    EliminaImmagini(FieldInt(&d, "CODICE_CLIENTE"), database, database ? database->defaultTransaction() : nullptr,
                    FieldInt(&d, "NUMERO_CARTELLA"), true);
    if (IsAreaWeb) CloudLink().AggiornaCartella(true, QString(), QString(), true, false);
  } catch (const std::exception& e) {
    // 4. the folder stays, shown as it was
    ui::showMessage(ds::errorText(e));
    OpenFolderDetails();
    throw ds::Abort();
  }
}

QString TDMClt::FolderFiscalRecords(int code, int folder) {
  db::Database* database = IBCart->database();
  db::Transaction* tr = IBCart->transaction();
  if (!database || !database->connected()) return QString();
  tr->startIfNeeded();
  // Everything of the folder's money but its due dates (a plan, deleted with it).
  db::Query q(database, tr);
  q.setSQL(QStringLiteral("select TIPO, NUMERO from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N "
                          "and TIPO is distinct from 2 order by TIPO, DATA, AUTOID"));
  q.bind(QStringLiteral("C"), code);
  q.bind(QStringLiteral("N"), folder);
  q.execute();
  struct Kind {
    QStringList numbers;
    int count = 0;
  };
  std::map<int, Kind> kinds;
  while (q.next()) {
    const int tipo = q.value(0).isNull() ? -1 : q.value(0).asInteger();
    Kind& k = kinds[tipo];
    ++k.count;
    const QString n = q.value(1).asString().trimmed();
    if (!n.isEmpty()) k.numbers << n;
  }
  q.close();
  QStringList parts;
  for (auto& [tipo, k] : kinds) {
    QString one, many;
    switch (tipo) {
      case 0: one = QStringLiteral("pagamento"); many = QStringLiteral("pagamenti"); break;
      case 1: one = QStringLiteral("fattura"); many = QStringLiteral("fatture"); break;
      case 6: one = QStringLiteral("fattura proforma"); many = QStringLiteral("fatture proforma"); break;
      case 7: one = QStringLiteral("fattura di fornitore"); many = QStringLiteral("fatture di fornitori"); break;
      case 12: one = QStringLiteral("deposito"); many = QStringLiteral("depositi"); break;
      default: one = QStringLiteral("movimento contabile"); many = QStringLiteral("movimenti contabili"); break;
    }
    QString text = QStringLiteral("%1 %2").arg(k.count).arg(k.count == 1 ? one : many);
    if ((tipo == 1 || tipo == 6 || tipo == 7 || tipo == 12) && !k.numbers.isEmpty())
      text += QStringLiteral(" (n. %1)").arg(k.numbers.join(QStringLiteral(", ")));
    parts << text;
  }
  return parts.join(QStringLiteral(", "));
}

void TDMClt::IBCartAfterDelete(ds::DataSet& d) {
  commitRetaining(d);
  if (!d.isEmpty()) {
    OpenFolderDetails();
    return;
  }
  // A patient always keeps one folder.
  IsOperating = true;
  try {
    SetReadOnly(false);
    d.append();
    setField(d, "TIPO", FieldText(IBTIPI_CART, "DESCRIZIONE"));
    d.post();
  } catch (...) {
    if (d.isEditing()) d.cancel();
    IsOperating = false;
    throw;
  }
  IsOperating = false;
  ReloadPaziente();
}

void TDMClt::IBCartBeforeScroll(ds::DataSet&) {
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(IBCart), static_cast<ds::DataSet*>(IBCartNote),
                         static_cast<ds::DataSet*>(IBCartNoteCont)})
    if (d->state() == ds::State::Edit) d->post();
  if (IsOperating) return;
  CloudLink().SpedisciCartellaLog();
  CloseFolderDetails();
}

void TDMClt::IBCartAfterScroll(ds::DataSet& d) {
  if (d.tag() == 1000) {
    if (FDentalChart) ScegliSfondo();
    return;
  }
  if (d.controlsDisabled() || IsOperating || d.isEmpty()) return;
  IsOperating = true;
  const auto operating = qScopeGuard([this] { IsOperating = false; });
  for (ds::SqlDataSet* n : {IBCartNote, IBCartNoteCont})
    if (!n->active()) n->open();
  if (ControllaModulo()) {
    if (FDentalChart) ScegliSfondo();
    OpenFolderDetails();
    ApplyReadOnlyState();
    CaricaTotaliCartella();
  }
}

void TDMClt::IBCartAfterOpen(ds::DataSet&) {
  for (ds::SqlDataSet* n : {IBCartNote, IBCartNoteCont}) {
    n->close();
    n->open();
  }
}

void TDMClt::IBCartBeforeClose(ds::DataSet&) {
  CloudLink().SpedisciCartellaLog();
  IBCartNote->close();
  IBCartNoteCont->close();
}

void TDMClt::IBCartNoteBeforeClose(ds::DataSet& d) {
  if (d.isEditing()) d.post();
}

void TDMClt::IBCartCalcFields(ds::DataSet& d) {
  auto money = [&d](const char* c) {
    ds::Field* f = d.findField(QString::fromLatin1(c));
    return f ? f->asCurrency() : Currency();
  };
  ds::Field* quoteDate = d.findField(QStringLiteral("DATA_PREVENTIVO"));
  d.fieldByName(QStringLiteral("DescrD_Prev"))
      .setValue(folders::QuoteStartText(quoteDate && !quoteDate->isNull() ? quoteDate->asDate() : QDate()));
  d.fieldByName(QStringLiteral("IsWidget")).setValue(!FieldText(&d, "WIDGET").isEmpty());
  const folders::TFolderBalance b = folders::FolderBalance(money("PREVTOTSCONT"), money("ACCONTI"), FieldText(&d, "CLIN_SCAD"),
                                                           money("SALDOPARZIALE"), money("DEPOSITO_IMPORTO"));
  d.fieldByName(QStringLiteral("SALDOTOT")).setValue(QVariant::fromValue(b.saldoTot));
  d.fieldByName(QStringLiteral("TIPOSALDODESCR")).setValue(b.tipoSaldoDescr.isEmpty() ? QVariant() : b.tipoSaldoDescr);
  d.fieldByName(QStringLiteral("SALDOPARZIALE_DEP")).setValue(QVariant::fromValue(b.saldoParzialeDep));
}

void TDMClt::IBCartNoteAfterPost(ds::DataSet& d) {
  if (d.tag() != -100) commitRetaining(d);
  if (&d != IBDoc) return;
  if (IsAreaWeb && fieldSet(&d, "ID_WEB")) CloudLink().AggiornaDoc(d, 0, QString(), false);
  if (FieldText(&d, "EVIDENZIA") == QLatin1String("1")) {
    ++pazHasDocEv;
    QAction* a = Action(cmd::ActionAnLettera);
    a->setProperty("ImageIndex", 62);
    a->setToolTip(QStringLiteral("Ci sono %1 documenti in evidenza").arg(pazHasDocEv));
  }
}

// --- chart background

void TDMClt::RegisterDentalChart(IDentalChart* chart) { FDentalChart = chart; }

void TDMClt::LoadFolderBackground() {
  if (!FDentalChart) return;
  const QString own = FieldText(IBCart, "IMMAGINE_SFONDO");
  if (!own.isEmpty()) FDentalChart->LoadPicture(own);
}

void TDMClt::ScegliSfondo(const QString& name, int modulo) {
  const bool folderOpen = IBCart->active() && !IBCart->isEmpty();
  const int folderModule = folderOpen ? FieldInt(IBCart, "MODULO") : 0;
  // 1. orthodontic and general-medicine folders have no background
  if (folderOpen && (folderModule == 2 || folderModule == 4)) {
    cursfondo.clear();
    IBLocalSfondi1->close();
    return;
  }
  if (!IBDatabaseConfig->connected()) return;
  if (!IBModuliDef->active()) IBModuliDef->open();
  QString wanted = name.trimmed();
  if (wanted.isEmpty()) {
    // 2.
    if (IBAn->state() == ds::State::Insert || IBCart->state() == ds::State::Insert) return;
    QString moduleDefault;
    if (folderOpen) {
      ds::Field* born = IBAn->active() ? IBAn->findField(QStringLiteral("DATA_DI_NASCITA")) : nullptr;
      const bool birthKnown = born && !born->isNull() && born->asDate().isValid();
      const char* column = folders::DefaultBackgroundColumn(folderModule, FieldText(IBAn, "SESSO"),
                                                            birthKnown ? ageInYears(born->asDate()) : 0, birthKnown);
      IBModuliDef->locate(QStringLiteral("MODULO"), folderModule);
      moduleDefault = FieldText(IBModuliDef, column);
      wanted = FieldText(IBCart, "GRAFICO");
      if (wanted.isEmpty()) {
        if (moduleDefault == defSfondo) {
          LoadFolderBackground();
          if (IBLocalSfondi1->active()) return;
        } else {
          defSfondo = moduleDefault;
        }
        wanted = moduleDefault;
      }
    } else {
      int m = modulo;
      if (m == 0)
        if (IMainFrame* frame = MainFrame(); frame && !frame->DocumentWindows().isEmpty()) {
          m = 1;
          for (QMdiSubWindow* w : frame->DocumentWindows())
            if (const int tag = DocumentWindowTag(w); tag == 1 || tag == 7) m = tag;
        }
      IBModuliDef->locate(QStringLiteral("MODULO"), m);
      wanted = moduleDefault = FieldText(IBModuliDef, "GRAFICO");
    }
    // 3. a picture that is not there: the module's default
    db::Query q(IBDatabaseConfig, IBTransactionConfig);
    IBTransactionConfig->startIfNeeded();
    q.setSQL(QStringLiteral("select count(*) from SFONDI where NOME = :NOME"));
    q.bind(QStringLiteral("NOME"), wanted);
    if (q.scalar().toInt() == 0) {
      wanted = moduleDefault;
      defSfondo = wanted;
    }
  }
  // 4.
  if (!IBLocalSfondi1->active()) {
    defSfondo = wanted;
    IBLocalSfondi1->setParam(QStringLiteral("nome"), wanted);
    IBLocalSfondi1->open();
    if (FDentalChart) FDentalChart->ActiveChangedSfondi();
  } else if (wanted.compare(cursfondo, Qt::CaseInsensitive) != 0 &&
             wanted.compare(FieldText(IBLocalSfondi1, "NOME"), Qt::CaseInsensitive) != 0) {
    cursfondo = defSfondo = wanted;
    IBLocalSfondi1->close();
    IBLocalSfondi1->setParam(QStringLiteral("nome"), wanted);
    IBLocalSfondi1->open();
    if (FDentalChart) FDentalChart->ActiveChangedSfondi();
  }
  // 5.
  if (fieldSet(IBCart, "IMMAGINE_SFONDO"))
    LoadFolderBackground();
  else if (FDentalChart)
    FDentalChart->ResetPictureContainer();
}

// --- folder commands

void TDMClt::ActionModCartelleExecute() {
  if (!Action(cmd::ActionModCartelle)->isEnabled() && !IBCart->active()) return;
  if (!IBCart->active() || IBCart->isEmpty()) return;
  if (!DMDialogs().Cartelle) {
    DialogMissing("TCartelleDlg");
    return;
  }
  const QString grafico = FieldText(IBCart, "GRAFICO");
  IsOperating = true;
  std::exception_ptr failure;
  try {
    IBCart->edit();
    if (DMDialogs().Cartelle(*IBCart, FolderTypes(*IBDatabaseConfig, *IBTransactionConfig))) ApplyReadOnlyState();
  } catch (...) {
    failure = std::current_exception();
  }
  if (IBCart->isEditing()) IBCart->cancel();
  IsOperating = false;
  QCoreApplication::processEvents();
  if (!failure && FDentalChart && FieldText(IBCart, "GRAFICO") != grafico) {
    IBClin->close();
    IBSClin->close();
    ScegliSfondo();
    IBClin->open();
    IBSClin->open();
  }
  ControllaModulo();
  if (failure) std::rethrow_exception(failure);
}

void TDMClt::ActionNewCartellaExecute() {
  if (CurId() <= 0 || !IBCart->active()) return;
  if (!DMDialogs().Cartelle) {
    DialogMissing("TCartelleDlg");
    return;
  }
  // 1.
  const bool wasReadOnly = ReadOnly();
  SetReadOnly(false);
  const ds::Bookmark mark = IBCart->bookmark();
  const QVariant mancanti = IBCart->isEmpty() ? QVariant() : IBCart->fieldByName(QStringLiteral("MANCANTI")).value();
  // 2.
  IsOperating = true;
  IBCartNote->close();
  IBCartNoteCont->close();
  CloseFolderDetails();
  // 3, 4.
  bool stored = false;
  std::exception_ptr failure;
  if (FDentalChart) FDentalChart->BeginUpdate();
  try {
    IBCart->append();
    setField(*IBCart, "MANCANTI", mancanti);
    stored = DMDialogs().Cartelle(*IBCart, FolderTypes(*IBDatabaseConfig, *IBTransactionConfig));
  } catch (...) {
    failure = std::current_exception();
  }
  if (IBCart->isEditing()) IBCart->cancel();  // a dialog that did not store leaves no row
  try {
    IBCartNote->open();
    IBCartNoteCont->open();
    // 5.
    if (stored) {
      if (FieldText(IBCart, "DISATTIVA") == QLatin1String("0") && FieldText(IBAn, "INCURA") != QLatin1String("0")) {
        IBAn->edit();
        IBAn->fieldByName(QStringLiteral("INCURA")).setAsString(QStringLiteral("0"));
        IBAn->post();
      }
      ApplyReadOnlyState();
    } else {
      if (IBCart->bookmarkValid(mark)) IBCart->gotoBookmark(mark);
      SetReadOnly(wasReadOnly);
    }
    // 6.
    IsOperating = false;
    OpenFolderDetails();
    if (!stored) ReloadPaziente();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  IsOperating = false;
  // 7, 8.
  if (FDentalChart) FDentalChart->EndUpdate();
  try {
    ScegliSfondo();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Sfondo della cartella non scelto: %1").arg(QString::fromUtf8(e.what())));
  }
  QCoreApplication::processEvents();
  ControllaModulo();
  ps.Clear();
  if (failure) std::rethrow_exception(failure);
}

void TDMClt::ActionDelCartellaExecute() {
  if (CurId() <= 0 || !IBCart->active() || IBCart->isEmpty()) return;
  const QDate opened = IBCart->fieldByName(QStringLiteral("DATA_APERTURA")).asDate();
  if (!ui::confirm(LoadLocalizedString(45005).arg(FieldText(IBCart, "TIPO"), opened.toString(QStringLiteral("dd/MM/yyyy"))),
                   ui::Button::No))
    return;
  std::exception_ptr failure;
  IsOperating = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    IBCart->remove();
  } catch (const ds::Abort&) {
  } catch (...) {
    failure = std::current_exception();
  }
  IsOperating = false;
  try {
    if (FDentalChart) ScegliSfondo();
  } catch (...) {
  }
  QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
  ControllaModulo();
  UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}

// --- the price list in use

void TDMClt::SetPrezzario(const QString& name) {
  // 1.
  if (name.isEmpty()) {
    IBDSCodici->close();
    return;
  }
  // 2.
  if (name != FPrezzario) {
    FPrezzario = name.trimmed();
    if (FPrezzario.isEmpty()) FPrezzario = FieldText(MemDBCod, "NOME");
    if (FPrezzario.isEmpty()) return;
    if (!IBIMP_CLIN->active()) IBIMP_CLIN->open();
    if (FPrezzario.startsWith(QLatin1Char('*')) && FieldText(IBIMP_CLIN, "USE_GDB_COD_EXTERNAL") != QLatin1String("1")) {
      if (MemDBCod->active()) MemDBCod->first();
      FPrezzario = FieldText(MemDBCod, "NOME");
    }
    const bool external = FPrezzario.startsWith(QLatin1Char('*'));
    db::Database* target = external ? IBDatabaseExtCod : IBDatabaseConfig;
    if (IBDSCodici->database() != target) {
      IBDSCodici->close();
      IBDSCodici->setDatabase(target);
      IBDSCodici->setTransaction(nullptr);
    }
    IBDSCodici->close();
    const QString table = folders::PriceListTable(external ? FPrezzario.mid(1) : FPrezzario);
    // A name that is no table name never reaches a statement.
    IBDSCodici->setSelectSQL(table.isEmpty() ? QString()
                                             : QStringLiteral("Select * from %1 order by Terapia,Progressivo,Id_cod").arg(table));
  }
  // 3.
  if (IBDSCodici->active()) return;
  try {
    if (IBDSCodici->selectSQL().isEmpty()) throw ds::Error(QStringLiteral("nome di listino non valido"));
    if (!IBDSCodici->database()->connected()) IBDSCodici->database()->open();
    IBDSCodici->open();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Listino %1 non aperto: %2").arg(FPrezzario, QString::fromUtf8(e.what())));
    ui::showMessage(LoadLocalizedString(45074).arg(FPrezzario));
  }
}

// --- chart display switches

void TDMClt::ActionClinVisTerExecute() {
  if (!FDentalChart) return;
  FDentalChart->SetEnabledImg(!FDentalChart->EnabledImg());
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kClinicaKey), true)) r.WriteBool(QStringLiteral("Prest"), FDentalChart->EnabledImg());
  for (ds::SqlDataSet* d : {IBClin, IBSClin})
    if (d->active()) {
      d->close();
      d->open();
    }
  UpdateChartCommands();
}

void TDMClt::ActionClinVisImgExecute() {
  if (!FDentalChart) return;
  FDentalChart->SetEnabledDib(!FDentalChart->EnabledDib());
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kClinicaKey), true)) r.WriteBool(QStringLiteral("Img"), FDentalChart->EnabledDib());
  UpdateChartCommands();
}

void TDMClt::ActionClinVisPannRegExecute() {
  QWidget* chart = FindDocumentWindow("TMainClinica");
  if (!chart) return;
  // The chart window keeps its panel of miscellaneous records in a dynamic property.
  const bool shown = !chart->property("PannRegVisible").toBool();
  chart->setProperty("PannRegVisible", shown);
  Action(cmd::ActionClinImpPannReg)->setVisible(shown);
}

// --- update handlers of the chart commands

namespace {

bool rowHas(ds::DataSet* d, const char* column, const QString& value) { return FieldText(d, column) == value; }

}  // namespace

void TDMClt::ActionInCorsoTerUpdate() {
  const bool editable = CurId() > 0 && !ReadOnly();
  Action(cmd::ActionInCorsoTer)->setEnabled(editable && rowHas(IBClin, "FATTO", QStringLiteral("0")));
}

void TDMClt::ActionModTerapieUpdate() {
  static const char* const names[] = {
      "ActionDelTer",       "ActionModTerapie",       "ActionEscludi",      "ActionFattoTer",      "ActionClinCancParz",
      "ActionClinSostPrest", "ActionPrezziAzzera",    "ActionAgPrest",      "ActionClinPrezzo",    "ActionTerNonAccettata",
      "ActionClinPrezzoConv", "ActionClinAnalisiPrev", "ActionTerEscNonAccet", "ActionTerEscNonVisibile",
      "ActionStornoOp",     "ActionModTerEstet",      "ActionTerDel"};
  const bool editable = CurId() > 0 && !ReadOnly();
  const bool row = editable && IBClin->active() && !IBClin->isEmpty() && FieldInt(IBClin, "AUTOID") != 0;
  const int front = DocumentWindowTag(ActiveDocumentWindow());
  const int host = DocumentWindowTag(FindDocumentWindow("TtestMdiFrm"));
  auto has = [this](TOpState s) { return FRecOp.State.contains(s); };
  const int selected = SelectedClinRows(cxDBTreeListClin);
  for (const char* n : names) {
    const QString name = QString::fromLatin1(n);
    QAction* a = Action(name);
    // 1, 6.
    if (front == 4 && (name == QLatin1String("ActionClinSostPrest") || name == QLatin1String("ActionPrezziAzzera")))
      a->setVisible(false);
    if (name == QLatin1String("ActionClinSostPrest") && host > 0) a->setVisible(host != 4 && host != 7);
    // 2.
    bool on = row;
    if (on) {
      const bool price = name == QLatin1String("ActionClinPrezzo") || name == QLatin1String("ActionPrezziAzzera") ||
                         name == QLatin1String("ActionClinSostPrest") || name == QLatin1String("ActionClinAnalisiPrev") ||
                         name == QLatin1String("ActionClinPrezzoConv");
      // 3 - 5.
      if (price && OPAv() && (has(TOpState::noPrev) || has(TOpState::noTerPrez))) on = false;
      if (name == QLatin1String("ActionPrezziAzzera") && OPAv() && has(TOpState::noCanc)) on = false;
      if (selected > 1 && (name == QLatin1String("ActionModTerapie") || name == QLatin1String("ActionClinPrezzo") ||
                           name == QLatin1String("ActionClinPrezzoConv") || name == QLatin1String("ActionClinAnalisiPrev")))
        on = false;
    }
    a->setEnabled(on);
  }
}

void TDMClt::ActionNewTerUpdate() {
  const bool editable = CurId() > 0 && !ReadOnly();
  const int host = DocumentWindowTag(FindDocumentWindow("TtestMdiFrm"));
  for (const char* n : {"ActionNewTer", "ActionClinInsertData", "ActionZoneMancanti", "ActionSelGraf", "ActionClinLineaDiario",
                        "ActionInsDataOp", "ActionNewTerEstet", "ActionTerRinumera", "ActionTerNew"})
    Action(QString::fromLatin1(n))->setEnabled(editable);
  if (host > 0)
    for (const char* n : {"ActionZoneMancanti", "ActionClinInsertData", "ActionClinLineaDiario", "ActionInsDataOp", "ActionSelGraf"})
      Action(QString::fromLatin1(n))->setVisible(host != 4 && host != 7);
}

void TDMClt::ActionAddAllegatoUpdate() {
  const bool editable = CurId() > 0 && !ReadOnly();
  const bool on = SelectedClinRows(cxDBTreeListClin) <= 1 && editable && IBClin->active() && !IBClin->isEmpty() &&
                  FieldInt(IBClin, "AUTOID") != 0 && FieldInt(IBClin, "PROGRESSIVO") == 0;
  for (const char* n : {"ActionAddAllegato", "ActionElencoAllegati"}) Action(QString::fromLatin1(n))->setEnabled(on);
}

void TDMClt::ActionClinVisTerUpdate() {
  if (!FDentalChart) return;
  QAction* a = Action(cmd::ActionClinVisTer);
  a->setEnabled(CurId() > 0 && !ReadOnly());
  a->setChecked(FDentalChart->EnabledImg());
}

void TDMClt::ActionClinVisImgUpdate() {
  if (!FDentalChart || !FindDocumentWindow("TMainClinica")) return;
  QAction* a = Action(cmd::ActionClinVisImg);
  a->setEnabled(CurId() > 0 && !ReadOnly());
  a->setChecked(FDentalChart->EnabledDib());
}

void TDMClt::UpdateChartCommands() {
  ActionInCorsoTerUpdate();
  ActionModTerapieUpdate();
  ActionNewTerUpdate();
  ActionAddAllegatoUpdate();
  ActionClinVisTerUpdate();
  ActionClinVisImgUpdate();
}
