// TDM1: the data behind the main program's requests to the appointment book —
// a patient's future appointments, the quick list of today's patients and the
// birthdays table.
#include <QLocale>
#include <QSet>

#include "AgendaConfig.h"
#include "DM1.h"
#include "Json.h"

namespace {
// The agenda table of a row and its database's transaction (started); false when it cannot be read.
template <class Row>
bool tabellaAgenda(const Row& r, const std::vector<std::unique_ptr<db::Database>>& dbs,
                   const std::vector<std::unique_ptr<db::Transaction>>& trs, QString& table) {
  // Refuses a file that yields no table identifier and a database number outside the list, so
  // callers simply skip that agenda. The bound is checked on dbs but used on trs as well: the two
  // lists must run in parallel. Several agendas can share a database, so the transaction is
  // started only if it is not already running.
  table = agenda::AgendaTableIdentifier(r.file);
  if (table.isEmpty() || r.gdb < 0 || size_t(r.gdb) >= dbs.size()) return false;
  trs[size_t(r.gdb)]->startIfNeeded();
  return true;
}
}  // namespace

// The agendas of the groups lie one after another, and listNumAg tells how many belong to each.
// With counts 3, 2 and 4, group 1 starts at 3 and has 2 agendas. The count is cut to what listAg
// still holds and never drops below 0; a group outside listNumAg gets a count of 0.
std::pair<int, int> TDM1::AgendeGruppo(int group) const {
  int first = 0;
  for (int i = 0; i < group && i < listNumAg.size(); ++i) first += listNumAg[i].toInt();
  const int count = std::max(0, std::min(listNumAg.value(group).toInt(), int(listAg.size()) - first));
  return {first, count};
}

QString TDM1::CercaAppuntamentiPazienti(const QStringList& badges, const QDate& today) {
  json::Array out = json::Array::New();
  if (badges.isEmpty()) return json::write(out);
  // Each code is a parameter: a code with an apostrophe is found like any other.
  QStringList cond;
  for (int i = 0; i < badges.size(); ++i) cond << QStringLiteral("BADGE = :B%1").arg(i);
  // The brackets keep the date test on every code: without them AND would bind to the last BADGE
  // alone. The test is strict, so today's appointments are left out.
  const QString where = QStringLiteral(" where (") + cond.join(QStringLiteral(" or ")) + QStringLiteral(") and DATA > :D1");
  const auto [first, count] = AgendeGruppo(indexCurGr);
  const auto rows = agendaRows();
  const QLocale loc;
  QSet<db::Transaction*> usate;
  // The range is worked out from listAg while the rows come from dxOrari; the second bound covers
  // a dxOrari with fewer records.
  for (int p = first; p < first + count && p < int(rows.size()); ++p) {
    const TAgRow& r = rows[size_t(p)];
    QString table;
    if (!tabellaAgenda(r, listDB, listTR, table)) continue;
    db::Transaction& tr = *listTR[size_t(r.gdb)];
    db::Query q(listDB[size_t(r.gdb)].get(), &tr);
    q.setSQL(QStringLiteral("select BADGE, DATA, ORA from ") + table + where);
    for (int i = 0; i < badges.size(); ++i) q.bind(QStringLiteral("B%1").arg(i), badges[i]);
    q.bind(QStringLiteral("D1"), today);
    q.execute();
    while (q.next()) {
      json::Object o = json::Object::New();
      o.set(QStringLiteral("badge"), q.value(0).asString());
      o.set(QStringLiteral("app"), loc.toString(q.value(1).asDate(), QStringLiteral("ddd d MMMM yyyy")) +
                                       QStringLiteral(" alle ") +
                                       agenda::AgendaTimeText(q.value(2).variant().toTime()));
      out.append(o);
    }
    q.close();
    // A set, because agendas of the same database add the same transaction and it must be
    // committed once.
    usate.insert(&tr);
  }
  // Reads only: each database's transaction is committed once, after its last agenda.
  for (db::Transaction* tr : usate)
    if (tr->inTransaction()) tr->commit();
  return json::write(out);
}

