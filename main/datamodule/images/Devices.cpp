/*
 * Starts the imaging devices of the workstation and hands them the patient's data. CaricaSensori
 * reads the device list and the two chosen numbers into the context, then UpdateDeviceCommands
 * sets the buttons from them. A button first calls AcquireIntoImages and then AvviaSensore, which
 * reads the device's settings afresh. From there a device with an exchange template goes through
 * exchange, and any other is started with the arguments from DeviceLaunch. DibToJpegStream stands
 * apart and turns an acquired picture into JPEG bytes.
 */
#include "Devices.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>

#include "ImagesContext.h"
#include "Cp1252.h"
#include "DMCltFields.h"
#include "Exif.h"
#include "Folders.h"
#include "ImageRules.h"
#include "IniFile.h"
#include "Ipc.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"
#include "programs/ProgramStarter.h"

double AcqDpiCorrente = 96;

namespace images {

namespace {

TExchangePatient patientOf(TImagesContext& dm) {
  TExchangePatient p;
  const ds::DataSet* an = dm.PatientRow();
  p.cognome = FieldText(an, "COGNOME");
  p.nome = FieldText(an, "NOME");
  p.indirizzo = FieldText(an, "INDIRIZZO");
  p.citta = FieldText(an, "CITTA");
  p.cap = FieldText(an, "CAP");
  p.provincia = FieldText(an, "PROVINCIA");
  p.cf = FieldText(an, "CF");
  p.sesso = FieldText(an, "SESSO");
  p.badge = FieldText(an, "BADGE");
  p.telefono = FieldText(an, "TELEFONO");
  p.titolo = FieldText(an, "TITOLO");
  p.code = dm.CurId();
  // Without an open row, a field or a value, the date stays invalid, and ExchangeValues then gives
  // an empty text for it.
  if (ds::Field* born = an && an->active() ? an->findField(QStringLiteral("DATA_DI_NASCITA")) : nullptr; born && !born->isNull())
    p.nascita = born->asDate();
  return p;
}

// The patient's automatic images folder, with the folder number's sub-folder when
// it exists; created.
QString imagesFolder(TImagesContext& dm) {
  // The automatic name is that of a file, and only its folder is used. It is made native for the
  // file functions here and turned back to the system's separators at the end, as device programs
  // receive it.
  const QString name = settings::nativePath(dm.NomeAutoSalvataggio(false));
  QString folder = QFileInfo(name).absolutePath();
  const QString sub = QDir(folder).filePath(QString::number(FieldInt(dm.Folder(), "NUMERO_CARTELLA")));
  if (QFileInfo(sub).isDir()) folder = sub;
  QDir().mkpath(folder);
  return QDir::toNativeSeparators(folder);
}

// Program and arguments as one line, an argument with blanks or quotes in quotes.
QString commandLine(const QString& program, const QStringList& args) {
  QStringList parts{program};
  for (QString a : args) {
    // An empty argument is quoted as well, or it would vanish from the line. The text say "hi"
    // becomes "say \"hi\"".
    if (a.isEmpty() || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('"')))
      a = QLatin1Char('"') + a.replace(QLatin1Char('"'), QLatin1String("\\\"")) + QLatin1Char('"');
    parts << a;
  }
  return parts.join(QLatin1Char(' '));
}

QString openErrorText(const QString& file) { return QStringLiteral("Errore nell'apertura del file ") + file; }

// Written whole, in the single-byte code page; false when the file cannot be opened.
bool writeCp1252(const QString& file, const QString& text) {
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A write that fails returns -1, so the result is false for that too and not only for a file
  // that does not open.
  return f.write(settings::toWindows1252(text)) >= 0;
}

void exchange(TImagesContext& dm, const sensors::TSensoreSettings& s) {
  // The filled template needs somewhere to go: a file, a command or both.
  if (s.exchangeFileName.isEmpty() && s.exchangeCommand.isEmpty()) {
    ui::error(QStringLiteral("indicare un file di scambio nella chiave [ExchangeFileName] o un comando nella "
                             "chiave[ExchangeCommand]"));
    return;
  }
  QString text = FillExchangeTemplate(s.exchangeParam, ExchangeValues(patientOf(dm), s));
  // The folder is worked out only when the template asks for it, because imagesFolder also creates
  // it on disk.
  if (text.contains(QLatin1String("<PATH>"))) text.replace(QLatin1String("<PATH>"), imagesFolder(dm));
  if (!s.exchangeFileName.isEmpty()) {
    const QString file = settings::nativePath(s.exchangeFileName);
    // The file is written before the program starts, so that the program finds this patient's data
    // in it. If writing fails nothing is started, as the program could read an earlier patient's
    // data.
    if (!writeCp1252(file, text)) {
      ui::error(openErrorText(s.exchangeFileName));
      return;
    }
  }
  if (s.exchangeCommand.isEmpty()) return;
  QStringList args = ExchangeCommandArguments(s.exchangeCommand, text);
  if (args.isEmpty()) return;
  // Taking the first entry out leaves just the program's own arguments in the list.
  const QString program = DeviceProgramPath(args.takeFirst());
  // A failed start is only logged, and the command line is still written below, where it can help
  // to find the cause.
  if (!AvviaProcesso(program, args)) WriteLogLine(QStringLiteral("Dispositivo non avviato: %1").arg(program), QStringLiteral("messaggi"));
  // The command line as it was run, for the device's own tools.
  const QString rx = UserIniPath(QStringLiteral("rx"));
  if (!writeCp1252(rx, commandLine(program, args))) ui::error(openErrorText(rx));
}

}  // namespace

