// The patient documents window: opening, the to-issue and issued pages, templates,
// links, resources and tablet signatures, on a started data module.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>
#include <QBuffer>
#include <QListWidget>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Alias.h"
#include "AlertWindow.h"
#include "CollegaDlg.h"
#include "DMClt.h"
#include "DocumentStore.h"
#include "DMCltFields.h"
#include "DocumentDialogs.h"
#include "FbDatabase.h"
#include "FolderFixture.h"
#include "LmError.h"
#include "Report.h"
#include "ReportTestUtil.h"
#include "RichMainForm.h"
#include "StampaLetteraDlg1.h"
#include "letters/DocumentTemplates.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using dmtest::whenShown;

// 12 ROSSI MARIO (badge B12, folder 1, doctor DR).
const QString& lettersFile() {
  // The static makes the database once per process, and later calls return the same path.
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, DOTTORE) values (12, 'ROSSI', 'MARIO', "
      "'B12', 0, 'DR')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "DOTTORE) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 'DR')"});
  return file;
}

// A real, decodable picture: the tablet test sends it as a base64 signature and the doctor test
// stores it in FIRMA as bytes.
QByteArray png() {
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

TEST(DocumentRules, LinkListsPagesAndKinds) {
  // Numbers are compared as whole words: taking 12 out of "112 12 5" gives "112 5", and 112 stays.
  // Adding appends without looking for a duplicate, so 5 added to "5 12" gives "5 12 5"; a caller
  // that wants unique links must check first.
  const struct {
    QString list;
    int guid;
    QString added, removed;
  } cases[] = {
      {"5", 12, "5 12", "5"},
      {"", 12, "12", ""},
      {"112 12 5", 12, "112 12 5 12", "112 5"},
      {"5 12", 5, "5 12 5", "12"},
      {"112 5", 12, "112 5 12", "112 5"},  // 12 is not part of 112
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AggiungiCollegato(c.list, c.guid), c.added) << c.list.toStdString();
    EXPECT_EQ(RimuoviCollegato(c.list, c.guid), c.removed) << c.list.toStdString();
  }
  // Extra spaces and words that are not numbers are skipped, so the "x" does not end the reading
  // and 9 is still found.
  EXPECT_EQ(NumeriCollegati(" 7  x 9 "), (QList<int>{7, 9}));
  EXPECT_FALSE(ContieneCollegato("112", 12));
  EXPECT_EQ(PaginaDaNome("dxNavBarItem2"), 2);
  try {
    PaginaDaNome("dxNavBarItem");
    ADD_FAILURE();
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Wrong sender");
  }
  // The first match wins: a link, then the second argument for a scan, then the third for the RTF
  // text. With none of them the caption is empty.
  EXPECT_EQ(TestoVisualizza("x.pdf", true, true), "Visualizza");
  EXPECT_EQ(TestoVisualizza("", true, true), "Visualizza Scansione");
  EXPECT_EQ(TestoVisualizza("", false, true), "Visualizza Rtf");
  EXPECT_EQ(TestoVisualizza("", false, false), "");
  // The position in the kind list is not the stored code: position 4 stores "4", but 5 stores "3"
  // and 6 stores "7". Reordering the list without the codes would give documents the wrong kind.
  const QStringList codes = {"", "0", "1", "2", "4", "3", "7"};
  for (int i = 0; i < codes.size(); ++i) EXPECT_EQ(CodiceTipoDocumento(i), codes[i]) << TipiDocumentoEmesso()[i].toStdString();
}

