// The access password of a data file: no password, a known one (listed or typed
// when added), the one asked for; letter case counts; an old clear value is
// replaced by its hash once typed right; the file is left disconnected.
#include <optional>

#include "DataFilePassword.h"
#include "FbDatabase.h"
#include "RiepFixture.h"

namespace {

class DataFilePassword : public rieptest::RiepTest {
protected:
  static QString stored(const QString& path) {
    auto d = pattest::open(path);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("select PASSWD from IMPOSTAZIONI");
    q.execute();
    return q.next() ? q.value(0).asString() : QString();
  }
};

TEST_F(DataFilePassword, Cases) {
  const QString hash = FilePasswordHash("Chiave");
  struct Case {
    const char* name;
    QString stored, known;
    std::optional<QString> typed;  // nullopt: cancel; not asked when the known one opens it
    bool asked, expected;
  } cases[] = {
      {"no password", "", "", {}, false, true},
      {"known hash as listed", hash, hash, {}, false, true},
      {"known clear text", hash, "Chiave", {}, false, true},
      {"asked, right", hash, "", QString("Chiave"), true, true},
      {"asked, other case", hash, "", QString("chiave"), true, false},
      {"asked, empty", hash, "", QString(""), true, false},
      {"asked, cancelled", hash, "", std::nullopt, true, false},
      {"old clear value, right", "Vecchia", "", QString("Vecchia"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = fileWithPassword(c.stored);
    prompter.clear();
    if (c.typed) prompter.answerText(*c.typed); else prompter.cancel();
    db::Database d;
    db::Transaction tr(&d);
    d.setDefaultTransaction(&tr);
    d.setDatabaseName(path);
    d.setParams({"user_name=SYSDBA", "password=x"});
    EXPECT_EQ(CheckDataFilePassword(d, c.known), c.expected);
    EXPECT_EQ(prompter.pending() == 0, c.asked);
    EXPECT_FALSE(d.connected());
    if (c.asked && c.typed && !c.expected) EXPECT_TRUE(prompter.texts().contains("Password errata"));
  }
  // The clear value of the last case is now a hash that the same text opens.
  const QString path = fileWithPassword("Vecchia");
  prompter.clear();
  prompter.answerText("Vecchia");
  db::Database d;
  db::Transaction tr(&d);
  d.setDefaultTransaction(&tr);
  d.setDatabaseName(path);
  d.setParams({"user_name=SYSDBA", "password=x"});
  ASSERT_TRUE(CheckDataFilePassword(d, ""));
  const QString now = stored(path);
  EXPECT_TRUE(IsPasswordHash(now));
  EXPECT_TRUE(FilePasswordMatches("Vecchia", now));
}

}  // namespace
