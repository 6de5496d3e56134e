/*
 * Shows a supplier's accounts in one document window: yearly summary and defaults, notes,
 * payments, invoices with their lines, due dates and a chart of totals per year. The records live
 * in the data module's datasets, shared with the rest of the program; the window lends them its
 * own record filters and gives the old ones back when it closes. A change of filter goes through
 * ApplicaFiltri, which refilters, has the totals recalculated and repaints the summary.
 * Double-clicks on a grid are posted as a message that comes back through Message to OpenRecord,
 * which triggers the data module's commands. The constructor must build summary, grids and chart
 * before the toolbars, because the toolbar step lays all of them out.
 */
#include "MainContabForn.h"
#include "DocumentWindows.h"
#include "MenuButton.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include "Commands.h"
#include "ContabRules.h"
#include "ContabWindowParts.h"
#include "DMShared.h"
#include "money/Money.h"
#include "patient/PatientSession.h"
#include "DMCltMenu.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "dbNameUtils.h"
#include "FormSaver.h"
#include "FornRules.h"
#include "LMCommon.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegMov.h"
#include "Report.h"
#include "RichMainForm.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "Window.h"

namespace {

// Per-user key for the filter choices "Periodo", "MostraTutto" and "Fat da Pagare". The
// constructor reads it and SaveState writes it, so both sides must keep the same value names and
// formats.
const QString kFornKey = QStringLiteral("\\software\\quor software\\lumetra\\fornitori");
const QString kReportGroup = QStringLiteral("Cartella_fornitore");
// Posted by eventFilter on a double-click and answered in Message by OpenRecord; wParam carries
// the grid code.
constexpr unsigned MsgApriRecord = 1186;
constexpr unsigned MsgChiudiRigheFattura = 1075;
constexpr int kWindowTag = 12;

// Reads a column by row number instead of from the current record, which painting needs since it
// visits many rows. A column that is not in the dataset gives an invalid QVariant, which reads as
// 0 or an empty string: an invoice row without PAGATO therefore counts as unpaid.
QVariant rowValue(ds::DataSet* d, int row, const char* name) {
  ds::Field* f = d->findField(QString::fromLatin1(name));
  return f ? d->valueAt(row, f->index()) : QVariant();
}

// A date column may arrive as a date or as a date with time; both are reduced to the plain date so
// that comparisons with today ignore the hour.
QDate dateOf(const QVariant& v) { return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate(); }

// Money grids never edit in place; "Totale" and amounts right-aligned with two decimals.
class TFornModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  Qt::ItemFlags flags(const QModelIndex& i) const override { return ds::DataSetModel::flags(i) & ~Qt::ItemIsEditable; }
  // The raw value is fetched under EditRole first, whatever role was asked for, because its type
  // decides the formatting: Currency columns get two decimals and right alignment without being
  // listed by name. Every other role or type falls through to the base model.
  QVariant data(const QModelIndex& i, int role) const override {
    const QVariant v = ds::DataSetModel::data(i, Qt::EditRole);
    if (v.metaType() == QMetaType::fromType<Currency>()) {
      if (role == Qt::DisplayRole) return v.value<Currency>().toString(2, true);
      if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return ds::DataSetModel::data(i, role);
  }
};

// Unpaid invoices and due dates bold in the highlight colour; an overdue due date on a light background;
// compensation payments (kind 101) in the periodontal style.
class TFornDelegate : public QStyledItemDelegate {
public:
  enum class Grid { Fatture, Pagamenti, Scadenze };
  // The grid kind selects the rules in initStyleOption, so one class serves three grids with
  // different columns.
  TFornDelegate(Grid grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

protected:
  // The colours are looked up by index.row() directly in the dataset, so the view must sit
  // straight on a DataSetModel. With a proxy model in between the cast gives null and the row
  // keeps its plain style.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    auto* m = qobject_cast<const ds::DataSetModel*>(index.model());
    ds::DataSet* d = m ? m->dataSet() : nullptr;
    if (!d) return;
    if (m_grid == Grid::Pagamenti) {
      if (rowValue(d, index.row(), "TIPO").toInt() == 101) o->backgroundBrush = contab::colors::MoneyGreen;
      return;
    }
    // PAGATO is trimmed before the test, so a value padded with blanks still counts as paid. Paid
    // rows leave here with the default style.
    if (rowValue(d, index.row(), "PAGATO").toString().trimmed() == QLatin1String("1")) return;
    if (!o->state.testFlag(QStyle::State_Selected)) o->font.setBold(true);
    const QDate when = dateOf(rowValue(d, index.row(), "DATA"));
    // A due date of today already counts as overdue: on 10 March an unpaid row dated 10 March gets
    // the light background, one dated 11 March only the bold highlight colour. The invoice grid
    // never takes this branch, and neither does a row without a valid date.
    if (m_grid == Grid::Scadenze && when.isValid() && when <= QDate::currentDate()) {
      o->palette.setColor(QPalette::Text, contab::colors::HotLight);
      o->backgroundBrush = contab::colors::DueBackground;  // 16247513 as BGR
    } else {
      o->palette.setColor(QPalette::Text, contab::colors::MenuHighlight);
    }
  }

private:
  Grid m_grid;
};

}  // namespace

// --- creation

