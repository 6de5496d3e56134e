// LumetraZirc: unit start-up values, then the data module, then the main
// window, then the message loop. The program takes no arguments.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTimer>
#include <thread>

#include "AnagrafForn.h"
#include "ChartDialogs.h"
#include "SterilizzazioniFrm.h"
#include "DMCltWeb.h"
#include "DMClt.h"
#include "DMMain.h"
#include "FbDatabase.h"
#include "LumetraeWnd.h"
#include "RegisterAdminDialogs.h"
#include "RegisterSettingsDialog.h"
#include "ImageDialogs.h"
#include "MainImgForm.h"
#include "StatusDialogs.h"
#include "ImpEmailDlg.h"
#include "RichMainForm.h"
#include "StampaLetteraDlg1.h"
#include "ReportDialogs.h"
#include "StandardIcons.h"
#include "UnhandledError.h"
#include "LogFile.h"
#include "SearchDialogs.h"
#include "SmallRegistryDialogs.h"
#include "Splash.h"
#include "SplashHttp.h"
#include "patient/AnamnesisStructure.h"
#include "Sound.h"
#include "Translations.h"

int main(int argc, char** argv) {
  // SIGTERM and SIGINT wait until the window can close the program with them;
  // every thread made from here on keeps them held.
  TLumetraeWnd::HoldCloseSignals();
  // The database engine's environment variable is set before any thread exists
  // (the application's own, the image plug-ins', the data module's): a variable
  // set while another thread reads the environment can crash that thread.
  db::ensureFirebirdEnvironment();
  QElapsedTimer clock;
  clock.start();
  // Its notify() catches what a slot, timer or queued call throws: logged and
  // shown in Italian, and the program goes on.
  ui::Application app(argc, argv);
  ui::SetUnhandledErrorLog([](const QString& line) { WriteLogLine(line, QStringLiteral("messaggi")); });
  QApplication::setApplicationName(QStringLiteral("Lumetra Zirc"));
  QApplication::setApplicationDisplayName(QStringLiteral("Lumetra Zirc"));
  ui::LoadQtTranslations();
  QApplication::setWindowIcon(SuiteIcon());  // every window of the program
  // Every tool bar asks the style for the same few icons, each read from its file.
  ui::CacheStandardIcons();
  // The image-format plug-ins load on a thread of their own while the data
  // module and the window are made: the window's first icon would otherwise
  // load every one of them on this thread before it could show.
  std::thread imagePlugins([] {
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
      QBuffer none;
      QImageReader(&none, format).canRead();
    }
  });

  UnitStartup();
  // The report dialogs the data module opens (main/reports).
  RegisterReportDialogs();
  // The dialogs the data module opens, from the libraries that build them.
  RegisterSearchDialogs();
  RegisterRegistryDialogs();
  RegisterSmallRegistryDialogs();
  RegisterBillingDialogs();
  RegisterChartDialogs();
  RegisterRegistersWindows();
  RegisterAdminDialogs();
  // The cloud link, made by the data module at its first settings load.
  RegisterCloudLink();
  RegisterEmail();
  RegisterRichTextEditor();
  RegisterLetterWindows();
  // The questionnaire's alert at patient load sounds through the suite's sound output.
  anamnesis::SetAlertSoundPlayer([](const QString& wave) { media::PlayAlertSound(wave); });
  RegisterSettingsDialog();
  // The image store and its dialogs (main/images).
  RegisterImageDialogs();
  RegisterImageArchive();
  RegisterLayoutCommands();
  // Loaded before anything uses it: the engine's own SIGTERM and SIGINT handlers go
  // in now, and the window's, installed below, take their place.
  TLumetraeWnd::LoadDatabaseEngine();
  int rc = 0;
  {
    auto* dm = new TDMClt;  // first: the window's creation already uses it
    auto* wnd = new TLumetraeWnd;
    wnd->CloseOnSignals();  // a logout or Ctrl+C closes as File > Esci does
    QObject::connect(dm, &TDMClt::StartupFinished, [&clock](bool completed) {
      qInfo().noquote() << QStringLiteral("Avvio: fine della continuazione dopo %1 ms%2")
                               .arg(clock.elapsed())
                               .arg(completed ? QString() : QStringLiteral(" (interrotta)"));
    });
    // For scripted runs and tests only: close the window once the start-up has ended.
    if (qEnvironmentVariableIntValue("LM_QUIT_AFTER_STARTUP") == 1) {
      QObject::connect(dm, &TDMClt::StartupFinished, wnd, [wnd] { QTimer::singleShot(0, wnd, &QWidget::close); });
      if (!dm->ConfigThreadRunning() && !dm->StartupCompleted()) QTimer::singleShot(0, wnd, &QWidget::close);
    }
    wnd->show();
    // Drawn while the configuration thread still works and this thread would only
    // wait: the start window and the promotion window at the end show them.
    QTimer::singleShot(0, dm, [dm] {
      PrepareChartPictures();
      // Once the thread has ended the continuation comes first.
      QTimer::singleShot(0, dm, [dm] {
        if (dm->ConfigThreadRunning()) PrepareCloudAdvertPictures();
      });
    });
    if (!dm->TerminateRequested()) rc = app.exec();
    // Windows and data modules go in the reverse order of their creation.
    delete wnd;
    delete dm;
  }
  imagePlugins.join();
  UnitShutdown();
  return rc;
}
