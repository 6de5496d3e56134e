// The report commands' rules that need no database: file names of printed
// invoices, document kinds, diary lines, automatic names of stored files and
// the window a report belongs to.
#include <gtest/gtest.h>

#include "DMCltReport.h"
#include "Ipc.h"
#include "TestSupport.h"

// The name is "FT", the date as yyyymmdd, "_", the number padded to five digits and the suffix.
// Slashes and backslashes in the suffix become "_" and spaces are dropped: number 7 with "B 1/x"
// gives 00007 + B1_x.
TEST(ReportRules, InvoicePdfNames) {
  const struct {
    QDate date;
    qint64 number;
    const char* suffix;
    const char* name;
  } cases[] = {
      {{2015, 3, 3}, 12, "A/2", "FT20150303_00012A_2.pdf"},
      {{2015, 3, 3}, 12, "", "FT20150303_00012.pdf"},
      {{2024, 12, 31}, 123456, "", "FT20241231_123456.pdf"},  // above 99999 every digit stays
      {{2024, 1, 5}, 7, "B 1/x", "FT20240105_00007B1_x.pdf"},
      {{2024, 1, 5}, 7, "C\\1", "FT20240105_00007C_1.pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InvoicePdfName(c.date, c.number, QString::fromUtf8(c.suffix)), QString::fromUtf8(c.name)) << c.name;
}

TEST(ReportRules, DocumentKindsAndDiaryLines) {
  // The lower-case row gets "4", the same code as Cartella_contabile, so a group name in the wrong
  // letter case raises no error but is filed under that kind.
  const std::pair<const char*, const char*> kinds[] = {{"Referti", "7"},      {"Lettere", "0"},  {"Fatturazione", "1"},
                                                       {"Preventivi", "2"},   {"Anamnesi", "3"}, {"Cartella_contabile", "4"},
                                                       {"fatturazione", "4"}};  // exact group names
  for (const auto& [group, code] : kinds) EXPECT_EQ(DocumentKindCode(group), code) << group;
  // The flag picks both the wording and the name used: false writes the group and ignores the
  // title "x", true writes the title and ignores the group. " Op. " is added only when an operator
  // is given.
  EXPECT_EQ(PrintDiaryText(false, "x", "Fattura", ""), "Stampato report Fattura");
  EXPECT_EQ(PrintDiaryText(false, "x", "Fattura", "AB"), "Stampato report Fattura Op. AB");
  EXPECT_EQ(PrintDiaryText(true, "Consenso", "Lettere", "AB"), "Emesso documento Consenso Op. AB");
  // The group is the last part of the key, so every group keeps its own choice. Changing the path
  // would leave the choices already saved under it unread.
  EXPECT_EQ(ReportMemoryKey("Fatturazione"), "\\software\\quor software\\lumetra\\Stampe\\Fatturazione");
}

// Two steps make the name: PdfMailDocumentWord picks the word, then PdfMailName joins it to the
// surname with a space, or puts "Doc_" before the surname when the word is empty.
TEST(ReportRules, PdfByEmailNamesAndKinds) {
  const struct {
    const char* group;
    const char* windowWord;
    const char* name;  // for the surname "ROSSI"
    // Groups without typical e-mails of their own share "Documenti", even where they have their
    // own diary word, as Module_2 does.
    const char* typical;
    const char* diary;
  } cases[] = {
      {"Fatturazione", "Fattura", "Fattura ROSSI", "Fatturazione", "Fattura"},
      {"Preventivi", "", "Doc_ROSSI", "Preventivi", "Preventivo"},
      {"Immagini", "", "Immagine ROSSI", "Immagini", "Immagine"},
      {"Cartella_contabile", "Fattura", "Contabile ROSSI", "Documenti", "Contabile"},  // the group's word wins
      {"Module_2", "", "Doc_ROSSI", "Documenti", "Prescrizioni dipositivi"},
      {"Anagrafica", "", "Doc_ROSSI", "Documenti", "Documento"},
      {"preventivi", "", "Doc_ROSSI", "Documenti", "Documento"},  // exact group names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(PdfMailName(PdfMailDocumentWord(c.group, c.windowWord), "ROSSI"), c.name);
    EXPECT_EQ(PdfMailKind(c.group).typicalGroup, c.typical);
    EXPECT_EQ(PdfMailKind(c.group).diaryWord, c.diary);
  }
}

// The patient part is three letters of the surname and three of the name: D'A + ANN. As a folder
// it becomes D_AANN, while the file name keeps the apostrophe, followed by the number 42. Above it
// stand the surname's first letter and "immagini", beside the database file.
TEST(ReportRules, AutomaticNamesOfStoredFiles) {
  TAutoNameInput damico;
  damico.cognome = "D'AMICO";
  damico.nome = "ANNA";
  damico.databaseName = "server:D:\\studio\\dati.gdb";
  struct Case {
    const char* what;
    std::function<void(TAutoNameInput&)> change;
    const char* expected;
  };
  const Case cases[] = {
      {"share of the database host", [](TAutoNameInput&) {}, "\\\\server\\D\\studio\\immagini\\D\\D_AANN\\D'AANN42.jpg"},
      {"no sub-folders", [](TAutoNameInput& i) { i.noSubDir = true; }, "\\\\server\\D\\studio\\immagini\\D'AANN42.jpg"},
      {"localhost keeps the drive", [](TAutoNameInput& i) { i.databaseName = "localhost:D:\\studio\\dati.gdb"; },
       "D:\\studio\\immagini\\D\\D_AANN\\D'AANN42.jpg"},
      {"external folder with its final separator",
       [](TAutoNameInput& i) { i.externalFolder = "E:\\foto\\"; }, "E:\\foto\\D\\D_AANN\\D'AANN42.jpg"},
      {"the FTP form ignores the external folder",
       [](TAutoNameInput& i) {
         i.externalFolder = "E:\\foto\\";
         i.ftp = true;
       },
       "\\\\server\\D\\studio\\immagini\\D\\D_AANN\\D'AANN42.jpg"},
      {"badge and one folder per patient",
       [](TAutoNameInput& i) {
         // With uniqueDir the badge folder replaces both the letter and the patient folder; the
         // next case shows that a badge alone changes only the file name.
         i.badge = "B12";
         i.uniqueDir = true;
       },
       "\\\\server\\D\\studio\\immagini\\B12\\B1242.jpg"},
      {"badge as the patient part", [](TAutoNameInput& i) { i.badge = "B12"; }, "\\\\server\\D\\studio\\immagini\\D\\D_AANN\\B1242.jpg"},
      {"two-letter surname, own separator",
       [](TAutoNameInput& i) {
         // Short names are not padded: LI + WU gives LIWU. A database path without a host is used
         // as a local path.
         i.cognome = "LI";
         i.nome = "WU";
         i.pathDelim = "/";
         i.databaseName = "/srv/lumetra/pazienti.gdb";
       },
       "/srv/lumetra/immagini/L/LIWU/LIWU42.jpg"},
      {"a typed badge never climbs out of the folder",
       [](TAutoNameInput& i) {
         // The slash becomes "_", so "../.." turns into the single folder name ".._..", which no
         // longer means a parent folder.
         i.badge = "../..";
         i.uniqueDir = true;
         i.pathDelim = "/";
         i.databaseName = "/srv/pazienti.gdb";
       },
       "/srv/immagini/.._../.._..42.jpg"},
      {"separators and refused characters in names become _",
       [](TAutoNameInput& i) {
         i.cognome = "A/B";
         i.nome = "C:*";
         i.pathDelim = "/";
         i.databaseName = "/srv/pazienti.gdb";
       },
       "/srv/immagini/A/A_BC__/A_BC__42.jpg"},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so no setting leaks into the next one.
    TAutoNameInput in = damico;
    c.change(in);
    EXPECT_EQ(AutoSaveName(in, 42), QString::fromUtf8(c.expected)) << c.what;
  }
  // two names differ only in the number
  EXPECT_EQ(AutoSaveName(damico, -7).replace("-7", "42"), AutoSaveName(damico, 42));
}

TEST(ReportRules, TheWindowOfAReport) {
  lmtest::TempDir tmp;
  ipc::SetSessionFolder(tmp.path());
  QObject window;
  // The mailbox is a child of the window, beside the panel and not above the report. The lookup
  // therefore has to climb from the report through the panel and find the mailbox among an
  // ancestor's children; without one it answers 0.
  auto* mailbox = new ipc::Window("TTestReportOwner", {}, &window);
  QObject panel(&window);
  QObject report(&panel);
  EXPECT_EQ(OwnerWindowOf(&report), mailbox->handle());
  QObject alone;
  EXPECT_EQ(OwnerWindowOf(&alone), 0u);
  EXPECT_EQ(OwnerWindowOf(nullptr), 0u);
  // Reset so that later tests in this process do not keep using this test's temporary folder.
  ipc::SetSessionFolder(QString());
}
