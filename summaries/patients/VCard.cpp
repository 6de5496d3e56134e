/*
 * Turns vCard bytes into patient rows and rows back into vCard lines. On the way in, VCardLines
 * decodes and unfolds the text, ReadVCards cuts it into cards whose properties parseLine and
 * readCard take apart, and PatientOfCard maps a card to a row. ScriviVCard goes the other way and
 * places its values and note tags where that reading path looks for them. Telephones have a
 * second, stricter reader, TVCPhoneNumbers, which PatientOfCard uses only for fields still empty.
 * The functions share no state; data passes through arguments and results.
 */
#include "VCard.h"

#include <QRandomGenerator>
#include <algorithm>
#include <QStringDecoder>
#include <stdexcept>

#include "Cp1252.h"

// --- values

QStringList SplitEscaped(const QString& text, QChar separator, QStringList* list) {
  // Without a caller's list the pieces collect in own; with one, that list is cleared and filled,
  // and the result is a copy of it. "a;b;" gives "a" and "b", while ";a" gives an empty piece and
  // "a".
  QStringList own;
  QStringList& out = list ? *list : own;
  out.clear();
  QString piece;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // Only a backslash directly before this separator protects it. Both characters stay in the
    // piece, so a later split at another character and UnescapeValue still see the escape.
    if (c == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1] == separator) {
      piece += c;
      piece += separator;
      ++i;
    } else if (c == separator) {
      out << piece;
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.isEmpty()) out << piece;
  return out;
}

// Undoes EscapeValue's three escapes and no others: "\n" or a doubled backslash stays as it is,
// unlike in unescapeText.
QString UnescapeValue(const QString& text) {
  QString s = text;
  s.replace(QLatin1String("\\,"), QLatin1String(","));
  s.replace(QLatin1String("\\;"), QLatin1String(";"));
  s.replace(QLatin1String("\\:"), QLatin1String(":"));
  return s;
}

QString EscapeValue(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool special = c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':');
    // Looks at the previous input character, not at the output, so "a\,b" passes unchanged while
    // "a,b" becomes "a\,b".
    if (special && !(i > 0 && text[i - 1] == QLatin1Char('\\'))) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString EscapeText(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c == QLatin1Char('\n')) {
      // A raw line end would cut the content line in two, so it is written as backslash and n. A
      // carriage return is dropped, which makes CR LF give one escape.
      out += QLatin1String("\\n");
    } else if (c != QLatin1Char('\r')) {
      out += c;
    }
  }
  return out;
}

namespace {

// A text value of the reader: "\n" a line end, any other escaped character itself.
QString unescapeText(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
      const QChar n = text[++i];
      out += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits a structured value such as N or ADR at its plain ";". Each escape pair is copied whole
// and decoded only after the cut, so "a\;b;c" gives "a;b" and "c". Empty components keep their
// place, because the callers pick them by position; an empty value gives one empty part.
QStringList components(const QString& value) {
  QStringList parts;
  QString piece;
  for (int i = 0; i < value.size(); ++i) {
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
      piece += value[i];
      piece += value[++i];
    } else if (value[i] == QLatin1Char(';')) {
      parts << unescapeText(piece);
      piece.clear();
    } else {
      piece += value[i];
    }
  }
  parts << unescapeText(piece);
  return parts;
}

// Cards may leave out trailing components, so an index past the end gives an empty string.
QString part(const QStringList& l, int i) { return i < l.size() ? l[i].trimmed() : QString(); }

// Gives bytes, not text, since the character set is applied afterwards by parseLine: "=C3=A8"
// becomes two bytes that form one UTF-8 letter. An "=" without two hex digits after it is kept as
// a plain character.
QByteArray quotedPrintable(const QString& value) {
  QByteArray out;
  const QByteArray in = value.toLatin1();
  for (int i = 0; i < in.size(); ++i) {
    if (in[i] == '=' && i + 2 < in.size()) {
      bool ok = false;
      const int b = in.mid(i + 1, 2).toInt(&ok, 16);
      if (ok) {
        out += char(b);
        i += 2;
        continue;
      }
    }
    if (in[i] == '=' && i == in.size() - 1) break;  // a soft break left at the end
    out += in[i];
  }
  return out;
}

// One control byte outside the listed exceptions, a zero byte included, is enough to call the data
// binary. UTF-16 text is full of zero bytes, so VCardLines calls this only when no byte-order mark
// was found.
bool looksBinary(const QByteArray& bytes) {
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\r' && u != '\n' && u != '\t' && u != 0x0c && u != 0x1a) return true;
  }
  return false;
}

