/*
 * Prepares the databases, ini files and fake server that a synchronisation test runs against. The
 * database helpers share nothing but a file path: each call opens its own connection and commits
 * before returning, so the code under test sees the change and no attachment stays behind. The ini
 * writers put the service's host and a token into a folder the test chooses. avviaServizio then
 * routes the client to the fake server, and that route is set for server.hostName(), the name
 * config.ini has to carry.
 */
#pragma once
// What the engine's tests share: agenda databases at version 109 with agendas
// ROSSI and BIANCHI, a program folder with config.ini, and a calendar service of
// our own on a loopback port (tokens, calendar list, calendars, events with sync
// tokens and pages).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "AdminDb.h"
#include "AgendaConfig.h"
#include "DbFixtures.h"
#include "FakeGoogle.h"
#include "FakeHttpsServer.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "GoggleSync.h"
#include "GoogleEvent.h"
#include "Http.h"
#include "IniFile.h"
#include "Json.h"
#include "PatientFixture.h"
#include "TestSupport.h"

namespace synctest {

inline QString user() { return dbcheck::fixtureUser(); }
inline QString password() { return dbcheck::fixturePassword(); }

inline QString agendaDb() {
  const QDir bin(QCoreApplication::applicationDirPath());
  // The fingerprint covers newGdbAgenda.txt alone; the statements run in the lambda are not part
  // of it.
  return lmtest::cachedDatabase(
      "connectors-agenda-109", lmtest::filesFingerprint({bin.filePath("newGdbAgenda.txt")}), [bin](const QString& p) {
        // The program folder is shared by the whole process, so it points at the test binaries
        // only while the database is created and is then put back.
        const QString was = settings::programFolder();
        settings::setProgramFolder(bin.path());
        {
          // The inner block ends this connection before the file is opened again below.
          db::Database d;
          db::Transaction tr(&d);
          CreateAuxDatabase(d, tr, ndbAgenda, p, user(), password());
        }
        settings::setProgramFolder(was);
        db::Database d;
        d.setDatabaseName(p);
        d.setParams({"user_name=" + user(), "password=" + password()});
        d.open();
        // Each statement has its own transaction, so a new table is committed before the next one
        // runs. The delete leaves the inserted row as the only one in IMPOSTAZIONI, which
        // settingsText relies on when it selects without a condition.
        for (const QString& s : {agenda::CreateAgendaTableSql("ROSSI"), agenda::CreateAgendaTableSql("BIANCHI"),
                                 QString("delete from IMPOSTAZIONI"),
                                 QString("insert into IMPOSTAZIONI (VISTA, IMPOSTAZIONI) values ('Generale', "
                                         "'[Agenda]\r\nRossi=ROSSI\r\nBianchi=BIANCHI\r\n[Orari]\r\nintervallo=30\r\n')")}) {
          db::Transaction tr(&d);
          tr.start();
          db::Query q(&d, &tr);
          q.setSQL(s);
          q.execute();
          tr.commit();
        }
      });
}

inline std::unique_ptr<db::Database> open(const QString& path) {
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(path);
  d->setParams({"user_name=" + user(), "password=" + password()});
  d->open();
  return d;
}

inline void exec(const QString& path, const QString& sql, const QVariantMap& params = {}) {
  auto d = open(path);
  // Declared after d so that it is destroyed first, while the connection still exists.
  db::Transaction tr(d.get());
  tr.start();
  db::Query q(d.get(), &tr);
  q.setSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  q.execute();
  tr.commit();
}

inline QVariant scalar(const QString& path, const QString& sql, const QVariantMap& params = {}) {
  auto d = open(path);
  db::Transaction tr(d.get());
  tr.start();
  db::Query q(d.get(), &tr);
  q.setSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  // The value is copied out before the commit ends the transaction it was read in.
  const QVariant v = q.scalar();
  tr.commit();
  return v;
}

inline QString settingsText(const QString& path) {
  return QString::fromUtf8(scalar(path, "select IMPOSTAZIONI from IMPOSTAZIONI").toByteArray());
}

// config.ini of a program folder aimed at the calendar service on host, with the agenda login.
inline void configuraCalendario(const QString& folder, const QString& host = "google.example.test") {
  settings::IniFile ini(folder + "/config.ini");
  // Both host entries get the same name because one fake server answers for log-in and calendar
  // calls alike.
  ini.WriteString("Google Calendar", "auth_host", host);
  ini.WriteString("Google Calendar", "api_host", host);
  ini.WriteString("Google Calendar", "client_id", "cid-test");
  ini.WriteString("Database Ag", "User", user());
  ini.WriteString("Database Ag", "pwd", password());
}

// The calendar tokens of this computer in the folder's SyncGoogle.ini (access token AT1).
inline void scriviToken(const QString& folder, const QDateTime& requested = QDateTime::currentDateTime()) {
  settings::IniFile f(folder + "/SyncGoogle.ini");
  const QString s = TGoggleSync::ComputerSection();
  f.WriteString(s, "AccessToken", "AT1");
  // The age of the token is set here. With 3600 seconds of life and the 200 that AccessTokenValid
  // wants left, a request time more than 3400 seconds back makes it count as expired; the default
  // is a fresh token.
  f.WriteString(s, "AccessTokenRequest", requested.toString("dd/MM/yyyy hh:mm:ss"));
  f.WriteString(s, "AccessTokenExpire", "3600");
  f.WriteString(s, "RefreshToken", "RT1");
  f.WriteString(s, "AuthorizationCode", "C0");
  f.WriteString(s, "TokenType", "Bearer");
  f.WriteString(s, "Utente", "studio@example.test");
}

// Starts the service and aims the suite's client at it.
inline bool avviaServizio(lmtest::FakeHttpsServer& server, FakeGoogle& google) {
  // The port and the CA file are read only after a successful start; on failure the client's route
  // stays as it was.
  if (!server.start()) return false;
  // The handler holds google by reference, so google must outlive the server's last request.
  server.setHandler([&google](const lmtest::FakeRequest& r) { return google.handle(r); });
  net::setTestRoute(server.hostName(), server.port());
  net::setTestCaFile(server.caFile());
  return true;
}

}  // namespace synctest
