// The week and month views: the period of CurData, hidden weekdays, the
// period's bounds and paging, the week's notes, an agenda that cannot be read;
// "Vai alla data" and "Copia giornata".
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "AgBook.h"
#include "AgCopia.h"
#include "AgPeriodo.h"
#include "DM1.h"
#include "UserRegistry.h"

using namespace agtest;

namespace {

QString caption(TAgAbs& v, int n) {
  return v.model.headerData(v.ModelColumnOf(n), Qt::Horizontal, Qt::DisplayRole).toString();
}

// Where a text shows in the view: "row/column", or "" when nowhere.
QString where(TAgAbs& v, const QString& text, int columns) {
  for (int r = 0; r < v.kbmMemTable1.recordCount(); ++r)
    for (int n = 1; n <= columns; ++n)
      if (v.CellText(r, n).startsWith(text)) return QString("%1/%2").arg(r).arg(n);
  return {};
}

QString ins(const char* table, const QDate& d, const char* ora, const char* app) {
  return QString("insert into %1 (DATA, ORA, APPUNT, TEMPO) values ('%2', '%3', '%4', 0)")
      .arg(table, d.toString(Qt::ISODate), ora, app);
}

int notes(const QString& file) { return scalar(file, "select count(*) from NOTE").toInt(); }

}  // namespace

TEST(AgPeriodo, WeekOfCurDataAndHiddenWeekdays) {
  AgBook b(twoAgendas() + settingsText({"[Giorni]", "5=0", "6=0"}));
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  w.Action("ActionVisSett")->trigger();
  auto* v = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  ASSERT_TRUE(v);
  // The week's button and menu item alone are checked.
  EXPECT_TRUE(w.ToolbarButtonSett->isChecked());
  EXPECT_FALSE(w.ToolbarButtonGiorno->isChecked());
  EXPECT_TRUE(w.Action("ActionVisSett")->isChecked());
  EXPECT_TRUE(w.Action("ActionVisNote")->isEnabled() || (w.AggiornaComandi(), w.Action("ActionVisNote")->isEnabled()));
  exec(b.file, {ins("ROSSI", kMonday, "10:00", "Lunedi"), ins("ROSSI", kMonday.addDays(4), "09:30", "Venerdi"),
                ins("ROSSI", kMonday.addDays(6), "11:00", "Domenica"), ins("ROSSI", kMonday.addDays(7), "09:00", "Dopo"),
                ins("ROSSI", kMonday.addDays(-1), "09:00", "Prima")});
  v->CurData = kMonday.addDays(6);  // a Sunday ends its week
  v->Avanza(100);
  EXPECT_EQ(v->lunedi, kMonday);
  EXPECT_EQ(caption(*v, 1), "Lun 14/12/2026");
  EXPECT_EQ(caption(*v, 7), "Dom 20/12/2026");
  EXPECT_EQ(where(*v, "Lunedi", 7), "2/1");
  EXPECT_EQ(where(*v, "Venerdi", 7), "1/5");
  EXPECT_EQ(where(*v, "Domenica", 7), "4/7");
  EXPECT_EQ(where(*v, "Dopo", 7), "");
  EXPECT_EQ(where(*v, "Prima", 7), "");
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(v->cxDBGrid->isColumnHidden(v->ModelColumnOf(n)), n >= 6) << n;
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(v->cxGrid2DBTableView1->isColumnHidden(n - 1), n >= 6) << n;
  // A cell gives its own day; the next week moves by seven days.
  v->GetEditParam(5);
  EXPECT_EQ(v->CurDataEdit, kMonday.addDays(4));
  EXPECT_EQ(v->curDay, "Ven");
  // The day the user is on survives a refresh (a paste or an arrival afterwards goes to that day).
  v->FocusRow(1);
  v->FocusColumn(5);
  w.Action("ActionRefresh")->trigger();
  EXPECT_EQ(v->FocusedTag(), 5);
  EXPECT_EQ(v->CurrentRow(), 1);
  v->GetEditParam(-1);
  EXPECT_EQ(v->CurDataEdit, kMonday.addDays(4));
  w.Action("ActionNextDate")->trigger();
  EXPECT_EQ(v->lunedi, kMonday.addDays(7));
  EXPECT_EQ(where(*v, "Dopo", 7), "0/1");
  // The day view again: its button alone.
  w.Action("ActionVisGiorno")->trigger();
  EXPECT_TRUE(w.ToolbarButtonGiorno->isChecked());
  EXPECT_FALSE(w.ToolbarButtonSett->isChecked());
  EXPECT_FALSE(w.Action("ActionVisSett")->isChecked());
}

