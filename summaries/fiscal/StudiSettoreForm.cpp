/*
 * Runs the screen on which sector studies are listed, calculated, corrected and inspected: studies
 * on the left, the codes of the current study on the right, with an optional panel for code
 * definitions and queries. The constructor wires the widgets to the datasets of the study object
 * and ends with Avvia, which loads the chosen heading. Scrolling the studies reloads the codes,
 * and a posted edit is committed at once. m_inCalcola silences the study scroll and value handlers
 * while the study object moves the datasets itself. Two dialogs serve the screen: one edits a
 * stored value, the other shows the rows behind a code.
 */
#include "StudiSettoreForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "../accounts/AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "Folders.h"
#include "GridView.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "Sound.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

using namespace fiscal;

namespace {

const QStringList kUnits = {QStringLiteral("%"), QStringLiteral("Importo"), QStringLiteral("Quantità"), QStringLiteral("Opzione"),
                            QStringLiteral("Mq")};

// The button has no parent here; Qt gives it one when its layout is joined to the layout of a
// widget. A caller must therefore add the layout somewhere, or the button is neither shown in
// place nor deleted.
QToolButton* navButton(QLayout* into, const char* name, const QString& text, const QString& tip) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(tip);
  into->addWidget(b);
  return b;
}

// A dataset command with its failure said.
void guarded(const std::function<void()>& fn) {
  // The exception ends here, so the code after a guarded call runs whether or not it succeeded.
  // Callers that depend on the outcome check a dataset state or a flag set inside the function.
  try {
    fn();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void ding() { media::PlayAlertSound(settings::programFolder() + QStringLiteral("/ding.wav")); }

// Section-title rows (CLIFOR "T") of the code grid in the title style.
class TTitleRowDelegate : public QStyledItemDelegate {
public:
  TTitleRowDelegate(ui::TGridView* grid, ds::DataSet* codes) : QStyledItemDelegate(grid), m_grid(grid), m_codes(codes) {}

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const int row = m_grid->datasetRowOf(index);
    // Looked up at call time, since the codes dataset can be closed while this delegate lives.
    const ds::Field* clifor = m_codes->active() ? m_codes->findField(QStringLiteral("CLIFOR")) : nullptr;
    // Reading by row number leaves the current record alone; moving it during painting would fire
    // the scroll handlers of the screen.
    if (row < 0 || !clifor || m_codes->valueAt(row, clifor->index()).toString().trimmed() != QLatin1String("T")) return;
    option->backgroundBrush = QColor(0xD8, 0xE4, 0xF0);
    option->font.setBold(true);
  }

private:
  ui::TGridView* m_grid;
  ds::DataSet* m_codes;
};

}  // namespace

// --- detail view

TStudiSttoreViewFrm::TStudiSttoreViewFrm(const QString& code, const QString& description, QWidget* parent) : QDialog(parent) {
  // No dataset is attached to the grid yet: the caller first fills dxMemData1 and then calls
  // ShowRows, before exec.
  setObjectName(QStringLiteral("StudiSttoreViewFrm"));
  setWindowTitle(QStringLiteral("Studio di Settore: codice %1 %2").arg(code, description));
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  auto* l = new QVBoxLayout(this);
  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  l->addWidget(cxGrid1DBTableView1);
  auto* b = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
  l->addWidget(b);
  resize(900, 500);
}

// The constructor defines no fields, so the grid is attached after the load has given the dataset
// its structure.
void TStudiSttoreViewFrm::ShowRows() {
  cxGrid1DBTableView1->setDataSet(&dxMemData1);
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Cont"), ui::TGridView::Summary::Count);
}

// --- "Valore del codice"

