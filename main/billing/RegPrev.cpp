// The quote editor's window: controls, opening, "Ok", "Annulla", "Pianifica
// scadenze di pagamento". List, totals and lines: RegPrevCalc.cpp.
#include "RegPrev.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AgreementReport.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "money/Money.h"
#include "PrezziStruct.h"
#include "PropertyGrid.h"
#include "QuoteAnalysis.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

using ds::FieldType;

namespace {

// The state of CBLavAsFatte is kept under this key: exec reads it before the quote is loaded and
// the handler of the box writes it, so both must go on using the same path.
const char* const kLumetraKey = "\\software\\quor software\\lumetra";

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // In a dialog Qt makes push buttons auto-default, so Enter typed in an editor would press one of
  // them. Turning that off keeps Enter from closing the window or changing the lines.
  b->setAutoDefault(false);
  return b;
}

// Returns an empty, closed table owned by parent. The caller adds the fields and sees to the
// opening.
ds::MemDataSet* table(QObject* parent, const char* name) {
  auto* m = new ds::MemDataSet(parent);
  m->setName(QString::fromLatin1(name));
  return m;
}

// The fields of a line and of a progress record.
void lineFields(ds::MemDataSet* m, bool progress) {
  m->addField(QStringLiteral("Q"), FieldType::SmallInt);
  m->addField(QStringLiteral("Descrizione"), FieldType::String, 200);
  m->addField(QStringLiteral("Prezzo"), FieldType::Currency);
  m->addField(QStringLiteral("Terapia"), FieldType::String, 20);
  m->addField(QStringLiteral("PrInternal"), FieldType::Currency);
  m->addField(QStringLiteral("Manual"), FieldType::SmallInt);
  m->addField(QStringLiteral("IDTer"), FieldType::Integer);
  m->addField(QStringLiteral("Progressivo"), FieldType::Integer);
  m->addField(QStringLiteral("VIEWID"), FieldType::SmallInt);
  for (const char* n : {"Note", "SIGLACONV", "DOTTORE", "Convenzione", "ARCATA", "Dente"})
    m->addField(QString::fromLatin1(n), FieldType::String, 200);
  for (const char* n : {"PREZZO_CONV", "PREZZO_PAZ", "PREZZO_LISTINO"})
    m->addField(QString::fromLatin1(n), FieldType::Currency);
  // The progress tables end up with two list-price fields whose names differ by an underscore,
  // PREZZO_LISTINO and prezzolistino. The progress grids show prezzolistino, the lines grid shows
  // PREZZO_LISTINO, so one cannot stand in for the other.
  if (progress) m->addField(QStringLiteral("prezzolistino"), FieldType::Currency);
}

// The lines as shown: sorted by a header click (on the values, not their text),
// editable where the editor allows.
class LinesView : public QSortFilterProxyModel {
public:
  // Asked with the field's name in capitals. While it is not set no column can be edited.
  std::function<bool(const QString& field)> editable;
  LinesView(ds::DataSetModel* source, QObject* parent) : QSortFilterProxyModel(parent), m_src(source) {
    setSourceModel(source);
    // The default role would compare the shown text, where 100 comes before 20. The edit role
    // hands over the values, so 20 comes first.
    setSortRole(Qt::EditRole);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    // The index belongs to the sorted view, so it is mapped back before the model is asked which
    // field its column shows. The test below can only take the editable flag away: a cell the
    // source model holds as not editable stays so.
    ds::Field* field = m_src->columnField(mapToSource(index).column());
    if (!field || !editable || !editable(field->fieldName().toUpper())) f &= ~Qt::ItemIsEditable;
    return f;
  }

private:
  // Kept with its own type because sourceModel() returns a plain QAbstractItemModel, which has no
  // columnField.
  ds::DataSetModel* m_src;
};

// The grid's row is the dataset's current row, both ways.
void followCurrent(QTableView* g, ds::DataSetModel* model, QSortFilterProxyModel* proxy) {
  // The selection model exists only once the view has a model, so followCurrent has to be called
  // after setModel. A later setModel would give the view another selection model and this
  // connection would no longer serve it.
  QObject::connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, g, [model, proxy](const QModelIndex& now) {
    // With a sorted view the row numbers differ: the dataset's row 4 may be shown as row 0, and
    // the mapping turns 0 back into 4. Without a proxy the two numbers are the same.
    const QModelIndex src = proxy ? proxy->mapToSource(now) : now;
    // An emptied grid reports an invalid index, which moves nothing. A row that is already current
    // is skipped too, so a selection that merely caught up with the dataset does not move it
    // again.
    if (src.isValid() && src.row() != model->currentRow()) model->setCurrentRow(src.row());
  });
}

}  // namespace