// Cuts a time part off first, as QDate::fromString wants the whole string to match:
// "1980-05-12T00:00:00" is cut at 10 characters, "19800512T000000" at 8. The formats are tried in
// order, and an invalid QDate comes back when none fits.
QDate parseDate(QString v) {
  v = v.trimmed();
  if (v.size() > 10 && v[10] == QLatin1Char('T')) v = v.left(10);
  if (v.size() > 8 && v[8] == QLatin1Char('T')) v = v.left(8);
  for (const char* f : {"yyyy-MM-dd", "yyyyMMdd", "yyyy.MM.dd", "dd/MM/yyyy"}) {
    const QDate d = QDate::fromString(v, QLatin1String(f));
    if (d.isValid()) return d;
  }
  return QDate();
}

}  // namespace

// --- phone-number model

QString PhoneTypeWord(TVCPhoneType t) {
  // Indexed by the enum's value, so the words must stay in the order of TVCPhoneType.
  static const char* const words[] = {"PREF", "WORK", "HOME",  "VOICE", "FAX", "MSG",  "CELL",
                                      "PAGER", "BBS", "MODEM", "CAR",   "ISDN", "VIDEO"};
  return QString::fromLatin1(words[int(t)]);
}

void TVCPhoneRec::Clear() {
  Attributes = 0;
  Number.clear();
}

void TVCPhoneRec::ParseAttributes(const QStringList& words) {
  // Sets bits without clearing earlier ones; LoadFromString clears the record first. Words not in
  // the table are ignored. CELL has index 6 and so sets bit 64.
  for (int t = 0; t <= int(TVCPhoneType::vcpVideo); ++t)
    for (const QString& w : words)
      if (w.trimmed().compare(PhoneTypeWord(TVCPhoneType(t)), Qt::CaseInsensitive) == 0) Attributes |= TVCPhoneAttr(1u << t);
}

void TVCPhoneRec::LoadFromString(const QString& line) {
  Clear();
  const QStringList a = SplitEscaped(line, QLatin1Char(';'));
  // The comparison is with the whole piece before the first ";", so "TEL:06123", which has no
  // parameters, ends here with an empty record.
  if (a.isEmpty() || a[0].toUpper() != QLatin1String("TEL")) return;
  // For "TEL;TYPE=CELL:333" the second piece is "TYPE=CELL:333", which splits into the kinds and
  // the number. Since SplitEscaped drops an empty last piece, "TEL;" throws here and
  // "TEL;TYPE=CELL:", without a number, throws below.
  if (a.size() < 2) throw std::runtime_error("TEL line without a value");
  const QStringList b = SplitEscaped(a[1], QLatin1Char(':'));
  if (b.size() < 2) throw std::runtime_error("TEL line with separate parameters");
  QString t = b[0];
  if (t.left(5).toUpper() == QLatin1String("TYPE=")) t.remove(0, 5);
  ParseAttributes(SplitEscaped(t, QLatin1Char(',')));
  Number = UnescapeValue(b[1]);
}

QString TVCPhoneRec::SaveToString() const {
  if (Number.isEmpty()) return QString();
  QString s = QStringLiteral("TEL;TYPE=");
  for (int t = 0; t <= int(TVCPhoneType::vcpVideo); ++t)
    if (HasPhoneType(Attributes, TVCPhoneType(t))) s += PhoneTypeWord(TVCPhoneType(t)) + QLatin1Char(',');
  // Turns the comma after the last word into the colon before the number. The words follow the
  // enum's order: bits 8 and 64 give "TEL;TYPE=VOICE,CELL:".
  s[s.size() - 1] = QLatin1Char(':');
  return s + EscapeValue(Number);
}

