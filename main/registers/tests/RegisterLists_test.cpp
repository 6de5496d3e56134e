// The practice-wide lists of the registers window on the data module as the program
// makes it, over three patient data files: custom records of two masks and aesthetic
// records, free queries (refused texts, statement kinds, update across files and its
// failure report), issued documents (kinds, copy names, signing one row and all of
// them), images found by tag (count, pages, tags in use, export) and the daily cash
// register (totals by type, desk and operator, operator filter, refusals).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTableView>
#include <QToolButton>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "CertStore.h"
#include "Commands.h"
#include "DMClt.h"
#include "DataModuleFixture.h"
#include "DataSetModel.h"
#include "ImgFullScreen.h"
#include "MemDataSet.h"
#include "RecOp.h"
#include "RegPagDlg.h"
#include "RegPagFrm.h"
#include "SignatureCheck.h"
#include "AnagrafForn.h"
#include "SqlDataSet.h"
#include "SterilizzazioniFrm.h"
#include "TestFrame.h"
#include "ThumbView.h"
#include "registers/RegisterLists.h"
#include "registers/RegistersWindows.h"

namespace {

// --- rules without a database

TEST(RegisterListRules, SelectTextsAreCheckedAsTyped) {
  // Each row pairs a query text with the expected message. Blank text counts as no query even when
  // it holds spaces and a newline, but a leading space before "select" is refused: the keyword
  // must be the very first characters, in either case.
  const struct {
    const char* text;
    const char* error;  // empty: accepted
  } cases[] = {
      {"", "Testo query non introdotto"},
      {"   \n", "Testo query non introdotto"},
      {" select 1 from RDB$DATABASE", "La query non è una query di selezione perchè non inizia con Select"},
      {"update ANAGRAFICA set NOME = 'X'", "La query non è una query di selezione perchè non inizia con Select"},
      {"SELECT * from ANAGRAFICA", ""},
      {"select * from ANAGRAFICA", ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so a text that raises nothing leaves it empty and matches the
    // empty string of the accepted rows.
    QString error;
    try {
      registers::CheckSelectText(QString::fromUtf8(c.text));
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
  }
}

// The statement lines are compared character by character, because the parameter names in them
// must be the ones later bound. The required and the alternative text share one pair of brackets;
// without it an "or" would bind more loosely than the other "and" conditions and let in images
// outside the period.
TEST(RegisterListRules, TagConditionsAreBoundAndGrouped) {
  const struct {
    registers::TTagFilter f;
    const char* lines;
  } cases[] = {
      {{}, ""},
      {{"rx", "", ""}, "\nand (TAG containing :TAG_AND)"},
      {{"", "opt", ""}, "\nand (TAG containing :TAG_OR)"},
      {{"rx", "opt", "old"}, "\nand (TAG containing :TAG_AND or TAG containing :TAG_OR)\nand not TAG containing :TAG_NOT"},
      {{"x' or 1=1 --", "", ""}, "\nand (TAG containing :TAG_AND)"},  // the text never enters the statement
  };
  for (const auto& c : cases) EXPECT_EQ(registers::TagLines(c.f), QString::fromLatin1(c.lines));
  // the count goes over the same join and period as the list
  EXPECT_TRUE(registers::TagCountSql({"", "opt", ""}).contains("IMMAGINI.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE"));
}

TEST(RegisterListRules, PagesVisualizzaTextsAndArchivePath) {
  // The page count is rounded up: 100 images at 50 a page give 2 pages, one image more gives a
  // third. A page size of -1 turns paging off and leaves a single entry "1".
  EXPECT_EQ(registers::PageItems(100, 50), QStringList({"1/2", "2/2"}));
  EXPECT_EQ(registers::PageItems(101, 50), QStringList({"1/3", "2/3", "3/3"}));
  EXPECT_EQ(registers::PageItems(500, -1), QStringList({"1"}));
  EXPECT_EQ(registers::VisualizzaText("a.pdf", QVariant(), QVariant()), "Visualizza File");
  // The order of precedence is file, then scan, then rtf: the type "rtf" is given here too, yet
  // the scan decides the text.
  EXPECT_EQ(registers::VisualizzaText(QVariant(), QByteArray("x"), "rtf"), "Visualizza Scansione");
  EXPECT_EQ(registers::VisualizzaText(QVariant(), QVariant(), "rtf"), "Visualizza Rtf");
  EXPECT_EQ(registers::VisualizzaText(QVariant(), QVariant(), QVariant()), "");
  // An empty setting falls back to the index file under the program folder; a folder that is set
  // comes back unchanged, with no file name added.
  EXPECT_EQ(registers::ArchivePath("", "/prog"), "/prog/archiviazione/index.xml");
  EXPECT_EQ(registers::ArchivePath("/srv/firmati", "/prog"), "/srv/firmati");
  // With the first argument true the two dates passed in are ignored. The range then runs from the
  // year 1000 to one year after today, so 15/06/2024 gives 15/06/2025 as its end.
  const registers::TPeriod all = registers::TagPeriod(true, QDate(2024, 1, 1), QDate(2024, 1, 31), QDate(2024, 6, 15));
  EXPECT_EQ(all.d1, QDate(1000, 1, 1));
  EXPECT_EQ(all.d2, QDate(2025, 6, 15));
}

TEST(RegisterListRules, StructureKindsLabelsAndAestheticRecords) {
  QDomDocument doc;
  // An empty structure and one that is not XML are both errors, not an empty list of kinds. The
  // document is renewed for each case so that nothing of the previous one can be read.
  for (const QByteArray bad : {QByteArray(), QByteArray("non xml")}) {
    doc = QDomDocument();
    EXPECT_THROW(registers::LoadRecordKinds(bad, doc), lm::Error);
  }
  doc = QDomDocument();
  // The field labels travel as base64 of lines separated by CR LF. "Panel" is not a kind, so two
  // kinds are expected from three child elements.
  const QByteArray s = "<Macchinari><Panel W=\"85\"/><Button Tag=\"3\">Registro RX<campi>" +
                       QByteArray("Zona\r\nDose").toBase64() + "</campi></Button><Button>Senza tag</Button></Macchinari>";
  const QList<registers::TRecordKind> kinds = registers::LoadRecordKinds(s, doc);
  ASSERT_EQ(kinds.size(), 2);
  EXPECT_EQ(kinds[0].name, "Registro RX");
  EXPECT_EQ(kinds[0].number, 3);
  EXPECT_EQ(kinds[1].number, 0);  // no "Tag": 0
  // The labels are looked up in the document that LoadRecordKinds filled, so the structure has to
  // be loaded first. The base64 text is decoded and split into one label per line.
  EXPECT_EQ(registers::RecordKindLabels(doc, 3), QStringList({"Zona", "Dose"}));
  EXPECT_THROW(registers::RecordKindLabels(doc, 0), lm::Error);  // no "campi"
  // No button carries the number 9: an unknown kind raises an error instead of giving an empty
  // label list.
  EXPECT_THROW(registers::RecordKindLabels(doc, 9), lm::Error);
  // One record of the five should survive for kind 3 in 2024. The others drop out for an empty
  // date, a day that does not exist (31 February), a date in 2023, and a place under M4, which
  // belongs to kind 4.
  const QString m2 =
      "<R><M3><Record CData=\"10/05/2024\" CC0=\"viso\" CC1=\"2\"/><Record CData=\"\" CC0=\"vuota\"/>"
      "<Record CData=\"31/02/2024\" CC0=\"errata\"/><Record CData=\"10/05/2023\" CC0=\"fuori\"/></M3>"
      "<M4><Record CData=\"11/05/2024\" CC0=\"altro tipo\"/></M4></R>";
  const auto recs = registers::AestheticRecords(m2, 3, 2, QDate(2024, 1, 1), QDate(2024, 12, 31));
  ASSERT_EQ(recs.size(), 1);
  EXPECT_EQ(recs[0].data, QDate(2024, 5, 10));
  EXPECT_EQ(recs[0].values, QStringList({"viso", "2"}));
  // Unlike the structure, a patient's record text that cannot be parsed gives no records and no
  // error, so one bad row does not stop a list over many patients.
  EXPECT_TRUE(registers::AestheticRecords("non xml", 3, 2, QDate(2024, 1, 1), QDate(2024, 12, 31)).isEmpty());
}

TEST(RegisterListRules, CopyNamesOfOneRunGetANumberAndOlderFilesAreReplaced) {
  lmtest::TempDir tmp;
  const QString out = tmp.file("out");
  QDir().mkpath(out);
  const auto write = [&](const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
  };
  // This file is in the folder before the run starts. It must be told apart from the copies made
  // by the run itself, which may not overwrite one another.
  write(out + "/fattura.pdf", "vecchia");
  write(tmp.file("a/fattura.pdf"), "rossi");
  write(tmp.file("b/fattura.pdf"), "bianchi");
  write(tmp.file("c/fattura.pdf"), "verdi");
  // The object remembers the names it has given out, so one instance has to serve the whole run. A
  // new instance for each file would treat the previous copy as an old file and replace it.
  registers::TCopyNames names(out);
  EXPECT_TRUE(names.Copy(tmp.file("a/fattura.pdf")));
  EXPECT_TRUE(names.Copy(tmp.file("b/fattura.pdf")));
  EXPECT_TRUE(names.Copy(tmp.file("c/fattura.pdf")));
  // A source that does not exist is reported by the return value, and no exception leaves the
  // call.
  EXPECT_FALSE(names.Copy(tmp.file("manca.pdf")));
  const auto read = [&](const QString& n) {
    QFile f(out + "/" + n);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  };
  EXPECT_EQ(read("fattura.pdf"), "rossi");  // the older file is replaced
  EXPECT_EQ(read("fattura_2.pdf"), "bianchi");
  EXPECT_EQ(read("fattura_3.pdf"), "verdi");
  // Three files in all: the replaced one was not kept under another name and the failed copy left
  // nothing behind.
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
}

// --- the window over three data files

QString noteXml(const QString& c0, const QString& c1) {
  // The values go in unescaped, and the result is later placed between single quotes in an insert.
  // Texts passed here must therefore hold no quotes, ampersands or angle brackets.
  return QString("<R C0=\"%1\" C1=\"%2\"/>").arg(c0, c1);
}

// Fixture that builds three patient files and a configuration, starts the data module on them and
// opens the window in one of its modes. The tests act through the window's own methods, read its
// in-memory list with column and labels, and check what was really stored with rowsOf.
class RegisterLists : public dmtest::DataModuleTest {
protected:
  // The frame is built on this module, so it is declared after it and released before it.
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  // Indexed from 0 here, while the list's nFile field and the messages count from 1: files[1] is
  // "file 2".
  QStringList files;
  QString docs;

  // Returns the path it was given, so that the same expression can create the file and supply the
  // link stored in the database row.
  QString writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
  }
  // A plain picture in one colour. The colour is what later tells two exported files of the same
  // name apart.
  QString png(const QString& path, QColor c) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(c);
    QDir().mkpath(QFileInfo(path).absolutePath());
    img.save(path);
    return path;
  }
  static QString patient(int id, const char* cognome, const char* nome) {
    // The first arg call replaces "%1" wherever it stands, so patient 12 also gets the codes CF12
    // and B12 and no two patients of a file share them.
    return QString("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CF, BADGE, CLI_FOR) values (%1, '%2', '%3', "
                   "'CF%1', 'B%1', 0)")
        .arg(id)
        .arg(cognome, nome);
  }
  static QString folder(int id) {
    // The folder number is fixed at 1; the image and payment rows below refer to that same number.
    return QString("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                   "DATA_APERTURA) values (%1, 1, 1, '0', 1, '2024-01-01')")
        .arg(id);
  }
  // The fourth argument selects the kind of record and is one higher than the kind's number: "4"
  // is found under kind 3, "2" under kind 1.
  static QString note(int idNote, int id, const char* data, const char* vis, const QString& xml) {
    return QString("insert into NOTE (ID_NOTE, CODICE_CLIENTE, DATA, VIS_CLINICA, TESTORTF) values (%1, %2, '%3', '%4', '%5')")
        .arg(idNote)
        .arg(id)
        .arg(data, vis, xml);
  }
  // An empty link is stored as null, which is how a document without a file is made. A non-empty
  // last argument adds both the GUID_DOC column and its value, so the column list and the values
  // stay equal in number.
  static QString doc(int id, int iddoc, const char* data, int idtipo, const QString& link, const char* titolo,
                     const char* extra = "") {
    // Placeholders are filled by lowest number, not by position: "%6" stands in the column list
    // but is replaced after "%5". The arg calls must keep this order when a column is added.
    return QString("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, IDTIPO, LINK, TITOLO, TIPO, ICONA%6) values "
                   "(%1, %2, '%3', '%4', %5, '%7', 'Doc', 0%8)")
        .arg(id)
        .arg(iddoc)
        .arg(data)
        .arg(idtipo)
        .arg(link.isEmpty() ? QString("null") : "'" + link + "'")
        .arg(*extra ? ", GUID_DOC" : "")
        .arg(titolo)
        .arg(*extra ? QString(", '%1'").arg(extra) : QString());
  }
  // An empty file path is stored as null. The comment is made from the id, so image 1 of any
  // patient has the comment "c1"; ids start again in each file and are not unique over the three.
  static QString image(int id, int autoid, const char* data, const QString& ext, const char* tag) {
    return QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, DATA, EXTFILE, COMMENTO, TAG) "
                   "values (%1, 1, %2, '11', '%3', %4, 'c%2', '%5')")
        .arg(id)
        .arg(autoid)
        .arg(data, ext.isEmpty() ? QString("null") : "'" + ext + "'", tag);
  }
  // The date is fixed to 15/06/2024, the day the cash register test asks for. Amounts are passed
  // as text and written without quotes, as SQL numbers.
  static QString money(int id, int autoid, int tipo, const char* importo, const char* tasse, const char* op,
                       const char* tipopag, const char* cassa) {
    return QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTO_TASSE, "
                   "DOTTORE, TIPOPAG, CASSA_BANCA, DESCRIZIONE) values (%1, 1, %2, %3, '2024-06-15', %4, %5, '%6', '%7', "
                   "'%8', 'mov %2')")
        .arg(id)
        .arg(autoid)
        .arg(tipo)
        .arg(importo, tasse, op, tipopag, cassa);
  }

  // All files, masks and code tables are written before the data module is made, so that it starts
  // on complete data. Changes made to the configuration afterwards need a reopened dataset or a
  // new window to be seen.
  void SetUp() override {
    DataModuleTest::SetUp();
    QFile::link(realBin + "/report", bin + "/report");
    installConfig(cfgtest::newDatabase());
    docs = tmp.file("docs");
    // Two patients have an invoice file of the same name in different folders, and the two
    // pictures below repeat this, so that copying and exporting meet a name clash.
    const QString a = writeFile(docs + "/p12/fattura.pdf", "fattura rossi");
    const QString b = writeFile(docs + "/p20/fattura.pdf", "fattura bianchi");
    const QString l = writeFile(docs + "/p12/lettera.pdf", "lettera");
    png(docs + "/img/rx1.png", Qt::red);
    png(docs + "/img2/rx1.png", Qt::blue);
    // File 1 holds the rows that must be left out beside those that must be found: a note of the
    // previous year, one of another kind, one that is not XML, a document without a file and an
    // image without one. GUID G1 ties the first invoice document to its accounting row 900 through
    // SCANDOC, which signing an invoice relies on.
    files << pattest::newFileWith({patient(12, "ROSSI", "MARIO"), folder(12),
                                   note(1, 12, "2024-03-01", "4", noteXml("11", "basso")),
                                   note(2, 12, "2023-03-01", "4", noteXml("fuori", "periodo")),
                                   note(3, 12, "2024-04-01", "2", noteXml("altro", "tipo")),
                                   note(4, 12, "2024-04-02", "4", "non xml"),
                                   doc(12, 1, "2024-06-01", 1, a, "Fattura 1", "G1"),
                                   doc(12, 2, "2024-06-02", 0, l, "Lettera"),
                                   doc(12, 3, "2024-06-03", 2, "", "Senza file"),
                                   "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, "
                                   "NUMERO) values (12, 1, 900, 1, '2024-06-01', 10, '1')",
                                   "update CONTAB set SCANDOC = 'G1' where AUTOID = 900",
                                   image(12, 1, "2024-05-01", docs + "/img/rx1.png", "rx panoramica"),
                                   image(12, 2, "2020-05-01", docs + "/img/rx1.png", "vecchia opt"),
                                   image(12, 3, "2024-05-02", "", "foto intraorale"),
                                   money(12, 1, 0, "100", "2", "DR", "CO", "CA"),
                                   money(12, 2, 8, "50", "0", "DR", "BO", "BA"),
                                   money(12, 3, 3, "20", "0", "AS", "CO", "CA"),
                                   money(12, 4, 1, "999", "0", "DR", "CO", "CA"),
                                   "insert into DIAGNOSI (CODICE_CLIENTE, NUMERO_CARTELLA, M2) values (12, 1, "
                                   "'<R><M5><Record CData=\"02/02/2024\" CC0=\"labbra\"/><Record CData=\"\" CC0=\"no\"/>"
                                   "</M5></R>')"});
    // Patient 99 is here to make the later update to code 99 fail in this file. The payment codes
    // XX and ZZ have no entry in the code tables, and G2 has no accounting row beside it at this
    // point.
    files << pattest::newFileWith({patient(20, "BIANCHI", "LUCA"), folder(20), patient(99, "ALTRO", "X"),
                                   note(1, 20, "2024-05-01", "4", noteXml("21", "alto")),
                                   doc(20, 1, "2024-06-05", 1, b, "Fattura 2", "G2"),
                                   image(20, 1, "2024-05-03", docs + "/img2/rx1.png", "rx bite"),
                                   money(20, 1, 0, "30", "0", "AS", "XX", "ZZ"),
                                   money(20, 2, 12, "40", "0", "DR", "CO", "CA")});
    // File 3 has a patient but no notes, documents, images or payments, so the lists also pass
    // over a file that gives them no rows.
    files << pattest::newFileWith({patient(30, "VERDI", "ANNA"), folder(30)});
    listFiles(files);
    cfgtest::Conn c(configPath());
    // Kind 3 has two fields and kind 1 has one, so changing the kind must also change the columns
    // of the list.
    const QByteArray mask =
        "<Macchinari><Panel W=\"85\" WB=\"25\"/><Button Tag=\"3\" Top=\"1\">Registro RX<campi>" +
        QByteArray("Dente\r\nNote").toBase64() + "</campi></Button><Button Tag=\"1\" Top=\"4\">Lotti<campi>" +
        QByteArray("Lotto").toBase64() + "</campi></Button></Macchinari>";
    // The row's ID is the value a test hands to open as the tag: 20 for these masks, 12 for the
    // aesthetic chart's.
    c.exec("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_2) values (20, 0, '', '" + QString::fromLatin1(mask) + "')");
    // Tag 5 matches the M5 element in the DIAGNOSI row of file 1; the kind's number is the link
    // between the two.
    const QByteArray aesthetic = "<Macchinari><Button Tag=\"5\">Trattamenti<campi>" + QByteArray("Zona").toBase64() +
                                 "</campi></Button></Macchinari>";
    c.exec("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_2) values (12, 0, '', '" +
           QString::fromLatin1(aesthetic) + "')");
    // The code tables are emptied first, so the descriptions expected in the totals come from
    // these rows alone.
    c.exec("delete from TIPOPAG");
    c.exec("insert into TIPOPAG (SIGLA, DESCRIZIONE) values ('CO', 'Contanti')");
    c.exec("insert into TIPOPAG (SIGLA, DESCRIZIONE) values ('BO', 'Bonifico')");
    c.exec("delete from CASSA_BANCHE");
    c.exec("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('CA', 'Cassa')");
    c.exec("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('BA', 'Banca')");
    // This registration is global to the process, which is why TearDown puts an empty set back.
    RegisterRegistersWindows();
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    // A fatal failure in SetUp also skips the test body, so no test runs on a module that did not
    // finish starting; the prompts collected so far are printed to show why.
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  void TearDown() override {
    // The frame refers to the data module and must go first. The base class comes last because its
    // own set-up ran first.
    frame.reset();
    dm.reset();
    registers::RegistersWindows() = registers::TRegistersWindows();
    DataModuleTest::TearDown();
  }
  // Modes: 1 custom records, 2 free queries, 3 issued documents, 4 images by tag, 5 daily cash
  // register. Mode, tag and clock are set before show, so the window is shown with them in place.
  std::unique_ptr<TSterilizzazioniFrm> open(int tipo, int tag = 0) {
    auto w = std::make_unique<TSterilizzazioniFrm>(*dm);
    w->tipo = tipo;
    if (tag) w->setProperty("Tag", tag);
    // Today is pinned to 15/06/2024, so "this year" and the month entries mean 2024 whenever the
    // tests run.
    w->Today = [] { return QDate(2024, 6, 15); };
    w->show();
    return w;
  }
  // Reads one field over the whole list in its present order. The cursor is left past the last
  // row, so a test that acts on a row must call first or locate afterwards.
  static QStringList column(ds::DataSet& d, const char* f) {
    QStringList out;
    for (d.first(); !d.eof(); d.next()) out << d.fieldByName(f).asString();
    return out;
  }
  static QStringList labels(ds::DataSet& d) {
    QStringList out;
    // Labels come in field order. Callers compare just the leading ones, since service fields such
    // as nFile are in the list too.
    for (int i = 0; i < d.fieldCount(); ++i) out << d.field(i).def().displayLabel;
    return out;
  }
  // Opens a connection of its own, so it sees what was committed to the file and not what the
  // window merely shows. Several columns of a row are joined with "|".
  QStringList rowsOf(int file, const QString& sql) {
    auto d = pattest::open(files[file]);
    return pattest::rows(d.get(), sql);
  }
};

