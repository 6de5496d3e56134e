// Chart core through the data module on embedded databases: the chart rows'
// calculated fields and print table, the zone codes of a registered chart, the
// creation of a price list from a typed name, and the agreements dialog in both
// modes with the patient's assignment ("Convenzione").
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "ChartDialogs.h"
#include "ChartRows.h"
#include "ConvenzioniANDlg.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FolderFixture.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

namespace {

using dmtest::whenShown;

// Patient 12 ROSSI MARIO, dental folder 1, chart rows (AUTOID: zone, VIEWID, STATO, IDPAG, IDFATT, PREZZOSC, PREZZO_CONV):
//  1: 11, 3, 0, 5, null, 100, 30
//  2: 12, 1, 0, null, -10000, 50, null
//  3: 13, 2, 4, null, 7, 80, null     (not on the printed chart)
//  4: 21, 4, 1, 0, 9, 20, 20
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
         "DOTTORE) values (12, 1, 1, '0', 1, '2024-01-01', 'D1')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "IDPAG, PREZZO, PREZZOSC, PREZZO_CONV, DATA, VIEWID) values (12, 1, 1, 0, '11', 'EST', '1', 0, 5, 100, 100, 30, "
         "'2024-02-01', 3)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "IDFATT, PREZZO, PREZZOSC, DATA, VIEWID) values (12, 1, 2, 0, '12', 'OTT', '1', 0, -10000, 50, 50, "
         "'2024-02-01', 1)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "IDFATT, PREZZO, PREZZOSC, DATA, VIEWID) values (12, 1, 3, 0, '13', 'IMP', '0', 4, 7, 80, 80, '2024-02-01', 2)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "IDPAG, IDFATT, PREZZO, PREZZOSC, PREZZO_CONV, DATA, VIEWID) values (12, 1, 4, 0, '21', 'DEV', '0', 1, 0, 9, "
         "20, 20, 20, '2024-02-01', 4)"}, {{"COD_CLIN_GEN", 100}});
  return file;
}

struct FakeChart : dmtest::RecordingDentalChart {
  QStringList zones;
  QStringList ZoneNames() const override { return zones; }
};

class DMChartCore : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    cfg("update IMP_CLINICA set LOCK_FULL = 0");
    cfg("insert into ANAGRAFICA_ENTE (CODICE_ENTE, RAG_SOC) values (1, 'FONDO SALUTE')");
    cfg("insert into CONVENZIONI (SIGLA, DESCRIZIONE, CODICE_ENTE, DISATTIVA) values ('FS1', 'Fondo Salute', 1, '0')");
    cfg("insert into CONVENZIONI (SIGLA, DESCRIZIONE, CODICE_ENTE, DISATTIVA) values ('OLD', 'Vecchia Cassa', 1, '1')");
    cfg("set generator CODICE_ENTE_GEN to 1");
    RegisterChartDialogs();
  }
  void load() {
    start();
    frame->AddDocumentWindow(TDocumentWindowKind::ClinicalChart, 1);
    dm->CaricaPaziente(12);
    ASSERT_TRUE(dm->IBClin->active());
    prompter.clear();
  }
  // Rows of the configuration database, columns joined by '|'.
  QStringList cfgRows(const QString& sql) {
    cfgtest::Conn c(configPath());
    return pattest::rows(&c.db, sql);
  }
  QString convenzionato() { return rows("select CONVENZIONATO from ANAGRAFICA where CODICE_CLIENTE = 12").value(0); }
  // Picks the agreement of that code in the open dialog's grid.
  static void pick(TConvenzioniANDlg& d, const QString& sigla) {
    ds::DataSetModel* m = d.ModelConv();
    while (m->canFetchMore({})) m->fetchMore({});  // as the grid does when scrolled
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, m->columnOf("SIGLA")).data().toString() == sigla) {
        d.cxGridConv->setCurrentIndex(m->index(r, 0));
        return;
      }
    ADD_FAILURE() << "agreement " << sigla.toStdString();
  }
};

