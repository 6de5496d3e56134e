#pragma once
// Rules of the settings dialog that need no window: which datasets each page
// opens, where the program runs from, INI values written only when changed.
#include <QString>
#include <QStringList>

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
class SqlDataSet;
}

namespace settingsdlg {

// Write statements for the data-file list ("select * from DB where vista = :vista"):
// table DB has no key, so a row is found by its view, file, host and order as read.
void SetDataFileRowStatements(ds::SqlDataSet& dataSet);

}  // namespace settingsdlg

namespace settingsdlg {

// The table name of a new price list from the typed name: upper case, "COD_" in
// front unless it starts with "COD", blanks as "_", cut to 31 characters; then
// checked against [A-Z0-9_] (the configuration database is dialect 1, so the name
// goes into CREATE TABLE bare). Empty when the typed name is empty or refused.
QString NewPriceListName(const QString& typed);
extern const char* const kBadPriceListName;  // the message for a refused name

}  // namespace settingsdlg
