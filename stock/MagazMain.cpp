#include "MagazMain.h"

#include <QApplication>
#include <QDebug>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "CloseSignals.h"
#include "ConfigurazioneDlg.h"
#include "DatabaseDlg.h"
#include "DatiGenForm.h"
#include "IniFile.h"
#include "LoginOpDlg.h"
#include "Prompter.h"
#include "ShortCommands.h"
#include "SmallDialogs.h"
#include "StockDataModules.h"
#include "StockPasswords.h"
#include "dbNameUtils.h"

namespace stock {

namespace {
const char* const kScreens[] = {"Prodotti",
                                "Carichi",
                                "Scarichi",
                                "Perdite",
                                "Riepilogo carichi",
                                "Riepilogo scarichi",
                                "Fornitori",
                                "Rappresentanti",
                                "Materiali Sotto Scorta",
                                "Gestione ordini",
                                "Valorizzazione per Cat.Merc.",
                                "Chiusura annuale",
                                "Riepiloghi per fornitore",
                                "Scarichi per destinatari",
                                "Riepilogo perdite",
                                "Riepilogo scarichi per terapia",
                                "Materiali in scadenza",
                                "Riepilogo St Settore"};

void guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}
}  // namespace

TMagazMain::TMagazMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MagazMain"));
  setWindowTitle(QStringLiteral("Lumetra Magazzino"));
  QApplication::setApplicationDisplayName(QString());
  resize(1100, 720);
  DatiGenForm = new TDatiGenForm(this);
  connect(DatiGenForm, &TDatiGenForm::PeriodChanged, this, &TMagazMain::showPeriod);

  auto* file = menuBar()->addMenu(QStringLiteral("&File"));
  ActionDatiGen = file->addAction(QStringLiteral("Periodo"), this, [this] {
    DatiGenForm->show();
    DatiGenForm->raise();
  });
  ActionDatiGen->setObjectName(QStringLiteral("ActionDatiGen"));
  ActionDatiGen->setShortcut(Qt::Key_F2);
  ActionConfigurazione = file->addAction(QStringLiteral("Configurazione"), this, &TMagazMain::ConfigurazioneExecute);
  ActionConfigurazione->setObjectName(QStringLiteral("ActionConfigurazione"));
  ActionApriFile = file->addAction(QStringLiteral("Apri file magazzino"), this, &TMagazMain::ApriFileMagazzinoExecute);
  ActionApriFile->setObjectName(QStringLiteral("ActionApriFile"));
  ActionApriBreve = file->addAction(QStringLiteral("Apri file breve"), this, &TMagazMain::ApriFileBreveExecute);
  ActionApriBreve->setObjectName(QStringLiteral("ActionApriBreve"));
  file->addSeparator();
  ActionEsci = file->addAction(QStringLiteral("Esci"), this, &QWidget::close);
  ActionEsci->setObjectName(QStringLiteral("ActionEsci"));

  auto* screens = menuBar()->addMenu(QStringLiteral("&Magazzino"));
  int tag = 1;
  for (const char* caption : kScreens) {
    const QString c = QString::fromUtf8(caption);
    QAction* a = screens->addAction(c, this, [c] {
      const QString text = c + QStringLiteral(": servizio non ancora disponibile");
      qInfo().noquote() << text;
      ui::showMessage(text);
    });
    a->setProperty("Tag", tag++);
    ScreenActions << a;
  }
  auto* bar = addToolBar(QStringLiteral("Strumenti"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  for (QAction* a : {ActionDatiGen, ActionConfigurazione, ActionApriFile, ActionApriBreve, ActionEsci}) bar->addAction(a);

  StatusOperatore = new QLabel(this);
  StatusOperatore->setObjectName(QStringLiteral("StatusOperatore"));
  StatusDatabase = new QLabel(this);
  StatusDatabase->setObjectName(QStringLiteral("StatusDatabase"));
  statusBar()->addPermanentWidget(StatusOperatore);
  statusBar()->addPermanentWidget(StatusDatabase, 1);
}

TMagazMain::~TMagazMain() = default;

void TMagazMain::showPeriod() { statusBar()->showMessage(DatiGenForm->PeriodText()); }

bool TMagazMain::Start() {
  if (!OpenStockDataModules()) return false;
  showPeriod();
  TDMMag& mag = *DMMag();
  if (mag.IBDatabaseMagaz.connected() && mag.ImpFlag("PWD_OP")) {
    if (!LoginOperator()) return false;
  }
  UpdateStatus();
  return true;
}

void TMagazMain::UpdateStatus() {
  TDMMag& mag = *DMMag();
  const bool open = mag.IBDatabaseMagaz.connected();
  StatusOperatore->setText(open ? CurrentOperator() : QString());
  StatusDatabase->setText(open ? mag.IBDatabaseMagaz.databaseName() : QString());
}

bool TMagazMain::LoginOperator() {
  TDMClt& clt = *DMClt();
  TLoginOpDlg dlg(clt.IBDSOperatori, this);
  dlg.PasswordVisible(DMMag()->ImpFlag("PWD_OP1"));
  const int r = RunLoginDialog ? RunLoginDialog(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return false;
  CurrentOperator() = clt.IBDSOperatori.fieldByName(QStringLiteral("SIGLA")).asString();
  return true;
}

void TMagazMain::ConfigurazioneExecute() {
  TDMMag& mag = *DMMag();
  if (mag.IBDatabaseMagaz.connected() && mag.IBImp.active() && !mag.IBImp.isEmpty()) {
    const QString stored = mag.IBImp.fieldByName(QStringLiteral("PWD_CONFIG")).asString().trimmed();
    if (!stored.isEmpty()) {
      TPasswordDlg pwd(this);
      pwd.Prompt->setText(QStringLiteral("Password configurazione"));
      pwd.ShowConfirm(false);
      if (pwd.Execute() != QDialog::Accepted) return;
      if (!ConfigPasswordMatches(pwd.Password->text(), stored)) {
        ui::showMessage(QStringLiteral("Password errata"));
        return;
      }
    }
  }
  TConfigurazioneDlg dlg(mag, this);
  dlg.RunDatabaseDialog = RunDatabaseDialog;
  if (RunConfigDialog)
    RunConfigDialog(dlg);
  else
    dlg.exec();
  UpdateStatus();
}

void TMagazMain::ApriFileMagazzinoExecute() {
  TDMMag& mag = *DMMag();
  TOpenDatabaseDlg dlg(this);
  dlg.CheckBoxLogin->hide();
  dlg.CheckBoxFileLogin->hide();
  {
    const auto ini = OpenConfigIni();
    dlg.EditUt->setText(ini->ReadString(QStringLiteral("Database Mag"), QStringLiteral("User"), QStringLiteral("SYSDBA")));
    dlg.EditPwd->setText(
        ini->ReadString(QStringLiteral("Database Mag"), QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword)));
  }
  QString host, protocol, file;
  DecomposeDatabaseName(mag.IBDatabaseMagaz.databaseName(), host, protocol, file);
  dlg.EditHost->setText(host);
  dlg.EditFile->setText(file);
  dlg.ComboBoxProt->setCurrentIndex(qMax(0, ProtocolIndex(protocol)));
  const int r = RunDatabaseDialog ? RunDatabaseDialog(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return;
  const QString name = BuildDatabaseName(dlg.EditHost->text().trimmed(), dlg.EditFile->text().trimmed(),
                                         qMax(0, dlg.ProtocolIndex()));
  guarded([&] { mag.ApriFileMagazzino(name); });
  UpdateStatus();
}

void TMagazMain::ApriFileBreveExecute() {
  const QString path = DMClt()->ShortCommandFile();
  if (path.isEmpty()) {
    ui::showMessage(QStringLiteral("Comandi brevi non impostati"));
    return;
  }
  QStringList lines;
  try {
    if (LoadShortCommands(path, nullptr, lines) != TShortCommandLoad::Loaded) return;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QString command;
  if (!ui::inputQuery(QStringLiteral("Comando breve per apertura file"), QStringLiteral("Comando"), command)) return;
  const QString name = ShortCommandValue(lines, command.trimmed());
  if (name.isEmpty()) return;
  guarded([&] { DMMag()->ApriFileMagazzino(name); });
  UpdateStatus();
}

void TMagazMain::CloseQuietly() {
  ui::DismissModalWidgets();
  QTimer::singleShot(0, this, [this] {
    close();
    QCoreApplication::quit();
  });
}

}  // namespace stock
