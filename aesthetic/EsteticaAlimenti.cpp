/*
 * Turns the food catalogue into XML text and back, in two formats. LeggiAlimenti and
 * ScriviAlimenti handle the full catalogue, where most values of a food are short attributes of
 * one element; ScriviListaAlimenti and LeggiListaAlimenti handle a single list, with one child
 * element per field. Both readers finish the parse before they hand anything over, so a damaged
 * document changes neither the table nor the caller's lists. Campi holds the column positions that
 * the catalogue reader and writer share. No state is kept between calls, but the table must
 * already have the fields that DefinisciTabellaAlimenti gives it.
 */
#include "EsteticaAlimenti.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <optional>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "Cp1252.h"
#include "DataSet.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "TypedText.h"
#include "XmlText.h"

namespace estetica {

namespace {

// Reads the Rec children of the element the reader stands on and returns at its end tag, so the
// caller's loop goes on with the next section. A missing or non-numeric CT gives 0.
QList<TVoceLista> leggiVoci(QXmlStreamReader& r) {
  QList<TVoceLista> out;
  while (r.readNextStartElement()) {
    if (r.name() != QLatin1String("Rec")) {
      r.skipCurrentElement();
      continue;
    }
    TVoceLista v;
    v.valore = r.attributes().value(QLatin1String("CT")).toInt();
    // Read after the attribute, because readElementText moves the reader on to the closing tag,
    // where the attributes are gone.
    v.descrizione = r.readElementText(QXmlStreamReader::IncludeChildElements);
    out << v;
  }
  return out;
}

// The field positions of the food table, looked up once per document.
struct Campi {
  int id, nome, porzione, um, categoria, protidi, lipidi, glucidi, calorie, qrif, note, preferito, idlista;
  int dati = 0;  // the stored fields (the calculated ones come after them)
  explicit Campi(const ds::DataSet& t)
      : id(t.fieldByName(QStringLiteral("ID")).index()),
        nome(t.fieldByName(QStringLiteral("Nome")).index()),
        porzione(t.fieldByName(QStringLiteral("Porzione")).index()),
        um(t.fieldByName(QStringLiteral("UM")).index()),
        categoria(t.fieldByName(QStringLiteral("Categoria")).index()),
        protidi(t.fieldByName(QStringLiteral("Protidi")).index()),
        lipidi(t.fieldByName(QStringLiteral("Lipidi")).index()),
        glucidi(t.fieldByName(QStringLiteral("Glucidi")).index()),
        calorie(t.fieldByName(QStringLiteral("Calorie")).index()),
        qrif(t.fieldByName(QStringLiteral("QRif")).index()),
        note(t.fieldByName(QStringLiteral("Note")).index()),
        preferito(t.fieldByName(QStringLiteral("Preferito")).index()),
        idlista(t.fieldByName(QStringLiteral("IDLista")).index()) {
    // Gives the width of a row for leggiLista: 13 for the table of DefinisciTabellaAlimenti, where
    // Totale is calculated and not counted.
    for (int i = 0; i < t.fieldCount(); ++i)
      if (!t.field(i).isCalculated()) ++dati;
  }
};

// Appends to rows one row of n cells per Rec, each cell placed by the positions in c. The table is
// not touched here: LeggiAlimenti hands the rows over once the whole document has parsed.
void leggiLista(QXmlStreamReader& r, const Campi& c, int n, std::vector<std::vector<QVariant>>& rows) {
  while (r.readNextStartElement()) {
    if (r.name() != QLatin1String("Rec")) {
      r.skipCurrentElement();
      continue;
    }
    const QXmlStreamAttributes a = r.attributes();
    std::vector<QVariant> row(static_cast<size_t>(n));
    auto intero = [&a](const char* name) { return a.value(QLatin1String(name)).toInt(); };
    auto reale = [&a](const char* name) { return LeggiValoreAlimento(a.value(QLatin1String(name)).toString()); };
    row[size_t(c.id)] = intero("ID");
    row[size_t(c.porzione)] = intero("Q");
    row[size_t(c.um)] = a.value(QLatin1String("U")).toString();
    // Categoria is a text field, so the number goes in as text; a missing CT becomes "0".
    row[size_t(c.categoria)] = QString::number(intero("CT"));
    row[size_t(c.protidi)] = reale("P");
    row[size_t(c.lipidi)] = reale("L");
    row[size_t(c.glucidi)] = reale("G");
    row[size_t(c.calorie)] = reale("C");
    row[size_t(c.qrif)] = intero("QR");
    // Takes 1, or true in any case; a missing attribute or another text means no favourite.
    const QStringView pr = a.value(QLatin1String("Pr"));
    row[size_t(c.preferito)] = pr == QLatin1String("1") || pr.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    row[size_t(c.idlista)] = intero("IL");
    QString nome, note;
    // The name is the element's own text, with an optional note element beside it, so the tokens
    // are walked by hand. Text pieces are joined, since one text can arrive in several tokens.
    // Child elements are consumed up to their own end, so the first EndElement seen here is the
    // one of Rec.
    while (!r.atEnd()) {
      const QXmlStreamReader::TokenType t = r.readNext();
      if (t == QXmlStreamReader::Characters) {
        nome += r.text();
      } else if (t == QXmlStreamReader::StartElement) {
        if (r.name() == QLatin1String("note"))
          note = r.readElementText(QXmlStreamReader::IncludeChildElements);
        else
          r.skipCurrentElement();
      } else if (t == QXmlStreamReader::EndElement) {
        break;
      }
    }
    // In an indented document the line breaks around the note would otherwise stay at the ends of
    // the name.
    row[size_t(c.nome)] = nome.trimmed();
    row[size_t(c.note)] = note;
    rows.push_back(std::move(row));
  }
}

}  // namespace

// Campi and kCampiLista look these fields up by name, so a field renamed here must be renamed
// there too. The text sizes matter to the single-list import, where valoreCampo cuts a longer text
// to them.
void DefinisciTabellaAlimenti(ds::MemDataSet& t) {
  t.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  t.addField(QStringLiteral("Nome"), ds::FieldType::String, 30);
  t.addField(QStringLiteral("Porzione"), ds::FieldType::Integer);
  t.addField(QStringLiteral("UM"), ds::FieldType::String, 5);
  t.addField(QStringLiteral("Categoria"), ds::FieldType::String, 10);
  for (const char* c : {"Protidi", "Lipidi", "Glucidi", "Calorie"}) t.addField(QString::fromLatin1(c), ds::FieldType::Float);
  t.addField(QStringLiteral("QRif"), ds::FieldType::Integer);
  t.addField(QStringLiteral("Note"), ds::FieldType::Memo);
  // The 120 matches the cut at the end of TotaleAlimento; change both together.
  t.addCalcField(QStringLiteral("Totale"), ds::FieldType::String, 120);
  t.addField(QStringLiteral("Preferito"), ds::FieldType::Boolean);
  t.addField(QStringLiteral("IDLista"), ds::FieldType::Integer);
}

QList<TVoceLista> CategorieAlimentiPredefinite() {
  QList<TVoceLista> out{{kSenzaValore, QString()}};
  const char* names[] = {"Pane Polenta Pizza", "Primi Piatti",      "Carni",       "Pesce",  "Verdure",
                         "Frutta",             "Formaggi Salumi",   "Uova Latte Yogurt",     "Dolci Dessert",
                         "Bevande",            "Condimenti",        "Farine Cereali",        "Marmellate Dolcificanti",
                         "Snack"};
  // The value is the position plus one: names[0] is 1 and names[13] is 14. Foods store these
  // numbers, so a name inserted in the middle would move the foods of the later categories to a
  // wrong one. The bound 14 has to follow the array.
  for (int i = 0; i < 14; ++i) out.append({i + 1, QString::fromLatin1(names[i])});
  return out;
}

double LeggiValoreAlimento(const QString& testo) {
  // A point or a comma as the decimal separator, whatever the user's settings.
  return settings::parseNumber(testo.trimmed()).value_or(0);
}

QString TestoValoreAlimento(double v) {
  // A whole value below 10^12 reads the same in twelve significant digits as an integer,
  // and most nutrient values are whole: the general form is dearer than the writing.
  if (std::abs(v) < 1e12 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) return QString::number(qint64(v));
  // Twelve significant digits drop binary noise: 0.1 + 0.2 is written 0.3, and 12.50 is written
  // 12.5. From 10^12 on the exponent form appears, as in 1e+12. Negative zero comes here too,
  // because the integer conversion above would lose its sign.
  return QString::number(v, 'g', 12);
}

// Collects everything in locals and touches the arguments only after the error check. The root's
// name is not compared here; ImportaAlimenti does that through RadiceXml before it stores a text.
bool LeggiAlimenti(const QString& testo, ds::MemDataSet& tabella, QList<TVoceLista>& categorie,
                   QList<TVoceLista>& liste) {
  QXmlStreamReader r(testo);
  if (!r.readNextStartElement()) return false;
  const Campi c(tabella);
  std::vector<std::vector<QVariant>> rows;
  QList<TVoceLista> cat, lst;
  bool hasCat = false, hasListe = false;
  // The sections may come in any order. The foods of several Lista sections add up, while a second
  // Categorie or Liste replaces the first.
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("Lista")) {
      leggiLista(r, c, c.dati, rows);
    } else if (r.name() == QLatin1String("Categorie")) {
      hasCat = true;
      cat = leggiVoci(r);
    } else if (r.name() == QLatin1String("Liste")) {
      hasListe = true;
      lst = leggiVoci(r);
    } else {
      r.skipCurrentElement();
    }
  }
  // A document cut short or damaged reads as no document: nothing half-read is kept.
  if (r.hasError()) return false;
  tabella.appendRows(std::move(rows));
  // The flag tells an empty section from a missing one: an empty Categorie leaves just the blank
  // entry, a missing one keeps the caller's categories.
  if (hasCat) {
    categorie = {{kSenzaValore, QString()}};
    categorie += cat;
  }
  // The fallback entry has the value 0 because a food without an IL attribute reads as list 0.
  liste = hasListe ? lst : QList<TVoceLista>{{0, QStringLiteral("Lista")}};
  return true;
}

