/*
 * Keeps two XML documents: the machine definitions in one database row and the log of a folder,
 * handled here as plain text. CaricaStrutturaMacchinari opens the row, creates or upgrades its
 * document where needed, and writes through ScriviStrutturaMacchinari, which also commits. The log
 * functions work in a chain: LeggiRegistroMacchine parses, VociMacchina extracts one machine's
 * entries, and ScriviVociMacchina puts them back and yields the text to store. The tag functions
 * keep a high-water mark in the definitions, because log elements are named after tags.
 */
#include "EsteticaMacchinari.h"

#include <QRegularExpression>
#include <algorithm>

#include "DataSet.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace estetica {

namespace {

const QString kRecord = QStringLiteral("Record");
const QString kMaxTag = QStringLiteral("MaxTag");

// Commits when the dataset is an SQL one with a transaction in progress; other datasets pass
// through untouched. The retaining form keeps the transaction context open for further work.
void commitOf(ds::DataSet& d) {
  auto* sql = qobject_cast<ds::SqlDataSet*>(&d);
  if (sql && sql->transaction() && sql->transaction()->inTransaction()) sql->transaction()->commitRetaining();
}

void openRow(ds::DataSet& imp) {
  // The parameter is set between close and open, so the query runs again for the machine row.
  imp.close();
  if (auto* sql = qobject_cast<ds::SqlDataSet*>(&imp)) sql->setParam(QStringLiteral("ID"), kMacchinariId);
  imp.open();
}

}  // namespace

QStringList CampiMacchinaPredefiniti(int tag) {
  if (tag == 1)
    return {"Zona", "Tipo", "Modalita", "Watt", "Ton", "Toff", "Tempo", "Fibra", "Op", "Note"};
  if (tag == 2) return {"Zona", "Energia", "Durata", "Filtro", "Impulsi", "Op", "Note"};
  return {"Zona", "Op", "Note"};
}

QStringList ZoneMacchinaPredefinite() {
  return {"Rughe", "Rughe perioculari", "Rughe sottoorbitali", "Rughe Frontali", "Zigomi", "Altro"};
}

QDomDocument DocumentoMacchinariPredefinito(int panelWidth, const QList<chart::TDesignedButton>& controls) {
  QDomDocument doc = chart::EmptyMasks();
  chart::SetPanelSize(doc, panelWidth, chart::kDefaultButtonHeight);
  // No Color attribute is written here, so a reader has to supply its own default colour.
  for (const chart::TDesignedButton& c : controls) {
    QDomElement b = doc.createElement(QStringLiteral("Button"));
    b.setAttribute(QStringLiteral("Tag"), c.Tag);
    b.setAttribute(QStringLiteral("Top"), c.Top);
    b.setAttribute(QStringLiteral("Hint"), c.Hint);
    doc.documentElement().appendChild(b);
    chart::SetMaskTitle(b, c.Caption);
    chart::SetMaskFields(b, CampiMacchinaPredefiniti(c.Tag));
    chart::SetLookupValues(b, QStringLiteral("Zona"), ZoneMacchinaPredefinite());
  }
  return doc;
}

QString TestoMacchinari(QDomDocument& doc) {
  for (QDomNode n = doc.firstChild(); !n.isNull();) {
    // The next sibling is taken before the removal, because a removed node no longer has one.
    // Without this stripping, a parsed declaration would be printed after the one added below.
    QDomNode next = n.nextSibling();
    if (n.isProcessingInstruction()) doc.removeChild(n);
    n = next;
  }
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + doc.toString(1);
}

bool FormaIso(const QString& text) {
  // The backreference makes the closing quote match the opening one, and the match is
  // case-sensitive: "iso-8859-1" in lower case does not count as the older form.
  static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*\\bencoding\\s*=\\s*([\"'])ISO-8859-1\\1"));
  return decl.match(text).hasMatch();
}

