// The diets: the diet grid and its document as rules on a grid, then the diet pages,
// the diet editor's result and the print log in the real chart.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTextEdit>

#include "EsteticaDialogs.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaFixture.h"
#include "ControlImage.h"
#include "LmError.h"

using namespace estetica;

namespace {

QString cell(QTableWidget& g, int r, int c) { return g.item(r, c) ? g.item(r, c)->text() : QString(); }

}  // namespace

TEST(EsteticaDietaGriglia, MealsGrowAndTheDocumentRoundTrips) {
  QTableWidget g;
  InizializzaGrigliaDieta(&g);
  EXPECT_EQ(g.columnCount(), 15);
  EXPECT_EQ(g.rowCount(), 10);
  EXPECT_EQ(cell(g, 0, 13), "Domenica");
  EXPECT_EQ(g.columnSpan(0, 1), 2);
  EXPECT_EQ(g.columnSpan(8, 13), 2);

  // A second Monday lunch adds a row under "Pranzo" (its header then spans two rows);
  // Tuesday's lunch takes the first "Pranzo" row.
  TAsgLoader l;
  l.asg = &g;
  l.AddAlimento(1, 3, "80", 11, "Pasta");
  l.AddAlimento(1, 3, "120", 12, "Pollo");
  l.AddAlimento(3, 3, "50", 13, "Riso");
  EXPECT_EQ(g.rowCount(), 11);
  EXPECT_EQ(g.rowSpan(3, 0), 2);
  EXPECT_EQ(cell(g, 4, 1), "Pollo");
  EXPECT_EQ(cell(g, 3, 3), "Riso");
  EXPECT_EQ(g.item(4, 2)->data(kRuoloIdAlimento).toInt(), 12);
  EXPECT_EQ(l.FindBaseCell(4), 3);
  g.setItem(g.rowCount() - 2, 1, new QTableWidgetItem("<p><b>Calorie: 450</b></p>"));
  g.setItem(g.rowCount() - 1, 1, new QTableWidgetItem("<b>Calorie: 450</b> Protidi: 20,0"));
  const QString doc = l.SalvaDieta();
  EXPECT_TRUE(doc.contains("ROW=\"4\"") && doc.contains("ID=\"12\"") && doc.contains("Q=\"120\"")) << qPrintable(doc);

  // Loaded into a blank grid: the same foods, quantities, IDs and balances.
  QTableWidget h;
  InizializzaGrigliaDieta(&h);
  TAsgLoader m;
  m.asg = &h;
  m.CaricaDieta(doc);
  EXPECT_EQ(m.SalvaDieta(), doc);
  EXPECT_EQ(h.rowSpan(3, 0), 2);

  // A breakfast of a food with no calories: P1 with one record, an empty BG, no BS.
  QTableWidget k;
  InizializzaGrigliaDieta(&k);
  TAsgLoader n;
  n.asg = &k;
  n.AddAlimento(1, 1, "", 5, "Acqua");
  const QString acqua = n.SalvaDieta();
  EXPECT_TRUE(acqua.contains("<P1>\n  <Record") && acqua.contains(">Acqua</Record>\n </P1>")) << qPrintable(acqua);
  EXPECT_TRUE(acqua.contains("<BG/>")) << qPrintable(acqua);
  EXPECT_FALSE(acqua.contains("<BS")) << qPrintable(acqua);
  // An emptied or damaged quantity is no quantity, such an ID no food: the rest loads.
  QTableWidget z;
  InizializzaGrigliaDieta(&z);
  TAsgLoader o;
  o.asg = &z;
  o.CaricaDieta(acqua);
  EXPECT_EQ(cell(z, 1, 1), "Acqua");
  o.CaricaDieta("<Dieta><P2><Record COL=\"1\" ID=\"x\" Q=\"tanto\">Pane</Record>"
                "<Record COL=\"3\" ID=\"2\" Q=\"1.5\">Riso</Record></P2></Dieta>");
  EXPECT_EQ(cell(z, 2, 1), "Pane");
  EXPECT_EQ(cell(z, 2, 2), "");
  EXPECT_FALSE(z.item(2, 2)->data(kRuoloIdAlimento).isValid());
  EXPECT_EQ(cell(z, 2, 3), "Riso");
  // A record outside the week, or not XML: refused before the grid is touched.
  const QString before = o.SalvaDieta();
  EXPECT_THROW(o.CaricaDieta("<Dieta><P1><Record COL=\"1\" ID=\"3\" Q=\"5\">Uovo</Record></P1>"
                             "<P2><Record COL=\"14\" ID=\"1\" Q=\"5\">Pane</Record></P2></Dieta>"),
               lm::Error);
  EXPECT_THROW(o.CaricaDieta("<Dieta><P2>"), lm::Error);
  EXPECT_THROW(o.CaricaDieta("<Alimenti/>"), lm::Error);
  EXPECT_EQ(o.SalvaDieta(), before);
}

