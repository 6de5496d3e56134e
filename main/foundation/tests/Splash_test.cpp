/*
 * Drives the information window and the timed promotion window with simulated mouse clicks and
 * direct calls of the timer handlers. Program and user folders point into a temporary folder, so a
 * test decides which picture, config.ini and library file the windows find. Some clicks on the
 * first window lead to the second, which counts down, swaps two pages and passes links to the
 * desktop or a message to the main window. SplashForm() and SplashHttpFrm() give the open window
 * or null; closing clears them at once, while the object itself goes with a later deferred delete.
 * The last test checks the suite's icon on its own.
 */
#include "Splash.h"

#include "Encryption.h"
#include "Folders.h"
#include "LMCommon.h"
#include "SplashHttp.h"
#include "TestSupport.h"
#include "ThreadGdb.h"
#include "UrlSink.h"
#include "UserRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class lmfoundation_Splash : public ::testing::Test {
protected:
  // The bin folder has to be created here because QFile does not make missing folders, and
  // writeFile() would fail without it.
  void SetUp() override {
    settings::setUserConfigFolder(m_home.file("home"));
    settings::setProgramFolder(m_home.file("bin"));
    QDir().mkpath(m_home.file("bin"));
  }
  // Windows are closed and their pending deletions delivered while the folders still point into
  // m_home. The poster is cleared because a test may have installed a lambda that refers to its
  // own local variables.
  void TearDown() override {
    CloseSplashWindow();
    if (TSplashHttpFrm* f = SplashHttpFrm()) f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMainWindowPoster({});
    settings::setProgramFolder(QString());
    settings::setUserConfigFolder(QString());
  }
  QString bin(const QString& name) const { return m_home.file("bin/" + name); }
  // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
  // the calling test. The file is flushed and closed when f goes out of scope, before a window
  // reads it.
  void writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(bin(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray jpeg(const QColor& colour) {
    QImage img(200, 120, QImage::Format_RGB32);
    img.fill(colour);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return b.data();
  }
  // The default key is the one with which the window's pictures are accepted; a test passes
  // another to get a file that must be refused.
  static QByteArray enciphered(const QByteArray& plain, const char* key = SplashPictureKey) {
    return TEncryption(QString::fromLatin1(key), SplashPictureBlockSize).Encrypt(plain);
  }
  // A closed window is deleted through a DeferredDelete event, which is delivered here by hand
  // since no event loop is running. Without that step the guard would still be set after a correct
  // close.
  static bool gone(QPointer<QWidget> w) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w.isNull();
  }
  lmtest::TempDir m_home;
};

// Snapshot of what a splash picture can change, compared member by member. The pixmap is held by
// its cache key, so a replaced picture is noticed even if it has the same size and place.
struct Layout {
  QPoint release, number, date;
  QRect picture;
  bool maker, contacts, licence;
  qint64 pixmap;
  bool operator==(const Layout&) const = default;
};

Layout layoutOf(const TSplashForm& f) {
  // The forms compared here are never shown, so the labels' own hidden state is read instead of
  // isVisible().
  return {f.LabelRelease->pos(),          f.LabelVersione->pos(),        f.LabelData->pos(),
          f.Image1->geometry(),          !f.LabelProduttore->isHidden(), !f.LabelContatti->isHidden(),
          !f.LabelLicenza->isHidden(),   f.Image1->pixmap().cacheKey()};
}

// Sets both texts from the worker thread, so the test can check that they arrive in the window's
// labels.
class StatusThread : public TExceptThread {
public:
  void Execute() override {
    SetStatusText(QStringLiteral("Open config.fdb"));
    SetStepText(QStringLiteral("Elenco file"));
  }
};

}  // namespace

