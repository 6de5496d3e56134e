#pragma once
// The VAT communication file ("*.TArt21"): fixed records of 1798 single-byte
// characters (Windows-1252; a character outside becomes "?") ended by CR LF: a header
// (type "0"), one detail record per row (type "1" subject with a tax code, "2" with a
// VAT number) and a trailer (type "9", the header with its first character changed).
// No window and no database: the screen and the fuzz target use the same code.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Currency.h"

namespace fiscal {

// A refused file or record: the text to show.
class TArt21Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

constexpr int kArt21RecordLength = 1798;

struct TArt21Sender {
  QString cf, iva, ragSoc, comune, prov, anno;
  QString progr, totInvii;  // as typed: whole numbers of up to 4 digits
  bool operator==(const TArt21Sender&) const = default;
};

struct TArt21Row {
  int soggetto = 1;           // 1 tax code, anything else VAT number (written as "2")
  QString cf;
  QDate data;
  QString numero;             // kind 2 only
  QString modalita;           // "1", "2", "3" (first character written)
  Currency importo;           // whole euros written
  std::optional<Currency> imposta;  // kind 2; empty: nine zeros
  QString tipoOp;             // kind 2: "1" sale, "2" purchase
  bool operator==(const TArt21Row&) const = default;
};

// Whole euros, toward zero.
Currency TruncEuro(Currency c);

// The sender checked in the screen's order ("Cod Fisc mancante" ... "Tot Invii
// mancante"), then the progressive number and the total as whole numbers.
void CheckSender(const TArt21Sender& s);
// The whole file; the sender is checked first and every row before a byte is made
// (a row without a date or with an amount that does not fit nine digits is refused).
QByteArray BuildTArt21(const TArt21Sender& s, const std::vector<TArt21Row>& rows);
// BuildTArt21 written through a temporary file renamed over path: a refusal or a
// failed write leaves the old file as it was.
void WriteTArt21(const QString& path, const TArt21Sender& s, const std::vector<TArt21Row>& rows);

struct TArt21Read {
  TArt21Sender sender;
  std::vector<TArt21Row> rows;  // the rows read before error
  QString error;                // empty: the file was read to its end or to its "9" line
};
// A file's contents: a first line without "0ART21470" throws "File non valido"; a line
// that cannot be read stops the reading with the conversion error in error.
TArt21Read ReadTArt21(const QByteArray& bytes);
TArt21Read ReadTArt21File(const QString& path);

}  // namespace fiscal
