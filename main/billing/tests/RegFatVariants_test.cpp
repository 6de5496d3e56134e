// The invoice editor's variants and printing driven as a user would, through the
// data module's commands on an embedded patient file: credit notes from an invoice
// and typed freely, pro-forma invoices and their template, advance and balance
// invoices, printing to a stored PDF and reprinting, the stamp identifier.
#include <QAbstractItemModel>
#include <QTreeView>
#include <QBuffer>
#include <QApplication>
#include <QCoreApplication>
#include <QTableView>
#include <QCheckBox>
#include <QRadioButton>
#include <QDir>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileInfo>
#include <QScreen>
#include <QImage>
#include <QSpinBox>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QDateEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "DMClt.h"
#include "DMCltFields.h"
#include "MoneyFixture.h"
#include "BillingDialogFixture.h"
#include "QuorDevice.h"
#include "AccontoDlg.h"
#include "FatAddPrest.h"
#include "FatImp.h"
#include "RegFatSelectPrest.h"
#include "ChangeNum.h"
#include "NotaCredito.h"
#include "QsLocale.h"
#include "RegFat.h"
#include "RegFatPercentuali.h"
#include "Report.h"
#include "UrlSink.h"
#include "UserRegistry.h"
#include "../../../platform/report/tests/ReportTestUtil.h"

namespace {

// Common ground for the editor tests. A test seeds rows with sql() and cfg(), calls start(),
// registers what the user does in the editor, and opens it. The act stores what it saw in locals,
// and the database is checked once the editor is closed. The cloud link, the print dialog hook and
// the dialog factories are set globally here, so they must be undone in TearDown.
class RegFatVariants : public moneytest::MoneyTest {
protected:
  moneytest::RecordingCloud cloud;
  // The print dialog hook is shared by the whole process. The value found in SetUp is kept here so
  // that TearDown can put it back.
  std::function<bool(QPrinter&, QWidget*)> savedDialog;
  // Output files in the order the print dialog was asked for. Its size is therefore the number of
  // prints that went through the dialog, and its entries can be read back with pdftotext.
  QStringList printed;
  QString archive;

  // The base SetUp runs first because the database and temporary folder helpers used below come
  // from it. The rows seeded here are in place before a test calls start().
  void SetUp() override {
    MoneyTest::SetUp();
    prompter.setAcknowledgeBoxes(true);
    RegisterRegFatDialog();
    SetCloudLink(&cloud);
    // The defaults that the expected amounts rest on. NOBOLLO is '1' here, and the test that
    // expects "Bollo € 2,00" in print sets it to '0'. MOD_BOLLO is 0, and the stamp identifier
    // test raises it to 2.
    cfg("update IMP_CONTAB set TIPO = 1, TESTO = 0, NOSCONTO = '1', BOLLO = 2, IMPMINBOLLO = 77.47, NOBOLLO = '1', "
        "IVA = 22, RA = 20, SCONTABOLLO = '0', NUMFATT_BEFOREPOST = null, NOCHECKNUMFATT = 1, MOD_BOLLO = 0");
    archive = tmp.file("archivio");
    cfg(QString("update IMP_IMMAGINI set EXTERNAL_FOLDER = '%1'").arg(archive));
    sql("update ANAGRAFICA set CASSA = 'C1'");
    // Invoice 12/A of heading H2 with a treatment line and a discount line.
    sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, APICE, INTESTAZIONE, "
                "IMPORTO, IMPORTOIVA, TIPOFAT, CF) values (12, 1, 60, 1, '%1', 12, '/A', 'H2', 90, 19.8, 'S', 'X')")
            .arg(moneytest::thisYear(3)));
    // The two lines add up to the invoice: 100 - 10 = 90, and 22% of 90 gives the 19.8 of
    // IMPORTOIVA. This line carries a treatment code and IDTER 501, which the discount line lacks,
    // and a credit note made from the invoice takes over this line alone.
    sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO, Q, TERAPIA, "
        "IDTER, PREZZO_CONV) values (12, 1, 60, 1, 'Otturazione su 16', 100, 1, 'OTT', 501, 0)");
    sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO) values "
        "(12, 1, 60, 2, 'Sconto', -10)");
    treatment(501, "OTT", "Otturazione", "100", "60");
    savedDialog = rpt::Report::PrintDialog;
    // Stands in for the user accepting the print dialog. The name is built from the list size
    // before the entry is added, so the first print goes to stampa0.pdf and the second to
    // stampa1.pdf. Clearing the list starts again at stampa0.pdf, so a test that does so must read
    // the earlier PDF first.
    rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
      printed << tmp.file(QString("stampa%1.pdf").arg(printed.size()));
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(printed.last());
      return true;
    };
  }
  // The hook captures this fixture and the cloud link points to one of its members, so both are
  // detached before the fixture goes. Assigning a default TDMDialogs drops the factories
  // registered in SetUp.
  void TearDown() override {
    rpt::Report::PrintDialog = savedDialog;
    SetCloudLink(nullptr);
    DMDialogs() = TDMDialogs();
    MoneyTest::TearDown();
  }
  // Adds a done treatment on tooth 16 of folder 1 of patient 12. idfatt goes into the SQL
  // unquoted, so "null" means not yet invoiced and "60" links it to an invoice. The id fills both
  // AUTOID and VIEWID through the repeated %1. The remaining texts are replaced in a single arg()
  // call, so a percent sign in one of them is not taken for a placeholder.
  void treatment(int id, const char* code, const char* descr, const char* price, const char* idfatt) {
    sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, STATO, "
                "PREZZO, PREZZOSC, DATA, DATAFATTO, IDFATT, PROGRESSIVO, VIEWID) values (12, 1, %1, '16', '%2', '%3', "
                "'1', 0, %4, %4, '%5', '%5', %6, 0, %1)")
            .arg(id)
            .arg(code, descr, price, moneytest::thisYear(2), idfatt));
  }
  // Makes the stock report folder reachable through a symbolic link. A test can later take the
  // folder away by removing the link, which leaves the real templates untouched.
  void linkStockTemplates() { QFile::link(realBin + "/report", bin + "/report"); }
  // First row of a query, or an empty string when there is none. That is why tests check an id
  // with isEmpty() before building further queries from it.
  QString one(const QString& q) { return rows(q).value(0); }
  // Flattens the editor's lines to "description|amount" for comparison. Amounts come out with two
  // decimals and a comma, as in "Otturazione su 16|-100,00", while the same value read by rows()
  // from the database is "-100".
  static QStringList lines(TRegFatDlg& d) {
    QStringList out;
    for (const fattura::TLine& l : d.Lines()) out << l.Descrizione + "|" + l.PrInternal.toString(2);
    return out;
  }
  // What the accounting folder's invoice commands do: kind 0 invoice, 1 pro-forma,
  // 2 credit note, 3 credit note of the current invoice; then act on the shown editor.
  bool openNew(int kind, std::function<void(TRegFatDlg&)> act) {
    // Read before the append below, which moves the dataset off the current invoice. With row 60
    // current, kind 3 gives 60. Kind 2 gives -2, the free credit note that asks for its data, and
    // the other kinds give -1, which opens the editor on the dataset's current record.
    const int copyFrom = kind == 3 ? FieldInt(dm->IBContabFat, "AUTOID") : kind == 2 ? -2 : -1;
    // Registered before EditInvoice, because callers read the results as soon as that call
    // returns: by then the act must have run and closed the editor.
    dmtest::whenShown<TRegFatDlg>(act);
    {
      const int old = dm->IBContabFat->tag();
      // The tag is 6 just while the record is appended, and the old value is put back at once so
      // that later appends on the same dataset are not affected.
      dm->IBContabFat->setTag(kind == 1 ? 6 : old);
      dm->IBContabFat->append();
      dm->IBContabFat->setTag(old);
    }
    // Both credit note kinds get type 'M'. The field can be set because the append has left the
    // dataset in insert state, and it has to be set before the editor opens on the record.
    if (kind >= 2) dm->IBContabFat->fieldByName("TIPOFAT").setAsString("M");
    return dm->EditInvoice(copyFrom);
  }
  // Reads the templates of one group, in order of ID, through a connection of its own. It
  // therefore sees what has been committed to the configuration database, not edits still pending
  // in the data module.
  QStringList stampe(const char* group) {
    return cfgtest::Conn(configPath()).rows(QString("select NOME_REPORT from STAMPE where TIPO = '%1' order by ID").arg(group));
  }
};

