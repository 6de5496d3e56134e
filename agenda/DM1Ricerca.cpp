// TDM1: finding appointments (by text, search code or operator), finding the
// first free slots of an agenda, the reserved-mode passwords and settings, and
// the stock notes of the appointment editor.
#include <QHash>
#include <algorithm>

#include "AgendaConfig.h"
#include "DM1.h"
#include "LmError.h"
#include "PasswordHash.h"

namespace {

// A line without '=' is all key, while valueOf gives an empty string for it. Both split at the
// first '=', so "A=1=2" has key "A" and value "1=2".
QString keyOf(const QString& line) {
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? line : line.left(eq);
}
QString valueOf(const QString& line) {
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.mid(eq + 1);
}
// Minutes from midnight: 10:30 is 630. An invalid QTime answers -1 for hour and minute and so
// gives -61, not 0; check validity first where that matters.
int minutesOf(const QTime& t) { return t.hour() * 60 + t.minute(); }

// Monday comes first, to match QDate::dayOfWeek() less one. The names are fixed here and do not
// follow the system's locale.
const char* const kGiorni[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};

// "ddd dd/MM/yyyy hh.mm" with the book's weekday abbreviations.
QString MomentoNotifica(const QDateTime& t) {
  return TDM1::GiornoBreve(t.date()) + QLatin1Char(' ') +
         t.toString(QStringLiteral("dd/MM/yyyy ") + agenda::AgendaTimeFormat());
}

const QString kSetup = QStringLiteral("Setup");
const QString kPwd1 = QStringLiteral("Pwd Modalita1");
const QString kPwd2 = QStringLiteral("Pwd Modalita2");

}  // namespace

QString TDM1::GiornoBreve(const QDate& d) {
  // dayOfWeek() is 0 for an invalid date, which would index the array at -1; the check gives an
  // empty string instead.
  return d.isValid() ? QString::fromLatin1(kGiorni[d.dayOfWeek() - 1]) : QString();
}

// ---------------------------------------------------------------- reserved mode

TDM1::TPwdProtetta TDM1::VerificaPwdProtetta(const QString& typed) {
  // Called only after a match, when the typed text is known to be the password and can be hashed
  // again. The hash is made before the settings are opened, and the copy in memory changes only
  // once the write has gone through without an exception.
  const auto rehash = [this, &typed](QString& stored, const QString& key) {
    if (!FilePasswordNeedsRehash(stored)) return;
    try {
      const QString hash = FilePasswordHash(typed);
      ApriIniLocale(0);
      if (iniLocal) {
        iniLocal->WriteString(kSetup, key, hash);
        SalvaIniLocale();
      }
      iniLocal.reset();
      iniLocalv.reset();
      stored = hash;
    } catch (const std::exception& e) {
      // The mode still switches; the clear value is replaced at a later entry.
      iniLocal.reset();
      iniLocalv.reset();
      qWarning().noquote() << QStringLiteral("Password modalità riservata non aggiornata: ") << e.what();
    }
  };
  // The second password is tried first, so it wins when both are the same. When it is not set this
  // step is skipped, and an empty entry cannot reach Sicurezza.
  if (!Pwd2.isEmpty() && FilePasswordMatches(typed, Pwd2)) {
    rehash(Pwd2, kPwd2);
    return TPwdProtetta::Sicurezza;
  }
  // With no first password set, only an empty entry is accepted; anything typed is then Errata.
  if (Pwd1.isEmpty() ? typed.isEmpty() : FilePasswordMatches(typed, Pwd1)) {
    if (!Pwd1.isEmpty()) rehash(Pwd1, kPwd1);
    return TPwdProtetta::Accesso;
  }
  return TPwdProtetta::Errata;
}

