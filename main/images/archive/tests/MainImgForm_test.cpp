// The image archive window on a real data file: opened by the data module's
// "Immagini" on patient 12, whose folder 1 holds pictures in files and in the
// database and folder 2 one more; limits, zones, folders, insertion, deletion,
// the window messages, arrangements restored, the picker.
#include <QBuffer>
#include <QCryptographicHash>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <QCoreApplication>

#include "CommandWalk.h"
#include "Translations.h"
#include "../../../../dbcheck/tests/PatientTestFixtures.h"
#include "ControlImage.h"
#include "DMClt.h"
#include "DMMain.h"
#include "DocumentWindows.h"
#include "FolderFixture.h"
#include "Ftp.h"
#include "FtpTestServer.h"
#include "ImageStore.h"
#include "ImgRecord.h"
#include "../../tests/PostingRecordDlg.h"
#include "ImgSelezionaDlg.h"
#include "LayerView.h"
#include "MainImgForm.h"
#include "PictureView.h"
#include "QsLocale.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"
#include "ThumbView.h"
#include "UserRegistry.h"
#include "ZonePanel.h"
#include "TestImages.h"

namespace {

const QString& patientFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 2, 1, '0', 2, '2023-05-01', 'Seconda')"}, {{"IMG_ID_GEN", 100}});
  return file;
}

QByteArray jpeg(const QColor& c, int w = 64, int h = 48) { return lmtest::jpegBytes(c, w, h); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
}


class ImageArchive : public dmtest::FolderTest {
protected:
  std::unique_ptr<TImageStore> store;
  QString fixtureFile() override { return patientFile(); }

  void SetUp() override {
    FolderTest::SetUp();
    RegisterImageArchive();
  }
  void TearDown() override {
    if (frame) frame->area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetImageStore(nullptr);
    SetImgRecordDlgFactory({});
    store.reset();
    FolderTest::TearDown();
  }
  // Rows: 1..6 files in folder 1 (zones and dates), 7 a picture in the row,
  // 8 a file missing on disk, 9 in folder 2.
  void addRows() {
    const char* zones[] = {"11", "21 11", "GL", "36", "48", "11"};
    const char* dates[] = {"2024-06-01", "2024-05-01", "2024-04-01", "2024-03-01", "2024-02-01", "2024-01-15"};
    for (int i = 1; i <= 6; ++i) {
      const QString f = tmp.file(QString("img/%1.jpg").arg(i));
      writeFile(f, jpeg(QColor::fromHsv(i * 40, 200, 200)));
      sql(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA, COMMENTO) "
                  "values (12, 1, %1, '%2', '%3', '%4', 'foto %1')")
              .arg(i)
              .arg(f, zones[i - 1], dates[i - 1]));
    }
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, GRAPHICS, ZONA, DATA) values (12, 1, 7, "
             ":G, '38', '2024-01-10')");
    q.bind("G", jpeg(Qt::blue));
    q.execute();
    d->defaultTransaction()->commit();
    sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA) values (12, 1, 8, '" +
        tmp.file("img/manca.jpg") + "', '18', '2024-01-05')");
    const QString f9 = tmp.file("img/9.jpg");
    writeFile(f9, jpeg(Qt::green));
    sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA) values (12, 2, 9, '" + f9 +
        "', '24', '2023-06-01')");
  }
  std::function<void()> onStart;  // after the data module starts, before the patient loads
  TMainImgFrm* open(bool withRows = true) {
    if (withRows) addRows();
    start();
    if (onStart) onStart();
    frame->area->setObjectName("MDIClient");
    frame->show();
    dm->CaricaPaziente(12);
    dm->Action("ActionImmagine")->trigger();
    QCoreApplication::processEvents();
    return window();
  }
  TMainImgFrm* window() { return qobject_cast<TMainImgFrm*>(DocumentWindowOf(TDocumentWindowKind::ImageArchive)); }
  QList<int> ids(TMainImgFrm* w) {
    QList<int> out;
    for (int i = 0; i < w->ImageEnMView->thumbCount(); ++i) out << w->ImageEnMView->thumbId(i);
    return out;
  }
  // The practice keeps its images on that (started) FTP server, its cache in tmp.
  void storeOnFtp(const lmtest::FtpTestServer& ftp) {
    cfg("update IMP_IMMAGINI set SAVETO = '3', HOSTFTP = '" + ftp.host() + "', PORTFTP = " + QString::number(ftp.port()) +
        ", USERFTP = '" + ftp.user() + "', PWDFTP = '" + ftp.password() + "', CACHEFTP = '" + tmp.file("cache") + "'");
  }
  void setLimit(TMainImgFrm* w, int index) {
    w->ComboBoxNumImg->setCurrentIndex(index);
    w->FillThumbFromDataset(false);
  }
};

}  // namespace

