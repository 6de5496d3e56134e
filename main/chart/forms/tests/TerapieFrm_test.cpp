// The new-treatment dialog on a loaded patient and the folder's price list: one row
// per zone with "Cumula" (the further zones copy the edited first row), one row for
// the whole zone list without it, the zone list too long for a row, the questions
// refused, cancelling, a linked code picked, the type filter, a folder without teeth
// and a folder that may not be changed.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

#include "DMClt.h"
#include "FolderFixture.h"
#include "RecOp.h"
#include "ChartDialogs.h"
#include "DataSetTreeModel.h"
#include "EmptyListText.h"
#include "MemDataSet.h"
#include "Patologie.h"
#include "PatologieDlg.h"
#include "PropertyGrid.h"
#include "QsLocale.h"
#include "TFrameZone_panel.h"
#include "TerapieFrm.h"

namespace {

using dmtest::whenShown;

// Patient 12 with one dental folder (operator AB) holding one row; generator of chart
// rows at 100.
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
         "DOTTORE, CLIN_SCAD) values (12, 1, 1, '0', 1, '2024-01-01', 'AB', '0')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
         "DOTTORE, DATAFATTO, VIEWID) values (12, 1, 1, 0, '36', 'OTT', '1', 0, 'EF', '2024-02-01', 1)"}, {{"COD_CLIN_GEN", 100}});
  return file;
}

// Records the symbols the dialog has drawn.
struct SymbolChart : dmtest::RecordingDentalChart {
  QStringList symbols;
  void AddSimbolo(int id, const QString& zone, const QString& code, int, const QPoint&) override {
    symbols << QStringLiteral("%1 %2 %3").arg(id).arg(zone, code);
  }
};

class NewTreatment : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  SymbolChart chart;

  void SetUp() override {
    FolderTest::SetUp();
    RegisterChartDialogs();
    // Codes: OTT; IMP with its linked code VITE (of no type); SIG.
    for (const char* sql : {
             "delete from CODICI",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO, ID_SIMB) "
             "values ('OTT', 0, 1, 'Otturazione', 80, 'CO', 0)",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO, ID_SIMB, PREZZOTOT) "
             "values ('IMP', 0, 2, 'Impianto', 1000, 'IM', 7, 1200)",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('IMP', 2, 3, 'Vite', 200)",
             "insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, TIPO) "
             "values ('SIG', 0, 4, 'Sigillatura', 40, 'CO')",
             "insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('CO', 'Conservativa')",
             "insert into TIPOLOGIE (SIGLA, DESCRIZIONE) values ('IM', 'Implantologia')",
             "insert into OPERATORI (SIGLA, DESCRIZIONE) values ('AB', 'Bianchi')",
             "insert into OPERATORI (SIGLA, DESCRIZIONE) values ('CD', 'Verdi')"})
      cfg(sql);
    prompter.setAcknowledgeBoxes(true);
  }
  void TearDown() override {
    if (dm) dm->RegisterDentalChart(nullptr);
    FolderTest::TearDown();
  }
  void load() {
    start();
    FolderTest::load(1, 1);
    dm->RegisterDentalChart(&chart);
    dm->AssegnaPrezziario();
  }
  // "DENTE TERAPIA DESCRIZIONE PREZZO DOTTORE main|ofN" of the rows added.
  QStringList added() {
    return rows(
        "select DENTE || ' ' || TERAPIA || ' ' || DESCRIZIONE || ' ' || cast(PREZZO as integer) || ' ' || "
        "coalesce(DOTTORE, '-') || ' ' || IIF(PROGRESSIVO = 0, 'main', 'of' || PROGRESSIVO) "
        "from CLINICA where AUTOID > 100 order by AUTOID");
  }
  // The new row edited in the grid as the user does.
  static void edit(TTerapieFrm& f, const QString& description, double price, int operatorIndex) {
    auto* d = qobject_cast<QLineEdit*>(f.cxDBVerticalGrid1->editor("cxDBVerticalGrid1DESCRIZIONE1"));
    d->setText(description);
    emit d->textEdited(description);
    qobject_cast<QDoubleSpinBox*>(f.cxDBVerticalGrid1->editor("cxDBVerticalGrid1PREZZO1"))->setValue(price);
    qobject_cast<QComboBox*>(f.cxDBVerticalGrid1->editor("cxDBVerticalGrid1LKDottore"))->setCurrentIndex(operatorIndex);
  }
};

