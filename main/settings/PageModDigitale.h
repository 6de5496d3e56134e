#pragma once
// The page "Mod. Digitale" of the settings dialog: tablet signatures, the
// practice certificate for the PDF files signed on the tablet, the documents
// sent to the tablet for a new patient, cloud registration at entry and the
// local HTTP server switch. The settings are one JSON object in IMP_MODULE row
// 27 (STRUCT_1, the certificate in STRUCT_2), saved and committed at each change.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TDMClt;

class TPageModDigitale : public QWidget {
  Q_OBJECT
public:
  TPageModDigitale(TDMClt& dm, QWidget* parent = nullptr);

  QCheckBox *CBFirmaAnamnesi, *CBFirmaDoc, *CBRegCloud, *CBFirmaDigitale, *CBCertPassw, *CBCertCA, *CBRunLocalHttp;
  QLabel* LabelNomeCert;  // "Nome certificato: " + name; its tag is the loading guard
  QLabel* LabelIdCert;    // "Id certificato:" + id (hidden)
  QComboBox* ComboReport; // reports of group "Lettere"
  QListWidget* ListDoc;   // documents sent to the tablet (guid as item data)
  QPushButton *Button14, *Button15, *ButtonCert, *Button16, *BtnTestPdf, *Button17, *Button18, *Button19;

  void LoadDigitalFormsPage();
  // sender: the control that changed (CBFirmaAnamnesi also updates the report flags).
  void SaveModDigitale(QObject* sender = nullptr);
  void Button15Click();    // "Nuovo Certificato Privato"
  void ButtonCertClick();  // "Seleziona da Windows"
  void Button16Click();    // "Rimuovi"
  void BtnTestPdfClick();  // "Test Pdf"
  void Button18Click();    // "-"
  // The PDF to sign in "Test Pdf" (a file dialog; tests replace it).
  std::function<QString()> ChoosePdf;

private:
  TDMClt& m_dm;
  int m_loading = 0;
  void storeCertificate(const QString& id);
  void setCertName(const QString& name, bool bold);
};