TEST_F(lmfoundation_Splash, InformationWindowShowsReleaseAndTakesThreadProgressWhileOpen) {
  // Clears a version set elsewhere in the test program, so that the label shows "1.0".
  QCoreApplication::setApplicationVersion(QString());
  auto* f = new TSplashForm;
  QPointer<QWidget> guard(f);
  EXPECT_EQ(f->objectName(), "TSplashForm");
  EXPECT_EQ(SplashForm(), f);
  EXPECT_EQ(f->LabelVersione->text(), "1.0");
  EXPECT_TRUE(QRegularExpression("^Data compilazione: \n\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")
                  .match(f->LabelData->text())
                  .hasMatch())
      << f->LabelData->text().toStdString();
  // QRect::right() is x + width - 1, hence the + 1 before the gap of 5. A label at x 10 with width
  // 50 has right() 59, and the version starts at 65.
  EXPECT_EQ(f->LabelVersione->x(), f->LabelRelease->geometry().right() + 1 + 5);
  f->show();

  // A thread's texts reach the window through the main thread.
  bool ended = false;
  auto* t = new StatusThread;
  t->OnTerminate = [&](TExceptThread*) { ended = true; };
  t->Start();
  // The wait has to run the event loop: the texts and the end handler come through the main
  // thread, and a blocking wait would never see them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
  EXPECT_EQ(f->LabelStato->text(), "Open config.fdb");
  EXPECT_EQ(f->LabelOp->text(), "Elenco file");
  SplashSetStepText(QString());
  EXPECT_EQ(f->LabelOp->text(), "");

  CloseSplashWindow();
  // The accessor is null as soon as the window closes, before the object is destroyed; gone() then
  // delivers the deletion.
  EXPECT_EQ(SplashForm(), nullptr);
  EXPECT_TRUE(gone(guard));
  SplashSetStatusText(QStringLiteral("dropped"));  // no window: nothing happens
  CloseSplashWindow();
}

TEST_F(lmfoundation_Splash, ClicksCloseTheWindowOrLeadToThePromotionPages) {
  // Collects the URLs of these schemes in desktop.urls, so the test can compare them.
  lmtest::UrlSink desktop({"file", "http", "https"});  // what the windows ask the desktop to open
  struct Case {
    const char* control;
    int promotionPage;  // -1: no promotion window
  } cases[] = {{"LabelStato", -1}, {"Image1", -1}, {"LabelData", -1},
               {"LabelCloud", 0},  {"ImageCloud", 0}, {"LabelMobile", 1}};
  for (const auto& c : cases) {
    auto* f = new TSplashForm;
    QPointer<QWidget> guard(f);
    f->show();
    // Looks the control up by object name, so the names in the table must match those set on the
    // widgets.
    auto* w = f->findChild<QWidget*>(c.control);
    ASSERT_NE(w, nullptr) << c.control;
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_TRUE(gone(guard)) << c.control;
    TSplashHttpFrm* promo = SplashHttpFrm();
    if (c.promotionPage < 0) {
      EXPECT_EQ(promo, nullptr) << c.control;
      continue;
    }
    ASSERT_NE(promo, nullptr) << c.control;
    EXPECT_EQ(promo->CurrentPage(), c.promotionPage) << c.control;
    EXPECT_FALSE(promo->Timer1->isActive());  // only the start-up showing counts down
    promo->close();
  }
  EXPECT_TRUE(desktop.urls.isEmpty());

  auto* f = new TSplashForm;
  f->show();
  QTest::mouseClick(f->LabelLicenza, Qt::LeftButton);
  // eula.txt is not created here: the test checks the URL handed over, built from the program
  // folder.
  EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(bin("eula.txt"))});
  EXPECT_EQ(SplashForm(), f);  // the licence leaves the window open
  QTest::mouseClick(f->BtnClose, Qt::LeftButton);
  EXPECT_EQ(SplashForm(), nullptr);
}

TEST_F(lmfoundation_Splash, SplashPictureMovesTheReleaseOntoIt) {
  // The file has to be in place before the form is built, since the constructor loads it. The form
  // can live on the stack because it is never closed, and so never asks for its own deletion.
  writeFile("LmSplash.lmx", enciphered(jpeg(Qt::darkCyan)));
  TSplashForm f;
  EXPECT_TRUE(f.LabelProduttore->isHidden());
  EXPECT_TRUE(f.LabelContatti->isHidden());
  EXPECT_TRUE(f.LabelLicenza->isHidden());
  EXPECT_EQ(f.LabelRelease->pos(), QPoint(305, 15));
  EXPECT_EQ(f.LabelVersione->pos(), QPoint(f.LabelRelease->geometry().right() + 1 + 5, 15));
  EXPECT_EQ(f.LabelData->x(), 305);
  EXPECT_GT(f.LabelData->y(), f.LabelRelease->geometry().bottom());
  const QImage shown = f.Image1->pixmap().toImage();
  // JPEG compression shifts colours slightly, so the hue is compared within 10 degrees instead of
  // the exact pixel value.
  EXPECT_LT(qAbs(QColor(shown.pixel(10, 10)).hue() - QColor(Qt::darkCyan).hue()), 10);
  // a dark picture gets light release lines
  EXPECT_EQ(f.LabelRelease->palette().color(QPalette::WindowText), QColor(Qt::white));
  // Sibling widgets are painted in child order, so a higher index means lying on top.
  EXPECT_GT(f.children().indexOf(f.LabelCloud), f.children().indexOf(f.Image1));  // drawn over the picture
}