TEST_F(ImageArchive, OpensOnThePatientWithItsThumbnails) {
  ui::LoadQtTranslations();  // as the program does: the texts read below are Italian
  TMainImgFrm* w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "Immagini");
  EXPECT_EQ(DocumentWindowTag(w), 11);
  EXPECT_TRUE(dm->IsImmagini);
  EXPECT_EQ(frame->images, static_cast<TImageWindowTarget*>(w));
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 8);
  // The first thumbnail is shown; a picture held in the row and a missing file too.
  EXPECT_EQ(w->ViewedIdx, 0);
  EXPECT_FALSE(w->ImageEnView1->isEmpty());
  EXPECT_TRUE(w->property("SingleImageSelected").toBool());
  const int db = w->ImageEnMView->indexOfId(7);
  w->ImageEnMView->selectThumb(db);
  EXPECT_EQ(w->curIdImgSelected, 7);
  EXPECT_EQ(w->ImageEnView1->picture().pixelColor(5, 5).blue() > 200, true);
  const int missing = w->ImageEnMView->indexOfId(8);
  EXPECT_EQ(w->ImageEnMView->thumbHint(missing), "File non trovato " + tmp.file("img/manca.jpg"));
  // Every command and button of the window does something.
  EXPECT_EQ(lmtest::SilentCommands(w).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(w).join("\n"), "");
  EXPECT_EQ(lmtest::ForeignTexts(w).join("\n"), "");  // every text in Italian, no column's name
  // The bar under the thumbnails keeps every group whole in a window of a 1366 wide
  // screen (it wraps) and of a 1920 wide one (one row).
  for (const int width : {1100, 1900}) {
    QWidget* sub = w->parentWidget() ? w->parentWidget() : w;
    sub->resize(width, 700);
    QCoreApplication::processEvents();
    const QRect bar = w->Panel1->rect();
    for (QWidget* g : {w->Panel2, w->PanelNumImg, w->PanelCart, w->PZone, w->PQR})
      if (!g->isHidden()) EXPECT_TRUE(bar.contains(g->geometry())) << width << " " << g->objectName().toStdString();
    EXPECT_EQ(w->Panel1->height() > 40, width < 1200) << width;
    // Every caption of the bar as wide as its text, inside its group.
    for (QWidget* c : std::initializer_list<QWidget*>{w->RBSingleImg, w->RBStatus, w->CheckBox2, w->CheckBox1,
                                                      w->ComboBoxNumImg}) {
      EXPECT_GE(c->width(), c->sizeHint().width()) << width << " " << c->objectName().toStdString();
      EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry())) << width << " " << c->objectName().toStdString();
    }
  }
  // At most one: the command brings it to the front.
  dm->Action("ActionImmagine")->trigger();
  EXPECT_EQ(frame->area->subWindowList().size(), 1);
  // Closing clears the flag and the registration.
  frame->area->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dm->IsImmagini);
  EXPECT_EQ(frame->images, nullptr);
}

TEST_F(ImageArchive, WithoutAPatientTheWindowIsEmpty) {
  start();
  frame->area->setObjectName("MDIClient");
  frame->show();
  dm->Action("ActionImmagine")->trigger();
  TMainImgFrm* w = window();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 0);
  EXPECT_FALSE(w->findChild<QToolBar*>("ToolbarImg")->isEnabled());
  EXPECT_FALSE(w->findChild<QAction*>("ActionImgDelRecord")->isEnabled());
}

TEST_F(ImageArchive, LimitChoicesAndTheirHints) {
  TMainImgFrm* w = open();
  struct Case {
    int index, thumbs;
    const char* hint;
    bool more;
  } cases[] = {{1, 5, "Aperte 5 di 8 Immagini", true}, {2, 8, "Aperte tutte le 8 Immagini", false},
               {0, 8, "Aperte tutte le 8 Immagini", false}};
  for (const Case& c : cases) {
    setLimit(w, c.index);
    EXPECT_EQ(w->ImageEnMView->thumbCount(), c.thumbs) << c.index;
    EXPECT_EQ(w->ComboBoxNumImg->toolTip(), c.hint);
    EXPECT_EQ(w->BtnOpenAll->isEnabled(), c.more);
  }
  setLimit(w, 1);
  w->BtnOpenAll->click();
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 8);
  // The choice is remembered per user when the combo closes up.
  emit w->ComboBoxNumImg->activated(3);
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Quor Software\\Lumetra"));
  EXPECT_EQ(r.ReadInteger("ComboBoxNumImg"), 3);
}

TEST_F(ImageArchive, ZoneFilterAndThePanelsStates) {
  TMainImgFrm* w = open();
  TZonePanel& z = *w->ZonePnl;
  auto tag = [&](const char* c) { return TZonePanel::LabelTag(z.Label(c)); };
  EXPECT_EQ(tag("11"), 1);
  EXPECT_EQ(tag("36"), 1);
  EXPECT_EQ(tag("GL"), 1);
  EXPECT_EQ(tag("24"), 0);  // in folder 2 only
  EXPECT_EQ(tag("R"), 3);
  w->ZoneLabelClick(z.Label("11"));
  EXPECT_EQ(w->ListImgZonaFilter, QStringList{"11"});
  EXPECT_EQ(ids(w), (QList<int>{1, 2, 6}));
  EXPECT_EQ(tag("11"), 2);
  EXPECT_EQ(tag("R"), 4);
  EXPECT_EQ(tag("36"), 0);
  w->ZoneLabelClick(z.Label("24"));  // a zone without images: nothing
  EXPECT_EQ(w->ListImgZonaFilter, QStringList{"11"});
  w->ZoneLabelClick(z.Label("R"));
  EXPECT_TRUE(w->ListImgZonaFilter.isEmpty());
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 8);
  EXPECT_EQ(tag("R"), 3);
  // A filter matching nothing leaves an empty strip.
  w->ListImgZonaFilter = QStringList{"24"};
  w->FillThumbFromDataset(false);
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 0);
  EXPECT_EQ(w->ComboBoxNumImg->toolTip(), "Aperte tutte le 0 Immagini");
}

TEST_F(ImageArchive, FoldersAndAllFolders) {
  TMainImgFrm* w = open();
  ASSERT_EQ(w->ComboBoxEx1->count(), 3);
  EXPECT_EQ(w->ComboBoxEx1->itemText(0), "Prima - 01/01/2024");
  EXPECT_EQ(w->ComboBoxEx1->itemData(1).toInt(), 2);
  EXPECT_EQ(w->ComboBoxEx1->itemText(2), LoadLocalizedString(45047));
  EXPECT_EQ(w->ComboBoxEx1->itemData(2).toInt(), -1);
  EXPECT_TRUE(w->PanelCart->isEnabled());
  // All folders: every image of the patient, newest first.
  w->ComboBoxEx1->setCurrentIndex(2);
  emit w->ComboBoxEx1->activated(2);
  EXPECT_EQ(w->DSImg, w->IBImmaginiAll);
  EXPECT_EQ(ids(w), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Folder 2.
  w->ComboBoxEx1->setCurrentIndex(1);
  emit w->ComboBoxEx1->activated(1);
  EXPECT_EQ(w->DSImg, dm->IBImmagini);
  EXPECT_EQ(w->nCurCart, 2);
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 2);
  EXPECT_EQ(ids(w), QList<int>{9});
}

