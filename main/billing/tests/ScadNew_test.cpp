// The due-date window driven through the data module's due-date commands: the
// "Salva e Continua" chain (ending as soon as the document's total is covered), the
// OK checks and the reminder date.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

#include "BillingDialogFixture.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "RecOp.h"
#include "QsLocale.h"
#include "ScadNewDlg.h"

namespace {

// Each test drives the real window through the data module and then reads CONTAB back with SQL, so
// it compares stored rows and not what the dataset holds in memory.
class ScadNew : public billingtest::BillingDialogTest {
protected:
  // A due date of the document (total 500) being prepared, then the due-date routine
  // with "&Salva e Continua".
  bool chain() {
    // The record is appended but not posted, so EditDueDate receives it while still being
    // inserted.
    dm->IBContabScad->append();
    // The amount excludes the stamp, which has its own field: 480 + 20 gives the document total of
    // 500 that the chain has to cover.
    dm->IBContabScad->fieldByName("IMPORTO").setAsCurrency(Currency::fromInt(480));
    dm->IBContabScad->fieldByName("IMPORTO_TASSE").setAsCurrency(Currency::fromInt(20));
    dm->IBContabScad->fieldByName("NUMERO").setAsString("5");
    dm->IBContabScad->fieldByName("DESCRIZIONE").setAsString("ft n. 5");
    return dm->EditDueDate(true);
  }
  // Rows come back as text joined with "|". The coalesce makes a missing tax read as 0, so a due
  // date without stamp compares the same whether the column is null or zero.
  QStringList dueDates() {
    return rows("select DATA, IMPORTO, coalesce(IMPORTO_TASSE, 0), NUMERO, DESCRIZIONE from CONTAB where TIPO = 2 "
                "order by AUTOID");
  }
};

// One window serves the whole chain. The handler is set up before chain() opens the window, and it
// never closes it: the second click has to end the chain by itself.
TEST_F(ScadNew, SalvaEContinuaProposesTheRestAndClosesWhenTheTotalIsCovered) {
  start();
  const QString day = QDate::currentDate().addDays(10).toString(Qt::ISODate) + "T00:00:00";
  QStringList counter, proposed;
  dmtest::whenShown<TScadNewDlg>([&](TScadNewDlg& d) {
    counter << d.Label2->text();
    d.cxDBDateEditData->setDate(QDate::currentDate().addDays(10));
    type(d.cxDBCurrencyEditImporto, "180");  // 180 + stamp 20: 200 of 500
    click(d.ButtonNuova);
    // The same window now shows the next due date, so the counter text must have moved from 1 to
    // 2.
    counter << d.Label2->text();
    proposed << d.cxDBCurrencyEditImporto->text();
    click(d.ButtonNuova);  // the proposed 300 covers the rest
  });
  EXPECT_TRUE(chain());
  EXPECT_EQ(counter, (QStringList{LoadLocalizedString(45123).arg(1), LoadLocalizedString(45123).arg(2)}));
  EXPECT_EQ(proposed, QStringList{"300"});
  // The stamp is charged once, on the first row, while date, number and description carry over to
  // the second: 180 + 20 + 300 = 500.
  EXPECT_EQ(dueDates(), (QStringList{day + "|180|20|5|ft n. 5", day + "|300|0|5|ft n. 5"}));

  // Entering more than what is left closes the chain there: no due date of the
  // opposite sign is proposed or stored.
  sql("delete from CONTAB where TIPO = 2");
  // The rows were deleted by direct SQL, so the dataset is reopened to stop it from holding them.
  dm->IBContabScad->close();
  dm->IBContabScad->open();
  dmtest::whenShown<TScadNewDlg>([&](TScadNewDlg& d) {
    type(d.cxDBCurrencyEditImporto, "180");
    click(d.ButtonNuova);
    // 200 of 500 is already covered, leaving 300. Entering 400 overshoots by 100, so a further
    // proposal would be -100.
    type(d.cxDBCurrencyEditImporto, "400");
    click(d.ButtonNuova);
    // If the chain wrongly went on, the window would still be open here. Cancelling it lets the
    // test reach its checks and report the failure.
    if (d.isVisible()) click(d.BtnCancel);
  });
  EXPECT_TRUE(chain());
  EXPECT_EQ(rows("select IMPORTO from CONTAB where TIPO = 2 order by AUTOID"), (QStringList{"180", "400"}));
}

TEST_F(ScadNew, BadInputKeepsTheDialogOpenAndStoresNothing) {
  // This stored due date is the one the "existing" pass edits, and it must come through every case
  // unchanged.
  money(90, 2, "50", QDate::currentDate().addDays(5).toString(Qt::ISODate), "DESCRIZIONE", "'Rata'");
  start();
  struct Case {
    const char* name;
    std::function<void(TScadNewDlg&)> fill;
    QString message;
  };
  // Fills in everything OK asks for, so that each case spoils one thing and the message can be
  // traced to it.
  auto valid = [](TScadNewDlg& d) {
    d.cxDBDateEditData->setDate(QDate::currentDate());
    type(d.cxDBCurrencyEditImporto, "100");
    type(d.DBEditDescrizione, "Rata");
  };
  // The date edit's minimum date stands for "no date", and a description of a single space must
  // count as missing.
  const Case cases[] = {
      {"no date", [&](TScadNewDlg& d) { valid(d); d.cxDBDateEditData->setDate(d.cxDBDateEditData->minimumDate()); },
       LoadLocalizedString(45124)},
      {"no amount", [&](TScadNewDlg& d) { valid(d); type(d.cxDBCurrencyEditImporto, ""); }, LoadLocalizedString(45125)},
      {"no description", [&](TScadNewDlg& d) { valid(d); type(d.DBEditDescrizione, " "); }, LoadLocalizedString(45126)},
      {"earlier, noContOld", [&](TScadNewDlg& d) {
         valid(d);
         d.cxDBDateEditData->setDate(QDate::currentDate().addDays(-3));
         // These flags belong to the data module and outlive the dialog, which is why the loop
         // resets them after each case.
         dm->RecOpState().FOPAv = true;
         dm->RecOpState().State.include(TOpState::noContOld);
       },
       "Modifiche non consentite per movimenti contabili passati"},
  };
  const QStringList stored = rows("select AUTOID, DATA, IMPORTO, DESCRIZIONE from CONTAB where TIPO = 2");
  // Four cases run twice, first on a new due date and then on the stored one.
  for (bool existing : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (existing ? " (existing)" : " (new)"));
      QString said;
      bool open = false;
      dmtest::whenShown<TScadNewDlg>([&](TScadNewDlg& d) {
        c.fill(d);
        // Counting the messages before the click makes value(before) the first one that OK
        // produced. If there was none it yields an empty string, and the comparison fails cleanly.
        const int before = prompter.texts().size();
        click(d.BtnOk);
        said = prompter.texts().value(before);
        // Read before Cancel, which closes the window in any case.
        open = d.isVisible();
        click(d.BtnCancel);
      });
      if (existing) dm->Action("ActionScadMod")->trigger();
      else dm->Action("ActionScadNew")->trigger();
      dm->RecOpState().FOPAv = false;
      dm->RecOpState().State = {};
      EXPECT_EQ(said, c.message);
      EXPECT_TRUE(open);
      EXPECT_EQ(rows("select AUTOID, DATA, IMPORTO, DESCRIZIONE from CONTAB where TIPO = 2"), stored);
      // A record left in edit would carry over into the next case.
      EXPECT_FALSE(dm->IBContabScad->isEditing());
    }
}

