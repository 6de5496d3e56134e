// "Stampa Dieta": what a diet print is made of as rules on a grid, then the dialog in
// the real chart printing a diary and a pre-written document to PDF through the main
// program's commands, its options and its templates.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "DMClt.h"
#include "EsteticaAlimenti.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaDieteStampa.h"
#include "EsteticaDieteStampaDlg.h"
#include "EsteticaFixture.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "Report.h"

using namespace estetica;

namespace {

// Tofu lives in the second list; Pasta and Tofu carry notes.
const char* kCatalogo =
    "<Alimenti><Lista>"
    "<Rec ID=\"4\" Q=\"80\" U=\"gr\" CT=\"2\" P=\"12\" L=\"1.5\" G=\"72\" C=\"350\" QR=\"100\" Pr=\"0\">Pasta<note>Integrale</note></Rec>"
    "<Rec ID=\"5\" Q=\"150\" U=\"gr\" CT=\"6\" P=\"0.3\" G=\"14\" C=\"52\" QR=\"100\" Pr=\"1\">Mela</Rec>"
    "<Rec ID=\"6\" Q=\"200\" U=\"ml\" CT=\"10\" P=\"0.5\" QR=\"100\" Pr=\"0\">Acqua</Rec>"
    "<Rec ID=\"7\" Q=\"100\" U=\"gr\" CT=\"3\" P=\"8\" L=\"4.8\" G=\"1.9\" C=\"76\" QR=\"100\" Pr=\"0\" IL=\"1\">Tofu<note>Al vapore</note></Rec>"
    "</Lista><Liste><Rec CT=\"0\">Lista</Rec><Rec CT=\"1\">Vegana</Rec></Liste></Alimenti>";

const QString kGiorno = "<p><b>Calorie: 315</b></p><p>Protidi: 10,8</p><p>Lipidi: 1,4</p><p>Glucidi: 64,8</p>";
const QString kSettimana = "<b>Calorie: 391</b> Protidi: 18,8 Lipidi: 6,2 Glucidi: 66,7";

// A week: Monday lunch Pasta 90 and (second lunch row) Mela 150, Tuesday lunch Tofu 100,
// Wednesday breakfast Pasta 50, Thursday breakfast Acqua without quantity, Friday
// breakfast a food no longer in the catalogue; Monday's balance and the week's.
void settimana(QTableWidget& g) {
  InizializzaGrigliaDieta(&g);
  TAsgLoader l;
  l.asg = &g;
  l.AddAlimento(1, 3, "90", 4, "Pasta");
  l.AddAlimento(1, 3, "150", 5, "Mela");
  l.AddAlimento(3, 3, "100", 7, "Tofu");
  l.AddAlimento(5, 1, "50", 4, "Pasta");
  l.AddAlimento(7, 1, "", 6, "Acqua");
  l.AddAlimento(9, 1, "10", 99, "Misterioso");
  g.setItem(g.rowCount() - 2, 1, new QTableWidgetItem(kGiorno));
  g.setItem(g.rowCount() - 1, 1, new QTableWidgetItem(kSettimana));
}


}  // namespace

