#pragma once
// A data module on a patient data file with patient 12, folder 1 (heading H2)
// and invoices of heading H2 dated this year, numbers 1 to 40 but 38; headings
// H1 (counter 0) and H2 (counter 40) in the configuration database.
#include <QDate>
#include <QFile>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "CloudLink.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "MemDataSet.h"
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
  // The test's connection to `file`; closed before the data module starts and at the end.
  pattest::KeptFile patient{[this] { return file; }};

  MoneyTest();
  ~MoneyTest() override;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    file = tmp.file("paz.gdb");
    QFile::copy(numberingFile(), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    listFilesThrough(configDb, {file});
    configDb.exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV) values ('H1', 'Studio', 0, 0)");
    configDb.exec("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOV) values ('H2', 'Societa', 40, 0)");
  }
  void TearDown() override;
  // A statement on the configuration database. Until the data module starts it goes
  // through the kept connection (configDb), which makeDataModule() closes; after, each
  // opens its own and no connection of the test stays: the invoice numbering leaves a
  // gap alone while it sees another attachment there.
  void cfg(const QString& sql) {
    if (dm) cfgtest::Conn(configPath()).exec(sql);
    else configDb.exec(sql);
  }
  int counter(const char* sigla) {
    const QString q = QString("select PROGRESSIVO from INTESTAZIONI where SIGLA = '%1'").arg(sigla);
    return (dm ? cfgtest::Conn(configPath()).scalar(q) : configDb.scalar(q)).toInt();
  }
  // Closes the test's connections (the data module starts alone on its files) and
  // makes the data module; its start-up is the caller's to wait for.
  void makeDataModule();
  void sql(const QString& text) { patient.exec(text); }
  QStringList rows(const QString& text) { return patient.rows(text); }
  // Starts the data module with the frame and loads patient 12 on folder 1 (a chart window in front).
  void start();
  // A new invoice of the folder, numbered as it is created (the folder's heading H2).
  QString newInvoice();
};

// --- stand-ins of the money dialogs and of the cloud link, recording what they were told

// What the money dialogs answer and what they were given. Each dialog posts (OK) or
// cancels the row it was opened on, as the real windows do; before posting, edit may
// change the row as a user would.
struct MoneyDialogs {
  bool ok = true;
  std::function<void(ds::DataSet&)> edit;
  std::function<void(ds::DataSet&)> split;  // the payment dialog's split over the invoice's accounts
  QStringList opened;                 // class names, in order
  int copyFromId = 0, invoiceId = -1; // TRegFatDlg's copyfromid, VericaPrestazioni's invoice
  bool receipt = false, nonAssociare = false, totVers = false, stornoTicked = true;
  std::shared_ptr<ds::MemDataSet> memClin;  // AutoId, Includi
  bool stornoShown = false, stornoLocked = false;

