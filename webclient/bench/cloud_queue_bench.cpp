// Cloud library timings against bare work doing the same:
//  1. 1,000 CreaLogCartella (queued only) vs a parameterised lookup, insert and
//     commit retaining per row;
//  2. ElaboraLog over 1,000 rows against the loopback HTTPS fake vs the same
//     requests and deletions done bare;
//  3. ResizeForUpload of a 12-megapixel JPEG.
// Run from the program's folder: bin/cloud_queue_bench
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdio>

#include "../../dbcheck/tests/ConfigFixtures.h"
#include "DMWebClient.h"
#include "FakeHttpsServer.h"
#include "Folders.h"
#include "Http.h"
#include "IniFile.h"
#include "ResizeForUpload.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientUtils.h"

namespace {
// The bare and the library sides both work through this many rows, so the printed ratios compare
// the cost per row.
constexpr int kRows = 1000;

// The number i goes into id_web alone, so folder(7) is "C7" and the rows of one round are told
// apart by that key. The prefix differs from the "B" of bare(), so the two sides do not look up
// each other's rows.
json::Object folder(int i) {
  json::Object o = json::Object::New();
  o.set("id_web", QString("C%1").arg(i));
  o.set("id_web_paz", "P1");
  o.set("descrizione", "Ciclo di cure");
  o.set("medico", "Dr");
  o.set("preventivo", 100.5);
  o.set("db_path", "");
  return o;
}

// Connecting and preparing happen before the timer starts, so the result is the cost of the
// statements alone. The final delete empties WEBLOG, because the rows queued next by the library
// are read back by bareSend(), which must not find these among them.
double bare(const QString& config, const QString& pc) {
  db::Database d;
  d.setDatabaseName(config);
  d.setSqlDialect(1);
  d.setParams({"user_name=SYSDBA", "password=x"});
  d.open();
  db::Transaction tr(&d);
  d.setDefaultTransaction(&tr);
  db::Query look(&d, &tr), ins(&d, &tr);
  look.setSQL("select first 1 ID_WEBLOG from WEBLOG where PC = :PC and TIPO_LOG = 1 and ID_WEB = :K");
  ins.setSQL("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, LOGIN_PAZIENTE, DB_PATH, ID_WEB, MEDICO, CAMPO_MEMO, TITOLO, "
             "PREV_TOT, CURE_FATTE, ACCONTI, SALDO, PREV_ENTE, CAMPO1, CAMPO2) values (:ID, :PC, 1, :L, :DB, :W, :M, :CM, :T, "
             ":P1, :P2, :P3, :P4, :P5, :C1, :C2)");
  QElapsedTimer t;
  t.start();
  // The keys are made by counting, not by reading the clock per row: starting a day back and
  // adding 1 ms each time gives 1,000 distinct timestamps within one second, however fast the loop
  // runs.
  QDateTime key = QDateTime::currentDateTime().addDays(-1);
  for (int i = 0; i < kRows; ++i) {
    look.bind("PC", pc);
    look.bind("K", QString("B%1").arg(i));
    look.execute();
    // The lookup finds nothing: each "B" id is inserted only after its own lookup, and the
    // previous round's rows were deleted. What is timed is the cost of a miss.
    look.next();
    look.close();
    ins.bind("ID", key = key.addMSecs(1));
    ins.bind("PC", pc);
    ins.bind("L", "P1");
    ins.bind("DB", "");
    ins.bind("W", QString("B%1").arg(i));
    ins.bind("M", "Dr");
    ins.bind("CM", "");
    ins.bind("T", "Ciclo di cure");
    for (const char* p : {"P1", "P2", "P3", "P4", "P5"}) ins.bind(p, QVariant::fromValue(Currency::fromDouble(100.5)));
    ins.bind("C1", "");
    ins.bind("C2", "");
    ins.execute();
    // Committing with retaining makes each row permanent but keeps the transaction open, so both
    // prepared queries go on into the next row.
    tr.commitRetaining();
  }
  // The time is taken here so that the clean-up below is not counted.
  const double ms = t.elapsed();
  db::Query del(&d, &tr);
  del.setSQL("delete from WEBLOG");
  del.execute();
  tr.commit();
  d.close();
  return ms;
}

// Sends and removes whatever the queue holds for this PC, so the caller must have queued rows
// first; with an empty queue it would time next to nothing. Per row it makes one request, one
// update and one delete.
double bareSend(const QString& config, const QString& pc) {
  db::Database d;
  d.setDatabaseName(config);
  d.setSqlDialect(1);
  d.setParams({"user_name=SYSDBA", "password=x"});
  d.open();
  db::Transaction tr(&d);
  d.setDefaultTransaction(&tr);
  db::Query sel(&d, &tr), upd(&d, &tr), del(&d, &tr);
  sel.setSQL("select ID_WEBLOG, ID_WEB, TITOLO from WEBLOG where PC = :PC and TIPO_LOG >= 0 order by ID_WEBLOG");
  upd.setSQL("update WEBLOG set DATA_SPEDIZIONE = :D where ID_WEBLOG = :K and PC = :PC");
  del.setSQL("delete from WEBLOG where ID_WEBLOG = :K and PC = :PC");
  QElapsedTimer t;
  t.start();
  sel.bind("PC", pc);
  sel.execute();
  // The keys and ids are gathered and the cursor closed first, so that no select is open over the
  // rows that the loop then changes and deletes.
  QVariantList keys;
  QStringList ids;
  while (sel.next()) {
    keys << sel.value(0).variant();
    ids << sel.value(1).asString();
  }
  sel.close();
  for (int i = 0; i < keys.size(); ++i) {
    const net::HttpReply r = net::httpsPost(ServerRestUrl() + "/cartella_clinicas/add.json",
                                            QString(R"({"user_studio":"s","id_web":"%1"})").arg(ids[i]).toUtf8(),
                                            {{"Authorization", "k"}, {"Content-Type", "application/json"}});
    // The reply is parsed for the cost of parsing only; the result is dropped and no error code is
    // looked at.
    json::parseObject(QString::fromUtf8(r.body));
    upd.bind("D", QDateTime::currentDateTime());
    upd.bind("K", keys[i]);
    upd.bind("PC", pc);
    upd.execute();
    // The sending date is committed before the row is deleted, which makes two commits per row, or
    // 2,000 for 1,000 rows.
    tr.commitRetaining();
    del.bind("K", keys[i]);
    del.bind("PC", pc);
    del.execute();
    tr.commitRetaining();
  }
  const double ms = t.elapsed();
  tr.commit();
  d.close();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, since its constructor loads the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  const QString config = cfgtest::newDatabase();
  const QString bin = tmp.filePath("bin");
  QDir().mkpath(bin);
  const QString path = bin + "/CONFIG.GDB";
  QFile::copy(config, path);
  // QFile::copy takes over the permissions of the source, so the copy is made writable explicitly.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  lmtest::FakeHttpsServer cloud("localhost");
  cloud.start();
  cloud.setHandler([](const lmtest::FakeRequest&) {
    return lmtest::FakeReply::json(R"({"codice":0,"dati":[{"id_web":"X"}]})");
  });
  net::setTestRoute("localhost", cloud.port());
  net::setTestCaFile(cloud.caFile());
  settings::setProgramFolder(bin);
  settings::IniFile(bin + "/config.ini").WriteString("Database", "File", path);
  settings::IniFile(bin + "/config.ini").WriteString("SeverRestUrl", "IP", "localhost");
  {
    cfgtest::Conn c(path);
    c.exec("insert into WEBACCOUNT (ID, WEB_TIPOINVIO) values (1, 1)");
  }
  IWebClientCreaLog* ops = GetWebClientCreaLog();
  const QString pc = DMWClient().PC;

  // The order matters: bare() leaves the table empty, the first batch queued is used up by
  // bareSend(), and so a second batch is queued, outside the timer, for ElaboraLog to send.
  for (int round = 0; round < 3; ++round) {
    const double b = bare(path, pc);
    QElapsedTimer t;
    t.start();
    json::Object r;
    for (int i = 0; i < kRows; ++i) ops->CreaLogCartella(folder(i), r);
    const double w = t.elapsed();
    const double bs = bareSend(path, pc);  // sends the writer's rows
    for (int i = 0; i < kRows; ++i) ops->CreaLogCartella(folder(i), r);
    t.restart();
    ops->ElaboraLog(json::Object::New(), r);
    const double s = t.elapsed();
    std::printf("CreaLogCartella x%d: %.0f ms, bare %.0f ms, ratio %.2f\n", kRows, w, b, w / b);
    std::printf("ElaboraLog x%d: %.0f ms, bare %.0f ms, ratio %.2f\n", r.size(), s, bs, s / bs);
  }

  const QString jpg = tmp.filePath("big.jpg");
  QImage img(4000, 3000, QImage::Format_RGB32);
  // The pattern varies from pixel to pixel, so that the JPEG is not a flat picture that would
  // decode unusually fast. The largest product, 3999 * 2999 = 11,993,001, fits an int.
  for (int y = 0; y < 3000; ++y)
    for (int x = 0; x < 4000; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  QImageWriter(jpg, "jpeg").write(img);
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer t;
    t.start();
    const QString out = ResizeForUpload(jpg);
    std::printf("ResizeForUpload 4000x3000 JPEG: %lld ms\n", t.elapsed());
    QFile::remove(out);
  }
  net::clearTestSeams();
  return 0;
}
