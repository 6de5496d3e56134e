// The appointment editor opened from a cell, as a user writes an appointment;
// the answers of the main program; copy, cut and paste through the clipboard.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "AgBook.h"
#include "AppEdit.h"
#include "AgLegenda.h"
#include "AgMemo.h"
#include "../../dbcheck/tests/ConfigFixtures.h"
#include "Ipc.h"
#include "LmError.h"
#include "MemDataSet.h"
#include <QTest>

#include "Report.h"
#include "../../platform/report/tests/ReportTestUtil.h"

using namespace agtest;

namespace {

QVariant col(const QString& file, const QString& table, const QString& column, const QTime& t) {
  return scalar(file, QString("select %1 from %2 where DATA = '2026-12-14' and ORA = '%3'")
                          .arg(column, table, t.toString("hh:mm")));
}

// Runs fn on the editor once it is shown, then closes it with OK or Annulla.
void onEditor(std::function<void(TAppEditDlg&)> fn, bool ok = true) {
  QTimer::singleShot(0, [fn, ok] {
    auto* dlg = qobject_cast<TAppEditDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    fn(*dlg);
    (ok ? dlg->BtnOK : dlg->BtnAnnulla)->click();
  });
}

}  // namespace

// The main program's search ("&Seleziona") or paste brings its own window over the
// book: the editor comes back with the main program's answer, and the book is in front
// again once the editor closes.
TEST(AppEdit, TheBookIsInFrontAgainAfterTheMainProgramsAnswer) {
  AgBook b(twoAgendas(15), true);
  b.call(1, {}, "AB");
  b.reload();
  b.focus(4, 1);
  QWidget* book = b.view()->window();
  book->activateWindow();
  QWidget mainProgram;  // stands for the main program's window
  mainProgram.show();
  bool editorBack = false;
  onEditor([&](TAppEditDlg& d) {
    mainProgram.raise();
    mainProgram.activateWindow();
    QTest::qWaitForWindowActive(&mainProgram, 2000);
    ipc::SendCopyDataText(d.handle(), 0, 202, "Rossi Mario,B12");
    editorBack = QTest::qWaitForWindowActive(&d, 2000);
  });
  b.view()->ModificaAppuntamento();
  EXPECT_TRUE(editorBack);
  EXPECT_TRUE(QTest::qWaitForWindowActive(book, 2000));
  EXPECT_TRUE(book->isVisible());
  EXPECT_EQ(col(b.file, "ROSSI", "APPUNT", QTime(10, 0)).toString(), "Rossi Mario");
}

