/*
 * Computes widget geometry and moves the endodontic record between a dataset, its XML and a
 * readable summary. Position lines are parsed, then either matched to the current screen or merged
 * with the current geometry for saving. For the record, DefineEndoFields must come first, because
 * the reading, writing and new-record functions find its fields by name. The kCanals table ties
 * each canal's XML element to its fields and is what keeps definition, reading and writing in
 * step. The colour and list functions at the end depend on nothing else here.
 */
#include "ChartWidgetDoc.h"

#include <QDate>
#include <QDomDocument>
#include <cmath>

#include "DataSet.h"
#include "MemDataSet.h"

namespace chartwidgets {

QSize FitSize(const QSize& picture, const QSize& box) {
  if (picture.width() <= 0 || picture.height() <= 0) return box;
  // The smaller ratio wins, so neither side exceeds the box: 200 x 100 in a box of 100 x 100 gives
  // min(0.5, 1) = 0.5 and so 100 x 50. The check above keeps a zero side out of the division and
  // hands back the whole box.
  const double s = std::min(double(box.width()) / picture.width(), double(box.height()) / picture.height());
  return QSize(int(std::lround(picture.width() * s)), int(std::lround(picture.height() * s)));
}

// The order of the six numbers must stay the one ParsePosition reads them in.
QString TWidgetPos::text() const {
  return QStringLiteral("%1 %2 %3 %4 %5 %6").arg(left).arg(top).arg(width).arg(height).arg(screenW).arg(screenH);
}

std::optional<TWidgetPos> ParsePosition(const QString& line) {
  const QStringList parts = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Extra numbers are refused just like missing ones, so a line is taken whole or not at all.
  if (parts.size() != 6) return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return TWidgetPos{v[0], v[1], v[2], v[3], v[4], v[5]};
}

QRect ChoosePosition(const QStringList& lines, const QSize& screen) {
  std::optional<TWidgetPos> last;
  for (const QString& l : lines) {
    const std::optional<TWidgetPos> p = ParsePosition(l);
    if (!p) continue;
    // Only the width identifies a screen; a saved line of the same width but another height is
    // used unscaled.
    if (p->screenW == screen.width()) return QRect(p->left, p->top, p->width, p->height);
    last = p;
  }
  if (!last) return QRect(0, 0, 0, 0);
  int left = last->left, top = last->top;
  // A line saved at width 1920 with left 960 opens at 640 on a screen 1280 wide. A saved screen
  // size of 0 leaves that coordinate as it is and avoids dividing by zero.
  if (last->screenW != 0) left = int(std::lround(double(screen.width()) * last->left / last->screenW));
  if (last->screenH != 0) top = int(std::lround(double(screen.height()) * last->top / last->screenH));
  return QRect(left, top, last->width, last->height);
}

QStringList MergePositions(const QStringList& kept, const TWidgetPos& current) {
  QStringList out;
  bool replaced = false;
  for (const QString& l : kept) {
    const std::optional<TWidgetPos> p = ParsePosition(l);
    // Unreadable lines are dropped here and so vanish with the next save.
    if (!p) continue;
    if (p->screenW != current.screenW) {
      out << l;
    } else {
      // The new line takes the place of the old one, keeping the order. If several lines share
      // this width, each becomes the current geometry, so whichever ChoosePosition meets first is
      // up to date.
      out << current.text();
      replaced = true;
    }
  }
  if (!replaced) out << current.text();
  return out;
}

// --- endodontic record

namespace {

// One canal's names: its XML element, the field of its name, the prefix of its seven numbered
// fields and the field of its colour. For the first canal these are mv, C1N, MVC1 to MVC7 and
// MVCol.
struct Canal {
  const char* element;  // mv, p, mp, dv
  const char* name;     // C1N ...
  const char* prefix;   // MVC, PC, MPC, DVC
  const char* colour;   // MVCol ...
};
// The order here sets the order of the fields, and with it that of the summary, as well as the
// order of the written elements.
const Canal kCanals[] = {{"mv", "C1N", "MVC", "MVCol"}, {"p", "C2N", "PC", "PCol"}, {"mp", "C3N", "MPC", "MPCol"},
                         {"dv", "C4N", "DVC", "DVCol"}};
// Entry i - 1 labels field i of each canal, so "Lunghezza" belongs to MVC1, PC1, MPC1 and DVC1.
const char* const kCanalLabels[] = {"Lunghezza", "Conicità", "Diam Apicale", "Metodo Prep.", "Strum. Prep.", "Mater. Ott.",
                                    "Met. Ott."};

QString attr(const QDomElement& e, const char* name) { return e.attribute(QString::fromLatin1(name)); }

// An absent attribute arrives as an empty text and so reads as false.
bool readBool(const QString& v) {
  const QString t = v.trimmed().toLower();
  return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("si");
}

// An empty value makes the field null. A longer one is cut to the field's declared size, so "ABC"
// in a field of size 2 becomes "AB"; a size of 0 means no cut.
void setText(ds::DataSet& t, const QString& field, const QString& value) {
  ds::Field& f = t.fieldByName(field);
  if (value.isEmpty()) f.clear();
  else f.setAsString(value.left(f.size() > 0 ? f.size() : value.size()));
}

}  // namespace

void DefineEndoFields(ds::MemDataSet& table) {
  // Clearing first lets the function run again on the same table without adding the fields twice.
  table.clearFields();
  auto add = [&table](const QString& name, ds::FieldType type, int size, const char* label) {
    ds::Field& f = table.addField(name, type, size);
    if (label) f.setDisplayLabel(QString::fromUtf8(label));
  };
  add(QStringLiteral("Dente"), ds::FieldType::String, 2, nullptr);
  add(QStringLiteral("OP"), ds::FieldType::String, 2, nullptr);
  add(QStringLiteral("Data"), ds::FieldType::Date, 0, nullptr);
  add(QStringLiteral("C1"), ds::FieldType::Boolean, 0, "Abrasioni");
  add(QStringLiteral("C2"), ds::FieldType::Boolean, 0, "Usure");
  add(QStringLiteral("C3"), ds::FieldType::Boolean, 0, "Discromie");
  add(QStringLiteral("C4"), ds::FieldType::String, 2, "Test Vit. Termico");
  add(QStringLiteral("C5"), ds::FieldType::String, 2, "Test Vit. Elettrico");
  add(QStringLiteral("C6"), ds::FieldType::String, 2, "Test Vit. Cavitario");
  for (const Canal& c : kCanals) {
    add(QString::fromLatin1(c.name), ds::FieldType::String, 2, "Canale");
    for (int i = 1; i <= 7; ++i) {
      const char* label = kCanalLabels[i - 1];
      if (i == 4 && QLatin1String(c.prefix) == QLatin1String("PC")) label = "Metodo. Prep.";
      // Field 1, the length, is a Float, while fields 2 to 7 are texts of 10 characters.
      // ReadEndoDati and WriteEndoDati rely on this split and treat field 1 apart from the loop
      // over the others.
      add(QString::fromLatin1(c.prefix) + QString::number(i), i == 1 ? ds::FieldType::Float : ds::FieldType::String,
          i == 1 ? 0 : 10, label);
    }
  }
  for (const Canal& c : kCanals) add(QString::fromLatin1(c.colour), ds::FieldType::Integer, 0, "Colore Strum.");
  add(QStringLiteral("NOTE"), ds::FieldType::Memo, 0, "Note");
}

void NewEndoRecord(ds::DataSet& t) {
  t.fieldByName(QStringLiteral("Data")).setAsDate(QDate::currentDate());
  for (const char* b : {"C1", "C2", "C3"}) t.fieldByName(QString::fromLatin1(b)).setAsBoolean(false);
}

// The checks come before the first write, so a false result leaves the record untouched. An absent
// element leaves its fields as they were, but an absent attribute of a present element clears its
// text field, or sets a Boolean to false and a number to 0.
bool ReadEndoDati(const QString& text, ds::DataSet& t) {
  QDomDocument doc;
  if (text.trimmed().isEmpty() || !doc.setContent(text)) return false;
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String("Dati")) return false;
  const QDomElement dente = root.firstChildElement(QStringLiteral("Dente"));
  if (!dente.isNull()) {
    setText(t, QStringLiteral("Dente"), attr(dente, "d"));
    // The XML attributes are the field names in lower case. On Dente, c1 is the Boolean field C1;
    // on a canal element, c1 is the length.
    for (const char* b : {"c1", "c2", "c3"})
      t.fieldByName(QString::fromLatin1(b).toUpper()).setAsBoolean(readBool(attr(dente, b)));
    for (const char* s : {"c4", "c5", "c6"}) setText(t, QString::fromLatin1(s).toUpper(), attr(dente, s));
    setText(t, QStringLiteral("OP"), attr(dente, "op"));
    const QDate d = QDate::fromString(attr(dente, "d1").trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (d.isValid()) t.fieldByName(QStringLiteral("Data")).setAsDate(d);
  }
  for (const Canal& c : kCanals) {
    const QDomElement e = root.firstChildElement(QString::fromLatin1(c.element));
    if (e.isNull()) continue;
    setText(t, QString::fromLatin1(c.name), attr(e, "n"));
    bool ok = false;
    const double length = attr(e, "c1").trimmed().toDouble(&ok);  // "." whatever the locale
    t.fieldByName(QString::fromLatin1(c.prefix) + QLatin1Char('1')).setAsFloat(ok ? length : 0.0);
    for (int i = 2; i <= 7; ++i)
      setText(t, QString::fromLatin1(c.prefix) + QString::number(i), e.attribute(QStringLiteral("c%1").arg(i)));
    // A missing or malformed colour reads 0.
    t.fieldByName(QString::fromLatin1(c.colour)).setAsInteger(attr(e, "col").trimmed().toInt());
  }
  const QDomElement note = root.firstChildElement(QStringLiteral("Note"));
  if (!note.isNull()) t.fieldByName(QStringLiteral("NOTE")).setAsString(note.text());
  return true;
}

// The dataset is only read; the const_cast is there to reach fieldByName. ReadEndoDati finds
// elements by name, so their order here doesn't matter to it, but the element and attribute names
// must match on both sides.
void WriteEndoDati(QDomElement& dati, const ds::DataSet& t) {
  QDomDocument doc = dati.ownerDocument();
  auto text = [&t](const QString& f) { return const_cast<ds::DataSet&>(t).fieldByName(f).asString(); };
  auto& tt = const_cast<ds::DataSet&>(t);
  QDomElement dente = doc.createElement(QStringLiteral("Dente"));
  dente.setAttribute(QStringLiteral("d"), text(QStringLiteral("Dente")));
  for (const char* b : {"c1", "c2", "c3"})
    dente.setAttribute(QString::fromLatin1(b),
                       tt.fieldByName(QString::fromLatin1(b).toUpper()).asBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
  for (const char* s : {"c4", "c5", "c6"}) dente.setAttribute(QString::fromLatin1(s), text(QString::fromLatin1(s).toUpper()));
  dente.setAttribute(QStringLiteral("op"), text(QStringLiteral("OP")));
  const QDate d = tt.fieldByName(QStringLiteral("Data")).asDate();
  // An invalid date is written as an empty d1, which ReadEndoDati skips, leaving the record's date
  // alone.
  dente.setAttribute(QStringLiteral("d1"), d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString());
  dati.appendChild(dente);
  for (const Canal& c : kCanals) {
    QDomElement e = doc.createElement(QString::fromLatin1(c.element));
    e.setAttribute(QStringLiteral("n"), text(QString::fromLatin1(c.name)));
    e.setAttribute(QStringLiteral("c1"),
                   QString::number(tt.fieldByName(QString::fromLatin1(c.prefix) + QLatin1Char('1')).asFloat(), 'g', 10));
    for (int i = 2; i <= 7; ++i)
      e.setAttribute(QStringLiteral("c%1").arg(i), text(QString::fromLatin1(c.prefix) + QString::number(i)));
    e.setAttribute(QStringLiteral("col"), QString::number(tt.fieldByName(QString::fromLatin1(c.colour)).asInteger()));
    dati.appendChild(e);
  }
  QDomElement note = doc.createElement(QStringLiteral("Note"));
  note.appendChild(doc.createTextNode(text(QStringLiteral("NOTE"))));
  dati.appendChild(note);
}

// Lines follow the order of the table's fields and use their display labels, so a change in
// DefineEndoFields changes this text. Each finding puts its line break in front, which leaves none
// at the end.
QString EndoSummary(const ds::DataSet& table) {
  auto& t = const_cast<ds::DataSet&>(table);
  const QString br = QStringLiteral("\r\n");
  QString s = QStringLiteral("Endo");
  for (int i = 0; i < t.fieldCount(); ++i) {
    ds::Field& f = t.field(i);
    const QString label = f.displayLabel();
    switch (f.dataType()) {
      case ds::FieldType::Boolean:
        if (f.asBoolean()) s += br + label + QStringLiteral(": Si");
        break;
      case ds::FieldType::String:
        if (!f.asString().isEmpty()) {
          // A filled canal name gets an extra break, so a blank line sets that canal's findings
          // apart from those before.
          if (QStringList{"C1N", "C2N", "C3N", "C4N"}.contains(f.fieldName())) s += br;
          s += br + label + QStringLiteral(": ") + f.asString();
        }
        break;
      case ds::FieldType::Float:
        // A length of 0 counts as not given, which also covers the 0 that ReadEndoDati stores for
        // a missing or malformed one.
        if (!f.isNull() && f.asFloat() != 0) s += br + label + QStringLiteral(": ") + QString::number(f.asFloat(), 'g', 10);
        break;
      case ds::FieldType::Memo:
        if (!f.asString().isEmpty()) s += br + label + QStringLiteral(": ") + f.asString();
        break;
      case ds::FieldType::Integer:
        // Colour fields are recognised by "Col" in their name and left out; a new integer field
        // containing it would be left out as well.
        if (f.asInteger() != 0 && !f.fieldName().contains(QLatin1String("Col")))
          s += br + label + QStringLiteral(": ") + QString::number(f.asInteger());
        break;
      default: break;  // dates are not listed
    }
  }
  return s;
}

QColor ApicalColour(const QString& value) {
  bool ok = false;
  const int n = value.trimmed().toInt(&ok);
  // Only a whole number is accepted: "25" gives red, while "25.0" gives the invalid colour.
  if (!ok) return QColor();
  switch (n) {
    case 15: return QColor(255, 255, 255);
    case 20: return QColor(255, 255, 0);
    case 25: return QColor(255, 0, 0);
    case 30: return QColor(0, 0, 255);
    case 35: return QColor(0, 128, 0);
    case 40: return QColor(0, 0, 0);
    default: return QColor();
  }
}

QColor ApicalTextColour(const QColor& bg) {
  // The value is reversed, 0 for white and 1 for black, so a high one means a dark background. Red
  // gives 1 - 0.299 = 0.701 and white text; yellow gives 1 - 0.886 = 0.114 and black text.
  const double luminance = 1 - (0.299 * bg.red() + 0.587 * bg.green() + 0.114 * bg.blue()) / 255;
  return luminance >= 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

QStringList CanalNames() {
  // The empty first entry stands for no canal name. No entry is longer than two characters, the
  // size of the fields C1N to C4N.
  return {QString(), "MV", "P", "MP", "DV", "DL", "ML", "D", "V", "1", "2", "3", "4", "5"};
}

QStringList EndoTeeth() {
  QStringList teeth;
  auto range = [&teeth](int from, int to) {
    const int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
      teeth << QString::number(i);
      if (i == to) break;
    }
  };
  range(18, 11);
  range(21, 28);
  range(48, 41);
  range(31, 38);
  // The deciduous teeth 51 to 55 and 81 to 85 run upwards here, and the list holds teeth only, 32
  // + 20 = 52 entries.
  range(51, 55);
  range(61, 65);
  range(81, 85);
  range(71, 75);
  return teeth;
}

}  // namespace chartwidgets
