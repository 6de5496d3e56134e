#pragma once
// TRegPrevSelectPrestDlg "Dati economici cartella clinica": the quote's treatment
// list (the editor's kbmMemTableList), edited in place. Only the include check,
// the list price and, under the manual discount method, the applied price can be
// changed; each change is posted at once and judged by the editor (paid rows are
// put back). "Importo di listino" is the live sum of the included list prices.
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
namespace ds {
class DataSetModel;
class MemDataSet;
}

class TRegPrevSelectPrestDlg : public QDialog {
  Q_OBJECT
public:
  // list: the editor's treatment list; manuale: "Pr. Applicato" editable.
  TRegPrevSelectPrestDlg(ds::MemDataSet* list, bool manuale, QWidget* parent = nullptr);
  ~TRegPrevSelectPrestDlg() override;

  QTableView* cxGrid1DBTableView1;
  QLabel* LabelImporto;          // "Importo di listino": the live sum
  QComboBox* ComboSelezione;     // hidden: all, not under agreement, under agreement
  QPushButton* ButtonEsci;       // "&Esci"
  std::function<void(int)> onSelezione;  // the editor's agreement filter

  void SetSelezione(int index);  // without running onSelezione
  void accept() override;        // stores the layout, posts a pending edit
  void reject() override;        // cancels a pending edit

private:
  ds::MemDataSet* m_list;
  ds::DataSetModel* m_model;
  bool m_setting = false;
  void updateSum();
};
