// "Analisi Preventivo": the price rules as a table, then the window on the folder's
// chart rows through the data module's command: both lists, the done and "Variato"
// rules, the totals per type, the consolidation lock, a chart row added while it is
// open, and the write-back at "Ok" (nothing before).
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

#include "BillingDialogFixture.h"
#include "DMClt.h"
#include "FetchAll.h"
#include "ClinicaAnalisiPrev.h"
#include "MemDataSet.h"
#include "RegPagCompensazione.h"

namespace {

using dmtest::whenShown;

Currency C(int v) { return Currency::fromInt(v); }

// Each case gives the four prices after one edit, the edited field and its old value. The old
// value decides whether the other price moves too: it does only if the two were equal before the
// edit.
TEST(AnalisiPrevRules, PricesFollowEachOther) {
  struct Case {
    const char* name;
    TAnalisiPrezzi now;  // after the user's change
    const char* field;
    int old;
    TAnalisiPrezzi want;
  };
  // Values run list price, price, insurer share, patient share. First case: the price goes from
  // 100 to 80 and the list was also 100, so it drops to 80, and the patient share becomes 80 - 0 =
  // 80. In the sixth, a patient share of 60 plus the insurer's 20 makes the price 80; the old 80 +
  // 20 equalled the list of 100, so the list follows. In the seventh the list is 120, so it stays.
  const Case cases[] = {
      {"price with list equal", {C(100), C(80), C(0), C(100)}, "PREZZOSC", 100, {C(80), C(80), C(0), C(80)}},
      {"price with list different", {C(100), C(80), C(0), C(90)}, "PREZZOSC", 90, {C(100), C(80), C(0), C(80)}},
      {"list with price equal", {C(120), C(100), C(20), C(80)}, "PREZZO", 100, {C(120), C(120), C(20), C(100)}},
      {"list with price different", {C(120), C(90), C(20), C(70)}, "PREZZO", 100, {C(120), C(90), C(20), C(70)}},
      {"insurer share", {C(100), C(100), C(30), C(100)}, "PREZZO_CONV", 0, {C(100), C(100), C(30), C(70)}},
      {"patient share, list equal", {C(100), C(100), C(20), C(60)}, "PREZZO_PAZ", 80, {C(80), C(80), C(20), C(60)}},
      {"patient share, list different", {C(120), C(100), C(20), C(60)}, "PREZZO_PAZ", 80, {C(120), C(80), C(20), C(60)}},
  };
  for (const Case& c : cases) {
    const TAnalisiPrezzi got = RegolaPrezzi(c.now, c.field, C(c.old));
    EXPECT_EQ(got.prezzo, c.want.prezzo) << c.name;
    EXPECT_EQ(got.prezzoSc, c.want.prezzoSc) << c.name;
    EXPECT_EQ(got.prezzoConv, c.want.prezzoConv) << c.name;
    EXPECT_EQ(got.prezzoPaz, c.want.prezzoPaz) << c.name;
  }
  const QDate consolid(2025, 6, 30);
  // A row locks only when done, with its date on or before the consolidation date: the day itself
  // counts. A null consolidation date locks nothing.
  EXPECT_TRUE(Consolidata("1", QDate(2025, 6, 30), consolid));
  EXPECT_FALSE(Consolidata("1", QDate(2025, 7, 1), consolid));
  EXPECT_FALSE(Consolidata("0", QDate(2025, 6, 1), consolid));
  EXPECT_FALSE(Consolidata("1", QDate(2025, 6, 1), QDate()));
}

class AnalisiPrev : public billingtest::BillingDialogTest {
protected:
  void SetUp() override {
    BillingDialogTest::SetUp();
    RegisterCostDialogs();
    // 601 and 602 in the quote, 603 excluded, 604 done before the consolidation date.
    row(601, "0", "100", "100", "0", "IG", "null");
    // 601 has equal prices and 602 does not, so the same edit to 80 exercises both outcomes of the
    // list price rule.
    row(602, "0", "100", "90", "0", "IG", "null");
    row(603, "0", "50", "50", "1", "CH", "null");
    row(604, "1", "70", "70", "0", "CH", "'2024-01-10'");
    cfg("update IMP_CONTAB set DATA_CONSOLID = '2024-12-31'");
  }
  void TearDown() override {
    DMDialogs() = TDMDialogs{};
    BillingDialogTest::TearDown();
  }
  void row(int id, const char* fatto, const char* prezzo, const char* prezzoSc, const char* stato, const char* tipo,
           const char* dataFatto) {
    // The id fills every %1 first, then the remaining markers are filled in one pass. dataFatto
    // goes in unquoted, so callers pass null or a literal with its own quotes.
    sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, PREZZO, "
                "PREZZOSC, PREZZO_CONV, STATO, TIPO, DATAFATTO, VIEWID, PROGRESSIVO, DOTTORE) values (12, 1, %1, '11', 'T%1', "
                "'Cura', '%2', %3, %4, 0, '%5', '%6', %7, %1, 0, 'AA')")
            .arg(id)
            .arg(fatto, prezzo, prezzoSc, stato, tipo, dataFatto));
  }
  // Edits through edit and post, as the rules run on the dataset. A failed ASSERT here leaves only
  // this helper, not the calling test.
  static void set(TclinicaAnalisiPrevFrm& f, int id, const char* field, const QVariant& v) {
    ASSERT_TRUE(f.kbmClin->locate("AUTOID", id));
    f.kbmClin->edit();
    f.kbmClin->fieldByName(field).setValue(v);
    f.kbmClin->post();
  }
};

