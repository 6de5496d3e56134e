#include "SistemaTSSend.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMetaObject>
#include <QScopeGuard>

#include "FbDatabase.h"
#include "ISistemaTS.h"
#include "LmError.h"
#include "LogFile.h"
#include "Prompter.h"
#include "Session.h"
#include "SistemaTSLibrary.h"
#include "SistemaTSRecords.h"

namespace {

QString K(const char* key) { return QString::fromLatin1(key); }

const QStringList kBlockingCodes = {"002", "003", "004", "005", "006", "104", "105", "106", "107",
                                    "109", "110", "E001", "E002", "E003", "E004", "E008", "E009", "E010"};

json::Object credentials(const json::Object& account) {
  json::Object o = json::Object::New();
  o.set(K("pwd_studio"), account.S(K("pwd_studio")));
  o.set(K("user_studio"), account.S(K("user_studio")));
  return o;
}

// An answer of the relay: "codice" above 10 or no "dati" stop the send.
void checkAnswer(const json::Object& a) {
  if (!a) throw lm::Error(QStringLiteral("Errore sul server, il testo è copiato negli appunti"));
  if (a.I(K("codice")) > 10)
    throw lm::Error(QStringLiteral("Errore codice:%1 - %2").arg(a.I(K("codice"))).arg(a.S(K("response_message"))));
  if (!a.A(K("dati"))) {
    const QString text = json::write(a);
    RunOnMainThread([text] { ipc::SetClipboardText(text); });
    throw lm::Error(QStringLiteral("Errore sul server, il testo è copiato negli appunti"));
  }
}

ds::Field& fld(TSistemaTSRecords& r, const char* n) { return r.dxMemData1.fieldByName(QString::fromLatin1(n)); }

TSWriteValues currentValues(TSistemaTSRecords& r) {
  TSWriteValues v;
  v.codice = fld(r, "Codice").asInteger();
  v.id = fld(r, "ID").asInteger();
  v.nFile = fld(r, "nFile").asInteger();
  v.protocollo = fld(r, "TS_PROTINVIO").asString();
  v.esito = fld(r, "esito_chiamata_ts").asString();
  v.operazione = fld(r, "flagOperazione").asString();
  v.dataPagamento = fld(r, "dataPagamento").asDate();
  v.importo = fld(r, "Importo").asCurrency();
  return v;
}

bool isMainThread() { return !qApp || QThread::currentThread() == qApp->thread(); }

}  // namespace

void RunOnMainThread(const std::function<void()>& fn) {
  if (isMainThread()) fn();
  else QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
}

// --- write-backs

std::unique_ptr<db::Database> AttachTSDataFile(const TSDataFile& file) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(file.name);
  d->setParams(file.params);
  d->setSqlDialect(file.dialect);
  d->open();
  return d;
}

// --- attachments of a run

TSFileRun::~TSFileRun() { Close(); }

db::Database& TSFileRun::Attach(int nFile) {
  auto it = m_dbs.find(nFile);
  if (it != m_dbs.end()) return *it->second;
  if (nFile < 1 || nFile > m_files.size() || m_files[nFile - 1].name.isEmpty())
    throw lm::Error(QStringLiteral("File dati %1 non disponibile").arg(nFile));
  m_dbs[nFile] = AttachTSDataFile(m_files[nFile - 1]);
  return *m_dbs[nFile];
}

void TSFileRun::Exec(int nFile, const QStringList& statements, const std::function<void(db::Query&, int)>& bind) {
  db::Database& d = Attach(nFile);
  db::Transaction* tr = d.defaultTransaction();
  try {
    tr->startIfNeeded();
    for (int i = 0; i < statements.size(); ++i) {
      db::Query q(&d);
      q.setSQL(statements[i]);
      bind(q, i);
      q.execute();
    }
    tr->commit();
  } catch (...) {
    try {
      if (tr->inTransaction()) tr->rollback();
    } catch (const std::exception&) {
    }
    throw;
  }
}

void TSFileRun::Close() {
  for (auto& [n, d] : m_dbs) {
    try {
      if (d->defaultTransaction()->inTransaction()) d->defaultTransaction()->commit();
      d->close();
    } catch (const std::exception&) {
    }
  }
  m_dbs.clear();
}

