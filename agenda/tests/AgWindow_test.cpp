// The appointment-book window through its entry, as the main program calls it:
// kinds in any order, the operator's values on every show, rows built from the
// agenda's hours, weekdays the group hides, appointments written into the view
// table, the agenda lock, other agenda files, the refresh guard and the tray.
#include <QLibrary>
#include <QMenu>
#include <QToolBar>

#include "AgAccoppia.h"
#include "AgMain.h"
#include "AgBook.h"
#include "AgPeriodo.h"
#include "Ipc.h"
#include "LmError.h"
#include "ShortCommands.h"

using namespace agtest;

namespace {

void book(const QString& file, const QString& table, const QDate& d, const QTime& t, const QString& who, int tempo = 0,
          int p = 0, const QString& note = {}) {
  exec(file, {QString("insert into %1 (DATA, ORA, APPUNT, TEMPO, P, NOTE) values ('%2', '%3', '%4', %5, %6, %7)")
                  .arg(table, d.toString("yyyy-MM-dd"), t.toString("hh:mm"), who)
                  .arg(tempo)
                  .arg(p)
                  .arg(note.isEmpty() ? QString("null") : "'" + note + "'")});
}

QStringList times(TAgAbs& v) {
  QStringList out;
  for (int r = 0; r < v.kbmMemTable1.recordCount(); ++r) out << v.OraRiga(r).toString("hh:mm");
  return out;
}

}  // namespace

TEST(AgWindow, KindsInAnyOrderAndTheOperatorOnEveryShow) {
  AgBook b;
  ASSERT_TRUE(b.show);
  b.call(3);  // no window: nothing to free
  EXPECT_EQ(UltimoTipo, 3);
  b.call(2, {}, "XY", false);
  ASSERT_TRUE(AgendaWindow());
  EXPECT_FALSE(AgendaWindow()->isVisible());
  EXPECT_EQ(UltimoTipo, 2);
  EXPECT_FALSE(VistaCorrente);
  // The operator who shows the hidden window is the one who acts.
  b.call(1, {}, "CD", false, true);
  EXPECT_TRUE(AgendaWindow()->isVisible());
  ASSERT_TRUE(VistaCorrente);
  EXPECT_EQ(DM1->FOpLogged, "CD");
  EXPECT_FALSE(DM1->FisAdmin);
  EXPECT_TRUE(DM1->ReadOnly);
  EXPECT_EQ(AgendaWindow()->objectName(), "QUOR_AGENDA");
  EXPECT_NE(ipc::FindWindow("TQUOR_AGENDA"), 0u);
  // Another operator later: his values, no second window.
  TQUOR_AGENDA* w = AgendaWindow();
  b.call(1, {}, "EF", true);
  EXPECT_EQ(AgendaWindow(), w);
  EXPECT_EQ(DM1->FOpLogged, "EF");
  EXPECT_TRUE(DM1->FisAdmin);
  EXPECT_FALSE(DM1->ReadOnly);
  // Closing hides to the tray; WM_CLOSE does the same.
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->TrayIcon->isVisible());
  b.call(1);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->TrayIcon->isVisible());
  ipc::SendMessage(ipc::FindWindow("TQUOR_AGENDA"), ipc::WM_CLOSE);
  EXPECT_EQ(AgendaWindow(), w);
  EXPECT_FALSE(w->isVisible());
  b.call(3);
  EXPECT_FALSE(AgendaWindow());
  EXPECT_EQ(DM1, nullptr);
}

TEST(AgWindow, FirstShowFallsBackToTheDayViewAndRemembersTheKind) {
  AgBook b;
  // A stored side-by-side kind with two agendas: the side-by-side view.
  settings::IniFile(TDM1::CartellaDatiUtente() + "/SyncOutLook/setup").WriteInteger("Visione", "VisAcc", 1);
  b.call(1);
  ASSERT_TRUE(b.view());
  EXPECT_TRUE(b.view()->IsSideBySide());
  EXPECT_EQ(b.view()->model.columnCount(), 3);  // Ora, Rossi, Bianchi
  EXPECT_EQ(b.view()->model.headerData(2, Qt::Horizontal).toString(), "Bianchi");
  // The day view from its command, then the week view; the kind is remembered.
  AgendaWindow()->Action("ActionVisGiorno")->trigger();
  EXPECT_TRUE(b.view()->IsDayView());
  AgendaWindow()->Action("ActionVisSett")->trigger();
  EXPECT_TRUE(qobject_cast<TAgSettForm*>(VistaCorrente.data()));
  AgendaWindow()->close();
  EXPECT_EQ(DM1->LeggiIntVisione("Visione", "VisAcc", -1), 0);
  EXPECT_EQ(DM1->LeggiIntVisione("Visione", "TipoVis", -1), 0);
}

