// TDM1: the arrivals board (kbmMemArrivi), its fill, the automatic delays and
// the commands on the board's current row.
#include <algorithm>

#include <QApplication>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include "AgendaConfig.h"
#include "DM1.h"

namespace {
// Whole minutes from a to b, with the sign of the difference.
int minuti(const QTime& a, const QTime& b) { return int(a.secsTo(b) / 60); }

// One statement per agenda table: an agenda listed in several groups is read once.
template <class Rows>
Rows unaVolta(const Rows& rows) {
  Rows out;
  QSet<QString> seen;
  // The key is the database number plus the upper-cased file name, so "ag1" and "AG1" in database
  // 0 both give "0/AG1", while the same name in database 1 stays separate. The first listing wins,
  // and its agenda name is the one shown on the board.
  for (const auto& r : rows)
    if (!seen.contains(QString::number(r.gdb) + QLatin1Char('/') + r.file.toUpper())) {
      seen.insert(QString::number(r.gdb) + QLatin1Char('/') + r.file.toUpper());
      out.push_back(r);
    }
  return out;
}
}  // namespace

void TDM1::setupArrivi() {
  ds::MemDataSet& t = kbmMemArrivi;
  t.setName(QStringLiteral("kbmMemArrivi"));
  t.addField(QStringLiteral("Data"), ds::FieldType::Date);
  t.addField(QStringLiteral("ora"), ds::FieldType::Time);
  t.addField(QStringLiteral("Appunt"), ds::FieldType::String, 40);
  t.addField(QStringLiteral("oraarrivo"), ds::FieldType::Time);
  t.addField(QStringLiteral("Agenda"), ds::FieldType::String, 40);
  t.addField(QStringLiteral("File"), ds::FieldType::String, 40);
  t.addField(QStringLiteral("BLINK"), ds::FieldType::String, 1);
  t.addField(QStringLiteral("RecId"), ds::FieldType::Integer);
  t.addField(QStringLiteral("GDB"), ds::FieldType::SmallInt);
  t.addCalcField(QStringLiteral("Trascorso"), ds::FieldType::Float);
  t.addCalcField(QStringLiteral("InAttesa"), ds::FieldType::Float);
  t.setIndexFieldNames(QStringLiteral("oraarrivo"));
  // The tag holds the next free RecId. It restarts at 0 on opening; beforePost takes a number from
  // it for an inserted row, and the bulk fill in LeggiArriviSospesi moves it past the rows it
  // numbered itself.
  t.afterOpen = [](ds::DataSet& d) { d.setTag(0); };
  t.beforePost = [](ds::DataSet& d) {
    // Edits must keep their RecId, so only inserts take a new number.
    if (d.state() != ds::State::Insert) return;
    d.fieldByName(QStringLiteral("RecId")).setAsInteger(d.tag());
    d.setTag(d.tag() + 1);
  };
  t.onCalcFields = [this](ds::DataSet& d) {
    const ds::Field& arr = d.fieldByName(QStringLiteral("oraarrivo"));
    // Without an arrival time both calculated fields stay unset, as for a row just handled by
    // SetRicevuto.
    if (arr.isNull()) return;
    // Counted from arrival to appointment: arriving at 09:50 for 10:00 gives 10, arriving at 10:05
    // gives -5.
    d.fieldByName(QStringLiteral("Trascorso")).setAsFloat(minuti(arr.asTime(), d.fieldByName(QStringLiteral("ora")).asTime()));
    // Counted from the current time back to the arrival, so a wait shows as a negative number:
    // arrived at 09:50 and now 10:05 gives -15.
    d.fieldByName(QStringLiteral("InAttesa")).setAsFloat(minuti(oraCorrente(), arr.asTime()));
  };
  t.onFilterRecord = [this](ds::DataSet& d) {
    // An empty filter lets every row through; otherwise the agenda name must match exactly,
    // including case.
    return curFiltroAgArrivi.isEmpty() || d.fieldByName(QStringLiteral("Agenda")).asString() == curFiltroAgArrivi;
  };
}

void TDM1::SuonoArrivo() {
  // Zero or less means silence, 1 means a beep, and anything higher plays fsuonifile, falling back
  // to the beep when no file is set.
  if (fsuoni <= 0) return;
  if (fsuoni == 1 || fsuonifile.isEmpty()) {
    QApplication::beep();
    return;
  }
  // The desktop's player, not waited for; a beep when there is none.
  const QString player = QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty()
                             ? QStandardPaths::findExecutable(QStringLiteral("aplay"))
                             : QStandardPaths::findExecutable(QStringLiteral("paplay"));
  if (player.isEmpty() || !QProcess::startDetached(player, {fsuonifile})) QApplication::beep();
}