QList<QPair<QString, QString>> ExchangeValues(const TExchangePatient& p, const sensors::TSensoreSettings& s) {
  // A birth date of 5 March 1980 gives "05/03/1980" without a format and "19800305" with the
  // format "yyyyMMdd". An invalid date gives an empty text.
  const QString born = !p.nascita.isValid()               ? QString()
                       : s.fmtData.trimmed().isEmpty()     ? p.nascita.toString(QStringLiteral("dd/MM/yyyy"))
                                                           : p.nascita.toString(s.fmtData.trimmed());
  // The ID is the badge as it is stored, or its numeric form when the device accepts numbers only.
  const QString id = s.codPersNumerico ? QString::number(NumericBadge(p.badge)) : p.badge;
  return {{QStringLiteral("COGNOME"), p.cognome},   {QStringLiteral("NOME"), p.nome},
          {QStringLiteral("INDIRIZZO"), p.indirizzo}, {QStringLiteral("CITTA"), p.citta},
          {QStringLiteral("CAP"), p.cap},           {QStringLiteral("PROVINCIA"), p.provincia},
          {QStringLiteral("CF"), p.cf},             {QStringLiteral("SESSO"), p.sesso},
          {QStringLiteral("DATA_DI_NASCITA"), born}, {QStringLiteral("ID"), id},
          {QStringLiteral("CODICE_CLIENTE"), QString::number(p.code)},
          {QStringLiteral("TELEFONO"), p.telefono}, {QStringLiteral("TITOLO"), p.titolo}};
}

QString DeviceProgramPath(const QString& appName) {
  const QString name = appName.trimmed();
  // A name with a separator is taken as a path; a bare name is looked up by ProgramPath.
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return settings::nativePath(name);
  return programs::ProgramPath(name);
}

TDeviceLaunch DeviceLaunch(const sensors::TSensoreSettings& s, const QString& imagesFolder, const QString& surname,
                           const QString& name, const QString& badge) {
  TDeviceLaunch l;
  const QString app = s.appName.trimmed();
  // An empty program in the result tells the caller that there is nothing to start.
  if (app.isEmpty()) return l;
  l.program = DeviceProgramPath(app);
  const QString lower = app.toLower();
  // The program's name decides the shape of the arguments. For the folder C:\img and Anna Rossi,
  // "tw.exe" gets three: "-PC:\img", "-NRossi" and "Anna". "tw_cns.exe" gets the single argument
  // "-PC:\img-NRossi Anna", and "tw_kodak.exe" puts "-F" before the first name. For other programs
  // the configured parameters win over exParam, which passes one argument such as "Rossi,Anna,42".
  // With neither, the list stays empty.
  if (lower.contains(QLatin1String("tw.exe")) || lower.contains(QLatin1String("patient.exe")))
    l.args = {QStringLiteral("-P") + imagesFolder, QStringLiteral("-N") + surname, name};
  else if (lower.contains(QLatin1String("tw_cns.exe")))
    l.args = {QStringLiteral("-P%1-N%2 %3").arg(imagesFolder, surname, name)};
  else if (lower.contains(QLatin1String("tw_kodak.exe")))
    l.args = {QStringLiteral("-P") + imagesFolder, QStringLiteral("-N") + surname, QStringLiteral("-F") + name};
  else if (!s.param.trimmed().isEmpty())
    l.args = QProcess::splitCommand(s.param);
  else if (s.exParam)
    l.args = {surname + QLatin1Char(',') + name + QLatin1Char(',') + badge};
  return l;
}

