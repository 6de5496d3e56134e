// Codes of the settings rows: the code checked before post, the next free code of
// a new row, the defaults of new rows; the delete guard of chart rows.
#include <QAction>

#include "DMClt.h"
#include "MoneyFixture.h"
#include "RecOp.h"
#include "QsLocale.h"

namespace {

TEST(NuovaSigla, NextFreeCodeAfterTheLastInTableOrder) {
  struct Case {
    QStringList used;
    const char* first;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "", "A1"},
      {{}, "7", "71"},
      {{"A1", "A2", "A9"}, "", "AA"},
      {{"AY", "AZ"}, "", "B1"},
      {{"B4", "B3"}, "", "B5"},  // from the last row in table order, skipping the taken
      {{"9Z"}, "", "A1"},
      {{"Z8", "ZZ"}, "", ""},  // nothing past "ZZ"
      {{"ZY"}, "", "ZZ"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDMClt::NuovaSiglaDa(c.used, QString::fromLatin1(c.first)), QString::fromLatin1(c.expected))
        << c.used.join(',').toStdString();
}

class MoneySettings : public moneytest::MoneyTest {};

TEST_F(MoneySettings, CodesAndDefaultsOfSettingsRows) {
  start();
  // Payment types need a code of two characters; cash desks only a code.
  ds::SqlDataSet* t = dm->IBTipoPag;
  if (!t->active()) t->open();
  t->append();
  t->fieldByName("SIGLA").setAsString("CONT");
  t->fieldByName("DESCRIZIONE").setAsString("Contanti");
  EXPECT_THROW(t->post(), ds::Abort);
  EXPECT_TRUE(shown(LoadLocalizedString(45056))) << promptTexts();
  t->cancel();
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from TIPOPAG where SIGLA = 'CONT'").toInt(), 0);

  ds::SqlDataSet* c = dm->IBCassaBanche;
  if (!c->active()) c->open();
  c->append();
  const QString proposed = c->fieldByName("SIGLA").asString();
  EXPECT_EQ(proposed.size(), 2);
  c->fieldByName("SIGLA").clear();
  prompter.clear();
  EXPECT_THROW(c->post(), ds::Abort);
  EXPECT_TRUE(shown("Campo Sigla Obbligatori"));
  c->fieldByName("SIGLA").setAsString("CONT");
  c->fieldByName("DESCRIZIONE").setAsString("Cassa");
  c->post();
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from CASSA_BANCHE where SIGLA = 'CONT'").toInt(), 1);

  // A new workstation without a network name takes its description.
  ds::SqlDataSet* p = dm->IBPost;
  if (!p->active()) p->open();
  p->append();
  EXPECT_EQ(p->fieldByName("ALERT").asString(), "1");
  p->fieldByName("SIGLA").setAsString("P9");
  p->fieldByName("DESCRIZIONE").setAsString("RECEPTION");
  p->post();
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select NETBIOSNAME from POSTAZIONI where SIGLA = 'P9'").toString().trimmed(),
            "RECEPTION");

  // A new operator: defaults and the next free code.
  ds::SqlDataSet* o = dm->IBDSOperatori;
  if (!o->active()) o->open();
  QStringList codes;
  for (o->first(); !o->eof(); o->next()) codes << o->fieldByName("SIGLA").asString().trimmed();
  o->append();
  EXPECT_EQ(o->fieldByName("SIGLA").asString(), TDMClt::NuovaSiglaDa(codes, QString()));
  EXPECT_EQ(o->fieldByName("DISATTIVO").asString(), "0");
  EXPECT_EQ(o->fieldByName("NOSCADPASS").asString(), "1");
  o->cancel();

  // The digital-forms settings row exists once.
  for (int i = 0; i < 2; ++i) {
    dm->IBModulDig->close();
    dm->IBModulDig->open();
  }
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from IMP_MODULE where ID = 27").toInt(), 1);
}

TEST_F(MoneySettings, ConsolidatedChartRowsAreKeptFromNonAdministrators) {
  sql("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, FATTO, DATAFATTO, DATA, VIEWID) values "
      "(12, 1, 1, '11', 100, '1', '2024-03-31', '2024-03-31', 1)");
  cfg("update IMP_CONTAB set DATA_CONSOLID = '2024-03-31'");
  start();
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 1));
  TRecOp& op = dm->RecOpState();
  op.FOPAv = true;
  EXPECT_THROW(dm->IBClin->remove(), ds::Abort);
  EXPECT_TRUE(shown("Il record è consolidato. Impossibile cancellare")) << promptTexts();
  op.State.include(TOpState::noCanc);
  prompter.clear();
  EXPECT_THROW(dm->IBClin->remove(), ds::Abort);  // no deletions at all
  EXPECT_TRUE(shown("Cancellazioni non consentite"));
  op.State.exclude(TOpState::noCanc);
  op.State.include(TOpState::admin);
  dm->IBClin->remove();  // the administrator may
  dm->IBClin->transaction()->commitRetaining();
  EXPECT_EQ(rows("select count(*) from CLINICA").value(0), "0");
  op.FOPAv = false;
  op.State.clear();
}

}  // namespace
