// Chart rows born from the price list (main and linked rows, duplicate question,
// insertion point, documents, instalment notice, nothing half-written), the price
// and quote commands, quote numbers, informative notes, and the folder-level
// commands (end-of-cycle offer, deferred folder load, missing teeth, graphic items).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "RecOp.h"
#include "ChartDialogs.h"
#include "ChartRowDialogs.h"
#include "ZoneMancantiDlg.h"
#include "DMCltCartelle.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "FolderFixture.h"
#include "InvoiceCounter.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "PriceListFixture.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "UserRegistry.h"

namespace {

using dmtest::whenShown;

// Patient 12, folder 1 (dental, operator AB, heading "A"): a main row XYZ on 11
// with a linked row, a done row, an excluded row. Generator of chart rows at 100.
QString pricesFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO, DATA_DI_NASCITA) "
         "values (12, 'ROSSI', 'MARIO', 'B12', 0, 'M', '1980-01-01')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
         "DOTTORE, INTESTAZIONE, CLIN_SCAD) values (12, 1, 1, '0', 1, '2024-01-01', 'AB', 'A', '0')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "PREZZO, PREZZOSC, VIEWID) values (12, 1, 1, 0, '11', 'XYZ', '0', 0, 100, 100, 1)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "PREZZO, PREZZOSC, VIEWID) values (12, 1, 2, 1, '11', 'XYZ', '0', 0, 50, 50, 2)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "PREZZO, PREZZOSC, VIEWID) values (12, 1, 3, 0, '21', 'DON', '1', 0, 70, 70, 3)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "PREZZO, PREZZOSC, VIEWID) values (12, 1, 4, 0, '31', 'EXC', '0', 1, 30, 30, 4)"}, {{"COD_CLIN_GEN", 100}});
  return file;
}

// A chart control that records the symbols it is asked to draw.
struct RecordingChart : dmtest::RecordingDentalChart {
  QStringList symbols;
  QDate quoteDate;
  bool refresh = true;
  QStringList zones{"11", "12", "13", "21"};
  void AddSimbolo(int id, const QString& zone, const QString& code, int row, const QPoint& at) override {
    symbols << QStringLiteral("%1 %2 %3 %4 %5,%6").arg(id).arg(zone, code).arg(row).arg(at.x()).arg(at.y());
  }
  void SetDataPreventivo(const QDate& d) override { quoteDate = d; }
  void SetRefresh(bool on) override { refresh = on; }
  QStringList ZoneNames() const override { return zones; }
};

class DMChartRowsPrices : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return pricesFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    RegisterChartDialogs();
    cfg("insert into INTESTAZIONI (SIGLA, DESCRIZIONE, PROGRESSIVO, PROGRESSIVOP) values ('A', 'Studio', 0, 5)");
  }
  void load() { FolderTest::load(1, 1); }
  // "TERAPIA DENTE PROGRESSIVO DOTTORE STATO IDFATT X" of the rows added (AUTOID over 100).
  QStringList added() {
    return rows(
        "select TERAPIA || ' ' || DENTE || ' ' || IIF(PROGRESSIVO = 0, 'main', 'of' || PROGRESSIVO) || ' ' || "
        "coalesce(DOTTORE, '-') || ' ' || STATO || ' ' || coalesce(IDFATT, '-') || ' ' || coalesce(X, '-') "
        "from CLINICA where AUTOID > 100 order by AUTOID");
  }
  int countAdded() { return added().size(); }
};

// --- birth of rows