TValoreCodiceDlg::TValoreCodiceDlg(ds::SqlDataSet& value, const QString& column, const QString& code, const QString& unit,
                                   QWidget* parent)
    : QDialog(parent), m_value(value) {
  // The dataset is borrowed: OpenValore must have it open on the row to edit, and it must outlive
  // the dialog. column is VALORE or VALORE1, so the same dialog serves both values of a code.
  setObjectName(QStringLiteral("ValoreCodiceDlg"));
  setWindowTitle(QStringLiteral("Valore del codice"));
  auto* f = new QFormLayout(this);
  f->addRow(QStringLiteral("Codice"), new QLabel(code));
  f->addRow(QStringLiteral("Misura"), new QLabel(unit));
  EditValore = new QLineEdit(this);
  EditValore->setObjectName(QStringLiteral("EditValore"));
  ds::FieldBinder::bind(EditValore, &m_value, column)->setCaption(QStringLiteral("Valore"));
  f->addRow(QStringLiteral("Valore"), EditValore);
  auto* nav = new QHBoxLayout;
  NavDelete = navButton(nav, "NavDelete", QStringLiteral("-"), QStringLiteral("Elimina"));
  NavPost = navButton(nav, "NavPost", QStringLiteral("✓"), QStringLiteral("Conferma"));
  nav->addStretch(1);
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  nav->addWidget(BtnOk);
  f->addRow(nav);
  // A stored row at rest is deleted; while an edit or a new row is pending, that is cancelled
  // instead. For a code without a stored value OpenValore has appended a row, so this button
  // cancels it and nothing is written. The dialog closes in both cases.
  connect(NavDelete, &QToolButton::clicked, this, [this] {
    guarded([this] {
      if (!m_value.isEmpty() && m_value.state() == ds::State::Browse) m_value.remove();
      else if (m_value.isEditing()) m_value.cancel();
    });
    accept();
  });
  // Posts and keeps the dialog open; the posted row fires ValoreChanged, which reloads the codes
  // behind it.
  connect(NavPost, &QToolButton::clicked, this, [this] { guarded([this] { if (m_value.isEditing()) m_value.post(); }); });
  // "Ok" posts a pending edit, otherwise closes.
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    if (m_value.isEditing()) guarded([this] { m_value.post(); });
    accept();
  });
}

// --- the screen

namespace {
// Null when there is no period form. The study object is then built on null pointers, and Avvia,
// Calcola and the other commands that need the form return early.
db::Database* configDb() {
  TDatiGenForm* f = TRiepForm::PeriodForm();
  return f ? f->IBDatabaseConfig.get() : nullptr;
}
db::Transaction* configTr() {
  TDatiGenForm* f = TRiepForm::PeriodForm();
  return f ? f->IBTransactionConfig.get() : nullptr;
}
}  // namespace

