// The window's finding and tool commands: the search window from "Trova...",
// its filters, go-to and deletion, the printed list as PDF; the free-slot
// dialog and its jump; the reserved-mode switch and settings; cell properties,
// the manual, remote assistance and the birthday greeting.
#include <QCalendarWidget>
#include <QApplication>
#include <QCheckBox>
#include <QPrinter>
#include <QRadioButton>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "../../platform/report/tests/ReportTestUtil.h"
#include "AgBook.h"
#include "AgAttivita.h"
#include "AgLiberi.h"
#include "AgMemo.h"
#include "AgProtetta.h"
#include "AgRicerca.h"
#include "AgStampa.h"
#include "reports/NuovoReportDlg.h"
#include "AgStrumenti.h"
#include "DateEdit.h"
#include "GridView.h"
#include "LmError.h"
#include "Ipc.h"
#include "Session.h"
#include "Window.h"
#include "PasswordHash.h"
#include "UserRegistry.h"

using namespace agtest;

namespace {

QString ins(const char* table, const char* day, const char* ora, const char* who, const char* extra = "",
            const char* values = "") {
  return QString("insert into %1 (DATA, ORA, APPUNT, TEMPO%2) values ('%3', '%4', '%5', 0%6)")
      .arg(table, extra, day, ora, who, values);
}

struct UrlCatcher {
  QStringList urls;
  std::function<void(const QString&)> was = ApriIndirizzo;
  UrlCatcher() {
    ApriIndirizzo = [this](const QString& u) { urls << u; };
  }
  ~UrlCatcher() { ApriIndirizzo = was; }
};

}  // namespace

TEST(AgRicerca, FindFilterGoToAndDelete) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  exec(b.file, {ins("ROSSI", "2026-12-14", "09:00", "Verdi Anna", ", STATO", ", '3'"),
                ins("BIANCHI", "2026-12-16", "10:30", "Verdi Anna"),
                ins("ROSSI", "2026-12-15", "11:00", "Neri Luca", ", STATO", ", '3'")});
  b.reload();
  // Empty criteria: the dialog closes, no window.
  w.DialogHook = [](QDialog& d) {
    d.accept();
    return d.result();
  };
  w.Action("ActionRicercaApp")->trigger();
  EXPECT_EQ(AppRicercaFrmCorrente(), nullptr);
  // The patient chosen in the main program fills text and code.
  {
    TRicercaAppDlg dlg;
    ipc::SendCopyDataText(dlg.handle(), 0, 202, "Verdi Anna,VA1,3");
    EXPECT_EQ(dlg.Edit1->text(), "Verdi Anna");
    EXPECT_EQ(dlg.Edit2->text(), "VA1");
    ipc::SendCopyDataText(dlg.handle(), 0, 202, "Neri");
    EXPECT_EQ(dlg.Edit1->text(), "Neri");
  }
  // Only an icon: from the chosen day on, only the rows bearing it.
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TRicercaAppDlg&>(d);
    EXPECT_EQ(dlg.DateTimePicker1->date(), kMonday);
    dlg.ImgCb->setCurrentIndex(3);
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionRicercaApp")->trigger();
  TAppRicercaFrm* f = AppRicercaFrmCorrente();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kbmMemTable1.recordCount(), 2);
  EXPECT_EQ(f->windowTitle(), "Ricerca appuntamenti dal 14/12/2026");
  // A text: both agendas; the second row goes to Bianchi's day and time.
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TRicercaAppDlg&>(d);
    dlg.Edit1->setText("verdi");
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionRicercaApp")->trigger();
  ASSERT_EQ(f, AppRicercaFrmCorrente());  // made once
  ASSERT_EQ(f->kbmMemTable1.recordCount(), 2);
  f->kbmMemTable1.setRecNo(2);
  f->VaiA();
  ASSERT_TRUE(b.view());
  EXPECT_EQ(b.view()->CurData, QDate(2026, 12, 16));
  EXPECT_EQ(DM1->indexCurAg, 1);
  // A start date that is not one: said, nothing searched.
  f->Arec.Data = "31/02/2026";
  EXPECT_ANY_THROW(f->Ricerca());
  EXPECT_EQ(f->kbmMemTable1.recordCount(), 2);
  f->Arec.Data = "14/12/2026";
  // Deleting the ticked row only.
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TSelectAppDlg&>(d);
    EXPECT_EQ(dlg.Lista->count(), 2);
    dlg.Lista->item(0)->setCheckState(Qt::Checked);
    dlg.accept();
    return dlg.result();
  };
  b.prompter.answer(ui::Button::No);
  f->CancellaTutti();
  EXPECT_EQ(scalar(b.file, "select count(*) from ROSSI").toInt(), 2);
  b.prompter.answer(ui::Button::Yes);
  f->CancellaTutti();
  EXPECT_EQ(scalar(b.file, "select count(*) from ROSSI").toInt(), 1);
  EXPECT_EQ(scalar(b.file, "select count(*) from BIANCHI").toInt(), 1);
  EXPECT_EQ(f->kbmMemTable1.recordCount(), 1);
  f->close();
}

