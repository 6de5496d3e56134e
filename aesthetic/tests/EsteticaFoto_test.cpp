// The photo sets of "Immagini" in the real chart window on a patient file: the set
// list, showing, renaming, new and deleted sets, photos added through the main
// program's messages and stored from dropped files by the data module's image
// store, swapped by dragging, the answers to the main program's questions, and
// the image strip of "Diario Clinico".
#include <QBuffer>
#include <QDir>
#include <QDockWidget>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "ControlImage.h"
#include "DMClt.h"
#include "EsteticaDialogs.h"
#include "EsteticaFixture.h"
#include <QProcess>

#include "EsteticaFoto.h"
#include "EsteticaStampaImg.h"
#include "EsteticaMarkup.h"
#include "EsteticaStampaImg.h"
#include "ImageStore.h"
#include "ImgRecord.h"
#include "LayerView.h"
#include "RenderStatus.h"
#include "Report.h"
#include "StatusDialogs.h"
#include "StatusStore.h"
#include "TestFiles.h"
#include "ThumbView.h"
#include "TestImages.h"

namespace {

using estetica::TSetFoto;

// --- rules

TStatusItem item(int id, int image, const char* name = "") {
  TStatusItem it;
  it.IDItem = id;
  it.IDImage = image;
  it.Descrizione = QString::fromLatin1(name);
  return it;
}

TEST(EsteticaFotoRules, CaptionsOfTheSetList) {
  struct Case {
    QList<TSetFoto> sets;
    const char* caption;
  } cases[] = {
      {{}, ""},
      {{{0, "dettaglio"}}, ""},  // a row numbered 0 is no set
      {{{1, "Viso"}}, "<IND x=\"60\">Set di foto     <A href=\"1\">Viso</A>     "},
      {{{3, "B<i>"}, {2, "A & C"}, {0, "x"}},
       "<IND x=\"60\">Set di foto     <A href=\"3\">B&lt;i&gt;</A>     <A href=\"2\">A &amp; C</A>     "},
  };
  for (const Case& c : cases) EXPECT_EQ(estetica::CaptionSetFoto(c.sets), QString::fromUtf8(c.caption));
  EXPECT_EQ(estetica::LabelSetSelezionato(2, "Viso"), "<IND x=\"60\">Selezionato    <A href=\"2\">Viso</A>");
  EXPECT_EQ(estetica::LabelSetSelezionato(2, "Viso", true), "<IND x=\"60\"> Selezionato    <A href=\"2\">Viso</A>");
}

TEST(EsteticaFotoRules, SlotsForAddedAndDroppedPhotos) {
  TStatusItem a = item(1, 5), b = item(2, 0), c = item(3, 0), d = item(4, 7), e = item(5, 0);
  const std::vector<TStatusItem*> set{&a, &b, &c, &d, &e};
  EXPECT_EQ(estetica::PrimoRiquadroVuoto(set), &b);
  EXPECT_EQ(estetica::PrimoRiquadroVuoto({&a, &d}), nullptr);
  // The next slot is the one numbered one more, when empty and later in the list.
  EXPECT_EQ(estetica::RiquadroSuccessivo(set, &b), &c);
  EXPECT_EQ(estetica::RiquadroSuccessivo(set, &c), nullptr);  // 4 holds a photo
  EXPECT_EQ(estetica::RiquadroSuccessivo(set, &e), nullptr);
  EXPECT_EQ(estetica::RiquadroSuccessivo({&c, &b}, &c), nullptr);  // the slot numbered 3 comes before
  using E = estetica::TDropEsito;
  EXPECT_EQ(estetica::EsitoDrop(1, &b), E::Riquadro);
  EXPECT_EQ(estetica::EsitoDrop(1, &a), E::Occupato);
  EXPECT_EQ(estetica::EsitoDrop(1, nullptr), E::InOrdine);
  EXPECT_EQ(estetica::EsitoDrop(2, &b), E::InOrdine);
}

TEST(EsteticaFotoRules, ZonesAsTheMainProgramKeptThem) {
  struct Case {
    const char *slot, *zona;
    bool match;
  } cases[] = {
      {"Fronte", "Fronte", true},   {"Fronte", "Profilo", false}, {"Fronte", " Fronte ", true},
      {"", "", true},               {"Fronte", "", false},
      // A name over 14 characters reached the main program cut to its buffer.
      {"Profilo sinistro lato", "Profilo sinist", true},
      {"Profilo sinistro lato", "Profilo sinistro lato", false},
  };
  for (const Case& c : cases) EXPECT_EQ(estetica::ZonaDelRiquadro(c.slot, c.zona), c.match) << c.slot << "|" << c.zona;
}

TEST(EsteticaFotoRules, DropsTakeLocalFilesOnly) {
  QMimeData m;
  m.setUrls({QUrl::fromLocalFile("/tmp/a.jpg"), QUrl("https://example.org/b.jpg"), QUrl::fromLocalFile("/tmp/c.png")});
  const estetica::TDropFiles drop(&m, QPointF(3, 4));
  EXPECT_EQ(drop.Count(), 2);
  EXPECT_EQ(drop.FileName(1), "/tmp/c.png");
  EXPECT_EQ(drop.DropPoint(), QPointF(3, 4));
  EXPECT_EQ(estetica::TDropFiles(nullptr, {}).Count(), 0);
  QMimeData text;
  text.setText("ciao");
  EXPECT_EQ(estetica::TDropFiles(&text, {}).Count(), 0);
}

TEST(EsteticaFotoRules, PrintedLayoutFitsItsPictureBox) {
  struct Case {
    QSize layout;
    int box;
    QSize fitted;
  } cases[] = {
      {{960, 480}, 700, {700, 350}},
      {{960, 480}, 1000, {960, 480}},  // already fits: not enlarged
      {{600, 1000}, 700, {420, 700}},
      {{1000, 25}, 100, {100, 2}},  // 2.5: halves to even
      {{1000, 35}, 100, {100, 4}},
      {{5000, 1}, 700, {700, 1}},   // at least one unit
      {{1, 9000}, 700, {1, 700}},
      {{1, 1}, 700, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(estetica::AdattaDimensioni(c.layout, c.box), c.fitted) << c.layout.width() << "x" << c.layout.height();
  EXPECT_EQ(estetica::UnitaReportLayout({800, 400}), QSize(960, 480));
  EXPECT_EQ(estetica::UnitaReportLayout({1, 1}), QSize(1, 1));
  // The view's layout painted for a picture box.
  imaging::LayerView view;
  view.setPage({800, 400}, Qt::red);
  const QImage img = RenderizzaLayout(QSizeF(600, 700), view);
  EXPECT_EQ(img.size(), QSize(700, 350));
  EXPECT_EQ(img.pixelColor(350, 175), QColor(Qt::red));
  view.setPage({500, 300}, Qt::red);
  EXPECT_EQ(RenderizzaLayout(QSizeF(600, 700), view).size(), QSize(600, 360));
  view.setPage({}, Qt::red);
  EXPECT_TRUE(RenderizzaLayout(QSizeF(600, 700), view).isNull());
}

// --- the window

QByteArray jpeg(const QColor& c, int w = 80, int h = 60) { return lmtest::jpegBytes(c, w, h); }

// Four slots side by side in two rows; images by slot.
QByteArray layout(std::initializer_list<int> images, const QStringList& names, int flow = 0) {
  TStatusArray a;
  a.Descrizione = "Quattro";
  a.Flow = flow;
  int n = 0;
  for (int id : images) {
    auto it = std::make_unique<TStatusItem>();
    it->SetRect(QRectF(30 + (n % 2) * 260, 60 + (n / 2) * 380, 230, 340));
    it->IDItem = n + 1;
    it->IDImage = id;
    it->Descrizione = names.value(n);
    a.Add(std::move(it));
    ++n;
  }
  return a.Stream();
}

// The store's record dialog, posting as OK would.
struct PostingRecordDlg : IImgRecordDlg {
  ds::DataSet& images;
  explicit PostingRecordDlg(ds::DataSet& d) : images(d) {}
  void SetPreview(const QImage&, bool) override {}
  void SetFolders(const TImgFolderEntries&) override {}
  bool Execute() override {
    images.fieldByName("EXTFILE").setAsString(fileAlias);
    images.post();
    return true;
  }
  int Scale() const override { return 100; }
  int Signing() const override { return 0; }
  bool LinkChosen() const override { return false; }
  bool DatabaseChosen() const override { return false; }
  bool FtpChosen() const override { return false; }
  bool FileChosen() const override { return true; }
};

const QStringList kSlots{"Fronte", "Profilo", "Retro", "Dettaglio"};

class EsteticaFoto : public EsteticaWindow {
protected:
  std::unique_ptr<TImageStore> store;

  void SetUp() override {
    EsteticaWindow::SetUp();
    RegisterLayoutCommands();
    // Patient 30: an aesthetic folder, images 901 (Fronte) and 902 (Profilo) in files,
    // 903 (Nuca) whose file is gone; set 1 "Viso" (901 and 902 in the first two of
    // four slots), set 2 "Corpo" (four empty slots), and a detail row numbered 5.
    // Patient 32: one set only.
    sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (30, 'BLU', 'ELSA', 0)");
    sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
        "values (30, 1, 7, '0', 1, '2025-04-01', 'Foto')");
    sql("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (32, 'ROSA', 'IDA', 0)");
    sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
        "values (32, 1, 7, '0', 1, '2025-04-02', 'Foto')");
    const struct {
      int id;
      const char* zona;
      QColor colour;
    } images[] = {{901, "Fronte", Qt::red}, {902, "Profilo", Qt::blue}, {903, "Nuca", Qt::green}};
    for (const auto& i : images) {
      const QString f = tmp.file(QString("img/%1.jpg").arg(i.id));
      if (i.id != 903) lmtest::writeFile(f, jpeg(i.colour));
      sql(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA) values (30, 1, "
                  "%1, '%2', '%3', '2025-04-01')")
              .arg(i.id)
              .arg(f, i.zona));
    }
    set(30, 1, "Viso", layout({901, 902, 0, 0}, kSlots));
    set(30, 2, "Corpo", layout({0, 0, 0, 0}, kSlots));
    set(30, 5, "dettaglio", layout({}, {}), 77);
    set(32, 1, "Unico", layout({0, 0, 0, 0}, kSlots));
  }
  void TearDown() override {
    SetImageStore(nullptr);
    SetImgRecordDlgFactory({});
    store.reset();
    EsteticaDialogs().erase("TEsteticaStampaImgDlg");
    EsteticaWindow::TearDown();
  }
  void set(int patient, int index, const char* name, const QByteArray& status, int autoId = 0) {
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("insert into IMMAGINI_DET (CODICE_CLIENTE, INDEX_STATUS, PROGRESSIVO, DESCRIZIONE, AUTOID, STATUS, MODULO) "
             "values (:C, :I, :P, :D, :A, :S, 0)");
    q.bind("C", patient);
    q.bind("I", index);
    q.bind("P", autoId);
    q.bind("D", QString::fromUtf8(name));
    q.bind("A", autoId);
    q.bind("S", status);
    q.execute();
    d->defaultTransaction()->commit();
  }
  std::unique_ptr<TStatusArray> stored(int patient, int index) {
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("select STATUS from IMMAGINI_DET where CODICE_CLIENTE = :C and INDEX_STATUS = :I and AUTOID = 0");
    q.bind("C", patient);
    q.bind("I", index);
    const QByteArray data = q.scalar().toByteArray();
    return LoadStatusArrayFromStream(&data);
  }
  QList<int> storedImages(int patient, int index) {
    QList<int> ids;
    auto a = stored(patient, index);
    for (int i = 1; i <= a->Count(); ++i) ids << a->Items(i)->IDImage;
    return ids;
  }
  QList<int> shownImages() {
    QList<int> ids;
    for (TStatusItem* it : chart()->RenderStatus->itemList) ids << it->IDImage;
    return ids;
  }
  // The chart on "Immagini", in front.
  TCartelleEstetica* openImages(int patient) {
    open(patient);
    TCartelleEstetica* w = chart();
    w->AdvOfficePager->setCurrentIndex(11);
    host()->activateWindow();
    QApplication::setActiveWindow(host()->window());
    frame->area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(host()->parentWidget()));
    w->Image32->resize(600, 900);
    QCoreApplication::processEvents();
    return w;
  }
  // Before the program starts: pictures stored as files.
  void filesStored() { cfg("update IMP_IMMAGINI set SAVETO = '1'"); }
  void useStore() {
    store = std::make_unique<TImageStore>(dm.get());
    SetImageStore(store.get());
    SetImgRecordDlgFactory([](QObject*, TDMClt&, ds::DataSet& d) -> std::unique_ptr<IImgRecordDlg> {
      return std::make_unique<PostingRecordDlg>(d);
    });
  }
  // Files dropped at a page point of the view.
  void drop(const QStringList& files, const QPointF& at) {
    QMimeData m;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    m.setUrls(urls);
    chart()->DropFiles(estetica::TDropFiles(&m, at));
    QCoreApplication::processEvents();
  }
  QString newPhoto(const char* name, const QColor& c) {
    const QString f = tmp.file(QString("in/%1.jpg").arg(name));
    lmtest::writeFile(f, jpeg(c));
    return f;
  }
  QPointF centre(int slot) { return chart()->RenderStatus->itemList.at(size_t(slot))->Rect().center(); }
  // The "Seleziona Set" dialog of the main program, answered when it shows.
  void answerNewSet(const QString& name) {
    QTimer::singleShot(0, chart(), [name] {
      auto* d = qobject_cast<TStatusNuovoDlg*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      if (name.isEmpty()) return d->reject();
      d->ListBox1->setCurrentRow(0);
      d->ListBox1Click();
      d->Edit1->setText(name);
      d->accept();
    });
  }
  void templates() {
    TStatusList list;
    const QByteArray two = layout({0, 0}, {"Alto", "Basso"});
    list.Add(LoadStatusArrayFromStream(&two));
    layouts::StoreTemplateList(*dm->IB_IMPIMG, list);
  }
};

}  // namespace

