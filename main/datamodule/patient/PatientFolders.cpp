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
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "PatientContext.h"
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
  // Without the configuration database the list is just empty; the folder dialog is still opened
  // with it.
  if (!config.connected()) return types;
  // A failure while reading is swallowed, and the types collected up to that point are returned.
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

// Does nothing for a dataset that is not a SqlDataSet or has no transaction in progress. The
// retaining commit stores the work and keeps the transaction context, so the open datasets can go
// on reading.
void commitRetaining(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

}  // namespace

// Adds the calculated fields that IBCartCalcFields fills and connects the handlers below. The
// lambdas capture this session, so it must live as long as the datasets can fire them.
void TPatientSession::WireFolders() {
  TPatientContext& ctx = Context();
  for (const char* f : {"DescrD_Prev", "TIPOSALDODESCR"}) ctx.IBCart().addCalcField(QString::fromLatin1(f), ds::FieldType::String, 60);
  ctx.IBCart().addCalcField(QStringLiteral("IsWidget"), ds::FieldType::Boolean);
  for (const char* f : {"SALDOTOT", "SALDOPARZIALE_DEP"}) ctx.IBCart().addCalcField(QString::fromLatin1(f), ds::FieldType::Currency);
  ctx.IBCart().onCalcFields = [this](ds::DataSet& d) { IBCartCalcFields(d); };
  ctx.IBCart().onNewRecord = [this](ds::DataSet& d) { IBCartNewRecord(d); };
  ctx.IBCart().beforePost = [this](ds::DataSet& d) { IBCartBeforePost(d); };
  ctx.IBCart().afterPost = [this](ds::DataSet& d) { IBCartAfterPost(d); };
  ctx.IBCart().beforeDelete = [this](ds::DataSet& d) { IBCartBeforeDelete(d); };
  ctx.IBCart().afterDelete = [this](ds::DataSet& d) { IBCartAfterDelete(d); };
  ctx.IBCart().beforeScroll = [this](ds::DataSet& d) { IBCartBeforeScroll(d); };
  ctx.IBCart().afterScroll = [this](ds::DataSet& d) { IBCartAfterScroll(d); };
  ctx.IBCart().afterOpen = [this](ds::DataSet& d) { IBCartAfterOpen(d); };
  ctx.IBCart().beforeClose = [this](ds::DataSet& d) { IBCartBeforeClose(d); };

  // The notes of the folder: only their own columns are ever written back.
  const std::pair<ds::SqlDataSet*, const char*> notes[] = {{&ctx.IBCartNote(), "NOTE_CLINICHE, NOTE_PREV"},
                                                          {&ctx.IBCartNoteCont(), "NOTE_CONTABILI"}};
  // Both statements are built from the one column list. "NOTE_CLINICHE, NOTE_PREV" becomes
  // "NOTE_CLINICHE = :NOTE_CLINICHE, NOTE_PREV = :NOTE_PREV" in the update. The split needs the
  // comma and the blank exactly as written in the table above.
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
    // The commit is left to IBCartNoteAfterPost, which can skip it for a dataset with tag -100.
    d->setCommitOnPost(false);
    // The two parameters of the select carry the names of the folder's key columns, so the notes
    // follow the folder row.
    d->setMasterSource(&ctx.IBCart());
    d->beforeClose = [this](ds::DataSet& x) { IBCartNoteBeforeClose(x); };
  }
  // One handler serves all six datasets: it commits, then goes on only for IBDoc.
  for (ds::SqlDataSet* d : {&ctx.IBDoc(), &ctx.IBImmagini(), &ctx.IBImmaginiDet(), &ctx.IBCartNote(), &ctx.IBCartNoteCont(), &ctx.IBDocAudio()})
    d->afterPost = [this](ds::DataSet& x) { IBCartNoteAfterPost(x); };
  // A deleted image detail needs the same commit as a posted one, and the handler ends right after
  // it for this dataset.
  ctx.IBImmaginiDet().afterDelete = [this](ds::DataSet& x) { IBCartNoteAfterPost(x); };
}

