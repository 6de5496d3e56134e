// The appointment book's requests to the main program (CERCAPAZIENTENOM,
// DATIPAZIENTE, NUOVOPAZIENTEDAAGENDA, NUOVOPPRESTAZIONEDAAGENDA, EMAILDAAGENDA,
// DATILABPAZIENTE) and their answers to the requesting window.
#include <QApplication>
#include <QDateTime>

#include "AgendaGateway.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "Ipc.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "patient/PatientAnamnesis.h"
#include "patient/PatientSession.h"

namespace {

// WM_COPYDATA codes of the answers.
constexpr quint32 kNuovoPaziente = 201;
constexpr quint32 kPaziente = 202;
constexpr quint32 kPrestazione = 203;

ipc::HWND requester(quint64 v) { return ipc::HWND(v); }

// Without text only the code is sent; otherwise the text goes with it. The main window is named as
// the sender in both cases.
void answer(const TAgendaContext& dm, quint64 to, quint32 code, const QString& text = QString()) {
  if (text.isEmpty())
    ipc::SendCopyData(requester(to), ipc::HWND(dm.MainWindowHandle()), code);
  else
    ipc::SendCopyDataText(requester(to), ipc::HWND(dm.MainWindowHandle()), code, text);
}

// Gives 0 for an empty category, an unknown one or a closed configuration database. The
// transaction is the shared one: it is started when needed and not ended here.
int categoryIcon(TAgendaContext& dm, const QString& sigla) {
  db::Database* config = dm.ConfigurationDatabase();
  if (sigla.isEmpty() || !config || !config->connected()) return 0;
  db::Query q(config, dm.ConfigurationTransaction());
  dm.ConfigurationTransaction()->startIfNeeded();
  q.setSQL(QStringLiteral("select ICONA from CATEGORY_AN where SIGLA = :SIGLA"));
  q.bind(QStringLiteral("SIGLA"), sigla);
  q.execute();
  const int icon = q.next() ? q.value(0).asInteger() : 0;
  q.close();
  return icon;
}

// A date as the laboratory box shows it: the day, and the time when there is one.
QString dateText(const db::Value& v) {
  const QVariant& x = v.variant();
  if (x.typeId() == QMetaType::QDate) return x.toDate().toString(QStringLiteral("dd/MM/yyyy"));
  if (x.typeId() == QMetaType::QDateTime) {
    const QDateTime t = x.toDateTime();
    // A timestamp at exactly midnight counts as a plain day and is shown without its time.
    return t.time() == QTime(0, 0) ? t.date().toString(QStringLiteral("dd/MM/yyyy"))
                                   : t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
  }
  return v.asString();
}

// Ties the wait cursor to a scope, so it is restored on an exception too. Override cursors need a
// QApplication, hence the cast: under a plain core application both ends do nothing.
struct WaitCursor {
  WaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
  }
};

}  // namespace

// Lets the user choose a patient from any data file, reads him there without loading him, and
// answers the window in WParam with the same text that goes on the clipboard. A cancelled search
// or an index out of range sends no answer.
void TAgendaGateway::RicercaPerAgenda(TMessage& m) {
  int file = -1, code = 0;
  if (!m_dm.ChoosePatient(file, code)) return;
  if (file < 0 || file >= m_dm.PatientFileCount()) return;
  db::Database* d = m_dm.PatientFile(file);
  db::Transaction* tr = m_dm.PatientFileTransaction(file);
  // Noted before anything is started, because it decides at the end whether the transaction is
  // somebody else's and must stay open.
  const bool running = tr->inTransaction();
  QString name;
  {
    if (!d->connected()) d->open();
    tr->startIfNeeded();
    db::Query q(d, tr);
    q.setSQL(QStringLiteral(
        "select Cognome,Nome,BADGE,FFlag,CONVENZIONATO,P from ANAGRAFICA where Codice_Cliente = :Codice_Cliente"));
    q.bind(QStringLiteral("Codice_Cliente"), code);
    q.execute();
    if (q.next()) {
      agendatext::TPaziente paz;
      paz.cognome = q.value(0).asString();
      paz.nome = q.value(1).asString();
      paz.badge = q.value(2).asString();
      paz.p = q.value(5).asString();
      // FFlag holds the category's code, which is turned into its icon number through the
      // configuration database.
      paz.icona = categoryIcon(m_dm, q.value(3).asString().trimmed());
      const QString agreement = q.value(4).asString();
      q.close();
      // The answer goes out before the alert, which handles pending events and may show a box; the
      // book need not wait for that.
      answer(m_dm, m.WParam, kPaziente, CopiaTestoPazAgenda(paz, agreement));
      name = paz.cognome + QLatin1Char(' ') + paz.nome;
      AlertAnamnesi(file, code, name);
    }
  }
  // A transaction that was already running is committed but kept active for its user. One started
  // here is ended, and its database closed unless it is the current data file, which the program
  // still needs.
  if (running)
    tr->commitRetaining();
  else {
    if (tr->inTransaction()) tr->commit();
    if (file != m_dm.CurIdFile()) d->close();
  }
}

