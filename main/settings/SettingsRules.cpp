/*
 * Collects the settings dialog's decisions that need no window: page captions and datasets,
 * address and file-system checks, INI writes, SQL texts, and report and module lists. Price-list
 * names go through SelectedPriceListTable before they are put into a statement. The statement
 * setters install insert, update and delete SQL on the dataset they are given; there the OLD_
 * parameters find the row as it was read, and the plain ones carry its values.
 * CheckFolderDefaultsRow supports the LISTINODEF statements by keeping MODULO unique.
 */
#include "SettingsRules.h"

#include <QCoreApplication>
#include <QStorageInfo>

#include "Folders.h"
#include "IniFile.h"

namespace settingsdlg {

const char* const kLumetraKey = "\\software\\quor software\\lumetra";
const char* const kTracelonKey = "Quor.Tracelon_Application";

QString PageCaption(int page) {
  // The order must follow TPage, since the page number is the index: pgPrestazioni is 7 and gives
  // "Elenco Prestazioni". A page added to the enum needs its caption at the same position.
  static const char* const captions[pgCount] = {
      "Generale",      "Anagrafiche", "Agenda",         "Cartelle cliniche", "Contabilità",          "Convenzioni",
      "Documenti",     "Elenco Prestazioni", "Email",    "Immagini",          "Intestazioni fiscali", "Mod. Digitale",
      "Mod. Curanimbus", "Operatori e tipologie", "Password", "Sistema TS", "...Altro"};
  return page >= 0 && page < pgCount ? QString::fromUtf8(captions[page]) : QString();
}

// The names are component names, so they must match the data module's datasets exactly. Pages
// without a case, such as pgEmail and pgCloud, get an empty list.
QStringList PageDatasets(int page) {
  switch (page) {
    case pgGenerale: return {"IBSQLDB", "IBPost"};
    case pgAnagrafiche: return {"IBCat", "IBSuff_an", "IBImpCont"};
    case pgOperatori: return {"IBDSOperatori", "IBDSTipologie", "IBOP_VAR", "IBImpCont"};  // IMP_CONTAB: the bound switches
    case pgPrestazioni:
      return {"IBDSElencoCod", "IBDSOperatori", "IBDSTipologie", "IBIcone", "IBConv", "IBConvAnEnte", "IBImpCont"};
    // Shares the list of the next case, so a change there affects both pages.
    case pgIntestazioni:
    case pgSistemaTS: return {"IBDSOperatori", "IBIva", "IBImpCont", "IBIntestazioni"};
    case pgContabilita:
      return {"IBImpCont",   "IBCassaBanche", "IBSaldi",          "IBTipoPag",     "IBIntestazioni",
              "IBModuliDef", "IBIva",         "IBStudiSettore",   "IBStudiSettQuery", "IBDSTipologie"};
    case pgConvenzioni: return {"IBImpCont", "IBConv", "IBConvAnEnte"};
    case pgPassword: return {"IBPwd"};
    case pgImmagini: return {"IB_IMPIMG", "IBSQLDB"};
    case pgAgenda: return {"IBDSOperatori"};
    case pgCartelle: return {"IBModuliDef", "IBTIPI_CART", "IBDSAllSfondi", "IBDSElencoCod", "IBControlloGestione"};
    case pgDocumenti: return {"IBStampe"};
    case pgAltro: return {"IBReparti", "IBRepOp", "IBRepLis", "IBDSOperatori", "IBModuliDef"};
    default: return {};
  }
}

bool ProgramOnNetworkPath() {
  // The type is that of the volume holding the program folder. It is lower-cased because the names
  // below are compared exactly; a type not listed counts as local.
  const QByteArray type = QStorageInfo(settings::programFolder()).fileSystemType().toLower();
  for (const char* fs : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ncpfs"})
    if (type == fs) return true;
  return false;
}

// The default should be the one used when the key is read elsewhere, because a value equal to it
// leaves an absent key absent. With no key and def 0, value 0 writes nothing and returns false,
// while value 1 is written.
bool WriteIntegerIfChanged(settings::IniFile& ini, const QString& section, const QString& key, int value, int def) {
  if (ini.ReadInteger(section, key, def) == value) return false;
  ini.WriteInteger(section, key, value);
  return true;
}

bool WriteBoolIfChanged(settings::IniFile& ini, const QString& section, const QString& key, bool value, bool def) {
  if (ini.ReadBool(section, key, def) == value) return false;
  ini.WriteBool(section, key, value);
  return true;
}

}  // namespace settingsdlg

#include <QRegularExpression>

#include "FbDatabase.h"

namespace settingsdlg {

bool IsValidIPv4(const QString& text) {
  if (text.trimmed().isEmpty()) return true;
  static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 4; ++i)
    if (m.captured(i).toInt() > 255) return false;
  return true;
}

bool DatabaseHasTable(const QString& connection, const QString& user, const QString& password, const QString& table) {
  // A connection of its own, so the test does not touch a database the program already has open.
  db::Database database;
  database.setSqlDialect(1);
  database.setLoginPrompt(false);
  database.setDatabaseName(connection);
  database.setParams({"user_name=" + user, "password=" + password});
  database.open();
  QString found;
  {
    // The block ends the query and the transaction before the database they use is closed.
    db::Transaction tr(&database);
    tr.start();
    db::Query q(&database, &tr);
    q.setSQL(QStringLiteral("SELECT DISTINCT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG=0 "
                            "and RDB$RELATION_NAME = :NAME"));
    q.bind(QStringLiteral("NAME"), table);
    // Firebird pads system names with blanks, hence the trim. The final comparison is exact, so a
    // table created with an unquoted name must be given in upper case.
    found = q.scalar().toString().trimmed();
    tr.commit();
  }
  database.close();
  return found == table;
}


}  // namespace settingsdlg