TEST_F(lmfoundation_Splash, DamagedSplashPictureChangesNothing) {
  QByteArray flipped = enciphered(jpeg(Qt::red));
  // Flips a single bit in the middle of the enciphered bytes; that is enough for the picture to be
  // refused.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"damaged", flipped},
      {"other key", enciphered(jpeg(Qt::red), "another")},
      {"plain JPEG", jpeg(Qt::red)},
      {"not a picture", enciphered("just some text")},
      {"empty", QByteArray()},
  };
  TSplashForm f;
  // One form serves all the cases, so a refused file that left even part of its effect behind
  // would show up against this snapshot.
  const Layout before = layoutOf(f);
  for (const auto& c : cases) {
    writeFile("bad.lmx", c.bytes);
    EXPECT_FALSE(f.LoadSplashPicture(bin("bad.lmx"))) << c.what;
    EXPECT_EQ(layoutOf(f), before) << c.what;
  }
  EXPECT_FALSE(f.LoadSplashPicture(bin("missing.lmx")));
  EXPECT_EQ(layoutOf(f), before);

  // The same damage in the delivered file: the window opens with its own design.
  writeFile("LmSplash.lmx", flipped);
  TSplashForm g;
  // Only the position is compared, as the pixmap's cache key may differ between two forms.
  EXPECT_EQ(layoutOf(g).release, before.release);
  EXPECT_FALSE(g.LabelLicenza->isHidden());
}

TEST_F(lmfoundation_Splash, EditionsFromConfigIni) {
  // medicinagenerale=1 shows its label, nodontoiatria=1 needs the library file as well, and a
  // splash picture overrides both settings.
  struct Case {
    const char* ini;
    bool library, lmx;
    bool medGen, aesthetic;
  } cases[] = {
      {"", false, false, false, false},
      {"[moduli]\nmedicinagenerale=1\n", false, false, true, false},
      {"[moduli]\nnodontoiatria=1\n", false, false, false, false},  // without the library
      {"[moduli]\nnodontoiatria=1\n", true, false, false, true},
      {"[moduli]\nnodontoiatria=1\nmedicinagenerale=1\n", true, true, false, false},  // the picture wins
  };
  // Taken before any config.ini is written, so this is the position in the plain design.
  const QPoint release = TSplashForm().LabelRelease->pos();
  for (const auto& c : cases) {
    // The cases share one folder; removing the files first keeps a library or picture of an
    // earlier row from deciding a later one.
    QFile::remove(bin("libLMMedEstetica.so"));
    QFile::remove(bin("LmSplash.lmx"));
    writeFile("config.ini", c.ini);
    // The content is a single letter that could not be loaded as a library: the file's presence
    // alone selects the variant.
    if (c.library) writeFile("libLMMedEstetica.so", "x");
    if (c.lmx) writeFile("LmSplash.lmx", enciphered(jpeg(Qt::gray)));
    TSplashForm f;
    const QString tag = QString::fromLatin1(c.ini) + (c.library ? "+lib" : "") + (c.lmx ? "+lmx" : "");
    EXPECT_EQ(!f.LabelMedGen->isHidden(), c.medGen) << tag.toStdString();
    EXPECT_EQ(f.AestheticVariant(), c.aesthetic) << tag.toStdString();
    EXPECT_EQ(!f.LabelConsulente1->isHidden(), c.aesthetic) << tag.toStdString();
    if (c.aesthetic) {
      // The aesthetic variant moves the release label 205 pixels to the right and leaves its
      // height alone.
      EXPECT_EQ(f.LabelRelease->pos(), release + QPoint(205, 0));
      EXPECT_TRUE(f.LabelProduttore->isHidden());
    } else if (!c.lmx) {
      EXPECT_EQ(f.LabelRelease->pos(), release);
    }
  }
}