// Each test starts from the patient file above and five freshly written rows in the
// configuration's documenti table. A test calls start() for work without a patient or open12() for
// patient 12, then acts inside withWindow and checks the stored rows with rows or cfgRows. Rows
// that must be there at startup are written before start() or open12(); later changes need the
// affected data set closed so it is read again.
class Documents : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return lettersFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    // The tests run with their own bin folder, so the report entry of the real one is linked into
    // it.
    QFile::link(realBin + "/report", bin + "/report");
    RegisterLetterWindows();
    cfg("delete from documenti");
    cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TIPOLOGIA, TESTO) values (1, 1101, "
        "'Consenso implantologia', 'Consensi', 0, '1102 999', 'IM', '{\\rtf1\\ansi Testo del consenso}')");
    cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TIPOLOGIA, TESTO) values (2, 1102, "
        "'Privacy dell''ambulatorio', 'Consensi', 0, 'CO', '{\\rtf1\\ansi Testo privacy}')");
    // The apostrophe in the category is deliberate: the category list and the tablet queue must
    // both carry "Lettere d'uso" through unchanged.
    cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TESTO) values (3, 1103, 'Preventivo', "
        "'Lettere d''uso', 0, '{\\rtf1\\ansi Gentile paziente}')");
    // INT_MARKETING is the reserved category. It must stay out of the category list, yet its
    // template is still counted when all categories are shown.
    cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TESTO) values (4, 1104, 'Promo', 'INT_MARKETING', 0, 'x')");
    // STAMPA -1 makes this row a resource, the one record the resources test finds in IBRisorse.
    // TESTO holds its address instead of RTF.
    cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (5, 1105, 'Sito', "
        "'Informazioni', -1, '1', 'https://example.invalid/info')");
    cfg("delete from TIPOLOGIE");
    cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('IM', 'Implantologia')");
    cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('CO', 'Conservativa')");
    // Takes the place of the print dialog: every accepted print goes to a PDF in the temporary
    // folder, so no printer or user is needed. Returning true stands for the user's OK.
    rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(tmp.file("stampa.pdf"));
      return true;
    };
  }
  void TearDown() override {
    // The print hook is static and captures this fixture, so it must be cleared before the object
    // goes away, or a later print would call into a destroyed test.
    rpt::Report::PrintDialog = nullptr;
    RegisterDocumentsWindow(nullptr);
    FolderTest::TearDown();
  }
  // A SlideTime of zero removes the sliding of the alert windows, so tests need not wait for it.
  // The ASSERT_EQ leaves only this helper: if the patient fails to load, the test is marked failed
  // but its body still goes on.
  void open12() {
    start();
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
  }
  // Runs act in the documents window opened by the command, then closes it.
  void withWindow(const std::function<void(TStampaLetteraDlg1&)>& act, bool situazione = false, bool emissione = false) {
    // The action must be registered before the command opens the window, because it runs while the
    // window is shown and the final reject closes it. The flag catches a command that returns
    // without showing a window, which would otherwise pass with no check run. An ASSERT_ failing
    // inside act leaves only act, so the window is still closed.
    bool ran = false;
    whenShown<TStampaLetteraDlg1>([&](TStampaLetteraDlg1& w) {
      ran = true;
      act(w);
      w.reject();
    });
    dm->ApriGestioneDocumenti(situazione, emissione);
    EXPECT_TRUE(ran);
  }
  // Reads through a connection of its own, so it sees what the window has committed and not its
  // pending changes. Columns come back joined with "|".
  QStringList cfgRows(const QString& sql) {
    cfgtest::Conn c(configPath());
    return c.rows(sql);
  }
};

// A letter to issue printed to a stored PDF: one issued row with the row's title and
// highlight, the row leaves the list and the counted caption drops; a draft records nothing.
TEST_F(Documents, IssuingALetterFromTheToIssuePage) {
  open12();
  dm->AggiungiDocEmettere(1101, false);  // with its linked privacy; 999 has no template
  // The highlight is written straight to the table, behind the data module's back. Closing
  // IBDocTemp makes the window read the row again with its new value.
  sql("update DOCUMENTI set EVIDENZIA = '1' where ID_ORIG = 1101");
  dm->IBDocTemp->close();
  withWindow([&](TStampaLetteraDlg1& w) {
    EXPECT_EQ(w.CurrentPage, 1);
    EXPECT_EQ(w.NavItem1->text(), "Da Emettere (2)");
    EXPECT_GE(w.ComboReport->findText("Consenso"), 0);
    EXPECT_GE(w.ComboReport->findText("Tablet"), 0);
    EXPECT_TRUE(w.TopBar->isVisible());
    EXPECT_EQ(w.CurRichEdit, w.RichDaEmettere);
    EXPECT_TRUE(w.RichDaEmettere->toPlainText().contains("Testo del consenso"));
    w.ScegliReport(w.ComboReport->findText("Consenso"), false);
    // The rest of the test relies on this: with storing on, the print writes a PDF and records its
    // LINK. It also makes the draft print below throw instead of printing.
    ASSERT_EQ(dm->savePdfReport, 1);
    // draft: the direct PDF is refused, nothing recorded
    w.CheckStampaBozza->setChecked(true);
    EXPECT_THROW(dm->ActionStampaExecute(1), lm::Error);
    w.CheckStampaBozza->setChecked(false);
    EXPECT_TRUE(dm->ActionStampaExecute(1));
    // Lets the pending events run before the caption and the text of the next row are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.NavItem1->text(), "Da Emettere (1)") << rows("select IDDOC, ICONA, TITOLO from DOCUMENTI").join(";").toStdString() << dm->IBDocTemp->recordCount() << promptTexts();
    EXPECT_TRUE(w.RichDaEmettere->toPlainText().contains("Testo privacy"));  // the next row opened
  }, false, true);
  EXPECT_FALSE(dm->printDocBozza);
  // ICONA -1 marks a row still to issue and -5 an issued resource, so leaving both out keeps the
  // issued letter alone. Its ICONA is null, which is why the expected text ends with an empty
  // column.
  EXPECT_EQ(rows("select TITOLO, EVIDENZIA, ICONA from DOCUMENTI where CODICE_CLIENTE = 12 and coalesce(ICONA, 0) not in (-1, -5)"),
            QStringList{"Consenso implantologia|1|"});
  EXPECT_EQ(rows("select TITOLO from DOCUMENTI where ICONA = -1"), QStringList{"Privacy dell'ambulatorio"});
  const QString link = rows("select LINK from DOCUMENTI where ICONA is null").value(0).trimmed();
  ASSERT_FALSE(link.isEmpty());
  // LINK is stored in alias form, so it is turned into a real path before reading. The text is
  // checked only where pdftotext is installed; the check on the link runs everywhere.
  if (rpttest::haveTool("pdftotext")) {
    const QString text = rpttest::pdfText(dm->Alias->AliasToPath(link));
    EXPECT_TRUE(text.contains("Testo del consenso")) << text.toStdString();
  }
}

