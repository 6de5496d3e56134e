#pragma once
// TAnagrafFornDlg "Anagrafica" of a supplier: the registry record of IBAn while
// the supplier folder is open (CLI_FOR 1), or a new supplier with its folder.
// It shares the patient record's binding, file list and closing rules (the
// Yes/No/Abort question, "Inserire almeno il cognome", the new row copied into
// IBAn with the data module's defaults and its folder row) and shows the
// supplier's own grid (TAnagrafForm_frameFrm): "Dati generali", "Indirizzo",
// "Recapiti", "Predefiniti contabili", "Altre informazioni".
#include "Anagraf.h"

class TAnagrafFornDlg : public TAnagrafDlg {
  Q_OBJECT
public:
  explicit TAnagrafFornDlg(QWidget* parent = nullptr);
  int Tipo = 0;  // 1 when the data module was in supplier mode at creation
  // A health card read in front opens the card holder's folder, as in any other window.
  Kind CardKind() const override { return Kind::None; }

protected:
  void BuildRows() override;
  bool SaveNew() override;  // the registry row, then the supplier's folder row
};

// Fills the data module's dialog table with the supplier record dialog.
void RegisterBillingDialogs();