TEST_F(AnalisiPrev, EditsAreWrittenBackAtOkWithTheirRules) {
  start();
  int inQuote = 0, others = 0;
  // Both flags start at the value that fails the test, so a callback that ends early cannot pass
  // by default.
  bool locked = false, editedLocked = true;
  QStringList totals;
  // Registered before the action at the end of the test, which opens the window; the results are
  // checked once it has closed.
  whenShown<TclinicaAnalisiPrevFrm>([&](TclinicaAnalisiPrevFrm& f) {
    // A failed ASSERT or an exception leaves the callback early; without this guard the window
    // would stay open and the test would hang.
    const auto close = qScopeGuard([&f] {
      if (f.isVisible()) f.reject();
    });
    try {
    inQuote = dmtest::fetchAll(f.cxGrid1DBTableView1)->rowCount();
    others = dmtest::fetchAll(f.cxGrid2DBTableView1)->rowCount();
    set(f, 601, "PREZZOSC", QVariant::fromValue(C(80)));  // the list price follows
    set(f, 602, "PREZZOSC", QVariant::fromValue(C(80)));  // it does not
    set(f, 601, "FATTO", "1");
    EXPECT_EQ(f.kbmClin->fieldByName("DATAFATTO").asDate(), QDate::currentDate());
    EXPECT_EQ(f.kbmClin->fieldByName("DIRTY").asInteger(), 1);
    set(f, 602, "DIRTY", 0);  // "Variato" unticked: left out
    // A consolidated row cannot be edited by a non-administrator.
    ASSERT_TRUE(f.kbmClin->locate("AUTOID", 604));
    locked = f.RigaBloccata();
    try {
      f.kbmClin->edit();
    } catch (const ds::Abort&) {
      editedLocked = false;
    }
    // A chart row added through the data module joins the list.
    dm->IBClin->append();
    dm->IBClin->fieldByName("DENTE").setAsString("21");
    dm->IBClin->fieldByName("TERAPIA").setAsString("NEW");
    dm->IBClin->fieldByName("PREZZO").setAsCurrency(C(40));
    dm->IBClin->fieldByName("PREZZOSC").setAsCurrency(C(40));
    dm->IBClin->fieldByName("TIPO").setAsString("IG");
    dm->IBClin->post();
    f.Ricalcola();
    for (f.kbmTotali->first(); !f.kbmTotali->eof(); f.kbmTotali->next())
      totals << f.kbmTotali->fieldByName("TIPO").asString() + "|" + f.kbmTotali->fieldByName("PREZZO").asCurrency().toString(2);
    // Nothing is written before "Ok".
    EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID = 601"), QStringList{"100"});
    click(f.BtnOk);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  });
  dm->ActionClinAnalisiPrevExecute();
  // 601, 602 and 604 are in the quote, 603 is not; both counts were taken before the new row was
  // added.
  EXPECT_EQ(inQuote, 3) << promptTexts();
  EXPECT_EQ(others, 1);
  EXPECT_TRUE(locked);
  EXPECT_FALSE(editedLocked);
  // IG is 80 + 80 + 40: discounted prices, with 602 counted although unticked. CH is 50 + 70, so
  // the excluded 603 counts too.
  EXPECT_EQ(totals, (QStringList{"IG|200,00", "CH|120,00"}));
  // 602 keeps its stored 100 and 90, since unticking "Variato" holds back its edit.
  EXPECT_EQ(rows("select AUTOID, PREZZO, PREZZOSC, FATTO, DATAFATTO from CLINICA where AUTOID in (601, 602) "
                 "order by AUTOID"),
            (QStringList{"601|80|80|1|" + QDate::currentDate().toString(Qt::ISODate) + "T00:00:00", "602|100|90|0|"}));
  EXPECT_EQ(ClinicaAnalisiPrevOpen(), nullptr);
}

TEST_F(AnalisiPrev, CancelWritesNothing) {
  start();
  whenShown<TclinicaAnalisiPrevFrm>([&](TclinicaAnalisiPrevFrm& f) {
    set(f, 601, "PREZZOSC", QVariant::fromValue(C(10)));
    click(f.BtnAnnulla);
  });
  dm->ActionClinAnalisiPrevExecute();
  EXPECT_EQ(rows("select PREZZOSC from CLINICA where AUTOID = 601"), QStringList{"100"});
}

}  // namespace