// Works on the file's own connection and transaction; RicercaPerAgenda calls it before it ends
// them.
void TAgendaGateway::AlertAnamnesi(int fileIndex, int patientCode, const QString& name) {
  // A structure without alert fields shows nothing; never an error.
  try {
    m_dm.SyncAnamnesisTable();
    if (fileIndex < 0 || fileIndex >= m_dm.PatientFileCount()) return;
    const QStringList lines =
        AnamnesisAlertLines(m_dm.PatientFile(fileIndex), m_dm.PatientFileTransaction(fileIndex), patientCode);
    QCoreApplication::processEvents();
    if (!lines.isEmpty()) ShowAnamnesisAlert(name, lines);
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Anamnesi: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

// The key comes from the clipboard and WParam picks the search. For 1 and 2 the window to answer
// is in LParam, not in WParam as in the other requests; 0 sends nothing back from here.
void TAgendaGateway::RicercaInfoPerAgenda(TMessage& m) {
  const QString key = ipc::ClipboardText();
  switch (m.WParam) {
    case 0: m_dm.CaricaPazientePerCodice(key, false); return;
    case 1: {
      const QString r = m_dm.CercaPazienteTelefoni(key, 1);
      if (!r.isEmpty()) ipc::SendTextMessage(requester(quint64(m.LParam)), m_dm.EmailDaAgendaMessage(), 0, r);
      return;
    }
    case 2: {
      const QString r = m_dm.CercaPazienteCompleanni();
      // "[]" is the empty JSON list, so a day without birthdays sends no answer. The 1 in the
      // message tells this answer from the telephone one, which carries 0.
      if (r.trimmed() != QLatin1String("[]"))
        ipc::SendTextMessage(requester(quint64(m.LParam)), m_dm.EmailDaAgendaMessage(), 1, r);
      return;
    }
    default: return;
  }
}

void TAgendaGateway::NuovaPazDaAgenda(TMessage& m) {
  if (!m_dm.NuovaAnagrafica()) return;
  // The text has to be on the clipboard before the answer, since the answer carries the code
  // alone.
  TestoPazAgenda(CurrentPatient());
  answer(m_dm, m.WParam, kNuovoPaziente);
}

void TAgendaGateway::NuovaPrestDaAgenda(TMessage& m) {
  QString t, tempo;
  if (!m_dm.ChooseTreatment(t, tempo)) return;
  // Treatment "ABC" with "30" minutes is answered as "ABC,30", without minutes as "ABC".
  if (!tempo.isEmpty()) t += QLatin1Char(',') + tempo;
  answer(m_dm, m.WParam, kPrestazione, t);
}

void TAgendaGateway::sendMail(const QString& recipient, const QStringList& attachments) {
  m_dm.SendMail(recipient, QStringLiteral("Agenda"), attachments);
}

// WParam picks the request: 99 mails one image, 100 passes text to the cloud link, 0 mails files
// described line by line. Any other value is itself the window that gets the telephone answer.
void TAgendaGateway::EmailDaAgenda(TMessage& m) {
  const QString text = ipc::TextOf(m.LParam);
  // Remembers the files sent, which are deleted when the program ends; the list is made on first
  // use.
  auto keep = [](std::unique_ptr<QStringList>& list, const QStringList& files) {
    if (!list) list = std::make_unique<QStringList>();
    *list << files;
  };
  switch (m.WParam) {
    case 99:
      keep(m_dm.SentImages(), {text});
      sendMail(QString(), {text});
      return;
    case 100:
      if (m_dm.WebArea()) m_dm.UpdateCloudApp(text);
      return;
    case 0: {
      const QStringList lines = ipc::SplitLines(text);
      if (lines.isEmpty() || text.isEmpty()) throw lm::Error(QStringLiteral("Error Message"));
      QStringList files;
      QString recipient, address;
      // The order of lines matters. An "E:" before a "B:" replaces the patient's own EMAIL in
      // "COGNOME,NOME,address"; an "E:" after it replaces the whole recipient with the bare
      // address. "F:" lines just add up as attachments.
      for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("F:"))) {
          files << line.mid(2, 1000);
        } else if (line.startsWith(QLatin1String("E:"))) {
          address = recipient = line.mid(2);
        } else if (line.startsWith(QLatin1String("B:"))) {
          // A code of nobody leaves the recipient as it was: the loaded patient is someone else.
          if (!m_dm.CaricaPazientePerCodice(line.mid(2), true)) continue;
          recipient = FieldText(m_dm.PatientRow(), "COGNOME") + QLatin1Char(',') + FieldText(m_dm.PatientRow(), "NOME") +
                      QLatin1Char(',') + (address.isEmpty() ? FieldText(m_dm.PatientRow(), "EMAIL") : address);
        }
      }
      // With no usable "E:" or "B:" line the address is asked for; cancelling or leaving it blank
      // ends the request with nothing sent or recorded.
      if (recipient.isEmpty()) {
        QString typed;
        if (!ui::inputQuery(QStringLiteral("Invio Email"), QStringLiteral("Indirizzo email"), typed)) return;
        recipient = typed.trimmed();
        if (recipient.isEmpty()) return;
      }
      sendMail(recipient, files);
      keep(m_dm.SentDocuments(), files);
      return;
    }
    default: {
      QString out;
      for (const QString& line : ipc::SplitLines(text)) {
        if (line.isEmpty()) continue;
        const QString found = m_dm.CercaPazienteTelefoni(line, 0);
        // Each non-empty line comes back, followed by a tab and the result when there is one: "A"
        // unknown and "B" found give "A", then "B", tab, result.
        out += (found.isEmpty() ? line : line + QLatin1Char('\t') + found) + QStringLiteral("\r\n");
      }
      ipc::SendTextMessage(requester(m.WParam), m_dm.EmailDaAgendaMessage(), 0, out);
      return;
    }
  }
}

