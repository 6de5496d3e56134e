// The renderer and the instance dialogs on patient 12 of a real data file:
// pages of both orientations, slots filled from files and rows, a deleted
// image shown empty, swaps written back, instance numbers, the export.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QCheckBox>

#include "../../../../dbcheck/tests/PatientTestFixtures.h"
#include "ControlImage.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "Ftp.h"
#include "FtpTestServer.h"
#include "TestFiles.h"
#include "RenderStatus.h"
#include "StatusDialogs.h"
#include "StatusStore.h"
#include "TestImages.h"

namespace {

// The function-local static is built on the first call and then reused, so each Layouts test gets
// the same fixture path through fixtureFile(). Client 12 and folder 1 are the keys that the image
// inserts in SetUp refer to.
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')"}, {{"IMG_ID_GEN", 100}});
  return file;
}

QByteArray jpeg(const QColor& c, int w = 80, int h = 60) { return lmtest::jpegBytes(c, w, h); }

// Builds slots in one horizontal row, numbered from 1 in IDItem. Each is 100 wide and 80 high and
// starts 120 after the one before, so slot 2 covers x 140 to 240 and slot 4 starts at x 380. The
// pixel and drop checks depend on these numbers. An image id of 0 makes an empty slot, and an
// empty list gives a page without slots.
std::unique_ptr<TStatusArray> layout(int flow, std::initializer_list<int> images) {
  auto a = std::make_unique<TStatusArray>();
  a->Flow = flow;
  a->Descrizione = "Serie";
  int n = 0;
  for (int id : images) {
    auto it = std::make_unique<TStatusItem>();
    ++n;
    it->SetRect(QRectF(20 + (n - 1) * 120, 40, 100, 80));
    it->IDItem = n;
    it->IDImage = id;
    it->Border = true;
    it->Descrizione = QString("Rx %1").arg(n);
    a->Add(std::move(it));
  }
  return a;
}

// Gives each test patient 12 with two images, one held as a file and one in the row, plus a
// renderer wired to the data module's data sets and a view. Tests first call instance() to store a
// layout, then let the renderer show it, and use storedLayout() to see what reached the database.
class Layouts : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  // Declared before the renderer, which holds a pointer to it: members are destroyed in reverse
  // order, so the view outlives the renderer.
  imaging::LayerView view;
  TRenderStatus r;
  void SetUp() override {
    FolderTest::SetUp();
    // 1 red in a file, 2 blue in the row.
    QFile f(tmp.file("1.jpg"));
    f.open(QIODevice::WriteOnly);
    f.write(jpeg(Qt::red));
    f.close();
    // ZONA, DATA and COMMENTO are filled here because the first test expects them in the slot's
    // hint.
    sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA, COMMENTO) values (12, 1, "
        "1, '" + tmp.file("1.jpg") + "', '11', '2024-03-05', 'prima')");
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, GRAPHICS, ZONA, DATA) values (12, 1, 2, "
             ":G, '21', '2024-04-01')");
    // The picture is binary, so it goes in as a parameter and not as text inside the statement.
    q.bind("G", jpeg(Qt::blue));
    q.execute();
    // The row is inserted on a separate connection, and the data module can see it only once this
    // transaction is committed.
    d->defaultTransaction()->commit();
    start();
    dm->CaricaPaziente(12);
    if (!dm->IBImmagini->active()) dm->IBImmagini->open();
    view.resize(600, 900);
    r.ImgView321 = &view;
    r.DSIMG = dm->IBImmagini;
    r.DSImgDet = dm->IBImmaginiDet;
    r.Source = layouts::PictureSource(*dm);
    r.CodiceCliente = 12;
  }
  // An instance row holding the layout, current in IBImmaginiDet.
  void instance(const TStatusArray& a, int index = 1) {
    auto* det = dm->IBImmaginiDet;
    // The data set is reopened for this patient and index before the row is appended, so that it
    // selects on the same keys as the new instance.
    det->close();
    det->setParam("codice_cliente", 12);
    det->setParam("index_status", index);
    det->open();
    layouts::AppendInstance(*det, a, index, "Serie");
  }
  // Reads STATUS through a connection of its own, not through the data module's data set. What it
  // returns has therefore been committed, which is how the tests tell a write-back from a change
  // held in memory.
  std::unique_ptr<TStatusArray> storedLayout(int index = 1) {
    const QStringList hex = rows(QString("select STATUS from IMMAGINI_DET where INDEX_STATUS = %1").arg(index));
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("select STATUS from IMMAGINI_DET where CODICE_CLIENTE = 12 and INDEX_STATUS = :I");
    q.bind("I", index);
    const QByteArray data = q.scalar().toByteArray();
    return LoadStatusArrayFromStream(&data);
  }
};

}  // namespace

