/*
 * Translates between the stored cloud settings, the service's JSON and the one-row options table.
 * Credentials and the agenda list pass through DecryptString when read and EncryptString when
 * written. An answer is judged by CloudAnswerOk, its practice data taken with FirstDati and loaded
 * by FillCloudOptions; CloudOptionsJson turns the row back into an object with the same keys.
 * DefineCloudOptions has to come before the fill, because it creates the fields that the fill
 * looks up by name.
 */
#include "CloudRules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "MemDataSet.h"
#include "WebClientUtils.h"

namespace settingsdlg {

QString ReadSincronizza(const QString& stored) {
  if (stored.isEmpty()) return QStringLiteral("110001");
  // One character is added whatever the length: "11000" becomes "110001", but "110" becomes
  // "1101", and SincronizzaFlag then reads the places still absent as off.
  return stored.size() < 6 ? stored + QLatin1Char('1') : stored;
}

bool SincronizzaFlag(const QString& flags, int i) { return i >= 0 && i < flags.size() && flags[i] == QLatin1Char('1'); }

int ReadTimeSync(int stored) { return stored == 0 ? 15 : stored; }

std::optional<TWebDati> DecodeWebDati(const QByteArray& stored) {
  const QString text = DecryptString(QString::fromLatin1(stored));
  if (text.isEmpty()) return std::nullopt;
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  auto s = [&o](const char* k) {
    const QJsonValue v = o.value(QLatin1String(k));
    // A numeric value is accepted as well as a text, so an id of 42 is read as "42"; a fraction is
    // cut off, and an absent key gives an empty text.
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toString();
  };
  return TWebDati{s("usr"), s("pwd"), s("id"), s("email"), s("iva")};
}

QByteArray EncodeWebDati(const TWebDati& d) {
  // The five values are written as texts, so one that was read as a number goes back as a string.
  QJsonObject o{{"usr", d.usr}, {"pwd", d.pwd}, {"id", d.id}, {"email", d.email}, {"iva", d.iva}};
  return EncryptString(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))).toLatin1();
}

QString DecodeAgende(const QByteArray& stored) {
  // Empty bypasses the cipher in both directions, so an empty list is stored as no bytes and read
  // back as empty.
  return stored.isEmpty() ? QString() : DecryptString(QString::fromLatin1(stored));
}

QByteArray EncodeAgende(const QString& list) {
  return list.isEmpty() ? QByteArray() : EncryptString(list).toLatin1();
}

bool CloudAnswerOk(const json::Object& answer) {
  if (!answer || !answer.has(QStringLiteral("codice"))) return false;
  const json::Value v = answer.get(QStringLiteral("codice"));
  bool isNumber = v.type() == json::Type::Integer || v.type() == json::Type::Double;
  if (!isNumber) {
    // The code may also arrive as a text. It must be a whole number once trimmed, so "abc" is
    // refused here, before the comparison in which 10 passes and 11 does not.
    bool ok = false;
    v.asString().trimmed().toInt(&ok);
    isNumber = ok;
  }
  return isNumber && answer.I(QStringLiteral("codice")) < 11;
}

QString CloudRefusal(const json::Object& answer) {
  const QString m = answer ? answer.S(QStringLiteral("response_message")) : QString();
  // The service's own words come first; the two fixed texts tell an answer without a message from
  // no answer at all.
  if (!m.isEmpty()) return m;
  return answer ? QStringLiteral("Risposta di Curanimbus non valida") : QStringLiteral("Nessuna risposta da Curanimbus");
}

json::Object FirstDati(const json::Object& answer) {
  return answer ? answer.A(QStringLiteral("dati")).objectAt(0) : json::Object();
}

// Paired by index with kCloudOptionNumberKeys: the first two entries are named differently in the
// table and in the service, the other three alike. A new entry must go at the same place in both
// arrays, and the loops that count to 5 must follow.
const char* const kCloudOptionNumbers[5] = {"ore_limite_annullamento_app", "ore_limite_conferma_app",
                                            "gg_cancellazione_appuntamenti", "gg_cancellazione_documenti",
                                            "gg_cancellazione_messaggi"};
const char* const kCloudOptionNumberKeys[5] = {"ore_limite_annullamento_appuntamento",
                                               "ore_limite_conferma_appuntamento", "gg_cancellazione_appuntamenti",
                                               "gg_cancellazione_documenti", "gg_cancellazione_messaggi"};
// These names serve both as table fields and as the service's keys, so one array is enough.
const char* const kCloudOptionFlags[13] = {
    "area_prestazioni",           "area_pagamenti",       "area_appuntamenti",       "area_cicli_cure",
    "area_diario",                "area_documenti",       "area_messaggi",           "push_modifica_appuntamento",
    "push_nuovo_documento",       "push_nuovo_appuntamento", "push_promozioni",      "push_notizie",
    "push_nuovo_messaggio"};

void DefineCloudOptions(ds::MemDataSet& table) {
  // The old field list is dropped with the table closed, so a repeated call does not add the
  // fields twice.
  table.close();
  table.clearFields();
  for (const char* f : kCloudOptionNumbers) table.addField(QString::fromLatin1(f), ds::FieldType::SmallInt);
  for (const char* f : kCloudOptionFlags) table.addField(QString::fromLatin1(f), ds::FieldType::Boolean);
  table.open();
}

void FillCloudOptions(ds::MemDataSet& table, const json::Object& dati) {
  if (!table.active()) table.open();
  // Emptying before the append keeps the table at one row however often it is refilled.
  table.emptyTable();
  table.append();
  for (int i = 0; i < 5; ++i) {
    const QString key = QString::fromLatin1(kCloudOptionNumberKeys[i]);
    // The two hour limits come as texts; a text that is no number counts as 0.
    table.fieldByName(QString::fromLatin1(kCloudOptionNumbers[i])).setAsInteger(int(dati.S(key).trimmed().toInt()));
  }
  for (const char* f : kCloudOptionFlags)
    table.fieldByName(QString::fromLatin1(f)).setAsBoolean(dati.B(QString::fromLatin1(f)));
  table.post();
}

json::Object CloudOptionsJson(ds::DataSet& table) {
  json::Object o = json::Object::New();
  // Reads the current row, so the table must be open and standing on it. A limit of 24 goes out as
  // the text "24", whereas the switches below go out as JSON booleans.
  for (int i = 0; i < 5; ++i)
    o.set(QString::fromLatin1(kCloudOptionNumberKeys[i]),
          QString::number(table.fieldByName(QString::fromLatin1(kCloudOptionNumbers[i])).asInteger()));
  for (const char* f : kCloudOptionFlags)
    o.set(QString::fromLatin1(f), table.fieldByName(QString::fromLatin1(f)).asBoolean());
  return o;
}

}  // namespace settingsdlg