TEST_F(RegFatVariants, ACreditNoteFromAnInvoiceRefundsItsTreatmentLinesAndLinksNothing) {
  start();
  // Kind 3 takes its source from the current row, so invoice 60 must be located before openNew.
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 60));
  QStringList shown;
  QString total;
  openNew(3, [&](TRegFatDlg& d) {
    shown = lines(d);
    total = d.LabelTot->text();
    d.CheckBoxPag->setChecked(false);
    d.ButtonOk->click();
  });
  EXPECT_EQ(shown, QStringList{"Otturazione su 16|-100,00"}) << promptTexts();
  EXPECT_EQ(total, "-100,00");
  const QString id = one("select AUTOID from CONTAB where TIPO = 1 and TIPOFAT = 'M'");
  ASSERT_FALSE(id.isEmpty()) << promptTexts();
  // Numbered from the heading's invoice counter like any invoice, never a number given before.
  EXPECT_EQ(rows("select NUMERO, IMPORTO, TS_NUM_RIMB from CONTAB where AUTOID = " + id), QStringList{"41|-100|12/A"});
  EXPECT_TRUE(one("select TS_DATA_RIMB from CONTAB where AUTOID = " + id).startsWith(moneytest::thisYear(3)));
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO = 1 and INTESTAZIONE = 'H2' and NUMERO = 41"), "1");
  EXPECT_EQ(counter("H2"), 41);
  EXPECT_EQ(rows("select DESCRIZIONE, PREZZO, TERAPIA, IDTER from DETTAGLIOFAT where AUTOID = " + id),
            QStringList{"Otturazione su 16|-100|OTT|501"});
  EXPECT_EQ(one("select IDFATT from CLINICA where AUTOID = 501"), "60");  // the treatment stays with its invoice
}

TEST_F(RegFatVariants, AFreeCreditNoteAsksNumberDateAndAmount) {
  start();
  // The dialog asking for the refunded invoice is filled in before the editor's act runs, so its
  // handler is registered ahead of openNew. The amount is typed as a positive 50 and becomes a
  // line of -50,00. The date 4 March 2025 appears in the description as 04/03/2025.
  dmtest::whenShown<TnotacreditoDlg>([](TnotacreditoDlg& n) {
    n.Edit1->setText("7");
    n.cxDateEdit1->setDate(QDate(2025, 3, 4));
    n.cxCalcEdit1->setText("50");
    n.ButtonOk->click();
  });
  QStringList shown;
  openNew(2, [&](TRegFatDlg& d) {
    shown = lines(d);
    d.CheckBoxPag->setChecked(false);
    d.ButtonOk->click();
  });
  EXPECT_EQ(shown, QStringList{"Nota di credito per fattura 7 del 04/03/2025|-50,00"}) << promptTexts();
  EXPECT_EQ(rows("select NUMERO, IMPORTO, TS_NUM_RIMB, TIPOFAT from CONTAB where TIPO = 1 and TIPOFAT = 'M'"),
            QStringList{"41|-50|7|M"});
}

TEST_F(RegFatVariants, TheProFormaTemplateIsMadeOnceFromTheStockFileOrFromTheInvoiceTemplate) {
  linkStockTemplates();
  start();
  QString title;
  // The second pass finds the template made by the first. The group must still list a single
  // "ProForma" afterwards, and as both editors are cancelled no TIPO 6 record is left.
  for (int i = 0; i < 2; ++i) {
    // Queued once per pass, since each answer serves one question. It has to be there before
    // openNew, because the question comes while the act is clicking Annulla.
    prompter.answer(ui::Button::Yes);  // leave the new pro-forma
    openNew(1, [&](TRegFatDlg& d) {
      title = d.windowTitle();
      EXPECT_EQ(dm->tipoStampe, "FatturazionePF");
      EXPECT_EQ(d.frxReport->FileName, "ProForma");
      d.ButtonAnnulla->click();
    });
  }
  EXPECT_EQ(title, "Fattura ProForma");
  EXPECT_EQ(stampe("FatturazionePF"), QStringList{"ProForma"});
  EXPECT_EQ(one("select count(*) from CONTAB where TIPO = 6"), "0");
}

