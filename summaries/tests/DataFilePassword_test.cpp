// The access password of a data file: no password, a known one (listed or typed
// when added), the one asked for; letter case never counts; an old clear value or a
// hash made while case counted is replaced by today's hash once typed right; the
// file is left disconnected.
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
  const QString hash = DataFilePasswordHash("Chiave");
  const QString oldHash = FilePasswordHash("Chiave");  // stored while letter case counted
  enum After { Kept, CaseFreeHash };
  struct Case {
    const char* name;
    QString stored, known;
    std::optional<QString> typed;  // nullopt: cancel; not asked when the known one opens it
    bool asked, expected;
    After after;
  } cases[] = {
      {"no password", "", "", {}, false, true, Kept},
      {"known hash as listed", hash, hash, {}, false, true, Kept},
      {"known clear text", hash, "Chiave", {}, false, true, Kept},
      {"known clear text, other case", hash, "CHIAVE", {}, false, true, Kept},
      {"asked, same case", hash, "", QString("Chiave"), true, true, Kept},
      {"asked, other case", hash, "", QString("cHIAVE"), true, true, Kept},
      {"asked, wrong", hash, "", QString("Chiavi"), true, false, Kept},
      {"asked, empty", hash, "", QString(""), true, false, Kept},
      {"asked, cancelled", hash, "", std::nullopt, true, false, Kept},
      {"old clear value, other case", "Vecchia", "", QString("VECCHIA"), true, true, CaseFreeHash},
      {"old hash, as it was made", oldHash, "", QString("Chiave"), true, true, CaseFreeHash},
      {"old hash, other case", oldHash, "", QString("chiave"), true, false, Kept},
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
    const QString now = stored(path);
    if (c.after == Kept) {
      EXPECT_EQ(now, c.stored);
    } else {
      // Today's hash: the next entry in any case matches it without another rewrite.
      bool rehash = true;
      EXPECT_TRUE(IsPasswordHash(now)) << now.toStdString();
      EXPECT_TRUE(DataFilePasswordMatches(QString(*c.typed).toLower(), now, &rehash));
      EXPECT_FALSE(rehash);
    }
  }
}

}  // namespace
