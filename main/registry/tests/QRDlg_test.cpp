// The QR window over two listed data files: links by kind and page source, the
// data-file box, the QR picture, the questionnaire's own QR panel with the real
// server library on a loopback port, and offers withdrawn.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Anagraf.h"
#include "AnamnesiFrm.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "QRDlg.h"
#include "TestFrame.h"
#include "UserRegistry.h"
#include "patient/PatientAnamnesis.h"
#include "programs/RestServerLibrary.h"
#include "DMCltTabletContext.h"
#include "tablet/TabletOffers.h"

namespace {

class QRWindow : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QStringList files;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    for (int i = 0; i < 2; ++i) {
      const QString f = tmp.file(QStringLiteral("archivio_con_un_nome_lungo_%1.fdb").arg(i));
      QFile::copy(pattest::newFile(), f);
      QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
      files << f;
    }
    {
      auto d = pattest::open(files[0]);
      pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO) values "
                             "(12, 'ROSSI', 'MARIO', 'B12', 0, 'M')");
      d->defaultTransaction()->commit();
    }
    RegisterRegistryDialogs();
  }
  void TearDown() override {
    if (dm) TRestServerLibrary::Of(*dm).Unload();
    AnamnesiDialog() = nullptr;
    tablet::QrDialog() = nullptr;
    frame.reset();
    dm.reset();
    DMDialogs() = TDMDialogs();
    AnamnesisState() = TAnamnesisState();
    DataModuleTest::TearDown();
  }
  void start(const QStringList& listed) {
    listFiles(listed);
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    dm->SetCurIdFile(0);
    dm->CaricaPaziente(12);
  }
  static void htmlLocale(bool on) {
    settings::UserRegistry r;
    r.OpenKey("\\software\\quor software\\lumetra\\http", true);
    if (on)
      r.WriteInteger("htmllocale", 1);
    else
      r.DeleteValue("htmllocale");
  }
  // The server library beside the program, on a free loopback port.
  void withServer() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    ini("HttpLocale", "Porta", QString::number(probe.serverPort()));
    probe.close();
    ASSERT_TRUE(QFile::link(realBin + "/libLmRestSvr.so", bin + "/libLmRestSvr.so"));
    ASSERT_TRUE(QFile::copy(realBin + "/anamnesi.json", bin + "/anamnesi.json"));
  }
  QStringList offers() {
    return cfgtest::Conn(configPath()).rows("select BADGE, ACTION_LOG from WEBLOG where TIPO_LOG = -1 order by 1, 2");
  }
};

TEST_F(QRWindow, GeneralPagesFollowTheSourceAndTheDataFileBox) {
  start(files);
  htmlLocale(true);
  {
    TQRDlg d(*dm);
    ASSERT_FALSE(d.IPaddr.isEmpty());
    EXPECT_EQ(d.HostHTTP, "http://" + d.IPaddr + ":9000");
    d.SetTipo(4);  // the library is not beside the program: prepared, not shown
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.ComboFile->count(), 2);
    EXPECT_TRUE(d.ComboFile->itemText(1).startsWith("2 - "));
    EXPECT_TRUE(d.ComboFile->itemText(1).contains("....."));
    EXPECT_EQ(d.Link, d.HostHTTP + "/anagrafica.html?a=0&ip=" + d.IPaddr);  // "Nuovo Paz" by default
    d.RBNuovoPazAnam->click();
    EXPECT_EQ(d.Link, d.HostHTTP + "/anagrafica.html?a=1&ip=" + d.IPaddr);
    d.ComboFile->setCurrentIndex(1);
    d.SceltaGenerale(2);
    EXPECT_EQ(d.Link, d.HostHTTP + "/anagrafica.html?a=1&ip=" + d.IPaddr + "&f=1");
    // the QR picture: one pixel per module, black on white, a quiet zone of 4
    const QImage& q = d.QrPicture;
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.width(), q.height());
    EXPECT_EQ((q.width() - 8 - 21) % 4, 0);
    for (int y = 0; y < q.height(); ++y)
      for (int x = 0; x < q.width(); ++x) {
        const QRgb c = q.pixel(x, y);
        ASSERT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255));
        if (x < 4 || y < 4 || x >= q.width() - 4 || y >= q.height() - 4) ASSERT_EQ(c, qRgb(255, 255, 255));
      }
    EXPECT_EQ(q.pixel(4, 4), qRgb(0, 0, 0));  // the finder pattern's corner
  }
  // The choice is remembered; the web site is the default source.
  htmlLocale(false);
  TQRDlg d(*dm);
  EXPECT_EQ(d.HostHTTP, QString::fromLatin1(tablet::kSitoPagine));
  d.SetTipo(4);
  EXPECT_TRUE(d.RBNuovoPazAnam->isChecked());
  EXPECT_TRUE(d.Link.startsWith(QString::fromLatin1(tablet::kSitoPagine) + "/anagrafica.html?a=1&ip="));
  d.SetTipo(2);
  EXPECT_TRUE(d.Link.endsWith("&id=testcodpers"));
}

