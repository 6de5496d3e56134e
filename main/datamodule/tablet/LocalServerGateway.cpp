/*
 * Handles the messages the local data server sends to the main window and binds the server and QR
 * commands. HttpLocaleServizi sorts messages by kind: a patient goes to RegistraPaziente, which
 * finds or creates his row in the data files and sends a JSON answer back; an event goes to an
 * open window or to the WEBLOG handlers; other kinds ask for a database name. The WEBLOG handlers
 * look a row up, alert the user, then delete the row or change its TIPO_LOG. During a registration
 * the row's tag carries the outcome: 0 unchanged, 1 new, 2 updated.
 */
#include "LocalServerGateway.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>

#include "AlertWindow.h"
#include "LmError.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DMTableSql.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ipc.h"
#include "Json.h"
#include "Prompter.h"
#include "Report.h"
#include "LogFile.h"
#include "MainMessages.h"
#include "SqlDataSet.h"
#include "TabletContext.h"
#include "TabletOffers.h"
#include "ThreadGdb.h"
#include "letters/DocumentsWindow.h"
#include "patient/PatientAnamnesis.h"
#include "programs/RestServerLibrary.h"

namespace {

// Malformed text and valid JSON that is not an object, such as an array, both throw, so callers
// can read keys without checking the shape first. Missing keys still come back as undefined
// values.
QJsonObject parseObject(const QString& text) {
  QJsonParseError e;
  const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8(), &e);
  if (e.error != QJsonParseError::NoError || !d.isObject()) throw lm::Error(QStringLiteral("Richiesta non valida dal server locale"));
  return d.object();
}

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The shape a tablet expects back: a message (the badge, or a text starting with KO) and whether
// documents are offered. InvioDocTable builds the same two keys, so either result can be sent.
QJsonObject answer(const QString& message) {
  return QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("doc"), false}};
}

void alert(tablet::TTabletContext& dm, const QString& caption, const QString& text) {
  if (ui::AlertWindow* w = dm.Alerts()->Show(caption, text, 1)) w->RemoveButtons();
}