#include "LmError.h"
#include "SqlDataSet.h"

namespace settingsdlg {

void SetDataFileRowStatements(ds::SqlDataSet& d) {
  // Insert and update are both built from this one list, so a column added here reaches both
  // statements.
  static const QString cols = QStringLiteral(
      "HOST, PROTOCOLLO, FILEDB, UID, PWD, LOGINPROMPT, RUOLO, VISTA, DB_ID, PWDFILE, LOGINFILEPROMPT, FINACTIVE, IDORDER");
  auto where = [](const QString& p) {
    // In SQL null = null is not true, so a plain comparison would miss rows without a host or
    // order. coalesce turns both sides into '' or -1: a null IDORDER compares as -1 = -1. The
    // casts give the parameters a type inside coalesce.
    return QStringLiteral(" where VISTA = :%1VISTA and FILEDB = :%1FILEDB and coalesce(HOST, '') = "
                          "coalesce(cast(:%1HOST as varchar(60)), '') and coalesce(IDORDER, -1) = "
                          "coalesce(cast(:%1IDORDER as integer), -1)")
        .arg(p);
  };
  QString values;
  for (const QString& c : cols.split(QStringLiteral(", "))) values += (values.isEmpty() ? ":" : ", :") + c;
  d.setInsertSQL("insert into DB (" + cols + ") values (" + values + ")");
  QString sets;
  for (const QString& c : cols.split(QStringLiteral(", "))) sets += (sets.isEmpty() ? "" : ", ") + c + " = :" + c;
  // The set part takes the new values and the where part the old ones, so a row is still found
  // after its file or host was edited.
  d.setModifySQL("update DB set " + sets + where(QStringLiteral("OLD_")));
  // The delete uses the parameters without prefix, where the row's values are unchanged.
  d.setDeleteSQL("delete from DB" + where(QString()));
}

}  // namespace settingsdlg

#include "TableName.h"

