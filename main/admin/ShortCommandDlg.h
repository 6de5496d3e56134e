#pragma once
// The windows of the short commands: the editor of the command file
// (TImpAliasFileDlg, "Comandi brevi per apertura file") and the question of the
// "Apri Breve" command (TfilebreviDlg, AskShortCommand). The file's rules are in
// ShortCommands.h.
#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TOpenDatabaseDlg;
namespace ds {
class DataSet;
}
namespace net {
class FtpClient;
}

// "Apri Breve". The two boxes exclude each other; their last state is kept per
// user under "FileBrevi" ("Ck1", "Ck2") and offered again.
class TfilebreviDlg : public QDialog {
  Q_OBJECT
public:
  explicit TfilebreviDlg(QWidget* parent = nullptr);
  QLineEdit* Edit1;              // "Comando"
  QCheckBox* Ck1;                // "Chiudi i file in apertura automatica"
  QCheckBox* Ck2;                // "Chiudi tutti gli altri file aperti"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

private:
  void BoxReleased(QCheckBox* box);
};

// The command typed (trimmed) and the two boxes; true only on OK with a command.
bool AskShortCommand(QString& command, bool& closeAuto, bool& closeOthers);

class TImpAliasFileDlg : public QDialog {
  Q_OBJECT
public:
  // settings: the clinic settings row (IMP_CLINICA), whose ALIASP names the file.
  // ftp: the image store's client; setupFtp sets it up from the image-store
  // settings (ImpostaServerFtp) before each use. Both may be empty: an FTP name
  // then reads as a host mismatch.
  TImpAliasFileDlg(ds::DataSet* settings, net::FtpClient* ftp, std::function<void()> setupFtp,
                   QWidget* parent = nullptr);
  ~TImpAliasFileDlg() override;

  QLineEdit* DBEdit1;            // ALIASP
  QToolButton* ButtonFile;       // "..."
  QFileDialog* OpenDialog1;      // "*.conf"
  QTableWidget* ValueListEditor1;  // "Comando" / "File"
  QPushButton* ButtonAggiungi;
  QPushButton* ButtonElimina;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  // Runs a chooser: the file dialog (the chosen path, empty when cancelled) and
  // the connection dialog of "Aggiungi" (true on OK). Exec by default.
  std::function<QString(QFileDialog&)> RunFileDialog;
  std::function<bool(TOpenDatabaseDlg&)> RunOpenDialog;

  QStringList Lines() const;     // "command=connection string", in list order
  void SetLines(const QStringList& lines);
  void LoadFile(const QString& name);
  void ButtonFileClick();
  void AggiungiClick();
  void EliminaClick();
  // Posts the settings row and writes the file; false (the error shown) when writing failed.
  bool SaveFile();

  void done(int r) override;

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  ds::DataSet* m_settings;
  net::FtpClient* m_ftp;
  std::function<void()> m_setupFtp;
  QString aliasp() const;
};
