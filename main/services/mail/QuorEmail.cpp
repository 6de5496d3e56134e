/*
 * Sends e-mail through the desktop's mail client or by SMTP, and keeps the settings and message
 * texts it needs in a row of IMP_MODULE. STRUCT_1 holds the settings as XML and STRUCT_2 the
 * typical e-mails, edited through an in-memory table whose handlers write changes back.
 * LeggiImpostazioni comes first: it opens the row, creating it if absent, and fills that table. A
 * send takes the in-flight marker, picks or composes a text, replaces the placeholders and reaches
 * Invia, which chooses the way. A background SMTP send runs in a TEmailThread, which releases the
 * marker itself and reports its outcome to the receiver's thread.
 */
#include "QuorEmail.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>

#include "DMTableSql.h"
#include "FbWriteOnce.h"
#include "LmError.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "SecretStore.h"

namespace {

// True while a send or its composition is running. Shared by the whole process and atomic, because
// TEmailThread clears it from its own thread.
std::atomic<bool> g_inFlight{false};

const QString kInCorso = QStringLiteral("Attendere invio di altre email ancora in corso");

}  // namespace

// The marker, taken at once or refused; released at the end of scope unless handed on.
class TEmailMarker {
public:
  TEmailMarker() {
    bool expected = false;
    // Test and set are one step, so two callers cannot both find the flag false. The loser throws
    // out of the constructor, so its destructor does not run and the winner's flag stays set.
    if (!g_inFlight.compare_exchange_strong(expected, true)) throw lm::Error(kInCorso);
  }
  ~TEmailMarker() {
    if (m_owned) g_inFlight = false;
  }
  void handOver() { m_owned = false; }  // a background send releases it
  // Not copyable: with two owners, the first one destroyed would clear the flag while the other
  // still relied on it.
  TEmailMarker(const TEmailMarker&) = delete;
  TEmailMarker& operator=(const TEmailMarker&) = delete;

private:
  bool m_owned = true;
};

namespace {

// A null, closed or empty dataset and an unknown field all give an empty string, so callers cannot
// tell these cases from an empty field.
QString text(ds::DataSet* d, const char* field) {
  ds::Field* f = d && d->active() && !d->isEmpty() ? d->findField(QLatin1String(field)) : nullptr;
  return f ? f->asString() : QString();
}

void showSuccess() {
  ui::information(QStringLiteral("Email inviata con successo!!"), QStringLiteral("Avviso invio email"));
}

}  // namespace

TQuorEmail::TQuorEmail(ds::SqlDataSet* FDS_IMP, ds::MemDataSet* FDS_MSG, QObject* parent)
    : QObject(parent), DS_IMP(FDS_IMP), DS_MSG(FDS_MSG) {
  setObjectName(QStringLiteral("QuorEmail"));
  // SalvaDati and SalvaConfig edit and post this dataset, so it needs its write statements; one
  // that already has an insert statement keeps its own.
  if (DS_IMP && DS_IMP->insertSQL().isEmpty()) MakeTableWritable(*DS_IMP, QStringLiteral("IMP_MODULE"));
  if (DS_MSG) {
    if (DS_MSG->fieldCount() == 0) {
      // These names must match the child elements of a STRUCT_2 record, because LeggiDati assigns
      // the values by field name.
      DS_MSG->addField(QStringLiteral("C0"), ds::FieldType::String, 20);
      DS_MSG->addField(QStringLiteral("C1"), ds::FieldType::Memo);
      DS_MSG->addField(QStringLiteral("C2"), ds::FieldType::String, 60);
    }
    // The handlers capture this, so the destructor has to remove them from a table that may
    // outlive the object. While isLoading is set they do nothing.
    DS_MSG->afterPost = [this](ds::DataSet&) { OnSalvaDataset(); };
    DS_MSG->afterDelete = [this](ds::DataSet&) { OnSalvaDataset(); };
    DS_MSG->afterInsert = [this](ds::DataSet&) { OnAfterInsert(); };
  }
}

