// TDM1: what runs when an appointment is posted or deleted, the operator check
// across agendas, the deletion of reserved appointments, the configuration password.
#include <QDebug>

#include "AgendaConfig.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "TimeUtils.h"
#include "SecretStore.h"
#include "WriteConflict.h"

namespace {

// lm::Error carries its text as a QString; for other exceptions what() is read as UTF-8.
QString messageOf(const std::exception& e) {
  if (auto le = dynamic_cast<const lm::Error*>(&e)) return le->message();
  return QString::fromUtf8(e.what());
}

// Copies the current values under upper-case names, the same form OnBeforePost uses for the old
// row, so the two can be compared key by key.
QVariantMap rowOf(const ds::DataSet& d) {
  QVariantMap m;
  for (int i = 0; i < d.fieldCount(); ++i) m.insert(d.field(i).fieldName().toUpper(), d.field(i).value());
  return m;
}

// Seconds are dropped: 10:30:45 is 630. An invalid time counts as midnight.
int minutesOf(const QTime& t) { return t.isValid() ? t.msecsSinceStartOfDay() / 60000 : 0; }

}  // namespace

// ---------------------------------------------------------------- dataset events

void TDM1::bindAgendaEvents(ds::SqlDataSet& d, const QString& agenda, const QString& table) {
  // The maps use the dataset's address as key, so binding the same dataset again replaces its
  // entry.
  m_tableOf.insert(&d, table);
  m_agendaOf.insert(&d, agenda);
  // Set even without the cloud, because OnBeforePost also stamps the modification time.
  d.beforePost = [this](ds::DataSet& s) { OnBeforePost(s); };
  // The cloud hears of a change only once the database has taken it.
  d.afterPost = [this](ds::DataSet& s) {
    auto it = m_pendingCloud.find(&s);
    if (it == m_pendingCloud.end() || !it->pending) return;
    // The data is copied and the flag cleared before sending, so a further event cannot send the
    // same change twice. The row is read here, after the post, to carry the values as stored.
    TAppCloud app = it->app;
    it->pending = false;
    app.row = rowOf(s);
    InviaAppCloud(app);
  };
  // Decided when the dataset is bound: if these settings are switched on later, the edit and
  // delete handlers are missing until it is bound again.
  if (isAreaOnLine && strSincroWebApp) {
    d.beforeEdit = [this](ds::DataSet& s) { OnBeforeEdit(s); };
    d.beforeInsert = [this](ds::DataSet& s) { OnBeforeEdit(s); };
    d.beforeDelete = [this](ds::DataSet& s) { OnBeforeDelete(s); };
    // By now the deleted row is no longer the current one, so what goes out is the copy
    // OnBeforeDelete made.
    d.afterDelete = [this](ds::DataSet& s) {
      auto it = m_pendingCloud.find(&s);
      if (it == m_pendingCloud.end() || !it->pending) return;
      it->pending = false;
      InviaAppCloud(it->app);
    };
  }
}

void TDM1::OnBeforePost(ds::DataSet& DataSet) {
  const QDateTime now = NowUTC();
  // Rebuilding the value from date and time keeps the UTC clock reading but drops its UTC mark, so
  // Qt treats it as a plain local value.
  DataSet.fieldByName(QStringLiteral("LastModificationTime")).setAsDateTime(QDateTime(now.date(), now.time()));
  // Done before the early returns, so a post that has nothing for the cloud cannot send what an
  // earlier one left behind.
  m_pendingCloud.remove(&DataSet);
  if (!(isAreaOnLine && strSincroWebApp)) return;
  const bool editing = DataSet.state() == ds::State::Edit;
  if (editing) {
    bool same = true;
    // An edit goes to the cloud only if one of these fields or the note has changed; a new colour
    // or state alone is not sent. The note is compared with the text OnBeforeEdit kept.
    for (const char* f : {"DATA", "ORA", "OP", "APPUNT", "TEMPO"}) {
      const ds::Field& fl = DataSet.fieldByName(QString::fromLatin1(f));
      if (fl.value() != fl.oldValue()) same = false;
    }
    if (same && DataSet.fieldByName(QStringLiteral("NOTE")).asString() == NotaPrecedente) return;
  }
  TPendingCloud p;
  p.pending = true;
  if (editing) {
    p.app.oldMemo = NotaPrecedente;
    for (int i = 0; i < DataSet.fieldCount(); ++i)
      p.app.oldRow.insert(DataSet.field(i).fieldName().toUpper(), DataSet.field(i).oldValue());
  }
  p.app.del = 0;
  // With no agenda in focus the index is out of range and both names stay empty.
  if (CurFocusedAbsAg >= 0 && CurFocusedAbsAg < int(listAg.size())) {
    p.app.tbName = listAg[size_t(CurFocusedAbsAg)].file;
    p.app.agName = listAg[size_t(CurFocusedAbsAg)].agenda;
  }
  p.app.recCol = curFocusedColumnTag;
  m_pendingCloud.insert(&DataSet, p);
}