// The order matters: widgets come first because the handlers use them, handlers are set before the
// study is opened, and Avvia is last because it opens the study, fills the grids and may start a
// calculation.
TStudiSettoreForm::TStudiSettoreForm(QWidget* parent)
    : TRiepForm(parent), study(configDb(), configTr()), listIntest(study.listIntest) {
  setObjectName(QStringLiteral("StudiSettoreForm"));
  setWindowTitle(QStringLiteral("Studi di settore"));
  EnableAvvia = false;
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  LbIntest = new QLabel(QStringLiteral("Intest."));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  Button2 = new QPushButton(QStringLiteral("Calcola"));
  Button2->setObjectName(QStringLiteral("Button2"));
  top->addWidget(Button2);
  CheckBox1 = new QCheckBox(QStringLiteral("Includi Iva nei Costi"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  top->addWidget(CheckBox1);
  top->addStretch(1);
  outer->addLayout(top);

  auto* split = new QSplitter(Qt::Horizontal);
  auto* left = new QWidget;
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  study.IBStudiLista.addCalcField(QStringLiteral("CalcolatoIl"), ds::FieldType::String, 30);
  // An invalid LASTCALCOLO gives an empty text. Otherwise the 13 characters of the prefix and the
  // 10 of the date make 23, within the 30 of the field.
  study.IBStudiLista.onCalcFields = [](ds::DataSet& d) {
    const QDate last = d.fieldByName(QStringLiteral("LASTCALCOLO")).asDate();
    d.fieldByName(QStringLiteral("CalcolatoIl"))
        .setAsString(last.isValid() ? QStringLiteral("Calcolato il ") + last.toString(QStringLiteral("dd/MM/yyyy")) : QString());
  };
  GridStudi = new ui::TGridView;
  GridStudi->setObjectName(QStringLiteral("cxGrid2DBTableView1"));
  ll->addWidget(GridStudi, 1);
  auto* nav = new QHBoxLayout;
  NavStudiInsert = navButton(nav, "NavStudiInsert", QStringLiteral("+"), QStringLiteral("Nuovo studio"));
  NavStudiDelete = navButton(nav, "NavStudiDelete", QStringLiteral("-"), QStringLiteral("Elimina studio"));
  NavStudiPost = navButton(nav, "NavStudiPost", QStringLiteral("✓"), QStringLiteral("Conferma"));
  NavStudiCancel = navButton(nav, "NavStudiCancel", QStringLiteral("✗"), QStringLiteral("Annulla"));
  nav->addStretch(1);
  ll->addLayout(nav);
  split->addWidget(left);

  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  auto* codeButtons = new QHBoxLayout;
  BtnValore = new QPushButton(QStringLiteral("Valore..."));
  BtnValore->setObjectName(QStringLiteral("BtnValore"));
  BtnValore1 = new QPushButton(QStringLiteral("Valore1..."));
  BtnValore1->setObjectName(QStringLiteral("BtnValore1"));
  BtnDettaglio = new QPushButton(QStringLiteral("Dettaglio..."));
  BtnDettaglio->setObjectName(QStringLiteral("BtnDettaglio"));
  for (QPushButton* b : {BtnValore, BtnValore1, BtnDettaglio}) codeButtons->addWidget(b);
  codeButtons->addStretch(1);
  rl->addLayout(codeButtons);
  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  // Values are not typed in the grid: a double click opens the value dialog or the detail, and
  // cell editing would get in its way.
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rl->addWidget(cxGrid1DBTableView1, 3);

  // The code and query editor, hidden until "Visualizza Query".
  PanelQuery = new QGroupBox(QStringLiteral("Codice e query"));
  PanelQuery->setObjectName(QStringLiteral("PanelQuery"));
  auto* pq = new QHBoxLayout(PanelQuery);
  auto* codeForm = new QFormLayout;
  EditDescrCodice = new QLineEdit;
  EditDescrCodice->setObjectName(QStringLiteral("EditDescrCodice"));
  CbUM = new QComboBox;
  CbUM1 = new QComboBox;
  for (QComboBox* c : {CbUM, CbUM1}) {
    c->setEditable(true);
    c->addItems(kUnits);
  }
  CbUM->setObjectName(QStringLiteral("CbUM"));
  CbUM1->setObjectName(QStringLiteral("CbUM1"));
  CbClifor = new QComboBox;
  CbClifor->setObjectName(QStringLiteral("CbClifor"));
  CbClifor->addItem(QStringLiteral("Ricavo"), QStringLiteral("0"));
  CbClifor->addItem(QStringLiteral("Spesa"), QStringLiteral("1"));
  CbClifor->addItem(QStringLiteral("Altro"), QStringLiteral("2"));
  CbClifor->addItem(QStringLiteral("Titolo sez"), QStringLiteral("T"));
  // Both query lists stay empty here; fillQueryChoices fills them once Avvia has opened the
  // queries.
  CbQuery = new QComboBox;
  CbQuery->setObjectName(QStringLiteral("CbQuery"));
  CbQuery1 = new QComboBox;
  CbQuery1->setObjectName(QStringLiteral("CbQuery1"));
  codeForm->addRow(QStringLiteral("Descrizione"), EditDescrCodice);
  codeForm->addRow(QStringLiteral("Misura"), CbUM);
  codeForm->addRow(QStringLiteral("Tipo"), CbClifor);
  codeForm->addRow(QStringLiteral("SQL"), CbQuery);
  codeForm->addRow(QStringLiteral("Misura1"), CbUM1);
  codeForm->addRow(QStringLiteral("SQL1"), CbQuery1);
  auto* codeNav = new QHBoxLayout;
  QToolButton* codePost = navButton(codeNav, "NavCodicePost", QStringLiteral("✓"), QStringLiteral("Conferma"));
  QToolButton* codeCancel = navButton(codeNav, "NavCodiceCancel", QStringLiteral("✗"), QStringLiteral("Annulla"));
  codeNav->addStretch(1);
  codeForm->addRow(codeNav);
  pq->addLayout(codeForm, 1);
  auto* queryForm = new QFormLayout;
  auto* idQuery = new QLineEdit;
  idQuery->setObjectName(QStringLiteral("EditIdQuery"));
  idQuery->setReadOnly(true);
  auto* descrQuery = new QLineEdit;
  descrQuery->setObjectName(QStringLiteral("EditDescrQuery"));
  auto* textQuery = new QPlainTextEdit;
  textQuery->setObjectName(QStringLiteral("MemoQuery"));
  auto* textQuery1 = new QPlainTextEdit;
  textQuery1->setObjectName(QStringLiteral("MemoQuery1"));
  auto* textSelect = new QPlainTextEdit;
  textSelect->setObjectName(QStringLiteral("MemoQuerySelect"));
  queryForm->addRow(QStringLiteral("ID"), idQuery);
  queryForm->addRow(QStringLiteral("Descrizione"), descrQuery);
  queryForm->addRow(QStringLiteral("Query Valore"), textQuery);
  queryForm->addRow(QStringLiteral("Query Valore 1"), textQuery1);
  queryForm->addRow(QStringLiteral("Query Visualizzazione"), textSelect);
  auto* queryNav = new QHBoxLayout;
  QToolButton* qPrior = navButton(queryNav, "NavQueryPrior", QStringLiteral("<"), QStringLiteral("Precedente"));
  QToolButton* qNext = navButton(queryNav, "NavQueryNext", QStringLiteral(">"), QStringLiteral("Successiva"));
  QToolButton* qInsert = navButton(queryNav, "NavQueryInsert", QStringLiteral("+"), QStringLiteral("Nuova query"));
  QToolButton* qPost = navButton(queryNav, "NavQueryPost", QStringLiteral("✓"), QStringLiteral("Conferma"));
  QToolButton* qCancel = navButton(queryNav, "NavQueryCancel", QStringLiteral("✗"), QStringLiteral("Annulla"));
  queryNav->addStretch(1);
  queryForm->addRow(queryNav);
  pq->addLayout(queryForm, 2);
  // The scroll handler of the codes tests this visibility, so no code definition is opened for
  // editing until the panel is shown.
  PanelQuery->setVisible(false);
  rl->addWidget(PanelQuery, 2);
  split->addWidget(right);
  split->setStretchFactor(1, 3);
  outer->addWidget(split, 1);

  // Bindings (the editors follow their datasets once open).
  ds::FieldBinder::bind(EditDescrCodice, &study.IBDataSet1, QStringLiteral("DESCRIZIONE"));
  ds::FieldBinder::bind(CbUM, &study.IBDataSet1, QStringLiteral("UM"));
  ds::FieldBinder::bind(CbUM1, &study.IBDataSet1, QStringLiteral("UM1"));
  ds::FieldBinder::bind(CbClifor, &study.IBDataSet1, QStringLiteral("CLIFOR"));
  ds::FieldBinder::bind(CbQuery, &study.IBDataSet1, QStringLiteral("ID_QUERY"));
  ds::FieldBinder::bind(CbQuery1, &study.IBDataSet1, QStringLiteral("ID_QUERY1"));
  ds::FieldBinder::bind(idQuery, &study.IBStudiSettQuery, QStringLiteral("ID_QUERY"));
  ds::FieldBinder::bind(descrQuery, &study.IBStudiSettQuery, QStringLiteral("DESCRIZIONE"));
  ds::FieldBinder::bind(textQuery, &study.IBStudiSettQuery, QStringLiteral("QUERY"));
  ds::FieldBinder::bind(textQuery1, &study.IBStudiSettQuery, QStringLiteral("QUERY1"));
  ds::FieldBinder::bind(textSelect, &study.IBStudiSettQuery, QStringLiteral("QUERYSELECT"));

  // Posts and deletes made by hand are committed at once.
  study.IBStudiLista.afterPost = [this](ds::DataSet&) { study.CommitEdit(); };
  study.IBStudiLista.afterDelete = [this](ds::DataSet&) { study.CommitEdit(); };
  // Skipped while the study object moves the list itself, which would reload the codes at each
  // step, and while a study is being inserted or edited.
  study.IBStudiLista.afterScroll = [this](ds::DataSet&) {
    if (!m_inCalcola && study.IBStudiLista.state() == ds::State::Browse) guarded([this] { study.OpenCodes(); });
  };
  study.IBStudiSettQuery.afterPost = [this](ds::DataSet&) {
    study.CommitEdit();
    fillQueryChoices();
  };
  study.IBStudiSettQuery.beforeClose = [](ds::DataSet& d) { d.checkBrowseMode(); };
  // The SIGLA is read before the reload, since OpenCodes moves the code grid and can make the
  // scroll handler reopen this very dataset on another code. locate then brings the user back to
  // the same code.
  study.IBDataSet1.afterPost = [this](ds::DataSet& d) {
    study.CommitEdit();
    const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString();
    study.OpenCodes();
    study.IBStudiSettore.locate(QStringLiteral("SIGLA"), sigla);
  };
  study.IBDataSet1.beforeClose = [](ds::DataSet& d) { d.checkBrowseMode(); };
  study.IBStValore.afterPost = [this](ds::DataSet&) { ValoreChanged(); };
  study.IBStValore.afterDelete = [this](ds::DataSet&) { ValoreChanged(); };
  // Runs while the old code is still current, so its pending definition edit is settled before the
  // scroll goes on to another one.
  study.IBStudiSettore.beforeScroll = [this](ds::DataSet&) {
    if (study.IBDataSet1.active()) guarded([this] { study.IBDataSet1.checkBrowseMode(); });
  };
  // With the panel visible, the definition dataset follows the code grid: it is closed, given the
  // new SIGLA and opened again, because a parameter takes effect on opening.
  study.IBStudiSettore.afterScroll = [this](ds::DataSet& d) {
    if (!PanelQuery->isVisible() || d.isEmpty()) return;
    guarded([this, &d] {
      study.IBDataSet1.close();
      study.IBDataSet1.paramByName(QStringLiteral("sigla")).setValue(d.fieldByName(QStringLiteral("SIGLA")).asString());
      study.IBDataSet1.open();
    });
  };

  // activated is emitted on a choice by the user, not when the code fills the box, so adding the
  // headings further down does not start Avvia.
  connect(ComboIntest, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
  connect(Button2, &QPushButton::clicked, this, &TStudiSettoreForm::Button2Click);
  connect(CheckBox1, &QCheckBox::clicked, this, &TStudiSettoreForm::CheckBox1Click);
  connect(NavStudiInsert, &QToolButton::clicked, this, &TStudiSettoreForm::NuovoStudio);
  connect(NavStudiDelete, &QToolButton::clicked, this, [this] {
    guarded([this] {
      if (!study.IBStudiLista.isEmpty() && ui::confirm(QStringLiteral("Eliminare lo studio selezionato?"))) {
        study.IBStudiLista.remove();
        study.OpenCodes();
      }
    });
  });
  connect(NavStudiPost, &QToolButton::clicked, this, [this] { guarded([this] { if (study.IBStudiLista.isEditing()) study.IBStudiLista.post(); }); });
  connect(NavStudiCancel, &QToolButton::clicked, this, [this] { guarded([this] { if (study.IBStudiLista.isEditing()) study.IBStudiLista.cancel(); }); });
  connect(BtnValore, &QPushButton::clicked, this, [this] { EditValore(QStringLiteral("VALORE")); });
  connect(BtnValore1, &QPushButton::clicked, this, [this] { EditValore(QStringLiteral("VALORE1")); });
  connect(BtnDettaglio, &QPushButton::clicked, this, [this] { ApriDettaglio(); });
  // The two value columns open their editor and the rest of the row opens the detail. The field
  // name is upper-cased so the comparison does not depend on how the grid spells it.
  connect(cxGrid1DBTableView1->table(), &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    const QString f = cxGrid1DBTableView1->fieldOfColumn(i.column()).toUpper();
    if (f == QLatin1String("VALORE") || f == QLatin1String("VALORE1")) EditValore(f);
    else ApriDettaglio();
  });
  connect(codePost, &QToolButton::clicked, this, [this] { guarded([this] { if (study.IBDataSet1.isEditing()) study.IBDataSet1.post(); }); });
  connect(codeCancel, &QToolButton::clicked, this, [this] { guarded([this] { if (study.IBDataSet1.isEditing()) study.IBDataSet1.cancel(); }); });
  // The queries are read by Avvia: before it (no fiscal heading) the buttons do nothing.
  auto q = [this](auto fn) {
    return [this, fn] {
      if (study.IBStudiSettQuery.active()) guarded([this, fn] { fn(study.IBStudiSettQuery); });
    };
  };
  // The pending edit is settled before the move, so an exception there skips the move and leaves
  // the user on the same record.
  connect(qPrior, &QToolButton::clicked, this, q([](ds::DataSet& d) { d.checkBrowseMode(); d.prior(); }));
  connect(qNext, &QToolButton::clicked, this, q([](ds::DataSet& d) { d.checkBrowseMode(); d.next(); }));
  connect(qInsert, &QToolButton::clicked, this, q([](ds::DataSet& d) { d.checkBrowseMode(); d.append(); }));
  connect(qPost, &QToolButton::clicked, this, q([](ds::DataSet& d) { if (d.isEditing()) d.post(); }));
  connect(qCancel, &QToolButton::clicked, this, q([](ds::DataSet& d) { if (d.isEditing()) d.cancel(); }));
  auto* showQuery = new QAction(QStringLiteral("Visualizza Query"), this);
  showQuery->setObjectName(QStringLiteral("ActionVisualizzaQuery"));
  showQuery->setCheckable(true);
  connect(showQuery, &QAction::toggled, this, &TStudiSettoreForm::VisualizzaQuery);
  GridStudi->popupMenu()->addAction(showQuery);
  cxGrid1DBTableView1->popupMenu()->addAction(showQuery);

  // Headings, the VAT option, the grids, the report.
  TDatiGenForm* form = PeriodForm();
  if (form) guarded([this] { study.LoadHeadings(); });
  // The entries have the form code=text. section from 1 takes what follows the first '=', so
  // 'A=North=East' shows 'North=East'. The box keeps the order of the list, because heading() uses
  // its index to find the code.
  for (const QString& l : listIntest) ComboIntest->addItem(l.section(QLatin1Char('='), 1));
  // With a single heading the box is hidden but still has index 0 selected, so heading() works as
  // usual.
  const bool many = listIntest.size() > 1;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);
  {
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), false) && reg.ValueExists(QStringLiteral("StudiSettIva")))
      CheckBox1->setChecked(reg.ReadBool(QStringLiteral("StudiSettIva")));
  }
  // Copied by hand because setChecked does not emit clicked, so CheckBox1Click has not run for the
  // value read from the registry.
  study.StudiSettIva = CheckBox1->isChecked();

  cxGrid = {cxGrid1DBTableView1, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Studi di Settore"), QString(), QString()};
  frxReport1.SetDataSet(QStringLiteral("IBStudiSettore"), &study.IBStudiSettore);
  frxReport1.SetDataSet(QStringLiteral("IBStudiLista"), &study.IBStudiLista);
  frxReport1.SetDataSet(QStringLiteral("IBStValore"), &study.IBStValore);
  frxReport = &frxReport1;
  frxDBDS1 = &study.IBStudiSettore;
  frxDBDS1Name = QStringLiteral("IBStudiSettore");
  frxDBDS2 = &study.IBStudiLista;
  LoadTemplates(QStringLiteral("StudiSettore"));
  Avvia();  // FormShow
}