TEST_F(ImageArchive, SeparateImagesHideTheFolders) {
  start();
  cfg("update IMP_IMMAGINI set SEPARATE_IMAGE = 1");
  dm.reset();
  frame.reset();
  TMainImgFrm* w = open();
  EXPECT_TRUE(w->PanelCart->isHidden());
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 9);  // the patient's images, whatever the folder
}

TEST_F(ImageArchive, DroppedFilesAreStoredAndInsertedByDate) {
  cfg("update IMP_IMMAGINI set SAVETO = '1'");
  TMainImgFrm* w = open();
  store = std::make_unique<TImageStore>(dm.get());
  SetImageStore(store.get());
  SetImgRecordDlgFactory([](QObject*, TDMClt&, ds::DataSet& d) -> std::unique_ptr<IImgRecordDlg> {
    return std::make_unique<imgtest::PostingRecordDlg>(d);
  });
  const QString good = tmp.file("in/nuova.jpg"), bad = tmp.file("in/testo.txt");
  writeFile(good, jpeg(Qt::yellow));
  writeFile(bad, "non una immagine");
  w->DropFiles({bad, good});
  EXPECT_TRUE(prompter.texts().join("\n").contains("Immagine non memorizzata")) << promptTexts();
  // The picture is dated today: first in the strip, and shown.
  ASSERT_EQ(w->ImageEnMView->thumbCount(), 9);
  const int id = w->ImageEnMView->thumbId(0);
  EXPECT_GT(id, 9);
  EXPECT_EQ(w->ViewedIdx, 0);
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = " + QString::number(id)), QStringList{"1"});
  EXPECT_TRUE(QFile::exists(good));  // the source is kept
}

TEST_F(ImageArchive, DeleteAnsweredBothWays) {
  TMainImgFrm* w = open();
  const int at = w->ImageEnMView->indexOfId(4);
  w->ImageEnMView->selectThumb(at);
  QAction* del = w->findChild<QAction*>("ActionImgDelRecord");
  prompter.answer(ui::Button::No);
  del->trigger();
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 8);
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 4"), QStringList{"1"});
  EXPECT_TRUE(QFile::exists(tmp.file("img/4.jpg")));
  sql("insert into IMMAGINI_DET (CODICE_CLIENTE, INDEX_STATUS, PROGRESSIVO, DESCRIZIONE, AUTOID) values (12, 1, 1, "
      "'11', 4)");
  prompter.answer(ui::Button::Yes);
  prompter.answer(ui::Button::Yes);  // the data module's own question, when it asks
  del->trigger();
  EXPECT_EQ(w->ImageEnMView->indexOfId(4), -1);
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 4"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI_DET where AUTOID = 4"), QStringList{"0"});
}

TEST_F(ImageArchive, RequestsAnsweredIntoTheCallersBuffer) {
  TMainImgFrm* w = open();
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(7));
  char16_t id[15] = {};
  EXPECT_EQ(SendToDocumentWindow(w, 2125, 1, ipc::LPARAM(id)), 1);
  EXPECT_EQ(QString::fromUtf16(id), "7");
  EXPECT_EQ(SendToDocumentWindow(w, 2125, 1, 0), 0);  // nothing written for a null buffer
  // The selected files, one a line, cut to 1,024 bytes.
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(1));
  w->ImageEnMView->item(w->ImageEnMView->indexOfId(7))->setSelected(true);
  std::vector<char16_t> files(512, u'#');
  EXPECT_EQ(SendToDocumentWindow(w, 2125, 4, ipc::LPARAM(files.data())), 1);
  const QStringList lines = QString::fromUtf16(files.data()).split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], tmp.file("img/1.jpg"));
  EXPECT_TRUE(QFile::exists(lines[1]));  // the row's picture written to a temporary file
  EXPECT_TRUE(dm->listOpenDoc && dm->listOpenDoc->contains(lines[1]));
  EXPECT_EQ(SendToDocumentWindow(w, 2125, 4, 0), 0);
  // 5: one image shown (the PDF commands send it instead), not a series.
  EXPECT_EQ(SendToDocumentWindow(w, 2125, 5, 0), 1);
  w->RBStatus->click();
  EXPECT_EQ(SendToDocumentWindow(w, 2125, 5, 0), 0);
  w->RBSingleImg->click();
  // 2124 wParam 3: the images dataset on the viewed row.
  dm->IBImmagini->first();
  EXPECT_EQ(SendToDocumentWindow(w, 2124, 3, 0), 1);
  EXPECT_EQ(dm->IBImmagini->fieldByName("AUTOID").asInteger(), 1);
  // A row deleted meanwhile: nothing is found.
  sql("delete from IMMAGINI where AUTOID = 1");
  SendToDocumentWindow(w, 2124, 2, 0);
  EXPECT_EQ(SendToDocumentWindow(w, 2124, 3, 0), 0);
}

