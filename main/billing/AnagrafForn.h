#pragma once
// TAnagrafFornDlg "Anagrafica" of a supplier: the registry record of IBAn while
// the supplier folder is open (CLI_FOR 1). It shares the patient record's form
// and keeps the rows a supplier has.
#include "Anagraf.h"

class TAnagrafFornDlg : public TAnagrafDlg {
  Q_OBJECT
public:
  explicit TAnagrafFornDlg(QWidget* parent = nullptr);
};

// Fills the data module's dialog table with the supplier record dialog.
void RegisterBillingDialogs();