// Handlers are removed before the pending edits are settled: a post at this point would otherwise
// reload codes and touch widgets during destruction. With afterPost gone, the commit those
// handlers used to make is done once after the loop.
TStudiSettoreForm::~TStudiSettoreForm() {
  for (ds::SqlDataSet* d : {&study.IBStudiLista, &study.IBStudiSettQuery, &study.IBDataSet1, &study.IBStValore, &study.IBStudiSettore}) {
    d->afterPost = nullptr;
    d->afterDelete = nullptr;
    d->afterScroll = nullptr;
    d->beforeScroll = nullptr;
    d->beforeClose = nullptr;
    if (d->active()) guarded([d] { d->checkBrowseMode(); });
  }
  study.CommitEdit();
  Destroy();
}

QString TStudiSettoreForm::heading() const {
  const int i = ComboIntest->currentIndex();
  return i >= 0 && i < listIntest.size() ? TSectorStudy::HeadingCode(listIntest[i]) : QString();
}

void TStudiSettoreForm::fillQueryChoices() {
  for (QComboBox* c : {CbQuery, CbQuery1}) {
    const QVariant keep = c->currentData();
    c->blockSignals(true);
    c->clear();
    c->addItem(QStringLiteral("(nessuna)"), 0);
    c->addItem(QStringLiteral("1 - Fatture clienti"), 1);
    c->addItem(QStringLiteral("2 - Fatture fornitori"), 2);
    EachConfigRow(&study.IBStudiSettQuery, [c](ds::DataSet& d) {
      const int id = d.fieldByName(QStringLiteral("ID_QUERY")).asInteger();
      // Ids 1 and 2 are fixed entries above, so stored rows with those ids are passed over and not
      // listed twice.
      if (id > 2) c->addItem(d.fieldByName(QStringLiteral("DESCRIZIONE")).asString(), id);
    });
    // findData gives -1 when the remembered query is gone; max turns it into 0, the entry for no
    // query.
    c->setCurrentIndex(std::max(0, c->findData(keep)));
    c->blockSignals(false);
  }
}

