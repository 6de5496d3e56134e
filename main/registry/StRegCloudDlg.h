#pragma once
// TStRegCloudDlg "Stampa Registrazione Curanimbus": prints a patient's cloud
// log-in data with the templates of group "RegCuranimbus", whose variables
// username, password, url_studio, nome and cognome get the registration's values
// as quoted text. With no patient loaded the names are samples and the notice
// label says the dialog only serves to customise the template.
#include <QDialog>
#include <QMap>

#include "IpcTypes.h"

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
namespace ipc {
class Window;
}
namespace rpt {
class Report;
}

class TStRegCloudDlg : public QDialog {
  Q_OBJECT
public:
  explicit TStRegCloudDlg(QWidget* parent = nullptr);
  ~TStRegCloudDlg() override;
  QMap<QString, QString> obj;  // "usr", "pwd", "url_studio", "nome", "cognome"
  QLabel* LabelPers;           // "Modalità solo per la personalizzazione del report"
  QToolButton* BtnStampa;      // print; its menu: preview, templates, customisation
  QMenu* TBXComboReport;       // the templates of the group
  QPushButton* BtnAnnulla;
  rpt::Report* frxReport;
  // The report's variables from obj.
  void ImpostaVariabili();
  int exec() override;

private:
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  ipc::Window* FWindow;
};
