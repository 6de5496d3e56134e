#pragma once
// The chart tools' windows (chartrows/ChartTools.h in the data module):
// "Sostituisci Prestazioni" (TClinSostituisciPrestDlg), the chart rows as a table
// (TClinTabellareDlg, "Prestazioni") and the clinical cases' import window
// (TCasoImportaFrm, "Importa cartella clinica").
#include <QDialog>
#include <QStyledItemDelegate>

#include "CheckDelegate.h"

#include "chartrows/ChartTools.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTableWidget;
class QToolButton;
class QTreeView;
class TDMClt;
namespace ds {
class DataSetModel;
class DataSetTreeModel;
}
namespace ui {
class TGridView;
}

class TClinSostituisciPrestDlg : public QDialog {
  Q_OBJECT
public:
  explicit TClinSostituisciPrestDlg(TDMClt& dm, QWidget* parent = nullptr);
  ~TClinSostituisciPrestDlg() override;

  QLineEdit* Edit1;               // "&Trova"
  QComboBox* CBPrest;             // codes of the rows not done
  QTreeView* cxDBTreeList1;       // the price list in use
  QLabel* LabelCodice;            // TERAPIA and PREZZOTOT of the tree's row
  QLabel* LabelPreventivo;        // "Preventivo originale"
  QLabel* LabelPrevMod;           // "Preventivo modificato"
  QTableWidget* kbmMemTableList;  // codes and their replacements
  QToolButton* AdvToolButton3;    // "Sostituisci"
  QToolButton* AdvToolButton1;    // "&Ok"
  QToolButton* AdvToolButton2;    // "&Annulla"
  QToolButton* BtnHelp;

  const chartrows::TReplacePlan& plan() const { return m_plan; }
  void Trova(const QString& text);  // the tree's incremental search
  void Sostituisci();
  void done(int r) override;  // any close but cancel applies the plan

private:
  void refresh();
  TDMClt& m_dm;
  chartrows::TReplacePlan m_plan;
  ds::DataSetTreeModel* m_tree;
};

// Check boxes for "1"/"0" text columns and read-only columns of the table view.
class TTabellareDelegate : public ui::CheckDelegate {
public:
  using ui::CheckDelegate::CheckDelegate;
  bool checkBox = false;
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  bool editorEvent(QEvent* e, QAbstractItemModel* m, const QStyleOptionViewItem& o, const QModelIndex& i) override;
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    return checkBox ? ui::CheckDelegate::sizeHint(o, i) : QStyledItemDelegate::sizeHint(o, i);
  }
};

class TClinTabellareDlg : public QDialog {
  Q_OBJECT
public:
  TClinTabellareDlg(TDMClt& dm, bool editable, QWidget* parent = nullptr);
  ~TClinTabellareDlg() override;  // stores the layout

  ui::TGridView* cxGrid1ClinTabel;
  QPushButton *BtnCampi, *BtnEspandi, *BtnEsporta, *BtnOk, *BtnAnnulla;
  QMenu* MenuEsporta;  // "Esporta Excel", "Esporta HTML", "Esporta testo"

  static const char* const LayoutName;  // "ClinTabellareDlg.cxGrid1ClinTabel"
  void showEvent(QShowEvent* e) override;
  void Raggruppa(const QString& field);  // groups by one column; empty: no grouping
  void Espandi();                        // every group expanded
  // kind 1 Excel, 2 HTML, 3 text; fileName empty: asked. True when written.
  bool Esporta(int kind, const QString& fileName = QString());
  bool fattoReadOnly() const { return m_fattoReadOnly; }

private:
  TDMClt& m_dm;
  bool m_fattoReadOnly = false;
  QList<TTabellareDelegate*> m_delegates;
};

class TCasoImportaFrm : public QDialog {
  Q_OBJECT
public:
  explicit TCasoImportaFrm(chartrows::TCaseDataSets& sets, QWidget* parent = nullptr);
  ~TCasoImportaFrm() override;

  QTableView* cxGrid1DBTableView1;  // the cases
  QTableView* cxGrid2DBTableView1;  // the selected case's rows
  QPushButton *BtnImporta, *BtnAnnulla, *ButtonDel;
  int chosen() const;
  void ButtonDelClick();

private:
  chartrows::TCaseDataSets& m_sets;
  ds::DataSetModel *m_cases, *m_rows;
};

void RegisterChartToolDialogs();