void TStudiSettoreForm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  const QString code = heading();
  if (!form || code.isEmpty()) return;  // no fiscal heading: no study
  bool fresh = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  guarded([&] {
    m_inCalcola = true;
    fresh = study.Avvia(code, form->Today().year());
    m_inCalcola = false;
  });
  // Reset again out here: an exception skips the reset inside guarded, and a flag left true would
  // stop the codes from following the studies.
  m_inCalcola = false;
  QApplication::restoreOverrideCursor();
  GridStudi->setDataSet(&study.IBStudiLista, {"ANNO", "DESCRIZIONE", "CalcolatoIl"});
  SetColumnCaptions(*GridStudi, {{"ANNO", QStringLiteral("Anno")}, {"DESCRIZIONE", QStringLiteral("Descrizione")},
                                 {"CalcolatoIl", QStringLiteral("Calcolato il")}});
  // Done on the first call alone; a later change of heading finds the dataset attached and keeps
  // the columns, view setup and delegate.
  if (!cxGrid1DBTableView1->dataSet()) {
    cxGrid1DBTableView1->setDataSet(&study.IBStudiSettore, {"QUADRO", "SIGLA", "CODST", "DESCRIZIONE", "VALORE", "UM", "VALORE1", "UM1"});
    SetColumnCaptions(*cxGrid1DBTableView1, {{"QUADRO", QStringLiteral("Quadro")}, {"SIGLA", QStringLiteral("Codice")},
                                             {"CODST", QStringLiteral("Cod. Stampa")}, {"DESCRIZIONE", QStringLiteral("Descrizione")},
                                             {"VALORE", QStringLiteral("Valore")}, {"VALORE1", QStringLiteral("Valore1")}});
    InitGridViews(cxGrid1DBTableView1, nullptr);
    cxGrid1DBTableView1->table()->setItemDelegate(new TTitleRowDelegate(cxGrid1DBTableView1, &study.IBStudiSettore));
  }
  fillQueryChoices();
  // When the study object returns true the calculation starts at once, without the question that
  // Button2Click asks.
  if (fresh) Calcola();
}

