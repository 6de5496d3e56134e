// The device settings dialog: its three pages and what each shows, the test
// capture on the pad (the shared device switched at once, nothing saved), and
// "Uscire senza salvare i dati?" against OK saving "device.ini".
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "Folders.h"
#include "ImpFirmaDigitaleDlg.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "QuorDevice.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

void writeFile(const QString& path, const QByteArray& data) { ASSERT_TRUE(lmtest::writeFile(path, data)); }

class ImpFirmaDlg : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  ui::ScriptedPrompter prompter;
  ds::MemDataSet clinica;
  void SetUp() override {
    settings::setUserConfigFolder(tmp.file("home"));
    settings::setProgramFolder(tmp.file("bin"));
    QDir().mkpath(tmp.file("bin"));
    for (const char* f : {"SIGNED", "SIGNED_IMG", "SIGNED_SCAN"}) clinica.addField(f, ds::FieldType::String, 1);
    for (const char* f : {"SIGNED_FOLDER", "SIGNED_SUBJECT"}) clinica.addField(f, ds::FieldType::String, 255);
    clinica.open();
    clinica.append();
    clinica.fieldByName("SIGNED").setAsString("1");
    clinica.fieldByName("SIGNED_IMG").setAsString("2");
    clinica.fieldByName("SIGNED_FOLDER").setAsString("/srv/archivio");
    clinica.post();
  }
  void TearDown() override {
    settings::setUserConfigFolder(QString());
    settings::setProgramFolder(QString());
  }
};

TEST_F(ImpFirmaDlg, EachPageShowsItsCaptionAndSettings) {
  writeFile(tmp.file("bin/device.ini"),
            "[Device]\r\n1=Sala 1\r\n2=Sala 2\r\n[Config]\r\nUseWifiDevice=1\r\nRestIP=10.0.0.9\r\nRestPort=9000\r\n");
  TQuorDevice device;
  TImpFirmaDigitaleDlg dlg(nullptr, device, &clinica);
  EXPECT_EQ(dlg.Page(), 1);
  dlg.ShowPage(1);
  EXPECT_EQ(dlg.windowTitle(), "Strumenti di Acquisizione Firma");
  EXPECT_EQ(dlg.MemoNomi->toPlainText(), "Sala 1\nSala 2");
  EXPECT_EQ(dlg.EditRestIP->text(), "10.0.0.9");
  EXPECT_TRUE(dlg.EditRestIP->isReadOnly());
  EXPECT_EQ(dlg.EditRestPort->text(), "9000");
  EXPECT_EQ(dlg.RadioDevice->checkedId(), 2);  // "IPad e Android su WIFI"
  EXPECT_EQ(dlg.PageDevice->currentWidget()->objectName(), "TabWifi");
  EXPECT_FALSE(dlg.GroupServizio->isEnabled());  // no exchange service here
  EXPECT_FALSE(dlg.isDirty);

  // Choices: the sub-page of the same position, none (and no test) for "Nessuna Acquisizione".
  dlg.show();
  const char* pages[] = {"TabWacom", "TabUsb", "TabWifi", "TabInternet"};
  for (int i = 0; i < 4; ++i) {
    dlg.RadioDevice->button(i)->click();
    EXPECT_EQ(dlg.PageDevice->currentWidget()->objectName(), pages[i]);
    EXPECT_TRUE(dlg.BtnTest->isEnabled());
  }
  dlg.RadioDevice->button(5)->click();
  EXPECT_EQ(dlg.PageDevice->currentIndex(), 4);
  EXPECT_FALSE(dlg.BtnTest->isEnabled());
  EXPECT_TRUE(dlg.isDirty);  // a choice made by the user

  // Page 0: the clinic row; the Wacom note only with a Wacom tablet.
  dlg.ShowPage(0);
  EXPECT_EQ(dlg.windowTitle(), "Impostazioni Firma Digitale");
  EXPECT_TRUE(dlg.CheckSigned->isChecked());
  EXPECT_EQ(dlg.ComboSignedImg->currentText(), "Applica Firma digitale ed archivia");
  EXPECT_EQ(dlg.EditSignedFolder->text(), "/srv/archivio");
  EXPECT_FALSE(dlg.LabelWacomPdf->isVisible());
  device.UseWifiDevice = false;
  device.UseWacom = true;
  dlg.ShowPage(0);
  EXPECT_TRUE(dlg.LabelWacomPdf->isVisible());
  // The certificate button stores the chosen id; a cancelled choice leaves it.
  dlg.SelectCertificato = [] { return QString("AB12"); };
  dlg.BtnSubject->click();
  EXPECT_EQ(clinica.fieldByName("SIGNED_SUBJECT").asString(), "AB12");
  dlg.SelectCertificato = [] { return QString(); };
  dlg.BtnSubject->click();
  EXPECT_EQ(clinica.fieldByName("SIGNED_SUBJECT").asString(), "AB12");

  dlg.ShowPage(2);
  EXPECT_EQ(dlg.windowTitle(), "Seleziona Device");
  device.UseWacom = false;  // a switch the file does not name keeps its value
  // Showing the device page again reads the file again: the page is clean.
  dlg.ShowPage(1);
  EXPECT_FALSE(dlg.isDirty);
  EXPECT_EQ(dlg.RadioDevice->checkedId(), 2);

  // No names in the file: three sample names.
  QFile::remove(tmp.file("bin/device.ini"));
  TQuorDevice empty;
  TImpFirmaDigitaleDlg fresh(nullptr, empty, nullptr);
  fresh.ShowPage(1);
  EXPECT_EQ(fresh.MemoNomi->toPlainText(), "Dev1\nDev2\nDev3");
  EXPECT_EQ(fresh.RadioDevice->checkedId(), 5);
}

