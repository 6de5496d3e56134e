/*
 * Holds the rules of the template model: names of kinds and bands, lookups, and reading and
 * writing of properties as text. The reader and writer of the template format go through the same
 * text interface: a name list says which properties exist, a getter gives the text and a setter
 * checks and stores it. A new property therefore needs all three, or it is not saved or is refused
 * on load. Setters throw FormatError before they change the field, so a refused value leaves the
 * old one in place.
 */
#include "ReportModel.h"

#include <QRegularExpression>
#include <cmath>

namespace rpt {

namespace {

// The name is what templates store, so changing one makes saved templates unreadable; the caption
// is text for the user.
struct KindName {
  ObjectKind kind;
  const char* name;
  const char* caption;
};
// Searched in both directions. A kind without a row here would be written with an empty name,
// which can't be read back.
constexpr KindName kKinds[] = {
    {ObjectKind::Text, "text", "Testo"},           {ObjectKind::Picture, "picture", "Immagine"},
    {ObjectKind::RichText, "rich", "Testo RTF"},   {ObjectKind::Line, "line", "Linea"},
    {ObjectKind::Rectangle, "rect", "Rettangolo"}, {ObjectKind::Barcode, "barcode", "Codice a barre"},
    {ObjectKind::QrCode, "qr", "Codice QR"},       {ObjectKind::CrossTab, "cross", "Tabella incrociata"},
};

struct BandName {
  BandType type;
  const char* name;
  const char* caption;
};
// Captions hold accented letters and are read as UTF-8, while the names are plain Latin-1.
constexpr BandName kBands[] = {
    {BandType::PageHeader, "PageHeader", "Intestazione pagina"},
    {BandType::PageFooter, "PageFooter", "Piè di pagina"},
    {BandType::ReportTitle, "ReportTitle", "Titolo"},
    {BandType::MasterData, "MasterData", "Dati principali"},
    {BandType::DetailData, "DetailData", "Dettaglio"},
    {BandType::ReportSummary, "ReportSummary", "Riepilogo"},
};

// Bounds that keep a damaged or hostile template from asking for absurd pages.
constexpr double kMaxLength = 5000;  // mm
constexpr double kMaxFont = 500;     // points

// Being noreturn, it lets boolean() end without a return. The value is cut to 40 characters to
// keep the message short, since picture data can be very long.
[[noreturn]] void bad(const QString& property, const QString& value) {
  throw FormatError(QStringLiteral("Valore non valido per la proprietà %1: \"%2\"").arg(property, value.left(40)));
}

// Both limits are allowed values. The number needs a dot whatever the system's language, so "12,5"
// is refused.
double number(const QString& property, const QString& value, double min, double max) {
  bool ok = false;
  const double v = value.trimmed().toDouble(&ok);
  // "nan" parses as a number and would pass both range tests, as comparisons with it are false;
  // isfinite stops it.
  if (!ok || !std::isfinite(v) || v < min || v > max) bad(property, value);
  return v;
}

// Takes just the two texts that flag() writes; "true" and "yes" are refused.
bool boolean(const QString& property, const QString& value) {
  if (value == QLatin1String("1")) return true;
  if (value == QLatin1String("0")) return false;
  bad(property, value);
}

QColor colour(const QString& property, const QString& value, bool allowNone) {
  // An invalid QColor stands for no colour, and colourText turns it back into an empty text.
  if (allowNone && value.isEmpty()) return QColor();
  static const QRegularExpression re(QStringLiteral("^#[0-9a-fA-F]{6}$"));
  // Six hex digits after #, so colour names that QColor would understand, such as "red", are
  // refused.
  if (!re.match(value).hasMatch()) bad(property, value);
  return QColor(value);
}

// Up to ten significant digits and no trailing zeros: 210 gives "210" and 215.9 gives "215.9".
QString num(double v) {
  // Shortest text that reads back to the same value, always with a dot.
  return QString::number(v, 'g', 10);
}
QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
QString colourText(const QColor& c) { return c.isValid() ? c.name(QColor::HexRgb) : QString(); }

// These words must match those that setObjectProperty accepts for halign; the same holds for
// valignName and valign.
const char* halignName(HAlign a) {
  switch (a) {
    case HAlign::Left: return "left";
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Justify: return "justify";
  }
  return "left";
}
const char* valignName(VAlign a) {
  switch (a) {
    case VAlign::Top: return "top";
    case VAlign::Center: return "center";
    case VAlign::Bottom: return "bottom";
  }
  return "top";
}

// An ASCII letter or underscore, then up to 63 letters, digits or underscores: "Memo1" passes,
// "1Memo" and "Memo 1" don't. Such a name can be written without quotes.
bool validName(const QString& n) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
  return re.match(n).hasMatch();
}

}  // namespace

