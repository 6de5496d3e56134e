#pragma once
// Small routines of the cloud exchange, built into the cloud library, the main
// program and the summaries program: "<br>" texts, the ISO date forms, the
// cipher of enciphered texts, random digits, the cloud's addresses, an e-mail
// test and the reachability test of the cloud host.
#include <QDateTime>
#include <QString>
#include <QStringList>

// Appends lines to text, with "<br>" before each line whenever text is not empty.
void StringsToBrText(const QStringList& lines, QString& text);
// The text's lines (CR, LF or CR LF) joined with "<br>".
QString TextToBrLines(const QString& text);
// Every "<br>" (this case only) becomes CR LF.
QString BrToLines(const QString& text);
// The part after the last "/" (the whole text without one).
QString AfterLastSlash(const QString& text);

// Enciphered texts (credentials, agenda list), sealed through the secret store
// (platform/crypto SecretStore.h); Encrypt throws secrets::SecretError when it
// cannot seal. Decrypt also reads the base64 cipher of older rows (the suite's
// cipher with a fixed key) and gives empty text for anything that does not
// decipher (a sealed text with another key is logged).
QString EncryptString(const QString& text);
QString DecryptString(const QString& text);

// "yyyy-mm-dd" with an optional blank and "hh:nn:ss" (seconds optional) to a
// date-time; an empty text gives an invalid QDateTime (the zero date). A text
// that does not fit raises EConvertError.
QDateTime IsoToDateTime(const QString& text);
QString DateToIso(const QDateTime& value);  // "yyyy-mm-dd"; empty for the zero date
QString DateToIso(const QDate& value);
// "yyyy-mm-dd hh:nn:ss", the time left out at exactly midnight; empty for the zero date.
QString DateTimeToIso(const QDateTime& value);

// Date-times as numbers: days since 30 December 1899, the time as the fraction
// (the exchange's "number" keys). 0 is that day at midnight.
QDateTime NumberToDateTime(double value);
double DateTimeToNumber(const QDateTime& value);

// count (at least 1) digits from the system's random source.
QString RandomDigits(int count);

bool IsValidEmailAddress(const QString& text);

// --- the cloud's addresses, read once (on first use, or by ReadServerRestUrl)
// from config.ini beside the program: [SeverRestUrl] "IP" (the cloud host) and
// [SeverRestTS] "IP" (the tax-card relay host).
void ReadServerRestUrl();
QString ServerRestHost();  // the host as written in config.ini (or the default)
QString ServerRestUrl();   // base address: "https://" + host, "http://" for the test host,
                           // + "/server_rest" for the practice-network test address
void ReadServerTsUrl();
QString ServerTsHost();
QString ServerTsUrl();     // "https://" + host, "http://" + host + "/rendivo" for the network test address

// Defaults and special hosts (each replaceable in config.ini, see the README).
extern const char* const kCloudProductionHost;
extern const char* const kCloudTestHost;
extern const char* const kCloudNetworkTestAddress;
extern const char* const kRelayProductionHost;

// The first IPv4 address of a host name or dotted address; "0.0.0.0" when it
// does not resolve. Never raises.
QString HostToIPv4(const QString& host);
// True when the host answers one ICMP echo within timeoutMs. Uses an ICMP
// datagram socket where the system allows it, else a raw socket (root), else
// answers false. Never raises.
bool PingHost(const QString& host, int timeoutMs = 2000);
