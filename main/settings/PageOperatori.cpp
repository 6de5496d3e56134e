/*
 * Shows the operators and the treatment types in two grids over datasets of the data module, next
 * to practice-wide choices bound directly to columns of two settings rows. Add, modify and delete
 * are shared handlers that take a tag: Target turns it into a dataset, and OpenRowDialog shows the
 * matching modal window on that dataset's current row. Those paths and the advanced window end in
 * Load, which rebuilds the main-operator list and refreshes the bound controls. The constructor
 * puts no names in that list, so Load must also run once the datasets are open. The main operator
 * is written by a handler of its own, not by a binder.
 */
#include "PageOperatori.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "CodeSettingsDlgs.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "LmError.h"
#include "LogFile.h"
#include "FieldBinder.h"
#include "FontText.h"
#include "OperatorRules.h"
#include "OperatorSettingsDlgs.h"
#include "PageTools.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"

namespace {

// COLORE cells: the stored colour (white when null or 0), no text; FONT cells: "AaBbCc"
// in the stored font (a malformed text keeps the cell's font), black on the window colour.
class ColorFontDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Chooses the drawing by field name, not by column position, so the columns of either grid can
  // be reordered freely. An index whose model is not a DataSetModel gives no field and an empty
  // name, and so falls through to the standard painting.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* model = qobject_cast<const ds::DataSetModel*>(index.model());
    ds::Field* f = model ? model->columnField(index.column()) : nullptr;
    const QString name = f ? f->fieldName().toUpper() : QString();
    const QString value = index.data(Qt::EditRole).toString();
    if (name == "COLORE") {
      // toInt gives 0 for a null, empty or non-numeric value, so those cells turn white together
      // with a stored 0. A stored black therefore also shows as white.
      const int c = value.toInt();
      p->fillRect(option.rect, c == 0 ? QColor(Qt::white) : ColorToQColor(TColor(c)));
      return;
    }
    if (name == "FONT") {
      QFont font = option.font;
      TColor color = clBlack;
      // StringToFont may throw on a malformed text after changing part of the font, so the handler
      // restores the whole cell font. Letting the exception out of paint would carry it into Qt's
      // event handling.
      try {
        StringToFont(value, font, color);
      } catch (...) {
        font = option.font;
      }
      p->fillRect(option.rect, option.palette.color(QPalette::Base));
      // The view uses one painter for many cells; without save and restore this font and pen would
      // carry over to the cells drawn next.
      p->save();
      p->setFont(font);
      p->setPen(Qt::black);
      p->drawText(option.rect, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("AaBbCc"));
      p->restore();
      return;
    }
    QStyledItemDelegate::paint(p, option, index);
  }
};

// Each item carries its position as item data: in ComboColoreTer "Colore Operatore" is 0 and "Non
// cambiare" is 2. The order of the captions is thus part of the data, and a new choice belongs at
// the end of the list.
QComboBox* combo(const QString& name, const QStringList& items, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  for (int i = 0; i < items.size(); ++i) c->addItem(items[i], i);
  return c;
}

}  // namespace