void TDM1::OnBeforeEdit(ds::DataSet& DataSet) {
  ds::Field* note = DataSet.findField(QStringLiteral("NOTE"));
  // One member serves every bound dataset: beginning an edit in another dataset replaces the text
  // kept for the first.
  NotaPrecedente = note ? note->asString() : QString();
}

void TDM1::OnBeforeDelete(ds::DataSet& DataSet) {
  TPendingCloud p;
  p.pending = true;
  // The row must be copied now, since its values cannot be read once it is deleted.
  p.app.row = rowOf(DataSet);
  p.app.del = 1;
  m_pendingCloud.insert(&DataSet, p);
}

TDM1::TUpdateAction TDM1::EditUpdateError(ds::DataSet& DataSet, const std::exception& E, TUpdateKind UpdateKind) {
  const ds::Field& f = DataSet.field(0);
  // A deletion is identified by the old value of the first field, other changes by its present
  // value.
  const QString value = UpdateKind == TUpdateKind::Delete ? ds::formatValue(f.dataType(), f.oldValue()) : f.asString();
  // Passing the three texts in one arg() call fills the places in a single pass, so a "%2" inside
  // the error text is not taken for a place.
  const QString text = QStringLiteral("%1.\r\nAnnulla la variazione a %2 %3 e continua l'aggiornamento?")
                           .arg(messageOf(E), f.displayLabel(), value);
  // Yes gives up this one change and lets the update go on; any other answer stops it.
  return ui::messageDlg(text, ui::Kind::Confirmation, {ui::Button::Yes, ui::Button::Cancel}) == ui::Button::Yes
             ? TUpdateAction::Skip
             : TUpdateAction::Abort;
}

void TDM1::IBDataSet1PostError(ds::DataSet& DataSet, const std::exception& E) {
  QString text = QStringLiteral("Inserimento in %1 %2 (%3) annullato. Appuntamento già occupato. Effettuare un refresh")
                     .arg(DataSet.field(0).displayLabel(), DataSet.field(0).asString(),
                          DataSet.fieldCount() > 2 ? DataSet.field(2).asString() : QString());
  // The slot taken meanwhile (the key, or the row held) says it all: the engine's
  // text goes to the log (the dataset layer logs a conflict's). Our own Italian
  // reasons are shown before it.
  if (dynamic_cast<const db::Error*>(&E))
    qWarning().noquote() << QStringLiteral("Inserimento in agenda rifiutato: ") << messageOf(E);
  else if (!dynamic_cast<const ds::WriteConflict*>(&E) && dynamic_cast<const lm::Error*>(&E))
    text = messageOf(E) + QStringLiteral(".\r\n") + text;
  ui::messageDlg(text, ui::Kind::Confirmation, {ui::Button::Yes});
}

// True means the row was posted. Abort goes through to the caller without a message; other
// standard exceptions are shown and become false.
bool TDM1::PostAppuntamento(ds::DataSet& DataSet) {
  try {
    DataSet.post();
    return true;
  } catch (const ds::Abort&) {
    throw;
  } catch (const std::exception& e) {
    // The refused post may already have prepared its cloud message; it must not wait there for an
    // afterPost.
    m_pendingCloud.remove(&DataSet);
    IBDataSet1PostError(DataSet, e);
    return false;  // the row stays in edit for the caller to cancel or correct
  }
}

