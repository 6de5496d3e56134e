#pragma once
// TElencoCartelleDlg "Elenco Cartelle": the patient's folders listed above the
// folder data of TCartelleDlg; choosing a row moves the folder dataset there.
// Shown, it clears the data module's editing flag (IsOperating).
#include "CartelleDlg.h"

class QTableWidget;
class TDMClt;

class TElencoCartelleDlg : public TCartelleDlg {
  Q_OBJECT
public:
  TElencoCartelleDlg(TDMClt& dm, QWidget* parent = nullptr);

  // Columns DISATTIVA, SaldoAperto, DATA_APERTURA ("Aperta il"), TIPO ("Tipo"),
  // DATA_CHIUSURA ("Chiusa il"), ModuloLK (the module's name).
  QTableWidget* cxGrid1DBTableView1;
  void Riempi();
  void showEvent(QShowEvent* e) override;

private:
  TDMClt& m_dm;
  QList<int> m_numbers;
};

// Fills DMDialogs().ElencoCartelle.
void RegisterFolderListDialog();
