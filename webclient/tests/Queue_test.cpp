// The queue writers: the key-to-column tables, updates of a queued row,
// workstations apart, and the settings read.
#include "CloudFixture.h"
#include "DMWebClient.h"
#include "FontText.h"
#include "RecordStudio.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"

using namespace cloudtest;

namespace {

// Hands literal JSON to the queue writers behind IWebClientCreaLog and reads the resulting WEBLOG
// rows back as text joined with bars, so that an expectation covers a row's columns in one
// comparison. SetUp calls prepare() first and then fetches the writer interface that the tests go
// through. The tests share the database at configPath with the global DMWClient() and
// RecordStudio(), and they look at the table through separate connections. After the column tables
// come the choice between updating and appending, failing conversions, unique keys, and finally
// the settings and account row that verificaconfig() loads.
class Queue : public CloudTest {
protected:
  // Borrowed pointer: the fixture does not delete it, and it is null until SetUp has run.
  IWebClientCreaLog* ops = nullptr;
  void SetUp() override {
    prepare();
    ops = GetWebClientCreaLog();
  }
  QString pc() { return DMWClient().PC; }
};

// Table-driven: a case names its writer, its input and the columns worth looking at. In the
// expected text "<null>" stands for a database null, while nothing between or after the bars is an
// empty string, so the appointment row ending in "|1|" has an empty CAMPO4.
TEST_F(Queue, WritersFillTheirColumns) {
  struct Case {
    const char* what;
    std::function<void(json::Object, json::Object&)> op;
    const char* arg;
    const char* columns;
    const char* expected;
  };
  // The numeric appointment fields are day counts from 1899-12-30. Thus data 45387 becomes
  // 2024-04-05, and ora 0.5, half of day zero, becomes 1899-12-30T12:00:00. Other rules shown
  // here: an unreadable data_apertura or deadline gives null instead of an error, a false flag
  // such as pagamento_anticipato leaves its column null, and a delete flag sets ACTION_LOG to 1
  // and skips the descriptive fields.
  const Case cases[] = {
      {"patient", [&](json::Object a, json::Object& r) { ops->CreaLogPaziente(a, r); },
       R"({"id_web":"","codice_cliente":"7","db_path":"/x.gdb","cognome":"Rossi","nome":"Mario","username":"mrossi","badge":"B7",
          "data_nascita":"1970-05-04","citta_nascita":"Roma","sesso":"M","indirizzo":"Via A","citta":"Pisa","cap":"56100",
          "provincia":"PI","telefono":"050","cellulare":"333","email":"m@x.it","stato":2,"cf":"RSSMRA","invia_email":true,
          "saveaccount":true,"pwd_account":"p","cf_account":"CFA","email_account":"e@x.it"})",
       "TIPO_LOG, ACTION_LOG, CODICE_CLIENTE, DB_PATH, COGNOME, NOME, LOGIN_PAZIENTE, BADGE, DATA, CAMPO1, CAMPO9, CAMPO10, CAMPO11, AUTOID, CAMPO_MEMO",
       R"(0|<null>|7|/x.gdb|Rossi|Mario|mrossi|B7|1970-05-04T00:00:00|Roma|m@x.it|2|RSSMRA|1|{"saveaccount":true,"pwd_account":"p","cf_account":"CFA","email_account":"e@x.it","username":"mrossi"})"},
      {"patient deleted: nothing below the flag", [&](json::Object a, json::Object& r) { ops->CreaLogPaziente(a, r); },
       R"({"id_web":"P9","badge":"B9","delete":true,"cognome":"X","codice_cliente":""})",
       "ACTION_LOG, ID_WEB, COGNOME, BADGE, CODICE_CLIENTE", "1|P9|<null>|<null>|<null>"},
      {"folder", [&](json::Object a, json::Object& r) { ops->CreaLogCartella(a, r); },
       R"({"id_web_paz":"P1","numero_cartella":"3","codice_cliente":1,"db_path":"/p.gdb","data_apertura":"2024-02-01 10:00:00",
          "id_web":"C1","medico":"Dr","descrizione_dettagliata":"lungo","descrizione":"Ciclo","preventivo":100.5,"cure_fatte":"20",
          "acconti":10,"saldo":70.25,"rimborso_ente":0,"avanzamento_cure":"50%","stato_ciclo":"aperto"})",
       "TIPO_LOG, LOGIN_PAZIENTE, NUMERO_CARTELLA, DATA, MEDICO, CAMPO_MEMO, TITOLO, PREV_TOT, CURE_FATTE, SALDO, CAMPO1, CAMPO2",
       "1|P1|3|2024-02-01T10:00:00|Dr|lungo|Ciclo|100.5|20|70.25|50%|aperto"},
      {"folder with a malformed opening date", [&](json::Object a, json::Object& r) { ops->CreaLogCartella(a, r); },
       R"({"id_web":"C2","data_apertura":"01/02/2024"})", "ID_WEB, DATA", "C2|<null>"},
      {"document", [&](json::Object a, json::Object& r) { ops->CreaLogDocumento(a, r); },
       R"({"id_web_paz":"P1","db_path":"/p.gdb","data_documento":"2024-03-02","deadline":"bad","nome_documento":"Referto",
          "tipo_documento":"pdf","url_documento":"http://x/y.pdf","tabella":"documenti","iddoc":4,"autoid":5,"id_web":""})",
       "TIPO_LOG, DATA, DATA_ORA_REC, TITOLO, CAMPO1, PATH_DOC, CAMPO2, AUTOID", "2|2024-03-02T00:00:00|<null>|Referto|pdf|http://x/y.pdf|documenti|5"},
      {"appointment", [&](json::Object a, json::Object& r) { ops->CreaLogApp(a, r); },
       R"({"id_web_paz":"P1","db_path":"/ag.gdb","id_web":"A1","data_inizio":"2024-04-05 09:30:00","data_fine":"2024-04-05 10:00:00",
          "agenda":"Studio","tabella":"AGENDA1","data":45387,"ora":0.5,"descrizione":"Visita","note":"","badge":"B1","stato":"1"})",
       "TIPO_LOG, DATA_APPUNT, DATA_FINE_APPUNT, CAMPO1, CAMPO2, DATA, DATA_ORA_REC, TITOLO, CAMPO_MEMO, CAMPO3, CAMPO4",
       "3|2024-04-05T09:30:00|2024-04-05T10:00:00|Studio|AGENDA1|2024-04-05T00:00:00|1899-12-30T12:00:00|Visita|<null>|1|"},
      {"payment", [&](json::Object a, json::Object& r) { ops->CreaLogPag(a, r); },
       R"({"id_web_paz":"P1","db_path":"/p.gdb","id_web":"","id_web_cartella":"C1","data_pagamento":"2024-05-06","importo":"12.34",
          "descrizione":"Acconto","tipo_pagamento":"Contanti","medico":"Dr","autoid":"9","numero_cartella":2})",
       "TIPO_LOG, ID_WEB_DETTAGLIO, DATA, SALDO, CAMPO1, CAMPO2, AUTOID, NUMERO_CARTELLA", "4|C1|2024-05-06T00:00:00|12.34|Acconto|Contanti|9|2"},
      {"message with receipt", [&](json::Object a, json::Object& r) { ops->CreaLogMess(a, r); },
       R"({"id_web_paz":"P1","id_web":"M1","testo":"Ciao","richiedi_notifica_lettura":true})",
       "TIPO_LOG, ACTION_LOG, ID_WEB, CAMPO_MEMO, AUTOID", "5|<null>|<null>|Ciao|1"},
      {"message to all", [&](json::Object a, json::Object& r) { ops->CreaLogMessBroadCast(a, r); },
       R"({"testo":"A tutti"})", "TIPO_LOG, ACTION_LOG, CAMPO_MEMO", "5|2|A tutti"},
      {"promotion", [&](json::Object a, json::Object& r) { ops->CreaLogPromo(a, r); },
       R"({"id":11,"data_inizio":"2024-06-01","data_fine":"2024-06-30","descrizione_estesa":"Lunga","descrizione_sintetica":"Breve",
          "attiva":true,"pagamento_anticipato":false,"importo_anticipo":5})",
       "TIPO_LOG, AUTOID, DATA, DATA_ORA_REC, CAMPO_MEMO, CAMPO1, CAMPO2, CAMPO3, SALDO", "6|11|2024-06-01T00:00:00|2024-06-30T00:00:00|Lunga|Breve|1|<null>|5"},
      {"news", [&](json::Object a, json::Object& r) { ops->CreaLogNews(a, r); },
       R"({"id":12,"delete":true,"descrizione_sintetica":"X"})", "TIPO_LOG, AUTOID, ACTION_LOG, CAMPO1", "7|12|1|<null>"},
      {"recall", [&](json::Object a, json::Object& r) { ops->CreaLogRichiami(a, r); },
       R"({"id_web":"","id_web_paz":"P1","id_richiamo":3,"codice_cliente":1,"db_path":"/p.gdb","motivo":"Igiene"})",
       "TIPO_LOG, AUTOID, CODICE_CLIENTE, CAMPO_MEMO", R"(8|3|1|{"id_web":"","id_web_paz":"P1","id_richiamo":3,"codice_cliente":1,"db_path":"\/p.gdb","motivo":"Igiene"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table must be empty before the writer runs: a row left by the previous case would make
    // the one-element list comparison below fail.
    cfgtest::Conn(configPath).exec("delete from WEBLOG");
    json::Object result;
    c.op(obj(c.arg), result);
    EXPECT_TRUE(result.isNull());  // queued only: the result is left alone
    // Comparing with a list of one element checks the number of queued rows as well as their
    // content.
    EXPECT_EQ(queueRows(c.columns), QStringList{c.expected});
  }
  EXPECT_TRUE(cloud.requests().isEmpty());
}

