/*
 * Checks the utility routines through their public functions: text and date conversions against
 * fixed values, the cipher by round trips and damaged input, and the network calls against the
 * loopback. The cipher and address tests point the program folder at a temporary one, so the key
 * file and config.ini they use are their own. The ping test needs a user who may open an ICMP
 * socket.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <QFile>
#include <QTemporaryDir>

#include "Encryption.h"
#include "FontText.h"
#include "SecretStore.h"
#include "Folders.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "WebClientUtils.h"

TEST(WebClientUtils, BrTexts) {
  EXPECT_EQ(TextToBrLines("uno\r\ndue\ntre\rquattro"), "uno<br>due<br>tre<br>quattro");
  EXPECT_EQ(BrToLines("uno<br>due"), "uno\r\ndue");
  EXPECT_EQ(BrToLines("uno<BR>due"), "uno<BR>due");
  EXPECT_EQ(BrToLines(""), "");
  QString t;
  StringsToBrText({"a", "b"}, t);
  EXPECT_EQ(t, "a<br>b");
  // Appends to the text left by the first call, which shows that a break is put in between
  // separate calls too.
  StringsToBrText({"c"}, t);
  EXPECT_EQ(t, "a<br>b<br>c");
  EXPECT_EQ(AfterLastSlash("a/b/c.pdf"), "c.pdf");
  EXPECT_EQ(AfterLastSlash("c.pdf"), "c.pdf");
}

TEST(WebClientUtils, IsoDates) {
  struct Case { const char* text; QDateTime expected; };
  const Case good[] = {
      {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
      {"2024-03-05 14:05:09", QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9))},
      {"2024-3-5 7:05", QDateTime(QDate(2024, 3, 5), QTime(7, 5))},
  };
  for (const Case& c : good) EXPECT_EQ(IsoToDateTime(c.text), c.expected) << c.text;
  EXPECT_FALSE(IsoToDateTime("").isValid());
  // The cases fail in different ways: wrong layout, a day that does not exist, a "T" where a blank
  // is required, an impossible hour, and plain words.
  for (const char* bad : {"05/03/2024", "2024-02-30", "2024-03-05T10:00:00", "2024-03-05 25:00:00", "ieri"})
    EXPECT_THROW(IsoToDateTime(bad), EConvertError) << bad;
  EXPECT_EQ(DateTimeToIso(QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9))), "2024-03-05 14:05:09");
  EXPECT_EQ(DateTimeToIso(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "2024-03-05");
  EXPECT_EQ(DateTimeToIso(QDateTime()), "");
  EXPECT_EQ(DateToIso(QDateTime(QDate(2024, 3, 5), QTime(14, 5))), "2024-03-05");
  // Day 45387 from the zero day is 5 April 2024, and the half is noon.
  EXPECT_EQ(NumberToDateTime(45387.5), QDateTime(QDate(2024, 4, 5), QTime(12, 0)));
  EXPECT_EQ(NumberToDateTime(0.25), QDateTime(QDate(1899, 12, 30), QTime(6, 0)));
  EXPECT_DOUBLE_EQ(DateTimeToNumber(QDateTime(QDate(2024, 4, 5), QTime(12, 0))), 45387.5);
}

TEST(WebClientUtils, EmailAddresses) {
  EXPECT_TRUE(IsValidEmailAddress("mario.rossi@studio.it"));
  // The address with a trailing blank is refused although it would pass once trimmed: the text is
  // judged as given.
  for (const char* bad : {"", "   ", "mario@studio.it ", "ma(rio@studio.it", "a@b@studio.it", "mario@s", "mario@.studio",
                          "mario@studio.", "@studio.it", "mario@", "mariostudio.it", "mär@studio.it"})
    EXPECT_FALSE(IsValidEmailAddress(QString::fromUtf8(bad))) << bad;
}

TEST(WebClientUtils, CipherRandomDigits) {
  QTemporaryDir install;  // the installation's key beside a config.ini of this test's own
  settings::setProgramFolder(install.path());
  const QString secret = QString::fromUtf8(R"({"usr":"studio","pwd":"pässword"})");
  const QString c = EncryptString(secret);
  EXPECT_FALSE(c.contains("studio"));
  EXPECT_EQ(DecryptString(c), secret);
  EXPECT_NE(EncryptString(secret), c);  // a new salt each time
  QString damaged = c;
  // Picks whichever of the two letters is not there already, so the text is certain to change.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  for (const QString& bad : {QString(), QString("non cifrato"), damaged}) EXPECT_EQ(DecryptString(bad), "");
  EXPECT_TRUE(secrets::IsSealed(c));
  // Rows written by earlier versions (the fixed key of the sources) still read.
  const QString older = QString::fromLatin1(TEncryption("k2m9wopa", 262144).Encrypt(secret.toUtf8()).toBase64());
  // Built with the older cipher directly, because EncryptString now produces only sealed texts.
  EXPECT_EQ(DecryptString(older), secret);
  // Sealed with a key the installation no longer has: nothing, not a crash.
  QFile::remove(secrets::KeyFilePath());
  EXPECT_EQ(DecryptString(c), "");
  settings::setProgramFolder(QString());
  const QString d = RandomDigits(6);
  EXPECT_EQ(d.size(), 6);
  EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(d).hasMatch());
  EXPECT_EQ(RandomDigits(0).size(), 1);
  // two calls in one clock tick differ (the system's random source)
  int same = 0;
  // With 12 digits a chance match has odds of one in 10^12 per pair, so any match points to
  // repeating output.
  for (int i = 0; i < 20; ++i) same += RandomDigits(12) == RandomDigits(12);
  EXPECT_EQ(same, 0);
}

TEST(WebClientUtils, AddressesFromConfigIni) {
  lmtest::TempDir dir;
  settings::setProgramFolder(dir.path());
  struct Case { const char* host; const char* url; };
  // The order counts: the first case needs a config.ini without the key, and each later one
  // overwrites the host of the one before.
  const Case cases[] = {
      {nullptr, "https://api.curanimbus.it"},
      {"cloud.example.it", "https://cloud.example.it"},
      {"test.curanimbus.it", "http://test.curanimbus.it"},
      {"192.168.1.250", "https://192.168.1.250/server_rest"},
  };
  for (const Case& c : cases) {
    if (c.host) settings::IniFile(dir.file("config.ini")).WriteString("SeverRestUrl", "IP", c.host);
    // The addresses are kept after the first read, so each case must ask for a fresh one to see
    // its own host.
    ReadServerRestUrl();
    EXPECT_EQ(ServerRestUrl(), c.url);
    EXPECT_EQ(ServerRestHost(), c.host ? c.host : "api.curanimbus.it");
  }
  settings::IniFile(dir.file("config.ini")).WriteString("SeverRestTS", "IP", "192.168.1.250");
  ReadServerTsUrl();
  EXPECT_EQ(ServerTsUrl(), "http://192.168.1.250/rendivo");
  settings::setProgramFolder(QString());
}

TEST(WebClientUtils, HostsAndPing) {
  EXPECT_EQ(HostToIPv4("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(HostToIPv4("localhost"), "127.0.0.1");
  EXPECT_EQ(HostToIPv4("no-such-host.invalid"), "0.0.0.0");
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(PingHost("no-such-host.invalid"));
  EXPECT_FALSE(PingHost(""));
  // The limit lies below the default timeout of 2000 ms, so names that do not resolve must fail
  // without waiting for a reply.
  EXPECT_LT(t.elapsed(), 1500);
  EXPECT_TRUE(PingHost("127.0.0.1")) << "no ICMP socket available to this user";
}
