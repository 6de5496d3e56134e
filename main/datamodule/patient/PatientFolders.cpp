// The folder rows of the loaded patient and the folder commands: the handlers of
// IBCart and of its notes (a new folder's defaults, the number taken meanwhile, the
// fiscal records that keep a folder, the last folder replaced, the details opened on
// scroll, the calculated balance) and new, change and delete of a folder. They work
// on the data module's datasets; TDMClt forwards the old names here.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QScopeGuard>
#include <map>

#include "CloudLink.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "PatientSession.h"
#include "PatientTransfer.h"
#include "PrezziStruct.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"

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

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

bool fieldSet(const ds::DataSet* d, const char* column) { return !FieldText(d, column).isEmpty(); }

void commitRetaining(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

}  // namespace

void TPatientSession::WireFolders() {
  TDMClt& dm = Facade();
  for (const char* f : {"DescrD_Prev", "TIPOSALDODESCR"}) dm.IBCart->addCalcField(QString::fromLatin1(f), ds::FieldType::String, 60);
  dm.IBCart->addCalcField(QStringLiteral("IsWidget"), ds::FieldType::Boolean);
  for (const char* f : {"SALDOTOT", "SALDOPARZIALE_DEP"}) dm.IBCart->addCalcField(QString::fromLatin1(f), ds::FieldType::Currency);
  dm.IBCart->onCalcFields = [this](ds::DataSet& d) { IBCartCalcFields(d); };
  dm.IBCart->onNewRecord = [this](ds::DataSet& d) { IBCartNewRecord(d); };
  dm.IBCart->beforePost = [this](ds::DataSet& d) { IBCartBeforePost(d); };
  dm.IBCart->afterPost = [this](ds::DataSet& d) { IBCartAfterPost(d); };
  dm.IBCart->beforeDelete = [this](ds::DataSet& d) { IBCartBeforeDelete(d); };
  dm.IBCart->afterDelete = [this](ds::DataSet& d) { IBCartAfterDelete(d); };
  dm.IBCart->beforeScroll = [this](ds::DataSet& d) { IBCartBeforeScroll(d); };
  dm.IBCart->afterScroll = [this](ds::DataSet& d) { IBCartAfterScroll(d); };
  dm.IBCart->afterOpen = [this](ds::DataSet& d) { IBCartAfterOpen(d); };
  dm.IBCart->beforeClose = [this](ds::DataSet& d) { IBCartBeforeClose(d); };

  // The notes of the folder: only their own columns are ever written back.
  const std::pair<ds::SqlDataSet*, const char*> notes[] = {{dm.IBCartNote, "NOTE_CLINICHE, NOTE_PREV"},
                                                          {dm.IBCartNoteCont, "NOTE_CONTABILI"}};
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
    d->setMasterSource(dm.IBCart);
    d->beforeClose = [this](ds::DataSet& x) { IBCartNoteBeforeClose(x); };
  }
  for (ds::SqlDataSet* d : {dm.IBDoc, dm.IBImmagini, dm.IBImmaginiDet, dm.IBCartNote, dm.IBCartNoteCont, dm.IBDocAudio})
    d->afterPost = [this](ds::DataSet& x) { IBCartNoteAfterPost(x); };
  dm.IBImmaginiDet->afterDelete = [this](ds::DataSet& x) { IBCartNoteAfterPost(x); };
}

