/*
 * Runs the invoice list screen: customer and supplier invoices of the ticked data files for a
 * period, with VAT, totals and a chart. Avvia copies the options into the shared list object,
 * whose Load fills the tables that grids, chart, report, numbering check and zip export read.
 * Double clicks and the pay action work on the row's own data file; a confirmed edit reloads the
 * list, a payment updates the row in place. The Gestione Partite window supplies the open-items
 * choices while it exists and sets the screen's invoice state in return.
 */
#include "Fatture.h"

#include <zip.h>

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "Alias.h"
#include "DMTableSql.h"
#include "DatiGenForm.h"
#include "FatClie.h"
#include "FatForn.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "Folders.h"
#include "GridView.h"
#include "LmError.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RiepMovements.h"
#include "RiepPagContDlg.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

using namespace invoices;

namespace {

// Reads a row by index and not through the current record, unlike text, integer and amount below.
// A field that is not there gives an empty string.
QString listText(ds::DataSet* d, int row, const char* f) {
  ds::Field* x = d->findField(QString::fromLatin1(f));
  return x ? d->valueAt(row, x->index()).toString().trimmed() : QString();
}
QString text(ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asString().trimmed(); }
int integer(ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asInteger(); }
Currency amount(ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asCurrency(); }

// Calls fn with the index of each row after fetching the whole dataset, opening it if needed.
// Exceptions, fn's own included, end the loop quietly, so a lookup table that cannot be read
// leaves the caller with fewer entries or none and does not stop the screen.
void each(ds::DataSet* d, const std::function<void(int)>& fn) {
  try {
    if (!d->active()) d->open();
    d->fetchAll();
    for (int i = 0; i < d->fetchedCount(); ++i) fn(i);
  } catch (const std::exception&) {
  }
}

// The rows shown at first; the others are offered by the column chooser.
const QStringList kCustomerShown = {"Data", "Numero", "Descrizione", "Cognome", "Nome", "Importo", "Bollo", "Iva", "RA",
                                    "Totale", "Pagata", "Inscadenza", "TIPOFAT", "DATASCAD", "nFile"};
// ShowOptionalColumns switches these groups as blocks: this one by CBApertePag, the next by
// CBImpRa, the treatments by CBPrestAnno. A name that matches no column is passed over silently by
// setColumnShown, so keep the spelling in step with the list's fields.
const QStringList kOpenItems = {"PagatoPeriodo", "ResiduoPeriodo"};
const QStringList kWithholding = {"ImponibileRA", "ImponibileNonRA"};
const QStringList kTreatments = {"ImpPrest1", "ImpPrest2", "ImpPrest3", "ImpPrest4", "ImpPrestTot"};

// A field the grid lacks gives a negative index and is skipped, which lets one list of names drive
// both the customer and the supplier grid.
void setColumnShown(ui::TGridView* g, const QString& field, bool on) {
  const int c = g->columnOfField(field);
  if (c >= 0) g->table()->setColumnHidden(c, !on);
}

ds::FieldType typeOf(ds::DataSet& d, const QString& f) { return d.fieldByName(f).dataType(); }

}  // namespace

// --- TPartiteAperteFrm

const char* const TPartiteAperteFrm::RegistryKey = "Software\\Quor Software\\Lumetra\\Partite";

// The ids of the radio buttons are their positions from 0, and they leave this window as plain
// numbers: closeEvent stores them, Avvia passes them on as openItemsMethod and recordMode, and a
// double click hands the first to SetupPartita. The due-dates option, for example, has id 1 and
// selects method 1 there. Reordering the options would change the meaning of stored settings and
// of the calculation.
TPartiteAperteFrm::TPartiteAperteFrm(TFattureForm* screen) : QDialog(screen), m_screen(screen) {
  setObjectName(QStringLiteral("PartiteAperteFrm"));
  setWindowTitle(QStringLiteral("Gestione Partite"));
  setModal(false);
  auto* l = new QVBoxLayout(this);
  auto group = [&](const char* name, const char* caption, const QStringList& items) {
    auto* box = new QGroupBox(QString::fromUtf8(caption));
    box->setObjectName(QString::fromLatin1(name));
    auto* bl = new QVBoxLayout(box);
    auto* g = new QButtonGroup(this);
    for (int i = 0; i < items.size(); ++i) {
      auto* r = new QRadioButton(items[i]);
      g->addButton(r, i);
      bl->addWidget(r);
    }
    // One option is checked from the start, so checkedId has a real id to return even when nothing
    // was stored.
    g->button(0)->setChecked(true);
    l->addWidget(box);
    return g;
  };
  RadioGroup1 = group("RadioGroup1", "Metodo di calcolo del pagato e del residuo",
                      {QStringLiteral("I pagamenti entro la data del periodo"),
                       QStringLiteral("Le scadenze entro la data del periodo")});
  RadioGroup2 = group("RadioGroup2", "Record finali",
                      {QStringLiteral("Mostra tutti i record"), QStringLiteral("Mostra solo partite aperte"),
                       QStringLiteral("Mostra solo partite chiuse")});
  CBSoloPag = new QCheckBox(QStringLiteral("Restringi ricerca alle sole fatture 'Non Pagate'"));
  CBSoloPag->setObjectName(QStringLiteral("CBSoloPag"));
  l->addWidget(CBSoloPag);
  auto* note = new QLabel(QStringLiteral("N.B. Le fatture con apice possono alterare il calcolo"));
  note->setObjectName(QStringLiteral("Label2"));
  l->addWidget(note);
  connect(CBSoloPag, &QCheckBox::toggled, this, &TPartiteAperteFrm::CBSoloPagClick);
}

void TPartiteAperteFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Restores the stored choices each time the window is shown. A stored number that matches no
// option gives a null button, and the present choice stays. The closing call to CBSoloPagClick is
// needed because toggled is not emitted when the stored value equals the box's present state.
void TPartiteAperteFrm::FormShow() {
  ui::RestoreFormPlacement(this, objectName());
  settings::UserRegistry r;
  if (r.OpenKeyReadOnly(QString::fromLatin1(RegistryKey))) {
    if (r.ValueExists(QStringLiteral("ModCalcolo")))
      if (auto* b = RadioGroup1->button(r.ReadInteger(QStringLiteral("ModCalcolo")))) b->setChecked(true);
    if (r.ValueExists(QStringLiteral("ModRecord")))
      if (auto* b = RadioGroup2->button(r.ReadInteger(QStringLiteral("ModRecord")))) b->setChecked(true);
    if (r.ValueExists(QStringLiteral("CBSoloPag"))) CBSoloPag->setChecked(r.ReadBool(QStringLiteral("CBSoloPag")));
  }
  CBSoloPagClick();
}