TEST(AgPeriodo, WeekNotesLifeCycle) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  w.Action("ActionVisSett")->trigger();
  auto* v = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  ASSERT_TRUE(v);
  v->CurData = kMonday;
  v->Avanza(100);
  const auto scrivi = [&](int n, const QString& text) {
    ASSERT_TRUE(v->model2.setData(v->model2.index(0, n - 1), text));
  };
  // A note typed on a day without one stores a row; a change updates it; emptied it stays.
  scrivi(2, "Riunione");
  EXPECT_EQ(notes(b.file), 1);
  EXPECT_EQ(scalar(b.file, "select NOTE from NOTE where DATA = '2026-12-15'").toString(), "Riunione");
  scrivi(2, "Riunione alle 14");
  EXPECT_EQ(notes(b.file), 1);
  EXPECT_EQ(scalar(b.file, "select NOTE from NOTE where DATA = '2026-12-15'").toString(), "Riunione alle 14");
  scrivi(2, "");
  EXPECT_EQ(notes(b.file), 1);
  // Read back with the week; "Elimina Nota" removes it.
  scrivi(4, "Chiuso");
  v->Avanza(1);
  EXPECT_TRUE(v->kbmMemTable2.fieldByName("M4").asString().isEmpty());
  v->Avanza(-1);
  EXPECT_EQ(v->kbmMemTable2.fieldByName("M4").asString(), "Chiuso");
  EXPECT_EQ(v->kbmMemTable2.fieldByName("M2").asString(), "Riunione alle 14");
  v->EliminaNota(2);
  EXPECT_EQ(notes(b.file), 1);
  EXPECT_TRUE(v->kbmMemTable2.fieldByName("M2").asString().isEmpty());
  // The notes panel: hidden by "Note giornaliere", remembered when the view goes.
  w.Action("ActionVisNote")->trigger();
  EXPECT_FALSE(v->NoteVisibili());
  w.Action("ActionVisGiorno")->trigger();
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\quor software\\agenda\\mainpos"));
  EXPECT_FALSE(reg.ReadBool("Note Visible", true));
}

TEST(AgPeriodo, MonthBoundsPagingAndHiddenWeekdays) {
  AgBook b(twoAgendas() + settingsText({"[Giorni]", "5=0", "6=0"}));
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  w.Action("ActionVisMese")->trigger();
  auto* v = qobject_cast<TAgMensForm*>(VistaCorrente.data());
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->IsMonthView());
  EXPECT_TRUE(w.ToolbarButtonMese->isChecked());
  exec(b.file, {ins("ROSSI", kMonday.addDays(30), "09:00", "Ultimo"), ins("ROSSI", kMonday.addDays(31), "09:00", "Fuori"),
                ins("ROSSI", kMonday.addDays(2), "10:00", "Mercoledi")});
  v->CurData = kMonday.addDays(2);  // Wednesday 16th: from Monday 14th
  v->Avanza(100);
  EXPECT_EQ(v->lunedi, kMonday);
  EXPECT_EQ(v->PanelS->text(), "Lun 14/12/2026");
  EXPECT_EQ(caption(*v, 1), "14");
  EXPECT_EQ(caption(*v, 18), "31");
  EXPECT_EQ(caption(*v, 19), "01");
  EXPECT_EQ(where(*v, "Ultimo", 31), "0/31");
  EXPECT_EQ(where(*v, "Fuori", 31), "");
  EXPECT_EQ(where(*v, "Mercoledi", 31), "2/3");
  for (int n = 1; n <= 31; ++n) {
    const bool weekend = (n - 1) % 7 >= 5;
    EXPECT_EQ(v->cxDBGrid->isColumnHidden(v->ModelColumnOf(n)), weekend) << n;
  }
  // Paging by four weeks: each period starts where the last one's fifth week did, no day skipped.
  QDate first = v->lunedi;
  for (int i = 0; i < 6; ++i) {
    w.Action("ActionNextDate")->trigger();
    EXPECT_EQ(v->lunedi, first.addDays(28));
    first = v->lunedi;
  }
  w.Action("ActionPrevDate")->trigger();
  EXPECT_EQ(v->lunedi, first.addDays(-28));
}

