// One invoice sent by both programs: the main program's single send (TDMCltWeb)
// and the summaries program's send (TSistemaTSSender, as its sending thread runs
// it), one after the other and at once, through the real libQSSistemaTS.so against
// the relay fake. The invoice is transmitted once; the other send is skipped with a
// line in the log.
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include "../../../main/cloudlink/tests/CloudLinkFixture.h"
#include "EventWait.h"
#include "LmError.h"
#include "SistemaTSLibrary.h"
#include "SistemaTSRecords.h"
#include "SistemaTSSend.h"
#include "TestFiles.h"

namespace {

class SistemaTSTwoPrograms : public cltest::CloudLinkTest {
protected:
  std::unique_ptr<ds::SqlDataSet> row;      // the main program's invoice row
  std::unique_ptr<db::Database> riepFile;   // the summaries program's own connection to the file
  TSistemaTSRecords records;
  std::unique_ptr<TSistemaTSSender> sender;
  QMutex mutex;
  int created = 0;
  // Run once by the relay when the next document is created, while its sender waits.
  std::function<void()> duringCreate;

  void SetUp() override {
    CloudLinkTest::SetUp();
    ForgetSistemaTSLibrary();
    withAccount = false;
    handler = [this](const lmtest::FakeRequest& r) { return relay(r); };
    addHeading("H1", R"({"abilita":true,"spesa":"SR","piva":"01234567890"})", R"({"user_studio":"u1","pwd_studio":"p1"})");
    for (int id : {900, 901})
      sql(file1, QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, PAGATO, NO_TS, DATA, "
                         "INTESTAZIONE, CF, IMPORTO, DATA_PAGAMENTO, NUMERO) values (12, 1, %1, 1, '1', '0', '2024-03-10', "
                         "'H1', 'RSSMRA80A01H501U', 100, '2024-03-01', '%1')")
                     .arg(id));
    start();
    load();
    ASSERT_EQ(LoadSistemaTSLibrary(), 1);
  }
  void TearDown() override {
    sender.reset();
    row.reset();
    riepFile.reset();
    CloudLinkTest::TearDown();
    ForgetSistemaTSLibrary();
  }
  lmtest::FakeReply relay(const lmtest::FakeRequest& r) {
    if (r.path == "/ts/verifica_credenziali.json") return lmtest::FakeReply::json(R"({"codice":0})");
    if (r.path == "/ts/nuova_compilazione.json")
      return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_compilazione":77}]})");
    if (r.path == "/ts/crea_spese.json") {
      std::function<void()> hook;
      int id = 0;
      {
        QMutexLocker lock(&mutex);
        std::swap(hook, duringCreate);
        id = 500 + ++created;
      }
      if (hook) hook();
      return lmtest::FakeReply::json(QString(R"({"codice":0,"dati":[{"id":%1}]})").arg(id).toUtf8());
    }
    if (r.path == "/ts/invia_spesa.json") {
      const QString id = json::parseObject(QString::fromUtf8(r.body)).S("id");
      return lmtest::FakeReply::json(QString(R"({"codice":0,"dati":[{"tipo_risposta_ts":"","codice_risposta_ts":"0",)"
                                             R"("descrizione_risposta_ts":"ok","protocollo_ts":"P%1","esito_chiamata_ts":"0"}]})")
                                         .arg(id)
                                         .toUtf8());
    }
    return lmtest::FakeReply::json(R"({"codice":99,"response_message":"sconosciuto"})");
  }

  // The main program's invoice dialog on the row, read now.
  void mainReads(int autoid) {
    row = std::make_unique<ds::SqlDataSet>(dm->IBAn->database(), dm->IBAn->transaction());
    row->setSelectSQL(QString("select * from CONTAB where AUTOID = %1").arg(autoid));
    row->setModifySQL(
        "update CONTAB set TS_PROTINVIO = :TS_PROTINVIO, TS_IDINVIO = :TS_IDINVIO, TS_IMPORTO = :TS_IMPORTO, "
        "DATA_PAGAMENTO = :DATA_PAGAMENTO, TS_NUM_RIMB = :TS_NUM_RIMB where AUTOID = :OLD_AUTOID");
    row->open();
  }
  // The main program's send: "" or its refusal.
  QString mainSends() {
    try {
      web->InserisciSpesaSincrono(*row, "I");
      return {};
    } catch (const lm::Error& e) {
      return e.message();
    }
  }
  // The summaries program's list of invoices to send, built now on its own connection.
  void summariesReads() {
    riepFile = pattest::open(file1);
    records.objSistemaTS = json::parseObject(R"({"piva":"01234567890","tipo":0,"spesa":"SR"})");
    records.objTS = json::parseObject(R"({"user_studio":"u1","pwd_studio":"p1","abilita":true})");
    records.D1In = QDate(2024, 1, 1);
    records.D2Fin = QDate(2024, 12, 31);
    records.headingSigla = "H1";
    records.Reset();
    ASSERT_TRUE(records.LoadInvoices(*riepFile, 0));
    records.AdmitAll(true);
    sender = std::make_unique<TSistemaTSSender>(records);
    sender->SetFiles({TSDataFile{riepFile->databaseName(), riepFile->params(), riepFile->sqlDialect()}});
    sender->id_compilazione = 77;
  }
  // The summaries program's send of one invoice as its sending thread makes it: whether it was sent.
  bool summariesSends(int autoid) {
    EXPECT_TRUE(records.dxMemData1.locate("ID", autoid));
    EXPECT_FALSE(records.dxMemData1.fieldByName("errore").asBoolean()) << records.dxMemData1.fieldByName("log").asString().toStdString();
    return sender->SendRecord(true);
  }
  QString stored(int autoid) {
    return rows(file1, QString("select TS_PROTINVIO from CONTAB where AUTOID = %1").arg(autoid)).value(0);
  }
  int transmitted() { return int(server.requests("/ts/invia_spesa.json").size()); }
  QString log() { return QString::fromUtf8(lmtest::readFile(bin + "/messaggi.log")); }
};

