/*
 * Turns a sender and its rows into the fixed-width bytes of the communication file, and parses
 * such bytes back. Writing goes through CheckSender, header and detail, then reuses the header's
 * bytes for the trailer. Reading decodes one line at a time, takes the sender from the first and
 * hands the others to readDetail until a "9" line, the end or the first unreadable line. Both
 * directions spell out the same 1-based positions, so a field moved on one side must move on the
 * other. Refusals travel as TArt21Error with UTF-8 text.
 */
#include "TArt21.h"

#include <QFile>
#include <QSaveFile>

#include "Cp1252.h"

namespace fiscal {

namespace {

// A record of blanks ending with "A".
QByteArray blankRecord() {
  QByteArray r(kArt21RecordLength, ' ');
  r[kArt21RecordLength - 1] = 'A';
  return r;
}

// Text at a 1-based position, cut to width (one byte per character).
void put(QByteArray& rec, int pos, int width, const QString& text) {
  // The cut comes after the conversion, so width counts bytes of the record. A shorter text leaves
  // the blanks already there as padding. Nothing here checks that the field ends inside the
  // record.
  const QByteArray b = settings::toWindows1252(text).left(width);
  for (int i = 0; i < b.size(); ++i) rec[pos - 1 + i] = b[i];
}

// Pads with zeros on the left: 12 in width 4 gives "0012". A longer number would lose its last
// digits in put (12345 would become "1234"), so callers bound the value first, in CheckSender or
// euros.
void putNumber(QByteArray& rec, int pos, int width, qint64 value) {
  put(rec, pos, width, QString::number(value).rightJustified(width, QLatin1Char('0')));
}

// A text of a file line as a message shows it: control characters as "?".
QString shown(QString text) {
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('?');
  return text;
}

QString conversionError(const QString& text) { return QStringLiteral("'%1' non è un valore intero valido").arg(shown(text)); }

// Whole number as StrToInt reads it here: digits only.
qint64 wholeNumber(const QString& text) {
  // The digits are tested by hand because toLongLong alone would also take a sign or surrounding
  // blanks. It still clears ok when the digits overflow 64 bits.
  bool ok = !text.isEmpty();
  for (QChar c : text) ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  const qint64 v = ok ? text.toLongLong(&ok) : 0;
  if (!ok) throw TArt21Error(conversionError(text).toStdString());
  return v;
}

QByteArray header(const TArt21Sender& s, char type) {
  QByteArray r = blankRecord();
  r[0] = type;
  put(r, 2, 8, QStringLiteral("ART21470"));
  put(r, 33, 16, s.cf);
  put(r, 49, 11, s.iva);
  put(r, 60, 60, s.ragSoc);
  put(r, 120, 40, s.comune);
  put(r, 160, 2, s.prov);
  put(r, 257, 4, s.anno);
  put(r, 261, 1, QStringLiteral("0"));
  putNumber(r, 262, 4, wholeNumber(s.progr.trimmed()));
  putNumber(r, 266, 4, wholeNumber(s.totInvii.trimmed()));
  return r;
}

qint64 euros(Currency c, int row, const char* what) {
  // The cents go before the range test, so -0.50 becomes 0 and passes, -1.00 is refused and
  // 999999999.99 still fits.
  const qint64 v = TruncEuro(c).raw() / Currency::Scale;
  if (v < 0 || v > 999999999)
    throw TArt21Error(QStringLiteral("Riga %1: %2 non valido (da 0 a 999999999 euro)").arg(row).arg(QLatin1String(what)).toStdString());
  return v;
}

QByteArray detail(const TArt21Row& row, int n) {
  if (!row.data.isValid()) throw TArt21Error(QStringLiteral("Riga %1: data mancante").arg(n).toStdString());
  QByteArray r = blankRecord();
  const QString date = row.data.toString(QStringLiteral("ddMMyyyy"));
  if (row.soggetto == 1) {
    r[0] = '1';
    put(r, 2, 16, row.cf);
    put(r, 18, 8, date);
    put(r, 26, 1, row.modalita);
    putNumber(r, 27, 9, euros(row.importo, n, "importo"));
  } else {
    r[0] = '2';
    put(r, 2, 11, row.cf);
    put(r, 13, 8, date);
    put(r, 21, 15, row.numero);
    put(r, 36, 1, row.modalita);
    putNumber(r, 37, 9, euros(row.importo, n, "importo"));
    // A missing tax and one below a euro both give nine zeros, and readDetail returns both as
    // empty.
    putNumber(r, 46, 9, row.imposta ? euros(*row.imposta, n, "imposta") : 0);
    put(r, 55, 1, row.tipoOp);
  }
  return r;
}

// Positions from..to (1-based) of a line, as Copy gives them (shorter near the end).
QString mid(const QString& line, int from, int to) { return line.mid(from - 1, to - from + 1); }

// Day, month and year take 2, 2 and 4 digits. "31022025" passes the digit tests but is refused, as
// QDate finds no 31 February.
QDate dateAt(const QString& line, int pos) {
  const int d = int(wholeNumber(mid(line, pos, pos + 1)));
  const int m = int(wholeNumber(mid(line, pos + 2, pos + 3)));
  const int y = int(wholeNumber(mid(line, pos + 4, pos + 7)));
  const QDate date(y, m, d);
  if (!date.isValid() || y < 1)
    throw TArt21Error(QStringLiteral("'%1' non è una data valida").arg(shown(mid(line, pos, pos + 7))).toStdString());
  return date;
}

Currency amountAt(const QString& line, int pos) { return Currency::fromInt(wholeNumber(mid(line, pos, pos + 8))); }

TArt21Row readDetail(const QString& line) {
  TArt21Row r;
  // An empty line is refused here, since wholeNumber takes no empty text. A digit other than 1 is
  // kept as the kind and the line is read with the layout of kind 2.
  r.soggetto = int(wholeNumber(line.left(1)));
  if (line.startsWith(QLatin1Char('1'))) {
    r.cf = mid(line, 2, 17).trimmed();
    r.data = dateAt(line, 18);
    r.modalita = mid(line, 26, 26);
    r.importo = amountAt(line, 27);
  } else {
    r.cf = mid(line, 2, 12).trimmed();
    r.data = dateAt(line, 13);
    r.numero = mid(line, 21, 35).trimmed();
    r.modalita = mid(line, 36, 36);
    r.importo = amountAt(line, 37);
    const Currency tax = amountAt(line, 46);
    if (!tax.isZero()) r.imposta = tax;
    r.tipoOp = mid(line, 55, 55);
  }
  // A blank written for an empty choice reads back as empty.
  if (r.modalita.trimmed().isEmpty()) r.modalita.clear();
  if (r.tipoOp.trimmed().isEmpty()) r.tipoOp.clear();
  return r;
}

}  // namespace

// Integer division drops the fraction, so 1.99 gives 1.00 and -1.50 gives -1.00.
Currency TruncEuro(Currency c) { return Currency::fromRaw(c.raw() / Currency::Scale * Currency::Scale); }

void CheckSender(const TArt21Sender& s) {
  const std::pair<const QString*, const char*> checks[] = {
      {&s.cf, "Cod Fisc mancante"},     {&s.iva, "Iva mancante"},       {&s.ragSoc, "Ditta mancante"},
      {&s.comune, "Comune mancante"},   {&s.prov, "Provincia mancante"}, {&s.anno, "Anno mancante"},
      {&s.progr, "progressivo mancante"}, {&s.totInvii, "Tot Invii mancante"}};
  for (const auto& [value, message] : checks)
    if (value->trimmed().isEmpty()) throw TArt21Error(message);
  // Runs after the empty check, so only a text with other characters can fail here. The value is
  // compared, not the length: "00012" passes as 12.
  for (const QString* n : {&s.progr, &s.totInvii})
    if (wholeNumber(n->trimmed()) > 9999)
      throw TArt21Error(QStringLiteral("'%1': al massimo 4 cifre").arg(n->trimmed()).toStdString());
}

QByteArray BuildTArt21(const TArt21Sender& s, const std::vector<TArt21Row>& rows) {
  CheckSender(s);
  QByteArray out;
  // Two more records for header and trailer, two more bytes each for CR LF: one row makes 3 x 1800
  // = 5400 bytes.
  out.reserve(qsizetype(rows.size() + 2) * (kArt21RecordLength + 2));
  const QByteArray head = header(s, '0');
  out += head;
  out += "\r\n";
  int n = 0;
  for (const TArt21Row& r : rows) {
    out += detail(r, ++n);
    out += "\r\n";
  }
  QByteArray trailer = head;
  trailer[0] = '9';
  out += trailer;
  out += "\r\n";
  return out;
}

void WriteTArt21(const QString& path, const TArt21Sender& s, const std::vector<TArt21Row>& rows) {
  // Built before the file is opened, so a refused row never reaches the disk.
  const QByteArray bytes = BuildTArt21(s, rows);
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw TArt21Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, f.errorString()).toStdString());
}