TEST_F(QRWindow, OneDataFileHasNoBoxAndNoFileIndex) {
  start({files[0]});
  TQRDlg d(*dm);
  d.SetTipo(4);
  EXPECT_FALSE(d.ComboFile->isVisibleTo(&d));
  EXPECT_FALSE(d.Link.contains("&f="));
}

TEST_F(QRWindow, QuestionnaireQrInsideTheOpenQuestionnaireAndWithdrawn) {
  withServer();
  start(files);
  htmlLocale(true);
  bool shown = false;
  dmtest::whenShown<TAnamnesiFrm>([&](TAnamnesiFrm& f) {
    shown = true;
    f.BtnQrAnam->click();
    EXPECT_TRUE(f.PanelQr->isVisibleTo(&f)) << promptTexts();
    EXPECT_FALSE(f.ImageQr->pixmap().isNull());
    EXPECT_TRUE(f.LabelQrPagina->text().contains("/anamnesi.html?ip=")) << f.LabelQrPagina->text().toStdString();
    EXPECT_EQ(offers(), QStringList{"B12|0"});
    // the test questionnaire has no row; the dialog is not shown while the questionnaire is open
    EXPECT_EQ(QApplication::activeModalWidget(), &f);
    f.findChild<QLabel*>("LinkAnnullaMobile")->linkActivated(QString());
    EXPECT_TRUE(offers().isEmpty());
    EXPECT_FALSE(f.PanelQr->isVisibleTo(&f));
    f.CancelBtn->click();
  });
  dm->Action("ActionAnamnesi")->trigger();
  ASSERT_TRUE(shown) << promptTexts();
  // The stock list became the practice's row 26, with the welcome text.
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select TIPO1, iif(STRUCT_2 is null, 0, 1) from IMP_MODULE where ID = 26"),
            QStringList{"AnamnesiMobile|1"});

  // A new kind withdraws the open offer of this workstation.
  TQRDlg d(*dm);
  int shownQr = 0;
  auto closeWhenShown = [&] { dmtest::whenShown<TQRDlg>([&](TQRDlg& q) { ++shownQr, q.reject(); }); };
  closeWhenShown();
  d.SetTipo(1);
  EXPECT_EQ(offers(), QStringList{"B12|0"});
  closeWhenShown();
  d.SetTipo(7, "[]");
  EXPECT_TRUE(offers().isEmpty());
  EXPECT_EQ(shownQr, 2);
}

TEST_F(QRWindow, WithoutQuestionListTheQuestionnaireIsRefused) {
  start(files);
  EXPECT_THROW(tablet::ServerAnamnesi(TabletContextOf(*dm), 12, files[0], "Rossi Mario", "B12", "M", "Mario"), std::exception);
  try {
    tablet::ServerAnamnesi(TabletContextOf(*dm), 12, files[0], "Rossi Mario", "B12", "M", "Mario");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Anamnesi Mobile non abilitata dalla Configurazione");
  }
}

}  // namespace
