// Recalls and entry messages through their real dialogs, opened by the data module's
// commands on a loaded patient.
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Anagraf.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "PropertyGrid.h"
#include "Richiami.h"
#include "SqlDataSet.h"

namespace {

// 12 ROSSI MARIO: an inactive recall (1) and an active yearly one (2).
const QString& recallFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
      "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, IN_RICHIAMO, MOTIVO_RICHIAMO, MESE, ANNO, FREQUENZA, DATA) "
      "values (12, 1, 0, 'Igiene', 0, 2024, 6, '2024-01-05')",
      "insert into RICHIAMI (CODICE_CLIENTE, ID_RICHIAMO, IN_RICHIAMO, MOTIVO_RICHIAMO, MESE, ANNO, FREQUENZA, DATA) "
      "values (12, 2, 1, 'Controllo', 1, 2024, 12, '2024-02-03')",
  });
  return file;
}

class Recalls : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return recallFile(); }
  void open12() {
    start();
    RegisterRegistryDialogs();
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
  }
  static void visit(TRichiamiDlg& d, const QDate& day) {
    auto* e = qobject_cast<QDateEdit*>(d.cxDBVerticalGrid1->editor(d.cxDBVerticalGrid1->rowNameOf("DATA_VENUTO")));
    ASSERT_NE(e, nullptr);
    e->setDate(day);
  }
  static QString period(TRichiamiDlg& d) {
    return d.DataSource2()->fieldByName("MESE").asString() + "/" + d.DataSource2()->fieldByName("ANNO").asString();
  }
};

// The dialog opens on the active recall; a visit on 29 February moves a yearly recall to
// 28 February next year when confirmed; OK stores it.
TEST_F(Recalls, AVisitMovesTheNextRecall) {
  open12();
  dmtest::whenShown<TRichiamiDlg>([&](TRichiamiDlg& d) {
    EXPECT_EQ(d.DataSource2()->fieldByName("ID_RICHIAMO").asInteger(), 2);
    const QModelIndex first = d.cxGrid1DBTableView1->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), "05/01/24");
    EXPECT_EQ(d.cxGrid1DBTableView1->model()->index(0, 2).data().toString(), "Non attivo");
    prompter.answer(ui::Button::Yes);
    visit(d, QDate(2024, 2, 29));
    EXPECT_EQ(prompter.texts().last(), "Spostare il prossimo richiamo al 28/02/2025?");
    EXPECT_EQ(period(d), "1/2025");
    d.OKBtn->click();
  });
  dm->Action("ActionRichiamo")->trigger();
  EXPECT_EQ(rows("select MESE, ANNO, DATA_VENUTO from RICHIAMI where ID_RICHIAMO = 2"),
            QStringList{"1|2025|2024-02-29T00:00:00"});
  EXPECT_FALSE(dm->Operating());
}

// What moves and what does not: a monthly recall visited on 31 January, "No", a single
// recall, a closed and an inactive one.
TEST_F(Recalls, VisitRuleCases) {
  open12();
  const struct {
    int frequency, state;
    QDate visit;
    ui::Button answer;  // None: nothing asked
    const char* period;
  } cases[] = {
      {1, 1, {2025, 1, 31}, ui::Button::Yes, "1/2025"},   // the last day of February
      {3, 1, {2025, 1, 31}, ui::Button::No, "1/2024"},    // period kept
      {0, 1, {2025, 1, 31}, ui::Button::None, "1/2024"},  // a single recall
      {6, 2, {2025, 1, 31}, ui::Button::None, "1/2024"},  // closed
      {6, 0, {2025, 1, 31}, ui::Button::None, "1/2024"},  // not active
  };
  dmtest::whenShown<TRichiamiDlg>([&](TRichiamiDlg& d) {
    ds::DataSet* r = d.DataSource2();
    for (const auto& c : cases) {
      r->edit();
      r->fieldByName("FREQUENZA").setAsInteger(c.frequency);
      r->fieldByName("IN_RICHIAMO").setAsInteger(c.state);
      r->fieldByName("MESE").setAsInteger(1);
      r->fieldByName("ANNO").setAsInteger(2024);
      r->fieldByName("DATA_VENUTO").setValue(QVariant());
      const int asked = prompter.asked().size();
      if (c.answer != ui::Button::None) prompter.answer(c.answer);
      visit(d, c.visit);
      EXPECT_EQ(prompter.asked().size(), asked + (c.answer == ui::Button::None ? 0 : 1)) << c.frequency;
      EXPECT_EQ(period(d), c.period) << c.frequency << " " << c.state;
      EXPECT_EQ(r->fieldByName("DATA_VENUTO").asDate(), c.visit);
    }
    EXPECT_EQ(prompter.texts().contains("Spostare il prossimo richiamo al 28/02/2025?"), true);
    d.BtnCancel->click();  // nothing kept
  });
  dm->Action("ActionRichiamo")->trigger();
  EXPECT_EQ(rows("select FREQUENZA, coalesce(DATA_VENUTO, '') from RICHIAMI where ID_RICHIAMO = 2"),
            QStringList{"12|"});
}

// "Aggiungi" of an entry message: stored at once, an alert, not a clinical note.
TEST_F(Recalls, AnAddedNoteIsAnEnabledEntryAlert) {
  open12();
  dmtest::whenShown<TNoteDlg>([](TNoteDlg& d) {
    d.BtnAggiungi->click();
    d.BtnCancel->click();
  });
  dm->Action("ActionNote")->trigger();
  EXPECT_EQ(rows("select CODICE_CLIENTE, FINACTIVE, VIS_CLINICA from NOTE"), QStringList{"12|0|0"});
}

}  // namespace
