// The right panel of the appointment-book window: show/hide rules and saved
// values, the waiting-list commands and dialog, the arrivals commands (sound,
// delays, filter, colours, default layout), the birthdays switch.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTableView>

#include "CommandWalk.h"
#include "Translations.h"
#include "AgBook.h"
#include "AgPannelli.h"
#include "DM1.h"
#include "GridView.h"
#include "Ipc.h"
#include "UserRegistry.h"

using namespace agtest;

namespace {

bool saved(const char* name) {
  settings::UserRegistry reg;
  return reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey)) && reg.ReadBool(QString::fromLatin1(name));
}

int attesa(const QString& file) { return scalar(file, "select count(*) from GEST_ATTESA").toInt(); }

QAction* voce(TQUOR_AGENDA& w, const char* name) { return w.ActionListAttesa.value(QString::fromLatin1(name)); }

}  // namespace

TEST(AgPannelli, ShowAndHideRulesAreSaved) {
  ui::LoadQtTranslations();  // as the program does: the texts read below are Italian
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  // Every command and button of the window does something.
  EXPECT_EQ(lmtest::SilentCommands(&w).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(&w).join("\n"), "");
  EXPECT_EQ(lmtest::ForeignTexts(&w).join("\n"), "");  // every text in Italian, no column's name
  ASSERT_FALSE(w.PanelArrivi->isHidden());
  ASSERT_FALSE(w.PanelAttesa->isHidden());
  ASSERT_FALSE(w.Panel3->isHidden());
  struct Step {
    const char* what;
    bool attesa, arrivi, pannello;
  } steps[] = {{"ActionListaAttesa", false, true, true},  {"ActionFinRitardi", false, false, false},
               {"ActionFinRitardi", false, true, true},   {"closeBoard", false, false, false},
               {"ActionListaAttesa", true, false, true},  {"ActionFinRitardi", true, true, true},
               {"closeList", false, true, true}};
  for (const Step& s : steps) {
    const QString what = QString::fromLatin1(s.what);
    if (what == "closeBoard")
      w.ChiudiArrivi();
    else if (what == "closeList")
      w.ChiudiAttesa();
    else
      w.Action(what)->trigger();
    EXPECT_EQ(!w.PanelAttesa->isHidden(), s.attesa) << s.what;
    EXPECT_EQ(!w.Panel3->isHidden(), s.arrivi) << s.what;
    EXPECT_EQ(!w.PanelArrivi->isHidden(), s.pannello) << s.what;
    EXPECT_EQ(saved("PanelArrivi"), s.pannello) << s.what;
    EXPECT_EQ(w.Action("ActionFinRitardi")->isChecked(), s.arrivi) << s.what;
  }
  EXPECT_FALSE(saved("PanelAttesa"));
  EXPECT_TRUE(saved("Panel3"));
  // Read back as saved: the list alone fills the panel.
  {
    settings::UserRegistry reg;
    reg.OpenKey(QString::fromLatin1(kAgendaKey), true);
    reg.WriteBool("PanelAttesa", true);
    reg.WriteBool("Panel3", false);
    reg.WriteBool("PanelArrivi", true);
  }
  w.LeggiPannelli();
  EXPECT_FALSE(w.PanelAttesa->isHidden());
  EXPECT_TRUE(w.Panel3->isHidden());
  EXPECT_FALSE(w.PanelArrivi->isHidden());
}