bool AvviaProcesso(const QString& program, const QStringList& args) {
  // The last argument is the wait flag: false returns without waiting for the program to end.
  return programs::ProgramStarter()(program, args, false);
}

bool ShellExecuteAttendi(const QString& file, const QStringList& args, bool wait) {
  return programs::ProgramStarter()(file, args, wait);
}

void AvviaSensore(TImagesContext& dm, int device) {
  if (dm.CurId() <= 0) return;
  settings::IniFile ini(sensors::SensoriIniPath());
  const QStringList names = ini.ReadSection(QStringLiteral("Sensori"));
  // A number outside the list gives an empty name here, since value() does not fail on a bad
  // index.
  const sensors::TSensoreSettings s = sensors::ReadSensore(ini, device, names.value(device));
  // 1.
  dm.SetAcquisitionSettings(s.collegaSubito, s.saveToJpeg, s.DpiDefault());
  // 2.
  if (!s.exchangeParam.isEmpty()) {
    exchange(dm, s);
    return;
  }
  // 3.
  const QString lower = s.appName.trimmed().toLower();
  // This must be the whole name, in any case, while the tests below look for a part of it.
  if (lower == QLatin1String("vixwin")) {
    const QString text = QStringLiteral("Il collegamento con VixWin (DDE) non è disponibile su questo sistema");
    WriteLogLine(text, QStringLiteral("messaggi"));
    ui::error(text);
    return;
  }
  // These are the four names for which DeviceLaunch uses the images folder, so the two lists must
  // change together. For other programs the folder is not asked for, as that would create it
  // needlessly.
  const bool tw = lower.contains(QLatin1String("tw.exe")) || lower.contains(QLatin1String("patient.exe")) ||
                  lower.contains(QLatin1String("tw_cns.exe")) || lower.contains(QLatin1String("tw_kodak.exe"));
  const TDeviceLaunch l = DeviceLaunch(s, tw ? imagesFolder(dm) : QString(), FieldText(dm.PatientRow(), "COGNOME"),
                                       FieldText(dm.PatientRow(), "NOME"), FieldText(dm.PatientRow(), "BADGE"));
  if (l.program.isEmpty()) return;
  if (!ShellExecuteAttendi(l.program, l.args))
    ui::error(QStringLiteral("Impossibile avviare il programma %1").arg(l.program));
}

QByteArray DibToJpegStream(const QImage& dib, double dpi, int* width, int* height) {
  if (width) *width = dib.width();
  if (height) *height = dib.height();
  imaging::ExifFields exif;
  exif.dateTime = QDateTime::currentDateTime();
  exif.software = QStringLiteral("Lumetra Sql");
  exif.description = QStringLiteral("Image from Lumetra");
  // The fraction is cut off, so 96.7 becomes 96; a value below 1 becomes 0 and counts as no
  // resolution.
  exif.dpi = dpi > 0 ? double(int(dpi)) : 0;
  // Setting the resolution changes this copy only; the caller's image keeps its own.
  QImage picture = dib;
  if (exif.dpi > 0) {
    // Dots per inch become dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780.
    const int dpm = int(std::lround(exif.dpi / 0.0254));
    picture.setDotsPerMeterX(dpm);
    picture.setDotsPerMeterY(dpm);
  }
  return imaging::EncodeJpeg(picture, exif, 90);
}