TEST_F(ImageArchive, ArrangementsRestored) {
  TMainImgFrm* w = open();
  QAction* right = w->findChild<QAction*>("ActionMiniatureADestra");
  QAction* only = w->findChild<QAction*>("ActionSoloAnteprima");
  right->trigger();
  EXPECT_EQ(right->text(), "Miniature in basso");
  EXPECT_TRUE(right->isChecked());
  const int width = w->PanelInfo->width();
  only->trigger();
  EXPECT_TRUE(w->IsOnlyPreview);
  EXPECT_FALSE(right->isVisible());
  EXPECT_TRUE(w->Panel5->isHidden());
  only->trigger();
  EXPECT_FALSE(w->IsOnlyPreview);
  EXPECT_TRUE(right->isChecked());
  EXPECT_EQ(w->oldAlign, 1);
  EXPECT_EQ(w->oldHeight, width);
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Quor Software\\Lumetra"));
  EXPECT_TRUE(r.ReadBool("ControlliADestra"));
  EXPECT_EQ(r.ReadInteger("Preview oldAlign"), 1);
  // A new window comes back on the right; ResetFinestre puts it at the bottom.
  frame->area->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  dm->Action("ActionImmagine")->trigger();
  w = window();
  EXPECT_TRUE(w->findChild<QAction*>("ActionMiniatureADestra")->isChecked());
  w->ResetFinestre();
  EXPECT_FALSE(w->findChild<QAction*>("ActionMiniatureADestra")->isChecked());
  settings::UserRegistry r2;
  ASSERT_TRUE(r2.OpenKeyReadOnly("\\Software\\Quor Software\\Lumetra"));
  EXPECT_FALSE(r2.ValueExists("ControlliADestra"));
}

TEST_F(ImageArchive, StoredValuesOutOfRangeGiveTheDefaults) {
  {
    settings::UserRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Software\\Quor Software\\Lumetra", true));
    r.WriteInteger("ComboBoxNumImg", 17);
    r.WriteInteger("Preview oldAlign", 9);
    r.WriteInteger("Apri Immagini", -4);
  }
  TMainImgFrm* w = open();
  EXPECT_EQ(w->ComboBoxNumImg->currentIndex(), 0);
  EXPECT_EQ(w->oldAlign, 0);
  EXPECT_EQ(w->OpenImg, 0);
}

// The view chosen last is the one the window opens on.
TEST_F(ImageArchive, TheChosenViewIsTheOneOfTheNextOpening) {
  TMainImgFrm* w = open();
  EXPECT_TRUE(w->RBSingleImg->isChecked());
  EXPECT_TRUE(w->ImgView321->isHidden());
  w->RBStatus->click();
  EXPECT_TRUE(w->IsShowStatus);
  w->parentWidget()->close();  // its document window
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(window(), nullptr);
  dm->Action("ActionImmagine")->trigger();
  QCoreApplication::processEvents();
  w = window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->IsShowStatus);
  EXPECT_TRUE(w->RBStatus->isChecked());
  EXPECT_FALSE(w->RBSingleImg->isChecked());
  EXPECT_FALSE(w->ImgView321->isHidden());
  EXPECT_TRUE(w->ImageEnView1->isHidden());
  EXPECT_TRUE(w->cxComboBox1->isEnabled());
}

// The picker: entry and exit values.
TEST_F(ImageArchive, Picker) {
  addRows();
  start();
  dm->CaricaPaziente(12);
  auto run = [&](int entry, bool onlyFile, const std::function<void(TImgSelezionaDlg&)>& act, int accept) {
    TImgSelezionaDlg dlg(*dm, *dm->IBImmagini);
    dlg.AutoID = entry;
    dlg.onlyFileImg = onlyFile;
    dlg.Fill();
    dlg.TerminateThread();
    act(dlg);
    dlg.done(accept);
    return std::make_pair(dlg.result(), dlg.AutoID);
  };
  // No link: box hidden, nothing preselected; OK with nothing keeps the entry.
  run(0, false, [](TImgSelezionaDlg& d) {
    EXPECT_TRUE(d.CheckBox1->isHidden());
    EXPECT_EQ(d.ImageEnMView->selectedIndex(), -1);
    EXPECT_EQ(d.ImageEnMView->thumbCount(), 8);
  }, QDialog::Accepted);
  EXPECT_EQ(run(0, false, [](TImgSelezionaDlg&) {}, QDialog::Accepted).second, 0);
  // A linked image preselected; the box ticked returns 0.
  EXPECT_EQ(run(5, false, [](TImgSelezionaDlg& d) {
              EXPECT_FALSE(d.CheckBox1->isHidden());
              EXPECT_EQ(d.ImageEnMView->thumbId(d.ImageEnMView->selectedIndex()), 5);
              d.CheckBox1->setChecked(true);
            }, QDialog::Accepted).second, 0);
  EXPECT_EQ(run(5, false, [](TImgSelezionaDlg& d) { d.ImageEnMView->selectThumb(d.ImageEnMView->indexOfId(2)); },
                QDialog::Accepted).second, 2);
  EXPECT_EQ(run(5, false, [](TImgSelezionaDlg& d) { d.ImageEnMView->selectThumb(d.ImageEnMView->indexOfId(2)); },
                QDialog::Rejected).second, 5);
  // Only files: a picture in the row keeps the dialog open.
  TImgSelezionaDlg dlg(*dm, *dm->IBImmagini);
  dlg.onlyFileImg = true;
  dlg.Fill();
  dlg.show();
  dlg.ImageEnMView->selectThumb(dlg.ImageEnMView->indexOfId(7));
  dlg.done(QDialog::Accepted);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(prompter.texts().contains("La funzione supporta solo immagini su file non non immagini su database"));
  dlg.ImageEnMView->selectThumb(dlg.ImageEnMView->indexOfId(3));
  dlg.done(QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.AutoID, 3);
}

