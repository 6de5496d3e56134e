// The patient record's field rules on the data module's patient row and on a new
// row: fiscal code and age, town and postcode from the municipalities, the payments'
// cash desk and account, the chart graphic of the open folders, the namesake check,
// and the registry dialog keeping a refused new patient as typed.
#include <QLineEdit>
#include <QTableView>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "SceltaComune.h"
#include "FiscalCode.h"
#include "FolderFixture.h"
#include "PatientRules.h"
#include "QsLocale.h"
#include "SqlDataSet.h"

namespace {

// 12 ROSSI MARIO born in Torino; folders 1 and 2 open, 3 closed; two payments and a fee row.
const QString& recordFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO, DATA_DI_NASCITA, NATO_A, "
      "GRAFICO, CASSA, CONTO) values (12, 'ROSSI', 'MARIO', 'B12', 0, 'M', '1985-12-10', 'Torino', 'G1', 'CA', 'C1')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "GRAFICO) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 'G1')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "GRAFICO) values (12, 2, 1, '0', 2, '2024-02-01', 'Seconda', 'G1')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "GRAFICO) values (12, 3, 1, '1', 3, '2023-01-01', 'Chiusa', 'G1')",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CASSA_BANCA, CONTO) "
      "values (12, 1, 1, 0, '2024-01-02', 10, 'CA', 'C1')",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CASSA_BANCA, CONTO) "
      "values (12, 2, 2, 8, '2024-02-02', 20, 'CA', 'C1')",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, CASSA_BANCA, CONTO) "
      "values (12, 1, 3, 1, '2024-01-03', 30, 'CA', 'C1')",
  });
  return file;
}

struct RefreshChart : dmtest::RecordingDentalChart {
  QList<bool> refresh;
  void SetRefresh(bool on) override { refresh << on; }
};

class PatientRecord : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return recordFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    // Two towns share a postcode; Torino has its general one.
    cfg("delete from COMUNI");
    cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('L219', 'TO', 'TORINO', '10100')");
    cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('A001', 'AT', 'ALFA', '14010')");
    cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('A002', 'AT', 'BETA', '14010')");
  }
  void startOn12() {
    start();
    load(1, 1);
    if (!dm->IBDataSetComuni->active()) dm->IBDataSetComuni->open();
  }
  ds::Field& an(const char* f) { return dm->IBAn->fieldByName(f); }
  // No patient loaded, the patient row open for new rows.
  void emptyRecord() {
    dm->ActionChiudiAnExecute();
    dm->IBAn->setParam("Codice_Cliente", -1);
    dm->IBAn->open();
  }
};

TEST_F(PatientRecord, FiscalCodeAndAgeInEditAndInsert) {
  startOn12();
  ds::SqlDataSet* a = dm->IBAn;
  const QDate born(1985, 12, 10);
  // Sex changed: the code follows, nothing posted by the code alone.
  a->edit();
  an("SESSO").setAsString("F");
  EXPECT_EQ(an("CF").asString(), ComputeFiscalCode("ROSSI", "MARIO", "F", "L219", born));
  EXPECT_EQ(an("CF").asString().size(), 16);
  if (a->state() == ds::State::Browse) a->edit();  // the age, stored empty, posted the row
  // A birth date changed while editing stores the age and posts the row.
  an("DATA_DI_NASCITA").setAsDate(QDate(2000, 1, 1));
  EXPECT_EQ(a->state(), ds::State::Browse);
  EXPECT_EQ(rows("select ETA, SESSO, CF from ANAGRAFICA where CODICE_CLIENTE = 12"),
            QStringList{QString::number(AgeInYears({2000, 1, 1}, QDate::currentDate(), ShortDateHasTwoDigitYears())) +
                        "|F|" + ComputeFiscalCode("ROSSI", "MARIO", "F", "L219", {2000, 1, 1})});
  // A birthplace not among the municipalities leaves the code as it was.
  const QString kept = an("CF").asString();
  a->edit();
  an("NATO_A").setAsString("Atlantide");
  EXPECT_EQ(an("CF").asString(), kept);
  // A name changed on a coded patient warns and does not recompute.
  prompter.clear();
  an("NOME").setAsString("MARCO");
  EXPECT_EQ(an("CF").asString(), kept);
  EXPECT_TRUE(prompter.texts().join("\n").contains("variare il codice fiscale")) << promptTexts();
  a->cancel();

  // Inserting: the age is set, the row stays unposted.
  emptyRecord();
  a->append();
  an("DATA_DI_NASCITA").setAsDate(QDate(1990, 6, 1));
  EXPECT_EQ(a->state(), ds::State::Insert);
  EXPECT_EQ(an("ETA").asInteger(), AgeInYears({1990, 6, 1}, QDate::currentDate(), false));
  a->cancel();
}

