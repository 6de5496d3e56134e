/*
 * Keeps the three fold tables in step with their XML form and looks a measurement up in them.
 * Field names are the link: DefinisciTabellaDurnin names them "1", "2" and so on, import and
 * export put "C" before them to form attribute names, and the lookup uses the same numbers as
 * columns. The tables must be defined before LeggiTabelleDurnin opens and fills them, and filled
 * before CalcolaDurnin can find a row. The functions hold no state of their own.
 */
#include "EsteticaPliche.h"

#include <QDomDocument>
#include <QXmlStreamWriter>

#include "EsteticaRecord.h"
#include "LmError.h"
#include "MemDataSet.h"

namespace estetica {

namespace {

// Same order as the table arrays below: men, women, normal.
const char* const kFigli[] = {"fieldM", "fieldF", "fieldN"};

// Drops a row still being edited, then leaves the table open and empty.
void Riapri(ds::MemDataSet& t) {
  if (t.active() && t.isEditing()) t.cancel();
  if (!t.active()) t.open();
  t.emptyTable();
}

}  // namespace

void DefinisciTabellaDurnin(ds::MemDataSet& t, bool normale) {
  t.close();
  t.clearFields();
  const QStringList captions = normale ? QStringList{"Fino a eta", "Femmina", "Maschio"}
                                       : QStringList{"Somma Pliche", "0-29", "30-39", "40-49", "50-99"};
  for (int i = 0; i < captions.size(); ++i)
    t.addField(QString::number(i + 1), ds::FieldType::String, 20).setDisplayLabel(captions[i]);
}

void ImportaRigaDurnin(const QDomElement& record, ds::DataSet& t) {
  t.append();
  for (int i = 0; i < t.fieldCount(); ++i) {
    ds::Field& f = t.field(i);
    const QString a = QLatin1Char('C') + f.fieldName();
    if (record.hasAttribute(a)) f.setAsString(record.attribute(a).left(20));
  }
  t.post();
}

// A row still being edited is posted first so that it gets exported too. A closed table writes no
// rows.
void EsportaTabellaDurnin(ds::DataSet& t, QXmlStreamWriter& xml) {
  if (!t.active()) return;
  if (t.isEditing()) t.post();
  t.first();
  while (!t.eof()) {
    xml.writeStartElement(QStringLiteral("Record"));
    for (int i = 0; i < t.fieldCount(); ++i) {
      const ds::Field& f = t.field(i);
      xml.writeAttribute(QLatin1Char('C') + f.fieldName(), f.asString());
    }
    xml.writeEndElement();
    t.next();
  }
  t.first();
}

bool LeggiTabelleDurnin(const QByteArray& xml, const TTabelleDurnin& t) {
  ds::MemDataSet* tables[] = {t.uomini, t.donne, t.normali};
  // Emptied before the document is checked, so that a failed read leaves no rows from an earlier
  // one.
  for (ds::MemDataSet* m : tables) Riapri(*m);
  QDomDocument doc;
  if (xml.isEmpty() || !doc.setContent(xml)) return false;
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String("Durnin")) return false;
  for (int i = 0; i < 3; ++i) {
    tables[i]->disableControls();
    for (QDomElement r = root.firstChildElement(QString::fromLatin1(kFigli[i])).firstChildElement(QStringLiteral("Record"));
         !r.isNull(); r = r.nextSiblingElement(QStringLiteral("Record")))
      ImportaRigaDurnin(r, *tables[i]);
    tables[i]->first();
    tables[i]->enableControls();
  }
  return true;
}

QByteArray ScriviTabelleDurnin(const TTabelleDurnin& t) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("Durnin"));
  ds::MemDataSet* tables[] = {t.uomini, t.donne, t.normali};
  for (int i = 0; i < 3; ++i) {
    xml.writeStartElement(QString::fromLatin1(kFigli[i]));
    EsportaTabellaDurnin(*tables[i], xml);
    xml.writeEndElement();
  }
  xml.writeEndDocument();
  return out;
}

bool DocumentoDurnin(const QByteArray& xml) {
  QDomDocument doc;
  if (xml.isEmpty() || !doc.setContent(xml)) return false;
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String("Durnin")) return false;
  for (const char* figlio : kFigli)
    if (root.firstChildElement(QString::fromLatin1(figlio)).isNull()) return false;
  return true;
}

// A sum of 47 leaves 2 and goes down to 45, 48 leaves 3 and goes up to 50, and 12 goes to 10 and
// is then lifted to 15.
int SommaPlicheTabella(int somma) {
  const int resto = somma % 5;
  int s = somma - resto;
  if (resto == 3 || resto == 4) s += 5;
  return s < 15 ? 15 : s;
}

QString FasciaEta(int eta) {
  if (eta < 30) return QStringLiteral("2");
  if (eta < 40) return QStringLiteral("3");
  if (eta < 50) return QStringLiteral("4");
  return QStringLiteral("5");
}

// Any sex other than exactly "M", an empty one included, reads the women's table. With a sum of 48
// and age 35 the row whose field "1" is "50" is located and its field "3" becomes t1.
TEsitoDurnin CalcolaDurnin(const std::optional<int>& somma, const QString& eta, const QString& sesso,
                           const TTabelleDurnin& t) {
  ds::MemDataSet& tabella = sesso == QLatin1String("M") ? *t.uomini : *t.donne;
  if (!somma) throw lm::Error(QStringLiteral("Pliche non inserite"));
  if (eta.trimmed().isEmpty()) throw lm::Error(QStringLiteral("Introdurre l'età prima di fare il calcolo"));
  bool ok = false;
  const int anni = eta.trimmed().toInt(&ok);
  if (!ok) throw lm::Error(QStringLiteral("'%1' non è un valore intero valido").arg(eta));
  const int s = SommaPlicheTabella(*somma);
  if (!tabella.active() || !tabella.locate(QStringLiteral("1"), QString::number(s)))
    throw lm::Error(QStringLiteral("La somma delle pliche di %1 è fuori campo delle tabelle di Durnin").arg(s));
  TEsitoDurnin esito;
  esito.t1 = PuntoInVirgola(tabella.fieldByName(FasciaEta(anni)).asString());
  ds::MemDataSet& normali = *t.normali;
  if (!normali.active()) return esito;
  normali.first();
  while (!normali.eof()) {
    bool numero = false;
    // The first row in table order that reaches the age wins, so the upper ages must ascend: with
    // 30, 50 and 99, age 42 takes the row of 50. Rows whose limit is no number are skipped.
    const double finoA = PuntoInVirgola(normali.fieldByName(QStringLiteral("1")).asString().trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&numero);
    if (numero && finoA >= anni) {
      esito.t2 = PuntoInVirgola(normali.fieldByName(sesso == QLatin1String("M") ? QStringLiteral("3") : QStringLiteral("2")).asString());
      break;
    }
    normali.next();
  }
  return esito;
}

}  // namespace estetica
