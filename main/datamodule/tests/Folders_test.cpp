// Folders of the current patient through the data module on embedded data files:
// the folder rows' pure rules, a new folder with its defaults (and a cancelled
// one), folder deletion with the images question, the last folder replaced,
// the price list in use, and patient deletion against a small FTP store: rows
// before files, the lock of another workstation, a template's file kept, a
// failing deletion keeping every file.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "RecOp.h"
#include "AlertWindow.h"
#include "CartelleDlg.h"
#include "DataSetModel.h"
#include "ChartDialogs.h"
#include "DMCltCartelle.h"
#include "DMDialogs.h"
#include "FolderFixture.h"
#include "FbDatabase.h"
#include "FtpTestServer.h"
#include "MemDataSet.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "TestStrip.h"
#include "UrlSink.h"
#include "UserRegistry.h"
#include "Folders.h"
#include "PropertyGrid.h"

namespace {

using dmtest::whenShown;

Currency money(const char* text) { return Currency::fromString(QString::fromLatin1(text)); }

TEST(FolderRules, BalanceBackgroundPriceListAndStripCount) {
  struct Case {
    const char* prev;
    const char* acconti;
    const char* scad;
    const char* saldoTot;
    const char* descr;
  } cases[] = {{"100", "40", "1", "60", "Saldo rispetto alla rateizzazione"},
               {"100", "140", "0", "-40", "Saldo rispetto alle cure fatte"},
               {"100", "100", "1", "0", ""},
               {"0", "0", "", "0", ""}};
  for (const Case& c : cases) {
    const folders::TFolderBalance b = folders::FolderBalance(money(c.prev), money(c.acconti), c.scad, money("10"), money("2.5"));
    EXPECT_EQ(b.saldoTot, money(c.saldoTot)) << c.prev << " " << c.acconti;
    EXPECT_EQ(b.tipoSaldoDescr, QString::fromLatin1(c.descr));
    EXPECT_EQ(b.saldoParzialeDep, money("7.5"));
  }
  EXPECT_EQ(folders::QuoteStartText(QDate(2024, 3, 5)), " Iniz. 05/03/2024");
  EXPECT_EQ(folders::QuoteStartText(QDate()), "");

  EXPECT_STREQ(folders::DefaultBackgroundColumn(1, "F", 5, true), "GRAFICO1");
  EXPECT_STREQ(folders::DefaultBackgroundColumn(1, "F", 5, false), "GRAFICO");
  EXPECT_STREQ(folders::DefaultBackgroundColumn(1, "M", 6, true), "GRAFICO");
  EXPECT_STREQ(folders::DefaultBackgroundColumn(7, "M", 40, true), "GRAFICO1");
  EXPECT_STREQ(folders::DefaultBackgroundColumn(7, "F", 40, true), "GRAFICO");

  EXPECT_EQ(folders::PriceListTable(" listino_1 "), "LISTINO_1");
  for (const char* bad : {"", "LISTINO; drop table X", "A-B", "NOME_TROPPO_LUNGO_PER_UNA_TABELLA_X", "ÀB"})
    EXPECT_EQ(folders::PriceListTable(QString::fromUtf8(bad)), "") << bad;

  EXPECT_EQ(folders::ThumbOpenCount(0), -1);
  EXPECT_EQ(folders::ThumbOpenCount(4), -1);
  EXPECT_EQ(folders::ThumbOpenCount(5), 1);
}

// A: 12 ROSSI MARIO (folders 1 and 2, module 1; images in both; a document, a
// template link), 13 BIANCHI ANNA (one folder, no image), 15 NERI PIA (for the lock).
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, INCURA, GRAFICO, PREZZIARIO, "
         "DOTTORE) values (12, 'ROSSI', 'MARIO', 'B12', 0, '1', 'SfondoPaz', 'LISTINO2', 'DR')",
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'BIANCHI', 'ANNA', 'B13', 0)",
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (15, 'NERI', 'PIA', 'B15', 0)",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
         "MANCANTI) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', '18;28')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
         "values (12, 2, 1, '0', 2, '2024-02-01', 'Seconda')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
         "values (13, 1, 1, '0', 1, '2024-01-01', 'Unica')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
         "values (15, 1, 1, '0', 1, '2024-01-01', 'Unica')"});
  return file;
}