TEST_F(NewTreatment, CumulaOnThreeZonesGivesThreeRowsCopiedFromTheEditedFirst) {
  load();
  TTerapieFrm f;
  f.SetZona("11 12 13");
  EXPECT_TRUE(f.FrameZone_panel1->CheckCumula()->isChecked());
  ASSERT_TRUE(f.SelectCode(2));
  EXPECT_EQ(f.DBEditTerapia->text(), "IMP");
  EXPECT_EQ(f.EditPrezzoTot->text(), "1.200,00");
  EXPECT_TRUE(f.cxDBVerticalGrid1->isEnabled());
  edit(f, "Impianto premium", 900, 1);  // operator CD
  prompter.answer(ui::Button::Yes);
  f.BtnOk->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(prompter.texts().value(0), "Vuoi inserire 3 prestazioni di IMP?");
  EXPECT_TRUE(prompter.asked().value(0).offerRemember);
  EXPECT_EQ(added(), (QStringList{"11 IMP Impianto premium 900 CD main", "11 IMP Vite 200 CD of101",
                                  "12 IMP Impianto premium 900 CD main", "12 IMP Vite 200 CD of103",
                                  "13 IMP Impianto premium 900 CD main", "13 IMP Vite 200 CD of105"}));
  // The further rows are copies of the first (its VIEWID too).
  EXPECT_EQ(rows("select distinct VIEWID from CLINICA where AUTOID in (101, 103, 105)").size(), 1);
  EXPECT_EQ(chart.symbols, QStringList{"7 13 IMP"});  // the code's symbol, once
  EXPECT_FALSE(dm->IBClin->isEditing());
}

TEST_F(NewTreatment, WithoutCumulaTheZoneListIsOneRowUpToTheColumnsSize) {
  const QString eight = "18 17 16 15 14 13 12 11";  // 23 characters
  struct Case {
    const char* name;
    QString zone;
    bool added;
  } cases[] = {
      {"three teeth", "11 12 13", true},
      {"whole mouth and a tooth", "GL 11", true},
      {"23 characters", eight, true},
      {"one code more", eight + " 21", false},
  };
  load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sql("delete from CLINICA where AUTOID > 100");
    dm->IBClin->refresh();
    prompter.clear();
    TTerapieFrm f;
    f.show();
    f.SetZona(c.zone);
    f.FrameZone_panel1->CheckCumula()->setChecked(false);
    ASSERT_TRUE(f.SelectCode(4));
    edit(f, "Sigillatura solchi", 45, 0);
    f.BtnOk->click();
    if (c.added) {
      EXPECT_EQ(f.result(), QDialog::Accepted);
      EXPECT_EQ(added(), QStringList{c.zone + " SIG Sigillatura solchi 45 AB main"});
      EXPECT_TRUE(prompter.texts().isEmpty());
    } else {
      // 45114; nothing added; the dialog stays with the row as edited.
      EXPECT_EQ(prompter.texts(), QStringList{LoadLocalizedString(45114)});
      EXPECT_TRUE(f.isVisible());
      EXPECT_TRUE(added().isEmpty());
      EXPECT_EQ(dm->IBClin->state(), ds::State::Insert);
      EXPECT_EQ(dm->IBClin->fieldByName("DESCRIZIONE").asString(), "Sigillatura solchi");
      // Cumula on again: one row per zone.
      f.FrameZone_panel1->CheckCumula()->setChecked(true);
      prompter.answer(ui::Button::Yes);
      f.BtnOk->click();
      EXPECT_EQ(f.result(), QDialog::Accepted);
      EXPECT_EQ(added().size(), 9);
    }
  }
}