void TPatientSession::IBCartNewRecord(ds::DataSet& d) {
  TDMClt& dm = Facade();
  // 1. the number comes from the patient's data file
  db::Database* database = dm.IBCart->database();
  db::Transaction* tr = dm.IBCart->transaction();
  const int code = dm.IBAn->active() && !dm.IBAn->isEmpty() ? FieldInt(dm.IBAn, "CODICE_CLIENTE") : CurId();
  if (!database->connected()) database->open();
  tr->startIfNeeded();
  {
    db::Query q(database, tr);
    q.setSQL(QStringLiteral("select CART_NO from NEW_PROGR_CART(:CUST_NO)"));
    q.bind(QStringLiteral("CUST_NO"), code);
    SetColumn(d, "CODICE_CLIENTE", code);
    SetColumn(d, "NUMERO_CARTELLA", q.scalar().toInt());
  }
  // 2.
  SetColumn(d, "DATA_APERTURA", QDate::currentDate());
  const QString stato = FieldText(dm.IBIMP_CLIN, "STATO_CARTELLA");
  SetColumn(d, "DISATTIVA", stato.isEmpty() || stato == QLatin1String("0") ? QStringLiteral("0") : stato);
  SetColumn(d, "CLIN_SCAD", QStringLiteral("0"));
  SetColumn(d, "MODULO", 0);
  for (const char* c : {"SALDOPARZIALE", "PREVENTIVO", "PREVTOTSCONT", "PREVCONV", "SCONTOIMPORTO", "CUREFATTE", "ACCONTI",
                        "IMP_ESCLUSE", "IMP_NONACCETTATE"})
    SetColumn(d, c, QVariant::fromValue(Currency()));
  SetColumn(d, "SCONTO", 0);
  const QString sconto = FieldText(dm.IBIMP_CLIN, "MOD_SCONTO");
  SetColumn(d, "MOD_SCONTO", sconto.isEmpty() ? QStringLiteral("0") : sconto);
  SetColumn(d, "VIEW_ORDER", 0);
  // 3.
  if (dm.IsContabForn) return;
  SetColumn(d, "INTESTAZIONE", FieldText(dm.IBImpCont, "INTESTAZIONE"));
  // 4, 5.
  SetColumn(d, "DOTTORE",
           dm.OPAv() && FieldInt(dm.IBIMP_CLIN, "OP_NEWCAR") == 1 ? dm.FRecOp.Sigla : FieldText(dm.IBAn, "DOTTORE"));
  SetColumn(d, "CONVENZIONATO", FieldText(dm.IBAn, "CONVENZIONATO"));
  // 6. the module
  int modulo = 1;
  QWidget* host = FindDocumentWindow("TtestMdiFrm");
  if (dm.medicinagenerale) {
    modulo = 4;
  } else if (!MainFrame()) {
    modulo = qApp->property("Tag").toInt();
  } else if (host) {
    modulo = DocumentWindowTag(host);
    if (dm.OPAv() && FieldText(dm.IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1") &&
        !dm.FRecOp.State.contains(TOpState::admin) && !dm.FRecOp.repdef.isEmpty()) {
      if (!dm.IBReparti->active()) dm.IBReparti->open();
      if (dm.IBReparti->locate(QStringLiteral("ID_REPARTO"), dm.FRecOp.repdef)) {
        modulo = FieldInt(dm.IBReparti, "MODULO");
        SetColumn(d, "ID_REPARTO", dm.FRecOp.repdef);
        SetColumn(d, "TIPO", FieldText(dm.IBReparti, "TIPO_CARTELLA"));
      }
    }
  }
  SetColumn(d, "MODULO", modulo);
  // 7. the module's default background
  if (dm.IBDatabaseConfig->connected()) {
    if (!dm.IBModuliDef->active()) dm.IBModuliDef->open();
    if (FieldInt(dm.IBModuliDef, "MODULO") != modulo && dm.IBModuliDef->locate(QStringLiteral("MODULO"), modulo))
      dm.defSfondo = FieldText(dm.IBModuliDef, "GRAFICO");
  }
  // 8.
  if (fieldSet(dm.IBAn, "GRAFICO")) SetColumn(d, "GRAFICO", FieldText(dm.IBAn, "GRAFICO"));
  if (fieldSet(dm.IBAn, "PREZZIARIO")) SetColumn(d, "PREZZIARIO", FieldText(dm.IBAn, "PREZZIARIO"));
  if (modulo == 2) SetColumn(d, "CLIN_SCAD", QStringLiteral("1"));
  if (FieldText(&d, "DOTTORE").isEmpty()) SetColumn(d, "DOTTORE", FieldText(dm.IBIMP_CLIN, "OP_PRINC"));
  // 9. the folder type of the module
  if (dm.IBDatabaseConfig->connected()) {
    dm.IBTIPI_CART->close();
    dm.IBTIPI_CART->setParam(QStringLiteral("modulo"), modulo);
    dm.IBTIPI_CART->open();
    if (!dm.IBTIPI_CART->isEmpty()) {
      if (FieldText(&d, "TIPO").isEmpty()) SetColumn(d, "TIPO", FieldText(dm.IBTIPI_CART, "DESCRIZIONE"));
      if (ds::Field* f = dm.IBTIPI_CART->findField(QStringLiteral("COMPENSI_OP")); f && !f->isNull())
        SetColumn(d, "COMPENSI_OP", f->value());
    }
  }
}

void TPatientSession::IBCartBeforePost(ds::DataSet& d) {
  TDMClt& dm = Facade();
  // A number given meanwhile to a folder stored by another workstation: refused
  // before anything is written, so the dialog can be left or tried again.
  if (d.state() == ds::State::Insert) {
    db::Query q(dm.IBCart->database(), dm.IBCart->transaction());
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
    FOperatingBeforeFolderPost = dm.IsOperating;
    dm.IsOperating = true;
  }
}

void TPatientSession::IBCartAfterPost(ds::DataSet& d) {
  TDMClt& dm = Facade();
  commitRetaining(d);
  if (d.tag() < 0) return;
  dm.IsOperating = FOperatingBeforeFolderPost;
  if (dm.IsAreaWeb) {
    // A folder on the cloud is only queued (sent when the user leaves it); a new one
    // goes when every folder is synchronised.
    if (fieldSet(&d, "ID_WEB")) {
      CloudLink().Setisscrivilogcartella(true);
      CloudLink().AggiornaCartella(false, QString(), QString(), true, false);
      CloudLink().Setisscrivilogcartella(false);
    } else if (dm.strSincroWeb.startsWith('1')) {
      CloudLink().AggiornaCartella(false, QString(), FieldText(&d, "TIPO"), false, false);
    }
  }
}

namespace {
// The folder being deleted (code, number), from its before-delete to its after-delete.
std::pair<int, int> g_deletingFolder{0, 0};
}  // namespace

void TPatientSession::IBCartBeforeDelete(ds::DataSet& d) {
  TDMClt& dm = Facade();
  // 1.
  if (dm.OPAv() && dm.FRecOp.State.contains(TOpState::noCanc)) throw ds::Abort();
  // Fiscal records are kept: a folder that has them stays, and says which.
  const QString fiscal = FolderFiscalRecords(FieldInt(&d, "CODICE_CLIENTE"), FieldInt(&d, "NUMERO_CARTELLA"));
  if (!fiscal.isEmpty())
    throw lm::Error(QStringLiteral("La cartella non può essere eliminata: contiene ") + fiscal +
                    QStringLiteral(". I documenti fiscali si conservano."));
  // 2.
  CloseFolderDetails();
  g_deletingFolder = {FieldInt(&d, "CODICE_CLIENTE"), FieldInt(&d, "NUMERO_CARTELLA")};
  try {
    // 3.
    db::Database* database = dm.IBAn->database();
    dm.EliminaImmagini(FieldInt(&d, "CODICE_CLIENTE"), database, database ? database->defaultTransaction() : nullptr,
                    FieldInt(&d, "NUMERO_CARTELLA"), true);
    if (dm.IsAreaWeb) CloudLink().AggiornaCartella(true, QString(), QString(), true, false);
  } catch (const std::exception& e) {
    // 4. the folder stays, shown as it was
    ui::showMessage(ds::errorText(e));
    OpenFolderDetails();
    throw ds::Abort();
  }
}

QString TPatientSession::FolderFiscalRecords(int code, int folder) {
  TDMClt& dm = Facade();
  db::Database* database = dm.IBCart->database();
  db::Transaction* tr = dm.IBCart->transaction();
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

void TPatientSession::IBCartAfterDelete(ds::DataSet& d) {
  TDMClt& dm = Facade();
  // The folder's rows go with it, in its transaction (a failure here leaves them, never more).
  if (g_deletingFolder.first > 0 && dm.IBCart->database())
    transfer::DeleteFolderRows(*dm.IBCart->database(), *dm.IBCart->transaction(), g_deletingFolder.first,
                               g_deletingFolder.second, false);
  g_deletingFolder = {0, 0};
  commitRetaining(d);
  if (!d.isEmpty()) {
    OpenFolderDetails();
    return;
  }
  // A patient always keeps one folder.
  dm.IsOperating = true;
  try {
    dm.SetReadOnly(false);
    d.append();
    SetColumn(d, "TIPO", FieldText(dm.IBTIPI_CART, "DESCRIZIONE"));
    d.post();
  } catch (...) {
    if (d.isEditing()) d.cancel();
    dm.IsOperating = false;
    throw;
  }
  dm.IsOperating = false;
  ReloadPaziente();
}

void TPatientSession::IBCartBeforeScroll(ds::DataSet&) {
  TDMClt& dm = Facade();
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dm.IBCart), static_cast<ds::DataSet*>(dm.IBCartNote),
                         static_cast<ds::DataSet*>(dm.IBCartNoteCont)})
    if (d->state() == ds::State::Edit) d->post();
  if (dm.IsOperating) return;
  CloudLink().SpedisciCartellaLog();
  CloseFolderDetails();
}

