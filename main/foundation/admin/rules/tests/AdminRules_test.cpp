// Rules of the administration windows without a window: profile codes,
// percentages in config.ini, fixed amounts, clinical-field switches, agenda
// slots, the invoice template's year suffix and the last administrator.
#include <gtest/gtest.h>

#include "../../../../../dbcheck/tests/ConfigFixtures.h"
#include "../../../../../dbcheck/tests/PatientTestFixtures.h"
#include "AdminDb.h"
#include "AgendaRules.h"
#include "CodeNumbering.h"
#include "IniFile.h"
#include "OperatorRules.h"
#include "ReportFormat.h"
#include "ReportModel.h"
#include "TestSupport.h"

namespace {

// Codes are a dash and one character: 1 to 9 give digits, 10 gives A. The search goes on from the
// number passed, so from 3, with -1 to -9 taken, it lands on -A.
TEST(AdminRules, ProfileCodesSkipTakenOnesAndGoOnWithLetters) {
  QSet<QString> taken;
  for (int i = 1; i <= 9; ++i) taken << ProfileCode(i);
  EXPECT_EQ(ProfileCode(10), "-A");
  EXPECT_EQ(NextProfileCode(3, [&](const QString& c) { return taken.contains(c); }), "-A");
  EXPECT_EQ(NextProfileCode(0, [](const QString&) { return false; }), "-1");
  // From 40 no code is left even though none is taken, and the result is empty.
  EXPECT_EQ(NextProfileCode(40, [](const QString&) { return false; }), "");
}

TEST(AdminRules, PercentagesZeroNotWrittenMinusOneKeptNonIntegersSkipped) {
  lmtest::TempDir tmp;
  settings::IniFile ini(tmp.file("config.ini"));
  ini.WriteString("AB", "I1", "x5");
  ini.WriteString("AB", "ZZ", "7");  // no such type
  // Writing replaces the section: the old I1 and ZZ go, and I1 with 0 is not written back.
  WritePercentages(ini, "AB", {{"I1", 0}, {"I2", -1}, {"I3", 40}});
  EXPECT_EQ(ini.ReadSectionValues("AB"), QStringList({"I2=-1", "I3=40"}));
  // Both lines are put back to test reading: 12,5 is no integer, and ZZ is not among the types
  // asked for.
  ini.WriteString("AB", "I1", "12,5");
  ini.WriteString("AB", "ZZ", "7");
  const QMap<QString, int> p = ReadPercentages(ini, "AB", {"I1", "I2", "I3"});
  EXPECT_EQ(p, (QMap<QString, int>{{"I2", -1}, {"I3", 40}}));
  // A copy pasted on another operator rewrites his section with exactly those keys.
  ini.WriteString("CD", "I1", "90");
  WritePercentages(ini, "CD", p);
  EXPECT_EQ(ini.ReadSectionValues("CD"), QStringList({"I2=-1", "I3=40"}));
}

TEST(AdminRules, FixedAmountsReadEitherSeparatorWrittenWithAComma) {
  // A dot alone is a decimal sign, as in 7.25, but before a comma it groups thousands, as in
  // 1.234,5. The line =3 has no code and is dropped; X= stays with amount 0, hence four rows.
  const QList<TFixedAmount> rows = ParsePrezziPrest("IG01=12,50\r\nOT2=7.25\n=3\nEND1=1.234,5\r\nX=");
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].amount, Currency::fromString("12,50"));
  EXPECT_EQ(rows[1].amount, Currency::fromString("7,25"));
  EXPECT_EQ(rows[2].amount, Currency::fromString("1234,5"));
  // Written back with two decimals, no grouping, CR LF between rows and none after the last.
  EXPECT_EQ(FormatPrezziPrest(rows), "IG01=12,50\r\nOT2=7,25\r\nEND1=1234,50\r\nX=0,00");
}

