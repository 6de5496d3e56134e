// Sending the queue against the HTTPS fake: endings by code, write-back and
// undo per kind on two data files, an offline file, callbacks.
#include "CloudFixture.h"
#include "DMWebClient.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"

using namespace cloudtest;

namespace {

// Base of the sending tests. Rows are queued through the plug-in's interface and sent to the fake
// server, and the results are read from the data files over separate connections, so only
// committed changes are seen.
class Send : public CloudTest {
protected:
  IWebClientCreaLog* ops = nullptr;
  // The send mode must be set before prepare(). With 0 a queued row is sent within the same call;
  // with 1 it waits until ElaboraLog is called. Error lines are collected for the tests to read.
  void start(int tipo) {
    tipoInvio = tipo;
    prepare();
    ops = GetWebClientCreaLog();
    SetErrorLine([this](const QString& t) { errorLines << t; });
  }
  QStringList rows(const QString& file, const QString& sql) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), sql);
  }
  void exec(const QString& file, const QString& sql) {
    auto d = pattest::open(file);
    pattest::exec(d.get(), sql);
    // The commit makes the change visible to the plug-in, which works over its own connection.
    d->defaultTransaction()->commit();
  }
};

TEST_F(Send, SendingAtOnceWritesTheIdentifierBackAndEmptiesTheQueue) {
  start(0);
  const QString pf = patientFile();
  json::Object result;
  // The path replaces %1 after the two literals have been joined. The description holds an
  // accented letter and a slash, to test how both are written in the request.
  ops->CreaLogCartella(obj(QString(R"({"id_web":"","id_web_paz":"P1","numero_cartella":"1","codice_cliente":1,"db_path":"%1",)"
                                   R"("descrizione":"Perché/igiene","preventivo":10.5})").arg(pf).toUtf8().constData()),
                       result);
  ASSERT_FALSE(result.isNull());
  // Results are keyed by position, so a single row sent comes back under "0".
  EXPECT_EQ(result.keys(), QStringList{"0"});
  EXPECT_EQ(result.O("0").I("codice"), 0);
  EXPECT_EQ(rows(pf, "select ID_WEB from CARTELLE where NUMERO_CARTELLA = 1"), QStringList{"W1"});
  EXPECT_TRUE(queueRows("ID_WEB").isEmpty());

  const auto sent = cloud.requests("/cartella_clinicas/add.json");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].version, "HTTP/1.0");
  EXPECT_EQ(sent[0].header("authorization"), "Hq3vRt8KmWe2LpZc6NxDgB-a4TfUk9sJo-Mv7Yb");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_TRUE(sent[0].body.contains(R"("descrizione":"Perch\u00e9\/igiene")")) << sent[0].body.constData();
  for (char c : sent[0].body) ASSERT_GE(c, 0);  // pure ASCII
  const json::Object body = json::parseObject(QString::fromUtf8(sent[0].body));
  EXPECT_EQ(body.S("user_studio"), "studio1");
  EXPECT_EQ(body.S("pwd_studio"), "pw1");
  EXPECT_EQ(body.I("numero_cartella"), 1);
  EXPECT_DOUBLE_EQ(body.D("preventivo"), 10.5);
  EXPECT_EQ(cloud.requests("/studios/login.json").size(), 1);  // the account data, read once

  // only queued: no processing, empty result
  result = json::Object::New();
  const qsizetype before = cloud.requests().size();
  ops->CreaLogCartella(obj(R"({"id_web":"C7","isscrivilogcartella":true})"), result);
  EXPECT_TRUE(result.isNull());
  EXPECT_EQ(queueRows("ID_WEB"), QStringList{"C7"});
  EXPECT_EQ(cloud.requests().size(), before);
}

