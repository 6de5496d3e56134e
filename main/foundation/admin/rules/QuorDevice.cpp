/*
 * Keeps the signature settings of a workstation and turns a request to sign into a library call or
 * the start of the Wacom program. LeggiDati fills the fields from the ini file and SalvaDati
 * writes them back. The Use switches steer the rest: CaricaDll maps them to a library, in which
 * FirmaDocumento and FirmaImmagine look up a function by name and hand it a bitmap to draw on.
 * With UseWacom on, FirmaDocumento goes to FirmaWacom instead, which edits the program's settings
 * file before starting it.
 */
#include "QuorDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QSaveFile>
#include <map>
#include <memory>
#include <string>

#include "IniFile.h"
#include "LmError.h"
#include "OnDemandLibrary.h"
#include "Folders.h"
#include "Prompter.h"
#include "dbNameUtils.h"

const char* TQuorDevice::UsbLibrary = "libLMSignUSB.so";
const char* TQuorDevice::RestLibrary = "libLMSignRest.so";
std::function<void(QWidget*, int, ds::DataSet*)> TQuorDevice::ImpostaServerDialog;

namespace {

TQuorDevice* g_shared = nullptr;

// The maker's signature server (HTTP, port 8086).
const QString kServerURL = QStringLiteral("http://firma.quorsoftware.it:8086");

using CaptureFn = bool (*)(QWidget* owner, QImage* bmp);
using SignImageFn = bool (*)(QWidget* owner, QImage* bmp, int flags);

// The libraries stay open for the run once opened; one object per file name.
loader::OnDemandLibrary* library(const char* file) {
  // Keyed by the text of the name, so two pointers to equal names share one entry. Nothing is
  // erased, so returned pointers stay valid until exit.
  static std::map<std::string, std::unique_ptr<loader::OnDemandLibrary>> libs;
  auto& slot = libs[file];
  if (!slot) slot = std::make_unique<loader::OnDemandLibrary>(file, loader::OnDemandLibrary::Suite);
  return slot.get();
}

QString escapeXml(const QString& s) { return s.toHtmlEscaped(); }

// One entry of signpro.xml: replaced, removed or inserted; true when changed.
bool editEntry(QStringList& lines, const QString& key, const QString& value) {
  const QString open = QStringLiteral("<entry key=\"%1\">").arg(key);
  const QString line = open + escapeXml(value) + QStringLiteral("</entry>");
  // The first five lines are never matched, and only the first match after them is edited. The
  // entry is expected on a line of its own, since the whole line is replaced.
  for (int i = 5; i < lines.size(); ++i) {
    if (!lines[i].contains(open, Qt::CaseInsensitive)) continue;
    if (value.isEmpty()) {
      lines.removeAt(i);
      return true;
    }
    // The line's indentation is kept.
    qsizetype lead = 0;
    while (lead < lines[i].size() && lines[i][lead].isSpace()) ++lead;
    const QString replaced = lines[i].left(lead) + line;
    if (replaced == lines[i]) return false;
    lines[i] = replaced;
    return true;
  }
  if (value.isEmpty()) return false;
  // With 8 lines the entry goes in at index 7, ahead of the last line; an empty list gives index
  // 0.
  lines.insert(qMax(0, int(lines.size()) - 1), line);
  return true;
}

}  // namespace

QStringList ModificaSignProXml(const QStringList& lines, const QString& paz, const QString& motivo, bool* changed) {
  QStringList out = lines;
  const bool a = editEntry(out, QStringLiteral("user_name"), paz);
  const bool b = editEntry(out, QStringLiteral("signing_reason"), motivo);
  // Both edits have run by now; calling them inside the || would skip the second whenever the
  // first changed something.
  if (changed) *changed = a || b;
  return out;
}

TQuorDevice::TQuorDevice() { LeggiDati(); }
TQuorDevice::~TQuorDevice() {
  if (g_shared == this) g_shared = nullptr;
}

// Before SetShared, or after its object is destroyed, callers get a fallback built on first need.
// A reference kept from then does not follow a later SetShared.
TQuorDevice& TQuorDevice::Shared() {
  if (g_shared) return *g_shared;
  static TQuorDevice own;
  return own;
}

void TQuorDevice::SetShared(TQuorDevice* device) { g_shared = device; }

QString TQuorDevice::UserIniFile() { return UserIniPath(QStringLiteral("device")); }
QString TQuorDevice::ProgramIniFile() { return settings::programFolder() + QStringLiteral("/device.ini"); }

