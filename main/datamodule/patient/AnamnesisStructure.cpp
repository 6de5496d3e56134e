/*
 * Turns the questionnaire structure from XML text into records and back, and derives from those
 * records the SQL that adds the missing columns and reads the alert fields. LoadStructure takes
 * names as they stand; they are checked when a statement is built, because they go into the SQL as
 * text and not as parameters. BreakPointLine then turns each value read by the alert query into a
 * line to show. The alert sound goes through a player function held for the whole program, which
 * has to be set before a sound can be heard.
 */
#include "AnamnesisStructure.h"

#include <QDate>
#include <QDomDocument>

#include "LmError.h"
#include "LogFile.h"
#include "SqlKeywords.h"

namespace anamnesis {

namespace {

// Spaces around the number are accepted. A missing attribute reads as an empty string, fails the
// conversion and so throws like a text that is no number.
int number(const QDomElement& e, const char* attribute) {
  bool ok = false;
  const int n = e.attribute(QString::fromLatin1(attribute)).trimmed().toInt(&ok);
  if (!ok)
    throw lm::Error(QStringLiteral("Struttura anamnesi: valore %1 non numerico in %2 \"%3\"")
                        .arg(QString::fromLatin1(attribute), e.tagName(), e.attribute(QStringLiteral("Name"))));
  return n;
}

QString checkedName(const QString& name) {
  const QString n = db::CheckedColumnName(name);
  if (n.isEmpty()) throw lm::Error(QStringLiteral("Struttura anamnesi: nome di campo non valido \"%1\"").arg(name));
  return n;
}

}  // namespace

AnamnesisStructure LoadStructure(const QString& xml) {
  AnamnesisStructure s;
  QDomDocument doc;
  // Empty or malformed XML is not an error here: the caller gets a structure with present false.
  // Only a bad number inside a "fields" element throws.
  if (xml.trimmed().isEmpty() || !doc.setContent(xml)) return s;
  const QDomElement fields = doc.documentElement().firstChildElement(QStringLiteral("fields"));
  if (fields.isNull()) return s;
  s.present = true;
  s.numero = number(fields, "numero");
  // The children may come in any order and unknown tags are passed over. Fields keep their order
  // in the text, which AlterStatement relies on to tell the base columns from the practice's own;
  // if "wave" is repeated, the last one counts.
  for (QDomElement e = fields.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.tagName() == QLatin1String("field")) {
      s.fields.append({e.attribute(QStringLiteral("Name")), qint16(number(e, "Type")), qint16(number(e, "Size"))});
    } else if (e.tagName() == QLatin1String("breakpoint")) {
      s.breakPoints.append(
          {e.attribute(QStringLiteral("Name")), number(e, "Type"), e.attribute(QStringLiteral("Component"))});
    } else if (e.tagName() == QLatin1String("wave")) {
      s.wave = e.attribute(QStringLiteral("file"));
    }
  }
  return s;
}

QString SaveStructure(const FieldRecordArray& fields, const FieldBreakPointArray& breakPoints, const QString& wave) {
  if (fields.size() <= BaseColumns && breakPoints.isEmpty()) return QString();
  QDomDocument doc;
  QDomElement root = doc.createElement(QStringLiteral("field_info"));
  doc.appendChild(root);
  QDomElement list = doc.createElement(QStringLiteral("fields"));
  list.setAttribute(QStringLiteral("numero"), int(fields.size()));
  root.appendChild(list);
  for (const FieldRecord& f : fields) {
    QDomElement e = doc.createElement(QStringLiteral("field"));
    e.setAttribute(QStringLiteral("Name"), f.FieldName);
    e.setAttribute(QStringLiteral("Type"), int(f.FieldType));
    e.setAttribute(QStringLiteral("Size"), int(f.FieldSize));
    list.appendChild(e);
  }
  for (const FieldBreakPoint& b : breakPoints) {
    QDomElement e = doc.createElement(QStringLiteral("breakpoint"));
    e.setAttribute(QStringLiteral("Name"), b.FieldName);
    e.setAttribute(QStringLiteral("Type"), b.FieldType);
    e.setAttribute(QStringLiteral("Component"), b.ComponentName);
    list.appendChild(e);
  }
  // The default sound is not written, so it comes back from LoadStructure as an empty wave.
  if (!wave.isEmpty() && wave != QLatin1String(DefaultWave)) {
    QDomElement e = doc.createElement(QStringLiteral("wave"));
    e.setAttribute(QStringLiteral("file"), wave);
    list.appendChild(e);
  }
  return doc.toString(1);
}