TEST_F(DMChartRowsPrices, ACodeWithTwoLinkedCodesMakesAMainRowPerZoneWithItsAttachedRows) {
  start();
  load();
  auto codes = pricelist::codes({{"ALTRO", 0, "Altro", 10},
                          {"IMPLANTOL1", 0, "Impianto", 1000, "", "1", 7},
                          {"IMPLANTOL1", 1, "Vite", 200, "CD"},
                          {"IMPLANTOL1", 2, "Corona", 300},
                          {"IMPLANTOL1", 0, "Impianto bis", 900},
                          {"DOPO", 0, "Dopo", 10}});
  RecordingChart chart;
  dm->RegisterDentalChart(&chart);
  codes->setRecNo(4);  // the cursor on a linked code: the main code is added
  dm->PtInsPrest = QPoint(120, 40);
  EXPECT_EQ(dm->AggiungiPrestazione("11 12  13", *codes, nullptr, true, QString(), false, "ZZ"), QString());
  // Codes cut to the column; linked rows take the main row's zone and operator; FTIVA of
  // the main code only; the point moves 100 for each main row.
  EXPECT_EQ(added(), (QStringList{"IMPLANTO 11 main AB 0 -10000 120", "IMPLANTO 11 of101 AB 0 - -",
                                  "IMPLANTO 11 of101 AB 0 - -", "IMPLANTO 12 main AB 0 -10000 220",
                                  "IMPLANTO 12 of104 AB 0 - -", "IMPLANTO 12 of104 AB 0 - -",
                                  "IMPLANTO 13 main AB 0 -10000 320", "IMPLANTO 13 of107 AB 0 - -",
                                  "IMPLANTO 13 of107 AB 0 - -"}));
  EXPECT_EQ(rows("select distinct INSERITA_DA from CLINICA where AUTOID > 100"), QStringList{"ZZ"});
  EXPECT_EQ(dm->PtInsPrest.x(), 420);
  EXPECT_EQ(codes->recNo(), 2);  // back on the main code
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), 107);
  // The symbol of the row just added, drawn by the caller.
  dm->AggiungiSimbolo(*codes, *dm->IBClin);
  EXPECT_EQ(chart.symbols, QStringList{"7 13 IMPLANTO 107 420,40"});
  dm->RegisterDentalChart(nullptr);
}

TEST_F(DMChartRowsPrices, ACallersRowInInsertIsTheMainRowAndPassesItsDiagnosisOnExclusionToo) {
  start();
  load();
  auto codes = pricelist::codes({{"PONTE", 0, "Ponte", 500}, {"PONTE", 1, "Provvisorio", 100, "CD"}});
  dm->IBClin->append();
  dm->CopiaRecord(*codes, *dm->IBClin);
  dm->IBClin->fieldByName("DIAGNOSI").setAsString("K02");
  dm->IBClin->fieldByName("DOTTORE").setAsString("EF");
  dm->AggiungiPrestazione("21", *codes, dm->IBClin, false, "GH", true);
  // defOp is for rows the call appends; the caller's own operator is kept.
  EXPECT_EQ(added(), (QStringList{"PONTE 21 main EF 1 - -", "PONTE 21 of101 EF 1 - -"}));
  EXPECT_EQ(rows("select DIAGNOSI from CLINICA where AUTOID = 102"), QStringList{"K02"});
  EXPECT_EQ(dm->IBClin->state(), ds::State::Browse);
}

TEST_F(DMChartRowsPrices, DuplicateQuestionAsksAboutTheCodeBeingAddedOnThatZone) {
  start();
  load();
  auto codes = pricelist::codes({{"ABC", 0, "Abc", 10}, {"XYZ", 0, "Xyz", 10}});
  // The chart's current row is XYZ on 11; adding ABC on 11 is no duplicate.
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 1));
  prompter.clear();
  dm->AggiungiPrestazione("11", *codes);
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
  EXPECT_EQ(countAdded(), 1);

  struct Case {
    const char* zone;
    bool msg;
    ui::Button answer;  // None: no question expected
    int rowsAdded;
  } cases[] = {
      {"11", true, ui::Button::No, 0},    // ABC is on 11 now: asked, "No" adds nothing
      {"11", true, ui::Button::Yes, 1},
      {"11", false, ui::Button::None, 1}, // the caller asked not to ask
      {"GL", true, ui::Button::None, 1},  // the whole mouth never asks
      {"GL", true, ui::Button::None, 1},
      {"12 11", true, ui::Button::No, 1}, // only the zone that holds it is left out
  };
  for (const Case& c : cases) {
    const int before = countAdded();
    prompter.clear();
    if (c.answer != ui::Button::None) prompter.answer(c.answer);
    dm->AggiungiPrestazione(c.zone, *codes, nullptr, c.msg);
    const QStringList asked = prompter.texts();
    EXPECT_EQ(asked.size(), c.answer == ui::Button::None ? 0 : 1) << c.zone << ": " << promptTexts();
    if (!asked.isEmpty()) EXPECT_EQ(asked.first(), LoadLocalizedString(45109).arg("11", "ABC"));
    EXPECT_EQ(countAdded() - before, c.rowsAdded) << c.zone;
  }
  // A caller's row in insert is dropped with "No": nothing added, nothing left pending.
  dm->IBClin->append();
  dm->CopiaRecord(*codes, *dm->IBClin);
  const int before = countAdded();
  prompter.answer(ui::Button::No);
  dm->AggiungiPrestazione("11", *codes);
  EXPECT_EQ(countAdded(), before);
  EXPECT_EQ(dm->IBClin->state(), ds::State::Browse);
}

