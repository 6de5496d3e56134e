#pragma once
// TWebClientRegistraDlg "Gestione Curanimbus": the practice's window onto its
// copy on the cloud. WebClientRegistra.cpp: the frame, the log-in and the home
// page; WebClientRegistraStudio.cpp: the practice page;
// WebClientRegistraSedi.cpp: its offices and staff.
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <array>
#include <atomic>
#include <functional>

#include "Json.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QThread;
class QTimer;
class QToolBar;
class QToolButton;
class TWebClientPazPage;
class TWebClientMsgPage;
class TWebClientPromoPage;
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
class FieldBinder;
}  // namespace ds

// Loads a picture from a cloud address (http or https, certificates checked,
// the network's time-outs); a null image when it cannot be fetched or read.
QImage LoadPictureFromUrl(const QString& url);

// A slot that shows the failure of fn (the cloud's refusals raised, a folder
// the FTP server refused) instead of letting it out of the event loop.
std::function<void()> Guarded(std::function<void()> fn);

// Fills the management window's seams of the library (RegistraStudio, the
// sign-up and recovery dialogs of the operations object).
void RegisterManagementWindows();

class TWebClientRegistraDlg : public QDialog {
  Q_OBJECT
public:
  explicit TWebClientRegistraDlg(QWidget* parent = nullptr);
  ~TWebClientRegistraDlg() override;

  // --- state
  bool isConfig = false;
  bool isLoading = false;
  QString strConfigStudio;
  json::Object ObjRetThread;
  json::Object objPaz;
  QString currentlogofile, slogan1file, slogan2file, slogan3file;

  // --- frame
  QToolBar* ToolBarNav;
  QActionGroup* NavGroup;
  QAction *ActionHome, *Action2, *Action3, *Action4, *Action5, *ActionConfigStudio, *ActionConfigStudioBack;
  QAction *ActionLogin, *ActionLogout;
  QStackedWidget* PageControl;
  QWidget *TabSheetHome, *TabSheetStudio, *TabSheetPaz, *TabSheetMsg, *TabSheetPromo, *TabSheetNews;
  QLabel* LabelError;
  QTimer* TimerError;
  QLabel* DBText13;
  TWebClientPazPage* PagePaz;
  TWebClientMsgPage* PageMsg;
  TWebClientPromoPage *PagePromo, *PageNews;

  // --- home page
  QLineEdit* Edit1;  // "Username"
  QLineEdit* Edit2;  // "Password"
  QPushButton* cxBtnLogin;
  QPushButton *LabelRecupera, *LabelReg, *LabelCancLogin, *LabelTynyUrl;
  std::array<QPushButton*, 3> LabelLog{};  // "Cancella Log di invio locali"
  QLineEdit *LabeledEdit6, *LabeledEdit7, *LabeledEdit8, *LabeledEdit9;
  QPushButton* ButtonEstLm;  // "Opzioni Gestionale"

  // --- practice page
  QTabWidget* PageControlStudio;
  QTabWidget* PageControlSlogan;
  QLineEdit *Nome, *Cognome, *Edit3, *Edit4, *Edit5, *sito_studio;
  QPlainTextEdit *Attivita, *Intestestazione, *MemoIBAN;
  QPushButton* Label_id_studio;  // the practice id; a click copies it
  QPushButton* LabelTynyUrl1;
  QPushButton* LabelDelAccount;
  QToolButton* SpeedButton1;  // address chooser
  QLabel* ImageEn1;           // logo
  QImage logoImage;
  QPushButton *BtnLogoAdd, *BtnLogoDel, *BtnTestoAttivita;
  std::array<QLineEdit*, 3> titolo_slogan{};
  std::array<QPlainTextEdit*, 3> testo_slogan{};
  std::array<QLabel*, 3> foto_slogan{};
  std::array<QLabel*, 3> url_foto_slogan{};
  std::array<QImage, 3> sloganImage;
  std::array<bool, 3> sloganLoaded{};
  std::array<QPushButton*, 3> BtnSloganAdd{}, BtnSloganDel{}, BtnTestoSlogan{};
  QLineEdit *ore_limite_annullamento_appuntamento, *ore_limite_conferma_appuntamento;
  QLineEdit *gg_cancellazione_documenti, *gg_cancellazione_appuntamenti, *gg_cancellazione_messaggi;
  QWidget* GroupBoxArea;
  QLineEdit* Email_PayPal;
  QPushButton* LabelPayPal;
  QLineEdit *facebook, *twitter, *google, *skype;
  QLineEdit *PassAccount, *Pass2, *Pass3;
  QPushButton* Button39;  // "Imposta"
  QPushButton* BtnSave;   // "Salva"

