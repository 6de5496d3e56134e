#pragma once
// TMagazMain: the stock program's window. Built here: the frame (caption,
// status bar), the start (data modules, section password, operator log-in),
// "Configurazione", "Apri file magazzino", "Apri file breve", "Periodo" and
// "Esci". The stock screens' commands say that they are not available yet.
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class TOpenDatabaseDlg;

namespace stock {

class TConfigurazioneDlg;
class TDatiGenForm;
class TLoginOpDlg;

class TMagazMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TMagazMain(QWidget* parent = nullptr);
  ~TMagazMain() override;

  TDatiGenForm* DatiGenForm = nullptr;
  QLabel* StatusOperatore;    // first panel: CurrentOperator
  QLabel* StatusDatabase;     // second panel: the stock connection string
  QAction *ActionDatiGen, *ActionConfigurazione, *ActionApriFile, *ActionApriBreve, *ActionEsci;
  QList<QAction*> ScreenActions;  // the stock screens, Tag 1 .. 18

  // Replaceable runners of the modal dialogs (tests set the controls and answer).
  std::function<int(TLoginOpDlg&)> RunLoginDialog;
  std::function<int(TConfigurazioneDlg&)> RunConfigDialog;
  std::function<int(TOpenDatabaseDlg&)> RunDatabaseDialog;

  // After the window is shown: data modules, section password, period text,
  // log-in, status panels. False when the program must end.
  bool Start();
  bool LoginOperator();
  void ConfigurazioneExecute();
  void ApriFileMagazzinoExecute();
  void ApriFileBreveExecute();
  void CloseQuietly();
  void UpdateStatus();

private:
  void showPeriod();
};

}  // namespace stock
