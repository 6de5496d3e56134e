// The template conversion library as the stock tests see it: the converted
// template prints "convertito <id>".
#include <QString>

#include "Report.h"

namespace db {
class Database;
}

extern "C" void ConvertiStampe(db::Database*, rpt::Report* report, int id) {
  report->LoadFromStream(QStringLiteral("LMREPORT 1\n"
                                        "page paper=A4 width=210 height=297 orientation=portrait left=10 top=10 right=10 "
                                        "bottom=10 copies=1\n"
                                        "band type=ReportTitle name=T1 height=10 dataset=\"\" newpage=0\n"
                                        "object kind=text name=Memo1 left=0 top=0 width=100 height=6 text=\"convertito %1\"\n"
                                        "end\n")
                             .arg(id)
                             .toUtf8());
}