// The countdown shows the seconds left, never a negative number, and the window
// closes when it reaches 0.
TEST_F(lmfoundation_Splash, CountdownClosesThePromotionWindowAtZero) {
  TSplashHttpFrm* f = ShowCloudAdvertWindow();
  ASSERT_NE(f, nullptr);
  QPointer<QWidget> guard(f);
  EXPECT_TRUE(f->Timer1->isActive());
  EXPECT_TRUE(f->Timer2->isActive());
  EXPECT_EQ(f->Timer1->interval(), 1000);
  EXPECT_EQ(f->Timer2->interval(), 4000);
  EXPECT_EQ(f->LabelTempo->text(), "20 sec.");
  // The handler is called directly and no event loop runs, so the real timer cannot add ticks.
  // Tick 1 shows 19, tick 19 shows 1, and the twentieth call, after the loop, reaches 0 and closes
  // the window.
  for (int tick = 1; tick <= 19; ++tick) {
    f->Timer1Timer();
    ASSERT_TRUE(f->isVisible()) << tick;
    ASSERT_EQ(f->LabelTempo->text(), QString("%1 sec.").arg(20 - tick));
  }
  EXPECT_EQ(f->LabelTempo->text(), "1 sec.");
  f->Timer1Timer();
  EXPECT_FALSE(f->Timer1->isActive());
  EXPECT_EQ(SplashHttpFrm(), nullptr);
  EXPECT_TRUE(gone(guard));
}

TEST_F(lmfoundation_Splash, StopAndStartKeepTheRemainingSeconds) {
  TSplashHttpFrm* f = ShowCloudAdvertWindow();
  ASSERT_NE(f, nullptr);
  // Five ticks take 20 down to 15. Stopping replaces the label's text but not the count, and
  // restarting shows "15 sec." at once, without waiting for a tick.
  for (int i = 0; i < 5; ++i) f->Timer1Timer();
  QTest::mouseClick(f->BtnStop, Qt::LeftButton);
  EXPECT_FALSE(f->Timer1->isActive());
  EXPECT_EQ(f->LabelTempo->text(), "Timer stop");
  EXPECT_EQ(f->BtnStop->text(), "Start");
  QTest::mouseClick(f->LabelTempo, Qt::LeftButton);  // the label does the same
  EXPECT_TRUE(f->Timer1->isActive());
  EXPECT_EQ(f->BtnStop->text(), "Stop");
  EXPECT_EQ(f->LabelTempo->text(), "15 sec.");
  EXPECT_EQ(f->Remaining(), 15);
}

TEST_F(lmfoundation_Splash, PagesSwapUntilASmallPictureIsChosen) {
  TSplashHttpFrm* f = ShowCloudAdvertWindow();
  ASSERT_NE(f, nullptr);
  // The small picture on view belongs to the other page: with Panel1 goes ImageSmall2, and with
  // Panel2 goes ImageSmall1. isVisible() is usable because the window has been shown.
  auto state = [f] {
    return QList<bool>{f->Panel1->isVisible(), f->Panel2->isVisible(), f->ImageSmall1->isVisible(),
                       f->ImageSmall2->isVisible()};
  };
  EXPECT_EQ(state(), (QList<bool>{true, false, false, true}));
  f->Timer2Timer();
  EXPECT_EQ(state(), (QList<bool>{false, true, true, false}));
  f->Timer2Timer();
  EXPECT_EQ(f->CurrentPage(), 0);
  // Clicking the small picture moves to the page it stands for and ends the automatic swapping, so
  // the chosen page stays.
  QTest::mouseClick(f->ImageSmall2, Qt::LeftButton);
  EXPECT_FALSE(f->Timer2->isActive());
  EXPECT_EQ(state(), (QList<bool>{false, true, true, false}));
  EXPECT_TRUE(f->Timer1->isActive());  // the countdown goes on

  // A window asked for its second page opens on it.
  auto* g = new TSplashHttpFrm;
  g->SetInitImage(1);
  // Until the window is shown both small pictures are hidden; showing it brings up the one for the
  // page not on view.
  EXPECT_TRUE(g->ImageSmall1->isHidden() && g->ImageSmall2->isHidden());
  g->show();
  EXPECT_TRUE(g->Panel2->isVisible() && !g->Panel1->isVisible());
  EXPECT_TRUE(g->ImageSmall1->isVisible() && !g->ImageSmall2->isVisible());
  g->close();
}