TEST_F(EsteticaFoto, SetListShowsOneSetAtOnce) {
  TCartelleEstetica* w = openImages(30);
  // Every number listed, highest first (a detail row's too); none shown until one is chosen.
  EXPECT_EQ(w->AdvPanelSetFoto->text(),
            estetica::RichText(estetica::CaptionSetFoto({{5, "dettaglio"}, {2, "Corpo"}, {1, "Viso"}})));
  EXPECT_EQ(w->SetMostrato(), 0);
  EXPECT_FALSE(w->ActionImgDelSet->isEnabled());
  EXPECT_FALSE(w->ActionImgStampa->isEnabled());
  emit w->AdvPanelSetFoto->linkActivated("1");
  EXPECT_EQ(w->SetMostrato(), 1);
  EXPECT_EQ(w->LabelSetFotoSel->text(), estetica::RichText(estetica::LabelSetSelezionato(1, "Viso")));
  EXPECT_EQ(shownImages(), (QList<int>{901, 902, 0, 0}));
  EXPECT_TRUE(w->RenderStatus->HasImage);
  EXPECT_TRUE(w->ActionImgDelSet->isEnabled());
  EXPECT_TRUE(w->ActionImgStampa->isEnabled());
  // A number whose first row is no set shows nothing.
  w->AdvPanelSetFotoAnchorClick("5");
  EXPECT_EQ(w->SetMostrato(), 0);
  EXPECT_TRUE(w->RenderStatus->itemList.empty());
  EXPECT_EQ(w->Image32->layerCount(), 0);
  // A photo whose file is gone is an empty slot.
  sql("update IMMAGINI_DET set STATUS = null where INDEX_STATUS = 2");
  set(30, 3, "Persa", layout({903, 0, 0, 0}, kSlots));
  w->AdvPanelSetFotoAnchorClick("3");
  EXPECT_EQ(w->SetMostrato(), 3);
  TStatusItem* lost = w->RenderStatus->itemList[0];
  EXPECT_TRUE(!lost->BLayer || lost->BLayer->picture.isNull());
  prompter.setAcknowledgeBoxes(true);

  // Closing the patient empties the view and stops taking drops.
  EXPECT_TRUE(w->FDropAccettati);
  dm->ActionChiudiAnExecute();
  QCoreApplication::processEvents();
  EXPECT_EQ(w->SetMostrato(), 0);
  EXPECT_EQ(w->Image32->layerCount(), 0);
  EXPECT_EQ(w->FSelection, nullptr);
  EXPECT_FALSE(w->FDropAccettati);
  EXPECT_FALSE(w->ActionImgAddFile->isEnabled());
}