// Without a patient only template management; the template page lists categories
// without the reserved one, and the filter of typologies.
TEST_F(Documents, TemplateManagementWithoutPatientAndTheTemplateLists) {
  start();
  // A number below 1 means no patient is loaded, the condition that sends the window straight to
  // page 3 in settings mode.
  ASSERT_LT(dm->CurId(), 1);
  withWindow([&](TStampaLetteraDlg1& w) {
    EXPECT_EQ(w.CurrentPage, 3);
    EXPECT_TRUE(w.isSettings);
    EXPECT_FALSE(w.PanelNav->isVisible());
    EXPECT_FALSE(w.CheckStampaBozza->isEnabled());
    EXPECT_TRUE(w.ButtonOperazioni->isVisible());
    EXPECT_FALSE(w.ButtonSalvaDaEmettere->isVisible());
    QStringList cats;
    for (int i = 0; i < w.ComboCategorie->count(); ++i) cats << w.ComboCategorie->itemText(i);
    // Sorted because the order of the combo is not under test, only which categories it holds.
    cats.sort();
    EXPECT_EQ(cats, (QStringList{"Consensi", "Informazioni", "Lettere d'uso"}));
    w.ComboCategorie->setCurrentText("Consensi");
    // Qt emits activated only for a user's choice, not when the text is set from code, so the
    // signal is sent by hand to load the category.
    emit w.ComboCategorie->activated(w.ComboCategorie->currentIndex());
    EXPECT_EQ(w.Store->IBDocumenti.recordCount(), 2);
    // the link list: the privacy, not the number without template
    w.Store->IBDocumenti.locate("GUID", 1101);
    // Moving to another record does not refresh the linked list by itself here, so the test asks
    // for it after locate.
    w.AggiornaDocumento();
    EXPECT_EQ(w.Store->kbmCollegati.recordCount(), 1);
    EXPECT_EQ(w.Store->kbmCollegati.fieldByName("Descrizione").asString(), "Privacy dell'ambulatorio");
    // typology filter
    for (int i = 0; i < w.ListTipologie->count(); ++i)
      if (w.ListTipologie->item(i)->data(Qt::UserRole) == "CO") w.ListTipologie->item(i)->setCheckState(Qt::Checked);
    // Of the two templates in "Consensi" only 1102 has typology CO, so the filter brings the count
    // from 2 to 1. It is switched off again below so that it cannot narrow the count of all
    // categories.
    w.CheckFiltra->setChecked(true);
    w.ApplicaTipologia();
    EXPECT_EQ(w.Store->IBDocumenti.recordCount(), 1);
    EXPECT_EQ(w.Store->IBDocumenti.fieldByName("GUID").asInteger(), 1102);
    w.CheckFiltra->setChecked(false);
    w.ApplicaTipologia();
    // "Tutte le categorie"
    w.CheckTutte->setChecked(true);
    // All five rows are counted, the reserved template 1104 and the resource 1105 included.
    EXPECT_EQ(w.Store->IBDocumenti.recordCount(), 5);
  });
}

