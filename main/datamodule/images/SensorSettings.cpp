/*
 * Reads and writes the acquisition devices of sensori.ini and checks the names they may take. A
 * device's position in the list is the key of its values in every per-setting section, so
 * ReadSensore and WriteSensore must be given the same index that ReadSensorList's order yields.
 */
#include "SensorSettings.h"

#include "Folders.h"
#include "IniFile.h"

namespace sensors {

namespace {
const char* const kYes = "Si";
}

QString SensoriIniPath() { return settings::programFolder() + QStringLiteral("/sensori.ini"); }

TSensoreSettings ReadSensore(const settings::IniFile& ini, int index, const QString& name) {
  const QString k = QString::number(index);
  TSensoreSettings s;
  s.name = name;
  // Kept as the text found in the file; DpiDefault() turns it into a number when one is needed.
  s.dpi = ini.ReadString("Dpi", k, "0");
  s.collegaSubito = ini.ReadBool("Collega subito", k, true);
  s.saveToJpeg = ini.ReadBool("SaveToJpeg", k, true);
  s.vaiA = ini.ReadBool("VaiA", k, false);
  s.codPersNumerico = ini.ReadBool("CodPersNumerico", k, false);
  // Set when it holds any text: the settings page writes "Si", a device file written
  // by hand may hold "1" or "True".
  s.exParam = !ini.ReadString("ExParam", k).trimmed().isEmpty();
  s.appName = ini.ReadString("AppName", k);
  s.exchangeFileName = ini.ReadString("ExchangeFileName", k);
  s.exchangeParam = ini.ReadString("ExchangeParam", k);
  s.exchangeCommand = ini.ReadString("ExchangeCommand", k);
  s.fmtData = ini.ReadString("FmtData", k);
  s.param = ini.ReadString("Param", k);
  return s;
}

int TSensoreSettings::DpiDefault() const {
  bool ok = false;
  const int v = dpi.trimmed().toInt(&ok);
  // "300" gives 300, while "0", "-5", "300.5" and an empty text all give 72.
  return ok && v > 0 ? v : 72;
}

TSensorList ReadSensorList(const settings::IniFile& ini) {
  TSensorList l;
  l.names = ini.ReadSection("Sensori");
  l.sensore1 = ini.ReadInteger("Selected", "Sensore1", 0);
  l.sensore2 = ini.ReadInteger("Selected", "Sensore2", 0);
  return l;
}

void WriteSensore(settings::IniFile& ini, QStringList& devices, int index, const TSensoreSettings& s, int selected1,
                  int selected2) {
  // An index outside the list leaves both the list and the file unchanged.
  if (index < 0 || index >= devices.size()) return;
  devices[index] = s.name;
  // The device names are the keys here, so without the erase a renamed device would stay listed
  // under its old name too. With A, B, C and index 1 renamed to D, the section becomes A=0, D=1,
  // C=2.
  ini.EraseSection("Sensori");
  for (int i = 0; i < devices.size(); ++i) ini.WriteInteger("Sensori", devices[i], i);
  ini.WriteInteger("Selected", "Sensore1", selected1);
  ini.WriteInteger("Selected", "Sensore2", selected2);
  const QString k = QString::number(index);
  ini.WriteString("Dpi", k, s.dpi);
  ini.WriteBool("Collega subito", k, s.collegaSubito);
  ini.WriteBool("SaveToJpeg", k, s.saveToJpeg);
  ini.WriteBool("VaiA", k, s.vaiA);
  ini.WriteBool("CodPersNumerico", k, s.codPersNumerico);
  // ReadSensore takes any text that is not blank as set, so off has to be written as an empty
  // text, not as a word such as "No".
  ini.WriteString("ExParam", k, s.exParam ? QString::fromLatin1(kYes) : QString());
  ini.WriteString("AppName", k, s.appName);
  ini.WriteString("ExchangeFileName", k, s.exchangeFileName);
  ini.WriteString("ExchangeParam", k, s.exchangeParam);
  ini.WriteString("ExchangeCommand", k, s.exchangeCommand);
  ini.WriteString("FmtData", k, s.fmtData);
}

// Checks the form of the name first, then its uniqueness, and returns the first reason found.
QString SensorNameRefusal(const QString& name, const QStringList& devices, int index) {
  const QString bad = QString::fromUtf8(
      "Nome del dispositivo non valido: non può essere vuoto, contenere \"=\" o a capo, iniziare con [ ; # o "
      "avere spazi all'inizio o alla fine.");
  // The name becomes an INI key: "=" would end it early, a line break would split it, and a
  // leading "[", ";" or "#" would make the line a section or a comment.
  if (name.isEmpty() || name != name.trimmed() || name.contains('=') || name.contains('\n') || name.contains('\r') ||
      name.startsWith('[') || name.startsWith(';') || name.startsWith('#'))
    return bad;
  // Names are compared without regard to case, and the device's own position is skipped, so "Rx"
  // may be renamed "RX" unless another device has that name.
  for (int i = 0; i < devices.size(); ++i)
    if (i != index && devices[i].compare(name, Qt::CaseInsensitive) == 0)
      return QString::fromUtf8("Esiste già un dispositivo di nome %1").arg(devices[i]);
  return QString();
}

}  // namespace sensors
