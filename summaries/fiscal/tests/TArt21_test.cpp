// The VAT communication file: record positions, checks before anything is written, the
// old file kept on a refusal, reading back, and the reading's refusals.
#include <gtest/gtest.h>

#include <QFile>

#include "TArt21.h"
#include "TestSupport.h"

using namespace fiscal;

namespace {

// A complete sender that passes the checks; the tests blank or spoil one field of it at a time.
TArt21Sender sender() {
  return {"RSSMRA70A01H501U", "01234567890", "STUDIO DENTISTICO ROSSI", "ROMA", "RM", "2025", "1", "2"};
}

// The amount is raw, in ten-thousandths, so 10000 is one euro. Number, tax and operation keep
// their empty defaults.
TArt21Row person(const char* cf, QDate d, qint64 raw, const char* mod = "1") {
  TArt21Row r;
  r.soggetto = 1;
  r.cf = cf;
  r.data = d;
  r.modalita = mod;
  r.importo = Currency::fromRaw(raw);
  return r;
}

// Here the amounts are whole euros, unlike those of person. A missing tax leaves the field empty,
// which is not the same row as a tax of 0.
TArt21Row company(const char* piva, QDate d, const char* numero, qint64 imp, std::optional<qint64> tax, const char* op) {
  TArt21Row r;
  r.soggetto = 2;
  r.cf = piva;
  r.data = d;
  r.numero = numero;
  r.modalita = "2";
  r.importo = Currency::fromInt(imp);
  if (tax) r.imposta = Currency::fromInt(*tax);
  r.tipoOp = op;
  return r;
}

// Each record ends in CR LF, so the split leaves an empty last piece, which is removed. A record
// without its CR fails the test here.
QList<QByteArray> records(const QByteArray& file) {
  QList<QByteArray> l = file.split('\n');
  l.removeLast();
  for (QByteArray& r : l) {
    EXPECT_TRUE(r.endsWith('\r'));
    r.chop(1);
  }
  return l;
}

// Positions count from 1 and include both ends, as in a record layout: 10 to 32 is 23 bytes from
// offset 9.
QByteArray at(const QByteArray& rec, int from, int to) { return rec.mid(from - 1, to - from + 1); }

// A kind 1 record holds the kind, 16 places of tax code, 8 of date (day, month, year), one of
// payment mode and 9 of amount, 35 in all. Kind 2 has 11 places of code, then date, 15 of invoice
// number, mode, 9 each of amount and tax, and one of operation, 55 in all.
TEST(TArt21, RecordPositions) {
  std::vector<TArt21Row> rows = {person("BNCLRA80B41F205X", QDate(2025, 3, 7), 29999900 + 100),  // 3000,00 from 2999,99 + 0,01
                                 company("09876543210", QDate(2025, 11, 30), "2025/000123-ABCDEF", 1500, 330, "2"),
                                 company("1234", QDate(2025, 1, 2), "7", 10, std::nullopt, "")};
  const QList<QByteArray> r = records(BuildTArt21(sender(), rows));
  ASSERT_EQ(r.size(), 5);
  for (const QByteArray& rec : r) {
    // 1798 bytes and the CR LF removed by records() make the 1800 that the other tests cut and
    // count by.
    EXPECT_EQ(rec.size(), 1798);
    EXPECT_EQ(rec.back(), 'A');
  }
  // header
  EXPECT_EQ(at(r[0], 1, 9), "0ART21470");
  EXPECT_EQ(at(r[0], 10, 32), QByteArray(23, ' '));
  EXPECT_EQ(at(r[0], 33, 48), "RSSMRA70A01H501U");
  EXPECT_EQ(at(r[0], 49, 59), "01234567890");
  EXPECT_EQ(at(r[0], 60, 119), QByteArray("STUDIO DENTISTICO ROSSI").leftJustified(60, ' '));
  EXPECT_EQ(at(r[0], 120, 161), QByteArray("ROMA").leftJustified(40, ' ') + "RM");
  // Numbers are filled with zeros on the left: totInvii "2" takes the last four places as 0002.
  EXPECT_EQ(at(r[0], 257, 269), "2025000010002");
  // Blank up to the closing "A" in position 1798.
  EXPECT_EQ(at(r[0], 270, 1797).trimmed(), "");
  // kind 1: the sum reached 3000 and is written whole
  EXPECT_EQ(at(r[1], 1, 35), "1BNCLRA80B41F205X070320251000003000");
  // kind 2: the invoice number cut to 15, the tax, the operation
  EXPECT_EQ(at(r[2], 1, 55), "209876543210301120252025/000123-ABC20000015000000003302");
  // no tax: nine zeros; an empty operation: a blank; a short code padded
  EXPECT_EQ(at(r[3], 1, 56), "21234       020120257              2000000010000000000  ");
  // trailer = header with "9"
  EXPECT_EQ(r[4].mid(1), r[0].mid(1));
  // The trailer repeats the sender in full; the first character alone tells it from the header.
  EXPECT_EQ(r[4][0], '9');
}

TEST(TArt21, EmptyListGivesHeaderAndTrailer) {
  const QByteArray f = BuildTArt21(sender(), {});
  EXPECT_EQ(f.size(), 2 * 1800);
}

// With several fields missing the first in order is reported: a sender blank throughout gives the
// tax code's message, and a blank-only iva is named before the cleared anno. The rows refused at
// the end have no date, a negative amount, and 1000000000, one digit more than the nine places
// hold.
TEST(TArt21, SenderCheckedInOrderAndNumbersBeforeWriting) {
  const struct {
    void (*blank)(TArt21Sender&);
    const char* message;
  } cases[] = {
      {[](TArt21Sender& s) { s = {}; }, "Cod Fisc mancante"},
      {[](TArt21Sender& s) { s.iva = " "; s.anno.clear(); }, "Iva mancante"},
      {[](TArt21Sender& s) { s.ragSoc.clear(); }, "Ditta mancante"},
      {[](TArt21Sender& s) { s.comune.clear(); }, "Comune mancante"},
      {[](TArt21Sender& s) { s.prov.clear(); }, "Provincia mancante"},
      {[](TArt21Sender& s) { s.anno.clear(); }, "Anno mancante"},
      {[](TArt21Sender& s) { s.progr.clear(); }, "progressivo mancante"},
      {[](TArt21Sender& s) { s.totInvii.clear(); }, "Tot Invii mancante"},
      {[](TArt21Sender& s) { s.progr = "1a"; }, "'1a' non è un valore intero valido"},
      {[](TArt21Sender& s) { s.totInvii = "-2"; }, "'-2' non è un valore intero valido"},
      {[](TArt21Sender& s) { s.totInvii = "12345"; }, "'12345': al massimo 4 cifre"},
  };
  lmtest::TempDir tmp;
  const QString path = tmp.file("old.TArt21");
  // This file has one row, while the refused writes below pass none, so a write that went through
  // would change its bytes.
  WriteTArt21(path, sender(), {person("X", QDate(2025, 1, 1), 10000)});
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  for (const auto& c : cases) {
    TArt21Sender s = sender();
    c.blank(s);
    try {
      WriteTArt21(path, s, {});
      // Reached when no exception came, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const TArt21Error& e) {
      // The messages are UTF-8 and some contain accented letters, so both sides are decoded before
      // comparing.
      EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.message));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << c.message;  // the good file stays
    f.close();
  }
  // a row that cannot be written refuses the file too
  for (const TArt21Row& bad : {person("X", QDate(), 10000), person("X", QDate(2025, 1, 1), -10000),
                               person("X", QDate(2025, 1, 1), 1000000000LL * 10000)})
    EXPECT_THROW(WriteTArt21(path, sender(), {bad}), TArt21Error);
}