TMainContabFornFrm::TMainContabFornFrm(QWidget* parent)
    : TContabDocFrm("TMainContabFornFrm", QStringLiteral("Fornitori"), kWindowTag, kReportGroup, 1, parent) {
  SetDocumentWindowKind(this, TDocumentWindowKind::SupplierAccounts);
  dmshared::SetContabForn(*DMClt, true);
  IsSaveWindow = true;
  // The sector-study and VAT tables must be open before BuildSummary, which fills its two combo
  // boxes from them.
  contab::OpenIfClosed(dmshared::IBStudiSettore(*DMClt), windowTitle());
  contab::OpenIfClosed(dmshared::IBIva(*DMClt), windowTitle());

  // The order matters: BuildToolbars hands the chart query to the report and places the panels and
  // grids made by the three calls before it. The filter handlers below in turn read widgets that
  // BuildToolbars creates.
  BuildSummary();
  BuildGrids();
  BuildChart();
  BuildToolbars();

  // the window's own record filters; the data module's are given back at closing
  ds::SqlDataSet *fat = dmshared::Money(*DMClt).IBContabFat, *pag = dmshared::Money(*DMClt).IBContabPag;
  FOldFatFilter = fat->onFilterRecord;
  FOldFatFiltered = fat->filtered();
  FOldPagFilter = pag->onFilterRecord;
  FOldPagFiltered = pag->filtered();
  // The handler reads the check box, radio button and date each time it is called and copies
  // nothing, so after a change it is enough to run the filter again. It captures this window,
  // which is why SaveState must take it off the shared dataset before the window goes. A missing
  // PAGATO column is passed on as an empty string.
  fat->onFilterRecord = [this](ds::DataSet& d) {
    const fornitori::TFiltroForn f{CBFatDaPagare->isChecked(), RBPeriodo->isChecked(), EditPeriodo->date()};
    ds::Field* p = d.findField(QStringLiteral("PAGATO"));
    return fornitori::FatturaVisibile(f, p ? p->asString() : QString(), d.fieldByName(QStringLiteral("DATA")).asDate());
  };
  // Payments have no paid/unpaid state to test, so the first criterion is fixed to false and only
  // the period counts.
  pag->onFilterRecord = [this](ds::DataSet& d) {
    const fornitori::TFiltroForn f{false, RBPeriodo->isChecked(), EditPeriodo->date()};
    return fornitori::PagamentoVisibile(f, d.fieldByName(QStringLiteral("DATA")).asDate());
  };

  // per-user values; an unreadable one leaves the default
  EditPeriodo->setDate(QDate(QDate::currentDate().year(), 1, 1));
  // With nothing stored the window starts on the period filter, from 1 January of the current
  // year, with paid invoices included. Each value has its own try block, so one that cannot be
  // read does not stop the next from being loaded.
  bool tutto = false, daPagare = false;
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(kFornKey)) {
    try {
      if (reg.ValueExists(QStringLiteral("Periodo"))) {
        const QDate d = QDate::fromString(reg.ReadString(QStringLiteral("Periodo")), Qt::ISODate);
        // Text that is not an ISO date gives an invalid QDate; the 1 January set above then stays.
        if (d.isValid()) EditPeriodo->setDate(d);
      }
    } catch (...) {
    }
    try {
      if (reg.ValueExists(QStringLiteral("MostraTutto"))) tutto = reg.ReadBool(QStringLiteral("MostraTutto"));
    } catch (...) {
    }
    try {
      if (reg.ValueExists(QStringLiteral("Fat da Pagare"))) daPagare = reg.ReadBool(QStringLiteral("Fat da Pagare"));
    } catch (...) {
    }
  }
  RBTutto->setChecked(tutto);
  RBPeriodo->setChecked(!tutto);
  // Set explicitly because the toggled handler of RBPeriodo runs only on a change. With
  // "MostraTutto" stored as true the button was unchecked from the start and stays so, no signal
  // comes, and the date box would otherwise remain enabled.
  EditPeriodo->setEnabled(!tutto);
  CBFatDaPagare->setChecked(daPagare);

  // the report list of the group; the stock chart template when it holds at most one
  try {
    ActivateReports();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Fornitori, report: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  // layouts and the sector-study column
  RestoreLayouts({{cxGrid1DBViewPagF, "cxGrid1DBViewPagF"},
                  {cxGrid2DBTableFatF, "cxGrid2DBTableFatF"},
                  {cxGrid3DBTableViewScadF, "cxGrid3DBTableViewScadF"},
                  {cxGrid2DBTableDetFatF, "cxGrid2DBTableDetFatF"}});
  ShowSectorStudyColumn(cxGrid2DBTableDetFatF, FDetModel);
  // Until here ApplicaFiltri returns at once, so setting the stored values above does not refilter
  // the datasets once per widget. The first real run comes from showEvent.
  FSettingUp = false;
  SetReadOnly();
}

// Covers a window destroyed without a close event. After a normal close FClosed is set and nothing
// is done twice; without the data module there is nothing to give back. The child widgets still
// exist in this body, so SaveState can read them.
TMainContabFornFrm::~TMainContabFornFrm() {
  if (!FClosed && DMClt) {
    dmshared::SetContabForn(*DMClt, false);
    SaveState();
  }
}

