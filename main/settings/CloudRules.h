#pragma once
// Rules of the cloud page that need no window: how the practice's cloud row
// (WEBACCOUNT) is read and written, how the service's answers are judged, and
// the patient-area options exchanged with the service.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "Json.h"

namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace settingsdlg {

// WEB_SINCRONIZZA as the page reads it: empty gives "110001", a shorter text
// gains one "1". The six boxes in order: chart detail, appointments, images,
// documents, payments, recalls.
QString ReadSincronizza(const QString& stored);
// Box i is ticked when the flags hold a "1" there; past their end it is not.
bool SincronizzaFlag(const QString& flags, int i);
// The stored period: 0 gives 15 minutes.
int ReadTimeSync(int stored);

// The credentials kept enciphered in WEBDATI_STUDIO: {"usr","pwd","id","email","iva"}.
struct TWebDati {
  QString usr, pwd, id, email, iva;
};
// Nothing when the text does not decipher or is not a JSON object.
std::optional<TWebDati> DecodeWebDati(const QByteArray& stored);
QByteArray EncodeWebDati(const TWebDati& d);
// The CR LF list of agenda databases as stored in WEB_AG (empty: nothing to store).
QString DecodeAgende(const QByteArray& stored);
QByteArray EncodeAgende(const QString& list);

// An answer of the service counts as success only when it is an object with an
// integer "codice" below 11. An empty or missing answer is no success.
bool CloudAnswerOk(const json::Object& answer);
// What the page shows for a refusal: the service's "response_message", or a
// text of ours when the answer carries none.
QString CloudRefusal(const json::Object& answer);
// The practice data of a successful log-in check: the first element of "dati".
json::Object FirstDati(const json::Object& answer);

// The patient-area options: five small integers and thirteen switches.
extern const char* const kCloudOptionNumbers[5];   // field names
extern const char* const kCloudOptionNumberKeys[5];  // the service's keys, same order
extern const char* const kCloudOptionFlags[13];
// Declares the option fields of the in-memory table (one row, not stored).
void DefineCloudOptions(ds::MemDataSet& table);
// Refills the table's one row from the practice data of a log-in check; the
// two limits in hours come as texts.
void FillCloudOptions(ds::MemDataSet& table, const json::Object& dati);
// The options as the service takes them back: numbers as texts.
json::Object CloudOptionsJson(ds::DataSet& table);

}  // namespace settingsdlg