// Pushes the choice to the main screen: checked selects NonPagate, unchecked selects Tutte, so
// opening this window replaces whichever state was selected there. No load starts here; Avvia
// reads the state next time it runs.
void TPartiteAperteFrm::CBSoloPagClick() {
  if (m_busy) return;
  m_busy = true;
  m_screen->RadioGroupStato->button(CBSoloPag->isChecked() ? int(State::NonPagate) : int(State::Tutte))->setChecked(true);
  m_busy = false;
}

// The settings and the placement are written first. PartiteClosed comes last because it drops the
// screen's pointer to this window and schedules its deletion.
void TPartiteAperteFrm::closeEvent(QCloseEvent* e) {
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(RegistryKey), true)) {
    r.WriteInteger(QStringLiteral("ModCalcolo"), RadioGroup1->checkedId());
    r.WriteInteger(QStringLiteral("ModRecord"), RadioGroup2->checkedId());
    r.WriteBool(QStringLiteral("CBSoloPag"), CBSoloPag->isChecked());
  }
  ui::SaveFormPlacement(this, objectName());
  e->accept();
  m_screen->PartiteClosed();
}

// --- TNumFattureDlg

TNumFattureDlg::TNumFattureDlg(const QStringList& lines, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NumFattureDlg"));
  setWindowTitle(QStringLiteral("Numerazione fatture errata"));
  auto* l = new QVBoxLayout(this);
  // Holds the lines built by NumberingLines; SpeedButton1Click opens the dialog only when there is
  // at least one.
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->addItems(lines);
  l->addWidget(ListBox1, 1);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("BtnOk"));
  l->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// --- TFattureForm