  bool finish(ds::DataSet* d, const char* name) {
    opened << QString::fromLatin1(name);
    if (!d || !d->isEditing()) return ok;
    if (!ok) {
      d->cancel();
      return false;
    }
    if (edit) edit(*d);
    d->post();
    return true;
  }
  void install() {
    auto& t = DMDialogs();
    struct Pag : IRegPagDialog {
      MoneyDialogs* m; ds::DataSet* d;
      void SetReadOnly(bool) override {}
      void SetNavigatorVisible(bool) override {}
      void SetObbligaModPag(bool) override {}
      void SetLabelDepositoVisible(bool) override {}
      void SetDateEnabled(bool) override {}
      void SetIsCliente(bool) override {}
      void SetOperatorLocked(bool) override {}
      void SetStampaVisible(bool) override {}
      void SetServicesTag(int) override {}
      void SetNonAssociare(bool on) override { m->nonAssociare = on; }
      void SetPrestazioniVisible(bool) override {}
      void VericaPrestazioni(bool, int invoice) override { m->invoiceId = invoice; }
      void SuddividiConti(ds::DataSet&) override {
        if (m->split) m->split(*d);
      }
      bool Execute() override { return m->finish(d, "TRegPagDlg"); }
      bool StampaDeposito() const override { return m->receipt; }
      bool NonAssociare() const override { return m->nonAssociare; }
      ds::DataSet* MemClin() override { return m->memClin.get(); }
    };
    t.RegPag = [this](ds::DataSet* d) { auto p = std::make_unique<Pag>(); p->m = this; p->d = d; return p; };
    struct Fat : IRegFatDialog {
      MoneyDialogs* m; ds::DataSet* d;
      void SetCopyFromId(int id) override { m->copyFromId = id; }
      void SetReadOnly(bool) override {}
      void SetNoModCont() override {}
      void CreaDaPagamento() override {}
      void AddLine(const QString&, Currency) override {}
      void HideEditor() override {}
      bool Execute() override { return m->finish(d, "TRegFatDlg"); }
      bool ForceReloadClin() const override { return false; }
      bool ModificaPag() const override { return false; }
      void VerificaFirmaTablet(const QString&) override {}
    };
    t.RegFat = [this](ds::DataSet* d) { auto p = std::make_unique<Fat>(); p->m = this; p->d = d; return p; };
    struct Scad : IScadNewDialog {
      MoneyDialogs* m; ds::DataSet* d;
      void SetConvenzioniVisible(bool) override {}
      void HideReminder() override {}
      void SetNuovaVisible(bool) override {}
      void SetTotImporto(Currency) override {}
      bool Execute() override { return m->finish(d, "TScadNewDlg"); }
    };
    t.ScadNew = [this](ds::DataSet* d, ds::DataSet*) { auto p = std::make_unique<Scad>(); p->m = this; p->d = d; return p; };
    struct Comp : ICompensazioneDialog {
      MoneyDialogs* m; ds::DataSet* d;
      void SetDateEnabled(bool) override {}
      bool Execute() override { return m->finish(d, "TRegPagCompensazioneDlg"); }
    };
    t.RegPagCompensazione = [this](ds::DataSet* d) { auto p = std::make_unique<Comp>(); p->m = this; p->d = d; return p; };
    struct Dep : IDepositoDialog {
      MoneyDialogs* m; ds::DataSet* d;
      void SetImpPag(Currency) override {}
      void SetReadOnly(bool) override {}
      void SetDateEnabled(bool) override {}
      bool Execute() override { return m->finish(d, "TDepositoDatiDlg"); }
      bool TotVers() const override { return m->totVers; }
    };
    t.DepositoDati = [this](ds::DataSet* d) { auto p = std::make_unique<Dep>(); p->m = this; p->d = d; return p; };
    struct StornoDlg : IStornoOpDialog {
      MoneyDialogs* m; ds::DataSet* d;
      void SetDataConsolid(const QDate&) override {}
      void SetStorno(bool shown, bool locked) override { m->stornoShown = shown; m->stornoLocked = locked; }
      bool Execute() override {
        d->edit();
        return m->finish(d, "TStornoOpDlg");
      }
      bool Storno() const override { return m->stornoShown && m->stornoTicked; }
      QDate DataCambio() const override { return QDate::currentDate(); }
    };
    t.StornoOp = [this](ds::DataSet& d) { auto p = std::make_unique<StornoDlg>(); p->m = this; p->d = &d; return p; };
  }
  static void uninstall() {
    auto& t = DMDialogs();
    t.RegPag = {};
    t.RegFat = {};
    t.ScadNew = {};
    t.RegPagCompensazione = {};
    t.StornoOp = {};
    t.DepositoDati = {};
  }
};

// The cloud link's calls, recorded; nothing is sent.
struct RecordingCloud : ICloudLink {
  QStringList calls;
  void AggiornaAn(int) override {}
  void DeleteAn(const QString&) override {}
  void AggiornaApp(const QString&) override {}
  void AggiornaCartella(bool deleted, const QString&, const QString&, bool, bool) override {
    calls << QString("AggiornaCartella %1").arg(deleted);
  }
  void AggiornaDoc(ds::DataSet&, int, const QString&, bool) override {}
  void AggiornaPag(ds::DataSet& d, int deleted, bool) override {
    calls << QString("AggiornaPag %1 %2").arg(d.fieldByName("AUTOID").asInteger()).arg(deleted);
  }
  void AggiornaRich(ds::DataSet&, int, bool) override {}
  QJsonObject RegistraDaModDig(int, ds::DataSet&, const QString&, const QString&) override { return {}; }
  bool InserisciSpesaSincrono(ds::DataSet& d, const QString& tipo, QString&) override {
    calls << QString("InserisciSpesaSincrono %1 %2").arg(d.fieldByName("NUMERO").asString(), tipo);
    return true;
  }
  bool MostraRecuperoNotifiche() const override { return false; }
  void Setisscrivilogcartella(bool) override {}
  void SpedisciCartellaLog() override {}
  void LeggiimpostazioniCloud() override {}
};

}  // namespace moneytest
