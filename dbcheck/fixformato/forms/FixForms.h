#pragma once
// The windows of the maintenance program: the main window TForm1, the SQL
// console TFormQuery and the selection dialog TMainFixImgSelDBDlg. They bind
// controls to the rules (FileCheck.h, QueryConsole.h, SupportTransfer.h) and
// show what the rules answer; every question and message goes through the
// prompter, failures through the application's error box.
#include <QDialog>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "FileCheck.h"
#include "SupportTransfer.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class TWaitAnimateDlg;

namespace fixformato {

// The application's error box: the failure's message with the error icon.
void ShowApplicationError(std::exception_ptr e);

class TForm1 : public QWidget {
  Q_OBJECT
public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The selector and the two groups.
  QComboBox* ComboBox1;
  QGroupBox* GroupBoxFile;
  QLineEdit* Edit1;
  QPushButton* Button3;  // "Sfoglia" (tag 0)
  QPushButton* Button9;  // "Scegli"
  QPushButton* Button2;  // "Avvia controllo"
  QPushButton* Button7;  // "Esegui Query" (tag 0)
  QComboBox* ComboRel;
  QGroupBox* GroupBoxConfig;
  QLineEdit* EditCfg;
  QPushButton* Button4;  // "Sfoglia" (tag 1)
  QPushButton* ButtonCfg;
  QPushButton* Button8;  // "Esegui Query" (tag 1)
  QComboBox* ComboRelCfg;
  // Below the groups.
  QPushButton* Button1;  // "Esci"
  QPushButton* AbortButton;
  QPushButton* Button5;  // "Invia a Quor"
  QPushButton* Button6;  // "Recupera da Quor"
  QProgressBar* ProgressBar1;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel[2];

  void FormCreate();
  void ComboBox1Change();
  void Button3Click(int tag);                          // asks for a file, then FileChosen
  void FileChosen(const QString& path, int tag);
  void Button9Click();
  void Button2Click();
  void ButtonCfgClick();
  void Button7Click(int tag);
  void Button5Click();
  void Button6Click();
  void AbortButtonClick();

  // The wait window of an upgrade: caption "Conversione dati", the database's
  // name as its text; laid over `over` grown by 10 pixels, or, without one,
  // centred over this window with the hourglass cursor.
  std::unique_ptr<TWaitAnimateDlg> ShowConversionWait(const QString& databaseName, QWidget* over);

  bool TransferrignData() const { return m_transfer != nullptr; }

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  void SetActionsEnabled(bool on);
  // Runs work on a worker thread while this window keeps handling events.
  void RunInWorker(const std::function<void()>& work);
  TransferEvents WindowEvents();
  void ShowOutcome(const CheckOutcome& o);

  TFileCheck m_check;
  std::unique_ptr<TSupportTransfer> m_transfer;
  int m_barShift = 0;  // the bar counts bytes >> m_barShift (its range is an int)
};

class TFormQuery : public QDialog {
  Q_OBJECT
public:
  explicit TFormQuery(QWidget* parent = nullptr);

  QLineEdit* Edit1;
  QPushButton* Button3;  // "Sfoglia"
  QPlainTextEdit* Memo1;
  QPushButton* Button2;  // "Avvia Query"
  QPushButton* Button1;  // "File Query"

  void Button3Click();
  void DatabaseChosen(const QString& name);
  void Button1Click();
  void LoadQueryFile(const QString& path);
  void Button2Click();
};

class TMainFixImgSelDBDlg : public QDialog {
  Q_OBJECT
public:
  explicit TMainFixImgSelDBDlg(QWidget* parent = nullptr);
  QListWidget* ListBox1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QString Selected() const;

protected:
  void showEvent(QShowEvent* e) override;

private:
  bool m_loaded = false;
};

}  // namespace fixformato
