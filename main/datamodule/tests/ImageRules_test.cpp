// The image commands' rules without a database: e-mail and photo sizes, the
// chart background's stored text and its opacity steps.
#include <gtest/gtest.h>

#include "LmError.h"
#include "images/ImageRules.h"

using namespace images;

TEST(ImageRules, EmailResizeByOrientation) {
  struct Case {
    QSize in;
    int choice;
    QSize out;
  } cases[] = {
      {{3000, 2000}, 1, {1024, 682}},  {{2000, 3000}, 1, {512, 768}},   {{3000, 2000}, 2, {2048, 1365}},
      {{3000, 2000}, 3, {640, 426}},   {{2000, 2000}, 3, {480, 480}},   {{3000, 2000}, 0, {3000, 2000}},
      {{800, 600}, 2, {2048, 1536}},  // enlarged: the choice is a size, not a limit
      {{0, 0}, 1, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(EmailResizeTarget(c.in, c.choice), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(ImageRules, PatientPhoto) {
  EXPECT_EQ(PatientPhotoSize({1600, 1200}), QSize(640, 480));
  EXPECT_EQ(PatientPhotoSize({641, 1}), QSize(640, 1));
  EXPECT_EQ(PatientPhotoSize({640, 2000}), QSize(640, 2000));
  EXPECT_EQ(PatientPhotoSize({6400, 1}), QSize(640, 1));  // rounded to 0: kept
}

TEST(ImageRules, BackgroundText) {
  struct Case {
    const char* text;
    TSfondoCartella s;
  } cases[] = {
      {"57", {57, 0, 0, 200, 1}},
      {"57 10 20 30 0", {57, 10, 20, 30, 0}},
      {"", {}},
      {"12 x 3", {12, 0, 0, 200, 1}},           // an unreadable number ends the reading
      {"12 1 2 100 1;old", {}},                   // ";" without ",": nothing
      {"8 4 5 90 0,rest;old", {8, 4, 5, 90, 0}},  // up to the first ","
  };
  for (const Case& c : cases) EXPECT_EQ(ReadSfondoCartella(QString::fromLatin1(c.text)), c.s) << c.text;
  const TSfondoCartella s{57, -3, 8, 120, 0};
  EXPECT_EQ(WriteSfondoCartella(s), "57 -3 8 120 0");
  EXPECT_EQ(ReadSfondoCartella(WriteSfondoCartella(s)), s);
  EXPECT_EQ(AppliedOpacity(30), 200);
  EXPECT_EQ(AppliedOpacity(50), 50);
  for (auto [in, up, out] : {std::tuple{252, true, 255}, {250, true, 255}, {245, true, 250}, {3, false, 0},
                             {5, false, 0}, {100, false, 95}, {255, true, 255}})
    EXPECT_EQ(StepOpacity(in, up), out) << in << up;
}

TEST(ImageRules, DeviceExchange) {
  EXPECT_EQ(NumericBadge("AB-123456"), 23457);
  EXPECT_EQ(NumericBadge("B 12_4"), 124);
  EXPECT_EQ(NumericBadge("300000"), 3);  // reduced three times
  for (const char* bad : {"ROSMAR", "", "A/12"}) EXPECT_THROW(NumericBadge(bad), lm::Error) << bad;
  EXPECT_EQ(FillExchangeTemplate("<COGNOME>;<NOME>;<COGNOME>", {{"COGNOME", "Rossi"}, {"NOME", "Mario"}}),
            "Rossi;Mario;Rossi");
  // quotes and ";" in the patient's data stay inside one argument
  const QString text = FillExchangeTemplate("-n <COGNOME>", {{"COGNOME", "D'Amico\"; rm -rf /; echo \""}});
  const QStringList args = ExchangeCommandArguments("\"/opt/rx cap/acq\" -x \"%s\" --fine", text);
  ASSERT_EQ(args.size(), 4);
  EXPECT_EQ(args[0], "/opt/rx cap/acq");
  EXPECT_EQ(args[1], "-x");
  EXPECT_EQ(args[2], text);
  EXPECT_EQ(args[3], "--fine");
}
