#pragma once
// The scanner commands (platform/scanner, SANE in place of TWAIN): "Seleziona
// Scanner twain" keeps the chosen device per user; "Scansione" and "Scansione
// multi immagine" store each page in the patient's images; the patient's photo
// takes one page.
#include <QImage>
#include <QString>

class TDMClt;

namespace images {

class TImagesContext;

void BindScannerCommands(TImagesContext& dm);
// The scanner chosen by the user (per-user value), empty for the first found.
QString ChosenScanner();
// One page from the chosen scanner; null when cancelled, refused or failed (told).
QImage ScanOnePicture();
QImage ScanOnePicture(TDMClt& dm);  // the same, as the chart libraries call it
// The scanners offered by their captions under caption: the index chosen, -1
// when cancelled or when there is none (said). Throws lm::Error when SANE fails.
int ChooseScannerIndex(const QString& caption);
// "sensori.ini" [Scanner] Dpi beside the program (0: the scanner's own).
int ScannerDpi();

}  // namespace images