void TMainContabFornFrm::BuildSummary() {
  PanelSummary = new QWidget;
  PanelSummary->setObjectName(QStringLiteral("PanelContInfo"));
  auto* grid = new QGridLayout(PanelSummary);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(1);
  auto* title = new QLabel(QStringLiteral("<b>Quadro riassuntivo</b>"));
  grid->addWidget(title, 0, 0, 1, 2);
  int r = 1;
  // Adds one row to the panel. Without a field name the caption becomes an italic heading across
  // both columns; with one, an empty value label is added that carries the column name in its
  // "Field" property. ShowSummary finds the labels by that property, so a new total needs only
  // another call here.
  auto line = [&](const char* caption, const char* field) {
    if (!field) {
      grid->addWidget(new QLabel(QStringLiteral("<i>%1</i>").arg(QString::fromUtf8(caption))), r++, 0, 1, 2);
      return;
    }
    auto* v = new QLabel;
    v->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(field));
    v->setProperty("Field", QString::fromLatin1(field));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(new QLabel(QString::fromUtf8(caption)), r, 0);
    grid->addWidget(v, r++, 1);
  };
  line(" Totali periodo", nullptr);
  line(" Fatturato", "FATTURATO");
  line(" Pagato", "ACCONTI");
  line(" Saldo parziale", "SALDOPARZIALE");
  line(" Totali generali", nullptr);
  line(" Fatturato", "PREVCONV");
  line(" Pagato", "PREVTOTSCONT");
  line(" Saldo Totale", "PREVENTIVO");

  // the defaults a new supplier invoice takes, kept in the folder row
  auto* box = new QGroupBox(QStringLiteral("Su una nuova fattura applica"));
  box->setObjectName(QStringLiteral("GroupDefaults"));
  auto* f = new QGridLayout(box);
  ds::SqlDataSet* cart = dmshared::IBCart(*DMClt);
  auto* bollo = new QLineEdit;
  bollo->setObjectName(QStringLiteral("EditBollo"));
  auto* ra = new QLineEdit;
  ra->setObjectName(QStringLiteral("EditRitAc"));
  auto* iva = new QComboBox;
  iva->setObjectName(QStringLiteral("cbIva"));
  auto* studi = new QComboBox;
  studi->setObjectName(QStringLiteral("cbStudiSett"));
  CBCalcoloAuto = new QCheckBox(QStringLiteral("Calcolo automatico Iva ed Ra"));
  CBCalcoloAuto->setObjectName(QStringLiteral("CBCalcoloAuto"));
  // the lookups list the codes of IVA and STUDISETT, showing the description beside
  FillLookupCombo(iva, dmshared::IBIva(*DMClt), "SIGLA", "DESCR");
  FillLookupCombo(studi, dmshared::IBStudiSettore(*DMClt));
  iva->setEditable(false);
  studi->setEditable(false);
  f->addWidget(new QLabel(QStringLiteral("Bollo")), 0, 0);
  f->addWidget(bollo, 0, 1);
  f->addWidget(new QLabel(QStringLiteral("% Rit Ac")), 1, 0);
  f->addWidget(ra, 1, 1);
  f->addWidget(new QLabel(QStringLiteral("% Iva")), 2, 0);
  f->addWidget(iva, 2, 1);
  f->addWidget(new QLabel(QStringLiteral("St. Settore")), 3, 0);
  f->addWidget(studi, 3, 1);
  f->addWidget(CBCalcoloAuto, 4, 0, 1, 2);
  try {
    // The supplier defaults reuse columns of the folder row whose names say something else:
    // SCONTOIMPORTO holds the stamp duty, SCONTO the withholding percentage, MODULO the VAT code,
    // GRAFICO the sector study and SC_COMPLESSO the automatic calculation as "1" or "0". Code that
    // reads these columns for a supplier must go by this meaning.
    ds::FieldBinder::bind(bollo, cart, QStringLiteral("SCONTOIMPORTO"));
    ds::FieldBinder::bind(ra, cart, QStringLiteral("SCONTO"));
    ds::FieldBinder::bind(iva, cart, QStringLiteral("MODULO"));
    ds::FieldBinder::bind(studi, cart, QStringLiteral("GRAFICO"));
    ds::FieldBinder::bind(CBCalcoloAuto, cart, QStringLiteral("SC_COMPLESSO"))->setCheckValues(QStringLiteral("1"), QStringLiteral("0"));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Fornitori, predefiniti: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  grid->addWidget(box, r++, 0, 1, 2);
  grid->setRowStretch(r, 1);
  // The summary labels are not bound to the dataset, so they are repainted on each of the three
  // events that can change what they show: new data, a changed row and a move to another row.
  connect(cart, &ds::DataSet::dataSetChanged, this, [this] { ShowSummary(); });
  connect(cart, &ds::DataSet::rowChanged, this, [this](int) { ShowSummary(); });
  connect(cart, &ds::DataSet::scrolled, this, [this](int) { ShowSummary(); });

  // notes: the folder's rich text, changed through the mini editor
  RichEditNote = new QTextEdit;
  RichEditNote->setObjectName(QStringLiteral("RichEditNote"));
  RichEditNote->setReadOnly(true);
  try {
    richtext::RtfBinder::bind(RichEditNote, dmshared::IBCartNoteCont(*DMClt), QStringLiteral("NOTE_CONTABILI"));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Note fornitore: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
}

void TMainContabFornFrm::BuildGrids() {
  // Makes a grid and tags it with the code that eventFilter reads on a double-click. Codes 0, 1
  // and 2 are payments, invoices and due dates and must match the order of the command table in
  // OpenRecord; -1 marks the invoice lines, which open nothing.
  auto grid = [this](const char* name, ds::DataSetModel* model, int code) {
    QTableView* g = MoneyGrid(name, model, model);
    g->setProperty("GridCode", code);
    return g;
  };
  FPagModel = contab::Columns(new TFornModel(dmshared::Money(*DMClt).IBContabPag, this),
                      {{"DATA", "Data"}, {"DESCRIZIONE", "Descrizione"}, {"CASSA_BANCA", "C/B"}, {"IMPORTO", "Imponibile"},
                       {"IMPORTO_TASSE", "Bolli"}, {"IMPORTOIVA", "Iva"}, {"IMPORTORA", "R.A."}, {"INTESTAZIONE", "Intest."},
                       {"TIPO", "Tipo"}, {"totale", "Totale"}});
  cxGrid1DBViewPagF = grid("cxGrid1DBViewPagF", FPagModel, 0);
  cxGrid1DBViewPagF->setItemDelegate(new TFornDelegate(TFornDelegate::Grid::Pagamenti, this));
  FFatModel = contab::Columns(new TFornModel(dmshared::Money(*DMClt).IBContabFat, this),
                      {{"DATA", "Data"}, {"NUMERO", "Numero"}, {"IMPORTO", "Imponibile"}, {"totale", "Totale"},
                       {"PAGATO", "Pagata"}, {"INSCADENZA", "In Scadenza"}, {"IMPORTO_TASSE", "Bolli"}, {"IMPORTORA", "R.A."},
                       {"IMPORTOIVA", "Iva"}, {"DESCRIZIONE", "Descrizione"}, {"INTESTAZIONE", "Intest."},
                       {"DATASCAD", "Data Reg."}, {"FLAG1", "Flag 1"}, {"FLAG2", "Flag 2"}, {"FLAG3", "Flag 3"},
                       {"SALDATA_STESSO_ANNO", "Flag 4"}});
  cxGrid2DBTableFatF = grid("cxGrid2DBTableFatF", FFatModel, 1);
  cxGrid2DBTableFatF->setItemDelegate(new TFornDelegate(TFornDelegate::Grid::Fatture, this));
  FDetModel = contab::Columns(new TFornModel(dmshared::Money(*DMClt).IBDetFat, this),
                      {{"DESCRIZIONE", "Descrizione"}, {"PREZZO", "Imponibile"}, {"TERAPIA", "Cod Iva"},
                       {"STUDISETT", "St Sett"}, {"CONTO", "Conto"}});
  cxGrid2DBTableDetFatF = grid("cxGrid2DBTableDetFatF", FDetModel, -1);
  FScadModel = contab::Columns(new TFornModel(dmshared::Money(*DMClt).IBContabScad, this),
                       {{"DATA", "Data"}, {"DESCRIZIONE", "Descrizione"}, {"IMPORTO", "Imponibile"}, {"totale", "Totale"},
                        {"PAGATO", "Pagata"}, {"IMPORTO_TASSE", "Bolli"}, {"IMPORTORA", "R.A."}, {"IMPORTOIVA", "Iva"},
                        {"INTESTAZIONE", "Intest"}});
  cxGrid3DBTableViewScadF = grid("cxGrid3DBTableViewScadF", FScadModel, 2);
  cxGrid3DBTableViewScadF->setItemDelegate(new TFornDelegate(TFornDelegate::Grid::Scadenze, this));

  // pop-up menus: the data module's commands of each kind and "Griglia"
  GridMenu("PopupPagF", cxGrid1DBViewPagF, {"ActionPagMod", "ActionPagDel", "ActionPagNew"},
           {QStringLiteral("cxGrid1DBViewPagF")});
  GridMenu("PopupFatF", cxGrid2DBTableFatF, {"ActionFatMod", "ActionFatDel", "ActionFatNew", "ActionScadFat"},
           {QStringLiteral("cxGrid2DBTableFatF")});
  GridMenu("PopupScadF", cxGrid3DBTableViewScadF, {"ActionScadMod", "ActionScadDel", "ActionScadNew"},
           {QStringLiteral("cxGrid3DBTableViewScadF")});
}

void TMainContabFornFrm::BuildChart() {
  IBQueryGrafico = new ds::SqlDataSet(this);
  IBQueryGrafico->setObjectName(QStringLiteral("IBQueryGrafico"));
  // Gives one row per year that has records, oldest first; a year without any is absent and so
  // gets no bar. The sums are taken in the database and do not depend on the filters of the
  // window's grids.
  IBQueryGrafico->setSelectSQL(QStringLiteral(
      "select EXTRACT(YEAR FROM m.data) as ANNO, sum(m.importo) as IMPORTO, sum(m.importoiva) as IVA, "
      "sum(m.importora) as RA, sum(m.importo_tasse) as BOLLI from contab m where m.codice_cliente = :codice_cliente "
      "and m.tipo = :tipo and EXTRACT(YEAR FROM m.data) >= :annoval group by EXTRACT(YEAR FROM m.data) order by 1"));
  IBQueryGrafico->addCalcField(QStringLiteral("TOTALE"), ds::FieldType::Currency);
  // A sum over nothing but nulls is null in SQL, so null parts are skipped and count as zero. With
  // IMPORTO 1000, IVA 220, RA null and BOLLI 2 the total is 1222. The amounts are added with the
  // sign they are stored with.
  IBQueryGrafico->onCalcFields = [](ds::DataSet& d) {
    Currency t;
    for (const char* f : {"IMPORTO", "IVA", "RA", "BOLLI"}) {
      ds::Field& x = d.fieldByName(QString::fromLatin1(f));
      if (!x.isNull()) t += x.asCurrency();
    }
    d.fieldByName(QStringLiteral("TOTALE")).setValue(QVariant::fromValue(t));
  };
  PanelGrafico = new QWidget;
  PanelGrafico->setObjectName(QStringLiteral("PanelGrafico"));
  auto* v = new QVBoxLayout(PanelGrafico);
  auto* subject = new QHBoxLayout;
  subject->addWidget(new QLabel(QStringLiteral("Dati statistici relativi a:")));
  RBFatture = new QRadioButton(QStringLiteral("Fatture"));
  RBFatture->setObjectName(QStringLiteral("RBFatture"));
  RBFatture->setChecked(true);
  RBPagamenti = new QRadioButton(QStringLiteral("Pagamenti"));
  RBPagamenti->setObjectName(QStringLiteral("RBPagamenti"));
  subject->addWidget(RBFatture);
  subject->addWidget(RBPagamenti);
  subject->addStretch(1);
  v->addLayout(subject);
  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("Importi per anno"));
  chart->legend()->hide();
  ChartView = new QChartView(chart);
  ChartView->setObjectName(QStringLiteral("ChartView"));
  ChartView->setMinimumHeight(200);
  FGraficoModel = contab::Columns(new TFornModel(IBQueryGrafico, this),
                          {{"ANNO", "Anno"}, {"IMPORTO", "Importo"}, {"IVA", "Iva"}, {"RA", "R.A."}, {"BOLLI", "Bolli"},
                           {"TOTALE", "Totale"}});
  cxGridGrafico = new QTableView;
  cxGridGrafico->setObjectName(QStringLiteral("cxGridGrafico"));
  cxGridGrafico->setModel(FGraficoModel);
  cxGridGrafico->verticalHeader()->hide();
  auto* split = new QSplitter;
  split->addWidget(ChartView);
  split->addWidget(cxGridGrafico);
  split->setStretchFactor(0, 2);
  v->addWidget(split, 1);
  PanelGrafico->hide();
  // Listening to one of the two buttons is enough: they share a parent and exclude each other, so
  // each switch toggles RBFatture exactly once. While the panel is hidden no query is run, since
  // opening it reloads the data anyway.
  connect(RBFatture, &QRadioButton::toggled, this, [this] {
    if (!PanelGrafico->isHidden()) RefreshChart();
  });
}

