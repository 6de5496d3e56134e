// The image store's dialogs driven through their controls on a real data file:
// the record dialog's storage choices for a new picture, its moves of a stored
// one (with EditImageRecord), and the per-file settings dialog.
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "../../../../dbcheck/tests/PatientTestFixtures.h"
#include "AlertWindow.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "FolderFixture.h"
#include "FbDatabase.h"
#include "ImageDialogs.h"
#include "ImageStore.h"
#include "ImgImpFileDlg.h"
#include "ImgRecordDlg.h"
#include "PropertyGrid.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

const QString& dialogsFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
      "update or insert into IMPOSTAZIONI (ID, SAVETO, HOSTFTP) values (0, '1', 'proprio.invalid') matching (ID)"});
  return file;
}

class ImageDialogsTest : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return dialogsFile(); }
  void open12() {
    start();
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
    if (!dm->IBImmagini->active()) dm->IBImmagini->open();
  }
  void setSaveTo(const char* value) {
    sql(QString("update IMPOSTAZIONI set SAVETO = %1").arg(value ? QString("'%1'").arg(value) : "null"));
    dm->IBFile->close();
    dm->IBFile->open();
  }
  void newRow() {
    dm->IBImmagini->append();
    dm->IBImmagini->fieldByName("AUTOID").setValue(900 + ++n);
    dm->IBImmagini->fieldByName("CODICE_CLIENTE").setValue(12);
    dm->IBImmagini->fieldByName("NUMERO_CARTELLA").setValue(1);
    dm->IBImmagini->fieldByName("DATA").setValue(QDate(2024, 2, 3));
  }
  int n = 0;
};

// A new picture: the options follow SAVETO unless the remembered "fileorig"
// wins; "3" without a server hides the FTP option and still names the store; an
// unknown value checks nothing; the slider follows the size limits.
TEST_F(ImageDialogsTest, StorageChoicesOfANewPicture) {
  cfg("update IMP_IMMAGINI set MAXSIZEW = 100");
  open12();
  struct Case {
    const char* saveTo;
    bool file, db, ftp;
    const char* extStart;
  } cases[] = {{"1", true, false, false, "+\\immagini\\R\\ROSMAR\\B12"},
               {"0", false, true, false, ""},
               {"3", false, false, true, "-\\immagini\\"},
               {"7", false, false, false, ""}};
  for (const Case& c : cases) {
    setSaveTo(c.saveTo);
    newRow();
    TImgRecordDlg d(nullptr, *dm, *dm->IBImmagini);
    d.SetPreview(QImage(400, 200, QImage::Format_RGB32), false);
    d.Prepare();
    EXPECT_TRUE(d.RadioFtp->isHidden()) << c.saveTo;  // IdFTP1 has no host yet
    EXPECT_EQ(d.RadioFile->isChecked(), c.file) << c.saveTo;
    EXPECT_EQ(d.RadioDb->isChecked(), c.db) << c.saveTo;
    EXPECT_EQ(d.RadioFtp->isChecked(), c.ftp) << c.saveTo;
    const QString ext = FieldText(dm->IBImmagini, "EXTFILE");
    EXPECT_TRUE(QString(c.extStart).isEmpty() ? ext.isEmpty() : ext.startsWith(c.extStart)) << ext.toStdString();
    EXPECT_TRUE(d.RadioOrig->isHidden());  // no source file: a stream is never linked
    EXPECT_EQ(d.sbScale->value(), 25);
    EXPECT_FALSE(d.sbScale->isHidden());
    EXPECT_EQ(d.LabelSize->text(), "100 50 (25%)");
    d.sbScale->setValue(100);
    EXPECT_EQ(d.LabelSize->text(), "dim. 400 x 200");
    d.Finish(false);
    EXPECT_EQ(dm->IBImmagini->state(), ds::State::Browse);
  }
  // A source file with "fileorig" remembered: linked, whatever SAVETO says.
  setSaveTo("1");
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra", true));
  reg.WriteBool("fileorig", true);
  newRow();
  TImgRecordDlg d(nullptr, *dm, *dm->IBImmagini);
  d.fileOrig = "/acq/foto.png";
  d.Prepare();
  EXPECT_TRUE(d.RadioOrig->isChecked());
  EXPECT_FALSE(d.RadioFile->isChecked());
  EXPECT_EQ(FieldText(dm->IBImmagini, "EXTFILE"), "/acq/foto.png");
  EXPECT_TRUE(d.LinkChosen());
  d.RadioDb->click();
  EXPECT_EQ(FieldText(dm->IBImmagini, "EXTFILE"), "");
  EXPECT_FALSE(d.DBEditFile->isEnabled());
  d.DBEditCommento->setText("arcata superiore");
  d.Finish(true);
  EXPECT_EQ(dm->IBImmagini->state(), ds::State::Browse);
  reg.OpenKey("\\software\\quor software\\lumetra", true);
  EXPECT_FALSE(reg.ReadBool("fileorig", true));  // the choice is remembered
  EXPECT_EQ(rows("select COMMENTO from IMMAGINI where AUTOID = 905").value(0).trimmed(), "arcata superiore");
}