QString TSFileRun::FileName(int nFile) const {
  return nFile >= 1 && nFile <= m_files.size() && !m_files[nFile - 1].name.isEmpty()
             ? m_files[nFile - 1].name
             : QStringLiteral("file dati %1").arg(nFile);
}

TSWriteBack::~TSWriteBack() { Close(); }

void TSWriteBack::Close() {
  m_run.Close();
  m_nFile = 0;
}

QString TSWriteBack::Statement() {
  return QStringLiteral("update contab set TS_PROTINVIO = :TS_PROTINVIO,ts_idinvio = :idinvio,"
                        "DATA_PAGAMENTO=:DATA_PAGAMENTO,TS_IMPORTO=:TS_IMPORTO where codice_cliente = :cod and "
                        "autoid = :autoid");
}

void TSWriteBack::Bind(db::Query& q, const TSWriteValues& v) {
  bool ok = false;
  const int esito = v.esito.toInt(&ok);
  q.bind(K("idinvio"), ok ? QVariant(esito) : QVariant());
  if (!v.protocollo.isEmpty() && v.operazione != QLatin1String("C")) {
    q.bind(K("TS_PROTINVIO"), v.protocollo);
    q.bind(K("DATA_PAGAMENTO"), v.dataPagamento.isValid() ? QVariant(v.dataPagamento.startOfDay()) : QVariant());
    q.bind(K("TS_IMPORTO"), QVariant::fromValue(v.operazione == QLatin1String("R") ? -v.importo : v.importo));
  } else {
    q.bindNull(K("TS_PROTINVIO"));
    q.bindNull(K("DATA_PAGAMENTO"));
    q.bindNull(K("TS_IMPORTO"));
  }
  q.bind(K("cod"), v.codice);
  q.bind(K("autoid"), v.id);
}

db::Database& TSWriteBack::Attach(int nFile) {
  if (m_nFile != nFile) Close();
  m_nFile = nFile;
  return m_run.Attach(nFile);
}

void TSWriteBack::Write(const TSWriteValues& v) {
  if (m_nFile != v.nFile) Close();
  m_nFile = v.nFile;
  m_run.Exec(v.nFile, {Statement()}, [&](db::Query& q, int) { Bind(q, v); });
}

// --- the sender

TSistemaTSSender::TSistemaTSSender(TSistemaTSRecords& records, QObject* parent) : QObject(parent), R(records) {}

TSistemaTSSender::~TSistemaTSSender() { StopAndWait(); }

void TSistemaTSSender::SetFiles(const QList<TSDataFile>& files) {
  m_files = files;
  m_writer.SetFiles(files);
}

ISistemaTS* TSistemaTSSender::ops() const {
  ISistemaTS* o = SistemaTSOperations();
  if (!o) throw lm::Error(QStringLiteral("Impossibile caricare la dll QSSistemTS.dll"));
  return o;
}

bool TSistemaTSSender::CheckAccount(const json::Object& account) {
  if (LoadSistemaTSLibrary() != 1) return false;
  return ops()->CheckCredentials(credentials(account));
}

json::Object TSistemaTSSender::submit(const json::Object& doc) {
  json::Object created;
  ops()->CreateExpenses(doc, K("create"), created);
  return created;
}

json::Object TSistemaTSSender::outcomeOf(const json::Object& created) {
  checkAnswer(created);
  json::Object req = credentials(R.objTS);
  req.set(K("id"), created.A(K("dati")).objectAt(0).I(K("id")));
  json::Object answer;
  ops()->SendExpense(req, answer);
  checkAnswer(answer);
  return answer.A(K("dati")).objectAt(0);
}