// The passwords come back in their stored form, not as typed. ScriviImpProtetta passes any
// non-empty password through FilePasswordHash, so a caller that writes these settings back must
// first set an unchanged password to nullopt. If the settings cannot be opened, the defaults of
// TImpProtetta are returned.
TDM1::TImpProtetta TDM1::LeggiImpProtetta() {
  TImpProtetta imp;
  ApriIniLocale(0);
  if (iniLocal) {
    imp.modalita = iniLocal->ReadBool(kSetup, QStringLiteral("Modalita"), false);
    imp.pwd1 = iniLocal->ReadString(kSetup, kPwd1);
    imp.pwd2 = iniLocal->ReadString(kSetup, kPwd2);
    imp.icona = iniLocal->ReadInteger(kSetup, QStringLiteral("Icona protetta"), 1);
    imp.testo = iniLocal->ReadString(kSetup, QStringLiteral("Testo protetto"));
    imp.bottoneVisibile = iniLocal->ReadBool(QStringLiteral("btp"), QStringLiteral("v"), true);
    imp.menuVisibile = iniLocal->ReadBool(QStringLiteral("btp"), QStringLiteral("m"), true);
  }
  iniLocal.reset();
  iniLocalv.reset();
  return imp;
}

void TDM1::ScriviImpProtetta(const TImpProtetta& imp) {
  // The hashes are made before the text is touched: a failure stores nothing.
  const auto forma = [](const std::optional<QString>& p) -> std::optional<QString> {
    // Three cases: no value leaves the stored password alone, an empty one clears it, and any
    // other text is hashed.
    if (!p) return std::nullopt;
    return p->isEmpty() ? QString() : FilePasswordHash(*p);
  };
  const std::optional<QString> p1 = forma(imp.pwd1);
  std::optional<QString> p2 = forma(imp.pwd2);
  ApriIniLocale(0);
  try {
    // Without existing settings an empty set is started, so the first save works too.
    if (!iniLocal) iniLocal = std::make_unique<settings::IniFile>();
    iniLocal->WriteBool(kSetup, QStringLiteral("Modalita"), imp.modalita);
    if (p1) iniLocal->WriteString(kSetup, kPwd1, *p1);
    // No safety password without an access password.
    if (iniLocal->ReadString(kSetup, kPwd1).isEmpty()) p2 = QString();
    if (p2) iniLocal->WriteString(kSetup, kPwd2, *p2);
    iniLocal->WriteInteger(kSetup, QStringLiteral("Icona protetta"), imp.icona);
    iniLocal->WriteString(kSetup, QStringLiteral("Testo protetto"), imp.testo);
    iniLocal->WriteBool(QStringLiteral("btp"), QStringLiteral("v"), imp.bottoneVisibile);
    iniLocal->WriteBool(QStringLiteral("btp"), QStringLiteral("m"), imp.menuVisibile);
    SalvaIniLocale();
  } catch (...) {
    // Releases the settings before passing the error on, so that partly changed values are not
    // left behind in the members.
    iniLocal.reset();
    iniLocalv.reset();
    throw;
  }
  iniLocal.reset();
  iniLocalv.reset();
}

// ---------------------------------------------------------------- free-slot search