// Stores the choice for the study object and for the next session; values already calculated stay
// as they are until Calcola runs again.
void TStudiSettoreForm::CheckBox1Click() {
  study.StudiSettIva = CheckBox1->isChecked();
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true)) reg.WriteBool(QStringLiteral("StudiSettIva"), CheckBox1->isChecked());
}

void TStudiSettoreForm::Button2Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form || study.StudyId() == 0) return;
  guarded([form] { if (!form->IBIva->active()) form->IBIva->open(); });
  if (ui::confirm(QStringLiteral("Vuoi effettuare il calcolo per l'anno ") + QString::number(study.StudyYear()) +
                  QStringLiteral(" dello studio di settore selezionato?"),
                  ui::Button::No))
    Calcola();
}

// Needs a period form and a current study. The rates and the VAT option are refreshed first, then
// the study object goes through the chosen files; errors and an interruption are reported after
// the progress object is gone.
void TStudiSettoreForm::Calcola() {
  TDatiGenForm* form = PeriodForm();
  if (!form || study.StudyId() == 0) return;
  study.vatRates.clear();
  EachConfigRow(form->IBIva, [this](ds::DataSet& d) {
    study.vatRates.insert(d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed(), d.fieldByName(QStringLiteral("VALORE")).asInteger());
  });
  study.StudiSettIva = CheckBox1->isChecked();
  QStringList errors;
  // Errors are collected and shown after the run, so a message does not halt the loop over the
  // files. The function refers to a local list, hence the reset to nullptr below before the method
  // ends.
  study.onQueryError = [&errors](const QString& text) { errors << text; };
  bool archive = false;
  const std::vector<db::Database*> files = FilesOfChoice(*form, archive);
  const QString sigla = study.IBStudiSettore.active() && !study.IBStudiSettore.isEmpty()
                            ? study.IBStudiSettore.fieldByName(QStringLiteral("SIGLA")).asString()
                            : QString();
  m_inCalcola = true;
  bool stopped = false;
  {
    // The block ends the life of load before the messages appear, and the callbacks it supplies
    // must be set before the calculation starts.
    TRiepLoad load(this, form);
    study.onFileError = load.FileError();
    study.stopRequested = load.Stop();
    guarded([this, &files, archive] { study.Calcola(files, archive); });
    stopped = study.stopped;
    load.Finish(false);
  }
  m_inCalcola = false;
  study.onQueryError = nullptr;
  if (!sigla.isEmpty()) study.IBStudiSettore.locate(QStringLiteral("SIGLA"), sigla);
  for (const QString& e : errors) ui::error(e);
  if (stopped) ui::warning(QStringLiteral("Calcolo interrotto: lo studio non è stato aggiornato."));
  ding();
}

