/*
 * Sets up the patient record options: bound check boxes and choices, two editable grids for
 * categories and suffixes, and buttons opening further dialogs. The controls and grids work
 * directly on datasets of the data module, so the page holds no copy of the values and has no save
 * step of its own. Load refreshes the bound controls from those datasets. The add and delete
 * buttons of both grids share one handler each, told apart by the dataset it receives.
 */
#include "PageAnagrafiche.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "CodeSettingsDlgs.h"
#include "DMShared.h"
#include "DMDialogs.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "NumberingDlgs.h"
#include "PageTools.h"
#include "Prompter.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

using namespace settingsdlg;

namespace {

// The categories grid: the "Icona" column shows the data module's category icon
// at the stored position; the number stays the value edited.
class CategoryModel : public ds::DataSetModel {
public:
  // Fixed to the categories dataset; the data module is kept as well because the pictures are
  // looked up there at each paint.
  CategoryModel(TDMClt& dm, QObject* parent) : ds::DataSetModel(dmshared::IBCat(dm), parent), m_dm(dm) {}
  // Changes only two roles of the icon column: the display text is blank and the decoration is the
  // picture. Everything else, the edit role included, goes to the base class, so an editor still
  // receives the number.
  QVariant data(const QModelIndex& index, int role) const override {
    // The column is found by field name, so the order given to setColumns can change without
    // touching this test.
    if (index.isValid() && index.column() == columnOf(QStringLiteral("ICONA"))) {
      if (role == Qt::DisplayRole) return QVariant();
      if (role == Qt::DecorationRole) {
        // Read through the base class with the edit role, since the display role of this very
        // column is blanked above.
        const QVariant raw = ds::DataSetModel::data(index, Qt::EditRole);
        bool ok = false;
        const int i = raw.toInt(&ok);
        // Null needs its own test, because a null integer converts to 0 and would show the first
        // icon. With five icons, 0 to 4 give a picture, while -1, 5, text that is not a number or
        // an empty slot give none.
        if (!raw.isNull() && ok && i >= 0 && i < int(dmshared::ImageListAg(m_dm).size()) &&
            !dmshared::ImageListAg(m_dm)[size_t(i)].isNull())
          return dmshared::ImageListAg(m_dm)[size_t(i)].scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return QVariant();
      }
    }
    return ds::DataSetModel::data(index, role);
  }

private:
  TDMClt& m_dm;
};

}  // namespace

