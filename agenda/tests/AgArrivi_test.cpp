// The arrival commands of a cell and of the arrivals board, the board's fill
// and filter, and the automatic delays.
#include "AgBook.h"
#include "DM1.h"

using namespace agtest;

namespace {
QVariant blink(const QString& file, const QString& table, const QString& ora, const QString& day = "2026-12-14") {
  return scalar(file, QString("select BLINK from %1 where DATA = '%2' and ORA = '%3'").arg(table, day, ora));
}
}  // namespace

TEST(AgArrivi, ArrivalStatesAndTheBoard) {
  AgBook b(twoAgendas(30), true);
  b.call(1, {}, "AB");
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '09:30', 'Verdi', 0)",
                "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Neri', 0)"});
  b.reload();
  TAgAccForm& v = *b.view();
  QTime now(9, 29);
  DM1->oraCorrente = [&now] { return now; };
  // A cell of another day than the board's: message, nothing changed.
  DM1->dArrivi = kMonday.addDays(1);
  b.focus(1, 1);
  v.SetArrivato();
  EXPECT_EQ(b.prompter.texts().last(), "Data dell'appuntamento non compatibile con quella degli arrivi");
  EXPECT_TRUE(blink(b.file, "ROSSI", "09:30").isNull());
  DM1->LeggiArriviSospesi(kMonday);
  EXPECT_EQ(DM1->kbmMemArrivi.recordCount(), 0);
  // 09.29 for 09.30: arrived; again at 09.30 (both questions yes): arrived late, one board row.
  v.SetArrivato();
  EXPECT_EQ(blink(b.file, "ROSSI", "09:30").toString(), "1");
  ASSERT_EQ(DM1->kbmMemArrivi.recordCount(), 1);
  EXPECT_EQ(DM1->kbmMemArrivi.fieldByName("Trascorso").asFloat(), 1);
  now = QTime(9, 30);
  b.prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  v.SetArrivato();
  EXPECT_EQ(blink(b.file, "ROSSI", "09:30").toString(), "3");
  EXPECT_EQ(DM1->kbmMemArrivi.recordCount(), 1);
  // Bianchi announced late; the filter on Rossi shows one row of the two read.
  b.focus(2, 2);
  v.SetRitarda();
  EXPECT_EQ(blink(b.file, "BIANCHI", "10:00").toString(), "2");
  DM1->curFiltroAgArrivi = "Rossi";
  DM1->fsuoni = 0;
  now = QTime(9, 45);
  DM1->LeggiArriviSospesi(kMonday);
  EXPECT_EQ(DM1->ArriviLabel.left(11), "Arrivi del ");
  ASSERT_EQ(DM1->kbmMemArrivi.recordCount(), 1);
  EXPECT_EQ(DM1->kbmMemArrivi.fieldByName("Appunt").asString(), "Verdi");
  EXPECT_EQ(DM1->kbmMemArrivi.fieldByName("InAttesa").asFloat(), -15);
  // Received, then completed: the board row goes.
  DM1->SetRicevuto();
  EXPECT_EQ(blink(b.file, "ROSSI", "09:30").toString(), "7");
  EXPECT_TRUE(DM1->kbmMemArrivi.fieldByName("oraarrivo").isNull());
  DM1->SetCompletato();
  EXPECT_EQ(blink(b.file, "ROSSI", "09:30").toString(), "0");
  EXPECT_EQ(DM1->kbmMemArrivi.recordCount(), 0);
  // Missed: the board row of Bianchi is updated, not removed.
  DM1->curFiltroAgArrivi.clear();
  DM1->LeggiArriviSospesi(kMonday);
  b.focus(2, 2);
  v.SetMancato();
  EXPECT_EQ(blink(b.file, "BIANCHI", "10:00").toString(), "4");
  ASSERT_EQ(DM1->kbmMemArrivi.recordCount(), 1);
  EXPECT_EQ(DM1->kbmMemArrivi.fieldByName("BLINK").asString(), "4");
  // Cancelled from the board (after late arrival): no state.
  DM1->SetArrivatoDopoRitardo();
  EXPECT_EQ(blink(b.file, "BIANCHI", "10:00").toString(), "3");
  DM1->AnnullaArrivo();
  EXPECT_TRUE(blink(b.file, "BIANCHI", "10:00").isNull());
}

TEST(AgArrivi, DelaysWithinFiveMinutes) {
  AgBook b(twoAgendas(30), true);
  b.call(1, {}, "AB");
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  exec(b.file, {QString("insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('%1', '10:00', 'A', 0)").arg(today),
                QString("insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BLINK) values ('%1', '10:30', 'B', 0, '1')").arg(today),
                QString("insert into BIANCHI (DATA, ORA, APPUNT, TEMPO) values ('%1', '10:00', 'C', 0)").arg(today)});
  QTime now(10, 6);
  DM1->oraCorrente = [&now] { return now; };
  DM1->MettiRitardi();
  EXPECT_TRUE(blink(b.file, "ROSSI", "10:00", today).isNull());
  now = QTime(10, 3, 40);
  DM1->MettiRitardi();
  DM1->MettiRitardi();
  EXPECT_EQ(blink(b.file, "ROSSI", "10:00", today).toString(), "2");
  EXPECT_EQ(blink(b.file, "BIANCHI", "10:00", today).toString(), "2");
  now = QTime(10, 32);
  DM1->MettiRitardi();
  EXPECT_EQ(blink(b.file, "ROSSI", "10:30", today).toString(), "1");
}