TEST(AppEdit, WriteAnAppointmentWithTheMainProgramsAnswers) {
  AgBook b(twoAgendas(15), true);
  b.call(1, {}, "AB");
  b.reload();
  b.focus(4, 1);  // 10.00
  QString alle, dalle, tel;
  onEditor([&](TAppEditDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Inserimento appuntamento");
    dalle = d.LabelDalle->text();
    d.SpinTempo->setValue(2);
    alle = d.LabelAlle->text();
    d.SpinTempo->setValue(-1);
    EXPECT_EQ(d.SpinTempo->value(), 0);
    // A treatment of 40 minutes, then the patient chosen in the search.
    ipc::SendCopyDataText(d.handle(), 0, 203, "Igiene,40");
    EXPECT_EQ(d.SpinTempo->value(), 2);
    EXPECT_EQ(d.DBMemo1->toPlainText(), "Igiene");
    ipc::SendCopyDataText(d.handle(), 0, 203, "Sbiancamento");
    ipc::SendCopyDataText(d.handle(), 0, 202, "#Rossi Mario,B12,3");
    EXPECT_EQ(d.DBEdit2->text(), "Rossi Mario");
    EXPECT_EQ(d.DBEdit1->text(), "B12");
    // The phone numbers as the main program answers them.
    ipc::SendTextMessage(d.handle(), ipc::RegisterWindowMessage("EMAILDAAGENDA"), 0, "B12\tcell 333 1234567\r\n");
    tel = d.LabelTel->text();
    if (qEnvironmentVariableIsSet("LM_EDITOR_SHOT")) d.grab().save(qEnvironmentVariable("LM_EDITOR_SHOT"));
    ipc::SendCopyData(d.handle(), 0, 777);  // unknown and empty: ignored
  });
  b.view()->ModificaAppuntamento();
  EXPECT_EQ(dalle, "10.00");
  EXPECT_EQ(alle, "10.45");
  EXPECT_EQ(tel, "cell 333 1234567");
  EXPECT_EQ(col(b.file, "ROSSI", "APPUNT", QTime(10, 0)).toString(), "Rossi Mario");
  EXPECT_EQ(col(b.file, "ROSSI", "BADGE", QTime(10, 0)).toString(), "B12");
  EXPECT_EQ(col(b.file, "ROSSI", "STATO", QTime(10, 0)).toString(), "3");
  EXPECT_EQ(col(b.file, "ROSSI", "TEMPO", QTime(10, 0)).toInt(), 2);
  EXPECT_EQ(col(b.file, "ROSSI", "P", QTime(10, 0)).toInt(), 0);
  EXPECT_EQ(col(b.file, "ROSSI", "NOTE", QTime(10, 0)).toString(), "Igiene\r\nSbiancamento");
  EXPECT_EQ(b.view()->CellText(4, 1), "Rossi Mario");
  EXPECT_EQ(b.view()->CellValue(6, "S", 1).toInt(), 1);

  // Reopened: "O&ra" on a confirmed appointment asks first; no keeps the time; Annulla changes nothing.
  exec(b.file, {"update ROSSI set OR_NOTIFICA = '2026-12-10 08:00:00', ENTRYID = 'X1' where ORA = '10:00'"});
  b.focus(4, 1);
  b.prompter.answer(ui::Button::No);
  ASSERT_FALSE(col(b.file, "ROSSI", "ENTRYID", QTime(10, 0)).isNull());
  onEditor([&](TAppEditDlg& d) {
    EXPECT_TRUE(d.CancellaEntryId->isEnabled());
    d.ConfermaAdesso();
    d.DBEdit2->setText("Cambiato");
  }, false);
  b.view()->ModificaAppuntamento();
  EXPECT_EQ(b.prompter.texts().last(), "Vuoi modificare l'orario di conferma");
  EXPECT_EQ(col(b.file, "ROSSI", "APPUNT", QTime(10, 0)).toString(), "Rossi Mario");
  EXPECT_EQ(col(b.file, "ROSSI", "OR_NOTIFICA", QTime(10, 0)).toDateTime(), QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
  // "-" clears the confirmation; the sync data go at once.
  onEditor([&](TAppEditDlg& d) {
    d.CancellaConferma();
    d.CancellaEntryIdClick();
  });
  b.view()->ModificaAppuntamento();
  EXPECT_TRUE(col(b.file, "ROSSI", "OR_NOTIFICA", QTime(10, 0)).isNull());
  EXPECT_TRUE(col(b.file, "ROSSI", "ENTRYID", QTime(10, 0)).isNull());
  // An empty text writes nothing.
  b.focus(0, 2);
  onEditor([&](TAppEditDlg& d) { d.DBEdit2->clear(); });
  b.view()->ModificaAppuntamento();
  EXPECT_TRUE(col(b.file, "BIANCHI", "APPUNT", QTime(9, 0)).isNull());
}

// The editor's memo print fills every column of the stock "Memo" (the search's
// table): the weekday was printed empty. Its time reads "hh.mm".
TEST(AppEdit, MemoPrintOfTheAppointmentWithItsDay) {
  const QString config = cfgtest::newDatabase();
  AgBook b;
  b.folder.setAgenda(b.file, config);
  QDir().mkpath(b.folder.file("report/Agenda"));
  QFile::copy(binFolder() + "/report/Agenda/Memo.fr3", b.folder.file("report/Agenda/Memo.fr3"));
  b.call(1, {}, "AB");
  DM1->ImportaStampeAgenda();
  b.reload();
  b.focus(4, 1);  // Monday 14/12/2026
  const QString pdf = b.folder.file("memo.pdf");
  bool stampato = false;
  onEditor([&](TAppEditDlg& d) {
    ds::MemDataSet t;
    rpt::Report r;
    try {
      ASSERT_TRUE(d.PreparaMemo(r, t, false));
      stampato = r.ExportPdf(pdf);
    } catch (const lm::Error& e) {
      ADD_FAILURE() << e.message().toStdString();
    }
  });
  b.view()->ModificaAppuntamento();
  ASSERT_TRUE(stampato);
  const QString text = rpttest::pdfText(pdf);
  EXPECT_TRUE(text.contains(QRegularExpression("Lun\\s+14/12/2026"))) << text.toStdString();
  // The time as the book writes it ("11.00"), never with the locale's ":".
  EXPECT_TRUE(text.contains(QRegularExpression("14/12/2026\\s+11\\.00"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QRegularExpression("\\d:\\d\\d"))) << text.toStdString();
}

TEST(AppEdit, ChangedInTheNetworkReservedAndReadOnly) {
  AgBook b(twoAgendas(30), true);
  b.call(1, {}, "AB");
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, P) values ('2026-12-14', '09:00', 'Riservato', 0, 1)"});
  b.reload();
  // A reserved appointment outside reserved mode does not open.
  b.focus(0, 1);
  b.view()->ModificaAppuntamento();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Another workstation writes 10.00 meanwhile: the view reloads and the editor warns.
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Altro', 0)"});
  b.focus(2, 1);
  QString warning, text;
  onEditor([&](TAppEditDlg& d) {
    warning = d.LabelRefresh->text();
    text = d.DBEdit2->text();
  }, false);
  b.view()->ModificaAppuntamento();
  EXPECT_EQ(warning, "! Attenzione. L'appuntamento è stato variato in rete.");
  EXPECT_EQ(text, "Altro");
  EXPECT_EQ(b.view()->CellText(2, 1), "Altro");
  // Read-only: an existing appointment opens without OK; an empty cell does not open.
  b.call(1, {}, "AB", true, true);
  b.focus(2, 1);
  bool okEnabled = true;
  onEditor([&](TAppEditDlg& d) { okEnabled = d.BtnOK->isEnabled(); }, false);
  b.view()->ModificaAppuntamento();
  EXPECT_FALSE(okEnabled);
  b.focus(3, 1);
  b.view()->ModificaAppuntamento();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(AppEdit, CopyCutAndPaste) {
  AgBook b(twoAgendas(15), true);
  b.call(1, {}, "AB");
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, COLORE, NOTE, BADGE) values "
                "('2026-12-14', '09:00', 'Verdi', 1, 255, 'prima\r\nseconda', 'B7')",
                "insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Neri', 0)"});
  b.reload();
  TAgAccForm& v = *b.view();
  b.focus(0, 1);
  v.ToClipboard();
  EXPECT_TRUE(ipc::ClipboardText().startsWith("$"));
  // Pasted into the other agenda at 11.00: the target's day and time, the source stays.
  b.focus(8, 2);
  v.FromClipboard(true, nullptr);
  EXPECT_EQ(col(b.file, "BIANCHI", "APPUNT", QTime(11, 0)).toString(), "Verdi");
  EXPECT_EQ(col(b.file, "BIANCHI", "NOTE", QTime(11, 0)).toString(), "prima\r\nseconda");
  EXPECT_EQ(col(b.file, "BIANCHI", "TEMPO", QTime(11, 0)).toInt(), 1);
  EXPECT_EQ(col(b.file, "BIANCHI", "COLORE", QTime(11, 0)).toInt(), 255);
  EXPECT_EQ(col(b.file, "ROSSI", "APPUNT", QTime(9, 0)).toString(), "Verdi");
  EXPECT_EQ(v.CellText(8, 2), "Verdi");
  // Two slots do not fit before Neri at 10.00: message, nothing stored.
  b.focus(3, 1);
  v.FromClipboard(true, nullptr);
  EXPECT_EQ(b.prompter.texts().last(), "Tempo non disponibile per un appuntamento di 30 minuti");
  EXPECT_TRUE(col(b.file, "ROSSI", "APPUNT", QTime(9, 45)).isNull());
  // Over an existing appointment only after yes.
  ipc::SetClipboardText("Bianchi Ugo,B9");
  b.focus(4, 1);
  b.prompter.answer(ui::Button::No);
  v.FromClipboard(true, nullptr);
  EXPECT_EQ(col(b.file, "ROSSI", "APPUNT", QTime(10, 0)).toString(), "Neri");
  b.prompter.answer(ui::Button::Yes);
  v.FromClipboard(true, nullptr);
  EXPECT_EQ(col(b.file, "ROSSI", "APPUNT", QTime(10, 0)).toString(), "Bianchi Ugo");
  EXPECT_EQ(col(b.file, "ROSSI", "BADGE", QTime(10, 0)).toString(), "B9");
  // Cut: the source goes without asking.
  const int asked = b.prompter.asked().size();
  b.focus(4, 1);
  v.ToClipboard();
  v.DeleteAppunt(false);
  EXPECT_EQ(b.prompter.asked().size(), asked);
  EXPECT_TRUE(col(b.file, "ROSSI", "APPUNT", QTime(10, 0)).isNull());
  // The editor's "&Incolla" fills the row without posting.
  ipc::SetClipboardText("#Gialli,B3,2,0,30,nota");
  b.focus(10, 1);
  onEditor([&](TAppEditDlg& d) {
    ASSERT_TRUE(d.BtnIncolla->isVisible());
    d.BtnIncolla->click();
    EXPECT_EQ(d.DBEdit2->text(), "Gialli");
    EXPECT_EQ(d.SpinTempo->value(), 1);
  });
  v.ModificaAppuntamento();
  EXPECT_EQ(col(b.file, "ROSSI", "APPUNT", QTime(11, 30)).toString(), "Gialli");
  EXPECT_EQ(col(b.file, "ROSSI", "NOTE", QTime(11, 30)).toString(), "nota");
  EXPECT_EQ(col(b.file, "ROSSI", "P", QTime(11, 30)).toInt(), 0);
  // The main program's 201 (a new patient on the clipboard) pastes into the current cell;
  // 100 shows its text; an unknown or empty record does nothing.
  const ipc::HWND book = ipc::FindWindow("TQUOR_AGENDA");
  ASSERT_NE(book, 0u);
  ipc::SetClipboardText("Rosa Neri,B5,0");
  b.focus(11, 2);
  ipc::SendCopyData(book, 0, 201);
  EXPECT_EQ(col(b.file, "BIANCHI", "APPUNT", QTime(11, 45)).toString(), "Rosa Neri");
  ipc::SendCopyDataText(book, 0, 100, "Messaggio dal gestionale");
  EXPECT_EQ(b.prompter.texts().last(), "Messaggio dal gestionale");
  const int before = b.prompter.asked().size();
  ipc::SendCopyData(book, 0, 999);
  ipc::SendCopyData(book, 0, 100);
  EXPECT_EQ(b.prompter.asked().size(), before);
}