TEST_F(NewTreatment, RefusalsAndCancelLeaveNothing) {
  load();
  const int before = dm->IBClin->recordCount();
  {
    // "No" to the question: nothing added, the dialog stays and can still be confirmed.
    TTerapieFrm f;
    f.show();
    f.SetZona("21 22");
    ASSERT_TRUE(f.SelectCode(2));
    prompter.answer(ui::Button::No);
    f.BtnOk->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.BtnOk->isEnabled());
    EXPECT_TRUE(added().isEmpty());
    EXPECT_TRUE(chart.symbols.isEmpty());
    // Cancelling after picking a code.
    f.BtnEsci->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
  }
  {
    // "No" to the duplicate question (the zone holds the code already): no row, no symbol.
    TTerapieFrm f;
    f.SetZona("36");
    ASSERT_TRUE(f.SelectCode(1));
    prompter.answer(ui::Button::No);
    f.BtnAggiungi->click();
    EXPECT_EQ(prompter.texts().last(), LoadLocalizedString(45109).arg("36", "OTT"));
    EXPECT_TRUE(chart.symbols.isEmpty());
    f.BtnEsci->click();
  }
  EXPECT_TRUE(added().isEmpty());
  EXPECT_FALSE(dm->IBClin->isEditing());
  EXPECT_EQ(dm->IBClin->recordCount(), before);
}

TEST_F(NewTreatment, ALinkedCodePickedAddsItsOwnGroupAndTheTypeFilterKeepsLinkedCodes) {
  load();
  TTerapieFrm f;
  f.SetZona("46");
  // A main code, then a linked code of another group: the row is of the linked code's group.
  ASSERT_TRUE(f.SelectCode(1));
  ASSERT_TRUE(f.SelectCode(3));
  f.BtnAggiungi->click();
  EXPECT_EQ(added(), (QStringList{"46 IMP Impianto 1000 AB main", "46 IMP Vite 200 AB of101"}));
  EXPECT_TRUE(f.EditTrova->text().isEmpty());
  EXPECT_FALSE(f.cxDBVerticalGrid1->isEnabled());

  // Type "IM": its main code with the linked code of no type; the filter can be switched off.
  f.CBTipo->setCurrentIndex(f.CBTipo->findText("IM"));
  EXPECT_EQ(f.CodeTree()->keysInTreeOrder(), (std::vector<qint64>{2, 3}));
  EXPECT_TRUE(f.ActionFiltroTipo->isChecked());
  f.ActionFiltroTipo->trigger();
  EXPECT_EQ(f.CodeTree()->nodeCount(), 4);
  f.ActionFiltroTipo->trigger();
  f.SetZona("47");
  ASSERT_TRUE(f.SelectCode(2));
  f.BtnOk->click();
  EXPECT_EQ(added().mid(2), (QStringList{"47 IMP Impianto 1000 AB main", "47 IMP Vite 200 AB of103"}));
  EXPECT_FALSE(dm->IBDSCodici->filtered());  // the filter goes with the dialog
  EXPECT_FALSE(bool(dm->IBDSCodici->onFilterRecord));
}

TEST_F(NewTreatment, SearchMovesToTheFirstMatchingCodeAndTheLastOperatorIsChecked) {
  load();
  TTerapieFrm f;
  f.CheckOp->click();  // stored, and checked on every code picked
  f.CBRicerca->setCurrentIndex(1);
  emit f.CBRicerca->activated(1);
  EXPECT_EQ(f.CBRicerca->toolTip(), "Ricerca Descrizione");
  f.EditTrova->setText("sig");
  emit f.EditTrova->textEdited("sig");
  EXPECT_EQ(f.DBEditTerapia->text(), "SIG");
  // OTT was last done by EF: the new row's operator AB differs.
  f.EditTrova->setText("ott");
  emit f.EditTrova->textEdited("ott");
  EXPECT_EQ(f.DBEditTerapia->text(), "OTT");
  EXPECT_EQ(prompter.texts().value(0), "L'operatore che l'ultima volta ha eseguito la prestazione OTT è EF");
  f.BtnEsci->click();
  TTerapieFrm again;  // the stored choices
  EXPECT_TRUE(again.CheckOp->isChecked());
  EXPECT_EQ(again.CBRicerca->currentIndex(), 1);
  again.BtnEsci->click();
}

