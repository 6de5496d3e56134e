// TDM1: the tables the agenda prints are filled from — one row per slot of a
// day or of a week of one agenda.
#include <QHash>

#include "AgendaConfig.h"
#include "DM1.h"
#include "LmError.h"

namespace {

// Monday comes first, so the index is QDate::dayOfWeek(), which runs from 1 to 7, minus 1.
const char* const kGiorni[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};

// A copy of what the print needs from one dxOrari row, so later moves in dxOrari do not affect it.
struct TOrari {
  QString file;
  int gdb = 0, interv = 30;
  QList<QTime> slot;
};

}  // namespace

// Builds the day table from scratch and leaves it open and empty. The sizes of Appunt, Icona,
// badge and Notifica are the lengths RiempiStampaGiorno cuts its texts to, so the two have to
// change together.
void TDM1::DefinisciStampaGiorno(ds::MemDataSet& t) {
  t.close();
  t.setName(QStringLiteral("kbmGiorno"));
  using ds::FieldType;
  t.addField(QStringLiteral("Data"), FieldType::Date);
  t.addField(QStringLiteral("Ora"), FieldType::Time);
  t.addField(QStringLiteral("Appunt"), FieldType::String, 40);
  t.addField(QStringLiteral("Note"), FieldType::Memo);
  t.addField(QStringLiteral("Colore"), FieldType::Integer);
  t.addField(QStringLiteral("Icona"), FieldType::String, 2);
  t.addField(QStringLiteral("badge"), FieldType::String, 30);
  t.addField(QStringLiteral("Notifica"), FieldType::String, 100);
  t.addField(QStringLiteral("Telefono"), FieldType::String, 120);
  t.open();
}

// One row for each slot, with text, colour and icon of the seven days side by side. Column 1 is
// the day passed to RiempiStampaSettimana as its first.
void TDM1::DefinisciStampaSettimana(ds::MemDataSet& t) {
  t.close();
  t.setName(QStringLiteral("kbmSettimana"));
  using ds::FieldType;
  t.addField(QStringLiteral("Ora"), FieldType::Time);
  for (int n = 1; n <= 7; ++n) {
    t.addField(QStringLiteral("A%1").arg(n), FieldType::String, 40);
    t.addField(QStringLiteral("C%1").arg(n), FieldType::Integer);
    t.addField(QStringLiteral("I%1").arg(n), FieldType::String, 2);
  }
  t.open();
}

namespace {

// The agenda's slots and table; throws for an agenda not in the book.
TOrari orariAgenda(TDM1& dm, int agenda) {
  // The index has to be valid in listAg and in dxOrari, since it comes from the one and is used in
  // the other.
  if (agenda < 0 || agenda >= int(dm.listAg.size()) || agenda >= dm.dxOrari.recordCount())
    throw lm::Error(QStringLiteral("Agenda non trovata"));
  // Record numbers start at 1. dxOrari is left on this record.
  dm.dxOrari.setRecNo(agenda + 1);
  TOrari o;
  o.file = dm.dxOrari.fieldByName(QStringLiteral("File")).asString();
  o.gdb = dm.dxOrari.fieldByName(QStringLiteral("GDB")).asInteger();
  // With an interval of 0 the slot loop below would never end.
  o.interv = std::max(1, dm.dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger());
  const int in = dm.dxOrari.fieldByName(QStringLiteral("OraIn")).asTime().msecsSinceStartOfDay() / 60000;
  // One slot past the closing hour is included: 9:00 to 20:00 by 30 gives 24 slots, the last at
  // 20:30. The loop also stops before midnight, since addSecs would wrap round to 00:00.
  const int last = dm.dxOrari.fieldByName(QStringLiteral("OraFin")).asTime().msecsSinceStartOfDay() / 60000 + o.interv;
  for (int m = in; m <= last && m < 24 * 60; m += o.interv) o.slot << QTime(0, 0).addSecs(m * 60);
  return o;
}

// One appointment as read for printing. tempo is the number of slots it covers after its starting
// one.
struct TApp {
  QDate data;
  QTime ora;
  QString appunt, note, stato, badge, op, notifica;
  QVariant colore;
  int tempo = 0, p = 0;
};

}  // namespace