void TDM1::LeggiArriviSospesi(const QDate& d) {
  ds::MemDataSet& t = kbmMemArrivi;
  // Taken before the close below. The -1 marks a board that was not open, so that its first fill
  // makes no sound.
  const int before = t.active() ? t.recordCount() : -1;
  dArrivi = d;
  t.close();
  t.setFiltered(!curFiltroAgArrivi.isEmpty());
  t.open();
  t.emptyTable();
  // Filled unsorted, without notifying the board's grid; sorted once at the end,
  // also when a read fails.
  t.disableControls();
  t.setIndexFieldNames(QString());
  struct Ordina {
    ds::MemDataSet& t;
    bool fatto = false;
    void fine() {
      if (fatto) return;
      fatto = true;
      t.setIndexFieldNames(QStringLiteral("oraarrivo"));
      t.enableControls();
    }
    // Covers the exits by exception; after a normal run fine() has already been called and fatto
    // turns this second call into a no-op.
    ~Ordina() { fine(); }
  } ordina{t};
  const int pos = dxOrari.recNo();
  const auto rows = unaVolta(agendaRows());
  // The rows are gathered and added at once; each keeps its number (RecId) in the order read.
  const auto idx = [&t](const char* n) { return t.fieldByName(QString::fromLatin1(n)).index(); };
  const int fData = idx("Data"), fOra = idx("ora"), fAppunt = idx("Appunt"), fArrivo = idx("oraarrivo"),
            fAgenda = idx("Agenda"), fFile = idx("File"), fBlink = idx("BLINK"), fRecId = idx("RecId"),
            fGdb = idx("GDB");
  // Field indexes start at 0, so a row needs one slot more than the highest index used. Slots left
  // unfilled stay as invalid QVariants.
  const int campi = 1 + std::max({fData, fOra, fAppunt, fArrivo, fAgenda, fFile, fBlink, fRecId, fGdb});
  std::vector<std::vector<QVariant>> righe;
  int recId = t.tag();
  for (size_t i = 0; i < listDB.size(); ++i) {
    db::Transaction& tr = *listTR[i];
    // This uses the shared transaction of the database, which may already be running; MettiRitardi
    // opens its own instead.
    tr.startIfNeeded();
    try {
      for (const TAgRow& r : rows) {
        if (r.gdb != int(i)) continue;
        const QString table = agenda::AgendaTableIdentifier(r.file);
        if (table.isEmpty()) continue;
        db::Query q(listDB[i].get(), &tr);
        // The table name cannot be a bound parameter, so it goes into the text after passing
        // through AgendaTableIdentifier; an empty result skips the agenda. Rows with BLINK null or
        // '0' are left out, which is why entries cancelled or completed by the commands below do
        // not return at the next fill.
        q.setSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where blink in ('1','2','3','7') and data = :d"));
        q.bind(QStringLiteral("d"), d);
        q.execute();
        while (q.next()) {
          std::vector<QVariant> v(static_cast<size_t>(campi));
          v[size_t(fAppunt)] = q.value(QStringLiteral("APPUNT")).asString();
          // A missing arrival is left unset rather than stored as a time, because onCalcFields
          // tests the field for null.
          if (!q.value(QStringLiteral("OR_ARRIVO")).isNull())
            v[size_t(fArrivo)] = q.value(QStringLiteral("OR_ARRIVO")).variant().toTime();
          v[size_t(fAgenda)] = r.agenda;
          v[size_t(fFile)] = r.file;
          v[size_t(fOra)] = q.value(QStringLiteral("ORA")).variant().toTime();
          v[size_t(fData)] = q.value(QStringLiteral("DATA")).asDate();
          v[size_t(fBlink)] = q.value(QStringLiteral("BLINK")).asString();
          v[size_t(fGdb)] = int(i);
          v[size_t(fRecId)] = recId++;
          righe.push_back(std::move(v));
        }
        q.close();
      }
    } catch (...) {
      // What was read so far is shown.
      t.appendRows(std::move(righe));
      t.setTag(recId);
      throw;
    }
    tr.commit();
  }
  // The count must be read before the rows are moved out of the vector.
  const int count = int(righe.size());
  t.appendRows(std::move(righe));
  t.setTag(recId);
  // Sorting has to come before first(), so that the current row is the first one in arrival order.
  ordina.fine();
  t.refilter();
  t.first();
  if (before >= 0 && before != count) SuonoArrivo();
  if (pos > 0) dxOrari.setRecNo(pos);
  ArriviLabel = QStringLiteral("Arrivi del ") + QLocale().toString(d, QLocale::ShortFormat);
}

