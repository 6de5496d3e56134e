// The signature device: "device.ini" precedence and saving, the Wacom settings
// edits, the device kinds and their libraries, a capture on the pad driven by mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Folders.h"
#include "IniFile.h"
#include "LmError.h"
#include "QuorDevice.h"
#include "TestSupport.h"

namespace {

// Drives ModificaSignProXml on plain line lists and TQuorDevice through files in redirected user
// and program folders. The tests expect a device object to have its settings as soon as it is
// constructed, so each file is written before the object that should see it, and SalvaDati changes
// what the next object finds. The kind flags are public members set by hand, which lets a test
// pick a library or a capture size without any file. The pad test needs a running QApplication,
// because it shows a button and works inside a modal dialog.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A fatal assertion returns from this helper only; the calling test goes on and fails at its own
  // checks.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// Each test gets a new fixture object and so its own temporary folder. SetUp points both settings
// folders into it, which keeps the tests away from the real configuration of the user.
class Device : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  void SetUp() override {
    settings::setUserConfigFolder(tmp.file("home"));
    settings::setProgramFolder(tmp.file("bin"));
    QDir().mkpath(tmp.file("bin"));
  }
  void TearDown() override {
    // The two folders are global settings that outlive the fixture, so they are reset here, before
    // tmp is destroyed along with the object.
    settings::setUserConfigFolder(QString());
    settings::setProgramFolder(QString());
  }
  QString userIni() const { return TQuorDevice::UserIniFile(); }
};

