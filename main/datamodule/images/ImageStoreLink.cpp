// The data module's side of the image store: the registered store and the one store
// request reported (the data module's requests: DMCltImagesContext.cpp).
#include "ImageStoreLink.h"

#include "SqlDataSet.h"
#include "LmError.h"
#include "LogFile.h"
#include "Prompter.h"

namespace {

// Not owned here: a later SetImageStore() replaces the pointer without deleting the old store.
IImageStore* g_store = nullptr;

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

}  // namespace

IImageStore* ImageStore() { return g_store; }
void SetImageStore(IImageStore* store) { g_store = store; }

QString ReadWindowAnswer(const QByteArray& buffer) {
  const auto* p = reinterpret_cast<const char16_t*>(buffer.constData());
  // Counts whole UTF-16 units, so an odd last byte is ignored: 7 bytes give room 3, and a text
  // without its terminating zero still ends there.
  const qsizetype room = buffer.size() / 2;
  qsizetype n = 0;
  while (n < room && p[n]) ++n;
  return QString::fromUtf16(p, n);
}

bool StoreImageReported(IImageStore& store, const TStoreImageRequest& request, ds::DataSet& images) {
  QString stored, why;
  bool ok = false;
  try {
    // Opened inside the try, so a dataset that cannot be opened is reported like a failed store.
    if (!images.active()) images.open();
    ok = store.StoreImageInArchive(request, images, stored, why);
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
    if (auto* le = dynamic_cast<const lm::Error*>(&e)) why = le->message();
  }
  // A refusal without a reason stays silent and is told only by the false result.
  if (!ok && !why.isEmpty()) {
    logLine(QStringLiteral("Immagine non memorizzata: %1").arg(why));
    ui::error(QStringLiteral("Immagine non memorizzata:\n%1").arg(why));
  }
  return ok;
}