TEST_F(SistemaTSTwoPrograms, OneAfterTheOther) {
  // Both read invoice 900 unsent; the main program sends it first.
  mainReads(900);
  summariesReads();
  ASSERT_EQ(mainSends(), "");
  ASSERT_EQ(stored(900), "P501");
  EXPECT_FALSE(summariesSends(900));
  EXPECT_EQ(transmitted(), 1);
  EXPECT_EQ(stored(900), "P501");
  EXPECT_TRUE(log().contains("Sistema TS: Fattura 900 non inviata, già trasmessa da un'altra postazione (protocollo P501)"))
      << log().toStdString();

  // Invoice 901: the summaries program sends it first.
  mainReads(901);
  ASSERT_TRUE(summariesSends(901));
  ASSERT_EQ(stored(901), "P502");
  EXPECT_EQ(mainSends(), "Fattura 901 non inviata, già trasmessa da un'altra postazione (protocollo P502)");
  EXPECT_EQ(transmitted(), 2);
  EXPECT_EQ(stored(901), "P502");
  EXPECT_TRUE(log().contains("Sistema TS: Fattura 901 non inviata")) << log().toStdString();
}

TEST_F(SistemaTSTwoPrograms, AtOnce) {
  // The summaries program's thread reaches invoice 900 while the main program waits
  // for the relay with it.
  mainReads(900);
  summariesReads();
  bool summariesSent = true;
  duringCreate = [&] { summariesSent = summariesSends(900); };
  ASSERT_EQ(mainSends(), "");
  EXPECT_FALSE(summariesSent);
  EXPECT_EQ(transmitted(), 1);
  EXPECT_EQ(stored(900), "P501");
  EXPECT_TRUE(log().contains("Sistema TS: Fattura 900 non inviata, è in corso di invio da un'altra postazione")) << log().toStdString();

  // The main program's send of invoice 901 while the summaries' thread waits for the relay with it.
  mainReads(901);
  QString mainRefused;
  duringCreate = [&] {
    QMetaObject::invokeMethod(qApp, [&] { mainRefused = mainSends(); }, Qt::BlockingQueuedConnection);
  };
  bool sent = false;
  std::unique_ptr<QThread> thread(QThread::create([&] { sent = summariesSends(901); }));
  thread->start();
  lmtest::processEventsUntil([&] { return thread->isFinished(); }, 30000);
  ASSERT_TRUE(thread->wait(1000));
  EXPECT_TRUE(sent);
  EXPECT_EQ(mainRefused, "Fattura 901 non inviata, è in corso di invio da un'altra postazione");
  EXPECT_EQ(transmitted(), 2);
  EXPECT_EQ(stored(901), "P502");
}

}  // namespace
