// The exported functions of libLMSignUSB.so, by name: the pad window stands in
// for a signature pad or a touch screen.
#include "PadFirma.h"

#define LM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
bool capture(QWidget* owner, QImage* bmp, const QString& caption, bool fullScreen) {
  if (!bmp || bmp->isNull()) return false;
  TPadFirmaDlg dlg(*bmp, caption, fullScreen, owner);
  if (dlg.exec() != QDialog::Accepted) return false;
  *bmp = dlg.Canvas()->Result().convertToFormat(bmp->format());
  return true;
}
}  // namespace

// A signature on the white bitmap; true when the patient signed and confirmed.
LM_EXPORT bool FirmaDoc(QWidget* owner, QImage* bmp) { return capture(owner, bmp, QStringLiteral("Firma"), false); }
// The same over the whole screen (touch screen).
LM_EXPORT bool FirmaScreen(QWidget* owner, QImage* bmp) { return capture(owner, bmp, QStringLiteral("Firma"), true); }
// A signature drawn over a picture of the archive.
LM_EXPORT bool FirmaImg(QWidget* owner, QImage* bmp, int) {
  return capture(owner, bmp, QStringLiteral("Firma sull'immagine"), false);
}