TQuorEmail::~TQuorEmail() {
  if (DS_MSG) DS_MSG->afterPost = DS_MSG->afterDelete = DS_MSG->afterInsert = nullptr;
  // Background sends report to this object, so it waits for those still running. Entries of
  // threads already deleted have become null and are skipped.
  for (const QPointer<QThread>& t : m_threads)
    if (t) t->wait();
}

bool TQuorEmail::InvioInCorso() { return g_inFlight; }

// One record for the whole process, shared by all TQuorEmail objects and overwritten by the next
// send; the reference does not keep the values of a given message.
TEmailRec& TQuorEmail::UltimoDestinatario() {
  static TEmailRec rec;
  return rec;
}

QString TQuorEmail::ConfigXml() const { return text(DS_IMP, "STRUCT_1"); }

void TQuorEmail::LeggiImpostazioni() {
  isLoading = true;
  sendLocalClient = true;
  isNotificaDiario = false;
  // Clears isLoading on every way out, early returns and exceptions included; left set, it would
  // stop later edits of the typical e-mails from being saved.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{isLoading};
  if (!DS_IMP) return;
  if (!DS_IMP->active()) DS_IMP->open();
  if (DS_IMP->isEmpty() && DS_IMP->database()) {
    // Inserted only when absent, with the typical e-mails, in a transaction of its own:
    // programs starting together on a new configuration database each find it missing,
    // and the first one's row stands.
    db::Database* database = DS_IMP->database();
    db::writeOnce(*database, [database](db::Transaction& tr) {
      db::Query q(database, &tr);
      q.setSQL(QStringLiteral("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_2) "
                              "select 22, 0, 'EmailImp', 'EmailMsg', :TIPICHE from RDB$DATABASE "
                              "where not exists (select 1 from IMP_MODULE where ID = 22)"));
      q.bind(QStringLiteral("TIPICHE"), EmailTipicheToXml(EmailTipichePredefinite()));
      q.execute();
    });
    // The row was written in a separate transaction, by this program or another, so the dataset
    // must read again before STRUCT_1 and STRUCT_2 are used.
    DS_IMP->refresh();
  }
  const QString xml = ConfigXml();
  if (!xml.isEmpty()) {
    bool ok = false;
    const TEmailSettings s = TEmailSettings::FromXml(xml, &ok);
    if (ok) {
      // Only the elements that exist change the defaults.
      sendLocalClient = xml.contains(QLatin1String("<CBLocalClient")) ? s.CBLocalClient : sendLocalClient;
      isNotificaDiario = xml.contains(QLatin1String("<CBNotificaDiario")) ? s.CBNotificaDiario : isNotificaDiario;
      if (xml.contains(QLatin1String("<RubricaEmail"))) listRubrica = s.Rubrica;
    }
  }
  LeggiDati();
}

// Rebuilds the in-memory table from STRUCT_2. The document is parsed before the table is touched,
// so a parse error costs no rows.
void TQuorEmail::LeggiDati() {
  if (!DS_IMP || !DS_MSG) return;
  const QString xml = text(DS_IMP, "STRUCT_2");
  QList<QList<QPair<QString, QString>>> records;
  if (!xml.isEmpty()) {
    bool ok = false;
    records = EmailTipicheFromXml(xml, &ok);
    if (!ok) return;  // a damaged document leaves the table as it was
  }
  // Saved and restored instead of simply cleared, since LeggiImpostazioni calls this with the flag
  // already set. Without it, each append below would open the edit dialog and each post would
  // write a half-filled table over STRUCT_2.
  const bool loading = isLoading;
  isLoading = true;
  DS_MSG->close();
  DS_MSG->open();
  DS_MSG->emptyTable();
  if (records.isEmpty()) {
    // An older row without typical e-mails gets the defaults once, whichever program
    // starting with it writes them first.
    const QString defaults = EmailTipicheToXml(EmailTipichePredefinite());
    if (db::Database* database = DS_IMP->database()) {
      db::writeOnce(*database, [database, &defaults](db::Transaction& tr) {
        db::Query q(database, &tr);
        q.setSQL(QStringLiteral("update IMP_MODULE set STRUCT_2 = :TIPICHE where ID = 22 "
                                "and (STRUCT_2 is null or char_length(STRUCT_2) = 0)"));
        q.bind(QStringLiteral("TIPICHE"), defaults);
        q.execute();
      });
      DS_IMP->refresh();
    }
    records = EmailTipicheFromXml(text(DS_IMP, "STRUCT_2"));
    // Last resort, in memory: a STRUCT_2 that is not empty but has no records, such as a bare root
    // element, is not matched by the update above, so the defaults are shown without being stored.
    if (records.isEmpty()) records = EmailTipicheFromXml(defaults);
  }
  for (const auto& rec : records) {
    DS_MSG->append();
    for (const auto& [name, value] : rec)
      if (ds::Field* f = DS_MSG->findField(name)) f->setAsString(value);
    DS_MSG->post();
  }
  DS_MSG->first();
  isLoading = loading;
}

