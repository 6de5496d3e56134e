// The side-by-side view's cells, drawn against a control image; the hint of a
// cell; dragging an appointment within an agenda and to another one (also onto
// a slot another workstation took meanwhile); printing the day.
#include <QCheckBox>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>

#include "AgAccoppia.h"
#include "AgGridPaint.h"
#include "AgMain.h"
#include "AgPeriodo.h"
#include "AgBook.h"
#include "ControlImage.h"
#include "Report.h"
#include "UserRegistry.h"

using namespace agtest;

namespace {

QString at(const QString& table, const QTime& t) {
  return QString("select APPUNT from %1 where DATA = '2026-12-14' and ORA = '%2'").arg(table, t.toString("hh:mm"));
}

}  // namespace

namespace {

// Each cell drawn alone, in a fixed font, row after row; the first row current.
QImage celle(TAgAbs& v, int rows, int columns, int width) {
  v.kbmMemTable1.setRecNo(1);
  QImage img(columns * width + 40, rows * 18, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f("Liberation Sans");
  f.setPixelSize(11);
  p.setFont(f);
  TAgGridDelegate d(&v, nullptr);
  for (int r = 0; r < rows; ++r) {
    d.PaintCell(&p, QRect(0, r * 18, 40, 18), r, 0, false, false);
    for (int n = 1; n <= columns; ++n) d.PaintCell(&p, QRect(40 + (n - 1) * width, r * 18, width, 18), r, n, false, false);
  }
  p.end();
  return img;
}

}  // namespace

TEST(AgViews, CellsAgainstTheControlImage) {
  // Rossi: an activity colour on Monday's 10.30 slot and a closed 12.00 slot;
  // the operator AB is absent at 12.30 (shown when he is selected).
  AgBook b(twoAgendas(30) +
         settingsText({"[Attivita]", "Igiene=65280", "[Attivita 0]", "Rossi=0001000", "[0]", "Rossi=111111011", "Orario AB=11111110",
                       "[Operatori]", "AB=Rossi", "[Setup]", "Testo protetto=Riservato", "Colore Caselle=14811135"}), true);
  b.call(1, {}, "AB");
  IsDragMessage = false;
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, COLORE, STATO, NOTE) values ('2026-12-14', '09:00', "
                "'Verdi Anna', 2, 255, '1', 'porta le lastre')",
                "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, P) values ('2026-12-14', '11:30', 'Neri', 0, 1)",
                "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, OR_NOTIFICA, COD_NOTIFICA) values ('2026-12-14', "
                "'09:30', 'Rosa Bruno', 0, '2026-12-12 10:00', 'CON')",
                "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO, OR_NOTIFICA, COD_NOTIFICA, NOTE) values "
                "('2026-12-14', '10:30', 'Blu Carlo', 1, '2026-12-12 10:00', 'ANN', 'x')"});
  DM1->indexCurOp = 1;
  DM1->ModProtetta = true;  // the reserved appointment shows with its mark
  b.reload();
  TAgAccForm& v = *b.view();
  EXPECT_EQ(v.CellValue(3, "C", 1).toInt(), 65280);  // the activity slot
  EXPECT_EQ(v.CellValue(6, "B", 1).toString(), "0");
  EXPECT_EQ(v.CellValue(7, "B", 1).toString(), "2");
  lmtest::ExpectMatchesControl(celle(v, 8, 2, 120), "agenda/tests/data/accoppiata_celle.png", 0.01, 24);
}

// The week and month grids drawn cell by cell against their control images:
// appointments with colour, state and memo, a covered slot, a hidden weekday.
TEST(AgViews, WeekAndMonthCellsMatchTheirControlImages) {
  AgBook b(twoAgendas(30) + settingsText({"[Giorni]", "6=0"}));
  b.call(1, {}, "AB");
  TQUOR_AGENDA& w = *AgendaWindow();
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, COLORE, STATO, NOTE) values ('2026-12-14', '09:00', "
                "'Verdi Anna', 2, 255, '1', 'porta le lastre')",
                "insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-16', '10:30', 'Neri Luca', 0)",
                "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, COLORE) values ('2026-12-19', '09:30', 'Rosa Bruno', 1, "
                "65280)"});
  w.Action("ActionVisSett")->trigger();
  auto* week = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  ASSERT_TRUE(week);
  week->CurData = kMonday;
  week->Avanza(100);
  lmtest::ExpectMatchesControl(celle(*week, 6, 7, 90), "agenda/tests/data/settimana_celle.png", 0.01, 24);
  w.Action("ActionVisMese")->trigger();
  auto* month = qobject_cast<TAgMensForm*>(VistaCorrente.data());
  ASSERT_TRUE(month);
  month->CurData = kMonday;
  month->Avanza(100);
  lmtest::ExpectMatchesControl(celle(*month, 6, 7, 60), "agenda/tests/data/mese_celle.png", 0.01, 24);
}

