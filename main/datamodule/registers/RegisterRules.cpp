/*
 * Turns stored codes, settings and dates into the values the registers show or select by. Code
 * texts come from small lookup lists, the register's dates from a combo index, and the laboratory
 * week from WeekOf followed by AddPrescription for each prescription. For reminders,
 * DismissalFromSetting decodes the stored date and IsDue hands it to the check for the criterion;
 * the weekly, monthly and yearly checks each work out this period's date and leave the decision to
 * dueFrom.
 */
#include "RegisterRules.h"

#include <QLocale>

#include "TypedText.h"

namespace registers {

namespace {
using Items = QList<QPair<QString, QString>>;
// The comparison is exact, so callers trim the code first; a code outside the list gives an empty
// string.
QString textOf(const Items& items, const QString& code) {
  for (const auto& [c, t] : items)
    if (c == code) return t;
  return {};
}
QString shortDate(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }
}  // namespace

QStringList PeriodItems() {
  return {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic",
          "Oggi", "Mese Corrente", "Anno"};
}

int PeriodIndexFromSetting(const QVariant& stored) {
  bool ok = false;
  const int i = stored.toString().trimmed().toInt(&ok);
  // Both a failed conversion and a number outside 0 to 14 end here: "15" and "abc" give 14, " 3 "
  // gives 3.
  return ok && i >= 0 && i <= PeriodoAnno ? i : PeriodoAnno;
}

// Both days are inclusive. Index 1 with a day of 2024 gives 01/02/2024 to 29/02/2024, the length
// coming from the month itself.
TPeriod PeriodOf(int index, const QDate& today) {
  const int y = today.year();
  if (index >= 0 && index < 12) {
    const QDate first(y, index + 1, 1);
    return {first, QDate(y, index + 1, first.daysInMonth())};
  }
  if (index == 12) return {today, today};
  // The current month stops at today, while the same month picked by name runs to its last day.
  if (index == 13) return {QDate(y, today.month(), 1), today};
  return {QDate(y, 1, 1), QDate(y, 12, 31)};
}

QDateTime RegisterEndBound(const QDate& d2) { return QDateTime(d2.addDays(1), QTime(0, 0)); }

QList<QPair<QString, QString>> FrequenzaItems(bool proceduresDialog) {
  return {{"0", "Per ciclo"},   {"1", "Giornaliero"}, {"2", "Settimanale"}, {"3", "Mensile"},
          {"4", proceduresDialog ? "Timestrale" : "Trimestrale"}, {"5", "Annuale"}, {"6", "Altro"}};
}
QList<QPair<QString, QString>> OggettoItems() {
  return {{"1", "Materiale"}, {"3", "Aree operative"}, {"4", "Aree non operative"}};
}
QList<QPair<QString, QString>> StatoCicloItems() {
  return {{"1", "Eseguito"}, {"2", "Annullato"}, {"3", "Fallito"}, {"4", "Altro"}};
}
QList<QPair<QString, QString>> EsitoTestItems() { return {{"1", "Positivo"}, {"2", "Negativo"}, {"3", "Nullo"}}; }

// Registers print these for every row: the lists are built once.
QString StatoCicloText(const QString& code) {
  static const Items items = StatoCicloItems();
  return textOf(items, code.trimmed());
}
QString EsitoTestText(const QString& code) {
  static const Items items = EsitoTestItems();
  return textOf(items, code.trimmed());
}
QString FrequenzaText(const QString& code) {
  static const Items items = FrequenzaItems();
  return textOf(items, code.trimmed());
}
QString OggettoText(const QString& code) {
  static const Items items = OggettoItems();
  return textOf(items, code.trimmed());
}

// --- the laboratory week

QDate MondayOf(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

TLabWeek WeekOf(const QDate& d) {
  TLabWeek w;
  w.cD1 = MondayOf(d);
  // Sunday has no column. A Sunday passed as d still belongs to the week that began six days
  // before it.
  w.cD2 = w.cD1.addDays(5);
  return w;
}

QString TLabWeek::Title() const {
  return QStringLiteral("Consegne laboratorio dal ") + shortDate(cD1) + QStringLiteral(" al ") + shortDate(cD2);
}

QString TLabWeek::ColumnCaption(int i) const {
  // The table is indexed directly, so i must lie between 0 and 5.
  static const char* const days[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab"};
  return QString::fromLatin1(days[i]) + QLatin1Char(' ') + shortDate(cD1.addDays(i));
}

// One prescription can add up to four entries, one for each valid date inside the week, and two on
// the same day become two lines of that cell.
void AddPrescription(TLabWeek& week, const TPrescriptionDates& p) {
  const std::pair<const QDateTime*, const char*> dates[] = {
      {&p.prova1, " Prova1 "}, {&p.prova2, " Prova2 "}, {&p.prova3, " Prova3 "}, {&p.consegna, " Consegna "}};
  for (const auto& [dt, word] : dates) {
    if (!dt->isValid()) continue;
    const QDate day = dt->date();
    // Keeps the array index below between 0 and 5.
    if (day < week.cD1 || day > week.cD2) continue;
    // Written straight into the day's text: a busy week stays linear and builds no pieces.
    QString& cell = week.A[size_t(week.cD1.daysTo(day))];
    if (!cell.isEmpty()) cell += QLatin1String("\r\n");
    const QTime t = dt->time();
    // Midnight stands for a date without a time and prints no hour. 09:30 gives "09:30 LAB Prova1
    // COGNOME NOME", midnight the same text without "09:30 ".
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0 || t.msec() != 0) {
      const char hm[] = {char('0' + t.hour() / 10), char('0' + t.hour() % 10), ':', char('0' + t.minute() / 10),
                         char('0' + t.minute() % 10), ' '};
      // The buffer has no terminating zero, hence the explicit length.
      cell += QLatin1String(hm, 6);
    }
    cell += p.laboratorio;
    cell += QLatin1String(word);
    cell += p.cognome;
    cell += QLatin1Char(' ');
    cell += p.nome;
  }
}

// --- recurring reminders

TDismissal DismissalFromSetting(const QVariant& stored) {
  // No value means never dismissed, which the checks treat differently from a value that is
  // present but unreadable.
  if (!stored.isValid() || stored.isNull()) return std::nullopt;
  if (stored.typeId() == QMetaType::QDate) return stored.toDate().isValid() ? stored.toDate() : QDate();
  if (stored.typeId() == QMetaType::QDateTime) return stored.toDateTime().date();
  const QString s = stored.toString().trimmed();
  QDate d = QDate::fromString(s, Qt::ISODate);
  if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
  return d;  // invalid: unreadable
}

namespace {
// The numbers of a parameter: missing ones count as 0; nullopt when a part is not a number.
std::optional<std::pair<int, int>> numbers(const QString& text) {
  // "5 2" gives 5 and 2, "5" gives 5 and 0, empty text gives 0 and 0; a third part is ignored.
  const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  int v[2] = {0, 0};
  for (int i = 0; i < parts.size() && i < 2; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return std::make_pair(v[0], v[1]);
}

// Due from its date of this period on, unless dismissed on or after that date.
bool dueFrom(const QDate& date, const TDismissal& dismissed, const QDate& today) {
  if (!date.isValid() || today < date) return false;
  if (!dismissed) return true;
  if (!dismissed->isValid()) return false;  // an unreadable stored date: not due
  // An earlier dismissal belongs to a previous period, so the reminder returns. For 08/04/2024, a
  // dismissal on 07/04 leaves it due and one on 08/04 silences it.
  return *dismissed < date;
}
}  // namespace

bool CheckOnce(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today) {
  // Any stored dismissal ends a one-time reminder, even one whose date is unreadable.
  if (dismissed) return false;
  QDate d = settings::parseDate(sottocriterio.trimmed(), today);
  // Without a valid date the reminder is due at once.
  if (!d.isValid()) d = today;
  return d <= today;
}

bool CheckDaily(const TDismissal& dismissed, const QDate& today) {
  if (!dismissed) return true;
  // A dismissal lasts for its own day; the reminder is due again the day after.
  return dismissed->isValid() && today > *dismissed;
}

bool CheckWeekly(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today) {
  const auto n = numbers(sottocriterio);
  // 0 is Monday and 6 is Sunday, so 2 in the week of 08/04/2024 means Wednesday 10/04.
  if (!n || n->first < 0 || n->first > 6) return false;
  return dueFrom(MondayOf(today).addDays(n->first), dismissed, today);
}

bool CheckMonthly(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today) {
  const auto n = numbers(sottocriterio);
  if (!n || n->first < 0) return false;
  // The parameter is the day less one, limited to the month's length: 30 means the 31st, and in
  // April the 30th.
  const int day = std::min(n->first + 1, today.daysInMonth());
  return dueFrom(QDate(today.year(), today.month(), day), dismissed, today);
}

bool CheckYearly(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today) {
  const auto n = numbers(sottocriterio);
  if (!n || n->first < 0 || n->second < 0 || n->second > 11) return false;
  // Day and month are both counted from 0, so "24 11" is 25 December.
  return dueFrom(QDate(today.year(), n->second + 1, n->first + 1), dismissed, today);
}

bool IsDue(int criterio, const QString& sottocriterio, const TDismissal& dismissed, const QDate& today) {
  switch (criterio) {
    case 0: return CheckOnce(sottocriterio, dismissed, today);
    case 1: return CheckDaily(dismissed, today);
    case 2: return CheckWeekly(sottocriterio, dismissed, today);
    case 3: return CheckMonthly(sottocriterio, dismissed, today);
    case 4: return CheckYearly(sottocriterio, dismissed, today);
    default: return false;
  }
}

bool PassesFilter(const QString& utente, const QString& postazione, const QString& filterOp,
                  const QString& filterWorkstation) {
  // A blank on the reminder's side or an empty filter sets no limit; only two differing values
  // exclude the reminder.
  const QString u = utente.trimmed(), p = postazione.trimmed();
  if (!u.isEmpty() && !filterOp.isEmpty() && u != filterOp.trimmed()) return false;
  if (!p.isEmpty() && !filterWorkstation.isEmpty() && p != filterWorkstation.trimmed())
    return false;
  return true;
}

QString RicorrenzaText(int criterio, const QString& sottocriterio) {
  switch (criterio) {
    case 0: return QStringLiteral("Unico ") + sottocriterio;
    case 1: return QStringLiteral("Giornaliera");
    case 2: return QStringLiteral("Settimanale");
    case 3: return QStringLiteral("Mensile");
    case 4: return QStringLiteral("Annuale");
    default: return {};
  }
}

}  // namespace registers