TEST_F(Send, RefusalsAndMissingAnswersKeepTheRow) {
  start(1);
  // Ten characters fifteen times make 150. The queue row keeps the first 100, which end in a
  // space, so 99 remain after trimming, while the error line carries the full text.
  const QString longText = QString("rifiutato ").repeated(15);
  // Chooses the server's answer for each run: 0 refuses, 1 drops the connection, 2 returns
  // something that is not JSON, and 3 accepts.
  std::atomic<int> mode{0};
  route("/cartella_clinicas/add.json", [&](const lmtest::FakeRequest&, const json::Object&) {
    if (mode == 0) return lmtest::FakeReply::json(("{\"codice\":12,\"response_message\":\"" + longText + "\"}").toUtf8());
    if (mode == 1) return lmtest::FakeReply::drop();
    if (mode == 2) return lmtest::FakeReply::json("<html>errore</html>");
    return lmtest::FakeReply::json(R"({"codice":3,"dati":[{"id_web":"C1"}]})");
  });
  json::Object r;
  ops->CreaLogCartella(obj(R"({"id_web":"","descrizione":"x"})"), r);
  // rows of another workstation are never sent
  cfgtest::Conn(configPath).exec("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ID_WEB) values ('2001-01-01', 'ALTRO', 1, 'X')");

  json::Object result;
  ops->ElaboraLog(json::Object::New(), result);
  EXPECT_EQ(result.O("0").I("codice"), 12);
  EXPECT_EQ(queueRows("DESC_ERROR", "PC <> 'ALTRO'"), QStringList{longText.left(100).trimmed()});
  ASSERT_EQ(errorLines.size(), 1);
  EXPECT_EQ(errorLines[0], "Codice n. 12: " + longText);

  // A dropped connection and an unreadable answer end alike: code 500, a fixed text in the row,
  // and the row kept for the next run.
  for (int m : {1, 2}) {
    mode = m;
    ops->ElaboraLog(json::Object::New(), result);
    EXPECT_EQ(result.O("0").I("codice"), 500);
    EXPECT_EQ(queueRows("DESC_ERROR", "PC <> 'ALTRO'"), QStringList{"errore interno del server"});
  }
  mode = 3;
  ops->ElaboraLog(json::Object::New(), result);
  EXPECT_EQ(queueRows("PC"), QStringList{"ALTRO"});

  // nothing queued here: an empty result
  ops->ElaboraLog(json::Object::New(), result);
  // With nothing to send the result is an empty object, not null; null is what a call that only
  // queues leaves behind.
  EXPECT_EQ(result.size(), 0);
  EXPECT_FALSE(result.isNull());
  // One request for each of the four modes, so the run with nothing of this workstation queued
  // sent none, and the other workstation's row never went out.
  EXPECT_EQ(cloud.requests("/cartella_clinicas/add.json").size(), 4);

  // a period deletion leaves the queue whatever the answer
  reply("/appuntamentos/cancella_periodo.json", R"({"codice":12,"response_message":"no"})");
  ops->CreaLogApp(obj(R"({"deleteperiodo":true,"data_inizio":"2024-01-01 08:00:00","data_fine":"2024-01-31","tabella":"AG"})"), r);
  ops->ElaboraLog(json::Object::New(), result);
  EXPECT_EQ(result.O("0").I("codice"), 12);
  // Unlike the refused folder above, which stayed queued with the same code 12, the refused period
  // deletion is gone after one attempt.
  EXPECT_EQ(queueRows("PC"), QStringList{"ALTRO"});
  const json::Object period = bodies("/appuntamentos/cancella_periodo.json").value(0);
  EXPECT_EQ(period.S("data_inizio"), "2024-01-01 08:00:00");
  EXPECT_EQ(period.S("data_fine"), "2024-01-31");
}

