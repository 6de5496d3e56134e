// Every command a user can reach on the main window, the chart host with its chart
// window and the accounting window does something: it has a handler (a slot or
// function on its triggered or toggled signal, its group's or its menu's), opens a
// submenu, or is a widget of its own. Commands not built yet refuse plainly.
// Also the commands built here: information window, closing commands, panel
// toggles, layout reset, and the figures of the price bar.
#include <QActionGroup>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QThread>
#include <QToolButton>
#include <QWidgetAction>

#include "DMClt.h"
#include "DocumentWindows.h"
#include "FolderFixture.h"
#include "AnagrafForn.h"
#include "CommandWalk.h"
#include "Translations.h"
#include "ChartDialogs.h"
#include "LumetraeWnd.h"
#include "MainContab.h"
#include "QsLocale.h"
#include "Splash.h"
#include "UserRegistry.h"


namespace {

const QString& patientFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "PREVTOTSCONT, SALDOPARZIALE, DEPOSITO_IMPORTO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 1000, 700, 100)",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
      "VIEWID, DESCRIZIONE, PREZZO, PREZZOSC, DATA) "
      "values (12, 1, 101, 0, '11', 'OTT', '0', 0, 1, 'Otturazione', 1000, 1000, '2024-01-10')"});
  return file;
}