TEST_F(PatientRecord, TownAndPostcodeFillAnEmptyCounterpartOnly) {
  startOn12();
  ds::SqlDataSet* a = dm->IBAn;
  emptyRecord();
  struct Case {
    const char *field, *typed, *presetCap, *presetCitta;
    const char *cap, *citta, *prov;
  } cases[] = {
      {"CITTA", "torino", "", "", "10100", "torino", "TO"},          // town gives postcode and province
      {"CAP", "14010", "", "", "14010", "ALFA", "AT"},               // postcode shared: the first town
      {"CITTA", "Torino", "10138", "", "10138", "Torino", ""},       // a filled postcode is kept
      {"CAP", "10100", "", "Moncalieri", "10100", "Moncalieri", ""},  // a filled town is kept
      {"CAP", "99999", "", "", "99999", "", ""},                      // unknown: nothing filled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    a->append();
    a->disableControls();  // presets without the rules
    for (const char* f : {"CAP", "CITTA", "PROVINCIA"}) an(f).clear();
    an("CAP").setAsString(c.presetCap);
    an("CITTA").setAsString(c.presetCitta);
    a->enableControls();
    an(c.field).setAsString(c.typed);
    EXPECT_EQ(an("CAP").asString(), c.cap);
    EXPECT_EQ(an("CITTA").asString(), c.citta);
    EXPECT_EQ(an("PROVINCIA").asString(), c.prov);
    a->cancel();
  }
}

TEST_F(PatientRecord, NamesakeInTheSameFileIsToldAndACardRowIsNotChecked) {
  startOn12();
  ds::SqlDataSet* a = dm->IBAn;
  emptyRecord();
  for (int tag : {0, -1000}) {
    prompter.clear();
    a->append();
    a->setTag(tag);
    an("COGNOME").setAsString("ROSSI");
    an("NOME").setAsString("MARIO");
    a->setTag(0);
    EXPECT_EQ(prompter.texts().join("\n").contains(LoadLocalizedString(45033).arg("ROSSI", "MARIO")), tag == 0)
        << promptTexts();
    EXPECT_FALSE(dm->Patient().HomonymSearchRunning());  // one file listed: no search elsewhere
    a->cancel();
  }
}

TEST_F(PatientRecord, CashDeskAndAccountReachThePaymentsOnYes) {
  startOn12();
  ds::SqlDataSet* a = dm->IBAn;
  a->edit();
  prompter.answer(ui::Button::No);
  an("CASSA").setAsString("BA");
  EXPECT_EQ(rows("select CASSA_BANCA from CONTAB where CODICE_CLIENTE = 12 order by AUTOID"), (QStringList{"CA", "CA", "CA"}));
  prompter.answer(ui::Button::Yes);
  an("CASSA").setAsString("BB");
  prompter.answer(ui::Button::Yes);
  an("CONTO").setAsString("C2");
  // Payments (0) and supplier payments (8) change; the fee row (1) does not.
  EXPECT_EQ(rows("select CASSA_BANCA || '|' || CONTO from CONTAB where CODICE_CLIENTE = 12 order by AUTOID"),
            (QStringList{"BB|C2", "BB|C2", "CA|C1"}));
  // With the VAT split of the heading the account asks nothing.
  if (dm->IBIntestazioni->active() && !dm->IBIntestazioni->isEmpty() && dm->IBIntestazioni->findField("ScorporoIva")) {
    dm->IBIntestazioni->edit();
    dm->IBIntestazioni->fieldByName("ScorporoIva").setAsString("1");
    prompter.clear();
    an("CONTO").setAsString("C3");
    EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
    dm->IBIntestazioni->cancel();
  }
  a->cancel();
  EXPECT_FALSE(dm->Operating());  // an edit given up lets the windows refresh again
}

TEST_F(PatientRecord, ChartGraphicReachesOpenFoldersAndAFailureRestoresTheChart) {
  sql("create exception E_GRAFICO 'Grafico rifiutato'");
  sql("create trigger T_GRAFICO for CARTELLE before update as begin if (new.GRAFICO = 'ROTTO') then exception "
      "E_GRAFICO; end");
  startOn12();
  RefreshChart chart;
  dm->RegisterDentalChart(&chart);
  ds::SqlDataSet* a = dm->IBAn;
  a->edit();
  prompter.answer(ui::Button::Yes);
  an("GRAFICO").setAsString("G2");
  EXPECT_EQ(rows("select GRAFICO from CARTELLE where CODICE_CLIENTE = 12 order by NUMERO_CARTELLA"), (QStringList{"G2", "G2", "G1"}));
  EXPECT_EQ(chart.refresh, (QList<bool>{false, true}));
  EXPECT_FALSE(dm->Operating());
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);  // back where it stood

  // A folder the file refuses: the error reaches the caller, the chart follows again.
  chart.refresh.clear();
  a->edit();
  prompter.answer(ui::Button::Yes);
  EXPECT_ANY_THROW(an("GRAFICO").setAsString("ROTTO"));
  EXPECT_EQ(chart.refresh, (QList<bool>{false, true}));
  EXPECT_FALSE(dm->Operating());
  EXPECT_FALSE(dm->IBCart->isEditing());
  a->cancel();
  dm->RegisterDentalChart(nullptr);
}