// The appointments of one agenda between two days that pass the print's filters.
static std::vector<TApp> leggiStampa(TDM1& dm, const TOrari& o, const QDate& d1, const QDate& d2,
                                     const TDM1::TFiltroStampa& f, db::Database& d, db::Transaction& tr) {
  // Reads all columns and applies the filters row by row. The order by day and hour matters to the
  // callers: when two appointments start in the same slot, the later one read replaces the other.
  // The transaction is committed on success and on error, whether or not it was already running.
  std::vector<TApp> out;
  // A table name cannot be bound as a parameter and has to go into the SQL text, so a name for
  // which AgendaTableIdentifier gives nothing is refused.
  const QString table = agenda::AgendaTableIdentifier(o.file);
  if (table.isEmpty()) throw lm::Error(QStringLiteral("Nome di tabella agenda non valido: ") + o.file);
  tr.startIfNeeded();
  try {
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where DATA between :D1 and :D2 order by DATA, ORA"));
    q.bind(QStringLiteral("D1"), d1);
    q.bind(QStringLiteral("D2"), d2);
    q.execute();
    while (q.next()) {
      TApp a;
      // 0 marks an ordinary appointment and 1 a reserved one; a row with any other value is left
      // out.
      a.p = q.value(QStringLiteral("P")).asInteger();
      // Reserved appointments print only in reserved mode (day and week alike).
      if (a.p == 1 ? !dm.ModProtetta : a.p != 0) continue;
      a.stato = q.value(QStringLiteral("STATO")).asString().trimmed();
      // A negative icona means no filter. With a filter set, an appointment without a state never
      // passes.
      if (f.icona >= 0 && (a.stato.isEmpty() || a.stato != QString::number(f.icona))) continue;
      // A null colour becomes an invalid QVariant and so stays distinct from colour 0; a filter on
      // 0 does not let uncoloured appointments through.
      a.colore = q.value(QStringLiteral("COLORE")).isNull() ? QVariant() : QVariant(q.value(QStringLiteral("COLORE")).asInteger());
      if (f.colore.isValid() && (!a.colore.isValid() || a.colore.toInt() != f.colore.toInt())) continue;
      a.data = q.value(QStringLiteral("DATA")).asDate();
      a.ora = q.value(QStringLiteral("ORA")).variant().toTime();
      a.appunt = q.value(QStringLiteral("APPUNT")).asString();
      a.note = q.value(QStringLiteral("NOTE")).asString();
      a.badge = q.value(QStringLiteral("BADGE")).asString().trimmed();
      a.op = q.value(QStringLiteral("OP")).asString().trimmed();
      // A negative length counts as 0, the starting slot alone.
      a.tempo = std::max(0, q.value(QStringLiteral("TEMPO")).asInteger());
      if (!q.value(QStringLiteral("OR_NOTIFICA")).isNull()) {
        const QDateTime t = q.value(QStringLiteral("OR_NOTIFICA")).asDateTime();
        a.notifica = QString::fromLatin1(kGiorni[t.date().dayOfWeek() - 1]) + QLatin1Char(' ') +
                     t.toString(QStringLiteral("dd/MM/yyyy ") + agenda::AgendaTimeFormat());
      }
      const QString cod = q.value(QStringLiteral("COD_NOTIFICA")).asString().trimmed();
      // The space is added only when a notification time stands before the code.
      if (!cod.isEmpty()) a.notifica += (a.notifica.isEmpty() ? QString() : QStringLiteral(" ")) + cod;
      out.push_back(a);
    }
    q.close();
  } catch (...) {
    if (tr.inTransaction()) tr.commit();
    throw;
  }
  if (tr.inTransaction()) tr.commit();
  return out;
}

// Fills the table with one row for each slot of the day, free slots included. The appointments are
// first laid out in memory, because a long one also changes the rows after its own. The table is
// emptied before the agenda is looked up, so an error leaves it without the rows of an earlier
// print.
void TDM1::RiempiStampaGiorno(int agenda, const QDate& day, const TFiltroStampa& f, ds::MemDataSet& t) {
  if (!t.active()) DefinisciStampaGiorno(t);
  t.emptyTable();
  const TOrari o = orariAgenda(*this, agenda);
  const std::vector<TApp> apps = leggiStampa(*this, o, day, day, f, agendaDb(o.gdb), agendaTr(o.gdb));
  struct TRiga {
    QString appunt, note, icona, badge, notifica;
    QVariant colore;
  };
  std::vector<TRiga> righe(size_t(o.slot.size()));
  // Leads from a slot's hour to its row. Only exact hours match: with slots every 30 minutes, 9:10
  // finds nothing.
  QHash<QTime, int> riga;
  for (int i = 0; i < o.slot.size(); ++i) riga.insert(o.slot[i], i);
  // Starts first, then what each appointment covers: a covered slot that holds
  // another appointment's text is an overlap, whatever the order of the rows.
  for (const TApp& a : apps) {
    const auto it = riga.constFind(a.ora);
    if (it == riga.constEnd()) continue;  // not on a slot: not printed
    TRiga& r = righe[size_t(*it)];
    // The operator prefix counts towards the 40 characters, so it can push out the end of the
    // text.
    r.appunt = (MostraOp && !a.op.isEmpty() ? a.op + QLatin1Char(' ') + a.appunt : a.appunt).left(40);
    r.note = a.note;
    r.colore = a.colore;
    r.icona = a.stato.left(2);
    r.badge = a.badge.left(30);
    r.notifica = a.notifica.left(100);
  }
  for (const TApp& a : apps) {
    const auto it = riga.constFind(a.ora);
    if (it == riga.constEnd()) continue;
    // With slots every 30 minutes, tempo 2 at 9:00 covers 9:30 and 10:00. What would run past the
    // last row is cut off.
    for (int k = 1; k <= a.tempo && *it + k < int(righe.size()); ++k) {
      TRiga& c = righe[size_t(*it + k)];
      // A free slot gets the ditto mark. A slot already filled gets "**" after its text, also when
      // it held only the ditto mark of another appointment.
      c.appunt = c.appunt.isEmpty() ? QStringLiteral("\"\"") : (c.appunt + QStringLiteral("**")).left(40);
      c.colore = a.colore;
    }
  }
  t.disableControls();
  for (int i = 0; i < o.slot.size(); ++i) {
    const TRiga& r = righe[size_t(i)];
    t.append();
    t.fieldByName(QStringLiteral("Data")).setAsDate(day);
    t.fieldByName(QStringLiteral("Ora")).setAsTime(o.slot[i]);
    t.fieldByName(QStringLiteral("Appunt")).setAsString(r.appunt);
    t.fieldByName(QStringLiteral("Note")).setAsString(r.note);
    t.fieldByName(QStringLiteral("Colore")).setValue(r.colore);
    t.fieldByName(QStringLiteral("Icona")).setAsString(r.icona);
    t.fieldByName(QStringLiteral("badge")).setAsString(r.badge);
    t.fieldByName(QStringLiteral("Notifica")).setAsString(r.notifica);
    t.post();
  }
  t.enableControls();
  // The print follows the same morning or afternoon choice as the grids. The table is passed
  // explicitly, since null would cut CurMemTable instead.
  Gest_OreVisibili(&t);
  t.first();
}

