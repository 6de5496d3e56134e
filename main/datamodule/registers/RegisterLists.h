#pragma once
// The practice-wide lists of the registers window beyond the sterilisation register,
// with no window: custom records (masks), free queries, issued documents, images
// found by tag and the daily cash register. Each reads the chosen patient data files
// in order into an in-memory list whose rows carry nFile (1-based) and recCont.
#include <QDate>
#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "Currency.h"
#include "Registers.h"

namespace db {
class Database;
class Query;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace registers {

// --- reading the files

// Reads each chosen file (none chosen: all) through read, in a read-only transaction
// of its own; the rows it gives (full width, in the list's field order) are added to
// the list once the file is read whole, with nFile and recCont when the list has them.
// A file that fails adds nothing and is named in the result (logged to "messaggi").
using TFileReader =
    std::function<void(db::Database& file, db::Transaction& tr, int index, std::vector<std::vector<QVariant>>& rows)>;
TRunResult ReadEachFile(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                        const TFileReader& read);
// Defines the list from the columns of sql opened on the file in a read-only
// transaction (no rows kept; D1 and D2 today), then nFile and recCont; check runs
// first on a statement of that transaction.
void LearnColumns(ds::MemDataSet& list, db::Database& first, const QString& sql,
                  const std::function<void(db::Query&)>& check);
// The display label of a column name: lower case, first letter upper case.
QString ColumnLabel(const QString& name);
// Sorts by "Data" when the list has such a field (any case) and goes to the first row.
void SortByData(ds::MemDataSet& list);

// --- custom records (mode 1)

QString StructureError();  // "Errore nella lettura delle impostazioni struttura record"
struct TRecordKind {
  QString name;
  int number = 0;
};
// STRUCT_2 of the IMP_MODULE row with that ID; empty when none.
QByteArray ReadRecordStructure(db::Database& config, int id);
// Parses the mask document into doc and lists its kinds ("Button" children of the root,
// "Tag" 0 when missing). Throws lm::Error(StructureError()) when empty or without root.
QList<TRecordKind> LoadRecordKinds(const QByteArray& structure, QDomDocument& doc);
// The field labels of a kind ("campi": Windows-1252 lines in base64). Throws
// lm::Error(StructureError()) when the kind or its "campi" is missing.
QStringList RecordKindLabels(const QDomDocument& doc, int number);
// Data, Cognome, Nome, C0 ... (labels given), nFile, recCont.
void DefineRecordFields(ds::MemDataSet& list, const QStringList& labels);
// The records of a kind: clinical (structure 20: NOTE rows) or aesthetic (DIAGNOSI.M2).
TRunResult LeggiRegistrazioni(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                              bool clinical, int kind, const QDate& d1, const QDate& d2);
// The aesthetic records of one M2 document within the period: date and values C0...;
// records with an empty or bad "CData" are left out.
struct TAestheticRecord {
  QDate data;
  QStringList values;
};
QList<TAestheticRecord> AestheticRecords(const QString& m2, int kind, int fieldCount, const QDate& d1, const QDate& d2);

// --- free queries (mode 2)

// Refuses an empty text ("Testo query non introdotto") or one that does not begin with
// "select" ("La query non è una query di selezione perchè non inizia con Select").
void CheckSelectText(const QString& text);
// Learns the statement's columns on the file (it must prepare as one SELECT, else
// "La query non è una query di selezione") and defines them, then nFile and recCont.
void DefineQueryFields(ds::MemDataSet& list, db::Database& first, const QString& text);
// Runs the select on each chosen file in a read-only transaction; a failing file is named.
TRunResult LeggiQuery(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                      const QString& text);
// Runs an UPDATE or DELETE (as the engine prepares it; anything else is refused) on
// each chosen file in order, each committed on its own. A failure (a refused kind
// included) stops the run and throws lm::Error naming the file and those already changed.
void EseguiUpdate(const std::vector<TDataFile>& files, const QSet<int>& chosen, const QString& text);

// --- issued documents (mode 3)

QString DocumentSql();                             // the base statement (astrquery)
QString DocumentKindLine(const QList<int>& kinds);  // "and idtipo in (...)"; empty for none
QString ImageDocumentSql();
// The kinds offered: item text and kind (-1 "Tutti").
QList<QPair<QString, int>> DocumentKindItems();
// The document statement's columns on the first file (no rows), then nFile and recCont.
void DefineDocumentFields(ds::MemDataSet& list, db::Database& first);
TRunResult LeggiDocumenti(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                          const QList<int>& kinds, bool images, const QDate& d1, const QDate& d2);
// "Visualizza File", "Visualizza Scansione", "Visualizza Rtf" or empty.
QString VisualizzaText(const QVariant& link, const QVariant& scandoc, const QVariant& rtf);
// The archive folder's path: SIGNED_FOLDER, else "archiviazione/index.xml" beside the program.
QString ArchivePath(const QString& signedFolder, const QString& programFolder);

// Names of the files copied into one folder in one run: a name already copied in this
// run gets "_2", "_3" ... before its suffix; an older file of that name is replaced.
class TCopyNames {
public:
  explicit TCopyNames(const QString& folder) : m_folder(folder) {}
  QString Target(const QString& fileName);
  // Copies source into the folder (replacing an older file); false when it cannot.
  bool Copy(const QString& source);

private:
  QString m_folder;
  QSet<QString> m_used;
};

// --- images by tag (mode 4)

struct TTagFilter {
  QString andText, orText, notText;
};
// The tag conditions, bound and grouped: "and (TAG containing :TAG_AND or TAG containing
// :TAG_OR) and not TAG containing :TAG_NOT", each part only when its text is given.
QString TagLines(const TTagFilter& f);
QString TagCountSql(const TTagFilter& f);
QString TagImageSql(const TTagFilter& f);
// The period of a search: excluded, 1/1/1000 to today + 365 days.
TPeriod TagPeriod(bool excluded, const QDate& d1, const QDate& d2, const QDate& today);
// The images found over every file (all of them); a file that fails counts nothing.
int ContaImmagini(const std::vector<TDataFile>& files, const TTagFilter& f, const QDate& d1, const QDate& d2);
// The image statement's columns, then nFile and recCont.
void DefineTagFields(ds::MemDataSet& list);
TRunResult LeggiImmagini(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                         const TTagFilter& f, const QDate& d1, const QDate& d2);
// The page combo: perPage -1 gives "1"; else "1/n" ... "n/n".
QStringList PageItems(int total, int perPage);
// The tags in use, each text once, in the order met.
QStringList UsedTags(ds::DataSet& list);

// --- the daily cash register (mode 5)

QString CashSql();
void DefineCashFields(ds::MemDataSet& list);
// TotTipoPag and TotCasseBanche: SIGLA, Descrizione, Entrata, Uscita; TotOp: Sigla,
// Descrizione, Data, Entrata, Uscita.
void DefineTotalFields(ds::MemDataSet& tot, bool withData);
// Codes and descriptions of payment types, desks and operators.
using TCodes = QHash<QString, QString>;
struct TCashLookups {
  TCodes tipiPag, casse, operatori;
};
TRunResult LeggiIncassi(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                        const QDate& d1, const QDate& d2, const QString& siglacurop, const TCashLookups& codes);
// The three totals over the list's rows; TotOp rows take d1 as their date.
void CalcolaTotali(ds::DataSet& list, ds::MemDataSet& totTipoPag, ds::MemDataSet& totCasse, ds::MemDataSet& totOp,
                   const TCashLookups& codes, const QDate& d1);
// Expenses, incomes, giros and movements without cash are not opened from the list.
bool CashRowOpens(int tipo);

}  // namespace registers

class TDMClt;

namespace registers {

// --- signing the listed documents (mode 3)

// A list row as signing needs it.
struct TSignRow {
  int nFile = 0;  // 1-based
  int codiceCliente = 0, iddoc = 0, idtipo = 0;
  QString titolo, guidDoc, signed_;
};
TSignRow SignRowOf(ds::DataSet& list);
// Signs the row's file through the data module and stores SIGNED and HASH in its
// document or image row; a row already signed is left alone (false). A document or
// invoice gone raises "Documento <titolo> <titolo> non trovato".
class TRegistersContext;
bool FirmaRiga(TRegistersContext& dm, const TSignRow& row);
// The same on the data module's context (DMCltRegistersContext.cpp).
bool FirmaRiga(TDMClt& dm, const TSignRow& row);

}  // namespace registers