TEST_F(RegFatVariants, WithoutTheStockFileTheProFormaTemplateCopiesTheInvoiceTemplate) {
  linkStockTemplates();
  start();
  // The invoice template is imported by a first invoice; then the stock folder goes.
  openNew(0, [&](TRegFatDlg& d) {
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  ASSERT_EQ(stampe("Fatturazione"), QStringList{"Fatturazione"}) << promptTexts();
  // Removes the link and not the folder it points to. This must come after the first invoice,
  // which has already brought the "Fatturazione" template into the configuration, since that is
  // the template the pro-forma is then copied from.
  QFile::remove(bin + "/report");
  prompter.answer(ui::Button::Yes);
  openNew(1, [&](TRegFatDlg& d) { d.ButtonAnnulla->click(); });
  EXPECT_EQ(stampe("FatturazionePF"), QStringList{"ProForma"});
  EXPECT_TRUE(shown("E' stato creato un nuovo report per gli le Fatture ProForma")) << promptTexts();
}

TEST_F(RegFatVariants, AnInvoicePrintedToAStoredPdfIsLinkedAndAReprintStoresNoSecondPdf) {
  linkStockTemplates();
  treatment(502, "IGI", "Igiene", "50", "null");
  // treatment() dates its rows before invoice 60, so both dates are moved past that invoice for
  // the new one to list the treatment.
  sql("update CLINICA set DATA = '" + moneytest::thisYear(10) + "', DATAFATTO = '" + moneytest::thisYear(10) +
      "' where AUTOID = 502");  // done after the balance invoice 12/A
  cfg("update OPERATORI set DESCRIZIONE = DESCRIZIONE");
  start();
  openNew(0, [&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    // The invoice template stores its PDF among the documents: the print menu's switch shows it.
    dm->IBStampe->edit();
    dm->IBStampe->fieldByName("SAVEPDF").setAsString("1");
    dm->IBStampe->post();
    // The template has to be loaded again after the post. Setting SAVEPDF changes the stored row,
    // and savePdfReport is checked to be 1 after this reload.
    dm->CaricaReportFromMemo(d.TBXComboReport);
    // An ASSERT inside the act returns from the lambda alone. The test body goes on after openNew,
    // so what must hold there is asserted again outside.
    ASSERT_EQ(dm->savePdfReport, 1);
    QAction* store = nullptr;
    // The menu entry is looked up by its caption, so the text has to match exactly, including the
    // three spaces after "Pdf".
    for (QAction* a : d.TBXSubmenuStampa->actions())
      if (a->text() == "Memorizza in Pdf   la stampa tra i documenti") store = a;
    ASSERT_TRUE(store && store->isEnabled() && store->isChecked());
    dm->IBContabFat->fieldByName("NO_TS").setAsString("1");
    dm->Action("ActionStampaPdf")->trigger();  // saves, prints, stores, links, closes (closefattura missing)
    // The report variable holds a quoted expression, so the text begins with an apostrophe. The
    // comparison covers the first 40 characters, that apostrophe included.
    EXPECT_EQ(d.frxReport->Variable("OPPOSIZIONE_TS").left(40), "'Fattura non trasmessa al sistema tesser");
  });
  const QString id = one("select AUTOID from CONTAB where TIPO = 1 and NUMERO = 41");
  ASSERT_FALSE(id.isEmpty()) << promptTexts();
  // SCANDOC of the invoice holds the GUID_DOC of the stored document. This key is compared again
  // after the reprint to prove that the link has not moved to another document.
  const QString guid = one("select SCANDOC from CONTAB where AUTOID = " + id);
  ASSERT_FALSE(guid.isEmpty()) << promptTexts();
  EXPECT_EQ(rows("select TITOLO from DOCUMENTI where GUID_DOC = '" + guid + "'"),
            QStringList{"N. 41 del " + QDate::currentDate().toString("dd/MM/yyyy")});
  int pdfs = 0;
  // Counts the PDFs in the archive and its subfolders. next() runs after the increment, so each
  // file that hasNext() announced is counted once.
  for (QDirIterator it(archive, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++pdfs;
  EXPECT_EQ(pdfs, 1);
  // The editor of the printed invoice shows the link; a reprint answered "No" stores no second PDF.
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra\\Print", true));
  // Keeps the editor open after a print. The print above ran without this setting and closed the
  // editor, while the reprint below must leave it open until Annulla is clicked.
  r.WriteBool("closefattura", false);
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", id.toInt()));
  bool linkShown = false, stillOpen = false;
  lmtest::UrlSink sink;
  QString opened;
  // The single answer is meant for the question a print of an already printed invoice raises: "No"
  // goes on with the reprint. The plain message boxes of the test are acknowledged by the prompter
  // and use up no answer.
  prompter.answer(ui::Button::No);
  dmtest::whenShown<TRegFatDlg>([&](TRegFatDlg& d) {
    linkShown = d.LabelPdf->isVisible();
    // "Apri Pdf Fattura" hands the stored file over; a system with no program for it says so.
    QDesktopServices::setUrlHandler("file", &sink, "open");
    d.ApriPdf();
    opened = sink.urls.value(0).toLocalFile();
    QDesktopServices::setUrlHandler("file", &sink, "missing");
    d.ApriPdf();
    // The sink is a local object, so the handler is unregistered before it goes out of scope.
    // Until then file links go to the sink instead of the desktop.
    QDesktopServices::unsetUrlHandler("file");
    dm->Action("ActionStampa")->trigger();
    stillOpen = d.isVisible();
    d.ButtonAnnulla->click();
  });
  // The dataset stands on the invoice located above, so -1 opens that stored invoice instead of a
  // new one.
  dm->EditInvoice(-1);
  EXPECT_TRUE(linkShown);
  EXPECT_TRUE(opened.endsWith(".pdf") && QFileInfo::exists(opened)) << opened.toStdString();
  EXPECT_TRUE(shown("nessun programma associato")) << promptTexts();
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(shown("La fattura viene ristampata ma non viene generato il nuovo PDF.")) << promptTexts();
  // One entry for the whole test, the ActionStampaPdf run and the reprint taken together.
  ASSERT_EQ(printed.size(), 1);
  EXPECT_EQ(one("select SCANDOC from CONTAB where AUTOID = " + id), guid);
  // The stored invoice's lines print with their total.
  if (rpttest::haveTool("pdftotext")) {
    const QString text = rpttest::pdfText(printed[0]);
    EXPECT_TRUE(text.contains(QRegularExpression("Totale prestazioni € +50,00"))) << text.toStdString();
  }
}

// The printed invoice carries what an Italian invoice must: the practice's printed
// heading (address, tax code, VAT number), the patient's address and tax code, the
// exemption of each line, the stamp duty of an exempt invoice above 77.47, the payment
// method and the operator; without a payment method no "Pagamento:" is printed.
TEST_F(RegFatVariants, ThePrintedInvoiceCarriesWhatAnItalianInvoiceMust) {
  // Comes before any seeding, as the whole test depends on reading the printed text back.
  if (!rpttest::haveTool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  linkStockTemplates();
  // With the duty switched on, the exempt 120 is above the 77.47 limit, so 2 is added and the
  // printed total is 122,00.
  cfg("update IMP_CONTAB set NOBOLLO = '0'");
  // The heading is stored as RTF, where \par ends a line. The backslashes are doubled for C++ and
  // reach the database single.
  cfg("update INTESTAZIONI set TESTATA = '{\\rtf1\\ansi Studio Bianchi\\par Via Roma 1, 10100 Torino\\par "
      "C.F. BNCMRA70A01L219K - P.IVA 12345678903\\par}' where SIGLA = 'H2'");
  cfg("update or insert into IVA (SIGLA, DESCR, VALORE) values ('80', 'Es. Art. 10', 0) matching (SIGLA)");
  cfg("insert into TIPOPAG (SIGLA, DESCRIZIONE) values ('BO', 'Bonifico bancario')");
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE) values ('ZB', 'Dott.ssa Zeta Bianchi')");
  sql("update ANAGRAFICA set INDIRIZZO = 'Via Po 2', CAP = '10123', CITTA = 'Torino', PROVINCIA = 'TO'");
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\Print", true));
  reg.WriteBool("closefattura", false);
  start();
  int id = 502;
  // The first pass prints with a payment method and the second without. Each pass adds its own
  // treatment of 120, and since the first invoice is saved with treatment 502, both are expected
  // to total 122,00.
  for (const char* payment : {"BO", ""}) {
    // Done after the folder's balance invoice 60, so that the new invoice lists it.
    treatment(id, "IGI", "Igiene", "120", "null");
    // The id is advanced here, after both uses in the pass: 502 for the first invoice and 503 for
    // the second.
    sql(QString("update CLINICA set DATA = '%1', DATAFATTO = '%1' where AUTOID = %2").arg(moneytest::thisYear(20)).arg(id++));
    // The new treatment was written directly to the database, behind the data module's back, so
    // the patient is reloaded before the editor gathers what can be invoiced.
    dm->ReloadPaziente();
    printed.clear();
    openNew(0, [&](TRegFatDlg& d) {
      d.CheckBoxPag->setChecked(false);
      dm->IBContabFat->fieldByName("TIPOPAG").setAsString(payment);
      dm->IBContabFat->fieldByName("DOTTORE").setAsString("ZB");
      dm->Action("ActionStampa")->trigger();
      // The print leaves the editor open because of the closefattura setting, so OK is what closes
      // it.
      d.ButtonOk->click();
    });
    ASSERT_EQ(printed.size(), 1) << promptTexts();
    // simplified() turns line breaks and runs of spaces into one space. An expected text such as
    // "Igiene su 16 Es. Art. 10 120,00" can therefore match across the columns of the page.
    const QString text = rpttest::pdfText(printed[0]).simplified();
    for (const char* t : {"Studio Bianchi", "Via Roma 1, 10100 Torino", "C.F. BNCMRA70A01L219K - P.IVA 12345678903",
                          "ROSSI MARIO", "Via Po 2", "10123 Torino TO", "C.F. RSSMRA80A01H501U", "Igiene su 16 Es. Art. 10 120,00",
                          "Operazione esente IVA ai sensi dell'art. 10, n. 18, D.P.R. 633/1972 (Es. Art. 10)",
                          "Bollo € 2,00", "Totale fattura € 122,00", "Operatore: Dott.ssa Zeta Bianchi"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    // The test on the first character is false for the empty method. The next check is the
    // stricter one for that case: not even the label may be printed.
    EXPECT_EQ(text.contains("Pagamento: Bonifico bancario"), *payment != 0) << text.toStdString();
    EXPECT_EQ(text.contains("Pagamento:"), *payment != 0) << text.toStdString();
  }
}

TEST_F(RegFatVariants, ARequiredStampIdentifierIsAskedCutToItsColumnAndPrinted) {
  linkStockTemplates();
  cfg("update IMP_CONTAB set MOD_BOLLO = 2");
  treatment(502, "IGI", "Igiene", "50", "null");
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra\\Print", true));
  r.WriteBool("closefattura", false);
  start();
  QString memo;
  // The answers are used in order: the first print meets the cancel, the second the typed text.
  // That text has 34 characters, and the first 30 are what is expected both in the report and in
  // MARCA_BOLLO.
  prompter.cancel();  // no identifier: refused, nothing printed or saved
  prompter.answerText("1234567890123456789012345678901234");
  openNew(0, [&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    dm->Action("ActionStampa")->trigger();
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(one("select count(*) from CONTAB where NUMERO = 41"), "0");
    dm->Action("ActionStampa")->trigger();
    // Read while the editor is still open, because the report belongs to it. The print has already
    // filled the memo by then.
    memo = d.frxReport->FindObject("Memo18")->text;
    d.ButtonOk->click();
  });
  EXPECT_TRUE(shown("Inserire la marca da bollo prima di stampare")) << promptTexts();
  EXPECT_EQ(printed.size(), 1);
  EXPECT_EQ(memo, QString::fromUtf8("Imposta di bollo assolta sull’originale ID 123456789012345678901234567890"));
  EXPECT_EQ(one("select MARCA_BOLLO from CONTAB where NUMERO = 41"), "123456789012345678901234567890");
}

TEST_F(RegFatVariants, AnAdvanceInvoiceBillsThePartialBalanceOrTheTypedAmount) {
  // DESCRFTACC of the module becomes the description of the advance line.
  cfg("update or insert into LISTINODEF (MODULO, DESCR, DESCRFTACC) values (1, 'Odontoiatria', 'Acconto su cure "
      "odontoiatriche') matching (MODULO)");
  start();
  // The folder's partial balance as the totals left it (the row is not written).
  dm->IBCart->edit();
  // 300 is the amount the advance proposes. The record is left in edit state while the editor is
  // open and cancelled afterwards, so the value reaches the editor but is not stored.
  dm->IBCart->fieldByName("SALDOPARZIALE").setAsCurrency(Currency::fromInt(300));
  QStringList before, afterBad, afterGood;
  openNew(0, [&](TRegFatDlg& d) {
    // The user unticks "Registra pag.": it stays unticked as the amount changes.
    d.CheckBoxPag->setChecked(true);
    // setChecked() changes the box without emitting clicked(), while click() toggles it and emits
    // the signal as a user's click does. The box is therefore ticked first, so that the click
    // turns it off.
    d.CheckBoxPag->click();
    d.CambiaTipoFat("A");
    before = lines(d);
    EXPECT_TRUE(d.ButtonImportoDaFatturare->isVisible());
    // "cento" is not a number, so the amount is refused and the line stays at 300,00. The 150
    // typed afterwards replaces it and is what gets saved.
    prompter.answerText("cento");
    d.ButtonImportoDaFatturare->click();
    afterBad = lines(d);
    prompter.answerText("150");
    d.ButtonImportoDaFatturare->click();
    afterGood = lines(d);
    d.ButtonOk->click();
  });
  dm->IBCart->cancel();
  EXPECT_EQ(before, QStringList{"Acconto su cure odontoiatriche|300,00"}) << promptTexts();
  EXPECT_EQ(afterBad, before);
  EXPECT_EQ(afterGood, QStringList{"Acconto su cure odontoiatriche|150,00"});
  EXPECT_EQ(rows("select IMPORTO, TIPOFAT from CONTAB where NUMERO = 41"), QStringList{"150|A"});
  // New invoices get an AUTOID above 60, so a count of zero shows that the advance has linked no
  // treatment.
  EXPECT_EQ(one("select count(*) from CLINICA where IDFATT > 60"), "0");
}

TEST_F(RegFatVariants, ABalanceInvoiceDeductsTheAdvancesOfItsOwnFolderOnly) {
  // Advance invoices 20 and 21 of this folder; AUTOID 21 also keys a line of another
  // patient's invoice, whose codes must not be taken.
  sql("update CONTAB set TIPOFAT = 'A', IMPORTO = 200 where AUTOID = 20");
  sql("update CONTAB set TIPOFAT = 'A', IMPORTO = 300 where AUTOID = 21");
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (13, 'ALTRO', 0)");
  sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, STUDISETT) values "
      "(13, 1, 21, 1, 'Altro', 'ZZ')");
  sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, STUDISETT) values "
      "(12, 1, 21, 1, 'Acconto', 'S1')");
  treatment(502, "IGI", "Igiene", "1000", "null");
  sql("update CONTAB set TIPOFAT = 'M' where AUTOID = 60");  // no balance invoice yet
  start();
  QList<fattura::TLine> shown;
  prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  openNew(0, [&](TRegFatDlg& d) {
    d.CambiaTipoFat("S");
    // The lines are copied whole instead of through lines(), because the check also needs
    // STUDISETT, which that helper leaves out.
    shown = d.Lines();
    EXPECT_EQ(d.ImpFtAcc, Currency::fromInt(-500));
    d.Annulla();
  });
  QStringList texts;
  for (const fattura::TLine& l : shown) texts << l.Descrizione + "|" + l.PrInternal.toString(2) + "|" + l.STUDISETT;
  // thisYear() gives an ISO date, while the line's description shows day, month and year.
  const QString day = QDate::fromString(moneytest::thisYear(1), Qt::ISODate).toString("dd/MM/yyyy");
  ASSERT_EQ(texts.size(), 5) << texts.join("\n").toStdString() << promptTexts();
  EXPECT_EQ(texts[3], "Ns Fat. d'acconto n. 20 del " + day + "|-200,00|");
  // The code is S1, from the detail row of patient 12. The row of patient 13 has the same AUTOID
  // and PROGRESSIVO with code ZZ, so a lookup by AUTOID alone could pick the wrong one.
  EXPECT_EQ(texts[4], "Ns Fat. d'acconto n. 21 del " + day + "|-300,00|S1");
}

}  // namespace

namespace {

// Headings H3 (operator DR at 40%) and H4 (operator D2, whole treatments); the
// folder's heading H1 has no operator.
class MultiInvoicing : public RegFatVariants {
protected:
  // Adds three open treatments to the base data: 100 for DR, 50 for D2 and 30 without an operator.
  // The new headings start with their counters at 0, so the first invoice of each is number 1.
  void SetUp() override {
    RegFatVariants::SetUp();
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE) values ('DR', 'Rossi', 40)");
    cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, PERCENTUALE) values ('D2', 'Bianchi', 0)");
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV, OP, APPLPERCOP) values "
        "('H3', 'Dott. Rossi', 0, 0, 'DR', '0')");
    // APPLPERCOP '1' gives this heading the full price of its operator's treatments, here 50. H3
    // has '0', so the 40% of DR applies: 40 of 100, with 60 staying on the practice's invoice.
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV, OP, APPLPERCOP) values "
        "('H4', 'Dott. Bianchi', 0, 0, 'D2', '1')");
    sql("update CARTELLE set INTESTAZIONE = 'H1'");
    treatment(502, "IGI", "Igiene", "100", "null");
    treatment(503, "COR", "Corona", "50", "null");
    treatment(504, "SBI", "Sbiancamento", "30", "null");
    sql("update CLINICA set DOTTORE = 'DR' where AUTOID = 502");
    sql("update CLINICA set DOTTORE = 'D2' where AUTOID = 503");
  }
};