TEST(AgWindow, RowsFromHoursAndIntervalsAndTheAppointmentsOfTheDay) {
  AgBook b(twoAgendas(30));
  book(b.file, "ROSSI", kMonday, QTime(11, 0), "Verdi Anna", 3, 0, "controllo");
  book(b.file, "ROSSI", kMonday, QTime(9, 0), "Neri Paolo", 0, 1);
  book(b.file, "BIANCHI", kMonday, QTime(9, 30), "Gialli Ugo");
  settings::IniFile(TDM1::CartellaDatiUtente() + "/SyncOutLook/setup").WriteInteger("Visione", "VisAcc", 1);
  b.call(1);
  TAgAccForm& v = *b.view();
  v.CurData = kMonday;
  v.Avanza(100);
  // 09.00 to 12.00 by 30 minutes: the last row is one interval past the end.
  EXPECT_EQ(times(v), QStringList({"09:00", "09:30", "10:00", "10:30", "11:00", "11:30", "12:00", "12:30"}));
  EXPECT_EQ(v.CellText(4, 1), "Verdi Anna");
  EXPECT_EQ(v.CellValue(4, "M", 1).toString(), "controllo");
  // Three more slots, two of them in the day: counted 3, 2.
  EXPECT_EQ(v.CellValue(5, "T", 1).toInt(), 3);
  EXPECT_EQ(v.CellValue(6, "T", 1).toInt(), 2);
  EXPECT_EQ(v.CellValue(7, "S", 1).toInt(), 1);
  // A reserved appointment outside reserved mode: the placeholder only.
  EXPECT_EQ(v.CellText(0, 1), DM1->TxtProtect);
  EXPECT_TRUE(v.CellValue(0, "C", 1).isNull());
  EXPECT_EQ(v.CellText(1, 2), "Gialli Ugo");
  // Names hidden: "***".
  DM1->VisNomi = false;
  v.Avanza(100);
  EXPECT_EQ(v.CellText(1, 2), "***");
}

TEST(AgWindow, HiddenWeekdaysHalfDaysAndAGroupWithoutDays) {
  AgBook b(twoAgendas() + settingsText({"[Giorni]", "5=0", "6=0"}));
  b.call(1);
  TAgAccForm& v = *b.view();
  const QDate friday = kMonday.addDays(4);
  v.CurData = friday;
  v.Avanza(1);
  EXPECT_EQ(v.CurData, kMonday.addDays(7));
  v.Avanza(-1);
  EXPECT_EQ(v.CurData, friday);
  v.CurData = friday.addDays(1);  // a Saturday
  v.Avanza(100);
  EXPECT_EQ(v.CurData, kMonday.addDays(7));
  // The first half of the day only (the afternoon starts at 14.00 by default: half the rows).
  DM1->FShowOrary = dsMorning;
  v.Avanza(100);
  EXPECT_LT(v.kbmMemTable1.recordCount(), 8);
  DM1->FShowOrary = dsAll;
  // No shown weekday at all: the day stays.
  DM1->GiorniGruppo[0] = {0, 0, 0, 0, 0, 0, 0};
  v.CurData = kMonday;
  v.Avanza(1);
  EXPECT_EQ(v.CurData, kMonday);
}

TEST(AgWindow, AgendaLockGroupsOperatorsAndTheRefreshGuard) {
  AgBook b;
  b.call(1, "Bianchi");
  TQUOR_AGENDA& w = *AgendaWindow();
  EXPECT_EQ(DM1->indexCurAg, 1);
  EXPECT_FALSE(w.MenuAgenda->isEnabled());
  EXPECT_THROW(w.SelectAgenda(0), lm::Error);
  EXPECT_EQ(DM1->indexCurAg, 1);
  // Unlocked by the next show without an agenda.
  b.call(1);
  EXPECT_TRUE(w.MenuAgenda->isEnabled());
  EXPECT_EQ(DM1->indexCurAg, 0);
  EXPECT_EQ(w.MenuAgenda->actions().size(), 2);
  w.CaricaAgendeGruppo(0);
  EXPECT_EQ(w.MenuAgenda->actions().size(), 2);
  // The refresh does nothing while another runs.
  DM1->IsRefreshing = true;
  b.view()->kbmMemTable1.emptyTable();
  w.Timer1Timer();
  EXPECT_EQ(b.view()->kbmMemTable1.recordCount(), 0);
  DM1->IsRefreshing = false;
  w.ActionRefreshExecute();
  EXPECT_GT(b.view()->kbmMemTable1.recordCount(), 0);
  EXPECT_FALSE(DM1->IsRefreshing);
  EXPECT_TRUE(w.Timer1.isActive());
}

TEST(AgWindow, OtherAgendaFiles) {
  AgBook b;
  b.call(1);
  TQUOR_AGENDA& w = *AgendaWindow();
  // A patient data file is refused and nothing changes.
  const QString patients = newAgendaDb();
  exec(patients, {"CREATE TABLE ANAGRAFICA (ID INTEGER)"});
  w.ApriFileAgenda(patients, true);
  EXPECT_TRUE(b.prompter.texts().contains("il file non è un file agenda"));
  EXPECT_EQ(DM1->listAg.size(), 2u);
  // A file that cannot be reached: its error, the agendas kept.
  EXPECT_ANY_THROW(w.ApriFileAgenda(b.folder.file("manca.fdb"), true));
  EXPECT_EQ(DM1->listAg.size(), 2u);
  ASSERT_TRUE(DM1->listDB.front()->connected());
  // Another agenda database with one agenda: no agenda toolbar, side by side hidden.
  const QString other = newAgendaDb();
  writeSettings(other, settingsText({"[Agenda]", "Verdi=ROSSI"}));
  w.ApriFileAgenda(other, true);
  EXPECT_EQ(DM1->listAg.size(), 1u);
  EXPECT_EQ(DM1->listAg[0].agenda, "Verdi");
  EXPECT_FALSE(w.Action("ActionVisAccoppia")->isVisible());
  EXPECT_EQ(w.AgendeNelToolbar(), 0);
  ASSERT_TRUE(b.view());
  // Short commands: none set up, and a local list read as plain text.
  QStringList list;
  const QString cmds = b.folder.file("comandi.txt");
  QFile f(cmds);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("due=" + b.file + "\r\n").toUtf8());
  f.close();
  EXPECT_TRUE(w.LeggiComandiBrevi(list, cmds));
  EXPECT_EQ(ShortCommandValue(list, "DUE"), b.file);
}