// Linking and unlinking through the picker: it never offers the template itself nor
// the linked ones; unlinking removes the whole number.
TEST_F(Documents, LinkAndUnlinkThroughThePicker) {
  start();
  cfg("update documenti set COLLEGATI = '1102' where GUID = 1101");
  // 11020 begins with 1102, which is already linked. Matching by substring would treat it as
  // linked and hide it from the picker, or damage it when 1102 is unlinked.
  cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TESTO) values (6, 11020, 'Altro', 'Consensi', 0, 'y')");
  withWindow([&](TStampaLetteraDlg1& w) {
    w.ComboCategorie->setCurrentText("Consensi");
    emit w.ComboCategorie->activated(w.ComboCategorie->currentIndex());
    w.Store->IBDocumenti.locate("GUID", 1101);
    w.AggiornaDocumento();
    QStringList offered;
    whenShown<Tstampalettera1collegaDlg>([&](Tstampalettera1collegaDlg& d) {
      for (d.kbmDoc.first(); !d.kbmDoc.eof(); d.kbmDoc.next()) offered << d.kbmDoc.fieldByName("DESCRIZIONE").asString();
      d.kbmDoc.locate("GUID", 11020);
      d.accept();
    });
    w.Collega();
    EXPECT_EQ(offered, QStringList{"Altro"});
    EXPECT_EQ(w.Store->kbmCollegati.recordCount(), 2);
    w.Store->kbmCollegati.locate("GUID", 1102);
    // The answer is queued before Scollega asks its question. With "1102 11020" stored at this
    // point, removing the whole number 1102 leaves "11020".
    prompter.answer(ui::Button::Yes);
    w.Scollega();
  });
  EXPECT_EQ(cfgRows("select COLLEGATI from documenti where GUID = 1101"), QStringList{"11020"});
}

// The picker's host modes: a category by name, a host's list with "Usa", the text.
TEST_F(Documents, PickerModes) {
  start();
  {
    Tstampalettera1collegaDlg d(nullptr, dm->IBDatabaseConfig);
    // The category is found whatever its case: "consensi" selects "Consensi" and lists its two
    // templates. GetDocTesto then reads 1103, which belongs to another category, so it does not
    // depend on the rows listed.
    d.AllDoc("consensi");
    EXPECT_EQ(d.ComboCategorie->currentText(), "Consensi");
    EXPECT_EQ(d.kbmDoc.recordCount(), 2);
    EXPECT_EQ(d.GetDocTesto(1103), "{\\rtf1\\ansi Gentile paziente}");
  }
  {
    Tstampalettera1collegaDlg d(nullptr, dm->IBDatabaseConfig);
    // The host passes template numbers with a note. 4242 has no template and is dropped, so three
    // entries give two rows, and the note is added to the description in brackets.
    d.ListedDocRecord({{1101, "dente 11"}, {1103, "nota"}, {4242, "manca"}});
    EXPECT_EQ(d.kbmDoc.recordCount(), 2);
    d.kbmDoc.locate("GUID", 1101);
    EXPECT_EQ(d.DESCRIZIONE(), "Consenso implantologia (dente 11)");
    EXPECT_EQ(d.Inclusi().size(), 2);
  }
  {
    Tstampalettera1collegaDlg d(nullptr, dm->IBDatabaseConfig);
    // Here the list holds the ID values 2 and 3, not the GUID numbers 1102 and 1103 that the mode
    // above takes.
    d.ListedDoc({2, 3});
    EXPECT_EQ(d.kbmDoc.recordCount(), 2);
  }
}

// A new template: a free number, the identifier generator only raised; a cancelled
// dialog leaves no row.
TEST_F(Documents, NewTemplateNumbersAndTheGenerator) {
  start();
  cfg("set generator DOC_ID_GEN to 2");  // behind the highest id (5)
  withWindow([&](TStampaLetteraDlg1& w) {
    whenShown<TCertificatoDatiDlg>([](TCertificatoDatiDlg& d) { d.reject(); });
    w.NuovoDocumento();
  });
  EXPECT_EQ(cfgRows("select count(*) from documenti"), QStringList{"5"});
  // An increment of 0 reads the generator without moving it. It went from 2 to 5, the highest id
  // in the table, and the cancelled dialog used up no id.
  EXPECT_EQ(cfgRows("select gen_id(DOC_ID_GEN, 0) from RDB$DATABASE"), QStringList{"5"});
  cfg("set generator DOC_ID_GEN to 40");  // another workstation drew up to 40
  withWindow([&](TStampaLetteraDlg1& w) {
    whenShown<TCertificatoDatiDlg>([](TCertificatoDatiDlg& d) {
      d.ComboCategoria->setCurrentText("Nuova cat'");
      d.EditDocumento->setText("Anestesia");
      // Accepting the data dialog leads on to the text editor, so the handler for it is registered
      // before accept. Rejecting the editor does not undo the template, whose row is checked
      // below.
      whenShown<TRichMainForm>([](TRichMainForm& f) { f.reject(); });
      d.accept();
    });
    w.NuovoDocumento();
  });
  const QStringList row = cfgRows("select ID, TIPO, GUID from documenti where DESCRIZIONE = 'Anestesia'");
  ASSERT_EQ(row.size(), 1);
  // The id follows the generator, 40 + 1 = 41, and not the highest id in the table, which would
  // give 6. The apostrophe shows that a category typed by the user is stored as it is.
  EXPECT_TRUE(row[0].startsWith("41|Nuova cat'|")) << row[0].toStdString();
  const int guid = row[0].section('|', 2).toInt();
  EXPECT_GE(guid, 1000);
  EXPECT_LE(guid, 9998);
  // a drawn number never repeats one in use
  cfgtest::Conn c(configPath());
  // None of these numbers is stored, so each draw faces the same six numbers in use. 200 draws
  // make a random clash likely to show if used numbers were not excluded.
  for (int i = 0; i < 200; ++i) {
    db::Transaction tr(dm->IBDatabaseConfig);
    const int n = NuovoGuidDocumento(*dm->IBDatabaseConfig, &tr);
    ASSERT_FALSE(n == 1101 || n == 1102 || n == 1103 || n == 1104 || n == 1105 || n == guid);
  }
}

