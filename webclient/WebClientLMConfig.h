#pragma once
// TLMConfigDlg "Configurazione di Lumetra per il Cloud": what the practice's
// programs carry to the cloud, how they send, the agenda databases that take
// the patients' appointment answers, and the cloud extension service. Every
// change is stored at once in the practice row.
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class TOpenDatabaseDlg;

// The outside service's controller. The cloud extension service is not part of
// this system: this controller finds no such service, so it offers none of
// its operations.
class TServiceControler {
public:
  QString ServiceName = QStringLiteral("QuorEstensCloud");
  QString ProgramFile = QStringLiteral("QSCloudSvc.exe");
  // Enables the four buttons to fit the service's state (none: all disabled).
  void VerificaServizio(QPushButton* install, QPushButton* remove, QPushButton* stop, QPushButton* start) const;
};

class TLMConfigDlg : public QDialog {
  Q_OBJECT
public:
  explicit TLMConfigDlg(QWidget* parent = nullptr);

  QGroupBox* GroupBoxSincro;
  std::array<QCheckBox*, 5> CBSincro{};
  QComboBox* CBTipoInvio;
  QSpinBox* SpinEdit1;
  QListWidget* ListBoxAg;
  QToolButton* SpeedButtonAdd;
  QToolButton* SpeedButtonDel;
  QGroupBox* GBServiceCloud;
  QPushButton* BtSvcInstallCloud;
  QPushButton* BtSvcUnInstallCloud;
  QPushButton* BtnSvcStartCloud;
  QPushButton* BtnSvcStopCloud;
  QPushButton* BtnEsci;
  TServiceControler ServiceControlerCloud;

  void FormShow();
  void CBSincro1Click();
  void CBTipoInvioCloseUp();
  void SpinEdit1Change();
  void SpeedButtonAddClick();
  void SpeedButtonDelClick();
  void BtSvcInstallCloudClick();
  void BtnSvcStartCloudClick();

  // Makes the agenda chooser (the administration's database dialog with only
  // the steps the choice needs). Exposed so the caller's steps can be driven.
  static TOpenDatabaseDlg* NewDatabaseChooser(QWidget* parent);

protected:
  void showEvent(QShowEvent* e) override;

private:
  bool serviceRights();
  void storeAgende();
};