// Marks as late ('2') today's appointments that have no state yet and whose time lies within the
// last five minutes. At 10:07:40 the window runs from 10:02 to 10:07, both ends included. Entries
// that already have a BLINK value are not touched, so repeated calls do not overwrite an arrival.
// The board itself is not refilled here.
void TDM1::MettiRitardi() {
  const QTime now = oraCorrente();
  const QTime t1(now.hour(), now.minute());
  const QTime t2 = t1.addSecs(-5 * 60);
  const int pos = dxOrari.recNo();
  const auto rows = unaVolta(agendaRows());
  for (size_t i = 0; i < listDB.size(); ++i) {
    db::Transaction tr(listDB[i].get());
    tr.start();
    for (const TAgRow& r : rows) {
      if (r.gdb != int(i)) continue;
      const QString table = agenda::AgendaTableIdentifier(r.file);
      if (table.isEmpty()) continue;
      db::Query q(listDB[i].get(), &tr);
      q.setSQL(QStringLiteral("update ") + table +
               QStringLiteral(" set blink = '2' where (blink is Null) and (data = :d) and (ora between :t2 and :t1)"));
      q.bind(QStringLiteral("d"), QDate::currentDate());
      q.bind(QStringLiteral("t2"), t2);
      q.bind(QStringLiteral("t1"), t1);
      q.execute();
    }
    tr.commit();
  }
  if (pos > 0) dxOrari.setRecNo(pos);
}

// Writes the board's current row back to its agenda table, found through the GDB and File fields
// and matched on date and time. The set text is pasted in as it stands, so changing values belong
// in params, whose keys must equal the placeholder names used in set.
void TDM1::aggiornaArrivo(const QString& set, const QVariantMap& params) {
  ds::MemDataSet& t = kbmMemArrivi;
  const int gdb = t.fieldByName(QStringLiteral("GDB")).asInteger();
  const QString table = agenda::AgendaTableIdentifier(t.fieldByName(QStringLiteral("File")).asString());
  if (table.isEmpty() || gdb < 0 || size_t(gdb) >= listDB.size()) return;
  db::Transaction& tr = *listTR[size_t(gdb)];
  tr.startIfNeeded();
  {
    db::Query q(listDB[size_t(gdb)].get(), &tr);
    q.setSQL(QStringLiteral("Update ") + table + QStringLiteral(" set ") + set +
             QStringLiteral(" where DATA = :DATA and ORA = :ORA"));
    q.bind(QStringLiteral("DATA"), t.fieldByName(QStringLiteral("Data")).asDate());
    q.bind(QStringLiteral("ORA"), t.fieldByName(QStringLiteral("ora")).asTime());
    for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
    q.execute();
  }
  tr.commit();
}

void TDM1::AnnullaArrivo() {
  if (IsRefreshing || !kbmMemArrivi.active() || kbmMemArrivi.isEmpty()) return;
  // The table is updated first because the statement takes its keys from the current row, which
  // remove() then discards. With BLINK back to null, MettiRitardi can mark the appointment late
  // again.
  aggiornaArrivo(QStringLiteral("BLINK = null, OR_SERVITO = null , OR_ARRIVO=Null"), {});
  kbmMemArrivi.remove();
}

void TDM1::SetCompletato() {
  if (IsRefreshing || !kbmMemArrivi.active() || kbmMemArrivi.isEmpty()) return;
  // Unlike null, '0' also keeps MettiRitardi from picking the entry up again.
  aggiornaArrivo(QStringLiteral("BLINK = '0'"), {});
  kbmMemArrivi.remove();
}

void TDM1::SetRicevuto() {
  if (IsRefreshing || !kbmMemArrivi.active() || kbmMemArrivi.isEmpty()) return;
  const QTime now = oraCorrente();
  aggiornaArrivo(QStringLiteral("BLINK = '7', OR_SERVITO = :OR_SERVITO"),
                 {{QStringLiteral("OR_SERVITO"), QTime(now.hour(), now.minute())}});
  kbmMemArrivi.edit();
  // Emptying the arrival time stops the minute counts, since onCalcFields returns early on null.
  // The row stays on the board with state '7', which the fill also selects.
  kbmMemArrivi.fieldByName(QStringLiteral("oraarrivo")).clear();
  kbmMemArrivi.fieldByName(QStringLiteral("BLINK")).setAsString(QStringLiteral("7"));
  kbmMemArrivi.post();
}

void TDM1::SetArrivatoDopoRitardo() {
  if (IsRefreshing || !kbmMemArrivi.active() || kbmMemArrivi.isEmpty()) return;
  const QTime now = oraCorrente();
  // Seconds are dropped once, and the same value goes to the table and to the board, so both show
  // the same minute.
  const QTime at(now.hour(), now.minute());
  aggiornaArrivo(QStringLiteral("BLINK = '3', OR_ARRIVO = :OR_ARRIVO"), {{QStringLiteral("OR_ARRIVO"), at}});
  kbmMemArrivi.edit();
  kbmMemArrivi.fieldByName(QStringLiteral("BLINK")).setAsString(QStringLiteral("3"));
  kbmMemArrivi.fieldByName(QStringLiteral("oraarrivo")).setAsTime(at);
  kbmMemArrivi.post();
}
