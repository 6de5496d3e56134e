#pragma once
// TNotificheLMDlg: the main program's own messages window ("Cronologia Messaggi e
// Notifiche di lettura"): the inbox listed on the data module's configuration
// connection, the new-message event posted on a private connection of its own on the
// user-interface thread. IBNotifiche's Tag is 1 from that post until its own "newmsg"
// has come back (the event arrives after the post returns): MostraRecuperoNotifiche
// reads and clears it.
#include "FbDatabase.h"
#include "NotificheBase.h"

class TDMClt;

class TNotificheLMDlg : public TNotificheBase {
  Q_OBJECT
public:
  explicit TNotificheLMDlg(TDMClt& dm, QWidget* parent = nullptr);
  ~TNotificheLMDlg() override;

  TDMClt& DM;
  db::Database IBDBConfig;       // private connection, copied from the data module's
  db::Transaction IBTransaction1;

  void Label4MouseEnter() override;
  // The window's own event post came back: true once, the mark cleared.
  bool TakeBusyMark();

protected:
  void Timer1Timer() override;
  void Label4Click() override;
  void Label5Click() override;
  bool QueueAnswer(const json::Object& mess) override;

private:
  void ConnectPrivate();
};