// Both files hold the same patient and folder numbers, so an identifier written to the wrong file
// would show. The first half sends new records of each kind, the second deletes some of them and
// checks which links are cleared.
TEST_F(Send, WriteBackAndUndoPerKindOverTwoFilesAndAnOfflineOne) {
  start(1);
  const QString a = patientFile(), b = patientFile();
  exec(a, "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO) values (1, 1, 5, 0)");
  exec(a, "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, TITOLO) values (1, 4, 'Referto')");
  exec(b, "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO) values (1, 3)");
  // the agenda table of this test, in file b
  {
    auto d = pattest::open(b);
    pattest::execCommitted(d.get(), "create table AGENDA1 (DATA DATE, ORA DATE, ID_WEB VARCHAR(30))");
    // Matches the appointment queued below: day 45387 counted from 1899-12-30 is 2024-04-05, and
    // 0.5 of a day is 12:00.
    pattest::exec(d.get(), "insert into AGENDA1 (DATA, ORA) values ('2024-04-05', '1899-12-30 12:00:00')");
    d->defaultTransaction()->commit();
  }
  const QString offline = tmp.file("assente/PAZ.GDB");
  json::Object r;
  // Takes the queueing method as a member pointer, so one helper serves every kind of record.
  auto q = [&](auto op, const QString& text) { (ops->*op)(obj(text.toUtf8().constData()), r); };
  q(&IWebClientCreaLog::CreaLogPaziente,
    QString(R"({"id_web":"","badge":"B1","codice_cliente":1,"db_path":"%1","cognome":"Rossi","stato":1,"username":"mrossi","invia_email":true})").arg(a));
  q(&IWebClientCreaLog::CreaLogCartella, QString(R"({"id_web":"","numero_cartella":"1","codice_cliente":1,"db_path":"%1"})").arg(b));
  q(&IWebClientCreaLog::CreaLogCartella, QString(R"({"id_web":"","numero_cartella":"1","codice_cliente":1,"db_path":"%1"})").arg(offline));
  q(&IWebClientCreaLog::CreaLogPag,
    QString(R"({"id_web":"","autoid":5,"numero_cartella":1,"codice_cliente":1,"db_path":"%1","data_pagamento":"2024-01-01"})").arg(a));
  q(&IWebClientCreaLog::CreaLogRichiami, QString(R"({"id_web":"","id_richiamo":3,"codice_cliente":1,"db_path":"%1"})").arg(b));
  q(&IWebClientCreaLog::CreaLogDocumento,
    QString(R"({"id_web":"","iddoc":4,"codice_cliente":1,"tabella":"documenti","db_path":"%1","url_documento":"x.pdf"})").arg(a));
  // The table name is given in lower case, yet the identifier must still reach AGENDA1.
  q(&IWebClientCreaLog::CreaLogApp,
    QString(R"({"id_web":"","db_path":"%1","tabella":"agenda1","data":45387,"ora":0.5,"badge":"B1","descrizione":"Visita"})").arg(b));
  // The table field here is not a plain table name. The row is still sent and counted, while
  // AGENDA1 keeps its single row with the identifier of the appointment before it.
  q(&IWebClientCreaLog::CreaLogApp,
    QString(R"({"id_web":"","db_path":"%1","tabella":"AGENDA1 x","data":45388,"ora":0.5,"badge":"B1"})").arg(b));

  json::Object arg = json::Object::New();
  int saved = 0;
  // The callback must get its own object both as self and as the parameter, and the caller's
  // argument as the result; the counter shows how often it runs.
  arg.setProcedure("salvametodo", [&](const json::Object& self, const json::Object& param, json::Object& res) {
    ++saved;
    EXPECT_TRUE(self == param);
    EXPECT_TRUE(res == arg);
  });
  json::Object result;
  ops->ElaboraLog(arg, result);
  EXPECT_EQ(result.size(), 7);  // the offline file's row is passed over, uncounted
  EXPECT_EQ(queueRows("DB_PATH"), QStringList{offline});
  EXPECT_EQ(saved, 3);  // the new patient and the two appointments
  EXPECT_EQ(rows(a, "select ID_WEB, STATO, USERNAME from WEBACCOUNT where CODICE_CLIENTE = 1"), QStringList{"W1|1|mrossi"});
  // (W2 went to the credentials mail of the new patient)
  EXPECT_EQ(bodies("/accounts/invia_credenziali.json").value(0).S("username"), "mrossi");
  // The server numbers its answers in one sequence over all kinds, so W3 also shows that this
  // folder was sent third, after the patient and the mail.
  EXPECT_EQ(rows(b, "select ID_WEB from CARTELLE where CODICE_CLIENTE = 1"), QStringList{"W3"});
  // The folder with the same numbers in the other file stays without an identifier: the write-back
  // follows the row's own path.
  EXPECT_EQ(rows(a, "select ID_WEB from CARTELLE where CODICE_CLIENTE = 1"), QStringList{""});
  EXPECT_EQ(rows(a, "select ID_WEB from CONTAB where AUTOID = 5"), QStringList{"W4"});
  EXPECT_EQ(rows(b, "select ID_WEB from RICHIAMI"), QStringList{"R5"});  // recalls take "id"
  EXPECT_EQ(rows(a, "select ID_WEB from DOCUMENTI where IDDOC = 4"), QStringList{"W6"});
  EXPECT_EQ(rows(b, "select ID_WEB from AGENDA1"), QStringList{"W7"});
  EXPECT_EQ(bodies("/pagamentis/add.json").value(0).S("data_pagamento"), "2024-01-01");

  // Undo: the patient gone from the cloud (14), the folder deleted (sent).
  exec(a, "update CARTELLE set ID_WEB = 'C1'");
  exec(b, "update CARTELLE set ID_WEB = 'W3'");
  // Code 14 on a deletion means the record is already gone, so the local links are undone just as
  // after a success.
  reply("/pazientes/delete.json", R"({"codice":14,"response_message":"non esiste"})");
  errorLines.clear();
  saved = 0;
  q(&IWebClientCreaLog::CreaLogPaziente, QString(R"({"id_web":"W1","badge":"B1","delete":true,"codice_cliente":1,"db_path":"%1"})").arg(a));
  q(&IWebClientCreaLog::CreaLogCartella, QString(R"({"id_web":"W3","delete":true,"numero_cartella":"1","codice_cliente":1,"db_path":"%1"})").arg(b));
  q(&IWebClientCreaLog::CreaLogDocumento, QString(R"({"id_web":"W6","delete":true,"tabella":"documenti","db_path":"%1"})").arg(a));
  ops->ElaboraLog(arg, result);
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(rows(a, "select ID_WEB from WEBACCOUNT").isEmpty());
  // the patient's links are cleared, another patient's (0) are not
  EXPECT_EQ(rows(a, "select CODICE_CLIENTE, coalesce(ID_WEB, '-') from CARTELLE order by 1"), (QStringList{"0|C1", "1|-"}));
  // No payment deletion was queued; this link is cleared as part of the patient's own deletion.
  EXPECT_EQ(rows(a, "select coalesce(ID_WEB, '-') from CONTAB"), QStringList{"-"});
  // Both folders held W3, yet only patient 1 loses it, so the identifier alone does not decide
  // which row is cleared.
  EXPECT_EQ(rows(b, "select CODICE_CLIENTE, coalesce(ID_WEB, '-') from CARTELLE order by 1"), (QStringList{"0|W3", "1|-"}));
  EXPECT_EQ(rows(a, "select coalesce(ID_WEB, '-') from DOCUMENTI"), QStringList{"-"});
  // The offline file's row has now outlasted two runs and still waits for its file to be
  // reachable.
  EXPECT_EQ(queueRows("DB_PATH"), QStringList{offline});
}

}  // namespace