// A stored picture: an FTP one can be edited but not moved; a file moves into the
// database through EditImageRecord (the file goes only once the blob is in).
TEST_F(ImageDialogsTest, MovesOfAStoredPicture) {
  const QString file = tmp.file("immagini/foto.jpg");
  QDir().mkpath(QFileInfo(file).absolutePath());
  QImage(40, 20, QImage::Format_RGB32).save(file, "JPG");
  sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (12, 1, 1, '-\\\\immagini\\\\x.jpg')");
  sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (12, 1, 2, '+\\\\immagini\\\\foto.jpg')");
  open12();
  ASSERT_TRUE(dm->IBImmagini->locate("AUTOID", 1));
  {
    TImgRecordDlg d(nullptr, *dm, *dm->IBImmagini);
    d.Prepare();
    EXPECT_TRUE(d.BtnSpostaDb->isHidden());
    EXPECT_TRUE(d.BtnSpostaFile->isHidden());
    EXPECT_EQ(d.LabelStato->text(), "L'immagine è memorizzata su ftp");
    EXPECT_TRUE(d.PanelInsert->isHidden());
  }
  TImageStore store(dm.get());
  SetImgRecordDlgFactory([](QObject*, TDMClt& m, ds::DataSet& images) -> std::unique_ptr<IImgRecordDlg> {
    auto d = std::make_unique<TImgRecordDlg>(nullptr, m, images);
    QTimer::singleShot(0, d.get(), [p = d.get()] {
      EXPECT_FALSE(p->BtnSpostaDb->isHidden());
      p->BtnSpostaDb->click();
      p->BtnOk->click();
    });
    return d;
  });
  ASSERT_TRUE(dm->IBImmagini->locate("AUTOID", 2));
  EXPECT_TRUE(store.EditImageRecord(2, *dm->IBImmagini, nullptr, nullptr));
  SetImgRecordDlgFactory({});
  const QStringList r = rows("select coalesce(EXTFILE, ''), case when GRAPHICS is null then 0 else 1 end from IMMAGINI "
                             "where AUTOID = 2");
  EXPECT_EQ(r.value(0).split('|')[0].trimmed(), "");
  EXPECT_EQ(r.value(0).split('|')[1].trimmed(), "1");
  EXPECT_FALSE(QFile::exists(file));
}

// The per-file settings: one entry per data file on its own credentials; "Ripristina"
// clears the file's own storage settings; the document mode shows its own rows.
TEST_F(ImageDialogsTest, SettingsPerDataFile) {
  open12();
  const auto files = TImgImpFileDlg::ActiveFiles(*dm);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].params.join(",").contains("user_name=SYSDBA", Qt::CaseInsensitive));
  EXPECT_FALSE(files[0].params.join(",").contains("tulipgate"));
  auto d = TImgImpFileDlg::CreateWithList(nullptr, *dm, true, files);
  EXPECT_EQ(d->windowTitle(), "Salvataggio immagini per singolo file");
  EXPECT_EQ(d->ComboFiles->count(), 1);
  EXPECT_EQ(FieldText(d->IBImpostazioni(), "HOSTFTP"), "proprio.invalid");
  EXPECT_TRUE(d->cxDBVerticalGrid1->hasRow(d->cxDBVerticalGrid1->rowNameOf("SAVETO")));
  d->BtnRipristina->click();
  d->accept();
  d.reset();
  EXPECT_EQ(rows("select coalesce(SAVETO, '-') || coalesce(HOSTFTP, '-') from IMPOSTAZIONI").value(0).trimmed(), "--");
  auto docs = TImgImpFileDlg::CreateWithList(nullptr, *dm, false, files);
  EXPECT_EQ(docs->windowTitle(), "Salvataggio documenti per singolo file");
  EXPECT_TRUE(docs->BtnRipristina->isHidden());
  EXPECT_FALSE(docs->cxDBVerticalGrid1->hasRow(docs->cxDBVerticalGrid1->rowNameOf("SAVETO")));
  EXPECT_TRUE(docs->cxDBVerticalGrid1->hasRow(docs->cxDBVerticalGrid1->rowNameOf("SIGNED_SUBJECT")));
  // A file that cannot be connected: the database error.
  std::vector<TImgImpFileDlg::Entry> missing{{tmp.file("manca.gdb"), files[0].params, true}};
  EXPECT_ANY_THROW(TImgImpFileDlg::CreateWithList(nullptr, *dm, true, missing));
}

// Registered, the settings pages' buttons reach the dialog through the table.
TEST_F(ImageDialogsTest, RegisteredThroughTheDialogTable) {
  open12();
  RegisterImageDialogs();
  EXPECT_TRUE(bool(DMDialogs().ImgImpFile));
  EXPECT_TRUE(dm->ImageStoreAvailable());
  SetImageStore(nullptr);
}

}  // namespace
