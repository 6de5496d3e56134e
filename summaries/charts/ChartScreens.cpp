/*
 * Registers the four chart screens and gives them their shared choices: month names, treatment
 * types, operators, headings and years. The lists are read from the datasets of the period form.
 * FillHeadings and ChosenHeading belong together: the first fills the combo and a parallel list of
 * codes, the second turns the chosen position back into a code.
 */
#include "ChartScreens.h"

#include <QComboBox>
#include <QLabel>

#include "AccountScreens.h"
#include "DataSet.h"
#include "DatiGenForm.h"
#include "SqlDataSet.h"
#include "LMRiepMain.h"
#include "QsLocale.h"
#include "RiepForm.h"
#include "StatMeseAnno.h"
#include "StatTipologie.h"
#include "StatisticheCont.h"

void RegisterChartScreens() {
  RegisterRiepScreen(10, [](QWidget* p) -> TRiepForm* { return new TStatisticheContFrm(p); });
  RegisterRiepScreen(12, [](QWidget* p) -> TRiepForm* { return new TStatTipologieFrm(p); });
  RegisterRiepScreen(25, [](QWidget* p) -> TRiepForm* { return new TStatFatturatoFrm(p); });
  RegisterRiepScreen(26, [](QWidget* p) -> TRiepForm* { return new TStatPrestFrm(p); });
}

QString MonthNameOf(const QWidget* screen, int m) {
  if (screen)
    if (const auto* w = qobject_cast<const TLMRiepMain*>(screen->window()); w && w->MonthNames.size() >= 12)
      return w->MonthNames.value(m - 1);
  // Reached without a screen, in a window of another class or with an incomplete month table;
  // month 1 reads text 52154.
  return LoadLocalizedString(52153 + m);
}

QStringList MonthNamesOf(const QWidget* screen) {
  QStringList out;
  for (int m = 1; m <= 12; ++m) out << MonthNameOf(screen, m);
  return out;
}

std::vector<std::pair<QString, QString>> TreatmentTypes(TDatiGenForm& form) {
  std::vector<std::pair<QString, QString>> out;
  EachConfigRow(form.IBDSTipologie, [&out](ds::DataSet& d) {
    out.emplace_back(d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed(),
                     d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed());
  });
  return out;
}

std::vector<std::pair<QString, QString>> Operators(TDatiGenForm& form, bool skipDashed) {
  std::vector<std::pair<QString, QString>> out;
  EachConfigRow(form.IBDSOperatori, [&](ds::DataSet& d) {
    const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
    // Leaves only the callback, so this row is skipped and the walk goes on.
    if (skipDashed && sigla.startsWith(QLatin1Char('-'))) return;
    out.emplace_back(sigla, d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed());
  });
  return out;
}

void FillHeadings(TDatiGenForm* form, QComboBox* combo, QLabel* label, QStringList& listIntest) {
  listIntest.clear();
  combo->clear();
  combo->addItem(QStringLiteral("<Tutte le intestazioni>"));
  if (form)
    EachConfigRow(form->IBIntestazioni, [&](ds::DataSet& d) {
      const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      const QString descr = d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed();
      // Both values go in through one arg call, so a percent sign in the code is not taken for a
      // placeholder.
      listIntest << QStringLiteral("%1=%2").arg(sigla, descr);
      combo->addItem(descr);
    });
  combo->setCurrentIndex(0);
  // Two entries are "all" plus a single heading, which leaves nothing to choose. Without a form
  // only "all" is there, and it is hidden too.
  const bool few = combo->count() <= 2;
  combo->setHidden(few);
  if (label) label->setHidden(few);
}

QString ChosenHeading(const QComboBox* combo, const QStringList& listIntest) {
  // isHidden reports the combo's own hiding and not that of a parent still to be shown, so the
  // choice can be read before the window appears.
  if (combo->isHidden() || combo->currentIndex() < 1) return {};
  return listIntest.value(combo->currentIndex() - 1).section(QLatin1Char('='), 0, 0);
}

void AddYears(QComboBox* combo, int currentYear) {
  for (int y = currentYear; y > currentYear - 6; --y) combo->addItem(QString::number(y));
}