// Builds the tables, the pages and the bottom bar and connects them, but loads no quote: that is
// left to exec. The tables get their fields first because the grids and models name those fields,
// and the handlers come last so that filling the controls does not set them off.
TRegPrevDlg::TRegPrevDlg(QWidget* parent) : QDialog(parent), dm(DMClt) {
  setObjectName(QStringLiteral("RegPrevDlg"));
  setWindowTitle(QStringLiteral("Preventivo"));
  resize(1000, 700);

  MemTablePrevGen = table(this, "MemTablePrevGen");
  MemTablePrevGen->addField(QStringLiteral("Data"), FieldType::DateTime);
  for (const char* n : {"Importo", "ScontoImp", "ImportoScontato", "ImpNoFatte", "ImpFatte", "ImpNoFatteListino",
                        "ImpFatteListino", "ImpConv", "PrevConvScont", "Fido_Paz", "Imp_Escluse", "Imp_NonAccettate",
                        "PrevPaziente", "PrevPazienteScont"})
    MemTablePrevGen->addField(QString::fromLatin1(n), FieldType::Currency);
  MemTablePrevGen->addField(QStringLiteral("ScontoPerc"), FieldType::String, 10);  // as typed: checked on change
  MemTablePrevGen->addField(QStringLiteral("ScontoConv"), FieldType::SmallInt);
  MemTablePrevGen->addField(QStringLiteral("Sc_Complesso"), FieldType::Boolean);
  for (const char* n : {"Descrizione", "Dottore", "Intestazione", "Clin_Scad", "MOD_SCONTO", "OPLogged", "TEMPO_PREV",
                        "GRADO_DIFF", "PREZZO_CONV_MANUALE", "NUMERO_PREV"})
    MemTablePrevGen->addField(QString::fromLatin1(n), FieldType::String, 60);
  MemTablePrevGen->addField(QStringLiteral("Data_st_preventivo"), FieldType::DateTime);
  MemTablePrevGen->addField(QStringLiteral("Data_preventivo"), FieldType::DateTime);
  MemTablePrevGen->addField(QStringLiteral("LkMod_sconto"), FieldType::String, 60);

  kbmMemTableList = table(this, "kbmMemTableList");
  kbmMemTableList->addField(QStringLiteral("IDTer"), FieldType::Integer);
  kbmMemTableList->addField(QStringLiteral("Progressivo"), FieldType::Integer);
  for (const char* n : {"Dente", "ARCATA", "Terapia", "Descrizione", "Tipo", "Convenzione", "SIGLACONV", "Fatto",
                        "Dottore", "Note"})
    kbmMemTableList->addField(QString::fromLatin1(n), FieldType::String, 200);
  for (const char* n : {"Prezzo", "PREZZO_LISTINO", "PrezzoTot", "PrezzoSC", "PREZZO_CONV", "costoorario"})
    kbmMemTableList->addField(QString::fromLatin1(n), FieldType::Currency);
  kbmMemTableList->addField(QStringLiteral("IDFatt"), FieldType::Boolean);
  kbmMemTableList->addField(QStringLiteral("Fatturare"), FieldType::SmallInt);
  kbmMemTableList->addField(QStringLiteral("VIEWID"), FieldType::SmallInt);
  kbmMemTableList->addField(QStringLiteral("Tempo"), FieldType::Integer);

  // Three tables of the same shape: this one feeds the lines grid of the first page, the other two
  // the grids of done and still to do treatments on the progress page.
  kbmMemTable1 = table(this, "kbmMemTable1");
  lineFields(kbmMemTable1, false);
  kbTBFatte = table(this, "kbTBFatte");
  lineFields(kbTBFatte, true);
  kbTBNoFatte = table(this, "kbTBNoFatte");
  lineFields(kbTBNoFatte, true);

  auto* root = new QVBoxLayout(this);
  cxPageControl1 = new QTabWidget(this);
  cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
  root->addWidget(cxPageControl1);

  // --- "Preventivo": in the pages before it is filled (the first page added is shown, and
  // showing it filled would lay out all it holds here, long before the window shows).
  auto* page = new QWidget;
  cxPageControl1->addTab(page, QStringLiteral("Preventivo"));
  auto* pl = new QHBoxLayout(page);
  // The property grid works straight on the row of MemTablePrevGen, so what the user types there
  // reaches the field change handlers set at the end of the constructor.
  cxDBVerticalGrid1 = new ui::PropertyGrid(MemTablePrevGen, page);
  using ui::PropertyEditor;
  cxDBVerticalGrid1->addRow(QStringLiteral("Data"), QStringLiteral("Data"), PropertyEditor::Date);
  cxDBVerticalGrid1->addRow(QStringLiteral("Data_st_preventivo"), QStringLiteral("Data Ultima Stampa"), PropertyEditor::Date);
  cxDBVerticalGrid1->addRow(QStringLiteral("NUMERO_PREV"), QStringLiteral("Numero"));
  cxDBVerticalGrid1->addRow(QStringLiteral("Importo"), QStringLiteral("Importo di listino"), PropertyEditor::Currency);
  cxDBVerticalGrid1->addRow(QStringLiteral("ScontoPerc"), QStringLiteral("Sconto perc."));
  cxDBVerticalGrid1->addRow(QStringLiteral("ScontoImp"), QStringLiteral("Sconto forfettario"), PropertyEditor::Currency);
  cxDBVerticalGrid1->addRow(QStringLiteral("Descrizione"), QStringLiteral("Note"));
  ui::PropertyRowOptions withButton;
  withButton.ellipsis = true;
  withButton.ellipsisOnReadOnly = true;  // the method is shown only and chosen through "&Importo finale"
  cxDBVerticalGrid1->addRow(QStringLiteral("LkMod_sconto"), QStringLiteral("Applica lo sconto"), PropertyEditor::Text,
                            withButton);
  cxDBVerticalGrid1->addCategory(QStringLiteral("Varie"), QStringLiteral("Varie"));
  ui::PropertyRowOptions varie;
  varie.category = QStringLiteral("Varie");
  cxDBVerticalGrid1->addRow(QStringLiteral("OPLogged"), QStringLiteral("Operatore Cartella"), PropertyEditor::Text, varie);
  ui::PropertyRowOptions saldo = varie;
  // Each item pairs the text shown with the value kept: the second choice puts "1" in Clin_Scad,
  // and Salva passes that text on unchanged. The captions can be reworded, the values belong to
  // the saved data.
  saldo.items = {{QStringLiteral("Rispetto alle prestazioni effettuate"), QStringLiteral("0")},
                 {QStringLiteral("Rispetto alle scadenze di pagamento"), QStringLiteral("1")}};
  cxDBVerticalGrid1->addRow(QStringLiteral("Clin_Scad"), QStringLiteral("Calcola il saldo"), PropertyEditor::PickList, saldo);
  cxDBVerticalGrid1->addRow(QStringLiteral("TEMPO_PREV"), QStringLiteral("Tempo"), PropertyEditor::Text, varie);
  cxDBVerticalGrid1->addRow(QStringLiteral("GRADO_DIFF"), QStringLiteral("Grado di difficoltà"), PropertyEditor::Text, varie);
  cxDBVerticalGrid1->addRow(QStringLiteral("Fido_Paz"), QStringLiteral("Avverti con saldo > di"), PropertyEditor::Currency, varie);
  cxDBVerticalGrid1->addRow(QStringLiteral("Imp_Escluse"), QStringLiteral("Importo Escluse"), PropertyEditor::Currency, varie);
  cxDBVerticalGrid1->addRow(QStringLiteral("Imp_NonAccettate"), QStringLiteral("Importo Non Accettate"), PropertyEditor::Currency, varie);
  cxDBVerticalGrid1->addCategory(QStringLiteral("Convenzione"), QStringLiteral("Convenzione"));
  ui::PropertyRowOptions conv;
  conv.category = QStringLiteral("Convenzione");
  ui::PropertyRowOptions convButton = conv;
  // The button of this row opens ApriConvManuale, through the ellipsisClicked handler below.
  convButton.ellipsis = true;
  cxDBVerticalGrid1->addRow(QStringLiteral("ImpConv"), QStringLiteral("Importo Rimborsato"), PropertyEditor::Currency,
                            convButton);
  ui::PropertyRowOptions manual = conv;
  manual.items = {{QStringLiteral("Importo calcolato automaticamente"), QStringLiteral("0")},
                  {QStringLiteral("Importo totale rimborso inserito manualmente"), QStringLiteral("1")}};
  cxDBVerticalGrid1->addRow(QStringLiteral("PREZZO_CONV_MANUALE"), QStringLiteral("Rimborso"), PropertyEditor::PickList, manual);
  // These rows show values that are not typed here. The list holds field names, while the grid
  // locks rows by row name, hence the passage through rowNameOf.
  for (const char* ro : {"Importo", "Imp_Escluse", "Imp_NonAccettate", "OPLogged", "Data_st_preventivo", "LkMod_sconto"})
    cxDBVerticalGrid1->setRowReadOnly(cxDBVerticalGrid1->rowNameOf(QString::fromLatin1(ro)), true);
  cxDBVerticalGrid1->setMinimumWidth(380);
  ActionPersonalizzaGriglia = new QAction(QStringLiteral("Personalizza Campi"), cxDBVerticalGrid1);
  ActionPersonalizzaGriglia->setObjectName(QStringLiteral("ActionPersonalizzaGriglia"));
  connect(ActionPersonalizzaGriglia, &QAction::triggered, cxDBVerticalGrid1, &ui::PropertyGrid::customize);
  cxDBVerticalGrid1->tree()->addAction(ActionPersonalizzaGriglia);
  cxDBVerticalGrid1->tree()->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* left = new QVBoxLayout;
  left->addWidget(cxDBVerticalGrid1, 2);
  pl->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* totals = new QHBoxLayout;
  LabelTot = new QLabel(page);
  LabelTot->setObjectName(QStringLiteral("LabelTot"));
  LabelTotSC = new QLabel(page);
  LabelTotSC->setObjectName(QStringLiteral("LabelTotSC"));
  // The state of this button also governs the two other ways into ApriImportoFinale, the button of
  // the LkMod_sconto row and a click on LabelDataInizio: both do nothing while it is disabled or
  // hidden. A new way in should make the same test.
  ButtonPev = button(page, "ButtonPev", QStringLiteral("&Importo finale"));
  LabelDataInizio = new QLabel(page);
  LabelDataInizio->setObjectName(QStringLiteral("LabelDataInizio"));
  LabelDataInizio->setStyleSheet(QStringLiteral("background: yellow"));
  LabelDataInizio->hide();
  totals->addWidget(new QLabel(QStringLiteral("Tot. da Listino"), page));
  totals->addWidget(LabelTot);
  totals->addWidget(new QLabel(QStringLiteral("Tot. Scontato"), page));
  totals->addWidget(LabelTotSC);
  totals->addWidget(ButtonPev);
  totals->addWidget(LabelDataInizio);
  totals->addStretch();
  right->addLayout(totals);
  // The line buttons share one panel so that LockDiscounts can hide them, and a read-only opening
  // disable them, in one step.
  PanelOp = new QWidget(page);
  PanelOp->setObjectName(QStringLiteral("PanelOp"));
  auto* ops = new QHBoxLayout(PanelOp);
  ops->setContentsMargins(0, 0, 0, 0);
  ButtonSeleziona = button(PanelOp, "ButtonSeleziona", QStringLiteral("Seleziona"));
  ButtonElimina = button(PanelOp, "ButtonElimina", QStringLiteral("Elimina la linea selezionata"));
  ButtonAggiungi = button(PanelOp, "ButtonAggiungi", QStringLiteral("Aggiungi linea"));
  ButtonInserisci = button(PanelOp, "ButtonInserisci", QStringLiteral("Inserisci linea"));
  ButtonSalvaLinea = button(PanelOp, "ButtonSalvaLinea", QStringLiteral("Salva"));
  ButtonAnnullaLinea = button(PanelOp, "ButtonAnnullaLinea", QStringLiteral("Annulla l'operazione in corso"));
  for (QPushButton* b : {ButtonAggiungi, ButtonInserisci, ButtonSalvaLinea, ButtonAnnullaLinea, ButtonElimina,
                         ButtonSeleziona})
    ops->addWidget(b);
  ops->addStretch();
  right->addWidget(PanelOp);
  cxGrid1DBTableView1 = new QTableView(page);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  // The lines reach the screen in three steps: kbmMemTable1 holds them, this model turns fields
  // into columns, and LinesView sorts them and decides what can be edited.
  m_linesModel = new ds::DataSetModel(kbmMemTable1, this);
  m_linesModel->setColumns({QStringLiteral("Q"), QStringLiteral("Descrizione"), QStringLiteral("Prezzo"),
                            QStringLiteral("PREZZO_LISTINO"), QStringLiteral("PREZZO_CONV"), QStringLiteral("PREZZO_PAZ")});
  m_linesModel->setColumnLabel(QStringLiteral("PREZZO_LISTINO"), QStringLiteral("Listino"));
  m_linesModel->setColumnLabel(QStringLiteral("PREZZO_CONV"), QStringLiteral("Quota Ente"));
  m_linesModel->setColumnLabel(QStringLiteral("PREZZO_PAZ"), QStringLiteral("Quota Paziente"));
  auto* lines = new LinesView(m_linesModel, this);
  // Names arrive in capitals from LinesView::flags, so they must be compared in capitals. The rule
  // is asked each time the flags are read, so a change of m_liveSum opens or closes the price
  // column without rebuilding the model. The other price columns are never editable here.
  lines->editable = [this](const QString& f) {
    return f == QLatin1String("DESCRIZIONE") || f == QLatin1String("Q") || (f == QLatin1String("PREZZO") && m_liveSum);
  };
  LinesProxy = lines;
  cxGrid1DBTableView1->setModel(LinesProxy);
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
  cxGrid1DBTableView1->horizontalHeader()->setSectionsMovable(true);
  // Unsorted until a header click (each click alternates the direction): the lines
  // keep the order they are composed and printed in, and a refill is not sorted again.
  cxGrid1DBTableView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Enabling sorting sorts at once by the section the header indicator names. The indicator must
  // therefore already be at -1, which for a proxy model means the order of the source.
  cxGrid1DBTableView1->setSortingEnabled(true);
  followCurrent(cxGrid1DBTableView1, m_linesModel, LinesProxy);
  ActionExportExcel = new QAction(QStringLiteral("Export to Excel"), cxGrid1DBTableView1);
  ActionExportExcel->setObjectName(QStringLiteral("ActionExportExcel"));
  ActionPersonalizza = new QAction(QStringLiteral("Personalizza campi"), cxGrid1DBTableView1);
  ActionPersonalizza->setObjectName(QStringLiteral("ActionPersonalizza"));
  cxGrid1DBTableView1->addAction(ActionExportExcel);
  cxGrid1DBTableView1->addAction(ActionPersonalizza);
  cxGrid1DBTableView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  right->addWidget(cxGrid1DBTableView1, 1);
  pl->addLayout(right, 2);
  auto* bottomFilters = new QHBoxLayout;
  ComboBoxPrestConv = new QComboBox(page);
  ComboBoxPrestConv->setObjectName(QStringLiteral("ComboBoxPrestConv"));
  // The combo's signal reports the position of the entry, so the order of the entries matters. The
  // first one, position 0, agrees with the PrestConv = 0 that exec starts from.
  ComboBoxPrestConv->addItems({QStringLiteral("Tutte le prest."), QStringLiteral("Prest. non conv."),
                               QStringLiteral("Prest. conv.")});
  ComboBoxImporti = new QComboBox(page);
  ComboBoxImporti->setObjectName(QStringLiteral("ComboBoxImporti"));
  ComboBoxImporti->addItems({QStringLiteral("Tuti gli importi"), QStringLiteral("Importi Ente"),
                             QStringLiteral("Importi Paziente")});
  bottomFilters->addWidget(ComboBoxPrestConv);
  bottomFilters->addWidget(ComboBoxImporti);
  right->addLayout(bottomFilters);

  // --- "Avanzamento cure"
  auto* prog = new QWidget;
  auto* pgl = new QVBoxLayout(prog);
  CBLavAsFatte = new QCheckBox(QStringLiteral("Calcola la lavorazione come Fatte"), prog);
  CBLavAsFatte->setObjectName(QStringLiteral("CBLavAsFatte"));
  pgl->addWidget(CBLavAsFatte);
  // Kept because the two grids of this page are added only when it is first entered.
  // creaGriglieAvanzamento counts on the layout holding the check box at position 0 and the label
  // at position 1.
  m_progressPage = prog;
  LabelAvanzamento = new QLabel(prog);
  LabelAvanzamento->setObjectName(QStringLiteral("LabelAvanzamento"));
  pgl->addWidget(LabelAvanzamento);
  cxPageControl1->addTab(prog, QStringLiteral("Avanzamento cure"));

  // --- "Doppio sconto paziente/ente"
  auto* dbl = new QWidget;
  auto* dl = new QVBoxLayout(dbl);
  CheckBoxDoppio = new QCheckBox(QStringLiteral("Applica la modalità di sconto doppia"), dbl);
  CheckBoxDoppio->setObjectName(QStringLiteral("CheckBoxDoppio"));
  SpinScontoPaz = new QSpinBox(dbl);
  SpinScontoPaz->setObjectName(QStringLiteral("SpinScontoPaz"));
  SpinScontoEnte = new QSpinBox(dbl);
  SpinScontoEnte->setObjectName(QStringLiteral("SpinScontoEnte"));
  dl->addWidget(new QLabel(QStringLiteral("Sconto % Paziente"), dbl));
  dl->addWidget(SpinScontoPaz);
  dl->addWidget(new QLabel(QStringLiteral("Sconto % Ente"), dbl));
  dl->addWidget(SpinScontoEnte);
  dl->addWidget(CheckBoxDoppio);
  dl->addStretch();
  cxPageControl1->addTab(dbl, QStringLiteral("Doppio sconto paziente/ente"));
  // "Analisi economica": its controls are made when the page is first entered.
  m_analisi = std::make_unique<preventivo::TAnalisi>();
  // An empty page for now. With it the tabs are numbered 0 to 3 in the order they were added, and
  // the currentChanged handler tests those numbers: a tab inserted in between needs changes there
  // too.
  m_analisiTab = new QWidget;
  cxPageControl1->addTab(m_analisiTab, QStringLiteral("Analisi economica"));

  // --- bottom bar
  auto* bar = new QHBoxLayout;
  ButtonImpostazioni = button(this, "ButtonImpostazioni", QStringLiteral("Impostazioni"));
  ButtonPianifica = button(this, "ButtonPianifica", QStringLiteral("Pianifica scadenze di pagamento"));
  ButtonOk = button(this, "ButtonOk", QStringLiteral("Ok"));
  ButtonAnnulla = button(this, "ButtonAnnulla", QStringLiteral("Annulla"));
  bar->addWidget(ButtonImpostazioni);
  bar->addWidget(ButtonPianifica);
  bar->addStretch();
  bar->addWidget(ButtonOk);
  bar->addWidget(ButtonAnnulla);
  root->addLayout(bar);
  BuildPrint(bar);
  BuildNote(bar);
  left->addWidget(PanelFirma);
  creaPreventiviMemorizzati(page, left, bar);

  connect(ButtonOk, &QPushButton::clicked, this, &TRegPrevDlg::Ok);
  connect(ButtonAnnulla, &QPushButton::clicked, this, &TRegPrevDlg::Annulla);
  connect(ButtonPianifica, &QPushButton::clicked, this, &TRegPrevDlg::Pianifica);
  connect(ButtonElimina, &QPushButton::clicked, this, &TRegPrevDlg::EliminaLinea);
  connect(ButtonAggiungi, &QPushButton::clicked, this, &TRegPrevDlg::AggiungiLinea);
  connect(ButtonInserisci, &QPushButton::clicked, this, &TRegPrevDlg::InserisciLinea);
  connect(ButtonSalvaLinea, &QPushButton::clicked, this, &TRegPrevDlg::SalvaLinea);
  connect(ButtonAnnullaLinea, &QPushButton::clicked, this, &TRegPrevDlg::AnnullaLinea);
  connect(ButtonSeleziona, &QPushButton::clicked, this, &TRegPrevDlg::Seleziona);
  connect(ButtonImpostazioni, &QPushButton::clicked, this, &TRegPrevDlg::Impostazioni);
  connect(ActionExportExcel, &QAction::triggered, this, [this] {
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Export to Excel"), QString(),
                                                QStringLiteral("Excel (*.xlsx)"));
    if (name.isEmpty()) return;
    // The dialog may return a name without its extension: "prev" becomes "prev.xlsx", while
    // "prev.XLSX" is left as it is.
    if (!name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) name += QStringLiteral(".xlsx");
    EsportaExcel(name);
  });
  connect(ActionPersonalizza, &QAction::triggered, this, &TRegPrevDlg::PersonalizzaCampi);
  // The grid reports a row by its row name, so the field names are turned into row names before
  // the comparison. The LkMod_sconto row is read-only but keeps its button, so the state of
  // ButtonPev has to be tested here.
  connect(cxDBVerticalGrid1, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString& row) {
    if (row.compare(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ImpConv")), Qt::CaseInsensitive) == 0)
      ApriConvManuale();
    else if (row.compare(cxDBVerticalGrid1->rowNameOf(QStringLiteral("LkMod_sconto")), Qt::CaseInsensitive) == 0 &&
             ButtonPev->isEnabled() && !ButtonPev->isHidden())
      ApriImportoFinale();
  });
  // A QLabel has no click signal, so its mouse events are watched in eventFilter.
  LabelDataInizio->installEventFilter(this);
  if (QWidget* perc = cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoPerc"))))
    perc->installEventFilter(this);  // Delete: no percentage
  // Connected after the tabs were added, because adding the first one already makes it current.
  // The progress grids are created on the first visit and the figures are refreshed on each one.
  connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    ButtonImpostazioni->setVisible(page == 0);
    if (page == 1) {
      creaGriglieAvanzamento();
      AggiornaAvanzamento();
    } else if (page == 3) {
      EntraAnalisi();
    } else if (page == 2) {
      // Setting the spin edits fires their valueChanged, which calls DoppioScontoChanged.
      // IsChanging is raised for the whole block to mark the values as coming from the header, and
      // the guard puts back its former value when the block ends.
      QScopedValueRollback g(IsChanging, true);  // the spin edits take the header's percentages
      // ScontoPerc is a text field, so it is converted here: "15" gives 15 and an empty text gives
      // 0. ScontoConv is already a number.
      SpinScontoPaz->setValue(MemTablePrevGen->fieldByName(QStringLiteral("ScontoPerc")).asString().toInt());
      SpinScontoEnte->setValue(MemTablePrevGen->fieldByName(QStringLiteral("ScontoConv")).asInteger());
    }
  });
  kbmMemTableList->beforePost = [this](ds::DataSet&) { listBeforePost(); };
  kbmMemTableList->afterPost = [this](ds::DataSet&) { listAfterPost(); };
  kbmMemTable1->afterPost = [this](ds::DataSet&) { lineAfterPost(); };
  // Opened before the connections below, so the opening itself does not reach updateLineTools.
  // exec calls that method once the quote is loaded.
  kbmMemTable1->open();
  // One loop can serve both signals because they have the same signature. The lambda takes no
  // arguments, so each signal simply asks for the line buttons to be brought up to date.
  for (auto sig : {&ds::DataSet::stateChanged, &ds::DataSet::dataSetChanged})
    connect(kbmMemTable1, sig, this, [this] { updateLineTools(); });
  connect(kbmMemTable1, &ds::DataSet::rowRemoved, this, [this] { updateLineTools(); });
  connect(kbmMemTable1, &ds::DataSet::rowInserted, this, [this] { updateLineTools(); });
  connect(ButtonPev, &QPushButton::clicked, this, &TRegPrevDlg::ApriImportoFinale);
  // Connected only after the entries were added: the first entry added to an empty combo becomes
  // current and would already have fired this signal.
  connect(ComboBoxPrestConv, &QComboBox::currentIndexChanged, this, &TRegPrevDlg::PrestConvChanged);
  connect(ComboBoxImporti, &QComboBox::currentIndexChanged, this, &TRegPrevDlg::ImportiChanged);
  // clicked comes from the user alone, not from setChecked, so code can set this box without
  // setting off the handler. The check box below uses toggled, which fires in both cases, and so
  // needs the isAuto test.
  connect(CheckBoxDoppio, &QCheckBox::clicked, this, &TRegPrevDlg::DoppioScontoBoxClicked);
  connect(SpinScontoPaz, &QSpinBox::valueChanged, this, [this] { DoppioScontoChanged(); });
  connect(SpinScontoEnte, &QSpinBox::valueChanged, this, [this] { DoppioScontoChanged(); });
  connect(CBLavAsFatte, &QCheckBox::toggled, this, [this](bool on) {
    // exec sets the box from the registry while isAuto is true. Without this return the lines
    // would be composed before the quote is loaded and the value just read would be written back.
    if (isAuto) return;
    CreaLinee();
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(kLumetraKey), true)) reg.WriteBool(QStringLiteral("CBLavAsFatte"), on);
  });
  // The handler also runs when code sets the field, so isAuto tells a change by the user from one
  // made while loading or saving. Code that fills the header must raise isAuto first, or each
  // assignment would start a recomputation.
  MemTablePrevGen->setFieldChangeHandler(QStringLiteral("ScontoPerc"), [this](ds::Field& f) {
    if (!isAuto) ScontoPercChanged(f.asString());
  });
  MemTablePrevGen->setFieldChangeHandler(QStringLiteral("ScontoImp"), [this](ds::Field& f) {
    if (!isAuto) ScontoImpChanged(f.asString());
  });
  // The choice between calculated and manually entered refund affects the lines, so they are
  // composed again at once.
  MemTablePrevGen->setFieldChangeHandler(QStringLiteral("PREZZO_CONV_MANUALE"), [this](ds::Field&) {
    if (!isAuto) CreaLinee();
  });
}