TEST(EsteticaDietaGriglia, BalancesOfTheDayAndTheWeek) {
  // Each food's share rounded first: whole kilocalories (of the rounded value), one decimal.
  const struct {
    TValoriAlimento food;
    int q;
    qint64 kcal;
    double protidi;
  } cases[] = {{{250, 10.25, 0, 0, 100}, 150, 375, 15.4},
               {{52.6, 0.3, 0, 0, 100}, 33, 17, 0.1},  // 53 * 33 / 100 = 17.49 -> 17
               {{100, 5, 0, 0, 0}, 100, 0, 0},         // QRif 0 adds nothing
               {{0, 2.25, 0, 0, 100}, 100, 0, 2.3}};   // halves away from zero
  for (const auto& c : cases) {
    TBilancio b;
    b.aggiungi(c.food, c.q);
    EXPECT_EQ(b.calorie, c.kcal) << c.q;
    EXPECT_DOUBLE_EQ(b.protidi, c.protidi) << c.q;
  }
  QTableWidget g;
  InizializzaGrigliaDieta(&g);
  const TValoriCatalogo catalogo{{1, {250, 10.25, 3, 0, 100}}, {2, {0, 1, 0, 0, 100}}};
  ImpostaSlot(&g, 1, 1, "Pollo", "150", 1);
  ImpostaSlot(&g, 1, 3, "Acqua", "200", 2);
  ImpostaSlot(&g, 2, 3, "Pollo", "100", 1);
  EXPECT_TRUE(CalcolaBilancioGiorno(&g, 1, catalogo));
  EXPECT_TRUE(CalcolaBilancioGiorno(&g, 3, catalogo));
  EXPECT_EQ(cell(g, 8, 1), "<p><b>Calorie: 375</b></p><p>Protidi: 15,4</p><p>Lipidi: 4,5</p><p>Glucidi: 0,0</p>");
  EXPECT_EQ(cell(g, 9, 1), "<b>Calorie: 625</b> Protidi: 27,7 Lipidi: 7,5 Glucidi: 0,0");  // the week's sum
  // A 0-kcal day shows no balance even with proteins; a food missing from the catalogue changes nothing.
  ImpostaSlot(&g, 2, 3, QString(), QString(), 0);
  CompattaRiga(&g, 2);
  EXPECT_TRUE(CalcolaBilancioGiorno(&g, 3, catalogo));
  EXPECT_EQ(cell(g, 8, 3), "");
  ImpostaSlot(&g, 1, 5, "Ignoto", "100", 99);
  EXPECT_FALSE(CalcolaBilancioGiorno(&g, 5, catalogo));
  EXPECT_EQ(cell(g, 9, 1), "<b>Calorie: 375</b> Protidi: 17,4 Lipidi: 4,5 Glucidi: 0,0");
  // Rows: the first row of a meal stays; an emptied extra row goes, the header shrinks.
  TAsgLoader l;
  l.asg = &g;
  l.AddAlimento(1, 3, "80", 1, "Pasta");
  l.AddAlimento(1, 3, "80", 1, "Riso");
  ASSERT_EQ(g.rowSpan(3, 0), 2);
  ImpostaSlot(&g, 4, 1, QString(), QString(), 0);
  CompattaRiga(&g, 4);
  EXPECT_EQ(g.rowSpan(3, 0), 1);
  EXPECT_EQ(g.rowCount(), 10);
  ImpostaSlot(&g, 3, 1, QString(), QString(), 0);
  CompattaRiga(&g, 3);
  EXPECT_EQ(g.rowCount(), 10);
}