TEST_F(DMChartRowsPrices, DocumentsAndTheInstalmentNoticeComeAfterTheRows) {
  cfg("update IMP_CLINICA set PRESTAZIONI_DOC = '1'");
  cfg("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (1, 31, 'Consenso', "
      "'Consenso', 0, '0', 'consenso.rtf')");
  start();
  load();
  auto codes = pricelist::codes({{"EST", 0, "Estrazione", 80, "", "0", 0, 31, 0}});
  EXPECT_EQ(dm->AggiungiPrestazione("48", *codes), QString());
  EXPECT_EQ(rows("select TITOLO from DOCUMENTI where CODICE_CLIENTE = 12 and ID_ORIG = 31"), QStringList{"Consenso"});
  // The folder balanced by due dates, with a due date: the caller gets the notice.
  sql("update CARTELLE set CLIN_SCAD = '1' where CODICE_CLIENTE = 12");
  dm->IBCart->refresh();
  EXPECT_EQ(dm->AggiungiPrestazione("47", *codes), QString());
  sql("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (12, 1, 900, 2, "
      "'2024-05-01', 100)");
  EXPECT_EQ(dm->AggiungiPrestazione("46", *codes),
            "Il paziente ha un rateizzazione attiva e l'importo del preventivo è variato\r\nVerificare l'importo delle rate");
  EXPECT_EQ(countAdded(), 3);
  prompter.answer(ui::Button::No);
  EXPECT_EQ(dm->AggiungiPrestazione("46", *codes), QString());  // nothing added, nothing to tell
  EXPECT_EQ(countAdded(), 3);
}

TEST_F(DMChartRowsPrices, NothingHalfWrittenWhenARowOfTheTreatmentFails) {
  start();
  load();
  auto codes = pricelist::codes({{"PONTE", 0, "Ponte", 500}, {"PONTE", 1, "Provvisorio", 100}});
  // A linked row's post is refused: the main row posted before it goes too; a treatment
  // finished on an earlier zone stays.
  struct Case {
    const char* zones;
    int refusedPost;
    QStringList kept;
  } cases[] = {
      {"21 22", 4, {"PONTE 21 main AB 0 - -", "PONTE 21 of101 AB 0 - -"}},
      {"21", 2, {}},
  };
  auto rule = dm->IBClin->beforePost;
  const bool commitOnPost = dm->IBClin->commitOnPost();
  for (const Case& c : cases) {
    int posts = 0;
    dm->IBClin->beforePost = [&](ds::DataSet& row) {
      if (++posts == c.refusedPost) throw lm::Error("rifiutata");
      rule(row);
    };
    EXPECT_THROW(dm->AggiungiPrestazione(c.zones, *codes), lm::Error) << c.zones;
    dm->IBClin->beforePost = rule;
    EXPECT_EQ(added(), c.kept) << c.zones;
    EXPECT_EQ(dm->IBClin->state(), ds::State::Browse);
    EXPECT_EQ(dm->IBClin->commitOnPost(), commitOnPost);  // the rows' own setting is back
    sql("delete from CLINICA where AUTOID > 100");
    dm->IBClin->refresh();
  }
  // A closed folder takes no rows.
  dm->SetReadOnly(true);
  EXPECT_THROW(dm->AggiungiPrestazione("21", *codes), lm::Error);
  EXPECT_EQ(countAdded(), 0);
}

// --- prices and quotes