bool TSistemaTSSender::SendRecord(bool fromThread) {
  ds::MemDataSet& t = R.dxMemData1;
  auto f = [this](const char* n) -> ds::Field& { return fld(R, n); };
  const QString op = f("flagOperazione").asString();
  // 1. Excluded records are never sent either.
  if (f("errore").asBoolean() || f("escluso").asBoolean() || !f("Data").asDate().isValid() ||
      f("CFCittadino").asString().isEmpty() || f("inviato").asBoolean() ||
      (op != QLatin1String("C") && !f("dataPagamento").asDate().isValid()) ||
      (op == QLatin1String("R") && (!f("RimborsoDataDoc").asDate().isValid() || f("RimborsoNumDoc").asString().isEmpty())))
    return false;
  // The invoice held for this send (a record typed by hand has none): a send made or
  // under way on another workstation (the main program's, another summaries') is
  // skipped with a line in the log.
  const auto release = qScopeGuard([this] { m_hold.Release(); });
  if (f("ID").asInteger() > 0 && f("Codice").asInteger() > 0) {
    QString skipped, engine;
    try {
      const auto state = m_hold.Reserve(m_writer.Attach(f("nFile").asInteger()), f("Codice").asInteger(),
                                        f("ID").asInteger(), f("TS_PROTINVIO").asString());
      if (state != sistemats::TSendReservation::State::Reserved)
        skipped = sistemats::TSendReservation::SkipText(state, f("numDocumento").asString(), m_hold.StoredProtocol());
    } catch (const std::exception& e) {
      skipped = QStringLiteral("Fattura %1 non inviata: il suo file dati non è raggiungibile").arg(f("numDocumento").asString());
      engine = QStringLiteral(" (%1)").arg(QString::fromUtf8(e.what()));
    }
    if (!skipped.isEmpty()) {
      WriteLogLine(QStringLiteral("Sistema TS: ") + skipped + engine, QStringLiteral("messaggi"));
      if (!fromThread) ui::warning(skipped);
      return false;
    }
  }
  // 2.
  if (f("esito_chiamata_ts").asString() == QLatin1String("2")) --R.CountW;
  // 3.
  json::Object created = submit(R.BuildDocument(QString(), id_compilazione));
  // 4.
  if (sololog) return false;
  // 5., 6.
  json::Object outcome = outcomeOf(created);
  // 7.
  if (outcome.S(K("codice_risposta_ts")) == QLatin1String("S017") && outcome.S(K("tipo_risposta_ts")) == QLatin1String("E"))
    outcome = outcomeOf(submit(R.BuildDocument(QStringLiteral("V"), id_compilazione)));
  const QString kind = outcome.S(K("tipo_risposta_ts"));
  const QString descr = outcome.S(K("descrizione_risposta_ts"));
  // 8., 9.
  if (kind == QLatin1String("E")) {
    if (kBlockingCodes.contains(outcome.S(K("codice_risposta_ts"))))
      throw lm::Error(QStringLiteral("Si è verificato un errore:\r\n") + descr);
  } else if (kind == QLatin1String("F")) {
    throw lm::Error(descr.isEmpty() ? QStringLiteral("Credenziali errate o password scaduta. Verificare la configurazione di invio")
                                    : descr);
  }
  const QString prot = outcome.S(K("protocollo_ts"));
  // 10.
  if (!fromThread) {
    if (op == QLatin1String("C") && kind != QLatin1String("E")) {
      t.edit();
      f("TS_PROTINVIO").clear();
      f("esito_chiamata_ts").clear();
      StoreSendResult();
      t.post();
      return true;
    }
    if (prot.isEmpty() && !f("TS_PROTINVIO").asString().isEmpty()) {
      ShowTsAnswer(QStringLiteral("Errore invio a SistemaTS"), outcome);
      return false;
    }
  }
  // 11.
  t.edit();
  f("descrizione_risposta_ts").setAsString(descr);
  f("codice_risposta_ts").setAsString(outcome.S(K("codice_risposta_ts")));
  f("tipo_risposta_ts").setAsString(kind);
  f("TS_PROTINVIO").setAsString(prot);
  const QString esito = outcome.S(K("esito_chiamata_ts"));
  f("esito_chiamata_ts").setAsString(esito.isEmpty() || esito == QLatin1String("0") ? QString() : esito);
  if (esito == QLatin1String("2")) ++R.CountW;
  if (!prot.isEmpty()) {
    if (StoreSendResult()) f("id_invio").setAsInteger(-1);
    else f("aggiornadb").setAsBoolean(true);
  } else {
    ++recordnoninviati;
  }
  if (op == QLatin1String("C")) f("TS_PROTINVIO").clear();
  t.post();
  return true;
}