TEST(AgRicerca, PatientAndOperatorStarts) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  const QDate today = QDate::currentDate();
  const auto day = [](const QDate& d) { return d.toString(Qt::ISODate).toLatin1(); };
  exec(b.file, {ins("ROSSI", day(today).constData(), "09:00", "Verdi Anna", ", BADGE, OP", ", 'VA''1', 'AB'"),
                ins("ROSSI", day(today.addDays(1)).constData(), "09:00", "Verdi Anna", ", BADGE, OP", ", 'VA''1', 'AB'"),
                ins("BIANCHI", day(today.addDays(2)).constData(), "09:00", "Verdi Anna", ", BADGE", ", 'VA''1'")});
  // The main program's patient text: by badge, from tomorrow ("Avanza Ricerca" default).
  w.RicercaPaziente("Verdi,Anna,VA'1,M");
  TAppRicercaFrm* f = AppRicercaFrmCorrente();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kbmMemTable1.recordCount(), 2);
  EXPECT_EQ(f->Arec.App, "Verdi Anna");
  // "CERCAAPPUNTPAZIENTE" without a list: the patient on the clipboard, from today when asked so.
  b.folder.config().WriteInteger("Setup", "Avanza Ricerca", 0);
  ipc::SetClipboardText("Verdi Anna,VA'1");
  ipc::SendMessage(w.FWindow->handle(), ipc::RegisterWindowMessage("CERCAAPPUNTPAZIENTE"), 0, 0);
  EXPECT_EQ(f->kbmMemTable1.recordCount(), 3);
  // The operator search starts today; "Singola Giornata" keeps today only.
  w.TBXOp->addItem("AB");
  w.TBXOp->setCurrentIndex(w.TBXOp->count() - 1);
  w.Action("ActionRicercaAppOp")->trigger();
  EXPECT_EQ(f->kbmMemTable1.recordCount(), 2);
  f->CBOggi->click();
  EXPECT_EQ(f->kbmMemTable1.recordCount(), 1);
  EXPECT_TRUE(f->windowTitle().startsWith("Appuntamenti Operatore del "));
  f->close();
  EXPECT_EQ(b.folder.config().ReadInteger("CBOggi", "Visibile", 0), 1);
}

TEST(AgRicerca, ListPrintedAsPdf) {
  if (!rpttest::haveTool("pdftotext")) GTEST_SKIP() << "pdftotext non installato";
  const QString config = cfgtest::newDatabase();  // its script is read from the build's folder
  AgBook b;
  b.folder.setAgenda(b.file, config);
  QDir().mkpath(b.folder.file("report/Agenda"));
  QFile::copy(binFolder() + "/report/Agenda/Memo.fr3", b.folder.file("report/Agenda/Memo.fr3"));
  b.call(1, {}, "AB");
  exec(b.file, {ins("ROSSI", "2026-12-14", "09:00", "Verdi Anna")});
  TAppRicercaFrm* f = AppRicerca();
  f->Arec.Data = "14/12/2026";
  f->Arec.App = "Verdi";
  f->Ricerca();
  UrlCatcher urls;
  const QString pdf = b.folder.file("ElencoApp.pdf");
  b.prompter.answerText(pdf);
  f->Stampa(TAppRicercaFrm::TStampa::Pdf);
  ASSERT_EQ(urls.urls.size(), 1);
  const QString text = rpttest::pdfText(pdf);
  EXPECT_TRUE(text.contains("Verdi Anna")) << text.toStdString();
  EXPECT_TRUE(text.contains("14/12/2026")) << text.toStdString();
  // A cancelled file dialog writes nothing.
  QFile::remove(pdf);
  b.prompter.cancel();
  f->Stampa(TAppRicercaFrm::TStampa::Pdf);
  EXPECT_FALSE(QFile::exists(pdf));
  f->close();
}

