/*
 * Runs the scanner commands: choosing a device, scanning pages into the patient's images, and
 * scanning one picture for a caller. The scans all go through scan(), which takes the chosen
 * device and the dpi of sensori.ini and shows the reason when it fails, so its callers only have
 * to cope with an empty list. The patient's images receive each page as JPEG bytes through the
 * context.
 */
#include "ScannerCommands.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QCursor>
#include <QGuiApplication>

#include "ImagesContext.h"
#include "Devices.h"
#include "Exif.h"
#include "Folders.h"
#include "IniFile.h"
#include "LmError.h"
#include "LogFile.h"
#include "Prompter.h"
#include "Scanner.h"

namespace images {

namespace {

// The pages of one scan; empty with the reason shown when it could not run.
std::vector<scanner::Page> scan(bool multi) {
  if (!scanner::Available()) {
    ui::error(scanner::NotInstalledText());
    return {};
  }
  scanner::ScanRequest r;
  r.device = ChosenScanner();
  r.dpi = ScannerDpi();
  r.multi = multi;
  // Override cursors are stacked, so each way out below restores this one exactly once; on a
  // scanner error that happens before the message, which would otherwise appear under the wait
  // cursor.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<scanner::Page> pages;
  try {
    pages = scanner::Scan(r);
  } catch (const lm::Error& e) {
    // No scanner, a device gone, a page the driver could not give: said, nothing stored.
    QGuiApplication::restoreOverrideCursor();
    ui::error(e.message());
    return {};
  } catch (...) {
    QGuiApplication::restoreOverrideCursor();
    throw;
  }
  QGuiApplication::restoreOverrideCursor();
  return pages;
}

void scanIntoImages(TImagesContext& dm, bool multi) {
  if (dm.CurId() <= 0) return;
  QAction* single = dm.Action("ActionImgTwainScan");
  // A "Tag" of 1 on the single-scan action asks for one scan stored with csubito set. It is read
  // and then cleared before scanning, so a failed scan or a multi-page one does not leave it for
  // the next.
  const bool noFront = !multi && single->property("Tag").toInt() == 1;
  single->setProperty("Tag", 0);
  const QString product = ChosenScanner().isEmpty() ? QStringLiteral("scanner") : ChosenScanner();
  for (const scanner::Page& page : scan(multi)) {
    imaging::ExifFields exif;
    exif.dateTime = QDateTime::currentDateTime();
    exif.description = QStringLiteral("Scansione da ") + product;
    exif.dpi = page.dpi;
    AcqDpiCorrente = page.dpi;
    // The file name is empty because the picture travels as bytes; noFront goes in as csubito.
    dm.InsertImgFromStream(imaging::EncodeJpeg(page.image, exif, -1), QString(), noFront, false);
  }
}

void chooseScanner() {
  const int chosen = ChooseScannerIndex(QStringLiteral("Seleziona Scanner twain"));
  if (chosen < 0) return;
  const auto devices = scanner::Devices();
  // The devices are listed again after the choice, so the index is checked against the new list,
  // which may be shorter.
  if (chosen < int(devices.size())) scanner::SetChosenDevice(devices[size_t(chosen)].name);
}

}  // namespace

QString ChosenScanner() { return scanner::ChosenDevice(); }

int ChooseScannerIndex(const QString& caption) {
  if (!scanner::Available()) {
    ui::error(scanner::NotInstalledText());
    return -1;
  }
  const auto devices = scanner::Devices();
  if (devices.empty()) {
    ui::information(QStringLiteral("Nessuno scanner trovato"));
    return -1;
  }
  QStringList captions;
  for (const auto& d : devices) captions << d.Caption();
  return ui::chooseItem(caption, QStringLiteral("Scanner"), captions);
}

int ScannerDpi() {
  settings::IniFile ini(QDir(settings::programFolder()).filePath(QStringLiteral("sensori.ini")));
  const int dpi = ini.ReadInteger(QStringLiteral("Scanner"), QStringLiteral("Dpi"), 0);
  // A missing or negative value becomes 0, which leaves the resolution to the scanner: -300 gives
  // 0, 300 stays 300.
  return dpi > 0 ? dpi : 0;
}

QImage ScanOnePicture() {
  const auto pages = scan(false);
  return pages.empty() ? QImage() : pages.front().image;
}

QImage ScanOnePicture(TDMClt&) { return ScanOnePicture(); }

void BindScannerCommands(TImagesContext& dm) {
  // Sets a caption only where the action has none, so a text given earlier is kept.
  auto caption = [&dm](const char* name, const char* text) {
    QAction* a = dm.Action(QString::fromLatin1(name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(text));
  };
  caption("ActionImgTwainScan", "Scansione");
  caption("ActionImgTwainScanMulti", "Scansione multi immagine");
  caption("ActionTwainSource", "Seleziona Scanner twain");
  // The handlers hold dm by reference, so the context must outlive the bound commands.
  dm.BindCommand("ActionImgTwainScan", [&dm] { scanIntoImages(dm, false); });
  dm.BindCommand("ActionImgTwainScanMulti", [&dm] { scanIntoImages(dm, true); });
  dm.BindCommand("ActionTwainSource", [] { chooseScanner(); });
}

}  // namespace images