// Rewrites STRUCT_2 as a whole from the rows of the in-memory table, so that table must be fully
// loaded first: a row missing there disappears from the stored document.
void TQuorEmail::SalvaDati() {
  if (!DS_IMP || !DS_MSG || !DS_MSG->active()) return;
  // A row still being edited is posted first, otherwise its new values might not be among those
  // collected below.
  if (DS_MSG->isEditing()) DS_MSG->post();
  QList<TEmailTipica> rows;
  const int c0 = DS_MSG->fieldByName(QStringLiteral("C0")).index();
  const int c1 = DS_MSG->fieldByName(QStringLiteral("C1")).index();
  const int c2 = DS_MSG->fieldByName(QStringLiteral("C2")).index();
  DS_MSG->fetchAll();
  for (int i = 0; i < DS_MSG->fetchedCount(); ++i)
    rows << TEmailTipica{DS_MSG->valueAt(i, c0).toString(), DS_MSG->valueAt(i, c1).toString(),
                         DS_MSG->valueAt(i, c2).toString()};
  if (!DS_IMP->active()) DS_IMP->open();
  DS_IMP->edit();
  DS_IMP->fieldByName(QStringLiteral("STRUCT_2")).setAsString(EmailTipicheToXml(rows));
  DS_IMP->post();
}

void TQuorEmail::OnSalvaDataset() {
  if (!isLoading) SalvaDati();
}

// Runs when the user adds a row: fills it with the standard new text and opens the dialog at once.
// Cancelling there also drops the new row, as ModificaMsg cancels the pending insert.
void TQuorEmail::OnAfterInsert() {
  if (isLoading) return;
  const TEmailTipica n = EmailTipicaNuova();
  DS_MSG->fieldByName(QStringLiteral("C0")).setAsString(n.C0);
  DS_MSG->fieldByName(QStringLiteral("C1")).setAsString(n.C1);
  DS_MSG->fieldByName(QStringLiteral("C2")).setAsString(n.C2);
  ModificaMsg(nullptr);
}

// Returns the first child of each stored record, which is the e-mail's name. It reads STRUCT_2 and
// not the table, so a row not yet saved is not listed.
QStringList TQuorEmail::ListaSoggetti() const {
  QStringList out;
  for (const auto& rec : EmailTipicheFromXml(text(DS_IMP, "STRUCT_2"))) out << rec.value(0).second;
  return out;
}

// The first record with exactly this name wins. An unknown name gives an empty text, which the
// senders take as "nothing to send".
TEmailString TQuorEmail::TestoDaSoggetto(const QString& strNome) const {
  if (!DS_IMP) throw lm::Error(QStringLiteral("File di configurazione nullo"));
  for (const auto& rec : EmailTipicheFromXml(text(DS_IMP, "STRUCT_2")))
    if (rec.value(0).second == strNome) return EmailTipicaPosizionale(rec);
  return {};
}