TEST(AgPannelli, WaitingListCommands) {
  AgBook b(twoAgendas() + settingsText({"[Barra Agende Agenda]", "Rossi=255", "Bianchi=16711680"}));
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  // Added by hand through "Lista Attesa"; a cancelled dialog adds nothing.
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TListaAttesaDlg&>(d);
    dlg.EditPaziente->setText("Verdi Anna");
    emit dlg.EditPaziente->textEdited("Verdi Anna");
    dlg.DBValComboBox1->setCurrentIndex(2);  // Bianchi's colour
    dlg.reject();
    return dlg.result();
  };
  voce(w, "ActionAttesaAggiungi")->trigger();
  EXPECT_EQ(attesa(b.file), 0);
  w.DialogHook = [](QDialog& d) {
    auto& dlg = static_cast<TListaAttesaDlg&>(d);
    dlg.EditPaziente->setText("Verdi Anna");
    emit dlg.EditPaziente->textEdited("Verdi Anna");
    dlg.DBValComboBox1->setCurrentIndex(2);
    dlg.accept();
    return dlg.result();
  };
  voce(w, "ActionAttesaAggiungi")->trigger();
  ASSERT_EQ(attesa(b.file), 1);
  DM1->dxOrari.setRecNo(2);
  const int bianchi = DM1->dxOrari.fieldByName("Colore").asInteger();
  EXPECT_EQ(scalar(b.file, "select APPUNT || '|' || COLORE from GEST_ATTESA").toString(),
            QString("Verdi Anna|%1").arg(bianchi));
  // The entry opens again on its agenda; a colour no agenda has leaves the box empty.
  w.DialogHook = [&](QDialog& d) {
    auto& dlg = static_cast<TListaAttesaDlg&>(d);
    EXPECT_EQ(dlg.DBValComboBox1->currentIndex(), 2);
    return 0;
  };
  w.ModificaAttesa();
  w.ColoreDaAgendaAttesa(0x123456);
  w.DialogHook = [&](QDialog& d) {
    auto& dlg = static_cast<TListaAttesaDlg&>(d);
    EXPECT_EQ(dlg.DBValComboBox1->currentIndex(), 0);
    EXPECT_EQ(dlg.LabelColore->text(), "");
    return 0;
  };
  w.ModificaAttesa();
  EXPECT_EQ(scalar(b.file, "select COLORE from GEST_ATTESA").toInt(), 0x123456);

  // Pasted from the clinic's text; the row as an appointment text.
  ipc::SetClipboardText("Neri Luca,NER01");
  voce(w, "ActionAttesaIncolla")->trigger();
  ASSERT_EQ(attesa(b.file), 2);
  ASSERT_TRUE(a.locate("appunt", "Neri Luca"));
  EXPECT_EQ(a.fieldByName("badge").asString(), "NER01");
  voce(w, "ActionAttesaCopia")->trigger();
  EXPECT_EQ(ipc::ClipboardText(), "$\r\n\r\nNeri Luca\r\n\r\nNER01\r\n0\r\n0\r\n0\r\n\r\n");

  // "Sposta" onto a taken cell whose overwrite is refused keeps the row; onto a free cell it moves it.
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Gialli', 0)"});
  b.reload();
  b.focus(2, 1);
  ASSERT_TRUE(a.locate("appunt", "Neri Luca"));
  b.prompter.answer(ui::Button::No);
  w.CopiaAttesa(true);
  EXPECT_EQ(attesa(b.file), 2);
  EXPECT_EQ(scalar(b.file, "select APPUNT from ROSSI where ORA = '10:00'").toString(), "Gialli");
  b.focus(3, 1);
  ASSERT_TRUE(a.locate("appunt", "Neri Luca"));
  w.CopiaAttesa(true);
  EXPECT_EQ(attesa(b.file), 1);
  EXPECT_EQ(scalar(b.file, "select APPUNT || '|' || BADGE from ROSSI where ORA = '10:30'").toString(), "Neri Luca|NER01");

  // The appointment of a cell copied, then moved, to the list.
  b.reload();
  b.focus(2, 1);
  w.MettiInAttesa(false);
  EXPECT_EQ(attesa(b.file), 2);
  EXPECT_EQ(b.prompter.texts().last(), "Gialli è stato aggiunto alla lista d'attesa");
  b.focus(3, 1);
  w.MettiInAttesa(true);
  EXPECT_EQ(attesa(b.file), 3);
  EXPECT_EQ(scalar(b.file, "select count(*) from ROSSI where ORA = '10:30'").toInt(), 0);

  // Deleted from the list.
  ASSERT_TRUE(a.locate("appunt", "Gialli"));
  voce(w, "ActionAttesaElimina")->trigger();
  EXPECT_EQ(attesa(b.file), 2);
}

