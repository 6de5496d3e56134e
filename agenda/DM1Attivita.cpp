// TDM1: the activities' stored form — slot codes of the weekly plan in the
// settings text, renumbering after a deletion, and the re-planned stretches of
// GEST_ATTIVITA.
#include "DM1.h"
#include "LmError.h"

// Turns the activity codes of the weekly plan into text and back, and keeps the re-planned
// stretches in GEST_ATTIVITA. The plan is an array by slot and weekday, stored as one text per
// agenda in seven settings sections; code 0 means no activity. The number of rows, righe, limits
// the accepted codes to 1 up to righe - 1 and picks the text form on writing, while reading
// recognises the form by its commas. Deleting an activity shifts the higher codes down, so
// RinumeraAttivita has to pass over both the settings and the table. The stretches live in
// database 0 and are saved and deleted in transactions of their own.
std::vector<int> TDM1::LeggiCodiciAttivita(const QString& codes, int righe, int nSlot) {
  std::vector<int> out(size_t(std::max(nSlot, 0)), 0);
  // Text that is not a number, zero, a negative number and a code of righe or more all read as 0.
  // With righe = 4, "3" stays 3 and "4" becomes 0.
  const auto valido = [righe](const QString& t) {
    bool ok = false;
    const int k = t.trimmed().toInt(&ok);
    return ok && k > 0 && k < righe ? k : 0;
  };
  if (codes.contains(QLatin1Char(','))) {
    QStringList parts = codes.split(QLatin1Char(','));
    // ScriviCodiciAttivita puts a comma after every number, so "1,0,2," splits into four parts of
    // which the last is empty and belongs to no slot.
    parts.removeLast();  // the text after the last comma
    for (int p = 0; p < parts.size() && p < nSlot; ++p) out[size_t(p)] = valido(parts[p]);
  } else {
    // Without commas each character is one slot: "102" gives 1, 0, 2. Slots beyond the end of the
    // text keep 0, and characters beyond nSlot are ignored.
    for (int p = 0; p < codes.size() && p < nSlot; ++p) out[size_t(p)] = valido(codes.mid(p, 1));
  }
  return out;
}

QString TDM1::ScriviCodiciAttivita(const std::vector<int>& codes, int righe) {
  QString out;
  for (int k : codes) {
    // With at most 9 rows the highest valid code is 8, so one digit per slot is enough, and the
    // clamp keeps a stray value from taking two characters and shifting the slots after it. From
    // 10 rows on, {1, 0, 2} becomes "1,0,2,"; the closing comma makes even a single slot
    // recognisable as this form.
    if (righe <= 9)
      out += QString::number(std::clamp(k, 0, 9));
    else
      out += QString::number(k) + QLatin1Char(',');
  }
  return out;
}

namespace {
QString sezione(int w) { return QStringLiteral("Attivita ") + QString::number(w); }
}  // namespace

TDM1::TPianoAttivita TDM1::LeggiPianoAttivita(const QString& agenda, int nSlot, int righe) {
  // All slots start at 0, so without the local settings the caller still gets a plan of the full
  // size.
  TPianoAttivita piano(size_t(std::max(nSlot, 0)), std::array<int, 7>{});
  if (!iniLocal) return piano;
  for (int w = 0; w < 7; ++w) {
    const std::vector<int> c = LeggiCodiciAttivita(iniLocal->ReadString(sezione(w), agenda), righe, nSlot);
    for (int s = 0; s < nSlot; ++s) piano[size_t(s)][size_t(w)] = c[size_t(s)];
  }
  return piano;
}

void TDM1::ScriviPianoAttivita(const QString& agenda, const TPianoAttivita& piano, int righe) {
  if (!iniLocal) return;
  for (int w = 0; w < 7; ++w) {
    std::vector<int> c;
    // Takes column w of the plan, the codes of one weekday in slot order, because the settings
    // keep one text per weekday.
    for (const auto& r : piano) c.push_back(r[size_t(w)]);
    iniLocal->DeleteKey(sezione(w), agenda);
    iniLocal->WriteString(sezione(w), agenda, ScriviCodiciAttivita(c, righe));
  }
}