// Lets the user complete the message in the dialog. listFile and listTo are both input and result:
// on cancel they stay as they were and the returned text is empty, which stops the send.
TEmailString TQuorEmail::ComponiTestoEmail(const QString& strNome, QStringList& listFile, QString& listTo) {
  // Configurations stored without the "Agenda" text receive the predefined one here, so that the
  // dialog can find it by name.
  if (strNome == QLatin1String("Agenda") && !ListaSoggetti().contains(strNome) && DS_MSG) {
    for (const TEmailTipica& t : EmailTipichePredefinite())
      if (t.C0 == strNome) {
        const bool loading = isLoading;
        // Keeps the append from opening the edit dialog and the post from saving; SalvaDati is
        // then called once, with the row complete.
        isLoading = true;
        DS_MSG->append();
        DS_MSG->fieldByName(QStringLiteral("C0")).setAsString(t.C0);
        DS_MSG->fieldByName(QStringLiteral("C1")).setAsString(t.C1);
        DS_MSG->fieldByName(QStringLiteral("C2")).setAsString(t.C2);
        DS_MSG->post();
        isLoading = loading;
        SalvaDati();
      }
  }
  TImpEmailData data;
  data.page = 2;
  data.configStream = ConfigXml();
  data.nome = strNome;
  data.listTo = listTo;
  data.files = listFile;
  if (!Dialog(*this, data, nullptr)) return {};
  listFile.clear();
  // Files that no longer exist are dropped here, before they reach the mail client or the SMTP
  // message.
  for (const QString& f : data.files)
    if (QFileInfo::exists(f)) listFile << f;
  listTo = data.listTo;
  return {data.nome, data.soggetto, data.body};
}

// Returns the subject of the message, or an empty string when nothing was sent: composition
// cancelled, text not found, no address, or mail client failed. With wait false and SMTP, the
// subject means that the send has started, not that it succeeded.
QString TQuorEmail::InviaEmailSingola(const QString& listToEmail, const QString& strNome, const QStringList& listFile,
                                      bool showmsg, bool forceComponi, bool wait, const TSent& onSent) {
  // The marker is taken before composing: a send started while the dialog is
  // open is refused and cannot change this message's recipient.
  TEmailMarker marker;
  QString to = listToEmail;
  // Set before composing, so that the recipient is already known while the dialog is open;
  // InviaEmailRiga sets it again, as the user may have changed the line.
  UltimoDestinatario() = ParseEmailRec(to);
  QStringList files = listFile;
  TEmailString testo;
  if (strNome.isEmpty() || forceComponi)
    testo = ComponiTestoEmail(strNome, files, to);
  else
    testo = TestoDaSoggetto(strNome);
  if (testo.strBody.isEmpty()) return {};
  return InviaEmailRiga(marker, to, testo, files, showmsg, wait, onSent);
}

QString TQuorEmail::InviaEmailRiga(TEmailMarker& marker, const QString& line, const TEmailString& testo, const QStringList& listFile,
                                   bool showmsg, bool wait, const TSent& onSent) {
  const TEmailRec rec = ParseEmailRec(line);
  UltimoDestinatario() = rec;
  // A line such as "surname,name" has one comma and so no address: it is skipped without an error.
  if (rec.Email.isEmpty()) return {};
  TEmailMessage msg;
  msg.smtp.to = {rec.Email};
  msg.subject = ApplicaSegnaposti(testo.strSoggetto, rec);
  // Placeholders without a value stay in the text: a line with just an address leaves "#Nome" as
  // it is. This plain version goes to the local mail client, while SMTP uses the HTML made from
  // it.
  const QString body = ApplicaSegnaposti(testo.strBody, rec);
  msg.smtp.subject = msg.subject;
  msg.smtp.html = EmailHtml(body);
  if (!listFile.isEmpty()) msg.smtp.text = QStringLiteral("Questa email necessita di un client di posta html");
  msg.smtp.attachments = listFile;
  return Invia(marker, msg, {}, body, showmsg, wait, onSent);
}