void TPatientSession::IBCartAfterScroll(ds::DataSet& d) {
  TDMClt& dm = Facade();
  if (d.tag() == 1000) {
    if (dm.FDentalChart) dm.ScegliSfondo();
    return;
  }
  if (d.controlsDisabled() || dm.IsOperating || d.isEmpty()) return;
  dm.IsOperating = true;
  const auto operating = qScopeGuard([&dm] { dm.IsOperating = false; });
  for (ds::SqlDataSet* n : {dm.IBCartNote, dm.IBCartNoteCont})
    if (!n->active()) n->open();
  if (ControllaModulo()) {
    if (dm.FDentalChart) dm.ScegliSfondo();
    OpenFolderDetails();
    ApplyReadOnlyState();
    dm.CaricaTotaliCartella();
  }
}

void TPatientSession::IBCartAfterOpen(ds::DataSet&) {
  TDMClt& dm = Facade();
  for (ds::SqlDataSet* n : {dm.IBCartNote, dm.IBCartNoteCont}) {
    n->close();
    n->open();
  }
}

void TPatientSession::IBCartBeforeClose(ds::DataSet&) {
  TDMClt& dm = Facade();
  CloudLink().SpedisciCartellaLog();
  dm.IBCartNote->close();
  dm.IBCartNoteCont->close();
}

