#pragma once
// The print table of a stock list: the rows a grid shows, copied just before
// printing into a memory table that report templates read. CreaTabellaStampa shapes
// it once, when the window is made: the list dataset's fields (calculated ones as
// plain, writable fields, so a copied row keeps their values), then the readable
// names of the keys of the list's type, 30-character texts resolved as each row is
// copied.
//
//   TStampaTable kbmMemCar;
//   CreaTabellaStampa(IBDataSet1, kbmMemCar, 0, *DMMag());   // + Codice, Nome, Fornitore, Rappresentante
//   kbmMemCar.BeginCopy();                                  // the names read once
//   kbmMemCar.AppendCopies(rows of the source);             // values by field, names by key
#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

#include "MemDataSet.h"

namespace stock {

class TDMMag;

// One added name: this table's key field, matched on the list's key, gives the
// list's result column.
struct TStampaLookup {
  QString field;      // "Codice"
  QString keyField;   // this table's key ("ID_PROD")
  QString listTable;  // "PRODOTTI"
  QString listKey;    // "ID_PROD"
  QString listResult; // "CODICE"
  QString listWhere;  // extra condition of the list ("TIPO = 0"), empty for none
};

// The added names of a type (0 loads, 1 unloads, 2 and 6 losses, 3 products,
// 4 suppliers, 5 orders; any other: none).
std::vector<TStampaLookup> StampaLookups(int type);

class TStampaTable : public ds::MemDataSet {
public:
  explicit TStampaTable(QObject* parent = nullptr);

  std::vector<TStampaLookup> Lookups;
  TDMMag* Mag = nullptr;

  // The lists behind the names, read from the stock database once per copy.
  void BeginCopy();
  // The memory table opened and emptied.
  void Restart();
  // One source row (values of the source's fields in source order) with its names.
  std::vector<QVariant> MakeRow(ds::DataSet& source, int sourceRow) const;

private:
  std::vector<int> m_sourceIndex;  // this table's field -> source field (-1 none)
  std::vector<int> m_keyIndex;     // per lookup: the source's key field
  std::vector<int> m_nameIndex;    // per lookup: this table's name field
  std::vector<QHash<QString, QString>> m_names;
  std::vector<QHash<qint64, QString>> m_numberNames;  // the same lists by a numeric key
  ds::DataSet* m_sourceShape = nullptr;
  void mapSource(ds::DataSet& source);
};

// Shapes table after dataset with the names of type.
void CreaTabellaStampa(ds::DataSet& dataset, TStampaTable& table, int type, TDMMag& mag);

}  // namespace stock