TEST_F(DMChartCore, CalculatedFieldsAndThePrintTable) {
  load();
  struct Case {
    int autoid;
    bool pag, fat;
    const char* prezzoPaz;
  } cases[] = {{1, true, false, "70"}, {2, false, false, "50"}, {3, false, true, "80"}, {4, false, true, "0"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(dm->IBClin->locate("AUTOID", c.autoid));
    EXPECT_EQ(dm->IBClin->fieldByName("PAG").asBoolean(), c.pag) << c.autoid;
    EXPECT_EQ(dm->IBClin->fieldByName("FAT").asBoolean(), c.fat) << c.autoid;
    EXPECT_EQ(dm->IBClin->fieldByName("PREZZO_PAZ").asCurrency(), Currency::fromString(c.prezzoPaz)) << c.autoid;
  }
  // A new price is seen by the calculated field as it is typed.
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 1));
  dm->IBClin->edit();
  dm->IBClin->fieldByName("PREZZO_CONV").setAsCurrency(Currency::fromInt(40));
  EXPECT_EQ(dm->IBClin->fieldByName("PREZZO_PAZ").asCurrency(), Currency::fromInt(60));
  dm->IBClin->cancel();

  auto printed = [&] {
    QStringList ids;
    ds::MemDataSet* p = dm->kbmMemTablePrintClin;
    for (p->first(); !p->eof(); p->next()) ids << p->fieldByName("AUTOID").asString();
    return ids.join(',');
  };
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 4));
  dm->RiempiStampaClinica();
  EXPECT_EQ(printed(), "2,1,4");  // by VIEWID, the STATO 4 row left out
  dm->RiempiStampaClinica("dente");
  EXPECT_EQ(printed(), "1,2,4");
  dm->RiempiStampaClinica("NO_SUCH_FIELD");
  EXPECT_EQ(printed(), "2,1,4");
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), 4);  // the chart keeps its row
  // The print table carries the chart rows' fields, the calculated ones included.
  ds::MemDataSet* p = dm->kbmMemTablePrintClin;
  ASSERT_TRUE(p->locate("AUTOID", 1));
  EXPECT_EQ(p->fieldByName("PREZZO_PAZ").asCurrency(), Currency::fromInt(70));
  EXPECT_EQ(p->fieldByName("DENTE").asString(), "11");
}

TEST_F(DMChartCore, ZoneCodesComeFromTheRegisteredChart) {
  start();
  EXPECT_EQ(dm->ZoneCodes(), chart::FixedZoneCodes());
  FakeChart c;
  c.zones = {"FRONTE", "GUANCIA DX", "MENTO"};
  dm->RegisterDentalChart(&c);
  EXPECT_EQ(dm->ZoneCodes(), c.zones);
  EXPECT_EQ(chart::ParseZoneList("FRONTE 11 MENTO", dm->ZoneCodes()), (QStringList{"FRONTE", "MENTO"}));
  dm->RegisterDentalChart(nullptr);
  EXPECT_EQ(dm->ZoneCodes(), chart::FixedZoneCodes());
}

