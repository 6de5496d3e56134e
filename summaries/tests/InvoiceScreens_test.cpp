// The invoice list in the real main window over listed data files: the numbering
// check, the customer invoice view (OK commits, cancel rolls back, a sent invoice
// keeps its number), the supplier editor from a row, paying a supplier invoice with
// its due dates, the carry-forward rows, the zip of the scanned invoices; the
// window's width.
#include <zip.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "DataModuleFixture.h"
#include "DatiGenForm.h"
#include "FatClie.h"
#include "FatForn.h"
#include "Fatture.h"
#include "GridView.h"
#include "InvoiceFixture.h"
#include "LMRiepMain.h"
#include "PropertyGrid.h"
#include "RiepScreensFixture.h"
#include "RiepPagContDlg.h"
#include "SqlDataSet.h"
#include "XlsxExport.h"
#include "dbNameUtils.h"

using namespace invtest;

namespace {

// Drives screen 2 inside the main window that the base class provides. Stored results are read
// back through a connection of the test's own, so an edit that stayed in the screen's memory
// cannot pass for a committed one.
class InvoiceScreensTest : public rieptest::RiepScreensTest {
protected:
  TFattureForm* s = nullptr;

  // The base goes first because cfg() needs the configuration database. Each table is emptied
  // before its one row goes in, so the screens find known values.
  void SetUp() override {
    RiepScreensTest::SetUp();
    RegisterInvoiceScreens();
    qputenv("HOME", tmp.file("home").toUtf8());
    cfg("delete from IVA");
    cfg("insert into IVA (SIGLA, DESCR, VALORE) values ('22', 'Iva 22', 22)");
    cfg("delete from TIPOPAG");
    cfg("insert into TIPOPAG (SIGLA, DESCRIZIONE) values ('BO', 'Bonifico')");
    cfg("delete from CASSA_BANCHE");
    cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('B1', 'Banca uno')");
  }
  void TearDown() override {
    forgetScreens({2});
    RiepScreensTest::TearDown();
  }
  // The data files must be complete before this call: Avvia() at its end fills the customer and
  // supplier lists that the tests read straight away.
  void start(const QStringList& paths) {
    startMarch(paths);
    w->OpenScreen(2);
    s = dynamic_cast<TFattureForm*>(w->CurrentScreen());
    ASSERT_NE(s, nullptr);
    s->Avvia();
  }
};

TEST_F(InvoiceScreensTest, NumberingCheckAndTheCustomerInvoiceView) {
  // TS_PROTINVIO makes 102 the sent invoice that the dialog part below needs. The 5000 for
  // COD_CONTAB_GEN lies above the AUTOIDs the tests name, 101 to 402.
  const QString f = pattest::newFileWith(practiceA() << "update CONTAB set TS_PROTINVIO = 'P1' where AUTOID = 102",
                                         {{"COD_CONTAB_GEN", 5000}});
  start({f});
  EXPECT_EQ(s->list.Clienti.recordCount(), 4);  // carry-forward + 1, 2, 4 B
  QStringList shown;
  // The handler is set before the click because the click comes back only once the dialog is
  // closed, and accept() is what closes it. Numbers 1, 2 and 4 leave one gap, hence one line.
  dmtest::whenShown<TNumFattureDlg>([&](TNumFattureDlg& d) {
    for (int i = 0; i < d.ListBox1->count(); ++i) shown << d.ListBox1->item(i)->text();
    d.accept();
  });
  s->SpeedButton1Click();
  EXPECT_EQ(shown, QStringList{"Manca la fattura numero 3"});

  // the carry-forward row opens nothing
  s->list.Clienti.first();
  // Codice -1 marks the carry-forward row, which stands for no single invoice. No handler is set
  // for the double click, as no dialog should open.
  ASSERT_EQ(s->list.Clienti.fieldByName("Codice").asInteger(), -1);
  s->cxGrid1DBTableFatClieCellDblClick();

  // a sent invoice keeps date, number and suffix; OK commits the note, the list runs again
  ASSERT_TRUE(s->list.Clienti.locate("ID", 102));
  // Both start at the value that fails the checks below, so a dialog that did not appear cannot
  // pass.
  bool readOnly = false, partita = true;
  dmtest::whenShown<TFatClieDlg>([&](TFatClieDlg& d) {
    ui::PropertyGrid* g = d.cxGrid1DBCardView1;
    readOnly = g->rowReadOnly(g->rowNameOf("NUMERO")) && g->rowReadOnly(g->rowNameOf("DATA")) &&
               g->rowReadOnly(g->rowNameOf("APICE")) && !g->rowReadOnly(g->rowNameOf("DESCRIZIONE"));
    // isVisibleTo() asks whether the pane would show along with its dialog, so the answer does not
    // depend on the dialog already being on the screen.
    partita = d.findChild<QWidget*>("PanelPartita")->isVisibleTo(&d);
    d.IBContabFat->edit();
    d.IBContabFat->fieldByName("DESCRIZIONE").setAsString("corretta");
    d.findChild<QPushButton*>("BtnOk")->click();
  });
  s->cxGrid1DBTableFatClieCellDblClick();
  EXPECT_TRUE(readOnly);
  EXPECT_FALSE(partita);  // no open-items mode: no payments pane
  auto d = pattest::open(f);
  EXPECT_EQ(pattest::rows(d.get(), "select DESCRIZIONE from CONTAB where AUTOID = 102"), QStringList{"corretta"});
  // Ends the transaction of this read, so the next select on the connection starts afresh and not
  // from an older view of the data.
  d->defaultTransaction()->commit();
  EXPECT_EQ(s->list.Clienti.fieldByName("ID").asInteger(), 102);
  EXPECT_EQ(s->list.Clienti.fieldByName("Descrizione").asString(), "corretta");

  // open-items mode: the payments up to the period's end in the pane; cancel keeps nothing
  s->CBApertePag->setChecked(true);
  // Ticking the box brings up the open-items window; closing that window at the end of the test
  // unticks the box again.
  ASSERT_NE(s->PartiteAperteFrm(), nullptr);
  ASSERT_TRUE(s->list.Clienti.locate("ID", 101));
  int payments = -1;
  dmtest::whenShown<TFatClieDlg>([&](TFatClieDlg& d) {
    payments = d.KBMemPartita->recordCount();
    d.IBContabFat->edit();
    d.IBContabFat->fieldByName("DESCRIZIONE").setAsString("annullata");
    d.reject();
  });
  s->cxGrid1DBTableFatClieCellDblClick();
  EXPECT_EQ(payments, 1);
  // Invoice 101 has no description: coalesce turns the null into '-', while an edit that survived
  // the cancel would read 'annullata'.
  EXPECT_EQ(pattest::rows(d.get(), "select coalesce(DESCRIZIONE, '-') from CONTAB where AUTOID = 101"), QStringList{"-"});
  d->defaultTransaction()->commit();
  s->PartiteAperteFrm()->close();
  EXPECT_FALSE(s->CBApertePag->isChecked());
}

// Invoice 301 is worth 1000 plus 220 VAT; rows 401 and 402 are its two due dates of 610, together
// the same 1220. Paying marks the invoice, adds a payment and, on Yes, removes both due dates.
TEST_F(InvoiceScreensTest, SupplierInvoicePaidWithItsDueDatesAndEditedFromItsRow) {
  const QString f = pattest::newFileWith(
      practiceA() << "update CONTAB set INSCADENZA = '1' where AUTOID = 301"
                  << contab({9, 401, 2, "2026-04-04", "F1", "610", {"PAGATO='0'"}})
                  << contab({9, 402, 2, "2026-05-04", "F1", "610", {"PAGATO='0'"}}),
      {{"COD_CONTAB_GEN", 5000}});
  start({f});
  ASSERT_TRUE(s->list.Fornitori.locate("ID", 301));
  EXPECT_TRUE(s->ActionPagaUpdate());
  dmtest::whenShown<TRiepPagContDlg>([](TRiepPagContDlg& d) { d.BtnOk->click(); });
  prompter.answer(ui::Button::Yes);  // "Elimino le scadenze associate?"
  s->ActionPagaExecute();
  EXPECT_TRUE(prompter.texts().contains("Elimino le scadenze associate?"));
  auto d = pattest::open(f);
  // Two rows are left: the invoice (TIPO 7), now paid and without its due mark, and the payment
  // (TIPO 8) with the same amounts. Due dates still there would make extra rows.
  EXPECT_EQ(pattest::rows(d.get(), "select TIPO, NUMERO, IMPORTO, IMPORTOIVA, PAGATO, INSCADENZA from CONTAB where "
                                   "CODICE_CLIENTE = 9 order by TIPO"),
            (QStringList{"7|F1|1000|220|1|0", "8|F1|1000|220|0|0"}));
  d->defaultTransaction()->commit();
  EXPECT_TRUE(s->list.Fornitori.fieldByName("Pagata").asBoolean());
  EXPECT_FALSE(s->list.Fornitori.fieldByName("Inscadenza").asBoolean());
  EXPECT_FALSE(s->ActionPagaUpdate());

  // the supplier editor from the row: three lines, OK commits
  int lines = 0;
  dmtest::whenShown<TFatFornDlg>([&](TFatFornDlg& e) {
    lines = e.DsDetFat->recordCount();
    e.DataSource1->edit();
    e.DataSource1->fieldByName("DESCRIZIONE").setAsString("toner");
    e.BtnOk->click();
  });
  s->cxGrid2DBTableFatFornCellDblClick();
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(pattest::rows(d.get(), "select DESCRIZIONE from CONTAB where AUTOID = 301"), QStringList{"toner"});
  d->defaultTransaction()->commit();
}

TEST_F(InvoiceScreensTest, PayingWithoutDueDatesAndTheCarryForwardRow) {
  // Here 301 carries the due mark but has no due-date rows. Row 300 is dated January, before the
  // March period, and so ends up in the suppliers' carry-forward.
  const QString f = pattest::newFileWith(practiceA() << "update CONTAB set INSCADENZA = '1' where AUTOID = 301"
                                                     << contab({9, 300, 7, "2026-01-04", "F0", "10"}),
                                         {{"COD_CONTAB_GEN", 5000}});
  start({f});
  // the supplier carry-forward row stores nothing
  s->list.Fornitori.first();
  ASSERT_EQ(s->list.Fornitori.fieldByName("Codice").asInteger(), -1);
  s->ActionPagaExecute();
  s->cxGrid2DBTableFatFornCellDblClick();
  // "In Scad." without due dates: paid, the mark cleared, the user told
  ASSERT_TRUE(s->list.Fornitori.locate("ID", 301));
  dmtest::whenShown<TRiepPagContDlg>([](TRiepPagContDlg& d) { d.BtnOk->click(); });
  prompter.clear();
  s->ActionPagaExecute();
  EXPECT_EQ(prompter.texts(), QStringList{"Attenzione la fattura risulta in scadenza ma non ha nessuna scadenza associata"});
  EXPECT_FALSE(s->list.Fornitori.fieldByName("Inscadenza").asBoolean());
  auto d = pattest::open(f);
  // The count runs over the whole file: the one payment is that of 301, so the carry-forward row
  // tried earlier stored none.
  EXPECT_EQ(pattest::rows(d.get(), "select count(*) from CONTAB where TIPO = 8"), QStringList{"1"});
  d->defaultTransaction()->commit();
}

// Options, commands and grids (every optional column shown) leave the main window
// narrow enough for a 1366x768 screen.
TEST_F(InvoiceScreensTest, FitsA1366WideScreen) {
  start({pattest::newFileWith(practiceA(), {{"COD_CONTAB_GEN", 5000}})});
  for (QCheckBox* c : {s->CheckBoxFDett, s->CBImpRa, s->CBPrestAnno, s->CheckBox1}) c->setChecked(true);
  w->show();
  QCoreApplication::processEvents();
  // The hint is the width the layout asks for, minimumSize() one set on the window itself; either
  // could keep it wider than the screen.
  EXPECT_LE(w->minimumSizeHint().width(), 1366);
  EXPECT_LE(w->minimumSize().width(), 1366);
}

// Every grid of the screen, the carried-forward totals too, shows its filter row only
// while "Filtra" is ticked.
TEST_F(InvoiceScreensTest, EveryFilterRowFollowsFiltra) {
  start({pattest::newFileWith(practiceA(), {{"COD_CONTAB_GEN", 5000}})});
  const QList<ui::TGridView*> grids = s->findChildren<ui::TGridView*>();
  // Guards the loop below, which would pass without checking anything if no grid were found.
  ASSERT_GE(grids.size(), 3);
  // Off, on and off again: the row must also go away, whatever state the screen opened in.
  for (bool on : {false, true, false}) {
    s->CheckBox1->setChecked(on);
    for (ui::TGridView* g : grids) EXPECT_EQ(g->filterRowVisible(), on) << g->objectName().toStdString() << on;
  }
}

// The customer list exported as the export dialog does: dates are dates (serial
// numbers with a date format) and amounts numbers, never texts.
TEST_F(InvoiceScreensTest, ExportedDatesAndAmountsAreNumbers) {
  start({pattest::newFileWith(practiceA(), {{"COD_CONTAB_GEN", 5000}})});
  ui::TGridView* g = s->cxGrid1DBTableFatClie;
  const QString file = tmp.file("fatture.xlsx");
  QString error;
  ASSERT_TRUE(ExportGridToXlsx(*g->table()->model(), g->header(), file, &error)) << error.toStdString();
  QProcess unzip;
  unzip.start("unzip", {"-p", file, "xl/worksheets/sheet1.xml"});
  if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0) GTEST_SKIP() << "unzip not available";
  const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
  unzip.start("unzip", {"-p", file, "xl/sharedStrings.xml"});
  unzip.waitForFinished(10000);
  const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
  // A spreadsheet stores a date as the days since 30 December 1899, so 5 March 2026 is 46086.
  const qint64 serial = QDate(1899, 12, 30).daysTo(QDate(2026, 3, 5));  // invoice 2's date
  EXPECT_TRUE(sheet.contains(QString("<v>%1</v>").arg(serial))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains("<v>200</v>")) << sheet.toStdString();
  // Cells written as shared text would have their wording in this part of the workbook, so neither
  // the Italian nor the plain form may turn up there.
  for (const char* text : {"05/03/2026", "2026-03-05", "200,00", "200.00"}) EXPECT_FALSE(strings.contains(text)) << text;
}

