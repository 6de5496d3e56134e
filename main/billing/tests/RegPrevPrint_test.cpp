// The quote editor's printing (the stock template to PDF, the store after it), its
// notes ("Note sul preventivo" on NOTE_PREV and the templates of the folder's
// treatment codes) and its patient signature from the tablet queue.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "BillingDialogFixture.h"
#include "CollegaDlg.h"
#include "DMClt.h"
#include "RegPrev.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "PropertyGrid.h"
#include "../../../platform/report/tests/ReportTestUtil.h"

namespace {

class RegPrevPrint : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterRegPrevDialog();
    chart(1, "16", "0", "300", "300");
    chart(2, "26", "0", "200", "200");
    savedDialog = rpt::Report::PrintDialog;
    rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
      printed << tmp.filePath(QString("stampa%1.pdf").arg(printed.size()));
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(printed.last());
      return true;
    };
  }
  void TearDown() override {
    rpt::Report::PrintDialog = savedDialog;
    DMDialogs().RegPrev = {};
    BillingDialogTest::TearDown();
  }
  QTemporaryDir tmp;
  QStringList printed;
  decltype(rpt::Report::PrintDialog) savedDialog;
};

QString signature(QColor c) {
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(c);
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return QString("{\"firmapaziente\":\"data:image/png;base64,%1\"}").arg(QString::fromLatin1(png.toBase64()));
}

TEST_F(RegPrevPrint, APrintGoesToTheStockTemplateAndTheQuoteIsStoredAfterIt) {
  QFile::link(realBin + "/report", bin + "/report");
  ini("preventivi", "memorizza", "1");
  start();
  QString printDate;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    EXPECT_FALSE(d.TBXComboReport->actions().isEmpty());  // the group's templates listed
    prompter.answer(ui::Button::Yes);                      // "Memorizzare il preventivo?"
    dm->Action("ActionStampa")->trigger();
    printDate = d.MemTablePrevGen->fieldByName("Data_st_preventivo").asString();
    d.ButtonAnnulla->click();
  })) << promptTexts();
  ASSERT_EQ(printed.size(), 1) << promptTexts();
  EXPECT_GT(QFileInfo(printed[0]).size(), 1000);
  EXPECT_TRUE(shown("Memorizzare il preventivo?")) << promptTexts();
  EXPECT_FALSE(printDate.isEmpty());
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO = 20"), "1");  // the snapshot stored after the print
  EXPECT_EQ(one("select count(*) from DETTAGLIOFAT"), "2");
}

// The printed quote carries the practice's printed heading (the default one for a folder
// without a heading of its own) and names the folder's doctor, by his list name when he
// has no full name; without a doctor no "Medico curante:" is printed. The birth line
// names what is known of place and date, and is left out when neither is.
TEST_F(RegPrevPrint, ThePrintedQuoteCarriesTheHeadingAndTheDoctor) {
  if (!rpttest::haveTool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  QFile::link(realBin + "/report", bin + "/report");
  cfg("update IMP_CONTAB set INTESTAZIONE = 'H1'");
  cfg("update INTESTAZIONI set TESTATA = '{\\rtf1\\ansi Via Roma 1, 10100 Torino\\par P.IVA 12345678903\\par}' "
      "where SIGLA = 'H1'");
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE) values ('ZB', 'Dott.ssa Zeta Bianchi')");
  sql("update CARTELLE set INTESTAZIONE = null, DOTTORE = 'ZB'");
  start();
  const struct {
    const char* doctor;
    const char* natoA;
    const char* nascita;
    const char* birthLine;  // "" when no birth line is printed
  } cases[] = {
      {"ZB", "Torino", "1980-03-15", "Nato a Torino il 15/03/1980"},
      {"", "", "", ""},
      {"ZB", "Torino", "", "Nato a Torino"},
      {"ZB", "", "1980-03-15", "Nato il 15/03/1980"},
  };
  for (const auto& c : cases) {
    sql(QString("update CARTELLE set DOTTORE = %1").arg(*c.doctor ? QString("'%1'").arg(c.doctor) : QString("null")));
    sql(QString("update ANAGRAFICA set NATO_A = %1, DATA_DI_NASCITA = %2 where CODICE_CLIENTE = 12")
            .arg(*c.natoA ? QString("'%1'").arg(c.natoA) : QString("null"),
                 *c.nascita ? QString("'%1'").arg(c.nascita) : QString("null")));
    dm->ReloadPaziente();
    printed.clear();
    ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
      dm->Action("ActionStampa")->trigger();
      d.ButtonAnnulla->click();
    })) << promptTexts();
    ASSERT_EQ(printed.size(), 1) << promptTexts();
    const QString text = rpttest::pdfText(printed[0]);
    EXPECT_TRUE(text.contains("Studio")) << text.toStdString();
    EXPECT_TRUE(text.contains("Via Roma 1, 10100 Torino")) << text.toStdString();
    EXPECT_TRUE(text.contains("P.IVA 12345678903")) << text.toStdString();
    EXPECT_EQ(text.contains("Medico curante: Dott.ssa Zeta Bianchi"), *c.doctor == 'Z') << text.toStdString();
    EXPECT_EQ(text.contains("Medico curante"), *c.doctor == 'Z') << text.toStdString();
    const QStringList lines = text.split('\n');
    const QStringList birth = lines.filter(QRegularExpression("^\\s*Nato"));
    EXPECT_EQ(birth.isEmpty() ? QString() : birth.first().trimmed(), QString(c.birthLine)) << text.toStdString();
  }
}