TFattureForm::TFattureForm(QWidget* parent) : TRiepForm(parent) {
  // Builds the widgets first, then applies labels, stored settings and lookups, and connects the
  // option boxes last. This order keeps restored values from being written back, or from starting
  // a load, while the screen is half built.
  setObjectName(QStringLiteral("FattureForm"));
  setWindowTitle(QStringLiteral("Elenco Fatture"));
  auto* outer = new QVBoxLayout(this);
  // Two rows of options and commands, so that the screen fits a 1366 wide screen.
  auto* top = new QHBoxLayout;
  auto* options = new QHBoxLayout;
  RadioGroupStato = new QButtonGroup(this);
  int id = 0;
  // The ids 0 to 4 are cast to State in Avvia, and CBSoloPagClick picks buttons by State value, so
  // the order here has to be that of the enum.
  for (const char* s : {"Tutte", "Pagate", "Non pagate", "In Scadenza", "Pro Forma"}) {
    auto* r = new QRadioButton(QString::fromLatin1(s));
    r->setObjectName(QStringLiteral("RadioStato%1").arg(id));
    RadioGroupStato->addButton(r, id++);
    top->addWidget(r);
  }
  RadioGroupStato->button(0)->setChecked(true);
  auto box = [&](const char* name, const char* caption, bool on) {
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    options->addWidget(c);
    return c;
  };
  CheckBoxF = box("CheckBoxF", "Vis. Fornitori", true);
  CheckBoxFDett = box("CheckBoxFDett", "Dett Iva Fornitori", false);
  CBRiporti = box("CBRiporti", "Riporti", true);
  CBApertePag = box("CBApertePag", "Stato Saldo Fatture", false);
  CBImpRa = box("CBImpRa", "Calcola imponibili RA", false);
  CBPrestAnno = box("CBPrestAnno", "Importo Prestazioni per Anno", false);
  CheckBox1 = box("CheckBox1", "Filtra", false);
  LbIntest = new QLabel(QStringLiteral("Intest"));
  LbIntest->setObjectName(QStringLiteral("LbIntest"));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  auto tool = [&](const char* name, const char* caption, const char* hint) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolTip(QString::fromUtf8(hint));
    top->addWidget(b);
    return b;
  };
  SpeedButton1 = tool("SpeedButton1", "Verifica Numerazione", "Verifica la corretta numerazione delle fatture clienti");
  SpeedButton2 = tool("SpeedButton2", "Apri Paziente", "Cartella clinica del paziente");
  SPZIP = tool("SPZIP", "Zippa i pdf", "Archivio zip delle fatture scansionate con la distinta in pdf");
  SPZIP->setEnabled(false);
  top->addStretch(1);
  options->addStretch(1);
  outer->addLayout(top);
  outer->addLayout(options);

  auto* split = new QSplitter(Qt::Vertical);
  split->setObjectName(QStringLiteral("Splitter1"));
  outer->addWidget(split, 1);
  auto makeGrid = [](const char* name, ds::DataSet* d, const QStringList& cols = {}) {
    auto* g = new ui::TGridView;
    g->setObjectName(QString::fromLatin1(name));
    g->setDataSet(d, cols);
    return g;
  };
  // The grids look straight at the tables inside list, which Load refills, so no step copies rows
  // into them.
  cxGrid1DBTableFatClie = makeGrid("cxGrid1DBTableFatClie", &list.Clienti);
  split->addWidget(cxGrid1DBTableFatClie);
  PanelFornitori = new QWidget;
  PanelFornitori->setObjectName(QStringLiteral("PanelFornitori"));
  auto* fl = new QVBoxLayout(PanelFornitori);
  fl->setContentsMargins(0, 0, 0, 0);
  auto* fTop = new QHBoxLayout;
  BtnPaga = new QToolButton;
  BtnPaga->setObjectName(QStringLiteral("BtnPaga"));
  fTop->addWidget(BtnPaga);
  fTop->addStretch(1);
  fl->addLayout(fTop);
  auto* fSplit = new QSplitter(Qt::Horizontal);
  cxGrid2DBTableFatForn = makeGrid("cxGrid2DBTableFatForn", &list.Fornitori);
  fSplit->addWidget(cxGrid2DBTableFatForn);
  cxGridIva = makeGrid("cxGridIva", &list.Iva, {"DescrIva", "Iva", "Importo"});
  fSplit->addWidget(cxGridIva);
  fl->addWidget(fSplit, 1);
  split->addWidget(PanelFornitori);
  auto* totals = new QWidget;
  totals->setObjectName(QStringLiteral("PanelTotali"));
  auto* tl = new QVBoxLayout(totals);
  tl->setContentsMargins(0, 0, 0, 0);
  LabelTotali = new QLabel;
  LabelTotali->setObjectName(QStringLiteral("LabelTotali"));
  tl->addWidget(LabelTotali);
  auto* tSplit = new QSplitter(Qt::Horizontal);
  cxGrid3DBTableView1 = makeGrid("cxGrid3DBTableView1", &list.Totali, {"CliFor", "Riporto", "Periodo", "Totale"});
  tSplit->addWidget(cxGrid3DBTableView1);
  DBChart1 = new QChartView;
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  DBChart1->setChart(new QChart);
  tSplit->addWidget(DBChart1);
  tl->addWidget(tSplit, 1);
  split->addWidget(totals);

  for (ui::TGridView* g : {cxGrid1DBTableFatClie, cxGrid2DBTableFatForn}) {
    for (const char* f : {"Importo", "Bollo", "Iva", "RA", "Totale", "PagatoPeriodo", "ResiduoPeriodo", "ImponibileRA",
                          "ImponibileNonRA", "ImpPrest1", "ImpPrest2", "ImpPrest3", "ImpPrest4", "ImpPrestTot"})
      g->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
    const bool customers = g == cxGrid1DBTableFatClie;
    // The customer table's fields drive both grids, and names the supplier grid lacks are ignored.
    // The optional groups start hidden because kCustomerShown does not name them;
    // ShowOptionalColumns brings them in later.
    for (int c = 0; c < list.Clienti.fieldCount(); ++c) {
      const QString f = list.Clienti.field(c).fieldName();
      bool shown = kCustomerShown.contains(f);
      if (!customers && (f == QLatin1String("TIPOFAT") || f == QLatin1String("DATASCAD"))) shown = false;
      setColumnShown(g, f, shown);
    }
  }
  // The tables hold results in memory, so typing into a cell would not reach a data file. Changes
  // go through the invoice dialogs.
  for (ui::TGridView* g : {cxGrid1DBTableFatClie, cxGrid2DBTableFatForn, cxGridIva, cxGrid3DBTableView1})
    g->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid3DBTableView1->setFooterSummary(QStringLiteral("Totale"), ui::TGridView::Summary::Sum);

  // popups
  PopupMenuFatt = new QMenu(this);
  PopupMenuFatt->setObjectName(QStringLiteral("PopupMenuFatt"));
  DatiPaziente1 = PopupMenuFatt->addAction(QStringLiteral("Dati Paziente"), this, &TFattureForm::DatiPaziente1Click);
  PopupMenuFatt->addAction(QStringLiteral("Personalizza campi"), this,
                           [this] { cxGrid1DBTableFatClie->showColumnChooser(QCursor::pos()); });
  PopupMenuForn = new QMenu(this);
  PopupMenuForn->setObjectName(QStringLiteral("PopupMenuForn"));
  ActionPaga = PopupMenuForn->addAction(QStringLiteral("Metti in pagamento"), this, &TFattureForm::ActionPagaExecute);
  ActionPaga->setObjectName(QStringLiteral("ActionPaga"));
  PopupMenuForn->addAction(QStringLiteral("Personalizza Campi"), this,
                           [this] { cxGrid2DBTableFatForn->showColumnChooser(QCursor::pos()); });
  // The button takes its text and enabled state from the action, so one setEnabled on ActionPaga
  // covers both the button and the menu entry.
  BtnPaga->setDefaultAction(ActionPaga);
  for (auto [g, menu] : {std::pair{cxGrid1DBTableFatClie, PopupMenuFatt}, std::pair{cxGrid2DBTableFatForn, PopupMenuForn}}) {
    g->table()->setContextMenuPolicy(Qt::CustomContextMenu);
    // g and menu are captured with initialisers because structured bindings cannot be captured by
    // name before C++20. Visibility and enabling are settled before popup, so the menu opens with
    // the state of the current row.
    connect(g->table(), &QWidget::customContextMenuRequested, this, [this, g = g, menu = menu](const QPoint& p) {
      if (menu == PopupMenuFatt) PopupMenuFattPopup();
      ActionPaga->setEnabled(ActionPagaUpdate());
      menu->popup(g->table()->viewport()->mapToGlobal(p));
    });
  }
  connect(cxGrid1DBTableFatClie->table(), &QTableView::doubleClicked, this, [this] { cxGrid1DBTableFatClieCellDblClick(); });
  connect(cxGrid2DBTableFatForn->table(), &QTableView::doubleClicked, this, [this] { cxGrid2DBTableFatFornCellDblClick(); });
  // Moving through the suppliers re-evaluates the action, so it goes grey on an invoice already
  // paid.
  connect(&list.Fornitori, &ds::DataSet::scrolled, this, [this] { ActionPaga->setEnabled(ActionPagaUpdate()); });
  connect(SpeedButton1, &QToolButton::clicked, this, &TFattureForm::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TFattureForm::SpeedButton2Click);
  connect(SPZIP, &QToolButton::clicked, this, &TFattureForm::SPZIPClick);

  // the supplier invoice's lines for its editor
  IBDetFat = new ds::SqlDataSet(this);
  IBDetFat->setObjectName(QStringLiteral("IBDetFat"));
  IBDetFat->setSelectSQL(QStringLiteral("select * from DETTAGLIOFAT where CODICE_CLIENTE = :CODICE_CLIENTE and "
                                        "NUMERO_CARTELLA = :NUMERO_CARTELLA and AUTOID = :AUTOID order by PROGRESSIVO"));
  MakeTableWritable(*IBDetFat, QStringLiteral("DETTAGLIOFAT"));
  if (TDatiGenForm* form = PeriodForm()) {
    // The current record of IBContabMov supplies the three key parameters of the lines query. The
    // database itself is set in EditSupplierInvoice, since it depends on the row being opened.
    IBDetFat->setMasterSource(form->IBContabMov);
    ds::SqlDataSet* mov = form->IBContabMov;
    // A new line takes the keys of its invoice. The select filters on exactly these three, so a
    // line without them would not come back with the invoice. The handler holds the pointer mov,
    // which must therefore stay valid as long as lines can be added.
    IBDetFat->onNewRecord = [mov](ds::DataSet& l) {
      for (const char* c : {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID"})
        l.fieldByName(QString::fromLatin1(c)).setValue(mov->fieldByName(QString::fromLatin1(c)).value());
      l.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(1);
    };
  }

  // 1. grids and report
  cxGrid = {cxGrid1DBTableFatClie, cxGrid2DBTableFatForn, nullptr};
  // The titles match cxGrid by position; the third place is empty in both.
  dxDBGridReport = {LoadLocalizedString(52173), LoadLocalizedString(52174), QString()};
  InitGridViews(cxGrid1DBTableFatClie, cxGrid2DBTableFatForn);
  // The report knows the tables by these strings and not by their member names, so a change here
  // must be made wherever the report refers to them.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &list.Clienti);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &list.Fornitori);
  frxReport1.SetDataSet(QStringLiteral("dxMemData3"), &list.Totali);
  frxReport1.SetDataSet(QStringLiteral("kbmMemTableIva"), &list.Iva);
  frxReport = &frxReport1;
  frxDBDS1 = &list.Clienti;
  frxDBDS2 = &list.Fornitori;
  // 2.
  LoadTemplates(QStringLiteral("Fatture"));
  // 3.
  LoadLabels();
  // 4.
  settings::UserRegistry reg;
  // A value missing from the registry leaves the default given when the box was made: suppliers
  // and carry-forward on, VAT detail off. The boxes for open items, withholding and treatments are
  // not read here and start unchecked.
  if (reg.OpenKeyReadOnly(QString::fromLatin1(TDatiGenForm::RegistryKey))) {
    if (reg.ValueExists(QStringLiteral("Vis Forn"))) CheckBoxF->setChecked(reg.ReadBool(QStringLiteral("Vis Forn")));
    if (reg.ValueExists(QStringLiteral("RiportiFatt"))) CBRiporti->setChecked(reg.ReadBool(QStringLiteral("RiportiFatt")));
    if (reg.ValueExists(QStringLiteral("CheckBoxFDett")))
      CheckBoxFDett->setChecked(reg.ReadBool(QStringLiteral("CheckBoxFDett")));
  }
  // Set by hand because CheckBoxF's handler is not connected yet, so restoring the box did not
  // move the panel.
  PanelFornitori->setVisible(CheckBoxF->isChecked());
  // 5.
  FillLookups();
  // 6.
  ShowOptionalColumns();

  auto writeBool = [](const char* name, bool on) {
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true)) r.WriteBool(QString::fromLatin1(name), on);
  };
  connect(CheckBoxF, &QCheckBox::toggled, this, &TFattureForm::CheckBoxFClick);
  connect(CheckBoxFDett, &QCheckBox::toggled, this, [this, writeBool](bool on) {
    writeBool("CheckBoxFDett", on);
    ShowOptionalColumns();
  });
  // The choice is just remembered here; the rows on screen change at the next Avvia, which reads
  // the box.
  connect(CBRiporti, &QCheckBox::toggled, this, [writeBool](bool on) { writeBool("RiportiFatt", on); });
  connect(CBApertePag, &QCheckBox::toggled, this, &TFattureForm::CBApertePagClick);
  // Toggling only shows or hides the columns. Avvia is what passes the option to the list, so new
  // amounts need another load, whereas the treatments box below reloads at once.
  connect(CBImpRa, &QCheckBox::toggled, this, [this] {
    if (m_busy) return;
    m_busy = true;
    ShowOptionalColumns();
    m_busy = false;
  });
  connect(CBPrestAnno, &QCheckBox::toggled, this, [this] {
    if (m_busy) return;
    m_busy = true;
    ShowOptionalColumns();
    Avvia();
    m_busy = false;
  });
  FollowFilterBox(CheckBox1);
  // activated is emitted for the user's own choice and not for setCurrentIndex, so selecting an
  // entry in code does not start a load.
  connect(ComboIntest, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
}