TRegPrevDlg::~TRegPrevDlg() { togliAggancioScroll(); }

void TRegPrevDlg::creaGriglieAvanzamento() {
  // cxGridFatte doubles as the mark that the page has been built, so later visits do not add the
  // grids twice.
  if (cxGridFatte) return;
  auto* pgl = static_cast<QVBoxLayout*>(m_progressPage->layout());
  auto grid = [this](const char* name, ds::MemDataSet* d) {
    auto* v = new QTableView(m_progressPage);
    v->setObjectName(QString::fromLatin1(name));
    auto* model = new ds::DataSetModel(d, this);
    model->setColumns({QStringLiteral("Descrizione"), QStringLiteral("Prezzo"), QStringLiteral("prezzolistino"),
                       QStringLiteral("PREZZO_CONV"), QStringLiteral("PREZZO_PAZ")});
    model->setColumnLabel(QStringLiteral("Prezzo"), QStringLiteral("Pr. Sc."));
    model->setColumnLabel(QStringLiteral("prezzolistino"), QStringLiteral("Pr. Lis."));
    model->setColumnLabel(QStringLiteral("PREZZO_CONV"), QStringLiteral("Quota Ente"));
    model->setColumnLabel(QStringLiteral("PREZZO_PAZ"), QStringLiteral("Quota Paziente"));
    v->setModel(model);
    return v;
  };
  // Between the check box and the progress label, each under its caption.
  pgl->insertWidget(1, new QLabel(QStringLiteral("Prestazioni eseguite"), m_progressPage));
  cxGridFatte = grid("cxGridFatte", kbTBFatte);
  // Each insertion pushes what follows down by one. After the four of them the order is check box
  // 0, caption 1, done grid 2, caption 3, to-do grid 4, progress label 5.
  pgl->insertWidget(2, cxGridFatte);
  pgl->insertWidget(3, new QLabel(QStringLiteral("Prestazioni da eseguire"), m_progressPage));
  cxGridNoFatte = grid("cxGridNoFatte", kbTBNoFatte);
  pgl->insertWidget(4, cxGridNoFatte);
  restoreProgressLayouts();
  // Comes after the stored layout is put back, so that m_hasConv has the last word on the share
  // columns whatever the layout says about them.
  mostraQuoteAvanzamento();
}