// The program's main window on a started data module with patient 12 loaded, the
// dental chart and the accounting window open.
class Commands : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  std::unique_ptr<TLumetraeWnd> wnd;

  void SetUp() override {
    FolderTest::SetUp();
    RegisterChartDialogs();
    RegisterBillingDialogs();
  }
  void TearDown() override {
    if (wnd) wnd->MDIClient->closeAllSubWindows();
    QCoreApplication::processEvents();
    wnd.reset();
    FolderTest::TearDown();
  }
  void open() {
    makeDataModule();
    wnd = std::make_unique<TLumetraeWnd>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    dm->SetCurIdFile(0);
    wnd->show();
    dm->CaricaPaziente(12);
    dm->Action("ActionCartellaClinica")->trigger();
    pump();
    dm->Action("ActionCartellaContabile")->trigger();
    pump();
    dm->UpdateActionStates();
  }
  static void pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QWidget* chart() { return DocumentWindowOf(TDocumentWindowKind::ClinicalChart); }
  QWidget* contab() { return DocumentWindowOf(TDocumentWindowKind::PatientAccounts); }
  QString log() {
    QFile f(bin + "/messaggi.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

TEST_F(Commands, EveryCommandOfTheThreeWindowsHasAHandler) {
  ui::LoadQtTranslations();  // as the program does: the texts read below are Italian
  open();
  ASSERT_TRUE(chart());
  ASSERT_TRUE(contab());
  const QStringList silent = lmtest::SilentCommands(wnd.get());
  EXPECT_TRUE(silent.isEmpty()) << "commands without a handler:\n" << silent.join("\n").toStdString();
  const QStringList buttons = lmtest::SilentButtons(wnd.get());
  EXPECT_TRUE(buttons.isEmpty()) << "buttons without a handler:\n" << buttons.join("\n").toStdString();
  // Every text they show reads in Italian, no grid header shows a column's name.
  EXPECT_EQ(lmtest::ForeignTexts(wnd.get()).join("\n"), "");
}

// The registry menu offers no "Compleanni" (the birthdays are a screen of the summaries
// program); "Chiudi Lumetra sui PC in rete" asks before it tells the others.
TEST_F(Commands, RegistryMenuAndClosingTheOtherWorkstations) {
  open();
  QStringList registry;
  for (QAction* a : wnd->TBXSubmenuItemPaz->actions()) registry << a->text();
  EXPECT_FALSE(registry.contains("Compleanni")) << registry.join(", ").toStdString();
  EXPECT_TRUE(registry.contains("Invia Email"));
  QAction* a = dm->Action("ActionClientClose");
  a->setVisible(true);
  a->setEnabled(true);
  prompter.answer(ui::Button::No);
  a->trigger();
  EXPECT_TRUE(shown("Forzare la chiusura in 30 sec dei client Lumetra in rete?")) << promptTexts();
  EXPECT_FALSE(log().contains("non ancora disponibile")) << log().toStdString();
}

TEST_F(Commands, InformationWindowClosingCommandsAndPanels) {
  open();
  // The start-up's last step (300 ms after it, closing every splash window) is over
  // first: on a busy machine it came due inside the information window's own loop
  // and closed that window before the test saw it.
  for (QDeadlineTimer left(10000); wnd->TimerMenuVeloce->isActive() && !left.hasExpired();) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  ASSERT_FALSE(wnd->TimerMenuVeloce->isActive());
  // "? > Informazioni su Lumetra Zirc" shows the information window modally.
  bool seen = false;
  dmtest::whenShown<TSplashForm>([&seen](TSplashForm& d) {
    seen = true;
    d.close();
  });
  dm->Action("ActionInfo")->trigger();
  EXPECT_TRUE(seen);

  // Panel toggles of the chart window follow and set its panels.
  auto* dock = chart()->findChild<QDockWidget*>("DockTer");
  ASSERT_TRUE(dock);
  QAction* winTer = dm->Action("WinTer");
  EXPECT_TRUE(winTer->isVisible());
  EXPECT_TRUE(winTer->isChecked());
  winTer->trigger();
  pump();
  EXPECT_TRUE(dock->isHidden());
  EXPECT_FALSE(winTer->isChecked());
  dock->show();
  pump();
  EXPECT_TRUE(winTer->isChecked());

  // "Finestra depositi" toggles the deposits panel of the accounting window.
  QWidget* deposits = contab()->findChild<QWidget*>("PanelDep");
  ASSERT_TRUE(deposits);
  QAction* winDep = dm->Action("WinDep");
  EXPECT_TRUE(winDep->isChecked());
  winDep->trigger();
  EXPECT_TRUE(deposits->isHidden());
  winDep->trigger();
  EXPECT_FALSE(deposits->isHidden());

  // "Ripristina visual. originali": the stored layouts go and are not written again at close.
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\OD_Docks\\Prova", true));
  reg.WriteString("x", "1");
  dm->Action("WinRestore")->trigger();
  EXPECT_TRUE(shown(LoadLocalizedString(45069)));

  // The closing commands close their windows and then hide.
  dm->Action("ActionCartellaCloseContab")->trigger();
  pump();
  EXPECT_FALSE(contab());
  EXPECT_FALSE(dm->Action("ActionCartellaCloseContab")->isVisible());
  dm->Action("ActionCartellaCloseClinica")->trigger();
  pump();
  EXPECT_FALSE(chart());
  EXPECT_FALSE(DocumentWindowOf(TDocumentWindowKind::ChartHost));
  EXPECT_FALSE(dm->Action("ActionCartellaCloseClinica")->isVisible());
  EXPECT_FALSE(dm->Action("WinTer")->isVisible());
  EXPECT_FALSE(settings::UserRegistry().KeyExists("\\software\\quor software\\lumetra\\OD_Docks"));
}

TEST_F(Commands, PriceBarShowsTheFolderFigures) {
  open();
  dm->UpdatePriceBar();
  EXPECT_EQ(wnd->DBText1->text(), "1.000,00");
  // The balances as the folder's recomputation left them.
  EXPECT_EQ(wnd->DBText4->text(), dm->IBCart->fieldByName("SALDOPARZIALE").asCurrency().toString(2, true));
  EXPECT_FALSE(wnd->DBText6->isHidden());
  EXPECT_TRUE(wnd->DBText6->text().contains(dm->IBCart->fieldByName("SALDOPARZIALE_DEP").asCurrency().toString(2, true)))
      << wnd->DBText6->text().toStdString();
  EXPECT_EQ(wnd->DBText5->text(), "Preventivo");
}

}  // namespace
