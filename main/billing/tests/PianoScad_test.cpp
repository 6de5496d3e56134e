// The plan window driven through the data module's plan command: the instalment
// amount from the quote, the plan with its last instalment taking the rounding,
// "Memorizza" with Yes, No and Cancel, and the plans refused.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "BillingDialogFixture.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "PianoScadDlg.h"
#include "QsLocale.h"

namespace {

// Opens the plan window through the data module's action, fills its frame from a callback, then
// checks what reached the database and which messages were shown. Each test calls start() first;
// plan() sets the quote, arms the callback and triggers the action, and the callback's last step
// closes the window. Values needed later are copied out of the frame into test locals while the
// window is open. The stored due dates are then read back with SQL, and the prompts through the
// fixture's prompter.
class PianoScad : public billingtest::BillingDialogTest {
protected:
  QStringList stored() {
    return rows("select DATA, DESCRIZIONE, IMPORTO, coalesce(NUMERO, ''), INTESTAZIONE from CONTAB where TIPO = 2 "
                "order by DATA, AUTOID");
  }
  // Opens the plan window on a quote of `quote` and runs `act` on its frame.
  void plan(const char* quote, const std::function<void(TFramePianScad&)>& act) {
    // Has to be set before the action runs: the window takes its amount from here, so a quote of
    // 100 appears as "100,00".
    dm->curPrev = Currency::fromString(quote);
    // Armed before the trigger, because the callback is what works the window once it opens and
    // then closes it.
    dmtest::whenShown<TPianoScadDlg>([act](TPianoScadDlg& d) {
      act(*d.FramePianScad1);
      d.BtnEsci->click();
    });
    dm->Action("ActionScadPianifica")->trigger();
  }
  // 100 in three monthly instalments from 31 January of next year.
  static void threeInstalments(TFramePianScad& f) {
    f.cxSpinEditNumRate->setValue(3);
    // Index 4 is the monthly step, with the day cut to the length of a shorter month.
    f.cxComboBoxFrequenza->setCurrentIndex(4);
    f.cxDateEditInizio->setDate(QDate(QDate::currentDate().year() + 1, 1, 31));
    type(f.EditDescrizione, "Cure");
  }
};

TEST_F(PianoScad, ThePlanAddsUpToTheQuoteAndIsStoredWithYesNoAndCancel) {
  start();
  const int y = QDate::currentDate().year() + 1;
  auto d = [y](int m, int day) { return QDate(y, m, day).toString(Qt::ISODate) + "T00:00:00"; };
  // 100 / 3 gives 33.33, and three of those make 99.99, so the third row takes 33.34. March falls
  // on the 28th because each date is counted from the one before, already cut in February.
  const QStringList three{d(1, 31) + "|Cure - Rata n. 1|33.33||H2", d(2, 28) + "|Cure - Rata n. 2|33.33||H2",
                          d(3, 28) + "|Cure - Rata n. 3|33.34||H2"};
  QString amount, instalment, sum;
  // Starts as true so that the later check for false also proves the callback ran.
  bool memorizzaBefore = true;
  plan("100", [&](TFramePianScad& f) {
    amount = f.dxEditImporto->text();
    threeInstalments(f);
    // Read before "Calcola" is pressed: the instalment follows from the amount and the count
    // alone.
    instalment = f.dxEditRata->text();
    memorizzaBefore = f.ButtonMemorizza->isEnabled();
    f.cxComboBoxIntest->setCurrentIndex(f.cxComboBoxIntest->findData("H2"));
    f.ButtonCalcola->click();
    sum = f.LabelSomma->text();
    f.ButtonMemorizza->click();  // no due dates yet: nothing asked
  });
  EXPECT_EQ(amount, "100,00");
  EXPECT_EQ(instalment, "33,33");
  EXPECT_FALSE(memorizzaBefore);
  EXPECT_EQ(sum, "100,00");
  EXPECT_EQ(stored(), three) << promptTexts();
  EXPECT_TRUE(shown(LoadLocalizedString(45063)));
  EXPECT_EQ(one("select CLIN_SCAD from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1"), "1");

  // Stored again: No adds the plan after the due dates there, Yes replaces them,
  // Cancel stores nothing and says nothing was stored.
  const std::pair<ui::Button, int> answers[] = {{ui::Button::No, 6}, {ui::Button::Yes, 3}, {ui::Button::Cancel, 3}};
  // The cases build on each other: 3 rows are there at first, No makes them 6, Yes brings them
  // back to 3 and Cancel leaves those 3.
  for (const auto& [answer, count] : answers) {
    // Earlier messages are cleared so that the check for 45063 concerns this round only, and the
    // answer is queued before the question can come up.
    prompter.clear();
    prompter.answer(answer);
    plan("100", [&](TFramePianScad& f) {
      threeInstalments(f);
      f.RadioButtonCure->setChecked(true);
      f.ButtonCalcola->click();
      f.ButtonMemorizza->click();
    });
    EXPECT_EQ(stored().size(), count) << int(answer);
    EXPECT_EQ(shown(LoadLocalizedString(45063)), answer != ui::Button::Cancel) << int(answer);
    // Nothing left in the queue means the question was really asked and used the answer.
    EXPECT_EQ(prompter.pending(), 0);
  }
  // The last plan stored (Yes) computes the balance from the treatments.
  EXPECT_EQ(one("select CLIN_SCAD from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1"), "0");
}

TEST_F(PianoScad, ATypedInstalmentStaysAndAnAdvanceComesFirst) {
  start();
  plan("1000", [&](TFramePianScad& f) {
    type(f.dxEditAcconto, "100");
    f.cxDateEditAcconto->setDate(QDate::currentDate().addDays(1));
    f.cxSpinEditNumRate->setValue(3);
    f.cxComboBoxFrequenza->setCurrentIndex(0);
    f.cxDateEditInizio->setDate(QDate::currentDate().addDays(7));
    // (1000 - 100) / 3 = 300, worked out before a value is typed over it.
    EXPECT_EQ(f.dxEditRata->text(), "300,00");
    type(f.dxEditRata, "250");
    f.ButtonCalcola->click();
    f.ButtonMemorizza->click();
  });
  const QDate t = QDate::currentDate();
  auto day = [](const QDate& x) { return x.toString(Qt::ISODate) + "T00:00:00"; };
  // The typed 250 is kept in all three rows, so the plan adds up to 100 + 750 = 850 and the last
  // row is not adjusted to reach 1000.
  EXPECT_EQ(rows("select DATA, DESCRIZIONE, IMPORTO from CONTAB where TIPO = 2 order by DATA"),
            (QStringList{day(t.addDays(1)) + "|Acconto|100", day(t.addDays(7)) + "|Rata n. 1|250",
                         day(t.addDays(14)) + "|Rata n. 2|250", day(t.addDays(21)) + "|Rata n. 3|250"}));
}

TEST_F(PianoScad, RefusedPlansStoreNothing) {
  start();
  struct Case {
    const char* name;
    std::function<void(TFramePianScad&)> fill;
    int message;
  };
  const Case cases[] = {
      {"no advance, no instalment", [](TFramePianScad&) {}, 45018},
      {"negative count", [](TFramePianScad& f) { f.cxSpinEditNumRate->setValue(-2); }, 45018},
      {"no first date", [](TFramePianScad& f) {
         // A count and a typed instalment get this case past the 45018 refusal, so that the date
         // is what stops it; the window takes the editor's minimum date as no date.
         f.cxSpinEditNumRate->setValue(2);
         type(f.dxEditRata, "50");
         f.cxDateEditInizio->setDate(f.cxDateEditInizio->minimumDate());
       },
       45148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.clear();
    int count = -1;
    bool memorizza = true;
    plan("0", [&](TFramePianScad& f) {
      c.fill(f);
      f.ButtonCalcola->click();
      count = f.kbmMemTable1()->recordCount();
      memorizza = f.ButtonMemorizza->isEnabled();
      // The button is disabled here, and a click on a disabled Qt button does nothing, so no row
      // can be stored.
      f.ButtonMemorizza->click();
    });
    EXPECT_EQ(prompter.texts().value(0), LoadLocalizedString(c.message));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(memorizza);
    EXPECT_TRUE(stored().isEmpty());
  }
}

}  // namespace
