// Acquisition devices of "sensori.ini": the exchange text's placeholders, the
// command lines of the known programs, and through the data module on an
// embedded patient file the sensor commands writing the exchange file (in the
// single-byte code page), running the exchange command without a shell, the
// missing and unwritable exchange settings, VixWin refused, the two buttons'
// states, and the acquisition values taken from the device.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Commands.h"
#include "Cp1252.h"
#include "DMClt.h"
#include "DMMain.h"
#include "FolderFixture.h"
#include "IniFile.h"
#include "LmError.h"
#include "TestFrame.h"
#include "dbNameUtils.h"
#include "images/Devices.h"
#include "images/ImageRules.h"
#include "programs/ProgramStarter.h"

namespace {

using images::TExchangePatient;
using sensors::TSensoreSettings;

// ExchangeValues turns the patient and the device's settings into texts, and FillExchangeTemplate
// puts them in the template. <CF> stands there twice because both places must be filled, <TITOLO>
// becomes empty for a patient without a title, and <PATH> is left as it is.
TEST(DeviceRules, ExchangePlaceholders) {
  TExchangePatient p;
  p.cognome = "D'Amico";
  p.nome = "Niccolò";
  p.badge = "AB-123456";
  p.cf = "DMCNCC80A01H501X";
  p.code = 12;
  p.nascita = QDate(1980, 1, 31);
  const QString tpl = "<COGNOME>;<NOME>;<ID>;<DATA_DI_NASCITA>;<CODICE_CLIENTE>;<CF>;<CF>;<TITOLO>|<PATH>";
  struct Case {
    const char* fmt;
    bool numeric;
    const char* expected;
  } cases[] = {
      {"", false, "D'Amico;Niccolò;AB-123456;31/01/1980;12;DMCNCC80A01H501X;DMCNCC80A01H501X;|<PATH>"},
      {"yyyyMMdd", true, "D'Amico;Niccolò;23457;19800131;12;DMCNCC80A01H501X;DMCNCC80A01H501X;|<PATH>"},
  };
  // With no date format the birth date comes out as 31/01/1980, with "yyyyMMdd" as 19800131. A
  // numeric code drops the badge's letters and stays small: "AB-123456" gives 123456, and 123456 -
  // 99999 = 23457.
  for (const Case& c : cases) {
    TSensoreSettings s;
    s.fmtData = c.fmt;
    s.codPersNumerico = c.numeric;
    EXPECT_EQ(images::FillExchangeTemplate(tpl, images::ExchangeValues(p, s)), QString::fromUtf8(c.expected)) << c.fmt;
  }
  // A badge without digits cannot give a numeric code: it is an error, not an empty <ID>.
  TSensoreSettings numeric;
  numeric.codPersNumerico = true;
  p.badge = "ABC";
  EXPECT_THROW(images::ExchangeValues(p, numeric), lm::Error);
}

// The program's name selects the argument form, whatever its folder or letter case. Names with
// spaces stay inside one argument, and tw_cns.exe takes everything as a single one. For other
// programs [Param] wins and is split at spaces outside quotes; without it, exParam passes
// "surname,name,badge", and with neither there are no arguments.
TEST(DeviceRules, CommandLinesOfTheKnownPrograms) {
  struct Case {
    const char* app;
    const char* param;
    bool exParam;
    QStringList args;
  } cases[] = {
      {"C:\\Dev\\TW.EXE", "", false, {"-P/img/12", "-NRossi Bianchi", "Mario"}},
      {"patient.exe", "", false, {"-P/img/12", "-NRossi Bianchi", "Mario"}},
      {"tw_cns.exe", "", false, {"-P/img/12-NRossi Bianchi Mario"}},
      {"tw_kodak.exe", "", false, {"-P/img/12", "-NRossi Bianchi", "-FMario"}},
      {"acq", "/s \"a b\" -x", true, {"/s", "a b", "-x"}},
      {"acq", "", true, {"Rossi Bianchi,Mario,B12"}},
      {"acq", "", false, {}},
  };
  for (const Case& c : cases) {
    TSensoreSettings s;
    s.appName = c.app;
    s.param = c.param;
    s.exParam = c.exParam;
    EXPECT_EQ(images::DeviceLaunch(s, "/img/12", "Rossi Bianchi", "Mario", "B12").args, c.args) << c.app;
  }
  // A full path is kept as written; a bare name loses ".exe" and gets a folder in front.
  EXPECT_EQ(images::DeviceProgramPath("/opt/rx/acq"), "/opt/rx/acq");
  EXPECT_TRUE(images::DeviceProgramPath("acq.exe").endsWith("/acq"));
  EXPECT_TRUE(images::DeviceLaunch(TSensoreSettings(), "", "", "", "").program.isEmpty());
  // [ExParam] is set by any text, not only the settings page's "Si".
  lmtest::TempDir dir;
  QFile f(dir.file("sensori.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[ExParam]\n1=Si\n2=1\n3=\n");
  // Closed before the settings are read, since QFile may still hold the written bytes in its
  // buffer.
  f.close();
  const settings::IniFile ini(dir.file("sensori.ini"));
  EXPECT_TRUE(sensors::ReadSensore(ini, 1, "A").exParam);
  EXPECT_TRUE(sensors::ReadSensore(ini, 2, "B").exParam);
  EXPECT_FALSE(sensors::ReadSensore(ini, 3, "C").exParam);
}

// A JPEG for the images with the resolution in its EXIF block.
TEST(DeviceRules, PictureHandedOverBecomesAJpegWithItsResolution) {
  QImage dib(30, 20, QImage::Format_RGB32);
  dib.fill(Qt::gray);
  int w = 0, h = 0;
  const QByteArray jpeg = images::DibToJpegStream(dib, 299.7, &w, &h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  const QImage back = QImage::fromData(jpeg, "JPEG");
  ASSERT_FALSE(back.isNull());
  // An inch is 0.0254 m. The fraction of the resolution is dropped, so 299.7 is kept as 299, not
  // 300. JPEG data read back gives whole dots per metre, which turns 299 into about 299.01, hence
  // the rounding here.
  EXPECT_EQ(int(std::lround(back.dotsPerMeterX() * 0.0254)), 299);
}

// The surname holds an apostrophe, a double quote, a semicolon and spaces, so a command line
// joined as text and parsed again would break it up. The badge's leading zeros show whether the
// numeric code is a real number.
const QString& patientFile() {
  static const QString file = pattest::newFileWith(
      {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, DATA_DI_NASCITA) values "
       "(12, 'D''Amico\"; rm -rf', 'Niccolò', 'P-000123', 0, '1975-06-02')",
       "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
       "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')"});
  return file;
}

// Runs the sensor commands with the process-wide program starter replaced by a recorder, so no
// program is launched and each request ends up in runs. A test writes the device file, calls
// start(), triggers an action and looks at runs, the prompts and the files.
class Devices : public dmtest::FolderTest {
protected:
  struct Run {
    QString program;
    QStringList args;
  };
  QList<Run> runs;
  programs::Starter saved;

  QString fixtureFile() override { return patientFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    saved = programs::ProgramStarter();
    // The recorder reports success, so the command goes on as if the program had started. It
    // captures this fixture and must not outlive it, which is why TearDown puts the saved starter
    // back.
    programs::ProgramStarter() = [this](const QString& p, const QStringList& a, bool) {
      runs.append({p, a});
      return true;
    };
  }
  void TearDown() override {
    programs::ProgramStarter() = saved;
    FolderTest::TearDown();
  }
  // Replaces the whole text of the device file, so nothing of an earlier case remains.
  void devices(const QString& text) { settings::IniFile(bin + "/sensori.ini").SetText(text); }
  void start() {
    FolderTest::start();
    load(1, 1);
    // The device file must be written before this call for the buttons to show its devices; after
    // a later change CaricaSensori has to run again.
    dm->CaricaSensori();
  }
};

TEST_F(Devices, TheExchangeFileAndCommandCarryThePatientWithoutAShell) {
  const QString exchange = tmp.file("scambio.txt");
  // [Sensori] gives each device name its number, [Selected] picks a number for each button, and
  // the other sections are keyed by that number. QString::arg fills only "%1" here and leaves the
  // "%s" of the command alone.
  devices(QString("[Sensori]\nNessuno=0\nPSP=1\n[Selected]\nSensore1=1\nSensore2=0\n[VaiA]\n1=1\n"
                  "[ExchangeParam]\n1=<COGNOME>|<NOME>|<ID>|<DATA_DI_NASCITA>\n[CodPersNumerico]\n1=1\n"
                  "[FmtData]\n1=dd.MM.yyyy\n[ExchangeFileName]\n1=%1\n"
                  "[ExchangeCommand]\n1=/opt/psp/acq --paziente \"%s\" --fine\n"
                  "[Collega Subito]\n1=0\n[SaveToJpeg]\n1=0\n[Dpi]\n1=300\n")
              .arg(exchange));
  start();
  EXPECT_EQ(frame->sensors[0], "PSP");
  EXPECT_EQ(frame->sensors[1], "");
  QAction* rx1 = dm->Action(cmd::ActionImgRx1);
  EXPECT_TRUE(rx1->isVisible());
  EXPECT_EQ(rx1->text(), "PSP");
  EXPECT_FALSE(dm->Action(cmd::ActionImgRx2)->isVisible());  // number 0: no device

  rx1->trigger();
  EXPECT_FALSE(shown("Errore")) << promptTexts();
  // The badge "P-000123" becomes 123 through [CodPersNumerico], and the date follows [FmtData].
  const QString text = QString::fromUtf8("D'Amico\"; rm -rf|Niccolò|123|02.06.1975");
  QFile f(exchange);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), settings::toWindows1252(text));  // "ò" is one byte
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].program, "/opt/psp/acq");
  // The text stays one argument despite its own quote and spaces. That holds only if the command
  // is split first and "%s" replaced afterwards.
  EXPECT_EQ(runs[0].args, (QStringList{"--paziente", text, "--fine"}));
  QFile rx(UserIniPath("rx"));
  ASSERT_TRUE(rx.open(QIODevice::ReadOnly));
  EXPECT_TRUE(rx.readAll().startsWith("/opt/psp/acq --paziente"));
  // The device's own [Collega Subito], [SaveToJpeg] and [Dpi] replace the acquisition values when
  // its command runs.
  EXPECT_FALSE(AcqCollegaSubito);
  EXPECT_FALSE(AcqSaveToJpeg);
  EXPECT_EQ(AcqDpiDefault, 300);
  EXPECT_TRUE(dm->isFotoImg);
  EXPECT_FALSE(dm->isFotoPaz);
  // These are globals that outlive the data module, so they go back to true for the tests that
  // follow.
  AcqCollegaSubito = AcqSaveToJpeg = true;
}

