// A stand-in of the SMS library for the tests: each call appends
// "text|badge|cell" and a line feed to the file named by LM_TEST_SMS_LOG.
#include <QFile>
#include <QString>

extern "C" void SmsAppSend(const char16_t* text, const char16_t* badge, const char16_t* cell) {
  QFile f(qEnvironmentVariable("LM_TEST_SMS_LOG"));
  if (!f.open(QIODevice::Append)) return;
  const QString line = QString::fromUtf16(text) + '|' + QString::fromUtf16(badge) + '|' + QString::fromUtf16(cell);
  f.write(line.toUtf8() + '\n');
}