// Closing with changes asks; No keeps the dialog, Yes leaves the file as it
// was. OK saves to the user's file; a Wacom tablet without its paths is said
// and keeps the dialog open, saved all the same.
TEST_F(ImpFirmaDlg, UnsavedChangesAreAskedAboutAndOkSaves) {
  TQuorDevice device;
  TImpFirmaDigitaleDlg dlg(nullptr, device, nullptr);
  dlg.ShowPage(1);
  dlg.show();
  dlg.reject();  // nothing changed: no question
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(prompter.asked().isEmpty());

  dlg.ShowPage(1);
  dlg.show();
  dlg.RadioDevice->button(1)->click();
  QTest::keyClicks(dlg.EditRestPort, "1");
  prompter.answer(ui::Button::No);
  dlg.reject();
  EXPECT_EQ(prompter.texts(), QStringList{"Uscire senza salvare i dati?"});
  EXPECT_TRUE(dlg.isVisible());
  prompter.answer(ui::Button::Yes);
  dlg.reject();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(QFile::exists(TQuorDevice::UserIniFile()));

  dlg.ShowPage(1);
  dlg.show();
  dlg.RadioDevice->button(1)->click();
  dlg.MemoNomi->setPlainText("Sala A\n\nSala C");
  dlg.accept();
  EXPECT_FALSE(dlg.isVisible());
  settings::IniFile saved(TQuorDevice::UserIniFile());
  EXPECT_EQ(saved.ReadString("Config", "UseUSBDevice"), "1");
  EXPECT_EQ(saved.ReadString("Device", "1"), "Sala A");
  EXPECT_EQ(saved.ReadString("Device", "2"), "Sala C");
  EXPECT_TRUE(device.UseUSBDevice);

  prompter.clear();
  dlg.ShowPage(1);
  dlg.show();
  dlg.RadioDevice->button(0)->click();  // Wacom, no paths
  prompter.answer(ui::Button::Ok);
  dlg.accept();
  EXPECT_TRUE(prompter.texts().contains("Configurare le cartelle del software Wacom"));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(dlg.isDirty);
  EXPECT_EQ(settings::IniFile(TQuorDevice::UserIniFile()).ReadString("Config", "UseWacom"), "1");
  dlg.reject();  // clean now: closes without asking
  EXPECT_FALSE(dlg.isVisible());
}

// "Test" on the pad: the shared device takes the choice at once, the signature
// lands in the picture, the button hides; "device.ini" is not written.
TEST_F(ImpFirmaDlg, TestCapturesOnThePadWithoutSaving) {
  TQuorDevice device;
  TImpFirmaDigitaleDlg dlg(nullptr, device, nullptr);
  dlg.ShowPage(1);
  dlg.show();
  dlg.RadioDevice->button(1)->click();  // "Tavolette LCD Quor a 32 bit"
  bool padShown = false;
  QTimer::singleShot(0, [&padShown] {
    QWidget* pad = QApplication::activeModalWidget();
    ASSERT_NE(pad, nullptr);
    QWidget* canvas = pad->findChild<QWidget*>("PadCanvas");
    ASSERT_NE(canvas, nullptr);
    padShown = true;
    QTest::mousePress(canvas, Qt::LeftButton, {}, {20, 40});
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 120), QPointF(180, 120), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, {180, 120});
    pad->findChild<QPushButton*>("BtnConferma")->click();
  });
  dlg.BtnTest->click();
  EXPECT_TRUE(padShown);
  EXPECT_TRUE(device.UseUSBDevice);
  EXPECT_EQ(dlg.ImageFirma->property("tag").toInt(), 1);
  EXPECT_FALSE(dlg.ImageFirma->pixmap().isNull());
  EXPECT_FALSE(dlg.BtnTest->isVisible());
  EXPECT_FALSE(QFile::exists(TQuorDevice::UserIniFile()));

  // A pad library that cannot be found: said, nothing captured.
  const char* real = TQuorDevice::UsbLibrary;
  TQuorDevice::UsbLibrary = "libNonEsistePad.so";
  TQuorDevice other;
  TImpFirmaDigitaleDlg missing(nullptr, other, nullptr);
  missing.ShowPage(1);
  missing.RadioDevice->button(4)->click();  // touch screen: the same library
  prompter.answer(ui::Button::Ok);
  missing.BtnTest->click();
  TQuorDevice::UsbLibrary = real;
  EXPECT_TRUE(prompter.texts().contains("LMSignUSB.dll non trovata o non valida")) << prompter.texts().join("; ").toStdString();
  EXPECT_TRUE(missing.ImageFirma->pixmap().isNull());
}

}  // namespace
