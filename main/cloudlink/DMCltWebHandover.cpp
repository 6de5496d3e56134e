// TDMCltWeb: what reaches the cloud queue and when. Each hand-over builds its JSON
// object on the main thread from the data module's current rows and passes it to
// InviaLog on a short-lived thread; its end handler runs on the main thread, and not
// at all once the module is gone.
#include <QCoreApplication>
#include <QTimer>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QThread>

#include "CloudLinkUtils.h"
#include "DMShared.h"
#include "ThreadGdb.h"
#include "DMCltFields.h"
#include "DMCltWeb.h"
#include "DMMain.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "IWebClientCreaLog.h"
#include "Ipc.h"
#include "LogFile.h"
#include "SqlDataSet.h"
#include "WebClientUtils.h"

namespace {

const QString K(const char* key) { return QString::fromLatin1(key); }

void setText(json::Object& o, const char* key, const ds::DataSet& d, const char* column) {
  o.set(K(key), ColumnText(d, column));
}

// A missing column is sent as 0.0, so the key is present whatever columns the dataset has. The
// amount turns into a double only here, at the edge of the JSON.
void setMoney(json::Object& o, const char* key, const ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(K(column));
  o.set(K(key), f ? f->asCurrency().toDouble() : 0.0);
}

// A missing column counts as zero, which lets AggiornaPag add up several amounts without testing
// each one.
Currency money(const ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(K(column));
  return f ? f->asCurrency() : Currency();
}

// Missing column and null date both give an empty string, so a caller that sets the key
// unconditionally sends an empty text rather than no key.
QString isoDate(const ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(K(column));
  return f && !f->isNull() ? DateToIso(f->asDate()) : QString();
}

// DESCRIZIONE of the row whose SIGLA is `sigla`, read without moving the list's cursor.
QString describe(ds::DataSet* list, const QString& sigla) {
  if (!list || !list->active() || sigla.isEmpty()) return {};
  ds::Field* s = list->findField(K("SIGLA"));
  ds::Field* d = list->findField(K("DESCRIZIONE"));
  if (!s || !d) return {};
  const int n = list->recordCount();
  // The first match wins. Only the list's side is trimmed here, so `sigla` must arrive without
  // surrounding blanks to match.
  for (int i = 0; i < n; ++i)
    if (list->valueAt(i, s->index()).toString().trimmed() == sigla) return list->valueAt(i, d->index()).toString().trimmed();
  return {};
}

}  // namespace

// --- the patient-file datasets, bound to the current patient file and read afresh

void TDMCltWeb::RefreshPazWebAccount() {
  ds::SqlDataSet* an = dmshared::IBAn(DM);
  // Closed before the checks, so an early return leaves the query inactive instead of showing the
  // previous patient. PazNotOnCloud relies on that difference.
  PAZWEBACCOUNT->close();
  if (!an->active() || an->isEmpty() || !an->database() || !an->database()->connected()) return;
  // Sharing the patient dataset's transaction lets the query see that transaction's own
  // uncommitted changes.
  PAZWEBACCOUNT->setDatabase(an->database());
  PAZWEBACCOUNT->setTransaction(an->transaction());
  PAZWEBACCOUNT->setParam(K("codice_cliente"), FieldInt(an, "CODICE_CLIENTE"));
  PAZWEBACCOUNT->open();
}

void TDMCltWeb::RefreshCartWebAccount() {
  ds::SqlDataSet* cart = dmshared::IBCart(DM);
  // Same pattern as RefreshPazWebAccount, but a folder needs both the client code and the folder
  // number to be found.
  CARTWEBACCOUNT->close();
  if (!cart->active() || cart->isEmpty() || !cart->database() || !cart->database()->connected()) return;
  CARTWEBACCOUNT->setDatabase(cart->database());
  CARTWEBACCOUNT->setTransaction(cart->transaction());
  CARTWEBACCOUNT->setParam(K("codice_cliente"), FieldInt(cart, "CODICE_CLIENTE"));
  CARTWEBACCOUNT->setParam(K("numero_cartella"), FieldInt(cart, "NUMERO_CARTELLA"));
  CARTWEBACCOUNT->open();
}