void TMainContabFornFrm::BuildToolbars() {
  QToolBar* an = CommandBar("TBToolbar1AnForn", "Anagrafica",
                            {"ActionAnagr", "ActionNuovaAn", "ActionSearchAn", "ActionChiudiAn", "ActionAnLettera"});
  QToolBar* cont = CommandBar("TBXToolbarContForn", "Contabilità", {"ActionPagNew", "ActionFatNew", "ActionScadNew"});
  addToolBar(an);
  addToolBar(cont);
  cont->addAction(dmshared::Command(*DMClt, cmd::ActionFornDelAll));
  // print menu of the group
  BuildPrintMenu({"ActionStampa", "ActionPreview", "ActionStampaPdf", "ActionStampeImpMemPdf"});
  // Gives the report the chart's own query under the name frDBGrafico; BuildChart must have
  // created it by now.
  frxReport->SetDataSet(QStringLiteral("frDBGrafico"), IBQueryGrafico);  // "Grafico Fornitore"
  ui::AddMenuButton(cont, TBXSubmenuStampa);

  ActionRegMov = cont->addAction(QStringLiteral("Reg Movimenti"));
  ActionRegMov->setObjectName(QStringLiteral("ActionRegMov"));
  ActionRegMov->setToolTip(QStringLiteral("Registrazione movimenti generali\r\ncon possibilita di allegare un documento"));
  connect(ActionRegMov, &QAction::triggered, this, [this] { RegMovimenti(); });
  ActionGrafico = cont->addAction(QStringLiteral("Grafico"));
  ActionGrafico->setObjectName(QStringLiteral("ActionGrafico"));
  ActionGrafico->setToolTip(QStringLiteral("Mostra grafico totale fatturato/pagato negli ultimi 5 anni"));
  ActionGrafico->setCheckable(true);
  // Connected to toggled rather than triggered, so that SetReadOnly unchecking the button in code
  // also closes the panel and its query.
  connect(ActionGrafico, &QAction::toggled, this, [this](bool on) { MostraGrafico(on); });
  ActionCopiaGrafico = cont->addAction(QStringLiteral("Copia grafico"));
  ActionCopiaGrafico->setObjectName(QStringLiteral("ActionCopiaGrafico"));
  ActionCopiaGrafico->setToolTip(QStringLiteral("Copia il grafico come bitamp negli appunti"));
  connect(ActionCopiaGrafico, &QAction::triggered, this, [this] { CopiaGrafico(); });
  // Runs after the last action has been added, so that the label setting reaches the buttons made
  // here as well as the data module's commands.
  for (QToolBar* t : {an, cont}) contab::ApplyLabels(t);

  // the filters
  auto* filters = new QWidget;
  auto* fl = new QHBoxLayout(filters);
  fl->setContentsMargins(2, 0, 2, 0);
  RBPeriodo = new QRadioButton(QStringLiteral("Mostra dal periodo selezionato"));
  RBPeriodo->setObjectName(QStringLiteral("RBPeriodo"));
  RBTutto = new QRadioButton(QStringLiteral("Mostra tutto"));
  RBTutto->setObjectName(QStringLiteral("RBTutto"));
  EditPeriodo = new QDateEdit;
  EditPeriodo->setObjectName(QStringLiteral("EditPeriodo"));
  EditPeriodo->setCalendarPopup(true);
  EditPeriodo->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  CBFatDaPagare = new QCheckBox(QStringLiteral("Solo fatture da pagare"));
  CBFatDaPagare->setObjectName(QStringLiteral("CBFatDaPagare"));
  CBMostraTutto = nullptr;
  for (QWidget* w : std::initializer_list<QWidget*>{RBPeriodo, EditPeriodo, RBTutto, CBFatDaPagare}) fl->addWidget(w);
  fl->addStretch(1);
  // Choosing RBTutto unchecks RBPeriodo, so this one handler covers both directions and the
  // filters are applied once per switch. The pair does not interfere with the chart's radio
  // buttons, which have a different parent widget.
  connect(RBPeriodo, &QRadioButton::toggled, this, [this](bool on) {
    EditPeriodo->setEnabled(on);
    ApplicaFiltri();
  });
  connect(CBFatDaPagare, &QCheckBox::toggled, this, [this] { ApplicaFiltri(); });
  connect(EditPeriodo, &QDateEdit::dateChanged, this, [this] { ApplicaFiltri(); });

  // notes' toolbar
  auto* notesBar = new QToolBar(QStringLiteral("Note"));
  ActionNoteModifica = notesBar->addAction(QStringLiteral("Modifica"));
  ActionNoteModifica->setObjectName(QStringLiteral("ActionNoteModifica"));
  ActionNoteModifica->setToolTip(QStringLiteral("Modifica il testo con il mini editor"));
  connect(ActionNoteModifica, &QAction::triggered, this, [this] { ModificaNote(); });

  // layout: filters, summary | notes, chart, grids
  auto* central = new QWidget;
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(2, 2, 2, 2);
  v->addWidget(filters);
  auto* top = new QSplitter;
  top->addWidget(PanelSummary);
  auto* notes = new QWidget;
  auto* nl = new QVBoxLayout(notes);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->addWidget(new QLabel(QStringLiteral("Note generali per il fornitore ")));
  nl->addWidget(notesBar);
  nl->addWidget(RichEditNote, 1);
  top->addWidget(notes);
  top->setStretchFactor(1, 1);
  auto* vertical = new QSplitter(Qt::Vertical);
  vertical->addWidget(top);
  vertical->addWidget(PanelGrafico);
  auto* grids = new QSplitter;
  // Stacks a bold caption over one or two grids; with two, the upper one gets twice the stretch of
  // the lower, as for the invoices above their lines.
  auto panel = [](const char* caption, QWidget* a, QWidget* b = nullptr) {
    auto* p = new QWidget;
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(caption))));
    l->addWidget(a, 2);
    if (b) l->addWidget(b, 1);
    return p;
  };
  grids->addWidget(panel("Pagamenti", cxGrid1DBViewPagF));
  grids->addWidget(panel("Fatture", cxGrid2DBTableFatF, cxGrid2DBTableDetFatF));
  grids->addWidget(panel("Scadenze", cxGrid3DBTableViewScadF));
  vertical->addWidget(grids);
  // Index 2 is the row of grids, after the top part and the chart panel: it takes the extra height
  // when the window grows. Inserting another part before it means changing this index.
  vertical->setStretchFactor(2, 1);
  v->addWidget(vertical, 1);
  setCentralWidget(central);
}

