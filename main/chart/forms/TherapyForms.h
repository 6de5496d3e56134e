#pragma once
// The treatment windows the data module opens: the new-treatment form (TerapieFrm.h),
// the treatment editor and the list of a treatment's attached rows. They bind to the
// data module's chart datasets; the rules of a row (defaults, prices, done date,
// rights) are the data module's.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QVariant>
#include <memory>

#include "Currency.h"

class QLineEdit;
class QPushButton;
class QTableView;
namespace ui {
class PropertyGrid;
}
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}  // namespace ds

// TTerapieFrm "Nuova prestazione": TerapieFrm.h.

// TModTerapieDlg "Modifica prestazione" on the current row of IBClin: a property grid
// (`cxDBVerticalGrid1`, rows "cxDBVerticalGrid1" + field) whose exempt rows (Tag 1) the
// field rights leave alone; layout under "...\\inspector\\ModTerapieDlg".
class TModTerapieDlg : public QDialog {
  Q_OBJECT
public:
  explicit TModTerapieDlg(QWidget* parent = nullptr);
  ~TModTerapieDlg() override;
  ui::PropertyGrid* Grid;
  QPushButton* BtnOk;
  QWidget* Row(const QString& name) const;  // the row's editor; nullptr when none
  QStringList RowNames() const;
  void showEvent(QShowEvent* e) override;
  // OK: a changed price takes its discounted price, the row is posted and committed and
  // only then does the folder's quote total move; a refused post keeps the dialog open.
  void done(int r) override;
  void PersonalizzaGriglia();  // "Personalizza Griglia"
  void ResetGriglia();         // "Reset Griglia"
  void ScegliColore();         // the colour row's button
  // The colour row drawn in the row's colour: COLORE, else (with a chart) the operator's or
  // the type's as the chart colours; none: the window colour.
  QColor RowColour() const;
  void PaintColourRow();

private:
  Currency m_prezzo;  // PREZZO when the dialog was made
  bool m_loading = true;
  bool m_layoutChanged = false;
  bool m_shown = false;
};

// TTerAllegateDlg "Prestazioni allegate" on IBClinAll: the attached rows of the
// main row current when it opened. Each command works on the row in the chart rows
// (IBClin), where their rules apply, and the list is read again.
class TTerAllegateDlg : public QDialog {
  Q_OBJECT
public:
  explicit TTerAllegateDlg(QWidget* parent = nullptr);
  QTableView* Grid;
  QPushButton* ButtonModifica;  // "&Modifica" (or a double click)
  QPushButton* ButtonAggiungi;  // "&Aggiungi"
  QPushButton* Button2;         // "&Elimina"
  QPushButton* ButtonF;         // "&Fatto/Da fare"

  void modifica();
  void aggiungi();
  void elimina();
  void fattoDaFare();

private:
  void Reload(int autoId = 0);  // -1: the last row
  int locateInChart();
  void backToMain();
  ds::DataSetModel* m_model = nullptr;
  int m_mainId = 0;
};

// Pick-list items of a configuration table: an empty entry, then each SIGLA with its
// DESCRIZIONE shown and the SIGLA stored (operators, types).
QList<QPair<QString, QVariant>> SiglaLookupItems(ds::DataSet* table);

// Fills the data module's dialog table with these windows.
void RegisterTherapyDialogs();