namespace settingsdlg {

QString SelectedPriceListTable(const QString& listed) { return db::CheckedTableName(listed.trimmed()); }

// An empty result means that one of the names was refused, so the caller has to test it before
// executing. SELECT * copies by position, so both tables need the same columns in the same order.
QString CopyPriceListSql(const QString& to, const QString& from) {
  const QString t = SelectedPriceListTable(to), f = SelectedPriceListTable(from);
  if (t.isEmpty() || f.isEmpty()) return QString();
  return QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(t, f);
}

QString DropPriceListSql(const QString& name) {
  const QString t = SelectedPriceListTable(name);
  return t.isEmpty() ? QString() : QStringLiteral("DROP TABLE %1").arg(t);
}

QString BadListedPriceListName(const QString& listed) {
  return QStringLiteral("Il listino \"%1\" ha un nome che non si può usare nei comandi del database (solo lettere "
                        "maiuscole senza accenti, cifre e _, al massimo 31 caratteri): operazione non eseguita.")
      .arg(listed.trimmed());
}

void DiagnosisFont(const QString& text, QFont& font, TColor& color) {
  try {
    StringToFont(text, font, color);
  } catch (const EConvertError&) {
    // Font and colour are both set again, so nothing that a failed parse may have left in them
    // remains.
    font = QFont(QStringLiteral("Arial"));
    font.setPointSize(12);
    color = clRed;
  }
}

QStringList ReportSectionItems() {
  return {"Documenti", "Fatture", "Preventivi", "Cartelle cliniche", "Immagini", "Riepiloghi e statistiche",
          "<Mostra Tutto>"};
}

// The item number is the position in ReportSectionItems, so both lists must change together. Item
// 6, "<Mostra Tutto>", reaches the default and returns the empty list that switches the filter
// off.
QStringList ReportSectionGroups(int item) {
  switch (item) {
    case 0: return {"Lettere"};
    case 1: return {"Fatturazione"};
    case 2: return {"Preventivi", "Avanzamento_cure"};
    case 3: return {"Cartella_clinica", "Cartella_ortodontica", "Estetica_dettaglio"};
    case 4: return {"Immagini"};
    case 5:
      return {"Prima_Nota", "Estratto_Conto", "Fatture",   "Scadenziario", "Sospesi",   "Previsioni",
              "Bilancio_Medici", "Statistiche cliniche", "Compensi_Operatori", "Richiami", "Compleanni", "Anagrafiche"};
    default: return {};
  }
}

QString EmailPreviewHtml(const QString& text) {
  // replace works in place, so it needs a copy: "a\r\nb" becomes "a<br>b", while a lone LF stays.
  QString html = text;
  return html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
}

QString SecondChartCaption(const QString& modulo) {
  const QString m = modulo.trimmed();
  // Starts as true because an empty value takes 1 without calling toInt. So "" gives the caption
  // for 1, " 7 " the one for 7, and "abc" clears ok and returns an empty string.
  bool ok = true;
  const int value = m.isEmpty() ? 1 : m.toInt(&ok);
  if (!ok) return QString();
  if (value == 1) return QStringLiteral("Sf. Grafico Decidui (automatico per eta < 6)");
  if (value == 7) return QStringLiteral("Sf. Grafico Uomo");
  return QStringLiteral("Sf. Grafico 2");
}

void SetDepartmentLinkStatements(ds::SqlDataSet& d) {
  auto where = [](const QString& p) {
    // PREF may be null, so both sides fall back to -1 and a link without an order is still found.
    return QStringLiteral(" where ID_REPARTO = :%1ID_REPARTO and SIGLA_ELEMENTO = :%1SIGLA_ELEMENTO and TIPO = "
                          ":%1TIPO and coalesce(PREF, -1) = coalesce(cast(:%1PREF as smallint), -1)")
        .arg(p);
  };
  d.setInsertSQL(QStringLiteral("insert into REPARTO_ASSOC (ID_REPARTO, SIGLA_ELEMENTO, TIPO, PREF) values "
                                "(:ID_REPARTO, :SIGLA_ELEMENTO, :TIPO, :PREF)"));
  // ID_REPARTO, SIGLA_ELEMENTO and TIPO are both changed and searched for, so the search has to
  // use the OLD_ values.
  d.setModifySQL(QStringLiteral("update REPARTO_ASSOC set ID_REPARTO = :ID_REPARTO, SIGLA_ELEMENTO = :SIGLA_ELEMENTO, "
                                "TIPO = :TIPO, PREF = :PREF") +
                 where(QStringLiteral("OLD_")));
  d.setDeleteSQL(QStringLiteral("delete from REPARTO_ASSOC") + where(QString()));
}

void SetFolderDefaultsStatements(ds::SqlDataSet& d) {
  d.setInsertSQL(QStringLiteral("insert into LISTINODEF (MODULO, DESCR, PREZZIARIO, GRAFICO, GRAFICO1, DESCRFTACC) "
                                "values (:MODULO, :DESCR, :PREZZIARIO, :GRAFICO, :GRAFICO1, :DESCRFTACC)"));
  // A row moved from module 1 to 4 is found by OLD_MODULO = 1 and then stores 4.
  d.setModifySQL(QStringLiteral("update LISTINODEF set MODULO = :MODULO, DESCR = :DESCR, PREZZIARIO = :PREZZIARIO, "
                                "GRAFICO = :GRAFICO, GRAFICO1 = :GRAFICO1, DESCRFTACC = :DESCRFTACC where MODULO = "
                                ":OLD_MODULO"));
  d.setDeleteSQL(QStringLiteral("delete from LISTINODEF where MODULO = :MODULO"));
}

// The values are text, as a pick list needs them. The numbering skips 5, so a position is not a
// module number: "6" stands at index 4. The static list lives until the program ends, so the
// reference stays valid.
const std::vector<std::pair<QString, QString>>& FolderDefaultModules() {
  static const std::vector<std::pair<QString, QString>> modules{{QStringLiteral("1"), QStringLiteral("Odontoiatrica")},
                                                                {QStringLiteral("2"), QStringLiteral("Ortodontica")},
                                                                {QStringLiteral("3"), QStringLiteral("Gnatologia")},
                                                                {QStringLiteral("4"), QStringLiteral("Generale")},
                                                                {QStringLiteral("6"), QStringLiteral("MedEstetica")},
                                                                {QStringLiteral("7"), QStringLiteral("Estetica")}};
  return modules;
}

// Throws before anything is written; the caller must run it before the post and let the exception
// stop it.
void CheckFolderDefaultsRow(ds::DataSet& d) {
  const ds::Field& f = d.fieldByName(QStringLiteral("MODULO"));
  if (f.isNull() || f.asString().trimmed().isEmpty())
    throw lm::Error(QStringLiteral("Scegliere il modulo della cartella (colonna \"Modulo\")."));
  const int module = f.asInteger();
  // Rows not fetched yet could hold the same module, so all are read before comparing.
  d.fetchAll();
  // recNo counts from 1 and valueAt from 0: record 3 is index 2. The current row is skipped, or it
  // would count as its own duplicate.
  const int current = d.recNo() - 1;
  for (int i = 0; i < d.fetchedCount(); ++i)
    if (i != current && d.valueAt(i, f.index()).toInt() == module)
      throw lm::Error(QStringLiteral("Il modulo %1 ha già la sua riga in \"Sfondi e Listini\".").arg(module));
}

}  // namespace settingsdlg
