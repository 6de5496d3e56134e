#pragma once
// The agenda databases of the appointment book's benchmarks: agendas AGENDA00,
// AGENDA01 ... of n appointments each, 20 a day every 30 minutes, and the
// settings row that lists them.
#include <QDir>
#include <QFile>
#include <memory>

#include "AdminDb.h"
#include "AgendaConfig.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "KeptFile.h"
#include "PatientFixture.h"

namespace agbench {

inline std::unique_ptr<db::Database> connection(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
  d->setSqlDialect(3);
  return d;
}

inline void run(db::Database* d, const QString& sql) {
  db::Transaction tr(d);
  tr.start();
  db::Query q(d, &tr);
  q.setSQL(sql);
  q.execute();
  tr.commit();
}

inline QString table(int i) { return QStringLiteral("AGENDA%1").arg(i, 2, 10, QLatin1Char('0')); }

inline void create(const QString& path) {
  db::Database d;
  db::Transaction tr(&d);
  CreateAuxDatabase(d, tr, ndbAgenda, path, dbcheck::fixtureUser(), dbcheck::fixturePassword());
}

// Builds the file at path once (kept when it exists; lmtest::keptFile). With marks, every fourth
// appointment has a colour, every fifth a memo, all a state.
inline QString agendaFile(const QString& path, int agende, int appuntamenti, const QDate& first,
                          const QTime& firstHour, const QString& hours, bool marks) {
  return lmtest::keptFile(path, [&](const QString& part) {
    create(part);
    auto d = connection(part);
    d->open();
    QString text = "[Agenda]\r\n";
    for (int i = 0; i < agende; ++i) {
      run(d.get(), agenda::CreateAgendaTableSql(table(i)));
      text += QStringLiteral("Agenda %1=%2\r\n").arg(i).arg(table(i));
      db::Transaction tr(d.get());
      tr.start();
      db::Query q(d.get(), &tr);
      q.setSQL("insert into " + table(i) +
               " (DATA, ORA, APPUNT, TEMPO, OP, COLORE, NOTE, STATO) values (:D, :O, :A, 0, 'AB', :C, :N, :S)");
      for (int k = 0; k < appuntamenti; ++k) {
        q.bind("D", first.addDays(k / 20));
        q.bind("O", firstHour.addSecs((k % 20) * 1800));
        q.bind("A", QStringLiteral("Paziente %1").arg(k));
        q.bind("C", marks && k % 4 == 0 ? QVariant(0x80C0FF) : QVariant());
        q.bind("N", marks && k % 5 == 0 ? QVariant(QStringLiteral("nota")) : QVariant());
        q.bind("S", marks ? QVariant(QStringLiteral("1")) : QVariant());
        q.execute();
      }
      tr.commit();
    }
    text += hours;
    db::Transaction tr(d.get());
    tr.start();
    db::Query q(d.get(), &tr);
    q.setSQL("insert into IMPOSTAZIONI (VISTA, IMPOSTAZIONI) values ('Generale', :I)");
    q.bind("I", text);
    q.execute();
    tr.commit();
    d->close();
  });
}

// Every column of every row of an executed statement read, as a grid would; the rows read.
template <class Sink>
int readAll(db::Query& q, Sink&& sink) {
  int rows = 0;
  while (q.next()) {
    for (int c = 0; c < q.columnCount(); ++c) sink(q.value(c).variant());
    ++rows;
  }
  q.close();
  return rows;
}

// A data module of its own on a benchmark file, settings read (made once, kept).
inline TDM1& dataModule(const QString& path) {
  auto* m = new TDM1;
  m->SetParamDatabase(0, false, false, path, "", dbcheck::fixtureUser(), dbcheck::fixturePassword(), "", "");
  m->SetImpostazioni(true);
  return *m;
}

}  // namespace agbench