QString bandTypeName(BandType t) {
  for (const auto& b : kBands)
    if (b.type == t) return QString::fromLatin1(b.name);
  return {};
}
// Ignores case. On an unknown name *t keeps its value, so the caller must test the result.
bool bandTypeFromName(const QString& name, BandType* t) {
  for (const auto& b : kBands)
    if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) {
      *t = b.type;
      return true;
    }
  return false;
}
QString bandTypeCaption(BandType t) {
  for (const auto& b : kBands)
    if (b.type == t) return QString::fromUtf8(b.caption);
  return {};
}
QString objectKindName(ObjectKind k) {
  for (const auto& x : kKinds)
    if (x.kind == k) return QString::fromLatin1(x.name);
  return {};
}
// Same contract as bandTypeFromName: *k is set on success alone.
bool objectKindFromName(const QString& name, ObjectKind* k) {
  for (const auto& x : kKinds)
    if (name.compare(QLatin1String(x.name), Qt::CaseInsensitive) == 0) {
      *k = x.kind;
      return true;
    }
  return false;
}
QString objectKindCaption(ObjectKind k) {
  for (const auto& x : kKinds)
    if (x.kind == k) return QString::fromUtf8(x.caption);
  return {};
}

// Upright sizes in millimetres; orientation is kept apart from them. On an unknown paper the two
// outputs are not written.
bool paperSize(const QString& paper, double* width, double* height) {
  struct P {
    const char* name;
    double w, h;
  };
  static constexpr P sizes[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}};
  for (const P& p : sizes)
    if (paper.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) {
      *width = p.w;
      *height = p.h;
      return true;
    }
  return false;
}

// --- template