// A picture of the FTP store: the thumbnail from its "_thb.jpg", the picture
// downloaded into the cache when chosen, then taken from the cache.
TEST_F(ImageArchive, FtpPictureFetchedWhenChosen) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib missing";
  lmtest::FtpTestServer ftp;
  ASSERT_TRUE(ftp.start()) << ftp.error().toStdString();
  storeOnFtp(ftp);
  writeFile(ftp.root() + "/img/a.jpg", jpeg(Qt::red, 800, 600));
  writeFile(ftp.root() + "/img/a_thb.jpg", jpeg(Qt::green, 80, 60));
  // with a fingerprint: to be checked until its local copy is there
  const QByteArray digest = QCryptographicHash::hash(jpeg(Qt::red, 800, 600), QCryptographicHash::Sha256).toHex();
  sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA, HASH) values (12, 1, 50, "
      "'-\\img\\a.jpg', '11', '2024-07-01', '" + QString::fromLatin1(digest) + "')");
  onStart = [this] {
    dm->GetHashFileSHA256 = [](const QString& f) {
      QFile file(f);
      return file.open(QIODevice::ReadOnly)
                 ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                 : QString();
    };
  };
  TMainImgFrm* w = open();
  const int at = w->ImageEnMView->indexOfId(50);
  ASSERT_EQ(at, 0);
  EXPECT_EQ(w->SelectThumbFromID(50)->FIndexImageSigned, 14);
  EXPECT_GT(w->ImageEnMView->thumbPicture(at).pixelColor(20, 20).green(), 200);  // the small copy
  w->ImageEnMView->selectThumb(1);
  w->ImageEnMView->selectThumb(at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ImageEnView1->isEmpty(); }, 10000));
  EXPECT_EQ(w->ImageEnView1->picture().width(), 800);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->PanelTransfert->isHidden(); }, 5000));
  TAddListInfo* r = w->SelectThumbFromID(50);
  ASSERT_TRUE(r);
  // The fingerprint is checked once the fetched copy is in the cache (a slow machine waits longer).
  QTest::qWaitFor([&] { return r->FIndexImageSigned == 11; }, 10000);
  EXPECT_TRUE(QFile::exists(r->FPathCache));
  EXPECT_EQ(r->FIndexImageSigned, 11);
  EXPECT_TRUE(w->ImageEnMView->thumbHint(at).endsWith("\rFile con Impronta valida")) << r->FHint.toStdString();
  EXPECT_FALSE(r->FHint.contains("è su ftp"));
  EXPECT_TRUE(r->FHint.contains(r->FPath)) << r->FHint.toStdString();  // its other lines kept
  // Chosen again: from the cache, at once.
  w->ImageEnMView->selectThumb(1);
  ftp.stop();
  w->ImageEnMView->selectThumb(at);
  EXPECT_EQ(w->ImageEnView1->picture().width(), 800);
  // Its local file for the e-mail command is the cached copy.
  w->ImageEnMView->selectThumb(at);
  std::vector<char16_t> files(512, 0);
  SendToDocumentWindow(w, 2125, 4, ipc::LPARAM(files.data()));
  EXPECT_EQ(QString::fromUtf16(files.data()), r->FPathCache);
}

// The window left open while the user goes from a patient of local files to one
// whose pictures lie on the FTP store and back (as the search dialog's "Applica"
// loads one): each time the strip holds that patient's pictures only, and the
// store's thumbnails come without a wait per file.
TEST_F(ImageArchive, SwitchingPatientsBetweenLocalAndFtpPictures) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib missing";
  lmtest::FtpTestServer ftp;
  ASSERT_TRUE(ftp.start()) << ftp.error().toStdString();
  storeOnFtp(ftp);
  sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'BIANCHI', 'LUCA', 'B13', 0)");
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) "
      "values (13, 1, 1, '0', 1, '2024-01-01')");
  constexpr int kStored = 30;
  QList<int> stored;
  for (int i = 0; i < kStored; ++i) {
    writeFile(ftp.root() + QString("/img/%1.jpg").arg(i), jpeg(Qt::red, 400, 300));
    writeFile(ftp.root() + QString("/img/%1_thb.jpg").arg(i), jpeg(Qt::green, 80, 60));
    sql(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA) values (13, 1, %1, "
                "'-\\img\\%2.jpg', '21', '2024-07-01')")
            .arg(200 + i)
            .arg(i));
    stored << 200 + i;
  }
  TMainImgFrm* w = open();
  ASSERT_TRUE(w);
  const QList<int> local = ids(w);
  ASSERT_EQ(local.size(), 8);
  auto load = [this](int code) {
    dm->SetCurIdFile(dm->CurIdFile());
    dm->CaricaPaziente(code);
    QCoreApplication::processEvents();
  };
  for (int round = 0; round < 2; ++round) {
    QElapsedTimer clock;
    clock.start();
    load(13);
    EXPECT_LT(clock.elapsed(), 8000) << "a wait for each file of the store";
    ASSERT_EQ(window(), w);
    EXPECT_EQ(ids(w), stored);
    for (int i = 0; i < w->ImageEnMView->thumbCount(); ++i) {
      TAddListInfo* r = w->Strip->ThumbInfo(i);
      ASSERT_TRUE(r);
      EXPECT_TRUE(r->FPath.startsWith("-")) << r->FPath.toStdString();
      EXPECT_GT(w->ImageEnMView->thumbPicture(i).pixelColor(20, 20).green(), 200) << i;  // the store's small copy
    }
    const QString thumb = w->Strip->ThumbInfo(0)->FPathCacheThumb;
    EXPECT_TRUE(QFile::exists(thumb));
    load(12);
    EXPECT_EQ(ids(w), local);
    EXPECT_FALSE(w->Strip->ThumbInfo(0)->FPath.startsWith("-"));
    EXPECT_FALSE(QFile::exists(thumb)) << "the other patient's cached thumbnails go with his strip";
  }
}