void TStudiSettoreForm::NuovoStudio() {
  TDatiGenForm* form = PeriodForm();
  const QString code = heading();
  if (!form || code.isEmpty()) return;
  QString year = QString::number(form->Today().year());
  if (!ui::inputQuery(QStringLiteral("Nuovo studio"), QStringLiteral("Immettere Anno"), year)) return;
  bool ok = false;
  const int y = year.trimmed().toInt(&ok);
  // Text such as 'abc' fails the conversion and '24' is below 1900, so both are refused before a
  // study is created.
  if (!ok || y < 1900 || y > 9999) {
    ui::error(QStringLiteral("'%1' non è un anno valido").arg(year));
    return;
  }
  guarded([this, y] {
    // The scroll handler is silenced while the study is created, and the codes are then read by
    // the explicit OpenCodes.
    m_inCalcola = true;
    study.NewStudy(y);
    m_inCalcola = false;
    study.OpenCodes();
  });
  m_inCalcola = false;
}

void TStudiSettoreForm::VisualizzaQuery(bool show) {
  guarded([this, show] {
    if (!show) {
      // A pending edit is settled while the panel is still visible; if that throws, the panel
      // stays open and the user can correct it.
      study.IBDataSet1.checkBrowseMode();
      study.IBDataSet1.close();
    }
    PanelQuery->setVisible(show);
    // Called by hand to load the current code, as no scroll happens here. The panel must already
    // be visible, or the handler returns at once.
    if (show && study.IBStudiSettore.active()) study.IBStudiSettore.afterScroll(study.IBStudiSettore);
  });
}