TEST_F(RegPrevPrint, NotesAreStoredOnTheFolderAndEmptyNotesBecomeNull) {
  start();
  bool boldBefore = true, boldWith = false, boldAfter = true;
  QString stored, cleared;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    boldBefore = d.ButtonNote->font().bold();
    d.SalvaNotePrev("{\\rtf1 Impianto in due tempi\\par}");
    boldWith = d.ButtonNote->font().bold();
    stored = one("select NOTE_PREV from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
    d.SalvaNotePrev(QByteArray());
    boldAfter = d.ButtonNote->font().bold();
    cleared = one("select coalesce(NOTE_PREV, 'null') from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_FALSE(boldBefore);
  EXPECT_TRUE(boldWith);
  EXPECT_FALSE(boldAfter);
  EXPECT_TRUE(stored.contains("Impianto in due tempi")) << stored.toStdString();
  EXPECT_EQ(cleared, "null");
}

TEST_F(RegPrevPrint, TheTreatmentTemplatesAreTheLinkedOnesOfTheFolderCodesEachOnce) {
  cfg("create table COD_NOTE (TERAPIA varchar(10) not null, PROGRESSIVO smallint default 0 not null, ID_COD integer "
      "not null, DESCRIZIONE varchar(60), PREZZO numeric(15,4), ID_DOC3 integer, primary key (TERAPIA, PROGRESSIVO, "
      "ID_COD))");
  cfg("insert into COD_NOTE (TERAPIA, PROGRESSIVO, ID_COD, ID_DOC3) values ('OTT', 0, 1, 7)");
  cfg("insert into COD_NOTE (TERAPIA, PROGRESSIVO, ID_COD, ID_DOC3) values ('PER', 0, 2, 7)");  // the same template
  cfg("insert into COD_NOTE (TERAPIA, PROGRESSIVO, ID_COD, ID_DOC3) values ('IGI', 0, 3, 9)");
  cfg("insert into COD_NOTE (TERAPIA, PROGRESSIVO, ID_COD, ID_DOC3) values ('SIG', 0, 4, null)");
  cfg("insert into COD_NOTE (TERAPIA, PROGRESSIVO, ID_COD, ID_DOC3) values ('IGI', 1, 5, 11)");  // an attachment
  sql("update CARTELLE set PREZZIARIO = 'COD_NOTE' where CODICE_CLIENTE = 12");
  chart(3, "11", "0", "50", "50");
  chart(4, "12", "0", "50", "50");
  chart(5, "13", "0", "50", "50");
  sql("update CLINICA set TERAPIA = case AUTOID when 1 then 'OTT' when 2 then 'PER' when 3 then 'IGI' when 4 then 'SIG' "
      "else 'XXX' end");
  start();
  QStringList found, none;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    for (const TListedDocRecord& r : d.DocumentiPrestazioni()) found << QString("%1 %2").arg(r.id_doc).arg(r.Descr);
    sql("update CLINICA set TERAPIA = 'XXX'");
    for (const TListedDocRecord& r : d.DocumentiPrestazioni()) none << r.Descr;
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_EQ(found, (QStringList{"9 IGI", "7 OTT"}));
  EXPECT_TRUE(none.isEmpty()) << none.join(",").toStdString();
}

TEST_F(RegPrevPrint, TheTabletQueueShowsEachSignatureInTurnAndAHandedInOneIsNotRemovable) {
  cfg("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE, CAMPO_MEMO) values ('2025-01-01 10:00:00', 'PC', "
      "-4, 2, 'B12', '[" + signature(Qt::red) + "," + signature(Qt::blue) + "]')");
  start();
  QList<bool> panel, removable, pdf;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    for (int i = 0; i < 2; ++i) {
      panel << !d.PanelFirma->isHidden();
      removable << !d.ButtonEliminaFirma->isHidden();
      pdf << d.ButtonGeneraPdf->isEnabled();
      d.ButtonEliminaFirma->click();
    }
    panel << !d.PanelFirma->isHidden();
    pdf << d.ButtonGeneraPdf->isEnabled();
    // A malformed signature handed in leaves "Genera Pdf" off and the editor usable.
    d.VerificaFirmaTablet("{\"firmapaziente\":\"data:image/png;base64,@@@\"}");
    pdf << d.ButtonGeneraPdf->isEnabled();
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_EQ(panel, (QList<bool>{true, true, false}));
  EXPECT_EQ(removable, (QList<bool>{true, true}));
  EXPECT_EQ(pdf, (QList<bool>{true, true, false, false}));
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from WEBLOG").toInt(), 0);
}

TEST_F(RegPrevPrint, TheDataModuleHandsATabletSignatureToTheQuoteThroughItsInterface) {
  start();
  std::unique_ptr<IRegPrevDialog> editor = DMDialogs().RegPrev();
  TRegPrevDlg* d = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<TRegPrevDlg*>(w)) d = r;
  ASSERT_NE(d, nullptr);
  editor->VerificaFirmaTablet(signature(Qt::green));
  EXPECT_FALSE(d->PanelFirma->isHidden());
  EXPECT_FALSE(d->ImageFirmaBar->isHidden());
  EXPECT_TRUE(d->ButtonGeneraPdf->isEnabled());
  EXPECT_TRUE(d->ButtonEliminaFirma->isHidden());  // not queued
  // Empty with nothing queued: the quote keeps what it shows.
  editor->VerificaFirmaTablet(QString());
  EXPECT_FALSE(d->PanelFirma->isHidden());
  EXPECT_TRUE(d->ButtonGeneraPdf->isEnabled());
}

// "Firma" (and a click on the bottom-bar picture) signs on the configured device: without
// one it says so; on the pad the bar shows the signature, the button goes and the
// report's "Firma*" pictures print it. "QR" runs the data module's quote QR command.
// The header grid's "Personalizza Campi" chooses the rows shown.
TEST_F(RegPrevPrint, FirmaQrAndTheHeaderRowsChosen) {
  start();
  int qr = 0;
  QObject::connect(dm->Action("ActionQRPrev"), &QAction::triggered, [&] { ++qr; });
  bool noteRowShown = true;
  billingtest::TFirmaSulPad signature;
  ASSERT_TRUE(openQuote([&](TRegPrevDlg& d) {
    signature = billingtest::firmaSulPad(dm->QuorDevice(), d.ButtonFirma, d.ImageFirmaBar, d.frxReport, "firma1");
    d.ButtonQR->click();
    // The row chooser: "Note" unticked.
    dmtest::whenShown<QDialog>([](QDialog& c) {
      auto* list = c.findChild<QListWidget*>("Rows");
      for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->text() == "Note") list->item(i)->setCheckState(Qt::Unchecked);
      c.accept();
    });
    d.ActionPersonalizzaGriglia->trigger();
    noteRowShown = d.cxDBVerticalGrid1->rowVisible(d.cxDBVerticalGrid1->rowNameOf("Descrizione"));
    d.ButtonAnnulla->click();
  })) << promptTexts();
  EXPECT_TRUE(shown("Nessun device di acquisizione configurato")) << promptTexts();
  billingtest::expectSignedOnThePad(signature);
  EXPECT_EQ(qr, 1);
  EXPECT_FALSE(noteRowShown);
}

}  // namespace
