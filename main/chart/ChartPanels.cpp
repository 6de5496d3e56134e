/*
 * Converts the side panels' data to and from JSON text and picks the register tags that have
 * records, keeping no state between calls.
 */
#include "ChartPanels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace chartpanels {

QString FamilyBadgesJson(const QStringList& badges) {
  QJsonArray a;
  for (const QString& b : badges) a.append(b);
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QList<TFamilyAppointment> ParseFamilyAppointments(const QString& answer, const QMap<QString, QString>& names,
                                                  QString* error) {
  QList<TFamilyAppointment> rows;
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8(), &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
    if (error) *error = QStringLiteral("Risposta dell'agenda non leggibile");
    return rows;
  }
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject()) continue;
    const QJsonObject o = v.toObject();
    const QJsonValue b = o.value(QStringLiteral("badge"));
    // The badge may come as text or as a number: 12 and "12" both become the key "12" for names.
    // Any other type gives an empty badge, yet the row is still added.
    const QString badge = b.isString() ? b.toString() : (b.isDouble() ? QString::number(b.toInteger()) : QString());
    rows.append({badge, o.value(QStringLiteral("app")).toString(), names.value(badge)});
  }
  return rows;
}

QList<int> RegisterTagsWithRecords(const QMap<int, int>& countByVisClinica, const QList<int>& tags) {
  QList<int> bold;
  for (int tag : tags)
    if (countByVisClinica.value(tag + 1) > 0) bold << tag;
  return bold;
}

}  // namespace chartpanels
