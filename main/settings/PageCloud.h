#pragma once
// The page "Mod. Curanimbus" of the settings dialog: enables the practice's
// cloud link, checks, registers, recovers and removes its log-in, chooses the
// data sent automatically, how and how often, the agenda databases watched for
// confirmations and the options patients see. Every exchange goes through the
// cloud link TDMCltWeb; the settings live in its WEBACCOUNT row and record.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolBox;
class TDMClt;
class TDMCltWeb;
struct TRecordStudio;
namespace ds {
class MemDataSet;
}

class TPageCloud : public QWidget {
  Q_OBJECT
public:
  TPageCloud(TDMClt& dm, QWidget* parent = nullptr);

  QToolBox* dxNavBar1;               // "Abilitazione", "Account", "Dati", "Agende", "Opzioni Paziente Web/App"
  QCheckBox* CBAbilita;              // "Abilita Curanimbus"; its tag is the page's guard
  QLineEdit* EditUser;               // "Username" (filled by the service only)
  QPushButton *cxBtnLogin, *cxBtnLogin2;
  QPushButton *LabelReg, *LabelRecupera, *LabelCancLogin, *LabelChiudiAccount;
  QGroupBox* GroupDati;              // "Informazioni di Lumetra che verrano portate automaticamente sul Cloud"
  QCheckBox* CBSincro[6];
  QListWidget* ListAgende;
  QPushButton *SPCloudAdd, *SpeedButtonDel;
  QSpinBox* SpinEditCloud;           // minutes
  QComboBox* ComboTipoInvio;
  QPushButton* LabelTynyUrl;         // the practice's web address
  QPushButton* BtnUrl;               // "Cambia Nome Url"
  ds::MemDataSet* kbmMemCloud;       // the patient-area options (one row)
  QPushButton* cxBtnLoginSalva;      // "Salva"
  QPushButton *BtnServInst, *BtnServDisinst, *BtnServStart, *BtnServStop;  // the server's service: disabled

  // Filled once per dialog (the first time the page is shown).
  void LoadCloudPage();
  bool Loaded() const { return m_loaded; }
  // sender: the enable box, one of the six data boxes, or any other handler.
  void SaveCuranimbus(QObject* sender);
  // The log-in check; true when the service accepted it. fromRecupera saves afterwards.
  bool cxBtnLoginClick(bool fromRecupera = false);
  void cxBtnLoginSalvaClick();
  void LabelRegClick();
  void LabelRecuperaClick();
  // closeAccount: "Chiudi Account su Curanimbus", else "Canc Info Login".
  void LabelCancLoginClick(bool closeAccount);
  void SPCloudAddClick();
  void SpeedButtonDelClick();
  void SpinEditCloudChange();
  void LabelTynyUrlClick();
  void BtnUrlClick();
  int guard() const { return m_guard; }
  bool loginChecked() const { return m_loginTag == 1; }
  QString urlStudio() const { return m_url; }

private:
  TDMClt& m_dm;
  bool m_loaded = false;
  int m_guard = 1;     // 2 while the page is filled or saved
  int m_loginTag = 0;  // 1 after a successful check
  bool m_spinBusy = false;
  QString m_url;
  TDMCltWeb* web() const;
  TRecordStudio* record() const;
  void refreshLoginLabels();
  void setUrl(const QString& url);
  void storeAgende();
  // The row written and committed; throws on a database failure.
  void writeRow(QObject* sender);
};