std::vector<TDM1::TOrarioLibero> TDM1::CercaOrariLiberi(const TRicercaLiberi& r) {
  std::vector<TOrarioLibero> found;
  // The agenda is a position that must exist both in listAg and in dxOrari. Unusable criteria here
  // or below give an empty result, not an error.
  if (r.agenda < 0 || r.agenda >= int(listAg.size()) || r.agenda >= dxOrari.recordCount()) return found;
  // Record numbers start at 1, agenda positions at 0. The cursor stays on this record afterwards.
  dxOrari.setRecNo(r.agenda + 1);
  const QString agenda = dxOrari.fieldByName(QStringLiteral("Agenda")).asString();
  const QString file = dxOrari.fieldByName(QStringLiteral("File")).asString();
  const QString gruppo = dxOrari.fieldByName(QStringLiteral("Gruppo")).asString();
  const int gdb = dxOrari.fieldByName(QStringLiteral("GDB")).asInteger();
  int interv = dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger();
  if (interv <= 0) interv = 15;
  const QTime oraIn = dxOrari.fieldByName(QStringLiteral("OraIn")).asTime();
  const QString table = agenda::AgendaTableIdentifier(file);
  if (table.isEmpty() || gdb < 0 || gdb >= int(listDB.size()) || !r.dal.isValid() || !r.al.isValid() || r.dal > r.al)
    return found;
  const int unita = std::max(r.unita, 1);
  const int start = minutesOf(r.ora);
  // The wanted span is half-open, from start up to but not including end: 10:30 with 2 units of 15
  // minutes is 630 to 660.
  const int end = start + unita * interv;
  // Index of the wanted time in the agenda's slots: opening at 8:00 with 15-minute slots, 10:30
  // gives (630 - 480) / 15 = 10. Integer division rounds towards zero, so 7:50 would give slot 0;
  // the extra 1 taken off keeps times before opening negative. A negative slot, also used when the
  // opening time is invalid, switches off the mask and colour checks below.
  const int slot = oraIn.isValid() ? (start - minutesOf(oraIn)) / interv - ((start < minutesOf(oraIn)) ? 1 : 0) : -1;

  // Every appointment of the period, by day: [start, end) in minutes.
  QHash<QDate, std::vector<std::pair<int, int>>> taken;
  // The period is read in one query and the transaction closed before the days are examined, so
  // the loop does not query this agenda day by day.
  db::Transaction& tr = agendaTr(gdb);
  tr.startIfNeeded();
  try {
    db::Query q(&agendaDb(gdb), &tr);
    q.setSQL(QStringLiteral("select DATA, ORA, TEMPO from ") + table + QStringLiteral(" where DATA between :D1 and :D2"));
    q.bind(QStringLiteral("D1"), r.dal);
    q.bind(QStringLiteral("D2"), r.al);
    q.execute();
    while (q.next()) {
      const int s = minutesOf(q.value(1).variant().toTime());
      // TEMPO counts the slots after the first: 0 is one slot. At 9:00 with TEMPO 2 and 15-minute
      // slots the span is 540 to 585. A negative value counts as 0.
      taken[q.value(0).asDate()].push_back({s, s + (std::max(q.value(2).asInteger(), 0) + 1) * interv});
    }
    q.close();
  } catch (...) {
    if (tr.inTransaction()) tr.commit();
    throw;
  }
  if (tr.inTransaction()) tr.commit();

  // The operator number starts at 1 and 0 means none; the code is the part of the list entry
  // before '='.
  const QString opCode = (r.operatore > 0 && r.operatore <= listOp.size()) ? keyOf(listOp[r.operatore - 1]) : QString();
  QVariant attColour;
  // Unlike the operator, the activity is used directly as an index, so entry 0 stands for no
  // filter. The number after '=' is its colour; attColour stays invalid when no activity is
  // chosen.
  if (r.attivita > 0 && r.attivita < listAtt.size()) attColour = valueOf(listAtt[r.attivita]).trimmed().toInt();
  // One character per slot, where '0' is closed. A slot outside the mask counts as open.
  const auto maskClosed = [slot](const QString& mask) { return slot >= 0 && slot < mask.size() && mask[slot] == '0'; };

  for (QDate d = r.dal; d <= r.al; d = d.addDays(1)) {
    const size_t w = size_t(d.dayOfWeek() - 1);
    if (agenda::FestivitaNazionale(d)) continue;  // closed whatever the working days say
    // Each group has one entry per weekday, Monday first, and 1 marks a working day. A group
    // number out of range applies no filter.
    if (r.gruppo >= 0 && size_t(r.gruppo) < GiorniGruppo.size() && GiorniGruppo[size_t(r.gruppo)][w] != 1) continue;
    if (r.soloAttivi) {
      if (size_t(r.agenda) < OrariAgenda.size() && maskClosed(OrariAgenda[size_t(r.agenda)][w])) continue;
      if (!opCode.isEmpty() && size_t(r.operatore - 1) < OrariOperatore.size() &&
          maskClosed(OrariOperatore[size_t(r.operatore - 1)][w]))
        continue;
    }
    // A cell without a colour accepts any activity; a coloured one must match the wanted colour.
    // Slots beyond the table are not filtered.
    if (attColour.isValid() && size_t(r.agenda) < ColoriAttivita.size() && slot >= 0 &&
        size_t(slot) < ColoriAttivita[size_t(r.agenda)].size()) {
      const QVariant c = ColoriAttivita[size_t(r.agenda)][size_t(slot)][w];
      if (!c.isNull() && c.toInt() != attColour.toInt()) continue;
    }
    const auto it = taken.constFind(d);
    // Two half-open spans clash only if each starts before the other ends: an appointment from
    // 10:00 to 10:30 leaves 10:30 free.
    if (it != taken.constEnd() &&
        std::any_of(it->begin(), it->end(), [&](const auto& a) { return a.first < end && start < a.second; }))
      continue;
    // Placed last because it queries the databases for each day that is left. It skips the agenda
    // with this file, whose appointments are already covered by the taken spans. Its length counts
    // slots after the first, hence unita - 1, and false keeps it from showing a warning for each
    // busy day.
    if (MostraOp && !opCode.isEmpty() && !VerificaImpegniOP(d, r.ora, opCode, file, unita - 1, false)) continue;
    found.push_back({d, r.ora, agenda, file, gruppo});
  }
  return found;
}