TEST(AgViews, ContrastAndHintText) {
  EXPECT_EQ(ColoreTestoContrasto(0x000000), clWhite);
  EXPECT_EQ(ColoreTestoContrasto(0xFFFFFF), clBlack);
  EXPECT_EQ(ColoreTestoContrasto(0x0000FF), clWhite);  // red: 0.299
  EXPECT_EQ(ColoreTestoContrasto(0x00FF00), clBlack);  // green: 0.587
  const QDateTime when(QDate(2026, 12, 12), QTime(10, 0));
  EXPECT_EQ(AgHintLines("lastre", when, "CON"), "Memo: lastre\nConfermato: sab 12/12/2026");
  EXPECT_EQ(AgHintLines("", when, "ANN"), "Annullato: sab 12/12/2026");
  EXPECT_EQ(AgHintLines("", when, "NOT"), "Notificato: sab 12/12/2026");
  EXPECT_EQ(AgHintLines("", when, "SMS"), "Confermato SMS: sab 12/12/2026");
  EXPECT_EQ(AgHintLines("a", QVariant(), "CON"), "Memo: a");

  AgBook b(twoAgendas(), true);
  b.call(1, {}, "AB");
  IsDragMessage = false;
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, P, NOTE) values ('2026-12-14', '09:00', 'Neri', 0, 1, "
                "'segreto')",
                "insert into ROSSI (DATA, ORA, APPUNT, TEMPO, P, NOTE) values ('2026-12-14', '10:00', 'Rosa', 0, 0, "
                "'lastre')"});
  db::Database& d = *DM1->listDB[0];
  EXPECT_EQ(AgHintText(d, "ROSSI", kMonday, QTime(10, 0), false), "Memo: lastre");
  // A reserved appointment tells nothing outside reserved mode.
  EXPECT_EQ(AgHintText(d, "ROSSI", kMonday, QTime(9, 0), false), "");
  EXPECT_EQ(AgHintText(d, "ROSSI", kMonday, QTime(9, 0), true), "Memo: segreto");
}

TEST(AgViews, DragWithinAnAgendaAndToAnother) {
  AgBook b(twoAgendas(), true);
  b.call(1, {}, "AB");
  IsDragMessage = false;
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '09:00', 'Verdi', 0)",
                "insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Neri', 0)"});
  b.reload();
  TAgAccForm& v = *b.view();
  b.focus(0, 1);
  // Onto a cell with text: refused while dragging; onto a free one: accepted.
  EXPECT_FALSE(v.AccettaDrag(2, 1));
  EXPECT_TRUE(v.AccettaDrag(1, 1));
  EXPECT_FALSE(v.AccettaDrag(1, 0));
  ASSERT_TRUE(v.EseguiDrop(1, 1));
  EXPECT_EQ(scalar(b.file, at("ROSSI", QTime(9, 30))).toString(), "Verdi");
  EXPECT_TRUE(scalar(b.file, at("ROSSI", QTime(9, 0))).isNull());
  EXPECT_EQ(v.CellText(1, 1), "Verdi");
  // To the other agenda.
  b.focus(1, 1);
  ASSERT_TRUE(v.EseguiDrop(3, 2));
  EXPECT_EQ(scalar(b.file, at("BIANCHI", QTime(10, 30))).toString(), "Verdi");
  EXPECT_TRUE(scalar(b.file, at("ROSSI", QTime(9, 30))).isNull());
  EXPECT_EQ(v.CellText(3, 2), "Verdi");
}

TEST(AgViews, TheFocusedAgendaSurvivesARefresh) {
  AgBook b(twoAgendas(), true);
  b.call(1, {}, "AB");
  b.reload();
  TAgAccForm& v = *b.view();
  b.focus(3, 2);
  AgendaWindow()->Action("ActionRefresh")->trigger();
  // A paste or an arrival after the refresh goes to the agenda the user was on.
  EXPECT_EQ(v.FocusedTag(), 2);
  EXPECT_EQ(v.CurrentRow(), 3);
  EXPECT_EQ(v.CurFocusedAg, 2);
}

