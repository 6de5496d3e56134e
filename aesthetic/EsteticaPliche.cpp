#include "EsteticaPliche.h"

#include <QDomDocument>

#include "EsteticaRecord.h"
#include "LmError.h"
#include "MemDataSet.h"

namespace estetica {

namespace {

const char* const kFigli[] = {"fieldM", "fieldF", "fieldN"};

void Riapri(ds::MemDataSet& t) {
  if (t.active()) {
    if (t.isEditing()) t.cancel();
    t.emptyTable();
  } else {
    t.open();
  }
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

void EsportaTabellaDurnin(ds::DataSet& t, QDomElement parent) {
  QDomDocument doc = parent.ownerDocument();
  if (!t.active()) return;
  if (t.isEditing()) t.post();
  t.first();
  while (!t.eof()) {
    QDomElement r = parent.appendChild(doc.createElement(QStringLiteral("Record"))).toElement();
    for (int i = 0; i < t.fieldCount(); ++i) {
      const ds::Field& f = t.field(i);
      r.setAttribute(QLatin1Char('C') + f.fieldName(), f.asString());
    }
    t.next();
  }
  t.first();
}

bool LeggiTabelleDurnin(const QByteArray& xml, const TTabelleDurnin& t) {
  ds::MemDataSet* tables[] = {t.uomini, t.donne, t.normali};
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
  QDomDocument doc;
  doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
  QDomElement root = doc.appendChild(doc.createElement(QStringLiteral("Durnin"))).toElement();
  ds::MemDataSet* tables[] = {t.uomini, t.donne, t.normali};
  for (int i = 0; i < 3; ++i)
    EsportaTabellaDurnin(*tables[i], root.appendChild(doc.createElement(QString::fromLatin1(kFigli[i]))).toElement());
  return doc.toByteArray(1);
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