// Resources: a link switched to a file keeps its number, the file copied beside the program.
TEST_F(Documents, ResourcesKeepTheirNumber) {
  start();
  const QString src = tmp.file("in/scheda.pdf");
  QDir().mkpath(QFileInfo(src).absolutePath());
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pdf");
  }
  withWindow([&](TStampaLetteraDlg1& w) {
    // The one resource is 1105 from SetUp, which starts as a link and is the one changed below.
    ASSERT_EQ(w.Store->IBRisorse.recordCount(), 1);
    whenShown<TImpDocAslinkDlg>([&](TImpDocAslinkDlg& d) {
      EXPECT_TRUE(d.IsLink());
      d.SetLink(false);
      d.MemoIndirizzo->clear();
      prompter.answer(ui::Button::Yes);
      EXPECT_TRUE(d.ScegliFile(src));
      d.EditDescrizione->clear();
      // The first accept must leave the dialog open with its contents, so that filling in the
      // description and accepting again is enough.
      d.accept();  // refused: no description
      EXPECT_TRUE(d.isVisible());
      d.EditDescrizione->setText("Scheda");
      d.accept();
    });
    w.NuovaRisorsa(true);
  });
  // The same row is changed instead of a new one added. TESTO now holds the bare file name, not
  // the source path, and COLLEGATI goes from "1" to empty because the resource is no longer a
  // link.
  EXPECT_EQ(cfgRows("select GUID, DESCRIZIONE, TESTO, coalesce(COLLEGATI, '') from documenti where STAMPA = -1"),
            QStringList{"1105|Scheda|scheda.pdf|"});
  EXPECT_TRUE(QFileInfo::exists(bin + "/scheda.pdf"));
  EXPECT_EQ(TDocumentStore::DestinazioneRisorsa("scheda.pdf", ""), QDir(bin).filePath("scheda.pdf"));
  // Issued to a patient, the sheet beside the program is stored among his documents.
  dm->CaricaPaziente(12);
  dm->AggiungiDocEmettere(1105, false);
  EXPECT_TRUE(rows("select LINK from DOCUMENTI where ICONA = -5").value(0).startsWith("+\\")) << promptTexts();
}