TEST(AgViews, DropOntoASlotTakenMeanwhileKeepsTheSource) {
  AgBook b(twoAgendas(), true);
  b.call(1, {}, "AB");
  IsDragMessage = false;
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '09:00', 'Verdi', 0)"});
  b.reload();
  TAgAccForm& v = *b.view();
  b.focus(0, 1);
  ASSERT_TRUE(v.AccettaDrag(1, 2));
  // Another workstation books Bianchi 09.30 before the drop lands.
  exec(b.file, {"insert into BIANCHI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '09:30', 'Altro', 0)"});
  b.prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  EXPECT_FALSE(v.EseguiDrop(1, 2));
  EXPECT_TRUE(b.prompter.texts().last().contains("Appuntamento già occupato"));
  EXPECT_EQ(scalar(b.file, at("ROSSI", QTime(9, 0))).toString(), "Verdi");
  EXPECT_EQ(scalar(b.file, at("BIANCHI", QTime(9, 30))).toString(), "Altro");
  // The same within the agenda.
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Terzo', 0)"});
  b.focus(0, 1);
  EXPECT_FALSE(v.EseguiDrop(2, 1));
  EXPECT_EQ(scalar(b.file, at("ROSSI", QTime(9, 0))).toString(), "Verdi");
  // A source deleted meanwhile: nothing moves.
  exec(b.file, {"delete from ROSSI where ORA = '09:00'"});
  b.focus(0, 1);
  EXPECT_FALSE(v.EseguiDrop(3, 2));
  EXPECT_TRUE(scalar(b.file, at("BIANCHI", QTime(10, 30))).isNull());
}

TEST(AgViews, PrintTableOptionsAndBadSizes) {
  AgBook b(twoAgendas(), true);
  b.call(1, {}, "AB");
  IsDragMessage = false;
  exec(b.file, {"insert into ROSSI (DATA, ORA, APPUNT, TEMPO, COLORE) values ('2026-12-14', '09:00', 'Verdi', 1, 255)",
                "insert into BIANCHI (DATA, ORA, APPUNT, TEMPO) values ('2026-12-14', '10:00', 'Rosa', 0)"});
  b.reload();
  TAgAccForm& v = *b.view();
  int pages = 0;
  QString pdf = b.folder.file("giorno.pdf");
  v.OutputHook = [&](rpt::Report& r, int azione) {
    EXPECT_EQ(azione, 1);
    pages = r.PageCount();
    EXPECT_TRUE(r.ExportPdf(pdf));
  };
  // Only Bianchi ticked, landscape by size, no colours.
  v.DialogHook = [](TImpPrintAccoppiataDlg& d) {
    d.CheckListAgende->item(0)->setCheckState(Qt::Unchecked);
    d.EditLarghezza->setText("297");
    d.EditAltezza->setText("210");
    d.CBColori->setChecked(false);
    return int(QDialog::Accepted);
  };
  v.Print();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(v.strAgStampa, "01");
  EXPECT_EQ(v.numAgStampa, 1);
  EXPECT_TRUE(QFile::exists(pdf));
  auto opts = TPrintAccoppiataOptions::Read();
  EXPECT_EQ(opts.wx, 297);
  EXPECT_FALSE(opts.colori);
  // The print table: a continuation slot carries its mark for the ditto.
  v.CreaTabellaStampa({true, true});
  v.kbmMemTable2.first();
  EXPECT_EQ(v.kbmMemTable2.fieldByName("A1").asString(), "Verdi");
  v.kbmMemTable2.next();
  EXPECT_EQ(v.kbmMemTable2.fieldByName("S1").asInteger(), 1);
  EXPECT_EQ(v.kbmMemTable2.fieldByName("C1").asInteger(), 255);
  // A width that is not a number: nothing printed, the options kept.
  pages = 0;
  v.DialogHook = [](TImpPrintAccoppiataDlg& d) {
    d.EditLarghezza->setText("abc");
    return int(QDialog::Accepted);
  };
  v.Print();
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(TPrintAccoppiataOptions::Read().wx, 297);
}