// ---------------------------------------------------------------- appointment search

void TDM1::DefinisciRisultatiRicerca(ds::MemDataSet& t) {
  // Closed before the fields are added and opened at the end; RicercaAppuntamenti takes an open
  // table as already defined and only empties it.
  t.close();
  using ds::FieldType;
  t.addField(QStringLiteral("Data"), FieldType::Date);
  t.addField(QStringLiteral("Ora"), FieldType::Time);
  t.addField(QStringLiteral("Appunt"), FieldType::String, 40);
  t.addField(QStringLiteral("Agenda"), FieldType::String, 20);
  t.addField(QStringLiteral("File"), FieldType::String, 20);
  t.addField(QStringLiteral("Gruppo"), FieldType::String, 20);
  t.addField(QStringLiteral("IDAg"), FieldType::Integer);
  t.addField(QStringLiteral("GDB"), FieldType::Integer);
  t.addField(QStringLiteral("Note"), FieldType::Memo);
  t.addField(QStringLiteral("M"), FieldType::Integer);
  t.addField(QStringLiteral("P"), FieldType::Integer);
  t.addField(QStringLiteral("Stato"), FieldType::Integer);
  t.addField(QStringLiteral("Colore"), FieldType::Integer);
  t.addField(QStringLiteral("Tempo"), FieldType::Integer);
  t.addField(QStringLiteral("OP"), FieldType::String, 2);
  t.addField(QStringLiteral("NOTIFICA"), FieldType::String, 100);
  t.addField(QStringLiteral("id_web"), FieldType::Integer);
  t.addField(QStringLiteral("badge"), FieldType::String, 116);
  t.addField(QStringLiteral("Select"), FieldType::Boolean);
  t.addField(QStringLiteral("Giorno"), FieldType::String, 10);
  t.open();
}