TEST(AgPeriodo, AnAgendaThatCannotBeReadLeavesTheWeekEmpty) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  w.Action("ActionVisSett")->trigger();
  auto* v = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  ASSERT_TRUE(v);
  exec(b.file, {ins("ROSSI", QDate::currentDate(), "10:00", "Verdi")});
  DM1->listAg[0].dataset->setSelectSQL("select * from MANCANTE where DATA between :D1 and :D2");
  v->Avanza(100);
  EXPECT_FALSE(v->UltimoErrore.isEmpty());
  EXPECT_EQ(b.prompter.texts().last(), v->UltimoErrore);
  EXPECT_GT(v->kbmMemTable1.recordCount(), 0);
  for (int r = 0; r < v->kbmMemTable1.recordCount(); ++r)
    for (int n = 1; n <= 7; ++n) EXPECT_TRUE(v->CellText(r, n).isEmpty());
}

TEST(AgPeriodo, GoToDate) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  b.reload();
  QString typed = "21/12/26";
  w.DialogHook = [&](QDialog& d) {
    auto& dlg = static_cast<TgotodataDlg&>(d);
    EXPECT_EQ(dlg.MaskDate->text(), "14/12/26");
    dlg.MaskDate->setText(typed);
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionVaiA")->trigger();
  EXPECT_EQ(b.view()->CurData, kMonday.addDays(7));
  // A text that is no date: said, the view stays.
  b.reload();
  typed = "31/02/26";
  w.Action("ActionVaiA")->trigger();
  EXPECT_EQ(b.view()->CurData, kMonday);
  EXPECT_TRUE(b.prompter.texts().last().contains("non è una data valida"));
}

