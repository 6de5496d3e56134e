#pragma once
// The treatments tree of the chart windows (the dental chart's "Prestazioni", the
// aesthetic chart's "Terapie da fare"): the tree model over the chart rows with the
// list's captions and displays, the highlight ("Evidenzia") and the colour of a
// row, one code for every chart window.
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

#include "DataSetTreeModel.h"

namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

// A column of the list: field and caption.
struct TClinTreeColumn {
  const char* field;
  const char* caption;
};

// Check boxes for FATTO and STATO (and CONVENZIONE when asked), the treatment icon,
// the type's description, the row's colour; "Pag."/"Fatt." as "Si"/"No" or, with
// numericFlags, "1"/"0" (a null value keeps the plain text).
class TClinTreeModel : public ds::DataSetTreeModel {
public:
  TClinTreeModel(ds::DataSet* clin, std::vector<TClinTreeColumn> columns, QObject* parent = nullptr);
  bool numericFlags = false;
  bool convenzioneCheck = false;
  QString fieldOf(int column) const;
  int columnOfField(const char* field) const;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::IgnoreAction; }
  static QString TypeDescription(const QString& sigla);

private:
  std::vector<TClinTreeColumn> m_columns;
};

namespace clinlist {

// "Evidenzia": each row of ids gets the style (ID of ASPETTO as text; null clears
// it), posted with the rows' Tag -1 so that the data module only commits them.
// The Tag is restored and an open edit cancelled whatever happens; a failure is thrown.
void ApplyHighlight(ds::SqlDataSet& clin, const QList<int>& ids, const QVariant& styleId);

// The colour of a chart row as the lists and the colour dialog take it: its own COLORE
// (set and not 0), else its operator's (colourByOperator) or its type's colour from
// the operators or types table (SIGLA, COLORE); invalid when none.
QColor RowColour(const QVariant& own, const QString& operatorCode, const QString& typeCode, bool colourByOperator,
                 ds::DataSet* operators, ds::DataSet* types);

// True when the chart colours its rows by operator (IMP_CLINICA.COLORE_TER 0 or empty),
// false by type.
bool ColoursByOperator();

// The colour the colour dialog starts on for the current row (RowColour).
QColor InitialRowColour(ds::DataSet& clin, bool colourByOperator, ds::DataSet* operators, ds::DataSet* types);

// Stores the chosen colour in the current row (edit, COLORE, post); a failure is shown.
void StoreRowColour(ds::SqlDataSet& clin, const QColor& colour);

}  // namespace clinlist
