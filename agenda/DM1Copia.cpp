// TDM1: "Copia giornata" — days of an agenda copied to other days or another
// agenda, the destination day cleared first or only its free times taken, the
// source rows deleted after the copy only when they were copied.
#include <QDateTime>
#include <QSet>

#include "DM1.h"
#include "LmError.h"

namespace {
// Copies appointments day by day between agendas, which may lie in different databases.
// CopiaGiornata pairs source and destination days and, for each pair, has CancellaGiorno clear the
// target if asked, CopiaGiorno insert the rows, and CancellaGiorno remove from the source the
// times that were copied. These steps run in separate transactions, so days already finished
// remain when a later one fails. The list of copied times that CopiaGiorno returns links copying
// to deleting.
const QString kColonne = QStringLiteral("DATA, ORA, APPUNT, COLORE, TEMPO, NOTE, BADGE, STATO, P,LastModificationTime");

QString descrizione(const QString& agenda, const QDate& day, const QTime& ora, const QString& appunt) {
  return QStringLiteral("%1 %2 %3 %4")
      .arg(agenda, day.toString(QStringLiteral("dd/MM/yyyy")), ora.toString(QStringLiteral("hh.mm")), appunt);
}
}  // namespace

// Names come in the order of listAg, each one once; agendas without a dataset are left out.
QStringList TDM1::NomiAgende() {
  QStringList names;
  for (const TAgendaLine& a : listAg)
    if (a.dataset && !names.contains(a.agenda)) names << a.agenda;
  return names;
}