// Chooses the way of sending. The local client and the waiting SMTP send finish before returning,
// so the caller's marker is released at the end of its scope and onSent runs here. The third way
// returns at once and leaves both to the thread. A failure of the waiting send reaches the caller
// as an exception.
QString TQuorEmail::Invia(TEmailMarker& marker, TEmailMessage msg, const QStringList& bccOnly, const QString& body, bool showmsg, bool wait,
                          const TSent& onSent) {
  msg.smtp.bcc << bccOnly;
  if (sendLocalClient) {
    if (!InviaConClientLocale(msg.smtp.to, msg.smtp.bcc, msg.subject, body, msg.smtp.attachments)) return {};
    if (onSent) onSent(msg.subject);
    return msg.subject;
  }
  if (wait) {
    InviaSmtp(msg, ConfigXml(), showmsg);
    if (onSent) onSent(msg.subject);
    return msg.subject;
  }
  // From here run() clears the flag. If the marker kept it, the end of the caller's scope would
  // allow a second send while this one is still on its way.
  marker.handOver();
  Start(msg, showmsg, onSent);
  return msg.subject;
}

void TQuorEmail::Start(TEmailMessage msg, bool showmsg, const TSent& onSent) {
  auto* t = new TEmailThread(std::move(msg), ConfigXml(), showmsg, onSent, this);
  // The thread has no parent, so this connection is what frees it; its entry in m_threads then
  // becomes null and is removed at the next start.
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  m_threads.removeAll(nullptr);
  m_threads << t;
  t->start();
}

// Sends one text to many recipients in one of two ways, chosen by the first non-blank line. If
// that has a surname, each line gets a message of its own with its placeholders filled in;
// otherwise one message goes to all addresses in blind copy. Three lines thus give three messages
// if the first is "surname,name,address", but one message with three blind copies if it is a bare
// address.
void TQuorEmail::InviaEmailCircolare(const QStringList& listToEmail, const QString& strNome,
                                     const QStringList& listFile, bool showmsg,
                                     const std::function<void(const QString&)>& progress) {
  QStringList files = listFile;
  TEmailString testo;
  {
    TEmailMarker marker;  // nothing else starts while the dialog is open
    if (strNome.isEmpty()) {
      QString to = QStringLiteral("Indirizzi multipli per invio circolare");
      testo = ComponiTestoEmail(QString(), files, to);
    } else {
      testo = TestoDaSoggetto(strNome);
    }
  }
  if (testo.strBody.isEmpty()) return;
  QStringList lines;
  for (const QString& l : listToEmail)
    if (!l.trimmed().isEmpty()) lines << l;
  if (lines.isEmpty()) throw lm::Error(QStringLiteral("Destinatari non passati"));
  if (!ParseEmailRec(lines.first()).Cognome.isEmpty()) {
    bool failed = false;  // a line with an address that was not sent (already said)
    for (int i = 0; i < lines.size(); ++i) {
      if (progress) progress(QStringLiteral("Invio in corso email %1 di %2").arg(i + 1).arg(lines.size()));
      // Taken anew for each message and released at the end of the pass. If another send holds it
      // by then, the exception ends the loop and the remaining lines are not sent.
      TEmailMarker marker;
      // Waits for each message, so they leave one at a time and in order. Success boxes are off
      // here, and a single one follows the loop. An SMTP error leaves the loop as an exception; a
      // line without an address does not count as failed.
      if (InviaEmailRiga(marker, lines.at(i), testo, files, false, true, {}).isEmpty() &&
          !ParseEmailRec(lines.at(i)).Email.isEmpty())
        failed = true;
    }
    if (showmsg && !failed) showSuccess();
    return;
  }
  TEmailMessage msg;
  const TEmailRec none;
  // One text serves everybody, so the placeholders are removed: no single recipient's values could
  // fill them.
  msg.subject = ApplicaSegnaposti(testo.strSoggetto, none, true);
  const QString body = ApplicaSegnaposti(testo.strBody, none, true);
  msg.smtp.subject = msg.subject;
  msg.smtp.html = EmailHtml(body);
  if (!files.isEmpty()) msg.smtp.text = QStringLiteral("Questa email necessita di un client di posta html");
  msg.smtp.attachments = files;
  // The addresses go in blind copy so that the recipients do not see one another; the "to" list
  // stays empty.
  QStringList bcc;
  for (const QString& l : lines)  // a line that carries a name goes by its address
    if (const QString a = ParseEmailRec(l).Email; !a.isEmpty()) bcc << a;
  TEmailMarker marker;
  Invia(marker, msg, bcc, body, showmsg, false, {});
}