TEST(AgPannelli, ArrivalsSoundDelaysFilterAndLayout) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  const auto intero = [](const char* n) {
    settings::UserRegistry reg;
    reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey));
    return reg.ReadInteger(QString::fromLatin1(n), -1);
  };
  // Sound: a cancelled file keeps the mode; a chosen one is saved.
  voce(w, "MenuNessunSuono")->trigger();
  EXPECT_EQ(DM1->fsuoni, 0);
  b.prompter.cancel();
  voce(w, "MenuSuonaFile")->trigger();
  EXPECT_EQ(w.fsuoni, 0);
  EXPECT_EQ(intero("fsuoni"), 0);
  b.prompter.answerText("/tmp/campanello.wav");
  voce(w, "MenuSuonaFile")->trigger();
  EXPECT_EQ(DM1->fsuoni, 2);
  EXPECT_EQ(DM1->fsuonifile, "/tmp/campanello.wav");
  EXPECT_EQ(intero("fsuoni"), 2);

  // Automatic delays: No changes nothing; Yes starts the timer and saves it; off asks nothing.
  b.prompter.answer(ui::Button::No);
  w.Action("ActionSetTimedRitardi")->trigger();
  EXPECT_FALSE(w.IsTimerRitardi);
  EXPECT_FALSE(w.TimerRitardi.isActive());
  EXPECT_EQ(intero("IsTimerRitardi"), -1);
  b.prompter.answer(ui::Button::Yes);
  w.Action("ActionSetTimedRitardi")->trigger();
  EXPECT_TRUE(w.IsTimerRitardi);
  EXPECT_TRUE(w.TimerRitardi.isActive());
  EXPECT_EQ(b.prompter.texts().last(), "Automatismo ritardi automatici abilitato");
  w.Action("ActionSetTimedRitardi")->trigger();
  EXPECT_FALSE(w.TimerRitardi.isActive());
  EXPECT_EQ(intero("IsTimerRitardi"), 0);

  // The filter by agenda through "Seleziona Agenda", then every agenda again.
  const QDate today = QDate::currentDate();
  exec(b.file, {QString("insert into ROSSI (DATA, ORA, APPUNT, TEMPO, BLINK, OR_ARRIVO) values ('%1', '09:00', "
                        "'Verdi', 0, '1', '09:05')")
                    .arg(today.toString(Qt::ISODate)),
                QString("insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, BLINK, OR_ARRIVO) values ('%1', '09:30', "
                        "'Neri', 0, '2', '09:31')")
                    .arg(today.toString(Qt::ISODate))});
  w.SpostaArrivi(0);
  ASSERT_EQ(DM1->kbmMemArrivi.recordCount(), 2);
  EXPECT_EQ(w.LabelArrivi->text(), DM1->ArriviLabel);
  EXPECT_TRUE(w.LabelArrivi->text().startsWith("Arrivi del "));
  QStringList offered;
  w.DialogHook = [&](QDialog& d) {
    auto& dlg = static_cast<TSelectAg1Dlg&>(d);
    for (int i = 0; i < dlg.ListBox1->count(); ++i) offered << dlg.ListBox1->item(i)->text();
    EXPECT_EQ(dlg.ListBox1->currentRow(), 0);
    dlg.ListBox1->setCurrentRow(1);
    return int(QDialog::Accepted);
  };
  w.Action("ActionArriviFiltroAttiva")->trigger();
  EXPECT_EQ(offered, QStringList({"Rossi", "Bianchi"}));
  EXPECT_EQ(DM1->kbmMemArrivi.recordCount(), 1);
  EXPECT_EQ(DM1->kbmMemArrivi.fieldByName("Appunt").asString(), "Neri");
  {
    settings::UserRegistry reg;
    reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey));
    EXPECT_EQ(reg.ReadString("curFiltroAgArrivi"), "Bianchi");
  }
  w.Action("ActionArriviFiltroDisattiva")->trigger();
  EXPECT_EQ(DM1->kbmMemArrivi.recordCount(), 2);

  // Row colours by state while colouring is on; the switch is saved.
  QTableView* t = w.cxGrid1DBAgArrivi->table();
  const auto sfondo = [&](int row) {
    QStyleOptionViewItem o;
    static_cast<TPannelloDelegate*>(t->itemDelegate())->initStyleOption(&o, t->model()->index(row, 0));
    return o.backgroundBrush.style() == Qt::NoBrush ? QColor() : o.backgroundBrush.color();
  };
  EXPECT_TRUE(sfondo(0).isValid());
  EXPECT_NE(sfondo(0), sfondo(1));
  w.Action("ActionGridColorize")->trigger();
  EXPECT_FALSE(sfondo(0).isValid());
  EXPECT_EQ(intero("gridColorize"), 0);

  // The default layout: the stored one goes and the closing window stores none.
  w.SalvaLayoutArrivi();
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Quor Software\\Lumetra\\Agenda\\DBView"));
  EXPECT_TRUE(reg.ValueExists("cxGrid1DBAgArrivi") || reg.KeyExists("cxGrid1DBAgArrivi"));
  voce(w, "MenuRipristinaDefault")->trigger();
  EXPECT_FALSE(w.IsSaveWindow);
  w.SalvaLayoutArrivi();
  settings::UserRegistry after;
  after.OpenKeyReadOnly("\\Software\\Quor Software\\Lumetra\\Agenda\\DBView");
  EXPECT_FALSE(after.ValueExists("cxGrid1DBAgArrivi") || after.KeyExists("cxGrid1DBAgArrivi"));
}

