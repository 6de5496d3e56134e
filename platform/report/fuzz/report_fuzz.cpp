// Templates arrive as blobs of the configuration database and as files anyone
// may have edited: the reader must refuse what it cannot read with a
// FormatError and never crash or hang; what it accepts must write back to a
// template that reads the same, and its texts must parse or be refused.
#include <cstddef>
#include <cstdint>

#include "BenchSupport.h"
#include "Expression.h"
#include "ReportFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lmfuzz::app("report_fuzz");
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // Most inputs should get past the header.
  if (!bytes.startsWith("LMREPORT")) bytes.prepend("LMREPORT 1\n");
  rpt::Template t;
  try {
    t = rpt::ReadTemplate(bytes);
  } catch (const rpt::FormatError&) {
    return 0;
  }
  const QByteArray written = rpt::WriteTemplate(t);
  rpt::Template back;
  try {
    back = rpt::ReadTemplate(written);
  } catch (const rpt::FormatError&) {
    __builtin_trap();  // what we wrote must read
  }
  if (rpt::WriteTemplate(back) != written) __builtin_trap();
  for (const rpt::Band& b : t.bands)
    for (const rpt::ReportObject& o : b.objects) {
      try {
        (void)rpt::ParseText(o.text);
      } catch (const rpt::ExpressionError&) {
      }
    }
  return 0;
}