void TQuorEmail::SalvaConfig(const QString& xml) {
  if (!DS_IMP) throw lm::Error(QStringLiteral("File di configurazione nullo"));
  if (!DS_IMP->active()) DS_IMP->open();
  DS_IMP->edit();
  DS_IMP->fieldByName(QStringLiteral("STRUCT_1")).setAsString(xml);
  DS_IMP->post();
  // The flags in memory follow the saved document, so the next send already uses the newly chosen
  // way without another LeggiImpostazioni.
  const TEmailSettings s = TEmailSettings::FromXml(xml);
  sendLocalClient = s.CBLocalClient;
  isNotificaDiario = s.CBNotificaDiario;
}

bool TQuorEmail::ImpostaPagina(int page, QWidget* parent) {
  TImpEmailData data;
  data.page = page;
  data.configStream = ConfigXml();
  if (!Dialog(*this, data, parent)) return false;
  SalvaConfig(data.configStream);
  return true;
}

bool TQuorEmail::ImpostaServer(QWidget* parent) { return ImpostaPagina(0, parent); }

bool TQuorEmail::ImpostaRubrica(QWidget* parent) { return ImpostaPagina(3, parent); }

// Edits the current row, whether it is being browsed or has just been inserted. The fields are
// written after the dialog is accepted, so cancelling leaves an existing row untouched.
bool TQuorEmail::ModificaMsg(QWidget* parent) {
  if (!DS_MSG || !DS_MSG->active()) return false;
  TImpEmailData data;
  data.page = 1;
  data.configStream = ConfigXml();
  data.nome = DS_MSG->fieldByName(QStringLiteral("C0")).asString();
  data.body = DS_MSG->fieldByName(QStringLiteral("C1")).asString();
  data.soggetto = DS_MSG->fieldByName(QStringLiteral("C2")).asString();
  if (!Dialog(*this, data, parent)) {
    if (DS_MSG->isEditing()) DS_MSG->cancel();
    return false;
  }
  // A row coming from OnAfterInsert is already in insert state and must stay in it; one that is
  // just being browsed has to be put in edit state first.
  if (!DS_MSG->isEditing()) DS_MSG->edit();
  DS_MSG->fieldByName(QStringLiteral("C0")).setAsString(data.nome);
  DS_MSG->fieldByName(QStringLiteral("C1")).setAsString(data.body);
  DS_MSG->fieldByName(QStringLiteral("C2")).setAsString(data.soggetto);
  DS_MSG->post();  // saves (after-post)
  return true;
}

// Tries the settings passed in, which need not be saved yet. It goes by SMTP whatever
// sendLocalClient says, and shows the outcome in a box.
void TQuorEmail::InviaTest(const QString& configXml, const QString& to, const QString& subject, const QString& html) {
  TEmailMarker marker;
  TEmailMessage msg;
  msg.smtp.to = {to.trimmed()};
  msg.subject = subject;
  msg.smtp.subject = subject;
  msg.smtp.html = html;
  auto* t = new TEmailThread(msg, configXml, true, {}, this);
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  m_threads.removeAll(nullptr);
  m_threads << t;
  // Handed over as late as possible: if something above throws, the marker still releases the
  // flag. After this, only run() does.
  marker.handOver();
  t->start();
}