TEST_F(ScadNew, TickingTheReminderDatesItOnlyWhenNoDateIsSet) {
  const QString set = QDate::currentDate().addDays(-20).toString(Qt::ISODate);
  money(90, 2, "50", QDate::currentDate().addDays(5).toString(Qt::ISODate), "DESCRIZIONE", "'Rata'");
  // Row 91 already has a reminder date, 20 days back, while row 90 has none. Ticking the box must
  // date only row 90.
  money(91, 2, "60", QDate::currentDate().addDays(6).toString(Qt::ISODate), "DESCRIZIONE, DATASCAD", "'Rata 2', '" + set + "'");
  start();
  for (int id : {90, 91}) {
    dmtest::whenShown<TScadNewDlg>([&](TScadNewDlg& d) {
      d.DBCheckBoxSollecito->setChecked(true);
      click(d.BtnOk);
    });
    // The edit command works on the dataset's current record, so the row is located first.
    ASSERT_TRUE(dm->IBContabScad->locate("AUTOID", id));
    dm->Action("ActionScadMod")->trigger();
  }
  EXPECT_EQ(rows("select AUTOID, INSCADENZA, DATASCAD from CONTAB where TIPO = 2 order by AUTOID"),
            (QStringList{"90|1|" + today() + "T00:00:00", "91|1|" + set + "T00:00:00"}));
}

}  // namespace

// The summaries program has no main data module: its headings come from the opener
// and the due date's stored heading is shown.
TEST(ScadNewLookups, TheOpenersHeadingsFillTheHeadingList) {
  // Two in-memory sets replace the database: the due date being edited and the list of headings.
  ds::MemDataSet due, headings;
  due.addField("DATA", ds::FieldType::Date);
  due.addField("INTESTAZIONE", ds::FieldType::String, 5);
  due.open();
  due.append();
  // "B" is the second heading, so a list that merely preselected its first entry would not pass.
  due.fieldByName("INTESTAZIONE").setAsString("B");
  due.post();
  headings.addField("SIGLA", ds::FieldType::String, 5);
  headings.addField("DESCRIZIONE", ds::FieldType::String, 30);
  headings.open();
  for (const char* s : {"A", "B"}) {
    headings.append();
    headings.fieldByName("SIGLA").setAsString(s);
    headings.fieldByName("DESCRIZIONE").setAsString(QStringLiteral("Studio %1").arg(QLatin1String(s)));
    headings.post();
  }
  // Declared after both sets, so the dialog is destroyed before the data it points to.
  TScadNewDlg d(&due, nullptr, nullptr, &headings);
  ASSERT_EQ(d.DBLookupComboBoxInt->count(), 3);  // blank first
  EXPECT_EQ(d.DBLookupComboBoxInt->currentText(), "Studio B");
}
