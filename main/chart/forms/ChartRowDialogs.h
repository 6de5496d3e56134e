#pragma once
// Small windows of the folder-level commands: TCartMettiStoricoDlg "Metti in
// storico" (the steps at the end of a treatment cycle, remembered per user);
// the registration also covers TZoneMancantiDlg (ZoneMancantiDlg.h).
#include <QDialog>

class QCheckBox;
class QPushButton;

class TCartMettiStoricoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCartMettiStoricoDlg(QWidget* parent = nullptr);
  QCheckBox* CheckBox1;  // "Chiudo la cartella clinica"
  QCheckBox* CheckBox3;  // "Metto il paziente come non più in cura"
  QCheckBox* CheckBox4;  // "Apri finestra richiami"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
};

// Registers the dialogs above in the data module's dialog table.
void RegisterChartRowDialogs();