TFattureForm::~TFattureForm() {
  // The Gestione Partite window goes first, while the screen it points back to through m_screen is
  // still whole.
  delete m_partite;
  m_partite = nullptr;
  Destroy();
}

// Replaces the captions of the FLAG fields with those in the XML document obtained from IBImpClin:
// RegFatDlg for customers, FatFornDlg for suppliers. A missing or blank element leaves that
// caption alone, so FLAG1 can be renamed in one grid and keep its name in the other. With no
// record, no document or a failure, the captions not yet replaced stay as they were.
void TFattureForm::LoadLabels() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  try {
    if (!form->IBImpClin->active()) form->IBImpClin->open();
    if (form->IBImpClin->isEmpty()) return;
    const std::unique_ptr<QDomDocument> doc = LoadInvoiceLabels(*form->IBImpClin);
    if (!doc) return;
    const QDomElement root = doc->documentElement();
    const QDomElement cli = root.firstChildElement(QStringLiteral("RegFatDlg"));
    const QDomElement forn = root.firstChildElement(QStringLiteral("FatFornDlg"));
    for (const char* flag : {"FLAG1", "FLAG2", "FLAG3"}) {
      const QString c = cli.firstChildElement(QString::fromLatin1(flag)).text().trimmed();
      if (!c.isEmpty()) list.Clienti.fieldByName(QString::fromLatin1(flag)).setDisplayLabel(c);
      const QString f = forn.firstChildElement(QString::fromLatin1(flag)).text().trimmed();
      if (!f.isEmpty()) list.Fornitori.fieldByName(QString::fromLatin1(flag)).setDisplayLabel(f);
    }
    // FLAG4 is read for suppliers only and labels a field with a different name, so it cannot join
    // the loop above.
    const QString f4 = forn.firstChildElement(QStringLiteral("FLAG4")).text().trimmed();
    if (!f4.isEmpty()) list.Fornitori.fieldByName(QStringLiteral("SALDATA_STESSO_ANNO")).setDisplayLabel(f4);
  } catch (const std::exception&) {
  }
}

// The first entry carries no code, and Avvia takes index 0 as no filter by heading. listIntest
// keeps the same headings as code=description pairs.
void TFattureForm::FillLookups() {
  ComboIntest->addItem(QStringLiteral("<Tutte le intestazioni>"));
  TDatiGenForm* form = PeriodForm();
  if (!form) {
    ComboIntest->hide();
    LbIntest->hide();
    return;
  }
  each(form->IBIntestazioni, [&](int i) {
    const QString code = listText(form->IBIntestazioni, i, "SIGLA"), descr = listText(form->IBIntestazioni, i, "DESCRIZIONE");
    listIntest << QStringLiteral("%1=%2").arg(code, descr);
    ComboIntest->addItem(descr, code);
  });
  ComboIntest->setCurrentIndex(0);
  // The entry for all headings is counted too: one heading gives 2 and the combo stays hidden, as
  // there is nothing to choose between; two headings give 3 and it is shown.
  const bool many = ComboIntest->count() > 2;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);
}

// Brings the optional columns in line with the boxes and leaves the others as the user arranged
// them. It touches no data: the flags that decide what is computed are set in Avvia.
void TFattureForm::ShowOptionalColumns() {
  for (ui::TGridView* g : {cxGrid1DBTableFatClie, cxGrid2DBTableFatForn}) {
    for (const QString& f : kOpenItems) setColumnShown(g, f, CBApertePag->isChecked());
    for (const QString& f : kWithholding) setColumnShown(g, f, CBImpRa->isChecked());
  }
  for (const QString& f : kTreatments) setColumnShown(cxGrid1DBTableFatClie, f, CBPrestAnno->isChecked());
  setColumnShown(cxGrid2DBTableFatForn, QStringLiteral("CodIva"), CheckBoxFDett->isChecked());
  setColumnShown(cxGrid2DBTableFatForn, QStringLiteral("Conto"), CheckBoxFDett->isChecked());
  cxGridIva->setVisible(CheckBoxFDett->isChecked());
}