TEST_F(DMChartRowsPrices, PriceChangeRefusalsAndTheDialogsOperatingMark) {
  start();
  load();
  struct Case {
    int autoId, tag;
    const char* refusal;  // nullptr: the dialog opens
  } cases[] = {
      {2, 0, "Cambiare il prezzo partendo dalla prestazione principale"},
      {3, 0, "Non è possibile modificare il prezzo di una prestazione fatta o in corso"},
      {4, 0, "Non è possibile modificare il prezzo di una prestazione esclusa o  non accettata"},
      {1, 0, nullptr},
      {2, 1, nullptr},  // "Prezzi Convenzione" takes any row
      {3, 1, nullptr},
  };
  struct Dialog : ICambiaPrezzoDialog {
    TDMClt* dm = nullptr;
    QStringList* log = nullptr;
    int page = -1;
    void SetPage(int p) override { page = p; }
    void SetCaption(const QString& c) override {
      if (log) *log << c;
    }
    void SetNota(const QString& t) override {
      if (log) *log << t;
    }
    bool Execute() override {
      *log << QStringLiteral("page %1 operating %2").arg(page).arg(dm->Operating());
      return true;
    }
    bool ForceReload() const override { return false; }
  };
  QStringList log;
  DMDialogs().CambiaPrezzo = [&] {
    auto d = std::make_unique<Dialog>();
    d->dm = dm.get();
    d->log = &log;
    return d;
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(dm->IBClin->locate("AUTOID", c.autoId));
    log.clear();
    try {
      dm->ActionClinPrezzoExecute(c.tag);
      EXPECT_EQ(c.refusal, nullptr) << c.autoId;
      EXPECT_EQ(log.last(), QStringLiteral("page %1 operating 1").arg(c.tag));
    } catch (const lm::Error& e) {
      ASSERT_NE(c.refusal, nullptr) << c.autoId;
      EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.refusal));
      EXPECT_TRUE(log.isEmpty());
    }
    EXPECT_FALSE(dm->Operating());
  }
  // The manual agreement note on page 1.
  sql("update CARTELLE set PREZZO_CONV_MANUALE = '1' where CODICE_CLIENTE = 12");
  dm->IBCart->refresh();
  log.clear();
  dm->ActionClinPrezzoExecute(1);
  EXPECT_TRUE(log.contains("N.B. Importo totale convenzione in modalità manuale"));
  // Without the rights: refused before any check of the row.
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noTerPrez);
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 1));
  for (int tag : {0, 1}) EXPECT_THROW(dm->ActionClinPrezzoExecute(tag), lm::Error);
  EXPECT_THROW(dm->ActionClinAnalisiPrevExecute(), lm::Error);
  dm->RecOpState().FOPAv = false;
  // A dialog that fails still ends the operating mark.
  DMDialogs().CambiaPrezzo = [] {
    struct Failing : Dialog {
      bool Execute() override { throw lm::Error("guasto"); }
    };
    return std::make_unique<Failing>();
  };
  EXPECT_THROW(dm->ActionClinPrezzoExecute(1), lm::Error);
  EXPECT_FALSE(dm->Operating());
}

TEST_F(DMChartRowsPrices, PriceResetClearsRowsAndFolderOnlyOnYes) {
  sql("update CARTELLE set PREVENTIVO = 200, PREVTOTSCONT = 180, SCONTO = 10 where CODICE_CLIENTE = 12");
  start();
  load();
  prompter.answer(ui::Button::No);
  dm->ActionPrezziAzzeraExecute();
  EXPECT_EQ(rows("select count(*) from CLINICA where PREZZO <> 0"), QStringList{"4"});
  prompter.answer(ui::Button::Yes);
  dm->ActionPrezziAzzeraExecute();
  EXPECT_TRUE(prompter.texts().contains(LoadLocalizedString(54084)));
  EXPECT_EQ(rows("select count(*) from CLINICA where PREZZO <> 0 or PREZZOSC <> 0"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from CARTELLE where CODICE_CLIENTE = 12 and PREVENTIVO = 0 and PREVTOTSCONT = 0 "
                 "and SCONTO = 0"),
            QStringList{"1"});
  EXPECT_FALSE(dm->Operating());
  EXPECT_EQ(dm->IBCart->tag(), 0);
  EXPECT_EQ(dm->IBClin->recordCount(), 4);
}