TEST_F(MultiInvoicing, SaveStoresOneInvoicePerHeadingEachLinkingItsOwnTreatments) {
  start();
  QString practice, h3, h4;
  openNew(0, [&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    d.CambiaTipoFat("P");
    practice = d.LabelTot->text();
    ASSERT_EQ(d.suddivisiPerc, 1);
    ASSERT_TRUE(d.ButtonPercOp->isVisible());
    d.ButtonPercOp->click();
    // The window is a child of the editor and is still open when the click returns, so it can be
    // looked up directly without whenShown.
    auto* w = d.findChild<TregfattpercentualiFrm*>();
    ASSERT_TRUE(w);
    EXPECT_LE(w->frameGeometry().right(), d.screen()->availableGeometry().right());  // wholly on the screen
    EXPECT_TRUE(w->RadioButton1->isChecked());
    EXPECT_TRUE(w->ButtonSalva->isEnabled());
    w->ButtonSalva->click();
  });
  EXPECT_EQ(practice, "90,00") << promptTexts();  // 60 of DR's 100, none of D2's 50, and the 30
  // The shares add up to the treatments: 90 + 40 + 50 = 180 = 100 + 50 + 30. Treatment 502 is
  // billed on two invoices but has a single IDFATT, which is expected to point to the one of H1.
  EXPECT_EQ(rows("select INTESTAZIONE, NUMERO, IMPORTO from CONTAB where TIPO = 1 and AUTOID > 60 order by AUTOID"),
            (QStringList{"H1|1|90", "H3|1|40", "H4|1|50"}))
      << promptTexts();
  // Each treatment linked to an invoice of the save that carries it; nothing named as invoiced elsewhere.
  EXPECT_EQ(rows("select c.AUTOID, f.INTESTAZIONE from CLINICA c join CONTAB f on f.AUTOID = c.IDFATT where c.AUTOID > "
                 "501 order by c.AUTOID"),
            (QStringList{"502|H1", "503|H4", "504|H1"}));
  EXPECT_FALSE(shown("già state fatturate")) << promptTexts();
  for (const char* h : {"H1", "H3", "H4"}) EXPECT_EQ(counter(h), 1) << h;
}

}  // namespace

