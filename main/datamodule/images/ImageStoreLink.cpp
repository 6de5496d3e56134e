// The data module's side of the image store: the registered store and the
// data module's image requests that go through it.
#include "ImageStoreLink.h"

#include "DMClt.h"
#include "DMMain.h"
#include "SqlDataSet.h"
#include "DocumentWindows.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "Prompter.h"

#include <QMdiSubWindow>

namespace {

IImageStore* g_store = nullptr;

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

}  // namespace

IImageStore* ImageStore() { return g_store; }
void SetImageStore(IImageStore* store) { g_store = store; }

bool TDMClt::ImageStoreAvailable() const { return g_store != nullptr; }

bool TDMClt::StoreImageRequest(const TStoreImageRequest& request) {
  if (!g_store) {
    logLine(QStringLiteral("StoreImageInArchive: archivio immagini non registrato (%1)")
                .arg(request.fileOrig.isEmpty() && request.MStream
                         ? QStringLiteral("%1 byte").arg(request.MStream->size())
                         : request.fileOrig));
    return false;
  }
  if (CurId() <= 0 || !IBImmagini) {
    logLine(QStringLiteral("Immagine non memorizzata: nessun paziente aperto"));
    ui::error(QStringLiteral("Nessun paziente aperto: immagine non memorizzata"));
    return false;
  }
  return StoreImageReported(*g_store, request, *IBImmagini);
}

QString ReadWindowAnswer(const QByteArray& buffer) {
  const auto* p = reinterpret_cast<const char16_t*>(buffer.constData());
  const qsizetype room = buffer.size() / 2;
  qsizetype n = 0;
  while (n < room && p[n]) ++n;
  return QString::fromUtf16(p, n);
}

bool StoreImageReported(IImageStore& store, const TStoreImageRequest& request, ds::DataSet& images) {
  QString stored, why;
  bool ok = false;
  try {
    if (!images.active()) images.open();
    ok = store.StoreImageInArchive(request, images, stored, why);
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
    if (auto* le = dynamic_cast<const lm::Error*>(&e)) why = le->message();
  }
  if (!ok && !why.isEmpty()) {
    logLine(QStringLiteral("Immagine non memorizzata: %1").arg(why));
    ui::error(QStringLiteral("Immagine non memorizzata:\n%1").arg(why));
  }
  return ok;
}

bool TDMClt::StoreImageInArchive(const QString& file, bool noFront) {
  TStoreImageRequest r;
  r.fileOrig = file;
  r.csubito = AcqImportInCorso ? AcqCollegaSubito : noFront;
  return StoreImageRequest(r);
}

bool TDMClt::StoreJpegInArchive(const QByteArray& jpeg, bool noFront) {
  TStoreImageRequest r;
  r.MStream = &jpeg;
  r.csubito = noFront;
  return StoreImageRequest(r);
}

bool TDMClt::InsertImgFromStream(const QByteArray& jpeg, const QString& file, bool noFront, bool origPath) {
  // The active document window names the zone (2125 wParam 0, a 30-byte buffer).
  QByteArray zone(30, '\0');
  QMdiSubWindow* active = nullptr;
  if (IMainFrame* f = MainFrame()) active = f->ActiveDocumentWindow();
  if (active) SendToDocumentWindow(active, 2125, 0, reinterpret_cast<ipc::LPARAM>(zone.data()));
  // The archive in front inserts the picture itself (its strip and position rules).
  if (active && DocumentWindowTag(active) == 11)
    if (auto* archive = dynamic_cast<TImageWindowTarget*>(active->widget())) {
      return jpeg.isEmpty() ? archive->InsertImageFile(file, noFront) : archive->InsertImageJpeg(jpeg, noFront);
    }
  TStoreImageRequest r;
  if (!jpeg.isEmpty()) r.MStream = &jpeg;
  r.fileOrig = file;
  r.csubito = noFront;
  r.origPath = origPath;
  r.zona = ReadWindowAnswer(zone).trimmed();
  return StoreImageRequest(r);
}
