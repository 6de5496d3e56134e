#pragma once
// The cash book's rows and totals without windows: the period's receipts and payments
// of the ticked data files (book rows), the sums per cash desk and, below each, per
// payment type, and the opening balances (year-start balance plus the movements from
// 1 January to the day before the period). TFormPrimaNota binds it to its grids.
#include <QDate>
#include <QHash>
#include <QMap>
#include <array>
#include <bitset>
#include <functional>
#include <vector>

#include "CashRules.h"
#include "MemDataSet.h"

namespace db {
class Database;
class Query;
}  // namespace db

struct TCashDeskItem {
  QString code, descr;
};

// Reads the fields of a money record (a query record or a dataset row): a field is
// found by name once (`column`, -1 when the record lacks it) and read by position,
// as a load reads every row of a query; a missing field reads as null.
struct TRecordReader {
  std::function<int(const QString& field)> column;
  std::function<QVariant(int column)> at;
  std::function<Currency(int column)> moneyAt;  // a null amount reads as zero
  QVariant get(int c) const { return c < 0 ? QVariant() : at(c); }
  QString text(int c) const { return get(c).toString().trimmed(); }
  int integer(int c) const { return get(c).toInt(); }
  Currency money(int c) const { return c < 0 ? Currency() : moneyAt(c); }
  QVariant get(const QString& f) const { return get(column(f)); }
  QString text(const QString& f) const { return text(column(f)); }
  int integer(const QString& f) const { return integer(column(f)); }
  Currency money(const QString& f) const { return money(column(f)); }
  Currency amount() const;  // IMPORTO + IMPORTO_TASSE + IMPORTOIVA + IMPORTORA
};
TRecordReader ReaderOf(const db::Query& q);
namespace ds {
class DataSet;
}
TRecordReader ReaderOf(ds::DataSet& d);

class TCashBook {
public:
  TCashBook();

  ds::MemDataSet Book;      // dxMemData1: book rows
  ds::MemDataSet Desks;     // dxMemData2: one row per cash desk
  ds::MemDataSet PayTypes;  // dxMemData2Dett: one row per cash desk and payment type

  // The configuration the load reads (the period form's lists).
  std::vector<TCashDeskItem> desks;       // CASSA_BANCHE in sigla order
  QMap<QString, QString> payTypeNames;    // TIPOPAG: SIGLA -> DESCRIZIONE
  QMap<QString, QString> accountNames;   // CONTI: SIGLA -> DESCRIZIONE
  QMap<QString, QString> operatorNames;  // OPERATORI: SIGLA -> DESCRIZIONE
  QMap<QString, Currency> yearStart;      // SALDI of the start date's year: SIGLA -> IMPORTO
  cash::TMovementFilter filter;
  bool saldi = false;  // "Saldi inizio anno"
  QDate from, to;
  // A file whose book query failed (the screen shows it in the exception box).
  std::function<void(int file, const QString& error)> onFileError;

  // The reload: desk rows, every ticked file's movements (nullptr: not ticked), the
  // opening sums when asked; the tables are sorted once at the end.
  void Load(const std::vector<db::Database*>& files);
  bool LoadFileMovements(int file, db::Database* database);
  bool LoadFileOpeningSums(int file, db::Database* database);
  // The current book row refilled from an edited movement; its totals count it once.
  void RefreshRowFromMovement(int file, const TRecordReader& mov);
  // The cash desk codes of the configured list, in order.
  QStringList DeskCodes() const;
  bool ActivateSaldi = false;
  int ContRec = 0;

private:
  // The book's columns in the order of Book's fields.
  enum BookColumn : int {
    Data, Descrizione, Entrata, Uscita, CB, Conto, Cognome, Nome, Indirizzo, Citta, Cap, Provincia, CF, nFile, ID,
    Tipo, Codice, Cartella, Dottore, TipoPag, DescrPag, Intestazione, Imponibile, Iva, RA, Bollo, Numero, Apice,
    Badge, Fatt_Differita, datascad, FLAG1, ContRecColumn, Cassa_Banca, LkConto, LkOp, LKTipoPag, BookColumns
  };
  // A book row being built, by column position; `given` marks the columns a
  // movement sets (an edited row keeps the others).
  struct BookRow {
    std::array<QVariant, BookColumns> v;
    std::bitset<BookColumns> given;
    void put(int c, QVariant x) {
      v[size_t(c)] = std::move(x);
      given.set(size_t(c));
    }
    const QVariant& operator[](int c) const { return v[size_t(c)]; }
  };
  struct DeskTot {
    QString code, descr;
    Currency sInizioAnno, sIniziale, entrate, uscite;
    Currency ivaE, bolloE, raE, impE, ivaU, bolloU, raU, impU;
  };
  struct PayTot {
    QString desk, code, descrCassa, descrPag;
    Currency entrate, uscite;
  };
  void CaricaSaldi();
  // The query head + filter condition + tail with D1, D2 and the condition's values bound;
  // committed, or rolled back (reported when report) on failure.
  bool RunFiltered(int file, db::Database* database, const QString& head, const QString& tail, const QDate& d1,
                   const QDate& d2, const std::function<void(db::Query&)>& read, bool report);
  // The movement's columns the book reads, by position in the record.
  struct Source {
    int data, conto, descrizione, autoid, tipo, codice, cartella, dottore, tipoPag, descrPag, saldata, importo, iva, ra,
        tasse, intestazione, numero, apice, badge, datascad, flag1, cassaBanca, bancaDiGiro;
    std::array<int, 7> billing;  // COGNOME NOME INDIRIZZO CITTA CAP PROVINCIA CF
    explicit Source(const TRecordReader& r);
    Currency amount(const TRecordReader& r) const;
  };
  void FillRowsFromMovement(int file, const TRecordReader& r, const Source& c);
  static void MovementColumns(BookRow& row, int file, const TRecordReader& r, const Source& c);
  static void SidesAndBilling(BookRow& row, int tipo, const TRecordReader& r, const Source& c);
  void AppendRow(BookRow& values);
  void AddPending();
  void SetLookups(BookRow& values) const;
  void AddToTotals(const BookRow& row, int sign);
  void ApplyOpeningSums(db::Query& q);
  void WriteTotals();
  QString DeskDescription(const QString& code) const;

  std::vector<std::vector<QVariant>> m_pending;  // rows read, added at once at the end of a load
  // Few rows each: found by a scan, without hashing a key per book row.
  std::vector<DeskTot> m_desks;
  std::vector<PayTot> m_pay;
  int DeskIndex(const QString& code) const;
};