// Walks through what decides between updating a queued row and adding one. The rows pile up over
// the test, so the later reads pass a condition to queueRows to pick out their own.
TEST_F(Queue, AQueuedRowIsUpdatedWithinItsKindAndWorkstation) {
  json::Object r;
  ops->CreaLogCartella(obj(R"({"id_web":"C1","descrizione":"prima","medico":"A"})"), r);
  // The second call has no medico key, and the expected row ends in an empty MEDICO: an update
  // writes the absent field as empty and does not keep the "A" of the first call.
  ops->CreaLogCartella(obj(R"({"id_web":"C1","descrizione":"seconda"})"), r);
  EXPECT_EQ(queueRows("ID_WEB, TITOLO, MEDICO"), QStringList{"C1|seconda|"});

  // two new payments: no identifier yet, two rows
  ops->CreaLogPag(obj(R"({"id_web":"","data_pagamento":"2024-01-01","importo":1})"), r);
  ops->CreaLogPag(obj(R"({"id_web":"","data_pagamento":"2024-01-02","importo":2})"), r);
  EXPECT_EQ(queueRows("SALDO", "TIPO_LOG = 4").size(), 2);

  // the appointment slot without identifier
  ops->CreaLogApp(obj(R"({"data":45000,"ora":0.25,"badge":"B1","tabella":"AG","descrizione":"uno","id_web_paz":"P"})"), r);
  // Same data, ora, badge and tabella as the call before, that is 2023-03-15 at 06:00, with
  // another descrizione. The one remaining row must carry the later text.
  ops->CreaLogApp(obj(R"({"data":45000,"ora":0.25,"badge":"B1","tabella":"AG","descrizione":"due","id_web_paz":"P"})"), r);
  EXPECT_EQ(queueRows("TITOLO", "TIPO_LOG = 3"), QStringList{"due"});
  // a period deletion always appends
  ops->CreaLogApp(obj(R"({"deleteperiodo":true,"data_inizio":"2024-01-01","data_fine":"2024-01-31","agenda":"S","tabella":"AG"})"), r);
  ops->CreaLogApp(obj(R"({"deleteperiodo":true,"data_inizio":"2024-01-01","data_fine":"2024-01-31","agenda":"S","tabella":"AG"})"), r);
  // The extra parentheses around the expected list keep the macro from splitting it at its comma.
  // TITOLO is null because a period deletion carries no description.
  EXPECT_EQ(queueRows("ACTION_LOG, CAMPO1, CAMPO2, TITOLO", "TIPO_LOG = 3 and ACTION_LOG = 2"),
            (QStringList{"2|S|AG|<null>", "2|S|AG|<null>"}));

  // a patient's change never lands on his queued appointment (same badge)
  ops->CreaLogApp(obj(R"({"id_web":"A5","badge":"B5","descrizione":"visita"})"), r);
  // This call has no id_web, so the badge is all it shares with the appointment. A lookup by badge
  // that ignored TIPO_LOG would overwrite the visit.
  ops->CreaLogPaziente(obj(R"({"badge":"B5","cognome":"Verdi"})"), r);
  EXPECT_EQ(queueRows("TIPO_LOG, TITOLO, COGNOME", "BADGE = 'B5'"), (QStringList{"3|visita|<null>", "0|<null>|Verdi"}));

  // another workstation's row with the same identifier is neither found nor changed
  cfgtest::Conn(configPath).exec("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ID_WEB, TITOLO) values ('2001-01-01', 'ALTRO', 1, 'C9', 'suo')");
  ops->CreaLogCartella(obj(R"({"id_web":"C9","descrizione":"mio"})"), r);
  EXPECT_EQ(queueRows("PC, TITOLO", "ID_WEB = 'C9'"), (QStringList{"ALTRO|suo", pc() + "|mio"}));

  // a false flag leaves its column as it was
  ops->CreaLogPromo(obj(R"({"id":4,"attiva":true,"data_inizio":"2024-01-01","data_fine":"2024-01-02"})"), r);
  ops->CreaLogPromo(obj(R"({"id":4,"attiva":false,"data_inizio":"2024-01-01","data_fine":"2024-01-02"})"), r);
  EXPECT_EQ(queueRows("CAMPO2", "TIPO_LOG = 6"), QStringList{"1"});
}