TEST_F(lmfoundation_Splash, NotShowingAtStartUpIsRememberedPerUser) {
  // The presence of the value is the flag, whatever it contains. The registry is opened anew on
  // each call, so the check reads the state at that moment.
  auto stored = [] {
    settings::UserRegistry r;
    return r.OpenKey(QString::fromLatin1(SplashCloudKey), false) && r.ValueExists("showclsplahcloud");
  };
  TSplashHttpFrm* f = ShowCloudAdvertWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->CheckBox1->isChecked());
  QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
  // The choice is written on the click itself, before the window is closed.
  EXPECT_TRUE(stored());
  f->close();
  EXPECT_EQ(ShowCloudAdvertWindow(), nullptr);  // the next start shows nothing

  // Any value under that name counts; setting the box from it writes nothing.
  {
    settings::UserRegistry r;
    r.OpenKey(QString::fromLatin1(SplashCloudKey), true);
    r.WriteString("showclsplahcloud", "no");
  }
  auto* g = new TSplashHttpFrm;
  g->SetCheckAvvio();
  EXPECT_TRUE(g->CheckBox1->isChecked());
  {
    settings::UserRegistry r;
    r.OpenKey(QString::fromLatin1(SplashCloudKey), false);
    // Had ticking the box from code run the same path as a user's click, "no" would have been
    // overwritten.
    EXPECT_EQ(r.ReadString("showclsplahcloud"), "no");
  }
  g->show();
  QTest::mouseClick(g->CheckBox1, Qt::LeftButton);
  // Unticking removes the value instead of storing a negative one, which would still count as set;
  // the start-up showing then works again.
  EXPECT_FALSE(stored());
  g->close();
  TSplashHttpFrm* h = ShowCloudAdvertWindow();
  ASSERT_NE(h, nullptr);
  h->close();
}

TEST_F(lmfoundation_Splash, PromotionLinksOpenPagesOrTheCloudSettings) {
  lmtest::UrlSink desktop({"file", "http", "https"});  // what the windows ask the desktop to open
  // Gives an address for the digital forms only; the site and store links are compared with the
  // built-in defaults.
  writeFile("config.ini", "[Web]\nModuliDigitali=https://example.test/moduli\n");
  QList<unsigned> posted;
  SetMainWindowPoster([&](unsigned msg, quint64, qint64) {
    posted << msg;
    return true;
  });

  TSplashHttpFrm* f = ShowCloudAdvertWindow();
  ASSERT_NE(f, nullptr);
  QTest::mouseClick(f->LabelSito, Qt::LeftButton);
  QTest::mouseClick(f->LabelGooglePlay, Qt::LeftButton);
  EXPECT_EQ(desktop.urls, (QList<QUrl>{QUrl(DefaultSplashLinks().CloudSite), QUrl(DefaultSplashLinks().GooglePlay)}));
  EXPECT_EQ(SplashHttpFrm(), f);  // the web pages leave the window open
  QTest::mouseClick(f->LabelRegistra, Qt::LeftButton);
  // This label sends a message to the main window instead of opening a page, and the promotion
  // window closes after it.
  EXPECT_EQ(posted, QList<unsigned>{3575});
  EXPECT_EQ(SplashHttpFrm(), nullptr);

  desktop.urls.clear();
  f = ShowCloudAdvertWindow();
  ASSERT_NE(f, nullptr);
  // Swaps to the second page before the click on LabelModuli.
  f->Timer2Timer();
  QTest::mouseClick(f->LabelModuli, Qt::LeftButton);
  EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl("https://example.test/moduli")});
  EXPECT_EQ(SplashHttpFrm(), nullptr);

  // The second page itself, its picture and the "x" close the window.
  for (const char* control : {"Panel2", "Image2", "BtnClose"}) {
    // Every control in the list closes the window, so each round needs a new one, moved to its
    // second page.
    f = ShowCloudAdvertWindow();
    ASSERT_NE(f, nullptr);
    f->Timer2Timer();
    QTest::mouseClick(f->findChild<QWidget*>(control), Qt::LeftButton);
    EXPECT_EQ(SplashHttpFrm(), nullptr) << control;
  }
  // Still the single message from LabelRegistra: none of the later clicks posted another.
  EXPECT_EQ(posted.size(), 1);
}

// The suite's window icon: drawn at every usual size, opaque in the middle and
// transparent in the rounded corners at each of them.
TEST(SuiteIcon, DrawnAtTheUsualSizes) {
  const QIcon icon = SuiteIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    // QIcon::pixmap() may return a smaller picture than asked for, so each size has to be present
    // in its own right, and the image size is asserted before pixels are read by position.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QImage img = icon.pixmap(QSize(size, size)).toImage();
    ASSERT_EQ(img.size(), QSize(size, size));
    // For size 16 this reads the pixel at (8, 8), while (0, 0) lies outside the rounded corner.
    EXPECT_EQ(qAlpha(img.pixel(size / 2, size / 2)), 255);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  }
}
