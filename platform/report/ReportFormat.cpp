/*
 * Converts a template to and from its line-based text. ReadTemplate checks the signature, size,
 * encoding and version, then splits each line into a keyword and attributes and passes them to the
 * property setters of the model, which check the values. WriteTemplate goes the other way, walking
 * the model's property-name lists, so both directions share one set of names. Any error ends the
 * read with a FormatError, and the half-built template is discarded.
 */
#include "ReportFormat.h"

#include <QSet>
#include <QStringList>

namespace rpt {

namespace {

const QByteArray kMagic = QByteArrayLiteral("LMREPORT");
// ReadTemplate uses four times this value, 256 MiB, as the limit for the whole stream.
constexpr int kMaxLine = 64 * 1024 * 1024;

// The key keeps its case as written; comparisons ignore it.
struct Attr {
  QString key, value;
};

// ReadTemplate recognises errors that already carry a line number by the opening words of this
// message, so the two texts must stay in step.
[[noreturn]] void fail(int line, const QString& what) {
  throw FormatError(QStringLiteral("Modello di stampa non valido (riga %1): %2").arg(line).arg(what));
}

// "keyword k=v k="quoted v"" -> keyword and attributes.
QString splitLine(const QString& text, int line, std::vector<Attr>& attrs) {
  // The caller reuses one vector for all lines, so the previous line's attributes are dropped
  // here.
  attrs.clear();
  int i = 0;
  const int n = int(text.size());
  auto skipBlanks = [&] {
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
  };
  skipBlanks();
  const int k0 = i;
  while (i < n && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('\t')) ++i;
  const QString keyword = text.mid(k0, i - k0);
  for (;;) {
    skipBlanks();
    if (i >= n) break;
    const int a0 = i;
    while (i < n && text[i] != QLatin1Char('=') && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('\t')) ++i;
    // The key runs up to "=" with no blank between, so "left =5" and a lone word are both refused.
    if (i >= n || text[i] != QLatin1Char('=')) fail(line, QStringLiteral("attesa una coppia nome=valore"));
    Attr a;
    a.key = text.mid(a0, i - a0);
    if (a.key.isEmpty()) fail(line, QStringLiteral("nome di proprietà mancante"));
    ++i;  // '='
    if (i < n && text[i] == QLatin1Char('"')) {
      ++i;
      // Tells a closing quote from the end of the line. A backslash as the last character also
      // leaves it false and is reported as an unclosed text.
      bool closed = false;
      while (i < n) {
        const QChar c = text[i++];
        if (c == QLatin1Char('"')) {
          closed = true;
          break;
        }
        if (c == QLatin1Char('\\')) {
          if (i >= n) break;
          const QChar e = text[i++];
          switch (e.unicode()) {
            case 'n': a.value += QLatin1Char('\n'); break;
            case 'r': a.value += QLatin1Char('\r'); break;
            case 't': a.value += QLatin1Char('\t'); break;
            case '"': a.value += QLatin1Char('"'); break;
            case '\\': a.value += QLatin1Char('\\'); break;
            default: fail(line, QStringLiteral("sequenza di escape non valida"));
          }
        } else {
          a.value += c;
        }
      }
      if (!closed) fail(line, QStringLiteral("testo tra virgolette non chiuso"));
      // Without this, name="a"left=1 would be read as two attributes.
      if (i < n && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('\t'))
        fail(line, QStringLiteral("spazio atteso dopo un testo tra virgolette"));
    } else {
      // A bare value runs to the next blank and is taken literally: a backslash is no escape here,
      // a further "=" belongs to the value, and "fill=" gives an empty one.
      const int v0 = i;
      while (i < n && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('\t')) {
        if (text[i] == QLatin1Char('"')) fail(line, QStringLiteral("virgolette dentro un valore"));
        ++i;
      }
      a.value = text.mid(v0, i - v0);
    }
    // Refusing repeats, whatever their case, means the order of attributes can't decide which
    // value wins; the variable check in ReadTemplate also counts on it.
    for (const Attr& other : attrs)
      if (other.key.compare(a.key, Qt::CaseInsensitive) == 0)
        fail(line, QStringLiteral("proprietà ripetuta \"%1\"").arg(a.key.left(40)));
    attrs.push_back(std::move(a));
  }
  return keyword;
}

// Writes a value so that splitLine reads back the same text: D'Angelo stays bare, while a "b"
// becomes "a \"b\"". An empty value is written as two quotes.
QString quoted(const QString& v) {
  bool plain = !v.isEmpty();
  for (QChar c : v)
    if (c == QLatin1Char(' ') || c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('=') ||
        c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace()) {
      plain = false;
      break;
    }
  if (plain) return v;
  QString out;
  out.reserve(v.size() + 2);
  out += QLatin1Char('"');
  for (QChar c : v) {
    switch (c.unicode()) {
      case '"': out += QLatin1String("\\\""); break;
      case '\\': out += QLatin1String("\\\\"); break;
      // A line break must be escaped because ReadTemplate cuts the stream at each newline before
      // it looks at quotes.
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      default: out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

// The key is written as it is, so it must hold no blank or "=".
void addAttr(QString& line, const QString& key, const QString& value) {
  line += QLatin1Char(' ');
  line += key;
  line += QLatin1Char('=');
  line += quoted(value);
}

// Null means the attribute is absent, which differs from present but empty. The pointer leads into
// attrs and is valid until the next splitLine.
const QString* attr(const std::vector<Attr>& attrs, const char* key) {
  for (const Attr& a : attrs)
    if (a.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return &a.value;
  return nullptr;
}

}  // namespace

bool LooksLikeTemplate(const QByteArray& data) {
  QByteArray d = data;
  // Editors may put a UTF-8 byte order mark in front; it is skipped here and in ReadTemplate.
  if (d.startsWith("\xEF\xBB\xBF")) d.remove(0, 3);
  // The blank after the signature is part of the test, so a longer word that merely begins with it
  // doesn't match.
  return d.startsWith(kMagic + ' ');
}

Template ReadTemplate(const QByteArray& raw) {
  QByteArray data = raw;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  if (!data.startsWith(kMagic + ' '))
    throw FormatError(QStringLiteral("Il modello di stampa non è nel formato di Lumetra"));
  if (data.size() > kMaxLine * 4) throw FormatError(QStringLiteral("Il modello di stampa è troppo grande"));
  const QString text = QString::fromUtf8(data);
  // Decoding turns invalid bytes into U+FFFD. If the stream doesn't hold that character's own
  // three bytes, the decoder put it there and the text wasn't UTF-8.
  if (text.contains(QChar(QChar::ReplacementCharacter)) && !data.contains("\xEF\xBF\xBD"))
    throw FormatError(QStringLiteral("Il modello di stampa non è un testo UTF-8"));
  // The version first, so that a newer template is named as such whatever else it holds.
  {
    const int eol = text.indexOf(QLatin1Char('\n'));
    const QString head = (eol < 0 ? text : text.left(eol)).trimmed();
    bool ok = false;
    // What follows the signature must be a whole number: "LMREPORT 1" leaves "1". Trimming also
    // removes the \r of a Windows line end.
    const int version = head.mid(kMagic.size()).trimmed().toInt(&ok);
    if (!ok || version < 1) fail(1, QStringLiteral("versione del formato mancante"));
    if (version > TemplateFormatVersion)
      throw FormatError(QStringLiteral("Il modello di stampa è di una versione più recente (%1) di quella che "
                                       "questo programma legge (%2)")
                            .arg(version)
                            .arg(TemplateFormatVersion));
  }
  // Empty lines are kept, so lineNo matches what an editor shows.
  const QStringList lines = text.split(QLatin1Char('\n'));

  Template t;
  std::vector<Attr> attrs;
  bool ended = false, pageSeen = false;
  QSet<QString> names;  // bands and objects share one name space
  int lineNo = 0;
  for (QString line : lines) {
    ++lineNo;
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (ended) {
      // After "end" blank lines may follow, but not even a comment.
      if (!line.trimmed().isEmpty()) fail(lineNo, QStringLiteral("testo dopo la fine del modello"));
      continue;
    }
    // A comment needs its # in the first column; after a blank it would be read as a keyword.
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (lineNo == 1) continue;  // the header, checked above
    const QString keyword = splitLine(line, lineNo, attrs);
    if (keyword == QLatin1String("LMREPORT")) fail(lineNo, QStringLiteral("intestazione fuori posto"));
    try {
      if (keyword == QLatin1String("page")) {
        if (pageSeen) fail(lineNo, QStringLiteral("impostazione della pagina ripetuta"));
        pageSeen = true;
        // paper first: a standard paper sets both lengths, explicit ones then win
        if (const QString* p = attr(attrs, "paper")) setPageProperty(t.page, QStringLiteral("paper"), *p);
        // The remaining attributes follow in written order: "width=100 paper=A5" gives 100 x 210,
        // the height coming from the paper.
        for (const Attr& a : attrs)
          if (a.key.compare(QLatin1String("paper"), Qt::CaseInsensitive) != 0) setPageProperty(t.page, a.key, a.value);
      } else if (keyword == QLatin1String("variable")) {
        const QString* name = attr(attrs, "name");
        const QString* value = attr(attrs, "value");
        // Keys can't repeat, so the count alone reveals an unknown attribute: one with just a
        // name, two with a value as well.
        if (!name || name->isEmpty() || name->size() > 128 || attrs.size() != (value ? 2u : 1u))
          fail(lineNo, QStringLiteral("variabile senza nome o con proprietà sconosciute"));
        if (t.findVariable(*name)) fail(lineNo, QStringLiteral("variabile ripetuta \"%1\"").arg(name->left(40)));
        t.variables.push_back({*name, value ? *value : QString()});
      } else if (keyword == QLatin1String("band")) {
        const QString* type = attr(attrs, "type");
        const QString* name = attr(attrs, "name");
        if (!type || !name) fail(lineNo, QStringLiteral("banda senza tipo o senza nome"));
        Band b;
        // Type goes through the setter like the other attributes; properties not given keep the
        // band's defaults.
        for (const Attr& a : attrs) setBandProperty(b, a.key, a.value);
        // Upper-casing matches the lookups of Template, which ignore case: "memo1" and "Memo1"
        // would find the same object.
        if (names.contains(b.name.toUpper())) fail(lineNo, QStringLiteral("nome ripetuto \"%1\"").arg(b.name));
        names.insert(b.name.toUpper());
        t.bands.push_back(std::move(b));
      } else if (keyword == QLatin1String("object")) {
        if (t.bands.empty()) fail(lineNo, QStringLiteral("oggetto fuori da una banda"));
        const QString* kind = attr(attrs, "kind");
        const QString* name = attr(attrs, "name");
        ReportObject o;
        // The kind is needed before the other attributes, since setObjectProperty accepts names
        // according to it. The loop below skips "kind", which that setter would refuse.
        if (!kind || !objectKindFromName(*kind, &o.kind)) fail(lineNo, QStringLiteral("tipo di oggetto mancante o sconosciuto"));
        if (!name) fail(lineNo, QStringLiteral("oggetto senza nome"));
        for (const Attr& a : attrs)
          if (a.key.compare(QLatin1String("kind"), Qt::CaseInsensitive) != 0) setObjectProperty(o, a.key, a.value);
        if (names.contains(o.name.toUpper())) fail(lineNo, QStringLiteral("nome ripetuto \"%1\"").arg(o.name));
        names.insert(o.name.toUpper());
        // An object belongs to the latest band read, so line order carries the structure.
        t.bands.back().objects.push_back(std::move(o));
      } else if (keyword == QLatin1String("end")) {
        if (!attrs.empty()) fail(lineNo, QStringLiteral("\"end\" non vuole proprietà"));
        ended = true;
      } else {
        fail(lineNo, QStringLiteral("istruzione sconosciuta \"%1\"").arg(keyword.left(40)));
      }
    } catch (const FormatError& e) {
      // The property setters throw without a line number; those errors are wrapped by fail, while
      // its own pass through unchanged.
      if (e.message().startsWith(QLatin1String("Modello di stampa non valido"))) throw;
      fail(lineNo, e.message());
    }
  }
  if (!ended) throw FormatError(QStringLiteral("Il modello di stampa è incompleto (manca la riga \"end\")"));
  return t;
}

// Objects are written right after their band because the reader attaches them by position.
// Variables and bands keep their order in the template.
QByteArray WriteTemplate(const Template& t) {
  QString out;
  out += kMagic + ' ' + QString::number(TemplateFormatVersion) + QLatin1Char('\n');
  QString line = QStringLiteral("page");
  for (const QString& p : pagePropertyNames()) addAttr(line, p, pageProperty(t.page, p));
  out += line + QLatin1Char('\n');
  for (const Variable& v : t.variables) {
    line = QStringLiteral("variable");
    addAttr(line, QStringLiteral("name"), v.name);
    addAttr(line, QStringLiteral("value"), v.expression);
    out += line + QLatin1Char('\n');
  }
  for (const Band& b : t.bands) {
    line = QStringLiteral("band");
    for (const QString& p : bandPropertyNames()) addAttr(line, p, bandProperty(b, p));
    out += line + QLatin1Char('\n');
    for (const ReportObject& o : b.objects) {
      line = QStringLiteral("object");
      addAttr(line, QStringLiteral("kind"), objectKindName(o.kind));
      for (const QString& p : objectPropertyNames(o.kind)) {
        // A rectangle without a fill gives an empty text here and falls under the exception below.
        const QString v = objectProperty(o, p);
        // Empty pictures and texts are left out: the defaults are empty.
        if (v.isEmpty() && (p == QLatin1String("data") || p == QLatin1String("rtf") || p == QLatin1String("text") ||
                            p == QLatin1String("fill")))
          continue;
        addAttr(line, p, v);
      }
      out += line + QLatin1Char('\n');
    }
  }
  out += QStringLiteral("end\n");
  return out.toUtf8();
}

}  // namespace rpt