QString ColumnType(const FieldRecord& f) {
  switch (f.FieldType) {
    case 2: return QStringLiteral("SMALLINT");
    case 11: return QStringLiteral("DATE");
    case 16: return QStringLiteral("Blob SUB_TYPE 0");
    // FieldSize is one more than the text length: 51 gives VARCHAR(50).
    default: return QStringLiteral("VARCHAR(%1)").arg(f.FieldSize - 1);
  }
}

QString AlterStatement(const FieldRecordArray& fields, const QSet<QString>& existing) {
  QStringList lines;
  QSet<QString> added;
  // Indexes 0 to 44 are the base columns and are neither checked nor added. With 47 fields only
  // indexes 45 and 46 are looked at.
  for (int i = BaseColumns; i < fields.size(); ++i) {
    const FieldRecord& f = fields[i];
    const QString name = checkedName(f.FieldName);
    // The checks come before the test for existing columns, so a bad type or size is refused even
    // when the column is already there. Sizes 2 to 8192 give VARCHAR(1) to VARCHAR(8191); at 4
    // bytes a character the longest takes 32764 bytes, just within Firebird's limit of 32765.
    if (f.FieldType < 0 || f.FieldType > 18)
      throw lm::Error(QStringLiteral("Struttura anamnesi: tipo %1 non valido per il campo %2").arg(f.FieldType).arg(name));
    // A text column of UTF8 characters: at most 8191 of them.
    if (f.FieldType != 2 && f.FieldType != 11 && f.FieldType != 16 && (f.FieldSize < 2 || f.FieldSize > 8192))
      throw lm::Error(
          QStringLiteral("Struttura anamnesi: dimensione %1 non valida per il campo %2").arg(f.FieldSize).arg(name));
    // A name listed twice is added once, with the type of its first appearance; a second ADD would
    // make the whole statement fail.
    if (existing.contains(name) || added.contains(name)) continue;
    added.insert(name);
    // Every line but the first starts with the comma, for example "ADD A SMALLINT" followed by
    // ",ADD B VARCHAR(50)".
    lines << (lines.isEmpty() ? QString() : QStringLiteral(",")) + "ADD " + name + ' ' + ColumnType(f);
  }
  if (lines.isEmpty()) return QString();
  return QStringLiteral("Alter table anamnesi\n") + lines.join('\n');
}

QString BreakPointQuery(const FieldBreakPointArray& breakPoints) {
  if (breakPoints.isEmpty()) return QString();
  QStringList names;
  // The columns follow the order of the alert fields, so result column n belongs to
  // breakPoints[n].
  for (const FieldBreakPoint& b : breakPoints) names << checkedName(b.FieldName);
  return "select " + names.join(QStringLiteral("\n,")) + QStringLiteral("\nfrom anamnesi where codice_cliente = :codice_cliente");
}

QString BreakPointLine(const FieldBreakPoint& bp, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QString();
  const QString label = bp.ComponentName + QStringLiteral(": ");
  switch (bp.FieldType) {
    case 1:
    case 2: {
      // A number speaks when it is 1 (a ticked box); a text when it is not empty.
      const int t = value.typeId();
      // The type of the value decides, not the type of the field: a numeric 0 or 2 gives no line,
      // while the text "0" is shown as it is.
      if (t == QMetaType::Int || t == QMetaType::Short || t == QMetaType::LongLong || t == QMetaType::Double ||
          t == QMetaType::Bool)
        return value.toInt() == 1 ? label + QStringLiteral("Si") : QString();
      const QString text = value.toString();
      return text.trimmed().isEmpty() ? QString() : label + text;
    }
    case 11: {
      const QDate d = value.toDate();
      return d.isValid() ? label + d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    default: {
      const QString text = value.toString();
      return text.trimmed().isEmpty() ? QString() : label + text;
    }
  }
}

namespace {
// Being a local static, the player is constructed on first use, so it can be set or called at any
// point of the start-up.
std::function<void(const QString&)>& player() {
  static std::function<void(const QString&)> p;
  return p;
}
}  // namespace

void SetAlertSoundPlayer(std::function<void(const QString& path)> p) { player() = std::move(p); }

void PlayAlertSound(const QString& path) {
  if (player()) player()(path);
}

}  // namespace anamnesis