TEST_F(NewTreatment, AFolderWithoutTeethTakesTheOpenersZone) {
  sql("update CARTELLE set MODULO = 4, PREZZIARIO = 'CODICI' where NUMERO_CARTELLA = 1");
  start();
  FolderTest::load(1, 4);
  whenShown<TTerapieFrm>([](TTerapieFrm& f) {
    EXPECT_TRUE(f.FrameZone_panel1->isHidden());
    EXPECT_TRUE(f.EditZona->isHidden());
    EXPECT_TRUE(f.LabelZona->isHidden());
    EXPECT_EQ(f.EditZona->text(), "GL");
    EXPECT_TRUE(f.SelectCode(4));
    f.BtnOk->click();
  });
  dm->ActionNewTerExecute();
  EXPECT_EQ(added(), QStringList{"GL SIG Sigillatura 40 AB main"});
}

TEST_F(NewTreatment, AFolderThatMayNotBeChangedIsBrowsedOnly) {
  sql("update CARTELLE set DISATTIVA = '1' where NUMERO_CARTELLA = 1");
  load();
  ASSERT_TRUE(dm->ReadOnly());
  TTerapieFrm f;
  f.SetZona("11");
  EXPECT_FALSE(f.BtnAggiungi->isEnabled());
  EXPECT_FALSE(f.BtnOk->isEnabled());
  ASSERT_TRUE(f.SelectCode(1));  // the list can be browsed
  EXPECT_EQ(dm->IBClin->state(), ds::State::Browse);  // no row begun
  EXPECT_FALSE(f.Aggiungi());
  f.BtnEsci->click();
  EXPECT_TRUE(added().isEmpty());
}

TEST_F(NewTreatment, PricesAndListChoiceFollowTheOperatorsRights) {
  load();
  whenShown<TTerapieFrm>([](TTerapieFrm& f) {
    EXPECT_FALSE(f.cxDBVerticalGrid1->rowVisible("cxDBVerticalGrid1PREZZO1"));
    EXPECT_TRUE(f.cxDBVerticalGrid1->rowVisible("cxDBVerticalGrid1DESCRIZIONE1"));
    EXPECT_FALSE(f.cxDBVerticalGrid1->rowVisible("cxDBVerticalGrid1INSERITA_DA1"));  // under log-in
    EXPECT_TRUE(f.EditPrezzoTot->isHidden());
    EXPECT_TRUE(f.cxDBTreeList1->isColumnHidden(3));
    EXPECT_FALSE(f.CBListino->isEnabled());
    f.BtnEsci->click();
  });
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().State = {TOpState::noTerPrez, TOpState::noCod};
  dm->Terapie("11");
  dm->RecOpState().FOPAv = false;
}

TEST_F(NewTreatment, AnotherPriceListChosenGivesItsCodes) {
  cfg("CREATE TABLE COD_ORTO (TERAPIA VARCHAR(10) NOT NULL, PROGRESSIVO SMALLINT DEFAULT 0 NOT NULL, "
      "ID_COD INTEGER NOT NULL, DESCRIZIONE VARCHAR(60), PREZZO DOUBLE PRECISION, TIPO VARCHAR(2))");
  cfg("insert into COD_ORTO (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('APP', 0, 1, 'Apparecchio', 1500)");
  load();
  TTerapieFrm f;
  ASSERT_EQ(f.CBListino->currentText(), "CODICI");
  f.CBListino->setCurrentIndex(f.CBListino->findText("COD_ORTO"));
  emit f.CBListino->activated(f.CBListino->currentIndex());
  EXPECT_EQ(dm->Prezzario(), "COD_ORTO");
  EXPECT_FALSE(dm->MemCurPrezz->isEditing());
  EXPECT_EQ(f.CodeTree()->nodeCount(), 1);
  f.SetZona("11");
  ASSERT_TRUE(f.SelectCode(1));
  f.BtnOk->click();
  EXPECT_EQ(added(), QStringList{"11 APP Apparecchio 1500 AB main"});
}