TEST_F(RegisterLists, CustomRecordsOfTwoMasksAndAestheticRecords) {
  auto w = open(1, 20);
  EXPECT_EQ(w->windowTitle(), "Elenco Registrazioni varie");
  ASSERT_EQ(w->cxComboBoxTipo->count(), 2);
  EXPECT_EQ(w->cxComboBoxTipo->itemText(0), "Registro RX");
  EXPECT_EQ(labels(*w->dxMemData1).mid(0, 5), QStringList({"Data", "Cognome", "Nome", "Dente", "Note"}));
  // No period is chosen before this run, so the window's default applies.
  w->Avvia();
  // kind 3: vis_clinica "4", this year only, the note that is not XML left out
  EXPECT_EQ(column(*w->dxMemData1, "C0"), QStringList({"11", "21"}));
  EXPECT_EQ(column(*w->dxMemData1, "Cognome"), QStringList({"ROSSI", "BIANCHI"}));
  EXPECT_EQ(column(*w->dxMemData1, "nFile"), QStringList({"1", "2"}));
  // the other kind: a list of its own fields, empty until run
  w->cxComboBoxTipo->setCurrentIndex(1);
  // The rebuild is called explicitly after the kind changes: it replaces the fields with those of
  // the new kind and drops the old rows.
  w->CostruisciLista();
  EXPECT_EQ(labels(*w->dxMemData1).mid(0, 4), QStringList({"Data", "Cognome", "Nome", "Lotto"}));
  w->Avvia();
  EXPECT_EQ(column(*w->dxMemData1, "C0"), QStringList({"altro"}));
  // file 2 only
  w->SetFileChecked(1, true);
  // File indexes count from 0, so index 1 ticked above is file 2, and of the two records of this
  // kind the one with "21" remains.
  w->cxComboBoxTipo->setCurrentIndex(0);
  w->CostruisciLista();
  w->Avvia();
  EXPECT_EQ(column(*w->dxMemData1, "C0"), QStringList({"21"}));
  w->reject();

  // the aesthetic chart's masks: records of DIAGNOSI.M2, the empty date left out
  auto a = open(1, 12);
  ASSERT_EQ(a->cxComboBoxTipo->count(), 1);
  a->Avvia();
  EXPECT_EQ(column(*a->dxMemData1, "C0"), QStringList({"labbra"}));
  EXPECT_EQ(column(*a->dxMemData1, "Data"), QStringList({"02/02/2024"}));
  a->reject();

  // a structure row that is empty: the message, an empty kind list
  cfgtest::Conn(configPath()).exec("update IMP_MODULE set STRUCT_2 = null where ID = 20");
  // The window reads its structure while opening, so the prompts are cleared before open and not
  // after it.
  prompter.clear();
  auto e = open(1, 20);
  EXPECT_TRUE(shown("Errore nella lettura delle impostazioni struttura record")) << promptTexts();
  EXPECT_EQ(e->cxComboBoxTipo->count(), 0);
  e->reject();
}