void TDM1::RicercaAppuntamenti(const TCriteriRicerca& c, ds::MemDataSet& t) {
  if (!t.active()) DefinisciRisultatiRicerca(t);
  t.disableControls();
  t.emptyTable();
  QString cond;
  QVariant value;
  // One criterion is used, in this order: operator, badge, text. They share the parameter :V, so
  // the binding below is the same for the three. Firebird's CONTAINING finds the text anywhere in
  // the field, ignoring case.
  if (!c.op.isEmpty()) {
    cond = QStringLiteral(" where OP = :V");
    value = c.op;
  } else if (!c.badge.isEmpty()) {
    cond = QStringLiteral(" where BADGE = :V");
    value = c.badge;
  } else {
    cond = QStringLiteral(" where APPUNT containing :V");
    value = c.testo;
  }
  // The single-day limit counts only with an operator; otherwise the search runs from the given
  // day, included, onwards.
  cond += (!c.op.isEmpty() && c.singolaGiornata) ? QStringLiteral(" and DATA = :D1") : QStringLiteral(" and DATA >= :D1");
  struct TRiga {
    QString agenda, file, gruppo;
    int gdb;
  };
  std::vector<TRiga> rows;
  // The agendas are copied first so that the cursor of dxOrari can go back to its place before any
  // query runs. With no current record there is nothing to restore.
  const int pos = dxOrari.recNo();
  for (dxOrari.first(); !dxOrari.eof(); dxOrari.next())
    rows.push_back({dxOrari.fieldByName(QStringLiteral("Agenda")).asString(),
                    dxOrari.fieldByName(QStringLiteral("File")).asString(),
                    dxOrari.fieldByName(QStringLiteral("Gruppo")).asString(),
                    dxOrari.fieldByName(QStringLiteral("GDB")).asInteger()});
  if (pos > 0) dxOrari.setRecNo(pos);
  const auto put = [&t](const char* name, const QVariant& v) { t.fieldByName(QString::fromLatin1(name)).setValue(v); };
  try {
    for (int i = 0; i < int(rows.size()); ++i) {
      const TRiga& a = rows[size_t(i)];
      const QString table = agenda::AgendaTableIdentifier(a.file);
      // A skipped agenda still uses up its index, so IDAg remains the position in dxOrari.
      if (table.isEmpty() || a.gdb < 0 || a.gdb >= int(listDB.size())) continue;
      db::Transaction& tr = agendaTr(a.gdb);
      tr.startIfNeeded();
      db::Query q(&agendaDb(a.gdb), &tr);
      q.setSQL(QStringLiteral("select * from ") + table + cond);
      q.bind(QStringLiteral("V"), value);
      q.bind(QStringLiteral("D1"), c.dal);
      q.execute();
      while (q.next()) {
        const int p = q.value(QStringLiteral("P")).asInteger();
        // Rows with P = 1 appear only in reserved mode; CancellaProtetti deletes these same rows.
        if (p == 1 && !ModProtetta) continue;
        const QDate data = q.value(QStringLiteral("DATA")).asDate();
        const QString note = q.value(QStringLiteral("NOTE")).asString();
        QString notifica;
        if (!q.value(QStringLiteral("OR_NOTIFICA")).isNull())
          notifica = QStringLiteral("Confermato ") + MomentoNotifica(q.value(QStringLiteral("OR_NOTIFICA")).asDateTime());
        const QString cod = q.value(QStringLiteral("COD_NOTIFICA")).asString().trimmed();
        // The code follows the confirmation after a space, or stands alone when there is no
        // confirmation.
        if (!cod.isEmpty()) notifica += (notifica.isEmpty() ? QString() : QStringLiteral(" ")) + cod;
        t.append();
        put("Data", data);
        put("Ora", q.value(QStringLiteral("ORA")).variant().toTime());
        put("Appunt", q.value(QStringLiteral("APPUNT")).asString());
        put("Agenda", a.agenda);
        put("File", a.file);
        put("Gruppo", a.gruppo);
        put("IDAg", i);
        put("GDB", a.gdb);
        put("Note", note);
        put("M", note.isEmpty() ? 0 : 1);
        put("P", p);
        // Read as text and converted: a blank or non-numeric state becomes 0.
        put("Stato", q.value(QStringLiteral("STATO")).asString().trimmed().toInt());
        put("Colore", q.value(QStringLiteral("COLORE")).asInteger());
        // Shown as the number of slots taken, while the column counts those after the first: 0
        // becomes 1.
        put("Tempo", q.value(QStringLiteral("TEMPO")).asInteger() + 1);
        put("OP", q.value(QStringLiteral("OP")).asString().trimmed());
        // Cut to the 100 characters declared for the field in DefinisciRisultatiRicerca.
        put("NOTIFICA", notifica.left(100));
        // A flag, not the identifier: 1 when the row has a web identifier, 0 when it is blank.
        put("id_web", q.value(QStringLiteral("ID_WEB")).asString().trimmed().isEmpty() ? 0 : 1);
        put("badge", c.badge);
        put("Select", false);
        put("Giorno", GiornoBreve(data));
        t.post();
      }
      q.close();
      tr.commit();
    }
  } catch (...) {
    // An error can strike between append and post, so the unfinished row is dropped first. The
    // transactions have only read and are committed, and the controls must be enabled again before
    // the error goes on.
    if (t.isEditing()) t.cancel();
    for (auto& tr : listTR)
      if (tr->inTransaction()) tr->commit();
    t.enableControls();
    throw;
  }
  // Rows arrive agenda by agenda; this index puts them in order of date and time across the
  // agendas.
  t.setIndexFieldNames(QStringLiteral("Data;Ora"));
  t.enableControls();
  t.first();
}

