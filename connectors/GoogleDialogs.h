#pragma once
// The windows of the calendar engine's sign-in and pairing: the sign-in window
// that opens the sign-in page in the desktop's browser and takes the code from the
// loopback redirect, the pasted-code dialog and the "Agende Google" list.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTcpServer;
class QToolButton;

namespace gcal {

class TSyncGoogle;

// "Autorizzazione all'Accesso ai dati Google": the address to open, the code to paste.
class TGoogleAuthDlg : public QDialog {
  Q_OBJECT
public:
  explicit TGoogleAuthDlg(QWidget* parent = nullptr);
  QLabel* Label1;
  QLineEdit* Edit1;
  QToolButton* Button1;  // copies Edit1
  QLabel* Label2;
  QLineEdit* Edit2;
  QToolButton* Button2;  // pastes into Edit2
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// "Agende Google": pairs one local agenda with a calendar of the account.
class TGoogleListaAgDlg : public QDialog {
  Q_OBJECT
public:
  enum { Associa = QDialog::Accepted, Disassocia = 3 };
  explicit TGoogleListaAgDlg(QWidget* parent = nullptr);
  QLabel* Label3;
  QLabel* Label1;  // the agenda
  QLabel* Label2;  // its calendar id
  QListWidget* ListBox1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* Button1;  // "Disassocia", shown when paired
};

// "OAuth Web-Login": listens on the redirect address (127.0.0.1 and its port),
// opens the sign-in page in the desktop's browser and hands each code that comes
// back to the engine as the title "Success code=" + code; closes when the engine
// says so, or with "Chiudi".
class TOAuthWebForm : public QDialog {
  Q_OBJECT
public:
  TOAuthWebForm(TSyncGoogle& engine, const QString& url, QWidget* parent = nullptr);
  // Any client: onTitle gets "Success code=" + code and says whether to close.
  TOAuthWebForm(const QString& redirect, const QString& url, std::function<void(const QString& title, bool& close)> onTitle,
                QWidget* parent = nullptr);
  ~TOAuthWebForm() override;
  bool Listening() const;
  QLabel* Label1;
  QPushButton* CloseBtn;
  // Opens the sign-in page; QDesktopServices by default.
  static std::function<void(const QString& url)> OpenUrl;

private:
  void incoming();
  std::function<void(const QString&, bool&)> m_onTitle;
  QTcpServer* m_server;
};

// Hooks the windows above into the engine (the calendar library and the tray program do).
void InstallGoogleDialogs(TSyncGoogle& engine);

}  // namespace gcal
