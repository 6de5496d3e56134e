#pragma once
// The folder lists of the checked data files, without windows: the unpaid balances
// (TUnpaidBalances), the expected revenue (TExpectedRevenue) and the folder list
// (TFolderList, which also closes and deletes folders). Each reads the files in turn
// (TFileReading: a failed file is rolled back and reported, what it gave stays), one
// statement per file with its values bound, the due-date balance of a folder from the
// file's procedure SALDO_DA_SCADENZE, and fills its memory table in one go per file.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "Currency.h"
#include "FileReading.h"
#include "FolderRules.h"
#include "MemDataSet.h"

namespace db {
class Database;
class Query;
}

class TFolderReading : public TFileReading {
public:
  TFolderReading();
  virtual ~TFolderReading() = default;
  ds::MemDataSet dxMemData1;  // one row per folder listed
  int ContRec = 0;            // the number given to the last row appended

  // Empties the list and reads every file (nullptr: not checked), in list order; the
  // list sorted on "Cognome;Nome" at the end. False when a file failed or a stop came.
  bool Load(const std::vector<db::Database*>& files);
  // One file: its statement, its rows; false when it failed (its rows read so far stay).
  bool ElaboraFile(int file, db::Database* d);
  // The folder's balance from its due dates, on the file's procedure statement.
  static Currency SaldoDaScadenze(db::Query& proc, int codice, int cartella);

protected:
  // The statement of the current choices.
  virtual folders::TFolderQuery Query() const = 0;
  // The columns of the statement read by CaricaRighe, resolved once per file into src.
  virtual QStringList SourceColumns() const = 0;
  // One row of the statement into v (the table's width); false leaves it out.
  virtual bool CaricaRighe(int file, db::Query& q, db::Query& proc, std::vector<QVariant>& v) = 0;
  virtual void BeforeLoad() {}
  virtual void AfterLoad() {}
  // Declares the fields shared by the lists' address line and net deposit balance.
  void AddCalcFields(const char* saldoField);
  std::vector<int> src;  // statement column of each SourceColumns entry
  int cContRec = -1;
  int width = 0;  // the stored fields of a row (the calculated ones follow)
};

// "Sospesi di pagamento".
class TUnpaidBalances : public TFolderReading {
public:
  TUnpaidBalances();
  folders::TUnpaidFilter filter;
  ds::MemDataSet dxMemData2;  // one row: Preventivo, Maturato, Acconti, Sospeso
  Currency totPreventivo, totMaturato, totAcconti, totSospeso;
  // The note of the current row into its patient's ANAGRAFICA.ALTRO of file, committed.
  void WriteNote(db::Database& file, const QString& note);

protected:
  folders::TFolderQuery Query() const override { return folders::UnpaidQuery(filter); }
  QStringList SourceColumns() const override;
  bool CaricaRighe(int file, db::Query& q, db::Query& proc, std::vector<QVariant>& v) override;
  void BeforeLoad() override;
  void AfterLoad() override;
};

// "Previsione entrate".
class TExpectedRevenue : public TFolderReading {
public:
  TExpectedRevenue();
  folders::TRevenueFilter filter;
  // One row of four totals, its fields named by the screen's texts (quote, accrued,
  // deposits, expected revenue); made again by MakeTotals.
  ds::MemDataSet dxMemData2;
  void MakeTotals(const QStringList& names);
  QStringList totalNames;
  Currency totPreventivo, totMaturato, totAcconti, totPrevisione;

protected:
  folders::TFolderQuery Query() const override { return folders::RevenueQuery(filter); }
  QStringList SourceColumns() const override;
  bool CaricaRighe(int file, db::Query& q, db::Query& proc, std::vector<QVariant>& v) override;
  void BeforeLoad() override;
  void AfterLoad() override;
};

// A folder picked in the list: the position of its data file, patient and folder.
struct TFolderKey {
  int file;
  int codice;
  int cartella;
};

// "Elenco Cartelle".
class TFolderList : public TFolderReading {
public:
  TFolderList();
  folders::TFolderListFilter filter;
  double PrevMin = 0, PagMin = 0;  // 0: no minimum
  QHash<QString, QString> controlloGestione;  // Sigla -> Descrizione, for LKCONTROLLO_GEST

  // Closes (today's closing date) or deletes the folders, in their order: one statement
  // per data file, each folder committed on its own. A failure rolls back the folder it
  // was on and is thrown; the folders before it stay done. fileOf gives a file's
  // connection (nullptr: the file is not available, which fails the run there).
  // A folder with money records other than due dates (payments, invoices, deposits)
  // is not deleted, as in the main program: the fiscal records are kept. The folders
  // so left are given back, each as "file n: paziente c, cartella k".
  static QStringList CancellaCartelle(bool del, const std::vector<TFolderKey>& keys,
                               const std::function<db::Database*(int)>& fileOf, const QDate& today);

protected:
  folders::TFolderQuery Query() const override { return folders::FolderListQuery(filter); }
  QStringList SourceColumns() const override;
  bool CaricaRighe(int file, db::Query& q, db::Query& proc, std::vector<QVariant>& v) override;
};