// A new practice's price list, empty or not made yet, says where to fill it; a list
// with codes says nothing.
TEST_F(NewTreatment, AnEmptyOrMissingPriceListSaysWhereToFillIt) {
  const struct {
    const char* sql;
    QString shown;
  } cases[] = {
      {nullptr, ""},
      {"delete from CODICI", "Listino senza prestazioni: aggiungerle in Configurazione generale > Elenco Prestazioni"},
      {"drop table CODICI", "Nessun listino: crearlo in Configurazione generale > Elenco Prestazioni"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql ? c.sql : "codes");
    if (c.sql) cfg(c.sql);
    load();
    {
      TTerapieFrm f;
      EXPECT_EQ(ui::ShownEmptyListText(f.cxDBTreeList1), c.shown);
    }
    dm->RegisterDentalChart(nullptr);
    frame.reset();
    dm.reset();
  }
}

}  // namespace

// A pathology chosen as the diagnosis offers only its treatments (patterns in any
// case, "*" for a beginning); its filter can be switched off and on, goes when
// the diagnosis is emptied by hand, and the pathology of a row can be shown.
TEST_F(NewTreatment, APathologyAsDiagnosisOffersOnlyItsTreatments) {
  cfg("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, TIPO2, STRUCT_2) values (21, 0, 'PatologieImp', "
      "'PatologieDati', '<Patologie><PatologieDati>"
      "<Record><C0>CAR</C0><C1>Carie</C1><C4>0</C4><C5>OTT</C5></Record>"
      "<Record><C0>PUL</C0><C1>Pulpite</C1><C4>1</C4><C5>imp*, Sig</C5></Record>"
      "</PatologieDati></Patologie>')");
  load();
  TTerapieFrm f;
  f.SetZona("46");
  EXPECT_FALSE(f.BtnDiagnosi->isHidden());
  EXPECT_FALSE(f.BtnDiagnosi->isEnabled());  // no row being entered
  ASSERT_TRUE(f.SelectCode(1));
  ASSERT_TRUE(f.BtnDiagnosi->isEnabled());
  whenShown<TImpPatologieEditDlg>([](TImpPatologieEditDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Seleziona Patologia");
    EXPECT_TRUE(d.BtnStruttura->isHidden());
    EXPECT_TRUE(d.BtnGestioneDati->isHidden());
    d.cxGridPatologie->setCurrentIndex(d.cxGridPatologie->model()->index(1, 0));  // PUL
    d.BtnOk->click();
  });
  f.BtnDiagnosi->click();
  EXPECT_EQ(f.DBEditDiagnosi->text(), "PUL");
  EXPECT_EQ(f.CodeTree()->keysInTreeOrder(), (std::vector<qint64>{2, 3, 4}));  // IMP with its linked code, SIG
  EXPECT_TRUE(f.ActionFiltroPrest->isEnabled());
  EXPECT_TRUE(f.ActionFiltroPrest->isChecked());
  f.ActionFiltroPrest->trigger();
  EXPECT_EQ(f.CodeTree()->nodeCount(), 4);
  f.ActionFiltroPrest->trigger();
  EXPECT_EQ(f.CodeTree()->nodeCount(), 3);

  f.DBEditDiagnosi->setText(QString());
  emit f.DBEditDiagnosi->textEdited(QString());
  EXPECT_EQ(f.CodeTree()->nodeCount(), 4);
  EXPECT_FALSE(dm->Patologie->IsFiltroAttivo());

  // A pathology that does not filter: the diagnosis only.
  whenShown<TImpPatologieEditDlg>([](TImpPatologieEditDlg& d) {
    d.cxGridPatologie->setCurrentIndex(d.cxGridPatologie->model()->index(0, 0));  // CAR
    d.BtnOk->click();
  });
  f.BtnDiagnosi->click();
  EXPECT_EQ(f.DBEditDiagnosi->text(), "CAR");
  EXPECT_EQ(f.CodeTree()->nodeCount(), 4);
  f.BtnOk->click();
  EXPECT_EQ(rows("select distinct DIAGNOSI from CLINICA where AUTOID > 100"), QStringList{"CAR"});

  // The pathology of the current chart row, shown read-only.
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 101));
  QString shown;
  whenShown<TImpPatologieEditDlg>([&shown](TImpPatologieEditDlg& d) {
    shown = d.cxGridPatologie->isHidden() && d.BtnAnnulla->isHidden() ? "info" : "other";
    d.BtnOk->click();
  });
  dm->InfoDiagnosi(1);
  EXPECT_EQ(shown, "info");
}
