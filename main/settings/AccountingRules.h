#pragma once
// Rules of the accounting, fiscal-heading and health-expense pages that need no
// window: the logo limits, the reset of the invoice counters, the sector-study
// exchange files.
#include <QString>

class TDMClt;
namespace ds {
class DataSet;
}

namespace settingsdlg {

// The largest logo accepted, in bytes.
constexpr qint64 kMaxLogoBytes = 1024000;
// Why a picture cannot be a heading's logo; empty when it can.
QString LogoRefusal(const QString& path);

// Every heading row: PROGRESSIVO 0 and, unless noAnno, APICE "/" + year; each posted.
void AzzeraProgressivi(ds::DataSet& headings, bool noAnno, int year);

// The sector-study tables as files beside the program.
QString StudiSettoreXml();       // "StudiSettore.xml"
QString StudiSettoreQueryXml();  // "StudiSettore_Query.xml"
// Both tables written; true when both files were.
bool EsportaStudiSettore(TDMClt& dm);
// Both tables replaced from the files; the second is not touched when the first
// fails. The import routine reports its failures by raising.
bool ImportaStudiSettore(TDMClt& dm);

// A sector-study row that titles a section (drawn in the title style).
bool IsStudiSettoreTitle(const QString& clifor);

}  // namespace settingsdlg
