/*
 * Holds an INI document as a list of lines, where each entry keeps its raw text beside the parsed
 * section name or key and value, so that comments, blank lines and order survive a rewrite.
 * Lookups first reload the list when the file's stamp has changed, then search it by index. Writes
 * edit the list, parse the new line by the same rules and pass the whole text to save(). Indexes
 * and Line pointers therefore hold only until the next reload or edit. A document in memory takes
 * the same path but skips both the reload and the saving.
 */
#include "IniFile.h"

#include "Cp1252.h"
#include "FileStamp.h"
#include "TypedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <vector>

namespace settings {

namespace {

enum class LineKind { Other, Section, Value };

struct Line {
  QString text;      // the line as it stands in the file, without its end of line
  LineKind kind = LineKind::Other;
  QString name;      // section name or key, trimmed
  QString value;     // for values: trimmed, quotes removed
};

bool sameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Blanks are trimmed before the quotes come off, so blanks inside the quotes survive. A lone quote
// character is too short to be a pair and stays.
QString unquote(QString v) {
  v = v.trimmed();
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v;
}

// Only the first "=" splits, so "a=b=c" is key "a" with value "b=c"; a line that begins with "="
// has no key and stays Other. Text after a value is not taken as a comment: "a=1 ; x" has the
// value "1 ; x".
Line parseLine(const QString& text) {
  Line l;
  l.text = text;
  const QString t = text.trimmed();
  if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
    return l;
  if (t.startsWith('[')) {
    const qsizetype close = t.indexOf(']');
    if (close > 0) {
      l.kind = LineKind::Section;
      l.name = t.mid(1, close - 1).trimmed();
      return l;
    }
  }
  const qsizetype eq = t.indexOf('=');
  if (eq > 0) {
    l.kind = LineKind::Value;
    l.name = t.left(eq).trimmed();
    l.value = unquote(t.mid(eq + 1));
  }
  return l;
}

// out is set only on success. Hexadecimal goes through an unsigned conversion so that all 32 bits
// can be given: "$FFFFFFFF" reads as -1, where a signed conversion would refuse it.
bool parseInt(QString s, int& out) {
  s = s.trimmed();
  if (s.isEmpty())
    return false;
  bool ok = false;
  int v = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    v = int(s.mid(2).toUInt(&ok, 16));
  else if (s.size() > 1 && s[0] == '$')
    v = int(s.mid(1).toUInt(&ok, 16));
  else
    v = s.toInt(&ok, 10);
  if (ok)
    out = v;
  return ok;
}

}  // namespace

struct IniFile::Impl {
  QString fileName;
  bool memory = false;  // no file behind the document
  std::vector<Line> lines;
  bool crlf = false;
  FileStamp stamp;  // of what was loaded

  void refresh() {
    if (!memory && !(FileStamp::of(fileName) == stamp))
      load();
  }

  void load() {
    lines.clear();
    crlf = false;
    // Stamped before reading: a change that lands while the file is being read leaves an older
    // stamp behind, and the next refresh() loads again.
    stamp = FileStamp::of(fileName);
    QFile f(fileName);
    if (!stamp.exists || !f.open(QIODevice::ReadOnly))
      return;
    const QByteArray bytes = f.readAll();
    parse(decodeText(bytes));
  }

  void parse(QString text) {
    lines.clear();
    // One "\r\n" anywhere makes text() end each line that way; a lone "\r" also counts as an end
    // of line. Only one trailing empty piece is dropped below, so "a\n\n" gives two lines, "a" and
    // a blank one.
    crlf = text.contains(QLatin1String("\r\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    QStringList raw = text.split('\n');
    if (!raw.isEmpty() && raw.back().isEmpty())
      raw.removeLast();  // the final end of line
    lines.reserve(raw.size());
    for (const QString& r : raw)
      lines.push_back(parseLine(r));
  }

  QString text() const {
    QString out;
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    for (const Line& l : lines) {
      out += l.text;
      out += eol;
    }
    return out;
  }

  // QSaveFile replaces the target only in commit(), so a failure throws with the old file still in
  // place. The new stamp keeps the next refresh() from reloading what was just written.
  void save() {
    if (memory)
      return;
    const QString text = this->text();
    const QFileInfo fi(fileName);
    QDir().mkpath(fi.absolutePath());
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
      throw IniError(QStringLiteral("Impossibile scrivere il file %1: %2")
                         .arg(QDir::toNativeSeparators(fileName), f.errorString()));
    stamp = FileStamp::of(fileName);
  }

  // Index of the section header, -1 when missing.
  qsizetype findSection(const QString& section) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == LineKind::Section && sameName(lines[i].name, section))
        return qsizetype(i);
    return -1;
  }

  // One past the section's last line (the next header or the end).
  qsizetype sectionEnd(qsizetype header) const {
    size_t i = size_t(header) + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section)
      ++i;
    return qsizetype(i);
  }

  // Accepts the -1 of findSection(), so callers can chain the two without a check. The first match
  // wins, and a second section of the same name is not searched.
  qsizetype findKey(qsizetype header, const QString& key) const {
    if (header < 0)
      return -1;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
      if (lines[size_t(i)].kind == LineKind::Value && sameName(lines[size_t(i)].name, key))
        return i;
    return -1;
  }

  const Line* value(const QString& section, const QString& key) const {
    const qsizetype k = findKey(findSection(section), key);
    return k < 0 ? nullptr : &lines[size_t(k)];
  }