// Hides or shows the panel and remembers the choice without a reload; Avvia does not pass this box
// to the list.
void TFattureForm::CheckBoxFClick() {
  PanelFornitori->setVisible(CheckBoxF->isChecked());
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true))
    r.WriteBool(QStringLiteral("Vis Forn"), CheckBoxF->isChecked());
}

// The window exists only while the box is checked, and Avvia takes its existence as the sign that
// open items are wanted. Unchecking closes the window, whose closeEvent calls PartiteClosed, which
// sets the box again; m_busy stops that round trip from re-entering here.
void TFattureForm::CBApertePagClick() {
  if (m_busy) return;
  m_busy = true;
  if (CBApertePag->isChecked()) {
    if (!m_partite) m_partite = new TPartiteAperteFrm(this);
    m_partite->show();
  } else if (m_partite) {
    m_partite->close();
  }
  ShowOptionalColumns();
  m_busy = false;
}

// Reached when the user closes the window and also from inside CBApertePagClick. The pointer is
// cleared at once so Avvia sees no open-items window, but the object is deleted later, since its
// closeEvent is still running. m_busy goes back to its former value and not to false, because an
// outer CBApertePagClick still needs its guard.
void TFattureForm::PartiteClosed() {
  TPartiteAperteFrm* p = m_partite;
  m_partite = nullptr;
  if (p) p->deleteLater();
  const bool was = m_busy;
  m_busy = true;
  CBApertePag->setChecked(false);
  m_busy = was;
  ShowOptionalColumns();
}

// Gathers the period, options and lookup tables into list and then calls Load, so anything that
// Load depends on has to be set above that call. Without a period form nothing happens.
void TFattureForm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SPZIP->setEnabled(false);
  // The destructor runs on each way out from here, an exception from Load included: the zip button
  // works again, the chart is redrawn from the totals now in the table, and the wait cursor goes
  // away.
  struct Restore {
    TFattureForm* s;
    ~Restore() {
      s->SPZIP->setEnabled(true);
      s->RefreshChart();
      QApplication::restoreOverrideCursor();
    }
  } restore{this};
  list.from = form->From();
  list.to = form->To();
  LabelTotali->setText(LoadLocalizedString(52102).arg(QLocale().toString(list.from, QLocale::ShortFormat),
                                                      QLocale().toString(list.to, QLocale::ShortFormat)));
  // checkedId is -1 when no button is checked; the maximum turns that into 0, the first state.
  list.state = State(std::max(0, RadioGroupStato->checkedId()));
  // A hidden combo means no filter by heading. isVisible is also false while the screen itself is
  // not displayed, so a load made then covers all headings.
  list.heading = ComboIntest->isVisible() && ComboIntest->currentIndex() > 0 ? ComboIntest->currentData().toString()
                                                                             : QString();
  list.riporti = CBRiporti->isChecked();
  list.dettIva = CheckBoxFDett->isChecked();
  list.impRa = CBImpRa->isChecked();
  list.prestAnno = CBPrestAnno->isChecked();
  // Without the Gestione Partite window the method is -1 and the open-items calculation is off;
  // with it the method is 0 for payments or 1 for due dates. recordMode falls back to 0, the
  // option that shows all records.
  list.openItemsMethod = m_partite ? std::max(0, m_partite->RadioGroup1->checkedId()) : -1;
  list.recordMode = m_partite ? std::max(0, m_partite->RadioGroup2->checkedId()) : 0;
  list.customersCaption = LoadLocalizedString(52177);
  list.suppliersCaption = LoadLocalizedString(52178);
  list.carryForwardCaption = LoadLocalizedString(52114);
  // The lookups are rebuilt at each load, so codes changed in the configuration are picked up and
  // removed ones do not linger.
  list.vatCodes.clear();
  list.accountNames.clear();
  list.agreementsRa.clear();
  each(form->IBIva, [&](int i) {
    list.vatCodes.insert(listText(form->IBIva, i, "SIGLA"),
                         {listText(form->IBIva, i, "DESCR"), listText(form->IBIva, i, "VALORE").toInt()});
  });
  each(form->IBConti, [&](int i) { list.accountNames.insert(listText(form->IBConti, i, "SIGLA"), listText(form->IBConti, i, "DESCRIZIONE")); });
  // Read only when the withholding amounts are wanted. The map is keyed by the agreement's
  // DESCRIZIONE, not by its SIGLA. A failure is swallowed and the load goes on with the entries
  // read so far.
  if (list.impRa) {
    try {
      db::Query q(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get());
      form->IBTransactionConfig->startIfNeeded();
      q.setSQL(QStringLiteral("select SIGLA,DESCRIZIONE,RA from convenzioni"));
      q.execute();
      while (q.next()) list.agreementsRa.insert(q.value(1).asString().trimmed(), q.value(2).asInteger());
    } catch (const std::exception&) {
    }
  }
  list.onMessage = [](const QString& m) { ui::showMessage(m); };
  // The rows are about to be replaced, so a sort mark left from an earlier click would no longer
  // describe their order.
  for (ui::TGridView* g : {cxGrid1DBTableFatClie, cxGrid2DBTableFatForn}) g->clearSortIndicator();
  list.Load(TickedFiles(*form));
}

// Draws one bar for each row of the totals table, reading by index so that the current row does
// not move. The amounts become doubles for drawing alone; the exact Currency values stay in the
// table.
void TFattureForm::RefreshChart() {
  QStringList labels;
  QList<double> values;
  const int c = list.Totali.fieldByName(QStringLiteral("CliFor")).index(), t = list.Totali.fieldByName(QStringLiteral("Totale")).index();
  for (int i = 0; i < list.Totali.recordCount(); ++i) {
    labels << list.Totali.valueAt(i, c).toString();
    values << list.Totali.valueAt(i, t).value<Currency>().toDouble();
  }
  ShowBars(DBChart1, labels, values);
}

// Uses the period stored in list by the last Avvia and not the dates now on the period form, so
// the heading agrees with the rows printed. The single quotes are part of the value.
void TFattureForm::PrepareReport() {
  TRiepForm::PrepareReport();
  frxReport1.SetVariable(QStringLiteral("Periodo"),
                         QStringLiteral("'dal %1 al %2'").arg(QLocale().toString(list.from, QLocale::ShortFormat),
                                                              QLocale().toString(list.to, QLocale::ShortFormat)));
}

