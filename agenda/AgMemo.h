#pragma once
// Stock notes of the appointment editor (TMemoTipiciDlg, "Note Tipiche") and
// the printer of the appointment-list print (TImpStMemoDlg).
#include <QDialog>
#include <QStringList>

class QListWidget;
class QLineEdit;
class QComboBox;
class QRadioButton;

class TMemoTipiciDlg : public QDialog {
  Q_OBJECT
public:
  explicit TMemoTipiciDlg(QWidget* parent = nullptr);
  QListWidget* ListBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  // The buttons' work; a refusal raises its error and changes nothing.
  void Aggiungi();
  void Modifica();
  void Elimina();

private:
  void Salva(const QStringList& notes);
  QStringList note() const;
};

// "Impostazioni di stampa del memo": [Memo] "Stampante", "Conferma", "Report" of config.ini.
class TImpStMemoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpStMemoDlg(QWidget* parent = nullptr);
  QComboBox* ComboStampanti = nullptr;
  QRadioButton *RBDiretta = nullptr, *RBConferma = nullptr;
  void Salva();
};