void TVCPhoneNumbers::Clear() {
  for (TVCPhoneRec& p : Phones) p.Clear();
}

// Each TEL line takes a slot, even when its record stays empty, and lines past the eighth are not
// looked at. An exception from a line passes to the caller, with the earlier records already
// filled.
void TVCPhoneNumbers::LoadFromStringList(const QStringList& lines) {
  Clear();
  int n = 0;
  for (const QString& l : lines) {
    if (n == 8) break;
    if (l.left(3) == QLatin1String("TEL")) Phones[n++].LoadFromString(l);
  }
}

void TVCPhoneNumbers::SaveToStringList(QStringList& lines) const {
  for (const TVCPhoneRec& p : Phones) {
    const QString s = p.SaveToString();
    if (!s.isEmpty()) lines << s;
  }
}

// --- reader

bool VCardLines(const QByteArray& bytes, QStringList& lines, QString* error) {
  lines.clear();
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(bytes.mid(3));
  } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    // The mark itself picks the byte order and is not decoded. Undecodable input is refused here
    // instead of giving a damaged text.
    QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    text = dec.decode(bytes.mid(2));
    if (dec.hasError()) {
      if (error) *error = QStringLiteral("Il file non è un file di testo leggibile (UTF-16 non valido).");
      return false;
    }
  } else {
    if (looksBinary(bytes)) {
      if (error) *error = QStringLiteral("Il file non è un file vCard: contiene dati binari.");
      return false;
    }
    text = settings::decodeText(bytes);
  }
  // The pairs go first; replacing single carriage returns before them would turn each CR LF into
  // two line ends.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  bool softBreak = false;  // a quoted-printable line ending with "=" goes on
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    // A soft break takes the next line whatever it starts with. Ordinary folding needs a leading
    // blank or tab, of which just that one character is removed; a line of blanks alone does not
    // count as folded.
    if (!lines.isEmpty() && (softBreak || ((raw.startsWith(QLatin1Char(' ')) || raw.startsWith(QLatin1Char('\t'))) &&
                                           !raw.trimmed().isEmpty()))) {
      QString& last = lines.last();
      if (softBreak) {
        last.chop(1);
        last += raw;
      } else {
        last += raw.mid(1);
      }
    } else if (!raw.trimmed().isEmpty()) {
      lines << raw;
    } else {
      softBreak = false;
      continue;
    }
    const QString& last = lines.last();
    const int colon = last.indexOf(QLatin1Char(':'));
    // Worked out again after each join, since a value may run over several lines. The test on the
    // parameters is needed because base64 data may also end in "=", and there the sign belongs to
    // the value.
    softBreak = colon > 0 && last.left(colon).contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) &&
                last.endsWith(QLatin1Char('='));
  }
  return true;
}

