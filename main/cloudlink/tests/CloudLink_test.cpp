// What the data module's changes hand to the cloud queue, through the real cloud
// library against the HTTPS fake: the objects per method, folder batching and the
// exit processing, the badge search, document hand-overs in a row.
#include <QThread>

#include "CloudLinkFixture.h"
#include "DMClt.h"
#include "ThreadGdb.h"
#include "DMMain.h"
#include "IWebClientCreaLog.h"
#include "Ipc.h"
#include "LmError.h"

using namespace cltest;

namespace {

class CloudLink : public CloudLinkTest {};

TEST_F(CloudLink, PatientHandedOverOnlyWhenOnTheCloud) {
  start();
  load();
  dm->IBAn->edit();
  dm->IBAn->fieldByName("NOME").setAsString("MARCO");
  dm->IBAn->post();
  auto calls = handed();
  ASSERT_EQ(calls.size(), 1);
  const json::Object o = calls[0].str;
  EXPECT_EQ(calls[0].op, -1);
  EXPECT_EQ(o.S("id_web"), "P12");
  EXPECT_EQ(o.S("id_web_paz"), "P12");
  EXPECT_EQ(o.I("codice_cliente"), 12);
  EXPECT_EQ(o.S("nome"), "MARCO");
  EXPECT_EQ(o.S("data_nascita"), "1980-01-01");
  EXPECT_EQ(o.S("citta_nascita"), "PISA");
  EXPECT_EQ(o.S("cellulare"), "333");
  EXPECT_FALSE(o.has("delete"));

  // removing the cloud copy of a patient who stays: delete and the file's path
  web->Clear();
  web->AggiornaAn(2);
  calls = handed();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_TRUE(calls[0].str.B("delete"));
  EXPECT_EQ(calls[0].str.S("db_path"), file1);
  EXPECT_FALSE(calls[0].str.has("nome"));

  // not on the cloud: nothing, saved or deleted
  sql(file1, "delete from WEBACCOUNT where CODICE_CLIENTE = 12");
  web->Clear();
  dm->IBAn->edit();
  dm->IBAn->fieldByName("NOME").setAsString("MARIO");
  dm->IBAn->post();
  web->AggiornaAn(1);
  EXPECT_TRUE(handed().isEmpty());
}

TEST_F(CloudLink, FolderObjectsAndSwitches) {
  sincro = "011111";  // new folders are not sent unless forced
  start();
  load(2);  // Igiene, not on the cloud, quote 300 all done
  dm->IBCart->edit();
  dm->IBCart->fieldByName("NOTECARTELLA").setAsString("x");
  dm->IBCart->post();
  EXPECT_TRUE(handed().isEmpty());

  // the folder dialog forces it: handed over on this thread, the id written back at once
  dm->IBCart->edit();  // the amounts as the folder shows them
  dm->IBCart->fieldByName("PREVTOTSCONT").setAsString("300");
  dm->IBCart->fieldByName("CUREMATURATE").setAsString("300");
  web->AggiornaCartella(false, "Dettaglio", "Igiene", false, true);
  dm->IBCart->cancel();
  auto calls = web->Calls();
  ASSERT_EQ(calls.size(), 1);
  json::Object o = calls[0].str;
  EXPECT_EQ(calls[0].op, 0);
  EXPECT_EQ(o.S("descrizione"), "Ciclo di cure di Igiene");
  EXPECT_EQ(o.S("descrizione_dettagliata"), "Dettaglio");
  EXPECT_EQ(o.I("avanzamento_cure"), 100);
  EXPECT_EQ(o.I("numero_cartella"), 2);
  EXPECT_EQ(o.S("id_web_paz"), "P12");
  EXPECT_EQ(o.S("data_apertura"), "2024-02-01");
  EXPECT_EQ(o.S("stato_ciclo"), "0");
  EXPECT_EQ(o.S("db_path"), file1);
  EXPECT_FALSE(o.has("isscrivilogcartella"));

  // a folder on the cloud: its description as given, progress 100 / 300 = 33
  dm->strSincroWeb = "111111";
  ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", 1));
  web->WaitForHandovers();
  web->Clear();
  dm->IBCart->edit();
  dm->IBCart->fieldByName("PREVTOTSCONT").setAsString("300");
  dm->IBCart->fieldByName("CUREMATURATE").setAsString("100");
  web->AggiornaCartella(false, "", "Ciclo Protesi", true, false);
  dm->IBCart->cancel();
  calls = handed();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].str.S("descrizione"), "Ciclo Protesi");
  EXPECT_EQ(calls[0].str.S("id_web"), "F1");
  EXPECT_EQ(calls[0].str.I("avanzamento_cure"), 33);

  // deletion of a folder on the cloud; a closed folder new to the cloud is never sent
  web->Clear();
  web->AggiornaCartella(true, "", "", true, false);
  calls = handed();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_TRUE(calls[0].str.B("delete"));
  EXPECT_FALSE(calls[0].str.has("preventivo"));
  sql(file1, "update CARTELLE set DISATTIVA = '1' where NUMERO_CARTELLA = 2");
  ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", 2));
  dm->IBCart->refresh();
  web->WaitForHandovers();
  web->Clear();
  web->AggiornaCartella(false, "", "Igiene", false, true);
  EXPECT_TRUE(handed().isEmpty());
}

