/*
 * Turns a text of named payment methods into supplier instalment schedules, and decides which
 * supplier rows are shown and which general movements are refused. The method text is loaded into
 * a settings file and listed from there; a method's three numbers are parsed into a spec, from
 * which the schedule is built with one date per instalment. The functions keep no state between
 * calls.
 */
#include "FornRules.h"

#include "IniFile.h"

namespace fornitori {

namespace {
const QString kDescr = QStringLiteral("Descrizione");
const QString kRate = QStringLiteral("Rate");
}  // namespace

const QList<TRegolaGiorno>& RegoleGiorno() {
  static const QList<TRegolaGiorno> rules = {{0, "Data fattura"},    {-1, "Fine Mese"},       {1, "il 1 del mese"},
                                             {5, "il 5 del mese"},   {15, "il 15 del mese"}, {20, "il 20 del mese"},
                                             {25, "il 25 del mese"}};
  return rules;
}

// A day can be missing here and still work in DataRata: 10 gives -1, while 15 gives index 4.
int IndiceRegola(int value) {
  const auto& r = RegoleGiorno();
  for (int i = 0; i < r.size(); ++i)
    if (r[i].value == value) return i;
  return -1;
}

QString MetodiPredefiniti() {
  static const std::pair<const char*, const char*> methods[] = {
      {"30 gg df", "1 0 30"},
      {"30 gg fm", "1 -1 30"},
      {"60 gg df", "1 0 60"},
      {"60 gg fm", "1 -1 60"},
      {"30 60 gg df", "2 0 30"},
      {"30 60 gg fm", "2 -1 30"},
      {"12 rate ogni 1 del mese", "12 1 30"},
      {"12 rate ogni 5 del mese", "12 5 30"},
      {"12 rate ogni 15 del mese", "12 15 30"},
      {"12 rate ogni 20 del mese", "12 20 30"},
      {"12 rate ogni 25 del mese", "12 25 30"}};
  // Both sections use the same number as key, which ties a description to its rate, so the two
  // texts must grow in step.
  QString d = QStringLiteral("[Descrizione]\r\n"), r = QStringLiteral("[Rate]\r\n");
  int id = 1;
  for (const auto& [descr, rate] : methods) {
    d += QStringLiteral("%1=%2\r\n").arg(id).arg(QString::fromLatin1(descr));
    r += QStringLiteral("%1=%2\r\n").arg(id).arg(QString::fromLatin1(rate));
    ++id;
  }
  return d + r;
}

void CaricaMetodi(settings::IniFile& ini, const QString& modScad) {
  ini.SetText(modScad.trimmed().isEmpty() ? MetodiPredefiniti() : modScad);
}

QList<TMetodoVoce> VociMetodi(const settings::IniFile& ini) {
  QList<TMetodoVoce> out;
  for (const QString& key : ini.ReadSection(kDescr)) {
    bool ok = false;
    const int id = key.trimmed().toInt(&ok);
    if (!ok) break;
    out.append({id, ini.ReadString(kDescr, key)});
  }
  return out;
}

// Checks the shape, not the ranges: "0 0 30" parses, and Rateizza then returns no rows.
std::optional<TRateSpec> LeggiRate(const QString& value, QString* error) {
  const QStringList parts = value.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  int v[3] = {0, 0, 0};
  bool good = parts.size() == 3;
  for (int i = 0; good && i < 3; ++i) v[i] = parts[i].toInt(&good);
  if (!good) {
    if (error)
      *error = QStringLiteral("La modalità di rateizzazione \"%1\" non è valida: servono tre numeri interi "
                              "(numero rate, metodo, giorni).")
                   .arg(value);
    return std::nullopt;
  }
  return TRateSpec{v[0], v[1], v[2]};
}

QString ScriviRate(const TRateSpec& s) { return QStringLiteral("%1 %2 %3").arg(s.rate).arg(s.regola).arg(s.giorni); }

// Steps k times giorni days from d, then moves the day within the month reached. 15 January plus
// 30 days is 14 February: rule 0 gives the 15th, rule 5 the 5th, rule -1 the month's last day. A
// day the month lacks leaves the stepped date alone: 31 March plus 30 days stays 30 April under
// rule 0.
QDate DataRata(const QDate& d, int k, int regola, int giorni) {
  const QDate b = d.addDays(qint64(k) * giorni);
  if (!b.isValid()) return b;
  auto dayOf = [&b](int day) {
    const QDate x(b.year(), b.month(), day);
    return day >= 1 && day <= b.daysInMonth() && x.isValid() ? x : b;
  };
  if (regola == -1) return QDate(b.year(), b.month(), b.daysInMonth());
  if (regola == 0) return dayOf(d.day());
  if (regola >= 1 && regola <= 30) return dayOf(regola);
  return b;
}

QList<TRata> Rateizza(const QDate& d, const QString& numero, Currency importo, const TRateSpec& spec) {
  QList<TRata> out;
  // This also keeps zero out of the divisor below.
  if (spec.rate <= 0) return out;
  // one instalment in cents, halves away from zero
  const qint64 raw = importo.raw();
  // Raw amounts are ten-thousandths, hence the 100 per cent of a unit. For 100.00 in 3 parts: (2 *
  // 1000000 + 300) / 600 = 3333 cents, so two rows of 33.33 and a last one of 33.34.
  const qint64 den = qint64(spec.rate) * 100;
  const qint64 mag = (2 * (raw < 0 ? -raw : raw) + den) / (2 * den);
  const Currency rata = Currency::fromRaw((raw < 0 ? -mag : mag) * 100);
  // The fixed text and the date take 26 characters, so a number longer than 4 cuts the end of the
  // date.
  const QString descr = (QStringLiteral("rateo fatt ") + numero + QStringLiteral(" del ") +
                         d.toString(QStringLiteral("dd/MM/yyyy")))
                            .left(30);
  Currency done;
  for (int k = 1; k <= spec.rate; ++k) {
    const Currency amount = k == spec.rate ? importo - done : rata;
    done += amount;
    out.append({DataRata(d, k, spec.regola, spec.giorni), descr, amount});
  }
  return out;
}

// Other letters are not lowered. The loop stops before the last character, so "studio rossi a"
// becomes "Studio Rossi a"; a single character is still raised.
QString Capitalizza(const QString& text) {
  if (text.isEmpty()) return text;
  QString s = text;
  s[0] = s[0].toUpper();
  for (int i = 1; i < s.size() - 1; ++i)
    if (s[i - 1] == QLatin1Char(' ')) s[i] = s[i].toUpper();
  return s;
}

bool FatturaVisibile(const TFiltroForn& f, const QString& pagato, const QDate& data) {
  if (f.soloDaPagare && pagato.trimmed() == QLatin1String("1")) return false;
  // The period has a start but no end; the start day itself is shown, and a row without a valid
  // date is hidden.
  if (f.periodo && (!data.isValid() || data < f.dal)) return false;
  return true;
}

bool PagamentoVisibile(const TFiltroForn& f, const QDate& data) {
  return !f.periodo || (data.isValid() && data >= f.dal);
}

const QList<int>& TipiMovimento() {
  static const QList<int> kinds = {Entrata, Uscita, Giroconto, NonCassa};
  return kinds;
}

TCampiMov CampiDelTipo(int tipo) {
  switch (tipo) {
    case Entrata:
    case Uscita: return {true, false, true, true, true};
    case Giroconto: return {true, true, false, false, false};
    // An unknown kind gets the same fields as NonCassa.
    default: return {false, false, true, false, true};
  }
}

QStringList RifiutiMovimento(int tipo, const QString& cassa, const QString& giro) {
  QStringList out;
  const bool noCassa = cassa.trimmed().isEmpty();
  if ((tipo == Entrata || tipo == Uscita || tipo == Giroconto) && noCassa) out << QStringLiteral("Inserire Cassa o Banca");
  // The equality test needs both names filled in, so two blanks are told as missing and not also
  // as equal.
  if (tipo == Giroconto) {
    if (giro.trimmed().isEmpty()) out << QStringLiteral("Inserire Cassa o Banca del giroconto");
    else if (!noCassa && cassa.trimmed() == giro.trimmed()) out << QStringLiteral("Le casse non possono essere uguali");
  }
  return out;
}

QString DescrizioneGiroconto(const QString& da, const QString& a) {
  return QStringLiteral("G/C da ") + da + QStringLiteral(" a ") + a;
}

}  // namespace fornitori