// A value that cannot be converted must stop the writer before a row is stored. Compare the folder
// case above: its malformed data_apertura becomes null, whereas a bad numero_cartella, a payment
// date with month 13 or an appointment start of "domani" raises.
TEST_F(Queue, BadInputRaisesAndQueuesNothing) {
  json::Object r;
  EXPECT_THROW(ops->CreaLogCartella(obj(R"({"id_web":"C1","numero_cartella":"tre"})"), r), EConvertError);
  EXPECT_THROW(ops->CreaLogPag(obj(R"({"id_web":"","data_pagamento":"2024-13-01"})"), r), EConvertError);
  EXPECT_THROW(ops->CreaLogApp(obj(R"({"id_web":"A","data_inizio":"domani"})"), r), EConvertError);
  EXPECT_TRUE(queueRows("ID_WEB").isEmpty());
  // EXPECT_THROW does not hand over the exception, so the input already shown to throw is sent
  // again to read its message, which quotes the offending value.
  try {
    ops->CreaLogCartella(obj(R"({"id_web":"C1","numero_cartella":"tre"})"), r);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.message(), "'tre' non è un numero intero valido");
  }
}

// The empty id_web makes each call insert, as shown for the two payments above. A distinct count
// below 200 would mean that two inserts shared a key or that a call updated an existing row.
TEST_F(Queue, KeysOfOneWorkstationGrowStrictly) {
  json::Object r;
  for (int i = 0; i < 200; ++i) ops->CreaLogPag(obj(R"({"id_web":"","data_pagamento":"2024-01-01"})"), r);
  // 200 rows within a few clock ticks: each insert found a key of its own
  EXPECT_EQ(cfgtest::Conn(configPath).scalar("select count(distinct ID_WEBLOG) from WEBLOG").toInt(), 200);
}