// Hands the customer rows to CheckInvoiceNumbering in the order the table has now, with number,
// full text and date; the two lambdas supply the wording of the messages. The const_cast is there
// to reach the field lookups, and no row is changed.
QStringList TFattureForm::NumberingLines() const {
  ds::MemDataSet& t = const_cast<ds::MemDataSet&>(list.Clienti);
  std::vector<TNumberedInvoice> rows;
  const int n = t.fieldByName(QStringLiteral("NumeroFatt")).index(), num = t.fieldByName(QStringLiteral("Numero")).index(),
            d = t.fieldByName(QStringLiteral("Data")).index();
  for (int i = 0; i < t.recordCount(); ++i)
    rows.push_back({t.valueAt(i, n).toInt(), t.valueAt(i, num).toString(), t.valueAt(i, d).toDate()});
  return CheckInvoiceNumbering(
      rows, [](int x) { return LoadLocalizedString(52119).arg(x); }, [](int x) { return LoadLocalizedString(52118).arg(x); });
}

// Moving to the first row inside the disabled section lets the grid follow once, at
// enableControls. The current row is therefore the first one afterwards, whatever was selected
// before.
void TFattureForm::SpeedButton1Click() {
  if (!list.Clienti.active()) return;
  list.Clienti.disableControls();
  const QStringList lines = NumberingLines();
  list.Clienti.first();
  list.Clienti.enableControls();
  if (!lines.isEmpty()) {
    TNumFattureDlg dlg(lines, this);
    dlg.exec();
  } else {
    ui::showMessage(LoadLocalizedString(52117), LoadLocalizedString(52116));
  }
}

// nFile counts the data files from 1, while OpenDataFile is called with an index from 0: a row
// with nFile 3 belongs to file 2.
int TFattureForm::CurrentFile(ds::DataSet& table) const { return integer(table, "nFile") - 1; }

// Avvia rebuilds the table and the former current row is lost, so callers find the row again by
// its ID and Codice. An invoice that no longer meets the list's conditions is simply not found.
void TFattureForm::GotoRow(ds::DataSet& table, int id, int codice) {
  table.locate(QStringLiteral("ID;Codice"), QVariantList{id, codice});
}

// --- row actions

void TFattureForm::SpeedButton2Click() {
  if (!list.Clienti.active() || list.Clienti.isEmpty()) return;
  OpenPatientInMainProgram(text(list.Clienti, "Badge"));
}

void TFattureForm::PopupMenuFattPopup() {
  // The entry is offered only for a positive Codice; DatiPaziente1Click repeats the test before
  // using the row.
  DatiPaziente1->setVisible(list.Clienti.active() && !list.Clienti.isEmpty() && integer(list.Clienti, "Codice") > 0);
}

void TFattureForm::DatiPaziente1Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form || list.Clienti.isEmpty() || integer(list.Clienti, "Codice") <= 0) return;
  ShowPatientBillingNames(*form, CurrentFile(list.Clienti), integer(list.Clienti, "Codice"), true);
}

void TFattureForm::cxGrid1DBTableFatClieCellDblClick() {
  TDatiGenForm* form = PeriodForm();
  ds::DataSet& t = list.Clienti;
  if (!form || t.isEmpty() || integer(t, "Codice") == -1) return;
  // Copied before the dialog opens, because t is the live table and Avvia refills it ahead of the
  // GotoRow that needs both values.
  const int id = integer(t, "ID"), codice = integer(t, "Codice");
  db::Database* d = form->OpenDataFile(CurrentFile(t));
  if (!d) return;
  const QString numero = text(t, "Numero");
  const QDate d1 = list.to;
  // -1 leaves the payments pane out of the dialog. With 0 or 1 the pane is filled before the
  // dialog is shown, up to the last day of the loaded period.
  const int method = m_partite ? std::max(0, m_partite->RadioGroup1->checkedId()) : -1;
  const EditOutcome r = EditCustomerInvoice(d, codice, integer(t, "Cartella"), id, form->IBIntestazioni, form->IBTipoPag,
                                            this, false, [&](TFatClieDlg& dlg) {
                                              if (method >= 0) dlg.SetupPartita(method, d1, numero);
                                            });
  if (r != EditOutcome::Confirmed) return;
  Avvia();
  GotoRow(list.Clienti, id, codice);
}

// Same course as for customers, but EditSupplierInvoice borrows the period form's own datasets and
// does not create new ones.
void TFattureForm::cxGrid2DBTableFatFornCellDblClick() {
  TDatiGenForm* form = PeriodForm();
  ds::DataSet& t = list.Fornitori;
  if (!form || t.isEmpty() || integer(t, "Codice") == -1) return;
  const int id = integer(t, "ID"), codice = integer(t, "Codice");
  const EditOutcome r = EditSupplierInvoice(CurrentFile(t), id, codice);
  if (r != EditOutcome::Confirmed) return;
  Avvia();
  GotoRow(list.Fornitori, id, codice);
}

// Decides when the action is enabled and is asked again in ActionPagaExecute before anything is
// written. An unpaid carry-forward row passes this test and is turned away there.
bool TFattureForm::ActionPagaUpdate() const {
  ds::MemDataSet& t = const_cast<ds::MemDataSet&>(list.Fornitori);
  return t.active() && !t.isEmpty() && !t.fieldByName(QStringLiteral("Pagata")).asBoolean();
}

