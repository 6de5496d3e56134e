// Rules of the patient pages and of the registration form.
#include <gtest/gtest.h>

#include "FontText.h"
#include "WebClientPazRules.h"

namespace {
json::Object parsed(const char* text) { return json::parseObject(QString::fromUtf8(text)); }
}  // namespace

// CapitalizeWords raises a letter at the start or after a space, not after an apostrophe.
// ProposedUserName prefers the mobile number without its spaces; otherwise it joins surname and
// name with a dot, in lower case and without spaces and signs. No surname gives no proposal.
TEST(PazRules, NamesAndUserNames) {
  EXPECT_EQ(CapitalizeWords("maria de rossi"), "Maria De Rossi");
  EXPECT_EQ(CapitalizeWords("d'amico  luigi"), "D'amico  Luigi");
  EXPECT_EQ(CapitalizeWords("èlia"), "èlia");  // only a to z
  struct Case { const char *mobile, *surname, *name, *user; };
  const Case cases[] = {
      {"", "Rossi", "Mario", "rossi.mario"},
      {"333 1234567", "Rossi", "Mario", "3331234567"},
      {"", "D'Amico", "", "damico"},
      {"", "De Rossi", "Anna Maria", "derossi.annamaria"},
      {"", "", "Mario", ""},
      {"", "A*#%<>[]+b", "", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposedUserName(c.mobile, c.surname, c.name), c.user) << c.surname;
  EXPECT_EQ(NewPatientUserName("De Rossi", "Maria"), "derossimaria");
}

// The result is the first number as a percentage of the second; the third is the value kept when
// the second is 0.
TEST(PazRules, CycleProgress) {
  EXPECT_EQ(CycleProgress(50, 0, 7), 7);        // a quote of 0 leaves it
  EXPECT_EQ(CycleProgress(333.33, 333.33, 0), 100);
  EXPECT_EQ(CycleProgress(1, 8, 0), 12);        // 12.5: half to even
  EXPECT_EQ(CycleProgress(3, 8, 0), 38);        // 37.5
  EXPECT_EQ(CycleProgress(1, 3, 0), 33);
}

TEST(PazRules, NextRecall) {
  const QDate today(2025, 4, 15);
  EXPECT_FALSE(NextRecall(QDate(), 1, today).isValid());
  // Steps of one month run until the date is no longer past, each from the result before: 31
  // January, 28 February, 28 March, 28 April. Counting from the original day would give 30 April.
  EXPECT_EQ(NextRecall(QDate(2025, 1, 31), 1, today), QDate(2025, 4, 28));
  EXPECT_EQ(NextRecall(QDate(2024, 1, 31), 1, QDate(2024, 4, 15)), QDate(2024, 4, 29));
  EXPECT_EQ(NextRecall(today, 6, today), today);
  // An interval of 0 returns the past date unchanged, as stepping by nothing would never reach
  // today.
  EXPECT_EQ(NextRecall(QDate(2024, 3, 1), 0, today), QDate(2024, 3, 1));
  EXPECT_EQ(NextRecall(QDate(2025, 6, 1), 3, today), QDate(2025, 6, 1));
  // Six months on is exactly today, which is accepted; a day later in the next case gives 16
  // April.
  EXPECT_EQ(NextRecall(QDate(2024, 10, 15), 6, today), today);
  EXPECT_EQ(NextRecall(QDate(2024, 10, 16), 6, today), QDate(2025, 4, 16));
  EXPECT_EQ(WholeNumber(" 12 "), 12);
  EXPECT_THROW(WholeNumber("1.5"), EConvertError);
}

TEST(PazRules, AppointmentsAndDocuments) {
  const QDate d(2025, 3, 10);
  // Starts are rounded down to the half hour.
  EXPECT_EQ(NewAppointmentStart(QDateTime(d, QTime(10, 29, 59))), QDateTime(d, QTime(10, 0)));
  EXPECT_EQ(NewAppointmentStart(QDateTime(d, QTime(10, 30))), QDateTime(d, QTime(10, 30)));
  const QDateTime start(d.addDays(2), QTime(9, 0));
  // The end moves to the start's day and keeps its time if that is later than the start. 8:00 is
  // before 9:00, so the end becomes start plus 1800 seconds, 9:30.
  EXPECT_EQ(AppointmentEndAfterStart(start, QDateTime(d, QTime(9, 30))), QDateTime(d.addDays(2), QTime(9, 30)));
  EXPECT_EQ(AppointmentEndAfterStart(start, QDateTime(d, QTime(8, 0))), start.addSecs(1800));
  EXPECT_TRUE(PdfSizeAccepted(512000));
  EXPECT_FALSE(PdfSizeAccepted(512001));
  // The extension is compared without regard to case, and an image overrides the type passed in.
  EXPECT_EQ(DocumentTypeFor("/tmp/A.PNG", "Consenso"), "Immagine");
  EXPECT_EQ(DocumentTypeFor("/tmp/a.doc", "Consenso"), "Consenso");
}

TEST(PazRules, MessagesAndPromotions) {
  const QDate today(2025, 3, 10);
  // Choice 0 goes back seven days; choice 3 gives a date so early that it hardly limits anything.
  EXPECT_EQ(MessagesReferenceDate(0, today), QDate(2025, 3, 3));
  EXPECT_EQ(MessagesReferenceDate(3, today), QDate(1899, 12, 30));
  EXPECT_EQ(MessagesPath(true, true), "/messaggios/index_inviati.json");
  EXPECT_EQ(MessagesPath(false, true), "/messaggios/index_anonimi.json");
  EXPECT_EQ(MessagesPath(false, false), "/messaggios/index_ricevuti.json");
  struct Case { const char *json, *sender; };
  // The mere presence of "contatore_broadcast", even as 0, wins over "stato" 2, which in turn
  // hides a known surname. An empty surname falls back to the id.
  const Case cases[] = {
      {R"({"contatore_broadcast":0,"cognome":"Rossi","stato":"2"})", "Messaggio Generale"},
      {R"({"cognome":"Rossi","nome":"Mario","stato":"1"})", "Rossi Mario"},
      {R"({"cognome":"","id_web_paz":"P9"})", "P9"},
      {R"({"cognome":"Rossi","stato":"2"})", "da anonimo"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageSender(parsed(c.json)), c.sender) << c.json;
  EXPECT_FALSE(MessageRead(parsed(R"({"letto":"0"})")));
  EXPECT_TRUE(MessageRead(parsed(R"({"letto":""})")));
  EXPECT_TRUE(MessageRead(parsed(R"({"letto":1})")));
  // The last day itself still counts as running; only the day after turns the row grey, even with
  // the flag set.
  EXPECT_EQ(PromoRowLook(today.addDays(-1), true, today), TRowLook::Grey);
  EXPECT_EQ(PromoRowLook(today, true, today), TRowLook::Bold);
  EXPECT_EQ(PromoRowLook(QDate(), false, today), TRowLook::Normal);
}
