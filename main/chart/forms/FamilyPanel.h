#pragma once
// TFamilyPanel: the "Famiglia" panel of the chart window (DockFamiglia): the members
// of the patient's family group (GRUPP_FAM, else the patient's badge) with their
// balance, deposit and balance net of the deposit, and the footer sums. A double
// click opens "Famiglia/Gruppo" (ActionAnGruppo).
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
namespace ds {
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class TFamilyPanel : public QWidget {
  Q_OBJECT
public:
  explicit TFamilyPanel(QWidget* parent = nullptr);
  QTableView* cxGridFamiglia;
  QLabel* LabelTotali;             // the footer sums
  QPushButton* BtnAvviaRicerca;    // "Avvia ricerca"
  ds::SqlDataSet* IBFamiglia;
  // Reads the group of the current patient again (closed without a patient).
  void Refresh();

private:
  ds::DataSetModel* m_model;
};