// Fills the new row in steps whose order matters, because later ones overwrite earlier defaults:
// MODULO starts at 0 and gets its real value in step 6, CLIN_SCAD starts at "0" and becomes "1"
// for module 2. When IsContabForn is true the method ends after step 2, so such a row keeps module
// 0 and gets no doctor, background or type here.
void TPatientSession::IBCartNewRecord(ds::DataSet& d) {
  TPatientContext& ctx = Context();
  // 1. the number comes from the patient's data file
  db::Database* database = ctx.IBCart().database();
  db::Transaction* tr = ctx.IBCart().transaction();
  // The loaded patient row is preferred; CurId serves when that dataset is closed or empty.
  const int code = ctx.IBAn().active() && !ctx.IBAn().isEmpty() ? FieldInt(&ctx.IBAn(), "CODICE_CLIENTE") : CurId();
  if (!database->connected()) database->open();
  tr->startIfNeeded();
  {
    db::Query q(database, tr);
    // The number is only proposed here. Another workstation can store the same one while the
    // dialog is open, which is why IBCartBeforePost checks it again.
    q.setSQL(QStringLiteral("select CART_NO from NEW_PROGR_CART(:CUST_NO)"));
    q.bind(QStringLiteral("CUST_NO"), code);
    SetColumn(d, "CODICE_CLIENTE", code);
    SetColumn(d, "NUMERO_CARTELLA", q.scalar().toInt());
  }
  // 2.
  SetColumn(d, "DATA_APERTURA", QDate::currentDate());
  const QString stato = FieldText(&ctx.IBIMP_CLIN(), "STATO_CARTELLA");
  // An empty setting and "0" both give "0"; another value is taken over as it stands.
  SetColumn(d, "DISATTIVA", stato.isEmpty() || stato == QLatin1String("0") ? QStringLiteral("0") : stato);
  SetColumn(d, "CLIN_SCAD", QStringLiteral("0"));
  SetColumn(d, "MODULO", 0);
  // Amounts start at a zero Currency rather than null.
  for (const char* c : {"SALDOPARZIALE", "PREVENTIVO", "PREVTOTSCONT", "PREVCONV", "SCONTOIMPORTO", "CUREFATTE", "ACCONTI",
                        "IMP_ESCLUSE", "IMP_NONACCETTATE"})
    SetColumn(d, c, QVariant::fromValue(Currency()));
  SetColumn(d, "SCONTO", 0);
  const QString sconto = FieldText(&ctx.IBIMP_CLIN(), "MOD_SCONTO");
  SetColumn(d, "MOD_SCONTO", sconto.isEmpty() ? QStringLiteral("0") : sconto);
  SetColumn(d, "VIEW_ORDER", 0);
  // 3.
  if (ctx.IsContabForn()) return;
  SetColumn(d, "INTESTAZIONE", FieldText(&ctx.IBImpCont(), "INTESTAZIONE"));
  // 4, 5.
  SetColumn(d, "DOTTORE",
           ctx.OPAv() && FieldInt(&ctx.IBIMP_CLIN(), "OP_NEWCAR") == 1 ? ctx.RecOpState().Sigla : FieldText(&ctx.IBAn(), "DOTTORE"));
  SetColumn(d, "CONVENZIONATO", FieldText(&ctx.IBAn(), "CONVENZIONATO"));
  // 6. the module
  int modulo = 1;
  QWidget* host = DocumentWindowOf(TDocumentWindowKind::ChartHost);
  // The first matching source wins: general medicine gives 4, a program without main window uses
  // the application's "Tag" property (0 when it is not set), otherwise the chart host's tag is
  // used.
  if (ctx.medicinagenerale()) {
    modulo = 4;
  } else if (!MainFrame()) {
    modulo = qApp->property("Tag").toInt();
  } else if (host) {
    modulo = DocumentWindowTag(host);
    // An operator who is not an administrator and has a default department gets that department's
    // module and folder type instead of the window's. If the department is not found, the module
    // of the window stays.
    if (ctx.OPAv() && FieldText(&ctx.IBIMP_CLIN(), "MOD_REPARTO") == QLatin1String("1") &&
        !ctx.RecOpState().State.contains(TOpState::admin) && !ctx.RecOpState().repdef.isEmpty()) {
      if (!ctx.IBReparti().active()) ctx.IBReparti().open();
      if (ctx.IBReparti().locate(QStringLiteral("ID_REPARTO"), ctx.RecOpState().repdef)) {
        modulo = FieldInt(&ctx.IBReparti(), "MODULO");
        SetColumn(d, "ID_REPARTO", ctx.RecOpState().repdef);
        SetColumn(d, "TIPO", FieldText(&ctx.IBReparti(), "TIPO_CARTELLA"));
      }
    }
  }
  SetColumn(d, "MODULO", modulo);
  // 7. the module's default background
  if (ctx.ConfigDatabase().connected()) {
    if (!ctx.IBModuliDef().active()) ctx.IBModuliDef().open();
    // The background default is replaced only when the dataset had to move to another module and
    // found it; a module without a row leaves the previous value.
    if (FieldInt(&ctx.IBModuliDef(), "MODULO") != modulo && ctx.IBModuliDef().locate(QStringLiteral("MODULO"), modulo))
      ctx.defSfondo() = FieldText(&ctx.IBModuliDef(), "GRAFICO");
  }
  // 8.
  if (fieldSet(&ctx.IBAn(), "GRAFICO")) SetColumn(d, "GRAFICO", FieldText(&ctx.IBAn(), "GRAFICO"));
  if (fieldSet(&ctx.IBAn(), "PREZZIARIO")) SetColumn(d, "PREZZIARIO", FieldText(&ctx.IBAn(), "PREZZIARIO"));
  if (modulo == 2) SetColumn(d, "CLIN_SCAD", QStringLiteral("1"));
  // Last choice for the doctor. Before it come the operator's own Sigla, when OP_NEWCAR is 1 and
  // OPAv is on, or else the patient's DOTTORE.
  if (FieldText(&d, "DOTTORE").isEmpty()) SetColumn(d, "DOTTORE", FieldText(&ctx.IBIMP_CLIN(), "OP_PRINC"));
  // 9. the folder type of the module
  if (ctx.ConfigDatabase().connected()) {
    // Closed and opened again so that the query runs with the module just decided.
    ctx.IBTIPI_CART().close();
    ctx.IBTIPI_CART().setParam(QStringLiteral("modulo"), modulo);
    ctx.IBTIPI_CART().open();
    if (!ctx.IBTIPI_CART().isEmpty()) {
      // A type already taken from the department wins over the module's first type, but
      // COMPENSI_OP is still read from the module's row.
      if (FieldText(&d, "TIPO").isEmpty()) SetColumn(d, "TIPO", FieldText(&ctx.IBTIPI_CART(), "DESCRIZIONE"));
      if (ds::Field* f = ctx.IBTIPI_CART().findField(QStringLiteral("COMPENSI_OP")); f && !f->isNull())
        SetColumn(d, "COMPENSI_OP", f->value());
    }
  }
}

