#pragma once
// The calendar library's windows: "Sincronia con Google Calendar" (the
// appointment book's synchronisation, in the background with a tray icon),
// "Seleziona Data" (the start of the next run) and "Seleziona Agende da
// Sincronizzare" (the settings page's calendar creation).
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class TAgSyncroThread;

namespace gcal {
class TSyncGoogle;
// The JSON list of databases for the engine: {"database": [{"path": p}, ...]};
// the login is the one of config.ini (the engine fills it in).
QString JsonListaDatabase(const QStringList& paths);
// The database list the synchronisation window offers: the current database
// first, then the others of the list in their order, each once.
QStringList ListaDatabaseSincronia(const QString& fileOpen, const QString& listaFile);
// False, with the reason shown, when config.ini does not name the calendar service and client.
bool ConfigurazioneValida(const TSyncGoogle& s);
// Opens an address in the desktop's browser (replaced by tests).
extern std::function<void(const QString& url)> ApriIndirizzo;
extern const char* const kGoogleCalendarUrl;
extern const char* const kGuidaUrl;
}  // namespace gcal

class TselectDataDlg : public QDialog {
  Q_OBJECT
public:
  explicit TselectDataDlg(QWidget* parent = nullptr);
  QDateTimeEdit* DateTimePicker1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

class TAgSincronizzaGoggleDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAgSincronizzaGoggleDlg(QWidget* parent = nullptr);
  ~TAgSincronizzaGoggleDlg() override;

  QString flpFileOpen, flpListaFile;
  bool isDirtyChek = false;
  bool iscreate = true;
  bool connesso = false;
  bool isDirty = false;  // a run has ended
  QPointer<TAgSyncroThread> SyncroThread;
  std::function<void()> OnClose;  // the host's close notification

  QPushButton* SpeedButton3;   // "Apri Google Calendar"
  QPushButton* SpeedButton1;   // "Avvia"
  QPushButton* SpeedButton2;   // "Esci"
  QLabel* Label6;
  QPushButton* Label9;         // "Guida on line."
  QComboBox* ComboBoxGr;
  QListWidget* CheckListBox1;
  QMenu* PopupMenu1;           // "Associa ad agenda Google"
  QButtonGroup* RadioGroupMetodo;  // 0 "Copia in remoto", 1 "Sincronizza"
  QPushButton* Label14;        // "Ultima Sincronizzazione:" + the database's start
  QPushButton* BtnCreaAg;
  QPushButton* BtnDeleteAg;
  QPushButton* BtnAuth;
  QPushButton* LabelUtenteMan;
  QPushButton* LabelRevoce;
  QLabel* LabelOAuth;
  QSystemTrayIcon* TextTrayIcon1;
  QMenu* TrayMenu;
  int TrayTag = 0;             // 0 an ordinary run, 1 a creation or removal
  int BtnCreaAgTag = 0;        // 1 while a creation runs

  void AggiornaPulsanti();
  bool CaricaDatabase(int index);
  void SalvaSelezione();
  void AvviaSincronia();
  void FineThread();
  void CreaAgende(bool crea);
  void Associa();
  void Autorizza(bool manuale);
  void Revoca();
  void ScegliDataInizio();
  void Esci();
  // The start date dialog (replaced by tests): true with a chosen local moment.
  std::function<bool(QDateTime&)> ChooseDateTime;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void leggiToken();
  void nascondi();                 // to the tray (stays shown without one)
  void mostra();                   // back from the tray
  void animazione(bool on);
  bool avviaThread(TAgSyncroThread* t);
  std::unique_ptr<gcal::TSyncGoogle> m_sync;  // the selected database's settings
  int m_loaded = -1;
  QTimer* m_anim;
  int m_frame = 0;
};

class TCreaAgaGoogleDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCreaAgaGoogleDlg(const QString& objAg, QWidget* parent = nullptr);
  ~TCreaAgaGoogleDlg() override;
  QString objAg;
  bool isDirtyChek = false;
  QComboBox* ComboBoxGr;
  QListWidget* CheckListBox1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPointer<TAgSyncroThread> Thread;

  bool CaricaDatabase(int index);
  void SalvaSelezione();
  void OK();

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

private:
  std::unique_ptr<gcal::TSyncGoogle> m_sync;
  int m_loaded = -1;
};
