// The stored document of the practice's captions (IMP_MODULE row 10, STRUCT_2),
// apart from the panels that apply it: the readers the fuzz targets compile.
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "EsteticaEtichette.h"

namespace estetica {

// An empty or malformed text ends in a reader error, so it counts as unreadable, not as a document
// without labels.
TEtichette LeggiEtichette(const QString& xml, bool* ok) {
  TEtichette out;
  QXmlStreamReader r(xml);
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name().compare(QLatin1String("label"), Qt::CaseInsensitive) == 0) {
      const QString name = r.attributes().value(QLatin1String("Name")).toString();
      // Reads on to the matching end tag, so a "label" nested in another adds its text to the
      // outer caption and gets no pair of its own.
      const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
      if (!name.isEmpty()) out.append({name, text});
    }
  }
  // An error near the end also discards the pairs already read: callers get the whole document or
  // nothing.
  const bool good = !r.hasError();
  if (ok) *ok = good;
  return good ? out : TEtichette{};
}

QString ScriviEtichette(const TEtichette& labels) {
  if (labels.isEmpty()) return {};
  QString xml;
  QXmlStreamWriter w(&xml);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("Estetica"));
  for (const auto& [name, text] : labels) {
    w.writeStartElement(QStringLiteral("label"));
    w.writeAttribute(QStringLiteral("Name"), name);
    w.writeCharacters(text);
    w.writeEndElement();
  }
  w.writeEndDocument();
  return xml;
}

// A null stored caption comes back as an empty, non-null string, so a null result means only that
// the name is absent.
QString EtichettaDi(const TEtichette& labels, const QString& name) {
  for (const auto& [n, text] : labels)
    if (n == name) return text.isNull() ? QString(QLatin1String("")) : text;
  return {};
}

// For example, L'area becomes Valore originale: 'L''area'.
QString TestoValoreOriginale(const QString& caption) {
  QString quoted = caption;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QStringLiteral("Valore originale: '%1'").arg(quoted);
}

}  // namespace estetica
