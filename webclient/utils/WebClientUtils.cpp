/*
 * Converts the texts, dates and numbers exchanged with the cloud, enciphers and deciphers stored
 * texts, and works out the base addresses of two servers. The conversions keep no state. The
 * addresses are read from the configuration into one mutex-guarded record on first use and served
 * from there, so a changed configuration shows only after the matching Read function is called
 * again.
 */
#include "WebClientUtils.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>

#include "Encryption.h"
#include "FontText.h"  // EConvertError
#include "IniFile.h"
#include "SecretStore.h"
#include "dbNameUtils.h"

const char* const kCloudProductionHost = "api.curanimbus.it";
const char* const kCloudTestHost = "test.curanimbus.it";
const char* const kCloudNetworkTestAddress = "192.168.1.250";
const char* const kRelayProductionHost = "portale.rendivo.it";

namespace {
// Older rows only: enciphered texts are written through the secret store.
const char* const kCipherKey = "k2m9wopa";
constexpr int kCipherBlock = 262144;
const QDate kZeroDay(1899, 12, 30);
}  // namespace

void StringsToBrText(const QStringList& lines, QString& text) {
  for (const QString& l : lines) {
    // The test is on the text so far, not on the line's position: {"", "a"} appended to an empty
    // text gives "a", with no leading break.
    if (!text.isEmpty()) text += QLatin1String("<br>");
    text += l;
  }
}

QString TextToBrLines(const QString& text) {
  // The pair has to come first among the alternatives; otherwise "\r\n" would match as two breaks
  // and add an empty line.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  return text.split(breaks).join(QLatin1String("<br>"));
}

QString BrToLines(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("<br>"), QLatin1String("\r\n"));
  return out;
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is returned.
QString AfterLastSlash(const QString& text) { return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1); }

QString EncryptString(const QString& text) { return secrets::Seal(text); }

