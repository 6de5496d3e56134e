// The library of chart backgrounds as the user drives it: a module's backgrounds only,
// added from picture files with and without zone files, a name already used refused,
// renames to nothing or the same name ignored, zones imported, export with and without
// zones, deletion; the choose mode returning the preset when nothing is selected.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QPushButton>

#include "ChartWindowFixture.h"
#include "SelGrafClinDlg.h"
#include "TestFiles.h"
#include "ThumbView.h"

using namespace chartwin;

namespace {

// A folder of picture files beside the test's program, with one picture named `picture`.
QString pictureFolder(const QString& bin, const QString& picture) {
  const QString dir = bin + "/sfondi";
  QDir().mkpath(dir);
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  img.save(dir + "/" + picture);
  return dir;
}

}  // namespace

TEST_F(ChartWindow, BackgroundLibraryAddsRenamesExportsAndDeletes) {
  start();
  cfg("delete from SFONDI");
  const QString dir = pictureFolder(bin, "adulto.jpg");
  pictureFolder(bin, "bimbo.png");
  ASSERT_TRUE(lmtest::writeFile(dir + "/adulto.txt", "11;0,0 10,0 10,10"));
  ASSERT_TRUE(lmtest::writeFile(dir + "/adulto.ncz", "dialoghi"));
  ASSERT_TRUE(lmtest::writeFile(dir + "/zone.txt", "21;0,0 5,0 5,5"));
  TSelGrafClinDlg d;
  d.NascondiBtnEdit(true);
  EXPECT_EQ(d.windowTitle(), "Modifica Grafici Disponibili in Cartella Clinica");
  d.SetModulo(7);
  d.Mostra();
  EXPECT_TRUE(d.PanelModulo->isHidden());
  EXPECT_EQ(d.ImageEnMView1->thumbCount(), 0);
  auto stored = [this] {
    return cfgtest::Conn(configPath()).rows("select NOME, MODULO, ZONE, DIALOGHI from SFONDI order by NOME");
  };
  prompter.cancel();  // the file dialog cancelled: nothing
  d.Aggiungi();
  prompter.answerText(dir + "/adulto.jpg").answerText("Adulto");
  d.Aggiungi();
  prompter.answerText(dir + "/bimbo.png").answerText("Adulto");  // a name already used
  EXPECT_THROW(d.Aggiungi(), std::exception);
  prompter.answerText(dir + "/bimbo.png").answerText("Bimbo");
  d.Aggiungi();
  EXPECT_EQ(stored(), (QStringList{"Adulto|7|11;0,0 10,0 10,10|dialoghi", "Bimbo|7|GL|<null>"}));
  ASSERT_EQ(d.ImageEnMView1->thumbCount(), 2);
  EXPECT_FALSE(d.ImageEnMView1->thumbPicture(0).isNull());
  EXPECT_EQ(d.Selected(), "Bimbo");
  // renames: to nothing or the same name changes nothing
  prompter.answerText("");
  d.Rinomina();
  prompter.answerText("Bimbo");
  d.Rinomina();
  prompter.answerText("Bambino");
  d.Rinomina();
  EXPECT_EQ(d.Selected(), "Bambino");
  EXPECT_EQ(stored().size(), 2);
  EXPECT_TRUE(stored()[1].startsWith("Bambino|"));
  // zones from a file, then the export writes them beside the picture
  prompter.answerText(dir + "/zone.txt");
  d.Zone();
  EXPECT_TRUE(prompter.texts().contains("Zone Sensibili importate con successo")) << promptTexts();
  EXPECT_TRUE(stored()[1].startsWith("Bambino|7|21;0,0 5,0 5,5|GL"));
  prompter.answerText(dir + "/out/bambino.jpg");
  QDir().mkpath(dir + "/out");
  d.Esporta();
  EXPECT_FALSE(QImage(dir + "/out/bambino.jpg").isNull());
  EXPECT_TRUE(QFile::exists(dir + "/out/bambino.txt"));
  // a background without zones: the picture only
  d.Select("Adulto");
  cfg("update SFONDI set ZONE = '' where NOME = 'Adulto'");
  prompter.answerText(dir + "/out/adulto.jpg");
  d.Esporta();
  EXPECT_TRUE(QFile::exists(dir + "/out/adulto.jpg"));
  EXPECT_FALSE(QFile::exists(dir + "/out/adulto.txt"));
  // deletion after the question
  d.Select("Adulto");
  prompter.answer(ui::Button::No);
  d.Elimina();
  EXPECT_EQ(stored().size(), 2);
  prompter.answer(ui::Button::Yes);
  d.Elimina();
  EXPECT_EQ(stored().size(), 1);
  EXPECT_EQ(d.ImageEnMView1->thumbCount(), 1);
  // the zones bar follows a click on a thumbnail, also on the one that is current but not selected
  d.ShowPanel3();
  d.SetGrafico(QString());
  d.show();
  d.Mostra();
  EXPECT_TRUE(d.MemoZone->toPlainText().isEmpty());
  QListWidget* view = d.ImageEnMView1;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(0)).center());
  EXPECT_EQ(d.MemoZone->toPlainText(), "21;0,0 5,0 5,5");
}

TEST_F(ChartWindow, BackgroundChooserListsTheModulesAndReturnsTheChoice) {
  start();
  cfg("delete from SFONDI");
  const QString dir = pictureFolder(bin, "p.jpg");
  {
    TSelGrafClinDlg add;
    add.SetModulo(1);
    for (const char* name : {"Adulto", "Decidui"}) {
      prompter.answerText(dir + "/p.jpg").answerText(name);
      add.Aggiungi();
    }
    add.SetModulo(7);
    add.Mostra();
    prompter.answerText(dir + "/p.jpg").answerText("Corpo");
    add.Aggiungi();
  }
  TSelGrafClinDlg d;
  EXPECT_EQ(d.windowTitle(), "Seleziona Grafico Cartella Clinica Corrente");
  EXPECT_TRUE(d.BtnAggiungi->isHidden());
  d.SetGrafico("Decidui");
  d.SetModulo(0);  // the dialog chooses: the first module listed
  d.Mostra();
  EXPECT_GT(d.ComboModuli->count(), 1);
  const int module = d.ComboModuli->currentData().toInt();
  EXPECT_EQ(d.ImageEnMView1->thumbCount(), module == 1 ? 2 : module == 7 ? 1 : 0);
  // nothing selected: OK returns the preset name
  d.SetModulo(1);
  d.Mostra();
  EXPECT_EQ(d.ImageEnMView1->thumbCount(), 2);
  EXPECT_EQ(d.Selected(), "Decidui");
  d.ImageEnMView1->selectThumb(-1);
  d.accept();
  EXPECT_EQ(d.Nome(), "Decidui");
  d.Select("Adulto");
  d.accept();
  EXPECT_EQ(d.Nome(), "Adulto");
}