// The datasets and the icon list belong to dm, which must outlive the page. Button handlers run
// inside Guarded.
TPageAnagrafiche::TPageAnagrafiche(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetAnagrafiche");
  ds::DataSet* clin = dmshared::IBIMP_CLIN(dm);
  CheckNoAnagrafica = BoundCheck("CheckNoAnagrafica", "Non mostrare l'anagrafica completa", clin, "NO_ANAGRAFICA", this);
  CheckNoBarraPrezzi = BoundCheck("CheckNoBarraPrezzi", "Non mostrare la  barra dei prezzi", clin, "NO_BARRA_PREZZI", this);
  CheckDialChiusura = BoundCheck("CheckDialChiusura", "Dialogo chiusura cartella a saldo cura", dmshared::IBImpCont(dm),
                                 "DIALCHIUSURACARTELLA", this);
  CheckIconaAg = BoundCheck("CheckIconaAg", "Icona della categoria in agenda", clin, "ICONA_AG", this);
  CheckAutocomplete = BoundCheck("CheckAutocomplete", "Autocompletamento del comune", clin, "AUTOCOMPLETE_AN", this);
  CheckAutocomplete->setToolTip("Un nuovo paziente prende CAP, comune e provincia dell'ultimo paziente aperto");
  CheckNoPathFile =
      BoundCheck("CheckNoPathFile", "Nascondi i percorsi dei file in Ricerca Pazienti", clin, "NO_PATH_FILE", this);
  CheckListinoPrezzi = BoundCheck("CheckListinoPrezzi", "Mostra prezzo di Listino nella Barra dei prezzi", clin,
                                  "NO_LISTINOPREZZI", this);
  PostOnChange(CheckNoPathFile, clin);
  PostOnChange(CheckListinoPrezzi, clin);
  EditAnamAvviso = BoundSpin("EditAnamAvviso", 999, clin, "ANAM_AVVISO", this);
  ComboBarraMsg = BoundChoice("ComboBarraMsg",
                              {{"0", "Cognome Nome"},
                               {"1", "Cognome Nome - Nascita"},
                               {"2", "Cognome Nome - CF"},
                               {"3", "Cognome Nome - Cod Pers"},
                               {"4", "Cognome Nome - Cod Pers - CF"},
                               {"5", "CF"},
                               {"6", "Cod Pers - CF"},
                               {"7", "Non riportare Cognome Nome"}},
                              clin, "BARRA_MSG", this);

  // CATEGORY_AN is written by this page only.
  if (dmshared::IBCat(dm)->insertSQL().isEmpty())
    MakeTableWritable(*dmshared::IBCat(dm), QStringLiteral("CATEGORY_AN"));
  // The number stored in ICONA is a position in the icon list, hence the special model here; the
  // suffix grid below needs only the plain one.
  ModelCat = new CategoryModel(dm, this);
  ModelCat->setColumns({"SIGLA", "DESCRIZIONE", "ICONA"});
  ModelCat->setColumnLabel("SIGLA", "Sigla");
  ModelCat->setColumnLabel("DESCRIZIONE", "Descrizione");
  ModelCat->setColumnLabel("ICONA", "Icona");
  ModelSuff = new ds::DataSetModel(dmshared::IBSuff_an(dm), this);
  ModelSuff->setColumns({"SIGLA", "SUFFISSO"});
  ModelSuff->setColumnLabel("SIGLA", "Sigla");
  ModelSuff->setColumnLabel("SUFFISSO", "Suffisso");
  cxGridCat = MakeGrid("cxGridCat", ModelCat, this);
  cxGridSuff = MakeGrid("cxGridSuff", ModelSuff, this);
  BtnCatAdd = MakeButton("BtnCatAdd", "+", "Aggiungi categoria", this);
  BtnCatDel = MakeButton("BtnCatDel", "-", "Elimina categoria", this);
  BtnSuffAdd = MakeButton("BtnSuffAdd", "+", "Aggiungi suffisso", this);
  BtnSuffDel = MakeButton("BtnSuffDel", "-", "Elimina suffisso", this);
  // Pairs each button with its dataset so that one handler can serve both grids.
  const std::pair<QPushButton*, ds::DataSet*> adds[] = {{BtnCatAdd, dmshared::IBCat(dm)},
                                                        {BtnSuffAdd, dmshared::IBSuff_an(dm)}};
  for (auto [b, d] : adds)
    connect(b, &QPushButton::clicked, this, [d = d] {
      Guarded([d] {
        if (!d->active()) return;
        // A row still being edited is posted before the cursor moves on, then the new row is added
        // at the end. If the post fails, no row is appended.
        if (d->isEditing()) d->post();
        d->last();
        d->append();
      });
    });
  const std::pair<QPushButton*, ds::DataSet*> dels[] = {{BtnCatDel, dmshared::IBCat(dm)},
                                                        {BtnSuffDel, dmshared::IBSuff_an(dm)}};
  for (auto [b, d] : dels)
    connect(b, &QPushButton::clicked, this, [d = d] {
      Guarded([d] {
        // The tests run from left to right, so the question appears only when there is a row to
        // delete, and nothing is removed without a yes.
        if (d->active() && !d->isEmpty() && ui::confirm(QStringLiteral("Eliminare la riga selezionata?"))) d->remove();
      });
    });
  // An edit made in a grid does not pass through the button handlers, so errors from the models
  // need their own way to the user.
  for (auto* m : {ModelCat, ModelSuff})
    connect(m, &ds::DataSetModel::errorOccurred, this, [](const QString& e) { ui::error(e); });

  SpeedButton8 = MakeButton("SpeedButton8", "Personalizza icone", QString(), this);
  SpeedButton8->setProperty("tag", 1);
  connect(SpeedButton8, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // The icons are loaded again after the customising call returns, so the page does not go on
      // with the set read before it.
      DMDialogs().IconeImp(1, this);
      dmshared::CaricaIconeAn(m_dm);
    });
  });
  Comuni = MakeButton("Comuni", "Comuni", "Lista dei comuni per la personalizzazione dei CAP", this);
  ButtonCodPers = MakeButton("ButtonCodPers", "Cod Pers.", "Modalita di generazione del codice personale", this);
  connect(Comuni, &QPushButton::clicked, this, [this] { Guarded([this] { ComuniClick(); }); });
  connect(ButtonCodPers, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonCodPersClick(); }); });

  auto* form = new QFormLayout;
  for (QCheckBox* c : {CheckNoAnagrafica, CheckNoBarraPrezzi, CheckDialChiusura, CheckIconaAg, CheckAutocomplete,
                       CheckNoPathFile, CheckListinoPrezzi})
    form->addRow(c);
  form->addRow(QString::fromUtf8("Avviso su anamnesi più vecchie di mesi"), EditAnamAvviso);
  form->addRow("Barra Messaggi", ComboBarraMsg);
  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {Comuni, ButtonCodPers}) tools->addWidget(b);
  tools->addStretch();
  auto* cat = new QVBoxLayout;
  cat->addWidget(new QLabel("Categorie di anagrafiche", this));
  cat->addWidget(cxGridCat, 1);
  auto* cb = new QHBoxLayout;
  for (QPushButton* b : {BtnCatAdd, BtnCatDel, SpeedButton8}) cb->addWidget(b);
  cb->addStretch();
  cat->addLayout(cb);
  auto* suf = new QVBoxLayout;
  suf->addWidget(new QLabel("Suffissi", this));
  suf->addWidget(cxGridSuff, 1);
  auto* sb = new QHBoxLayout;
  for (QPushButton* b : {BtnSuffAdd, BtnSuffDel}) sb->addWidget(b);
  sb->addStretch();
  suf->addLayout(sb);
  auto* grids = new QHBoxLayout;
  grids->addLayout(cat, 2);
  grids->addLayout(suf, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addLayout(tools);
  l->addLayout(grids, 1);
}

// Only the bound controls need this; the grids read from their datasets through the models.
void TPageAnagrafiche::Load() {
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

// The dataset is closed and opened so that the dialog starts from freshly read rows. Without a
// dataset the button does nothing.
void TPageAnagrafiche::ComuniClick() {
  ds::SqlDataSet* comuni = dmshared::IBDataSetComuni(m_dm);
  if (!comuni) return;
  comuni->close();
  comuni->open();
  TComuniPopFrm dlg(comuni, this);
  dlg.exec();
}

void TPageAnagrafiche::ButtonCodPersClick() {
  // The dialog receives this dataset together with the configuration database and transaction, so
  // it is opened first if it was closed; if already open, it keeps its current row and state.
  if (!dmshared::IBIMP_CLIN(m_dm)->active()) dmshared::IBIMP_CLIN(m_dm)->open();
  TCodPersImpDlg dlg(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), dmshared::IBIMP_CLIN(m_dm),
                     this);
  dlg.exec();
}