// The duplicate check runs only for inserts: when folder 3 is edited, the count would find folder
// 3 itself and refuse every change.
void TPatientSession::IBCartBeforePost(ds::DataSet& d) {
  TPatientContext& ctx = Context();
  // A number given meanwhile to a folder stored by another workstation: refused
  // before anything is written, so the dialog can be left or tried again.
  if (d.state() == ds::State::Insert) {
    db::Query q(ctx.IBCart().database(), ctx.IBCart().transaction());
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
    // The previous value is kept so that IBCartAfterPost can restore it instead of switching the
    // flag off. If it was already on, as while the folder dialog commands run, it stays on after
    // the post. A negative tag skips both halves.
    FOperatingBeforeFolderPost = ctx.Operating();
    ctx.SetOperating(true);
  }
}

void TPatientSession::IBCartAfterPost(ds::DataSet& d) {
  TPatientContext& ctx = Context();
  // The commit comes first and happens for every tag; a negative tag leaves out only the flag and
  // the cloud.
  commitRetaining(d);
  if (d.tag() < 0) return;
  ctx.SetOperating(FOperatingBeforeFolderPost);
  if (ctx.IsAreaWeb()) {
    // A folder on the cloud is only queued (sent when the user leaves it); a new one
    // goes when every folder is synchronised.
    if (fieldSet(&d, "ID_WEB")) {
      // The flag is on only around this one call, so later updates are not treated as queued ones.
      CloudLink().Setisscrivilogcartella(true);
      CloudLink().AggiornaCartella(false, QString(), QString(), true, false);
      CloudLink().Setisscrivilogcartella(false);
    } else if (ctx.strSincroWeb().startsWith('1')) {
      CloudLink().AggiornaCartella(false, QString(), FieldText(&d, "TIPO"), false, false);
    }
  }
}

namespace {
// The folder being deleted (code, number), from its before-delete to its after-delete.
std::pair<int, int> g_deletingFolder{0, 0};
}  // namespace

