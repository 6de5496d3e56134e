/*
 * Turns the collected signing values into the archive kind and a single XML element of attributes.
 * The kind and the presence of a loaded patient choose one of three layouts, and attribute values
 * pass through the same escaping.
 */
#include "SignatureParams.h"

#include <cmath>

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again.
QString XmlAttributeValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\'': out += QLatin1String("&apos;"); break;
      default: out += c;
    }
  }
  return out;
}

TArchiviazione ParametriArchiviazione(const TParametriFirma& p, const QLocale& locale) {
  QString xml = QStringLiteral("<Parametri");
  auto attr = [&xml](const char* name, const QString& value) {
    xml += QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + XmlAttributeValue(value) + QLatin1Char('"');
  };
  auto amount = [&locale](double v) {
    // asprintf writes a point whatever the system locale, then the point becomes the locale's
    // sign: 1234.5 gives 1234,50 with a comma, without thousands separators.
    QString s = QString::asprintf("%.2f", v);
    s.replace(QLatin1Char('.'), locale.decimalPoint());
    return s;
  };
  auto date = [&locale](const QDate& d) { return d.isValid() ? locale.toString(d, QLocale::ShortFormat) : QString(); };
  TArchiviazione out;
  const bool attive = p.tipo == QLatin1String("Fatturazione");
  const bool passive = p.tipo == QLatin1String("Fatture_passive");
  // An invoice without a loaded patient falls to the next branch and is described by patient and
  // document, with no amounts.
  if ((attive || passive) && p.pazienteCaricato) {
    out.tipo = attive ? QStringLiteral("Fatture_attive") : QStringLiteral("Fatture_passive");
    attr("Anag", p.cognome + QLatin1Char(' ') + p.nome);
    if (attive) {
      if (!p.cf.isEmpty()) attr("CF", p.cf);
    } else {
      // On a supplier invoice cf goes out as PIVA, and CF comes from cfBersani.
      if (!p.cf.isEmpty()) attr("PIVA", p.cf);
      if (!p.cfBersani.isEmpty()) attr("CF", p.cfBersani);
    }
    attr("Num", p.numero);
    attr("Data", date(p.data));
    attr("Imponib", amount(p.importo));
    if (p.importoTasse != 0) attr("Bollo", amount(p.importoTasse));
    if (p.importoIva != 0) attr("IVA", amount(p.importoIva));
    if (p.importoRa != 0) attr("RA", amount(p.importoRa));
    // Tax, VAT and RA are left out when zero, but the total is always written, rounded to cents:
    // 100 + 2 + 22 - 20 gives 104.00.
    attr("Importo", amount(std::round((p.importo + p.importoTasse + p.importoIva + p.importoRa) * 100) / 100));
  } else if (attive || passive || p.tipo == QLatin1String("Lettere")) {
    out.tipo = attive ? QStringLiteral("Fatture_attive") : passive ? QStringLiteral("Fatture_passive") : QStringLiteral("Lettere");
    attr("Anag", p.allCog);
    if (!p.cfPaziente.isEmpty()) attr("CF", p.cfPaziente);
    if (!p.docTipo.isEmpty()) attr("Tipo", p.docTipo);
    if (!p.docTitolo.isEmpty()) attr("Titolo", p.docTitolo);
    attr("Data", date(p.oggi));
  } else {
    out.tipo = QStringLiteral("Altri_Documenti");
    attr("Anag", p.allCog);
    if (!p.cfPaziente.isEmpty()) attr("CF", p.cfPaziente);
    attr("Tipo", p.tipo);
    attr("Data", date(p.oggi));
  }
  out.xml = xml + QStringLiteral("/>");
  return out;
}
