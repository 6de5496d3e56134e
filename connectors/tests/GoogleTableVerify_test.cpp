// Agenda databases prepared for the synchronisation: log table, delete triggers, version 110.
#include "GoogleTableVerify.h"
#include "LmError.h"
#include "SyncFixture.h"

using namespace synctest;

namespace {
void verify(const QString& path, bool upgrade = true) {
  auto d = open(path);
  db::Transaction tr(d.get());
  d->setDefaultTransaction(&tr);
  if (upgrade)
    gcal::TTableAgVerify::VerificaVersione(*d);
  else
    gcal::TTableAgVerify::VerificaTrigger(*d, "LATER_TABLE");
  tr.commit();
}
QString version(const QString& p) {
  return QString::fromUtf8(
             scalar(p, "select rdb$description from rdb$relations where rdb$relation_name = 'IMPOSTAZIONI'").toByteArray())
      .trimmed();
}
int triggers(const QString& p, const QString& table) {
  return scalar(p, "select count(*) from rdb$triggers where rdb$system_flag = 0 and rdb$relation_name = :T", {{"T", table}})
      .toInt();
}
}  // namespace

TEST(GoogleTableVerify, DatabaseAt109GetsLogTableTriggersAndVersion110Once) {
  const QString p = agendaDb();
  // A table whose trigger name would pass the engine's 31 characters.
  exec(p, agenda::CreateAgendaTableSql("AGENDA_DEL_DOTTOR_BIANCHI_LUNGA"));
  ASSERT_EQ(version(p), "109");
  verify(p);
  EXPECT_EQ(version(p), "110");
  for (const char* t : {"ROSSI", "BIANCHI", "AGENDA_DEL_DOTTOR_BIANCHI_LUNGA"}) EXPECT_EQ(triggers(p, t), 1) << t;
  EXPECT_EQ(gcal::TTableAgVerify::TriggerName("ROSSI"), "DELETELOGROSSI");
  EXPECT_LE(gcal::TTableAgVerify::TriggerName("AGENDA_DEL_DOTTOR_BIANCHI_LUNGA").size(), 31);
  verify(p);  // a second time: nothing added
  EXPECT_EQ(triggers(p, "ROSSI"), 1);

  // Deletions of linked appointments are logged (a second one with the same id refreshes the row);
  // unlinked ones are not.
  const QString ins = "insert into %1 (DATA, ORA, APPUNT, ENTRYID) values ('2026-03-05', '%2', 'x', %3)";
  exec(p, ins.arg("ROSSI", "09:00", "'abc'"));
  exec(p, ins.arg("ROSSI", "10:00", "''"));
  exec(p, ins.arg("ROSSI", "11:00", "null"));
  exec(p, ins.arg("AGENDA_DEL_DOTTOR_BIANCHI_LUNGA", "12:00", "'abc'"));
  exec(p, "delete from ROSSI");
  EXPECT_EQ(scalar(p, "select count(*) from LOG_GOOGLE").toInt(), 1);
  EXPECT_EQ(scalar(p, "select AGENDA from LOG_GOOGLE where ENTRYID = 'abc'").toString(), "ROSSI");
  EXPECT_EQ(scalar(p, "select STATUS from LOG_GOOGLE").toInt(), 2);
  exec(p, "delete from AGENDA_DEL_DOTTOR_BIANCHI_LUNGA");
  EXPECT_EQ(scalar(p, "select AGENDA from LOG_GOOGLE where ENTRYID = 'abc'").toString(), "AGENDA_DEL_DOTTOR_BIANCHI_LUNGA");
  EXPECT_EQ(scalar(p, "select ORA from LOG_GOOGLE").toTime(), QTime(12, 0));

  // A table added after 110 gets its trigger when synchronised or linked.
  exec(p, agenda::CreateAgendaTableSql("LATER_TABLE"));
  verify(p);
  EXPECT_EQ(triggers(p, "LATER_TABLE"), 0);
  verify(p, false);
  EXPECT_EQ(triggers(p, "LATER_TABLE"), 1);
}

TEST(GoogleTableVerify, UnreadableVersionIsRefusedAndFailuresKeepTheVersion) {
  const QString p = agendaDb();
  exec(p, "COMMENT ON TABLE IMPOSTAZIONI IS 'abc'");
  EXPECT_THROW(verify(p), lm::Error);
  // A failure other than "already exists" stops before 110: a table without ENTRYID cannot take the trigger.
  exec(p, "COMMENT ON TABLE IMPOSTAZIONI IS '109'");
  exec(p, "CREATE TABLE ROSSI_X (A INTEGER)");  // an agenda table without the columns the trigger names
  EXPECT_ANY_THROW(verify(p));
  EXPECT_EQ(version(p), "109");
}