// The checks that can refuse the deletion come before anything is changed. A missing right and a
// failed cleanup end in Abort, which ActionDelCartellaExecute treats as a quiet stop; the fiscal
// refusal is an lm::Error and is passed on with its text.
void TPatientSession::IBCartBeforeDelete(ds::DataSet& d) {
  TPatientContext& ctx = Context();
  // 1.
  if (ctx.OPAv() && ctx.RecOpState().State.contains(TOpState::noCanc)) throw ds::Abort();
  // Fiscal records are kept: a folder that has them stays, and says which.
  const QString fiscal = FolderFiscalRecords(FieldInt(&d, "CODICE_CLIENTE"), FieldInt(&d, "NUMERO_CARTELLA"));
  if (!fiscal.isEmpty())
    throw lm::Error(QStringLiteral("La cartella non può essere eliminata: contiene ") + fiscal +
                    QStringLiteral(". I documenti fiscali si conservano."));
  // 2.
  CloseFolderDetails();
  // The key is saved now because in the after-delete the dataset no longer stands on this row.
  g_deletingFolder = {FieldInt(&d, "CODICE_CLIENTE"), FieldInt(&d, "NUMERO_CARTELLA")};
  // An exception from the image or cloud call is shown here and then turned into Abort, so the
  // user sees one message and the row is not deleted.
  try {
    // 3.
    db::Database* database = ctx.IBAn().database();
    ctx.EliminaImmagini(FieldInt(&d, "CODICE_CLIENTE"), database, database ? database->defaultTransaction() : nullptr,
                    FieldInt(&d, "NUMERO_CARTELLA"), true);
    if (ctx.IsAreaWeb()) CloudLink().AggiornaCartella(true, QString(), QString(), true, false);
  } catch (const std::exception& e) {
    // 4. the folder stays, shown as it was
    ui::showMessage(ds::errorText(e));
    OpenFolderDetails();
    throw ds::Abort();
  }
}

// Returns a readable list of the records that forbid the deletion, or an empty string when nothing
// does. One row of type 0 and two of type 1 numbered 12 and 15 give "1 pagamento, 2 fatture (n.
// 12, 15)". A closed database also gives an empty string.
QString TPatientSession::FolderFiscalRecords(int code, int folder) {
  TPatientContext& ctx = Context();
  db::Database* database = ctx.IBCart().database();
  db::Transaction* tr = ctx.IBCart().transaction();
  if (!database || !database->connected()) return QString();
  tr->startIfNeeded();
  // Everything of the folder's money but its due dates (a plan, deleted with it).
  db::Query q(database, tr);
  // "is distinct from" keeps rows whose TIPO is null; with "<> 2" they would drop out and no
  // longer hold the folder back.
  q.setSQL(QStringLiteral("select TIPO, NUMERO from CONTAB where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N "
                          "and TIPO is distinct from 2 order by TIPO, DATA, AUTOID"));
  q.bind(QStringLiteral("C"), code);
  q.bind(QStringLiteral("N"), folder);
  q.execute();
  struct Kind {
    QStringList numbers;
    int count = 0;
  };
  // The map is ordered by type, so the parts of the text come out in ascending type.
  std::map<int, Kind> kinds;
  while (q.next()) {
    // A null type is grouped under -1, comes first and gets the generic wording of the default
    // case.
    const int tipo = q.value(0).isNull() ? -1 : q.value(0).asInteger();
    Kind& k = kinds[tipo];
    ++k.count;
    // A row without a number is still counted, so the count can be higher than the amount of
    // numbers listed.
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

// Completes the deletion begun in IBCartBeforeDelete. The dependent rows are removed before the
// commit, so the folder and its rows are stored together; an exception there leaves before the
// commit is reached.
void TPatientSession::IBCartAfterDelete(ds::DataSet& d) {
  TPatientContext& ctx = Context();
  // The folder's rows go with it, in its transaction (a failure here leaves them, never more).
  if (g_deletingFolder.first > 0 && ctx.IBCart().database())
    transfer::DeleteFolderRows(*ctx.IBCart().database(), *ctx.IBCart().transaction(), g_deletingFolder.first,
                               g_deletingFolder.second, false);
  // Cleared so that the saved key cannot serve for a second deletion.
  g_deletingFolder = {0, 0};
  commitRetaining(d);
  // With another folder left, its details are opened here, because the scroll handlers do nothing
  // while the delete command keeps Operating on.
  if (!d.isEmpty()) {
    OpenFolderDetails();
    return;
  }
  // A patient always keeps one folder.
  ctx.SetOperating(true);
  // The append runs IBCartNewRecord, which gives the replacement its number and defaults.
  // Operating is on, so the scroll handlers do not open details for the half-filled row, and
  // IBCartAfterPost restores it to on rather than off.
  try {
    ctx.SetReadOnly(false);
    d.append();
    // With the configuration database connected, IBCartNewRecord has just opened this dataset for
    // the new folder's module, so the type belongs to that module.
    SetColumn(d, "TIPO", FieldText(&ctx.IBTIPI_CART(), "DESCRIZIONE"));
    d.post();
  } catch (...) {
    // A failed replacement must not stay as an open insert. The exception then reaches the delete
    // command, which finishes its own cleanup before passing it on.
    if (d.isEditing()) d.cancel();
    ctx.SetOperating(false);
    throw;
  }
  ctx.SetOperating(false);
  // Runs only after the replacement is stored and Operating is off again.
  ReloadPaziente();
}

void TPatientSession::IBCartBeforeScroll(ds::DataSet&) {
  TPatientContext& ctx = Context();
  // Changes pending in the folder or its notes are posted before the cursor leaves them, even
  // while Operating is on. Only the Edit state counts: a row being inserted is not posted by a
  // scroll.
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(&ctx.IBCart()), static_cast<ds::DataSet*>(&ctx.IBCartNote()),
                         static_cast<ds::DataSet*>(&ctx.IBCartNoteCont())})
    if (d->state() == ds::State::Edit) d->post();
  // A longer operation moves the cursor without touching the details; it closes and opens them
  // itself.
  if (ctx.Operating()) return;
  CloudLink().SpedisciCartellaLog();
  CloseFolderDetails();
}

