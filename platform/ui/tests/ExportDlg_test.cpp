// The export dialog over a grid: each format, the template export and its editor,
// and the refusals that keep the dialog open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>

#include "ExportDlg.h"
#include "Folders.h"
#include "GridView.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

namespace {

// Two grids over two data sets, with the program folder pointed at a temporary one. The data sets
// are declared before the grids, so the grids are destroyed first. The prompter collects the texts
// of the messages, which is how the tests tell one refusal from another.
class ExportDlgTest : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  ui::ScriptedPrompter prompter;
  ds::MemDataSet mem, other;
  ui::TGridView grid, grid2;

  void SetUp() override {
    // writeTemplate puts its files in this same folder, which is where the dialog looks for
    // templates.
    settings::setProgramFolder(tmp.path());
    prompter.setAcknowledgeBoxes(true);
    mem.addField("NOME", ds::FieldType::String, 40).setDisplayLabel("Nome");
    mem.addField("IMPORTO", ds::FieldType::Currency).setDisplayLabel("Importo");
    mem.addField("NOTA", ds::FieldType::String, 40).setDisplayLabel("Nota");
    mem.open();
    // Each value is there for a case: "è" tells the encodings apart, "<Nome>" is data that looks
    // like a placeholder, 0 is the amount a template leaves empty, and 1000 needs a thousands
    // separator.
    const struct {
      const char* nome;
      const char* importo;
      const char* nota;
    } rows[] = {{"Rossi è", "12,5", "<Nome>"}, {"Bianchi", "0", "x"}, {"Verdi", "1000", ""}};
    for (const auto& r : rows) {
      mem.append();
      mem.fieldByName("NOME").setAsString(r.nome);
      mem.fieldByName("IMPORTO").setAsString(r.importo);
      mem.fieldByName("NOTA").setAsString(r.nota);
      mem.post();
    }
    grid.setDataSet(&mem);
    other.addField("X", ds::FieldType::Integer);
    other.open();
    grid2.setDataSet(&other);
  }
  void TearDown() override { settings::setProgramFolder(QString()); }
  // Decodes one character per byte and leaves line ends as they are, so "\r\n" can be compared. A
  // file that cannot be opened reads as "<missing>", which then shows in the failed comparison.
  QString read(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString("<missing>");
  }
  // The ASSERT leaves only this helper; the calling test goes on after a failure.
  void writeTemplate(const QString& name, const QByteArray& bytes) {
    QFile f(tmp.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

TEST_F(ExportDlgTest, FormatsWriteTheRowsTheGridShows) {
  ui::TExportDlg dlg({{"Movimenti", &grid}});
  EXPECT_FALSE(dlg.ComboGrid->isVisible() || dlg.ComboGrid->isVisibleTo(&dlg));  // a single grid: no choice
  // 12.5 and 1000 pass the filter and 0 does not. Together with the hidden Nota column this shows
  // that the files follow the view and not the data set.
  grid.setColumnFilterText("IMPORTO", ">1");  // the grid hides Bianchi
  grid.header()->setSectionHidden(2, true);
  // format is the index in ComboFormato. The typed names show the extension being put right: .htm
  // becomes .html, .xlm becomes .xml, and a name without one gets .xlsx.
  const struct {
    int format;
    const char* typed;
    const char* written;
  } cases[] = {{1, "out.htm", "out.html"}, {2, "out.xlm", "out.xml"}, {3, "out.txt", "out.txt"}, {0, "out", "out.xlsx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // The format is chosen before the name is typed, because choosing it changes the extension in
    // EditFile.
    dlg.ComboFormato->setCurrentIndex(c.format);
    dlg.EditFile->setText(tmp.file(c.typed));
    prompter.clear();
    ASSERT_TRUE(dlg.Export());
    EXPECT_TRUE(prompter.texts().contains("Esportazione terminata"));
    ASSERT_TRUE(QFile::exists(tmp.file(c.written)));
  }
  EXPECT_EQ(read(tmp.file("out.txt")), "Nome;Importo\r\nRossi è;12,50\r\nVerdi;1.000,00\r\n");
  const QString html = read(tmp.file("out.html"));
  EXPECT_TRUE(html.contains("<td>Verdi</td>"));
  EXPECT_FALSE(html.contains("Bianchi"));
  // The text stops before "è", which is two bytes in UTF-8 and would come out of read() as two
  // characters.
  EXPECT_TRUE(read(tmp.file("out.xml")).contains("<campo nome=\"Nome\">Rossi "));  // UTF-8
  QProcess unzip;
  // An .xlsx is a zip archive that keeps its cell texts in this entry. Where unzip is not
  // installed the process does not finish with code 0 and the content check is left out.
  unzip.start("unzip", {"-p", tmp.file("out.xlsx"), "xl/sharedStrings.xml"});
  if (unzip.waitForFinished(10000) && unzip.exitCode() == 0) {
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(xml.contains("Verdi"));
    EXPECT_FALSE(xml.contains("Bianchi"));
  }
  // The format choice puts its extension on the typed name.
  dlg.ComboFormato->setCurrentIndex(2);
  // The dialog itself proposes .xlm for this format; Export turns it into .xml, as in the cases
  // above.
  EXPECT_TRUE(dlg.EditFile->text().endsWith("out.xlm"));
  dlg.EditFile->clear();
  prompter.clear();
  EXPECT_FALSE(dlg.Export());
  EXPECT_TRUE(prompter.texts().contains("Inserire il nome del file su cui esportare i dati"));
}

TEST_F(ExportDlgTest, TemplateExportReplacesPlaceholders) {
  // The first line is the pattern for a record and the second the editor's delimiter. The output
  // below has only the "|" of the pattern, so the ";" plays no part in it.
  writeTemplate("template_Movimenti_a.txt",
                QString("<Nome>|<Importo>|<Nome>|<Nota>|<Sconosciuto>\r\n;\r\n").toLatin1());
  ui::TExportDlg dlg({{"Movimenti", &grid}, {"Altro", &grid2}});
  EXPECT_TRUE(dlg.ComboGrid->isVisibleTo(&dlg));
  ASSERT_EQ(dlg.ComboTemplate->count(), 1);
  EXPECT_EQ(dlg.ComboTemplate->itemText(0), "template_Movimenti_a.txt");
  EXPECT_FALSE(dlg.ComboTemplate->isEnabled());  // only for "Testo"
  dlg.ComboFormato->setCurrentIndex(3);
  dlg.ComboTemplate->setCurrentIndex(0);
  dlg.EditFile->setText(tmp.file("t.txt"));
  // The print filter of the screen leaves Rossi and Bianchi.
  mem.onFilterRecord = [](ds::DataSet& d) { return d.fieldByName("IMPORTO").asFloat() < 100; };
  mem.setFiltered(true);
  ASSERT_TRUE(dlg.Export());
  // Both placeholders of a field; a zero amount empty; a value holding a placeholder
  // written as it stands; an unknown label kept.
  EXPECT_EQ(read(tmp.file("t.txt")), "Rossi è|12,50|Rossi è|<Nome>|<Sconosciuto>\r\nBianchi||Bianchi|x|<Sconosciuto>\r\n");
  // The other grid offers its own default name.
  dlg.ComboGrid->setCurrentIndex(1);
  // No template file exists for this grid, so the name is built from its title "Altro".
  EXPECT_EQ(dlg.ComboTemplate->itemText(0), "template_Altro.txt");
}

TEST_F(ExportDlgTest, MissingOrEmptyTemplatesKeepTheDialogOpen) {
  ui::TExportDlg dlg({{"Movimenti", &grid}});
  dlg.ComboFormato->setCurrentIndex(3);
  dlg.ComboTemplate->setCurrentIndex(0);  // template_Movimenti.txt, not there
  dlg.EditFile->setText(tmp.file("t.txt"));
  EXPECT_FALSE(dlg.Export());
  EXPECT_TRUE(prompter.texts().contains("Il file del template non è stato impostato."));
  // The file now exists, but its first line is blank, so the second refusal is reached instead of
  // the first.
  writeTemplate("template_Movimenti.txt", "\r\n;\r\n");
  prompter.clear();
  EXPECT_FALSE(dlg.Export());
  EXPECT_TRUE(prompter.texts().contains("Il file del template non contiene campi."));
  // Neither refusal has created the target file.
  EXPECT_FALSE(QFile::exists(tmp.file("t.txt")));
}

TEST_F(ExportDlgTest, TemplateEditorInsertsLabelsAndWritesTheFile) {
  const QString path = tmp.file("template_Movimenti.txt");
  ui::TExportTemplateFrm f(path, {"Nome", "Importo"});
  EXPECT_EQ(f.EditDelimiter->text(), ";");
  // Set before the insertions, because InsertField adds the label followed by the current
  // delimiter; hence the comma after the last field too.
  f.EditDelimiter->setText(",");
  f.InsertField("Nome");
  f.InsertField("Importo");
  ASSERT_TRUE(f.Save());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("<Nome>,<Importo>,\r\n,\r\n"));
  // Opening the same path again reads both lines back, the pattern into MemoFormat and the
  // delimiter into EditDelimiter, in place of the default ";".
  ui::TExportTemplateFrm again(path, {"Nome"});
  EXPECT_EQ(again.MemoFormat->text(), "<Nome>,<Importo>,");
  EXPECT_EQ(again.EditDelimiter->text(), ",");
}

}  // namespace