TPageOperatori::TPageOperatori(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetOperatori");
  ModelOp = new ds::DataSetModel(dm.IBDSOperatori, this);
  // ColorFontDelegate recognises COLORE and FONT by these field names; a column under another name
  // would show its raw value as text.
  ModelOp->setColumns({"SIGLA", "DESCRIZIONE", "PERCENTUALE", "COLORE", "FONT", "INDEX_VIS"});
  for (auto [f, l] : {std::pair{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Nome"}, {"PERCENTUALE", "Percent."},
                      {"COLORE", "Colore"}, {"FONT", "Font"}, {"INDEX_VIS", "Ordine"}})
    ModelOp->setColumnLabel(f, l);
  ModelTip = new ds::DataSetModel(dm.IBDSTipologie, this);
  ModelTip->setColumns({"SIGLA", "DESCRIZIONE", "COLORE", "FONT", "STUDIOSETTORE", "CONTO"});
  for (auto [f, l] : {std::pair{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Nome"}, {"COLORE", "Colore"}, {"FONT", "Font"},
                      {"STUDIOSETTORE", "St. Settore"}, {"CONTO", "Conto"}})
    ModelTip->setColumnLabel(f, l);
  cxGridOp = settingsdlg::MakeGrid("cxGridOp", ModelOp, this);
  cxGridTip = settingsdlg::MakeGrid("cxGridTip", ModelTip, this);
  for (QTableView* v : {cxGridOp, cxGridTip}) {
    // In-place editing is off, so a double click is free to open the row's dialog, and changes to
    // a row go through that window.
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setItemDelegate(new ColorFontDelegate(v));
  }
  // Double click runs the same handler as the "..." button of its grid, so both share the checks
  // for a closed or empty dataset.
  connect(cxGridOp, &QTableView::doubleClicked, this, [this] { SpeedButtonOpModClick(0); });
  connect(cxGridTip, &QTableView::doubleClicked, this, [this] { SpeedButtonOpModClick(1); });

  SpeedButton4 = settingsdlg::MakeButton("SpeedButton4", "+", "Aggiungi un nuovo operatore", this);
  SpeedButtonOpMod = settingsdlg::MakeButton("SpeedButtonOpMod", "...", "Modifica dati operatore", this);
  SpeedButton2 = settingsdlg::MakeButton("SpeedButton2", "-", "Elimina l'operatore", this);
  SpeedButtonTipAdd = settingsdlg::MakeButton("SpeedButtonTipAdd", "+", "Aggiungi un nuova tipologia", this);
  SpeedButtonTipMod = settingsdlg::MakeButton("SpeedButtonTipMod", "...", "Modifica dati tipologia", this);
  SpeedButtonTipDel = settingsdlg::MakeButton("SpeedButtonTipDel", "-", "Elimina la tipologia", this);
  BtAvanzOp = settingsdlg::MakeButton("BtAvanzOp", "Avanzato >>", QString(), this);
  SpeedButton9 = settingsdlg::MakeButton("SpeedButton9", "%", "Percentuali per Tipologia\r\nPrezzi Fissi Prestazioni", this);
  Button3 = settingsdlg::MakeButton("Button3", "Evidenzia >>", "Stile di evidenziazione delle prestazioni", this);
  // The operator and type buttons differ just in the tag they pass, 0 or 1. Tag 3 is accepted by
  // the same handlers but no button of this page sends it.
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(0); });
  connect(SpeedButtonOpMod, &QPushButton::clicked, this, [this] { SpeedButtonOpModClick(0); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(0); });
  connect(SpeedButtonTipAdd, &QPushButton::clicked, this, [this] { SpeedButton4Click(1); });
  connect(SpeedButtonTipMod, &QPushButton::clicked, this, [this] { SpeedButtonOpModClick(1); });
  connect(SpeedButtonTipDel, &QPushButton::clicked, this, [this] { SpeedButton2Click(1); });
  connect(BtAvanzOp, &QPushButton::clicked, this, [this] { BtAvanzOpClick(); });
  connect(SpeedButton9, &QPushButton::clicked, this, [this] { SpeedButton9Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

  ComboColoreTer = combo("ComboColoreTer", {"Colore Operatore", "Colore Tipologia", "Non cambiare"}, this);
  ComboFontTer = combo("ComboFontTer", {"Font dell'operatore", "Font dell Tipologia", "Non cambiare"}, this);
  ComboOpPrinc = new QComboBox(this);
  ComboOpPrinc->setObjectName("ComboOpPrinc");
  ComboOrdinaOp = combo("ComboOrdinaOp", {"<nessuno>", "Sigla", "Nome", "Ordine"}, this);
  CheckNoStudiSett = new QCheckBox("Disabilita studi di settore", this);
  CheckNoStudiSett->setObjectName("CheckNoStudiSett");
  CheckSuddConti = new QCheckBox("Abilita suddivisione in conti dei pagamenti", this);
  CheckSuddConti->setObjectName("CheckSuddConti");
  CheckSuddConti->setToolTip("Suddivide il pagamento di una fattura nei conti delle tipologie delle sue prestazioni");
  EditPercInps = new QDoubleSpinBox(this);
  EditPercInps->setObjectName("EditPercInps");
  EditPercRa = new QDoubleSpinBox(this);
  EditPercRa->setObjectName("EditPercRa");
  // A QDoubleSpinBox stops at 99.99 by default, so a stored 100 would be cut down without this
  // range. It is set before the binders below can put a value in the boxes.
  for (QDoubleSpinBox* s : {EditPercInps, EditPercRa}) s->setRange(0, 100);

  ds::FieldBinder::bind(ComboColoreTer, dm.IBIMP_CLIN, "COLORE_TER");
  ds::FieldBinder::bind(ComboFontTer, dm.IBIMP_CLIN, "FONT_TER");
  ds::FieldBinder::bind(CheckNoStudiSett, dm.IBImpCont, "NO_STUDISETT");
  // The caption says "enable" while the column name starts with NO_, so the check values are given
  // explicitly instead of relying on the binder's default.
  ds::FieldBinder::bind(CheckSuddConti, dm.IBImpCont, "NO_SUDDCONTI")->setCheckValues("0", "1");
  ds::FieldBinder::bind(EditPercInps, dm.IBImpCont, "PERC_INPS");
  ds::FieldBinder::bind(EditPercRa, dm.IBImpCont, "PERC_RA");

  auto* opButtons = new QHBoxLayout;
  for (QPushButton* b : {SpeedButton4, SpeedButtonOpMod, SpeedButton2, SpeedButton9, BtAvanzOp}) opButtons->addWidget(b);
  opButtons->addStretch();
  auto* tipButtons = new QHBoxLayout;
  for (QPushButton* b : {SpeedButtonTipAdd, SpeedButtonTipMod, SpeedButtonTipDel, Button3}) tipButtons->addWidget(b);
  tipButtons->addStretch();
  auto* form = new QFormLayout;
  form->addRow("Colore testo delle prestazioni", ComboColoreTer);
  form->addRow("Font delle prestazioni", ComboFontTer);
  form->addRow("Operatore principale", ComboOpPrinc);
  form->addRow("Ordina per", ComboOrdinaOp);
  form->addRow(CheckNoStudiSett);
  form->addRow(CheckSuddConti);
  form->addRow("Op - Percent. Rivalsa INPS", EditPercInps);
  form->addRow("Op. Percent Rit. Acc.", EditPercRa);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel("Operatori", this));
  l->addWidget(cxGridOp, 1);
  l->addLayout(opButtons);
  l->addWidget(new QLabel("Tipologie", this));
  l->addWidget(cxGridTip, 1);
  l->addLayout(tipButtons);
  l->addLayout(form);

  // The main operator: stored by code, shown by name.
  connect(ComboOpPrinc, &QComboBox::activated, this, [this](int i) {
    // The signal is activated, which Qt sends for a choice made by the user and not for
    // setCurrentIndex, so Load can select the stored operator without putting the row in edit.
    ds::DataSet* row = m_dm.IBIMP_CLIN;
    if (!row->active() || row->isEmpty()) return;
    // A row already in edit or insert keeps its pending changes and just receives this one as
    // well. Nothing is posted here: the new code waits in the row until something else posts it,
    // as Button3Click does.
    if (row->state() == ds::State::Browse) row->edit();
    row->fieldByName("OP_PRINC").setAsString(ComboOpPrinc->itemData(i).toString());
  });
}

void TPageOperatori::Load() {
  ComboOpPrinc->clear();
  ds::SqlDataSet* ops = m_dm.IBDSOperatori;
  if (ops->active()) {
    // The loop below moves the cursor that the grid shares, so the current row is remembered and
    // put back. Otherwise each refresh would lose the user's selection, and a following modify or
    // delete would act on another row.
    const int keep = ModelOp->currentRow();
    for (ops->first(); !ops->eof(); ops->next())
      ComboOpPrinc->addItem(ops->fieldByName("DESCRIZIONE").asString(), ops->fieldByName("SIGLA").asString().trimmed());
    // A negative row means there was no current one to return to; the cursor then goes to the
    // first record instead of staying past the end.
    if (keep >= 0) ModelOp->setCurrentRow(keep);
    else ops->first();
  }
  if (m_dm.IBIMP_CLIN->active())
    ComboOpPrinc->setCurrentIndex(ComboOpPrinc->findData(m_dm.IBIMP_CLIN->fieldByName("OP_PRINC").asString().trimmed()));
  // Finds the binders at any depth under the page, so a control bound later in the constructor is
  // refreshed with no change here.
  for (auto* b : findChildren<ds::FieldBinder*>()) b->refresh();
}

TOperatorData TPageOperatori::Data() const {
  return OperatorDataOf(m_dm);
}

// A tag other than 0, 1 or 3 gives a null pointer, which the three handlers test before touching
// the dataset.
ds::SqlDataSet* TPageOperatori::Target(int tag) const {
  return tag == 0 ? m_dm.IBDSOperatori : tag == 1 ? m_dm.IBDSTipologie : tag == 3 ? m_dm.IBIntestazioni : nullptr;
}

// Works on whatever row is current, so callers must position or append first. Load runs whatever
// the outcome of the window, because a cancelled dialog may also have changed the dataset's rows
// or cursor.
void TPageOperatori::OpenRowDialog(int tag) {
  switch (tag) {
    case 0: {
      TOperatoriDlg dlg(Data(), this);
      dlg.opav = m_dm.OPAv();
      dlg.exec();
      break;
    }
    case 1: {
      TTipologieDlg dlg(m_dm.IBDSTipologie, this);
      dlg.exec();
      break;
    }
    case 3: {
      // InvoiceReports is a hook that may be unset, and calling an empty std::function throws; the
      // window then gets an empty list of reports.
      TIntestazioniDlg dlg(m_dm.IBIntestazioni, m_dm.IBDSOperatori, InvoiceReports ? InvoiceReports() : QStringList(), this);
      dlg.exec();
      break;
    }
    default: break;
  }
  Load();
}

// The row is appended before the window opens, because OpenRowDialog edits the current row and
// knows nothing about adding. A fiscal heading also starts with SCORPOROIVA at "0" instead of
// null.
void TPageOperatori::SpeedButton4Click(int tag) {
  ds::SqlDataSet* d = Target(tag);
  if (!d || d->controlsDisabled()) return;
  if (tag == 3) {
    d->append();
    d->fieldByName("SCORPOROIVA").setAsString("0");
  } else {
    d->last();
    d->append();
  }
  OpenRowDialog(tag);
}

// An empty or closed dataset has no row to edit, so the click is ignored without a message.
void TPageOperatori::SpeedButtonOpModClick(int tag) {
  ds::SqlDataSet* d = Target(tag);
  if (!d || d->controlsDisabled() || !d->active() || d->isEmpty()) return;
  OpenRowDialog(tag);
}

// Asks for confirmation with the row's name, then checks the administrators, and removes the row
// last. The exception for the last administrator therefore leaves the row untouched.
void TPageOperatori::SpeedButton2Click(int tag) {
  ds::SqlDataSet* d = Target(tag);
  if (!d || d->controlsDisabled() || !d->active() || d->isEmpty()) return;
  const int text = tag == 0 ? 45080 : tag == 1 ? 45083 : 45081;
  if (!ui::confirm(LoadLocalizedString(text) + d->fieldByName("DESCRIZIONE").asString() + "?")) return;
  if (tag == 0) {
    // Nobody would reach this dialog under log-in once the last active administrator is gone.
    const QString sigla = d->fieldByName("SIGLA").asString().trimmed();
    // The first count covers all active administrators, the second leaves out the operator being
    // deleted. With 1 in total who is this operator, the second is 0 and the deletion is refused;
    // with 2 it is 1 and goes on. When the first count is 0 there is no administrator to protect,
    // so any operator can go.
    const int all = ActiveAdministrators(m_dm.IBDatabaseConfig, m_dm.IBTransactionConfig);
    if (all > 0 && ActiveAdministrators(m_dm.IBDatabaseConfig, m_dm.IBTransactionConfig, sigla) == 0)
      throw lm::Error(QString::fromUtf8(kLastAdminMessage));
  }
  d->remove();
  Load();
}

void TPageOperatori::BtAvanzOpClick() {
  TGestAvOpDlg dlg(Data(), this);
  dlg.exec();
  Load();
}

void TPageOperatori::SpeedButton9Click() {
  ds::SqlDataSet* ops = m_dm.IBDSOperatori;
  if (!ops->active() || ops->isEmpty()) return;
  // Operators flagged as non-clinical have no percentages to set, so the window is refused by an
  // exception, which the caller of this slot has to present.
  if (ops->fieldByName("OP_NO_CLINICO").asInteger() == 1)
    throw lm::Error(QStringLiteral("Operatare amministrativo. Percentuali non impostabili"));
  TOperatoriPercentualiDlg dlg(Data(), m_dm.IBDSTipologie, this);
  // The window is told the operator by trimmed code, the same form that Load stores as item data
  // in the main-operator list.
  dlg.curOp = ops->fieldByName("SIGLA").asString().trimmed();
  dlg.exec();
}

void TPageOperatori::Button3Click() {
  // A failure is shown and does not end the method: the settings row is posted below in either
  // case.
  try {
    DMDialogs().AspettoPrestazioni(this);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  ds::DataSet* row = m_dm.IBIMP_CLIN;
  // Posts just when the row is pending, which also saves an earlier choice still waiting there,
  // such as the main operator.
  if (row->active() && (row->state() == ds::State::Edit || row->state() == ds::State::Insert))
    row->post();
}
