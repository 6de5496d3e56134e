#pragma once
// TRecuperaNotifiche: one retrieval of the patients' traffic from the cloud
// (messages, read notifications, answers to appointments) on a data module of
// its own, made with the object and freed with it.
#include <memory>

#include "DMRestService.h"

class TRecuperaNotifiche {
public:
  TRecuperaNotifiche();
  ~TRecuperaNotifiche();

  int tyme_sync = 0;
  TDMRestSvr& DM() { return *m_dm; }

  // One retrieval: true when the cloud answered with success (or with force, which
  // only posts the new-message event). Rows and the reference time are stored as one
  // unit: a failure midway stores nothing and the next run asks again.
  bool AvviaRecupero(bool force);
  void SimulaNotifica();  // posts "newmsg" without asking the cloud
  void Spedisci();        // sends this workstation's queue

private:
  std::unique_ptr<TDMRestSvr> m_dm;
};

// The body of the library's retrieval thread; errors are the caller's to swallow.
void RunRecuperaNotifiche(bool force);