namespace {

struct Property {
  QString name;
  QStringList types;
  bool qp = false, base64 = false;
  QString charset;
  QString value;
};

// Cuts one unfolded line into name, parameters and value. A line without a colon gives an empty
// name, which readCard takes as the sign to skip it.
Property parseLine(const QString& line) {
  Property p;
  int colon = -1;
  // A colon inside a quoted parameter does not end the head, so the flag flips at each quotation
  // mark.
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    if (line[i] == QLatin1Char('"')) quoted = !quoted;
    if (line[i] == QLatin1Char(':') && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon < 0) return p;
  const QStringList head = line.left(colon).split(QLatin1Char(';'));
  p.name = head[0].trimmed().toUpper();
  const int dot = p.name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) p.name = p.name.mid(dot + 1);  // "item1.TEL"
  for (int i = 1; i < head.size(); ++i) {
    const QString param = head[i].trimmed();
    const int eq = param.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? QString() : param.left(eq).trimmed().toUpper();
    QString val = eq < 0 ? param : param.mid(eq + 1);
    val.remove(QLatin1Char('"'));
    // Older cards write the encoding as a bare word, "TEL;QUOTED-PRINTABLE:", so a parameter
    // without "=" is checked for it before it counts as a telephone kind.
    if (key == QLatin1String("ENCODING") || (key.isEmpty() && (val.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0 ||
                                                                val.compare(QLatin1String("BASE64"), Qt::CaseInsensitive) == 0))) {
      if (val.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0) p.qp = true;
      if (val.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0 || val.compare(QLatin1String("BASE64"), Qt::CaseInsensitive) == 0)
        p.base64 = true;
    } else if (key == QLatin1String("CHARSET")) {
      p.charset = val.toUpper();
    } else if (key.isEmpty() || key == QLatin1String("TYPE")) {
      for (const QString& t : val.split(QLatin1Char(','), Qt::SkipEmptyParts)) p.types << t.trimmed().toUpper();
    }
  }
  p.value = line.mid(colon + 1);
  if (p.qp) {
    const QByteArray bytes = quotedPrintable(p.value);
    p.value = (p.charset.isEmpty() || p.charset == QLatin1String("UTF-8")) ? settings::decodeText(bytes)
                                                                            : settings::fromWindows1252(bytes);
  }
  return p;
}

bool isLine(const QString& line, const char* what) { return line.trimmed().compare(QLatin1String(what), Qt::CaseInsensitive) == 0; }

// The first N, EMAIL and ADR win, a later BDAY replaces an earlier one, notes are joined by line
// ends, and every TEL is kept. Base64 properties are skipped. The lines are stored as they came,
// because PatientOfCard searches them again.
TVCard readCard(const QStringList& lines) {
  TVCard c;
  c.rawLines = lines;
  bool name = false, mail = false;
  QStringList notes;
  for (const QString& line : lines) {
    const Property p = parseLine(line);
    if (p.name.isEmpty() || p.base64) continue;
    if (p.name == QLatin1String("N") && !name) {
      name = true;
      const QStringList n = components(p.value);
      c.family = part(n, 0);
      c.given = part(n, 1);
      // Position 2, between given name and prefix, is not taken over.
      c.prefix = part(n, 3);
    } else if (p.name == QLatin1String("EMAIL") && !mail) {
      mail = true;
      c.email = unescapeText(p.value).trimmed();
    } else if (p.name == QLatin1String("ADR") && !c.hasAddress) {
      c.hasAddress = true;
      const QStringList a = components(p.value);
      c.street = part(a, 2);
      c.locality = part(a, 3);
      c.region = part(a, 4);
      c.postalCode = part(a, 5);
    } else if (p.name == QLatin1String("BDAY")) {
      c.birthday = parseDate(p.value);
    } else if (p.name == QLatin1String("NOTE")) {
      notes << unescapeText(p.value);
    } else if (p.name == QLatin1String("TEL")) {
      c.phones.push_back({p.types, unescapeText(p.value).trimmed()});
    }
  }
  c.notes = notes.join(QLatin1Char('\n'));
  return c;
}

}  // namespace

std::vector<TVCard> ReadVCards(const QStringList& lines) {
  std::vector<TVCard> cards;
  int i = 0;
  while (i < lines.size()) {
    if (!isLine(lines[i], "BEGIN:VCARD")) {
      ++i;
      continue;
    }
    QStringList card{lines[i++]};
    while (i < lines.size() && !isLine(lines[i], "BEGIN:VCARD")) {
      card << lines[i];
      // END belongs to the card and closes it. A following BEGIN is left unread, so that the outer
      // loop opens the next card with it; lines between cards are skipped.
      if (isLine(lines[i++], "END:VCARD")) break;
    }
    cards.push_back(readCard(card));
  }
  return cards;
}

// --- patient rows

