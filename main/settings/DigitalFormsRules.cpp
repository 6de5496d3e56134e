/*
 * Converts the digital-forms settings between TModDigitale and compact JSON text. Writer and
 * reader use the same key names, so a renamed key must change in both or the setting falls back to
 * its default. The reader is more tolerant than the writer: it also takes values of other JSON
 * types and converts them.
 */
#include "DigitalFormsRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace settingsdlg {

const char* const kNomeCertPrefix = "Nome certificato: ";
const char* const kIdCertPrefix = "Id certificato:";

QByteArray ModDigitaleToJson(const TModDigitale& m) {
  QJsonObject o{{"FirmaAnmnesi", m.FirmaAnmnesi}, {"FirmaDoc", m.FirmaDoc},     {"RegCCLoud", m.RegCCLoud},
                {"FirmaDigitale", m.FirmaDigitale}, {"CertPassw", m.CertPassw}, {"CertCA", m.CertCA},
                {"NomeFirma", m.NomeFirma},         {"IDCert", m.IDCert},       {"Report", m.Report}};
  if (!m.doc.isEmpty()) {
    QJsonArray docs;
    for (const TTabletDoc& d : m.doc) docs.append(QJsonObject{{"nome", d.nome}, {"guid", d.guid}});
    o.insert("doc", docs);
  }
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TModDigitale ModDigitaleFromJson(const QByteArray& text, bool* ok) {
  TModDigitale m;
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  const bool good = err.error == QJsonParseError::NoError && doc.isObject();
  // The caller may pass no ok; the defaults returned on failure then look the same as a stored
  // object holding only defaults.
  if (ok) *ok = good;
  if (!good) return m;
  const QJsonObject o = doc.object();
  auto flag = [&o](const char* k) {
    const QJsonValue v = o.value(QLatin1String(k));
    // true, 1 and "1" switch a flag on; anything else, including the text "true" or an absent key,
    // leaves it off.
    return v.isBool() ? v.toBool() : v.toVariant().toString() == QLatin1String("1");
  };
  auto str = [&o](const char* k) { return o.value(QLatin1String(k)).toVariant().toString(); };
  m.FirmaAnmnesi = flag("FirmaAnmnesi");
  m.FirmaDoc = flag("FirmaDoc");
  m.RegCCLoud = flag("RegCCLoud");
  m.FirmaDigitale = flag("FirmaDigitale");
  m.CertPassw = flag("CertPassw");
  m.CertCA = flag("CertCA");
  m.NomeFirma = str("NomeFirma");
  m.IDCert = str("IDCert");
  m.Report = str("Report");
  // An absent "doc" reads as an empty array, which matches the writer leaving the key out for an
  // empty list.
  for (const QJsonValue& v : o.value(QLatin1String("doc")).toArray()) {
    if (!v.isObject()) continue;  // an element of another shape is passed over
    const QJsonObject d = v.toObject();
    // A guid stored as the text "12" gives 12, and one that is no number gives 0.
    m.doc.append({d.value(QLatin1String("nome")).toVariant().toString(), d.value(QLatin1String("guid")).toVariant().toInt()});
  }
  return m;
}

QString WithoutPrefix(const QString& label, const char* prefix) {
  const QString p = QString::fromLatin1(prefix);
  // The match is exact and only at the start: "Nome certificato: ABC" gives "ABC", and a label
  // without the prefix comes back whole. Since kIdCertPrefix ends at the colon, a blank after it
  // stays in the result.
  return label.startsWith(p) ? label.mid(p.size()) : label;
}

}  // namespace settingsdlg