void TPatientSession::IBCartAfterScroll(ds::DataSet& d) {
  TPatientContext& ctx = Context();
  // With tag 1000 a scroll only chooses the background; notes, details and totals are left alone.
  if (d.tag() == 1000) {
    if (ctx.DentalChart()) ctx.ScegliSfondo();
    return;
  }
  if (d.controlsDisabled() || ctx.Operating() || d.isEmpty()) return;
  // Keeps a scroll caused by the work below from entering this handler again. The check above has
  // returned if the flag was already on, so switching it off at the end restores the right value.
  ctx.SetOperating(true);
  // The guard switches the flag off on every way out, an exception included.
  const auto operating = qScopeGuard([&ctx] { ctx.SetOperating(false); });
  for (ds::SqlDataSet* n : {&ctx.IBCartNote(), &ctx.IBCartNoteCont()})
    if (!n->active()) n->open();
  // When the module check fails, the details stay closed and the totals are not loaded.
  if (ControllaModulo()) {
    if (ctx.DentalChart()) ctx.ScegliSfondo();
    OpenFolderDetails();
    ApplyReadOnlyState();
    ctx.CaricaTotaliCartella();
  }
}

void TPatientSession::IBCartAfterOpen(ds::DataSet&) {
  TPatientContext& ctx = Context();
  // Closing first lets IBCartNoteBeforeClose post a pending note; opening again reads the notes of
  // the folder now current.
  for (ds::SqlDataSet* n : {&ctx.IBCartNote(), &ctx.IBCartNoteCont()}) {
    n->close();
    n->open();
  }
}

// The notes are closed while the folder dataset is still open, so that an edit pending in them is
// posted before their master goes.
void TPatientSession::IBCartBeforeClose(ds::DataSet&) {
  TPatientContext& ctx = Context();
  CloudLink().SpedisciCartellaLog();
  ctx.IBCartNote().close();
  ctx.IBCartNoteCont().close();
}

void TPatientSession::IBCartNoteBeforeClose(ds::DataSet& d) {
  if (d.isEditing()) d.post();
}

