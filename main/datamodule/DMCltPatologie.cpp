/*
 * Builds the pathology object on the three datasets it is given and serves two data-module
 * commands: showing information for the current row's diagnosis and updating reference tables from
 * the web. The object's dialogs are looked up in DMDialogs() when a hook runs, not when the object
 * is built.
 */
#include "DMCltPatologie.h"

#include <QApplication>
#include <QWidget>

#include "DMClt.h"
#include "DMDialogs.h"
#include "Patologie.h"
#include "SqlDataSet.h"

std::shared_ptr<chart::TPatologie> MakePatologie(ds::DataSet* settings, ds::DataSet* priceLists,
                                                 ds::MemDataSet* table) {
  auto p = std::make_shared<chart::TPatologie>(settings, priceLists, table);
  p->hooks.EditDlg = [](chart::TPatologie& pat, QWidget* parent, chart::TPatologie::DlgMode mode) {
    return DMDialogs().ImpPatologieEdit(pat, parent, int(mode));
  };
  p->hooks.SelCodDlg = [](ds::DataSet& lists, QWidget* parent, QString& codes) {
    return DMDialogs().ImpPatologieSelCod(lists, parent, codes);
  };
  return p;
}

void TDMClt::InfoDiagnosi(int mode, const QVariant&) {
  // Other modes, or no current IBClin row, end silently.
  if (mode != 1 || !Patologie || !IBClin || !IBClin->active() || IBClin->isEmpty()) return;
  ds::Field* f = IBClin->findField(QStringLiteral("DIAGNOSI"));
  if (f) Patologie->MostraInfo(QApplication::activeWindow(), f->asString().trimmed());
}

void TDMClt::ActionAggiornaDaWebExecute() {
  DMDialogs().XmlDaUrl(*IBDatabaseConfig, QApplication::activeWindow());
}