TEST(AgRicerca, FreeSlotDialogFindsAndJumps) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  exec(b.file, {ins("ROSSI", "2026-12-14", "10:00", "Verdi Anna")});
  b.reload();
  b.focus(2, 1);  // 10.00 of Rossi
  QStringList found;
  w.DialogHook = [&](QDialog& d) {
    auto& dlg = static_cast<TRicAppLiberiDlg&>(d);
    EXPECT_EQ(dlg.TimeEdit1->text(), "10.00");
    const QDate dal = PrimoGiornoLiberi(kMonday, QDate::currentDate());
    EXPECT_EQ(dlg.DateTimePicker1->date(), dal);
    EXPECT_EQ(dlg.DateTimePicker2->date(), dal.addDays(30));
    dlg.DateTimePicker1->setDate(kMonday);
    dlg.DateTimePicker2->setDate(kMonday.addDays(2));
    dlg.ButtonRic->click();
    for (int i = 0; i < dlg.ListBox1->count(); ++i) found << dlg.ListBox1->item(i)->text();
    // A time that is not one: said, the list stays.
    dlg.TimeEdit1->setText("25.99");
    dlg.ButtonRic->click();
    EXPECT_EQ(dlg.ListBox1->count(), found.size());
    dlg.ListBox1->setCurrentRow(0);
    dlg.Button1->click();
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionAppLiberi")->trigger();
  EXPECT_EQ(found.size(), 2);  // Tuesday and Wednesday
  // Each line names the day and the time it is free at.
  const QLocale it(QLocale::Italian, QLocale::Italy);
  EXPECT_EQ(found.value(0), it.toString(kMonday.addDays(1), QLocale::LongFormat) + " alle 10.00");
  EXPECT_TRUE(b.prompter.texts().last().contains("25.99"));
  EXPECT_EQ(b.view()->CurData, kMonday.addDays(1));
  EXPECT_EQ(b.view()->OraRiga(b.view()->CurrentRow()), QTime(10, 0));
  EXPECT_TRUE(w.Timer1.isActive());
}

// The search starts on the shown day, or today when the shown day is an earlier day of
// today's week: never a past day listed as free.
TEST(AgRicerca, FreeSlotSearchStartsNoEarlierThanTodayInTodaysWeek) {
  const QDate wed(2026, 12, 16);
  const struct {
    QDate shown, today, start;
  } cases[] = {
      {kMonday, wed, wed},                             // the week's Monday shown on Wednesday
      {wed, wed, wed},                                 // today itself
      {kMonday.addDays(5), wed, kMonday.addDays(5)},  // a later day of the week
      {kMonday.addDays(-7), wed, kMonday.addDays(-7)},  // a past week shown: its own day
      {kMonday.addDays(7), wed, kMonday.addDays(7)},    // a coming week
      {kMonday, kMonday.addDays(6), kMonday.addDays(6)},  // on Sunday, the Monday before
      {kMonday.addDays(-1), kMonday, kMonday.addDays(-1)},  // Sunday before a Monday: last week
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrimoGiornoLiberi(c.shown, c.today), c.start) << c.shown.toString().toStdString() << " "
                                                           << c.today.toString().toStdString();
}