TEST_F(EsteticaFoto, APatientWithOneSetSeesItAtOnce) {
  TCartelleEstetica* w = openImages(32);
  EXPECT_EQ(w->SetMostrato(), 1);
  EXPECT_EQ(w->RenderStatus->itemList.size(), 4u);
  EXPECT_TRUE(w->LabelSetFotoSel->text().contains("Unico"));
}

TEST_F(EsteticaFoto, ControlImageOfASetWithASelection) {
  TCartelleEstetica* w = openImages(30);
  w->AdvPanelSetFotoAnchorClick("1");
  w->SetSelection(w->RenderStatus->itemList[2]->Layer);
  w->Image32->resize(300, 450);
  w->Image32->fit();
  QCoreApplication::processEvents();
  lmtest::ExpectMatchesControl(w->Image32->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                               "aesthetic/tests/control/photoset.png", 0.02, 24);
}

TEST_F(EsteticaFoto, RenameNewAndDelete) {
  TCartelleEstetica* w = openImages(30);
  w->AdvPanelSetFotoAnchorClick("1");
  // Rename: nothing stored for an empty or unchanged name; a name over the column refused.
  prompter.answerText("");
  w->LabelSetFotoSelClick();
  prompter.answerText("Viso");
  w->LabelSetFotoSelClick();
  prompter.answerText(QString(31, 'x'));
  prompter.setAcknowledgeBoxes(true);
  w->LabelSetFotoSelClick();
  EXPECT_TRUE(prompter.texts().last().contains("30 caratteri")) << promptTexts();
  EXPECT_EQ(rows("select DESCRIZIONE from IMMAGINI_DET where CODICE_CLIENTE = 30 and INDEX_STATUS = 1"), QStringList{"Viso"});
  prompter.answerText("Viso <dx>");
  emit w->LabelSetFotoSel->linkActivated("1");
  EXPECT_EQ(rows("select DESCRIZIONE from IMMAGINI_DET where CODICE_CLIENTE = 30 and INDEX_STATUS = 1"),
            QStringList{"Viso <dx>"});
  EXPECT_EQ(w->LabelSetFotoSel->text(), estetica::RichText(estetica::LabelSetSelezionato(1, "Viso <dx>", true)));
  EXPECT_TRUE(w->AdvPanelSetFoto->text().contains("Viso &lt;dx&gt;"));
  EXPECT_EQ(w->SetMostrato(), 1);

  // A new set cancelled keeps the shown one; a new set chosen is shown.
  templates();
  answerNewSet("");
  w->ActionImgAddSetFoto->trigger();
  EXPECT_EQ(w->SetMostrato(), 1);
  EXPECT_EQ(shownImages(), (QList<int>{901, 902, 0, 0}));
  answerNewSet("Nuovo");
  w->ActionImgAddSetFoto->trigger();
  EXPECT_EQ(w->SetMostrato(), 6);  // above the detail row's 5
  EXPECT_EQ(w->RenderStatus->itemList.size(), 2u);
  EXPECT_TRUE(w->AdvPanelSetFoto->text().contains(">Nuovo<"));

  // Delete: No to the set keeps it; the photos' files kept, then deleted with the set.
  w->AdvPanelSetFotoAnchorClick("1");
  prompter.answer(ui::Button::No);
  w->ActionImgDelSet->trigger();
  EXPECT_EQ(rows("select count(*) from IMMAGINI_DET where CODICE_CLIENTE = 30 and INDEX_STATUS = 1"), QStringList{"1"});
  prompter.answer(ui::Button::Yes).answer(ui::Button::No);
  w->ActionImgDelSet->trigger();
  EXPECT_EQ(rows("select count(*) from IMMAGINI_DET where CODICE_CLIENTE = 30 and INDEX_STATUS = 1"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID in (901, 902)"), QStringList{"2"});
  EXPECT_EQ(w->SetMostrato(), 0);
  EXPECT_EQ(w->Image32->layerCount(), 0);
  set(30, 7, "Con file", layout({901, 0, 0, 0}, kSlots));
  w->AdvPanelSetFotoAnchorClick("7");
  prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  w->ActionImgDelSet->trigger();
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 901"), QStringList{"0"});
  EXPECT_FALSE(QFile::exists(tmp.file("img/901.jpg")));
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 902"), QStringList{"1"});
}

TEST_F(EsteticaFoto, PhotosAddedBySlotOrderZoneAndReplaced) {
  TCartelleEstetica* w = openImages(30);
  w->AdvPanelSetFotoAnchorClick("2");
  ds::DataSet* img = dm->IBImmagini;
  // 2124 code 3: the chosen image goes into the selected slot whatever its zone, and
  // the next slot is selected.
  w->SetSelection(w->RenderStatus->itemList[0]->Layer);
  SendToDocumentWindow(host(), 2124, 3, 901);
  EXPECT_EQ(storedImages(30, 2), (QList<int>{901, 0, 0, 0}));
  EXPECT_EQ(w->FSelection, w->RenderStatus->itemList[1]->Layer);
  // Code 0: the current image enters only when its zone is the slot's name.
  ASSERT_TRUE(img->locate("AUTOID", 901));
  SendToDocumentWindow(host(), 2124, 0, 0);
  EXPECT_EQ(storedImages(30, 2), (QList<int>{901, 0, 0, 0}));
  ASSERT_TRUE(img->locate("AUTOID", 902));
  SendToDocumentWindow(host(), 2124, 0, 0);
  EXPECT_EQ(storedImages(30, 2), (QList<int>{901, 902, 0, 0}));
  EXPECT_EQ(shownImages(), (QList<int>{901, 902, 0, 0}));
  // A photo selected is replaced by an image of its zone; the selection is cleared.
  w->SetSelection(w->RenderStatus->itemList[0]->BLayer);
  SendToDocumentWindow(host(), 2124, 3, 902);
  EXPECT_EQ(storedImages(30, 2), (QList<int>{902, 902, 0, 0}));
  EXPECT_EQ(w->FSelection, nullptr);
  // Codes 1 and 2 change nothing for the set.
  w->SetSelection(w->RenderStatus->itemList[2]->Layer);
  SendToDocumentWindow(host(), 2124, 1, 0);
  SendToDocumentWindow(host(), 2124, 2, 901);
  EXPECT_EQ(storedImages(30, 2), (QList<int>{902, 902, 0, 0}));

  // A full set: adding says so and sends nothing.
  set(30, 8, "Piena", layout({901, 902}, kSlots));
  w->AdvPanelSetFotoAnchorClick("8");
  templates();
  prompter.setAcknowledgeBoxes(true);
  answerNewSet("");  // adding with nothing selected offers a new set first
  const int sent = main->count(MsgImpostaControlliClinica, 103);
  w->ActionImgAddFile->trigger();
  // The new set was cancelled: the shown set stays and is full.
  EXPECT_EQ(w->SetMostrato(), 8);
  EXPECT_TRUE(prompter.texts().last().contains("Il set di foto è già riempito")) << promptTexts();
  EXPECT_EQ(main->count(MsgImpostaControlliClinica, 103), sent);
}

TEST_F(EsteticaFoto, AnswersToTheMainProgramFitItsBuffers) {
  set(30, 4, "Lunghi", layout({0, 901}, {"Profilo sinistro lato", "Fronte"}));
  TCartelleEstetica* w = openImages(30);
  w->AdvPanelSetFotoAnchorClick("4");
  auto ask = [this](int code, int units) {
    std::vector<char16_t> buffer(size_t(units) + 4, u'#');
    std::fill(buffer.begin(), buffer.begin() + units, u'\0');
    const auto r = SendToDocumentWindow(host(), 2125, code, ipc::LPARAM(buffer.data()));
    // Nothing beyond the main program's buffer is touched.
    for (size_t i = size_t(units); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << code;
    return std::pair{r, QString::fromUtf16(buffer.data())};
  };
  // Code 0: an empty slot's name, cut to 14 characters and the terminator.
  w->SetSelection(w->RenderStatus->itemList[0]->Layer);
  EXPECT_EQ(ask(0, 15), (std::pair<ipc::LRESULT, QString>{1, "Profilo sinist"}));
  EXPECT_EQ(ask(1, 15).second, "");
  // Code 1: the selected photo's id; code 0 has nothing for a photo.
  w->SetSelection(w->RenderStatus->itemList[1]->BLayer);
  EXPECT_EQ(ask(1, 15).second, "901");
  EXPECT_EQ(ask(0, 15).second, "");
  // Code 2: a signed photo: the set is shown again, unselected.
  SendToDocumentWindow(host(), 2125, 2, 0);
  EXPECT_EQ(w->FSelection, nullptr);
  EXPECT_EQ(w->SetMostrato(), 4);
  // Code 3: an image deleted elsewhere leaves its slot, stored.
  SendToDocumentWindow(host(), 2125, 3, 901);
  EXPECT_EQ(storedImages(30, 4), (QList<int>{0, 0}));
  EXPECT_EQ(shownImages(), (QList<int>{0, 0}));
  // Code 4 on "Diario Clinico": the selected thumbnail's file, cut to 511 characters.
  w->AdvOfficePager->setCurrentIndex(9);
  QCoreApplication::processEvents();
  ASSERT_GE(w->ImageEnMView->thumbCount(), 2);
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(902));
  EXPECT_EQ(ask(4, 512).second, tmp.file("img/902.jpg"));
}

TEST_F(EsteticaFoto, PhotosSwappedByDragging) {
  TCartelleEstetica* w = openImages(30);
  w->AdvPanelSetFotoAnchorClick("1");
  imaging::LayerView* v = w->Image32;
  TStatusItem* first = w->RenderStatus->itemList[0];
  const QPoint from = v->toView(first->BLayer->location).center().toPoint();
  const QPoint to = v->toView(w->RenderStatus->itemList[3]->Rect()).center().toPoint();
  QTest::mousePress(v->viewport(), Qt::LeftButton, {}, from);
  EXPECT_TRUE(dynamic_cast<TMyBitmapLayer*>(w->FSelection));
  QTest::mouseMove(v->viewport(), to);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), v->viewport()->mapToGlobal(QPointF(to)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(v->viewport(), &move);
  QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, to);
  QCoreApplication::processEvents();
  EXPECT_EQ(storedImages(30, 1), (QList<int>{0, 902, 0, 901}));
  EXPECT_EQ(shownImages(), (QList<int>{0, 902, 0, 901}));
  EXPECT_EQ(w->FSelection, nullptr);
}

TEST_F(EsteticaFoto, DroppedFilesStoredIntoTheSet) {
  filesStored();
  TCartelleEstetica* w = openImages(30);
  useStore();
  w->AdvPanelSetFotoAnchorClick("2");
  auto newIds = [this] {
    return rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 30 and AUTOID not in (901, 902, 903)").value(0).toInt();
  };
  // One file on an empty slot fills that slot, an earlier one being empty.
  drop({newPhoto("a", Qt::yellow)}, centre(2));
  auto ids = storedImages(30, 2);
  EXPECT_EQ(ids[0], 0);
  EXPECT_GT(ids[2], 0);
  EXPECT_EQ(rows(QString("select ZONA from IMMAGINI where AUTOID = %1").arg(ids[2])), QStringList{"Retro"});
  // One file on an occupied slot: the message, nothing stored.
  prompter.setAcknowledgeBoxes(true);
  drop({newPhoto("b", Qt::cyan)}, centre(2));
  EXPECT_TRUE(prompter.texts().last().contains("Immagine già presente")) << promptTexts();
  EXPECT_EQ(newIds(), 1);
  // One file on the background goes into the first empty slot.
  drop({newPhoto("c", Qt::magenta)}, QPointF(5, 5));
  EXPECT_GT(storedImages(30, 2)[0], 0);
  // Three files, two empty slots (one file not a picture: its message, the slot kept for the next).
  const QString bad = tmp.file("in/testo.txt");
  lmtest::writeFile(bad, "non una immagine");
  drop({bad, newPhoto("d", Qt::gray), newPhoto("e", Qt::darkRed), newPhoto("f", Qt::darkGreen)}, QPointF(5, 5));
  ids = storedImages(30, 2);
  EXPECT_FALSE(ids.contains(0)) << ids[0] << ids[1] << ids[2] << ids[3];
  EXPECT_EQ(newIds(), 4);  // the last file left out
  EXPECT_EQ(shownImages(), ids);
  EXPECT_TRUE(prompter.texts().join("\n").contains("Immagine non memorizzata")) << promptTexts();

  // No set shown: a new set first; cancelled, the drop is ignored.
  w->AdvPanelSetFotoAnchorClick("5");
  templates();
  answerNewSet("");
  drop({newPhoto("g", Qt::black)}, QPointF(5, 5));
  EXPECT_EQ(newIds(), 4);
  answerNewSet("Nuovo");
  drop({newPhoto("h", Qt::white)}, QPointF(5, 5));
  EXPECT_EQ(w->SetMostrato(), 6);
  EXPECT_GT(storedImages(30, 6)[0], 0);
}

TEST_F(EsteticaFoto, ADropStopsWhenThePatientIsClosedMeanwhile) {
  filesStored();
  TCartelleEstetica* w = openImages(30);
  useStore();
  w->AdvPanelSetFotoAnchorClick("2");
  auto restore = qScopeGuard([] { TCartelleEstetica::ProcessaEventi = [] { QCoreApplication::processEvents(); }; });
  // While the first file is handled, a second drop is refused and the patient is closed.
  static QString other;
  other = newPhoto("z", Qt::red);
  TCartelleEstetica::ProcessaEventi = [] {
    TCartelleEstetica* c = CartelleEstetica();
    if (!c->SetMostrato()) return;
    QMimeData m;
    m.setUrls({QUrl::fromLocalFile(other)});
    c->DropFiles(estetica::TDropFiles(&m, c->RenderStatus->itemList[3]->Rect().center()));
    c->DataModule()->ActionChiudiAnExecute();
  };
  drop({newPhoto("a", Qt::yellow), newPhoto("b", Qt::cyan), newPhoto("c", Qt::gray)}, QPointF(5, 5));
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 30 and AUTOID not in (901, 902, 903)"),
            QStringList{"1"});
  EXPECT_EQ(w->SetMostrato(), 0);
  EXPECT_EQ(storedImages(30, 2).count(0), 3);  // the first file only
  EXPECT_EQ(w->Image32->layerCount(), 0);
  EXPECT_FALSE(w->FDropInCorso);
}

