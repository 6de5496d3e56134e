#pragma once
// A data module on a patient data file with patient 12, folder 1 (heading H2)
// and invoices of heading H2 dated this year, numbers 1 to 40 but 38; headings
// H1 (counter 0) and H2 (counter 40) in the configuration database.
#include <QDate>
#include <QFile>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

namespace moneytest {

// A day of this year's January as SQL text (numbers are checked per year).
inline QString thisYear(int day) { return QDate(QDate::currentDate().year(), 1, day).toString(Qt::ISODate); }

// Patient 12, folder 1; invoices of heading H2 of this year numbered 1 to 40 but 38.
inline QString numberingFile() {
  static const QString file = [] {
    const QString f = pattest::newFile();
    auto d = pattest::open(f);
    pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF) values "
                           "(12, 'ROSSI', 'MARIO', 'B12', 0, 'RSSMRA80A01H501U')");
    pattest::exec(d.get(), "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, "
                           "DATA_APERTURA, INTESTAZIONE) values (12, 1, 1, '0', 1, '2024-01-01', 'H2')");
    for (int n = 1; n <= 40; ++n)
      if (n != 38)
        pattest::exec(d.get(), QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, "
                                       "INTESTAZIONE, CF) values (12, 1, %1, 1, '%2', '%1', 'H2', 'X')")
                                   .arg(n)
                                   .arg(thisYear(1)));
    db::setGenerator(d.get(), d->defaultTransaction(), "COD_CONTAB_GEN", 100);
    d->defaultTransaction()->commit();
    return f;
  }();
  return file;
}

class MoneyTest : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QString file;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    file = tmp.file("paz.gdb");
    QFile::copy(numberingFile(), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    cfg("delete from DB");
    cfg("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values ('', 0, '" + file +
        "', 'SYSDBA', 'masterkey', '0', 1, '0')");
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV) values ('H1', 'Studio', 0, 0)");
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV) values ('H2', 'Societa', 40, 0)");
  }
  void TearDown() override {
    frame.reset();
    dm.reset();
    DataModuleTest::TearDown();
  }
  void cfg(const QString& sql) { cfgtest::Conn(configPath()).exec(sql); }
  int counter(const char* sigla) {
    return cfgtest::Conn(configPath())
        .scalar(QString("select PROGRESSIVO from INTESTAZIONI where SIGLA = '%1'").arg(sigla))
        .toInt();
  }
  void sql(const QString& text) {
    auto d = pattest::open(file);
    pattest::exec(d.get(), text);
    d->defaultTransaction()->commit();
  }
  QStringList rows(const QString& text) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), text);
  }
  void start() {
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    dm->SetCurIdFile(0);
    auto* w = new QWidget;
    w->setObjectName("TtestMdiFrm");
    w->setProperty("Tag", 1);
    frame->area->addSubWindow(w)->show();
    dm->CaricaPaziente(12);
    ASSERT_TRUE(dm->IBContabFat->active());
  }
  // A new invoice of the folder, numbered as it is created (the folder's heading H2).
  QString newInvoice() {
    dm->IBContabFat->append();
    return dm->IBContabFat->fieldByName("NUMERO").asString();
  }
};

}  // namespace moneytest
