#pragma once
// TQRDlg "QR dai dati in linea": prepares a link to the practice's local data
// server (questionnaire, images, documents, general pages), shows it as text and
// as a QR code, lists the patients in line and withdraws them.
#include <QDialog>
#include <QImage>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QAction;
class TDMClt;

class TQRDlg : public QDialog {
  Q_OBJECT
public:
  explicit TQRDlg(TDMClt& dm, QWidget* parent = nullptr);
  ~TQRDlg() override;

  // Prepares and shows the link of a kind: 0 images, 1 questionnaire, 2 test
  // questionnaire, 3 images or questionnaire by choice, 4 general pages, 7 documents.
  void SetTipo(int id, const QString& nfileParam = QString());

  QString HostHTTP, HostName, IPaddr, WSAErr;
  int curTipo = -1;
  bool isLoading = false;
  QString PageAddress, Link;
  QImage QrPicture;  // one pixel per module

  QLabel *LabelPagina, *LabelLink, *ImageQR, *LabelVuoto;
  QWidget *PanelGenerale, *PanelImmagini;
  QRadioButton *RBIndice, *RBNuovoPaz, *RBNuovoPazAnam, *RBImmagini, *RBImmagineSel, *RBAnam;
  QComboBox* ComboFile;
  QPushButton *BtnCancella, *BtnDatiInLinea, *BtnPref;
  QStackedWidget* Pages;
  QTableWidget* GridInLinea;
  QAction *ActRunLocal, *ActChiudiInattivo, *ActSitoWeb, *ActFileLocale, *ActCancellaTutti;

  // The in-line list, read again.
  void RefreshInLinea();
  // The choices (also the radio buttons' handlers).
  void SceltaImmagini(int choice, bool restore = false);  // 0 "Anam.", 1 "Immagini", 2 "Immagine selezionata"
  void SceltaGenerale(int choice, bool restore = false);  // 0 "Indice", 1 "Nuovo Paz", 2 "Nuovo Paz+Anam"

private:
  void resolve();
  void withdraw();
  void showLink(const QString& link);
  int folderNumber() const;
  TDMClt& dm;
  bool FFileFilled = false;
};

// Fills the data module's QR dialog seam.
void RegisterQRDialog();