ReportObject* Template::findObject(const QString& name) {
  // Bands are searched in order, ignoring case, and the first match wins. The pointer leads to the
  // object inside its band, so adding or removing bands or objects can invalidate it.
  for (Band& b : bands)
    for (ReportObject& o : b.objects)
      if (o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
  return nullptr;
}
const ReportObject* Template::findObject(const QString& name) const {
  // The cast is sound because the search changes nothing; it saves a second copy of the loops. The
  // other const lookups do the same.
  return const_cast<Template*>(this)->findObject(name);
}
Band* Template::findBand(const QString& name) {
  for (Band& b : bands)
    if (b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
  return nullptr;
}
const Band* Template::findBand(const QString& name) const { return const_cast<Template*>(this)->findBand(name); }
// Takes the name of an object, not of a band, and returns the band that holds it, or null.
Band* Template::bandOf(const QString& objectName) {
  for (Band& b : bands)
    for (const ReportObject& o : b.objects)
      if (o.name.compare(objectName, Qt::CaseInsensitive) == 0) return &b;
  return nullptr;
}

// Compares exactly, unlike objects and bands, since case and quotes are part of a variable's name.
Variable* Template::findVariable(const QString& name) {
  for (Variable& v : variables)
    if (v.name == name) return &v;
  return nullptr;
}
const Variable* Template::findVariable(const QString& name) const {
  return const_cast<Template*>(this)->findVariable(name);
}
// A known variable keeps its place in the list and a new one goes to the end, so WriteTemplate's
// order stays steady.
void Template::setVariable(const QString& name, const QString& expression) {
  if (Variable* v = findVariable(name))
    v->expression = expression;
  else
    variables.push_back({name, expression});
}

// Takes the lowest free number: with Memo1 and Memo3 present, "Memo" gives Memo2. Bands are
// checked as well as objects because ReadTemplate refuses a name used by both.
QString Template::uniqueName(const QString& prefix) const {
  for (int i = 1;; ++i) {
    const QString n = prefix + QString::number(i);
    if (!findObject(n) && !findBand(n)) return n;
  }
}

// In band order, then in the order within each band.
QStringList Template::objectNames() const {
  QStringList names;
  for (const Band& b : bands)
    for (const ReportObject& o : b.objects) names << o.name;
  return names;
}

// --- properties

QStringList objectPropertyNames(ObjectKind kind) {
  // Lists what this kind accepts and saves: setObjectProperty refuses names outside it, and
  // WriteTemplate writes in this order. Names must be lower case, as the setter lowers its input
  // before searching. The kind itself isn't here; the format handles it apart.
  QStringList p = {QStringLiteral("name"), QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                   QStringLiteral("height"), QStringLiteral("visible")};
  switch (kind) {
    case ObjectKind::Text:
      p << QStringLiteral("text") << QStringLiteral("font") << QStringLiteral("size") << QStringLiteral("bold")
        << QStringLiteral("italic") << QStringLiteral("underline") << QStringLiteral("color")
        << QStringLiteral("halign") << QStringLiteral("valign") << QStringLiteral("wordwrap")
        << QStringLiteral("stretch") << QStringLiteral("frame") << QStringLiteral("linewidth");
      break;
    case ObjectKind::Picture: p << QStringLiteral("keepaspect") << QStringLiteral("data"); break;
    case ObjectKind::RichText: p << QStringLiteral("stretch") << QStringLiteral("rtf"); break;
    case ObjectKind::Line: p << QStringLiteral("linewidth") << QStringLiteral("color"); break;
    case ObjectKind::Rectangle:
      p << QStringLiteral("linewidth") << QStringLiteral("color") << QStringLiteral("fill");
      break;
    case ObjectKind::Barcode:
      p << QStringLiteral("text") << QStringLiteral("symbology") << QStringLiteral("showtext")
        << QStringLiteral("color");
      break;
    case ObjectKind::QrCode: p << QStringLiteral("text") << QStringLiteral("level") << QStringLiteral("color"); break;
    case ObjectKind::CrossTab:
      p << QStringLiteral("font") << QStringLiteral("size") << QStringLiteral("color") << QStringLiteral("linewidth");
      break;
  }
  return p;
}

// Doesn't look at the kind: any known name gives the field's value, even one this kind doesn't
// save. An unknown name gives an empty text, not an error.
QString objectProperty(const ReportObject& o, const QString& name) {
  const QString n = name.toLower();
  if (n == QLatin1String("name")) return o.name;
  if (n == QLatin1String("left")) return num(o.left);
  if (n == QLatin1String("top")) return num(o.top);
  if (n == QLatin1String("width")) return num(o.width);
  if (n == QLatin1String("height")) return num(o.height);
  if (n == QLatin1String("visible")) return flag(o.visible);
  if (n == QLatin1String("text")) return o.text;
  if (n == QLatin1String("font")) return o.fontName;
  if (n == QLatin1String("size")) return num(o.fontSize);
  if (n == QLatin1String("bold")) return flag(o.bold);
  if (n == QLatin1String("italic")) return flag(o.italic);
  if (n == QLatin1String("underline")) return flag(o.underline);
  if (n == QLatin1String("color")) return colourText(o.color);
  if (n == QLatin1String("halign")) return QString::fromLatin1(halignName(o.halign));
  if (n == QLatin1String("valign")) return QString::fromLatin1(valignName(o.valign));
  if (n == QLatin1String("wordwrap")) return flag(o.wordWrap);
  if (n == QLatin1String("stretch")) return flag(o.stretch);
  if (n == QLatin1String("frame")) return flag(o.frame);
  if (n == QLatin1String("linewidth")) return num(o.lineWidth);
  if (n == QLatin1String("fill")) return colourText(o.fill);
  if (n == QLatin1String("keepaspect")) return flag(o.keepAspect);
  // "data" and "rtf" are two views of the same bytes. Pictures are binary and need Base64, so FF
  // D8 FF becomes "/9j/"; RTF is text and stays readable.
  if (n == QLatin1String("data")) return QString::fromLatin1(o.data.toBase64());
  if (n == QLatin1String("rtf")) return QString::fromLatin1(o.data);
  if (n == QLatin1String("symbology")) return o.symbology;
  if (n == QLatin1String("showtext")) return flag(o.showText);
  if (n == QLatin1String("level")) return o.level;
  return {};
}

// The object's kind must be set before the first call, because the check below depends on it:
// "bold" is accepted for a text and refused for a line.
void setObjectProperty(ReportObject& o, const QString& name, const QString& value) {
  const QString n = name.toLower();
  if (!objectPropertyNames(o.kind).contains(n))
    throw FormatError(QStringLiteral("Proprietà sconosciuta \"%1\" per un oggetto %2")
                          .arg(name.left(40), objectKindCaption(o.kind)));
  if (n == QLatin1String("name")) {
    // Checks the form alone. Uniqueness needs the whole template, so ReadTemplate tests it after
    // the properties are set.
    if (!validName(value)) bad(name, value);
    o.name = value;
  } else if (n == QLatin1String("left")) {
    // Positions may be negative, down to -5000 mm.
    o.left = number(name, value, -kMaxLength, kMaxLength);
  } else if (n == QLatin1String("top")) {
    o.top = number(name, value, -kMaxLength, kMaxLength);
  } else if (n == QLatin1String("width")) {
    // A line may have a negative width or height; for the other kinds the lower limit is 0, so -1
    // is refused.
    o.width = number(name, value, o.kind == ObjectKind::Line ? -kMaxLength : 0, kMaxLength);
  } else if (n == QLatin1String("height")) {
    o.height = number(name, value, o.kind == ObjectKind::Line ? -kMaxLength : 0, kMaxLength);
  } else if (n == QLatin1String("visible")) {
    o.visible = boolean(name, value);
  } else if (n == QLatin1String("text")) {
    o.text = value;
  } else if (n == QLatin1String("font")) {
    // A name of blanks counts as empty. Otherwise the text is stored untrimmed.
    if (value.trimmed().isEmpty() || value.size() > 64) bad(name, value);
    o.fontName = value;
  } else if (n == QLatin1String("size")) {
    o.fontSize = number(name, value, 1, kMaxFont);
  } else if (n == QLatin1String("bold")) {
    o.bold = boolean(name, value);
  } else if (n == QLatin1String("italic")) {
    o.italic = boolean(name, value);
  } else if (n == QLatin1String("underline")) {
    o.underline = boolean(name, value);
  } else if (n == QLatin1String("color")) {
    // A colour is required here, whereas "fill" below may be empty.
    o.color = colour(name, value, false);
  } else if (n == QLatin1String("halign")) {
    const QString v = value.toLower();
    if (v == QLatin1String("left")) o.halign = HAlign::Left;
    else if (v == QLatin1String("center")) o.halign = HAlign::Center;
    else if (v == QLatin1String("right")) o.halign = HAlign::Right;
    else if (v == QLatin1String("justify")) o.halign = HAlign::Justify;
    else bad(name, value);
  } else if (n == QLatin1String("valign")) {
    const QString v = value.toLower();
    if (v == QLatin1String("top")) o.valign = VAlign::Top;
    else if (v == QLatin1String("center")) o.valign = VAlign::Center;
    else if (v == QLatin1String("bottom")) o.valign = VAlign::Bottom;
    else bad(name, value);
  } else if (n == QLatin1String("wordwrap")) {
    o.wordWrap = boolean(name, value);
  } else if (n == QLatin1String("stretch")) {
    o.stretch = boolean(name, value);
  } else if (n == QLatin1String("frame")) {
    o.frame = boolean(name, value);
  } else if (n == QLatin1String("linewidth")) {
    o.lineWidth = number(name, value, 0, 50);
  } else if (n == QLatin1String("fill")) {
    o.fill = colour(name, value, true);
  } else if (n == QLatin1String("keepaspect")) {
    o.keepAspect = boolean(name, value);
  } else if (n == QLatin1String("data")) {
    // Strict decoding: one foreign character refuses the whole value, where the default mode would
    // skip it and yield damaged bytes. An empty text gives empty data.
    auto r = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) bad(name, value);
    o.data = *r;
  } else if (n == QLatin1String("rtf")) {
    o.data = value.toLatin1();
  } else if (n == QLatin1String("symbology")) {
    static const QStringList known = {QStringLiteral("code128"), QStringLiteral("code39"), QStringLiteral("ean13"),
                                      QStringLiteral("ean8"), QStringLiteral("interleaved25")};
    // Any case is accepted and lower case is stored, so "EAN13" reads back as "ean13".
    if (!known.contains(value.toLower())) bad(name, value);
    o.symbology = value.toLower();
  } else if (n == QLatin1String("showtext")) {
    o.showText = boolean(name, value);
  } else if (n == QLatin1String("level")) {
    // Stored in upper case: "h" becomes "H".
    const QString v = value.toUpper();
    if (v != QLatin1String("L") && v != QLatin1String("M") && v != QLatin1String("Q") && v != QLatin1String("H"))
      bad(name, value);
    o.level = v;
  }
}

QStringList bandPropertyNames() {
  // Unlike an object's kind, the type is an ordinary property here, so ReadTemplate can pass every
  // attribute of a band to setBandProperty.
  return {QStringLiteral("type"), QStringLiteral("name"), QStringLiteral("height"), QStringLiteral("dataset"),
          QStringLiteral("newpage")};
}

QString bandProperty(const Band& b, const QString& name) {
  const QString n = name.toLower();
  if (n == QLatin1String("type")) return bandTypeName(b.type);
  if (n == QLatin1String("name")) return b.name;
  if (n == QLatin1String("height")) return num(b.height);
  if (n == QLatin1String("dataset")) return b.dataSet;
  if (n == QLatin1String("newpage")) return flag(b.startNewPage);
  return {};
}

void setBandProperty(Band& b, const QString& name, const QString& value) {
  const QString n = name.toLower();
  if (n == QLatin1String("type")) {
    // bandTypeFromName leaves the type alone when it fails, so the band is unchanged when bad()
    // throws.
    if (!bandTypeFromName(value, &b.type)) bad(name, value);
  } else if (n == QLatin1String("name")) {
    if (!validName(value)) bad(name, value);
    b.name = value;
  } else if (n == QLatin1String("height")) {
    // Zero is a valid height.
    b.height = number(name, value, 0, kMaxLength);
  } else if (n == QLatin1String("dataset")) {
    // The length is tested before trimming, so outer blanks count towards the 128 characters. An
    // empty name is accepted.
    if (value.size() > 128) bad(name, value);
    b.dataSet = value.trimmed();
  } else if (n == QLatin1String("newpage")) {
    b.startNewPage = boolean(name, value);
  } else {
    throw FormatError(QStringLiteral("Proprietà sconosciuta \"%1\" per una banda").arg(name.left(40)));
  }
}

QStringList pagePropertyNames() {
  // "paper" comes with width and height beside it, so a saved page keeps its exact size even when
  // that differs from the named paper.
  return {QStringLiteral("paper"), QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("orientation"),
          QStringLiteral("left"),  QStringLiteral("top"),   QStringLiteral("right"),  QStringLiteral("bottom"),
          QStringLiteral("copies")};
}

QString pageProperty(const PageSetup& p, const QString& name) {
  const QString n = name.toLower();
  if (n == QLatin1String("paper")) return p.paper;
  if (n == QLatin1String("width")) return num(p.width);
  if (n == QLatin1String("height")) return num(p.height);
  if (n == QLatin1String("orientation")) return p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
  if (n == QLatin1String("left")) return num(p.left);
  if (n == QLatin1String("top")) return num(p.top);
  if (n == QLatin1String("right")) return num(p.right);
  if (n == QLatin1String("bottom")) return num(p.bottom);
  if (n == QLatin1String("copies")) return QString::number(p.copies);
  return {};
}

// Order matters to callers: a standard paper overwrites width and height, so explicit lengths must
// be set after it, as ReadTemplate does.
void setPageProperty(PageSetup& p, const QString& name, const QString& value) {
  const QString n = name.toLower();
  if (n == QLatin1String("paper")) {
    double w, h;
    // "Custom" names no size, so width and height stay as they are.
    if (value.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
      p.paper = QStringLiteral("Custom");
    } else if (paperSize(value, &w, &h)) {
      // The name keeps the case it was given in: "a4" reads back as "a4".
      p.paper = value;
      p.width = w;
      p.height = h;
    } else {
      bad(name, value);
    }
  } else if (n == QLatin1String("width")) {
    // Narrower limits than for objects: a sheet measures 10 to 2000 mm each way. It changes the
    // length alone, so paper "A4" may stand beside a width of 100.
    p.width = number(name, value, 10, 2000);
  } else if (n == QLatin1String("height")) {
    p.height = number(name, value, 10, 2000);
  } else if (n == QLatin1String("orientation")) {
    const QString v = value.toLower();
    // Only the flag changes and the lengths are not swapped; an A4 page stays 210 x 297, and the
    // sheet is turned when the page layout is built.
    if (v == QLatin1String("portrait")) p.landscape = false;
    else if (v == QLatin1String("landscape")) p.landscape = true;
    else bad(name, value);
  } else if (n == QLatin1String("left")) {
    p.left = number(name, value, 0, 500);
  } else if (n == QLatin1String("top")) {
    p.top = number(name, value, 0, 500);
  } else if (n == QLatin1String("right")) {
    p.right = number(name, value, 0, 500);
  } else if (n == QLatin1String("bottom")) {
    p.bottom = number(name, value, 0, 500);
  } else if (n == QLatin1String("copies")) {
    // Read by the common number parser and then cut to a whole number, so "2.7" is stored as 2.
    p.copies = int(number(name, value, 1, 999));
  } else {
    throw FormatError(QStringLiteral("Proprietà sconosciuta \"%1\" per la pagina").arg(name.left(40)));
  }
}

}  // namespace rpt
