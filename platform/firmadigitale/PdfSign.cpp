#include "SignEArchivia.h"

namespace firmadigitale {

// Signing inside a PDF (a signature dictionary over the file's byte ranges) is
// not built yet: the call reports failure and the destination is not written.
bool TSignEArchivia::FirmaPdf(const QString&, const QString&, const QString&, const QString&, const QByteArray&, bool,
                              const QString&) {
  m_error = QStringLiteral("Firma dei pdf: servizio non ancora disponibile");
  return false;
}

}  // namespace firmadigitale