// Builds the text separately for each data file scanned and takes it over only when the file has
// prescriptions for the badge, so a file without them cannot blank an earlier result.
QString TAgendaGateway::DateConsegnaLab(const QString& badge) {
  QString result;
  m_dm.Patient().ScanDataFiles([&](int, db::Database& d, db::Transaction& tr, bool&) {
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral(
        "select prescrizioni.data,laboratorio,consegna_per,prova_dispositivo,prova_dispositivo2,prova_dispositivo3 "
        "from prescrizioni left join anagrafica on prescrizioni.codice_cliente = anagrafica.codice_cliente "
        "where anagrafica.badge = :BADGE"));
    q.bind(QStringLiteral("BADGE"), badge);
    q.execute();
    QString text;
    while (q.next()) {
      text += QStringLiteral("Prescrizione del ") + dateText(q.value(0)) + QStringLiteral("\r\n");
      // Columns 3 to 5 are the three trial dates, column 2 the final delivery; a null date gets no
      // line.
      for (int c : {3, 4, 5})
        if (!q.value(c).isNull()) text += QStringLiteral("Prova il ") + dateText(q.value(c)) + QStringLiteral("\r\n");
      if (!q.value(2).isNull()) text += QStringLiteral("Consegna finale il ") + dateText(q.value(2));
    }
    q.close();
    if (text.isEmpty()) return false;
    result = text;
    return true;
  });
  return result.isEmpty() ? QStringLiteral("Al paziente non risultano prescrizioni") : result;
}

void TAgendaGateway::MostraDataConsegnaLab(TMessage&) {
  const QString badge = ipc::ClipboardText();
  if (badge.isEmpty()) return;
  QString text;
  {
    // The inner scope restores the normal cursor before the message box opens.
    WaitCursor wait;
    text = DateConsegnaLab(badge);
  }
  ui::information(text, QStringLiteral("Data consegne laboratorio"));
}