// ---------------------------------------------------------------- checks and actions

std::vector<TDM1::TAgRow> TDM1::agendaRows() {
  std::vector<TAgRow> rows;
  // The walk moves the cursor of dxOrari, so the controls are held still and the position is put
  // back afterwards. The rows keep the order of the records: an index here is a record number less
  // one.
  const int pos = dxOrari.recNo();
  dxOrari.disableControls();
  for (dxOrari.first(); !dxOrari.eof(); dxOrari.next())
    rows.push_back({dxOrari.fieldByName(QStringLiteral("Agenda")).asString(),
                    dxOrari.fieldByName(QStringLiteral("File")).asString(),
                    dxOrari.fieldByName(QStringLiteral("GDB")).asInteger(),
                    dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger()});
  if (pos > 0) dxOrari.setRecNo(pos);
  dxOrari.enableControls();
  return rows;
}

// True means the operator is free in the other agendas. The agenda whose file is curFileAg is not
// checked: it only supplies the slot length for the new appointment.
bool TDM1::VerificaImpegniOP(const QDate& d, const QTime& t, const QString& op, const QString& curFileAg, int tempo,
                             bool showmsg) {
  std::vector<TAgRow> rows;
  int curInterv = 0;
  // Taken by value so that a missing interval can be set to 15 minutes without touching the
  // source.
  for (TAgRow a : agendaRows()) {
    if (a.interv <= 0) a.interv = 15;
    if (a.file == curFileAg) {
      if (curInterv == 0) curInterv = a.interv;
      continue;
    }
    rows.push_back(a);
  }
  if (curInterv == 0) curInterv = 15;
  // The new appointment's span against each other appointment's span, each in its agenda's slots.
  const int newStart = minutesOf(t);
  // The length counts slots after the first: at 10:00 with tempo 1 and 20-minute slots the span is
  // 600 to 640. An appointment at 9:30 with TEMPO 1 in a 15-minute agenda ends at 600 and does not
  // clash.
  const int newEnd = newStart + (std::max(tempo, 0) + 1) * curInterv;
  for (int i = 0; i < int(listDB.size()); ++i) {
    // A transaction of its own, so that committing it leaves those in listTR, which other code
    // uses, as they were.
    db::Transaction tr(listDB[size_t(i)].get());
    tr.start();
    try {
      for (const TAgRow& a : rows) {
        if (a.gdb != i) continue;
        const QString table = agenda::AgendaTableIdentifier(a.file);
        if (table.isEmpty()) continue;  // such an agenda has no dataset either
        db::Query q(listDB[size_t(i)].get(), &tr);
        q.setSQL(QStringLiteral("select ORA, TEMPO from ") + table + " where (data = :d) and (op = :op)");
        q.bind(QStringLiteral("d"), d);
        q.bind(QStringLiteral("op"), op);
        q.execute();
        bool busy = false;
        while (q.next() && !busy) {
          const int s = minutesOf(q.value(0).variant().toTime());
          const int e = s + (std::max(q.value(1).asInteger(), 0) + 1) * a.interv;
          busy = s < newEnd && newStart < e;
        }
        q.close();
        if (busy) {
          // Closed before the warning, so no transaction stays open while the user reads it. The
          // first clash ends the search.
          tr.commit();
          if (showmsg)
            ui::warning(QStringLiteral("Attenzione. L'operatore ha un'altro impegno nell'agenda ") + a.agenda +
                        QStringLiteral(" allo stesso orario."));
          return false;
        }
      }
    } catch (...) {
      if (tr.inTransaction()) tr.commit();
      throw;
    }
    tr.commit();
  }
  return true;
}