void TPatientSession::IBCartCalcFields(ds::DataSet& d) {
  // A column missing from the dataset counts as zero.
  auto money = [&d](const char* c) {
    ds::Field* f = d.findField(QString::fromLatin1(c));
    return f ? f->asCurrency() : Currency();
  };
  // A missing or null date is passed on as an invalid QDate, so QuoteStartText has to deal with
  // that case.
  ds::Field* quoteDate = d.findField(QStringLiteral("DATA_PREVENTIVO"));
  d.fieldByName(QStringLiteral("DescrD_Prev"))
      .setValue(folders::QuoteStartText(quoteDate && !quoteDate->isNull() ? quoteDate->asDate() : QDate()));
  d.fieldByName(QStringLiteral("IsWidget")).setValue(!FieldText(&d, "WIDGET").isEmpty());
  const folders::TFolderBalance b = folders::FolderBalance(money("PREVTOTSCONT"), money("ACCONTI"), FieldText(&d, "CLIN_SCAD"),
                                                           money("SALDOPARZIALE"), money("DEPOSITO_IMPORTO"));
  d.fieldByName(QStringLiteral("SALDOTOT")).setValue(QVariant::fromValue(b.saldoTot));
  // An empty description is stored as null, not as an empty string.
  d.fieldByName(QStringLiteral("TIPOSALDODESCR")).setValue(b.tipoSaldoDescr.isEmpty() ? QVariant() : b.tipoSaldoDescr);
  d.fieldByName(QStringLiteral("SALDOPARZIALE_DEP")).setValue(QVariant::fromValue(b.saldoParzialeDep));
}

void TPatientSession::IBCartNoteAfterPost(ds::DataSet& d) {
  TPatientContext& ctx = Context();
  // Tag -100 marks a dataset whose rows are posted without a commit here; the work then stays
  // pending in its transaction.
  if (d.tag() != -100) commitRetaining(d);
  if (&d != &ctx.IBDoc()) return;
  // A document without ID_WEB is not sent from here.
  if (ctx.IsAreaWeb() && fieldSet(&d, "ID_WEB")) CloudLink().AggiornaDoc(d, 0, QString(), false);
  if (FieldText(&d, "EVIDENZIA") == QLatin1String("1")) {
    ++ctx.pazHasDocEv();
    QAction* a = ctx.Action("ActionAnLettera");
    a->setProperty("ImageIndex", 62);
    a->setToolTip(QStringLiteral("Ci sono %1 documenti in evidenza").arg(ctx.pazHasDocEv()));
  }
}

void TPatientSession::ActionModCartelleExecute() {
  TPatientContext& ctx = Context();
  if (!ctx.Action("ActionModCartelle")->isEnabled() && !ctx.IBCart().active()) return;
  if (!ctx.IBCart().active() || ctx.IBCart().isEmpty()) return;
  // Kept to find out after the dialog whether the background changed.
  const QString grafico = FieldText(&ctx.IBCart(), "GRAFICO");
  ctx.SetOperating(true);
  // An exception is held until the end, so that the open edit is cancelled and Operating is
  // switched off before it goes on to the outside.
  std::exception_ptr failure;
  try {
    ctx.IBCart().edit();
    // Storing is the dialog's own task; here true only leads to the read-only state being worked
    // out again.
    if (DMDialogs().Cartelle(ctx.IBCart(), FolderTypes(ctx.ConfigDatabase(), *ctx.ConfigTransaction()))) ApplyReadOnlyState();
  } catch (...) {
    failure = std::current_exception();
  }
  // A row still in edit means the dialog was left or failed, and its changes are dropped.
  if (ctx.IBCart().isEditing()) ctx.IBCart().cancel();
  ctx.SetOperating(false);
  QCoreApplication::processEvents();
  if (!failure && ctx.DentalChart() && FieldText(&ctx.IBCart(), "GRAFICO") != grafico) {
    // The two chart datasets are closed while the background changes and opened again afterwards,
    // so they are read anew under the new one.
    ctx.IBClin().close();
    ctx.IBSClin().close();
    ctx.ScegliSfondo();
    ctx.IBClin().open();
    ctx.IBSClin().open();
  }
  ControllaModulo();
  if (failure) std::rethrow_exception(failure);
}