TEST(EsteticaDieteStampaRegole, MealsBalancesAndFoodsOverTheWholeCatalogue) {
  ds::MemDataSet t;
  DefinisciTabellaAlimenti(t);
  t.open();
  QList<TVoceLista> cat, liste;
  ASSERT_TRUE(LeggiAlimenti(kCatalogo, t, cat, liste));
  // The chart shows the first list only; the food on the third row is current.
  t.onFilterRecord = [](ds::DataSet& d) { return d.fieldByName("IDLista").asInteger() == 0; };
  t.setFiltered(true);
  t.setRecNo(3);
  const TAlimentiPerId alimenti = AlimentiPerId(t);
  EXPECT_EQ(alimenti.size(), 4);
  EXPECT_EQ(alimenti.value(7).value("UM").toString(), "gr");  // Tofu, of the other list
  EXPECT_TRUE(t.filtered());
  EXPECT_EQ(t.recNo(), 3);
  EXPECT_EQ(t.recordCount(), 3);

  QTableWidget g;
  settimana(g);
  const QList<TRigaPasto> con = RighePasti(&g, true, alimenti);
  ASSERT_EQ(con.size(), g.rowCount() - 4);
  struct Case {
    int row, day;
    const char* conQuantita;
    const char* senza;
  } cases[] = {
      {0, 2, "Pasta 50 gr", "Pasta"},          // Wednesday breakfast
      {0, 3, "Acqua ml", "Acqua"},              // no quantity: name and unit
      {0, 4, "Misterioso 10", "Misterioso"},    // not in the catalogue: no unit
      {2, 0, "Pasta 90 gr", "Pasta"},           // Monday lunch
      {2, 1, "Tofu 100 gr", "Tofu"},            // a food of the other list has its unit
      {3, 0, "Mela 150 gr", "Mela"},            // the second lunch row
      {3, 1, "", ""},
  };
  const QList<TRigaPasto> senza = RighePasti(&g, false, alimenti);
  for (const Case& c : cases) {
    EXPECT_EQ(con[c.row].giorni[c.day], c.conQuantita) << c.row << "/" << c.day;
    EXPECT_EQ(senza[c.row].giorni[c.day], c.senza) << c.row << "/" << c.day;
  }
  // The meal's name on its first row only.
  EXPECT_EQ(con[0].pasto, "Colazione");
  EXPECT_EQ(con[2].pasto, "Pranzo");
  EXPECT_EQ(con[3].pasto, "");
  EXPECT_EQ(con[4].pasto, "Merenda");

  // Balances: the bold line kept, a carriage return after each line, no paragraph tags.
  EXPECT_EQ(TestoBilancio(kGiorno), "<b>Calorie: 315</b>\rProtidi: 10,8\rLipidi: 1,4\rGlucidi: 64,8\r");
  EXPECT_EQ(TestoBilancio(kSettimana), kSettimana);
  EXPECT_EQ(TestoBilancio(""), "");

  // Foods detailed once each, in grid order; the unknown one left out; with notes only.
  EXPECT_EQ(AlimentiDaDettagliare(&g, alimenti, false), (QList<int>{4, 6, 7, 5}));
  EXPECT_EQ(AlimentiDaDettagliare(&g, alimenti, true), (QList<int>{4, 7}));

  // The single field of a balance object; anything else is no field.
  EXPECT_EQ(CampoUnico("[frxDBCalorie.\"Settimanale\"]", "frxDBCalorie"), "Settimanale");
  EXPECT_EQ(CampoUnico("[<frxdbcalorie.\"Lunedi\">]", "frxDBCalorie"), "Lunedi");
  EXPECT_EQ(CampoUnico("Tot. [frxDBCalorie.\"Lunedi\"]", "frxDBCalorie"), "");
  EXPECT_EQ(CampoUnico("[frxDBPasti.\"Lunedi\"]", "frxDBCalorie"), "");
}

namespace {

class EsteticaDieteStampa : public EsteticaWindow {
protected:
  void SetUp() override {
    EsteticaWindow::SetUp();
    printDialog = rpt::Report::PrintDialog;
  }
  void TearDown() override {
    rpt::Report::PrintDialog = printDialog;
    EsteticaWindow::TearDown();
  }
  std::function<bool(QPrinter&, QWidget*)> printDialog;

  void diary() {
    QTableWidget g;
    settimana(g);
    TAsgLoader l;
    l.asg = &g;
    QString doc = l.SalvaDieta();
    sql(QString("insert into PRESCRIZIONI (ID, CODICE_CLIENTE, IDTIPO, TIPO, DATA, ALTRI_DISPOSITIVI, DESCRIZIONE, DIAGNOSI) "
                "values (1, 12, 2, 'Diario', '2025-01-05', 'Ipocalorica', '%1', '{\\rtf1 Bere due litri}')")
            .arg(doc.replace("'", "''")));
  }
  void stampa(const char* group, int id, const QString& name, const rpt::Template& model) {
    rpt::Report r;
    r.Model() = model;
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT_FR4) values (:I, :T, :N, :R)");
    q.bind("I", id);
    q.bind("T", QString(group));
    q.bind("N", name);
    q.bind("R", r.SaveToStream());
    q.execute();
    c.tr.commitRetaining();
  }
  // A letter: its name, the patient, the doctor and the document's text.
  static rpt::Template letter(const QString& name) {
    rpt::Template t;
    rpt::Band b;
    b.type = rpt::BandType::ReportTitle;
    b.name = "ReportTitle1";
    b.height = 40;
    rpt::ReportObject o;
    o.name = "Memo1";
    o.width = 150;
    o.text = name + " per [Cognome] [Nome], [\"Dottore\"]";
    b.objects.push_back(o);
    rpt::ReportObject rich;
    rich.kind = rpt::ObjectKind::RichText;
    rich.name = "RtfTesto";
    rich.top = 10;
    rich.width = 150;
    rich.height = 20;
    rich.data = "{\\rtf1 segnaposto}";
    b.objects.push_back(rich);
    t.bands.push_back(b);
    return t;
  }
  // The active report as PDF through the main program's "Genera Pdf".
  QString pdf(const QString& name) {
    const QString file = tmp.file(name);
    prompter.answerText(file);
    dm->Action("ActionPdf")->trigger();
    return pdfText(file);
  }
};

}  // namespace