TEST_F(CloudLink, NewFolderReachesTheCloudAtOnceAndGetsItsId) {
  tipoInvio = 0;
  start();
  load(2);
  dm->IBCart->edit();
  dm->IBCart->fieldByName("NOTECARTELLA").setAsString("x");
  dm->IBCart->post();  // switch 1 on: sent on this thread
  int sent = 0;
  for (const json::Object& b : bodies("/cartella_clinicas/add.json")) sent += b.I("numero_cartella") == 2;
  EXPECT_EQ(sent, 1);
  const QStringList stored = rows(file1, "select ID_WEB from CARTELLE where NUMERO_CARTELLA = 2");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[0].startsWith("W"));
  EXPECT_EQ(dm->IBCart->fieldByName("ID_WEB").asString(), stored[0]);  // the row refreshed
}

TEST_F(CloudLink, FolderChangesWaitForLeavingTheFolderAndTheExit) {
  tipoInvio = 0;
  start();
  load(1);  // on the cloud
  dm->IBCart->edit();
  dm->IBCart->fieldByName("NOTECARTELLA").setAsString("a");
  dm->IBCart->post();
  auto calls = handed();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_TRUE(calls[0].str.B("isscrivilogcartella"));
  EXPECT_TRUE(server.requests("/cartella_clinicas/add.json").isEmpty());  // only queued
  EXPECT_TRUE(web->Felaboralog);
  web->SpedisciCartellaLog();  // leaving the folder
  web->WaitForHandovers();
  EXPECT_EQ(server.requests("/cartella_clinicas/add.json").size(), 1);
  EXPECT_FALSE(web->Felaboralog);

  // changed again and the program ends: processed before the module goes
  dm->IBCart->edit();
  dm->IBCart->fieldByName("NOTECARTELLA").setAsString("b");
  dm->IBCart->post();
  web->WaitForHandovers();
  EXPECT_TRUE(web->Felaboralog);
  dm->DMCltWeb.reset();
  web = nullptr;
  EXPECT_EQ(server.requests("/cartella_clinicas/add.json").size(), 2);
  EXPECT_FALSE(CloudLinkRegistered());
}

TEST_F(CloudLink, ExitWithServiceSendingLeavesTheQueue) {
  tipoInvio = 1;
  start();
  load(1);
  web->Setisscrivilogcartella(true);
  web->AggiornaCartella(false, "", "", true, false);
  web->Setisscrivilogcartella(false);
  web->WaitForHandovers();
  ASSERT_TRUE(web->Felaboralog);
  dm->DMCltWeb.reset();
  web = nullptr;
  EXPECT_TRUE(server.requests("/cartella_clinicas/add.json").isEmpty());
  EXPECT_EQ(queue().size(), 1);
}