TEST(AgRicerca, ReservedModeSwitchAndSettings) {
  QString text = twoAgendas();
  text += settingsText({"[Setup]", "Pwd Modalita1=" + FilePasswordHash("Accesso"),
                        "Pwd Modalita2=" + FilePasswordHash("Forzata")});
  AgBook b(text);
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  exec(b.file, {ins("ROSSI", "2026-12-14", "09:00", "Riservato", ", P", ", 1"), ins("ROSSI", "2026-12-14", "10:00", "Visibile")});
  QAction* sw = w.Action("ActionModProtetta");
  const struct {
    const char* entry;  // nullptr: cancelled
    bool on;
    int rows;
  } steps[] = {{nullptr, false, 2}, {"", false, 2}, {"sbagliata", false, 2}, {"accesso", false, 2},
               {"Accesso", true, 2}, {"-", false, 2} /* off: no question */, {"Forzata", true, 1}};
  for (const auto& s : steps) {
    const int asked = b.prompter.asked().size();
    if (!s.entry)
      b.prompter.cancel();
    else if (QString(s.entry) != "-")
      b.prompter.answerText(s.entry);
    sw->trigger();
    EXPECT_EQ(DM1->ModProtetta, s.on) << (s.entry ? s.entry : "cancel");
    EXPECT_EQ(scalar(b.file, "select count(*) from ROSSI").toInt(), s.rows);
    EXPECT_EQ(b.prompter.asked().size(), asked + (QString(s.entry ? s.entry : "") == "-" ? 0 : 1));
    w.AggiornaStatiVista();
    EXPECT_EQ(w.Action("ActionCancProtetti")->isVisible(), s.on);
  }
  // The settings: stored passwords never shown; clearing the access password clears the safety one.
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TImpProtectDlg&>(d);
    EXPECT_EQ(dlg.Edit1->text(), TImpProtectDlg::kInvariata);
    EXPECT_FALSE(dlg.Edit1->text().contains("argon"));
    dlg.Edit1->clear();
    EXPECT_EQ(dlg.Edit2->text(), "");
    EXPECT_FALSE(dlg.Edit2->isEnabled());
    dlg.Edit3->setText("Occupato");
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionImpModProtetta")->trigger();
  EXPECT_EQ(b.prompter.texts().last(), "Le modifiche saranno attive al prossimo riavvio");
  const TDM1::TImpProtetta imp = DM1->LeggiImpProtetta();
  EXPECT_EQ(imp.pwd1, QString());
  EXPECT_EQ(imp.pwd2, QString());
  EXPECT_EQ(imp.testo, "Occupato");
  // Both passwords empty (at the next start): the switch asks nothing.
  DM1->Pwd1.clear();
  DM1->Pwd2.clear();
  DM1->ModProtetta = false;
  const int asked = b.prompter.asked().size();
  sw->trigger();
  EXPECT_TRUE(DM1->ModProtetta);
  EXPECT_EQ(b.prompter.asked().size(), asked);
  // "Elimina App. Riservati" asks first.
  exec(b.file, {ins("BIANCHI", "2026-12-14", "09:00", "Riservato", ", P", ", 1")});
  b.prompter.answer(ui::Button::No);
  w.Action("ActionCancProtetti")->trigger();
  EXPECT_EQ(scalar(b.file, "select count(*) from BIANCHI").toInt(), 1);
  b.prompter.answer(ui::Button::Yes);
  w.Action("ActionCancProtetti")->trigger();
  EXPECT_EQ(scalar(b.file, "select count(*) from BIANCHI").toInt(), 0);
}

TEST(AgRicerca, ToolsOfTheMenus) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  b.reload();
  // Cell height: OK keeps it in Agenda.ini; Cancel puts the previous one back on the grid.
  const auto celle = [&](int h, bool ok) {
    w.DialogHook = [h, ok](QDialog& d) {
      auto& dlg = static_cast<TAltezzaCelleDlg&>(d);
      dlg.cxSpinEdit1->setValue(h);
      EXPECT_EQ(DM1->DefaultRowHeight, h);  // applied at once
      ok ? dlg.accept() : dlg.reject();
      return dlg.result();
    };
    w.Action("MenuProprietaCelle")->trigger();
  };
  celle(30, true);
  EXPECT_EQ(DM1->LeggiIntAgendaIni("Setup", "DefaultRowHeight", 0), 30);
  celle(45, false);
  EXPECT_EQ(DM1->DefaultRowHeight, 30);
  EXPECT_EQ(b.view()->cxDBGrid->verticalHeader()->defaultSectionSize(), 30);
  EXPECT_EQ(DM1->LeggiIntAgendaIni("Setup", "DefaultRowHeight", 0), 30);
  // The manual without its pages, a missing assistance program: said plainly.
  w.Action("MenuManuale")->trigger();
  EXPECT_EQ(b.prompter.texts().last(), "Manuale non trovato: le pagine del manuale non sono accanto al programma");
  w.Action("MenuTeamViewer")->trigger();
  EXPECT_TRUE(b.prompter.texts().last().startsWith("Programma di assistenza non trovato: "));
  EXPECT_TRUE(b.prompter.texts().last().endsWith("TeamViewer.exe"));
  UrlCatcher urls;
  w.Action("MenuManualeOnLine")->trigger();
  EXPECT_EQ(urls.urls, QStringList{kGuidaAgendaUrl});
  // The birthday greeting: edited, kept; a cancelled edit keeps it.
  EXPECT_EQ(w.TestoSmsCompleanno(), "Ciao <nome>. Auguri di buon compleanno dal nostro studio.");
  const auto testo = [&](const QString& t, bool ok) {
    w.DialogHook = [t, ok](QDialog& d) {
      auto& dlg = static_cast<TInputMemoDlg&>(d);
      dlg.Memo->setPlainText(t);
      ok ? dlg.accept() : dlg.reject();
      return dlg.result();
    };
    w.Action("MenuTestoAuguri")->trigger();
  };
  testo("Auguri <nome> <cognome>!", true);
  EXPECT_EQ(w.TestoSmsCompleanno(), "Auguri <nome> <cognome>!");
  testo("altro", false);
  EXPECT_EQ(w.TestoSmsCompleanno(), "Auguri <nome> <cognome>!");
  // No birthday listed: nothing is sent, nothing asked.
  const int asked = b.prompter.texts().size();
  w.Action("MenuSmsAuguri")->trigger();
  EXPECT_EQ(b.prompter.texts().size(), asked);
}