TEST_F(EsteticaFoto, StripFilledByPageAndPanel) {
  TCartelleEstetica* w = openImages(30);
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 0);  // not on "Diario Clinico"
  EXPECT_TRUE(w->ActionAddThumImg->isEnabled());
  EXPECT_FALSE(w->ActionDelThumbImg->isEnabled());
  w->AdvOfficePager->setCurrentIndex(9);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 3);
  EXPECT_EQ(w->ImageEnMView->thumbSize(), QSize(120, 110));
  // The menu's "Immagini" hides the panel, then shows and refills an empty strip.
  QAction* toggle = w->PopupMenuFin->findChild<QAction*>("Immagini1");
  ASSERT_TRUE(toggle);
  toggle->trigger();
  EXPECT_FALSE(w->DockImmagini->isVisibleTo(w->DockTerapie));
  w->SvuotaMiniature();
  w->RiempiStrip();
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 0);  // hidden: not filled
  toggle->trigger();
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 3);
  // "Rimuovi Immagine" acts on the current thumbnail only.
  w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(903));
  EXPECT_TRUE(w->ActionDelThumbImg->isEnabled());
  prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  w->ActionDelThumbImg->trigger();
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 903"), QStringList{"0"});
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 2);
  // With no patient the strip is empty and "Aggiungi Immagine" off.
  dm->ActionChiudiAnExecute();
  QCoreApplication::processEvents();
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 0);
  EXPECT_FALSE(w->ActionAddThumImg->isEnabled());
  w->RiempiStrip();
  EXPECT_EQ(w->ImageEnMView->thumbCount(), 0);
}