TEST_F(Layouts, PagesOfBothOrientationsAndSlotsFilledOrEmpty) {
  // Flow 0 is the upright page of 550 x 835, flow 1 the one on its side, 835 x 550.
  for (int flow : {0, 1}) {
    instance(*layout(flow, {}));
    r.VisualizzaStatus();
    EXPECT_TRUE(r.IsShowFull);
    EXPECT_EQ(view.pageSize(), TStatusArray::PageSize(flow));
    EXPECT_EQ(view.layerCount(), 1) << "the background only";
    const QImage page = view.renderPage(view.pageSize());
    EXPECT_EQ(page.pixelColor(300, 300), QColor(Qt::white));
    // The next instance is appended under the same index 1, so the row of this pass has to go
    // first.
    sql("delete from IMMAGINI_DET");
  }
  // Slot 1 a file, slot 2 a row's picture, slot 3 an image deleted since, slot 4 empty.
  instance(*layout(1, {1, 2, 99, 0}));
  r.VisualizzaStatus();
  ASSERT_EQ(r.itemList.size(), 4u);
  EXPECT_TRUE(r.HasImage);
  EXPECT_TRUE(r.itemList[0]->BLayer && r.itemList[1]->BLayer);
  // Image 99 has no row in IMMAGINI. The renderer sets the id to 0 in its own list, while the
  // stored layout still holds 99, as the last check of this test shows.
  EXPECT_EQ(r.itemList[2]->IDImage, 0) << "a deleted image leaves its slot empty";
  EXPECT_EQ(r.itemList[2]->BLayer, nullptr);
  // The hint is the date as dd/mm/yy, a space, ZONA, a line break and COMMENTO: 2024-03-05 with
  // zone 11 becomes "05/03/24 11".
  EXPECT_EQ(r.itemList[0]->Hint, "05/03/24 11\r\nprima");
  const QImage page = view.renderPage(view.pageSize());
  // The points are the slot centres: 20 + 50 and 40 + 40 for slot 1, 140 + 50 for slot 2. JPEG is
  // lossy, so the colour is compared with a threshold and not for equality.
  EXPECT_GT(page.pixelColor(70, 80).red(), 200);   // slot 1: red picture
  EXPECT_GT(page.pixelColor(190, 80).blue(), 200); // slot 2: blue picture
  // Slot 4 starts at 20 + 3 * 120 = 380 and y 40, so this point lies on its left edge, one pixel
  // below the corner.
  EXPECT_EQ(page.pixelColor(380, 41), QColor(0xFF, 0, 0)) << "an empty slot's red frame";
  lmtest::ExpectMatchesControl(page.convertToFormat(QImage::Format_RGB32),
                               "main/images/layouts/tests/control/series_page.png", 0.01, 16);
  // The stored layout changes only at the next write-back.
  EXPECT_EQ(storedLayout()->Items(3)->IDImage, 99);
}