TEST(EsteticaDietaGriglia, ControlImageOfAWeek) {
  // Merged day headers, a lunch block grown to two rows, daily and weekly balances.
  QTableWidget g;
  InizializzaGrigliaDieta(&g);
  const TValoriCatalogo catalogo{{1, {250, 10.25, 3, 0, 100}}, {2, {350, 12, 1.5, 72, 100}}, {3, {52, 0.3, 0, 14, 100}}};
  TAsgLoader l;
  l.asg = &g;
  l.AddAlimento(1, 3, "150", 1, "Pollo");
  l.AddAlimento(1, 3, "80", 2, "Pasta");
  l.AddAlimento(3, 1, "150", 3, "Mela");
  l.AddAlimento(5, 5, "100", 2, "Pasta");
  for (int c = 1; c < kColonneDieta; c += 2) CalcolaBilancioGiorno(&g, c, catalogo);
  g.resize(1100, 420);
  g.show();
  AdattaColonneDieta(&g);
  QImage shot(g.size(), QImage::Format_ARGB32);
  shot.fill(Qt::white);
  g.render(&shot);
  lmtest::ExpectMatchesControl(shot, "aesthetic/tests/control/dietweek.png", 0.02, 24);
}

namespace {

const char* kPranzo = "<Dieta><P3><Record ROW=\"3\" COL=\"1\" ID=\"4\" Q=\"90\">Pasta</Record></P3><BG/></Dieta>";

class EsteticaDiete : public EsteticaWindow {
protected:
  void diets() {
    sql(QString("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, ALTRI_DISPOSITIVI, DOTTORE, DESCRIZIONE) "
                "values (1, 12, 2, 'Diario', '2025-01-05', '', 'DR', '%1')")
            .arg(kPranzo));
    sql("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, ALTRI_DISPOSITIVI) values (2, 12, 2, 'Diario', "
        "'2025-02-05', 'Settimana due')");
    sql(QString("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, ALTRI_DISPOSITIVI, DESCRIZIONE, DIAGNOSI) "
                "values (3, 12, 2, 'Piano', '2025-01-20', 'Ipocalorica', '%1', '{\\rtf1 Poco sale}')")
            .arg(kPranzo));
    sql("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, DESCRIZIONE) values (9, 12, 1, 'Lab', "
        "'2025-03-01', 'protesi')");
  }
  void page() { chart()->AdvOfficePager->setCurrentWidget(chart()->Pages[8]); }
};

}  // namespace

TEST_F(EsteticaDiete, ListedShownDeletedAndRuleOfTheActions) {
  diets();
  open(12);
  TCartelleEstetica* w = chart();
  page();
  // Newest first, the plan in bold; the newest diary on sub-page 0, the plan on 1, which ends active.
  const QString caption = w->AdvPanelDiete->text();
  EXPECT_EQ(caption.count("<a href"), 3) << qPrintable(caption);
  EXPECT_LT(caption.indexOf("href=\"2\""), caption.indexOf("href=\"3\""));
  EXPECT_LT(caption.indexOf("href=\"3\""), caption.indexOf("href=\"1\""));
  EXPECT_TRUE(caption.contains("<b>20/01/2025 Piano</b>")) << qPrintable(caption);
  EXPECT_EQ(w->AdvOfficePagerDiete->currentIndex(), 1);
  EXPECT_EQ(w->LabelDieteDiarioSel->property("Tag").toInt(), 2);
  EXPECT_EQ(w->LabelDietePianoSel->property("Tag").toInt(), 3);
  EXPECT_EQ(w->asgPiano->item(3, 1)->text(), "Pasta");
  EXPECT_EQ(w->MemoPiano->toPlainText(), "Poco sale");
  EXPECT_FALSE(w->PanelDietePiano->isHidden());
  EXPECT_TRUE(w->ActionDieteMod->isEnabled());

  // Another diary by its link; deleting a diary without description names it by its type.
  w->MostraDieta(1);
  EXPECT_EQ(w->AdvOfficePagerDiete->currentIndex(), 0);
  EXPECT_EQ(w->asgDiario->property("Tag").toInt(), 1);
  prompter.clear();
  prompter.answer(ui::Button::Yes);
  w->ActionDieteDel->trigger();
  EXPECT_EQ(prompter.texts().value(0), "Cancellare il record: Diario alimentare del 05/01/2025?");
  EXPECT_TRUE(rows("select ID from PRESCRIZIONI where ID = 1").isEmpty());
  EXPECT_EQ(w->AdvPanelDiete->text().count("<a href"), 2);
  EXPECT_EQ(rows("select count(*) from PRESCRIZIONI where ID = 9"), QStringList{"1"});

}