// Follows the settings from the database into the shared record, then writes an account, reads it
// back and deletes it. The order matters, since the steps work on the same global objects.
TEST_F(Queue, SettingsReadFillsTheRecord) {
  const TRecordStudio& s = RecordStudio();
  EXPECT_EQ(s.LOGIN_STUDIO, "studio1");
  EXPECT_EQ(s.PWD_STUDIO, "pw1");
  EXPECT_EQ(s.id_web, "S1");
  EXPECT_EQ(s.TIPOINVIO, 1);
  EXPECT_EQ(s.Time_Sync, 15);          // WEB_TIME_SYNC 0
  EXPECT_EQ(s.Sincronizza, "11000");  // empty WEB_SINCRONIZZA
  // The tag stays 0 until a row is waiting and verificaconfig() has run again; the queued message
  // below turns it to 1.
  EXPECT_EQ(DMWClient().IBLog.tag(), 0);
  json::Object r;
  ops->CreaLogMess(obj(R"({"testo":"x"})"), r);
  DMWClient().verificaconfig();
  EXPECT_EQ(DMWClient().IBLog.tag(), 1);
  EXPECT_FALSE(DMWClient().IBDBConfig.connected());  // closed after every settings read

  // the practice's credentials written and read back enciphered
  RecordStudio().TIPOINVIO = 0;
  DMWClient().ScriviDBAccount(obj(R"({"usr":"nuovo","pwd":"p2","id":"S2","email":"a@b.it","iva":"123"})"));
  // Empties the record in memory; otherwise the checks below could pass on values that were there
  // before and not on those read from the database.
  RecordStudio() = TRecordStudio();
  DMWClient().verificaconfig();
  EXPECT_EQ(RecordStudio().LOGIN_STUDIO, "nuovo");
  EXPECT_EQ(RecordStudio().PIVA_STUDIO, "123");
  EXPECT_EQ(RecordStudio().TIPOINVIO, 0);
  // Reads the raw column over a separate connection, past the deciphering that verificaconfig()
  // goes through, to show that the user name is not stored in plain text.
  const QString stored = cfgtest::Conn(configPath).scalar("select WEBDATI_STUDIO from WEBACCOUNT").toString();
  EXPECT_FALSE(stored.contains("nuovo"));
  // Logging out has to clear both copies, the record in memory and the WEBACCOUNT row. With the
  // row left in place, the next settings read could bring the login back.
  DMWClient().CancellaLogin();
  EXPECT_TRUE(RecordStudio().LOGIN_STUDIO.isEmpty());
  EXPECT_EQ(cfgtest::Conn(configPath).scalar("select count(*) from WEBACCOUNT").toInt(), 0);
}

}  // namespace