TEST_F(Layouts, FillingEmptyingAndSwappingAreWrittenBack) {
  instance(*layout(0, {1, 0}));
  r.VisualizzaStatus();
  // Layer is the slot itself and BLayer the picture in it. This pointer is used again after the
  // slot has been filled and emptied, so neither step may replace the slot's layer.
  TMyPositionedLayer* slot2 = r.itemList[1]->Layer;
  r.AddImageToStatus(slot2, 2);
  EXPECT_EQ(storedLayout()->Items(2)->IDImage, 2);
  ASSERT_TRUE(r.itemList[1]->BLayer);
  // Emptying without the first question never touches the image record.
  EXPECT_TRUE(r.DeleteSelectedImg(r.itemList[1]->BLayer, false));
  EXPECT_EQ(storedLayout()->Items(2)->IDImage, 0);
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 2"), QStringList{"1"});
  // With the questions: No to the first leaves everything.
  prompter.answer(ui::Button::No);
  EXPECT_FALSE(r.DeleteSelectedImg(r.itemList[0]->BLayer, true));
  EXPECT_EQ(storedLayout()->Items(1)->IDImage, 1);
  // A swap: slot 1's picture dropped on slot 2.
  r.AddImageToStatus(slot2, 2);
  int swapped = 0;
  r.OnSwapped = [&] { ++swapped; };
  // The band marks the picture being dragged, and RBMouseUp acts on it. The mouse position is in
  // view coordinates, so the page rectangle of slot 2 goes through toView first.
  view.setBand(r.itemList[0]->BLayer, false);
  const QRectF target = view.toView(r.itemList[1]->Layer->location);
  r.RBMouseUp(Qt::LeftButton, target.center().toPoint());
  EXPECT_EQ(swapped, 1);
  auto back = storedLayout();
  EXPECT_EQ(back->Items(1)->IDImage, 2);
  EXPECT_EQ(back->Items(2)->IDImage, 1);
  EXPECT_EQ(back->Items(1)->X, 20.0f) << "slots keep their stored places";
  // Dropped outside every slot: back to its own corner, nothing stored changes.
  r.VisualizzaStatus();
  // The picture is fetched again after the redraw and now shows image 2, the result of the swap.
  TMyBitmapLayer* pic = r.itemList[0]->BLayer;
  // Moves the picture by hand, as a drag would have done. The drop point at 500, 700 is still on
  // the page but far outside the slots, which end at x 240 and y 120.
  pic->location.moveTopLeft(QPointF(400, 600));
  view.setBand(pic, false);
  r.RBMouseUp(Qt::LeftButton, view.toView(QRectF(500, 700, 1, 1)).center().toPoint());
  EXPECT_EQ(pic->location.topLeft(), QPointF(20, 40));
  EXPECT_EQ(swapped, 1);
  // An empty STATUS leaves the view as it was.
  const int layers = view.layerCount();
  dm->IBImmaginiDet->edit();
  dm->IBImmaginiDet->fieldByName("STATUS").clear();
  dm->IBImmaginiDet->post();
  r.VisualizzaStatus();
  EXPECT_EQ(view.layerCount(), layers);
}

