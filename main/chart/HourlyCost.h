#pragma once
// The hourly cost of a chair: yearly expenses over yearly working hours, and the
// history of the calculations kept in IMP_CONTAB.COSTO_ORARIO_DETT (root
// "CostoOrario", one "Record" per calculation, one element per field with a
// value). Pure.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "Currency.h"

namespace chart {

// The expense fields in order (RE7 … RE19, RE27) with their labels.
const QStringList& HourlyCostExpenseFields();
const QStringList& HourlyCostExpenseLabels();

struct TCostoOrarioRow {
  std::array<std::optional<Currency>, 13> spese;  // in HourlyCostExpenseFields order
  std::optional<int> t1, t2, t3;                  // weeks, days a week, chairs
  std::optional<double> t4;                       // hours a chair works in a day
  QDate data;
  QString descrizione;

  Currency TotCosti() const;
  int TotOre() const;          // T1 × T2 × T3 × T4, truncated; 0 when one is empty
  Currency CostoOrario() const;  // TotCosti / TotOre to 4 decimals; 0 without hours
};

// A new calculation: today, "<Inserire descrizione sintetica>".
TCostoOrarioRow NewCostoOrarioRow(const QDate& today = QDate::currentDate());

// The stored form: amounts and T4 with a decimal comma, dates dd/MM/yyyy.
QByteArray WriteCostoOrario(const std::vector<TCostoOrarioRow>& rows);
// Reads a stored history; numbers with "," or ".", dates in Italian or ISO form.
// Reading stops quietly at the first error with the rows read so far (ok false).
std::vector<TCostoOrarioRow> ReadCostoOrario(const QByteArray& stored, bool* ok = nullptr);

}  // namespace chart
