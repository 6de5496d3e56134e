#pragma once
// TReportStore: the report templates of one group in a table STAMPE, for every
// program that keeps templates (the main data module and the summaries program's
// period form on the configuration database, the stock program on the stock
// database). Rows are found by name within the group; a new row takes the group as
// TIPO and, when the dataset's own handlers gave it no ID, max(ID) + 1. Every change is posted and committed at once, so another
// workstation sees it and nothing waits for a later commit.
//
//   reports::TReportStore store(*IBStampe);      // "select * from STAMPE ..."
//   store.SetGroup("Prima_Nota");                // open, filtered on the group
//   store.Append("Copia", {}, design);           // posted and committed
//   store.Rename("Copia", "Mensile", true);      // refused: empty or taken name
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace ds {
class SqlDataSet;
}
namespace rpt {
class Report;
}

namespace reports {

class TReportStore {
public:
  // prepare runs once before the first open (the write statements of a dataset
  // that has none yet); the dataset's own new-record and before-post handlers run
  // before the store's.
  explicit TReportStore(ds::SqlDataSet& stampe, std::function<void(ds::SqlDataSet&)> prepare = {});

  ds::SqlDataSet& DataSet() const { return m_stampe; }
  const QString& Group() const { return m_group; }
  // The group the dataset shows (exact, letter case counts); opens it.
  void SetGroup(const QString& group);
  // Open (its write statements and handlers set once) and filtered on the group.
  void Open();

  QStringList Names();                  // the group's templates in table order
  bool Locate(const QString& name);     // the group's row of that name made current
  bool Exists(const QString& name);

  // A new row of the group; a null blob leaves its column empty.
  void Append(const QString& name, const QByteArray& older = {}, const QByteArray& current = {});
  // Refuses (false, why filled) an empty name and, with refuseTaken, one the group
  // already has (rows are found by name). False without a row named from.
  bool Rename(const QString& from, const QString& to, bool refuseTaken, QString* why = nullptr);
  bool Remove(const QString& name);     // false: no such row
  // The designer's plain save: REPORT_FR4 of the row of that name; false when none.
  bool StoreDesign(const QString& name, const QByteArray& current);
  // The current row's columns.
  QString CurrentName() const;
  QByteArray Older() const;             // REPORT
  QByteArray Current() const;           // REPORT_FR4
  void SetCurrentDesign(const QByteArray& current);  // REPORT_FR4 of the current row

  // Template files: ".fr3" is ours, ".frf" the older engine's (letter case ignored).
  enum class FileKind { Current, Older, Other };
  static FileKind KindOf(const QString& file);
  // A file offered for a new template: false when it does not exist (the caller says
  // "il file non esiste"); another kind fails with "Tipo file non corretto".
  static bool CheckNewFile(const QString& file);
  // The file's content into the current row (REPORT or REPORT_FR4 by its kind).
  // Refused before anything changes: another kind ("Tipo file non corretto"), a file
  // that cannot be read, a ".fr3" that is not a template of ours. Returns the kind.
  FileKind StoreFile(const QString& file);
  // A file imported into the current row (StoreFile) and the report on it: an older
  // template is first converted (convert(id), which stores what it made), the row read
  // again; the report then takes the row's REPORT_FR4 and name. Returns the kind.
  FileKind ImportFile(const QString& file, rpt::Report* report, const std::function<void(int id)>& convert);
  // Writes REPORT (older) or REPORT_FR4 of the current row to file, through a
  // temporary file renamed over it.
  void WriteFile(const QString& file, bool older) const;

  // program folder + "report/<group>" (made when missing): where templates are
  // exported to and imported from.
  static QString GroupFolder(const QString& group);
  // The stock file of a group: "<group>.fr3" in the program folder, else in its
  // folder of "report"; empty when neither exists.
  static QString StockFile(const QString& group);

private:
  void post();
  ds::SqlDataSet& m_stampe;
  QString m_group;
  std::function<void(ds::SqlDataSet&)> m_prepare;
  bool m_prepared = false;
};

}  // namespace reports

// Per-user key of the last template chosen in a group ("Report" under it).
QString ReportMemoryKey(const QString& group);  // "\software\quor software\lumetra\Stampe\" + group