TEST_F(EsteticaDieteStampa, DiaryPrintedToPdfWithItsOptions) {
  catalogo(kCatalogo);
  diary();
  open(12);
  TCartelleEstetica* w = chart();
  w->AdvOfficePager->setCurrentWidget(w->Pages[8]);
  w->MostraDieta(1);
  ASSERT_EQ(w->AdvOfficePagerDiete->currentIndex(), 0);
  bool ran = false;
  whenModal<TEsteticaDieteStampaDlg>([&](TEsteticaDieteStampaDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Stampa Dieta");
    // Announced as the print target with its own page: the group has no template yet.
    EXPECT_EQ(main->reports.last(), "Estetica_diete16");
    EXPECT_EQ(dm->frxReport, d->frxReport1);
    EXPECT_FALSE(d->frxReport1->IsEmpty());
    EXPECT_EQ(d->BtnAnteprima->menu(), w->PopupMenuPrint);
    EXPECT_EQ(w->ReportElenco->title(), "Report Attivo");
    EXPECT_TRUE(w->ReportElenco->actions().isEmpty());

    // The options that enable and check each other.
    EXPECT_FALSE(d->CheckBox5->isEnabled());
    d->CheckBox4->click();
    EXPECT_TRUE(d->CheckBox5->isEnabled());
    EXPECT_EQ(d->kbmMemAlimenti->recordCount(), 4);
    d->CheckBox5->click();
    EXPECT_EQ(d->kbmMemAlimenti->recordCount(), 2);
    d->CheckBox4->click();
    EXPECT_FALSE(d->CheckBox5->isEnabled());
    EXPECT_EQ(d->kbmMemAlimenti->recordCount(), 0);
    d->CheckBox5->setChecked(true);
    d->CheckBox5Click();
    EXPECT_TRUE(d->CheckBox4->isChecked());
    EXPECT_EQ(d->kbmMemAlimenti->recordCount(), 2);
    d->CheckBox5->click();  // off: every food of the week
    EXPECT_EQ(d->kbmMemAlimenti->recordCount(), 4);

    // Quantities with units (Tofu of the other list too), balances, notes, foods once.
    d->CheckBox1->click();
    d->CheckBox2->click();
    d->CheckBox3->click();
    const QString text = pdf("dieta.pdf");
    for (const char* s : {"Pasta 90 gr", "Tofu 100 gr", "Mela 150 gr", "Acqua ml", "Calorie: 315", "Glucidi: 64,8",
                          "Calorie: 391", "Bere due litri", "Integrale", "Al vapore", "Pranzo", "Lunedì"})
      EXPECT_TRUE(text.contains(s)) << s << "\n" << qPrintable(text);
    EXPECT_EQ(text.count("Integrale"), 1);
    EXPECT_EQ(text.count("Al vapore"), 1);
    EXPECT_FALSE(text.contains("<p>") || text.contains("<b>") || text.contains("</p>")) << qPrintable(text);
    EXPECT_EQ(dm->frxReport, d->frxReport1);

    // Without quantities and balances: the names alone.
    d->CheckBox1->click();
    d->CheckBox2->click();
    const QString names = pdf("nomi.pdf");
    EXPECT_TRUE(names.contains("Pasta")) << qPrintable(names);
    EXPECT_FALSE(names.contains("90 gr") || names.contains("Calorie: 315")) << qPrintable(names);

    // The print commands' 1028 reaches the chart's print log through the dialog.
    ipc::SendMessage(d->Handle(), 1028, 0, 0);
    EXPECT_TRUE(w->MemoPrecomp->toPlainText().endsWith("Stampato Diario Alimentare"));
    // "Stampa" (cancelled in the printer dialog) closes with OK: the options are kept.
    rpt::Report::PrintDialog = [](QPrinter&, QWidget*) { return false; };
    d->BtnStampa->click();
  }, &ran);
  w->ActionDieteStampa->trigger();
  ASSERT_TRUE(ran) << promptTexts();
  EXPECT_EQ(w->property("OpzioniStampaDieta").value<QList<bool>>(), (QList<bool>{false, false, true, true, false}));
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\Diete", false));
  EXPECT_TRUE(reg.ReadBool("stampaN"));
  EXPECT_FALSE(reg.ReadBool("stampaQ"));
  // The chart is the print target again, its template menu its own.
  EXPECT_EQ(dm->frxReport, w->frxReport1);
  EXPECT_EQ(main->reports.last(), "Estetica_dettaglio16");

  // The options come back at the next print.
  ran = false;
  whenModal<TEsteticaDieteStampaDlg>([&](TEsteticaDieteStampaDlg* d) {
    EXPECT_EQ(d->Opzioni(), (QList<bool>{false, false, true, true, false}));
    EXPECT_EQ(d->kbmMemTableNote->recordCount(), 1);
    EXPECT_EQ(d->kbmMemAlimenti->recordCount(), 4);
    d->BtnEsci->click();
  }, &ran);
  w->ActionDieteStampa->trigger();
  EXPECT_TRUE(ran);
}