TEST(TArt21, ReadBackKeepsWhatTheLayoutsCarry) {
  // Raw 12345678 is 1234.5678; the file carries 1234, which reads back as raw 12340000.
  std::vector<TArt21Row> rows = {person("BNCLRA80B41F205X", QDate(2025, 3, 7), 12345678, ""),
                                 company("09876543210XYZ", QDate(2025, 11, 30), "2025/000123-ABCDEF", 1500, 0, "1"),
                                 company("IT€1", QDate(2025, 1, 2), "N°7", 0, 45, "")};
  TArt21Sender s = sender();
  s.ragSoc = "STUDIO ÀÈÌ € Ω";  // Ω is outside the code page
  // Written with zeros to its full width whatever was typed, so it reads back as the plain number
  // 12.
  s.progr = "0012";
  const TArt21Read r = ReadTArt21(BuildTArt21(s, rows));
  EXPECT_TRUE(r.error.isEmpty());
  EXPECT_EQ(r.sender.ragSoc, "STUDIO ÀÈÌ € ?");
  EXPECT_EQ(r.sender.progr, "12");
  EXPECT_EQ(r.sender.totInvii, "2");
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0], person("BNCLRA80B41F205X", QDate(2025, 3, 7), 12340000, ""));  // whole euros
  TArt21Row k2 = rows[1];
  // The code is cut to its 11 places and the invoice number to 15, so longer ones do not come back
  // whole.
  k2.cf = "09876543210";
  k2.numero = "2025/000123-ABC";
  k2.imposta.reset();  // nine zeros read back as empty
  EXPECT_EQ(r.rows[1], k2);
  // The euro and degree signs take one byte each in the file. With more, the following fields
  // would shift and the amounts below would not read back.
  EXPECT_EQ(r.rows[2].cf, "IT€1");
  EXPECT_EQ(r.rows[2].numero, "N°7");
  EXPECT_EQ(r.rows[2].importo, Currency());
  EXPECT_EQ(r.rows[2].imposta, Currency::fromInt(45));
}

