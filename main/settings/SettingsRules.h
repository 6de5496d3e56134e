#pragma once
// Rules of the settings dialog that need no window: which datasets each page
// opens, where the program runs from, INI values written only when changed.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace settings {
class IniFile;
}

namespace settingsdlg {

// The pages of the dialog, in tab order.
enum TPage {
  pgGenerale, pgAnagrafiche, pgAgenda, pgCartelle, pgContabilita, pgConvenzioni, pgDocumenti, pgPrestazioni,
  pgEmail, pgImmagini, pgIntestazioni, pgModDigitale, pgCloud, pgOperatori, pgPassword, pgSistemaTS, pgAltro,
  pgCount
};
// The tab caption of a page.
QString PageCaption(int page);
// The component names of the data module's datasets a page opens (IBIMP_CLIN,
// opened for every page, is not listed).
QStringList PageDatasets(int page);

// The program's folder lies on a network file system (NFS, SMB/CIFS, ...).
bool ProgramOnNetworkPath();

// Writes an integer only when it differs from the stored one (def when absent);
// true when written.
bool WriteIntegerIfChanged(settings::IniFile& ini, const QString& section, const QString& key, int value, int def);
bool WriteBoolIfChanged(settings::IniFile& ini, const QString& section, const QString& key, bool value, bool def);

// The registry key of the suite's per-user values.
extern const char* const kLumetraKey;  // "\software\quor software\lumetra"
// Its presence shows the cephalometric-support button.
extern const char* const kTracelonKey;  // "Quor.Tracelon_Application"

}  // namespace settingsdlg

namespace settingsdlg {

// A dotted IPv4 address, four parts from 0 to 255 (empty is allowed: no address).
bool IsValidIPv4(const QString& text);

// Opens the database named by the connection string with the typed user and
// password (no role), looks for a user table of that name and closes again.
// Connection errors throw db::Error.
bool DatabaseHasTable(const QString& connection, const QString& user, const QString& password, const QString& table);


}  // namespace settingsdlg

namespace ds {
class DataSet;
class SqlDataSet;
}

namespace settingsdlg {

// Write statements for the data-file list ("select * from DB where vista = :vista"):
// table DB has no key, so a row is found by its view, file, host and order as read.
void SetDataFileRowStatements(ds::SqlDataSet& dataSet);

}  // namespace settingsdlg

#include <QFont>

#include "FontText.h"

namespace settingsdlg {

// --- price lists, agreements, departments, documents, e-mail (the pages of the
//     registry, folders, documents, e-mail, agreements, departments and price lists)

// The configuration database is dialect 1: a table name cannot be quoted there, so
// a price-list name goes into a statement only as a plain name ([A-Z0-9_], at most
// 31 characters). The table a listed name stands for, taken as read (trimmed);
// empty when it is not such a name.
QString SelectedPriceListTable(const QString& listed);
// "INSERT INTO to SELECT * FROM from" / "DROP TABLE name" for checked names; empty
// when a name is refused.
QString CopyPriceListSql(const QString& to, const QString& from);
QString DropPriceListSql(const QString& name);
// The message for a listed name that is refused.
QString BadListedPriceListName(const QString& listed);

// The diagnosis font of the chart from its stored text; a malformed text gives
// red Arial 12.
void DiagnosisFont(const QString& text, QFont& font, TColor& color);

// The section filter of the document grid: its items in order and the report
// groups (STAMPE.TIPO) each shows; an empty list is every group (filter off).
QStringList ReportSectionItems();
QStringList ReportSectionGroups(int item);

// The e-mail preview: the message text with every CR LF as "<br>".
QString EmailPreviewHtml(const QString& text);

// The caption of the folder-defaults column GRAFICO1 for a module value: 1 (also
// empty) the deciduous chart, 7 the male chart, otherwise "Sf. Grafico 2"; empty
// when the value is no number (the column is hidden then).
QString SecondChartCaption(const QString& modulo);

// Write statements for the department links (REPARTO_ASSOC has no key): a row is
// found by its department, element, kind and order as read.
void SetDepartmentLinkStatements(ds::SqlDataSet& dataSet);
// Write statements for the folder defaults (LISTINODEF has no key; one row per module).
void SetFolderDefaultsStatements(ds::SqlDataSet& dataSet);
// The folder modules a folder default row may be given ("1" "Odontoiatrica" ... "7" "Estetica").
const std::vector<std::pair<QString, QString>>& FolderDefaultModules();
// Before a folder default row is posted: refused (lm::Error) without a module or with
// the module of another row, which the statements above would write and delete with it.
void CheckFolderDefaultsRow(ds::DataSet& dataSet);

}  // namespace settingsdlg