TEST(SignProXml, EntriesReplacedRemovedOrInserted) {
  // Five lines of padding: whatever a case appends starts at index 5, the sixth line, which is the
  // first one searched.
  const QStringList head = {"<?xml?>", "<p>", "<a/>", "<b/>", "<c/>"};
  struct Case {
    QStringList in;
    QString paz, motivo;
    QStringList out;
    bool changed;
  } cases[] = {
      // Both found from the sixth line on: replaced, indentation kept, case of the key ignored.
      {head + QStringList{"  <ENTRY key=\"user_name\">x</entry>", "<entry key=\"signing_reason\">y</entry>", "</p>"},
       "Rossi", "Firma", head + QStringList{"  <entry key=\"user_name\">Rossi</entry>", "<entry key=\"signing_reason\">Firma</entry>", "</p>"},
       true},
      // Missing: inserted before the last line; an ampersand stays XML.
      {head + QStringList{"</p>"}, "D'Amico & Figli", "Firma",
       head + QStringList{"<entry key=\"user_name\">D'Amico &amp; Figli</entry>", "<entry key=\"signing_reason\">Firma</entry>", "</p>"},
       true},
      // An empty name removes the entry; nothing to insert for it.
      {head + QStringList{"<entry key=\"user_name\">x</entry>", "</p>"}, "", "",
       head + QStringList{"</p>"}, true},
      // Lines before the sixth are not searched: a short file is only extended.
      {{"<entry key=\"user_name\">x</entry>", "</p>"}, "Rossi", "",
       {"<entry key=\"user_name\">x</entry>", "<entry key=\"user_name\">Rossi</entry>", "</p>"}, true},
      // Nothing to do.
      {head + QStringList{"</p>"}, "", "", head + QStringList{"</p>"}, false},
      {{}, "Rossi", "", {"<entry key=\"user_name\">Rossi</entry>"}, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the check fails if the function leaves the
    // flag untouched, also in the case where nothing changes.
    bool changed = !c.changed;
    EXPECT_EQ(ModificaSignProXml(c.in, c.paz, c.motivo, &changed), c.out) << c.in.join("|").toStdString();
    EXPECT_EQ(changed, c.changed);
  }
}

// Goes through four states in order: no file, a program file, a saved user file beside it, then a
// damaged user file. Each stage builds a new TQuorDevice and relies on the files left by the one
// before.
TEST_F(Device, UserFileWinsProgramFileServesOtherwiseSavingGoesToTheUser) {
  TQuorDevice none;
  EXPECT_FALSE(none.DatiLetti);
  EXPECT_FALSE(none.isdevice());
  EXPECT_EQ(none.RestPort, "8086");

  writeFile(tmp.file("bin/device.ini"), "[Device]\r\n1=Sala 1\r\n2=Sala 2\r\n[Config]\r\nUseUSBDevice=1\r\nRestPort=9000\r\n");
  TQuorDevice program;
  EXPECT_TRUE(program.DatiLetti);
  EXPECT_TRUE(program.UseUSBDevice);
  EXPECT_FALSE(program.UseServerQuor);
  EXPECT_TRUE(program.Configured());
  EXPECT_EQ(program.listaDevice, QStringList({"1=Sala 1", "2=Sala 2"}));
  EXPECT_EQ(program.RestPort, "9000");
  EXPECT_EQ(program.DirLm, tmp.file("bin") + "/config.ini");  // defaults for what is missing
  EXPECT_EQ(program.DirScambio, tmp.file("bin"));
  EXPECT_EQ(program.CaptureSize(), QSize(316, 271));

  // Moves from USB to Wi-Fi, blanks DirScambio and sets RestIP, so that the saved file shows one
  // value filled in and one left out.
  program.UseUSBDevice = false;
  program.UseWifiDevice = true;
  program.DirScambio.clear();
  program.RestIP = "10.0.0.1";
  // The number before the equals sign is not kept on saving: the entry "0=Tablet A" is expected
  // back under key 1.
  program.listaDevice = {"0=Tablet A"};
  program.SalvaDati();
  ASSERT_TRUE(QFile::exists(userIni()));
  // Read through IniFile and not through another TQuorDevice, whose defaults would hide a missing
  // key.
  settings::IniFile saved(userIni());
  EXPECT_EQ(saved.ReadString("Device", "1"), "Tablet A");
  EXPECT_FALSE(saved.ValueExists("Device", "2"));
  EXPECT_FALSE(saved.ValueExists("Config", "RestIP"));  // never written
  EXPECT_EQ(saved.ReadString("Config", "DirScambio"), tmp.file("bin"));  // Wi-Fi needs one
  EXPECT_EQ(saved.ReadString("Config", "UseWifiDevice"), "1");
  EXPECT_EQ(saved.ReadString("Config", "UseUSBDevice"), "0");

  TQuorDevice user;  // the user's file now wins
  EXPECT_TRUE(user.UseWifiDevice);
  EXPECT_FALSE(user.UseUSBDevice);
  EXPECT_EQ(user.CaptureSize(), QSize(480, 100));

  // A damaged file: what can be read is read, the rest keeps its defaults.
  writeFile(userIni(), QByteArray("\xff\xfe[Config\r\nUseWacom=forse\r\n=\r\n", 26));
  // The header lacks its closing bracket and the flag holds a word instead of 0 or 1. No kind may
  // come out as selected, and the port falls back to 8086.
  TQuorDevice damaged;
  EXPECT_FALSE(damaged.isdevice());
  EXPECT_EQ(damaged.RestPort, "8086");
}

TEST_F(Device, KindsChooseTheirLibraryOrSayWhatIsMissing) {
  TQuorDevice d;
  try {
    d.FirmaDocumento(nullptr, nullptr);
    ADD_FAILURE();
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Acquisizione firma non impostata");
  }
  EXPECT_EQ(d.CaricaDll(nullptr), nullptr);  // no kind: no library
  struct Case {
    // A pointer to member lets each row name the flag that the loop switches on.
    bool TQuorDevice::*kind;
    QString message;
  } cases[] = {
      {&TQuorDevice::UseWacom, "Applicativo Wacom non trovato."},
      {&TQuorDevice::UseServerQuor, "LMSignRest.dll non trovata o non valida"},
      {&TQuorDevice::UseWifiDevice, "LMSignRest.dll non trovata o non valida"},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that exactly one kind is set when the library is looked for.
    TQuorDevice k;
    k.*(c.kind) = true;
    try {
      k.CaricaDll(nullptr);
      ADD_FAILURE() << c.message.toStdString();
    } catch (const lm::Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  TQuorDevice pad;
  pad.UseUSBDevice = true;
  EXPECT_NE(pad.CaricaDll(nullptr), nullptr);  // the pad library of the program's folder
  // UsbLibrary is static and shared by all objects, so the real name is kept and put back for
  // later tests. EXPECT_THROW does not leave the test on failure, so the line that restores it is
  // still reached.
  const char* real = TQuorDevice::UsbLibrary;
  TQuorDevice::UsbLibrary = "libNonEsistePad.so";
  TQuorDevice missing;
  missing.UseTouchScreen = true;
  EXPECT_THROW(missing.CaricaDll(nullptr), lm::Error);
  TQuorDevice::UsbLibrary = real;
}

TEST_F(Device, APadSignatureLandsInThePictureAndHidesTheButton) {
  TQuorDevice d;
  d.UseUSBDevice = true;
  QLabel picture;
  QPushButton button;
  // Shown first, because a button that was never shown would also report itself as not visible at
  // the end.
  button.show();
  // FirmaDocumento blocks in a modal dialog, so the input is queued beforehand; the zero timer
  // fires once that dialog's event loop runs.
  QTimer::singleShot(0, [] {
    QWidget* dlg = QApplication::activeModalWidget();
    ASSERT_NE(dlg, nullptr);
    QWidget* canvas = dlg->findChild<QWidget*>("PadCanvas");
    QTest::mousePress(canvas, Qt::LeftButton, {}, {30, 30});
    // Built by hand to carry the left button as held down while no button changes state, as in a
    // real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), QPointF(200, 150), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, {200, 150});
    dlg->findChild<QPushButton*>("BtnConferma")->click();
  });
  d.FirmaDocumento(nullptr, &picture, &button);
  EXPECT_EQ(picture.property("tag").toInt(), 1);
  // The picture has the capture size of the USB kind, the same 316 x 271 that CaptureSize gives
  // above.
  EXPECT_EQ(picture.pixmap().size(), QSize(316, 271));
  EXPECT_FALSE(button.isVisible());
}

}  // namespace