void TQuorDevice::LeggiDati() {
  QString file = UserIniFile();
  // One file is used whole: a user file hides the program's file, and the two are not merged.
  if (!QFileInfo::exists(file)) file = ProgramIniFile();
  if (!QFileInfo::exists(file)) return;
  settings::IniFile ini(file);
  if (ini.ValueExists(QStringLiteral("Device"), QStringLiteral("1"))) {
    listaDevice.clear();
    // Numbering must have no gaps: with keys 1, 2 and 4 the loop stops at 3 and entry 4 is not
    // read.
    for (int i = 1;; ++i) {
      const QString key = QString::number(i);
      if (!ini.ValueExists(QStringLiteral("Device"), key)) break;
      listaDevice << key + QLatin1Char('=') + ini.ReadString(QStringLiteral("Device"), key);
    }
  }
  const QString c = QStringLiteral("Config");
  DirLm = ini.ReadString(c, QStringLiteral("DirLm"), settings::programFolder() + QStringLiteral("/config.ini"));
  DirScambio = ini.ReadString(c, QStringLiteral("DirScambio"), settings::programFolder());
  // The present value is the default here and for the switches, so a missing key leaves it as it
  // was.
  IDSTudio = ini.ReadString(c, QStringLiteral("IDSTudio"), IDSTudio);
  ServerURL = ini.ReadString(c, QStringLiteral("ServerURL"), kServerURL);
  RestIP = ini.ReadString(c, QStringLiteral("RestIP"));
  RestPort = ini.ReadString(c, QStringLiteral("RestPort"), QStringLiteral("8086"));
  UseWifiDevice = ini.ReadBool(c, QStringLiteral("UseWifiDevice"), UseWifiDevice);
  UseUSBDevice = ini.ReadBool(c, QStringLiteral("UseUSBDevice"), UseUSBDevice);
  UseServerQuor = ini.ReadBool(c, QStringLiteral("UseServerQuor"), UseServerQuor);
  UseWacom = ini.ReadBool(c, QStringLiteral("UseWacom"), UseWacom);
  UseTouchScreen = ini.ReadBool(c, QStringLiteral("UseTouchScreen"), UseTouchScreen);
  WacomApp = ini.ReadString(c, QStringLiteral("WacomApp"));
  WacomData = ini.ReadString(c, QStringLiteral("WacomData"));
  DatiLetti = true;
}

void TQuorDevice::SalvaDati() {
  // Built in memory and written at once: a failed write leaves the old file whole.
  settings::IniFile doc;
  const QString file = UserIniFile();
  // Starting from the existing text keeps sections and keys that are not written below.
  if (QFileInfo::exists(file)) doc.SetText(settings::IniFile(file).Text());
  // Without this, a list cut from three entries to two would leave key 3 behind and LeggiDati
  // would read it back.
  doc.EraseSection(QStringLiteral("Device"));
  for (int i = 0; i < listaDevice.size(); ++i) {
    const QString& line = listaDevice[i];
    const int eq = line.indexOf(QLatin1Char('='));
    // Keys are renumbered by position, so 4=Pad in first place is stored as key 1, which keeps the
    // numbering free of gaps.
    doc.WriteString(QStringLiteral("Device"), QString::number(i + 1), eq >= 0 ? line.mid(eq + 1) : line);
  }
  if (UseWifiDevice && DirScambio.isEmpty()) {
    DirScambio = settings::programFolder();
    QDir().mkpath(DirScambio);
  }
  const QString c = QStringLiteral("Config");
  doc.WriteString(c, QStringLiteral("DirLm"), DirLm);
  doc.WriteString(c, QStringLiteral("DirScambio"), DirScambio);
  doc.WriteString(c, QStringLiteral("IDSTudio"), IDSTudio);
  doc.WriteString(c, QStringLiteral("ServerURL"), ServerURL);
  doc.WriteString(c, QStringLiteral("RestPort"), RestPort);
  doc.WriteBool(c, QStringLiteral("UseWifiDevice"), UseWifiDevice);
  doc.WriteBool(c, QStringLiteral("UseUSBDevice"), UseUSBDevice);
  doc.WriteBool(c, QStringLiteral("UseServerQuor"), UseServerQuor);
  doc.WriteBool(c, QStringLiteral("UseWacom"), UseWacom);
  doc.WriteBool(c, QStringLiteral("UseTouchScreen"), UseTouchScreen);
  doc.WriteString(c, QStringLiteral("WacomApp"), WacomApp);
  doc.WriteString(c, QStringLiteral("WacomData"), WacomData);
  QSaveFile out(file);
  const QByteArray text = doc.Text().toUtf8();
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
    throw settings::IniError(QStringLiteral("Impossibile scrivere il file %1").arg(file));
}