void ConvertiFormaIso(QDomDocument& doc) {
  // The loop variable is a copy, but QDomElement is a handle to shared data, so the change reaches
  // doc.
  for (QDomElement b : chart::MaskButtons(doc)) {
    QDomElement campi = b.firstChildElement(QStringLiteral("campi"));
    if (campi.isNull()) continue;
    chart::SetMaskFields(b, chart::SplitLines(campi.text()));
  }
}

TStrutturaMacchinari CaricaStrutturaMacchinari(ds::DataSet& imp, int panelWidth,
                                               const QList<chart::TDesignedButton>& controls) {
  TStrutturaMacchinari out;
  openRow(imp);
  try {
    bool nuova = false;
    if (imp.isEmpty()) {
      imp.append();
      imp.fieldByName(QStringLiteral("ID")).setAsInteger(kMacchinariId);
      imp.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);
      imp.fieldByName(QStringLiteral("TIPO1")).setAsString(QStringLiteral("alimenti"));
      imp.fieldByName(QStringLiteral("TIPO2")).setAsString(QStringLiteral("AdvPanelElettro"));
      imp.post();
      commitOf(imp);
      nuova = true;
    }
    // A row just created has no document to read, so it goes straight to the default one.
    const QString text = nuova ? QString() : imp.fieldByName(QStringLiteral("STRUCT_2")).asString();
    if (nuova || !chart::ParseMasks(text, out.doc) || !chart::HasMasks(out.doc)) {
      out.doc = DocumentoMacchinariPredefinito(panelWidth, controls);
      ScriviStrutturaMacchinari(imp, out.doc);
      out.predefinito = true;
    } else if (FormaIso(text)) {
      // Writing back replaces the declaration with the UTF-8 one, so FormaIso is false at the next
      // load and the field lists are not encoded twice.
      ConvertiFormaIso(out.doc);
      ScriviStrutturaMacchinari(imp, out.doc);
      out.convertito = true;
    }
  } catch (...) {
    // A pending append or edit is dropped before closing, then the error goes on to the caller.
    if (imp.isEditing()) imp.cancel();
    imp.close();
    throw;
  }
  imp.close();
  return out;
}

// Accepts the dataset closed, open or already in edit; an edit in progress is reused rather than
// started again. The dataset stays open afterwards, so closing it is up to the caller.
void ScriviStrutturaMacchinari(ds::DataSet& imp, QDomDocument& doc) {
  if (!imp.active()) openRow(imp);
  if (imp.isEmpty()) {
    imp.append();
    imp.fieldByName(QStringLiteral("ID")).setAsInteger(kMacchinariId);
    imp.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);
  } else if (!imp.isEditing()) {
    imp.edit();
  }
  imp.fieldByName(QStringLiteral("STRUCT_2")).setAsString(TestoMacchinari(doc));
  imp.post();
  commitOf(imp);
}

// Takes the maximum of three sources and adds one. With MaxTag 5, buttons 1 and 2 and highestInUse
// 3, the result is 6. A missing MaxTag reads as 0.
int ProssimoTagMacchina(const QDomDocument& doc, int highestInUse) {
  int top = std::max(highestInUse, doc.documentElement().firstChildElement(QStringLiteral("Panel")).attribute(kMaxTag).toInt());
  for (const QDomElement& b : chart::MaskButtons(doc)) top = std::max(top, chart::MaskTag(b));
  return top + 1;
}

void RegistraTagMacchina(QDomDocument& doc, int tag) {
  QDomElement p = chart::PanelElement(doc, true);
  // The mark can rise but not fall: registering 3 when 5 is stored changes nothing.
  if (p.attribute(kMaxTag).toInt() < tag) p.setAttribute(kMaxTag, tag);
}

// --- machine log

TRegistroMacchine LeggiRegistroMacchine(const QString& m2) {
  TRegistroMacchine r;
  // A null text means no log yet and counts as readable. Text that does not parse also yields an
  // empty "Elettro" document, but with leggibile false, so that the caller can avoid overwriting
  // it.
  if (!m2.isNull() && r.doc.setContent(m2) && !r.doc.documentElement().isNull()) return r;
  r.leggibile = m2.isNull();
  r.doc = QDomDocument();
  r.doc.appendChild(r.doc.createElement(QStringLiteral("Elettro")));
  return r;
}