class DMFolders : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    RegisterChartDialogs();
  }
  void paz(const QString& sql) { FolderTest::sql(sql); }
  void start() {
    FolderTest::start();
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
  }
  QWidget* chartWindow(int module) {
    return frame->AddDocumentWindow(TDocumentWindowKind::ChartHost, module, true)->widget();
  }
  void load(int code) {
    dm->SetCurIdFile(0);
    dm->CaricaPaziente(code);
    ASSERT_EQ(dm->CurId(), code);
  }
  // A local image file of the patient, its row in IMMAGINI.
  QString image(int code, int folder, int id) {
    const QString dir = tmp.file(QString("img/%1/%2").arg(code).arg(folder));
    QDir().mkpath(dir);
    const QString path = dir + QString("/%1.jpg").arg(id);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("jpeg");
    f.close();
    paz(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (%1, %2, %3, '%4')")
            .arg(code)
            .arg(folder)
            .arg(id)
            .arg(path));
    return path;
  }
};

TEST_F(DMFolders, ANewFolderTakesItsDefaultsAndACancelledOneLeavesNothing) {
  cfg("delete from TIPICARTELLE where MODULO = 2");
  cfg("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, MODULO, COMPENSI_OP) values ('ZZ', 'Ortodonzia', 2, 1)");
  start();
  QWidget* chart = chartWindow(1);
  load(12);
  chart->setProperty("Tag", 2);  // the orthodontic chart in front from now on
  const int before = dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger();
  paz("update CARTELLE set MANCANTI = '18;28' where CODICE_CLIENTE = 12");

  // Cancelled: no row, the folder that was current comes back.
  whenShown<TCartelleDlg>([](TCartelleDlg& d) { d.BtnCancel->click(); });
  dm->Action("ActionNewCartella")->trigger();
  EXPECT_EQ(rows("select count(*) from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"2"});
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), before);

  // Stored: the number from the file, the patient's background and price list,
  // the module of the chart window, its type, the missing teeth, in care.
  whenShown<TCartelleDlg>([](TCartelleDlg& d) {
    EXPECT_EQ(d.EditTipo->currentText(), "Ortodonzia");
    d.BtnOk->click();
  });
  dm->Action("ActionNewCartella")->trigger();
  EXPECT_EQ(rows("select NUMERO_CARTELLA, MODULO, CLIN_SCAD, GRAFICO, PREZZIARIO, TIPO, COMPENSI_OP, DOTTORE, DISATTIVA, "
                 "MANCANTI from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 3"),
            QStringList{"3|2|1|SfondoPaz|LISTINO2|Ortodonzia|1|DR|0|18;28"});
  EXPECT_EQ(rows("select INCURA from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"0"});
  EXPECT_FALSE(dm->ReadOnly());

  // Its data: closed in the dialog, stored, and the folder becomes read-only.
  whenShown<TCartelleDlg>([](TCartelleDlg& d) {
    d.CheckChiusa->setChecked(true);
    d.BtnOk->click();
  });
  dm->Action("ActionModCartelle")->trigger();
  EXPECT_EQ(rows("select DISATTIVA from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 3"), QStringList{"1"});
  EXPECT_TRUE(dm->ReadOnly());
  EXPECT_TRUE(prompter.unanswered().isEmpty());
}

// The background chooser of the folder dialog, answering with a fixed choice.
struct FakeSelGraf : ISelGrafClinDialog {
  static inline QString started, choice;
  void NascondiBtnEdit(bool) override {}
  void SetModulo(int) override {}
  void SetGrafico(const QString& current) override { started = current; }
  void ShowPanel3() override {}
  bool Execute() override { return true; }
  QString Nome() const override { return choice; }
};

// "Dati cartella": the types of the folder's module, no deposit rows without a
// deposit, a module chosen bringing its first type's defaults, the background
// compared with the module definition's column of a child, the manual page 3.
TEST_F(DMFolders, TheFolderDialogFollowsModuleTypeBackgroundAndHelp) {
  cfg("delete from TIPICARTELLE");
  cfg("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, GRAFICO, PREZZIARIO, MODULO, COMPENSI_OP) values "
      "('C', 'Conservativa', 'GrafCons', 'LISTC', 1, 1)");
  cfg("insert into TIPICARTELLE (SIGLA, DESCRIZIONE, GRAFICO, PREZZIARIO, MODULO, COMPENSI_OP) values "
      "('O', 'Ortodonzia', 'GrafOrto', 'LISTO', 2, 0)");
  cfg("delete from LISTINODEF where MODULO in (1, 2)");
  cfg("insert into LISTINODEF (MODULO, DESCR, GRAFICO, GRAFICO1) values (1, 'Odontoiatria', 'Adulto', 'Bimbo')");
  cfg("insert into LISTINODEF (MODULO, DESCR, GRAFICO, GRAFICO1) values (2, 'Ortodonzia', 'Orto', 'Orto1')");
  paz("update ANAGRAFICA set ETA = 5 where CODICE_CLIENTE = 12");
  paz("update CARTELLE set GRAFICO = 'Proprio' where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  start();
  chartWindow(1);
  load(12);
  ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", 1));
  DMDialogs().SelGrafClin = [] { return std::make_unique<FakeSelGraf>(); };
  lmtest::TempDir program;
  QDir(program.path()).mkpath("help");
  {
    QFile map(program.path() + "/help/manual_it.conf");
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("[PDF]\n3=cartella\n");
  }
  lmtest::UrlSink sink;
  QStringList types;
  bool depositShown = true;
  whenShown<TCartelleDlg>([&](TCartelleDlg& d) {
    for (int i = 0; i < d.EditTipo->count(); ++i) types << d.EditTipo->itemText(i);
    depositShown = d.cxDBVerticalGrid1->rowVisible("cxDBVerticalGrid1DEPOSITO_IMPORTO1");
    // a child's dental folder: the module's GRAFICO1 clears the folder's own background
    FakeSelGraf::choice = "Bimbo";
    d.SfondoGrafico();
    const QString settings = program.path();
    settings::setProgramFolder(settings);
    QDesktopServices::setUrlHandler("file", &sink, "open");
    d.BtnHelp->click();
    QDesktopServices::unsetUrlHandler("file");
    settings::setProgramFolder(QString());
    d.BtnOk->click();
  });
  dm->Action("ActionModCartelle")->trigger();
  EXPECT_EQ(types, QStringList{"Conservativa"});
  EXPECT_FALSE(depositShown);
  EXPECT_EQ(FakeSelGraf::started, "Proprio");
  EXPECT_EQ(rows("select coalesce(GRAFICO, '-') from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1"),
            QStringList{"-"});
  ASSERT_EQ(sink.urls.size(), 1);
  EXPECT_EQ(sink.urls[0].toLocalFile(), program.path() + "/help/cartella.pdf");

  // Another module for an existing folder: its first type's background and price list,
  // the balance method untouched; choosing the module's default then clears the background.
  paz("update CARTELLE set CLIN_SCAD = '0' where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  dm->IBCart->close();
  dm->IBCart->open();
  ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", 1));
  whenShown<TCartelleDlg>([&](TCartelleDlg& d) {
    d.EditModulo->setCurrentIndex(d.EditModulo->findData(2));
    d.ModuloScelto();
    FakeSelGraf::choice = "Orto";
    d.SfondoGrafico();
    d.BtnOk->click();
  });
  dm->Action("ActionModCartelle")->trigger();
  EXPECT_EQ(FakeSelGraf::started, "GrafOrto");
  EXPECT_EQ(rows("select MODULO, TIPO, coalesce(GRAFICO, '-'), PREZZIARIO, CLIN_SCAD from CARTELLE "
                 "where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1"),
            QStringList{"2|Ortodonzia|-|LISTO|0"});
  DMDialogs().SelGrafClin = {};
}

TEST_F(DMFolders, ANumberTakenMeanwhileIsRefusedWithNothingWritten) {
  start();
  chartWindow(1);
  load(13);
  bool refused = false;
  whenShown<TCartelleDlg>([&](TCartelleDlg& d) {
    // Another workstation stores folder 2 while the dialog is open.
    paz("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA) values (13, 2, 1, '0')");
    d.BtnOk->click();
    refused = d.isVisible();
    d.BtnCancel->click();
  });
  dm->Action("ActionNewCartella")->trigger();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(shown("già usato") || shown("appena usato")) << promptTexts();
  EXPECT_EQ(rows("select NUMERO_CARTELLA, DISATTIVA from CARTELLE where CODICE_CLIENTE = 13 order by 1"),
            (QStringList{"1|0", "2|0"}));
}

TEST_F(DMFolders, DeletingFoldersMovesOrRemovesTheirImages) {
  start();
  chartWindow(1);
  const QString first = image(12, 1, 1), second = image(12, 2, 2);
  load(12);
  ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", 2));

  // Abort at the images question: nothing goes.
  prompter.answer(ui::Button::Yes).answer(ui::Button::Abort);
  dm->Action("ActionDelCartella")->trigger();
  EXPECT_TRUE(shown("Operazione di cancellazione annullata")) << promptTexts();
  EXPECT_EQ(rows("select count(*) from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"2"});
  EXPECT_TRUE(QFile::exists(second));

  // No: the images go to the other folder, no file is removed.
  ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", 2));
  prompter.answer(ui::Button::Yes).answer(ui::Button::No);
  dm->Action("ActionDelCartella")->trigger();
  EXPECT_EQ(rows("select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_EQ(rows("select NUMERO_CARTELLA, AUTOID from IMMAGINI where CODICE_CLIENTE = 12 order by AUTOID"),
            (QStringList{"1|1", "1|2"}));
  EXPECT_TRUE(QFile::exists(second));

  // The last folder: nothing asked, rows and files go, a new empty folder replaces it.
  prompter.clear();
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionDelCartella")->trigger();
  EXPECT_TRUE(prompter.unanswered().isEmpty()) << promptTexts();
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12"), QStringList{"0"});
  EXPECT_FALSE(QFile::exists(first));
  EXPECT_FALSE(QFile::exists(second));
  // Its number is above every folder the patient ever had.
  EXPECT_EQ(rows("select NUMERO_CARTELLA, DISATTIVA from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"3|0"});
  EXPECT_EQ(dm->CurId(), 12);
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 3);
}

// A folder goes with its own rows, in one transaction; while money records other
// than due dates hang on it, it stays and the refusal names them. A new folder
// never takes a deleted folder's number (nor its rows).
TEST_F(DMFolders, DeletingAFolderTakesItsRowsOrIsRefusedForItsFiscalRecords) {
  struct Case {
    const char* name;
    QStringList contab;    // TIPO|NUMERO of the folder's money rows
    const char* refusal;   // empty: deleted
  };
  const Case cases[] = {
      {"chart rows only", {}, ""},
      {"a due date", {"2|"}, ""},
      {"an invoice", {"1|5", "2|"}, "contiene 1 fattura (n. 5)"},
      {"a payment", {"0|"}, "contiene 1 pagamento"},
      {"invoices and payments", {"0|", "0|", "1|7", "1|8", "12|3"}, "contiene 2 pagamenti, 2 fatture (n. 7, 8), 1 deposito (n. 3)"},
  };
  start();
  chartWindow(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* t : {"CLINICA", "SCLINICA", "DETTAGLIOFAT", "CONTAB", "CARTELLE", "CARTELLE_NUMERI"})
      paz(QString("delete from %1 where CODICE_CLIENTE = 15").arg(t));
    paz("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
        "values (15, 4, 1, '0', 1, '2024-01-01', 'Unica')");
    // A treatment, its attached row and a symbol.
    paz("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, TERAPIA) values (15, 4, 501, 0, 'T1')");
    paz("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, TERAPIA) values (15, 4, 502, 501, 'T2')");
    paz("insert into SCLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, SIMB_ID) values (15, 4, 1)");
    int id = 600;
    for (const QString& m : c.contab) {
      const QStringList f = m.split('|');
      paz(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA) values "
                  "(15, 4, %1, %2, %3, '2024-03-01')")
              .arg(++id)
              .arg(f[0])
              .arg(f[1].isEmpty() ? QString("null") : "'" + f[1] + "'"));
      paz(QString("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO) values (15, 4, %1, 1)").arg(id));
    }
    load(15);
    prompter.clear();
    prompter.answer(ui::Button::Yes);
    QString error;
    try {
      dm->Action("ActionDelCartella")->trigger();
    } catch (const std::exception& e) {
      error = ds::errorText(e);
    }
    const QString where = " where CODICE_CLIENTE = 15";
    if (*c.refusal) {
      EXPECT_TRUE(error.contains(c.refusal) || shown(c.refusal)) << error.toStdString() << promptTexts();
      EXPECT_EQ(rows("select NUMERO_CARTELLA from CARTELLE" + where), QStringList{"4"});
      EXPECT_EQ(rows("select count(*) from CLINICA" + where), QStringList{"2"});
      EXPECT_EQ(rows("select count(*) from CONTAB" + where), QStringList{QString::number(c.contab.size())});
      continue;
    }
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    for (const char* t : {"CLINICA", "SCLINICA", "DETTAGLIOFAT", "CONTAB"})
      EXPECT_EQ(rows(QString("select count(*) from %1").arg(t) + where), QStringList{"0"}) << t;
    // The replacement folder is new and empty: number 5, not the deleted 4.
    EXPECT_EQ(rows("select NUMERO_CARTELLA from CARTELLE" + where), QStringList{"5"});
    EXPECT_EQ(dm->IBClin->recordCount(), 0);
  }
}

TEST_F(DMFolders, APriceListNameIsCheckedBeforeItReachesTheStatement) {
  cfg("create table LISTINO_T (ID_COD integer, TERAPIA varchar(20), PROGRESSIVO integer)");
  start();
  dm->SetPrezzario("LISTINO_T");
  EXPECT_TRUE(dm->IBDSCodici->active()) << promptTexts();
  EXPECT_EQ(dm->Prezzario(), "LISTINO_T");

  prompter.clear();
  dm->SetPrezzario("LISTINO_T order by 1; --");
  EXPECT_FALSE(dm->IBDSCodici->active());
  EXPECT_EQ(dm->IBDSCodici->selectSQL(), "");
  EXPECT_TRUE(shown(LoadLocalizedString(45074).arg("LISTINO_T order by 1; --"))) << promptTexts();

  // A list of the external database while it is switched off: the operator's first list instead.
  dm->MemDBCod->first();
  const QString firstList = dm->MemDBCod->fieldByName("NOME").asString().trimmed();
  ASSERT_FALSE(firstList.isEmpty());
  dm->SetPrezzario("*ESTERNO");
  EXPECT_EQ(dm->Prezzario(), firstList);
  EXPECT_EQ(dm->IBDSCodici->database(), dm->IBDatabaseConfig);
}

// The chart window's dental chart and image strip, as the data module sees them.
using FakeChart = dmtest::RecordingDentalChart;

using FakeStrip = dmtest::TestStrip;

TEST_F(DMFolders, TheBackgroundFollowsTheFolderAndThePatientsAge) {
  cfg("delete from LISTINODEF where MODULO = 1");
  cfg("insert into LISTINODEF (MODULO, GRAFICO, GRAFICO1) values (1, 'Adulto', 'Bambino')");
  cfg("delete from SFONDI where NOME in ('Adulto', 'Bambino')");
  cfg("insert into SFONDI (NOME, MODULO) values ('Adulto', 1)");
  cfg("insert into SFONDI (NOME, MODULO) values ('Bambino', 1)");
  paz(QString("update ANAGRAFICA set DATA_DI_NASCITA = '%1' where CODICE_CLIENTE = 13")
          .arg(QDate::currentDate().addYears(-5).toString("yyyy-MM-dd")));
  paz("update CARTELLE set IMMAGINE_SFONDO = 'foto.jpg' where CODICE_CLIENTE = 13");
  start();
  FakeChart chart;
  dm->RegisterDentalChart(&chart);
  chartWindow(1);

  // A child of five with a known birth date: the module's second picture.
  load(13);  // the load itself chooses the folder's background
  EXPECT_EQ(dm->IBLocalSfondi1->fieldByName("NOME").asString().trimmed(), "Bambino");
  EXPECT_GT(chart.changed, 0);
  EXPECT_EQ(chart.picture, "");  // a text of no image: no picture behind the chart
  dm->ActionChiudiAnExecute();

  // No birth date: the first picture; a folder picture that does not exist falls back to it.
  paz("update CARTELLE set GRAFICO = 'Sparito' where CODICE_CLIENTE = 12");
  load(12);
  EXPECT_EQ(dm->IBLocalSfondi1->fieldByName("NOME").asString().trimmed(), "Adulto");
  EXPECT_GT(chart.resets, 0);

  // The display switches are remembered per user; the commands follow the read-only state.
  dm->Action("ActionClinVisTer")->trigger();
  dm->Action("ActionClinVisImg")->trigger();
  EXPECT_FALSE(chart.img);
  EXPECT_FALSE(chart.dib);
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey("\\software\\quor software\\lumetra\\clinica", false));
  EXPECT_FALSE(r.ReadBool("Prest", true));
  EXPECT_FALSE(r.ReadBool("Img", true));
  dm->UpdateChartCommands();
  EXPECT_TRUE(dm->Action("ActionNewTer")->isEnabled());
  EXPECT_FALSE(dm->Action("ActionClinVisTer")->isChecked());
  dm->SetReadOnly(true);
  dm->UpdateChartCommands();
  EXPECT_FALSE(dm->Action("ActionNewTer")->isEnabled());
  EXPECT_FALSE(dm->Action("ActionClinVisTer")->isEnabled());
  dm->RegisterDentalChart(nullptr);
}

TEST_F(DMFolders, AStripDeletesTheSelectedImageAndRefills) {
  image(12, 1, 7);
  start();
  chartWindow(1);
  load(12);
  ASSERT_TRUE(dm->IBCart->locate("NUMERO_CARTELLA", 1));
  FakeStrip strip;
  strip.selected.id = 7;
  TThumbStripCommand cmd;
  cmd.strip = &strip;
  cmd.source = dm->IBImmagini;
  cmd.command = 3;
  prompter.answer(ui::Button::Yes);
  prompter.answer(ui::Button::Yes);  // the images' delete rule: the file goes too
  dm->ThumbStripCommand(cmd);
  EXPECT_TRUE(shown(LoadLocalizedString(45007))) << promptTexts();
  EXPECT_TRUE(shown(LoadLocalizedString(45049))) << promptTexts();
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12"), QStringList{"0"});
  EXPECT_EQ(cmd.command, 0);
  EXPECT_EQ(strip.cleared, 1);

  // Full view of a file that is no picture: said so.
  strip.selected = {8, tmp.file("non-immagine.jpg")};
  cmd.command = 2;
  prompter.clear();
  dm->ThumbStripCommand(cmd);
  EXPECT_TRUE(shown("Impossibile caricare l'immagine")) << promptTexts();
}

class DMPatientDeletion : public DMFolders {
protected:
  lmtest::FtpTestServer ftp;
  QString storeFile(const QString& path) {
    const QString full = ftp.root() + "/" + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    f.open(QIODevice::WriteOnly);
    f.write("data");
    return full;
  }
  void useStore() {
    ASSERT_TRUE(ftp.start()) << ftp.error().toStdString();
    cfg(QString("update IMP_IMMAGINI set SAVETO = '3', HOSTFTP = '%1', PORTFTP = %2, USERFTP = '%3', PWDFTP = '%4'")
            .arg(ftp.host())
            .arg(ftp.port())
            .arg(ftp.user(), ftp.password()));
  }
  void deleteCurrent(int code) {
    load(code);
    DMDialogs().AnagrafDelConfirm = [](const QString&) { return TDelConfirmChoice::CurrentPatient; };
    prompter.answer(ui::Button::Yes);
    dm->Action("ActionDelAn")->trigger();
  }
};

TEST_F(DMPatientDeletion, RowsGoFirstThenTheFilesOnTheStoreAndATemplateStays) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "no python3-pyftpdlib";
  useStore();
  const QString img = storeFile("paz12/img1.jpg"), thumb = storeFile("paz12/img1_thb.jpg"),
                doc = storeFile("paz12/doc/lettera.pdf");
  const QString tpl = tmp.file("modello.pdf");
  QFile t(tpl);
  t.open(QIODevice::WriteOnly);
  t.write("tpl");
  t.close();
  paz("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (12, 1, 1, '-paz12\\img1.jpg')");
  paz("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, LINK, ICONA) values (12, 1, '-paz12\\doc\\lettera.pdf', 0)");
  paz(QString("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, LINK, ICONA) values (12, 2, '%1', -4)").arg(tpl));
  start();
  deleteCurrent(12);
  EXPECT_TRUE(shown(LoadLocalizedString(45008))) << promptTexts();
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from DOCUMENTI where CODICE_CLIENTE = 12"), QStringList{"0"});
  EXPECT_FALSE(QFile::exists(img));
  EXPECT_FALSE(QFile::exists(thumb));
  EXPECT_FALSE(QFile::exists(doc));
  EXPECT_TRUE(QFile::exists(tpl));
  EXPECT_EQ(dm->CurId(), 0);
  EXPECT_TRUE(rows("select ID_AN from LOCKREC").isEmpty());
}

TEST_F(DMPatientDeletion, AnotherWorkstationOrAFailingDeletionKeepsEveryFile) {
  const QString first = image(12, 1, 1);
  cfg("insert into POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME) values ('09', 'Sala 9', 'altro-pc')");
  paz("insert into LOCKREC (IDENTIFIER, ID_AN, PC, EVENTO) values ('ALTRO', 12, '09', '12')");
  start();
  deleteCurrent(12);
  EXPECT_TRUE(shown("Sala 9")) << promptTexts();
  EXPECT_FALSE(shown(LoadLocalizedString(45008)));
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_TRUE(QFile::exists(first));
  EXPECT_EQ(dm->CurId(), 0);

  // The patient row cannot go (a row of another table still needs it): rows and files stay.
  paz("delete from LOCKREC");
  paz("create table TIENI (CODICE_CLIENTE integer references ANAGRAFICA (CODICE_CLIENTE))");
  paz("insert into TIENI values (12)");
  prompter.clear();
  try {
    deleteCurrent(12);
  } catch (...) {
  }
  EXPECT_FALSE(shown(LoadLocalizedString(45008)));
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_TRUE(QFile::exists(first));
  EXPECT_EQ(dm->CurId(), 0);
}

TEST_F(DMPatientDeletion, AnOperatorWhoMayNotDeleteIsRefusedBeforeAnyLogIn) {
  const QString first = image(12, 1, 1);
  start();
  load(12);
  // Rights in force and nobody logged in: the right is read before a log-in is asked.
  TRecOp& rec = dm->RecOpState();
  rec.FOPAv = true;
  rec.Sigla.clear();
  rec.State.include(TOpState::noCanc);
  prompter.clear();
  dm->ActionDelAnExecute();
  EXPECT_EQ(prompter.texts(), QStringList{"Cancellazioni non consentite"});
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_TRUE(QFile::exists(first));
  EXPECT_EQ(dm->CurId(), 12);  // the open patient is left as it was
}

TEST_F(DMPatientDeletion, AStoreOutOfReachStillDeletesTheRowsAndLogsTheFiles) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "no python3-pyftpdlib";
  useStore();
  ftp.stop();  // nobody answers on its port any more
  paz("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (13, 1, 1, '-paz13\\img.jpg')");
  start();
  deleteCurrent(13);
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA where CODICE_CLIENTE = 13"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 13"), QStringList{"0"});
  QFile log(bin + "/messaggi.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("File paz13/img.jpg non eliminato"));
}

}  // namespace
