/*
 * Turns a caught failure into display text: the suite's own error types are tested first, what()
 * comes last, and an exception_ptr is rethrown to reach the same tests.
 */
#include "AppError.h"

#include "LmError.h"
#include "Net.h"

namespace fixformato {

QString ErrorText(const std::exception& e) {
  if (const auto* lm = dynamic_cast<const lm::Error*>(&e)) return lm->message();
  if (const auto* n = dynamic_cast<const net::Error*>(&e)) return n->message();
  return QString::fromUtf8(e.what());
}

QString ErrorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return ErrorText(x);
  } catch (...) {
    return QStringLiteral("Errore sconosciuto");
  }
}

}  // namespace fixformato
