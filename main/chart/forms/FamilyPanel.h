#pragma once
// TFamilyPanel: the "Famiglia" panel of the chart window (DockFamiglia): the members
// of the patient's family group (GRUPP_FAM, else the patient's badge) with their
// balance, deposit and balance net of the deposit, and the footer sums. A double
// click opens "Famiglia/Gruppo" (ActionAnGruppo); "Avvia ricerca" lists the group's
// appointments found by the appointment book.
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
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
  QTableWidget* cxGridAppuntamenti;  // the family's appointments: "Appuntamento", "Paziente"
  // "Avvia ricerca": the members' badges go to the appointment book (opened when
  // missing); its answer comes back to `requester` as WM_COPYDATA 700.
  void AvviaRicerca(unsigned long long requester);
  // The answer 700: the appointments table rebuilt.
  void AppuntamentiTrovati(const QString& answer);

private:
  ds::DataSetModel* m_model;
};