namespace {

// A small one-colour picture encoded in memory. The buffer writes into the byte array that is
// returned.
QByteArray pngOf(QColor c) {
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(c);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

// Builds the JSON in which a signature arrives, with the picture as a base64 data URI. Base64
// contains no quotes, so the text can also stand inside the SQL literal of the queue test.
QString signature(QColor c) {
  return QString("{\"firmapaziente\":\"data:image/png;base64,%1\"}").arg(QString::fromLatin1(pngOf(c).toBase64()));
}

TEST_F(RegFatVariants, TheTabletQueueShowsEachSignatureInTurnAndEmptiesItsRow) {
  // One queue row holds both signatures as a JSON array. The row must therefore survive the
  // removal of the first signature and go with the second.
  cfg("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE, CAMPO_MEMO) values ('2025-01-01 10:00:00', 'PC', "
      "-4, 2, 'B12', '[" + signature(Qt::red) + "," + signature(Qt::blue) + "]')");
  start();
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 60));
  QList<bool> shownPic, removable, pdf;
  dmtest::whenShown<TRegFatDlg>([&](TRegFatDlg& d) {
    // The state is recorded before each click. The first click removes the red signature and
    // brings up the blue one, the second empties the queue. The lists thus get two entries here,
    // and the checks after the loop add the states without a signature.
    for (int i = 0; i < 2; ++i) {
      shownPic << !d.ImageFirma->isHidden();
      removable << !d.ButtonEliminaFirma->isHidden();
      pdf << d.ButtonGeneraPdf->isEnabled();
      d.ButtonEliminaFirma->click();
    }
    shownPic << !d.ImageFirma->isHidden();
    pdf << d.ButtonGeneraPdf->isEnabled();
    // A signature handed in that is not a picture leaves "Genera Pdf" off.
    d.VerificaFirmaTablet("{\"firmapaziente\":\"data:image/png;base64,@@@\"}");
    pdf << d.ButtonGeneraPdf->isEnabled();
    d.ButtonAnnulla->click();
  });
  dm->EditInvoice(-1);
  EXPECT_EQ(shownPic, (QList<bool>{true, true, false}));
  EXPECT_EQ(removable, (QList<bool>{true, true}));
  EXPECT_EQ(pdf, (QList<bool>{true, true, false, false}));
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from WEBLOG").toInt(), 0);
}