QStringList ScriviVCard(const TVCardPatient& p) {
  QStringList l;
  l << QStringLiteral("BEGIN:VCARD") << QStringLiteral("VERSION:3.0");
  // The arg call with several strings fills all places in one pass, so a "%1" inside a patient's
  // name is not taken for a place marker.
  l << QStringLiteral("FN:%1 %2").arg(EscapeText(p.Nome), EscapeText(p.Cognome));
  if (!p.Suffisso.isEmpty())
    l << QStringLiteral("N:%1;%2;;%3;").arg(EscapeText(p.Cognome), EscapeText(p.Nome), EscapeText(p.Suffisso));
  else
    l << QStringLiteral("N:%1;%2;;").arg(EscapeText(p.Cognome), EscapeText(p.Nome));
  if (p.data_di_nascita.isValid()) l << QStringLiteral("BDAY:") + p.data_di_nascita.toString(QStringLiteral("yyyy-MM-dd"));
  if (!p.Email.isEmpty()) l << QStringLiteral("EMAIL:") + EscapeText(p.Email);
  if (!p.TelCell.isEmpty()) l << QStringLiteral("TEL;TYPE=CELL:") + EscapeText(p.TelCell);
  if (!p.Telefono.isEmpty()) l << QStringLiteral("TEL;TYPE=HOME:") + EscapeText(p.Telefono);
  if (!p.TelUfficio.isEmpty()) l << QStringLiteral("TEL;TYPE=WORK:") + EscapeText(p.TelUfficio);
  // The two leading ";" leave the first components empty, so street, city, province and postal
  // code land at positions 2 to 5, where readCard expects them.
  if (!p.Indirizzo.isEmpty())
    l << QStringLiteral("ADR;TYPE=HOME:;;%1;%2;%3;%4;")
             .arg(EscapeText(p.Indirizzo), EscapeText(p.Citta), EscapeText(p.Provincia), EscapeText(p.Cap));
  if (!p.sesso.isEmpty()) l << QStringLiteral("GENDER:") + EscapeText(p.sesso);
  // The tags' own ";" stay as earlier files have them; the codes are escaped.
  if (!p.CF.isEmpty() && !p.Badge.isEmpty())
    l << QStringLiteral("NOTE:(CF-LM;%1) (UID-LM;%2)").arg(EscapeText(p.CF), EscapeText(p.Badge));
  else
    l << QStringLiteral("NOTE:(UI-LM %1)").arg(EscapeText(p.Badge));
  l << QStringLiteral("END:VCARD");
  return l;
}

void ReadNoteCodes(const QString& notes, QString& cf, QString& badge) {
  // The value after a tag, up to the next ")"; from: where the search starts, moved
  // past the value's ")".
  auto tagged = [&notes](const char* tag, int& from) -> QString {
    const int at = notes.indexOf(QLatin1String(tag), from);
    if (at < 0) return QString();
    const int start = at + int(qstrlen(tag));
    const int close = notes.indexOf(QLatin1Char(')'), start);
    if (close < 0) return QString();
    from = close + 1;
    return notes.mid(start, close - start).trimmed();
  };
  // In "(CF-LM;ABC) (UID-LM;B12)" the fiscal code ends at position 10, so the search for the
  // personal code starts at 11 and finds "B12". Without a fiscal code it starts at 0. A code that
  // is missing or empty leaves the caller's value untouched.
  int from = 0;
  const QString c = tagged("CF-LM;", from);
  if (!c.isEmpty()) cf = c;
  for (const char* tag : {"UI-LM;", "UID-LM;", "UI-LM "}) {
    int at = from;  // the personal code follows the fiscal code
    const QString b = tagged(tag, at);
    if (!b.isEmpty()) {
      badge = b;
      break;
    }
  }
}