TArt21Read ReadTArt21(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  // The line break after the last record ends no further line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // Chops the CR left by the split on LF, so lines ended by LF alone are read too.
  auto lineAt = [&lines](qsizetype i) {
    QByteArray l = lines[i];
    if (l.endsWith('\r')) l.chop(1);
    return settings::fromWindows1252(l);
  };
  if (lines.isEmpty()) throw TArt21Error("File non valido");
  const QString first = lineAt(0);
  if (!first.contains(QLatin1String("0ART21470"))) throw TArt21Error("File non valido");
  TArt21Read out;
  // Undoes the padding of putNumber: "0007" gives "7", and "0000" gives an empty text.
  auto noZeros = [](const QString& t) {
    QString v = t.trimmed();
    while (v.startsWith(QLatin1Char('0'))) v.remove(0, 1);
    return v;
  };
  out.sender.cf = mid(first, 33, 48).trimmed();
  out.sender.iva = mid(first, 49, 59).trimmed();
  out.sender.ragSoc = mid(first, 60, 119).trimmed();
  out.sender.comune = mid(first, 120, 159).trimmed();
  out.sender.prov = mid(first, 160, 161).trimmed();
  out.sender.anno = mid(first, 257, 260).trimmed();
  out.sender.progr = noZeros(mid(first, 262, 265));
  out.sender.totInvii = noZeros(mid(first, 266, 269));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString line = lineAt(i);
    if (line.startsWith(QLatin1Char('9'))) break;
    // Caught here and not by the caller, so the rows already read are returned together with the
    // message.
    try {
      out.rows.push_back(readDetail(line));
    } catch (const TArt21Error& e) {
      out.error = QString::fromUtf8(e.what());
      break;
    }
  }
  return out;
}

TArt21Read ReadTArt21File(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw TArt21Error(QStringLiteral("Impossibile aprire il file %1: %2").arg(path, f.errorString()).toStdString());
  return ReadTArt21(f.readAll());
}

}  // namespace fiscal