TEST(AgPannelli, WaitingRowColoursAndTheBirthdaysSwitch) {
  AgBook b;
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  for (auto [name, colour] : {std::pair{"Nero", 0x000000}, std::pair{"Giallo", 0x00FFFF}, std::pair{"Senza", 0}}) {
    a.append();
    a.fieldByName("appunt").setAsString(name);
    if (colour || QString(name) == "Nero") a.fieldByName("COLORE").setAsInteger(colour);
    a.post();
  }
  QTableView* t = w.cxGrid1DBTableViewAttesa->table();
  const auto stile = [&](int row) {
    QStyleOptionViewItem o;
    static_cast<TPannelloDelegate*>(t->itemDelegate())->initStyleOption(&o, t->model()->index(row, 0));
    return std::pair{o.backgroundBrush.style() == Qt::NoBrush, o.palette.color(QPalette::Text)};
  };
  // Colour 0 and no colour keep the grid's look; a dark colour gets white text, a light one black.
  EXPECT_TRUE(stile(0).first);
  EXPECT_TRUE(stile(2).first);
  EXPECT_FALSE(stile(1).first);
  EXPECT_EQ(stile(1).second, QColor(Qt::black));
  a.first();
  a.edit();
  a.fieldByName("COLORE").setAsInteger(0x400000);
  a.post();
  EXPECT_EQ(stile(0).second, QColor(Qt::white));
  EXPECT_EQ(w.cxGrid1DBTableViewAttesa->footerText("appunt"), "3");

  // "Compleanni": the birthdays, without the navigator; back to the list.
  DM1->CaricaCompleanni(R"([{"cognome":"Rossi","nome":"Ada","badge":"R1","data_di_nascita":30000,"anni":40}])",
                        QDate::currentDate());
  w.MostraCompleanni(true);
  EXPECT_TRUE(w.CompleanniVisibili());
  EXPECT_EQ(w.cxGrid1DBTableViewAttesa->dataSet(), DM1->DSCompleanni);
  EXPECT_TRUE(w.NavigatorAttesa->isHidden());
  EXPECT_EQ(t->model()->rowCount(), 1);
  w.MostraCompleanni(false);
  EXPECT_EQ(w.cxGrid1DBTableViewAttesa->dataSet(), DM1->DSDataSetAttesa);
  EXPECT_FALSE(w.NavigatorAttesa->isHidden());
  EXPECT_EQ(t->model()->rowCount(), 3);
}