TEST_F(DMChartRowsPrices, QuoteNumbersFromTwoConnectionsNeverRepeat) {
  start();
  load();
  auto numberFromDataModule = [&] {
    prompter.answer(ui::Button::Yes);
    dm->cxEditRepository1NUMERO_PREVPropertiesButtonClick();
    return dm->IBCart->fieldByName("NUMERO_PREV").asString();
  };
  prompter.clear();
  EXPECT_EQ(numberFromDataModule(), "6");
  EXPECT_EQ(prompter.texts().last(), "Emettere un nuovo Numero Preventivo?");
  EXPECT_EQ(dm->IBCart->state(), ds::State::Edit);  // the folder dialog posts it
  // Another workstation draws meanwhile on its own connection.
  {
    db::Database other;
    other.setDatabaseName(configPath());
    other.setParams({"user_name=SYSDBA", "password=masterkey"});
    other.setSqlDialect(1);
    other.open();
    TNumberDraw draw(other);
    EXPECT_EQ(draw.Draw("A", TCounterKind::Quote).value_or(-1), 7);
    draw.Commit();
  }
  EXPECT_EQ(numberFromDataModule(), "8");
  EXPECT_EQ(prompter.texts().last(), "Il preventivo ha già un numero. Emettere un nuovo Numero?");
  // "No" changes nothing; a folder without a heading gets no number.
  prompter.answer(ui::Button::No);
  dm->cxEditRepository1NUMERO_PREVPropertiesButtonClick();
  EXPECT_EQ(ReadCounter(dm->ConfigDatabase(), "A", TCounterKind::Quote).value_or(-1), 8);
  dm->IBCart->fieldByName("INTESTAZIONE").setAsString("Q");
  prompter.answer(ui::Button::Yes);
  EXPECT_THROW(dm->cxEditRepository1NUMERO_PREVPropertiesButtonClick(), lm::Error);
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_PREV").asString(), "8");
  dm->IBCart->cancel();
}