TEST_F(CloudLink, PaymentRecallDocumentAndImageObjects) {
  start();
  load(1);
  sql(file1,
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTO_TASSE, IMPORTOIVA, "
      "IMPORTORA, DESCRIZIONE) values (12, 1, 501, 0, '2024-03-05', 100, 2, 22, 0, 'Acconto')");
  sql(file1,
      "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, IN_RICHIAMO, MOTIVO_RICHIAMO, MESE, ANNO, FREQUENZA, ID_WEB) "
      "values (12, 1, 0, 'Igiene', 11, 2020, 6, 'R1')");
  sql(file1, "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, IN_RICHIAMO, MOTIVO_RICHIAMO, MESE, ANNO, FREQUENZA) "
             "values (12, 2, 1, 'Controllo', 0, 2021, 12)");
  sql(file1, "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO) values (12, 3, '2024-04-01', 'Consenso', 'PDF')");
  sql(file1, "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DATA) values (12, 1, 4, '2024-05-01')");
  auto rowsOf = [&](const QString& select) { return dataset(select); };

  // payment: 100 + 2 + 22 + 0; a new payment of a folder on the cloud
  ds::SqlDataSet* pag = rowsOf("select * from CONTAB where AUTOID = 501");
  web->AggiornaPag(*pag, 0, false);
  auto calls = handed();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].op, 4);
  EXPECT_DOUBLE_EQ(calls[0].str.D("importo"), 124.0);
  EXPECT_EQ(calls[0].str.S("id_web_cartella"), "F1");
  EXPECT_EQ(calls[0].str.S("data_pagamento"), "2024-03-05");
  EXPECT_EQ(calls[0].str.I("autoid"), 501);
  web->Clear();
  web->AggiornaPag(*pag, 1, false);  // not on the cloud: nothing to delete
  EXPECT_TRUE(handed().isEmpty());

  // recalls: an inactive one on the cloud is removed (2), a new active one sent from its month
  ds::SqlDataSet* rich = rowsOf("select * from RICHIAMI order by ID_RICHIAMO");
  web->AggiornaRich(*rich, 2, false);
  rich->next();
  web->AggiornaRich(*rich, 0, false);
  calls = handed();
  ASSERT_EQ(calls.size(), 2);
  const json::Object removed = calls[0].str.B("delete") ? calls[0].str : calls[1].str;
  const json::Object sentRecall = calls[0].str.B("delete") ? calls[1].str : calls[0].str;
  EXPECT_EQ(removed.S("id_web"), "R1");
  EXPECT_EQ(removed.S("db_path"), file1);
  EXPECT_EQ(sentRecall.S("data_partenza"), "2021-01-01");
  EXPECT_EQ(sentRecall.S("frequenza_mesi"), "12");
  EXPECT_EQ(sentRecall.I("id_richiamo"), 2);
  rich->first();
  web->Clear();
  web->AggiornaRich(*rich, 0, false);
  EXPECT_EQ(handed().value(0).str.S("data_partenza"), "2020-12-01");

  // switch 6 off: a recall new to the cloud stays; a five-character value counts as on
  dm->strSincroWeb = "111110";
  rich->next();
  web->Clear();
  web->AggiornaRich(*rich, 0, false);
  EXPECT_TRUE(handed().isEmpty());
  dm->strSincroWeb = "10010";
  web->AggiornaRich(*rich, 0, false);
  EXPECT_EQ(handed().size(), 1);

  // documents and images
  web->Clear();
  ds::SqlDataSet* doc = rowsOf("select * from DOCUMENTI where IDDOC = 3");
  ds::SqlDataSet* img = rowsOf("select * from IMMAGINI where AUTOID = 4");
  web->AggiornaDoc(*doc, 0, "", false);
  web->WaitForHandovers();
  web->AggiornaDoc(*img, 0, "", true);
  calls = handed();
  ASSERT_EQ(calls.size(), 2);
  const json::Object d = calls[0].str.S("tabella") == "documenti" ? calls[0].str : calls[1].str;
  const json::Object i = calls[0].str.S("tabella") == "documenti" ? calls[1].str : calls[0].str;
  EXPECT_EQ(d.I("iddoc"), 3);
  EXPECT_EQ(d.S("nome_documento"), "Consenso");
  EXPECT_EQ(d.S("tipo_documento"), "PDF");
  EXPECT_EQ(i.S("tabella"), "immagini");
  EXPECT_EQ(i.S("tipo_documento"), "Immagine");
  EXPECT_EQ(i.I("autoid"), 4);
  EXPECT_FALSE(i.has("iddoc"));
  EXPECT_EQ(i.S("data_documento"), "2024-05-01");

  // switch 4 off: a document new to the cloud is not sent unless forced
  dm->strSincroWeb = "111011";
  web->Clear();
  web->AggiornaDoc(*doc, 0, "", false);
  EXPECT_TRUE(handed().isEmpty());
}