TEST(AdminRules, ClinicalFieldsFirstItemFollowsTheOthers) {
  // The stored text has one digit per item. Starting from an empty text, turning on item 1 turns
  // on item 0 too and fills the other twelve with 0.
  QString t = ClinBloccaSet("", 1, true);  // "Data"
  EXPECT_EQ(t, "11000000000000");
  t = ClinBloccaSet(t, 0, false);  // cannot go off while "Data" is on
  EXPECT_EQ(t, "11000000000000");
  t = ClinBloccaSet(t, 1, false);
  t = ClinBloccaSet(t, 0, false);
  EXPECT_EQ(t, "00000000000000");
  EXPECT_EQ(ClinBloccaItems().size(), 14);
}

TEST(AdminRules, AgendaSlotsAndStoredValues) {
  const QList<QTime> s = AgendaSlots(QTime(9, 0), QTime(20, 0), 30);
  // Both ends count: 11 hours hold 22 half-hour steps, so there are 23 slots.
  ASSERT_EQ(s.size(), 23);
  EXPECT_EQ(s.last().toString("hh:mm"), "20:00");
  EXPECT_EQ(AgendaSlots(QTime(9, 0), QTime(10, 0), 45).size(), 3);  // 9:00, 9:45, 10:30 (before 10:45)
  EXPECT_EQ(ActiveSlots({}, false, 3), QList<bool>({true, true, true}));
  // Slots past the end of the stored text are active: 01 for four slots switches off just the
  // first.
  EXPECT_EQ(ActiveSlots("01", true, 4), QList<bool>({false, true, true, true}));
  EXPECT_EQ(ActiveSlotsValue({true, false}), "10");
}

rpt::Template invoiceTemplate(const QString& headerText) {
  rpt::Template t;
  rpt::Band b;
  b.type = rpt::BandType::PageHeader;
  b.name = "PageHeader1";
  rpt::ReportObject o;
  o.name = "Memo1";
  o.text = headerText;
  b.objects.push_back(o);
  t.bands.push_back(b);
  return t;
}

TEST(AdminRules, YearSuffixPatchesTheNumberOnceAndKeepsOtherTemplates) {
  rpt::Template t = invoiceTemplate("Fattura n. [DMClt.IBContabFat.\"numero\"] del [DATE]");
  // The field is found in lower case and written in upper case, with the suffix field right after
  // it.
  EXPECT_TRUE(PatchInvoiceNumberSuffix(t));
  EXPECT_EQ(t.bands[0].objects[0].text,
            "Fattura n. [DMClt.IBContabFat.\"NUMERO\"][DMClt.IBContabFat.\"APICE\"]  del [DATE]");
  // The second call finds the suffix in place and changes nothing, so patching can be repeated.
  EXPECT_FALSE(PatchInvoiceNumberSuffix(t));
  rpt::Template none = invoiceTemplate("Fattura");
  EXPECT_FALSE(PatchInvoiceNumberSuffix(none));
}

TEST(AdminRules, YearSuffixOnTheDatabaseRunTwice) {
  const QString path = cfgtest::newDatabase();
  auto c = pattest::open(path);
  db::Transaction* tr = c->defaultTransaction();
  pattest::exec(c.get(), "insert into INTESTAZIONI (SIGLA, DESCRIZIONE, APICE) values ('H1', 'Studio', '')");
  pattest::exec(c.get(), "insert into INTESTAZIONI (SIGLA, DESCRIZIONE, APICE) values ('H2', 'Altro', '/2031')");
  db::Query q(c.get(), tr);
  q.setSQL("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT_FR4) values (:ID, 'Fatturazione', :N, :R)");
  const QByteArray ok = rpt::WriteTemplate(invoiceTemplate("N. [DMClt.IBContabFat.\"NUMERO\"]"));
  const QList<QPair<QString, QByteArray>> rows = {{"Buona", ok}, {"Rotta", "LMREPORT 1\nrotto\n"}, {"Vuota", {}}};
  int id = 9000;
  for (const auto& [name, data] : rows) {
    q.bind("ID", ++id);
    q.bind("N", name);
    q.bind("R", data);
    q.execute();
  }
  q.close();
  tr->commitRetaining();
  TYearSuffixResult r = ApplyYearSuffix(c.get(), tr, 2031);
  // Only H1 lacks the suffix, as H2 already holds /2031. Buona is patched, Rotta does not parse
  // and is skipped, and Vuota, with no content, counts as neither.
  EXPECT_EQ(r.headings, 1);
  EXPECT_EQ(r.templates, 1);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(pattest::rows(c.get(), "select APICE from INTESTAZIONI where SIGLA in ('H1', 'H2') order by SIGLA"),
            QStringList({"/2031", "/2031"}));
  r = ApplyYearSuffix(c.get(), tr, 2031);
  EXPECT_EQ(r.headings, 0);
  EXPECT_EQ(r.templates, 0);
}