void TDM1::CancellaAppuntamenti(const std::vector<TAppRif>& rows) {
  // The callback runs once per database and picks out the rows that belong to it, so each database
  // deletes its share in one transaction.
  cancellaPerDatabase([&](int gdb, db::Database* d, db::Transaction& tr) {
    std::vector<TAppCloud> out;
    for (const TAppRif& r : rows) {
      const QString table = agenda::AgendaTableIdentifier(r.file);
      if (r.gdb != gdb || table.isEmpty()) continue;
      // The rows are found by date and time within the agenda's table, not by an identifier.
      const auto gone = cancellaRighe(d, tr, table, QStringLiteral("DATA = :D1 and ORA = :T1"),
                                      {{QStringLiteral("D1"), r.data}, {QStringLiteral("T1"), r.ora}}, r.file, r.agenda);
      out.insert(out.end(), gone.begin(), gone.end());
    }
    return out;
  });
}

// ---------------------------------------------------------------- stock notes

QStringList TDM1::LeggiNoteTipiche() {
  ConnettiDBConfig();
  // Closed and opened again so that the notes are read afresh instead of from an earlier opening.
  IBImpClin.close();
  IBImpClin.open();
  QString text = IBImpClin.isEmpty() ? QString() : IBImpClin.fieldByName(QStringLiteral("MEMO_AGENDA")).asString();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Removes just the line end that ScriviNoteTipiche puts after the last note, which would
  // otherwise come back as an extra empty note. Blank notes in the middle are kept.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TDM1::ScriviNoteTipiche(const QStringList& notes) {
  ConnettiDBConfig();
  if (!IBImpClin.active()) IBImpClin.open();
  // The notes live in a field of an existing record; without one there is nothing to edit, so the
  // caller gets an error before any change.
  if (IBImpClin.isEmpty()) throw lm::Error(QStringLiteral("Impostazioni dello studio non trovate: note non salvate"));
  IBImpClin.edit();
  try {
    IBImpClin.fieldByName(QStringLiteral("MEMO_AGENDA")).setAsString(notes.isEmpty() ? QString() : notes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    IBImpClin.post();
  } catch (...) {
    if (IBImpClin.isEditing()) IBImpClin.cancel();
    // The retaining forms end the work but keep the transaction's context, so IBImpClin can stay
    // open after either outcome.
    IBTransactionConfig.rollbackRetaining();
    throw;
  }
  IBTransactionConfig.commitRetaining();
}