TEST_F(Devices, BadSettingsSayWhyAndStartNothing) {
  struct Case {
    const char* keys;
    const char* message;
  } cases[] = {
      {"[ExchangeParam]\n1=<COGNOME>\n", "indicare un file di scambio nella chiave [ExchangeFileName]"},
      {"[ExchangeParam]\n1=<COGNOME>\n[ExchangeFileName]\n1=/non/esiste/scambio.txt\n[ExchangeCommand]\n1=acq %s\n",
       "Errore nell'apertura del file /non/esiste/scambio.txt"},
      {"[ExchangeParam]\n1=<ID>\n[CodPersNumerico]\n1=1\n[ExchangeCommand]\n1=acq %s\n", "non contiene un numero"},
      {"[AppName]\n1=VixWin\n", "VixWin"},
  };
  devices("[Sensori]\nNessuno=0\nPSP=1\n[Selected]\nSensore1=1\n");
  start();
  // Only the case with [CodPersNumerico] trips over this badge. The patient is already loaded, so
  // the row must be read again for the change to count.
  sql("update ANAGRAFICA set BADGE = 'ABC' where CODICE_CLIENTE = 12");
  dm->ReloadPaziente();
  for (const Case& c : cases) {
    // CaricaSensori is not called here: the command itself reads the exchange settings when
    // triggered, so a changed file takes effect at once.
    devices(QString("[Sensori]\nNessuno=0\nPSP=1\n[Selected]\nSensore1=1\n") + c.keys);
    // Without this, a message from the previous case could satisfy the check.
    prompter.clear();
    dm->Action(cmd::ActionImgRx1)->trigger();
    EXPECT_TRUE(shown(QString::fromUtf8(c.message))) << c.keys << promptTexts();
    EXPECT_TRUE(runs.isEmpty()) << c.keys;
  }
}