// --- showing and activation

void TMainContabFornFrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // A window can be shown many times, for instance after being minimised; the setup below belongs
  // to the first time only.
  if (FShown) return;
  FShown = true;
  dmshared::StatoActionListContabForn(*DMClt);
  ShowHeadingColumns({{cxGrid1DBViewPagF, FPagModel}, {cxGrid2DBTableFatF, FFatModel}});
  // the captions of the invoices' user flags
  InvoiceFlagCaptions(FFatModel, "FatFornDlg",
                      {{"FLAG1", "FLAG1"}, {"FLAG2", "FLAG2"}, {"FLAG3", "FLAG3"}, {"FLAG4", "SALDATA_STESSO_ANNO"}});
  // First run that has an effect, now that the constructor has cleared FSettingUp: it switches on
  // the restored filters and brings the totals into line with them.
  ApplicaFiltri();
  FormActivate();
}

// --- state

void TMainContabFornFrm::ShowSummary() {
  ds::SqlDataSet* c = dmshared::IBCart(*DMClt);
  const bool folder = c->active() && !c->isEmpty();
  // Captions and headings are labels of the same panel but have no "Field" property, so they are
  // passed over. With no folder open, or with a null or missing column, the value is blanked so
  // that no figure of an earlier supplier stays on screen.
  for (QLabel* l : PanelSummary->findChildren<QLabel*>()) {
    const QString field = l->property("Field").toString();
    if (field.isEmpty()) continue;
    ds::Field* f = folder ? c->findField(field) : nullptr;
    l->setText(f && !f->isNull() ? contab::CurrencyText(f->asCurrency()) : QString());
  }
}

