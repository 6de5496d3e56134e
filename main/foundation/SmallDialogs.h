#pragma once
// Small dialogs shared by many windows. Each is created when used and freed after.
// Questions go through the suite's prompter: with the Qt prompter in use the dialogs
// below are shown; with another prompter (tests, scripts) the same question is asked
// through it, so nothing waits for a screen.
#include <QDialog>
#include <QPixmap>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
namespace ds {
class DataSet;
}

// Button flags of the confirmations.
enum : int {
  cbSi = 1,       // the confirming button reads "&Si"
  cbNo = 2,       // the refusing button reads "&No"
  cbOk = 4,       // the confirming button reads "&Ok" (wins over cbSi)
  cbAnnulla = 8,  // the refusing button reads "&Annulla" (wins over cbNo)
};

// Per-user key of the remembered answers.
extern const QString ConfermaMessagiKey;  // "\software\quor software\lumetra\ConfermaMessagi"

class TconfirmDlg : public QDialog {
  Q_OBJECT
public:
  explicit TconfirmDlg(QWidget* parent = nullptr);
  // Without cbNo or cbAnnulla the refusing button is hidden.
  void SetButtons(int flags);

  QLabel* Label;
  QPushButton* BtnOk;      // result Accepted, default
  QPushButton* BtnCancel;  // result Rejected, Esc
  QCheckBox* CheckBox;     // "non mostrare più"
};

// True when confirmed. A "yes" remembered under key is returned without asking; only a
// confirmation with the box ticked is remembered.
bool ConfermaConMemoria(const QString& text, int flags, const QString& key);
// 1 = confirmed, 2 = refused. A remembered result is returned without asking; with the
// box ("Ricorda la scelta") ticked, either answer is remembered.
int ConfermaConScelta(const QString& text, int flags, const QString& key);

class TPasswordDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPasswordDlg(QWidget* parent = nullptr);

  QLabel* Prompt;               // "Password rieploghi contabili:" by design
  QLineEdit* Password;
  QLabel* ConfirmLabel;         // "Conferma password"
  QLineEdit* PasswordConfirm;   // hidden unless shown by the caller
  QString pwd;                  // expected password as stored (a hash, or clear text in old
                                // data; case ignored); empty = no check here

  void ShowConfirm(bool on);
  // Shows the dialog modally (closing the splash window first); the Accepted result
  // leaves the typed password in Password.
  int Execute();
  // Whether the typed texts allow closing with OK; tells the user why not.
  bool CanAccept();

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;
};

class TfmPreview : public QDialog {
  Q_OBJECT
public:
  explicit TfmPreview(QWidget* parent = nullptr);
  // The hidden picture holder the caller fills before showing.
  QLabel* GraphicEdit;
  QPixmap DisplayedPicture() const;
  void CopyToClipboard() const;

protected:
  void showEvent(QShowEvent* e) override;

private:
  class ScaledPicture* m_view;
};

// The picture in a modal preview: maximised, or at its size plus 5 pixels in each
// direction, never larger than the desktop.
void ShowPicturePreview(const QPixmap& picture, bool maximised, QWidget* parent = nullptr);

// An input box bound to a field of the dataset: true when closed with OK. The field keeps
// what was typed (the dataset goes into edit); posting is the caller's.
bool DBInputQuery(const QString& caption, const QString& prompt, const QString& fieldName, ds::DataSet* dataSource);
// The same with a memo for long texts.
bool DBInputMemo(const QString& caption, const QString& prompt, const QString& fieldName, ds::DataSet* dataSource);