void CaricaSensori(TImagesContext& dm) {
  // Emptied first, so that a missing settings file leaves no devices from an earlier load.
  dm.SensorNames().clear();
  dm.Sensor1() = dm.Sensor2() = 0;
  bool show1 = false, show2 = false;
  try {
    const QString path = sensors::SensoriIniPath();
    if (QFileInfo::exists(path)) {
      settings::IniFile ini(path);
      const sensors::TSensorList list = sensors::ReadSensorList(ini);
      dm.SensorNames() = list.names;
      dm.Sensor1() = list.sensore1;
      dm.Sensor2() = list.sensore2;
      // [VaiA] is keyed by the device's number, as every per-device value.
      auto vaiA = [&](int index) {
        return index >= 0 && index < list.names.size() &&
               ini.ReadBool(QStringLiteral("VaiA"), QString::number(index), false);
      };
      // The main window gets an item only for a chosen device inside the list whose [VaiA] entry
      // is true; otherwise it gets an empty text.
      show1 = dm.Sensor1() != -1 && vaiA(dm.Sensor1());
      show2 = dm.Sensor2() != -1 && vaiA(dm.Sensor2());
    }
  } catch (...) {
  }
  if (IMainFrame* f = MainFrame())
    f->SetSensorItems(show1 ? dm.SensorNames().value(dm.Sensor1()) : QString(),
                      show2 ? dm.SensorNames().value(dm.Sensor2()) : QString());
  // Comes last and runs even after a failed read, because the buttons depend on the names and
  // numbers set above.
  UpdateDeviceCommands(dm);
}

void BindDeviceCommands(TImagesContext& dm) {
  for (const char* n : {"ActionImgRx1", "ActionImgRx2"}) {
    QAction* a = dm.Action(QString::fromLatin1(n));
    if (a->text().isEmpty()) a->setText(QStringLiteral("Sensore"));
    a->setToolTip(QStringLiteral("Acquisizione da radiologico"));
    const bool first = QLatin1String(n) == QLatin1String("ActionImgRx1");
    // Which button it is gets fixed now, but the device number is read at each click, so a later
    // CaricaSensori takes effect without binding again.
    dm.BindCommand(n, [&dm, first] {
      dm.AcquireIntoImages();
      AvviaSensore(dm, first ? dm.Sensor1() : dm.Sensor2());
    });
  }
  QAction* video = dm.Action("ActionImgVideo");
  if (video->text().isEmpty()) video->setText(QStringLiteral("Telecamera"));
  dm.BindCommand("ActionImgVideo", [&dm] {
    dm.AcquireIntoImages();
    settings::IniFile ini(sensors::SensoriIniPath());
    const bool vidcap = ini.ReadInteger(QStringLiteral("Video"), QStringLiteral("Type"), 0) != 0;
    const QString windowClass = vidcap ? QStringLiteral("QuorVidcapApp") : QStringLiteral("TQUOR_VCAPTURE");
    // A capture program that is already running is asked to show its window instead of being
    // started a second time. The window class and the program file both follow from the same Type
    // setting, where 0 selects the TQUOR_VCAPTURE pair.
    if (ipc::HWND w = ipc::FindWindow(windowClass)) {
      ipc::PostMessage(w, ipc::WM_SHOWWINDOW, 1, 0);
      return;
    }
    const QString program = programs::ProgramPath(vidcap ? QStringLiteral("qsvidcap.exe") : QStringLiteral("qsvcap.exe"));
    if (!ShellExecuteAttendi(program, {}))
      ui::error(QStringLiteral("Impossibile avviare il programma %1").arg(QFileInfo(program).fileName()));
  });
}

void UpdateDeviceCommands(TImagesContext& dm) {
  const bool any = !dm.SensorNames().isEmpty();
  const bool patient = dm.CurId() > 0;
  const std::pair<const char*, int> buttons[] = {{"ActionImgRx1", dm.Sensor1()}, {"ActionImgRx2", dm.Sensor2()}};
  for (auto [name, number] : buttons) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    // A number of 0 or less hides the button. With the names A and B, number 1 shows the button as
    // "B", because the list counts from 0.
    a->setVisible(any && number > 0);
    a->setEnabled(patient);
    if (any && number > 0 && number < dm.SensorNames().size()) a->setText(dm.SensorNames().value(number));
  }
  dm.Action("ActionImgVideo")->setEnabled(patient);
}

}  // namespace images
