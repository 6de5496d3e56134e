/*
 * Builds what a tablet is offered: the links behind the QR codes, the anamnesis questions and a
 * patient's documents to read and sign. The offers are handed to the local server library, which
 * must load first, and are tied to a patient by his badge. Listing and withdrawing them works on
 * the WEBLOG rows of the configuration database, each call in its own transaction through
 * onConfig. InvioDocTable is the longest path: it reads the settings, adds documents to the
 * patient, renders them as pictures and passes the list to ServerDoc.
 */
#include "TabletOffers.h"

#include <QFile>
#include <QJsonDocument>

#include "LmError.h"
#include "DMCltFields.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Json.h"
#include "LogFile.h"
#include "Prompter.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "TabletContext.h"
#include "dbNameUtils.h"
#include "programs/RestServerLibrary.h"

namespace tablet {

const char* const kSitoPagine = "https://tablet.lumetra.it";

namespace {

// QrLink puts this badge in the test link and CancellaQR recognises it, so both must use the same
// constant.
const QString kTestBadge = QStringLiteral("testcodpers");
const QString kWelcome = QStringLiteral(
    "Benvenuto <paziente>\r\nprocedi con la compilazione della tua anamnesi\r\nAl termine clicca su Fine");

// One transaction of the configuration database: committed, or rolled back when it throws.
template <typename F>
void onConfig(TTabletContext& dm, F&& work) {
  // A query belongs to this transaction only if the work passes it on, and results must be copied
  // out before the work returns, as InLineRows does.
  db::Transaction tr(dm.ConfigurationDatabase());
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  work(tr);
  tr.commit();
}

}  // namespace

// The dialog is plugged in from outside by assigning to this reference. That must happen before
// the first ShowQr, since calling an empty std::function throws std::bad_function_call.
std::function<void(int, const QString&)>& QrDialog() {
  static std::function<void(int, const QString&)> f;
  return f;
}

void ShowQr(int kind, const QString& documents) {
  QrDialog()(kind, documents);
}

// The address counts only for local pages; otherwise the fixed site is returned and the argument
// is ignored.
QString HostHTTP(bool htmlLocale, const QString& address) {
  return htmlLocale ? QStringLiteral("http://%1:%2").arg(address).arg(kPorta) : QString::fromLatin1(kSitoPagine);
}

THost ResolveThisHost() {
  THost h;
  ResolveHostAddress(h.name, h.address, h.error);
  return h;
}

// Pictures and documents are always fetched from the server at the given address. The anamnesis
// page may come from another host, so its link also carries the address in "ip". Unlisted kinds,
// such as 4, get the registration page of the first data file.
QString QrLink(int kind, const QString& hostHttp, const QString& address, const QString& badge) {
  const QString server = QStringLiteral("http://%1:%2").arg(address).arg(kPorta);
  switch (kind) {
    case 0:
    case 3: return server + QStringLiteral("/immagini?id=") + badge;
    case 1: return hostHttp + QStringLiteral("/anamnesi.html?ip=") + address + QStringLiteral("&id=") + badge;
    case 2: return hostHttp + QStringLiteral("/anamnesi.html?ip=") + address + QStringLiteral("&id=") + kTestBadge;
    case 7: return server + QStringLiteral("/documenti?id=") + badge;
    default: return GeneralPageAddress(1, hostHttp, address, 0);
  }
}

// Choice 0 is the index page, 2 the registration page with a=1, and any other value the same page
// with a=0. Choice 2 with file 3 ends in "&f=3"; file 0 adds nothing.
QString GeneralPageAddress(int choice, const QString& hostHttp, const QString& address, int fileIndex) {
  QString a;
  if (choice == 0)
    a = hostHttp + QStringLiteral("/index.html?ip=") + address;
  else
    a = hostHttp + QStringLiteral("/anagrafica.html?a=%1&ip=").arg(choice == 2 ? 1 : 0) + address;
  if (fileIndex > 0) a += QStringLiteral("&f=") + QString::number(fileIndex);
  return a;
}

QString DataFileLabel(int number, const QString& path) {
  const QString n = QString::number(number) + QStringLiteral(" - ");
  if (path.size() < 31) return n + path;
  // Long paths keep their first 15 characters and the end, from five characters before the last
  // separator. With 40 characters and that separator at position 30, the end starts at 25 and the
  // shortened path takes 35. The lower bound of 0 covers a separator nearer the start than that.
  const int cut = int(std::max(path.lastIndexOf('\\'), std::max(path.lastIndexOf('/'), path.lastIndexOf(':'))));
  return n + path.left(15) + QStringLiteral(".....") + path.mid(std::max(0, cut - 5));
}

void ServerAnamnesi(TTabletContext& dm, int id, const QString& databaseName, const QString& fullName, const QString& badge,
                    const QString& sex, const QString& firstName) {
  // 1., 2. the question list and the welcome text of row 26
  onConfig(dm, [&](db::Transaction& tr) {
    db::Query q(dm.ConfigurationDatabase(), &tr);
    q.setSQL(QStringLiteral("select STRUCT_1, STRUCT_2 from IMP_MODULE where ID = 26"));
    q.execute();
    const bool exists = q.next();
    const QByteArray list = exists ? q.value(0).asBytes() : QByteArray();
    const QByteArray welcome = exists ? q.value(1).asBytes() : QByteArray();
    q.close();
    db::Query w(dm.ConfigurationDatabase(), &tr);
    // A list made only of blanks counts as missing and is replaced by the stock file. If that file
    // cannot be opened the throw rolls everything back and the server is not reached.
    if (list.trimmed().isEmpty()) {
      QFile stock(settings::programFolder() + QStringLiteral("/anamnesi.json"));
      if (!stock.open(QIODevice::ReadOnly))
        throw lm::Error(QStringLiteral("Anamnesi Mobile non abilitata dalla Configurazione"));
      w.setSQL(exists ? QStringLiteral("update IMP_MODULE set TIPO1 = 'AnamnesiMobile', STRUCT_1 = :L where ID = 26")
                      : QStringLiteral("insert into IMP_MODULE (ID, TIPO1, STRUCT_1) values (26, 'AnamnesiMobile', :L)"));
      w.bind(QStringLiteral("L"), stock.readAll());
      w.execute();
    }
    // Must follow the block above: when row 26 was missing the list was empty too, so the insert
    // has already run and this plain update finds its row.
    if (welcome.trimmed().isEmpty()) {
      w.setSQL(QStringLiteral("update IMP_MODULE set STRUCT_2 = :W where ID = 26"));
      w.bind(QStringLiteral("W"), kWelcome.toUtf8());
      w.execute();
    }
  });
  // 3.
  TRestServerLibrary& server = TRestServerLibrary::Of(dm.Owner());
  // The questions are committed by now and stay stored even when the library does not load; only
  // the offer is dropped, without an error.
  if (server.LoadRestServerLibrary() <= 0) return;
  server.StartServerAnamnesi(id, databaseName, ResolveThisHost().name, fullName, badge, sex, firstName);
}

void ServerDoc(TTabletContext& dm, int idpaz, const QString& databaseName, const QString& documents, const QString& badge,
               const QString& pazName) {
  TRestServerLibrary& server = TRestServerLibrary::Of(dm.Owner());
  // Without the library the documents are not offered, and the caller gets no sign of it.
  if (server.LoadRestServerLibrary() <= 0) return;
  server.StartServerDoc(idpaz, databaseName, ResolveThisHost().name, pazName, badge, documents);
}

void CancellaQR(TTabletContext& dm, const QString& badge) {
  TRestServerLibrary& server = TRestServerLibrary::Of(dm.Owner());
  if (badge == kTestBadge) {
    server.CancellaDati(badge);  // only when already loaded
    return;
  }
  // For a patient's badge the library is loaded if necessary, and nothing is deleted when that
  // fails.
  if (server.LoadRestServerLibrary() > 0) server.CancellaDati(badge);
}

QList<TInLineRow> InLineRows(TTabletContext& dm) {
  QList<TInLineRow> rows;
  onConfig(dm, [&](db::Transaction& tr) {
    db::Query q(dm.ConfigurationDatabase(), &tr);
    q.setSQL(QStringLiteral("select ID_WEBLOG,PC,ACTION_LOG,NICKNAME, CAMPO_MEMO,TIPO_LOG\n"
                            "from weblog where tipo_log in (-1,-2,-3,-4)"));
    q.execute();
    // Columns are read by position: NICKNAME (3) comes before ACTION_LOG (2) to suit the order of
    // the struct's fields, and CAMPO_MEMO (4) is not copied.
    while (q.next())
      rows << TInLineRow{q.variant(0), q.value(1).asString(), q.value(3).asString(), q.value(2).asInteger(),
                         q.value(5).asInteger()};
  });
  return rows;
}

void DeleteInLineRow(TTabletContext& dm, const QVariant& id, const QString& pc) {
  onConfig(dm, [&](db::Transaction& tr) {
    db::Query q(dm.ConfigurationDatabase(), &tr);
    // Both the timestamp and the PC must match, so a row of another PC with the same timestamp is
    // left alone.
    q.setSQL(QStringLiteral("delete from WEBLOG where ID_WEBLOG = :ID and PC = :PC"));
    q.bind(QStringLiteral("ID"), id);
    q.bind(QStringLiteral("PC"), pc);
    q.execute();
  });
}

void WithdrawOffer(TTabletContext& dm, const QString& badge, int action) {
  // Rows are matched on the first 25 characters of the host name: a name of 30 characters is cut
  // before comparing.
  const QString pc = ResolveThisHost().name.left(25);
  onConfig(dm, [&](db::Transaction& tr) {
    db::Query q(dm.ConfigurationDatabase(), &tr);
    // Only rows still at -1 are withdrawn; completed or signed ones stay. A negative action means
    // every action, and then :A is neither in the text nor bound.
    q.setSQL(QStringLiteral("delete from WEBLOG where TIPO_LOG = -1 and BADGE = :BADGE and PC = :PC") +
             (action >= 0 ? QStringLiteral(" and ACTION_LOG = :A") : QString()));
    q.bind(QStringLiteral("BADGE"), badge);
    q.bind(QStringLiteral("PC"), pc);
    if (action >= 0) q.bind(QStringLiteral("A"), action);
    q.execute();
  });
}

void DeleteAllInLine(TTabletContext& dm) {
  onConfig(dm, [&](db::Transaction& tr) {
    db::Query q(dm.ConfigurationDatabase(), &tr);
    // Clears the open offers of all PCs, while rows at -2, -3 and -4, whose PDF is still to be
    // made, remain.
    q.setSQL(QStringLiteral("delete from WEBLOG where tipo_log = -1"));
    q.execute();
  });
}

// The row must be open on a patient of data file indexfile. The answer's "doc" turns true once at
// least one document has been rendered; the pictures themselves travel through ServerDoc, not in
// the answer.
QJsonObject InvioDocTable(TTabletContext& dm, ds::SqlDataSet& row, int indexfile) {
  // 1.
  const QString badge = FieldText(&row, "BADGE");
  QJsonObject result{{QStringLiteral("message"), badge}, {QStringLiteral("doc"), false}};
  // 2. the tablet settings
  if (dm.DigitalFormsSettings()->active()) dm.DigitalFormsSettings()->close();  // read as stored now
  dm.DigitalFormsSettings()->open();
  // An empty settings table or unreadable JSON gives an empty object, hence no documents, and the
  // plain badge answer is returned below.
  const QJsonObject settings =
      QJsonDocument::fromJson(dm.DigitalFormsSettings()->isEmpty() ? QByteArray() : dm.DigitalFormsSettings()->fieldByName(QStringLiteral("STRUCT_1")).asBytes())
          .object();
  const QJsonArray docs = settings.value(QStringLiteral("doc")).toArray();
  if (docs.isEmpty()) return result;
  // 3. the report of group "Lettere"
  const QString reportName = settings.value(QStringLiteral("Report")).toString().trimmed();
  // Checked only once there are documents to send, so a practice that offers none needs no report.
  if (reportName.isEmpty()) throw lm::Error(QStringLiteral("Impostazioni report per tablet non impostata"));
  rpt::Report report;
  dm.LoadReport(&report, QStringLiteral("Lettere"), reportName);
  const bool firmaDoc = settings.value(QStringLiteral("FirmaDoc")).toBool();
  // 4. the patient's documents on his data file, as the to-issue documents are kept
  db::Database* file = dm.DataFile(indexfile);
  // Uses the patient row's transaction, so it sees the patient as that transaction does.
  ds::SqlDataSet rows(file, row.transaction());
  rows.setSelectSQL(QStringLiteral("Select * from DOCUMENTI where codice_cliente = :codice_cliente"));
  MakeTableWritable(rows, QStringLiteral("DOCUMENTI"));
  rows.setCommitOnPost(false);
  rows.beforePost = dm.DocumentsToIssue()->beforePost;
  rows.afterPost = dm.DocumentsToIssue()->afterPost;
  const int code = FieldInt(&row, "CODICE_CLIENTE");
  rows.setParam(QStringLiteral("codice_cliente"), code);
  rows.open();
  // 5.
  QJsonArray list;
  for (const QJsonValue v : docs) {
    // The first failure ends the loop, but documents already in the list are still offered.
    try {
      const int guid = int(v.toObject().value(QStringLiteral("guid")).toDouble());
      const int before = rows.recordCount();
      dm.AddDocumentToIssue(guid, code, &rows);
      if (rows.recordCount() == before) continue;  // already there, or no such template
      const QString titolo = FieldText(&rows, "TITOLO");
      // Relies on the added document being the current record. ICONA -5 marks a stored file,
      // exported from LINK without report or signature; the others are rendered with the loaded
      // report and signed as FirmaDoc says.
      json::Object doc = FieldInt(&rows, "ICONA") == -5
                             ? dm.ExportJpg(FieldText(&rows, "LINK"), true, false, titolo, nullptr, nullptr, nullptr)
                             : dm.ExportJpg(titolo, false, firmaDoc, titolo, &report, &row, &rows);
      QJsonObject o = QJsonDocument::fromJson(json::write(doc).toUtf8()).object();
      // Only documents rendered from the report carry their IDDOC to the tablet.
      if (FieldInt(&rows, "ICONA") != -5) o.insert(QStringLiteral("iddoc"), FieldInt(&rows, "IDDOC"));
      list.append(o);
      result.insert(QStringLiteral("doc"), true);
    } catch (const std::exception& e) {
      ui::error(QStringLiteral("Errore generazioni documenti per tablet ") + QString::fromUtf8(e.what()));
      break;
    }
  }
  // 6.
  if (!list.isEmpty())
    ServerDoc(dm, code, file->databaseName(), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)), badge,
              FieldText(&row, "COGNOME") + QLatin1Char(' ') + FieldText(&row, "NOME"));
  return result;
}

// Runs the real path on the first patient by surname in the first data file, so documents are
// really added to him. Without a data file or a patient the text is empty.
QString TestInvioDocTable(TTabletContext& dm) {
  if (dm.DataFileCount() == 0) return QString();
  db::Database* file = dm.DataFile(0);
  if (!file->connected()) file->open();
  dm.DataFileTransaction(0)->startIfNeeded();
  ds::SqlDataSet row(file, dm.DataFileTransaction(0));
  row.setSelectSQL(QStringLiteral("Select first 1 * from anagrafica where cli_for = 0 order by cognome"));
  row.open();
  if (row.isEmpty()) return QString();
  InvioDocTable(dm, row, 0);
  return QStringLiteral("I Report di Test sono stati generati per il paziente ") + FieldText(&row, "COGNOME") + ' ' +
         FieldText(&row, "NOME") + QStringLiteral(".\r\nAprire dal browser la sezione documenti per firmarli e testare il "
                                                   "risultato dalla sezione documenti del paziente");
}

}  // namespace tablet
