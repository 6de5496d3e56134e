#pragma once
// The acquisition devices of "sensori.ini" beside the program: [Sensori] lists
// the devices (name = position), and every per-device value is kept under the
// device's position, so a device can be renamed without losing its settings.
// One reader for the settings page and the device launcher.
#include <QString>
#include <QStringList>

namespace settings {
class IniFile;
}

namespace sensors {

struct TSensoreSettings {
  QString name;               // "Nome visualizzato"
  QString dpi = "0";          // [Dpi]
  bool collegaSubito = true;  // [Collega subito]
  bool saveToJpeg = true;     // [SaveToJpeg]
  bool vaiA = false;          // [VaiA]
  bool codPersNumerico = false;  // [CodPersNumerico]
  bool exParam = false;       // [ExParam] set (any text; the settings page writes "Si")
  QString appName, exchangeFileName, exchangeParam, exchangeCommand, fmtData;
  QString param;  // [Param]: command-line parameters (read only: the page does not offer it)
  // [Dpi] as the launcher takes it: 72 when not set or not a number.
  int DpiDefault() const;
};

QString SensoriIniPath();  // programFolder()/sensori.ini

// The device list and the two sensor buttons' device numbers ([Selected]).
struct TSensorList {
  QStringList names;
  int sensore1 = 0, sensore2 = 0;
};
TSensorList ReadSensorList(const settings::IniFile& ini);

// The values of the device at that position.
TSensoreSettings ReadSensore(const settings::IniFile& ini, int index, const QString& name);
// Renames the device at index in devices, rewrites [Sensori] from the list,
// [Selected] from the two chosen positions and the device's values under index.
void WriteSensore(settings::IniFile& ini, QStringList& devices, int index, const TSensoreSettings& s, int selected1,
                  int selected2);
// Why a name cannot name the device at index (it must be a key of [Sensori]:
// not empty, no "=", no "[", ";" or "#" in front, no line break, no blanks
// around it, not the name of another device); empty when it can.
QString SensorNameRefusal(const QString& name, const QStringList& devices, int index);

}  // namespace sensors
