#pragma once
// TImpEmailDlg "Impostazioni Email": the mailer's one dialog, on the page it asks
// for: 0 server, sender, signature and options; 1 one typical e-mail; 2 the
// composition before sending; 3 the address book. It edits a copy of the settings
// XML (configStream); the mailer stores it after an OK on page 0 or 3.
#include <QDialog>

#include "mail/QuorEmail.h"

namespace ds {
class MemDataSet;
class DataSetModel;
}  // namespace ds
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QMenu;

class TImpEmailDlg : public QDialog {
  Q_OBJECT
public:
  TImpEmailDlg(TQuorEmail& sender, int page, QWidget* parent = nullptr);

  QString configStream;
  int Page() const { return m_page; }
  void FormShow();                  // the controls from configStream, the page's own set-up
  void ScriviImpostazioni();        // configStream from the controls
  void SalvaRubrica();
  void CaricaRubrica();
  void ListBoxMsgClick();
  void ApplicaPreset(int tag);      // the "..." menu's presets
  void TestInvio();                 // "Test Invio"
  void ClientPosta();               // "Client Posta"
  void BtnRubricaClick();           // the address-book picker of page 2

  // page 0
  QLineEdit *editSMTPServer, *editSMTPPort, *editSMTPUsername, *editSMTPPassword, *EditFromEmail, *EditFromText,
      *EditEmailBCC, *EditTo;
  QToolButton* cxButton1;
  QMenu* PopupMenuSmtp;
  QComboBox* CBAuthType;
  QCheckBox *CBSSL, *CBLocalClient, *CBNotificaDiario;
  QPlainTextEdit* Memo1;
  QLabel* HTMLabel1;
  // page 1
  QLineEdit *EditNome, *EditImpSoggetto;
  QPlainTextEdit* Memo2;
  QLabel* HTMLabel2;
  // page 2
  QComboBox* ListBoxMsg;
  QLineEdit *EditCC, *EditSoggetto;
  QPushButton* BtnRubrica;
  QComboBox* CBFile;
  QLabel* Label8;
  QPlainTextEdit* Memo3;
  QLabel* HTMLabel3;
  // page 3
  ds::MemDataSet* kbmMemRubrica;
  ds::DataSetModel* RubricaModel;
  QTableView* cxGridRubrica;
  QLabel* Label14;
  // all pages
  QPushButton *OKBtn, *CancelBtn, *butnSendMail, *BtnClient;

protected:
  void done(int result) override;  // FormCloseQuery

private:
  void UpdateTestButton();
  TQuorEmail& m_sender;
  int m_page;
  QStackedWidget* m_pages;
};

// The mailer of the program: TDMClt::EmailFactory and TQuorEmail::Dialog.
void RegisterEmail();