// Records a payment for the current supplier invoice. NewSupplierPaymentIn receives two callbacks,
// fill to prepare the payment record from the list row and settle to mark the invoice paid. Only
// after a Confirmed outcome are the list row and the invoice's due dates dealt with. The row's
// keys are copied up front, so the later steps do not depend on the current row.
void TFattureForm::ActionPagaExecute() {
  TDatiGenForm* form = PeriodForm();
  ds::DataSet& row = list.Fornitori;
  if (!form || !ActionPagaUpdate()) return;
  if (integer(row, "Codice") == -1) return;  // the carry-forward row has no invoice
  const int file = CurrentFile(row);
  const int codice = integer(row, "Codice"), cartella = integer(row, "Cartella"), id = integer(row, "ID");
  const QString numero = text(row, "Numero");
  auto fill = [&](ds::DataSet& pag) {
    // the invoice must still be there before anything is typed
    if (!pag.locate(QStringLiteral("AUTOID"), id)) return false;
    // The payment takes the invoice's CODICE_CLIENTE and NUMERO_CARTELLA, and further down its
    // number, which keeps it tied to the same supplier and invoice.
    pag.append();
    SetIfGiven(pag, "CODICE_CLIENTE", codice);
    SetIfGiven(pag, "NUMERO_CARTELLA", cartella);
    SetIfGiven(pag, "DATA", QDate::currentDate());
    SetIfGiven(pag, "TIPO", 8);
    SetIfGiven(pag, "PAGATO", QStringLiteral("0"));
    SetIfGiven(pag, "INSCADENZA", QStringLiteral("0"));
    SetIfGiven(pag, "CASSA_BANCA", text(row, "Grafico"));
    SetIfGiven(pag, "CONTO", text(row, "Conto"));
    // The row's own payment type wins; if it is blank, the SIGLA of the lookup's current record is
    // used. With an empty lookup the type stays blank and is passed on as such.
    QString tipoPag = text(row, "TIPOPAG");
    if (tipoPag.isEmpty()) {
      if (!form->IBTipoPag->active()) form->IBTipoPag->open();
      if (!form->IBTipoPag->isEmpty()) tipoPag = text(*form->IBTipoPag, "SIGLA");
    }
    SetIfGiven(pag, "TIPOPAG", tipoPag);
    SetIfGiven(pag, "DESCRPAG", text(row, "DescrPag"));
    SetIfGiven(pag, "NUMERO", numero);
    SetIfGiven(pag, "DESCRIZIONE",
               LoadLocalizedString(52120).arg(numero, QLocale().toString(row.fieldByName(QStringLiteral("Data")).asDate(),
                                                                         QLocale::ShortFormat)));
    for (const auto& [to, from] : {std::pair{"COGNOME", "Cognome"}, {"NOME", "Nome"}, {"INDIRIZZO", "Indirizzo"},
                                   {"CITTA", "Citta"}, {"CAP", "Cap"}, {"PROVINCIA", "Provincia"}, {"CF", "CF"}})
      SetIfGiven(pag, to, text(row, from));
    // The total is passed whatever its value, while stamp, withholding and VAT are passed only
    // when they are not zero.
    SetIfGiven(pag, "IMPORTO", QVariant::fromValue(amount(row, "Importo")));
    for (const auto& [to, from] : {std::pair{"IMPORTO_TASSE", "Bollo"}, {"IMPORTORA", "RA"}, {"IMPORTOIVA", "Iva"}})
      if (!amount(row, from).isZero()) SetIfGiven(pag, to, QVariant::fromValue(amount(row, from)));
    return true;
  };
  bool found = false;
  // Looks the invoice up again, because fill left the dataset on the new payment. If the invoice
  // has gone, it throws instead of returning quietly, since a payment with no invoice to settle
  // must not pass as done.
  auto settle = [&](ds::DataSet& pag) {
    found = pag.locate(QStringLiteral("AUTOID"), id);
    if (!found) throw lm::Error(QStringLiteral("La fattura non è più presente: nessun pagamento registrato"));
    pag.edit();
    pag.fieldByName(QStringLiteral("PAGATO")).setAsString(QStringLiteral("1"));
    pag.fieldByName(QStringLiteral("INSCADENZA")).setAsString(QStringLiteral("0"));
    pag.post();
  };
  if (NewSupplierPaymentIn(*form, this, file, codice, cartella, fill, settle) != EditOutcome::Confirmed) return;
  db::Database* d = form->OpenDataFile(file);
  if (!d) return;
  db::Transaction* tr = d->defaultTransaction();
  // The row in memory is updated by hand, which saves a reload and keeps the user's place in the
  // list.
  row.edit();
  row.fieldByName(QStringLiteral("Pagata")).setAsBoolean(true);
  row.post();
  if (!row.fieldByName(QStringLiteral("Inscadenza")).asBoolean()) return;
  // the invoice's due dates, a step of its own
  try {
    tr->startIfNeeded();
    const QString keys = QStringLiteral("codice_cliente = :codice_cliente and numero_cartella = :numero_cartella \n"
                                        "and Tipo = 2 and numero = :Numero");
    // Joins the given start of a statement to the shared key condition. Only the select adds the
    // test for unpaid rows; the delete and the update take the matching due dates whether paid or
    // not. The result is true only when the select found a row.
    auto run = [&](const QString& sql, bool select) {
      db::Query q(d, tr);
      q.setSQL(sql + keys + (select ? QStringLiteral(" and pagato= '0'") : QString()));
      q.bind(QStringLiteral("codice_cliente"), codice);
      q.bind(QStringLiteral("numero_cartella"), cartella);
      q.bind(QStringLiteral("Numero"), numero);
      q.execute();
      const bool any = select && q.next();
      q.close();
      return any;
    };
    // Checks for at least one unpaid due date. Without one the user is told and nothing is
    // changed; with one, Yes deletes the due dates and No marks them paid. Each branch commits
    // before the row's Inscadenza is cleared, so after an error the list still shows the invoice
    // as due.
    const bool open = run(QStringLiteral("select * from contab where\n"), true);
    if (!open) {
      tr->commit();
      ui::showMessage(QStringLiteral("Attenzione la fattura risulta in scadenza ma non ha nessuna scadenza associata"));
    } else if (ui::confirm(QStringLiteral("Elimino le scadenze associate?"))) {
      run(QStringLiteral("delete from contab where\n"), false);
      tr->commit();
    } else {
      run(QStringLiteral("update contab  set pagato= '1' where\n"), false);
      tr->commit();
    }
    row.edit();
    row.fieldByName(QStringLiteral("Inscadenza")).setAsBoolean(false);
    row.post();
  } catch (const std::exception& e) {
    if (tr->inTransaction()) tr->rollback();
    ui::error(QString::fromUtf8(e.what()));
  }
}

QString TFattureForm::ZipPath() const { return QDir(SpecialFolderPath(0)).filePath(QStringLiteral("fatture.zip")); }

