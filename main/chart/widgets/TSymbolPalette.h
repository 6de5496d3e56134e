#pragma once
// A page of the symbol palette: thumbnails (40 by 40) of the symbols of SIMBOLI,
// each carrying its SIMB_ID; a dragged thumbnail carries it to the chart
// (TClinIEDBTerList::SymbolMimeType).
#include <QListWidget>

namespace ds {
class DataSet;
}

class TSymbolPalette : public QListWidget {
  Q_OBJECT
public:
  explicit TSymbolPalette(QWidget* parent = nullptr);
  // One thumbnail per visible row of the symbols dataset (its palette filter
  // kept); symbols whose picture does not read are left out.
  void Fill(ds::DataSet& simboli);
  int SelectedSymbol() const;  // 0 when none
  int SymbolAt(int row) const;

protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  QStringList mimeTypes() const override;
};

// Lets the user pick a symbol among every row of the symbols dataset; id changes
// only on a choice ("Ok" with a symbol selected). True when it changed.
bool SelezionaSimbolo(int& id, ds::DataSet& simboli, QWidget* parent = nullptr);