// The counterpart of LeggiAlimenti. It writes the rows the table shows at the moment, so
// SalvaAlimenti lifts the filter before the call; otherwise the foods of the other lists would be
// missing from the stored text.
QString ScriviAlimenti(ds::DataSet& t, const QList<TVoceLista>& categorie, const QList<TVoceLista>& liste) {
  // Written by hand: a general XML writer costs more per attribute than the value it
  // writes, and a catalogue is thousands of them. The text is the one the Qt writer gave.
  QString out;
  const int n = t.recordCount();
  // An estimate that saves repeated growth of the string: 100 foods reserve 10112 characters. A
  // longer text still fits, as the string grows by itself.
  out.reserve(qsizetype(n) * 96 + 512);
  // Escaping is left out for numbers and the Pr flag, which cannot hold a character that XML
  // reserves. Free text such as UM has to pass true.
  auto attributo = [&out](QLatin1String name, QStringView value, bool escape) {
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    if (escape)
      settings::appendXmlEscaped(out, value, true);
    else
      out += value;
    out += QLatin1Char('"');
  };
  auto numero = [&attributo](QLatin1String name, qint64 v) { attributo(name, QString::number(v), false); };
  // A section without records is an empty element, as the Qt writer closes one.
  auto apriSezione = [&out](QLatin1String name) {
    // The start tag stays unfinished: the first record written adds its closing bracket, and
    // without records chiudiSezione ends it as an empty element.
    out += QLatin1Char('<');
    out += name;
  };
  auto chiudiSezione = [&out](QLatin1String name, bool vuota) {
    if (vuota) {
      out += QLatin1String("/>");
      return;
    }
    out += QLatin1String("</");
    out += name;
    out += QLatin1Char('>');
  };
  out += QLatin1String("<?xml version=\"1.0\"?><Alimenti>");
  apriSezione(QLatin1String("Lista"));
  bool vuota = true;
  const Campi c(t);
  // Read in place, row by row of the table's view: moving the cursor over every food would
  // compute each row's calculated total and run the table's scroll handler for nothing.
  for (int pos = 0; pos < n; ++pos) {
    auto at = [&t, pos](int field) { return t.valueAt(pos, field); };
    const QString nome = at(c.nome).toString();
    if (nome.isEmpty()) continue;
    // The exchange yields true once, for the first food written. Foods without a name are skipped
    // before it, so a table with no named food still gives an empty element.
    if (std::exchange(vuota, false)) out += QLatin1Char('>');
    out += QLatin1String("<Rec");
    numero(QLatin1String("ID"), at(c.id).toInt());
    numero(QLatin1String("Q"), at(c.porzione).toInt());
    if (const QString um = at(c.um).toString(); !um.isEmpty()) attributo(QLatin1String("U"), um, true);
    numero(QLatin1String("CT"), at(c.categoria).toString().trimmed().toInt());
    // A nutrient of 0 is left out, and so are QR and IL when 0: leggiLista reads a missing
    // attribute as 0, so the value comes back the same.
    const std::pair<QLatin1String, int> nutrienti[] = {
        {QLatin1String("P"), c.protidi}, {QLatin1String("L"), c.lipidi}, {QLatin1String("G"), c.glucidi}, {QLatin1String("C"), c.calorie}};
    for (const auto& [name, index] : nutrienti)
      if (const double v = at(index).toDouble(); v != 0) attributo(name, TestoValoreAlimento(v), false);
    if (const int qr = at(c.qrif).toInt(); qr != 0) numero(QLatin1String("QR"), qr);
    attributo(QLatin1String("Pr"), at(c.preferito).toBool() ? u"1" : u"0", false);
    if (const int il = at(c.idlista).toInt(); il != 0) numero(QLatin1String("IL"), il);
    out += QLatin1Char('>');
    settings::appendXmlEscaped(out, nome, false);
    if (const QString note = at(c.note).toString(); !note.isEmpty()) {
      out += QLatin1String("<note>");
      settings::appendXmlEscaped(out, note, false);
      out += QLatin1String("</note>");
    }
    out += QLatin1String("</Rec>");
  }
  chiudiSezione(QLatin1String("Lista"), vuota);
  for (const auto& [section, voci] : {std::pair{QLatin1String("Categorie"), &categorie}, std::pair{QLatin1String("Liste"), &liste}}) {
    apriSezione(section);
    vuota = true;
    for (const TVoceLista& v : *voci) {
      // LeggiAlimenti puts the blank category in by itself, so a stored one would appear twice
      // after the next load.
      if (v.valore == kSenzaValore) continue;
      if (std::exchange(vuota, false)) out += QLatin1Char('>');
      out += QLatin1String("<Rec");
      numero(QLatin1String("CT"), v.valore);
      out += QLatin1Char('>');
      settings::appendXmlEscaped(out, v.descrizione, false);
      out += QLatin1String("</Rec>");
    }
    chiudiSezione(section, vuota);
  }
  out += QLatin1String("</Alimenti>");
  return out;
}