// A slow download of a picture of the FTP store stopped with "Ferma download
// immagine", then one cut by closing the window: the transfer ends with it,
// nothing half-written stays in the cache (a later choice would show it as
// whole), and the picture still comes whole when chosen again.
TEST_F(ImageArchive, StopAndCloseDuringADownload) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib missing";
  lmtest::FtpTestServer ftp;
  ftp.setDownloadLimit(300 * 1024);
  ASSERT_TRUE(ftp.start()) << ftp.error().toStdString();
  storeOnFtp(ftp);
  // Noise does not compress: a picture of a megabyte or more, some seconds at that speed.
  QImage noise(1000, 800, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x + y * 31) % 255));
  QByteArray big;
  {
    QBuffer b(&big);
    b.open(QIODevice::WriteOnly);
    noise.save(&b, "JPG", 100);
  }
  ASSERT_GT(big.size(), 900 * 1024);
  writeFile(ftp.root() + "/img/big.jpg", big);
  writeFile(ftp.root() + "/img/big_thb.jpg", jpeg(Qt::green, 80, 60));
  sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA) values (12, 1, 51, "
      "'-\\img\\big.jpg', '11', '2024-07-01')");
  TMainImgFrm* w = open();
  const int at = w->ImageEnMView->indexOfId(51);
  ASSERT_GE(at, 0);
  w->ImageEnMView->selectThumb(at + 1);
  w->ImageEnMView->selectThumb(at);
  ASSERT_TRUE(dm->RunningFtpThread());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->PanelTransfert->isVisible(); }, 5000));  // after two seconds
  TAddListInfo* r = w->SelectThumbFromID(51);
  ASSERT_TRUE(r);
  const QString cache = r->FPathCache;
  w->SpeedButton1->click();
  EXPECT_TRUE(w->PanelTransfert->isHidden());
  EXPECT_FALSE(dm->RunningFtpThread());
  EXPECT_FALSE(QFile::exists(cache));
  EXPECT_FALSE(QFile::exists(net::FtpClient::PartialName(cache)));
  EXPECT_NE(w->ImageEnView1->picture().width(), 1000);

  // Closed while the next download runs.
  w->ImageEnMView->selectThumb(at + 1);
  w->ImageEnMView->selectThumb(at);
  ASSERT_TRUE(dm->RunningFtpThread());
  frame->area->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window());
  EXPECT_FALSE(dm->RunningFtpThread());
  QTest::qWait(500);  // no late end event reaches the closed window
  EXPECT_FALSE(QFile::exists(cache));
  EXPECT_FALSE(QFile::exists(net::FtpClient::PartialName(cache)));

  // Chosen again: it comes whole.
  dm->Action("ActionImmagine")->trigger();
  QCoreApplication::processEvents();
  w = window();
  ASSERT_TRUE(w);
  w->ImageEnMView->selectThumb(at + 1);
  w->ImageEnMView->selectThumb(at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->ImageEnView1->picture().width() == 1000; }, 20000));
  EXPECT_EQ(QFile(cache).size(), big.size());
}

// The strip as the archive fills it: pictures, texts under them, the count and
// the marks the data module draws (annotations, measures, signature, cloud).
TEST_F(ImageArchive, StripControlImage) {
  TMainImgFrm* w = open();
  frame->resize(1200, 800);
  QCoreApplication::processEvents();  // the bar under the thumbnails takes its rows first
  w->ImageEnMView->resize(560, 260);
  ASSERT_GE(w->ImageEnMView->thumbCount(), 4);
  TAddListInfo* a = w->SelectThumbFromID(1);
  TAddListInfo* b = w->SelectThumbFromID(2);
  ASSERT_TRUE(a && b);
  a->FIndexAnnot = 16;
  a->FIndexImage = 10;
  b->FIndexImageSigned = 12;
  b->isCloud = true;
  w->ImageEnMView->selectThumb(-1);
  w->ImageEnMView->update();
  QCoreApplication::processEvents();
  const QImage shot = w->ImageEnMView->grab().toImage().convertToFormat(QImage::Format_RGB32);
  lmtest::ExpectMatchesControl(shot, "main/images/archive/tests/control/strip.png", 0.01, 16);
}

// Calibration by a line of known length: 50 pixels over 50 mm give 25 dots per
// inch, stored once; a line of no length and a known distance of 0.
TEST_F(ImageArchive, CalibrationStoresTheResolutionOnce) {
  TMainImgFrm* w = open();
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(1));
  w->ImageEnView1->zoomReal();
  QWidget* picture = w->ImageEnView1->widget();
  auto drawLine = [&](QPoint from, QPoint to) {
    QTest::mousePress(picture, Qt::LeftButton, {}, from);
    QTest::mouseMove(picture, to);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, to);
  };
  QAction* calibra = w->findChild<QAction*>("ActionAnnotCalibra");
  ASSERT_TRUE(calibra->isEnabled());
  calibra->trigger();
  ASSERT_TRUE(w->TBXToolWindowCalibra->isVisible());
  EXPECT_TRUE(w->SPCalibra->isChecked());
  EXPECT_EQ(w->TBXToolWindowCalibra->property("Tag").toInt(), 1);
  w->EditDimNota->setText("50");
  drawLine({2, 2}, {32, 42});
  EXPECT_EQ(w->LabelCalibraPixel->text(), "Distanza Pixel: 50.00");
  EXPECT_EQ(w->EditDPIX->text(), "25");
  EXPECT_TRUE(prompter.texts().contains("L'immagine è stata calibrata"));
  EXPECT_EQ(rows("select DPI from IMMAGINI where AUTOID = 1"), QStringList{"25"});
  EXPECT_EQ(w->ImageEnView1->dpiX(), 25);
  // the same resolution again: the row is not written (a value put behind stays)
  sql("update IMMAGINI set DPI = 7 where AUTOID = 1");
  calibra->trigger();
  ASSERT_TRUE(w->SPCalibra->isChecked());
  drawLine({2, 2}, {32, 42});
  EXPECT_EQ(rows("select DPI from IMMAGINI where AUTOID = 1"), QStringList{"7"});
  // no length: said, nothing stored
  prompter.clear();
  calibra->trigger();
  drawLine({5, 5}, {5, 5});
  EXPECT_TRUE(prompter.texts().contains("L'immagine non è stata calibrata. Ripetere l'operazione linea"));
  EXPECT_EQ(rows("select DPI from IMMAGINI where AUTOID = 1"), QStringList{"7"});
  // a known distance of 0 gives no resolution, which is stored
  w->SPCalibra->click();
  w->EditDimNota->setText("0");
  drawLine({2, 2}, {32, 42});
  EXPECT_EQ(rows("select DPI from IMMAGINI where AUTOID = 1"), QStringList{"0"});
}