// Tablet signatures: a queue of two, the first generates its PDF and leaves; an
// undecodable picture disables "Genera Pdf" and stays queued.
TEST_F(Documents, TabletQueue) {
  const QString b64 = QString::fromLatin1(png().toBase64());
  // Leaves a single WEBLOG row whose memo is a JSON array with one object per signature; badge B12
  // ties it to patient 12. The memo goes into an SQL literal, so quotes are doubled, which
  // "Lettere d'uso" needs.
  auto queue = [&](const QString& memo) {
    cfgtest::Conn c(configPath());
    c.exec("delete from WEBLOG");
    c.exec("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE, CAMPO_MEMO) values ('2024-05-01 10:00:00', "
           "'PC', -3, 2, 'B12', '" + QString(memo).replace("'", "''") + "')");
  };
  queue("[{\"firmapaziente\":\"data:image/png;base64," + b64 + "\",\"documento\":\"Consenso implantologia\",\"guid\":1101,"
        "\"tipo\":\"Consensi\"},{\"firmapaziente\":\"data:image/png;base64," + b64 +
        "\",\"documento\":\"Preventivo\",\"guid\":1103,\"tipo\":\"Lettere d'uso\"}]");
  open12();
  cfg("update IMP_MODULE set STRUCT_1 = '{\"Report\":\"Tablet\"}' where ID = 27");
  // The module settings are already loaded by open12, so the data set is opened again to pick up
  // the "Tablet" report set above.
  dm->IBModulDig->close();
  dm->IBModulDig->open();
  withWindow([&](TStampaLetteraDlg1& w) {
    EXPECT_TRUE(w.PanelTablet->isVisible());
    EXPECT_EQ(w.CurrentPage, 3);
    // The window opens on the template of the first signature in the queue, found through its
    // guid.
    EXPECT_EQ(w.Store->IBDocumenti.fieldByName("GUID").asInteger(), 1101);
    EXPECT_EQ(w.LabelDocFirmato->text(), "Firma per\r\nConsenso implantologia");
    EXPECT_TRUE(w.ButtonGeneraPdf->isEnabled());
    w.GeneraPdf();
    EXPECT_EQ(w.Store->IBDocumenti.fieldByName("GUID").asInteger(), 1103) << promptTexts();  // the next one shown
    EXPECT_TRUE(w.PanelTablet->isVisible());
  });
  EXPECT_EQ(rows("select TITOLO from DOCUMENTI where CODICE_CLIENTE = 12"), QStringList{"Consenso implantologia"});
  // The memo is rewritten with the signatures still waiting: "Preventivo" stays and the one just
  // turned into a PDF is gone.
  EXPECT_TRUE(cfgRows("select CAMPO_MEMO from WEBLOG").value(0).contains("Preventivo"));
  EXPECT_FALSE(cfgRows("select CAMPO_MEMO from WEBLOG").value(0).contains("implantologia"));

  queue("[{\"firmapaziente\":\"data:image/png;base64,@@@\",\"documento\":\"X\",\"guid\":1101}]");
  withWindow([&](TStampaLetteraDlg1& w) {
    EXPECT_FALSE(w.ButtonGeneraPdf->isEnabled());
    // Called directly, past the disabled button, to prove that the method itself refuses a
    // signature without a usable picture and keeps it in the queue.
    w.GeneraPdf();
    EXPECT_TRUE(w.PanelTablet->isVisible());
    // "Elimina informazioni firma" on the last signature: the row goes
    w.EliminaInfoFirma();
    EXPECT_FALSE(w.PanelTablet->isVisible());
  });
  EXPECT_EQ(cfgRows("select count(*) from WEBLOG"), QStringList{"0"});
}

// "Memorizza Pdf" switches the chosen template's storing for the next prints; a
// template whose PDF cannot be stored here leaves the box disabled.
TEST_F(Documents, TheStorePdfBoxSwitchesTheTemplatesStoring) {
  open12();
  withWindow([&](TStampaLetteraDlg1& w) {
    dm->CanReadImpoStampePdf();
    // -1 means the PDF cannot be stored, 0 and 1 are the switch itself. The check matters because
    // 1 - before flips only between 0 and 1; from -1 it would give 2.
    ASSERT_NE(dm->savePdfReport, -1);
    const int before = dm->savePdfReport;
    EXPECT_TRUE(w.CheckMemorizzaPdf->isEnabled());
    EXPECT_EQ(w.CheckMemorizzaPdf->isChecked(), before == 1);
    // click() acts as the user would and sends the clicked signal. The data module, the box and
    // the action's Tag must then all agree.
    w.CheckMemorizzaPdf->click();
    EXPECT_EQ(dm->savePdfReport, 1 - before);
    EXPECT_EQ(w.CheckMemorizzaPdf->isChecked(), before != 1);
    EXPECT_EQ(dm->Action("ActionMemorizzaPdf")->property("Tag").toInt(), 1 - before);
    w.CheckMemorizzaPdf->click();
    EXPECT_EQ(dm->savePdfReport, before);
    cfg("update IMP_CLINICA set NO_GEN_DOC = '1'");  // no documents at this practice
    // The practice settings are held in an open data set, so it is opened again before the storing
    // state is worked out anew.
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
    dm->CanReadImpoStampePdf();
    EXPECT_EQ(dm->savePdfReport, -1);
    EXPECT_FALSE(w.CheckMemorizzaPdf->isEnabled());
    // Triggering the action must not turn -1 into a switchable value.
    dm->Action("ActionMemorizzaPdf")->trigger();
    EXPECT_EQ(dm->savePdfReport, -1);
  });
}