void TPatientSession::IBCartNoteBeforeClose(ds::DataSet& d) {
  if (d.isEditing()) d.post();
}

void TPatientSession::IBCartCalcFields(ds::DataSet& d) {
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

void TPatientSession::IBCartNoteAfterPost(ds::DataSet& d) {
  TDMClt& dm = Facade();
  if (d.tag() != -100) commitRetaining(d);
  if (&d != dm.IBDoc) return;
  if (dm.IsAreaWeb && fieldSet(&d, "ID_WEB")) CloudLink().AggiornaDoc(d, 0, QString(), false);
  if (FieldText(&d, "EVIDENZIA") == QLatin1String("1")) {
    ++dm.pazHasDocEv;
    QAction* a = dm.Action(cmd::ActionAnLettera);
    a->setProperty("ImageIndex", 62);
    a->setToolTip(QStringLiteral("Ci sono %1 documenti in evidenza").arg(dm.pazHasDocEv));
  }
}

void TPatientSession::ActionModCartelleExecute() {
  TDMClt& dm = Facade();
  if (!dm.Action(cmd::ActionModCartelle)->isEnabled() && !dm.IBCart->active()) return;
  if (!dm.IBCart->active() || dm.IBCart->isEmpty()) return;
  const QString grafico = FieldText(dm.IBCart, "GRAFICO");
  dm.IsOperating = true;
  std::exception_ptr failure;
  try {
    dm.IBCart->edit();
    if (DMDialogs().Cartelle(*dm.IBCart, FolderTypes(*dm.IBDatabaseConfig, *dm.IBTransactionConfig))) ApplyReadOnlyState();
  } catch (...) {
    failure = std::current_exception();
  }
  if (dm.IBCart->isEditing()) dm.IBCart->cancel();
  dm.IsOperating = false;
  QCoreApplication::processEvents();
  if (!failure && dm.FDentalChart && FieldText(dm.IBCart, "GRAFICO") != grafico) {
    dm.IBClin->close();
    dm.IBSClin->close();
    dm.ScegliSfondo();
    dm.IBClin->open();
    dm.IBSClin->open();
  }
  ControllaModulo();
  if (failure) std::rethrow_exception(failure);
}

void TPatientSession::ActionNewCartellaExecute() {
  TDMClt& dm = Facade();
  if (CurId() <= 0 || !dm.IBCart->active()) return;
  // 1.
  const bool wasReadOnly = dm.ReadOnly();
  dm.SetReadOnly(false);
  const ds::Bookmark mark = dm.IBCart->bookmark();
  const QVariant mancanti = dm.IBCart->isEmpty() ? QVariant() : dm.IBCart->fieldByName(QStringLiteral("MANCANTI")).value();
  // 2.
  dm.IsOperating = true;
  dm.IBCartNote->close();
  dm.IBCartNoteCont->close();
  CloseFolderDetails();
  // 3, 4.
  bool stored = false;
  std::exception_ptr failure;
  if (dm.FDentalChart) dm.FDentalChart->BeginUpdate();
  try {
    dm.IBCart->append();
    SetColumn(*dm.IBCart, "MANCANTI", mancanti);
    stored = DMDialogs().Cartelle(*dm.IBCart, FolderTypes(*dm.IBDatabaseConfig, *dm.IBTransactionConfig));
  } catch (...) {
    failure = std::current_exception();
  }
  if (dm.IBCart->isEditing()) dm.IBCart->cancel();  // a dialog that did not store leaves no row
  try {
    dm.IBCartNote->open();
    dm.IBCartNoteCont->open();
    // 5.
    if (stored) {
      if (FieldText(dm.IBCart, "DISATTIVA") == QLatin1String("0") && FieldText(dm.IBAn, "INCURA") != QLatin1String("0")) {
        dm.IBAn->edit();
        dm.IBAn->fieldByName(QStringLiteral("INCURA")).setAsString(QStringLiteral("0"));
        dm.IBAn->post();
      }
      ApplyReadOnlyState();
    } else {
      if (dm.IBCart->bookmarkValid(mark)) dm.IBCart->gotoBookmark(mark);
      dm.SetReadOnly(wasReadOnly);
    }
    // 6.
    dm.IsOperating = false;
    OpenFolderDetails();
    if (!stored) ReloadPaziente();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  dm.IsOperating = false;
  // 7, 8.
  if (dm.FDentalChart) dm.FDentalChart->EndUpdate();
  try {
    dm.ScegliSfondo();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Sfondo della cartella non scelto: %1").arg(QString::fromUtf8(e.what())));
  }
  QCoreApplication::processEvents();
  ControllaModulo();
  dm.ps.Clear();
  if (failure) std::rethrow_exception(failure);
}

void TPatientSession::ActionDelCartellaExecute() {
  TDMClt& dm = Facade();
  if (CurId() <= 0 || !dm.IBCart->active() || dm.IBCart->isEmpty()) return;
  const QDate opened = dm.IBCart->fieldByName(QStringLiteral("DATA_APERTURA")).asDate();
  if (!ui::confirm(LoadLocalizedString(45005).arg(FieldText(dm.IBCart, "TIPO"), opened.toString(QStringLiteral("dd/MM/yyyy"))),
                   ui::Button::No))
    return;
  std::exception_ptr failure;
  dm.IsOperating = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    dm.IBCart->remove();
  } catch (const ds::Abort&) {
  } catch (...) {
    failure = std::current_exception();
  }
  dm.IsOperating = false;
  try {
    if (dm.FDentalChart) dm.ScegliSfondo();
  } catch (...) {
  }
  QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
  ControllaModulo();
  dm.UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}