// Collects the scans of the customer rows that have a scandoc, adds the printed list and writes
// the archive. A scan whose record, link or file cannot be found is passed over, so one bad row
// does not stop the export.
void TFattureForm::SPZIPClick() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  const QString zipPath = ZipPath();
  QDir().mkpath(QFileInfo(zipPath).absolutePath());
  QFile::remove(zipPath);
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) {
    ui::error(QStringLiteral("Impossibile creare il file ") + zipPath);
    return;
  }
  QSet<QString> names;
  auto add = [&](const QString& path, QString entry) {
    // two scans of the same name (different folders) both go in, the second renamed
    if (names.contains(entry.toLower())) {
      // Names are compared in lower case, because Windows ignores case in file names. With
      // scan.pdf already in, the next one becomes scan (2).pdf and a third, finding that taken as
      // well, scan (3).pdf.
      const QFileInfo fi(entry);
      int n = 2;
      QString candidate;
      do candidate = QStringLiteral("%1 (%2)%3").arg(fi.completeBaseName()).arg(n++).arg(fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
      while (names.contains(candidate.toLower()));
      entry = candidate;
    }
    zip_source_t* src = zip_source_file(za, QFile::encodeName(path).constData(), 0, -1);
    if (!src) return;
    // libzip takes over the source only when the add succeeds; after a failure it is still ours to
    // free. The name is recorded below, past this check, so a file that was not added does not use
    // up its name.
    if (zip_file_add(za, entry.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      return;
    }
    names.insert(entry.toLower());
  };
  TAlias alias(form->IB_IMPIMG, nullptr);
  try {
    if (!form->IB_IMPIMG->active()) form->IB_IMPIMG->open();
    alias.SetAlias();
  } catch (const std::exception&) {
  }
  ds::DataSet& t = list.Clienti;
  const int fFile = t.fieldByName(QStringLiteral("nFile")).index(), fScan = t.fieldByName(QStringLiteral("scandoc")).index();
  // Starts at a value no row gives, since nFile counts from 1, so the first row with a scan opens
  // its data file.
  int bound = -1;
  db::Database* d = nullptr;
  for (int i = 0; i < t.recordCount(); ++i) {
    const QString scandoc = t.valueAt(i, fScan).toString().trimmed();
    if (scandoc.isEmpty()) continue;
    const int file = t.valueAt(i, fFile).toInt() - 1;
    try {
      // One data file is open at a time, and consecutive rows of the same file share the
      // connection. The relative path depends on the file's location and is worked out again at
      // each change. bound is set even when the file gives no database, so further rows of it are
      // skipped without another attempt.
      if (file != bound) {
        if (d && d->connected()) d->close();
        alias.RelativePath.clear();
        d = form->OpenDataFile(file);
        bound = file;
        if (!d) continue;
        if (!d->connected()) d->open();
        alias.ExtractRelativePathFromName(d->databaseName());
      }
      if (!d) continue;
      db::Query q(d, d->defaultTransaction());
      d->defaultTransaction()->startIfNeeded();
      // scandoc holds the GUID of a document record. That record's link is translated by alias
      // into a real path, which must exist before it is added.
      q.setSQL(QStringLiteral("select codice_cliente,link from documenti where GUID_DOC=:scandoc"));
      q.bind(QStringLiteral("scandoc"), scandoc);
      q.execute();
      QString link;
      if (q.next()) link = q.value(1).asString().trimmed();
      q.close();
      if (link.isEmpty()) continue;
      const QString real = settings::nativePath(alias.AliasToPath(link));
      if (QFileInfo::exists(real)) add(real, QFileInfo(real).fileName());
    } catch (const std::exception&) {
    }
  }
  if (d && d->connected()) d->close();
  // the list as a PDF
  const QString pdf = QDir(SpecialFolderPath(26)).filePath(QStringLiteral("distintafatture.pdf"));
  bool withList = false;
  // A failure in the report costs only the list: the archive is still written with the scans.
  try {
    PrepareReport();
    withList = frxReport1.PrepareReport() && frxReport1.ExportPdf(pdf);
  } catch (const std::exception&) {
    withList = false;
  }
  ClearGridFilter();
  if (withList) add(pdf, QStringLiteral("distintafatture.pdf"));
  // libzip reads the added files here and not when they were added, which is why the PDF is
  // deleted only afterwards. A failed zip_close leaves the handle open, so the error text is taken
  // from it first and zip_discard then frees it.
  if (zip_close(za) < 0) {
    ui::error(QString::fromUtf8(zip_error_strerror(zip_get_error(za))));
    zip_discard(za);
    QFile::remove(pdf);
    return;
  }
  QFile::remove(pdf);
  ui::showMessage(QStringLiteral("Operazione Terminata. Il file fatture.zip si trova sul Desktop"));
}

// Edits one supplier invoice through the period form's IBContabMov and this screen's IBDetFat,
// both switched to the row's data file. NotFound covers a missing file, a missing invoice and a
// failure while opening; a failed commit gives Cancelled.
EditOutcome TFattureForm::EditSupplierInvoice(int file, int id, int codice) {
  TDatiGenForm* form = PeriodForm();
  db::Database* d = form ? form->OpenDataFile(file) : nullptr;
  if (!d) return EditOutcome::NotFound;
  form->SetPaymentDatabase(d);
  ds::SqlDataSet& mov = *form->IBContabMov;
  db::Transaction* tr = d->defaultTransaction();
  const auto keptNew = mov.onNewRecord;
  // Undoes the borrowing on each return. Open edits are cancelled and the lines closed before
  // their master record, the original onNewRecord is put back, and a transaction still running is
  // rolled back. After a successful commit there is none left. The dialog is created later and so
  // destroyed earlier, while its datasets are still open.
  struct Guard {
    ds::SqlDataSet& mov;
    ds::SqlDataSet* lines;
    db::Transaction* tr;
    std::function<void(ds::DataSet&)> keptNew;
    ~Guard() {
      if (lines->isEditing()) lines->cancel();
      lines->close();
      if (mov.isEditing()) mov.cancel();
      mov.close();
      mov.onNewRecord = keptNew;
      if (tr->inTransaction()) tr->rollback();
    }
  } guard{mov, IBDetFat, tr, keptNew};
  try {
    if (!d->connected()) d->open();
    tr->startIfNeeded();
    // The shared dataset may still be open from other use, so it is closed before it gets this
    // file's transaction and keys.
    mov.close();
    mov.setTransaction(tr);
    mov.paramByName(QStringLiteral("AUTOID")).setValue(id);
    mov.paramByName(QStringLiteral("CODICE_CLIENTE")).setValue(codice);
    mov.open();
    if (mov.isEmpty()) return EditOutcome::NotFound;
    IBDetFat->close();
    IBDetFat->setDatabase(d);
    IBDetFat->setTransaction(tr);
    IBDetFat->open();
    // The dialog's lookups are opened beforehand, so a failure in them is reported before the
    // dialog appears.
    if (!form->IBIva->active()) form->IBIva->open();
    if (!form->IBStudiSettore->active()) form->IBStudiSettore->open();
    if (!form->IBImpClin->active()) form->IBImpClin->open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return EditOutcome::NotFound;
  }
  TFatFornDlg dlg(this);
  // The dialog gets the live datasets, not copies, so what it posts goes into tr and lasts only if
  // the commit below succeeds.
  dlg.DataSource1 = &mov;
  dlg.DSIntest = form->IBIntestazioni;
  dlg.DSIva = form->IBIva;
  dlg.DsDetFat = IBDetFat;
  dlg.DSConti = form->IBConti;
  dlg.DSStudiSettore = form->IBStudiSettore;
  dlg.DSPag = form->IBTipoPag;
  dlg.DSImpClin = form->IBImpClin;
  if (dlg.exec() != QDialog::Accepted) return EditOutcome::Cancelled;
  try {
    // If the commit throws, the transaction is still active and guard rolls it back on return.
    tr->commit();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return EditOutcome::Cancelled;
  }
  return EditOutcome::Confirmed;
}

void RegisterInvoiceScreens() {
  // The factory is registered under number 2 and makes a new screen as a child of the given
  // parent.
  RegisterRiepScreen(2, [](QWidget* p) -> TRiepForm* { return new TFattureForm(p); });
}
