// Fiscal codes and VAT numbers come from typed text and card readers.
#include "FiscalCode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
  CheckVatNumber(text, false);
  CheckFiscalCode(text, QString());
  Pazdata p;
  DecodeFiscalCode(text, p);
  const QStringList parts = text.split(QLatin1Char('|'));
  if (parts.size() >= 3) {
    QString s, n;
    SplitFiscalFullName(parts[0], parts[1], parts[2], s, n);
  }
  FiscalUndoOmocodia(text);
  FiscalSurnameLetters(text);
  FiscalNameLetters(text);
  return 0;
}
