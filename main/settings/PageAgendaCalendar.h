#pragma once
// The sub-page "Google Calendar" of the agenda page and the button "Contatti
// Google": authorisation with the calendar service, one remote calendar per
// agenda, the contacts settings (all through libLMAgGoogle.so), and the settings
// of the periodic synchronisation (files, method, period, start date). The
// system-service boxes stay disabled: the service programs are not part of
// this system.
#include <QWidget>
#include <functional>
#include <memory>

#include "CalendarConnector.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TDMClt;
class TGoggleSync;
class TPageAgenda;

class TPageAgendaCalendar : public QWidget {
  Q_OBJECT
public:
  TPageAgendaCalendar(TDMClt& dm, TPageAgenda& page, QWidget* parent = nullptr);
  ~TPageAgendaCalendar() override;

  std::unique_ptr<TGoggleSync> Sync;  // created by the first load of the agenda page
  settingsdlg::TAgGoogleLib Lib;      // loaded on first use, unloaded with the dialog
  QDateTime FLastSync;                // UTC

  QListWidget* ListFileSync;          // agenda databases synchronised
  QPushButton *BtAddGrAg, *BtDelGrAg;  // "+", "-" (tag 1)
  QButtonGroup* RadioGroupMetodo;     // 0 "Copia in remoto", 1 "Sincronizza"
  QComboBox* ComboTimerSync;          // minutes
  QLabel* LabelAuth;                  // the authorisation text
  QPushButton* BtnAuth;               // "Richiedi Autorizazzione all'accesso al Calendar"
  QPushButton* LabelManualAuth;       // "Autorizzazione Manuale"
  QPushButton* BtnCreaAgende;         // "Crea Agende Goggle"
  QPushButton* Label44;               // "Apri Google Calendar"
  QLabel* LabelSync;                  // "Prossima/Prima sincronizzazione: dal ..."
  QPushButton* BtnNewSyncDate;        // ".."
  QPushButton* Button21;              // "log"
  QPushButton *BtSvcInstall, *BtSvcUnInstall, *BtnSvcStop, *BtnSvcStart;
  QPushButton* Button11;              // "Contatti Google" (placed on the "Anagrafiche" page)

  // Replaceable chooser of the start date (tests answer it); local time.
  std::function<bool(QDateTime&)> ChooseDateTime;

  void Load();  // first load of the agenda page
  void SaveCalendarSyncSettings();
  void BtnAuthClick(QPushButton* sender);
  void Button11Click();
  void BtnNewSyncDateClick();
  void Button21Click();
  void Label44Click();
  void BtAddGrAgClick();
  void BtDelGrAgClick();
  void PageControl3Change();

private:
  TDMClt& m_dm;
  TPageAgenda& m_page;
  void showAuth();
  QString fileList() const;
};