TEST_F(RegisterLists, FreeQueriesSelectOnlyAndUpdateAcrossFiles) {
  auto w = open(2);
  EXPECT_EQ(w->windowTitle(), "Elenco Interrogazioni libere");
  // The period has no effect on a free query, whose text carries its own conditions, so its
  // controls are off.
  EXPECT_FALSE(w->cxComboBoxPeriodo->isEnabled());
  EXPECT_FALSE(w->DateTimePicker1->isEnabled());
  // loaded from a text file
  const QString q = writeFile(tmp.file("q.txt"), "SELECT CODICE_CLIENTE, COGNOME, DATA_DI_NASCITA as DATA\nfrom ANAGRAFICA where CODICE_CLIENTE > 0");
  ASSERT_TRUE(w->CaricaQuery(q));
  w->Avvia();
  EXPECT_EQ(labels(*w->dxMemData1).mid(0, 3), QStringList({"Codice_cliente", "Cognome", "Data"}));
  // One patient in file 1, two in file 2 (20 and 99) and one in file 3 make four rows.
  EXPECT_EQ(w->dxMemData1->recordCount(), 4);
  const QStringList nFile = column(*w->dxMemData1, "nFile");
  // Compared as a set because file 2 gives two rows; what matters is that each file was read.
  EXPECT_EQ(QSet<QString>(nFile.begin(), nFile.end()), QSet<QString>({"1", "2", "3"}));

  // texts refused before any file is read, and statements the engine does not prepare as one select
  auto pd = pattest::open(files[0]);
  // Both procedures are created in file 1 alone. One writes before it returns a row, the other
  // just returns a row; in files 2 and 3 neither exists.
  pattest::exec(pd.get(),
                "create procedure SCRIVE returns (X integer) as begin update ANAGRAFICA set NOME = 'SCRITTO'; X = 1; "
                "suspend; end");
  pattest::exec(pd.get(), "create procedure LEGGE returns (X integer) as begin X = 1; suspend; end");
  // The connection is released here, before the window runs anything on this file.
  pd.reset();
  const struct {
    const char* text;
    const char* shown;
  } refused[] = {
      {"", "Testo query non introdotto"},
      {" select * from ANAGRAFICA", "non inizia con Select"},
      {"delete from ANAGRAFICA", "non inizia con Select"},
      {"select * from ANAGRAFICA; delete from ANAGRAFICA", ""},  // does not prepare: the engine's error
  };
  for (const auto& c : refused) {
    prompter.clear();
    w->MemoQuery->setPlainText(QString::fromUtf8(c.text));
    EXPECT_ANY_THROW(w->Avvia()) << c.text;
  }
  // The patient is still there, so the delete placed after the semicolon did not run.
  EXPECT_EQ(rowsOf(0, "select count(*) from ANAGRAFICA where CODICE_CLIENTE > 0"), QStringList({"1"}));
  // a selectable procedure that writes: the read-only transaction refuses it
  w->MemoQuery->setPlainText("select X from SCRIVE");
  EXPECT_ANY_THROW(w->Avvia());
  // The name is still MARIO and not SCRITTO. The text starts with "select" and passes the check on
  // the text, so it is the transaction that prevents the write.
  EXPECT_EQ(rowsOf(0, "select NOME from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList({"MARIO"}));
  // failing on the other files: they are left out and named
  prompter.clear();
  w->MemoQuery->setPlainText("select X from LEGGE");
  w->Avvia();
  // The row from file 1 is kept although the other two files failed: in a selection a failing file
  // costs its own rows and not the whole run.
  EXPECT_EQ(column(*w->dxMemData1, "X"), QStringList({"1"}));
  EXPECT_TRUE(shown("2 - ") && shown("3 - ")) << promptTexts();

  // update across the files, each committed on its own
  w->RadioUpdate->setChecked(true);
  w->MemoQuery->setPlainText("update ANAGRAFICA set ALTRO = 'visto'");
  prompter.clear();
  w->Avvia();
  EXPECT_TRUE(shown("Query di update fatta con successo")) << promptTexts();
  // A single distinct value in each file means the update reached every row of all three.
  for (int f : {0, 1, 2}) EXPECT_EQ(rowsOf(f, "select distinct ALTRO from ANAGRAFICA"), QStringList({"visto"}));
  // DDL is refused on the first file, nothing changed
  w->MemoQuery->setPlainText("drop table NOTE");
  EXPECT_THROW(w->Avvia(), lm::Error);
  EXPECT_EQ(rowsOf(0, "select count(*) from NOTE"), QStringList({"4"}));
  // a failure on file 2 names it and the file already changed; file 3 is untouched
  w->MemoQuery->setPlainText("update ANAGRAFICA set CODICE_CLIENTE = 99, ALTRO = 'mosso' where CODICE_CLIENTE in (12, 20)");
  // In file 1 patient 12 becomes 99 and is committed. In file 2 patient 20 would become 99 beside
  // the existing 99, so the statement fails there and the run stops with an error naming both
  // files.
  QString error;
  try {
    w->Avvia();
  } catch (const lm::Error& e) {
    error = QString::fromUtf8(e.what());
  }
  EXPECT_TRUE(error.startsWith("File 2 - ")) << error.toStdString();
  EXPECT_TRUE(error.contains("File già modificati:\n1 - ")) << error.toStdString();
  // The change to file 1 stays: there is no rollback over several files, which is why the message
  // lists those already modified.
  EXPECT_EQ(rowsOf(0, "select CODICE_CLIENTE from ANAGRAFICA where ALTRO = 'mosso'"), QStringList({"99"}));
  EXPECT_EQ(rowsOf(1, "select count(*) from ANAGRAFICA where ALTRO = 'mosso'"), QStringList({"0"}));
  w->reject();
}

TEST_F(RegisterLists, IssuedDocumentsKindsImagesAndCopies) {
  auto w = open(3);
  std::vector<QString> opened;
  // The opener is replaced by one that records the path, so no external viewer starts and the test
  // can check which file was asked for.
  w->OpenPath = [&](const QString& p) { opened.push_back(p); };
  // Month entries count from 0, so 5 is June; the same list has entry 14 for the whole year.
  w->SetPeriodo(5);  // "Giu"
  w->Avvia();
  // a document without a file is never listed
  EXPECT_EQ(column(*w->dxMemData1, "TITOLO"), QStringList({"Fattura 1", "Lettera", "Fattura 2"}));
  EXPECT_FALSE(w->BtnFirma->isEnabled());  // this workstation may not sign
  EXPECT_FALSE(w->BtnSfoglia->isEnabled());
  EXPECT_EQ(column(*w->dxMemData1, "Visualizza"), QStringList({"Visualizza File", "Visualizza File", "Visualizza File"}));
  // kinds
  w->SetTipoDocChecked(1, true);
  // Entries 1 and 2 are ticked. The one document of kind 2 has no file, so the two invoices are
  // all that is listed.
  w->SetTipoDocChecked(2, true);
  EXPECT_EQ(w->cxCheckComboTipoDoc->text(), "Fatture Clienti, Preventivi");
  w->Avvia();
  EXPECT_EQ(column(*w->dxMemData1, "TITOLO"), QStringList({"Fattura 1", "Fattura 2"}));
  w->SetTipoDocChecked(-1, true);  // "Tutti"
  EXPECT_EQ(w->cxCheckComboTipoDoc->text(), "Tutti");
  // "Visualizza" opens the row's file
  w->dxMemData1->first();
  // Acts on the current row, which is why the cursor was moved back to the first row after column
  // had run it to the end.
  w->Visualizza();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].endsWith("p12/fattura.pdf")) << opened[0].toStdString();
  // both invoices are named fattura.pdf: the second copy gets a number; a missing file is skipped
  w->Avvia();
  // Removed after the list was filled, so its row is still there and the copy meets a link to a
  // file that no longer exists.
  QFile::remove(docs + "/p12/lettera.pdf");
  const QString out = tmp.file("commercialista");
  QDir().mkpath(out);
  // Returns true even though one file was missing; a skipped file does not make the whole copy a
  // failure.
  ASSERT_TRUE(w->CopiaFile(out));
  QStringList copied = QDir(out).entryList(QDir::Files);
  copied.sort();
  EXPECT_EQ(copied, QStringList({"fattura.pdf", "fattura_2.pdf"}));
  // images instead of documents
  w->CheckImmagini->setChecked(true);
  EXPECT_FALSE(w->cxCheckComboTipoDoc->isEnabled());
  w->SetPeriodo(4);  // "Mag"
  w->Avvia();
  // File 1 has two images in May, but the one of 2 May has no file path and is left out, as
  // documents without a file are. The other and the one of file 2 remain.
  EXPECT_EQ(column(*w->dxMemData1, "TIPO"), QStringList({"Immagini", "Immagini"}));
  EXPECT_EQ(column(*w->dxMemData1, "IDTIPO"), QStringList({"10", "10"}));
  EXPECT_EQ(column(*w->dxMemData1, "NOTE"), QStringList({"c1", "c1"}));
  // the archive: beside the program without a folder in the settings
  EXPECT_EQ(w->Sfoglia(), QDir(QCoreApplication::applicationDirPath()).filePath("archiviazione/index.xml"));
  w->reject();
}

