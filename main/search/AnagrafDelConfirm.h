#pragma once
// TAnagrafDelConfirmDlg "Cancella anagrafica": before deleting a patient while
// one is open, whether to delete him, look for another one, or stop.
#include <QDialog>

#include "DMDialogs.h"

class QRadioButton;

class TAnagrafDelConfirmDlg : public QDialog {
  Q_OBJECT
public:
  // fullName: the open patient's ALL_COG.
  explicit TAnagrafDelConfirmDlg(const QString& fullName, QWidget* parent = nullptr);
  QRadioButton *RadioCorrente, *RadioRicerca, *RadioAnnulla;
  // The choice confirmed with OK; Cancel (or closing) is "Annulla".
  TDelConfirmChoice Choice() const;
};
