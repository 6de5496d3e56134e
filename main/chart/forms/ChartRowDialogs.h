#pragma once
// Small windows of the folder-level commands: TCartMettiStoricoDlg "Metti in
// storico" (the steps at the end of a treatment cycle, remembered per user) and
// TZoneMancantiDlg "Denti mancanti" (the missing zones of a folder).
#include <QDialog>

class QCheckBox;
class QListWidget;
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

class TZoneMancantiDlg : public QDialog {
  Q_OBJECT
public:
  // zones: the zones offered, in order; missing: blank-separated codes checked at start
  // (a code not offered is kept at the end of the list).
  TZoneMancantiDlg(const QStringList& zones, const QString& missing, QWidget* parent = nullptr);
  QString Mancanti() const;  // the checked codes, in the list's order, blank-separated
  QListWidget* ListZone;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
};

// Registers the dialogs above in the data module's dialog table.
void RegisterChartRowDialogs();
