#pragma once
// The tray program's form: never shown; a tray icon with "Esci", and a timer
// that runs the synchronisation of GoggleSync.cpd's agendas one second after the
// start and then TimerSync minutes after each run has ended.
#include <QPointer>
#include <QWidget>

class QSystemTrayIcon;
class QTimer;
class TAgSyncroThread;

class TGoogleAppFrm : public QWidget {
  Q_OBJECT
public:
  explicit TGoogleAppFrm(QWidget* parent = nullptr);
  ~TGoogleAppFrm() override;

  QSystemTrayIcon* TrayIcon1;
  QTimer* TimerSync;
  QPointer<TAgSyncroThread> Thread;
  int MinutoMs = 60000;  // a minute of TimerSync (shorter in tests)

  void TimerSincronia();
  void FineSincronia();
  // "Esci" (and SIGTERM, SIGINT): a run going is waited for, then the program ends.
  void Esci();

signals:
  void fine();  // the program ends

private:
  void termina(const QString& message);
};
