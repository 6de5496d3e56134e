/*
 * Runs the unattended synchronisation as a cycle between a single-shot timer and a worker thread.
 * When the timer fires, the settings and the stored authorisation are looked at afresh; then
 * either a message is shown and the program is asked to end, or a thread starts. The end of that
 * thread arms the timer again, so the pause counts from the end of a run and two runs do not
 * overlap.
 */
#include "GoogleAppFrm.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "AgSincronizzaGoogleDlg.h"
#include "AgSyncroThread.h"
#include "GoggleSync.h"
#include "GoogleCalendar.h"
#include "Prompter.h"

TGoogleAppFrm::TGoogleAppFrm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TGoogleAppFrm"));
  setWindowTitle(QStringLiteral("Lumetra Zirc - Applicazione Sincronia con Lumetra"));
  TrayIcon1 = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_BrowserReload), this);
  TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
  TrayIcon1->setToolTip(QStringLiteral("Lumetra Zirc - Applicazione Sincronia con Google Calendar"));
  auto* menu = new QMenu(this);
  QAction* esci = menu->addAction(QStringLiteral("Esci"));
  menu->setDefaultAction(esci);
  TrayIcon1->setContextMenu(menu);
  connect(esci, &QAction::triggered, this, [this] { Esci(); });
  // Without a system tray the program still runs; only the icon is missing.
  TrayIcon1->show();
  TimerSync = new QTimer(this);
  TimerSync->setSingleShot(true);
  TimerSync->setInterval(1000);
  connect(TimerSync, &QTimer::timeout, this, [this] { TimerSincronia(); });
  TimerSync->start();
}

TGoogleAppFrm::~TGoogleAppFrm() {
  if (Thread) {
    // The callback holds this form. It is dropped before the wait, so the ending thread cannot
    // call into a form being destroyed.
    Thread->OnTerminate = nullptr;
    Thread->TerminaEAttendi();
  }
}

void TGoogleAppFrm::termina(const QString& message) {
  // Stopped first, so that no run starts while the message is up.
  TimerSync->stop();
  ui::showMessage(message);
  emit fine();
}

void TGoogleAppFrm::TimerSincronia() {
  TimerSync->stop();
  const TGoggleSync cfg;
  // At least one minute, since zero would fire again at once; 15 gives 900000 ms. It takes effect
  // when FineSincronia starts the timer.
  TimerSync->setInterval(std::max(1, cfg.TimerSync()) * MinutoMs);
  // The settings page stores the agenda list, never an account name: either one means the file was set up.
  if (cfg.User().isEmpty() && cfg.FileList().trimmed().isEmpty()) {
    termina(QStringLiteral("File di configurazione GoggleSync.cpd di sincronia con il Google Calendar non trovato\r\n"
                           "Fare la configurazione da Lumetra e riavviare l'applicativo"));
    return;
  }
  {
    // This engine only reads whether a code was stored. Whether the account still accepts it shows
    // in the run itself.
    gcal::TSyncGoogle s;
    s.leggiImpostazioniLogin();
    if (s.FAuthorizationCode.isEmpty()) {
      termina(QStringLiteral("Autorizzazione ancora non richesta"));
      return;
    }
  }
  const QStringList files = cfg.FileList().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
  if (files.isEmpty()) {
    termina(QStringLiteral("Database da sincronizzare non impostati"));
    return;
  }
  auto* t = new TAgSyncroThread(true);
  t->BalloonHint = TrayIcon1;
  // The thread deletes itself at its end; Thread is a QPointer and does not dangle then.
  t->FreeOnTerminate = true;
  t->OnTerminate = [this] { FineSincronia(); };
  t->JSON = gcal::JsonListaDatabase(files);
  Thread = t;
  // Started directly: the sign-in happens in the run, without windows.
  t->start();
}

void TGoogleAppFrm::FineSincronia() {
  Thread = nullptr;
  TrayIcon1->setToolTip(QStringLiteral("Sincronia con Google - in attesa..."));
  TimerSync->start();
}

void TGoogleAppFrm::Esci() {
  TimerSync->stop();
  if (Thread) {
    // Without the callback FineSincronia is not called, so the timer is not armed again while the
    // program ends.
    Thread->OnTerminate = nullptr;
    Thread->TerminaEAttendi();
  }
  TrayIcon1->hide();
  emit fine();
}
