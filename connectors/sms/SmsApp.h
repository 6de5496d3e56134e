#pragma once
// One SMS through the practice's SMS gateway: the "Invia Sms" dialog, its account
// check, the number asked of the main program and the send. The gateway takes
// every request as {"invalue": <the request's JSON as text>} and answers
// {"outvalue": ...}.
#include <QDialog>
#include <QString>

#include "IpcTypes.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ipc {
class Window;
}

namespace sms {

// config.ini [sms] rest_host beside the program; kDefaultRestHost when absent.
extern const char* const kDefaultRestHost;
QString RestHost();
// The account's key in the per-user store.
extern const char* const kAccountKey;  // "\Software\Quor Software\Lumetra\SmsSvcParam"

// The number of the main program's answer (lines "badge<TAB>Ab … uff … cell …"):
// the last line with a tab and a "cell " part decides; separators removed, "+39"
// in front unless it has its own prefix. Empty when no line has one.
QString NumeroDaRisposta(const QString& answer);
// The number as sent: "+39" in front unless it starts with "+".
QString NumeroInvio(const QString& typed);

// POST of the envelope to base + path; the "outvalue" text. Throws lm::Error with
// the network's text when no answer arrived, or when the answer is not the envelope.
QString Richiesta(const QString& base, const QString& path, const QString& innerJson);

}  // namespace sms

class TSmsAppDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSmsAppDlg(QWidget* parent = nullptr);
  ~TSmsAppDlg() override;

  QPlainTextEdit* Memo1;   // "Testo", at most 160 characters
  QLabel* LabelConta;      // characters typed
  QLineEdit* EditCell;     // "Cellulare"
  QLabel* LabelCredito;    // "Sms disponibili " + credit
  QPushButton* BtnInvia;   // "Invia"
  QPushButton* BtnAnnulla; // "Annulla"
  QTimer* Timer1;          // starts the account check once the dialog shows

  QString badge;
  int idcliente = 0;
  int smsdisp = 0;
  QString User, pwd, testata;

  // Reads the gateway and the account, checks them at the gateway, asks the main
  // program for the number when none is given. False (the error shown) otherwise.
  bool VerificaAccount();
  // "Invia": false (the error shown) when nothing was sent.
  bool InviaSms();
  // The main program's answer to "EMAILDAAGENDA".
  void RicevutaTelefono(const QString& text);
  ipc::HWND handle() const;
  static QString LogFileName();  // sms.log beside the program

protected:
  void showEvent(QShowEvent* e) override;

private:
  ipc::Window* m_window;
  QString m_host;
};