QString DecryptString(const QString& text) {
  // Sealed texts are recognised by their form and never fall through to the older cipher, even
  // when opening them fails.
  if (secrets::IsSealed(text.trimmed())) {
    try {
      return secrets::Open(text.trimmed());
    } catch (const secrets::SecretError& e) {
      qWarning().noquote() << e.message();
      return QString();
    }
  }
  // Older rows: the cipher with the key of the earlier versions.
  const QByteArray raw = QByteArray::fromBase64(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Input that is not valid base64 decodes to nothing because of the abort option, so plain text
  // stored by mistake ends here as empty.
  if (raw.isEmpty()) return QString();
  // Key and block size must both stay as they are, or rows already stored with them can no longer
  // be read.
  TEncryption c(QString::fromLatin1(kCipherKey), kCipherBlock);
  QByteArray plain;
  if (!c.Decrypt(raw, plain)) return QString();
  return QString::fromUtf8(plain);
}

QDateTime IsoToDateTime(const QString& text) {
  if (text.isEmpty()) return QDateTime();
  static const QRegularExpression re(
      QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?: +(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
  const auto m = re.match(text);
  if (m.hasMatch()) {
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Seconds left out give an empty capture, which toInt turns into 0: "7:05" becomes 07:05:00.
    const QTime t = m.captured(4).isEmpty() ? QTime(0, 0)
                                             : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only the digits' layout. Values such as 2024-02-30 or 25:00:00 match it
    // and are refused here, falling through to the throw.
    if (d.isValid() && t.isValid()) return QDateTime(d, t);
  }
  throw EConvertError(QStringLiteral("'%1' non è una data valida").arg(text));
}

QString DateToIso(const QDate& value) { return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

QString DateToIso(const QDateTime& value) { return value.isValid() ? DateToIso(value.date()) : QString(); }

QString DateTimeToIso(const QDateTime& value) {
  if (!value.isValid()) return QString();
  const QTime t = value.time();
  if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0) return DateToIso(value.date());
  return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime NumberToDateTime(double value) {
  // Whole days count from the zero day; the fraction is the time of day on
  // either side of it, as the exchange's numbers were written.
  const double days = std::trunc(value);
  // The fraction counts forward from midnight even for negative numbers: -1.25 gives day -1, 29
  // December 1899, and 0.25 * 86400000 = 21600000 ms, so 06:00.
  const qint64 ms = qRound64(std::fabs(value - days) * 86400000.0);
  return QDateTime(kZeroDay.addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
}

double DateTimeToNumber(const QDateTime& value) {
  // An invalid date-time gives the same 0 as midnight of the zero day, so the two cannot be told
  // apart afterwards.
  if (!value.isValid()) return 0;
  const double days = double(kZeroDay.daysTo(value.date()));
  const double frac = value.time().msecsSinceStartOfDay() / 86400000.0;
  // Mirrors NumberToDateTime: before the zero day the time is subtracted, so 29 December 1899
  // 06:00 is -1 - 0.25 = -1.25.
  return days >= 0 ? days + frac : days - frac;
}

QString RandomDigits(int count) {
  static const char digits[] = "1234567890";
  QString out;
  for (int i = 0; i < qMax(1, count); ++i) out += QLatin1Char(digits[QRandomGenerator::system()->bounded(10)]);
  return out;
}

bool IsValidEmailAddress(const QString& text) {
  if (text.trimmed().isEmpty()) return false;
  // Lower-casing lets the list below catch capital umlauts with the small letters alone.
  const QString lower = text.toLower();
  for (const QString& bad : {QStringLiteral(" "), QStringLiteral("ä"), QStringLiteral("ö"), QStringLiteral("ü"),
                             QStringLiteral("ß"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("("),
                             QStringLiteral(")"), QStringLiteral(":")})
    if (lower.contains(bad)) return false;
  const qsizetype at = text.indexOf(QLatin1Char('@'));
  if (at <= 0 || at == text.size() - 1) return false;
  const QString domain = text.mid(at + 1);
  if (domain.contains(QLatin1Char('@'))) return false;
  if (domain.size() < 2) return false;
  const qsizetype dot = domain.indexOf(QLatin1Char('.'));
  // A domain's first dot may be neither its first nor its last character: ".studio" gives index 0
  // and "studio." gives 6, the last one.
  return dot > 0 && dot != domain.size() - 1;
}

// --- addresses

namespace {
struct Addresses {
  QMutex mutex;
  bool restRead = false, tsRead = false;
  QString restHost, restUrl, tsHost, tsUrl;
};
// A function-local static is built on first call, so the record is ready even if an address is
// asked for during static initialisation.
Addresses& addresses() {
  static Addresses a;
  return a;
}
}  // namespace

void ReadServerRestUrl() {
  const auto ini = OpenConfigIni();
  const QString section = QStringLiteral("SeverRestUrl");
  const QString host = ini->ReadString(section, QStringLiteral("IP"), QString::fromLatin1(kCloudProductionHost)).trimmed();
  const QString testHost = ini->ReadString(section, QStringLiteral("host_test"), QString::fromLatin1(kCloudTestHost));
  const QString netTest =
      ini->ReadString(section, QStringLiteral("host_rete"), QString::fromLatin1(kCloudNetworkTestAddress));
  QString url = (host.compare(testHost, Qt::CaseInsensitive) == 0 ? QStringLiteral("http://") : QStringLiteral("https://")) + host;
  if (host == netTest) url += QStringLiteral("/server_rest");
  // Locked only now, so other threads are not held up while the configuration is read; host and
  // address are then replaced together.
  QMutexLocker lock(&addresses().mutex);
  addresses().restHost = host;
  addresses().restUrl = url;
  addresses().restRead = true;
}

QString ServerRestHost() {
  // Has to run before the lock is taken: ReadServerRestUrl locks the same non-recursive mutex and
  // would otherwise deadlock.
  if (!addresses().restRead) ReadServerRestUrl();
  QMutexLocker lock(&addresses().mutex);
  return addresses().restHost;
}

QString ServerRestUrl() {
  if (!addresses().restRead) ReadServerRestUrl();
  QMutexLocker lock(&addresses().mutex);
  return addresses().restUrl;
}

void ReadServerTsUrl() {
  const auto ini = OpenConfigIni();
  const QString section = QStringLiteral("SeverRestTS");
  const QString host = ini->ReadString(section, QStringLiteral("IP"), QString::fromLatin1(kRelayProductionHost)).trimmed();
  const QString netTest =
      ini->ReadString(section, QStringLiteral("host_rete"), QString::fromLatin1(kCloudNetworkTestAddress));
  const QString url = host == netTest ? QStringLiteral("http://") + host + QStringLiteral("/rendivo") : QStringLiteral("https://") + host;
  QMutexLocker lock(&addresses().mutex);
  addresses().tsHost = host;
  addresses().tsUrl = url;
  addresses().tsRead = true;
}

QString ServerTsHost() {
  if (!addresses().tsRead) ReadServerTsUrl();
  QMutexLocker lock(&addresses().mutex);
  return addresses().tsHost;
}

QString ServerTsUrl() {
  if (!addresses().tsRead) ReadServerTsUrl();
  QMutexLocker lock(&addresses().mutex);
  return addresses().tsUrl;
}