// "Misurazioni": without the library said so; with it, the measures kept by OK
// are stored and mark the thumbnail, "Annulla" stores nothing.
TEST_F(ImageArchive, MeasuresStoredThroughTheMeasuringLibrary) {
  TMainImgFrm* w = open();
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(7));  // a picture in the row
  QAction* misure = w->findChild<QAction*>("ActionImgMisure");
  QFile::remove(bin + "/libLMImgMisure.so");
  misure->trigger();
  EXPECT_TRUE(prompter.texts().contains("Unable to LMImgMisure.dll"));
  ASSERT_TRUE(QFile::link(realBin + "/libLMImgMisure.so", bin + "/libLMImgMisure.so"));
  auto measureWith = [misure](bool ok) {
    dmtest::whenShown<QDialog>([ok](QDialog& d) {
      EXPECT_EQ(d.objectName(), "TMisDialog");
      QWidget* canvas = d.findChild<QWidget*>("MisCanvas");
      QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center() - QPoint(40, 0));
      QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center() + QPoint(40, 0));
      ok ? d.accept() : d.reject();
    });
    misure->trigger();
  };
  measureWith(false);
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 7 and MISURE is null"), QStringList{"1"});
  EXPECT_EQ(w->Strip->ThumbInfo(w->ViewedIdx)->FIndexImage, -1);
  measureWith(true);
  const QStringList stored = rows("select cast(MISURE as varchar(200)) from IMMAGINI where AUTOID = 7");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[0].contains("\"k\":\"d\"")) << stored[0].toStdString();
  EXPECT_EQ(w->Strip->ThumbInfo(w->ViewedIdx)->FIndexImage, 10);
}

// Annotations: made, stored as they are made, moved, deleted (the last one
// empties ANNOTATION and drops the mark); hiding them ends the object mode; a
// stored form that cannot be read is never written over.
TEST_F(ImageArchive, AnnotationsStoredAsTheyAreMade) {
  addRows();
  sql("update IMMAGINI set ANNOTATION = 'IEVOBJ?' where AUTOID = 2");  // another program's stream
  TMainImgFrm* w = open(false);
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(1));
  w->ImageEnView1->zoomReal();
  QWidget* picture = w->ImageEnView1->widget();
  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(picture, Qt::LeftButton, {}, from);
    QTest::mouseMove(picture, to);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, to);
  };
  auto stored = [&] {
    const QStringList r = rows("select cast(ANNOTATION as varchar(2000)) from IMMAGINI where AUTOID = 1");
    return r.isEmpty() ? QByteArray() : r[0].trimmed().toUtf8();
  };
  QAction* select = w->findChild<QAction*>("ActionAnnotSelect");
  QAction* rect = w->findChild<QAction*>("ActionAnnotRect");
  EXPECT_FALSE(rect->isEnabled());  // only in object mode
  select->trigger();
  ASSERT_TRUE(select->isChecked());
  EXPECT_TRUE(w->TBXToolWindowOpzioni->isVisible());
  w->TBXPenW->setValue(3);
  rect->trigger();
  drag({5, 5}, {25, 20});
  auto objects = imaging::ReadAnnotations(stored());
  ASSERT_TRUE(objects && objects->size() == 1) << stored().constData();
  EXPECT_EQ(objects->at(0).kind, imaging::AnnotKind::Box);
  EXPECT_EQ(objects->at(0).penWidth, 3);
  EXPECT_EQ(objects->at(0).bounds(), QRectF(5, 5, 20, 15));
  EXPECT_EQ(w->Strip->ThumbInfo(w->ViewedIdx)->FIndexAnnot, 16);
  EXPECT_EQ(w->ImageEnView1->annotMode(), imaging::PictureView::AnnotMode::Select);
  // a note asks its text
  prompter.answerText("dente");
  w->findChild<QAction*>("ActionAnnotNota")->trigger();
  drag({30, 5}, {60, 30});
  objects = imaging::ReadAnnotations(stored());
  ASSERT_TRUE(objects && objects->size() == 2);
  EXPECT_EQ(objects->at(1).text, "dente");
  EXPECT_EQ(objects->at(1).fill, QColor(Qt::yellow));  // the highlight colour
  // moved by the mouse: stored again
  drag({15, 5}, {16, 7});
  objects = imaging::ReadAnnotations(stored());
  EXPECT_EQ(objects->at(0).bounds().topLeft(), QPointF(6, 7));
  // deleted one by one; the last empties the column and drops the mark
  QAction* del = w->findChild<QAction*>("ActionAnnotDelete");
  ASSERT_TRUE(del->isEnabled());
  del->trigger();
  w->ImageEnView1->selectAnnotations({0});
  del->trigger();
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 1 and ANNOTATION is null"), QStringList{"1"});
  EXPECT_EQ(w->Strip->ThumbInfo(w->ViewedIdx)->FIndexAnnot, -1);
  // hiding the objects ends the object mode; switching it on shows them again
  QAction* show = w->findChild<QAction*>("ActionAnnotShow");
  show->trigger();
  EXPECT_FALSE(w->ImageEnView1->annotationsVisible());
  EXPECT_FALSE(select->isChecked());
  select->trigger();
  EXPECT_TRUE(w->ImageEnView1->annotationsVisible());
  select->trigger();
  // a stored form of another program: object mode refused, the bytes kept
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(2));
  EXPECT_FALSE(w->findChild<QAction*>("ActionAnnotSelect")->isEnabled());
  w->SaveAnnotations();
  EXPECT_EQ(rows("select cast(ANNOTATION as varchar(20)) from IMMAGINI where AUTOID = 2"), QStringList{"IEVOBJ?"});
}

