// The registers read the practice's record structure (IMP_MODULE STRUCT_2) and
// the folders' machine logs (DIAGNOSI.M2), both stored XML that older versions
// and hand edits wrote: the kinds, their field labels, the list they define and
// the records of a period either come out or the structure error is raised,
// never a crash.
#include <QDate>
#include <QDomDocument>
#include <cstddef>
#include <cstdint>

#include "LmError.h"
#include "MemDataSet.h"
#include "registers/RegisterLists.h"

using namespace registers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QList<TRecordKind> kinds;
  QDomDocument doc;
  try {
    kinds = LoadRecordKinds(bytes, doc);
  } catch (const lm::Error&) {
  }
  const QString text = QString::fromUtf8(bytes);
  const QDate from(2000, 1, 1), to(2030, 12, 31);
  for (int i = 0; i < kinds.size() && i < 16; ++i) {
    QStringList labels;
    try {
      labels = RecordKindLabels(doc, kinds[i].number);
    } catch (const lm::Error&) {
      continue;
    }
    if (labels.size() > 200) continue;  // a list of that many columns is not a structure
    ds::MemDataSet list;
    DefineRecordFields(list, labels);
    list.open();
    for (const TAestheticRecord& r : AestheticRecords(text, kinds[i].number, int(labels.size()), from, to)) {
      list.append();
      list.fieldByName(QStringLiteral("Data")).setAsDate(r.data);
      for (int c = 0; c < r.values.size(); ++c) list.field(3 + c).setAsString(r.values[c].left(50));
      list.post();
    }
  }
  (void)AestheticRecords(text, 1, 4, from, to);
  return 0;
}