TEST_F(DMChartRowsPrices, QuoteDialogGetsTheNumberIssuedWhileOpenAndRestoresTheFolder) {
  start();
  RecordingChart chart;
  dm->RegisterDentalChart(&chart);
  load();
  struct Dialog : IRegPrevDialog {
    TDMClt* dm;
    ui::ScriptedPrompter* prompter;
    QStringList* log;
    void LockDiscounts() override { *log << "locked"; }
    bool Execute() override {
      *log << QStringLiteral("operating %1 %2").arg(dm->Operating()).arg(dm->pdfDocName);
      prompter->answer(ui::Button::Yes);
      dm->cxEditRepository1NUMERO_PREVPropertiesButtonClick();
      dm->IBCart->fieldByName("DATA_PREVENTIVO").setAsDate(QDate(2024, 6, 1));
      dm->IBCart->post();
      return true;
    }
    void SetNumeroPrev(const QString& n) override { *log << "numero " + n; }
    void VerificaFirmaTablet(const QString&) override {}
  };
  QStringList log;
  DMDialogs().RegPrev = [&] {
    auto d = std::make_unique<Dialog>();
    d->dm = dm.get();
    d->prompter = &prompter;
    d->log = &log;
    return d;
  };
  dm->ActionPreventivoExecute();
  EXPECT_EQ(log, (QStringList{"operating 1 Preventivo", "numero 6"}));
  EXPECT_FALSE(dm->Operating());
  EXPECT_TRUE(dm->pdfDocName.isEmpty());
  EXPECT_EQ(chart.quoteDate, QDate(2024, 6, 1));
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);
  EXPECT_TRUE(dm->IBClin->active() && dm->IBSClin->active());
  EXPECT_EQ(rows("select NUMERO_PREV from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"6"});
  // Refused silently without the quote right; discounts locked with noscontoprev.
  log.clear();
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State.include(TOpState::noPrev);
  dm->ActionPreventivoExecute();
  EXPECT_TRUE(log.isEmpty());
  dm->RecOpState().State.exclude(TOpState::noPrev);
  dm->RecOpState().State.include(TOpState::noscontoprev);
  dm->ActionPreventivoExecute();
  EXPECT_EQ(log.first(), "locked");
  dm->RecOpState().FOPAv = false;
  dm->RegisterDentalChart(nullptr);
}

TEST_F(DMChartRowsPrices, InformativeNoteAddedOnceAndRefusedWhenItsFileCannotBeStored) {
  cfg("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (1, 41, 'Privacy', "
      "'Informativa', 0, '1', '/modelli/privacy.pdf')");
  cfg("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (2, 42, 'Igiene', "
      "'Informativa', 0, '0', '/modelli/igiene.pdf')");
  start();
  load();
  dm->AggiungiRisEsterna(41);
  dm->AggiungiRisEsterna(41);
  EXPECT_EQ(rows("select TITOLO || ' ' || ICONA || ' ' || IDTIPO || ' ' || LINK from DOCUMENTI where ID_ORIG = 41"),
            QStringList{"Privacy -4 0 /modelli/privacy.pdf"});
  EXPECT_THROW(dm->AggiungiRisEsterna(42), lm::Error);
  EXPECT_EQ(rows("select count(*) from DOCUMENTI where ID_ORIG = 42"), QStringList{"0"});
  dm->AggiungiRisEsterna(99);  // no such template: nothing
  EXPECT_EQ(rows("select count(*) from DOCUMENTI"), QStringList{"1"});
}

// --- folder-level commands

TEST_F(DMChartRowsPrices, EndOfCycleOfferedAroundItsThresholdsAndItsChoicesCarriedOut) {
  cfg("update IMP_CONTAB set DIALCHIUSURACARTELLA = '1'");
  start();
  load();
  struct Case {
    const char *cure, *preventivo, *saldo;
    bool offered;
  } cases[] = {
      {"999.60", "1000.00", "0", false},
      {"1000.00", "1000.00", "0.01", false},
      {"1000.40", "1000.00", "0", true},
  };
  int offers = 0;
  DMDialogs().CartMettiStorico = [&](TMettiStoricoChoice&) {
    ++offers;
    return false;
  };
  for (const Case& c : cases) {
    sql(QStringLiteral("update CARTELLE set CUREFATTE = %1, PREVENTIVO = %2, SALDOPARZIALE = %3 where CODICE_CLIENTE = 12")
            .arg(c.cure, c.preventivo, c.saldo));
    dm->IBCart->refresh();
    const int before = offers;
    dm->ProponiChiusuraCartella();
    EXPECT_EQ(offers - before, c.offered ? 1 : 0) << c.cure << " " << c.preventivo << " " << c.saldo;
  }
  // The real dialog: first at its starting states; a box changed is remembered.
  RegisterChartRowDialogs();
  whenShown<TCartMettiStoricoDlg>([&](TCartMettiStoricoDlg& d) {
    EXPECT_TRUE(d.CheckBox1->isChecked() && d.CheckBox3->isChecked());
    EXPECT_FALSE(d.CheckBox4->isChecked());
    d.CheckBox3->click();
    d.BtnCancel->click();
  });
  dm->ProponiChiusuraCartella();
  EXPECT_EQ(rows("select DISATTIVA from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"0"});
  // The box unticked last time stays unticked; OK closes the folder.
  whenShown<TCartMettiStoricoDlg>([&](TCartMettiStoricoDlg& d) {
    EXPECT_FALSE(d.CheckBox3->isChecked());
    d.CheckBox3->click();
    d.BtnOk->click();
  });
  dm->ProponiChiusuraCartella();
  EXPECT_EQ(rows("select DISATTIVA from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_EQ(rows("select INCURA from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_TRUE(dm->ReadOnly());
}

TEST_F(DMChartRowsPrices, DeferredLoadRestoresThePatientWhateverTheFolderChoiceDoes) {
  start();
  load();
  QList<int> seen;
  QObject::connect(dm->Action("ActionSceltaCartella"), &QAction::triggered, [&] { seen << dm->CurId(); });
  sql("update CLINICA set DESCRIZIONE = 'letta' where AUTOID = 1");
  dm->Timer1Timer();
  EXPECT_EQ(seen, QList<int>{0});  // the choice runs with no patient current
  EXPECT_EQ(dm->CurId(), 12);
  EXPECT_FALSE(dm->Operating());
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 1));
  EXPECT_EQ(dm->IBClin->fieldByName("DESCRIZIONE").asString(), "letta");  // the folder was loaded again
  // A folder of another module than the window in front is loaded by the timer, not at once.
  auto* w = new QWidget;
  w->setProperty("Tag", 7);
  frame->area->addSubWindow(w)->show();
  frame->area->setActiveSubWindow(frame->area->subWindowList().last());
  EXPECT_FALSE(dm->ControllaModulo());
  EXPECT_TRUE(dm->Timer1->isActive());
  EXPECT_EQ(dm->Timer1->interval(), 500);
  dm->Timer1->stop();
  // No patient after the choice: nothing else is loaded.
  dm->ClosePatientData(false);
  dm->Timer1Timer();
  EXPECT_EQ(dm->CurId(), 0);
  EXPECT_FALSE(dm->Operating());
}

TEST_F(DMChartRowsPrices, MissingTeethStoredOnlyWhenChangedAndGraphicItemsTakeTheFolder) {
  start();
  RecordingChart chart;
  dm->RegisterDentalChart(&chart);
  load();
  // A folder of an earlier build lists the zones: its teeth are ticked, and OK
  // writes one character per box of the chart's four zones.
  sql("update CARTELLE set MANCANTI = '12 21' where CODICE_CLIENTE = 12");
  dm->IBCart->refresh();
  whenShown<TZoneMancantiDlg>([&](TZoneMancantiDlg& d) {
    EXPECT_EQ(d.NomiZoneList, chart.zones);
    EXPECT_TRUE(d.Box(2)->isChecked());
    EXPECT_TRUE(d.Box(4)->isChecked());
    EXPECT_EQ(d.Box(2)->toolTip(), "12");
    d.Box(1)->setChecked(true);
    d.BtnOk->click();
  });
  dm->ActionZoneMancantiExecute();
  EXPECT_EQ(rows("select MANCANTI from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"1101"});
  // Nothing ticked stores an empty text, also over zeros.
  sql("update CARTELLE set MANCANTI = '0000' where CODICE_CLIENTE = 12");
  dm->IBCart->refresh();
  whenShown<TZoneMancantiDlg>([&](TZoneMancantiDlg& d) { d.BtnOk->click(); });
  dm->ActionZoneMancantiExecute();
  EXPECT_EQ(rows("select coalesce(MANCANTI, '<null>') from CARTELLE where CODICE_CLIENTE = 12"), QStringList{""});
  // Confirming without a change writes nothing (a change made elsewhere stays).
  dm->IBCart->refresh();
  sql("update CARTELLE set MANCANTI = '0010' where CODICE_CLIENTE = 12");
  dm->IBCart->refresh();
  sql("update CARTELLE set MANCANTI = '0011' where CODICE_CLIENTE = 12");
  whenShown<TZoneMancantiDlg>([&](TZoneMancantiDlg& d) { d.BtnOk->click(); });
  dm->ActionZoneMancantiExecute();
  EXPECT_EQ(rows("select MANCANTI from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"0011"});
  // A graphic item takes the folder's keys and is committed at once.
  dm->IBSClin->append();
  dm->IBSClin->fieldByName("ID").setAsInteger(5);
  dm->IBSClin->fieldByName("SIMB_ID").setAsInteger(3);  // the folder's keys come from the new-row rule
  dm->IBSClin->post();
  EXPECT_EQ(rows("select CODICE_CLIENTE || '/' || NUMERO_CARTELLA from SCLINICA where ID = 5"), QStringList{"12/1"});
  dm->IBSClin->remove();
  EXPECT_EQ(rows("select count(*) from SCLINICA"), QStringList{"0"});
  EXPECT_TRUE(dm->IBSClin->active());
  dm->RegisterDentalChart(nullptr);
}

TEST_F(DMChartRowsPrices, FolderListRegistryMenusAndImageCommands) {
  start();
  RecordingChart chart;
  dm->RegisterDentalChart(&chart);
  load();
  bool operating = false, refreshWhileOpen = true;
  DMDialogs().ElencoCartelle = [&] {
    operating = dm->Operating();
    refreshWhileOpen = chart.refresh;
  };
  dm->ActionCartelleElencoExecute();
  EXPECT_TRUE(operating);
  EXPECT_FALSE(dm->Operating());
  EXPECT_FALSE(refreshWhileOpen);  // still while the folders change
  EXPECT_TRUE(chart.refresh);      // and following its rows again afterwards
  frame->SetSubmenuVisible("TBXSubmenuItemPaz", false);
  frame->SetSubmenuVisible("TBXSubmenuItemCartelle", false);
  dm->ActionAttivaAnUpdate();
  EXPECT_TRUE(dm->Action("ActionAttivaAn")->isVisible());
  dm->ActionAttivaAnExecute();
  EXPECT_TRUE(frame->SubmenuVisible("TBXSubmenuItemPaz") && frame->SubmenuVisible("TBXSubmenuItemCartelle"));
  EXPECT_FALSE(dm->Action("ActionAttivaAn")->isVisible());
  dm->IsLoadingData = true;
  dm->ActionImmagineUpdate();
  EXPECT_FALSE(dm->Action("ActionImmagine")->isEnabled() || dm->Action("ActionModuleElenco")->isEnabled());
  dm->IsLoadingData = false;
  dm->ActionImmagineUpdate();
  EXPECT_TRUE(dm->Action("ActionImmagine")->isEnabled());
  dm->RegisterDentalChart(nullptr);
}

}  // namespace