void TMainContabFornFrm::SetReadOnly() {
  // An id of zero or less means that no supplier is open; the summary, chart and notes commands
  // are then disabled.
  const bool supplier = dmshared::Patient(*DMClt).CurId() > 0;
  PanelSummary->setEnabled(supplier);
  ActionGrafico->setEnabled(supplier);
  ActionNoteModifica->setEnabled(supplier);
  // Unchecking runs MostraGrafico(false), which closes the query, so the chart of one supplier is
  // not left standing for another. The two lines that hide the panel and the copy command are
  // still needed, because no signal comes when the button was already up, as on the call from the
  // constructor.
  if (ActionGrafico->isChecked()) ActionGrafico->setChecked(false);
  PanelGrafico->hide();
  ActionCopiaGrafico->setVisible(false);
  ShowSummary();
}

void TMainContabFornFrm::ApplicaFiltri() {
  if (FSettingUp) return;
  ds::SqlDataSet *fat = dmshared::Money(*DMClt).IBContabFat, *pag = dmshared::Money(*DMClt).IBContabPag;
  const bool periodo = RBPeriodo->isChecked();
  // Switches a filter only when its state changes. If it was on and stays on, the criteria may
  // have moved, for example the date from 1 January to 1 March, so the rows are tested again; a
  // filter that was off and stays off costs nothing.
  auto apply = [](ds::SqlDataSet* d, bool on) {
    if (d->filtered() != on) d->setFiltered(on);
    else if (on && d->active()) d->refilter();
  };
  try {
    // Invoices are filtered when either criterion is on, payments only by period. With "Mostra
    // tutto" and "Solo fatture da pagare" both checked, the invoices are filtered while the
    // payments show in full.
    apply(fat, CBFatDaPagare->isChecked() || periodo);
    apply(pag, periodo);
    // Comes after both filters are in their new state, and before ShowSummary, which displays the
    // results. If something throws, the user sees the error and the summary is still repainted.
    dmshared::Money(*DMClt).RecalcAccountTotals();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
  ShowSummary();
}

// Runs on every change of the chart button. The query is open only while the panel is in use;
// closing it also empties the small grid beside the chart.
void TMainContabFornFrm::MostraGrafico(bool on) {
  PanelGrafico->setVisible(on);
  ActionCopiaGrafico->setVisible(on);
  if (on) RefreshChart();
  else IBQueryGrafico->close();
}

void TMainContabFornFrm::RefreshChart() {
  IBQueryGrafico->close();
  // The query has no connection of its own and takes that of the folder dataset; it is closed just
  // above, before the connection and the parameters change.
  if (IBQueryGrafico->database() != dmshared::IBCart(*DMClt)->database())
    IBQueryGrafico->setDatabase(dmshared::IBCart(*DMClt)->database());
  IBQueryGrafico->setParam(QStringLiteral("codice_cliente"), dmshared::Patient(*DMClt).CurId());
  // In CONTAB kind 8 is a supplier payment and 7 a supplier invoice.
  IBQueryGrafico->setParam(QStringLiteral("tipo"), RBPagamenti->isChecked() ? 8 : 7);
  IBQueryGrafico->setParam(QStringLiteral("annoval"), QDate::currentDate().year() - 5);
  QChart* chart = ChartView->chart();
  chart->removeAllSeries();
  for (QAbstractAxis* a : chart->axes()) {
    chart->removeAxis(a);
    // removeAxis hands ownership back to the caller, so the old axes must be deleted here or each
    // refresh would leave them behind. Series and axes are cleared before the query is opened, so
    // a failed query leaves an empty chart rather than old bars.
    delete a;
  }
  try {
    IBQueryGrafico->open();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  auto* set = new QBarSet(QStringLiteral("Totale"));
  QStringList years;
  double top = 0;
  IBQueryGrafico->fetchAll();
  // Years and totals are appended in the same pass, because a bar finds its label by position
  // alone.
  for (IBQueryGrafico->first(); !IBQueryGrafico->eof(); IBQueryGrafico->next()) {
    years << QString::number(IBQueryGrafico->fieldByName(QStringLiteral("ANNO")).asInteger());
    const double t = IBQueryGrafico->fieldByName(QStringLiteral("TOTALE")).asCurrency().toDouble();
    *set << t;
    top = std::max(top, t);
  }
  auto* series = new QBarSeries;
  series->append(set);
  chart->addSeries(series);
  auto* x = new QBarCategoryAxis;
  x->append(years);
  chart->addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);
  auto* y = new QValueAxis;
  // Leaves a tenth of free space above the tallest bar: with a highest total of 5000 the axis ends
  // at 5500. Without rows, or with no total above zero, it runs from 0 to 1 so that the range
  // never has zero height.
  y->setRange(0, top > 0 ? top * 1.1 : 1);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
  // The loop leaves the dataset at its end; this puts the grid beside the chart back on the first
  // year.
  IBQueryGrafico->first();
}

void TMainContabFornFrm::CopiaGrafico() {
  // Copies the view as it is drawn now, so the picture has the size the chart has on screen.
  QApplication::clipboard()->setPixmap(ChartView->grab());
  ui::information(QStringLiteral("Il grafico è stato copiato negli appunti come Bitmap"));
}

void TMainContabFornFrm::ModificaNote() {
  ds::DataSet* notes = dmshared::IBCartNoteCont(*DMClt);
  // Without an open notes row there is nowhere to store the text, so the editor is not opened at
  // all.
  if (!notes || !notes->active() || notes->isEmpty()) return;
  TRichMainForm editor(this);
  editor.LoadRtf(notes->fieldByName(QStringLiteral("NOTE_CONTABILI")).asString().toLatin1());
  // Clears the mark that loading may have set, so that Modified() afterwards reports only what the
  // user changed. Whether to save depends on that mark and not on how the dialog was closed.
  editor.SetModified(false);
  editor.exec();
  if (!editor.Modified()) return;
  try {
    if (!notes->isEditing()) notes->edit();
    notes->fieldByName(QStringLiteral("NOTE_CONTABILI")).setAsString(QString::fromLatin1(editor.SaveRtf()));
    notes->post();
  } catch (const std::exception& e) {
    // Cancelling drops the rejected edit, so the shared notes dataset is not left in edit state
    // with text that could not be stored.
    if (notes->isEditing()) notes->cancel();
    ui::error(ds::errorText(e));
    return;
  }
  RichEditNote->moveCursor(QTextCursor::End);
}

// Opens the current record of a grid through the data module's commands, or starts a new one when
// there is none: code 1 triggers ActionFatMod with invoices present and ActionFatNew without.
// Codes outside 0 to 2 are ignored, which protects the table lookup because the code arrives in a
// message.
void TMainContabFornFrm::OpenRecord(int gridCode) {
  static const std::pair<const char*, const char*> commands[] = {
      {"ActionPagNew", "ActionPagMod"}, {"ActionFatNew", "ActionFatMod"}, {"ActionScadNew", "ActionScadMod"}};
  if (gridCode < 0 || gridCode > 2) return;
  ds::DataSet* d = gridCode == 0 ? static_cast<ds::DataSet*>(dmshared::Money(*DMClt).IBContabPag)
                   : gridCode == 1 ? static_cast<ds::DataSet*>(dmshared::Money(*DMClt).IBContabFat)
                                   : static_cast<ds::DataSet*>(dmshared::Money(*DMClt).IBContabScad);
  const bool empty = !d->active() || d->isEmpty();
  dmshared::Command(*DMClt, QString::fromLatin1(empty ? commands[gridCode].first : commands[gridCode].second))
      ->trigger();
}

bool TMainContabFornFrm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick)
    if (auto* g = qobject_cast<QTableView*>(o->parent()); g && g->property("GridCode").isValid()) {
      const int code = g->property("GridCode").toInt();
      if (code >= 0) ipc::PostMessage(Handle(), MsgApriRecord, ipc::WPARAM(code), 0);
      // The double-click is consumed for the invoice lines too, whose code -1 posts nothing, so
      // the view's own handling does not run either.
      return true;
    }
  return QMainWindow::eventFilter(o, e);
}

