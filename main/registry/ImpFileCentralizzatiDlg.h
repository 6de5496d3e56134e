#pragma once
// TImpFileCentralizzatiDlg "Gestione Centralizzata File": the centralised data
// files of table DBT (patient/CentralFileStore.h). A file is added by opening it
// with the data module's own "Apri Breve" or "Apri Avanzato" (the file is closed
// again at once: only its connection data are kept); additions are saved with OK,
// removals and "Svuota Elenco" reach DBT at once. Every change is announced to
// the running programs (PR_RELOAD).
#include <QDialog>
#include <QList>

#include "patient/CentralFileStore.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TDMClt;

class TImpFileCentralizzatiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpFileCentralizzatiDlg(TDMClt& dm, QWidget* parent = nullptr);
  QLabel* Label1;
  QTableWidget* cxGrid1;  // "Host", "File"
  QPushButton* ButtonBrevi;    // "Aggiungi da file brevi"
  QPushButton* ButtonApri;     // "Aggiungi un database esistente"
  QPushButton* ButtonElimina;  // "Elimina da apertura centralizzata"
  QPushButton* Button1;        // "Svuota Elenco"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  const QList<centralfiles::TCentralFileRow>& Rows() const { return kbmMemTable1; }
  bool isModified = false;

  // Runs the data module's open command (ActionFileBreve, ActionFileApri) and lists
  // the file it opened.
  void AggiungiClick(const char* command);
  void EliminaClick();  // the selected row
  void Button1Click();  // empties DBT and closes the dialog with OK
  void done(int r) override;

private:
  void Fill();
  TDMClt& m_dm;
  QList<centralfiles::TCentralFileRow> kbmMemTable1;
  bool m_emptied = false;
};
