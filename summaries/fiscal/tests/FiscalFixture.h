/*
 * Composes SQL statements as text and runs none of them: the tests pass the payment and invoice
 * lists to new data files and the configuration list to a configuration database. Two small
 * builders turn a few arguments into inserts, and the two file lists are made from them. The
 * figures are chosen together, so the totals, percentages and counts the tests expect come from
 * both files and the configuration at once. Changing an amount, a date, a mark or a heading here
 * therefore moves expected values in several tests.
 */
#pragma once
// Patient data files and configuration rows for the fiscal exports' tests: payments of
// kinds 0 and 8 with every SPESOMETRO mark and tax codes of 16 and 11 characters,
// invoice lines carrying sector-study codes; study codes with built-in and stored queries.
#include <QStringList>

#include "../../accounts/tests/AccountsFixture.h"

namespace fisctest {

using acctest::lit;

// One CONTAB row of the VAT list's selection.
inline QString pay(int autoid, int tipo, const char* data, const char* importo, const char* iva, const QString& cf,
                   const QString& spes, const QString& intest = "A", const QString& numero = QString()) {
  // The id is also the customer code and part of the surname, so payment 3 belongs to customer 3,
  // "Cognome3". The last arg call fills %3 to %9 in one pass, so a percent sign inside a value is
  // not taken for a placeholder.
  return QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, IMPORTOIVA, CF, "
                 "SPESOMETRO, INTESTAZIONE, NUMERO, COGNOME, NOME) values (%1, 0, %1, %2, '%3', %4, %5, %6, %7, %8, %9, "
                 "'Cognome%1', 'Nome')")
      .arg(autoid)
      .arg(tipo)
      .arg(data, importo, iva, lit(cf), lit(spes), lit(intest), lit(numero));
}

// An invoice (kind 1 customer, 7 supplier) of heading A with lines "code=price[=vat]".
inline QStringList invoice(int autoid, int tipo, const char* data, const QStringList& lines) {
  // The heading row carries an amount of 0; what the invoice is worth lies in its detail lines,
  // tied to it by the same customer, folder and id.
  QStringList sql{QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, INTESTAZIONE) "
                          "values (%1, 0, %1, %2, '%3', 0, 'A')")
                      .arg(autoid)
                      .arg(tipo)
                      .arg(data)};
  // Lines are numbered from 1 within their invoice. "C001=100=22" gives study code C001, price 100
  // and TERAPIA 22, while "R001=1000" has no third part and hands lit a null string.
  int prog = 0;
  for (const QString& l : lines)
    sql << QString("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, STUDISETT, PREZZO, "
                   "TERAPIA, Q) values (%1, 0, %1, %2, %3, %4, %5, 1)")
               .arg(autoid)
               .arg(++prog)
               .arg(lit(l.section('=', 0, 0)), l.section('=', 1, 1), lit(l.section('=', 2, 2).isEmpty() ? QString() : l.section('=', 2, 2)));
  return sql;
}

// Rows with this code are expected as kind 1 of the VAT list, those with the 11-character one as
// kind 2.
constexpr const char* kCf16 = "RSSMRA70A01H501U";
constexpr const char* kPiva = "01234567890";

// File 1: payments with every mark, a supplier payment, an excluded one, invoices with study lines.
inline QStringList firstFile() {
  // Payments 1, 2, 4, 5, 6 and 7 are of kind 0, year 2025 and heading A, so the query of C002
  // counts 6 in this file, whatever their marks or amounts.
  QStringList s{pay(1, 0, "2025-03-07", "2999.99", "0.01", kCf16, QString()),       // reaches 3000 with its VAT
                pay(2, 0, "2025-04-01", "2999.98", "0.01", kCf16, "1"),             // 2999.99: under
                pay(3, 8, "2025-05-02", "5000.70", "1100.90", kPiva, "1", "B", "F-2025/0000123"),
                pay(4, 0, "2025-05-03", "9000", "0", kCf16, "0"),                   // kept out by its mark
                pay(5, 0, "2025-06-04", "100.50", "0", kCf16, "2"),                 // split
                pay(6, 0, "2025-07-05", "50", "0", kPiva, "3"),                     // periodic
                pay(7, 0, "2025-08-06", "0", "0", kCf16, QString()),                // nothing paid
                pay(8, 1, "2025-09-07", "9000", "0", kCf16, QString()),             // an invoice
                pay(9, 0, "2024-12-31", "9000", "0", kCf16, QString())};            // the year before
  // Ids from 20 keep the invoices apart from the payments' ids. Invoice 22 is of 2024, so its 777
  // must not appear in a 2025 figure.
  s << invoice(20, 1, "2025-02-01", {"R001=1000", "R002=500"}) << invoice(21, 7, "2025-02-02", {"C001=100=22"})
    << invoice(22, 1, "2024-02-01", {"R001=777"});
  return s;
}

