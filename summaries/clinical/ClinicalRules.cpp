/*
 * Builds the SQL of the clinical list and holds the small calculations applied to its rows.
 * ClinicalStatement starts from ClinicalBaseLines, replaces the folder line and appends one
 * condition per active filter, adding the value of each :NAME as it writes it. The functions take
 * and return plain values, with no shared state and no required order of calls.
 * TClinicalStatistics::ElaboraFile runs the statement and applies the age, share, percentage and
 * time rules.
 */
#include "ClinicalRules.h"

#include <cmath>

namespace clinical {

namespace {
// An empty folder state is an open folder; a chart row without its folder is not listed.
const char* const kFolderLines[] = {
    "where cartelle.numero_cartella is not null and coalesce(cartelle.disattiva, '') in ('', '0', '1') and cli_for = 0",
    "where cartelle.numero_cartella is not null and coalesce(cartelle.disattiva, '') in ('', '0') and cli_for = 0",
    "where cartelle.disattiva = '1' and cli_for = 0",
    "where cartelle.disattiva = '2' and cli_for = 0",
};
// Indexed by TClinicalFilter::dateColumn. A column name cannot be a bound parameter and goes into
// the SQL text itself, so it has to come from this list.
const char* const kDateColumns[] = {"DataFatto", "Data_Pagato", "Data_Fatt"};
}  // namespace

// The select order is a contract: ElaboraFile reads the columns by position through its Col enum,
// so a change here needs the same change there. Element 1 is the slot that ClinicalStatement
// overwrites.
QStringList ClinicalBaseLines() {
  return {QStringLiteral(
              "select terapia,dente,data,datafatto,descrizione,tempo,clinica.dottore,fatto,prezzo,clinica.tipo,progressivo,"
              "stato,clinica.convenzione,cognome,nome,preventivo,SCONTO,SCONTOIMPORTO,PREVTOTSCONT,CLI_FOR,IDFATT,IDPAG,"
              "DATA_FATT,PREZZOSC,SCONV,anagrafica.INCURA,anagrafica.DATA_DI_NASCITA,clinica.DIAGNOSI,FATTA_ANNI_DIV,"
              "DATA_PAGATO,PREZZO_CONV,anagrafica.BADGE,CLINICA.NOTE,AutoID,clinica.codice_cliente,clinica.numero_cartella,"
              "anagrafica.telcell,anagrafica.email,anagrafica.sms,anagrafica.FFLAG "
              "from clinica left join anagrafica on clinica.codice_cliente = anagrafica.codice_cliente left join cartelle "
              "on clinica.codice_cliente = cartelle.codice_cliente and clinica.numero_cartella =cartelle.numero_cartella"),
          QString::fromLatin1(kFolderLines[0]), QString(), QString()};
}

QDateTime EndOfDay(const QDate& d) { return QDateTime(d, QTime(23, 59, 59, 999)); }

TStatement ClinicalStatement(const TClinicalFilter& f) {
  QStringList lines = ClinicalBaseLines();
  const int folder = f.statoCartella >= 0 && f.statoCartella <= 3 ? f.statoCartella : 0;
  lines[1] = QString::fromLatin1(kFolderLines[folder]);
  TParams params;
  const QString col = QString::fromLatin1(kDateColumns[f.dateColumn >= 0 && f.dateColumn <= 2 ? f.dateColumn : 0]);
  // Three equal flags, all ticked or none, mean no condition on the state.
  const bool allStates = f.fatte == f.daFare && f.daFare == f.inCorso;
  if (f.inPeriod) {
    // The date tested follows the state: done treatments go by the chosen column, others by Data,
    // and without a state condition either date may fall in the period.
    if (f.insertedInPeriod)
      lines << QStringLiteral(" AND ( Data BETWEEN :D1 AND :D2 )");
    else if (allStates)
      lines << QStringLiteral(" AND ( (%1 BETWEEN :D1 AND :D2) OR (Data BETWEEN :D1 AND :D2) )").arg(col);
    else if (f.fatte)
      lines << QStringLiteral(" AND ( %1 BETWEEN :D1 AND :D2 )").arg(col);
    else
      lines << QStringLiteral(" AND ( Data BETWEEN :D1 AND :D2 )");
    // D2 is stretched to 23:59:59.999 because BETWEEN against midnight would drop rows stamped
    // later on the last day.
    params << qMakePair(QStringLiteral("D1"), QVariant(f.d1)) << qMakePair(QStringLiteral("D2"), QVariant(EndOfDay(f.d2)));
  }
  if (f.soloPrezzoZero) lines << QStringLiteral(" AND (Prezzo = 0)");
  if (f.insertedInPeriod) {
    lines << QStringLiteral(" AND (Fatto in ('0','1'))");
  } else if (!allStates) {
    // At least one flag is set here, so the list cannot be empty; fatte with inCorso gives
    // ('1','2').
    QStringList states;
    if (f.fatte) states << QStringLiteral("'1'");
    if (f.daFare) states << QStringLiteral("'0'");
    if (f.inCorso) states << QStringLiteral("'2'");
    lines << QStringLiteral(" AND (Fatto in (%1))").arg(states.join(QLatin1Char(',')));
  }
  if (!f.operatore.isEmpty()) {
    lines << QStringLiteral(" AND (clinica.Dottore = :DOTTORE)");
    params << qMakePair(QStringLiteral("DOTTORE"), QVariant(f.operatore));
  }
  if (!f.tipo.isEmpty()) {
    lines << QStringLiteral(" AND (clinica.Tipo = :TIPO)");
    params << qMakePair(QStringLiteral("TIPO"), QVariant(f.tipo));
  }
  lines << (f.allegati ? QStringLiteral(" AND (Progressivo >= 0)") : QStringLiteral(" AND (Progressivo = 0)"));
  if (!f.prestazione.isEmpty()) {
    // the typed code as it stands: a quote, "%" or "_" is matched, never read as SQL
    lines << (f.siglaEsatta ? QStringLiteral(" AND (Terapia = :TERAPIA)") : QStringLiteral(" AND (Terapia STARTING WITH :TERAPIA)"));
    params << qMakePair(QStringLiteral("TERAPIA"), QVariant(f.prestazione));
  }
  if (f.convenzionate == 1)
    lines << QStringLiteral(" AND ((clinica.Convenzione = '1') or (PREZZO_CONV<>0) or (SCONV is not null))");
  else if (f.convenzionate == 2)
    lines << QStringLiteral(" AND ((PREZZO_CONV=0) or (PREZZO_CONV is null) )");
  if (!f.tipoConv.isEmpty()) {
    lines << QStringLiteral(" AND (SCONV = :SCONV)");
    params << qMakePair(QStringLiteral("SCONV"), QVariant(f.tipoConv));
  }
  // an empty state is part of the quote
  if (f.soloIncluse) lines << QStringLiteral(" AND (Stato = 0 or Stato is null)");
  // Both ticked or neither means no condition.
  if (f.pagate != f.daPagare)
    lines << (f.pagate ? QStringLiteral(" AND (IDPAG is not Null and IDPAG <> 0)") : QStringLiteral(" AND (IDPAG is Null or IDPAG = 0)"));
  if (!f.diagnosi.isEmpty()) {
    lines << QStringLiteral(" AND (DIAGNOSI = :DIAGNOSI)");
    params << qMakePair(QStringLiteral("DIAGNOSI"), QVariant(f.diagnosi));
  }
  return {lines.join(QLatin1Char('\n')), params};
}

// Born 15/06/1980 and counted to 14/06/2020: 2020 - 1980 = 40, less 1 for the birthday still to
// come, gives 39.
std::optional<int> AgeInYears(const QDate& birth, const QDate& at) {
  if (!birth.isValid() || birth <= QDate(1899, 12, 30) || !at.isValid()) return std::nullopt;
  int years = at.year() - birth.year();
  // a birthday still to come this year; 29 February counts on 1 March in other years
  if (at.month() < birth.month() || (at.month() == birth.month() && at.day() < birth.day())) --years;
  return years;
}

// The two shares add up to the price: 100 with prezzoConv 30 gives 30 and 70. With convenzione set
// prezzoConv is ignored, and the split is 100 and 0.
TShares AgreementShares(std::optional<Currency> prezzo, Currency prezzoConv, bool convenzione) {
  TShares s;
  s.prezzo = prezzo.value_or(Currency());
  if (!prezzoConv.isZero() || convenzione) {
    s.conv = convenzione ? s.prezzo : prezzoConv;
    s.paz = s.prezzo - *s.conv;
  } else {
    s.paz = s.prezzo;
  }
  return s;
}

// Works on raw ten-thousandths: a price of 10 is raw 100000, times 33.5 is 3350000, divided by 100
// is raw 33500, or 3.35.
Currency ApplyPercentage(Currency prezzo, double percentage) {
  const double product = std::nearbyint(double(prezzo.raw()) * percentage);  // ties to even
  return Currency::fromRaw(qint64(product)).mulDiv(1, 100);
}

std::optional<int> TimeValue(const QString& tempo) {
  const QString t = tempo.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const int v = t.toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

// Walks back from the newest date, skipping invalid ones. With 01/01/2023 and 01/01/2024 listed,
// d2 = 01/01/2024 gives 0, since a balance dated on d2 itself does not count.
int StartingBalanceAt(const QList<QDate>& ascendingDates, const QDate& d2) {
  for (int i = int(ascendingDates.size()) - 1; i >= 0; --i)
    if (ascendingDates[i].isValid() && ascendingDates[i] < d2) return i;
  return -1;
}

// Removes one dash at most: "-ABC" gives "ABC".
QString ChartCode(const QString& listed) { return listed.startsWith(QLatin1Char('-')) ? listed.mid(1) : listed; }

}  // namespace clinical