// Opens the stored value row of the current code. Study, heading, year and SIGLA select it, and
// the dataset is closed first so the new parameters take effect.
void TStudiSettoreForm::OpenValore() {
  ds::SqlDataSet& v = study.IBStValore;
  v.close();
  v.paramByName(QStringLiteral("id")).setValue(study.StudyId());
  v.paramByName(QStringLiteral("intestazione")).setValue(study.StudyHeading());
  v.paramByName(QStringLiteral("anno")).setValue(study.StudyYear());
  v.paramByName(QStringLiteral("sigla")).setValue(study.IBStudiSettore.fieldByName(QStringLiteral("SIGLA")).asString());
  v.open();
  if (v.isEmpty()) v.append();  // a new stored row with the study's and code's keys
}

void TStudiSettoreForm::EditValore(const QString& column) {
  if (!study.IBStudiSettore.active() || study.IBStudiSettore.isEmpty() || study.StudyId() == 0) return;
  guarded([this] { OpenValore(); });
  if (!study.IBStValore.active()) return;
  const QString code = study.IBStudiSettore.fieldByName(QStringLiteral("SIGLA")).asString();
  const QString unit = study.IBStudiSettore.fieldByName(column == QLatin1String("VALORE1") ? QStringLiteral("UM1") : QStringLiteral("UM")).asString();
  TValoreCodiceDlg dlg(study.IBStValore, column, code, unit, this);
  dlg.exec();
  // Closing the panel posts a pending edit.
  guarded([this] {
    if (study.IBStValore.isEditing()) {
      // An appended row that was not touched is cancelled, so merely looking at a code without a
      // value does not store an empty one.
      if (study.IBStValore.modified()) study.IBStValore.post();
      else study.IBStValore.cancel();
    }
  });
}

// Makes a value change visible: commit, reload the codes, return to the same SIGLA. During a
// calculation it does nothing, so a post there does not reload the grid row by row.
void TStudiSettoreForm::ValoreChanged() {
  if (m_inCalcola) return;
  study.CommitEdit();
  const QString sigla = study.IBStudiSettore.fieldByName(QStringLiteral("SIGLA")).asString();
  study.OpenCodes();
  study.IBStudiSettore.locate(QStringLiteral("SIGLA"), sigla);
}

// Returns true after the detail has been shown and closed; false means no period form, no current
// code, or a load that failed or gave nothing to show.
bool TStudiSettoreForm::ApriDettaglio() {
  TDatiGenForm* form = PeriodForm();
  if (!form || !study.IBStudiSettore.active() || study.IBStudiSettore.isEmpty()) return false;
  const QString sigla = study.IBStudiSettore.fieldByName(QStringLiteral("SIGLA")).asString();
  // Created before the load because its dxMemData1 receives the rows; it is not displayed until
  // exec.
  TStudiSttoreViewFrm view(sigla, study.IBStudiSettore.fieldByName(QStringLiteral("DESCRIZIONE")).asString(), this);
  bool archive = false;
  const std::vector<db::Database*> files = FilesOfChoice(*form, archive);
  QString text;
  bool shown = false;
  {
    TRiepLoad load(this, form);
    study.onFileError = load.FileError();
    study.stopRequested = load.Stop();
    guarded([&] { shown = study.CaricaDettaglio(sigla, files, archive, view.dxMemData1, text); });
    load.Finish(study.stopped);
  }
  if (!shown) return false;
  QApplication::clipboard()->setText(text);
  ding();
  view.ShowRows();
  view.exec();
  return true;
}