TEST(AgRicerca, WeekOfTwoAgendasPrinted) {
  if (!rpttest::haveTool("pdftotext")) GTEST_SKIP() << "pdftotext non installato";
  const QString config = cfgtest::newDatabase();  // its script is read from the build's folder
  AgBook b;
  b.folder.setAgenda(b.file, config);
  QDir().mkpath(b.folder.file("report/Agenda"));
  for (const char* n : {"Memo", "Settimanale", "Giornaliero"})
    QFile::copy(binFolder() + "/report/Agenda/" + n + ".fr3", b.folder.file(QString("report/Agenda/%1.fr3").arg(n)));
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  exec(b.file, {ins("ROSSI", "2026-12-15", "09:00", "Verdi Anna"), ins("BIANCHI", "2026-12-17", "10:00", "Neri Luca"),
                ins("ROSSI", "2026-12-16", "09:00", "Segreto", ", P", ", 1")});
  b.reload();
  const QString pdf = b.folder.file("settimana.pdf");
  const auto was = rpt::Report::PrintDialog;
  int dialogs = 0;
  rpt::Report::PrintDialog = [&](QPrinter& p, QWidget*) {
    ++dialogs;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  };
  std::function<int(TNuovoReportDlg&)> nuovo;
  w.DialogHook = [&](QDialog& d) {
    if (auto* n = qobject_cast<TNuovoReportDlg*>(&d)) return nuovo(*n);
    auto& dlg = static_cast<TStampaDlg&>(d);
    EXPECT_EQ(dlg.RxCheckListBox1->count(), 2);
    EXPECT_EQ(dlg.MonthCalendar1->selectedDate(), kMonday);
    dlg.RBSettimana->setChecked(true);
    EXPECT_EQ(dlg.comboReport->currentText(), "Settimanale");
    EXPECT_EQ(dlg.comboReport->findText("Memo"), -1);
    dlg.Stampa();
    // The day of Tuesday as PDF.
    dlg.RBGiorno->setChecked(true);
    EXPECT_EQ(dlg.comboReport->currentText(), "Giornaliero");
    dlg.MonthCalendar1->setSelectedDate(kMonday.addDays(1));
    dlg.GeneraPdf(b.folder.file("giorno.pdf"));
    // A file that is not a template is refused; the template stays.
    const QByteArray giornaliero = DM1->LeggiStampa("Giornaliero");
    QFile bad(b.folder.file("non_report.fr3"));
    bad.open(QIODevice::WriteOnly);
    bad.write("non un report");
    bad.close();
    b.prompter.answerText(bad.fileName());
    EXPECT_ANY_THROW(dlg.Importa());
    EXPECT_EQ(DM1->LeggiStampa("Giornaliero"), giornaliero);
    // "Nuovo report": a copy of "Settimanale" stored under its name, chosen and opened in
    // the designer; a taken name is refused and nothing is stored.
    const auto nomina = [&](const QString& nome, const QString& modello, bool designer) {
      nuovo = [nome, modello](TNuovoReportDlg& n) {
        EXPECT_EQ(n.ComboBoxReport->itemText(0), "");
        EXPECT_EQ(n.ComboBoxReport->findText("Memo"), -1);
        n.Edit1->setText(nome);
        n.ComboBoxReport->setCurrentIndex(n.ComboBoxReport->findText(modello));
        return int(QDialog::Accepted);
      };
      if (designer)
        QTimer::singleShot(0, [] {
          if (QWidget* m = QApplication::activeModalWidget()) m->close();
        });
      dlg.NuovoReport();
    };
    nomina("Settimana2", "Settimanale", true);
    EXPECT_EQ(dlg.comboReport->currentText(), "Settimana2");
    EXPECT_EQ(DM1->LeggiStampa("Settimana2"), DM1->LeggiStampa("Settimanale"));
    const int messaggi = b.prompter.texts().size();
    nomina("Giornaliero", "", false);
    EXPECT_TRUE(b.prompter.texts().size() > messaggi &&
                b.prompter.texts().last().contains("Esiste già un report di nome Giornaliero"));
    EXPECT_EQ(DM1->LeggiStampa("Giornaliero"), giornaliero);
    dlg.comboReport->setCurrentIndex(dlg.comboReport->findText("Giornaliero"));
    // "-" asks, then deletes the template chosen.
    b.prompter.answer(ui::Button::Yes);
    dlg.EliminaReport();
    EXPECT_EQ(dlg.comboReport->findText("Giornaliero"), -1);
    EXPECT_TRUE(DM1->LeggiStampa("Giornaliero").isEmpty());
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionPrint")->trigger();
  rpt::Report::PrintDialog = was;
  EXPECT_EQ(dialogs, 1);
  const QString rossi = rpttest::pdfText(pdf);
  const QString bianchi = rpttest::pdfText(b.folder.file("settimana_Bianchi.pdf"));
  EXPECT_TRUE(rossi.contains("Verdi Anna")) << rossi.toStdString();
  EXPECT_TRUE(rossi.contains("Rossi")) << rossi.toStdString();
  EXPECT_FALSE(rossi.contains("Segreto"));  // reserved, outside reserved mode
  EXPECT_TRUE(bianchi.contains("Neri Luca")) << bianchi.toStdString();
  EXPECT_TRUE(bianchi.contains("17/12/2026"));
  const QString giorno = rpttest::pdfText(b.folder.file("giorno.pdf"));
  EXPECT_TRUE(giorno.contains("Verdi Anna")) << giorno.toStdString();
  EXPECT_TRUE(giorno.contains("15/12/2026"));
  EXPECT_TRUE(w.Timer1.isActive());
}

TEST(AgRicerca, ActivityPlanAndReplanning) {
  QString text = twoAgendas();
  text += settingsText({"[Attivita]", "Igiene=255", "Chirurgia=65280", "[Attivita 0]", "Rossi=12", "Bianchi=22"});
  AgBook b(text);
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  b.reload();
  // The plan: a new activity on Tuesday 09.00 of Rossi, then Igiene deleted.
  w.DialogHook = [&](QDialog& d) {
    auto& dlg = static_cast<TImpAttivitaDlg&>(d);
    EXPECT_EQ(dlg.Piano()[0][0], 1);
    b.prompter.answerText("Visita");
    dlg.Aggiungi();
    EXPECT_EQ(dlg.CBAttivita->currentIndex(), 3);
    dlg.ClickCella(0, 2);  // Tuesday 09.00
    dlg.CBAttivita->setCurrentIndex(1);
    b.prompter.answer(ui::Button::Yes);
    dlg.Elimina();
    EXPECT_EQ(dlg.Piano()[0][0], 0);
    EXPECT_EQ(dlg.Piano()[1][0], 1);  // Chirurgia keeps its slot
    EXPECT_EQ(dlg.Piano()[0][1], 2);  // Visita too
    dlg.Salva();
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionImpAtt")->trigger();
  ASSERT_EQ(DM1->listAtt.size(), 3);
  EXPECT_TRUE(DM1->listAtt[1].startsWith("Chirurgia="));
  EXPECT_TRUE(DM1->listAtt[2].startsWith("Visita="));
  ASSERT_GT(DM1->NumeriAttivita.size(), 1u);
  EXPECT_EQ(DM1->NumeriAttivita[0][1][0], 1);  // Rossi Monday 09.30: Chirurgia
  EXPECT_EQ(DM1->NumeriAttivita[0][0][1], 2);  // Rossi Tuesday 09.00: Visita
  EXPECT_EQ(DM1->NumeriAttivita[1][0][0], 1);  // Bianchi, not shown in the dialog: renumbered too
  // Re-planning 09.00 of Monday in Rossi: a new stretch, then found again with "Elimina".
  b.focus(0, 1);
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TRiprogrammaAttivitaDlg&>(d);
    EXPECT_FALSE(dlg.esistente);
    dlg.cxSpinEdit1->setValue(1);
    dlg.CBAttivita->setCurrentIndex(2);
    dlg.Conferma();
    dlg.accept();
    return dlg.result();
  };
  w.Action("ActionAttivitaVaria")->trigger();
  EXPECT_EQ(scalar(b.file, "select ID_ATTIVITA from GEST_ATTIVITA").toInt(), 2);
  EXPECT_EQ(scalar(b.file, "select ORAFIN from GEST_ATTIVITA").toTime(), QTime(10, 0));
  b.focus(0, 1);
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TRiprogrammaAttivitaDlg&>(d);
    EXPECT_TRUE(dlg.esistente);
    EXPECT_TRUE(dlg.ButtonElimina->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.cxSpinEdit1->value(), 1);
    dlg.Elimina();
    return dlg.result();
  };
  w.Action("ActionAttivitaVaria")->trigger();
  EXPECT_EQ(scalar(b.file, "select count(*) from GEST_ATTIVITA").toInt(), 0);
  // Without activities the re-plan dialog refuses.
  DM1->listAtt = QStringList{"<Escludi attività>=0"};
  w.Action("ActionAttivitaVaria")->trigger();
  EXPECT_TRUE(b.prompter.texts().last().contains("Attività non impostate. Impostare prima le attività"));
}