TEST_F(InvoiceScreensTest, ZipOfTheScannedInvoicesReadBack) {
  QDir().mkpath(tmp.file("scans/a"));
  QDir().mkpath(tmp.file("scans/b"));
  // The same file name in two folders: the archive has to give the second one another name.
  for (const char* p : {"scans/a/fat.pdf", "scans/b/fat.pdf"}) {
    QFile x(tmp.file(p));
    ASSERT_TRUE(x.open(QIODevice::WriteOnly));
    x.write("pdf");
  }
  // Each SCANDOC matches the GUID_DOC of a DOCUMENTI row, whose LINK is the path of the scan. The
  // link of G3 names a file that is not created.
  const QString f = pattest::newFileWith(
      practiceA() << "update CONTAB set SCANDOC = 'G1' where AUTOID = 101"
                  << "update CONTAB set SCANDOC = 'G2' where AUTOID = 102"
                  << "update CONTAB set SCANDOC = 'G3' where AUTOID = 104"
                  << QString("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, GUID_DOC, LINK) values (7, 1, 'G1', '%1')")
                         .arg(tmp.file("scans/a/fat.pdf"))
                  << QString("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, GUID_DOC, LINK) values (7, 2, 'G2', '%1')")
                         .arg(tmp.file("scans/b/fat.pdf"))
                  << QString("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, GUID_DOC, LINK) values (7, 3, 'G3', '%1')")
                         .arg(tmp.file("scans/missing.pdf")),
      {{"COD_CONTAB_GEN", 5000}});
  start({f});
  QDir().mkpath(QFileInfo(s->ZipPath()).absolutePath());
  // A leftover that is no archive: if it were kept, zip_open() below would fail on it.
  QFile old(s->ZipPath());
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  prompter.clear();
  s->SPZIPClick();
  EXPECT_EQ(prompter.texts(), QStringList{"Operazione Terminata. Il file fatture.zip si trova sul Desktop"});
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(s->ZipPath()).constData(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr) << "the old file replaced by an archive";
  QStringList names;
  // The names are copied into QStrings here because zip_get_name() returns memory owned by the
  // archive, which zip_discard() frees. Discarding also closes it without writing.
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names << QString::fromUtf8(zip_get_name(za, i, 0));
  zip_discard(za);
  names.removeAll("distintafatture.pdf");  // present when the screen has a template
  EXPECT_EQ(names, (QStringList{"fat.pdf", "fat (2).pdf"}));  // the missing file left out
}

}  // namespace