  // --- offices and staff
  ds::MemDataSet* kbmSedi;
  ds::MemDataSet* kbmStaff;
  QTableView *GridSedi, *GridStaff;
  ds::DataSetModel *ModelSedi, *ModelStaff;
  QToolButton* BtnCoordinate;  // "..." manual coordinates
  bool manualCoordinates = false;
  QPushButton *BtnTestoSede, *BtnTestoStaff;
  QPushButton *BtnSedeNuovo, *BtnSedePost, *BtnSedeCancel, *BtnSedeDelete;
  QPushButton *BtnStaffNuovo, *BtnStaffPost, *BtnStaffCancel, *BtnStaffDelete;
  QLabel* ImageStaff;
  QImage staffImage;
  QPushButton *BtnFotoAdd, *BtnFotoDel;

  // A control of the practice page by its name (the key table's controls), looked
  // for once.
  QWidget* StudioControl(const QString& name) const;
  mutable QHash<QString, QPointer<QWidget>> m_studioControls;

  // --- frame operations
  void ActionLoginExecute();
  void EseguiLogin(const QString& user, const QString& pwd);
  void LoginTerminato();
  bool LoggingIn() const { return m_loginThread != nullptr; }
  void MostraAccount(const json::Object& d);
  void ActionLogoutExecute();
  // Patient mode (the main program's "Abilita Paziente"): the patients page on
  // one patient, with the practice's stored credentials.
  void EntraModalitaPaziente();
  void LabelCancLoginClick();
  void LabelRegClick();
  void LabelRecuperaClick();
  void LabelLogClick();
  void ButtonEstLmClick();
  void ShowError(const QString& text, bool withTimer = true);
  // The error line's writes so far: a notice of the window ("Salvataggio
  // effettuato") is shown only when no sending error was written since mark.
  int ErrorMark() const { return m_errorWrites.load(); }
  void Notice(int mark, const QString& text);
  bool FormCloseQuery() const;

  // --- practice page
  void MostraStudio(const json::Object& d);
  bool SalvaStudio();
  void BtnSaveClick();
  void ShowStudioPage();
  void SpeedButton1Click();
  void LogoAddClick();
  void LogoDelClick();
  void SloganAddClick(int i);
  void SloganDelClick(int i);
  void SloganShown(int i);
  void TestoClick(QPlainTextEdit* memo);
  void PassAccountChange();
  void Button39Click();
  void LabelDelAccountClick();
  void LabelIdStudioClick();
  void EnableSave();

  // --- offices and staff
  void CaricaSediStaff(const json::Object& d);
  void SedeAfterPost();
  void SedeBeforeDelete();
  void BtnCoordinateClick();
  void TestoSedeClick();
  bool SalvaStaff(bool soloUno);
  void StaffBeforePost();
  void StaffAfterPost();
  void StaffBeforeDelete();
  void MostraFotoStaff();
  void FotoAddClick();
  void FotoDelClick();
  void TestoStaffClick();

  void done(int r) override;

signals:
  void errorLineText(const QString& text);

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void buildFrame();
  void buildHome(QWidget* page);
  void buildStudio(QWidget* page);
  void buildSedi(QWidget* page);
  void buildStaff(QWidget* page);
  void defineTables();
  void setLoggedIn(bool in);
  void showLoginLinks(bool show);
  void clearStudioControls();
  QString chooseImage();
  void showPicture(QLabel* view, const QImage& image);
  QString sloganFile(int i) const;
  void setSloganFile(int i, const QString& name);
  void refusal(const json::Object& reply, bool withTimer, bool alsoBox);
  void writeRow(ds::DataSet& d, const std::function<void()>& fill);
  void bindNavigator(ds::DataSet& d, QPushButton* nuovo, QPushButton* post, QPushButton* cancel, QPushButton* remove);
  void lockCoordinates(bool locked);
  json::Object studioRecord;  // the log-in reply's practice record (office and staff loads)
  QThread* m_loginThread = nullptr;
  std::atomic<int> m_errorWrites{0};
  bool m_shown = false;
};