// The diary page's docking area shows with the page: a main window made a child
// of it, not a hidden window of its own.
TEST_F(EsteticaFoto, TheDiaryPageShowsItsPanels) {
  TCartelleEstetica* w = openImages(30);
  w->AdvOfficePager->setCurrentIndex(9);
  host()->window()->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->DockTerapie->isWindow());
  EXPECT_TRUE(w->DockTerapie->isVisible());
  for (const char* name : {"DockGrafico", "DockDaFare", "DockEffettuate", "DockImmagini"}) {
    auto* d = w->DockTerapie->findChild<QDockWidget*>(name);
    ASSERT_TRUE(d) << name;
    EXPECT_TRUE(d->isVisible()) << name;
  }
}

TEST_F(EsteticaFoto, PhotoSetPrintedOnOnePageByItsFlow) {
  set(30, 3, "Orizzontale", layout({901, 902}, kSlots, 1));
  TCartelleEstetica* w = openImages(30);
  struct Case {
    const char* set;
    bool landscape;
    const char* control;
  } cases[] = {{"1", false, "aesthetic/tests/control/photoprint_v.png"}, {"3", true, "aesthetic/tests/control/photoprint_h.png"}};
  for (const Case& c : cases) {
    w->AdvPanelSetFotoAnchorClick(c.set);
    ASSERT_EQ(w->SetMostrato(), QString(c.set).toInt());
    bool ran = false;
    QTimer::singleShot(0, w, [&] {
      auto* d = dynamic_cast<TEsteticaStampaImgDlg*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      ran = true;
      EXPECT_EQ(d->windowTitle(), "Stampa set di foto");
      // Announced to the main program as the print target: the report of the flow, built in.
      EXPECT_EQ(main->reports.last(), "Estetica_imagini16");
      rpt::Report* r = c.landscape ? d->frxReportH : d->frxReportV;
      EXPECT_EQ(d->Report(), r);
      EXPECT_EQ(dm->frxReport, r);
      EXPECT_EQ(r->Tag(), 1000);
      EXPECT_EQ(r->Model().page.landscape, c.landscape);
      const QString pdf = tmp.file(QString("set%1.pdf").arg(c.set));
      ASSERT_TRUE(r->PrepareReport()) << qPrintable(r->ErrorText());
      ASSERT_TRUE(r->ExportPdf(pdf));
      const QString text = pdfText(pdf);
      EXPECT_TRUE(text.contains("BLU")) << qPrintable(text);
      const QStringList pages = r->ExportJpeg(tmp.file(QString("set%1").arg(c.set)), 40, 95);
      ASSERT_EQ(pages.size(), 1);
      lmtest::ExpectMatchesControl(QImage(pages[0]).convertToFormat(QImage::Format_RGB32), c.control, 0.03, 40);
      d->BtnEsci->click();
    });
    w->ActionImgStampa->trigger();
    EXPECT_TRUE(ran) << promptTexts();
  }
}
