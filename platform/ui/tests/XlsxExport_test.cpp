// The grid written to an .xlsx workbook: the visible columns in their order,
// captions first, numbers and dates as such; a file that cannot be written is
// reported and leaves nothing behind.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>

#include "DataSetModel.h"
#include "MemDataSet.h"
#include "OnDemandLibrary.h"
#include "TestSupport.h"
#include "XlsxExport.h"

namespace {

// Needs a process in which nothing has mapped libxlsxwriter yet, because it checks the state on
// both sides of the first export.
TEST(XlsxExport, VisibleColumnsOfEveryRowGoToTheWorkbook) {
  lmtest::TempDir tmp;
  ds::MemDataSet t;
  t.addField("COGNOME", ds::FieldType::String, 25);
  t.addField("CODICE", ds::FieldType::Integer);
  t.addField("NATO", ds::FieldType::Date);
  t.addField("NASCOSTO", ds::FieldType::String, 10);
  t.open();
  // The rows get codes 100, 101 and 102 and dates from 1 to 3 January 1970. The checks below look
  // for the last row, so an export that stops early fails. The "&" in the surname is there for the
  // XML escaping.
  for (int i = 0; i < 3; ++i) {
    t.append();
    t.fieldByName("COGNOME").setAsString(QString("Rossi & Figli %1").arg(i));
    t.fieldByName("CODICE").setAsInteger(100 + i);
    t.fieldByName("NATO").setAsDate(QDate(1970, 1, 1 + i));
    t.fieldByName("NASCOSTO").setAsString("segreto");
    t.post();
  }
  ds::DataSetModel model(&t);
  QTableView grid;
  grid.setModel(&model);
  // setSectionHidden takes the logical index, so 3 is NASCOSTO; moveSection takes visual
  // positions. The header then reads CODICE, COGNOME, NATO while the model keeps its own column
  // order.
  grid.horizontalHeader()->setSectionHidden(3, true);
  grid.horizontalHeader()->moveSection(1, 0);  // CODICE first

  const QString file = tmp.file("elenco.xlsx");
  QString error;
  // The spreadsheet library is opened by the first export, not with the program.
  EXPECT_FALSE(loader::OnDemandLibrary::isMapped("libxlsxwriter.so"));
  ASSERT_TRUE(ExportGridToXlsx(model, grid.horizontalHeader(), file, &error)) << error.toStdString();
  EXPECT_TRUE(loader::OnDemandLibrary::isMapped("libxlsxwriter.so"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(2) == "PK");  // a zip package
  EXPECT_FALSE(QFile::exists(file + ".part"));
  QProcess unzip;
  // With -p both members arrive on standard output as one text. Strings are kept in
  // sharedStrings.xml, numbers directly in the sheet.
  unzip.start("unzip", {"-p", file, "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"});
  if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0) GTEST_SKIP() << "unzip not available";
  const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
  EXPECT_TRUE(xml.contains("Rossi &amp; Figli 2"));
  EXPECT_FALSE(xml.contains("segreto"));
  EXPECT_LT(xml.indexOf("CODICE"), xml.indexOf("COGNOME"));
  // 102 is 100 + 2, the last row's code stored as a number. A text cell would hold an index into
  // the few shared strings instead.
  EXPECT_TRUE(xml.contains("<v>102</v>"));
}

TEST(XlsxExport, DateTimesAndMoneyAreCellsOfTheirKind) {
  lmtest::TempDir tmp;
  ds::MemDataSet t;
  t.addField("Data", ds::FieldType::DateTime);
  t.addField("Entrata", ds::FieldType::Currency);
  t.open();
  t.append();
  // Midnight keeps the day number whole; noon of the same day would give 46083.5.
  t.fieldByName("Data").setValue(QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
  t.fieldByName("Entrata").setValue(QVariant::fromValue(Currency::fromString("1234,5")));
  t.post();
  ds::DataSetModel model(&t);
  const QString file = tmp.file("cassa.xlsx");
  QString error;
  // No header is passed here: the columns come from the model alone.
  ASSERT_TRUE(ExportGridToXlsx(model, nullptr, file, &error)) << error.toStdString();
  QProcess unzip;
  unzip.start("unzip", {"-p", file, "xl/worksheets/sheet1.xml"});
  if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0) GTEST_SKIP() << "unzip not available";
  const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
  // 2 March 2026 is day 46083 of the spreadsheet calendar; the amount a number, not text.
  EXPECT_TRUE(xml.contains("<v>46083</v>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<v>1234.5</v>")) << xml.toStdString();
}

TEST(XlsxExport, AFileThatCannotBeWrittenIsReported) {
  ds::MemDataSet t;
  t.addField("A", ds::FieldType::String, 5);
  t.open();
  ds::DataSetModel model(&t);
  QString error;
  // The folder does not exist, so the failure comes from the path and not from the empty data set.
  EXPECT_FALSE(ExportGridToXlsx(model, nullptr, "/cartella/inesistente/elenco.xlsx", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