void TRegPrevDlg::mostraQuoteAvanzamento() {
  for (QTableView* v : {cxGridFatte, cxGridNoFatte}) {
    // The grids are null until the progress page is first entered. The method can be called before
    // that and then does nothing; creaGriglieAvanzamento calls it again once they exist.
    if (!v) continue;
    // These grids show the DataSetModel directly, without the sorting proxy of the lines grid. The
    // cast and the use of columnOf as a view column depend on that.
    const auto* model = static_cast<ds::DataSetModel*>(v->model());
    for (const char* c : {"PREZZO_CONV", "PREZZO_PAZ"})
      v->setColumnHidden(model->columnOf(QString::fromLatin1(c)), !m_hasConv);
  }
}

void TRegPrevDlg::LockDiscounts() {
  m_lockDiscounts = true;
  PanelOp->hide();
  // Hiding the button also closes the two other ways to the final amount, which test isHidden.
  ButtonPev->hide();
  // The read-only state stops typing and also the Delete shortcut of eventFilter, which checks it.
  // Code can still set the two fields.
  cxDBVerticalGrid1->setRowReadOnly(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoPerc")), true);
  cxDBVerticalGrid1->setRowReadOnly(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoImp")), true);
}

void TRegPrevDlg::SetNumeroPrev(const QString& number) {
  if (!MemTablePrevGen->active()) return;
  // The former value is put back instead of false, so a call made while exec or Salva holds isAuto
  // does not release it early.
  const bool was = isAuto;
  isAuto = true;
  // If the row is already being edited the number joins that edit, and the post below writes the
  // pending changes along with it. The number gets to the folder only when Salva reads
  // NUMERO_PREV.
  if (!MemTablePrevGen->isEditing()) MemTablePrevGen->edit();
  MemTablePrevGen->fieldByName(QStringLiteral("NUMERO_PREV")).setAsString(number);
  MemTablePrevGen->post();
  isAuto = was;
}

int TRegPrevDlg::exec() {
  // Stays true during the whole loading, so the values put into header and controls are not taken
  // for input. It must be lowered before the window is shown, or nothing the user changes would be
  // recomputed.
  isAuto = true;
  cxPageControl1->setCurrentIndex(0);
  isDirty = false;
  PrestConv = 0;
  // A read-only folder can be looked at but not changed or saved. "Annulla" is left enabled as the
  // way out, and disabling ButtonPev also stops the label and the LkMod_sconto button.
  if (dmshared::ReadOnly(*dm)) {
    for (QWidget* w : {static_cast<QWidget*>(ButtonOk), static_cast<QWidget*>(ButtonPianifica),
                       static_cast<QWidget*>(PanelOp), static_cast<QWidget*>(ButtonPev),
                       static_cast<QWidget*>(ButtonImpostazioni)})
      w->setEnabled(false);
    for (const QString& r : cxDBVerticalGrid1->rowNames()) cxDBVerticalGrid1->setRowReadOnly(r, true);
  }
  // The prices object is set to the current folder before the quote is loaded. Salva later takes
  // the discount from this same object.
  dmshared::ps(*dm).SetPrezziCartella(*dmshared::IBCart(*dm));
  // When the settings dataset is closed both members keep the value they had.
  if (dmshared::IBImpCont(*dm)->active()) {
    tipoTesto = FieldInt(dmshared::IBImpCont(*dm), "TESTOP");
    PRESTNULLEP = FieldText(dmshared::IBImpCont(*dm), "PRESTNULLEP");
  }
  // An agreement with a quote report of its own prints the rows without price too.
  ReportPrev = AgreementReport(*dm, "REPORT_PREV");
  if (!ReportPrev.isEmpty()) PRESTNULLEP = QStringLiteral("1");
  restoreLayouts();
  {
    settings::UserRegistry reg;
    if (reg.OpenKeyReadOnly(QString::fromLatin1(kLumetraKey)))
      CBLavAsFatte->setChecked(reg.ReadBool(QStringLiteral("CBLavAsFatte")));  // isAuto: no recomputation
  }
  CaricaDatiPreventivo();
  CreaElenco();
  // Connected after the loading, so that the loading does not come back through CartDataChange.
  // The connection is kept because Salva has to cut it for the time of the save.
  m_cartHook = connect(dmshared::IBCart(*dm), &ds::DataSet::rowChanged, this, &TRegPrevDlg::CartDataChange);
  isAuto = false;
  updateLineTools();
  CaricaReports(QStringLiteral("Preventivi"));
  VerificaFirmaTablet(QString());
  OpenMessageWindow();
  return QDialog::exec();
}

// Compares the discounted total and the list total with those stored in the folder. With 1000 and
// 900 stored, removing a line of 100 makes the result true; changing only a note leaves it false.
// Salva uses it to decide whether to write the row prices, Annulla whether to ask.
bool TRegPrevDlg::totalsChanged() const {
  const Currency storedSC = dmshared::IBCart(*dm)->fieldByName(QStringLiteral("PREVTOTSCONT")).asCurrency();
  const Currency stored = dmshared::IBCart(*dm)->fieldByName(QStringLiteral("PREVENTIVO")).asCurrency();
  return storedSC != impTotSCGen || stored != MemTablePrevGen->fieldByName(QStringLiteral("Importo")).asCurrency();
}

bool TRegPrevDlg::Salva() {
  // Must come before isAuto is raised: the post runs lineAfterPost in its normal state, so a line
  // still being typed is counted before the totals are compared.
  if (kbmMemTable1->isEditing()) kbmMemTable1->post();
  isAuto = true;
  // The save may touch the folder's dataset, and CartDataChange must not react to that while the
  // quote is being written.
  disconnect(m_cartHook);
  if (!isDirty && totalsChanged()) isDirty = true;
  if (MemTablePrevGen->isEditing()) MemTablePrevGen->post();
  ds::DataSet* h = MemTablePrevGen;
  auto cur = [h](const char* f) { return h->fieldByName(QString::fromLatin1(f)).asCurrency(); };
  auto txt = [h](const char* f) { return h->fieldByName(QString::fromLatin1(f)).asString(); };
  auto when = [h](const char* f) {
    ds::Field& x = h->fieldByName(QString::fromLatin1(f));
    // A null date is passed on as an invalid QDateTime, which keeps "no date" distinct from any
    // real one.
    return x.isNull() ? QDateTime() : x.asDateTime();
  };
  TQuoteFolder f;
  f.Cliente = FieldInt(dmshared::IBCart(*dm), "CODICE_CLIENTE");
  f.Cartella = FieldInt(dmshared::IBCart(*dm), "NUMERO_CARTELLA");
  f.Preventivo = cur("Importo");
  f.PrevTotScont = impTotSCGen;
  // The discount comes from the prices object, not from the text in ScontoPerc.
  f.Sconto = dmshared::ps(*dm).Sconto;
  f.ScontoImporto = cur("ScontoImp");
  f.ClinScad = txt("Clin_Scad");
  f.DescrPrev = txt("Descrizione");
  f.Dottore = txt("Dottore");
  f.FidoPaz = cur("Fido_Paz");
  f.ScontoConv = h->fieldByName(QStringLiteral("ScontoConv")).asInteger();
  f.PrevConvScont = cur("PrevConvScont");
  f.PrevConv = cur("ImpConv");
  f.ScComplesso = h->fieldByName(QStringLiteral("Sc_Complesso")).asBoolean();
  f.Intestazione = txt("Intestazione");
  f.ModSconto = txt("MOD_SCONTO");
  f.DataStPreventivo = when("Data_st_preventivo");
  f.DataPreventivo = when("Data_preventivo");
  f.TempoPrev = txt("TEMPO_PREV");
  f.GradoDiff = txt("GRADO_DIFF");
  f.PrezzoConvManuale = txt("PREZZO_CONV_MANUALE");
  f.NumeroPrev = txt("NUMERO_PREV");
  QList<TQuoteRowPrice> rows;
  // Row prices are handed over only when something changed. Otherwise the list stays empty and the
  // save receives just the header. A row's flag is true only for a Fatturare of exactly 1.
  if (isDirty)
    for (const preventivo::TRow& r : m_rows) rows.append({r.IDTer, r.Prezzo, r.PrezzoSC, r.Fatturare == 1});
  try {
    dmshared::Money(*dm).SalvaPreventivo(f, rows);
  } catch (const std::exception& e) {
    // Undoes the two steps taken at the start, since the window stays open after a failure.
    // Without them the fields would stop recomputing and changes of the folder would go unnoticed.
    isAuto = false;
    m_cartHook = connect(dmshared::IBCart(*dm), &ds::DataSet::rowChanged, this, &TRegPrevDlg::CartDataChange);
    WriteLogLine(QStringLiteral("Preventivo non salvato: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
    ui::error(QStringLiteral("Il preventivo non è stato salvato: nulla è stato modificato.\r\n") +
              QString::fromUtf8(e.what()));
    return false;
  }
  // On success isAuto stays true and the folder connection stays cut, because both callers close
  // the window next. A caller that keeps it open would have to restore them as the failure path
  // does.
  return true;
}

void TRegPrevDlg::Ok() {
  // The layouts are stored first, so they are kept even when the save fails and the window stays
  // open.
  storeLayouts();
  if (!Salva()) return;
  accept();
}

void TRegPrevDlg::Pianifica() {
  storeLayouts();
  if (!Salva()) return;
  accept();
  // Runs after accept, so the window is already hidden, but still inside the button's handler:
  // exec returns only when this call ends. Nothing is planned if the save failed.
  dmshared::Money(*dm).ActionScadPianificaExecute();
}

void TRegPrevDlg::Annulla() {
  if (totalsChanged() &&
      !ui::confirm(QStringLiteral("Hai scelto di uscire annullando la variazione del preventivo. Vuoi Continuare?"),
                   ui::Button::No))
    return;
  // The base method is named explicitly because the override of reject calls Annulla: a plain
  // reject() would call itself without end.
  QDialog::reject();
}

// Esc and the window's close button arrive here, so they ask the same question as "Annulla".
void TRegPrevDlg::reject() { Annulla(); }

bool TRegPrevDlg::eventFilter(QObject* o, QEvent* e) {
  // A click on the yellow start-date label opens the final amount.
  if (o == LabelDataInizio && e->type() == QEvent::MouseButtonRelease && ButtonPev->isEnabled() &&
      !ButtonPev->isHidden()) {
    ApriImportoFinale();
    return true;
  }
  // Delete in the percentage editor clears the whole discount instead of one character. The
  // read-only test keeps this from getting round LockDiscounts or a read-only folder, and the
  // event is consumed so the editor does not act on it as well.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete && !isAuto &&
      o == cxDBVerticalGrid1->editor(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoPerc"))) &&
      !cxDBVerticalGrid1->rowReadOnly(cxDBVerticalGrid1->rowNameOf(QStringLiteral("ScontoPerc")))) {
    if (!MemTablePrevGen->isEditing()) MemTablePrevGen->edit();
    // The field holds text, hence "0". As isAuto is false here, the change handler passes it to
    // ScontoPercChanged as if it had been typed.
    MemTablePrevGen->fieldByName(QStringLiteral("ScontoPerc")).setAsString(QStringLiteral("0"));
    MemTablePrevGen->post();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// --- registration

namespace {

class RegPrevDialog : public IRegPrevDialog {
public:
  // The window is a member, so it lives exactly as long as the object the factory returns. What
  // LockDiscounts or SetNumeroPrev set on it before Execute is done on the very window that opens.
  TRegPrevDlg dlg;
  void LockDiscounts() override { dlg.LockDiscounts(); }
  // True only when the window was accepted; "Ok" and "Pianifica" accept it only after Salva has
  // succeeded. Leaving through "Annulla" gives false.
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  void SetNumeroPrev(const QString& number) override { dlg.SetNumeroPrev(number); }
  void VerificaFirmaTablet(const QString& strfirma) override { dlg.VerificaFirmaTablet(strfirma); }
};

}  // namespace

// Puts a factory in the shared dialog table, so callers need only IRegPrevDialog. It has to run
// before the dialog is first asked for. Each call builds a new window, so a lock set on one does
// not carry over to the next.
void RegisterRegPrevDialog() {
  DMDialogs().RegPrev = [] { return std::make_unique<RegPrevDialog>(); };
}
