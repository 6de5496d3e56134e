#pragma once
// The suite's one scanner layer: SANE, opened on first use. Devices, the one to
// use (default: the first), a resolution, pages as QImage. Without libsane every
// call answers "Twain is not installed." (the message the users know).
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace scanner {

// The text of a missing scanner library.
QString NotInstalledText();  // "Twain is not installed."
// True when libsane can be opened and initialised; why tells otherwise.
bool Available(QString* why = nullptr);

struct Device {
  QString name;     // SANE's device name ("test:0")
  QString vendor, model;
  QString Caption() const;  // "vendor model (name)"
};
// The devices SANE finds (local and network). Throws lm::Error without libsane.
std::vector<Device> Devices();

// The device the user chose ("Seleziona Scanner twain", "Seleziona twain"), kept per
// user under "…\Lumetra\Scanner" Device; empty when none was chosen.
QString ChosenDevice();
void SetChosenDevice(const QString& name);

struct Page {
  QImage image;  // the scanned frame; its dots per metre set from dpi
  int dpi = 0;   // the resolution the scan ran at (0 when the device tells none)
};

struct ScanRequest {
  QString device;  // empty: the first device found
  int dpi = 0;     // 0: the device's own resolution
  bool multi = false;  // keep scanning pages until the feeder is empty (at most maxPages)
  int maxPages = 50;
  bool feeder = false;  // the document feeder (duplex when offered) where the device has one
};

// Scans one page (or, with multi, every page of the feeder). An empty result
// with no exception: cancelled or no document. Throws lm::Error with the
// device's status text when the scan fails, or NotInstalledText() without libsane.
std::vector<Page> Scan(const ScanRequest& request);

}  // namespace scanner
