// TDM1: work handed outside the appointment book — the SMS library, the deletion
// of a period, the arrivals report of a patient and the day's reminder list.
#include <QLibrary>
#include <QSet>

#include "AgPromemoria.h"
#include "AgendaConfig.h"
#include "DM1.h"
#include "Folders.h"
#include "LmError.h"

namespace {
// Gathers the appointment book's work on whole periods and patients, and the sending of SMS
// through a library. Except for SmsApp, the methods start from the list given by agendaRows and
// turn each agenda's file into a table name, skipping those that yield none. Deletions are grouped
// by database and reported to the cloud. The arrivals report fills a table in memory and returns
// its totals, and the reminder list returns plain text.
QString K(const char* s) { return QString::fromLatin1(s); }
}  // namespace

// ---------------------------------------------------------------- SMS

void TDM1::SmsApp(const QString& lpCell, const QString& lpTxt, const QString& lpbdg) {
  agenda::TAgRec rec;
  // The open appointment is consulted only when text or badge is missing; a badge passed by the
  // caller then takes precedence over the one found there.
  if ((lpTxt.isEmpty() || lpbdg.isEmpty()) && windowHooks.creaDatiRec) windowHooks.creaDatiRec(rec, lpCell.isEmpty());
  if (!lpbdg.isEmpty()) rec.Badge = lpbdg;
  // Loaded and freed per call: the library may be replaced while the book is open.
  QLibrary lib(settings::programFolder() + QStringLiteral("/libLMAgSms.so"));
  if (!lib.load()) throw lm::Error(QStringLiteral("Impossibile aprire libLMAgSms.so"));
  using TSmsAppSend = void (*)(const char16_t*, const char16_t*, const char16_t*);
  auto send = reinterpret_cast<TSmsAppSend>(lib.resolve("SmsAppSend"));
  if (send) {
    // The text is kept in a local variable because the library receives a bare pointer into it,
    // which must stay valid during the call.
    const QString text = lpTxt.isEmpty() ? agenda::TestoSmsAppuntamento(rec.Data, rec.Ora) : lpTxt;
    send(reinterpret_cast<const char16_t*>(text.utf16()), reinterpret_cast<const char16_t*>(rec.Badge.utf16()),
         reinterpret_cast<const char16_t*>(lpCell.utf16()));
  }
  lib.unload();
}

// ---------------------------------------------------------------- period

void TDM1::CancellaPeriodo(const QDate& d1, const QDate& d2, const QList<int>& agende, int icona) {
  // Invalid dates are turned away as well; equal dates are accepted and stand for one day.
  if (!d1.isValid() || !d2.isValid() || d1 > d2) return;  // a reversed period deletes nothing
  const std::vector<TAgRow> rows = agendaRows();
  const bool filtro = icona >= 0;
  std::vector<TAgRow> periodi;
  // The function passed here handles one database within the transaction it is given, and returns
  // the single appointments to report to the cloud.
  cancellaPerDatabase([&](int gdb, db::Database* d, db::Transaction& tr) {
    std::vector<TAppCloud> out;
    for (int i : agende) {
      // Indexes outside the list are ignored, and agendas of other databases are left for the call
      // that concerns theirs.
      if (i < 0 || i >= int(rows.size()) || rows[size_t(i)].gdb != gdb) continue;
      const TAgRow& a = rows[size_t(i)];
      const QString table = agenda::AgendaTableIdentifier(a.file);
      if (table.isEmpty()) continue;
      QVariantMap v{{K("d1"), d1}, {K("d2"), d2}};
      QString where = K("data between :d1 and :d2");
      if (filtro) {
        // Only the rows of the icon go: the cloud hears of each of them.
        v.insert(K("stato"), QString::number(icona));
        where += K(" and stato = :stato");
        // The filtered deletion hands back the rows it removed, since a message about the whole
        // period would also cover appointments with other icons that stay.
        const auto gone = cancellaRighe(d, tr, table, where, v, a.file, a.agenda);
        out.insert(out.end(), gone.begin(), gone.end());
      } else {
        db::Query del(d, &tr);
        del.setSQL(K("delete from ") + table + K(" where ") + where);
        del.bind(K("d1"), d1);
        del.bind(K("d2"), d2);
        del.execute();
        // Whole-period deletions are collected here and reported after the database work, one
        // message per agenda instead of one per appointment.
        periodi.push_back(a);
      }
    }
    // The day notes belong to the whole range: kept when only one icon goes.
    if (!filtro && !rows.empty() && rows.back().gdb == gdb) {
      db::Query q(d, &tr);
      q.setSQL(K("delete from note where data between :d1 and :d2"));
      q.bind(K("d1"), d1);
      q.bind(K("d2"), d2);
      q.execute();
    }
    return out;
  });
  // With an icon filter this list is empty, as those deletions were already returned row by row.
  for (const TAgRow& a : periodi) InviaDeleteWeb(d1, d2, a.file, a.agenda);
}