TEST_F(DMChartCore, APriceListFromATypedName) {
  start();
  auto relations = [&] {
    return cfgRows("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$RELATION_NAME starting 'COD' "
                   "order by 1");
  };
  const QStringList before = relations();
  // A list of the external price-list database, listed at start, stays after the refill.
  dm->MemDBCod->append();
  dm->MemDBCod->fieldByName("NOME").setAsString("*COD_ESTERNO");
  dm->MemDBCod->fieldByName("GDB_EXT").setAsBoolean(true);
  dm->MemDBCod->post();
  struct Case {
    const char* typed;
    const char* table;  // empty: refused, nothing made
    const char* said;
  } cases[] = {
      {"listino base", "COD_LISTINO_BASE", nullptr},
      {"codAggiuntivo", "CODAGGIUNTIVO", nullptr},
      {"abcdefghijabcdefghijabcdefghijabcdefghij", "COD_ABCDEFGHIJABCDEFGHIJABCDEFG", nullptr},
      {"x'; drop table CODICI; --", "", "non valido"},
      {"prezzi più bassi", "", "non valido"},
      {"", "", "Indicare il nome"},
      {"codici", "", "Impossibile creare il listino CODICI"},  // exists: the database's refusal shown
  };
  QStringList made;
  for (const Case& c : cases) {
    prompter.clear();
    const bool ok = dm->CreaListino(QString::fromUtf8(c.typed));
    EXPECT_EQ(ok, *c.table != 0) << c.typed;
    if (ok) {
      made << c.table;
      EXPECT_EQ(dm->MemDBCod->fieldByName("NOME").asString(), c.table);  // positioned on the new list
      EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
    } else {
      EXPECT_TRUE(shown(c.said)) << c.typed << ": " << promptTexts();
    }
  }
  QStringList expected = before + made;
  expected.sort();
  EXPECT_EQ(relations(), expected);
  QStringList names;
  for (dm->MemDBCod->first(); !dm->MemDBCod->eof(); dm->MemDBCod->next()) names << dm->MemDBCod->fieldByName("NOME").asString();
  EXPECT_EQ(names, expected + QStringList{"*COD_ESTERNO"});
  // The new list has the columns, types, defaults, nullability and key of CODICI.
  auto layout = [&](const QString& table) {
    return cfgRows("select trim(rf.RDB$FIELD_NAME), rf.RDB$FIELD_POSITION, trim(rf.RDB$FIELD_SOURCE) starting 'RDB$', "
                   "iif(rf.RDB$FIELD_SOURCE starting 'RDB$', '', trim(rf.RDB$FIELD_SOURCE)), f.RDB$FIELD_TYPE, "
                   "f.RDB$FIELD_LENGTH, f.RDB$FIELD_SCALE, coalesce(rf.RDB$NULL_FLAG, 0), "
                   "cast(rf.RDB$DEFAULT_SOURCE as varchar(100)) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
                   "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = '" + table +
                   "' order by rf.RDB$FIELD_POSITION");
  };
  auto key = [&](const QString& table) {
    return cfgRows("select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                   "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and "
                   "c.RDB$RELATION_NAME = '" + table + "' order by s.RDB$FIELD_POSITION");
  };
  ASSERT_FALSE(layout("CODICI").isEmpty());
  EXPECT_EQ(layout("COD_LISTINO_BASE"), layout("CODICI"));
  EXPECT_EQ(key("COD_LISTINO_BASE"), (QStringList{"TERAPIA", "PROGRESSIVO", "ID_COD"}));
  EXPECT_EQ(key("COD_LISTINO_BASE"), key("CODICI"));
  // The new list is usable as the price list in force.
  dm->SetPrezzario("COD_LISTINO_BASE");
  EXPECT_TRUE(dm->IBDSCodici->active());
}