TEST(AdminRules, PersonalCodeNumberKeptWhenNotAnInteger) {
  const QString path = cfgtest::newDatabase();
  auto c = pattest::open(path);
  db::Transaction* tr = c->defaultTransaction();
  SaveCodPersRule(c.get(), tr, true, "41");
  // 4x is no integer, so the 41 from the call before stays.
  SaveCodPersRule(c.get(), tr, true, "4x");
  EXPECT_EQ(pattest::rows(c.get(), "select MOD_COD_PERS, PROGRESSIVO_COD_PERS from IMP_CLINICA"), QStringList({"1|41"}));
  SaveCodPersRule(c.get(), tr, false, "");
  // coalesce shows a null number as -1, so the row can be compared as text.
  EXPECT_EQ(pattest::rows(c.get(), "select MOD_COD_PERS, coalesce(PROGRESSIVO_COD_PERS, -1) from IMP_CLINICA"),
            QStringList({"0|-1"}));
}

TEST(AdminRules, ActiveAdministratorsLeaveOutDisabledAccountsAndProfiles) {
  const QString path = cfgtest::newDatabase();
  auto c = pattest::open(path);
  // Both tables are emptied so that the count rests on the rows below alone.
  pattest::exec(c.get(), "delete from OP_VAR");
  pattest::exec(c.get(), "delete from OPERATORI");
  // All three have OP_ADMIN 1, but A2 is disabled and -1 is a profile (OP_NO_CLINICO -1), so only
  // A1 counts.
  for (const char* sql :
       {"insert into OPERATORI (SIGLA, OP_NO_CLINICO, DISATTIVO) values ('A1', 0, '0')",
        "insert into OPERATORI (SIGLA, OP_NO_CLINICO, DISATTIVO) values ('A2', 1, '1')",
        "insert into OPERATORI (SIGLA, OP_NO_CLINICO, DISATTIVO) values ('-1', -1, '0')",
        "insert into OP_VAR (SIGLA, OP_ADMIN) values ('A1', 1)", "insert into OP_VAR (SIGLA, OP_ADMIN) values ('A2', 1)",
        "insert into OP_VAR (SIGLA, OP_ADMIN) values ('-1', 1)"})
    pattest::exec(c.get(), sql);
  EXPECT_EQ(ActiveAdministrators(c.get(), c->defaultTransaction()), 1);
  // Leaving out A1 answers whether another administrator would remain: here none.
  EXPECT_EQ(ActiveAdministrators(c.get(), c->defaultTransaction(), "A1"), 0);
}

}  // namespace

// Only the part after the last slash or backslash is searched for a dot, so the one in the folder
// Dati.2026 does not stop .fdb from being added. A name with its own extension, such as
// contab.gdb, is kept.
TEST(AdminRules, NewDatabaseFileGetsFdbWhenItsOwnNameHasNoDot) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"img", "img.fdb"},
      {"/srv/studio.rossi/img", "/srv/studio.rossi/img.fdb"},
      {"C:\\Dati.2026\\agenda", "C:\\Dati.2026\\agenda.fdb"},
      {"/srv/dati/contab.gdb", "/srv/dati/contab.gdb"},
      {"/srv/studio.rossi/img.fdb", "/srv/studio.rossi/img.fdb"},
  };
  for (const auto& c : cases) EXPECT_EQ(NewDatabaseFileName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept)) << c.typed;
}