TEST(AgPeriodo, CopyDayVariants) {
  AgBook b;
  b.call(1, {}, "AB");
  const QDate tue = kMonday.addDays(1), wed = kMonday.addDays(2);
  const auto rows = [&](const char* table, const QDate& d) {
    return scalar(b.file, QString("select list(ORA || '=' || APPUNT, ';') from (select ORA, APPUNT from %1 where DATA "
                                  "= '%2' order by ORA)")
                              .arg(table, d.toString(Qt::ISODate)))
        .toString();
  };
  const auto reset = [&] {
    exec(b.file, {"delete from ROSSI", "delete from BIANCHI", ins("ROSSI", kMonday, "10:00", "Verdi"),
                  ins("ROSSI", kMonday, "10:30", "Neri"), ins("ROSSI", tue, "10:00", "Occupato"),
                  ins("ROSSI", tue, "11:00", "Vecchio"), ins("BIANCHI", kMonday, "09:00", "Gialli")});
  };
  TDM1::TCopiaGiornata c;
  c.primoSorgente = c.ultimoSorgente = kMonday;
  c.primoDestinazione = tue;
  c.agSorgente = c.agDestinazione = "Rossi";
  // Destination cleared first.
  reset();
  TDM1::TEsitoCopia e = DM1->CopiaGiornata(c);
  EXPECT_EQ(e.copiati, 2);
  EXPECT_EQ(rows("ROSSI", tue), "10:00:00.0000=Verdi;10:30:00.0000=Neri");
  // Free times only, then deleting the source: the refused row stays and is named.
  reset();
  c.svuotaDestinazione = false;
  c.cancellaDopo = true;
  e = DM1->CopiaGiornata(c);
  EXPECT_EQ(e.copiati, 1);
  EXPECT_EQ(rows("ROSSI", tue), "10:00:00.0000=Occupato;10:30:00.0000=Neri;11:00:00.0000=Vecchio");
  EXPECT_EQ(rows("ROSSI", kMonday), "10:00:00.0000=Verdi");
  ASSERT_EQ(e.rimasti.size(), 1);
  EXPECT_TRUE(e.rimasti[0].contains("Verdi"));
  // Same agenda and day: nothing copied or deleted.
  reset();
  c.primoDestinazione = kMonday;
  e = DM1->CopiaGiornata(c);
  EXPECT_EQ(e.copiati, 0);
  EXPECT_EQ(rows("ROSSI", kMonday), "10:00:00.0000=Verdi;10:30:00.0000=Neri");
  // Into another agenda, two days at once.
  reset();
  c = {};
  c.primoSorgente = kMonday;
  c.ultimoSorgente = tue;
  c.primoDestinazione = tue;
  c.agSorgente = "Rossi";
  c.agDestinazione = "Bianchi";
  e = DM1->CopiaGiornata(c);
  EXPECT_EQ(e.copiati, 4);
  EXPECT_EQ(rows("BIANCHI", wed), "10:00:00.0000=Occupato;11:00:00.0000=Vecchio");
  // Every agenda.
  reset();
  c = {};
  c.primoSorgente = c.ultimoSorgente = kMonday;
  c.primoDestinazione = wed;
  c.tutteLeAgende = true;
  e = DM1->CopiaGiornata(c);
  EXPECT_EQ(rows("ROSSI", wed), "10:00:00.0000=Verdi;10:30:00.0000=Neri");
  EXPECT_EQ(rows("BIANCHI", wed), "09:00:00.0000=Gialli");

  // Through the dialog: the view's day and the next, Esc runs the copy after asking.
  reset();
  TQUOR_AGENDA& w = *AgendaWindow();
  b.reload();
  b.focus(2, 1);
  w.DialogHook = [&](QDialog& d) {
    auto& dlg = static_cast<TCopiaGiornataDlg&>(d);
    EXPECT_EQ(dlg.DateTimePicker1->date(), kMonday);
    EXPECT_EQ(dlg.DateTimePicker3->date(), kMonday);
    EXPECT_EQ(dlg.DateTimePicker2->date(), tue);
    EXPECT_EQ(dlg.ComboBox1->count(), 2);
    dlg.CheckBox2->setChecked(true);
    EXPECT_FALSE(dlg.ComboBox1->isEnabled());
    dlg.CheckBox2->setChecked(false);
    dlg.DateTimePicker2->setDate(wed);
    b.prompter.answer(ui::Button::No);
    dlg.CancelBtn->click();
    b.prompter.answer(ui::Button::Yes);
    dlg.CancelBtn->click();
    return 0;
  };
  w.Action("ActionCopiaGiornata")->trigger();
  EXPECT_EQ(rows("ROSSI", wed), "10:00:00.0000=Verdi;10:30:00.0000=Neri");
  EXPECT_EQ(b.prompter.texts().last(), "Copia effettuata con successo");
}

