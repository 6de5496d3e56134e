/*
 * Builds the settings page that switches the Sistema TS transmission on, lists the fiscal headings
 * and leads to configuration, disclaimer and help. Both check boxes are bound to fields of the
 * IBImpCont row, while the grid shows IBIntestazioni. The constructor only creates and connects
 * the widgets. Load has to follow once the datasets are open, because it refreshes the bound
 * controls and decides whether Button20 is enabled.
 */
#include "PageSistemaTS.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "CloudLinkUtils.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "SettingsWidgets.h"
#include "SistemTSDisclDlg.h"
#include "SistemaTSDlg.h"
#include "SqlDataSet.h"

using namespace settingsdlg;


TPageSistemaTS::TPageSistemaTS(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetSistemaTS");
  auto* model = new ds::DataSetModel(dmshared::IBIntestazioni(dm), this);
  model->setColumns({"SIGLA", "DESCRIZIONE"});
  model->setColumnLabel("SIGLA", "Sigla");
  model->setColumnLabel("DESCRIZIONE", "Descrizione");
  cxGridIntestTS = MakeGrid("cxGridIntestTS", model, this);
  // With cell editing off, the double click connected below opens the configuration rather than a
  // cell editor.
  cxGridIntestTS->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxDBCheckBox14 = new QCheckBox(
      "Abilita gestione del Sistema TS e Accetta lo scarico responsabilità della Quor Software", this);
  cxDBCheckBox14->setObjectName("cxDBCheckBox14");
  CheckInvioTS = new QCheckBox("Invia fattura contestualmente al pagamento", this);
  CheckInvioTS->setObjectName("CheckInvioTS");
  Button20 = MakeButton("Button20", "Configura Sistema TS  per la Intestatazione Selezionata",
                        "Dati per la spedizione Telematica", this);
  Button22 = MakeButton("Button22", QString::fromUtf8("Leggi lo Scarico Responsabilità"), QString(), this);
  Button23 = MakeButton("Button23", "HELP On Line", QString(), this);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel("Elenco intestazioni fiscali soggette a SistemaTS", this));
  l->addWidget(cxGridIntestTS, 1);
  l->addWidget(cxDBCheckBox14);
  l->addWidget(CheckInvioTS);
  auto* b = new QHBoxLayout;
  for (QPushButton* p : {Button20, Button22, Button23}) b->addWidget(p);
  b->addStretch();
  l->addLayout(b);
  ds::FieldBinder::bind(cxDBCheckBox14, dmshared::IBImpCont(dm), "SISTEMATS");
  ds::FieldBinder::bind(CheckInvioTS, dmshared::IBImpCont(dm), "SISTEMATS_INVIO");
  // The clicked signal comes from the user, not from setChecked, so filling the box from the row
  // does not bring up the disclaimer.
  connect(cxDBCheckBox14, &QCheckBox::clicked, this, [this] { cxDBCheckBox14Click(); });
  connect(cxGridIntestTS, &QTableView::doubleClicked, this, [this] { Button20Click(); });
  connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
  connect(Button22, &QPushButton::clicked, this, [this] { Button22Click(); });
  connect(Button23, &QPushButton::clicked, this, [this] { Button23Click(); });
}

void TPageSistemaTS::Load() {
  // findChildren searches the whole object tree below the page, so a binder need not be a direct
  // child of it.
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
  ds::SqlDataSet* row = dmshared::IBImpCont(m_dm);
  // The active test comes first so that no field is read from a closed dataset; a closed row
  // leaves the button disabled.
  Button20->setEnabled(row->active() && row->fieldByName("SISTEMATS").asInteger() == 1);
}

// Ticking the box enables the configuration button and shows the disclaimer at once; unticking
// only disables the button. The state is taken from the box, so it does not depend on the row
// having been posted.
void TPageSistemaTS::cxDBCheckBox14Click() {
  Button20->setEnabled(cxDBCheckBox14->isChecked());
  if (cxDBCheckBox14->isChecked()) Button22Click();
}

// For the heading current in the grid.
void TPageSistemaTS::Button20Click() { ShowSistemaTSDlg(m_dm, this); }

void TPageSistemaTS::Button22Click() { ShowSistemaTSDisclaimer(this); }

void TPageSistemaTS::Button23Click() { QDesktopServices::openUrl(QUrl(SistemaTSHelpUrl())); }
