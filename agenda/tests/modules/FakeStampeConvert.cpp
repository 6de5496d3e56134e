// A stand-in of the template conversion library for the tests: with the entry
// it leaves an empty template of the current format named after the template's ID.
#include "FbDatabase.h"
#include "Report.h"

#ifdef LM_WITH_ENTRY
extern "C" void ConvertiStampe(db::Database*, rpt::Report* report, int id) {
  report->Clear();
  report->FileName = QStringLiteral("convertita %1").arg(id);
}
#else
extern "C" void NessunaConversione() {}
#endif