TEST_F(EsteticaDieteStampa, PreWrittenDocumentPrintedAsALetterOnItsTemplate) {
  cfg("insert into DOCUMENTI (ID, TIPO, DESCRIZIONE, TESTO, STAMPA) values (1, 'Dieta', 'Iposodica', "
      "'{\\rtf1 Poco sale e molta acqua}', 1)");
  cfg("insert into DOCUMENTI (ID, TIPO, DESCRIZIONE, TESTO, STAMPA) values (2, 'Dieta', 'Zeta', '{\\rtf1 Solo verdure}', 7)");
  stampa("Lettere", 1, "Lettera uno", letter("Lettera uno"));
  stampa("Lettere", 2, "Lettera due", letter("Lettera due"));
  open(12);
  TCartelleEstetica* w = chart();
  w->AdvOfficePager->setCurrentWidget(w->Pages[8]);
  w->AdvOfficePagerDiete->setCurrentIndex(2);
  ASSERT_EQ(w->MemoDietaPrecomp->toPlainText(), "Poco sale e molta acqua");
  bool ran = false;
  whenModal<TEsteticaDieteStampaDlg>([&](TEsteticaDieteStampaDlg* d) {
    // STAMPA 1: the second template of "Lettere", loaded into the letter report; no options.
    EXPECT_EQ(d->tipoStampa, 2);
    EXPECT_TRUE(d->CheckBox1->isHidden() && d->CheckBox5->isHidden());
    EXPECT_EQ(main->reports.last(), "Lettere16");
    EXPECT_EQ(dm->frxReport, d->frxReport2);
    EXPECT_EQ(d->ComboBoxReport->currentIndex(), 1);
    EXPECT_EQ(main->count(1036), 1);
    EXPECT_EQ(w->ReportElenco->title(), "Report Corrente (Lettera due)");
    ASSERT_EQ(w->ReportElenco->actions().size(), 2);
    const QString text = pdf("lettera.pdf");
    EXPECT_TRUE(text.contains("Lettera due per ROSSI MARIA")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Poco sale e molta acqua")) << qPrintable(text);
    EXPECT_FALSE(text.contains("segnaposto"));
    EXPECT_TRUE(d->frxReport2->VariableExists("\"Cognome\"") && d->frxReport2->VariableExists("Dottore"));
    // Another template from the chart's menu: loaded by the main program (1036).
    w->ReportElenco->actions().at(0)->trigger();
    EXPECT_EQ(main->count(1036), 2);
    EXPECT_EQ(w->ReportElenco->title(), "Report Corrente (Lettera uno)");
    EXPECT_TRUE(pdf("uno.pdf").contains("Lettera uno per ROSSI"));
    d->BtnEsci->click();
  }, &ran);
  w->ActionDieteStampa->trigger();
  ASSERT_TRUE(ran) << promptTexts();
  EXPECT_EQ(dm->frxReport, w->frxReport1);
  EXPECT_NE(w->ReportElenco->title(), "Report Corrente (Lettera uno)");

  // A document asking for a template the group does not have: the one last used.
  w->IBDocDiete->next();
  ASSERT_EQ(w->MemoDietaPrecomp->toPlainText(), "Solo verdure");
  ran = false;
  whenModal<TEsteticaDieteStampaDlg>([&](TEsteticaDieteStampaDlg* d) {
    EXPECT_EQ(d->tipoStampa, 8);
    EXPECT_EQ(d->ComboBoxReport->count(), 2);
    EXPECT_EQ(d->ComboBoxReport->currentIndex(), 0);
    EXPECT_EQ(main->count(1036), 2);
    EXPECT_TRUE(pdf("sola.pdf").contains("Lettera uno per ROSSI"));
    d->BtnEsci->click();
  }, &ran);
  w->ActionDieteStampa->trigger();
  EXPECT_TRUE(ran) << promptTexts();
}