// Applies the same shift as RinumeraAttivita to "number=value" lines. With k = 2, the lines "1=A",
// "2=B", "3=C" become "1=A", "2=C"; a line whose left part is not a number is dropped.
QStringList TDM1::RinumeraLegamiOp(const QStringList& links, int k) {
  QStringList out;
  for (const QString& l : links) {
    const int eq = l.indexOf(QLatin1Char('='));
    bool ok = false;
    const int n = l.left(eq).trimmed().toInt(&ok);
    if (!ok || n == k) continue;
    out << (n > k ? QString::number(n - 1) + l.mid(eq) : l);
  }
  return out;
}

// Here righe is the number of rows before the deletion. Code 0 marks an empty slot and cannot be
// deleted, so k must be at least 1.
void TDM1::RinumeraAttivita(int k, int righe) {
  if (k <= 0) return;
  // With k = 2, code 1 stays 1, 2 becomes 0 and 3 becomes 2.
  const auto passo = [k](int n) { return n == k ? 0 : n > k ? n - 1 : n; };
  if (iniLocal) {
    for (int w = 0; w < 7; ++w) {
      for (const QString& agenda : iniLocal->ReadSection(sezione(w))) {
        const QString text = iniLocal->ReadString(sezione(w), agenda);
        // The slot count comes from the stored text itself, since agendas can differ in length:
        // "1,0,2," has three commas and so three slots, "102" has three characters.
        const int nSlot = text.contains(QLatin1Char(',')) ? int(text.count(QLatin1Char(','))) : int(text.size());
        // The old row count is needed here, otherwise the highest code would read as 0 before it
        // could be shifted.
        std::vector<int> c = LeggiCodiciAttivita(text, righe, nSlot);
        for (int& n : c) n = passo(n);
        // The new count may change the text form: going from 10 rows to 9 turns "9,1," into "81"
        // when activity 2 to 8 is deleted, because the highest code is then 8.
        iniLocal->WriteString(sezione(w), agenda, ScriviCodiciAttivita(c, righe - 1));
      }
    }
  }
  if (listDB.empty()) return;
  db::Database& d = agendaDb(0);
  db::Transaction tr(&d);
  tr.start();
  try {
    db::Query q(&d, &tr);
    // One statement does both changes, so a row is judged once by its old value. The rows already
    // at 0 stay out of it because k is at least 1.
    q.setSQL(QStringLiteral("update GEST_ATTIVITA set ID_ATTIVITA = case when ID_ATTIVITA = :K then 0 "
                            "else ID_ATTIVITA - 1 end where ID_ATTIVITA >= :K"));
    q.bind(QStringLiteral("K"), k);
    q.execute();
    tr.commit();
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
}

namespace {
TDM1::TAttivitaSpostata riga(db::Query& q) {
  TDM1::TAttivitaSpostata a;
  a.id = q.value(QStringLiteral("ID")).asInteger();
  a.data = q.value(QStringLiteral("DATA")).asDate();
  // A null time turns into an invalid QTime; SalvaAttivitaSpostata writes an invalid ORAFIN back
  // as null, so an open end survives reading and saving.
  a.oraIn = q.value(QStringLiteral("ORAIN")).variant().toTime();
  a.oraFin = q.value(QStringLiteral("ORAFIN")).variant().toTime();
  a.tbAgenda = q.value(QStringLiteral("TBAGENDA")).asString().trimmed();
  a.idAttivita = q.value(QStringLiteral("ID_ATTIVITA")).asInteger();
  return a;
}
}  // namespace

// The agenda name is compared in upper case on both sides. The start time must match exactly, the
// first row found is taken, and no row gives an empty optional.
std::optional<TDM1::TAttivitaSpostata> TDM1::LeggiAttivitaSpostata(const QString& tbAgenda, const QDate& d,
                                                                   const QTime& oraIn) {
  db::Transaction& tr = agendaTr(0);
  tr.startIfNeeded();
  db::Query q(&agendaDb(0), &tr);
  q.setSQL(QStringLiteral("select * from GEST_ATTIVITA where UPPER(TBAGENDA) = :T and DATA = :D and ORAIN = :O"));
  q.bind(QStringLiteral("T"), tbAgenda.toUpper());
  q.bind(QStringLiteral("D"), d);
  q.bind(QStringLiteral("O"), oraIn);
  q.execute();
  std::optional<TAttivitaSpostata> out;
  if (q.next()) out = riga(q);
  q.close();
  // The shared transaction of database 0 is committed but keeps its context, so it stays usable
  // for the next read.
  tr.commitRetaining();
  return out;
}

std::vector<TDM1::TAttivitaSpostata> TDM1::ListaAttivitaSpostate() {
  db::Transaction& tr = agendaTr(0);
  tr.startIfNeeded();
  db::Query q(&agendaDb(0), &tr);
  q.setSQL(QStringLiteral("select * from GEST_ATTIVITA order by DATA, ORAIN"));
  q.execute();
  std::vector<TAttivitaSpostata> out;
  while (q.next()) out.push_back(riga(q));
  q.close();
  tr.commitRetaining();
  return out;
}

// An id of 0 means a new row, which gets its id from the generator and hands it back through a;
// any other id updates an existing row.
void TDM1::SalvaAttivitaSpostata(TAttivitaSpostata& a, const std::optional<TAttivitaSpostata>& old) {
  if (!a.data.isValid() || !a.oraIn.isValid()) throw lm::Error(QStringLiteral("Data e ora di inizio sono obbligatorie"));
  db::Database& d = agendaDb(0);
  db::Transaction tr(&d);
  tr.start();
  try {
    db::Query q(&d, &tr);
    if (a.id == 0) {
      db::Query g(&d, &tr);
      g.setSQL(QStringLiteral("select gen_id(GEST_ATTIVITA_GEN, 1) from RDB$DATABASE"));
      a.id = g.scalar().toInt();
      q.setSQL(QStringLiteral("insert into GEST_ATTIVITA (DATA, ORAIN, ID, ORAFIN, TBAGENDA, ID_ATTIVITA) "
                              "values (:DATA, :ORAIN, :ID, :ORAFIN, :TBAGENDA, :ID_ATTIVITA)"));
    } else {
      // Date and start time are part of the key the update searches by. When either was changed,
      // the caller must pass the old row, because the new values would not match the stored one.
      const TAttivitaSpostata& k = old ? *old : a;
      q.setSQL(QStringLiteral("update GEST_ATTIVITA set DATA = :DATA, ORAIN = :ORAIN, ID = :ID, ORAFIN = :ORAFIN, "
                              "TBAGENDA = :TBAGENDA, ID_ATTIVITA = :ID_ATTIVITA "
                              "where DATA = :OLD_DATA and ID = :OLD_ID and ORAIN = :OLD_ORAIN"));
      q.bind(QStringLiteral("OLD_DATA"), k.data);
      q.bind(QStringLiteral("OLD_ID"), k.id);
      q.bind(QStringLiteral("OLD_ORAIN"), k.oraIn);
    }
    q.bind(QStringLiteral("DATA"), a.data);
    q.bind(QStringLiteral("ORAIN"), a.oraIn);
    q.bind(QStringLiteral("ID"), a.id);
    q.bind(QStringLiteral("ORAFIN"), a.oraFin.isValid() ? QVariant(a.oraFin) : QVariant());
    q.bind(QStringLiteral("TBAGENDA"), a.tbAgenda.toUpper());
    q.bind(QStringLiteral("ID_ATTIVITA"), a.idAttivita);
    q.execute();
    tr.commit();
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    // A new row saved without old goes back to id 0, so that a second try inserts again instead of
    // updating a row that was rolled back.
    if (!old) a.id = 0;
    throw;
  }
}

void TDM1::EliminaAttivitaSpostata(const TAttivitaSpostata& a) {
  db::Database& d = agendaDb(0);
  db::Transaction tr(&d);
  tr.start();
  try {
    db::Query q(&d, &tr);
    // Uses the same three-part key as the update, so a must carry the stored date and start time;
    // if nothing matches, nothing is deleted and no error is raised.
    q.setSQL(QStringLiteral("delete from GEST_ATTIVITA where DATA = :D and ID = :I and ORAIN = :O"));
    q.bind(QStringLiteral("D"), a.data);
    q.bind(QStringLiteral("I"), a.id);
    q.bind(QStringLiteral("O"), a.oraIn);
    q.execute();
    tr.commit();
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
}
