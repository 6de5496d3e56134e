// Any bytes are read or refused with the reading's own messages; what is read, written
// and read again gives the same rows (a kind other than 1 is written as 2).
#include <QByteArray>
#include <QString>
#include <cstdlib>

#include "TArt21.h"

using namespace fiscal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
  TArt21Read first;
  try {
    first = ReadTArt21(in);
  } catch (const TArt21Error& e) {
    if (QString::fromUtf8(e.what()) != QLatin1String("File non valido")) std::abort();
    return 0;
  }
  if (!first.error.isEmpty() && !first.error.contains(QStringLiteral("non è un"))) std::abort();
  for (TArt21Row& r : first.rows) r.soggetto = r.soggetto == 1 ? 1 : 2;
  QByteArray out;
  TArt21Sender s = first.sender;
  if (s.progr.isEmpty()) s.progr = QStringLiteral("0");
  if (s.totInvii.isEmpty()) s.totInvii = QStringLiteral("0");
  try {
    out = BuildTArt21(s, first.rows);
  } catch (const TArt21Error&) {
    return 0;  // a sender the header did not fill (empty or not a number) is refused
  }
  const TArt21Read second = ReadTArt21(out);
  if (!second.error.isEmpty() || second.rows != first.rows) std::abort();
  if (BuildTArt21(s, second.rows) != out) std::abort();
  return 0;
}