TEST_F(RegisterLists, SigningOneRowAndTheWholeListGoesOnAfterAFailingRow) {
  QString error;
  // The returned id is stored in the settings as the signing subject and used again at the end to
  // verify the signatures. An empty id means that no certificate was made.
  const QString certId = firmadigitale::CreateSelfSigned("Studio Dentistico", "", error);
  ASSERT_FALSE(certId.isEmpty()) << error.toStdString();
  cfgtest::Conn c(configPath());
  c.exec("update IMP_CLINICA set SIGNED = '1', SIGNED_FOLDER = '" + tmp.file("archivio") + "', SIGNED_SUBJECT = '" + certId + "'");
  c.exec("insert into POSTAZIONI (SIGLA, DESCRIZIONE, ALERT) values ('77', 'Firma', '1')");
  // The settings were changed through another connection, so the dataset is closed and opened
  // again to read them.
  dm->IBIMP_CLIN->close();
  dm->IBIMP_CLIN->open();
  dm->PostazioneSigla = "77";
  // The workstation's row was inserted after start-up as well; the refresh brings it in, and
  // CanMeFirm is checked before the window is opened because the sign button depends on it.
  if (!dm->IBPost->active()) dm->IBPost->open();
  dm->IBPost->refresh();
  ASSERT_TRUE(dm->CanMeFirm());
  auto w = open(3);
  w->OpenPath = [](const QString&) {};
  w->SetPeriodo(5);
  w->Avvia();
  EXPECT_TRUE(w->BtnFirma->isEnabled());
  EXPECT_EQ(w->Sfoglia(), tmp.file("archivio"));
  // one row: the question, then its row and the list say signed
  ASSERT_TRUE(w->dxMemData1->locate("TITOLO", "Lettera"));
  // Answers are queued before the call that asks: the question appears while FirmaDig is running.
  prompter.answer(ui::Button::Yes);
  w->FirmaDig();
  EXPECT_EQ(rowsOf(0, "select SIGNED from DOCUMENTI where IDDOC = 2"), QStringList({"1"}));
  // The row in the list is updated by the signing itself, without running Avvia again.
  EXPECT_EQ(w->dxMemData1->fieldByName("SIGNED").asString(), "1");
  // the invoice of file 2 is gone: its row fails, the others are signed
  pattest::exec(pattest::open(files[1]).get(), "delete from CONTAB where SCANDOC = 'G2'");
  prompter.clear();
  // One answer covers the whole run; the failing row in the middle asks for nothing more.
  prompter.answer(ui::Button::Yes);
  w->FirmaTutti();
  EXPECT_TRUE(shown("Documento Fattura 2 Fattura 2 non trovato")) << promptTexts();
  EXPECT_TRUE(shown("Operazione di Firma terminata")) << promptTexts();
  // Document 2 was signed on its own before and still reads 1 after the full run; document 1 is
  // signed now.
  EXPECT_EQ(rowsOf(0, "select IDDOC, SIGNED from DOCUMENTI where IDDOC in (1, 2) order by IDDOC"),
            QStringList({"1|1", "2|1"}));
  // SIGNED was never written for the failing row, and a null reads as empty text.
  EXPECT_EQ(rowsOf(1, "select SIGNED from DOCUMENTI"), QStringList({""}));
  EXPECT_EQ(column(*w->dxMemData1, "SIGNED"), QStringList({"1", "1", ""}));
  // the hash stored is the file's digest; the signatures beside the files verify
  EXPECT_EQ(rowsOf(0, "select HASH from DOCUMENTI where IDDOC = 1"), QStringList({dmtest::sha256("fattura rossi")}));
  // The signature is a separate file named after the document with ".p7s" added. It is verified
  // against the content written in SetUp, so it also shows that signing left the document as it
  // was.
  EXPECT_TRUE(dmtest::verifies(dmtest::readAll(docs + "/p12/fattura.pdf.p7s"), "fattura rossi", certId));
  EXPECT_TRUE(dmtest::verifies(dmtest::readAll(docs + "/p12/lettera.pdf.p7s"), "lettera", certId));
  EXPECT_FALSE(QFile::exists(docs + "/p20/fattura.pdf.p7s"));
  EXPECT_FALSE(QDir(tmp.file("archivio")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  w->reject();
}

TEST_F(RegisterLists, ImagesByTagCountPagesTagsAndExport) {
  auto w = open(4);
  EXPECT_EQ(w->windowTitle(), "Ricerca immagini per tag");
  EXPECT_FALSE(w->BtnEsporta->isEnabled());
  // every image with "Periodo Eslcuso": 4 over two files, all on the first page
  w->Avvia();
  // Unlike the list of issued documents, this count includes the image without a file, and with
  // the period excluded also the one from 2020.
  EXPECT_EQ(w->LabelTrovate->text(), "4 Immagini");
  EXPECT_EQ(w->ThumbView->thumbCount(), 4);
  QStringList tags = w->MemoTag->toPlainText().split('\n');
  // Sorted first, so the check does not depend on the order in which the files give their tags.
  tags.sort();
  EXPECT_EQ(tags, QStringList({"foto intraorale", "rx bite", "rx panoramica", "vecchia opt"}));
  // AND and OR grouped: the OR text does not escape the period
  w->CheckPeriodoEscluso->setChecked(false);
  w->SetPeriodo(14);  // "Anno"
  w->EditTag->setText("rx");
  w->EditTagOr->setText("opt");
  w->Avvia();
  // In 2024 "rx" matches one image in each of files 1 and 2. The 2020 image tagged "vecchia opt"
  // would be a third if the alternative text escaped the period.
  EXPECT_EQ(w->LabelTrovate->text(), "2 Immagini");
  w->EditTagNot->setText("bite");
  w->Avvia();
  // The exclusion removes "rx bite" of file 2 and leaves "rx panoramica".
  EXPECT_EQ(w->LabelTrovate->text(), "1 Immagini");
  // a hostile text finds nothing and changes nothing
  w->EditTagOr->clear();
  w->EditTagNot->clear();
  w->EditTag->setText("x' or 1=1 --");
  prompter.clear();
  w->Avvia();
  EXPECT_TRUE(shown("Nessuna immagine trovata"));
  // pages of one image: the question, three pages, the second shows the second image
  w->EditTag->clear();
  // One image a page makes the three images of 2024 give three pages and so tests paging with few
  // rows.
  w->NumTagPerPag = 1;
  prompter.answer(ui::Button::Yes);
  w->Avvia();
  EXPECT_TRUE(shown("Sono state trovate n. 3 immagini. Continuare?")) << promptTexts();
  EXPECT_EQ(w->ComboPag->count(), 3);
  EXPECT_EQ(w->ComboPag->itemText(2), "3/3");
  // Pages count from 0 here, so 1 is the entry "2/3".
  w->MostraPagina(1);
  ASSERT_EQ(w->ThumbView->thumbCount(), 1);
  // "No" stops the run
  prompter.answer(ui::Button::No);
  w->Avvia();
  // The single thumbnail of the page shown before is still there: a refused run leaves the
  // previous result in place.
  EXPECT_EQ(w->ThumbView->thumbCount(), 1);
  // every image on one page: both files' pictures named rx1.png are exported apart
  w->NumTagPerPag = -1;
  w->EditTag->setText("rx");
  prompter.answer(ui::Button::Yes);
  w->Avvia();
  ASSERT_EQ(w->ThumbView->thumbCount(), 2);
  // Selecting a thumbnail fills the information box with its date, patient and tag.
  w->ThumbView->selectThumb(0);
  EXPECT_TRUE(w->MemoInfo->toPlainText().startsWith("Data: 01/05/2024, Paziente: ROSSI MARIO\nTag: rx panoramica"))
      << w->MemoInfo->toPlainText().toStdString();
  EXPECT_TRUE(w->BtnEsporta->isEnabled());
  // An index of -1 clears the selection. With none selected the export asks whether to take all
  // the images, which is the question answered below.
  w->ThumbView->selectThumb(-1);
  const QString out = tmp.file("export");
  QDir().mkpath(out);
  prompter.answer(ui::Button::Yes);  // "Esportare tutte le immagini?"
  ASSERT_TRUE(w->EsportaImmagini(out));
  QStringList exported = QDir(out).entryList(QDir::Files);
  exported.sort();
  EXPECT_EQ(exported, QStringList({"rx1.png", "rx1_2.png"}));
  // The names alone would not show which picture went where. Blue is the picture of file 2, and
  // PNG keeps the colour exact, so the second copy holds its own content.
  EXPECT_EQ(QImage(out + "/rx1_2.png").pixelColor(1, 1), QColor(Qt::blue));
  // a double click shows the picture over the whole screen, in its own file
  bool full = false;
  // The handler is set up before the double click because it has to act while the window is open;
  // it also closes it.
  dmtest::whenShown<TImgFullScreenBase>([&](TImgFullScreenBase& f) {
    full = true;
    f.reject();
  });
  w->ApriThumb(1);
  EXPECT_TRUE(full);
  // This index counts from 0: thumbnail 1 belongs to file 2, so the module has moved to that
  // patient's file.
  EXPECT_EQ(dm->CurIdFile(), 1);
  w->reject();
}

TEST_F(RegisterLists, DailyCashRegisterTotalsAndOperatorFilter) {
  auto w = open(5);
  EXPECT_EQ(w->windowTitle(), "Registro Incassi Giornaliero");
  EXPECT_FALSE(w->cxComboBoxPeriodo->isVisible());
  EXPECT_EQ(w->ComboOperatori->itemText(0), "<Tutti gli operatori>");
  EXPECT_EQ(w->siglacurop, "");  // no operator logged
  w->DateTimePicker1->setDate(QDate(2024, 6, 15));
  w->DateTimePicker2->setDate(QDate(2024, 6, 15));
  w->Avvia();
  // kinds 0, 3, 8, 12 of the day (the invoice is not money)
  EXPECT_EQ(column(*w->dxMemData1, "Descrizione").size(), 5);
  // Looks a row up by id and file together, since ids 1 and 2 occur in both files. A row that is
  // missing gives "-", which no formatted amount can equal.
  const auto amount = [&](int autoid, int file, const char* f) {
    for (w->dxMemData1->first(); !w->dxMemData1->eof(); w->dxMemData1->next())
      if (w->dxMemData1->fieldByName("AUTOID").asInteger() == autoid && w->dxMemData1->fieldByName("nFile").asInteger() == file)
        return w->dxMemData1->fieldByName(f).asCurrency().toString(2);
    return QString("-");
  };
  EXPECT_EQ(amount(1, 1, "Entrata"), "102,00");  // 100 and 2 of stamp duty
  EXPECT_EQ(amount(2, 1, "Uscita"), "50,00");   // a supplier payment
  EXPECT_EQ(amount(3, 1, "Uscita"), "20,00");   // an expense
  EXPECT_EQ(amount(2, 2, "Entrata"), "40,00");  // a deposit
  // Turns a totals table into sorted lines of code, description, money in and money out. The key's
  // field name is passed in because it is spelled differently in the operators' table.
  const auto totals = [](ds::DataSet& t, const char* key) {
    QStringList out;
    for (t.first(); !t.eof(); t.next())
      out << t.fieldByName(key).asString() + "|" + t.fieldByName("Descrizione").asString() + "|" +
                 t.fieldByName("Entrata").asCurrency().toString(2) + "|" + t.fieldByName("Uscita").asCurrency().toString(2);
    out.sort();
    return out;
  };
  // Cash: 102 and 40 come in, 142 together, and 20 goes out. XX is in no code table, yet its 30 is
  // totalled under an empty description and not lost.
  EXPECT_EQ(totals(*w->TotTipoPag, "SIGLA"),
            QStringList({"BO|Bonifico|0,00|50,00", "CO|Contanti|142,00|20,00", "XX||30,00|0,00"}));
  // The same payments grouped by desk, so both tables must add up to the same sums: 172 in and 70
  // out.
  EXPECT_EQ(totals(*w->TotCasseBanche, "SIGLA"),
            QStringList({"BA|Banca|0,00|50,00", "CA|Cassa|142,00|20,00", "ZZ||30,00|0,00"}));
  QStringList ops = totals(*w->TotOp, "Sigla");
  EXPECT_EQ(ops.size(), 2);
  EXPECT_TRUE(ops.join(";").contains("DR|")) << ops.join(";").toStdString();
  // one operator: the list and totals emptied at once, then only that operator's rows
  const int as = w->ComboOperatori->findText("AS", Qt::MatchStartsWith);
  // Entry 0 stands for all operators and findText gives -1 when nothing matches, so just an index
  // above 0 is an operator.
  if (as > 0) {
    w->ComboOperatori->setCurrentIndex(as);
    w->SceltaOperatore(as);
    EXPECT_EQ(w->siglacurop, "AS");
    // The old list is closed as soon as the operator changes, so rows of one operator cannot stay
    // on screen under the name of another.
    EXPECT_FALSE(w->dxMemData1->active());
    w->Avvia();
    // Two rows: the expense of 20 in file 1 and the income of 30 in file 2.
    EXPECT_EQ(column(*w->dxMemData1, "Dottore"), QStringList({"AS", "AS"}));
  }
  // a payment opens in its own file; after a change the list is run again on the same row
  w->SceltaOperatore(0);
  // Choosing entry 0 lifted the operator filter and emptied the list again, so it has to be run
  // before a row can be located.
  w->Avvia();
  ASSERT_TRUE(w->dxMemData1->locate("AUTOID;nFile", QVariantList({1, 1})));
  // Kept to compare after the payment is saved: the reload must bring the cursor back to the same
  // row and not to the top.
  const int row = w->dxMemData1->recNo();
  RegisterBillingDialogs();
  bool paid = false;
  // Set up before ApriPagamento, which shows the dialog; the handler fills it in and confirms it
  // in place of the user.
  dmtest::whenShown<TRegPagDlg>([&](TRegPagDlg& d) {
    paid = true;
    QLineEdit* importo = d.FrameRegPag->cxDBCurrencyEditImporto;
    // Selecting the old amount makes the typed digits replace it; without this they would be
    // inserted into the existing text.
    importo->selectAll();
    QTest::keyClicks(importo, "120");  // typed, as a user does
    QTest::keyClick(importo, Qt::Key_Tab);
    // QLineEdit emits this on Return or loss of focus. Sending it directly keeps the step from
    // depending on whether the test window holds the focus.
    emit importo->editingFinished();
    d.BtnOk->click();
  });
  w->ApriPagamento();
  EXPECT_TRUE(paid);
  EXPECT_EQ(rowsOf(0, "select IMPORTO from CONTAB where AUTOID = 1"), QStringList({"120"})) << promptTexts();
  EXPECT_EQ(w->dxMemData1->recNo(), row);
  // The new amount of 120 plus the unchanged 2 of stamp duty; the list was reloaded without a call
  // to Avvia in the test.
  EXPECT_EQ(w->dxMemData1->fieldByName("Entrata").asCurrency().toString(2), "122,00");
  // an expense is not opened from the list
  w->Avvia();
  ASSERT_TRUE(w->dxMemData1->locate("Tipo", 3));
  prompter.clear();
  // An expense, type 3, ends in a message and no dialog, so no handler is set up for this call.
  w->ApriPagamento();
  EXPECT_TRUE(shown("Modifica non supportata da Elenco incassi")) << promptTexts();
  w->reject();
}

TEST_F(RegisterLists, CommandsOpenTheirModesAndTheCashCommandFollowsTheAccountsWindow) {
  EXPECT_FALSE(dm->Action("ActionRegistroIncassi")->isVisible());
  const std::pair<const char*, const char*> cases[] = {{"ActionRegistroVarie", "Elenco Registrazioni varie"},
                                                       {"ActionRegistroQueryLibere", "Elenco Interrogazioni libere"},
                                                       {"ActionRegistroDocEmessi", "Elenco Documenti Emessi"},
                                                       {"ActionRegistraImmaginiTag", "Ricerca immagini per tag"}};
  for (const auto& [command, caption] : cases) {
    QString title;
    // The handler copies the title while the window exists and then closes it, so that the command
    // can return.
    dmtest::whenShown<TSterilizzazioniFrm>([&](TSterilizzazioniFrm& w) {
      title = w.windowTitle();
      w.reject();
    });
    dm->Action(command)->trigger();
    // The title starts empty for each command, so one that opens no window fails here as well as
    // one that opens the wrong mode.
    EXPECT_EQ(title, caption) << command;
  }
}

}  // namespace