TEST_F(RegFatVariants, TheDataModuleHandsATabletSignatureToTheEditorThroughItsInterface) {
  start();
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 60));
  // The editor is created through the registered factory, as the data module does, and the test
  // owns it. The pointer found below among the top-level widgets is just a view of the same object
  // and must not be deleted.
  std::unique_ptr<IRegFatDialog> editor = DMDialogs().RegFat(dm->IBContabFat);
  TRegFatDlg* d = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<TRegFatDlg*>(w)) d = r;
  ASSERT_NE(d, nullptr);
  // The tablet server's signature: shown, not removable (it is not queued).
  editor->VerificaFirmaTablet(signature(Qt::green));
  // isHidden() looks at the widget's own flag. isVisible() would also need the window around it to
  // be on screen.
  EXPECT_FALSE(d->ImageFirma->isHidden());
  EXPECT_TRUE(d->ButtonGeneraPdf->isEnabled());
  EXPECT_TRUE(d->ButtonEliminaFirma->isHidden());
  // Empty: the queue is read; none queued, nothing shown.
  editor->VerificaFirmaTablet(QString());
  EXPECT_TRUE(d->ImageFirma->isHidden());
  EXPECT_FALSE(d->ButtonGeneraPdf->isEnabled());
  // Leaves the edit state on the dataset without storing anything.
  dm->IBContabFat->cancel();
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from WEBLOG").toInt(), 0);
}

TEST_F(RegFatVariants, SistemaTsPageRefusesAnUnsavedInvoiceAndSendsAStoredOne) {
  cfg("update IMP_CONTAB set SISTEMATS = 1, SISTEMATS_INVIO = 0");
  start();
  openNew(0, [&](TRegFatDlg& d) {
    d.PageControl1->setCurrentWidget(d.PageSistemaTS);
    // The record is still being inserted, so the request must stop at the message. The cloud
    // recorder is checked afterwards to have received no call.
    d.ButtonTSInserisci->click();
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  EXPECT_TRUE(shown("Sei ancora in inserimento fattura. La spedizione può essere fatta dopo che la fattura è stata salvata"));
  EXPECT_TRUE(cloud.calls.filter("InserisciSpesaSincrono").isEmpty());
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 60));
  QString state, amount, number, esito;
  dmtest::whenShown<TRegFatDlg>([&](TRegFatDlg& d) {
    d.PageControl1->setCurrentWidget(d.PageSistemaTS);
    state = d.LabelTSStato->text();
    amount = d.LabelImpSpesa->text();
    number = d.LabelDocNum->text();
    d.ButtonTSVaria->click();
    d.ButtonTSEsito->click();  // no protocol: nothing asked
    dm->IBContabFat->edit();
    // The outcome can be asked for once the invoice has a protocol number. It is put in the
    // dataset between the two clicks, so just the second one gets an answer.
    dm->IBContabFat->fieldByName("TS_PROTINVIO").setAsString("P1");
    d.ButtonTSEsito->click();
    d.ButtonAnnulla->click();
  });
  dm->EditInvoice(-1);
  EXPECT_EQ(state, "Trasmissione al sistemaTS abilitata con tipo invio non contestuale al pagamento della fattura");
  EXPECT_EQ(amount, "Imp. Spesa: 90,00");
  EXPECT_EQ(number, "Doc. Num: 12/A");
  EXPECT_TRUE(cloud.calls.contains("InserisciSpesaSincrono 12 V")) << cloud.calls.join("\n").toStdString();
  EXPECT_TRUE(shown("Esito dell'invio al Sistema TS: collegamento cloud non attivo")) << promptTexts();
  // A refused send, the log's included, is told on the page; the previous answer goes.
  struct Refusing : moneytest::RecordingCloud {
    // Records the kind of request alone, so the list shows which button did what: "L" for the log
    // and "I" for the insertion. Returning false with a text is how a refusal reaches the page.
    bool InserisciSpesaSincrono(ds::DataSet&, const QString& tipo, QString& result) override {
      calls << tipo;
      result = "Invio al SistemaTS non configurato per questa intestazione fiscale";
      return false;
    }
  } refusing;
  SetCloudLink(&refusing);
  QStringList answers;
  dmtest::whenShown<TRegFatDlg>([&](TRegFatDlg& d) {
    d.PageControl1->setCurrentWidget(d.PageSistemaTS);
    // A leftover text is placed first, so that the check also proves the refusal replaced it.
    d.LabelRisposta->setText("risposta precedente");
    d.ButtonTSLog->click();
    answers << d.LabelRisposta->text();
    d.ButtonTSInserisci->click();
    answers << d.LabelRisposta->text();
    d.ButtonAnnulla->click();
  });
  dm->EditInvoice(-1);
  // The refusing link is a local object. The fixture's own link is put back before the local one
  // is destroyed at the end of the body.
  SetCloudLink(&cloud);
  EXPECT_EQ(refusing.calls, (QStringList{"L", "I"}));
  EXPECT_EQ(answers, QStringList(2, "Invio al SistemaTS non configurato per questa intestazione fiscale"));
}