// Deletes the matching rows and returns those the cloud must hear of. The condition goes into the
// SQL as text, so values belong in parameters, and since more is added with AND, a condition
// containing OR needs its own brackets. The caller commits; until then the returned rows are not
// yet final.
std::vector<TAppCloud> TDM1::cancellaRighe(db::Database* d, db::Transaction& tr, const QString& table,
                                           const QString& where, const QVariantMap& values, const QString& file,
                                           const QString& agenda) {
  std::vector<TAppCloud> out;
  const auto bindAll = [&values](db::Query& q) {
    for (auto it = values.begin(); it != values.end(); ++it) q.bind(it.key(), it.value());
  };
  // The select must come before the delete, while the rows can still be read. It picks only rows
  // with a web identifier; the delete below takes the others too.
  if (isAreaOnLine && strSincroWebApp) {
    db::Query sel(d, &tr);
    sel.setSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where +
               QStringLiteral(" and ID_WEB is not null and ID_WEB <> ''"));
    bindAll(sel);
    sel.execute();
    while (sel.next()) {
      TAppCloud app;
      for (int c = 0; c < sel.columnCount(); ++c) app.row.insert(sel.columns()[size_t(c)].name, sel.variant(c));
      app.del = 1;
      app.tbName = file;
      app.agName = agenda;
      out.push_back(app);
    }
    sel.close();
  }
  db::Query del(d, &tr);
  del.setSQL(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + where);
  bindAll(del);
  del.execute();
  return out;
}

void TDM1::cancellaPerDatabase(
    const std::function<std::vector<TAppCloud>(int gdb, db::Database* d, db::Transaction& tr)>& perDb) {
  std::vector<TAppCloud> handOver;
  for (int i = 0; i < int(listDB.size()); ++i) {
    db::Database* d = listDB[size_t(i)].get();
    // One transaction per database: its deletions succeed or fail together, but an error in a
    // later database does not undo those already committed.
    db::Transaction tr(d);
    tr.start();
    std::vector<TAppCloud> ofThisDb;
    try {
      ofThisDb = perDb(i, d, tr);
      tr.commit();
    } catch (...) {
      if (tr.inTransaction()) tr.rollback();
      throw;
    }
    // Reached only after the commit, so rows of a rolled-back database are not added.
    handOver.insert(handOver.end(), ofThisDb.begin(), ofThisDb.end());
  }
  // Told only of what the databases have really deleted.
  for (const TAppCloud& app : handOver) InviaAppCloud(app);
}

// Removes the rows with P = 1 from each agenda that has a usable table, whatever their date. The
// list of agendas is read once, before the first transaction starts.
void TDM1::CancellaProtetti() {
  const std::vector<TAgRow> rows = agendaRows();
  cancellaPerDatabase([&](int gdb, db::Database* d, db::Transaction& tr) {
    std::vector<TAppCloud> out;
    for (const TAgRow& a : rows) {
      const QString table = agenda::AgendaTableIdentifier(a.file);
      if (a.gdb != gdb || table.isEmpty()) continue;
      const auto gone = cancellaRighe(d, tr, table, QStringLiteral("P = 1"), {}, a.file, a.agenda);
      out.insert(out.end(), gone.begin(), gone.end());
    }
    return out;
  });
}

// True means the configuration may be opened.
bool TDM1::EseguiConfig() {
  // Uses the settings already open, if there are any. Otherwise ini owns a temporary copy, which
  // must live as long as cfg refers to it.
  const auto ini = iniF ? nullptr : OpenConfigIni();
  settings::IniFile& cfg = iniF ? *iniF : *ini;
  const QString sec = QStringLiteral("Database");
  // Without the protection flag, or with the key missing, nothing is asked.
  if (!cfg.ReadBool(sec, QStringLiteral("Pwd Protect"), false)) return true;
  QString typed;
  // Cancelling the request gives false without a message; "Password errata" is kept for a wrong
  // entry.
  if (!ui::passwordQuery(QStringLiteral("Introdurre la password"), QStringLiteral("Password configurazione"), typed))
    return false;
  // The case-keeping hash when one is stored; a config.ini from before it is
  // checked against "Pwd" as it stands and left as it is.
  const QString hash = cfg.ReadString(sec, QStringLiteral("Pwd Protect Hash"));
  const bool ok = hash.isEmpty() ? typed == secrets::ReadIni(cfg, sec, QStringLiteral("Pwd")) : FilePasswordMatches(typed, hash);
  if (!ok) ui::showMessage(QStringLiteral("Password errata"));
  return ok;
}
