#pragma once
// Reserved mode of the appointment book: the settings dialog TImpProtectDlg
// ("Configurazione modalità riservata").
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QComboBox;
class QLabel;

class TImpProtectDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpProtectDlg(QWidget* parent = nullptr);
  QCheckBox* CheckBox1 = nullptr;  // start in reserved mode
  QLineEdit* Edit1 = nullptr;      // access password
  QLineEdit* Edit2 = nullptr;      // safety password
  QLabel* Label2 = nullptr;
  QComboBox* ComboBoxIcona = nullptr;
  QLineEdit* Edit3 = nullptr;      // placeholder text
  QCheckBox* CheckBox2 = nullptr;  // settings button visible
  QCheckBox* CheckBox3 = nullptr;  // reserved-mode menu visible
  // A stored password is shown as this marker, never as its stored form; left
  // as it is, the password is kept.
  static const QString kInvariata;
  void AggiornaSicurezza();
};