// Completes the message with sender, signature and fixed blind copy, then sends it and blocks
// until done. msg is a copy, so these additions do not reach the caller. The signature is added
// here, so messages for the local mail client do not pass through this step.
void InviaSmtp(TEmailMessage msg, const QString& configXml, bool showmsg) {
  bool hasRoot = false;
  const TEmailSettings s = TEmailSettings::FromXml(configXml, nullptr, &hasRoot);
  if (!hasRoot) throw lm::Error(QStringLiteral("Configurazione SMTP non trovata"));
  msg.smtp.fromAddress = s.DaEmail;
  msg.smtp.fromName = s.DaNome;
  if (!s.Firma.isEmpty()) msg.smtp.html += QStringLiteral("\r\n<p>") + s.Firma + QStringLiteral("</p>");
  if (!s.EmailBCC.trimmed().isEmpty()) msg.smtp.bcc << s.EmailBCC.trimmed();
  try {
    // Server() belongs inside the try: it throws SecretError when the stored password cannot be
    // read, and that must reach the caller as the same lm::Error as a network failure.
    net::sendSmtp(s.Server(), msg.smtp);
  } catch (const net::Error& e) {
    throw lm::Error(QStringLiteral("Invio email non riuscito: ") + e.message());
  } catch (const secrets::SecretError& e) {
    throw lm::Error(QStringLiteral("Invio email non riuscito: ") + e.message());
  }
  if (showmsg) showSuccess();
}

TEmailThread::TEmailThread(TEmailMessage mesgMessage, QString configStream, bool shomsg, TQuorEmail::TSent onSent,
                           QObject* receiver)
    : fmesgMessage(std::move(mesgMessage)),
      fconfigStream(std::move(configStream)),
      fshomsg(shomsg),
      fonSent(std::move(onSent)),
      freceiver(receiver) {
  setObjectName(QStringLiteral("TEmailThread"));
}

// Runs in the worker thread, so it opens no windows itself: InviaSmtp is called with showmsg
// false, and the boxes are left to the function queued below. Exceptions become text here, since
// one leaving run() would end the program.
void TEmailThread::run() {
  QString error;
  try {
    InviaSmtp(fmesgMessage, fconfigStream, false);
  } catch (const lm::Error& e) {
    error = e.message();
  } catch (const std::exception& e) {
    error = QStringLiteral("Invio email non riuscito: ") + QString::fromUtf8(e.what());
  }
  g_inFlight = false;  // before the outcome: a new send may start from its handler
  QObject* target = freceiver ? freceiver.data() : qApp;
  if (!target) return;
  // Copied into locals because the queued function may run after deleteLater has destroyed this
  // thread object; it must not capture this.
  const QString subject = fmesgMessage.subject;
  const bool box = fshomsg;
  const TQuorEmail::TSent onSent = fonSent;
  QMetaObject::invokeMethod(
      target,
      [error, subject, box, onSent] {
        if (!error.isEmpty()) {
          // Never silent: the user learns that this e-mail did not leave.
          WriteLogLine(error + QStringLiteral(" (") + subject + QLatin1Char(')'), QStringLiteral("messaggi"));
          ui::error(error, QStringLiteral("Avviso invio email"));
          return;
        }
        if (box) showSuccess();
        if (onSent) onSent(subject);
      },
      Qt::QueuedConnection);
}

// Passes the message to the desktop's mail client through xdg-email and blocks meanwhile, up to 30
// seconds. True means that the tool ended with code 0, not that the user has actually sent the
// message.
bool InviaConClientLocale(const QStringList& to, const QStringList& bcc, const QString& subject, const QString& body,
                          const QStringList& files) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  QString failure;
  if (!tool.isEmpty()) {
    QStringList args;
    for (const QString& b : bcc) args << QStringLiteral("--bcc") << b;
    args << QStringLiteral("--subject") << subject << QStringLiteral("--body") << body;
    for (const QString& f : files) args << QStringLiteral("--attach") << f;
    for (const QString& t : to) args << t;
    QProcess p;
    p.start(tool, args);
    // Also false when the program could not be started, so that case is logged as "nessuna
    // risposta" too.
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished(1000);
      failure = QStringLiteral("nessuna risposta");
    } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      failure = QStringLiteral("codice %1").arg(p.exitCode());
    } else {
      return true;
    }
  }
  // Reached when the tool is missing or has failed. The part in brackets appears just in the
  // second case, which tells the two apart in the log.
  WriteLogLine(QStringLiteral("Gestore di posta non configurato") +
                   (failure.isEmpty() ? QString() : QStringLiteral(" (xdg-email: ") + failure + QLatin1Char(')')),
               QStringLiteral("messaggi"));
  ui::warning(QStringLiteral("Gestore di posta non configurato"));
  return false;
}
