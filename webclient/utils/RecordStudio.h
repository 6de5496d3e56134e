#pragma once
// The practice's cloud account as the programs keep it in memory (read from
// the configuration database's WEBACCOUNT row and the cloud's log-in answer).
#include <QString>

enum class TAccountDataRead { NotYet, Tried, Read };

struct TRecordStudio {
  QString LOGIN_STUDIO;   // cloud user name, sent as "user_studio"
  QString PWD_STUDIO;     // sent as "pwd_studio"
  QString EMAIL_STUDIO;
  QString PIVA_STUDIO;
  QString id_web;         // the practice's cloud identifier
  qint16 TIPOINVIO = 0;   // 0: the queue is sent after every change
  QString Sincronizza = QStringLiteral("11000");
  QString objAg;          // deciphered WEB_AG
  int Time_Sync = 15;
  qint64 dim_max = 0;     // storage granted on the cloud
  qint64 dim_rim = 0;     // storage still free
  qint64 max_file = 0;    // largest accepted file
  QString esten;          // accepted extensions, each as ";ext"
  QString url_studio;     // public address of the practice
  TAccountDataRead AccountDataRead = TAccountDataRead::NotYet;
};
