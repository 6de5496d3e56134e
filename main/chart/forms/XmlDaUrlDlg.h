#pragma once
// TXmlDaUrlDlg "Aggiorna Da Web": updates the configuration database's
// reference tables from an exchange file (a local path or an http address) and
// creates such files. The update runs on a thread of its own with its own
// attachment to the configuration database (RefTableUpdate.h holds the rules).
#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThread;
namespace db {
class Database;
}

class TXmlDaUrlDlg : public QDialog {
  Q_OBJECT
public:
  TXmlDaUrlDlg(db::Database& config, QWidget* parent = nullptr);
  ~TXmlDaUrlDlg() override;  // a downloaded file is deleted

  // A section chosen before showing (handled as a choice when shown).
  void SetSezione(const QString& section);
  QString Sezione() const { return sezione; }
  bool NoOdontoiatria() const { return nodontoiatria; }
  bool Aggiornando() const { return m_thread != nullptr; }

  void VerificaAggiornamento();
  void AvviaAggiornamento();   // "Avvia" of page "Aggiorna"
  void EsportaSezione();       // "Avvia" of page "Crea Aggiornamento"

  QTabWidget* PageControl1;
  // "Aggiorna"
  QComboBox* ComboSezione;       // "Sezione da aggiornare"
  QLineEdit* EditIndirizzo;      // "Indirizzo (percorso Http o File Locale)"
  QPushButton* BtnScegli;        // "..."
  QPushButton* BtnSalvaIndirizzo;
  QPushButton* BtnVerifica;
  QPlainTextEdit* MemoNote;      // "Note sull'importazione"
  QPushButton* BtnAvvia;
  QCheckBox* CheckSostituisci;
  QProgressBar* Animazione;      // shown while an update runs
  // "Crea Aggiornamento"
  QComboBox* ComboSezioneCrea;   // "Sezione da creare"
  QLineEdit* EditFile;           // "File Locale"
  QPushButton* BtnScegliFile;    // "Scegli file"
  QPlainTextEdit* MemoNoteExp;   // "Note sull'esportazione"
  QPushButton* BtnAvviaExp;

signals:
  void aggiornamentoFinito();

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

public slots:
  void done(int r) override;

private:
  void scegliSezione(const QString& section);
  void dropDownload();
  void fineAggiornamento();

  db::Database& m_config;
  QString sezione;
  QString filename;
  bool m_downloaded = false;
  bool nodontoiatria = false;
  QThread* m_thread = nullptr;
  bool m_shown = false;
};

void RegisterXmlDaUrlDialog();