  // Reloads first so that the edit is applied to the file's present content and not to an outdated
  // list, which save() would write over it.
  void write(const QString& section, const QString& key, const QString& value) {
    refresh();
    const QString text = key + '=' + value;
    qsizetype header = findSection(section);
    if (header < 0) {
      if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
        lines.push_back(parseLine(QString()));
      lines.push_back(parseLine('[' + section + ']'));
      lines.push_back(parseLine(text));
      save();
      return;
    }
    const qsizetype k = findKey(header, key);
    if (k >= 0) {
      // keep the key as it is spelled in the file
      lines[size_t(k)] = parseLine(lines[size_t(k)].name + '=' + value);
    } else {
      // after the section's last value, before the blank lines or comments that close it
      qsizetype at = header + 1;
      // With "a=1", a blank line and "; note" in the section, the new line goes right below "a=1";
      // with no values it goes directly under the header.
      const qsizetype end = sectionEnd(header);
      for (qsizetype i = header + 1; i < end; ++i)
        if (lines[size_t(i)].kind == LineKind::Value)
          at = i + 1;
      lines.insert(lines.begin() + at, parseLine(text));
    }
    save();
  }
};

IniFile::IniFile(const QString& fileName) : d(std::make_unique<Impl>()) {
  d->fileName = fileName;
  d->load();
}

IniFile::IniFile() : d(std::make_unique<Impl>()) {
  d->memory = true;
  d->crlf = true;  // the line ends of the documents the programs kept in databases
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

QString IniFile::Text() const {
  d->refresh();
  return d->text();
}

void IniFile::SetText(const QString& text) {
  const bool crlfDefault = d->memory;
  d->parse(text);
  // Text without any line break says nothing about line ends: a memory document then keeps "\r\n",
  // a file document gets "\n".
  if (!text.contains('\n') && !text.contains('\r'))
    d->crlf = crlfDefault || d->crlf;
  d->save();
}

bool IniFile::InMemory() const { return d->memory; }

QString IniFile::FileName() const { return d->fileName; }

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  d->refresh();
  const Line* l = d->value(section, key);
  return l ? l->value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  d->refresh();
  const Line* l = d->value(section, key);
  int v = def;
  if (l && parseInt(l->value, v))
    return v;
  return def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  d->refresh();
  const Line* l = d->value(section, key);
  if (!l)
    return def;
  return parseNumber(l->value).value_or(def);
}

QDate IniFile::ReadDate(const QString& section, const QString& key, const QDate& def) const {
  d->refresh();
  const Line* l = d->value(section, key);
  if (!l)
    return def;
  const QDate dt = parseDate(l->value);
  return dt.isValid() ? dt : def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  d->write(section, key, value);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  d->write(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  d->write(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) {
  // The number comes out without group separators, so the only dot is the decimal one: 1234.5 is
  // stored as "1234,5", which parseNumber() reads back through its Italian form.
  QString s = QString::number(value, 'g', 15);
  s.replace('.', ',');
  d->write(section, key, s);
}

// An invalid date is stored as empty text, which ReadDate() answers with its default.
void IniFile::WriteDate(const QString& section, const QString& key, const QDate& value) {
  d->write(section, key, value.toString(QStringLiteral("dd/MM/yyyy")));
}

bool IniFile::SectionExists(const QString& section) const {
  d->refresh();
  return d->findSection(section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  d->refresh();
  return d->value(section, key) != nullptr;
}

QStringList IniFile::ReadSections() const {
  d->refresh();
  QStringList out;
  for (const Line& l : d->lines)
    if (l.kind == LineKind::Section) {
      bool seen = false;
      for (const QString& s : out)
        seen = seen || sameName(s, l.name);
      if (!seen)
        out << l.name;
    }
  return out;
}

QStringList IniFile::ReadSectionLines(const QString& section) const {
  d->refresh();
  QStringList out;
  const qsizetype header = d->findSection(section);
  if (header < 0)
    return out;
  const qsizetype end = d->sectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (d->lines[size_t(i)].kind == LineKind::Value)
      out << d->lines[size_t(i)].name;
  return out;
}

QStringList IniFile::ReadSection(const QString& section) const {
  QStringList out;
  for (const QString& name : ReadSectionLines(section)) {
    bool seen = false;
    for (const QString& k : out)
      seen = seen || sameName(k, name);
    if (!seen)
      out << name;
  }
  return out;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
  QStringList out;
  for (const QString& k : ReadSection(section))
    out << k + '=' + ReadString(section, k);
  return out;
}

void IniFile::EraseSection(const QString& section) {
  d->refresh();
  bool changed = false;
  // Sections of the same name may stand more than once; the search starts anew after each erase
  // because the indexes have shifted.
  for (qsizetype header; (header = d->findSection(section)) >= 0;) {
    d->lines.erase(d->lines.begin() + header, d->lines.begin() + d->sectionEnd(header));
    changed = true;
  }
  if (changed)
    d->save();
}

// Removes only the first match; a repeated key further down is then the one that reads find.
void IniFile::DeleteKey(const QString& section, const QString& key) {
  d->refresh();
  const qsizetype k = d->findKey(d->findSection(section), key);
  if (k < 0)
    return;
  d->lines.erase(d->lines.begin() + k);
  d->save();
}

}  // namespace settings