// ---------------------------------------------------------------- arrivals report

void TDM1::DefinisciResocontoArrivi(ds::MemDataSet& t) {
  // The table is closed while its fields are defined and opened at the end, ready to be filled.
  t.close();
  using ds::FieldType;
  t.addField(K("Data"), FieldType::Date);
  t.addField(K("ora"), FieldType::Time);
  // The length of 40 goes with the cut to 40 characters in ResocontoArrivi; change both together.
  t.addField(K("Appunt"), FieldType::String, 40);
  t.addField(K("oraarrivo"), FieldType::Time);
  t.addField(K("or_servito"), FieldType::Time);
  t.addField(K("Agenda"), FieldType::String, 20);
  t.addField(K("File"), FieldType::String, 30);
  t.addField(K("BLINK"), FieldType::String, 1);
  t.addField(K("RecId"), FieldType::Integer);
  t.addField(K("Trascorso"), FieldType::Float);
  t.addField(K("RitStudio"), FieldType::Integer);
  t.addField(K("InAttesa"), FieldType::Float);
  t.open();
}

// Lists one patient's appointments that have a BLINK value, from all databases, and adds up
// absences, cancellations and delays.
TDM1::TTotaliArrivi TDM1::ResocontoArrivi(const QString& badge, ds::MemDataSet& t) {
  if (!t.active()) DefinisciResocontoArrivi(t);
  // Emptied before the checks below, so that an empty badge leaves an open table without rows
  // instead of the previous patient's.
  t.emptyTable();
  TTotaliArrivi tot;
  if (isXml || badge.isEmpty()) return tot;
  const std::vector<TAgRow> rows = agendaRows();
  // Minutes from the appointment time to another time: positive when that time is earlier.
  const auto minuti = [](const QTime& ora, const QVariant& altra) -> QVariant {
    // A missing time gives a null value and not 0, which would read as exactly on time.
    if (altra.isNull() || !altra.toTime().isValid()) return {};
    // For an appointment at 09:00 and an arrival at 09:20 the result is -20; an arrival at 08:50
    // gives 10. Delays are therefore negative.
    return double(altra.toTime().secsTo(ora)) / 60.0;
  };
  int recId = 0;
  for (int gdb = 0; gdb < int(listDB.size()); ++gdb) {
    db::Transaction& tr = agendaTr(gdb);
    if (!tr.inTransaction()) tr.start();
    // Created anew for each database, because the same table name in another database is a
    // different agenda.
    QSet<QString> letti;  // an agenda listed in several groups is read once
    for (const TAgRow& a : rows) {
      const QString table = agenda::AgendaTableIdentifier(a.file);
      if (a.gdb != gdb || table.isEmpty() || letti.contains(table)) continue;
      letti.insert(table);
      db::Query q(&agendaDb(gdb), &tr);
      q.setSQL(K("select Data,Ora,Appunt,blink,OR_ARRIVO,or_servito from ") + table +
               K(" where blink is not null and BADGE = :BADGE"));
      q.bind(K("BADGE"), badge);
      q.execute();
      while (q.next()) {
        const QTime ora = q.variant(1).toTime();
        QString stato = q.value(3).asString();
        // State 7 is shown as 0 and so enters none of the three counts below.
        if (stato == QLatin1String("7")) stato = K("0");
        const QVariant trascorso = minuti(ora, q.variant(4));
        const QVariant ritStudio = minuti(ora, q.variant(5));
        t.append();
        t.fieldByName(K("Data")).setValue(q.variant(0).toDate());
        t.fieldByName(K("ora")).setValue(ora);
        t.fieldByName(K("Appunt")).setAsString(q.value(2).asString().left(40));
        t.fieldByName(K("oraarrivo")).setValue(q.variant(4));
        t.fieldByName(K("or_servito")).setValue(q.variant(5));
        t.fieldByName(K("Agenda")).setAsString(a.agenda);
        t.fieldByName(K("File")).setAsString(a.file);
        t.fieldByName(K("BLINK")).setAsString(stato);
        // The counter runs on across agendas and databases, so the number is unique within the
        // report.
        t.fieldByName(K("RecId")).setValue(recId++);
        t.fieldByName(K("Trascorso")).setValue(trascorso);
        // The fraction is cut off towards zero: -12.5 minutes are stored as -12.
        t.fieldByName(K("RitStudio")).setValue(ritStudio.isNull() ? QVariant() : QVariant(int(ritStudio.toDouble())));
        t.post();
        if (stato == QLatin1String("4")) ++tot.mancati;
        if (stato == QLatin1String("5")) ++tot.annullatiPaziente;
        if (stato == QLatin1String("6")) ++tot.annullatiStudio;
        // Only delays are added, turned positive and cut to whole minutes. An arrival 20 minutes
        // late adds 20, while one 10 minutes early adds nothing and does not offset it.
        if (!trascorso.isNull() && trascorso.toDouble() < 0) tot.ritardiPaziente += -int(trascorso.toDouble());
        if (!ritStudio.isNull() && ritStudio.toDouble() < 0) tot.ritardiStudio += -int(ritStudio.toDouble());
      }
      q.close();
    }
    tr.commit();
  }
  // Leaves the table on its first row for whoever shows it.
  t.first();
  return tot;
}