QString TDMCltWeb::PazIdWeb() const { return FieldText(PAZWEBACCOUNT, "ID_WEB"); }

// True only when the account was really read and holds no id. An inactive query gives false, so
// documents, payments and recalls are not stopped just because the account could not be read.
bool TDMCltWeb::PazNotOnCloud() const { return PAZWEBACCOUNT->active() && PazIdWeb().isEmpty(); }

QString TDMCltWeb::DbPath() const {
  // The account query has no database until a refresh has bound it; the patient dataset's own
  // database stands in until then.
  db::Database* d = PAZWEBACCOUNT->database() ? PAZWEBACCOUNT->database() : dmshared::IBAn(DM)->database();
  return d ? d->databaseName() : QString();
}

QChar TDMCltWeb::Switch(int position) const {
  // Positions count from 1, and a position past the end of the string reads as '1', that is, on.
  // With "10", Switch(1) is '1', Switch(2) is '0' and Switch(4) is '1'. A position below 1 must
  // not be passed.
  return position <= dmshared::strSincroWeb(DM).size() ? dmshared::strSincroWeb(DM).at(position - 1) : QChar('1');
}

// --- the thread of a hand-over

void TDMCltWeb::Handover(int op, json::Object str, void (TDMCltWeb::*onEnd)(), std::vector<TCloudFile> files) {
  // The file list is moved into the closure, so the pointer given to InviaLog stays valid for the
  // whole call. Exceptions stop inside the lambda, because one leaving a thread's run would end
  // the program. A failed send therefore finishes like a good one: `onEnd` runs in both cases and
  // must not assume success.
  QThread* t = QThread::create([this, op, str, files = std::move(files)] {
    try {
      InviaLog(op, str, &files);
    } catch (const std::exception& e) {
      // The change stays where it was (queued, or handed over again at its next change).
      WriteLogLine(QStringLiteral("Cloud: operazione %1 non riuscita: %2").arg(op).arg(QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    } catch (...) {
    }
  });
  // Registering and connecting come before start(), otherwise a very short thread could finish
  // before anyone listens and would stay in FThreads for good.
  FThreads.insert(t);
  // Queued to the main thread; nothing runs once the module is gone (the connection goes with it).
  connect(t, &QThread::finished, this, [this, t, onEnd] {
    // The thread leaves the set before `onEnd` runs. If `onEnd` starts further hand-overs, as
    // FolderUploadTerminate can, they enter the set within the same event, so WaitForHandovers
    // goes on to wait for them too.
    FThreads.remove(t);
    t->deleteLater();
    if (onEnd) (this->*onEnd)();
  }, Qt::QueuedConnection);
  t->start();
}

void TDMCltWeb::WaitForHandovers() {
  // Sleeps until an event comes (each thread's end is one), not spinning beside the threads.
  QTimer tick;
  // The 10 ms timer guarantees a next event, so the wait below returns regularly and looks at
  // FThreads again even when nothing else happens.
  tick.start(10);
  while (!FThreads.isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // One more pass delivers what the last end handlers posted.
  QCoreApplication::processEvents();
}

// --- patients

void TDMCltWeb::AggiornaAn(int deleted) {
  // 1.
  if (!dmshared::IsAreaWeb(DM)) return;
  RefreshPazWebAccount();
  // Stricter than PazNotOnCloud: an account that could not be read stops the hand-over as well,
  // since an update here needs the cloud id.
  if (!PAZWEBACCOUNT->active() || PazIdWeb().isEmpty()) return;
  const ds::DataSet& an = *dmshared::IBAn(DM);
  // 2.
  json::Object o = json::Object::New();
  o.set(K("id_web"), PazIdWeb());
  o.set(K("id_web_paz"), PazIdWeb());
  o.set(K("codice_cliente"), FieldInt(&an, "CODICE_CLIENTE"));
  // Zero or less sends the full record and anything above zero a deletion; 2 also adds the
  // database path and rereads the patient and folder after the upload. So 1 sends the ids and the
  // delete flag only.
  if (deleted <= 0) {
    // 3.
    setText(o, "cognome", an, "COGNOME");
    setText(o, "nome", an, "NOME");
    setText(o, "email", an, "EMAIL");
    // Unlike the other fields, a null birth date leaves its key out altogether.
    if (ds::Field* f = an.findField(K("DATA_DI_NASCITA")); f && !f->isNull()) o.set(K("data_nascita"), DateToIso(f->asDate()));
    setText(o, "citta_nascita", an, "NATO_A");
    // These keys are the column names in lower case: "cap" is read from CAP. The upper-case
    // temporary lives until the setText call ends, so its pointer is valid there.
    for (const char* c : {"sesso", "indirizzo", "citta", "cap", "provincia", "telefono"})
      setText(o, c, an, QByteArray(c).toUpper().constData());
    setText(o, "cellulare", an, "TELCELL");
    setText(o, "cf", an, "CF");
  } else {
    // 4.
    o.set(K("delete"), true);
    if (deleted == 2) o.set(K("db_path"), DbPath());
  }
  // 5.
  Handover(-1, o, deleted == 2 ? &TDMCltWeb::RefreshFolderAfterUpload : nullptr);
}

void TDMCltWeb::DeleteAn(const QString& idWebPaz) {
  // The id comes from the caller and no dataset is read, so this works whichever patient is
  // current, or when the row is already gone.
  if (!dmshared::IsAreaWeb(DM) || idWebPaz.isEmpty()) return;
  json::Object o = json::Object::New();
  o.set(K("id_web_paz"), idWebPaz);
  o.set(K("delete"), true);
  Handover(-1, o, nullptr);
}

// --- appointments

void TDMCltWeb::AggiornaApp(const QString& strapp) {
  if (!dmshared::IsAreaWeb(DM)) return;
  // The appointment arrives as finished JSON text. If it does not parse it is logged, cut to 200
  // characters, and dropped.
  json::Object o = json::parseObject(strapp);
  if (!o) {
    WriteLogLine(QStringLiteral("Cloud: appuntamento non leggibile: %1").arg(strapp.left(200)), QStringLiteral("messaggi"));
    return;
  }
  Handover(1, o, &TDMCltWeb::NotifyAgendaRefresh, OpenFiles());
}

void TDMCltWeb::NotifyAgendaRefresh() {
  if (ipc::HWND h = ipc::FindWindow(K("TQUOR_AGENDA"))) ipc::SendMessage(h, MsgAgRefreshRestId, 0, 0);
}

// --- folders

void TDMCltWeb::AggiornaCartella(bool deleted, const QString& descrizioneDett, const QString& descrizione,
                                 bool controllaIdWeb, bool force) {
  // 1.
  if (!dmshared::IsAreaWeb(DM)) return;
  // 2.
  RefreshPazWebAccount();
  // Both account queries must be fresh before the checks that follow, which decide on the
  // patient's and the folder's cloud ids.
  RefreshCartWebAccount();
  // 3.
  if (!force && (PazIdWeb().isEmpty() || Switch(1) == '0')) return;
  // With `force`, a patient without a cloud id also gets this far, so `id_web_paz` can be empty in
  // the object.
  const QString idWeb = FieldText(CARTWEBACCOUNT, "ID_WEB");
  // 4.
  if (controllaIdWeb && idWeb.isEmpty()) return;
  const ds::DataSet& cart = *dmshared::IBCart(DM);
  // 5.
  const QString stato = ColumnText(cart, "DISATTIVA");
  // A folder without a cloud id goes out only in state "0" or "2"; one that has an id goes out in
  // any state. State "1" is thus sent for a known folder and held back for a new one.
  if (idWeb.isEmpty() && stato != QLatin1String("0") && stato != QLatin1String("2")) return;
  // 6.
  json::Object o = json::Object::New();
  o.set(K("codice_cliente"), FieldInt(dmshared::IBAn(DM), "CODICE_CLIENTE"));
  o.set(K("db_path"), DbPath());
  o.set(K("id_web_paz"), PazIdWeb());
  o.set(K("numero_cartella"), FieldInt(&cart, "NUMERO_CARTELLA"));
  o.set(K("id_web"), idWeb);
  if (deleted) {
    // 7.
    o.set(K("delete"), true);
    Handover(0, o, &TDMCltWeb::FolderUploadTerminate);
    return;
  }
  // 8.
  o.set(K("data_apertura"), isoDate(cart, "DATA_APERTURA"));
  o.set(K("stato_ciclo"), stato);
  // If the dataset has the lookup column its text is used directly; otherwise the operator's code
  // is looked up in the operators list, which gives an empty name when the code is not there.
  const QString medico = cart.findField(K("LKDottore")) ? ColumnText(cart, "LKDottore")
                                                        : describe(dmshared::IBDSOperatori(DM), ColumnText(cart, "DOTTORE"));
  o.set(K("medico"), medico);
  // An empty description, short or detailed, leaves its key out instead of sending an empty text.
  if (!descrizione.isEmpty()) o.set(K("descrizione"), FolderDescription(descrizione, !idWeb.isEmpty()));
  if (!descrizioneDett.isEmpty()) o.set(K("descrizione_dettagliata"), descrizioneDett);
  setMoney(o, "preventivo", cart, "PREVTOTSCONT");
  setMoney(o, "cure_fatte", cart, "CUREMATURATE");
  setMoney(o, "acconti", cart, "ACCONTI");
  setMoney(o, "rimborso_ente", cart, "PREVCONV");
  setMoney(o, "saldo", cart, "SALDOPARZIALE");
  o.set(K("avanzamento_cure"), FolderProgress(money(cart, "PREVTOTSCONT"), money(cart, "CUREMATURATE")));
  if (Fisscrivilogcartella) o.set(K("isscrivilogcartella"), true);
  if (idWeb.isEmpty()) {
    // 9. a folder new to the cloud is handed over here and now: its id comes back at once.
    InviaLog(0, o);
    FolderUploadTerminate();
    return;
  }
  // 10.
  Handover(0, o, &TDMCltWeb::FolderUploadTerminate);
}

void TDMCltWeb::FolderUploadTerminate() {
  // Must come first: AggiornaPag gives up while IBCart's ID_WEB is empty, and this refresh is what
  // brings a new folder's id into that row.
  RefreshFolderAfterUpload();
  if (inviapag && dmshared::IBContabPag(DM)->active()) {
    ds::SqlDataSet* pag = dmshared::IBContabPag(DM);
    // Every payment row gets its own hand-over, and switch 5 still applies because `forceAgg` is
    // false. Their end handlers reopen this same dataset, but they are queued to this thread and
    // so wait until control is back in the event loop.
    for (pag->first(); !pag->eof(); pag->next()) AggiornaPag(*pag, 0, false);
  }
  // The request counts for one folder upload only and is dropped even when the payments dataset
  // was not open.
  inviapag = false;
}

void TDMCltWeb::RefreshFolderAfterUpload() {
  RefreshPazWebAccount();
  RefreshCartWebAccount();
  ds::SqlDataSet* cart = dmshared::IBCart(DM);
  // The row is reread only if its id differs from the one just queried, and never during an edit.
  if (cart->active() && !cart->isEmpty() && !cart->isEditing() &&
      FieldText(CARTWEBACCOUNT, "ID_WEB") != FieldText(cart, "ID_WEB"))
    cart->refresh();
}

void TDMCltWeb::Setisscrivilogcartella(bool value) {
  // Felaboralog remembers that the flag had been on before this call. Setting true and then false
  // leaves it true; a first call with true does not set it yet. SpedisciCartellaLog clears it.
  if (!Felaboralog && Fisscrivilogcartella) Felaboralog = true;
  Fisscrivilogcartella = value;
}

void TDMCltWeb::SpedisciCartellaLog() {
  if (!dmshared::IsAreaWeb(DM)) return;
  if (web_tipoinvio == 0 && Felaboralog) {
    QThread* t = QThread::create([this] {
      try {
        ElaboraLogCartella();
      } catch (const std::exception& e) {
        WriteLogLine(QStringLiteral("Cloud: invio delle cartelle non riuscito: %1").arg(QString::fromUtf8(e.what())),
                     QStringLiteral("messaggi"));
      }
    });
    // Entered in the same set as the hand-overs, so WaitForHandovers waits for this thread as
    // well.
    FThreads.insert(t);
    connect(t, &QThread::finished, this, [this, t] {
      FThreads.remove(t);
      t->deleteLater();
    }, Qt::QueuedConnection);
    t->start();
  }
  // Cleared even when `web_tipoinvio` kept the thread from starting. A run that fails is logged
  // but not marked for another try.
  Felaboralog = false;
}

// --- documents and images

void TDMCltWeb::AggiornaDoc(ds::DataSet& dsDoc, int deleted, const QString& pathDoc, bool forceAgg) {
  // 1.
  if (!dmshared::IsAreaWeb(DM)) return;
  RefreshPazWebAccount();
  if (PazNotOnCloud()) return;
  const QString idWeb = ColumnText(dsDoc, "ID_WEB");
  if (deleted > 0 && idWeb.isEmpty()) return;
  // Switch 4 holds back only documents the cloud does not know yet; one with an id is still
  // updated, and `forceAgg` lets new ones through too.
  if (!forceAgg && idWeb.isEmpty() && Switch(4) == '0') return;
  // The presence of the IDDOC column, not its value, tells a documents dataset from an images one.
  const bool documents = dsDoc.findField(K("IDDOC")) != nullptr;
  // 2.
  json::Object o = json::Object::New();
  o.set(K("codice_cliente"), FieldInt(dmshared::IBAn(DM), "CODICE_CLIENTE"));
  o.set(K("id_web_paz"), PazIdWeb());
  o.set(K("id_web"), idWeb);
  o.set(K("tabella"), documents ? K("documenti") : K("immagini"));
  // These keys identify the local row. They go along for a row new to the cloud and for `deleted`
  // 2, and the client code from the row then replaces the current patient's.
  // DocumentUploadTerminate looks for `iddoc` or `autoid` to decide what to redraw.
  auto rowKeys = [&] {
    o.set(K("db_path"), DbPath());
    o.set(K("codice_cliente"), FieldInt(&dsDoc, "CODICE_CLIENTE"));
    if (documents)
      o.set(K("iddoc"), FieldInt(&dsDoc, "IDDOC"));
    else
      o.set(K("autoid"), FieldInt(&dsDoc, "AUTOID"));
  };
  if (deleted <= 0) {
    // 3.
    if (idWeb.isEmpty()) rowKeys();
    o.set(K("data_documento"), isoDate(dsDoc, "DATA"));
    if (dsDoc.findField(K("TITOLO"))) {
      setText(o, "nome_documento", dsDoc, "TITOLO");
      setText(o, "tipo_documento", dsDoc, "TIPO");
    } else {
      o.set(K("tipo_documento"), K("Immagine"));
    }
    if (!pathDoc.isEmpty()) o.set(K("path_doc"), pathDoc);
  } else {
    // 4.
    o.set(K("delete"), true);
    if (deleted == 2) rowKeys();
  }
  // 5. held from here to the end handler; re-entrant for the main thread
  DocumentUploadLock->lock();
  // Each document adds one lock and one count, and its end handler takes both back. After two
  // hand-overs in a row, another thread gets the lock only when both have ended.
  ++FDocumentsPending;
  // End handlers take no arguments, so the object is kept here for DocumentUploadTerminate to
  // read.
  strSped = o;
  Handover(2, o, &TDMCltWeb::DocumentUploadTerminate);
}

void TDMCltWeb::DocumentUploadTerminate() {
  // Count and lock are given back before anything that can return or throw, so each hand-over is
  // balanced even if the redraw fails.
  --FDocumentsPending;
  DocumentUploadLock->unlock();
  try {
    const json::Object s = strSped;
    if (!s) return;
    const int cliente = int(s.I(K("codice_cliente")));
    ds::SqlDataSet* doc = dmshared::IBDoc(DM);
    // The user may have moved to another patient during the upload; the list is reopened only if
    // the current one is still the patient in the object.
    if (s.I(K("iddoc")) != 0 && doc->active() && FieldInt(dmshared::IBAn(DM), "CODICE_CLIENTE") == cliente) {
      // The row to return to is the one selected now, which need not be the uploaded document.
      const int iddoc = FieldInt(doc, "IDDOC");
      doc->disableControls();
      doc->close();
      doc->open();
      doc->locate(K("IDDOC"), iddoc);
      doc->enableControls();
    } else if (const qint64 autoid = s.I(K("autoid")); autoid != 0 && dmshared::IBImmagini(DM)->active() &&
                                                        FieldInt(dmshared::IBAn(DM), "CODICE_CLIENTE") == cliente) {
      SendToDocumentWindows(0x84C, 2, ipc::LPARAM(autoid));
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Cloud: aggiornamento documenti: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

// --- payments

void TDMCltWeb::AggiornaPag(ds::DataSet& dsPag, int deleted, bool forceAgg) {
  // 1.
  if (!dmshared::IsAreaWeb(DM)) return;
  RefreshPazWebAccount();
  if (PazNotOnCloud()) return;
  const QString idWeb = ColumnText(dsPag, "ID_WEB");
  if (deleted > 0 && idWeb.isEmpty()) return;
  // A payment is sent only under a folder the cloud knows, and the id is read from the current
  // IBCart row, so that row must be the payment's folder. Payments of a new folder can follow
  // through FolderUploadTerminate when `inviapag` is set.
  const QString cartella = FieldText(dmshared::IBCart(DM), "ID_WEB");
  if (cartella.isEmpty()) return;
  if (!forceAgg && idWeb.isEmpty() && Switch(5) == '0') return;
  // 2.
  json::Object o = json::Object::New();
  o.set(K("codice_cliente"), FieldInt(&dsPag, "CODICE_CLIENTE"));
  o.set(K("numero_cartella"), FieldInt(&dsPag, "NUMERO_CARTELLA"));
  o.set(K("id_web_paz"), PazIdWeb());
  o.set(K("id_web"), idWeb);
  o.set(K("id_web_cartella"), cartella);
  o.set(K("autoid"), FieldInt(&dsPag, "AUTOID"));
  if (deleted < 1) {
    // 3.
    o.set(K("db_path"), DbPath());
    o.set(K("data_pagamento"), isoDate(dsPag, "DATA"));
    // The four parts are added as Currency and converted once, so no rounding errors build up
    // between them. 100.00 + 2.00 + 22.00 + 0.00 is sent as 124.0.
    o.set(K("importo"), (money(dsPag, "IMPORTO") + money(dsPag, "IMPORTO_TASSE") + money(dsPag, "IMPORTOIVA") +
                         money(dsPag, "IMPORTORA"))
                            .toDouble());
    setText(o, "descrizione", dsPag, "DESCRIZIONE");
    // The code is replaced by its description. An empty code leaves the key out, while a code not
    // in the list sends an empty text.
    if (const QString t = ColumnText(dsPag, "TIPOPAG"); !t.isEmpty()) o.set(K("tipo_pagamento"), describe(dmshared::IBTipoPag(DM), t));
    if (const QString d = ColumnText(dsPag, "DOTTORE"); !d.isEmpty()) o.set(K("medico"), describe(dmshared::IBDSOperatori(DM), d));
  } else {
    // 4.
    o.set(K("delete"), true);
    if (deleted == 2) o.set(K("db_path"), DbPath());
  }
  // 5.
  Handover(4, o, &TDMCltWeb::PaymentUploadTerminate);
}

void TDMCltWeb::ReopenKeeping(ds::SqlDataSet* d) {
  if (!d->active()) return;
  // Recalls are keyed by ID_RICHIAMO and any other dataset by AUTOID, so whatever is passed here
  // must have that column. An empty dataset gives an invalid key, and the search after reopening
  // is skipped.
  const QVariant key = d->isEmpty() ? QVariant() : d->fieldByName(d == dmshared::IBRichiami(DM) ? K("ID_RICHIAMO") : K("AUTOID")).value();
  d->disableControls();
  try {
    d->close();
    d->open();
    if (key.isValid()) d->locate(d == dmshared::IBRichiami(DM) ? K("ID_RICHIAMO") : K("AUTOID"), key);
  } catch (...) {
    // Controls must be switched back on in the failing case too, or the grids would stay frozen;
    // the error then goes on to the caller.
    d->enableControls();
    throw;
  }
  d->enableControls();
}

void TDMCltWeb::PaymentUploadTerminate() {
  // A payment being edited is left alone, because ReopenKeeping closes the dataset under it.
  if (!dmshared::IBContabPag(DM)->isEditing()) ReopenKeeping(dmshared::IBContabPag(DM));
}

// --- recalls

void TDMCltWeb::AggiornaRich(ds::DataSet& dsRich, int deleted, bool) {
  // 1. (a forced hand-over does not bypass switch 6: every caller passes false)
  if (!dmshared::IsAreaWeb(DM)) return;
  RefreshPazWebAccount();
  if (PazNotOnCloud()) return;
  const QString idWeb = ColumnText(dsRich, "ID_WEB");
  if (deleted > 0 && idWeb.isEmpty()) return;
  // As with documents and payments, the switch concerns only recalls without a cloud id; known
  // ones are updated or deleted regardless.
  if (idWeb.isEmpty() && Switch(6) == '0') return;
  // 2.
  json::Object o = json::Object::New();
  o.set(K("codice_cliente"), FieldInt(&dsRich, "CODICE_CLIENTE"));
  o.set(K("id_web_paz"), PazIdWeb());
  o.set(K("id_web"), idWeb);
  o.set(K("id_richiamo"), FieldInt(&dsRich, "ID_RICHIAMO"));
  if (deleted <= 0) {
    // 3.
    o.set(K("db_path"), DbPath());
    setText(o, "motivo", dsRich, "MOTIVO_RICHIAMO");
    // The row stores a month and a year rather than a date, and RecallStart turns the pair into
    // one.
    o.set(K("data_partenza"), DateToIso(RecallStart(FieldInt(&dsRich, "MESE"), FieldInt(&dsRich, "ANNO"))));
    o.set(K("frequenza_mesi"), ColumnText(dsRich, "FREQUENZA"));
  } else {
    // 4.
    o.set(K("delete"), true);
    if (deleted == 2) o.set(K("db_path"), DbPath());
  }
  // 5.
  Handover(5, o, &TDMCltWeb::RecallUploadTerminate);
}

void TDMCltWeb::RecallUploadTerminate() {
  if (!dmshared::IBRichiami(DM)->isEditing()) ReopenKeeping(dmshared::IBRichiami(DM));
}

// --- registration without a dialog

json::Object TDMCltWeb::RegistraDaModDigJson(int codCliente, ds::DataSet& dban, const QString& usr, const QString& pwd) {
  json::Object result;
  // The caller may pass a dataset that is not a SqlDataSet. The cast then gives null, and the
  // current patient dataset supplies database and transaction.
  auto* an = qobject_cast<ds::SqlDataSet*>(&dban);
  db::Database* database = an ? an->database() : dmshared::IBAn(DM)->database();
  // 1.
  IBRegModDig->close();
  IBRegModDig->setDatabase(database);
  IBRegModDig->setTransaction(an ? an->transaction() : dmshared::IBAn(DM)->transaction());
  // Runs on every way out, exceptions included, so the query does not stay bound to a database and
  // transaction borrowed from another dataset.
  const auto unbind = qScopeGuard([this] {
    IBRegModDig->close();
    IBRegModDig->setDatabase(nullptr);
    IBRegModDig->setTransaction(nullptr);
  });
  IBRegModDig->setParam(K("codice_cliente"), codCliente);
  // A row found here ends the registration: the still empty result is returned and nothing is
  // sent.
  IBRegModDig->open();
  // 2.
  if (!IBRegModDig->isEmpty()) return result;
  // 3.
  VerificaServer(false);
  // 4.
  json::Object o = json::Object::New();
  o.set(K("codice_cliente"), codCliente);
  o.set(K("db_path"), database ? database->databaseName() : QString());
  setText(o, "cognome", dban, "COGNOME");
  setText(o, "nome", dban, "NOME");
  setText(o, "email", dban, "EMAIL");
  o.set(K("data_nascita"), isoDate(dban, "DATA_DI_NASCITA"));
  o.set(K("stato"), 0);
  setText(o, "citta_nascita", dban, "NATO_A");
  for (const char* c : {"sesso", "indirizzo", "citta", "cap", "provincia", "telefono"})
    setText(o, c, dban, QByteArray(c).toUpper().constData());
  setText(o, "cellulare", dban, "TELCELL");
  setText(o, "cf", dban, "CF");
  setText(o, "badge", dban, "BADGE");
  o.set(K("saveaccount"), true);
  // Without a given password a random one of five characters is made. It is held in a variable
  // because both keys below must carry the same value.
  const QString password = pwd.isEmpty() ? RandomDigitsAndLetters(5) : pwd;
  o.set(K("pwd_account"), password);
  o.set(K("password"), password);
  // The account's tax code and e-mail are read back from the object, so `cf` and `email` must
  // already have been set above.
  o.set(K("cf_account"), o.S(K("cf")));
  o.set(K("email_account"), o.S(K("email")));
  const QString cell = ColumnText(dban, "TELCELL");
  // The first non-empty value wins: the given user name, then the mobile number, then the e-mail.
  // With no name and no mobile, the e-mail becomes the user name.
  o.set(K("username"), !usr.isEmpty() ? usr : !cell.isEmpty() ? cell : o.S(K("email")));
  // 5.
  if (IWebClientCreaLog* c = WebClient()) c->RegistraPazienteDirect(o, result);
  // Without a web client the result is still empty, the same answer as for a patient already
  // found.
  return result;
}

QJsonObject TDMCltWeb::RegistraDaModDig(int codCliente, ds::DataSet& anagrafica, const QString& user,
                                        const QString& password) {
  const json::Object r = RegistraDaModDigJson(codCliente, anagrafica, user, password);
  // The two JSON types are bridged through text, encoded as UTF-8 because QJsonDocument::fromJson
  // expects it. An empty result becomes an empty QJsonObject.
  return r ? QJsonDocument::fromJson(json::write(r).toUtf8()).object() : QJsonObject();
}