// testo is filled before the check, so the caller has the decoded text even when the parse fails;
// errore is set only on failure. Both may be null.
QString RadiceXml(const QByteArray& bytes, QString* testo, QString* errore) {
  const QString text = settings::decodeText(bytes);
  if (testo) *testo = text;
  QXmlStreamReader r(text);
  if (!r.readNextStartElement()) {
    if (errore) *errore = r.errorString();
    return {};
  }
  // Copied now, because name() refers to the current token and the loop below reads past it.
  const QString root = r.name().toString();
  // The whole text must be well formed, not only its start.
  while (!r.atEnd()) r.readNext();
  if (r.hasError()) {
    if (errore) *errore = QStringLiteral("%1 (riga %2)").arg(r.errorString()).arg(r.lineNumber());
    return {};
  }
  return root;
}

namespace {
// These names serve both as field names and as element names. Totale is not among them, being
// calculated from the others; ID is written, but LeggiListaAlimenti skips it.
const char* const kCampiLista[] = {"ID",      "Nome",    "Porzione", "UM",   "Categoria", "Protidi",  "Lipidi",
                                   "Glucidi", "Calorie", "QRif",     "Note", "Preferito", "IDLista"};

// Gives the forms that valoreCampo reads back. A null field becomes an empty element, which the
// import treats as absent.
QString testoCampo(const ds::Field& f) {
  if (f.isNull()) return {};
  switch (f.dataType()) {
    case ds::FieldType::Integer: return QString::number(f.asInteger());
    case ds::FieldType::Float: return TestoValoreAlimento(f.asFloat());
    case ds::FieldType::Boolean: return f.asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default: return f.asString();
  }
}

// An empty result means that the text does not convert, and LeggiListaAlimenti makes an error of
// it. This is stricter than the catalogue reader, where a bad number counts as 0: here "12a" or
// "12.5" in Porzione stops the import.
std::optional<QVariant> valoreCampo(const ds::Field& f, const QString& t) {
  switch (f.dataType()) {
    case ds::FieldType::Integer: {
      bool ok = false;
      const int v = t.trimmed().toInt(&ok);
      return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case ds::FieldType::Float:
      if (const std::optional<double> v = settings::parseNumber(t.trimmed())) return QVariant(*v);
      return std::nullopt;
    case ds::FieldType::Boolean: {
      const QString b = t.trimmed().toLower();
      if (b == QLatin1String("true") || b == QLatin1String("1") || b == QLatin1String("vero")) return QVariant(true);
      if (b == QLatin1String("false") || b == QLatin1String("0") || b == QLatin1String("falso")) return QVariant(false);
      return std::nullopt;
    }
    case ds::FieldType::String:
      // A text that is too long is cut, not refused: with size 5, "grammi" becomes "gramm". Size 0
      // means no limit.
      return QVariant(f.size() > 0 ? t.left(f.size()) : t);
    default: return QVariant(t);
  }
}
}  // namespace

// Walks the table with its cursor, so the filter decides which foods are written, and the current
// food is afterwards the first one, not the one before the call.
QString ScriviListaAlimenti(ds::DataSet& t) {
  QString out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("ListaAlimenti"));
  for (t.first(); !t.eof(); t.next()) {
    w.writeStartElement(QStringLiteral("Record"));
    for (const char* c : kCampiLista) {
      const QString name = QString::fromLatin1(c);
      w.writeTextElement(name, testoCampo(t.fieldByName(name)));
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  t.first();
  return out;
}

QList<TAlimentoImportato> LeggiListaAlimenti(const QString& testo, const ds::DataSet& tabella) {
  QXmlStreamReader r(testo);
  if (!r.readNextStartElement() || r.name() != QLatin1String("ListaAlimenti"))
    throw lm::Error(QStringLiteral("File xml non corretto"));
  QList<TAlimentoImportato> out;
  while (r.readNextStartElement()) {
    if (r.name() != QLatin1String("Record")) {
      r.skipCurrentElement();
      continue;
    }
    TAlimentoImportato food;
    while (r.readNextStartElement()) {
      const QString name = r.name().toString();
      const QString value = r.readElementText(QXmlStreamReader::IncludeChildElements);
      const ds::Field* f = tabella.findField(name);
      // Elements that name no stored field are passed over. ID is left out because an imported
      // food gets a new one, and an empty value because the default set for a new record should
      // then remain.
      if (!f || f->isCalculated() || name == QLatin1String("ID") || value.isEmpty()) continue;
      // When a field is repeated within a Record, the first non-empty value counts.
      if (std::any_of(food.cbegin(), food.cend(), [&name](const auto& p) { return p.first == name; })) continue;
      const std::optional<QVariant> v = valoreCampo(*f, value);
      // The food is named by its place in the file: it is not yet in out, so a bad value in the
      // third Record finds two foods there and reports 3.
      if (!v)
        throw lm::Error(QStringLiteral("Il valore \"%1\" del campo %2 dell'alimento %3 non è valido: nessun alimento "
                                       "importato")
                            .arg(value.left(40), name)
                            .arg(out.size() + 1));
      food.append({name, *v});
    }
    out << food;
  }
  // A parse error ends the loops above just as the end of the elements does, so it has to be asked
  // for here. It comes before the empty check, or a broken file could be reported as one without
  // foods.
  if (r.hasError()) throw lm::Error(QStringLiteral("File xml non corretto"));
  if (out.isEmpty()) throw lm::Error(QStringLiteral("Il file non contiene alimenti"));
  return out;
}

QString TotaleAlimento(int porzione, const QString& um, int qRif, double calorie, double protidi, double lipidi,
                       double glucidi) {
  // A fixed locale keeps the text the same on every system: calories of 89.4 show as 89, and 3.5
  // of protein as 3,50.
  const QLocale it(QLocale::Italian, QLocale::Italy);
  return QStringLiteral("Porzione: %1 %2\r\nValori per %3 %4 di prodotto\r\nCalorie: %5 Protidi: %6\r\nLipidi: %7 Glucidi: %8")
      .arg(porzione)
      .arg(um)
      .arg(qRif)
      .arg(um, it.toString(calorie, 'f', 0), it.toString(protidi, 'f', 2), it.toString(lipidi, 'f', 2),
           it.toString(glucidi, 'f', 2))
      .left(120);
}

}  // namespace estetica