// Wacom is tested first, then the tablet library, then USB, so with both UseWifiDevice and
// UseUSBDevice on the tablet library is taken. A null result is no error: it means Wacom or no
// kind at all.
loader::OnDemandLibrary* TQuorDevice::CaricaDll(QWidget*) {
  if (!DatiLetti) LeggiDati();
  if (UseWacom) {
    if (!QFileInfo::exists(WacomApp)) throw lm::Error(QStringLiteral("Applicativo Wacom non trovato."));
    return nullptr;
  }
  if (UseWifiDevice || UseServerQuor) {
    loader::OnDemandLibrary* lib = library(RestLibrary);
    if (!lib->load()) throw lm::Error(QStringLiteral("LMSignRest.dll non trovata o non valida"));
    return lib;
  }
  if (UseUSBDevice || UseTouchScreen) {
    loader::OnDemandLibrary* lib = library(UsbLibrary);
    if (!lib->load()) throw lm::Error(QStringLiteral("LMSignUSB.dll non trovata o non valida"));
    return lib;
  }
  return nullptr;
}

QSize TQuorDevice::CaptureSize() const { return UseWifiDevice ? QSize(480, 100) : QSize(316, 271); }

void TQuorDevice::FirmaDocumento(QWidget* owner, QObject* picture, QObject* btnFirma, const QString& filename,
                                 const QString& paz, const QString& motivo) {
  if (!isdevice()) {
    if (picture) picture->setProperty("tag", 0);
    throw lm::Error(QStringLiteral("Acquisizione firma non impostata"));
  }
  if (UseWacom) {
    FirmaWacom(filename, paz, motivo);
    return;
  }
  loader::OnDemandLibrary* lib = CaricaDll(owner);
  if (!lib || !lib->resolve("FirmaDoc")) return;
  QImage bmp(CaptureSize(), QImage::Format_ARGB32);
  // QImage leaves new pixels uninitialised, so the background is set before the library draws.
  bmp.fill(Qt::white);
  CaptureFn fn = nullptr;
  if (!lib->resolve(UseTouchScreen ? "FirmaScreen" : "FirmaDoc", fn)) return;
  if (!fn(owner, &bmp)) return;
  if (picture) {
    picture->setProperty("pixmap", QPixmap::fromImage(bmp));
    picture->setProperty("visible", true);
    picture->setProperty("tag", 1);
  }
  if (btnFirma) btnFirma->setProperty("visible", false);
}

// There is no isdevice check: with no kind on, or with Wacom, CaricaDll gives null and the result
// is false. A library that cannot be loaded still throws.
bool TQuorDevice::FirmaImmagine(QWidget* owner, QImage& bmp) {
  loader::OnDemandLibrary* lib = CaricaDll(owner);
  SignImageFn fn = nullptr;
  if (!lib || !lib->resolve("FirmaImg", fn)) return false;
  return fn(owner, &bmp, 0);
}

void TQuorDevice::FirmaWacom(const QString& filename, const QString& paz, const QString& motivo) {
  if (!QFileInfo::exists(WacomApp)) throw lm::Error(QStringLiteral("Applicativo Wacom non trovato"));
  QString file = filename;
  if (file.isEmpty()) {
    ui::showMessage(QStringLiteral("Scegliere il pdf da firmare"));
    file = ui::openFileName(QString(), QStringLiteral("Pdf (*.pdf)"));
    if (file.isEmpty()) return;
  }
  // The settings file is optional: if it is missing or cannot be opened, the program starts with
  // no edit.
  if (!WacomData.isEmpty() && QFileInfo::exists(WacomData)) {
    QFile in(WacomData);
    if (in.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(in.readAll());
      in.close();
      const bool crlf = text.contains(QStringLiteral("\r\n"));
      QStringList lines = text.split(QLatin1Char('\n'));
      for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
      // A final line break leaves an empty last element after split. It is taken off so that the
      // insertion point stays ahead of the real last line, and put back on writing.
      const bool endsWithBreak = !lines.isEmpty() && lines.last().isEmpty();
      if (endsWithBreak) lines.removeLast();
      bool changed = false;
      const QStringList edited = ModificaSignProXml(lines, paz, motivo, &changed);
      if (changed) {
        const QString sep = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QSaveFile out(WacomData);
        const QByteArray bytes = (edited.join(sep) + (endsWithBreak ? sep : QString())).toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
          throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(WacomData));
      }
    }
  }
  // The settings must be on disk by now, as the program runs on its own and is not waited for. The
  // path goes as one argument, so spaces in it need no quotes.
  if (!QProcess::startDetached(WacomApp, {file}))
    throw lm::Error(QStringLiteral("Impossibile avviare l'applicativo Wacom %1").arg(WacomApp));
}

// ImpostaServerDialog must be set first; an empty std::function throws std::bad_function_call when
// called.
void TQuorDevice::ImpostaServer(QWidget* parent, int index, ds::DataSet* dsimpclin) {
  // The device page is our dialog too: the outside configuration tool is not part of this system.
  ImpostaServerDialog(parent, index, dsimpclin);
}