TEST(TArt21, ReadingRefusalsAndStops) {
  const QByteArray good = BuildTArt21(sender(), {person("AAAAAA00A00A000A", QDate(2025, 5, 5), 50000000)});
  // Fixed records of 1800 bytes let the header and the single row be cut out by position and put
  // together in other ways.
  const QByteArray head = good.left(1800);
  const QByteArray line1 = good.mid(1800, 1800);
  EXPECT_THROW(ReadTArt21(""), TArt21Error);
  // A bad beginning throws, while a bad line further on is reported in error together with the
  // rows already read.
  EXPECT_THROW(ReadTArt21("1ART21470\r\n"), TArt21Error);
  // "9" ends the reading even when lines follow; plain LF lines are read too
  EXPECT_EQ(ReadTArt21(head + "9\r\n" + line1).rows.size(), 0u);
  // There is no trailer here: the end of the data ends the reading without an error.
  EXPECT_EQ(ReadTArt21(QByteArray(head).replace("\r\n", "\n") + line1 + line1).rows.size(), 2u);
  const struct {
    // The message quotes the piece that failed. In 0505202A the year alone is not a number, so
    // "202A" is named; 31022025 is made of good numbers but is no day of the calendar, so the date
    // is quoted whole.
    QByteArray line;
    const char* error;
  } bad[] = {
      {"", "'' non è un valore intero valido"},
      {"X", "'X' non è un valore intero valido"},
      {"1AAAAAA00A00A000A0505", "'' non è un valore intero valido"},
      {"1AAAAAA00A00A000A3102202510000000001", "'31022025' non è una data valida"},
      {"1AAAAAA00A00A000A05052025100000 001", "'00000 001' non è un valore intero valido"},
      {"2XXXXXXXXXXX0505202A", "'202A' non è un valore intero valido"},
  };
  for (const auto& c : bad) {
    // A good row stands on each side of the bad line. The count of 1 shows that reading stops
    // there and does not skip to the next.
    const TArt21Read r = ReadTArt21(head + line1 + c.line + "\r\n" + line1);
    EXPECT_EQ(r.rows.size(), 1u) << c.error;  // the rows read before stay
    EXPECT_EQ(r.error, QString::fromUtf8(c.error));
  }
}

}  // namespace
