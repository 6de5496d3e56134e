#pragma once
// TQuorDevice: the signature device of this workstation and user. It reads and
// writes "device.ini", opens the pad library (libLMSignUSB.so) or the tablet
// library on first use and keeps it, captures signatures into pictures, and
// hands PDFs to the Wacom signing application. The data module makes the one
// instance of the program (Shared()); every window uses that one.
// No widget header: the picture and the button are reached through their
// properties ("pixmap", "visible", "tag"), the owner window is passed on.
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;
namespace ds {
class DataSet;
}
namespace loader {
class OnDemandLibrary;
}

// The edits of the Wacom application's settings ("signpro.xml" as lines): the
// entries "user_name" (patient) and "signing_reason" (reason) replaced, removed
// (empty value) or inserted before the last line. changed: whether any line changed.
QStringList ModificaSignProXml(const QStringList& lines, const QString& paz, const QString& motivo, bool* changed);

class TQuorDevice {
public:
  TQuorDevice();  // all switches off, then LeggiDati
  ~TQuorDevice();
  TQuorDevice(const TQuorDevice&) = delete;
  TQuorDevice& operator=(const TQuorDevice&) = delete;

  QStringList listaDevice;  // "number=name"
  QString DirLm, DirScambio, RestPort = QStringLiteral("8086"), RestIP, IDSTudio, ServerURL, WacomApp, WacomData;
  bool UseWifiDevice = false, UseUSBDevice = false, UseServerQuor = false, UseWacom = false, UseTouchScreen = false;
  bool DatiLetti = false;
  bool isdevice() const { return UseWifiDevice || UseUSBDevice || UseServerQuor || UseWacom || UseTouchScreen; }
  // A device that captures a picture (anything but the Wacom application).
  bool Configured() const { return isdevice() && !UseWacom; }

  // "device.ini" of the per-user folder, else beside the program; written per user.
  static QString UserIniFile();
  static QString ProgramIniFile();
  void LeggiDati();
  void SalvaDati();  // throws settings::IniError when the file cannot be written

  // The library of the device kind, opened once; nullptr when no kind is on.
  // Throws lm::Error saying which when the program or library is missing.
  loader::OnDemandLibrary* CaricaDll(QWidget* owner);
  // Captures a signature into picture (its "pixmap", shown, "tag" 1), hides
  // btnFirma; with the Wacom application hands the PDF filename to it instead.
  // Throws "Acquisizione firma non impostata" when no kind is on.
  void FirmaDocumento(QWidget* owner, QObject* picture, QObject* btnFirma = nullptr, const QString& filename = QString(),
                      const QString& paz = QString(), const QString& motivo = QString());
  // Lets the library sign over a picture of the archive; true when signed.
  bool FirmaImmagine(QWidget* owner, QImage& bmp);
  void FirmaWacom(const QString& filename, const QString& paz, const QString& motivo);
  // The settings dialog on page index (0 digital signature, 1 devices, 2 choice).
  void ImpostaServer(QWidget* parent, int index, ds::DataSet* dsimpclin);

  // The size of the capture bitmap for the kind in use.
  QSize CaptureSize() const;

  // The dialog ImpostaServer shows, set by the administration windows' library.
  static std::function<void(QWidget* parent, int index, ds::DataSet* dsimpclin)> ImpostaServerDialog;
  // The program's instance (the data module's), else one of the process.
  static TQuorDevice& Shared();
  static void SetShared(TQuorDevice* device);
  // The library files (tests point them elsewhere).
  static const char* UsbLibrary;
  static const char* RestLibrary;
};
