#pragma once
// The practice registers' rules without a database or a window: the period of the
// register's combo, the texts of the cycles' codes, the laboratory week and the
// recurring reminders' due dates. Every rule takes "today" so tests choose it.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

namespace registers {

// The period combo: "Gen" ... "Dic", "Oggi", "Mese Corrente", "Anno".
QStringList PeriodItems();
constexpr int PeriodoAnno = 14;
// Index chosen from the stored "Per Reg Varie": an unreadable or out-of-range value keeps "Anno".
int PeriodIndexFromSetting(const QVariant& stored);
struct TPeriod {
  QDate d1, d2;
};
// Start and end day of an index (no choice, -1, counts as "Anno").
TPeriod PeriodOf(int index, const QDate& today);
// The register's end bound: the whole end day counts (Data < D2 + 1 day).
QDateTime RegisterEndBound(const QDate& d2);

// Texts of the cycles' codes; empty for a code outside its list.
QString StatoCicloText(const QString& code);   // "1" Eseguito ... "4" Altro
QString EsitoTestText(const QString& code);    // "1" Positivo, "2" Negativo, "3" Nullo
QString FrequenzaText(const QString& code);    // "0" Per ciclo ... "6" Altro
QString OggettoText(const QString& code);      // "1" Materiale, "3" Aree operative, "4" Aree non operative
// The list of a combo: code and text, in order ("Timestrale" is the procedures dialog's
// spelling of code "4"; the cycle dialog and the register say "Trimestrale").
QList<QPair<QString, QString>> FrequenzaItems(bool proceduresDialog = false);
QList<QPair<QString, QString>> OggettoItems();
QList<QPair<QString, QString>> StatoCicloItems();
QList<QPair<QString, QString>> EsitoTestItems();

// --- the laboratory week
QDate MondayOf(const QDate& d);
struct TLabWeek {
  QDate cD1, cD2;                 // Monday and Saturday
  std::array<QString, 6> A;       // Monday A1 ... Saturday A6
  QString Title() const;          // "Consegne laboratorio dal ... al ..."
  QString ColumnCaption(int i) const;  // "Lun 08/04/2024"
};
TLabWeek WeekOf(const QDate& d);
struct TPrescriptionDates {
  QString cognome, nome, laboratorio;
  QDateTime prova1, prova2, prova3, consegna;  // invalid for none
};
// Adds the prescription's entries to the days of the week they fall on.
void AddPrescription(TLabWeek& week, const TPrescriptionDates& p);

// --- recurring reminders
enum class TCriterio { Once = 0, Daily = 1, Weekly = 2, Monthly = 3, Yearly = 4 };
// Dismissal date stored under the "alert" key for a reminder: none when the value
// is missing; an invalid QDate when the value cannot be read as a date.
using TDismissal = std::optional<QDate>;
TDismissal DismissalFromSetting(const QVariant& stored);
bool CheckOnce(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today);
bool CheckDaily(const TDismissal& dismissed, const QDate& today);
bool CheckWeekly(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today);
bool CheckMonthly(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today);
bool CheckYearly(const QString& sottocriterio, const TDismissal& dismissed, const QDate& today);
// By CRITERIO; any other value is never due.
bool IsDue(int criterio, const QString& sottocriterio, const TDismissal& dismissed, const QDate& today);
// The operator and workstation filter of AddDueReminder.
bool PassesFilter(const QString& utente, const QString& postazione, const QString& filterOp,
                  const QString& filterWorkstation);
// "Unico " + SOTTOCRITERIO, "Giornaliera", "Settimanale", "Mensile", "Annuale".
QString RicorrenzaText(int criterio, const QString& sottocriterio);

}  // namespace registers