ipc::LRESULT TMainContabFornFrm::Message(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgPrimaDiStampa:
      // The variable is set only if the loaded report declares it. The inner single quotes are
      // part of the value, which makes it a string constant for the report's expressions.
      if (frxReport && frxReport->VariableExists(QStringLiteral("tipo_statistiche")))
        frxReport->SetVariable(QStringLiteral("tipo_statistiche"),
                               RBPagamenti->isChecked() ? QStringLiteral("'Pagamenti'") : QStringLiteral("'Fatture'"));
      return 0;
    case MsgModoEtichette:
      // Covers every toolbar of the window, including the one over the notes.
      for (QToolBar* t : findChildren<QToolBar*>()) contab::ApplyLabels(t);
      return 0;
    case MsgChiudiRigheFattura: return 0;  // the lines follow the current invoice
    case MsgApriRecord: OpenRecord(int(w)); return 0;
    default: return ipc::DefWindowProc(h, msg, w, l);
  }
}

// --- general movements

void TMainContabFornFrm::RegMovimenti() { TRegMovDlg::OpenFromSupplierFolder(this); }

// --- closing

void TMainContabFornFrm::SaveState() {
  ds::SqlDataSet *fat = dmshared::Money(*DMClt).IBContabFat, *pag = dmshared::Money(*DMClt).IBContabPag;
  try {
    // The old handlers go back before the filter states, so that switching a filter on again tests
    // the rows with the old rule and not with this window's. Errors are swallowed because the
    // destructor may be the caller and the layouts and choices below should still be saved.
    fat->onFilterRecord = FOldFatFilter;
    pag->onFilterRecord = FOldPagFilter;
    fat->setFiltered(FOldFatFiltered);
    pag->setFiltered(FOldPagFiltered);
  } catch (...) {
  }
  if (IsSaveWindow)
    SaveLayouts({{cxGrid1DBViewPagF, "cxGrid1DBViewPagF"},
                 {cxGrid2DBTableFatF, "cxGrid2DBTableFatF"},
                 {cxGrid3DBTableViewScadF, "cxGrid3DBTableViewScadF"},
                 {cxGrid2DBTableDetFatF, "cxGrid2DBTableDetFatF"}});
  settings::UserRegistry reg;
  if (reg.OpenKey(kFornKey, true)) {
    // Written as ISO text, for example 2024-01-01, because the constructor parses it in that
    // format, whatever the display format of the date box.
    reg.WriteString(QStringLiteral("Periodo"), EditPeriodo->date().toString(Qt::ISODate));
    reg.WriteBool(QStringLiteral("MostraTutto"), RBTutto->isChecked());
    reg.WriteBool(QStringLiteral("Fat da Pagare"), CBFatDaPagare->isChecked());
  }
}

void TMainContabFornFrm::closeEvent(QCloseEvent* e) {
  // A repeated close is simply accepted: the filters, the stored state and the supplier have been
  // dealt with the first time.
  if (FClosed) return e->accept();
  FormDeactivate();
  dmshared::SetContabForn(*DMClt, false);
  SaveState();
  // Set before the supplier is closed below, so that a second close request arriving during that
  // call, and later the destructor, find the work done. The action states are updated last, when
  // the supplier is no longer open.
  FClosed = true;
  dmshared::Patient(*DMClt).ActionChiudiAnExecute();
  dmshared::UpdateActionStates(*DMClt);
  e->accept();
}

void RegisterContabFornWindow() {
  // Stores only a function: the window is built when the dialog list calls it, not at
  // registration.
  DMDialogs().MainContabForn = [] { return contab::OpenDocumentWindow([] { return new TMainContabFornFrm; }); };
}