TEST_F(RegFatVariants, TheNumberDialogWarnsOfANumberInUseAndTheSaveRefusesIt) {
  start();
  openNew(0, [&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    dmtest::whenShown<TRegFafChangeNumDlg>([](TRegFafChangeNumDlg& n) {
      EXPECT_FALSE(n.ButtonNuovoNumero->isVisible());
      // The dialog warns about the number but lets it through, so 12 is in the invoice afterwards.
      // It is the save that refuses it.
      n.EditNumero->setValue(12);  // 12 of H2 exists this year (with suffix /A as well)
      n.ButtonOk->click();
    });
    d.CambiaNumero();
    EXPECT_EQ(FieldText(dm->IBContabFat, "NUMERO"), "12");
    d.ButtonOk->click();  // refused: the editor stays open
    EXPECT_TRUE(d.isVisible());
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  EXPECT_TRUE(shown("Attenzione! La fattura numero 12 è già esistente")) << promptTexts();
  // The two rows were there before the test. A third would mean that the refused invoice had been
  // stored.
  EXPECT_EQ(one("select count(*) from CONTAB where NUMERO = 12 and INTESTAZIONE = 'H2'"), "2");  // 12 and 12/A only
  EXPECT_EQ(counter("H2"), 40);  // the drawn 41 went back
}

TEST_F(RegFatVariants, TypicalDescriptionsTakeTheFirstFreeCodeAndFillTheNote) {
  start();
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 60));
  QString note;
  dmtest::whenShown<TRegFatDlg>([&](TRegFatDlg& d) {
    dmtest::whenShown<TAccontoDlg>([](TAccontoDlg& a) {
      a.Nuovo();
      a.IBQuery->fieldByName("DESCRFTACC").setAsString("Prestazioni di igiene");
      a.ButtonOk->click();
    });
    // The handler for the text dialog is registered just before this click, which opens it. The
    // note is read after the click, when the dialog has closed and the chosen text is in
    // DESCRIZIONE.
    d.ButtonNoteTipiche->click();
    note = FieldText(dm->IBContabFat, "DESCRIZIONE");
    d.ButtonOk->click();
  });
  dm->EditInvoice(-1);
  EXPECT_EQ(note, "Prestazioni di igiene");
  const QStringList texts = cfgtest::Conn(configPath()).rows("select SIGLA, TIPO, DESCRFTACC from FTACCONTO order by SIGLA");
  EXPECT_TRUE(texts.filter("Prestazioni di igiene").size() == 1) << texts.join("\n").toStdString();
  EXPECT_EQ(one("select DESCRIZIONE from CONTAB where AUTOID = 60"), "Prestazioni di igiene");
}

}  // namespace