// Works like the day print but with seven cells in each row. The columns count from lunedi,
// whatever weekday it is.
void TDM1::RiempiStampaSettimana(int agenda, const QDate& lunedi, const TFiltroStampa& f, ds::MemDataSet& t) {
  if (!t.active()) DefinisciStampaSettimana(t);
  t.emptyTable();
  const TOrari o = orariAgenda(*this, agenda);
  const std::vector<TApp> apps = leggiStampa(*this, o, lunedi, lunedi.addDays(6), f, agendaDb(o.gdb), agendaTr(o.gdb));
  struct TCella {
    QString testo, icona;
    QVariant colore;
  };
  std::vector<std::array<TCella, 7>> righe(size_t(o.slot.size()));
  QHash<QTime, int> riga;
  for (int i = 0; i < o.slot.size(); ++i) riga.insert(o.slot[i], i);
  for (const TApp& a : apps) {
    const auto it = riga.constFind(a.ora);
    // The column, counted from 0: two days after lunedi gives 2, written to A3, C3 and I3. The
    // check on the next line keeps it inside the seven cells.
    const qint64 w = lunedi.daysTo(a.data);
    if (it == riga.constEnd() || w < 0 || w > 6) continue;
    TCella& c = righe[size_t(*it)][size_t(w)];
    QString testo = MostraOp && !a.op.isEmpty() ? a.op + QLatin1Char(' ') + a.appunt : a.appunt;
    // The note is added before the cut to 40 characters, so it shows only as far as the
    // appointment's text leaves room.
    if (f.memo && !a.note.isEmpty()) testo += QStringLiteral(" -- ") + a.note;
    c.testo = testo.left(40);
    c.colore = a.colore;
    c.icona = a.stato.left(2);
  }
  // A second pass, so that all starting texts are in place before the covered slots are marked.
  // Unlike the day print, an overlap gets no "**" here; the cell only takes the colour of the
  // covering appointment.
  for (const TApp& a : apps) {
    const auto it = riga.constFind(a.ora);
    const qint64 w = lunedi.daysTo(a.data);
    if (it == riga.constEnd() || w < 0 || w > 6) continue;
    for (int k = 1; k <= a.tempo && *it + k < int(righe.size()); ++k) {
      TCella& cov = righe[size_t(*it + k)][size_t(w)];
      // Another appointment's text in a covered slot stays.
      if (cov.testo.isEmpty()) cov.testo = QStringLiteral("\"\"");
      cov.colore = a.colore;
    }
  }
  t.disableControls();
  for (int i = 0; i < o.slot.size(); ++i) {
    t.append();
    t.fieldByName(QStringLiteral("Ora")).setAsTime(o.slot[i]);
    for (int n = 1; n <= 7; ++n) {
      const TCella& c = righe[size_t(i)][size_t(n - 1)];
      t.fieldByName(QStringLiteral("A%1").arg(n)).setAsString(c.testo);
      t.fieldByName(QStringLiteral("C%1").arg(n)).setValue(c.colore);
      t.fieldByName(QStringLiteral("I%1").arg(n)).setAsString(c.icona);
    }
    t.post();
  }
  t.enableControls();
  // Cuts the week to the chosen half day, once all rows are in the table.
  Gest_OreVisibili(&t);
  t.first();
}