// ---------------------------------------------------------------- day reminders

QString TDM1::ListaPromemoria(const QDate& d1, const QDate& d2, const QStringList& agende) {
  const std::vector<TAgRow> rows = agendaRows();
  QString out;
  for (const QString& nome : agende) {
    // An agenda listed more than once is found at its first entry; the name must match exactly.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const TAgRow& r) { return r.agenda == nome; });
    if (it == rows.end()) return {};  // an agenda gone from the list sends nothing at all
    const QString table = agenda::AgendaTableIdentifier(it->file);
    if (table.isEmpty()) continue;
    db::Transaction& tr = agendaTr(it->gdb);
    if (!tr.inTransaction()) tr.start();
    try {
      db::Query q(&agendaDb(it->gdb), &tr);
      // Rows with the same badge, text, date and time are merged by "distinct", so they produce
      // one reminder.
      q.setSQL(K("Select distinct BADGE,appunt,data, (select first 1 ora from ") + table +
               K(" b where a.badge=b.badge and a.ora = b.ora and a.data=b.data order by ora) as ora from\n") + table +
               K("\na where data between :d1 and :d2 and ((badge is not null) and (badge <> ''))"));
      q.bind(K("d1"), d1);
      q.bind(K("d2"), d2);
      q.execute();
      while (q.next())
        out += agenda::RigaPromemoria(q.value(1).asString(), q.value(0).asString(), q.variant(2).toDate(),
                                      q.variant(3).toTime());
      q.close();
    } catch (...) {
      // Nothing was changed here, so a commit simply ends the transaction before the error goes
      // on; left open, it would be taken over by the next reader.
      tr.commit();
      throw;
    }
    tr.commit();
  }
  return out;
}