namespace {

TEST_F(RegFatVariants, TheTreatmentChoiceAndTheSettingsRebuildTheLines) {
  treatment(502, "IGI", "Igiene", "50", "null");
  treatment(503, "SBI", "Sbiancamento", "30", "null");
  sql("update CONTAB set TIPOFAT = 'M' where AUTOID = 60");  // no balance invoice before the treatments
  start();
  QStringList before, after;
  QString listino;
  openNew(0, [&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    before = lines(d);
    dmtest::whenShown<TRegFatSelectPrestDlg>([&](TRegFatSelectPrestDlg& s) {
      QAbstractItemModel* m = s.cxGrid1->model();
      m->setData(m->index(1, 5), Qt::Unchecked, Qt::CheckStateRole);  // "Fatturare" of the second treatment
      // Lets pending events run, so that the total label has followed the change before it is
      // read. Unticking the second treatment takes 30 from 80 and leaves 50,00.
      QCoreApplication::processEvents();
      listino = s.LabelListino->text();
      s.ButtonEsci->click();
    });
    d.ButtonSeleziona->click();
    after = lines(d);
    dmtest::whenShown<TFatImpDlg>([&](TFatImpDlg& f) {
      dm->IBImpCont->edit();
      dm->IBImpCont->fieldByName("TESTO").setAsInteger(1);  // "Raggruppa per prestazione"
      dm->IBImpCont->fieldByName("PRESTNULLE").setAsString("1");
      f.ButtonOk->click();
    });
    d.ButtonImpostazioni->click();
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  EXPECT_EQ(before, (QStringList{"Igiene su 16|50,00", "Sbiancamento su 16|30,00"})) << promptTexts();
  EXPECT_EQ(listino, "50,00");
  EXPECT_EQ(after, QStringList{"Igiene su 16|50,00"});
  // PRESTNULLE was set to '1' together with TESTO 1, and the settings are expected to be stored
  // with it back at 0.
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TESTO, PRESTNULLE from IMP_CONTAB"), QStringList{"1|0"});
}

}  // namespace

namespace {

TEST_F(MultiInvoicing, SaveAndPrintPrintsEachInvoiceWithItsHeadingsTemplate) {
  linkStockTemplates();
  // Gives H3 a template of its own by name. H1 and H4 are left as seeded.
  cfg("update INTESTAZIONI set NOME_REPORT = 'Fatturazione' where SIGLA = 'H3'");
  start();
  openNew(0, [&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    d.CambiaTipoFat("P");
    d.ButtonPercOp->click();
    d.findChild<TregfattpercentualiFrm*>()->ButtonSalvaStampa->click();
  });
  EXPECT_EQ(rows("select INTESTAZIONE, IMPORTO from CONTAB where TIPO = 1 and AUTOID > 60 order by AUTOID"),
            (QStringList{"H1|90", "H3|40", "H4|50"}))
      << promptTexts();
  // Each of the three invoices goes through the print dialog once.
  EXPECT_EQ(printed.size(), 3);
}

TEST_F(MultiInvoicing, AFailingInvoiceStopsTheSaveNamesTheStoredOnesAndLosesNothing) {
  sql("create exception E_PROVA 'Intestazione bloccata'");
  // Makes the database refuse any invoice of H4. The invoices are stored in the order H1, H3, H4,
  // so two are already in when the failure comes, and the message has to name them.
  sql("create trigger T_PROVA for CONTAB before insert as begin if (new.INTESTAZIONE = 'H4') then exception E_PROVA; end");
  start();
  openNew(0, [&](TRegFatDlg& d) {
    d.CheckBoxPag->setChecked(false);
    d.CambiaTipoFat("P");
    d.ButtonPercOp->click();
    d.findChild<TregfattpercentualiFrm*>()->ButtonSalva->click();
  });
  EXPECT_EQ(rows("select INTESTAZIONE, IMPORTO from CONTAB where TIPO = 1 and AUTOID > 60 order by AUTOID"),
            (QStringList{"H1|90", "H3|40"}));
  EXPECT_TRUE(shown("La fattura dell'intestazione H4 non è stata salvata.\r\nFatture salvate: n. 1 H1, n. 1 H3"))
      << promptTexts();
  // The stored invoices keep their treatments; the failed one's stays free and its number goes back.
  EXPECT_EQ(rows("select AUTOID, coalesce(IDFATT, 0) from CLINICA where AUTOID > 501 order by AUTOID").size(), 3);
  // Treatment 503 belongs to the refused invoice, so it must remain free to be invoiced later. The
  // counter of H4 is back at 0 for the same reason.
  EXPECT_EQ(one("select coalesce(IDFATT, 0) from CLINICA where AUTOID = 503"), "0");
  EXPECT_EQ(counter("H4"), 0);
}

}  // namespace

namespace {

TEST_F(RegFatVariants, ListinoAddsTheChosenPriceListTreatment) {
  cfg("create table COD_PROVA (TERAPIA varchar(10) not null, PROGRESSIVO smallint default 0 not null, ID_COD integer not "
      "null, DESCRIZIONE varchar(60), TEMPO varchar(3), TIPO varchar(4), CONVENZIONE char(1), PREZZOTOT numeric(15,4), "
      "PREZZO_CONV numeric(15,4), primary key (TERAPIA, PROGRESSIVO, ID_COD))");
  cfg("insert into COD_PROVA (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZOTOT) values ('ABL', 0, 1, 'Ablazione', 70)");
  cfg("insert into COD_PROVA (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZOTOT) values ('IMP', 0, 2, 'Impianto', 1200)");
  // The price list is a table of its own, and PREZZIARIO of the module holds its name. This is
  // what leads the dialog to the two rows above.
  cfg("update or insert into LISTINODEF (MODULO, DESCR, PREZZIARIO) values (1, 'Odontoiatria', 'COD_PROVA') matching (MODULO)");
  start();
  QStringList shown, captions;
  openNew(0, [&](TRegFatDlg& d) {
    d.CambiaTipoFat("M");
    dmtest::whenShown<TFatAddPrestDlg>([&](TFatAddPrestDlg& p) {
      const QAbstractItemModel* m = p.cxDBTreeList1->model();
      for (int c = 0; c < m->columnCount(); ++c) captions << m->headerData(c, Qt::Horizontal).toString();
      p.EditTrova->setText("IM");
      // "IM" matches the code IMP and not ABL, so OK takes Impianto at 1200.
      p.Trova("IM");
      p.ButtonOk->click();
    });
    d.ButtonListino->click();
    shown = lines(d);
    prompter.answer(ui::Button::Yes);
    d.ButtonAnnulla->click();
  });
  EXPECT_EQ(shown, QStringList{"Impianto|1200,00"}) << promptTexts();
  EXPECT_EQ(captions, (QStringList{"Sigla", "Descrizione", "Tempo", "Prezzo totale", "Tip.", "Conv."}));
}

}  // namespace


namespace {

// "Firma" of the invoice's signature page on the configured device: without one it says
// so and nothing changes; on the pad the signature shows and the report's "Firma*"
// pictures print it. "QR" runs the data module's quote/invoice QR command. With the
// Wacom application configured the seal of the stored PDF shows and its click signs.
TEST_F(RegFatVariants, FirmaSignsOnTheDeviceAndQrShowsTheInvoiceOnTheTablet) {
  sql("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, IDTIPO, GUID_DOC, LINK) values (12, 90, '1', 'G60', '+\\doc\\f60.pdf')");
  // Ties the invoice to the document seeded above through its GUID, so it counts as already
  // printed and has a stored PDF.
  sql("update CONTAB set SCANDOC = 'G60' where AUTOID = 60");
  start();
  ASSERT_TRUE(dm->IBContabFat->locate("AUTOID", 60));
  TQuorDevice& device = dm->QuorDevice();
  // All the other devices are switched off so that the outcome does not depend on the machine's
  // configuration.
  device.UseUSBDevice = device.UseWifiDevice = device.UseServerQuor = device.UseTouchScreen = false;
  device.UseWacom = true;
  int qr = 0;
  QObject::connect(dm->Action("ActionQRPrev"), &QAction::triggered, [&] { ++qr; });
  bool seal = false;
  billingtest::TFirmaSulPad signature;
  dmtest::whenShown<TRegFatDlg>([&](TRegFatDlg& d) {
    seal = !d.ImageSigillo->isHidden();
    QTest::mouseClick(d.ImageSigillo, Qt::LeftButton);
    signature = billingtest::firmaSulPad(device, d.ButtonFirma, d.ImageFirma, d.frxReport, "FirmaPaziente");
    // QR renders the invoice for the tablet: a stored invoice asks first, as a print does.
    prompter.answer(ui::Button::Cancel);
    d.ButtonQR->click();
    d.ButtonAnnulla->click();
  });
  dm->EditInvoice(-1);
  EXPECT_TRUE(shown("La fattura è stata già stampata.\r\nPremere Si per Aprire il PDF, Premere No per proseguire con la "
                    "ristampa,  Premere Cancel per fermare l'operazione")) << promptTexts();
  EXPECT_TRUE(seal);
  EXPECT_TRUE(shown("Utente non abilitato alla firma digitale")) << promptTexts();
  EXPECT_TRUE(shown("Nessun device di acquisizione configurato")) << promptTexts();
  billingtest::expectSignedOnThePad(signature);
  EXPECT_EQ(qr, 1);
}

}  // namespace