TEST_F(Devices, ButtonsFollowTheDeviceFile) {
  struct Case {
    const char* ini;
    bool first, second;
  } cases[] = {
      {"", false, false},                                                              // no file
      {"[Selected]\nSensore1=1\n", false, false},                                      // no [Sensori]
      {"[Sensori]\nNessuno=0\nA=1\nB=2\n[Selected]\nSensore1=0\nSensore2=2\n", false, true},  // 0: no device
      {"[Sensori]\nNessuno=0\nA=1\nB=2\n[Selected]\nSensore1=1\nSensore2=2\n", true, true},
  };
  start();
  for (const Case& c : cases) {
    // Removed first, because the case with empty text means a missing file, not an empty one.
    QFile::remove(bin + "/sensori.ini");
    if (*c.ini) devices(c.ini);
    dm->CaricaSensori();
    EXPECT_EQ(dm->Action(cmd::ActionImgRx1)->isVisible(), c.first) << c.ini;
    EXPECT_EQ(dm->Action(cmd::ActionImgRx2)->isVisible(), c.second) << c.ini;
  }
  // A plain program with its parameters, from its own folder.
  devices("[Sensori]\nNessuno=0\nA=1\n[Selected]\nSensore1=1\n[AppName]\n1=/opt/a/acq\n[Param]\n1=-x \"due parole\"\n");
  dm->CaricaSensori();
  dm->Action(cmd::ActionImgRx1)->trigger();
  // Exactly one start also shows that reloading the devices in the loop above launched nothing.
  ASSERT_EQ(runs.size(), 1) << promptTexts();
  EXPECT_EQ(runs[0].program, "/opt/a/acq");
  EXPECT_EQ(runs[0].args, (QStringList{"-x", "due parole"}));
  // The camera: its program beside ours.
  dm->Action(cmd::ActionImgVideo)->trigger();
  ASSERT_EQ(runs.size(), 2);
  // Only the file name is compared, as the folder depends on where the test program lies.
  EXPECT_EQ(QFileInfo(runs[1].program).fileName(), "qsvcap");
}

}  // namespace