// The doctor's stored signature takes the place of "Firma Medico"; an operator without
// one shows the button again.
TEST_F(Documents, TheDoctorsStoredSignatureIsShown) {
  cfg("delete from OPERATORI");
  {
    cfgtest::Conn c(configPath());
    // The picture is bound as a parameter because its bytes cannot be written into the SQL text.
    // commitRetaining makes the row visible to other connections while the transaction stays open.
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO, FIRMA) values ('DR', 'Dottore', 0, :F)");
    q.bind("F", png());
    q.execute();
    c.tr.commitRetaining();
  }
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, OP_NO_CLINICO) values ('AB', 'Assistente', 0)");
  open12();
  dm->IBDSOperatori->close();
  dm->IBDSOperatori->open();
  withWindow([&](TStampaLetteraDlg1& w) {
    // DR is the doctor on the patient's record and folder, so the window starts with his
    // signature. isHidden tells whether the widget itself was hidden, whatever the state of its
    // parents.
    EXPECT_EQ(w.Sigla, "DR");
    EXPECT_FALSE(w.ImageFirmaMedico->isHidden());
    EXPECT_TRUE(w.ButtonFirmaMedico->isHidden());
    EXPECT_FALSE(w.FirmaMedico.isEmpty());
    w.ScegliOperatore("AB");
    EXPECT_TRUE(w.ImageFirmaMedico->isHidden());
    EXPECT_FALSE(w.ButtonFirmaMedico->isHidden());
    EXPECT_TRUE(w.FirmaMedico.isEmpty());
  });
}

// The issued page: kind filter, the signed-delete question, "Copia pdf", the folder.
TEST_F(Documents, IssuedPage) {
  open12();
  const QString pdf = tmp.file("fuori/a.pdf");
  QDir().mkpath(QFileInfo(pdf).absolutePath());
  {
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
  }
  // Only 501 has a file and a signature, so the three documents cover both the delete question and
  // the copy. The quoted '0', '4' and '7' are the stored kind codes.
  sql("insert into DOCUMENTI (IDDOC, CODICE_CLIENTE, DATA, TITOLO, IDTIPO, LINK, SIGNED) values (501, 12, '2024-01-02', "
      "'Lettera', '0', '" + pdf + "', '1')");
  sql("insert into DOCUMENTI (IDDOC, CODICE_CLIENTE, DATA, TITOLO, IDTIPO) values (502, 12, '2024-01-03', 'Anamnesi', '4')");
  sql("insert into DOCUMENTI (IDDOC, CODICE_CLIENTE, DATA, TITOLO, IDTIPO) values (503, 12, '2024-01-04', 'Referto', '7')");
  dm->IBDoc->close();
  withWindow([&](TStampaLetteraDlg1& w) {
    EXPECT_EQ(w.CurrentPage, 2);
    EXPECT_EQ(w.ComboTipoDoc->currentText(), "");
    // Positions are turned into codes: 4 finds 502, 5 stands for code "3" and finds nothing, 6
    // stands for "7" and finds 503, 1 stands for "0" and finds 501. Position 0 comes last because
    // it removes the filter, and the steps below need all the rows.
    const struct {
      int index;
      int count;
    } kinds[] = {{4, 1}, {5, 0}, {6, 1}, {1, 1}, {0, 3}};
    for (const auto& k : kinds) {
      w.ComboTipoDoc->setCurrentIndex(k.index);
      emit w.ComboTipoDoc->activated(k.index);
      EXPECT_EQ(dm->IBDoc->recordCount(), k.count) << k.index;
    }
    dm->IBDoc->locate("IDDOC", 501);
    prompter.answer(ui::Button::No);
    EXPECT_FALSE(w.CanDeleteIssued());
    EXPECT_TRUE(prompter.texts().last().contains("Si sta cancellando un file con firma digitale")) << promptTexts();
    dm->IBDoc->locate("IDDOC", 502);
    const int asked = prompter.texts().size();
    EXPECT_TRUE(w.CanDeleteIssued());
    // The number of questions has not changed, so an unsigned document gets its permission without
    // a prompt.
    EXPECT_EQ(prompter.texts().size(), asked);
    const QString out = tmp.file("esporta");
    QDir().mkpath(out);
    // The current record is 502, which has no file, yet the PDF of 501 is copied: the copy does
    // not hang on the current record alone. The result counts the files copied.
    EXPECT_EQ(w.CopiaPdfIn(out), 1);
    EXPECT_TRUE(QFileInfo::exists(out + "/a.pdf"));
    dm->IBDoc->locate("IDDOC", 501);
    // Starts as true so that the check below proves the method sets it for a local folder.
    bool ftp = true;
    EXPECT_EQ(w.CartellaDocumenti(&ftp), QFileInfo(pdf).absolutePath());
    EXPECT_FALSE(ftp);
  }, true);
}