void TPatientSession::ActionNewCartellaExecute() {
  TPatientContext& ctx = Context();
  if (CurId() <= 0 || !ctx.IBCart().active()) return;
  // 1.
  const bool wasReadOnly = ctx.ReadOnly();
  // The former state comes back only if no folder is stored; for a stored one ApplyReadOnlyState
  // decides.
  ctx.SetReadOnly(false);
  const ds::Bookmark mark = ctx.IBCart().bookmark();
  // Read before the append, since afterwards the current row is the new one. A patient without
  // folders passes on a null value.
  const QVariant mancanti = ctx.IBCart().isEmpty() ? QVariant() : ctx.IBCart().fieldByName(QStringLiteral("MANCANTI")).value();
  // 2.
  ctx.SetOperating(true);
  // Closed while the old folder is still current, so that a pending note is posted to that folder
  // and not lost or mixed with the new one.
  ctx.IBCartNote().close();
  ctx.IBCartNoteCont().close();
  CloseFolderDetails();
  // 3, 4.
  bool stored = false;
  std::exception_ptr failure;
  // Needs the EndUpdate further down. Exceptions from the dialog and from the reopening are held
  // in failure so that it is still reached.
  if (ctx.DentalChart()) ctx.DentalChart()->BeginUpdate();
  try {
    ctx.IBCart().append();
    // Set after the append because IBCartNewRecord does not fill this column.
    SetColumn(ctx.IBCart(), "MANCANTI", mancanti);
    stored = DMDialogs().Cartelle(ctx.IBCart(), FolderTypes(ctx.ConfigDatabase(), *ctx.ConfigTransaction()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (ctx.IBCart().isEditing()) ctx.IBCart().cancel();  // a dialog that did not store leaves no row
  try {
    ctx.IBCartNote().open();
    ctx.IBCartNoteCont().open();
    // 5.
    if (stored) {
      // A new folder that is not deactivated sets the patient's INCURA to "0"; the patient row is
      // posted only when that changes something.
      if (FieldText(&ctx.IBCart(), "DISATTIVA") == QLatin1String("0") && FieldText(&ctx.IBAn(), "INCURA") != QLatin1String("0")) {
        ctx.IBAn().edit();
        ctx.IBAn().fieldByName(QStringLiteral("INCURA")).setAsString(QStringLiteral("0"));
        ctx.IBAn().post();
      }
      ApplyReadOnlyState();
    } else {
      // The bookmark can be invalid, for instance when the patient had no folder, and then the
      // cursor stays where the cancel left it.
      if (ctx.IBCart().bookmarkValid(mark)) ctx.IBCart().gotoBookmark(mark);
      ctx.SetReadOnly(wasReadOnly);
    }
    // 6.
    ctx.SetOperating(false);
    // Opened explicitly, because the scrolls made while Operating was on have skipped it.
    OpenFolderDetails();
    if (!stored) ReloadPaziente();
  } catch (...) {
    // The first exception is the one reported; a second one during the reopening does not replace
    // it.
    if (!failure) failure = std::current_exception();
  }
  // Repeated for the case where an exception skipped the same call inside the block.
  ctx.SetOperating(false);
  // 7, 8.
  if (ctx.DentalChart()) ctx.DentalChart()->EndUpdate();
  // A background that cannot be chosen is only logged: the folder is already stored or given up by
  // now.
  try {
    ctx.ScegliSfondo();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Sfondo della cartella non scelto: %1").arg(QString::fromUtf8(e.what())));
  }
  QCoreApplication::processEvents();
  ControllaModulo();
  ctx.Prices().Clear();
  // Thrown last, when the chart, the module and the prices are back in order.
  if (failure) std::rethrow_exception(failure);
}

void TPatientSession::ActionDelCartellaExecute() {
  TPatientContext& ctx = Context();
  if (CurId() <= 0 || !ctx.IBCart().active() || ctx.IBCart().isEmpty()) return;
  const QDate opened = ctx.IBCart().fieldByName(QStringLiteral("DATA_APERTURA")).asDate();
  // Nothing has been changed yet when the question is asked, so leaving here needs no cleanup.
  if (!ui::confirm(LoadLocalizedString(45005).arg(FieldText(&ctx.IBCart(), "TIPO"), opened.toString(QStringLiteral("dd/MM/yyyy"))),
                   ui::Button::No))
    return;
  std::exception_ptr failure;
  // Keeps the scroll handlers out of the deletion; IBCartBeforeDelete and IBCartAfterDelete close
  // and open the details at the right moments.
  ctx.SetOperating(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Abort means a refusal that needs no further message and is dropped. Other exceptions wait
  // until the cursor and the actions are restored.
  try {
    ctx.IBCart().remove();
  } catch (const ds::Abort&) {
  } catch (...) {
    failure = std::current_exception();
  }
  ctx.SetOperating(false);
  // A failure here is ignored, so that the wait cursor is taken away in any case and the result of
  // the deletion is not hidden.
  try {
    if (ctx.DentalChart()) ctx.ScegliSfondo();
  } catch (...) {
  }
  QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
  ControllaModulo();
  ctx.UpdateActionStates();
  if (failure) std::rethrow_exception(failure);
}