// A null ore deletes the whole day, a list deletes only the rows at those times, and an empty list
// deletes no row.
void TDM1::CancellaGiorno(const QString& table, int gdb, const QDate& day, const QList<QTime>* ore) {
  db::Database& database = agendaDb(gdb);
  db::Transaction tr(&database);
  tr.start();
  try {
    db::Query q(&database, &tr);
    if (!ore) {
      q.setSQL(QStringLiteral("Delete from ") + table + QStringLiteral(" where data = :d1"));
      q.bind(QStringLiteral("d1"), day);
      q.execute();
    } else {
      q.setSQL(QStringLiteral("Delete from ") + table + QStringLiteral(" where data = :d1 and ora = :ora"));
      // All times go through one prepared text and one transaction, so either all of them are
      // deleted or none.
      for (const QTime& t : *ore) {
        q.bind(QStringLiteral("d1"), day);
        q.bind(QStringLiteral("ora"), t);
        q.execute();
      }
    }
    tr.commit();
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
  // The cloud hears of the deletion only after the commit, so a rolled-back one is not announced.
  if (isAreaOnLine && strSincroWebApp) {
    // The table name stands in when no line of listAg has this table.
    QString agName = table;
    for (const TAgendaLine& a : listAg)
      if (a.file.compare(table, Qt::CaseInsensitive) == 0) agName = a.agenda;
    InviaDeleteWeb(day, day, table, agName);
  }
}

// Returns the start times that were inserted; refused rows are added to rifiutati as readable
// text. The first date is the destination d, the second the source s.
QList<QTime> TDM1::CopiaGiorno(const QDate& d, const QDate& s, const QString& srcTable, int srcGdb,
                               const QString& dstTable, int dstGdb, const QString& dstAgenda, QStringList& rifiutati) {
  db::Database& srcDb = agendaDb(srcGdb);
  db::Database& dstDb = agendaDb(dstGdb);
  db::Transaction srcTr(&srcDb), dstTr(&dstDb);
  QList<QTime> copiati;
  struct TRiga {
    // DATA and LastModificationTime are missing here because the copy gets new values for both.
    QVariant ora, appunt, colore, tempo, note, badge, stato, p;
  };
  // The source is read completely and its transaction ended before the first insert, so source and
  // destination may be the same table without the loop meeting its own new rows.
  std::vector<TRiga> righe;
  try {
    srcTr.start();
    db::Query sel(&srcDb, &srcTr);
    sel.setSQL(QStringLiteral("Select * from ") + srcTable + QStringLiteral(" where data = :d1"));
    sel.bind(QStringLiteral("d1"), s);
    sel.execute();
    const auto v = [&sel](const char* n) { return sel.value(QString::fromLatin1(n)).variant(); };
    while (sel.next())
      righe.push_back({v("ORA"), v("APPUNT"), v("COLORE"), v("TEMPO"), v("NOTE"), v("BADGE"), v("STATO"), v("P")});
    sel.close();
    srcTr.commit();
  } catch (...) {
    if (srcTr.inTransaction()) srcTr.rollback();
    throw;
  }
  dstTr.start();
  db::Query ins(&dstDb, &dstTr);
  // The values must stay in the same order as the names in kColonne; a new column has to be added
  // to both, and to TRiga and the binds.
  ins.setSQL(QStringLiteral("insert into ") + dstTable + QStringLiteral("\n(") + kColonne +
             QStringLiteral(")\nvalues (:DATA, :ORA, :APPUNT, :COLORE, :TEMPO, :NOTE, :BADGE, :STATO, :P, "
                            ":LastModificationTime)"));
  const bool cloud = isAreaOnLine && strSincroWebApp;
  std::vector<TAppCloud> perCloud;  // handed over once the copy is committed
  for (const TRiga& r : righe) {
    // The try stands inside the loop so that one refused insert costs one row only; the inserts
    // before it stay in the open transaction.
    try {
      ins.bind(QStringLiteral("DATA"), d);
      ins.bind(QStringLiteral("ORA"), r.ora);
      ins.bind(QStringLiteral("APPUNT"), r.appunt);
      ins.bind(QStringLiteral("COLORE"), r.colore);
      ins.bind(QStringLiteral("TEMPO"), r.tempo);
      ins.bind(QStringLiteral("NOTE"), r.note);
      ins.bind(QStringLiteral("BADGE"), r.badge);
      ins.bind(QStringLiteral("STATO"), r.stato);
      ins.bind(QStringLiteral("P"), r.p);
      ins.bind(QStringLiteral("LastModificationTime"), QDateTime::currentDateTime());
      ins.execute();
      // Noted only after the insert succeeded, because the caller deletes source rows by this
      // list.
      copiati << r.ora.toTime();
      if (cloud) {
        TAppCloud app;
        // The row carries no ID_WEB, so JsonAppCloud treats the copy as a new appointment and
        // sends it in full; the source's cloud entry is not reused.
        app.row = {{QStringLiteral("DATA"), d},        {QStringLiteral("ORA"), r.ora},
                   {QStringLiteral("APPUNT"), r.appunt}, {QStringLiteral("COLORE"), r.colore},
                   {QStringLiteral("TEMPO"), r.tempo},   {QStringLiteral("NOTE"), r.note},
                   {QStringLiteral("BADGE"), r.badge},   {QStringLiteral("STATO"), r.stato},
                   {QStringLiteral("P"), r.p}};
        app.agName = dstAgenda;
        app.tbName = dstTable;
        perCloud.push_back(std::move(app));
      }
    } catch (const std::exception&) {
      // A row the destination refuses (time taken) is dropped; the copy goes on.
      rifiutati << descrizione(dstAgenda, s, r.ora.toTime(), r.appunt.toString());
    }
  }
  // Everything copied for this day is committed at once, and the cloud messages follow, so they
  // describe rows that are really stored.
  if (dstTr.inTransaction()) dstTr.commit();
  for (TAppCloud& app : perCloud) InviaAppCloud(app);
  return copiati;
}

TDM1::TEsitoCopia TDM1::CopiaGiornata(const TCopiaGiornata& c) {
  TEsitoCopia esito;
  // Both ends count: from 3 to 5 March daysTo gives 2, so three days are copied. A last day before
  // the first gives 0 or less and is refused.
  const int n = int(c.primoSorgente.daysTo(c.ultimoSorgente)) + 1;
  if (n < 1) throw lm::Error(QStringLiteral("L'ultimo giorno da copiare precede il primo"));
  const std::vector<TAgRow> righe = agendaRows();
  // The pointer returned leads into righe, which must therefore stay unchanged while it is in use.
  // Names must match exactly, including case.
  const auto trova = [&righe](const QString& name) -> const TAgRow* {
    for (const TAgRow& r : righe)
      if (r.agenda == name) return &r;
    return nullptr;
  };
  const auto copia = [&](const TAgRow& src, const TAgRow& dst, const QDate& s, const QDate& d) {
    // Clearing comes before copying, as the new rows would otherwise be deleted with the old ones.
    // Without it, existing appointments stay and rows that clash with them are refused.
    if (c.svuotaDestinazione) CancellaGiorno(dst.file, dst.gdb, d);
    QStringList rifiutati;
    const QList<QTime> ore = CopiaGiorno(d, s, src.file, src.gdb, dst.file, dst.gdb, dst.agenda, rifiutati);
    esito.copiati += int(ore.size());
    // Only what reached the destination leaves the source; the rest stays and is named.
    if (c.cancellaDopo && !ore.isEmpty()) CancellaGiorno(src.file, src.gdb, s, &ore);
    // The line reads source agenda, arrow, destination agenda, source date, time and text.
    for (const QString& r : rifiutati) esito.rimasti << src.agenda + QStringLiteral(" → ") + r;
  };
  // In this mode each agenda is copied onto itself at other dates, and the two agenda names in the
  // request are not looked at.
  if (c.tutteLeAgende) {
    QSet<QString> fatte;
    for (const TAgRow& r : righe) {
      // The database number is part of the key, because two databases may have tables of the same
      // name; upper case makes the comparison ignore case.
      const QString key = QString::number(r.gdb) + QLatin1Char('/') + r.file.toUpper();
      if (fatte.contains(key)) continue;  // an agenda listed in several groups is copied once
      fatte.insert(key);
      QDate s = c.primoSorgente, d = c.primoDestinazione;
      // A day is never copied onto itself: with clearing asked for, it would be emptied before it
      // was read.
      for (int i = 0; i < n; ++i, s = s.addDays(1), d = d.addDays(1))
        if (s != d) copia(r, r, s, d);
    }
    return esito;
  }
  const TAgRow* src = trova(c.agSorgente);
  const TAgRow* dst = trova(c.agDestinazione);
  if (!src || !dst) throw lm::Error(QStringLiteral("Agenda non trovata"));
  QDate s = c.primoSorgente, d = c.primoDestinazione;
  for (int i = 0; i < n; ++i) {
    // The same protection for a single agenda. Both dates advance together, so if they are equal
    // on the first day they are equal throughout, and the loop ends without copying.
    if (s == d && src->gdb == dst->gdb && src->file.compare(dst->file, Qt::CaseInsensitive) == 0) continue;
    copia(*src, *dst, s, d);
    s = s.addDays(1);
    d = d.addDays(1);
  }
  return esito;
}
