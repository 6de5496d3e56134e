#pragma once
// TNotificheDlg: the cloud library's notifications window, opened only through the
// operations object's FinestraNotifiche. It lists from a notification data module of
// its own, which lives as long as the window.
#include <memory>

#include "DMRestService.h"
#include "NotificheBase.h"

class TNotificheDlg : public TNotificheBase {
  Q_OBJECT
public:
  explicit TNotificheDlg(QWidget* parent = nullptr);
  ~TNotificheDlg() override;
  std::unique_ptr<TDMRestSvr> DMRest;

protected:
  void Timer1Timer() override;
  void Label4Click() override;
  void Label5Click() override;
  bool QueueAnswer(const json::Object& mess) override;
};

// Fills the window seams of the notifications, the retrieval and the conversation.
void RegisterNotificationWindows();
