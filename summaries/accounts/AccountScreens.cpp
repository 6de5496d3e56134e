/*
 * Ties four summary screens to the tags 4, 7, 18 and 19 and gives them shared helpers.
 * Configuration data comes in through EachConfigRow, on which ReadChartOfAccounts and ImpContValue
 * are built. These walk the period form's own datasets, not copies, so they move a cursor and, for
 * the accounts, a filter that the form shares.
 */
#include "AccountScreens.h"

#include "BilancioMedici.h"
#include "CostiSostenuti.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "ElencoCliFor.h"
#include "GridView.h"
#include "Reddito.h"
#include "RiepMovements.h"
#include "SqlDataSet.h"

void RegisterAccountScreens() {
  RegisterRiepScreen(4, [](QWidget* p) -> TRiepForm* { return new TRedditoForm(p); });
  RegisterRiepScreen(7, [](QWidget* p) -> TRiepForm* { return new TBilancioMediciFrm(p); });
  RegisterRiepScreen(18, [](QWidget* p) -> TRiepForm* { return new TCostiSostenutiFrm(p); });
  RegisterRiepScreen(19, [](QWidget* p) -> TRiepForm* { return new TFormElencoCliFor(p); });
}

// An exception ends the walk silently, even one thrown by fn, and the rows handed over before it
// stay with the caller. The result can therefore be partial as well as empty.
void EachConfigRow(ds::DataSet* d, const std::function<void(ds::DataSet&)>& fn) {
  if (!d) return;
  try {
    if (!d->active()) d->open();
    for (d->first(); !d->eof(); d->next()) fn(*d);
    d->first();
  } catch (const std::exception&) {
  }
}

std::vector<TChartAccount> ReadChartOfAccounts(TDatiGenForm& form) {
  // Set before the walk, which would otherwise skip the rows hidden by a filter left on the
  // accounts. The earlier filter is not put back.
  FilterAccounts(form, 0);
  std::vector<TChartAccount> out;
  EachConfigRow(form.IBConti, [&out](ds::DataSet& d) {
    TChartAccount a;
    a.sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
    a.descrizione = d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed();
    a.revenue = d.fieldByName(QStringLiteral("TIPO")).asString().trimmed() == QLatin1String("R");
    a.esclusoRed = d.fieldByName(QStringLiteral("ESCLUSO_RED")).asString().trimmed();
    a.indeducibile = d.fieldByName(QStringLiteral("INDEDUCIBILE")).asInteger();
    out.push_back(a);
  });
  return out;
}

QString ImpContValue(TDatiGenForm& form, const char* column) {
  QString v;
  EachConfigRow(form.IBImpCont, [&v, column](ds::DataSet& d) {
    // Keeps the first non-blank value: if the column is blank in one row, the next row is tried.
    if (v.isEmpty()) v = d.fieldByName(QString::fromLatin1(column)).asString().trimmed();
  });
  return v;
}

void SetupKeptOutFooters(ui::TGridView& view) {
  for (const char* f : {"Incassi", "Pagamenti"}) view.setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  // The user may group the accounts: each group then ends with the same sums.
  view.setGroupingAllowed(true);
}

void SetColumnCaptions(ui::TGridView& view, std::initializer_list<std::pair<const char*, QString>> captions) {
  // Captions are stored in the model, so a grid without one drops them silently. The screens call
  // setDataSet first for this reason.
  if (!view.model()) return;
  for (const auto& [field, caption] : captions)
    if (!caption.isEmpty()) view.model()->setColumnLabel(QString::fromLatin1(field), caption);
}