inline QStringList secondFile() {
  // Id 1 exists in the first file too: a row is identified by its file and id together.
  QStringList s{pay(1, 0, "2025-06-01", "4000", "0", kPiva, QString())};
  // X is not among the configured codes, yet its 500 counts in the customers' total: 1500 of the
  // first file and 4500 here make 6000.
  s << invoice(20, 1, "2025-03-01", {"R001=3000", "R002=1000", "X=500"});
  return s;
}

// Configuration: headings, the codes and their queries.
inline QStringList studyConfig() {
  // q and q1 are the queries of the two value columns: R001 has 1 in both and gets VALORE and
  // VALORE1, R002 has 0 as second and gets VALORE alone. Queries 1 and 2 have no row in
  // STUDISETT_QUERY below; M001 and T000 have no query.
  auto code = [](const char* quadro, const char* sigla, const char* descr, const char* um, const char* clifor, int q, int q1,
                 const char* st = "") {
    return QString("insert into STUDISETT (QUADRO, SIGLA, DESCRIZIONE, UM, CLIFOR, ID_QUERY, ID_QUERY1, SIGLA_ST) values "
                   "('%1', '%2', '%3', '%4', '%5', %6, %7, %8)")
        .arg(quadro, sigla, descr, um, clifor)
        .arg(q)
        .arg(q1)
        .arg(*st ? QString("'%1'").arg(st) : QString("null"));
  };
  // Descriptions go between quotes as they are, so an apostrophe in one would break the insert;
  // the query texts contain quotes and pass through lit.
  auto query = [](int id, const char* descr, const QString& q, const QString& q1 = QString(), const QString& sel = QString()) {
    return QString("insert into STUDISETT_QUERY (ID_QUERY, DESCRIZIONE, QUERY, QUERY1, QUERYSELECT) values (%1, '%2', %3, %4, %5)")
        .arg(id)
        .arg(descr, lit(q.isEmpty() ? QString() : q), lit(q1.isEmpty() ? QString() : q1), lit(sel.isEmpty() ? QString() : sel));
  };
  // Both parameters must be named. Query 11 leaves out :anno and is refused for it, query 12 is
  // misspelt, and query 13 is valid so that its QUERY1 is what fails.
  const QString year = "extract(year from data) = :anno and intestazione = :intestazione";
  // The deletes come first, so the tests see the rows below and no others in these tables, and the
  // first study made gets ID 1.
  return {"delete from STUDISETT_LISTA",
          "delete from STUDISETT_QUERY",
          "delete from STUDISETT",
          "delete from INTESTAZIONI",
          "insert into INTESTAZIONI (SIGLA, DESCRIZIONE) values ('A', 'Studio Rossi')",
          "insert into INTESTAZIONI (SIGLA, DESCRIZIONE) values ('B', 'Societa')",
          "delete from IVA",
          "insert into IVA (SIGLA, VALORE) values ('22', 22)",
          code("A", "R001", "Ricavi", "Importo", "0", 1, 1, "F01"),
          code("A", "R002", "Quota ricavi", "%", "0", 1, 0),
          code("B", "C001", "Costi", "Importo", "1", 2, 0),
          code("B", "C002", "Movimenti", "Quantità", "2", 10, 0),
          code("B", "C003", "Senza anno", "Quantità", "2", 11, 0),
          code("B", "C004", "Errata", "Quantità", "2", 12, 0),
          code("B", "C005", "Query1 errata", "Quantità", "2", 13, 0),
          code("C", "M001", "A mano", "Importo", "2", 0, 0),
          code("C", "T000", "Titolo", "", "T", 0, 0),
          query(10, "Movimenti", "select count(*) from contab where tipo = 0 and " + year,
                "select count(*) from contab where tipo = 8 and " + year,
                "select codice_cliente, importo from contab where tipo = 0 and " + year + " order by codice_cliente"),
          query(11, "Senza anno", "select count(*) from contab where intestazione = :intestazione"),
          query(12, "Errata", "selec count(*) from contab"),
          query(13, "Query1 errata", "select 1 from rdb$database where :anno > 0 and :intestazione = 'A'", "select x from nothing")};
}

}  // namespace fisctest
