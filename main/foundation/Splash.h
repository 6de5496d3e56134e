#pragma once
// The information window: the program's release and build date, the maker's
// details and, while it is open, the progress lines of the start-up threads.
// Shown at start-up and modally by the information command; it frees itself
// when closed.
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <functional>

class QLabel;
class QToolButton;
class QFrame;

class TSplashForm : public QDialog {
  Q_OBJECT
public:
  explicit TSplashForm(QWidget* parent = nullptr);
  ~TSplashForm() override;

  // Replaces the picture with the enciphered one in `file` ("LmSplash.lmx" beside
  // the program) and moves the release lines onto it. False, with nothing
  // changed, when the file cannot be read, deciphered or decoded.
  bool LoadSplashPicture(const QString& file);

  QLabel* Image1;           // the picture
  QFrame* Panel1;           // the panel under the picture
  QToolButton* BtnClose;
  QLabel* LabelRelease;     // "Versione"
  QLabel* LabelVersione;    // the release number, 5 pixels after LabelRelease
  QLabel* LabelData;        // "Data compilazione: ..."
  QLabel* LabelProduttore;  // maker
  QLabel* LabelContatti;    // maker's contact details
  QLabel* LabelLicenza;     // "Contratto di licenza d'uso"
  QLabel* ImageCloud;       // the cloud service's picture
  QLabel* LabelCloud;       // "Con supporto Curanimbus"
  QLabel* LabelMobile;      // "Info su Compilazione Mobile"
  QLabel* LabelMedGen;      // general-medicine edition, hidden by design
  QLabel* LabelConsulente1; // aesthetic-medicine edition, hidden by design
  QLabel* LabelConsulente2;
  QLabel* LabelStato;       // status line of the threads
  QLabel* LabelOp;          // step line of the threads

  // True when the aesthetic-medicine variant was chosen.
  bool AestheticVariant() const { return FAesthetic; }

public slots:
  void LabelLicenzaClick();  // opens eula.txt of the program's folder
  void LabelCloudClick();    // promotion window, first page; closes this one
  void LabelMobileClick();   // promotion window, second page; closes this one

protected:
  void closeEvent(QCloseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void FormCreate();
  void ShowAestheticVariant();
  void OpenPromotion(int page);
  void PlaceVersionBeside();
  bool FAesthetic = false;
};

// The program's information window while one is open (none once it closed).
TSplashForm* SplashForm();
// Closes every open information window; harmless when none is open. Main thread.
void CloseSplashWindow();
// The status and step lines of the open information window, repainted at once;
// an empty text clears the line. Dropped when no window is open. Main thread.
void SplashSetStatusText(const QString& text);
void SplashSetStepText(const QString& text);
// Shows a new information window modally and returns when it has closed.
void ShowSplashModal(QWidget* parent = nullptr);

// The key and block size "LmSplash.lmx" is enciphered with.
extern const char* const SplashPictureKey;  // "k2m9wopa"
constexpr int SplashPictureBlockSize = 262144;

// Release shown in the window: the application's version, "1.0" when unset.
QString SplashReleaseText();
// Build date shown in the window: when this program was compiled, else the
// date and time of the program file.
QString SplashBuildDateText();

// Addresses and maker details shown by the two windows. Defaults below; each
// can be replaced in config.ini, section [Web].
struct TSplashLinks {
  QString CloudSite;       // key "Curanimbus": the cloud service's pages
  QString AppStore;        // key "AppStore": the mobile app, Apple store
  QString GooglePlay;      // key "GooglePlay": the mobile app, Google store
  QString DigitalForms;    // key "ModuliDigitali": the program's page on digital forms
  QString Maker;           // key "Produttore"
  QString MakerContacts;   // key "Contatti" ("\n" splits lines)
};
TSplashLinks DefaultSplashLinks();
TSplashLinks ReadSplashLinks();  // config.ini beside the program over the defaults

// A left click on `w` runs `action`; the click goes no further. The widget
// gets the pointing-hand cursor.
void OnWidgetClick(QWidget* w, std::function<void()> action);

// The windows' own pictures, drawn in code.
namespace splashart {
QPixmap InfoPicture(const QSize& size, bool aesthetic);
QPixmap CloudPicture(const QSize& size);
QPixmap MobilePicture(const QSize& size);
QPixmap CloudIcon(const QSize& size);
QPixmap SuiteIconPicture(int size);  // the suite's icon, size x size pixels
}  // namespace splashart

// The window icon of every program of the suite (QApplication::setWindowIcon), drawn
// at the usual icon sizes.
QIcon SuiteIcon();
