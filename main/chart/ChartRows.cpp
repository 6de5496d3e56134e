/*
 * Turns the codes stored in chart rows and folders into captions, lists and yes/no answers.
 * RowMarks reads a row's columns once, and the predicates then work on those values without
 * touching the dataset. OfferedZoneCodes chooses the zone codes on offer, and ParseZoneList and
 * WriteZoneList filter against such a list. The only shared state is two static tables, built on
 * first use and not changed afterwards.
 */
#include "ChartRows.h"

#include "DataSet.h"

namespace chart {

namespace {

// Both ends are included and the direction follows from their order, so 18, 11 gives 18, 17 and so
// on down to 11. The end is tested after the append, so equal ends give one code.
void appendRange(QStringList& out, int from, int to) {
  const int step = from <= to ? 1 : -1;
  for (int n = from;; n += step) {
    out << QString::number(n);
    if (n == to) break;
  }
}

// An absent column, a null, a blank text and an unreadable number all come back empty. Callers
// therefore can't tell them apart, and an unreadable STATO counts as null, that is, as included.
std::optional<int> optionalInt(const ds::DataSet& row, const char* name) {
  const ds::Field* f = row.findField(QString::fromLatin1(name));
  if (!f || f->isNull()) return std::nullopt;
  bool ok = false;
  const int v = f->value().toInt(&ok);
  if (!ok) {
    const QString t = f->asString().trimmed();
    if (t.isEmpty()) return std::nullopt;
    const int parsed = t.toInt(&ok);
    return ok ? std::optional<int>(parsed) : std::nullopt;
  }
  return v;
}

}  // namespace

const QStringList& FixedZoneCodes() {
  static const QStringList codes = [] {
    QStringList c;
    // The order here is the order of the list. The four permanent ranges give 32 codes, the three
    // areas 3 and the deciduous ranges 20, together 55, which matches MaxZonesOffered.
    appendRange(c, 18, 11);
    appendRange(c, 21, 28);
    appendRange(c, 48, 41);
    appendRange(c, 31, 38);
    c << QStringLiteral("GL") << QStringLiteral("AS") << QStringLiteral("AI");
    appendRange(c, 55, 51);
    appendRange(c, 61, 65);
    appendRange(c, 85, 81);
    appendRange(c, 71, 75);
    return c;
  }();
  return codes;
}

QStringList OfferedZoneCodes(const QStringList& chartZoneNames) {
  QStringList out;
  for (const QString& name : chartZoneNames) {
    const QString n = name.trimmed();
    if (n.isEmpty()) continue;
    out << n;
    // The limit counts the names kept, so blank ones use up no place.
    if (out.size() == MaxZonesOffered) break;
  }
  return out.isEmpty() ? FixedZoneCodes() : out;
}

QStringList ParseZoneList(const QString& text, const QStringList& offered) {
  QStringList out;
  // The comparison is exact, including case, and repeated codes stay. With the fixed list, "18 99
  // GL" gives 18 and GL.
  for (const QString& piece : text.split(QLatin1Char(' ')))
    if (!piece.isEmpty() && offered.contains(piece)) out << piece;
  return out;
}

QString WriteZoneList(const QStringList& codes, const QStringList& offered) {
  QStringList kept;
  for (const QString& c : codes) {
    const QString code = c.trimmed();
    if (!code.isEmpty() && offered.contains(code)) kept << code;
  }
  return kept.join(QLatin1Char(' '));
}

// Blanks count too: eight two-character codes take 16 + 7 = 23 and just fit, a ninth makes 26.
bool ZoneListFits(const QString& zoneList) { return zoneList.size() <= MaxZoneListLength; }

// Trimming comes before the cut, so leading blanks don't use up any of the 8 places.
QString CutTherapyCode(const QString& code) { return code.trimmed().left(TherapyCodeLength); }

QVariant IdFattForFtIva(const QString& ftIva) {
  return ftIva.trimmed() == QLatin1String("1") ? QVariant(IdFattWithVat) : QVariant();
}

QString StatoCaption(const std::optional<int>& stato) {
  switch (stato.value_or(StatoInclusa)) {
    case StatoInclusa: return QStringLiteral("Inclusa");
    case StatoEsclusa: return QStringLiteral("Esclusa");
    case StatoNonAccettata: return QStringLiteral("Non accettata");
    case StatoEsclusaNonAccettata: return QStringLiteral("Esclusa e Non accettata");
    case StatoEsclusaNonVisibile: return QStringLiteral("Esclusa e Non Visibile");
    default: return QString();
  }
}

QString FattoCaption(const QString& fatto) {
  const QString f = fatto.trimmed();
  if (f == FattoFatto) return QStringLiteral("Fatta");
  if (f == FattoInLavorazione) return QStringLiteral("In Lavorazione");
  return QStringLiteral("Da fare");
}

const std::vector<TFolderState>& FolderStates() {
  // The picture number is separate from the code and can't be derived from it: code "4" has
  // picture 6.
  static const std::vector<TFolderState> states = {
      {"0", "Aperto", 0},          {"1", "Chiuso", 1},         {"2", "In accettazione", 3},
      {"3", "Non accettato", 4},   {"4", "Stato iniziale", 6}, {"5", "Accettato Altro Preventivo", 13},
  };
  return states;
}

QString FolderStateText(const QString& disattiva) {
  const QString code = disattiva.trimmed();
  for (const TFolderState& s : FolderStates())
    if (code == QLatin1String(s.code)) return QString::fromUtf8(s.text);
  return QString();
}

bool FolderReadOnly(const QString& disattiva) { return disattiva.trimmed() == FolderClosed; }

QString ModuloCaption(int modulo) {
  switch (modulo) {
    case ModuloOdontoiatrico: return QStringLiteral("Clinica Odontoiatrica");
    case ModuloOrtodontico: return QStringLiteral("Cartella Ortodontica");
    case ModuloGenerale: return QStringLiteral("Clinica generale");
    case ModuloParodontale: return QStringLiteral("Cartella Parodontale");
    case ModuloEstetico: return QStringLiteral("Cartella Estetica");
    case ModuloMedicinaEstetica: return QStringLiteral("Medicina Estetica");
    default: return QString();
  }
}

bool ModuloHasZones(int modulo) { return modulo != ModuloGenerale && modulo != ModuloMedicinaEstetica; }

TRowMarks RowMarks(const ds::DataSet& row) {
  TRowMarks m;
  m.stato = optionalInt(row, "STATO");
  // FATTO is trimmed here because ToInvoice compares it exactly; without the column it stays empty
  // and the row counts as not done.
  if (const ds::Field* f = row.findField(QStringLiteral("FATTO"))) m.fatto = f->asString().trimmed();
  m.idPag = optionalInt(row, "IDPAG");
  m.idFatt = optionalInt(row, "IDFATT");
  return m;
}

bool InQuote(const std::optional<int>& stato) { return !stato || *stato == StatoInclusa || *stato == StatoEsclusa; }

bool QuoteBillable(const std::optional<int>& stato) { return !stato || *stato == StatoInclusa; }

// This is not the opposite of IsInvoiced: a negative value other than -10000, such as -5, is false
// in both.
bool NotInvoiced(const std::optional<int>& idFatt) { return !idFatt || *idFatt == 0 || *idFatt == IdFattWithVat; }

bool ToInvoice(const TRowMarks& row, bool allRows) {
  // allRows lifts only the FATTO condition. A done row with null STATO and IDFATT -10000 is
  // offered; with IDFATT 12 it is not, even when allRows is set.
  return (allRows || row.fatto == FattoFatto) && QuoteBillable(row.stato) && NotInvoiced(row.idFatt);
}

bool IsPaid(const std::optional<int>& idPag) { return idPag && *idPag > 0; }

bool IsInvoiced(const std::optional<int>& idFatt) { return idFatt && *idFatt > 0; }

QString PaidMark(const std::optional<int>& idPag) { return IsPaid(idPag) ? QStringLiteral("Si") : QStringLiteral("No"); }

QString InvoicedMark(const std::optional<int>& idFatt) {
  return IsInvoiced(idFatt) ? QStringLiteral("Si") : QStringLiteral("No");
}

QString ToInvoiceLabel(const QString& code, const std::optional<int>& idFatt) {
  return idFatt && *idFatt == IdFattWithVat ? code + QStringLiteral(" da fatturare con Iva") : code;
}

bool OnPrintedChart(const std::optional<int>& stato) { return !stato || *stato != StatoEsclusaNonVisibile; }

bool CanBeDone(const std::optional<int>& stato) {
  // StatoEsclusa and StatoEsclusaNonVisibile can still be done, since only the two refused states
  // block it.
  return !stato || (*stato != StatoNonAccettata && *stato != StatoEsclusaNonAccettata);
}

Currency PrezzoPaz(Currency prezzoSc, Currency prezzoConv) { return prezzoSc - prezzoConv; }

}  // namespace chart