TEST(AgRicerca, StockNotesDialogAndMemoPrintSettings) {
  const QString config = cfgtest::newDatabase();
  AgBook b;
  b.folder.setAgenda(b.file, config);
  b.call(1, {}, "AB");
  {
    TMemoTipiciDlg dlg;
    EXPECT_EQ(dlg.ListBox1->count(), 0);
    dlg.Edit1->setText("Portare lastre");
    dlg.Modifica();  // an empty list: the text becomes the only note
    dlg.Edit1->setText("");
    dlg.Aggiungi();  // an empty text adds an empty line
    ASSERT_EQ(dlg.ListBox1->count(), 2);
    dlg.ListBox1->setCurrentRow(-1);
    dlg.Edit1->setText("Digiuno");
    EXPECT_THROW(dlg.Modifica(), lm::Error);
    EXPECT_THROW(dlg.Elimina(), lm::Error);
    dlg.ListBox1->setCurrentRow(1);
    EXPECT_EQ(dlg.Edit1->text(), "");
    dlg.Edit1->setText("Digiuno");
    dlg.Modifica();
  }
  EXPECT_EQ(DM1->LeggiNoteTipiche(), QStringList({"Portare lastre", "Digiuno"}));
  {
    TMemoTipiciDlg dlg;
    ASSERT_EQ(dlg.ListBox1->count(), 2);
    EXPECT_EQ(dlg.Edit1->text(), "Portare lastre");  // the first note selected
    dlg.Elimina();
    EXPECT_EQ(dlg.Edit1->text(), "");
  }
  EXPECT_EQ(DM1->LeggiNoteTipiche(), QStringList({"Digiuno"}));
  // Print settings: the default printer is stored as -1, the confirmation choice kept.
  TImpStMemoDlg imp;
  imp.ComboStampanti->setCurrentIndex(0);
  imp.RBDiretta->setChecked(true);
  imp.Salva();
  EXPECT_EQ(b.folder.config().ReadInteger("Memo", "Stampante", 5), -1);
  EXPECT_EQ(b.folder.config().ReadInteger("Memo", "Conferma", 5), 0);
  EXPECT_TRUE(b.folder.config().ValueExists("Memo", "Report"));
  TImpStMemoDlg again;
  EXPECT_TRUE(again.RBDiretta->isChecked());
  EXPECT_EQ(again.ComboStampanti->currentIndex(), 0);
}
