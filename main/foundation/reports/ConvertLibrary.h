#pragma once
// The conversion library of the older engine's templates: "libLMStampeConvert.so"
// beside the program, entry ConvertiStampe(connection, report, STAMPE.ID), which
// loads the converted form of that row's older template into the report.
namespace db {
class Database;
}
namespace rpt {
class Report;
}

namespace reports {

// True when the library was loaded and its entry ran; false (report untouched) when
// the library is missing or has no entry. The library is freed after the call.
bool ConvertWithLibrary(db::Database* database, rpt::Report* report, int id);

}  // namespace reports