TEST_F(DMChartCore, AssigningAnAgreementToThePatient) {
  load();
  EXPECT_EQ(convenzionato(), "");
  // Pick mode on the agreements page, no check box for a patient without an agreement.
  whenShown<TConvenzioniANDlg>([this](TConvenzioniANDlg& d) {
    EXPECT_EQ(d.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(d.BtnNuova->isHidden());
    EXPECT_TRUE(d.CheckNonPiuConv->isHidden());
    EXPECT_EQ(d.cxGridConv->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(d.Editor("RAG_SOC")->isReadOnly());
    pick(d, "FS1");
    d.BtnOk->click();
  });
  dm->Action("ActionAnConv")->trigger();
  EXPECT_EQ(convenzionato(), "Fondo Salute");
  EXPECT_TRUE(frame->patientStatus.endsWith(" - (Fondo Salute)")) << frame->patientStatus.toStdString();

  // Reopened on the patient's agreement; a disabled one is refused, nothing changes.
  whenShown<TConvenzioniANDlg>([this](TConvenzioniANDlg& d) {
    EXPECT_EQ(FieldText(dm->IBConv, "SIGLA"), "FS1");
    EXPECT_FALSE(d.CheckNonPiuConv->isHidden());
    pick(d, "OLD");
    d.BtnOk->click();
  });
  dm->ActionAnConvExecute();
  EXPECT_TRUE(shown("La Convenzione scelta è disattiva. Operazione non eseguita")) << promptTexts();
  EXPECT_EQ(convenzionato(), "Fondo Salute");

  // Cancel changes nothing.
  whenShown<TConvenzioniANDlg>([](TConvenzioniANDlg& d) { d.BtnCancel->click(); });
  dm->ActionAnConvExecute();
  EXPECT_EQ(convenzionato(), "Fondo Salute");

  // "Paziente non piu convenzionato" clears it whatever row is chosen, even a disabled one.
  prompter.clear();
  whenShown<TConvenzioniANDlg>([](TConvenzioniANDlg& d) {
    pick(d, "OLD");
    d.CheckNonPiuConv->setChecked(true);
    d.BtnOk->click();
  });
  dm->ActionAnConvExecute();
  EXPECT_EQ(convenzionato(), "");
  EXPECT_TRUE(dm->IBAn->fieldByName("CONVENZIONATO").isNull());
  EXPECT_FALSE(frame->patientStatus.contains("Fondo Salute")) << frame->patientStatus.toStdString();
  EXPECT_FALSE(shown("disattiva"));
}

TEST_F(DMChartCore, PickModeWithoutAPatientHidesTheCheckBox) {
  start();
  dm->ActionAnConvExecute();  // no patient: nothing opens
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  TConvenzioniANDlg d;
  d.DisabilitaModifiche();
  d.show();
  EXPECT_TRUE(d.CheckNonPiuConv->isHidden());
  EXPECT_TRUE(d.BtnEntiInsert->isHidden());
  EXPECT_FALSE(d.NonPiuConvenzionato());
}

TEST_F(DMChartCore, EditingBodiesAndAgreements) {
  start();
  whenShown<TConvenzioniANDlg>([this](TConvenzioniANDlg& d) {
    EXPECT_EQ(d.PageControl1->currentIndex(), 0);
    EXPECT_EQ(d.windowTitle(), "Anagrafiche Enti Convenzionanti");
    EXPECT_TRUE(d.CheckNonPiuConv->isHidden());
    // The fixed choices: every price list, the bodies by name.
    bool codici = false;
    for (const auto& c : d.DelegatePrezzario->Choices()) codici |= c.first.toString() == "CODICI";
    EXPECT_TRUE(codici);
    ASSERT_EQ(d.DelegateEnte->Choices().size(), 1);
    EXPECT_EQ(d.DelegateEnte->Choices()[0].second, "FONDO SALUTE");

    // "Nuova" on the bodies' page: a new body, typed in its editor, numbered at post.
    d.Nuova();
    EXPECT_TRUE(dm->IBConvAnEnte->isEditing());
    QLineEdit* name = d.Editor("RAG_SOC");
    name->setText("CASSA DENTI");
    emit name->textEdited(name->text());
    d.Editor("CITTA")->setText("Torino");
    emit d.Editor("CITTA")->textEdited("Torino");
    dm->IBConvAnEnte->post();
    const int code = dm->IBConvAnEnte->fieldByName("CODICE_ENTE").asInteger();
    EXPECT_EQ(code, 2);
    d.RefreshEnti();
    EXPECT_EQ(d.DelegateEnte->Choices().size(), 2);

    // "Nuova" on the agreements page; a row without SIGLA is refused and stays in edit.
    d.SetPage(1);
    d.Nuova();
    ds::DataSetModel* m = d.ModelConv();
    const int row = m->currentRow();
    prompter.clear();
    EXPECT_FALSE(m->setData(m->index(row, m->columnOf("DESCRIZIONE")), "Cassa Denti"));
    EXPECT_TRUE(shown("Campo Sigla Obbligatori")) << promptTexts();
    EXPECT_TRUE(dm->IBConv->isEditing());
    dm->IBConv->fieldByName("SIGLA").setAsString("CD");
    dm->IBConv->fieldByName("CODICE_ENTE").setAsInteger(code);
    dm->IBConv->fieldByName("PREZZIARIO").setAsString("CODICI");
    d.BtnOk->click();  // posts the pending agreement
  });
  EXPECT_TRUE(dm->ConvenzioniAN(0));
  EXPECT_EQ(cfgRows("select SIGLA, DESCRIZIONE, CODICE_ENTE, PREZZIARIO from CONVENZIONI where SIGLA = 'CD'"),
            QStringList{"CD|Cassa Denti|2|CODICI"});
  EXPECT_EQ(cfgRows("select RAG_SOC, CITTA from ANAGRAFICA_ENTE where CODICE_ENTE = 2"), QStringList{"CASSA DENTI|Torino"});

  // Cancel drops a pending edit of both tables.
  whenShown<TConvenzioniANDlg>([this](TConvenzioniANDlg& d) {
    EXPECT_EQ(d.PageControl1->currentIndex(), 1);
    d.Nuova();
    EXPECT_EQ(dm->IBConv->state(), ds::State::Insert);
    dm->IBConv->fieldByName("SIGLA").setAsString("ZZ");
    EXPECT_EQ(dm->IBConv->state(), ds::State::Insert);
    d.BtnCancel->click();
    EXPECT_EQ(dm->IBConv->state(), ds::State::Browse);
  });
  EXPECT_FALSE(dm->ConvenzioniAN(1));
  EXPECT_TRUE(cfgRows("select SIGLA from CONVENZIONI where SIGLA = 'ZZ'").isEmpty());
}

}  // namespace