// Two workstations adding templates at once on the server, with few numbers left free:
// every template ends with its own number and id, and the id generator is only ever raised.
TEST(DocumentTemplatesOnServer, TwoWorkstationsAddingTemplates) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback (LM_TEST_FB_HOST)";
  // The process number in the name keeps two test runs on the same server from using one file.
  const QString file = QDir(s.dir).filePath(QString("lmdoc-%1.fdb").arg(QCoreApplication::applicationPid()));
  QFile::remove(file);
  ASSERT_TRUE(QFile::copy(cfgtest::newDatabase(), file));
  // Read and write for everyone, because the server opens the file itself and may run under
  // another user.
  QFile::setPermissions(file, QFileDevice::Permissions(0x6666));
  auto connect = [&](db::Database& d) {
    d.setDatabaseName(s.connectionString(QFileInfo(file).fileName()));
    d.setParams({"user_name=SYSDBA", "password=" + s.password});
    d.setSqlDialect(1);
    d.open();
  };
  {
    // 60 numbers left free; the generator behind the highest id.
    db::Database d;
    connect(d);
    d.executeImmediate("delete from DOCUMENTI");
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO, STAMPA) values (:ID, :G, 'Occupato', 'Vecchi', 0)");
    // Multiples of 150 are skipped: from 1050 to 9900 that is 60 free numbers. The two
    // workstations take 50 of them, so clashes become likely and only ten are left at the end.
    for (int n = 1000; n <= 9998; ++n)
      if (n % 150 != 0) {
        q.bind("ID", n);
        q.bind("G", n);
        q.execute();
      }
    tr.commit();
    // 5000 is below the highest id, 9998, so an id drawn without raising the generator first would
    // hit a row already there.
    d.executeImmediate("set generator DOC_ID_GEN to 5000");
  }
  constexpr int PerWorkstation = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> workstations;
  for (int w = 0; w < 2; ++w)
    workstations.emplace_back([&, w] {
      // An exception leaving a thread would end the whole program, so it is caught here and
      // counted. Each thread opens its own connection and transaction, as two separate
      // workstations would.
      try {
        db::Database d;
        connect(d);
        db::Transaction tr(&d);
        TDocumentStore store(d, tr);
        store.ApriModelli("Consensi", false);
        for (int i = 0; i < PerWorkstation; ++i) {
          // The order matters: the generator is raised before the new row draws its id, and the
          // number is confirmed only once the row is posted. The other workstation may be adding a
          // template at any moment between these steps.
          AllineaDocIdGen(d);
          store.NuovoModello(0);
          store.IBDocumenti.fieldByName("DESCRIZIONE").setAsString(QString("Modello %1-%2").arg(w).arg(i));
          store.IBDocumenti.post();
          store.ConfermaNumero(store.IBDocumenti);
        }
        // Commits what is still open, so that the counts made later through another connection
        // include every template.
        if (tr.inTransaction()) tr.commit();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  // The threads hold references to local variables, so they must end before the counts are read or
  // the test returns.
  for (auto& t : workstations) t.join();
  ASSERT_EQ(failures.load(), 0);
  db::Database d;
  connect(d);
  // Each call opens a new transaction and so sees the latest committed state, not an older
  // snapshot.
  auto number = [&](const char* sql) {
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL(QString::fromLatin1(sql));
    return q.scalar().toLongLong();
  };
  EXPECT_EQ(number("select count(*) from DOCUMENTI where TIPO = 'Consensi'"), 2 * PerWorkstation);
  // The distinct count equals the row count only when no number is repeated, old rows included.
  // The same holds for the ids below.
  EXPECT_EQ(number("select count(distinct GUID) from DOCUMENTI"), number("select count(*) from DOCUMENTI"));
  EXPECT_EQ(number("select count(distinct ID) from DOCUMENTI"), number("select count(*) from DOCUMENTI"));
  EXPECT_GT(number("select min(ID) from DOCUMENTI where TIPO = 'Consensi'"), 9998);
  // Deleting the newest templates leaves the generator where it is.
  const qint64 gen = number("select gen_id(DOC_ID_GEN, 0) from RDB$DATABASE");
  EXPECT_GE(gen, number("select max(ID) from DOCUMENTI"));
  // This brings the highest id back to 9998, while the generator has passed at least 50 more.
  // Lowering it to match would hand out ids already used, so the value must stay the same.
  d.executeImmediate("delete from DOCUMENTI where TIPO = 'Consensi'");
  AllineaDocIdGen(d);
  EXPECT_EQ(number("select gen_id(DOC_ID_GEN, 0) from RDB$DATABASE"), gen);
  d.dropDatabase();
}

}  // namespace