TEST_F(Layouts, InstancesAreNumberedAndManaged) {
  auto* db = dm->IBAn->database();
  EXPECT_EQ(layouts::NextIndexStatus(db, dm->IBAn->transaction(), 12), 1) << "a patient without instances";
  // A template stored in the settings row, chosen in "Seleziona Set".
  TStatusList l;
  // The settings row holds a list of templates, here a single one on its side with two empty
  // slots.
  l.Add(layout(1, {0, 0}));
  dm->IB_IMPIMG->open();
  dm->IB_IMPIMG->edit();
  dm->IB_IMPIMG->fieldByName("STATUS").setAsBytes(l.Stream());
  dm->IB_IMPIMG->post();
  {
    TStatusNuovoDlg dlg(*dm->IB_IMPIMG, true);
    dlg.FormShow();
    // Row 0 is the free board, chosen when the dialog opens, and the stored template follows as
    // row 1.
    ASSERT_EQ(dlg.ListBox1->count(), 2);
    EXPECT_TRUE(dlg.FreeChosen());
    dlg.SalvaNuovo(1, *dm->IBImmaginiDet);  // the free board stores nothing
    EXPECT_EQ(rows("select count(*) from IMMAGINI_DET"), QStringList{"0"});
    dlg.ListBox1->setCurrentRow(1);
    // Only the end of the proposed name is checked: it carries the template's own description,
    // "Serie".
    EXPECT_TRUE(dlg.Edit1->text().endsWith(" Serie"));
    EXPECT_EQ(dlg.Image321->pageSize(), QSize(835, 550));
    dlg.SalvaNuovo(1, *dm->IBImmaginiDet);
  }
  // The first instance of the patient gets index 1 and PROGRESSIVO 1, while AUTOID and MODULO stay
  // 0.
  EXPECT_EQ(rows("select INDEX_STATUS, AUTOID, MODULO, PROGRESSIVO from IMMAGINI_DET"), QStringList{"1|0|0|1"});
  EXPECT_EQ(layouts::NextIndexStatus(db, dm->IBAn->transaction(), 12), 2);
  EXPECT_EQ(layouts::PatientStatuses(db, dm->IBAn->transaction(), 12).size(), 1);

  const QString name = rows("select DESCRIZIONE from IMMAGINI_DET").value(0);
  EXPECT_TRUE(name.endsWith(" Serie"));
  TImgStatusDlg dlg(*dm, *dm->IBImmaginiDet);
  // The second entry exists only in the dialog's list, with no row behind it. The stored rows
  // alone would give 2 as the next number, but the list already holds 5, so the new free set gets
  // 6.
  dlg.SetEntries({{name, 1}, {"Libero di ieri", 5}}, 0);
  // A free set never takes a number a listed set holds.
  prompter.answerText("Mio libero");
  dlg.NuovoLiberoClick();
  EXPECT_EQ(dlg.Entries().last().index, 6);
  EXPECT_EQ(rows("select count(*) from IMMAGINI_DET"), QStringList{"1"}) << "no row until images are placed";
  // Renaming to an empty or the same name does nothing; another name renames the rows.
  dlg.ListBoxStatus->setCurrentRow(0);
  for (const QString& same : {QString(), name}) {
    prompter.answerText(same);
    dlg.RinominaClick();
    EXPECT_EQ(rows("select DESCRIZIONE from IMMAGINI_DET"), QStringList{name});
  }
  prompter.answerText("Endorale");
  dlg.RinominaClick();
  EXPECT_EQ(rows("select DESCRIZIONE from IMMAGINI_DET"), QStringList{"Endorale"});
  EXPECT_EQ(dlg.ListBoxStatus->item(0)->text(), "Endorale");
  prompter.answer(ui::Button::Yes);
  dlg.EliminaClick();
  // The question has to show the new name, so renaming must have updated the list entry as well as
  // the rows.
  EXPECT_EQ(prompter.texts().last(), "Cancellare lo status Endorale?");
  EXPECT_EQ(rows("select count(*) from IMMAGINI_DET"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI"), QStringList{"2"}) << "the images stay";
}

TEST(ExportNames, FoldersStayInsideAndNamesCarryCounterAndDate) {
  // Names are trimmed and joined, slashes, backslashes and colons become underscores, and so does
  // a leading dot. "../.." first turns into ".._.." and then into "_._..", a single folder name
  // that cannot climb out of the export folder. With both names empty the folder is "_", so the
  // path never ends at the root itself.
  struct Case {
    const char* cognome;
    const char* nome;
    const char* want;
  } cases[] = {
      {"Rossi ", " Mario", "/exp/RossiMario/"},
      {"Rossi", "", "/exp/Rossi/"},
      {"../..", "", "/exp/_._../"},
      {"A/B\\C", "D:E", "/exp/A_B_CD_E/"},
      {".nascosto", "", "/exp/_nascosto/"},
      {"", "", "/exp/_/"},
  };
  for (const Case& c : cases) EXPECT_EQ(layouts::ExportFolder("/exp", c.cognome, c.nome), c.want) << c.cognome;
  // Backslashes in the root become slashes, and the one at its end does not lead to a double
  // separator.
  EXPECT_EQ(layouts::ExportFolder("C:\\exp\\", "Bianchi", "Anna"), "C:/exp/BianchiAnna/");
  // The counter is padded to four digits, followed by the date as ddMMyyyy.
  EXPECT_EQ(layouts::ExportFileName(3, QDate(2019, 3, 5)), "0003 05032019");
}

// Pictures of the FTP store: fetched into the export folder, a picture the server has not
// leaves a gap, a file already there is kept; a transfer error ends the export there.
TEST(ExportFtp, FetchedKeptSkippedAndAnErrorEndsTheExport) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib missing";
  lmtest::FtpTestServer server;
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  lmtest::writeFile(server.root() + "/img/a.jpg", "AAAA");
  lmtest::writeFile(server.root() + "/img/b.jpg", "BBBB");
  lmtest::TempDir tmp;
  const QString out = tmp.file("out") + "/";
  QDir().mkpath(out);
  lmtest::writeFile(out + "0004 01012024.jpg", "old");  // an earlier export's file
  net::FtpClient ftp;
  ftp.setHost(server.host());
  ftp.setPort(server.port());
  ftp.setUsername(server.user());
  ftp.setPassword(server.password());
  layouts::TExportIo io;
  // Connects on first use and again after a disconnect. The result tells whether the server has
  // the file: false leaves a gap, while an exception ends the export. The slash is added here, so
  // "-img\a.jpg" has to arrive as "img/a.jpg" to match the file in the server's root.
  io.ftpGet = [&ftp](const QString& remote, const QString& local) {
    if (!ftp.connected()) ftp.connect();
    return ftp.getResumedIfThere("/" + remote, local);
  };
  const QDate d(2024, 1, 1);
  QList<layouts::TExportRow> list{{1, d, "-img\\a.jpg", {}},
                                  {2, d, "-img\\manca.jpg", {}},
                                  {3, d, QString(), "CCCC"},
                                  {4, d, "-img\\b.jpg", {}}};
  // The result counts the rows handled, not the files written: row 2 is missing on the server and
  // row 4 is kept as it was, yet the answer is 4.
  EXPECT_EQ(layouts::ExportImages(list, out, io), 4);
  EXPECT_EQ(lmtest::readFile(out + "0001 01012024.jpg"), "AAAA");
  EXPECT_FALSE(QFileInfo::exists(out + "0002 01012024.jpg"));
  EXPECT_EQ(lmtest::readFile(out + "0003 01012024.jpg"), "CCCC");
  // "BBBB" from the server would have replaced the text had the existing file not been left alone.
  EXPECT_EQ(lmtest::readFile(out + "0004 01012024.jpg"), "old");
  // The client must be disconnected before the server stops, so that the next fetch goes through
  // connect() and fails there.
  ftp.disconnect();

  server.stop();
  const QString again = tmp.file("again") + "/";
  QDir().mkpath(again);
  // The number in the file name is the position in the list and not the image id: image 3 comes
  // first and is written as 0001. The second row throws, so the third is never reached although
  // its bytes are at hand.
  QList<layouts::TExportRow> two{{3, d, QString(), "CCCC"}, {1, d, "-img\\a.jpg", {}}, {5, d, QString(), "DDDD"}};
  EXPECT_ANY_THROW(layouts::ExportImages(two, again, io));
  EXPECT_EQ(QDir(again).entryList(QDir::Files), QStringList{"0001 01012024.jpg"});
}

TEST_F(Layouts, ExportCopiesFilesAndRowsWithGapsForMissingSources) {
  const QString out = tmp.file("out") + "/";
  QDir().mkpath(out);
  QList<layouts::TExportRow> list{{1, QDate(2024, 3, 5), tmp.file("1.jpg"), {}},
                                  {8, QDate(2024, 1, 2), tmp.file("manca.jpg"), {}},
                                  {2, QDate(2024, 4, 1), QString(), jpeg(Qt::blue)}};
  // No FTP callback is needed, as the rows hold only local paths or bytes. The missing file keeps
  // its number, which is why image 2, third in the list, is written as 0003.
  EXPECT_EQ(layouts::ExportImages(list, out, {}), 3);
  EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"0001 05032024.jpg", "0003 01042024.jpg"}));
  // Through the dialog: every image of the folder, into the patient's folder, the count told.
  TImgEsportaDlg dlg(*dm, *dm->IBImmagini);
  dlg.Label2->setText(tmp.file("dlg"));
  dlg.CheckBox1->setChecked(false);
  dlg.FormShow();
  EXPECT_TRUE(dlg.RadioButton1->isChecked());
  EXPECT_FALSE(dlg.RadioButton2->isEnabled());
  dlg.EsportaClick();
  const QString folder = tmp.file("dlg") + "/ROSSIMARIO/";
  // These are the two images from SetUp, one copied from its file and one written from the row.
  // The folder name comes from COGNOME and NOME of patient 12.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(prompter.texts().last(), "2 immagini esportazione " + folder);
  // The choices are remembered for the next time.
  TImgEsportaDlg again(*dm, *dm->IBImmagini);
  // The first dialog is still alive and FormShow has not run on this one, so the choices were
  // saved before the first was destroyed and are read back by the constructor.
  EXPECT_EQ(again.Label2->text(), tmp.file("dlg"));
  EXPECT_FALSE(again.CheckBox1->isChecked());
}