// Two workstations on the server: while another workstation is booking 10:30 of the
// destination day (not committed yet), "Copia giornata" of the free times with
// deletion copies the rest, refuses that slot and keeps its source; once the other
// booking is committed it is there as it was written.
TEST(AgPeriodo, CopyWhileAnotherWorkstationBooksTheDestination) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "nessun server Firebird su loopback (LM_TEST_FB_HOST)";
  const QString file =
      QString("lmagcopia-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
  const QString name = s.connectionString(file);
  const QStringList login{"user_name=SYSDBA", "password=" + s.password};
  const QDate tue = kMonday.addDays(1);
  {
    const QString was = settings::programFolder();
    settings::setProgramFolder(QCoreApplication::applicationDirPath());
    db::Database d;
    db::Transaction tr(&d);
    CreateAuxDatabase(d, tr, ndbAgenda, name, "SYSDBA", s.password);
    settings::setProgramFolder(was);
  }
  struct Rimuovi {
    QString path;
    ~Rimuovi() { QFile::remove(path); }
  } rimuovi{QDir(s.dir).filePath(file)};
  const auto connetti = [&] {
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(name);
    d->setParams(login);
    d->open();
    return d;
  };
  const auto esegui = [&](db::Database& d, const QStringList& statements) {
    for (const QString& sql : statements) {
      db::Transaction tr(&d);
      tr.start();
      db::Query q(&d, &tr);
      q.setSQL(sql);
      q.execute();
      tr.commit();
    }
  };
  auto altra = connetti();
  esegui(*altra, {agenda::CreateAgendaTableSql("ROSSI"), "delete from IMPOSTAZIONI",
                  "insert into IMPOSTAZIONI (VISTA, IMPOSTAZIONI) values ('Generale', '" +
                      settingsText({"[Agenda]", "Rossi=ROSSI", "[Orari]", "Ora Iniziale=09.00", "Ora Finale=12.00",
                                    "Intervallo=30"}) +
                      "')",
                  ins("ROSSI", kMonday, "10:00", "Verdi"), ins("ROSSI", kMonday, "10:30", "Neri")});

  ProgramFolder folder;
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  TDM1 dm;
  dm.iniF = std::make_unique<settings::IniFile>(folder.file("config.ini"));
  dm.SetParamDatabase(0, false, false, QDir(s.dir).filePath(file), QString("%1/%2").arg(s.host).arg(s.port), "SYSDBA",
                      s.password, "", "");
  dm.SetImpostazioni(true);
  ASSERT_EQ(dm.listAg.size(), 1u);

  // The other workstation's booking, still in its transaction.
  db::Transaction prenota(altra.get());
  prenota.start();
  db::Query q(altra.get(), &prenota);
  q.setSQL(ins("ROSSI", tue, "10:30", "Prenotato"));
  q.execute();

  TDM1::TCopiaGiornata c;
  c.primoSorgente = c.ultimoSorgente = kMonday;
  c.primoDestinazione = tue;
  c.agSorgente = c.agDestinazione = "Rossi";
  c.svuotaDestinazione = false;
  c.cancellaDopo = true;
  const TDM1::TEsitoCopia e = dm.CopiaGiornata(c);
  EXPECT_EQ(e.copiati, 1);
  ASSERT_EQ(e.rimasti.size(), 1);
  EXPECT_TRUE(e.rimasti[0].contains("Neri")) << e.rimasti[0].toStdString();
  prenota.commit();

  const auto giorno = [&](const QDate& d) {
    db::Transaction tr(altra.get());
    tr.start();
    db::Query r(altra.get(), &tr);
    r.setSQL("select ORA, APPUNT from ROSSI where DATA = :D order by ORA");
    r.bind("D", d);
    r.execute();
    QStringList out;
    while (r.next()) out << r.value(0).variant().toTime().toString("hh:mm") + "=" + r.value(1).asString();
    tr.commit();
    return out;
  };
  EXPECT_EQ(giorno(tue), QStringList({"10:00=Verdi", "10:30=Prenotato"}));
  EXPECT_EQ(giorno(kMonday), QStringList({"10:30=Neri"}));  // the refused row keeps its source
  dm.DataModuleDestroy();
}
