// The engine's ICU, reached through the answered tries of absent versions
// (icu/IcuLookup.cpp, linked into every test program): Italian names are
// upper-cased and found whatever their case, accents included.
#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "FbDatabase.h"
#include "IcuLookup.h"
#include "TestSupport.h"

TEST(Icu, ItalianNamesUpperCasedAndFoundInAnyCase) {
  const QString path = lmtest::cachedDatabase("lmdb-icu-names", "1", [](db::Database& d) {
    d.executeImmediate("CREATE TABLE ANAGRAFICA (ID INTEGER, COGNOME VARCHAR(40))");
    db::Query q(&d);
    q.setSQL("INSERT INTO ANAGRAFICA VALUES (:ID, :C)");
    const QStringList names{QString::fromUtf8("Nicolò"), QString::fromUtf8("D'Alò"), QString::fromUtf8("Cantù"),
                            QString::fromUtf8("Pèrego"), QString::fromUtf8("Ìsola"), "Rossi"};
    for (int i = 0; i < names.size(); ++i) {
      q.bind("ID", i + 1);
      q.bind("C", names[i]);
      q.execute();
    }
    d.defaultTransaction()->commit();
  });
  db::Database d;
  d.setDatabaseName(path);
  d.open();
  db::Query q(&d);
  auto ids = [&](const QString& where, const QString& value) {
    q.setSQL("SELECT ID FROM ANAGRAFICA WHERE " + where + " ORDER BY ID");
    q.bind("S", value);
    q.execute();
    QList<int> out;
    while (q.next()) out << q.value(0).asInteger();
    q.close();
    return out;
  };

  q.setSQL("SELECT UPPER(COGNOME) FROM ANAGRAFICA ORDER BY ID");
  q.execute();
  QStringList upper;
  while (q.next()) upper << q.value(0).asString();
  q.close();
  EXPECT_EQ(upper, QStringList({QString::fromUtf8("NICOLÒ"), QString::fromUtf8("D'ALÒ"), QString::fromUtf8("CANTÙ"),
                                QString::fromUtf8("PÈREGO"), QString::fromUtf8("ÌSOLA"), "ROSSI"}));

  struct Case {
    const char* where;
    const char* value;
    QList<int> expected;
  } cases[] = {
      {"COGNOME CONTAINING :S", "alò", {2}},
      {"COGNOME CONTAINING :S", "COLÒ", {1}},
      {"COGNOME CONTAINING :S", "ù", {3}},
      {"UPPER(COGNOME) STARTING WITH UPPER(:S)", "pèr", {4}},
      {"UPPER(COGNOME) = UPPER(:S)", "ìsola", {5}},
      {"COGNOME COLLATE UNICODE_CI = :S", "nicolò", {1}},
      {"COGNOME CONTAINING :S", "o", {1, 4, 5, 6}},  // an accent makes another letter
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(c.where, QString::fromUtf8(c.value)), c.expected) << c.where << " " << c.value;

  // The engine's search for its ICU library was answered here, not by the
  // dynamic linker, and still found the installed one.
  EXPECT_GT(db::icuTriesAnswered(), 0);
}