// Numbers from the tablet come as JSON numbers or texts; anything else is none.
std::optional<qint64> integer(const QJsonValue& v) {
  // A fraction is cut, so 2.9 gives 2; the text " 3 " gives 3, while an empty text, null or "abc"
  // gives none.
  if (v.isDouble()) return qint64(v.toDouble());
  bool ok = false;
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace

// Returns a reference to the one static pointer, so the code that opens the dialog assigns through
// it and must set it back to nullptr on closing; the handlers here call through it whenever it is
// not null.
IRegPrevDialog*& OpenQuoteDialog() {
  static IRegPrevDialog* open = nullptr;
  return open;
}

// Each key is also the lower-case name of a registry column: MergeTabletField upper-cases it to
// find the field. A key without such a column is skipped there without an error.
const QStringList& TabletRegistryKeys() {
  static const QStringList keys{"cognome", "nome",      "cf",        "sesso", "data_di_nascita",
                                "nato_a",  "telefono",  "telcell",   "email", "indirizzo",
                                "cap",     "citta",     "provincia", "professione", "inviato_da"};
  return keys;
}

bool MergeTabletField(ds::DataSet& row, const QJsonObject& in, const QString& key) {
  const QString value = in.value(key).toVariant().toString().trimmed();
  ds::Field* f = row.findField(key.toUpper());
  // An empty value never clears a stored one: the tablet can fill in or replace data but not erase
  // it.
  if (value.isEmpty() || !f) return false;
  QString stored = f->asString();
  QString given = value;
  if (f->dataType() == ds::FieldType::Date || f->dataType() == ds::FieldType::DateTime) {
    // the tablet sends ISO dates; compared as dates, not as texts
    const QDate d = QDate::fromString(value, Qt::ISODate).isValid() ? QDate::fromString(value, Qt::ISODate)
                                                                     : QDate::fromString(value, QStringLiteral("dd/MM/yyyy"));
    // A text that is neither form of date leaves the field as it was. For a date field
    // "1980-05-03" and "03/05/1980" name the same day, so neither changes a row that already holds
    // it.
    if (!d.isValid()) return false;
    if (!f->isNull() && f->asDate() == d) return false;
    // Only a row in browse gets tag 2. A row just appended is already in insert state and keeps
    // tag 1, so a new patient is not reported later as an updated one.
    if (row.state() == ds::State::Browse) {
      row.edit();
      row.setTag(2);
    }
    // A date-time field is compared by its day alone, and a changed day is stored at midnight.
    f->setValue(f->dataType() == ds::FieldType::Date ? QVariant(d) : QVariant(QDateTime(d, QTime(0, 0))));
    return true;
  }
  // Case alone is no change: stored "Rossi" against "ROSSI" leaves the row in browse, so it is not
  // posted for that.
  if (stored.compare(given, Qt::CaseInsensitive) == 0) return false;
  if (row.state() == ds::State::Browse) {
    row.edit();
    row.setTag(2);
  }
  f->setValue(given);
  return true;
}

TLocalServerGateway::TLocalServerGateway(tablet::TTabletContext& context) : QObject(&context.Owner()), dm(context) {
  // Of searches the owner's direct children for this very name; with another name here, each call
  // would make one more gateway.
  setObjectName(QStringLiteral("LocalServerGateway"));
}

TLocalServerGateway& TLocalServerGateway::Of(tablet::TTabletContext& dm) {
  if (auto* g = dm.Owner().findChild<TLocalServerGateway*>(QStringLiteral("LocalServerGateway"), Qt::FindDirectChildrenOnly))
    return *g;
  return *new TLocalServerGateway(dm);
}

// A zero handle means nobody waits for an answer. A patient request without "handle" ends up here
// with 0, and is still registered.
void TLocalServerGateway::send(quint64 to, const QString& text) {
  if (to) ipc::SendTextMessage(ipc::HWND(to), dm.LocalServerMessage(), 0, text);
}

void TLocalServerGateway::ActionHttpStartExecute() {
  TRestServerLibrary& server = TRestServerLibrary::Of(dm.Owner());
  // The server is started only when loading the library gives a positive result; otherwise the
  // command ends without a message.
  if (server.LoadRestServerLibrary() > 0) server.StartServer();
}

// For kind 1001 a malformed text throws out of this method, while for kind 1000 it is written to
// the log. LParam holds the text for these two kinds, but the answering window's handle for the
// others.
void TLocalServerGateway::HttpLocaleServizi(TMessage& m) {
  const qint64 kind = qint64(m.WParam);
  if (kind == 1001) {
    const QJsonObject o = parseObject(ipc::TextOf(m.LParam));
    const QString tipo = o.value(QStringLiteral("tipo")).toString();
    if (tipo == QLatin1String("firma")) {
      const QString text = compact(o);
      // The first open window in this order takes the event and the others are not told: quote,
      // anamnesis, invoice, documents. The anamnesis is known only as a QObject, so its method is
      // invoked by name and must be a slot or Q_INVOKABLE.
      if (OpenQuoteDialog())
        OpenQuoteDialog()->VerificaFirmaTablet(text);
      else if (QObject* anam = AnamnesisState().AnamnesiFrm)
        QMetaObject::invokeMethod(anam, "VerificaFirmaTablet", Q_ARG(QString, text));
      else if (IRegFatDialog* fat = dm.OpenInvoiceDialog())
        fat->VerificaFirmaTablet(text);
      else if (IDocumentsWindow* docs = OpenDocumentsWindow())
        docs->VerificaFirmaTablet(text);
    } else if (tipo == QLatin1String("anamnesi")) {
      TabletAnamnesisCompleted(compact(o));
    } else if (tipo == QLatin1String("documenti")) {
      TabletDocumentsSigned(compact(o));
    }
    return;
  }
  if (kind == 1000) {
    QJsonObject in;
    try {
      in = parseObject(ipc::TextOf(m.LParam));
    } catch (const std::exception& e) {
      WriteLogLine(QString::fromUtf8(e.what()), QStringLiteral("messaggi"));
      return;  // no window to answer to
    }
    // Going through QVariant accepts the handle as a JSON number or as a text; a missing one
    // becomes 0.
    RegistraPaziente(in, in.value(QStringLiteral("handle")).toVariant().toULongLong());
    return;
  }
  send(quint64(m.LParam), DatabaseOfIndex(kind));
}

// With two data files open, index 1 gives the second, while 5 and -1 give the first. The default
// files are opened only when none is open, and the result is empty if there are still none.
QString TLocalServerGateway::DatabaseOfIndex(qint64 k) {
  if (dm.DataFileCount() == 0) dm.OpenDefaultDataFiles();
  if (dm.DataFileCount() == 0) return QString();
  // an index outside the list (negative ones too) means file 0
  const int i = k >= 0 && k < dm.DataFileCount() ? int(k) : 0;
  return dm.DataFile(i)->databaseName();
}

// Registers the patient in each file where his fiscal code is found, or else in the file named by
// "idfile". Each file is handled on its own, so a failure in one does not stop the next. Only the
// first file's success is answered, with its badge; a failure is sent for whichever file it
// happens in. The returned object is the first file's answer.
QJsonObject TLocalServerGateway::RegistraPaziente(const QJsonObject& in, quint64 answerTo) {
  const QString cf = in.value(QStringLiteral("cf")).toString().trimmed().toUpper();
  QList<int> files;
  // An empty fiscal code names nobody: it never selects a stored patient.
  if (!cf.isEmpty()) {
    TRicercaCF search;
    search.CF = cf;
    for (int f = 0; f < dm.DataFileCount(); ++f) search.listdatabase.push_back(dm.DataFile(f));
    search.Execute();
    files = search.idf;
  }
  QJsonObject first;
  if (files.isEmpty()) {
    const std::optional<qint64> idfile = integer(in.value(QStringLiteral("idfile")));
    // With three data files the indexes 0 to 2 are accepted. A missing index or 3 ends in a KO
    // answer before any database is touched.
    if (!idfile || *idfile < 0 || *idfile >= dm.DataFileCount()) {
      first = answer(QStringLiteral("KO Archivio non valido"));
      send(answerTo, compact(first));
      return first;
    }
    files << int(*idfile);
  }
  // The code is stored as it is searched: the patient is found again at his next registration.
  QJsonObject data = in;
  if (!cf.isEmpty()) data.insert(QStringLiteral("cf"), cf);
  const QString cognome = in.value(QStringLiteral("cognome")).toString().trimmed();
  const QString nome = in.value(QStringLiteral("nome")).toString().trimmed();
  for (int n = 0; n < files.size(); ++n) {
    const int i = files[n];
    // Declared outside the try block so that the handler below can still cancel an unfinished
    // edit.
    ds::SqlDataSet row(dm.DataFile(i), dm.DataFileTransaction(i));
    try {
      db::Database* file = dm.DataFile(i);
      if (!file->connected()) file->open();
      dm.DataFileTransaction(i)->startIfNeeded();
      // the fiscal code is bound, never pasted into the statement
      row.setSelectSQL(cf.isEmpty() ? QStringLiteral("select * from anagrafica where 1 = 0")
                                    : QStringLiteral("select * from anagrafica where cf = :CF"));
      MakeTableWritable(row, QStringLiteral("ANAGRAFICA"));
      // Posting does not commit by itself: the commit comes further down, once the whole row is
      // merged and posted.
      row.setCommitOnPost(false);
      row.onNewRecord = [this](ds::DataSet& d) { dm.PatientNewRecord(d); };
      row.beforePost = [this](ds::DataSet& d) { dm.PatientBeforePost(d); };
      if (!cf.isEmpty()) row.setParam(QStringLiteral("CF"), cf);
      row.open();
      // Tag 0 is the starting point of the outcome: it stays when the tablet's data changes
      // nothing, and then no alert is shown.
      row.setTag(0);
      // Without a fiscal code the query returns no row, so a new patient is always appended. With
      // one, the found code is compared again, trimmed and in upper case, before its row may be
      // changed.
      if (row.isEmpty() || FieldText(&row, "CF").trimmed().toUpper() != cf) {
        row.append();
        row.setTag(1);
      }
      for (const QString& key : TabletRegistryKeys()) MergeTabletField(row, data, key);
      dm.UpdateAge(row);
      // A found row that nothing has put in edit is still in browse and is not posted. An appended
      // row is in insert and is always posted.
      if (row.state() != ds::State::Browse) {
        if (FieldInt(&row, "CLI_FOR") != 0) row.fieldByName(QStringLiteral("CLI_FOR")).setValue(0);
        row.post();
      }
      // Commit retaining keeps the transaction usable, so the fields can still be read and
      // InvioDocTable can open its own data set on the same transaction.
      dm.DataFileTransaction(i)->commitRetaining();
      const int code = FieldInt(&row, "CODICE_CLIENTE");
      if (in.value(QStringLiteral("curanimbus")).toBool()) {
        try {
          dm.RegisterOnCloud(code, row);
        } catch (...) {
          // the registration on the cloud is a courtesy: the patient is stored
        }
      }
      if (n == 0) {
        const QString badge = FieldText(&row, "BADGE");
        // Read as text, so both the number 1 and the text "1" ask for the anamnesis.
        if (in.value(QStringLiteral("idanamnesi")).toVariant().toString() == QLatin1String("1"))
          tablet::ServerAnamnesi(dm, code, file->databaseName(), nome + QLatin1Char(' ') + cognome, badge,
                                 in.value(QStringLiteral("sesso")).toString(), nome);
        first = answer(badge);
        // Only a new patient is offered the configured documents. If making them fails he is
        // already committed, so the error goes to the log and the tablet gets the plain badge
        // answer.
        if (row.tag() == 1) {
          try {
            first = tablet::InvioDocTable(dm, row, i);
          } catch (const std::exception& e) {
            WriteLogLine(QStringLiteral("Documenti per tablet: ") + QString::fromUtf8(e.what()), QStringLiteral("messaggi"));
            first = answer(badge);
          }
        }
        send(answerTo, compact(first));
        if (row.tag() == 1)
          alert(dm, QStringLiteral("Anagrafica Paziente"), QStringLiteral("Inserito Nuovo Paziente ") + cognome + ' ' + nome);
        else if (row.tag() == 2)
          alert(dm, QStringLiteral("Anagrafica Paziente"), QStringLiteral("Aggiornato Paziente ") + cognome + ' ' + nome);
      }
      row.close();
    } catch (const std::exception& e) {
      // A row left in insert or edit by the error is put back to browse, dropping the half-merged
      // values.
      if (row.active() && row.state() != ds::State::Browse) row.cancel();
      const QJsonObject ko = answer(QStringLiteral("KO ") + QString::fromUtf8(e.what()));
      if (n == 0) first = ko;
      send(answerTo, compact(ko));
    }
  }
  return first;
}

namespace {

struct WebLogRow {
  QVariant id;
  QString memo;
};

// The tablet row (TIPO_LOG -1 to -4) of that ID_WEBLOG; none when missing.
std::optional<WebLogRow> findRow(tablet::TTabletContext& dm, const QString& idWeblog) {
  const QDateTime id = QDateTime::fromString(idWeblog, Qt::ISODateWithMs);
  // The id is a timestamp with milliseconds; a text that does not parse counts as a missing row.
  if (!id.isValid()) return std::nullopt;
  db::Transaction tr(dm.ConfigurationDatabase());
  tr.start();
  db::Query q(dm.ConfigurationDatabase(), &tr);
  q.setSQL(QStringLiteral("select ID_WEBLOG, CAMPO_MEMO from WEBLOG where ID_WEBLOG = :ID and TIPO_LOG in (-1,-2,-3,-4)"));
  q.bind(QStringLiteral("ID"), id);
  q.execute();
  std::optional<WebLogRow> r;
  // The id is kept as the database returned it, so the later update or delete matches the stored
  // timestamp exactly.
  if (q.next()) r = WebLogRow{q.variant(0), q.value(1).asString()};
  q.close();
  tr.commit();
  return r;
}

void updateRow(tablet::TTabletContext& dm, const QVariant& id, const QString& sql, int tipo = 0) {
  db::Transaction tr(dm.ConfigurationDatabase());
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Query q(dm.ConfigurationDatabase(), &tr);
  q.setSQL(sql);
  q.bind(QStringLiteral("ID"), id);
  // The delete statement has no :TIPO, so the parameter is bound only where the text contains it.
  // Failing before the commit rolls the change back.
  if (sql.contains(QLatin1String(":TIPO"))) q.bind(QStringLiteral("TIPO"), tipo);
  q.execute();
  tr.commit();
}

}  // namespace

// The row's memo decides what is left to do. With a memo the row is kept as -2 because a PDF must
// still be generated; without one the work is over and the row is deleted. An unknown id is
// ignored, without an alert.
void TLocalServerGateway::TabletAnamnesisCompleted(const QString& json) {
  const QJsonObject o = parseObject(json);
  const auto row = findRow(dm, o.value(QStringLiteral("id_weblog")).toString());
  if (!row) return;
  const QString nick = o.value(QStringLiteral("nickname")).toString();
  if (!row->memo.isEmpty()) {
    alert(dm, QStringLiteral("Compilazione mobile"),
          nick + QStringLiteral(" ha completato l'anmnesi e va generato il pdf rientrando nell'anamnesi del paziente"));
    updateRow(dm, row->id, QStringLiteral("update WEBLOG set TIPO_LOG = :TIPO where ID_WEBLOG = :ID"), -2);
    // Called after the update is committed, so a window that reads WEBLOG again finds the new
    // TIPO_LOG. The empty text sets this call apart from a "firma" event, which passes the whole
    // message.
    if (QObject* anam = AnamnesisState().AnamnesiFrm)
      QMetaObject::invokeMethod(anam, "VerificaFirmaTablet", Q_ARG(QString, QString()));
    return;
  }
  alert(dm, QStringLiteral("Compilazione mobile"), nick + QStringLiteral(" ha completato l'anmnesi"));
  updateRow(dm, row->id, QStringLiteral("delete from WEBLOG where ID_WEBLOG = :ID"));
}

// Rows with a memo are kept and marked -4 for a quote or invoice and -3 for other documents; rows
// without one are deleted silently. The window concerned is told last, after the mark is
// committed.
void TLocalServerGateway::TabletDocumentsSigned(const QString& json) {
  const QJsonObject o = parseObject(json);
  const auto row = findRow(dm, o.value(QStringLiteral("id_weblog")).toString());
  if (!row) return;
  if (row->memo.isEmpty()) {
    updateRow(dm, row->id, QStringLiteral("delete from WEBLOG where ID_WEBLOG = :ID"));
    return;
  }
  const QJsonDocument memo = QJsonDocument::fromJson(row->memo.toUtf8());
  // The memo may be one document or a list, and a list is judged by its first element: one that
  // begins with a "Fattura" is marked -4. A memo that cannot be parsed gives an empty name and is
  // marked -3.
  const QJsonObject signedDoc = memo.isArray() ? memo.array().first().toObject() : memo.object();
  const QString documento = signedDoc.value(QStringLiteral("documento")).toString();
  const bool money = documento == QLatin1String("Preventivo") || documento == QLatin1String("Fattura");
  const QString nick = o.value(QStringLiteral("nickname")).toString();
  IRegFatDialog* invoice = dm.OpenInvoiceDialog();
  QString text;
  if (!money)
    text = QStringLiteral(" sta firmando dei documenti. Alla fine generare i pdf rientrando nei documenti del paziente");
  else if (OpenQuoteDialog())
    text = QStringLiteral(" ha fimmato il preventivo. generare il pdf dal preventivo");
  else if (invoice)
    text = QStringLiteral(" ha fimmato la fattura. generare il pdf la fattura");
  else
    text = QStringLiteral(" hao fimmato il preventivo/fattura. generare il pdf dal preventivo/fattura");
  alert(dm, QStringLiteral("Compilazione mobile"), nick + text);
  updateRow(dm, row->id, QStringLiteral("update WEBLOG set TIPO_LOG = :TIPO where ID_WEBLOG = :ID"), money ? -4 : -3);
  if (!money) {
    if (IDocumentsWindow* docs = OpenDocumentsWindow()) docs->VerificaFirmaTablet(QString());
  } else if (OpenQuoteDialog()) {
    OpenQuoteDialog()->VerificaFirmaTablet(QString());
  } else if (invoice) {
    invoice->VerificaFirmaTablet(QString());
  }
}

// --- commands

QString TLocalServerGateway::QrDocumentsJson(bool openMoneyDocument) {
  QString text;
  if (!openMoneyDocument) {
    dm.CurrentDocumentJpg(text);
  } else {
    // the open invoice, else the quote, rendered with the current report
    const QString name = dm.OpenInvoiceDialog() ? QStringLiteral("Fattura") : QStringLiteral("Preventivo");
    if (rpt::Report* report = dm.CurrentReport()) {
      // ExportJpg gives a single object, wrapped in an array so that the text is a list here too.
      json::Array list = json::Array::New();
      list.append(dm.ExportJpg(name, false, true, name, report, dm.PatientRow(), nullptr));
      text = json::write(list);
    }
  }
  const QString t = text.trimmed();
  // Covers every way of having nothing to show, such as no report loaded or an empty list. The
  // trimmed copy serves this test only; the text is returned as it was made.
  if (t.isEmpty() || t == QLatin1String("[]") || t == QLatin1String("{}"))
    throw lm::Error(QStringLiteral("Errore nella creazione dei file da trasmettere"));
  return text;
}

void TLocalServerGateway::BindCommands() {
  auto caption = [this](const char* name, const char* text, const char* hint = nullptr) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    // Texts already set on an action win: these are only defaults.
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(text));
    // Qt returns the action's text as its tool tip when none was set, so equality here means there
    // is no tool tip yet.
    if (hint && a->toolTip() == a->text()) a->setToolTip(QString::fromUtf8(hint));
  };
  dm.BindCommand("ActionHttpStart", [this] { ActionHttpStartExecute(); });
  // The last column is the kind QrLink switches on: 0 and 3 lead to the pictures, 1 and 2 to the
  // anamnesis, 4 to the registration page through the default case.
  const struct {
    const char* name;
    const char* text;
    const char* hint;
    int kind;
  } qr[] = {{"ActionImgQR", "QR Img", "Mostra Immagini paziente su Mobile", 0},
            {"ActionAnamQR", "QR Anam", "Compilazione Guidata Anamnesi su Mobile", 1},
            {"ActionAnamQRTest", "QR di Test", nullptr, 2},
            {"ActionQRGen", "Dati Mobile", "Dati su Mobile", 3},
            {"ActionQRNew", "Nuovo da Mobile", nullptr, 4}};
  for (const auto& c : qr) {
    caption(c.name, c.text, c.hint);
    // The command runs long after this loop and its local table are gone, so it captures a copy of
    // the number.
    const int kind = c.kind;
    dm.Action(QString::fromLatin1(c.name))->setProperty("Tag", kind);
    dm.BindCommand(c.name, [kind] { tablet::ShowQr(kind); });
  }
  auto documents = [this](bool money) {
    if (!dm.CanSavePdf()) {
      ui::information(QStringLiteral("Abilitare la memorizzazione dei documenti in Pdf dalla configurazione Documenti"));
      return;
    }
    // The documents are rendered before ShowQr is entered; if that throws, no QR dialog appears.
    tablet::ShowQr(7, QrDocumentsJson(money));
  };
  caption("ActionQRDoc", "QR Doc", "Mostra il documento sul Mobile");
  caption("ActionQRDocFin", "QR Doc", "Mostra il documento sul Mobile");
  caption("ActionQRPrev", "QR", "Mostra il documento su mobile");
  for (const char* n : {"ActionQRDoc", "ActionQRDocFin", "ActionQRPrev"}) dm.Action(QString::fromLatin1(n))->setProperty("Tag", 7);
  dm.BindCommand("ActionQRDoc", [documents] { documents(false); });
  dm.BindCommand("ActionQRDocFin", [documents] { documents(false); });
  dm.BindCommand("ActionQRPrev", [documents] { documents(true); });
}