TEST_F(CloudLink, TwoDocumentHandOversInARow) {
  start();
  load(1);
  sql(file1, "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO) values (12, 3, '2024-04-01', 'A', 'PDF')");
  sql(file1, "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, DATA, TITOLO, TIPO) values (12, 4, '2024-04-02', 'B', 'PDF')");
  const int before = queue().size();
  ds::SqlDataSet docs(dm->IBAn->database(), dm->IBAn->transaction());
  docs.setSelectSQL("select * from DOCUMENTI order by IDDOC");
  docs.open();
  web->AggiornaDoc(docs, 0, "", true);
  docs.next();
  web->AggiornaDoc(docs, 0, "", true);  // the lock is the main thread's own: no wait
  EXPECT_EQ(web->strSped.I("iddoc"), 4);
  EXPECT_EQ(handed().size(), 2);
  // both end handlers ran: another thread can take the lock again
  bool free = false;
  QThread* t = QThread::create([&free] {
    free = DocumentUploadLock->tryLock();
    if (free) DocumentUploadLock->unlock();
  });
  t->start();
  t->wait();
  delete t;
  EXPECT_TRUE(free);
  EXPECT_EQ(queue().size(), before + 2);
}

TEST_F(CloudLink, BadgeSearchOnConnectionsOfItsOwn) {
  start();
  load(1);
  // the second file closed in the data module: it stays closed
  ASSERT_EQ(dm->listDB.size(), 2u);
  if (dm->listDB[1]->connected()) dm->listDB[1]->close();
  EXPECT_EQ(web->IdWebFromBadge("B7"), "P7");
  EXPECT_EQ(web->IdWebFromBadge("B12"), "P12");
  EXPECT_EQ(web->IdWebFromBadge("NONE"), "");
  EXPECT_FALSE(dm->listDB[1]->connected());
  EXPECT_TRUE(dm->listDB[0]->connected());

  // an appointment of a badge of the second file gets that patient's id; an unknown badge: nothing queued.
  // The appointment book is told to reload after each.
  int refreshes = 0;
  ipc::Window agenda("TQUOR_AGENDA", [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM) -> ipc::LRESULT {
    if (msg == MsgAgRefreshRestId) ++refreshes;
    return 0;
  });
  const int before = queue().size();
  web->AggiornaApp(R"({"badge":"B7","id_web":"","data":45444,"ora":0.375,"agenda":"AG1","tabella":"AG1"})");
  web->AggiornaApp(R"({"badge":"XX","id_web":"","data":45444,"ora":0.4,"agenda":"AG1","tabella":"AG1"})");
  const auto calls = handed();
  ASSERT_EQ(calls.size(), 2);
  for (const auto& c : calls)
    if (c.str.S("badge") == "B7") EXPECT_EQ(c.str.S("id_web_paz"), "P7");
  EXPECT_EQ(queue().size(), before + 1);
  EXPECT_EQ(refreshes, 2);
}

