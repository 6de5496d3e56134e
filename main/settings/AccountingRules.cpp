/*
 * Checks a logo file, resets the invoice counters and moves the two sector-study tables to and
 * from XML files in the program folder. Export and import share the two path functions, so one
 * reads what the other wrote. Both work on the data module's own datasets, and the filter on the
 * STUDISETT dataset is lifted for the duration and then put back.
 */
#include "AccountingRules.h"

#include <QDir>
#include <QFileInfo>

#include "DMShared.h"
#include "DataSet.h"
#include "Folders.h"
#include "SqlDataSet.h"

namespace settingsdlg {

QString LogoRefusal(const QString& path) {
  const QFileInfo info(path);
  // The limit itself is accepted: 1024000 bytes pass, 1024001 are refused. The format is judged by
  // the suffix alone, in either case.
  if (info.size() > kMaxLogoBytes) return QString::fromUtf8("Immagine superiore ad 1 MB, scegliere un immagine più piccola");
  if (info.suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Formato gif non supporato. Scegliere un jpeg, png o bmp");
  return {};
}

void AzzeraProgressivi(ds::DataSet& headings, bool noAnno, int year) {
  for (headings.first(); !headings.eof(); headings.next()) {
    headings.edit();
    headings.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);
    // With year 2024 APICE becomes "/2024"; with noAnno the old text stays and only the counter is
    // reset.
    if (!noAnno) headings.fieldByName(QStringLiteral("APICE")).setAsString(QStringLiteral("/%1").arg(year));
    headings.post();
  }
  // The loop moves the caller's cursor, so it is left on the first row rather than past the end.
  headings.first();
}

QString StudiSettoreXml() { return QDir(settings::programFolder()).filePath(QStringLiteral("StudiSettore.xml")); }
QString StudiSettoreQueryXml() {
  return QDir(settings::programFolder()).filePath(QStringLiteral("StudiSettore_Query.xml"));
}

namespace {
// Every row of STUDISETT, title rows included, while the exchange runs.
struct Unfiltered {
  ds::DataSet& d;
  bool was;
  // The earlier filter state is remembered and restored by the destructor, so it also comes back
  // when an import raises.
  explicit Unfiltered(ds::DataSet& ds) : d(ds), was(ds.filtered()) { d.setFiltered(false); }
  ~Unfiltered() { d.setFiltered(was); }
};
}  // namespace

bool EsportaStudiSettore(TDMClt& dm) {
  Unfiltered all(*dmshared::IBStudiSettore(dm));
  for (ds::DataSet* d : {static_cast<ds::DataSet*>(dmshared::IBStudiSettore(dm)), static_cast<ds::DataSet*>(dmshared::IBStudiSettQuery(dm))})
    if (!d->active()) d->open();
  // The second export runs only after the first succeeds, so a false result can leave the first
  // file written and the second one as it was.
  return dmshared::ExportDataSetXml(dm, *dmshared::IBStudiSettore(dm), StudiSettoreXml(), false) &&
         dmshared::ExportDataSetXml(dm, *dmshared::IBStudiSettQuery(dm), StudiSettoreQueryXml(), false);
}

bool ImportaStudiSettore(TDMClt& dm) {
  Unfiltered all(*dmshared::IBStudiSettore(dm));
  return dmshared::ImportDataSetXml(dm, *dmshared::IBStudiSettore(dm), StudiSettoreXml(), false, true) &&
         dmshared::ImportDataSetXml(dm, *dmshared::IBStudiSettQuery(dm), StudiSettoreQueryXml(), false, true);
}

// Surrounding blanks are ignored but case counts: "T  " is a title, "t" is not.
bool IsStudiSettoreTitle(const QString& clifor) { return clifor.trimmed() == QLatin1String("T"); }

}  // namespace settingsdlg
