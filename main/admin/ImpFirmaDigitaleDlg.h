#pragma once
// TImpFirmaDigitaleDlg ("Configurazione dispositivi esterni"): the practice's
// digital-signature settings (page 0, bound to the clinic settings row) and the
// signature device of this workstation (page 1, "device.ini" through the shared
// TQuorDevice); page 2 chooses the kind of device.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QButtonGroup;
class QGroupBox;
class TQuorDevice;
namespace ds {
class DataSet;
}

class TImpFirmaDigitaleDlg : public QDialog {
  Q_OBJECT
public:
  TImpFirmaDigitaleDlg(QWidget* parent, TQuorDevice& device, ds::DataSet* dsimpclin);
  void ShowPage(int index);
  int Page() const;
  bool isDirty = false;

  // The certificate chooser of the data module (SelectCertificato); none: the button does nothing.
  std::function<QString()> SelectCertificato;

  void done(int r) override;

  // Page 0
  QCheckBox *CheckSigned, *CheckSignedScan;
  QComboBox* ComboSignedImg;
  QLineEdit *EditSignedFolder, *EditSubject;
  QPushButton *BtnSignedFolder, *BtnSubject;
  QLabel* LabelWacomPdf;
  // Page 1
  QButtonGroup* RadioDevice;
  QStackedWidget* PageDevice;
  QLineEdit *EditWacomApp, *EditWacomData, *EditDirScambio, *EditDirLm, *EditRestIP, *EditRestPort, *EditIDStudio,
      *EditServerURL;
  QPlainTextEdit* MemoNomi;
  QPushButton *BtnTest, *BtnTestServer, *BtnWacomApp, *BtnWacomData, *BtnDirScambio, *BtnDirLm, *BtnDeviceIni;
  QLabel* ImageFirma;
  QGroupBox* GroupServizio;
  QLabel* LabelServizio;

private:
  void loadDevice();
  bool saveDevice();  // false: the dialog stays open
  void setChoice(int index);
  int choice() const;
  void applyChoice(TQuorDevice& d) const;
  void test();

  TQuorDevice& m_device;
  ds::DataSet* m_ds;
  QStackedWidget* m_pages;
  bool m_loading = false;
};