TEST_F(EsteticaDiete, EditorResultSavedAndPrintLogWritten) {
  open(12);
  TCartelleEstetica* w = chart();
  page();
  // A patient without diets: empty caption, panels hidden, only "new" enabled.
  EXPECT_TRUE(w->AdvPanelDiete->text().isEmpty());
  EXPECT_TRUE(w->PanelDieteDiario->isHidden());
  EXPECT_TRUE(w->ActionDieteAdd->isEnabled());
  EXPECT_FALSE(w->ActionDieteMod->isEnabled());
  EXPECT_FALSE(w->ActionDieteDel->isEnabled());
  w->AdvOfficePagerDiete->setCurrentIndex(0);
  // The editor (a stand-in) makes a plan with one food and notes.
  QTableWidget grid;
  QTextEdit notes;
  const QString other = tmp.file("alimenti.xml");
  QFile f(other);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<Alimenti><Lista/></Alimenti>");
  f.close();
  EsteticaDialogs()["TEsteticaDieteFrm"] = [&](TCartelleEstetica& c) {
    EXPECT_EQ(c.EditorDieta.idDieta, 0);
    InizializzaGrigliaDieta(&grid);
    TAsgLoader l;
    l.asg = &grid;
    l.AddAlimento(5, 5, "200", 8, "Orata");
    notes.setPlainText("Bere molto");
    c.EditorDieta.asg = &grid;
    c.EditorDieta.note = &notes;
    c.EditorDieta.noteModificate = true;
    c.EditorDieta.tipo = 1;
    c.EditorDieta.descrizione = "Mediterranea";
    c.EditorDieta.data = QDate(2025, 4, 1);
    // "da Prec." with no other diet, "da File" on a file that is not an exported diet.
    prompter.clear();
    c.DietaPrecClick(0);
    prompter.answerText(other);
    c.DietaPrecClick(3);
    EXPECT_EQ(prompter.texts().first(), "Non ci sono diete precedenti da cui importare i dati");
    EXPECT_EQ(prompter.texts().last(), "Il file selezionato non è una dieta esportata");
    EXPECT_EQ(grid.item(5, 5)->text(), "Orata");
    return true;
  };
  w->ActionDieteAdd->trigger();
  const QStringList stored = rows("select ID || '|' || TIPO || '|' || ALTRI_DISPOSITIVI from PRESCRIZIONI where CODICE_CLIENTE = 12");
  ASSERT_EQ(stored.size(), 1) << promptTexts();
  EXPECT_TRUE(stored.first().endsWith("|Piano|Mediterranea"));
  const int id = stored.first().section('|', 0, 0).toInt();
  EXPECT_EQ(w->asgDiario->item(5, 5)->text(), "Orata");  // the sub-page it was made on
  EXPECT_EQ(w->LabelDietePianoSel->property("Tag").toInt(), id);
  EXPECT_TRUE(rows(QString("select DIAGNOSI from PRESCRIZIONI where ID = %1").arg(id)).first().startsWith("{\\rtf"));

  // Printing (a stand-in of the print dialog tells the chart what the print action did):
  // each print adds a line to the log, the first one makes the log's row.
  w->AdvOfficePagerDiete->setCurrentIndex(1);
  EsteticaDialogs()["TEsteticaDieteStampaDlg"] = [](TCartelleEstetica& c) {
    ipc::SendMessage(c.Handle(), 1028, 0, 0);
    return false;
  };
  w->ActionDieteStampa->trigger();
  w->ActionDieteStampa->trigger();
  const QString today = QDate::currentDate().toString("dd/MM/yyyy");
  EXPECT_EQ(w->MemoPrecomp->toPlainText(), today + " Stampato Piano Alimentare\n" + today + " Stampato Piano Alimentare");
  const QStringList logRows = rows("select ID from PRESCRIZIONI where TIPO = 'Precomp'");
  ASSERT_EQ(logRows.size(), 1);
  EXPECT_EQ(w->PageDietePrecomp->property("Tag").toInt(), logRows.first().toInt());
  // Outside a print the message does nothing; the log's ID survives a refresh.
  ipc::SendMessage(w->Handle(), 1028, 0, 0);
  EXPECT_EQ(w->MemoPrecomp->toPlainText().count("Stampato"), 2);
  w->AggiornaDiete(0);
  EXPECT_EQ(w->PageDietePrecomp->property("Tag").toInt(), logRows.first().toInt());
  EXPECT_TRUE(w->MemoPrecomp->toPlainText().contains("Stampato Piano Alimentare"));
}