QStringList TDM1::ListaPazientiGiorno(const QList<int>& positions, int mode, const TListaPazOpzioni& opt,
                                      const QDate& today, const QTime& now) {
  QStringList lines;
  const auto rows = agendaRows();
  for (int p : positions) {
    if (p < 0 || p >= int(rows.size())) continue;
    const TAgRow& r = rows[size_t(p)];
    QString table;
    if (!tabellaAgenda(r, listDB, listTR, table)) continue;
    // A query of its own: the agenda's dataset stays on the period the view shows.
    db::Transaction& tr = *listTR[size_t(r.gdb)];
    db::Query q(listDB[size_t(r.gdb)].get(), &tr);
    q.setSQL(QStringLiteral("select APPUNT, ORA, NOTE, BADGE from ") + table +
             QStringLiteral(" where DATA between :D1 and :D2 order by DATA, ORA"));
    q.bind(QStringLiteral("D1"), today);
    q.bind(QStringLiteral("D2"), today);
    q.execute();
    while (q.next()) {
      const QTime ora = q.value(1).variant().toTime();
      // Whole hours are compared, not minutes. At 10:40, mode 1 keeps what starts from 10:00 on
      // and mode 2 keeps 10:00 to 11:59; mode 0 keeps the whole day.
      if (mode >= 1 && ora.hour() < now.hour()) continue;
      if (mode == 2 && ora.hour() > now.hour() + 1) continue;
      const QString badge = q.value(3).asString();
      // The badge is what follows the final '=' of the line, so a row without one has nothing to
      // hand back and is dropped.
      if (badge.trimmed().isEmpty()) continue;
      QString line = q.value(0).asString();
      if (opt.orario) line += QStringLiteral(" (") + agenda::AgendaTimeText(ora) + QLatin1Char(')');
      if (opt.nome) line += QStringLiteral(" (") + r.agenda + QLatin1Char(')');
      const QString note = q.value(2).asString();
      // The note is cut at its first line feed and loses any carriage return, so one patient stays
      // on one line.
      if (opt.memo && !note.isEmpty())
        line += QStringLiteral(" (") + note.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')) + QLatin1Char(')');
      lines << line + QLatin1Char('=') + badge;
    }
    q.close();
    // Committed after each agenda; tabellaAgenda starts it again when a later position uses the
    // same database.
    tr.commit();
  }
  return lines;
}

// Declares the columns but does not open the table. It must run before CaricaCompleanni, which
// finds the fields by name and takes an open table as already filled.
void TDM1::setupCompleanni() {
  ds::MemDataSet& t = kbmCompleanni;
  t.setName(QStringLiteral("kbmCompleanni"));
  t.addField(QStringLiteral("APPUNT"), ds::FieldType::String, 120);
  t.addField(QStringLiteral("BADGE"), ds::FieldType::String, 40);
  t.addField(QStringLiteral("DATA"), ds::FieldType::Date);
  t.addField(QStringLiteral("NOTE"), ds::FieldType::String, 200);
  t.addField(QStringLiteral("PRIORITY"), ds::FieldType::Integer);
  t.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  t.addField(QStringLiteral("cell"), ds::FieldType::String, 40);
  t.addField(QStringLiteral("nome"), ds::FieldType::String, 60);
  t.addField(QStringLiteral("cognome"), ds::FieldType::String, 60);
}

void TDM1::CaricaCompleanni(const QString& jsonText, const QDate& today) {
  ds::MemDataSet& t = kbmCompleanni;
  if (t.active()) return;  // filled once while the library is loaded
  // Opened before the text is parsed: a text that holds no array leaves an open, empty table.
  t.open();
  const json::Array a = json::parse(jsonText).asArray();
  for (int i = 0; a && i < a.size(); ++i) {
    const json::Object o = a.objectAt(i);
    if (!o) continue;
    const QString cell = o.S(QStringLiteral("cell"));
    const QString anni = QStringLiteral("anni ") + QString::number(o.I(QStringLiteral("anni")));
    // The birth date arrives as a count of days from 30 December 1899, the TDateTime base. The
    // cast drops the fraction, which is the time of day: 1.75 gives the day after the base.
    const QDate nato = QDate(1899, 12, 30).addDays(qint64(o.D(QStringLiteral("data_di_nascita"))));
    t.append();
    t.fieldByName(QStringLiteral("cognome")).setAsString(o.S(QStringLiteral("cognome")));
    t.fieldByName(QStringLiteral("nome")).setAsString(o.S(QStringLiteral("nome")));
    t.fieldByName(QStringLiteral("APPUNT"))
        .setAsString(o.S(QStringLiteral("cognome")) + QLatin1Char(' ') + o.S(QStringLiteral("nome")));
    t.fieldByName(QStringLiteral("BADGE")).setAsString(o.S(QStringLiteral("badge")));
    t.fieldByName(QStringLiteral("DATA")).setAsDate(nato);
    t.fieldByName(QStringLiteral("cell")).setAsString(cell);
    t.fieldByName(QStringLiteral("NOTE")).setAsString(cell.isEmpty() ? anni : anni + QStringLiteral(" cell. ") + cell);
    if (nato.day() == today.day()) t.fieldByName(QStringLiteral("PRIORITY")).setAsInteger(2);
    // The position in the array, not in the table: skipped elements leave gaps in the numbering.
    t.fieldByName(QStringLiteral("ID")).setAsInteger(i);
    t.post();
  }
  t.first();
}
