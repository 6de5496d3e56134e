#pragma once
// The address book's data, without windows: the cards of every listed data file read
// by TRubricaThread into one in-memory table sorted on the name, the filters, the
// numbers of a card, the call settings and the call itself.
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <vector>

namespace db {
class Database;
}
namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace contacts {

// The cards' statement, run on each data file.
QString ContactSql();
// The card table: the statement's columns and FILE (the file's index in the list, from 0).
void DefineCardFields(ds::MemDataSet& cards);

// A listed data file, as the loader attaches to it on its own.
struct TContactFile {
  QString databaseName;
  QStringList params;
  int dialect = 3;
};
TContactFile ContactFileOf(db::Database& d);

// Reads the cards of every file on attachments of its own, then sorts them on ALLCOG.
// A stop request is honoured before each file and each row; the table is filled only
// when the thread ran to its end (Completed()).
class TRubricaThread : public QThread {
public:
  TRubricaThread(QList<TContactFile> files, ds::MemDataSet& cards, QObject* parent = nullptr);
  bool Completed() const { return m_completed; }
  QString ErrorText;  // the files that could not be read, one line each

protected:
  void run() override;

private:
  QList<TContactFile> m_files;
  ds::MemDataSet& m_cards;
  bool m_completed = false;
};

// --- filters
// The name begins with the text, ignoring case (an empty text lets every card through).
bool NameMatches(const QString& allcog, const QString& text);
// Any of the four numbers contains the text, ignoring case.
bool PhoneMatches(const QString& telcell, const QString& telefono, const QString& telufficio, const QString& fax,
                  const QString& text);
// Cards of the kinds checked: exactly one checked shows that kind (CLI_FOR 0 patients,
// 1 suppliers); both or neither show every card.
bool KindMatches(int cliFor, bool clienti, bool fornitori);

// The card rows a user can show or hide, in the order of the numbers' list.
struct TCardRows {
  bool telefono = true, cellulare = true, ufficio = true, email = false, fax = false, indirizzo = true,
       citta = false;
};
// The non-empty numbers among TELEFONO, TELCELL, TELUFFICIO, FAX whose rows are shown.
QStringList CardNumbers(const ds::DataSet& card, const TCardRows& rows);

// --- calls
// The number dialled: "+39" in front unless it begins with "+" or "00".
QString CallNumber(const QString& number);
// "Rubrica" values of the per-user store.
struct TContactSettings {
  int openType = 0;        // 1: in a window; else full screen
  bool hasShowCall = false;
  int showCall = 0;        // 0 off, 1 "callto" link, 2 the calling program
  QString callProgramm, paramProgramm;
};
TContactSettings ReadContactSettings();
void WriteContactSettings(const TContactSettings& s);
// What a call does, for the number chosen; false when nothing could be started
// (mode 1: "Skype non installato" told). Mode 0 or no "ShowCall" does nothing.
bool Call(const QString& number);

// The icon of a patient category (CATEGORY_AN.ICONA by SIGLA); 0 when none.
int CategoryIcon(db::Database& config, const QString& fflag);

}  // namespace contacts