// Printing from the archive: the selected thumbnails ("frDBSelectImg") each with its
// stored picture; with one selected the viewed picture prints as shown (its unsaved
// change) and the other rows their own pictures; "Record" 'Current' prints the
// current row only, and with nothing selected refuses (print and preview alike).
TEST_F(ImageArchive, PrintsTheSelectedAndTheCurrentPictures) {
  TMainImgFrm* w = open();
  ASSERT_TRUE(w->frxReport1);
  EXPECT_TRUE(w->findChild<QMenu*>("TBXComboReport"));
  const QString text = " font=Arial size=10 bold=0 italic=0 underline=0 color=#000000 halign=left valign=top wordwrap=1 "
                       "stretch=0 frame=0 linewidth=0.2";
  auto templateWith = [&](const QString& record) {
    QString t = "LMREPORT 1\npage paper=A4 width=210 height=297 orientation=portrait left=10 top=10 right=10 bottom=10 "
                "copies=1\n";
    if (!record.isEmpty()) t += "variable name=Record value=\"" + record + "\"\n";
    for (const char* band : {"frDBSelectImg", "frxDBDImg"}) {
      const QString b = band;
      t += "band type=MasterData name=B" + b + " height=12 dataset=" + b + " newpage=0\n";
      t += "object kind=picture name=P" + b + " left=0 top=0 width=16 height=12 visible=1 keepaspect=1\n";
      t += "object kind=text name=T" + b + " left=20 top=0 width=80 height=5 visible=1 text=\"" + b + ":[" + b +
           ".\\\"COMMENTO\\\"]\"" + text + "\n";
    }
    return (t + "end\n").toUtf8();
  };
  // Each band row as "band:comment=hue" (hue -1: no picture), in print order.
  auto print = [&](const QString& record) -> QStringList {
    w->frxReport1->LoadFromStream(templateWith(record));
    if (SendToDocumentWindow(w, 1025, 0, 0) == -1) return {"refused"};
    const bool ok = w->frxReport1->PrepareReport();
    SendToDocumentWindow(w, 1028, 0, 0);
    if (!ok) return {w->frxReport1->ErrorText()};
    QStringList out;
    int hue = -1;
    for (const rpt::PreparedPage& page : w->frxReport1->Prepared().pages)
      for (const rpt::PreparedItem& item : page.items) {
        if (item.kind == rpt::PreparedItem::Picture && !item.image.isNull()) {
          hue = item.image.pixelColor(item.image.width() / 2, item.image.height() / 2).hsvHue();
        } else if (item.kind == rpt::PreparedItem::Text) {
          out << item.plainText + "=" + QString::number(hue < 0 ? -1 : (hue + 20) / 40);
          hue = -1;
        }
      }
    return out;
  };
  auto allRows = [](const QString& viewedHue) {
    // folder 1: rows 1..6 (hue i*40), 7 (blue, in the row) and 8 (no file) without comment
    return QStringList{"frxDBDImg:foto 1=" + viewedHue, "frxDBDImg:foto 2=2", "frxDBDImg:foto 3=3",
                       "frxDBDImg:foto 4=4", "frxDBDImg:foto 5=5", "frxDBDImg:foto 6=6", "frxDBDImg:=6",
                       "frxDBDImg:=-1"};
  };
  // two selected: each its own stored picture
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(2));
  w->ImageEnMView->item(w->ImageEnMView->indexOfId(4))->setSelected(true);
  QStringList printed = print(QString());
  ASSERT_GE(printed.size(), 2) << printed.join("\n").toStdString();
  EXPECT_EQ(printed.mid(0, 2), (QStringList{"frDBSelectImg:foto 2=2", "frDBSelectImg:foto 4=4"}));
  // one selected and changed in the viewer, not saved: that row as shown, the others stored
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(1));
  QImage changed(64, 48, QImage::Format_RGB32);
  changed.fill(QColor::fromHsv(320, 200, 200));
  w->ImageEnView1->setPicture(changed);
  printed = print("'Tutti'");
  EXPECT_EQ(printed.value(0), "frDBSelectImg:foto 1=8");
  QStringList rest = printed.mid(1);
  std::sort(rest.begin(), rest.end());
  QStringList expected = allRows("8");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rest, expected);
  // 'Current': the current row only
  const int before = w->DSImg->fieldByName("AUTOID").asInteger();
  printed = print("'Current'");
  EXPECT_EQ(printed, (QStringList{"frDBSelectImg:foto 1=8", "frxDBDImg:foto 1=8"}));
  EXPECT_EQ(w->DSImg->fieldByName("AUTOID").asInteger(), before);  // the images back on their row
  // nothing selected: refused, said, neither printed nor previewed
  w->ImageEnMView->selectThumb(-1);
  prompter.clear();
  EXPECT_EQ(print("'Current'"), QStringList{"refused"});
  EXPECT_TRUE(prompter.texts().contains("Nessuna immagine selezionata per la stampa"));
  bool dialog = false;
  const auto keep = rpt::Report::PrintDialog;
  rpt::Report::PrintDialog = [&](QPrinter&, QWidget*) { return dialog = true; };
  dm->ActivateReport("Immagini", 0, w->frxReport1, nullptr, nullptr);
  dm->ActionStampaExecute(0);
  dm->ActionPreviewExecute();  // a preview would wait here for its window
  rpt::Report::PrintDialog = keep;
  EXPECT_FALSE(dialog);
}