TEST_F(PatientRecord, ClosingAFolderDatesIt) {
  startOn12();
  dm->IBCart->edit();
  dm->IBCart->fieldByName("DISATTIVA").setAsString("1");
  EXPECT_EQ(dm->IBCart->fieldByName("DATA_CHIUSURA").asDate(), QDate::currentDate());
  dm->IBCart->cancel();
}

}  // namespace

namespace {

// Namesakes of ROSSI MARIO in two more listed files: one with the same code.
TEST_F(PatientRecord, NamesakesInEveryListedFile) {
  static const QStringList others = {
      pattest::newFileWith({"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, "
                            "'Rossi', 'Mario', 'X12', 0)",
                            "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (7, "
                            "'ROSSI', 'MARIA', 'X7', 0)"}),
      pattest::newFileWith({"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, NATO_A, "
                            "DATA_DI_NASCITA) values (8, 'rossi', 'MARIO', 'X8', 0, 'Torino', '1970-05-04')"}),
  };
  for (int i = 0; i < others.size(); ++i) {
    const QString copy = tmp.file(QStringLiteral("altro%1.gdb").arg(i));
    QFile::copy(others[i], copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    cfg(QStringLiteral("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) values "
                       "('', 0, '%1', 'SYSDBA', 'masterkey', '0', %2, '0')")
            .arg(copy)
            .arg(i + 2));
  }
  startOn12();
  TPatientSession& p = dm->Patient();
  auto found = [&](const char* cog, const char* nom, int own) {
    QStringList out;
    for (const TNamesake& n : p.SearchNamesakes(cog, nom, own))
      out << QStringLiteral("%1/%2%3").arg(n.file).arg(n.codice).arg(n.current ? "*" : "");
    return out;
  };
  EXPECT_EQ(found("ROSSI", "MARIO", 12), QStringList{"3/8"});  // the same code is left out in every file
  EXPECT_EQ(found("rossi", "", 12), (QStringList{"2/7", "3/8"}));   // no name: the whole surname, any case
  EXPECT_EQ(found("ROS%", "Mario", -1), (QStringList{"1/12*", "2/12", "3/8"}));  // a typed wildcard; the loaded one marked
  EXPECT_EQ(found("O'Brien", "", -1), QStringList{});
  EXPECT_EQ(NamesakeBirth("Torino", {1970, 5, 4}), "Torino il 04/05/1970");
  EXPECT_EQ(NamesakeBirth("", {1970, 5, 4}), "04/05/1970");
  EXPECT_EQ(NamesakeDescription("ROSSI", "MARIO", {}, "RSS", 1), "ROSSI MARIO CF RSS sul file 1");

  p.OpenNamesake(0, 0);  // "Seleziona" on an empty list
  EXPECT_EQ(dm->CurId(), 12);
  p.OpenNamesake(3, 8);
  EXPECT_EQ(dm->CurIdFile(), 2);
  EXPECT_EQ(dm->CurId(), 8);
}

}  // namespace

namespace {

TEST_F(PatientRecord, MunicipalityChoiceListsAPostcodesTownsInOrder) {
  cfg("insert into COMUNI (CODICE, PROVINCIA, COMUNE, CAP) values ('A000', 'AT', 'AAA', '14010')");
  start();
  TsceltaComuneDlg d;
  d.Apri("14010");
  ASSERT_EQ(d.Grid->model()->rowCount(), 3);
  QStringList towns;
  for (int r = 0; r < 3; ++r) towns << d.Grid->model()->index(r, 0).data().toString();
  EXPECT_EQ(towns, (QStringList{"AAA", "ALFA", "BETA"}));
  EXPECT_EQ(d.Comune(), "AAA");
  emit d.Grid->clicked(d.Grid->model()->index(2, 0));
  EXPECT_EQ(d.Comune() + "|" + d.Provincia(), "BETA|AT");
  d.Apri("99999");
  EXPECT_EQ(d.Comune(), "");
}

}  // namespace