QList<TVoceMacchina> VociMacchina(const TRegistroMacchine& r, int tag, int campi) {
  QList<TVoceMacchina> out;
  // When the machine has no element, m is null and so is its first child; the loop does not run
  // and the list is empty.
  const QDomElement m = r.doc.documentElement().firstChildElement(QStringLiteral("M%1").arg(tag));
  for (QDomElement e = m.firstChildElement(kRecord); !e.isNull(); e = e.nextSiblingElement(kRecord)) {
    TVoceMacchina v;
    v.id = e.text().trimmed().toInt();
    v.data = e.attribute(QStringLiteral("CData"));
    for (int i = 0; i < campi; ++i) v.valori << e.attribute(QStringLiteral("CC%1").arg(i));
    out << v;
  }
  return out;
}

QString ScriviVociMacchina(TRegistroMacchine& r, int tag, const QList<TVoceMacchina>& voci) {
  QDomElement root = r.doc.documentElement();
  const QString name = QStringLiteral("M%1").arg(tag);
  QDomElement old = root.firstChildElement(name);
  // Just this machine's element is replaced; the others stay in the document. The new one is
  // appended at the end, so the order of machines may change.
  if (!old.isNull()) root.removeChild(old);
  if (!voci.isEmpty()) {
    QDomElement m = root.appendChild(r.doc.createElement(name)).toElement();
    for (const TVoceMacchina& v : voci) {
      QDomElement e = m.appendChild(r.doc.createElement(kRecord)).toElement();
      e.appendChild(r.doc.createTextNode(QString::number(v.id)));
      // Empty dates and values are left out; VociMacchina reads a missing attribute back as empty,
      // so nothing is lost.
      if (!v.data.isEmpty()) e.setAttribute(QStringLiteral("CData"), v.data);
      for (int i = 0; i < v.valori.size(); ++i)
        if (!v.valori[i].isEmpty()) e.setAttribute(QStringLiteral("CC%1").arg(i), v.valori[i]);
    }
  }
  // A null string, unlike an empty one, tells the caller to clear the column.
  if (root.firstChildElement().isNull()) return QString();
  return r.doc.toString(1);
}

QList<int> MacchineRegistrate(const QString& m2) {
  QList<int> out;
  QDomDocument doc;
  if (m2.isEmpty() || !doc.setContent(m2)) return out;
  for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    bool ok = false;
    // "M12" gives 12. A name without the leading M, or with something other than a number after
    // it, leaves ok false and is skipped.
    const int tag = e.tagName().startsWith(QLatin1Char('M')) ? e.tagName().mid(1).toInt(&ok) : 0;
    if (ok) out << tag;
  }
  return out;
}

QString TestoDataMacchina(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

QDate DataMacchina(const QString& testo) {
  // The form the log writes, read without the general parser (a log holds hundreds);
  // any other text, or a date that is not one, goes through the forms below.
  if (testo.size() == 10 && testo[2] == QLatin1Char('/') && testo[5] == QLatin1Char('/')) {
    int n[8], k = 0;
    // These are the digit positions around the two slashes. "05/03/2024" fills n with 0 5 0 3 2 0
    // 2 4, so the year comes from n[4] to n[7], the month from n[2] and n[3], and the day from
    // n[0] and n[1].
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
      const char16_t c = testo[i].unicode();
      n[k++] = c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
    }
    if (std::all_of(n, n + 8, [](int x) { return x >= 0; })) {
      const QDate d(n[4] * 1000 + n[5] * 100 + n[6] * 10 + n[7], n[2] * 10 + n[3], n[0] * 10 + n[1]);
      if (d.isValid()) return d;
    }
  }
  // The first form that gives a valid date wins; when none does, the result is a null date.
  for (const char* f : {"dd/MM/yyyy", "d/M/yyyy", "dd/MM/yy", "yyyy-MM-dd"}) {
    const QDate d = QDate::fromString(testo.trimmed(), QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  return {};
}

}  // namespace estetica