TEST_F(CloudLink, RegistrationFromFormsNeedsAReachableServer) {
  tipoInvio = 0;
  ini("SeverRestUrl", "IP", "nohost.invalid");
  start();
  sql(file1, "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (20, 'BIANCHI', 'LUCA', 'B20', 0)");
  load(1);
  ds::SqlDataSet* an = dataset("select * from ANAGRAFICA where CODICE_CLIENTE = 20");
  try {
    web->RegistraDaModDigJson(20, *an, "", "");
    ADD_FAILURE() << "no error";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Server non raggiungibile");
  }
  // a patient with an account: nothing asked of the library
  ds::SqlDataSet* mario = dataset("select * from ANAGRAFICA where CODICE_CLIENTE = 12");
  EXPECT_TRUE(web->RegistraDaModDigJson(12, *mario, "", "").isNull());
  EXPECT_FALSE(web->serverPinged);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CloudLink, RegistrationFromFormsSendsThePatientAndAProvisionalPassword) {
  tipoInvio = 0;
  start();
  sql(file1, "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, EMAIL, CF) values "
             "(20, 'BIANCHI', 'LUCA', 'B20', 0, 'l@b.it', 'BNCLCU80A01H501X')");
  load(1);
  ds::SqlDataSet* an = dataset("select * from ANAGRAFICA where CODICE_CLIENTE = 20");
  const json::Object r = web->RegistraDaModDigJson(20, *an, "", "");
  ASSERT_FALSE(r.isNull());
  const json::Object sent = bodies("/accounts/verifica_account.json").value(0);
  ASSERT_FALSE(sent.isNull());
  EXPECT_EQ(sent.I("codice_cliente"), 20);
  EXPECT_EQ(sent.S("badge"), "B20");
  EXPECT_EQ(sent.S("username"), "l@b.it");  // no user, no mobile: the e-mail
  EXPECT_EQ(sent.S("email_account"), "l@b.it");
  EXPECT_EQ(sent.S("cf_account"), "BNCLCU80A01H501X");
  EXPECT_EQ(sent.S("pwd_account").size(), 5);
  EXPECT_EQ(sent.S("password"), sent.S("pwd_account"));
  EXPECT_TRUE(sent.B("saveaccount"));
  EXPECT_EQ(sent.S("db_path"), file1);
  // a given user and password are used as they are (patient 20 now has his account)
  sql(file1, "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, TELCELL) values (21, 'NERI', 'ADA', 'B21', 0, '347')");
  ds::SqlDataSet* ada = dataset("select * from ANAGRAFICA where CODICE_CLIENTE = 21");
  web->RegistraDaModDigJson(21, *ada, "luca", "segreta");
  ASSERT_EQ(bodies("/accounts/verifica_account.json").size(), 2);
  const json::Object again = bodies("/accounts/verifica_account.json").value(1);
  EXPECT_EQ(again.S("username"), "luca");
  EXPECT_EQ(again.S("pwd_account"), "segreta");
}

TEST_F(CloudLink, RecallTriggersOfTheDataModule) {
  sql(file1, "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, IN_RICHIAMO, MOTIVO_RICHIAMO, MESE, ANNO, FREQUENZA, ID_WEB) "
             "values (12, 1, 1, 'Igiene', 3, 2024, 6, 'R1')");
  start();
  load(1);
  ds::SqlDataSet* r = dm->IBRichiami;
  if (!r->active()) r->open();
  ASSERT_TRUE(r->locate("ID_RICHIAMO", 1));
  // switched off while on the cloud: its cloud copy goes, the row stays
  r->edit();
  r->fieldByName("IN_RICHIAMO").setAsInteger(0);
  r->post();
  auto calls = handed();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].op, 5);
  EXPECT_TRUE(calls[0].str.B("delete"));
  EXPECT_EQ(calls[0].str.S("db_path"), file1);
  // deleted: removed from the cloud, and the row goes
  web->Clear();
  r->remove();
  calls = handed();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_TRUE(calls[0].str.B("delete"));
  EXPECT_FALSE(calls[0].str.has("db_path"));
  EXPECT_TRUE(rows(file1, "select ID_RICHIAMO from RICHIAMI").isEmpty());
}

}  // namespace