bool TSistemaTSSender::StoreSendResult() {
  if (fld(R, "ID").asInteger() <= 0) return true;
  try {
    const TSWriteValues v = currentValues(R);
    if (m_hold.Held()) m_hold.Write(TSWriteBack::Statement(), [&v](db::Query& q) { TSWriteBack::Bind(q, v); });
    else m_writer.Write(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TSistemaTSSender::Send(bool bulk) {
  if (isRunning) return false;
  // 1.
  try {
    if (!CheckAccount(R.objTS)) return false;
  } catch (const lm::Error& e) {
    ui::error(e.message());
    return false;
  }
  // 2.
  isRunning = true;
  if (onRunning) onRunning(bulk, true);
  if (!bulk) QApplication::setOverrideCursor(Qt::WaitCursor);
  m_warningsBefore = R.CountW;
  const int contRec = fld(R, "ContRec").asInteger();
  bool sent = false;
  try {
    // 3.
    if (id_compilazione == 0) id_compilazione = ops()->NewCompilation(credentials(R.objTS));
    // 4.
    if (bulk) return StartSend(true);
    R.AdmitAll(true);  // the filter moves the cursor: back to the record
    R.dxMemData1.locate(K("ContRec"), contRec);
    sent = StartSend(false);
  } catch (const lm::Error& e) {
    if (R.dxMemData1.isEditing()) R.dxMemData1.cancel();
    endSend(bulk);
    ui::error(e.message());
    return false;
  }
  // 5.
  QString esito;
  if (sent && R.dxMemData1.locate(K("ContRec"), contRec)) {
    esito = fld(R, "esito_chiamata_ts").asString();
    if (fld(R, "id_invio").asInteger() == -1) {
      R.dxMemData1.edit();
      fld(R, "id_invio").clear();
      fld(R, "inviato").setAsBoolean(true);
      fld(R, "aggiornadb").setAsBoolean(false);
      R.dxMemData1.post();
      if (esito != QLatin1String("2")) ++R.CountInv;
    }
  }
  endSend(false);
  if (!sent) return false;
  QApplication::beep();
  if (recordnoninviati > 0)
    ui::warning(QStringLiteral("Attenzione: ci sono %1 record non accettati per errore.").arg(recordnoninviati));
  if (R.CountW > 0 && R.CountW != m_warningsBefore)
    ui::warning(QStringLiteral("Attenzione: ci sono record Inviati ma non Accolti."));
  else if (esito == QLatin1String("1"))
    ui::warning(QStringLiteral("Attenzione: record non accettato."));
  return true;
}

void TSistemaTSSender::endSend(bool bulk) {
  m_writer.Close();
  if (!bulk) {
    QApplication::restoreOverrideCursor();
    R.AdmitAll(false);
  }
  isRunning = false;
  if (onRunning) onRunning(bulk, false);
  if (onCountsChanged) onCountsChanged();
}

bool TSistemaTSSender::StartSend(bool bulk) {
  if (!bulk) return SendRecord(false);
  QList<int> order;
  for (R.dxMemData1.first(); !R.dxMemData1.eof(); R.dxMemData1.next()) order << fld(R, "ContRec").asInteger();
  R.AdmitAll(true);
  R.dxMemData1.disableControls();
  m_thread = new TThreadInvio(*this, order);
  connect(m_thread, &QThread::finished, this, &TSistemaTSSender::SendFinished, Qt::QueuedConnection);
  m_thread->start();
  return true;
}

void TSistemaTSSender::SendFinished() {
  TThreadInvio* th = m_thread;
  if (!th) return;
  th->wait();
  m_thread = nullptr;
  delete th;
  const QStringList failed = StorePendingResults();
  R.dxMemData1.enableControls();
  endSend(true);
  QCoreApplication::processEvents();
  if (!failed.isEmpty())
    ui::warning(QStringLiteral("Non è stato possibile registrare nei file dati l'esito di questi record "
                               "(verranno riproposti per l'invio):\n") +
                failed.join('\n'));
  if (recordnoninviati > 0)
    ui::warning(QStringLiteral("Attenzione: ci sono %1 record non accettati per errore.").arg(recordnoninviati));
  if (R.CountW > 0) ui::warning(QStringLiteral("Attenzione: ci sono record Inviati ma non Accolti."));
}

QStringList TSistemaTSSender::StorePendingResults() {
  QStringList failed;
  ds::MemDataSet& t = R.dxMemData1;
  R.AdmitAll(true);
  TSWriteBack pending;
  pending.SetFiles(m_files);
  for (t.first(); !t.eof(); t.next()) {
    if (!fld(R, "aggiornadb").asBoolean() || fld(R, "ID").asInteger() <= 0 || fld(R, "Codice").asInteger() <= 0) continue;
    try {
      pending.Write(currentValues(R));
    } catch (const std::exception&) {
      failed << QStringLiteral("documento %1, file %2, protocollo %3")
                    .arg(fld(R, "numDocumento").asString())
                    .arg(fld(R, "nFile").asInteger())
                    .arg(fld(R, "TS_PROTINVIO").asString());
    }
  }
  pending.Close();
  for (t.first(); !t.eof(); t.next()) {
    if (fld(R, "id_invio").asInteger() != -1) continue;
    t.edit();
    fld(R, "id_invio").clear();
    fld(R, "aggiornadb").setAsBoolean(false);
    fld(R, "inviato").setAsBoolean(true);
    t.post();
    if (fld(R, "esito_chiamata_ts").asString() != QLatin1String("2")) ++R.CountInv;
  }
  R.AdmitAll(false);
  t.first();
  return failed;
}

bool TSistemaTSSender::SendFromEditor(int button) {
  if (LoadSistemaTSLibrary() != 1) return false;
  ds::MemDataSet& t = R.dxMemData1;
  const int contRec = fld(R, "ContRec").asInteger();
  t.disableControls();
  QString op;
  bool sent = false;
  try {
    R.AdmitAll(true);
    t.locate(K("ContRec"), contRec);
    t.edit();
    op = button == 0 ? (fld(R, "RimborsoNumDoc").asString().isEmpty() ? QStringLiteral("I") : QStringLiteral("R"))
                     : button == 1 ? QStringLiteral("V") : QStringLiteral("C");
    fld(R, "flagOperazione").setAsString(op);
    fld(R, "inviato").setAsBoolean(false);
    fld(R, "errore").setAsBoolean(false);
    t.post();
    sent = Send(false);  // on this record: the filter admits every record until the send ends
  } catch (...) {
    t.enableControls();
    throw;
  }
  t.enableControls();
  if (!sent) return false;
  R.AdmitAll(true);
  t.locate(K("ContRec"), contRec);
  const QString esito = fld(R, "esito_chiamata_ts").asString();
  const QString descr = fld(R, "descrizione_risposta_ts").asString();
  const bool noProtocol = fld(R, "TS_PROTINVIO").asString().isEmpty();
  R.AdmitAll(false);
  if (!esito.isEmpty()) {
    ui::showMessage(descr);
    return false;
  }
  if (op == QLatin1String("C") && noProtocol) {
    if (R.CountInv > 0) --R.CountInv;
    if (onCountsChanged) onCountsChanged();
    ui::information(QStringLiteral("Operazione eseguita correttamente"));
    return true;
  }
  return false;
}

void TSistemaTSSender::FetchOutcome(bool beep) {
  if (LoadSistemaTSLibrary() != 1) return;
  const QString prot = fld(R, "TS_PROTINVIO").asString();
  if (prot.isEmpty()) throw lm::Error(QStringLiteral("Protocollo non presente"));
  json::Object req = credentials(R.objTS);
  req.set(K("protocollo_ts"), prot);
  json::Object answer;
  ops()->ReadOutcome(req, answer);
  // The outcome object itself; a relay envelope is opened for it.
  if (answer && answer.A(K("dati"))) answer = answer.A(K("dati")).objectAt(0);
  if (!answer) answer = json::Object::New();
  R.dxMemData1.edit();
  fld(R, "descrizione_risposta_ts").setAsString(answer.S(K("descrizione_risposta_ts")));
  fld(R, "codice_risposta_ts").setAsString(answer.S(K("codice_risposta_ts")));
  fld(R, "tipo_risposta_ts").setAsString(answer.S(K("tipo_risposta_ts")));
  R.dxMemData1.post();
  if (beep) QApplication::beep();
}

void TSistemaTSSender::ShowExpenseState() {
  if (LoadSistemaTSLibrary() != 1) return;
  const QString prot = fld(R, "TS_PROTINVIO").asString();
  if (prot.isEmpty()) throw lm::Error(QStringLiteral("Protocollo non presente"));
  json::Object req = credentials(R.objTS);
  req.set(K("protocollo_ts"), prot);
  ops()->ShowOutcome(req);
}

void TSistemaTSSender::ChangePassword() {
  if (LoadSistemaTSLibrary() != 1) return;
  QString pwd;
  if (!ui::passwordQuery(QStringLiteral("Password sistemaTS"), QStringLiteral("Inserire la nuova password"), pwd) ||
      pwd.isEmpty())
    return;
  json::Object account;
  ops()->GetAccountData(R.objTS, account);
  if (!account) return;
  json::Object check = json::Object::New();
  check.set(K("user_ts"), account.S(K("user_ts")));
  check.set(K("pincode"), account.S(K("pincode")));
  check.set(K("pwd_ts"), pwd);
  if (!ops()->CheckCredentials(check)) return;
  json::Object save = credentials(R.objTS);
  save.set(K("pwd_ts"), pwd);
  json::Object answer;
  ops()->SaveAccountData(save, answer);
  if (answer && answer.I(K("codice")) <= 10) ui::information(QStringLiteral("Password salvata con successo"));
  else ui::error(answer ? answer.S(K("response_message")) : QStringLiteral("Nessuna risposta dal server"));
}

void TSistemaTSSender::ShowTsAnswer(const QString& title, const json::Object& outcome) {
  ui::showMessage(title + QStringLiteral("\r\nTipo Risposta TS ") + outcome.S(K("tipo_risposta_ts")) +
                  QStringLiteral("\r\nCodice Risposta TS ") + outcome.S(K("codice_risposta_ts")) +
                  QStringLiteral("\r\nDescrizione TS ") + outcome.S(K("descrizione_risposta_ts")));
}

void TSistemaTSSender::RequestStop() {
  if (m_thread) m_thread->stopAsked = true;
}

void TSistemaTSSender::StopAndWait() {
  if (!m_thread) return;
  RequestStop();
  QEventLoop loop;
  connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
  if (!m_thread->isFinished()) loop.exec();
  SendFinished();
}

// --- the sending thread

TThreadInvio::TThreadInvio(TSistemaTSSender& sender, QList<int> order) : S(sender), m_order(std::move(order)) {
  ntot = int(m_order.size());
}

void TThreadInvio::ShowProgress() {
  ++ncur;
  if (S.onProgress) S.onProgress(QStringLiteral("Record %1 di %2").arg(ncur).arg(ntot));
}

void TThreadInvio::NextRecord(int position) {
  if (position < m_order.size()) S.R.dxMemData1.locate(QStringLiteral("ContRec"), m_order[position]);
}

void TThreadInvio::HandleError() {
  if (!FAbort) QMetaObject::invokeMethod(this, &TThreadInvio::ShowError, Qt::QueuedConnection);
}

void TThreadInvio::ShowError() { ui::error(FException); }

void TThreadInvio::run() {
  ncur = 0;
  RunOnMainThread([this] { NextRecord(0); });
  for (int i = 0; i < m_order.size() && !stopAsked; ++i) {
    RunOnMainThread([this] { ShowProgress(); });
    try {
      S.SendRecord(true);
    } catch (const lm::Error& e) {
      FException = e.message();
      HandleError();
      break;
    } catch (const std::exception& e) {
      FException = QString::fromUtf8(e.what());
      HandleError();
      break;
    }
    RunOnMainThread([this, i] { NextRecord(i + 1); });
  }
  S.m_writer.Close();
}