TEST(AppEdit, StockNoteAndActivityColour) {
  const QString config = cfgtest::newDatabase();
  AgBook b(twoAgendas() + settingsText({"[Attivita]", "Igiene=255", "[Attivita Assegna]", "C=1"}));
  b.folder.setAgenda(b.file, config);
  b.call(1, {}, "AB");
  DM1->ScriviNoteTipiche({"Portare lastre"});
  b.reload();
  b.focus(2, 1);  // 10.00 of Rossi
  AgendaWindow()->DialogHook = [](QDialog& d) {
    if (auto* m = qobject_cast<TMemoTipiciDlg*>(&d)) {
      m->ListBox1->setCurrentRow(0);
      m->accept();
      return m->result();
    }
    auto& l = static_cast<TLegendaAttivitaDlg&>(d);
    l.Griglia->setCurrentCell(0, 0);
    l.accept();
    return l.result();
  };
  onEditor([&](TAppEditDlg& d) {
    ipc::SendCopyDataText(d.handle(), 0, 202, "Verdi Anna,B1");
    d.BtnNote->click();
    d.BtnNote->click();
    EXPECT_TRUE(d.BtnColoreAtt->isVisibleTo(&d));
    d.BtnColoreAtt->click();
  });
  b.view()->ModificaAppuntamento();
  EXPECT_EQ(col(b.file, "ROSSI", "NOTE", QTime(10, 0)).toString(), "Portare lastre\r\nPortare lastre");
  EXPECT_EQ(col(b.file, "ROSSI", "COLORE", QTime(10, 0)).toInt(), 255);
}