// One record fills one field, even with several kinds set; a record with none of the three kinds
// changes nothing.
void ImpostaTelefono(TVCardPatient& p, const TVCPhoneRec& phone) {
  if (HasPhoneType(phone.Attributes, TVCPhoneType::vcpMobile))
    p.TelCell = phone.Number;
  else if (HasPhoneType(phone.Attributes, TVCPhoneType::vcpHome))
    p.Telefono = phone.Number;
  else if (HasPhoneType(phone.Attributes, TVCPhoneType::vcpWork))
    p.TelUfficio = phone.Number;
}

TVCardPatient PatientOfCard(const TVCard& c) {
  TVCardPatient p;
  p.Cognome = c.family;
  // Takes what follows the first colon: "LANGUAGE=it:Rossi" becomes "Rossi", cut to 25 characters.
  if (p.Cognome.contains(QLatin1String("LANGUAGE="))) p.Cognome = p.Cognome.section(QLatin1Char(':'), 1).left(25);
  p.Nome = c.given;
  p.Suffisso = c.prefix;
  p.Email = c.email;
  if (c.hasAddress) {
    p.Indirizzo = c.street;
    p.Citta = c.locality;
    p.Cap = c.postalCode;
    p.Provincia = c.region;
  }
  p.data_di_nascita = c.birthday;
  if (!c.notes.isEmpty()) ReadNoteCodes(c.notes, p.CF, p.Badge);
  // readCard has no case for GENDER, so the raw lines are searched. The tag is 7 characters long
  // and one character after it is taken: "GENDER:M" gives "M".
  for (const QString& l : c.rawLines) {
    const int at = l.indexOf(QLatin1String("GENDER:"), 0, Qt::CaseInsensitive);
    if (at >= 0) {
      p.sesso = l.mid(at + 7, 1);
      break;
    }
  }
  // A number listed as both HOME and CELL goes to Telefono, as HOME is tested first. Of several
  // numbers of the same kind the last one stays.
  for (const TVCardPhone& t : c.phones) {
    if (t.types.contains(QLatin1String("HOME")))
      p.Telefono = t.number;
    else if (t.types.contains(QLatin1String("WORK")))
      p.TelUfficio = t.number;
    else if (t.types.contains(QLatin1String("CELL")))
      p.TelCell = t.number;
  }
  if (p.Telefono.isEmpty() || p.TelUfficio.isEmpty() || p.TelCell.isEmpty()) {
    // the own pass over the TEL lines fills what the reader left empty (the reader's
    // values, fully unescaped, stay); an unreadable TEL line ends it unused
    try {
      TVCPhoneNumbers numbers;
      numbers.LoadFromStringList(c.rawLines);
      TVCardPatient own;
      for (const TVCPhoneRec& r : numbers.Phones)
        if (!r.Number.isEmpty()) ImpostaTelefono(own, r);
      // The fields are copied only after all lines were read, so an exception above leaves the row
      // as the reader filled it.
      for (auto field : {&TVCardPatient::Telefono, &TVCardPatient::TelUfficio, &TVCardPatient::TelCell})
        if ((p.*field).isEmpty()) p.*field = own.*field;
    } catch (const std::exception&) {
    }
  }
  return p;
}

QString GeneraBadge(const QString& cognome, const QString& nome, const std::function<bool(const QString&)>& inUse) {
  // "Rossi" and "Mario" give "RosMar", reversed "raMsoR"; with a number of ten digits, the cut at
  // 14 keeps the first eight of them. A shorter surname or name leaves room for more digits.
  QString stem = cognome.left(3) + (nome.isEmpty() ? QStringLiteral("000") : nome.left(3));
  std::reverse(stem.begin(), stem.end());
  for (int attempt = 0;; ++attempt) {
    QString code = stem + QString::number(QRandomGenerator::system()->generate());
    for (const char c : {'\'', '.', ' '}) code.replace(QLatin1Char(c), QLatin1Char('_'));
    code = code.left(14).toUpper();
    if (!inUse || !inUse(code)) return code;
    // The count starts at 0, so the exception comes after 1002 codes in a row were taken. Without
    // inUse the first code is returned unchecked.
    if (attempt > 1000) throw std::runtime_error("no free personal code");
  }
}
