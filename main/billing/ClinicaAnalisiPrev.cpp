/*
 * Shows the chart rows of a quote in an editable in-memory copy, with totals by type, and writes
 * the changed rows back on confirmation. Riempi copies the chart into kbmClin, and two filtered
 * views of one model show the rows inside the quote and the others. An edit passes through
 * RegolaCampo, which keeps the prices of a row consistent, and the post marks the row in DIRTY.
 * Scrivi later carries only the marked rows to the chart, matching them by AUTOID. The flag
 * isloading silences the data set handlers while the program itself writes, and m_rulesBusy keeps
 * the price rules from calling themselves.
 */
#include "ClinicaAnalisiPrev.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMCltMenu.h"
#include "DMCltTerList.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FormSaver.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RecOp.h"
#include "RegPagWidgets.h"
#include "SqlDataSet.h"

using namespace billing;

namespace {

// Also the prefix of the names under which the grids' layouts are stored, so layouts saved under
// another name are not found again.
const QString formName = QStringLiteral("clinicaAnalisiPrevFrm");

// The chart row's columns the list copies, in the list's order.
const char* const copied[] = {"DATA",  "DENTE",       "TERAPIA",  "DESCRIZIONE", "AUTOID",    "PROGRESSIVO", "TIPO",
                              "DOTTORE", "PREZZO",    "PREZZOSC", "PREZZO_CONV", "FATTO",     "DATAFATTO",   "COLORE",
                              "DATA_PAGATO", "IDFATT", "IDPAG",   "STATO",       "SCONV",     "SIGLACONV",   "PAG_OP"};
// What the write-back always writes.
const char* const written[] = {"TIPO", "DOTTORE", "IDPAG", "IDFATT", "DATA_PAGATO", "STATO", "SCONV", "SIGLACONV", "PAG_OP"};

struct Caption {
  const char* field;
  const char* caption;
};
// The order here is the column order of the model. PROGRESSIVO is copied from the chart but not
// listed, so it has no column in the grids.
const Caption captions[] = {{"DATA", "Data"},          {"DENTE", "Zona"},          {"TERAPIA", "Ter."},
                            {"DESCRIZIONE", "Descr."}, {"TIPO", "Tip."},           {"DOTTORE", "Op."},
                            {"PREZZO", "Pr. List."},   {"PREZZOSC", "Pr."},        {"PREZZO_CONV", "Pr. Conv."},
                            {"PREZZO_PAZ", "Pr. Paz"}, {"FATTO", "F."},            {"DATAFATTO", "Data F."},
                            {"DIRTY", "Variato"},      {"COLORE", "Colore"},       {"DATA_PAGATO", "Data Pag."},
                            {"IDFATT", "Fatt."},       {"IDPAG", "Pag."},          {"STATO", "Stato"},
                            {"SCONV", "Tipo Conv."},   {"SIGLACONV", "Sigla conv."}, {"PAG_OP", "Pagato Op. il"},
                            {"CONSOLIDATO", "Consolid."}, {"AUTOID", "AUTOID"}};
const char* const hiddenByDefault[] = {"DATAFATTO", "DATA_PAGATO", "SCONV", "SIGLACONV", "PAG_OP", "CONSOLIDATO", "AUTOID"};

// A blank state counts as "0", that is, inside the quote; any other text puts the row in the
// second grid.
bool inQuote(const QString& stato) { return stato.trimmed().isEmpty() || stato.trimmed() == QLatin1String("0"); }

// Two of these over the same model, with opposite flags, split the rows: each row passes exactly
// one of them.
class StateFilter : public QSortFilterProxyModel {
public:
  StateFilter(bool quote, int column, QObject* parent) : QSortFilterProxyModel(parent), m_quote(quote), m_column(column) {}

protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // Reads the raw value, not the words that AnalisiDelegate paints for the state.
    return inQuote(sourceModel()->index(row, m_column, parent).data(Qt::EditRole).toString()) == m_quote;
  }

private:
  bool m_quote;
  int m_column;
};

// "Si"/"No" for the links, the quote states, the colour block.
class AnalisiDelegate : public QStyledItemDelegate {
public:
  AnalisiDelegate(ds::DataSetModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}
  // Changes only what is painted; editors and filters go on working with the stored value.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    const QString field = fieldOf(index);
    if (field == QLatin1String("IDFATT") || field == QLatin1String("IDPAG")) {
      // A null link reads as 0 and so shows "No".
      o->text = index.data(Qt::EditRole).toInt() > 0 ? QStringLiteral("Si") : QStringLiteral("No");
    } else if (field == QLatin1String("STATO")) {
      static const char* const names[] = {"Inc", "Esc", "NA", "Esc NA", "Esc Non Vis"};
      const QString s = index.data(Qt::EditRole).toString().trimmed();
      bool ok = false;
      const int i = s.isEmpty() ? 0 : s.toInt(&ok);
      // Blank shows "Inc", "3" shows "Esc NA"; a number outside 0 to 4 or a text that is no number
      // is shown as it is stored.
      o->text = (s.isEmpty() || ok) && i >= 0 && i <= 4 ? QString::fromLatin1(names[i]) : s;
    } else if (field == QLatin1String("COLORE") && DMClt) {
      // The colour depends on the operator and type of the same row and on the chart list's
      // colouring mode, so the cell is worked out at each painting. White stands in when no valid
      // colour results.
      TTerapieCell cell;
      cell.colourColumn = true;
      cell.colour = index.data(Qt::EditRole);
      cell.colourByOperator = DMClt->cxDBTreeListClin && DMClt->cxDBTreeListClin->ColorByOperator;
      cell.operatorCode = sibling(index, "DOTTORE").toString().trimmed();
      cell.typeCode = sibling(index, "TIPO").toString().trimmed();
      const TTerapieCellLook look = TerapieCellLook(cell, DMClt->listColoriOp, DMClt->listColoriTip, QColor(Qt::white));
      o->backgroundBrush = look.background.isValid() ? look.background : QColor(Qt::white);
      o->text.clear();
    }
  }

private:
  // The proxies keep the model's columns.
  QString fieldOf(const QModelIndex& index) const {
    const ds::Field* f = m_model->columnField(index.column());
    return f ? f->fieldName().toUpper() : QString();
  }
  QVariant sibling(const QModelIndex& index, const char* field) const {
    const int c = m_model->columnOf(QString::fromLatin1(field));
    // A column missing from the model gives a null value, which the callers turn into an empty
    // code.
    return c < 0 ? QVariant() : index.sibling(index.row(), c).data(Qt::EditRole);
  }
  ds::DataSetModel* m_model;
};

Currency money(const ds::DataSet* d, const char* f) { return MoneyOf(const_cast<ds::DataSet*>(d), QString::fromLatin1(f)); }

}  // namespace

// Works on values alone. The edited field already holds its new value in now, while old is what it
// held before; comparing with old tells whether the list price and the actual price were equal
// until this edit.
TAnalisiPrezzi RegolaPrezzi(TAnalisiPrezzi now, const QString& field, Currency old) {
  const QString f = field.toUpper();
  if (f == QLatin1String("PREZZO")) {
    // With both prices at 100 and 30 by agreement, a list price of 120 also takes the actual price
    // to 120 and the patient's share to 90. Had the actual price been 80, it would stay 80, with a
    // share of 50.
    if (now.prezzoSc == old) now.prezzoSc = now.prezzo;
  } else if (f == QLatin1String("PREZZOSC")) {
    if (now.prezzo == old) now.prezzo = now.prezzoSc;
  } else if (f == QLatin1String("PREZZO_PAZ")) {
    // The patient's share works backwards: from 100 with 30 by agreement, typing 50 gives a price
    // of 80. The list price follows only if it equalled the actual price, so that comparison must
    // come before prezzoSc is overwritten.
    const Currency price = now.prezzoPaz + now.prezzoConv;
    if (now.prezzo == now.prezzoSc) now.prezzo = price;
    now.prezzoSc = price;
    return now;
  } else if (f != QLatin1String("PREZZO_CONV")) {
    return now;
  }
  // A change of PREZZO_CONV comes straight here: both prices stay and only the patient's share
  // moves.
  now.prezzoPaz = now.prezzoSc - now.prezzoConv;
  return now;
}

// The consolidation day itself is included: a row done on that day is consolidated, one done the
// day after is not. Without a valid consolidation date, or without a done date on the row, the
// answer is false.
bool Consolidata(const QString& fatto, const QDate& dataFatto, const QDate& consolid) {
  return consolid.isValid() && fatto.trimmed() == QLatin1String("1") && dataFatto.isValid() && dataFatto <= consolid;
}

TclinicaAnalisiPrevFrm::TclinicaAnalisiPrevFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(formName);
  setWindowTitle(QStringLiteral("Analisi Preventivo"));
  kbmClin = new ds::MemDataSet(this);
  kbmClin->setObjectName(QStringLiteral("kbmClin"));
  ds::DataSet* clin = DMClt ? static_cast<ds::DataSet*>(DMClt->IBClin) : nullptr;
  for (const char* name : copied) {
    const QString n = QString::fromLatin1(name);
    // With the chart open, the copy takes each column's type and size from it; otherwise they are
    // derived from the column name below.
    const ds::Field* src = clin && clin->active() ? clin->findField(n) : nullptr;
    if (src) {
      ds::FieldDef def = src->def();
      // The copy has to accept every value the chart holds, so the chart's own restrictions are
      // dropped; SolaLettura puts back the ones this list needs.
      def.readOnly = def.required = def.calculated = false;
      // A size of 10 becomes 11, while a size of 0 stays 0.
      if (n == QLatin1String("TERAPIA")) def.size = qMax(def.size, 0) ? def.size + 1 : 0;  // room for the "*" of an attached row
      kbmClin->addFieldDef(def);
    } else {
      // Fallback by name: the prefix "DATA" covers DATA, DATAFATTO and DATA_PAGATO, the prefix
      // "PREZZO" all the amounts, and whatever matches nothing becomes a 200 character text.
      const bool amount = n.startsWith(QLatin1String("PREZZO"));
      const bool date = n.startsWith(QLatin1String("DATA")) || n == QLatin1String("PAG_OP");
      const bool number = n == QLatin1String("AUTOID") || n == QLatin1String("PROGRESSIVO") || n == QLatin1String("IDFATT") ||
                          n == QLatin1String("IDPAG") || n == QLatin1String("COLORE");
      kbmClin->addField(n, amount ? ds::FieldType::Currency : date ? ds::FieldType::Date : number ? ds::FieldType::Integer
                                                                                                 : ds::FieldType::String,
                        amount || date || number ? 0 : 200);
    }
  }
  kbmClin->addField(QStringLiteral("PREZZO_PAZ"), ds::FieldType::Currency);
  kbmClin->addField(QStringLiteral("DIRTY"), ds::FieldType::Integer);
  kbmClin->addField(QStringLiteral("CONSOLIDATO"), ds::FieldType::Boolean);
  kbmClin->open();
  // Comes after every column has been added, because it looks up CONSOLIDATO by name too.
  SolaLettura(true);
  // A change to any of these five runs RegolaCampo, including changes made by program code;
  // filling and rule writes are told apart by the flags tested there.
  for (const char* f : {"PREZZO", "PREZZOSC", "PREZZO_CONV", "PREZZO_PAZ", "FATTO"})
    kbmClin->setFieldChangeHandler(QString::fromLatin1(f), [this](ds::Field& field) { RegolaCampo(field); });
  // Aborting here stops an edit of a consolidated row whichever way it starts, even if the grid's
  // edit triggers let it through.
  kbmClin->beforeEdit = [this](ds::DataSet&) {
    if (!isloading && !m_rulesBusy && RigaBloccata()) throw ds::Abort();
  };
  kbmClin->beforePost = [this](ds::DataSet& d) {
    // The fill and the write-back post rows with DIRTY at 0; without this return they would be
    // marked as changed again.
    if (isloading) return;
    ds::Field& dirty = d.fieldByName(QStringLiteral("DIRTY"));
    // Unticking "Variato" in this edit keeps the row out of the write-back.
    if (dirty.oldValue().toInt() == 1 && dirty.asInteger() == 0) return;
    dirty.setValue(1);
  };
  // isdirty speaks for the whole list and is what Scrivi tests first. BtnRicalcola is created
  // further down in the constructor, so no row may be posted before then.
  auto changed = [this](ds::DataSet&) {
    if (isloading) return;
    isdirty = true;
    BtnRicalcola->setEnabled(true);
  };
  kbmClin->afterPost = changed;
  kbmClin->afterDelete = changed;

  kbmTotali = new ds::MemDataSet(this);
  kbmTotali->setObjectName(QStringLiteral("kbmTotali"));
  kbmTotali->addField(QStringLiteral("TIPO"), ds::FieldType::String, 20);
  kbmTotali->addField(QStringLiteral("DESCRIZIONE"), ds::FieldType::String, 60);
  kbmTotali->addField(QStringLiteral("PREZZO"), ds::FieldType::Currency);
  kbmTotali->addField(QStringLiteral("PREZZO_CONV"), ds::FieldType::Currency);
  kbmTotali->addField(QStringLiteral("PREZZO_PAZ"), ds::FieldType::Currency);
  kbmTotali->open();

  m_model = new ds::DataSetModel(kbmClin, this);
  QStringList cols;
  for (const Caption& c : captions) cols << QString::fromLatin1(c.field);
  m_model->setColumns(cols);
  for (const Caption& c : captions) m_model->setColumnLabel(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
  connect(m_model, &ds::DataSetModel::errorOccurred, this, [](const QString& m) { ui::error(m); });
  // Both filters keep this position, so the model's column list must not be changed after they are
  // built.
  const int statoColumn = m_model->columnOf(QStringLiteral("STATO"));
  m_inQuote = new StateFilter(true, statoColumn, this);
  m_inQuote->setSourceModel(m_model);
  m_others = new StateFilter(false, statoColumn, this);
  m_others->setSourceModel(m_model);
  m_modelTot = new ds::DataSetModel(kbmTotali, this);
  m_modelTot->setColumns({QStringLiteral("TIPO"), QStringLiteral("DESCRIZIONE"), QStringLiteral("PREZZO"), QStringLiteral("PREZZO_CONV"),
                          QStringLiteral("PREZZO_PAZ")});
  m_modelTot->setColumnLabel(QStringLiteral("PREZZO"), QStringLiteral("Pr."));
  m_modelTot->setColumnLabel(QStringLiteral("PREZZO_CONV"), QStringLiteral("Pr. Conv."));
  m_modelTot->setColumnLabel(QStringLiteral("PREZZO_PAZ"), QStringLiteral("Pr. Paz."));

  auto grid = [this](const char* name, QAbstractItemModel* model) {
    auto* g = new QTableView(this);
    g->setObjectName(QString::fromLatin1(name));
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
  };
  cxGrid1DBTableView1 = grid("cxGrid1DBTableView1", m_inQuote);
  cxGrid2DBTableView1 = grid("cxGrid2DBTableView1", m_others);
  cxGridTotali = grid("cxGridTotali", m_modelTot);
  cxGridTotali->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (QTableView* g : {cxGrid1DBTableView1, cxGrid2DBTableView1}) {
    // The defaults are set before the stored layout is restored, so the user's own choice of
    // columns prevails over them.
    for (const char* h : hiddenByDefault) g->hideColumn(m_model->columnOf(QString::fromLatin1(h)));
    auto* named = new AnalisiDelegate(m_model, g);
    g->setItemDelegate(named);
    ui::RestoreGridLayout(g->horizontalHeader(), formName + QLatin1Char('.') + g->objectName());
    // Makes the data set's current row follow the grid, because RigaBloccata judges the current
    // row of kbmClin. The row number belongs to the filtered view and must be mapped to the model
    // first.
    connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, g](const QModelIndex& i) {
      auto* proxy = static_cast<QSortFilterProxyModel*>(g->model());
      const QModelIndex src = proxy->mapToSource(i);
      if (src.isValid() && !isloading) m_model->setCurrentRow(src.row());
      ApplicaBlocco();
    });
    // "Personalizza Campi": the columns shown.
    g->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this, g](const QPoint& at) {
      QMenu menu;
      QMenu* fields = menu.addMenu(QStringLiteral("Personalizza Campi"));
      for (int c = 0; c < m_model->columnCount(); ++c) {
        QAction* a = fields->addAction(m_model->headerData(c, Qt::Horizontal).toString());
        a->setCheckable(true);
        a->setChecked(!g->isColumnHidden(c));
        // The column is captured by value, and the action takes effect on this grid alone.
        connect(a, &QAction::toggled, g, [g, c](bool on) { g->setColumnHidden(c, !on); });
      }
      menu.exec(g->horizontalHeader()->mapToGlobal(at));
    });
  }

  LabelPrevScont = new QLabel(QStringLiteral("Attenzione: Questo Preventivo ha uno sconto. Le variazioni fatte a mano sui prezzi "
                                             "possono alterare il preventivo automatico."),
                              this);
  LabelPrevScont->setObjectName(QStringLiteral("LabelPrevScont"));
  LabelPrevScont->setWordWrap(true);
  LabelPrevScont->setStyleSheet(QStringLiteral("color: red"));
  // Stays hidden until the caller shows it through SetLabelPrevScont.
  LabelPrevScont->hide();
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  BtnRicalcola = new QPushButton(QStringLiteral("Ricalcola"), this);
  BtnRicalcola->setObjectName(QStringLiteral("BtnRicalcola"));
  BtnRicalcola->setToolTip(QStringLiteral("Ricalcola totali per tipologia"));
  BtnNuovaPrest = new QPushButton(this);
  BtnNuovaPrest->setObjectName(QStringLiteral("BtnNuovaPrest"));
  if (DMClt) {
    QAction* nuova = DMClt->Action(QStringLiteral("ActionNewTer"));
    BtnNuovaPrest->setText(nuova->text().isEmpty() ? QStringLiteral("Nuova prestazione") : nuova->text());
    // The button only triggers the data module's shared action; a new chart row enters this list
    // through Aggiungi.
    connect(BtnNuovaPrest, &QPushButton::clicked, nuova, &QAction::trigger);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnNuovaPrest);
  buttons->addWidget(BtnRicalcola);
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnAnnulla);
  auto* side = new QWidget(this);
  auto* sl = new QVBoxLayout(side);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(cxGrid2DBTableView1, 1);
  sl->addWidget(cxGridTotali, 1);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(cxGrid1DBTableView1);
  split->addWidget(side);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LabelPrevScont);
  lay->addWidget(split, 1);
  lay->addLayout(buttons);
  connect(BtnOk, &QPushButton::clicked, this, &TclinicaAnalisiPrevFrm::Conferma);
  // Closes without calling Scrivi: edits still pending in the in-memory list do not reach the
  // chart.
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnRicalcola, &QPushButton::clicked, this, &TclinicaAnalisiPrevFrm::Ricalcola);

  if (DMClt) {
    // Read once here. Without the data module it stays invalid, and no row counts as consolidated.
    m_consolid = DateOfField(DMClt->IBImpCont, QStringLiteral("DATA_CONSOLID"));
    // The list price column is shown only for discount mode "2". This comes after the layouts are
    // restored and therefore overrides the visibility stored in them.
    const bool manual = TextOf(DMClt->IBCart, QStringLiteral("MOD_SCONTO")) == QLatin1String("2");
    for (QTableView* g : {cxGrid1DBTableView1, cxGrid2DBTableView1})
      g->setColumnHidden(m_model->columnOf(QStringLiteral("PREZZO")), !manual);
  }
  resize(1000, 600);
}

TclinicaAnalisiPrevFrm::~TclinicaAnalisiPrevFrm() {
  // The views are children of the dialog and still exist in this body, so their headers can be
  // read.
  for (QTableView* g : {cxGrid1DBTableView1, cxGrid2DBTableView1})
    ui::SaveGridLayout(g->horizontalHeader(), formName + QLatin1Char('.') + g->objectName());
}

void TclinicaAnalisiPrevFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The list is filled at the first showing only; showing the dialog again must not reload it over
  // the user's work.
  if (m_shown) return;
  m_shown = true;
  Riempi();
}

// The columns the user may not change; the program writes them while filling.
void TclinicaAnalisiPrevFrm::SolaLettura(bool on) {
  for (const char* ro : {"DATA", "DENTE", "TERAPIA", "DESCRIZIONE", "CONSOLIDATO", "AUTOID"})
    kbmClin->fieldByName(QString::fromLatin1(ro)).setReadOnly(on);
}

// Appends the chart's current row. The caller must have set isloading, otherwise the price rules
// would run on half-filled values and the post would mark the row as changed.
void TclinicaAnalisiPrevFrm::CopiaRiga(ds::DataSet& clin) {
  SolaLettura(false);
  // The read-only state comes back even when setting a value or posting throws.
  const auto back = qScopeGuard([this] { SolaLettura(true); });
  kbmClin->append();
  for (const char* name : copied) {
    const QString n = QString::fromLatin1(name);
    if (n == QLatin1String("COLORE")) continue;  // not filled: the cell shows the row's colour
    if (const ds::Field* src = clin.findField(n)) kbmClin->fieldByName(n).setValue(src->value());
  }
  // An attached row of code "T1" is listed as "*T1", so TERAPIA in this list is not the plain
  // code; Scrivi takes the code from the chart instead.
  if (TextOf(&clin, QStringLiteral("PROGRESSIVO")).toInt() >= 1)
    kbmClin->fieldByName(QStringLiteral("TERAPIA")).setAsString(QLatin1Char('*') + TextOf(&clin, QStringLiteral("TERAPIA")));
  // The patient's share is not a chart column: a price of 100 with 30 by agreement gives 70.
  kbmClin->fieldByName(QStringLiteral("PREZZO_PAZ"))
      .setAsCurrency(money(kbmClin, "PREZZOSC") - money(kbmClin, "PREZZO_CONV"));
  kbmClin->fieldByName(QStringLiteral("DIRTY")).setValue(0);
  const bool notAdmin = DMClt && DMClt->OPAv() && !DMClt->RecOpState().State.contains(TOpState::admin);
  // This column only informs; the lock itself is worked out by RigaBloccata from FATTO and
  // DATAFATTO.
  kbmClin->fieldByName(QStringLiteral("CONSOLIDATO"))
      .setAsBoolean(notAdmin && Consolidata(TextOf(kbmClin, QStringLiteral("FATTO")),
                                            DateOfField(kbmClin, QStringLiteral("DATAFATTO")), m_consolid));
  kbmClin->post();
}

void TclinicaAnalisiPrevFrm::Riempi() {
  if (!DMClt) return;
  // The table is emptied below, so pending changes go to the chart first; if that write throws,
  // the list is left as it was.
  if (isdirty) Scrivi();
  ds::SqlDataSet* clin = DMClt->IBClin;
  isloading = true;
  SolaLettura(false);
  kbmClin->disableControls();
  kbmClin->emptyTable();
  if (clin->active()) {
    // Fetching the remaining rows may involve the cursor, so the chart's position is noted and put
    // back at the end.
    const ds::Bookmark here = clin->bookmark();
    clin->disableControls();
    try {
      // Rows read by position: the chart's cursor and its handlers stay still.
      clin->fetchAll();
      // Pairs each copied column with its position in the chart, looked up once and not again for
      // each row. Columns the chart lacks are left out and stay null in the list.
      std::vector<std::pair<QString, int>> idx;
      for (const char* name : copied)
        if (const ds::Field* f = clin->findField(QString::fromLatin1(name))) idx.emplace_back(f->fieldName(), f->index());
      // -1 when the chart has no such column; then no row is shown as attached.
      const int prog = clin->findField(QStringLiteral("PROGRESSIVO")) ? clin->fieldByName(QStringLiteral("PROGRESSIVO")).index() : -1;
      const int ter = clin->fieldByName(QStringLiteral("TERAPIA")).index();
      const bool notAdmin = DMClt->OPAv() && !DMClt->RecOpState().State.contains(TOpState::admin);
      ds::Field& fPaz = kbmClin->fieldByName(QStringLiteral("PREZZO_PAZ"));
      ds::Field& fDirty = kbmClin->fieldByName(QStringLiteral("DIRTY"));
      ds::Field& fCons = kbmClin->fieldByName(QStringLiteral("CONSOLIDATO"));
      for (int i = 0; i < clin->fetchedCount(); ++i) {
        kbmClin->append();
        for (const auto& [name, at] : idx)
          if (name.compare(QLatin1String("COLORE"), Qt::CaseInsensitive) != 0) kbmClin->fieldByName(name).setValue(clin->valueAt(i, at));
        if (prog >= 0 && clin->valueAt(i, prog).toInt() >= 1)
          kbmClin->fieldByName(QStringLiteral("TERAPIA")).setAsString(QLatin1Char('*') + clin->valueAt(i, ter).toString().trimmed());
        fPaz.setAsCurrency(money(kbmClin, "PREZZOSC") - money(kbmClin, "PREZZO_CONV"));
        fDirty.setValue(0);
        fCons.setAsBoolean(notAdmin && Consolidata(TextOf(kbmClin, QStringLiteral("FATTO")),
                                                   DateOfField(kbmClin, QStringLiteral("DATAFATTO")), m_consolid));
        kbmClin->post();
      }
    } catch (const std::exception& e) {
      // The half-filled row is dropped, while the rows copied before the error stay in the list.
      if (kbmClin->isEditing()) kbmClin->cancel();
      ui::error(ds::errorText(e));
    }
    if (clin->bookmarkValid(here)) clin->gotoBookmark(here);
    clin->enableControls();
  }
  kbmClin->enableControls();
  SolaLettura(true);
  kbmClin->first();
  // Cleared before the selection below, because the row change handler moves the data set's cursor
  // only when isloading is off.
  isloading = false;
  if (m_inQuote->rowCount() > 0) cxGrid1DBTableView1->selectRow(0);
  ApplicaBlocco();
  BtnRicalcola->setEnabled(true);
}

// Adds the chart's current row without marking it, so it is written back only once the user edits
// it here.
void TclinicaAnalisiPrevFrm::Aggiungi() {
  if (!DMClt) return;
  isloading = true;
  try {
    CopiaRiga(*DMClt->IBClin);
  } catch (const std::exception& e) {
    // An append left open would otherwise stay pending in the list.
    if (kbmClin->isEditing()) kbmClin->cancel();
    ui::error(ds::errorText(e));
  }
  isloading = false;
}

// Runs after a field has taken its new value, with the previous one still available as oldValue.
void TclinicaAnalisiPrevFrm::RegolaCampo(ds::Field& f) {
  if (isloading || m_rulesBusy) return;
  const QString name = f.fieldName().toUpper();
  m_rulesBusy = true;
  try {
    if (name == QLatin1String("FATTO")) {
      // Today's date is entered only when the row leaves "0" and has no done date; an existing
      // date is kept.
      if (f.oldValue().toString().trimmed() == QLatin1String("0") && f.asString().trimmed() != QLatin1String("0") &&
          kbmClin->fieldByName(QStringLiteral("DATAFATTO")).isNull())
        kbmClin->fieldByName(QStringLiteral("DATAFATTO")).setAsDate(QDate::currentDate());
      // Tells Scrivi to carry FATTO and DATAFATTO too; it holds for the list as a whole, not for
      // this row.
      fattoVariato = true;
    } else {
      // The initialisers follow the member order: list price, actual price, agreement part,
      // patient's share.
      TAnalisiPrezzi p{money(kbmClin, "PREZZO"), money(kbmClin, "PREZZOSC"), money(kbmClin, "PREZZO_CONV"), money(kbmClin, "PREZZO_PAZ")};
      const QVariant oldV = f.oldValue();
      const Currency old = oldV.isNull() ? Currency() : CurrencyOf(oldV);
      p = RegolaPrezzi(p, name, old);
      // Each of these assignments fires this handler again, and m_rulesBusy makes the nested call
      // return at once. PREZZO_CONV is not written because RegolaPrezzi leaves it unchanged.
      kbmClin->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(p.prezzo);
      kbmClin->fieldByName(QStringLiteral("PREZZOSC")).setAsCurrency(p.prezzoSc);
      kbmClin->fieldByName(QStringLiteral("PREZZO_PAZ")).setAsCurrency(p.prezzoPaz);
      prezziVariati = true;
    }
  } catch (...) {
    // Left set after an exception, the flag would switch off the price rules and the check in
    // beforeEdit from then on.
    m_rulesBusy = false;
    throw;
  }
  m_rulesBusy = false;
}

// Judges the current row of kbmClin, with its values as they stand in the list. Administrators are
// exempt where operators are in use.
bool TclinicaAnalisiPrevFrm::RigaBloccata() {
  if (!DMClt || !m_consolid.isValid() || kbmClin->isEmpty()) return false;
  if (DMClt->OPAv() && DMClt->RecOpState().State.contains(TOpState::admin)) return false;
  return Consolidata(TextOf(kbmClin, QStringLiteral("FATTO")), DateOfField(kbmClin, QStringLiteral("DATAFATTO")), m_consolid);
}

void TclinicaAnalisiPrevFrm::ApplicaBlocco() {
  if (isloading) return;
  // Edit triggers belong to a whole grid, not to a row, so they have to be set anew at each change
  // of row.
  const auto triggers = RigaBloccata() ? QAbstractItemView::NoEditTriggers
                                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed;
  for (QTableView* g : {cxGrid1DBTableView1, cxGrid2DBTableView1}) g->setEditTriggers(triggers);
}

void TclinicaAnalisiPrevFrm::Ricalcola() {
  // An edit in progress is posted first so that it counts in the totals; if the post fails, the
  // old totals stay.
  if (kbmClin->isEditing() && !PostShown(*kbmClin)) return;
  QMap<QString, TAnalisiPrezzi> byType;
  // The map sorts by type, so this list keeps the types in the order in which they first appear,
  // and the totals are shown in that order.
  QStringList order;
  const int cTipo = kbmClin->fieldByName(QStringLiteral("TIPO")).index();
  const int cSc = kbmClin->fieldByName(QStringLiteral("PREZZOSC")).index();
  const int cConv = kbmClin->fieldByName(QStringLiteral("PREZZO_CONV")).index();
  const int cPaz = kbmClin->fieldByName(QStringLiteral("PREZZO_PAZ")).index();
  for (int i = 0; i < kbmClin->fetchedCount(); ++i) {
    const QString tipo = kbmClin->valueAt(i, cTipo).toString().trimmed();
    if (!byType.contains(tipo)) order << tipo;
    // A type met for the first time starts from zero amounts. Two rows of one type with prices 100
    // and 50, and agreement parts 30 and 0, add up to 150, 30 and 120 for the patient. Rows of
    // both grids are counted.
    TAnalisiPrezzi& t = byType[tipo];
    t.prezzoSc += CurrencyOf(kbmClin->valueAt(i, cSc));
    t.prezzoConv += CurrencyOf(kbmClin->valueAt(i, cConv));
    t.prezzoPaz += CurrencyOf(kbmClin->valueAt(i, cPaz));
  }
  kbmTotali->disableControls();
  kbmTotali->emptyTable();
  for (const QString& tipo : order) {
    const TAnalisiPrezzi& t = byType[tipo];
    kbmTotali->append();
    kbmTotali->fieldByName(QStringLiteral("TIPO")).setAsString(tipo);
    // The totals' PREZZO column holds the sum of the actual prices (PREZZOSC), not of the list
    // prices.
    kbmTotali->fieldByName(QStringLiteral("PREZZO")).setAsCurrency(t.prezzoSc);
    kbmTotali->fieldByName(QStringLiteral("PREZZO_CONV")).setAsCurrency(t.prezzoConv);
    kbmTotali->fieldByName(QStringLiteral("PREZZO_PAZ")).setAsCurrency(t.prezzoPaz);
    kbmTotali->post();
  }
  kbmTotali->enableControls();
  // Enabled again by the next post or delete in the list, or by a new fill.
  BtnRicalcola->setEnabled(false);
}

// Goes through the marked rows one at a time: find the chart row, copy the values, run what
// follows from a row becoming done, post, then clear the mark. Errors are passed on to the caller
// after the chart's state has been restored.
void TclinicaAnalisiPrevFrm::Scrivi() {
  if (!DMClt) return;
  // Abort tells the caller to stop without a further message; Conferma then keeps the dialog open.
  if (kbmClin->isEditing() && !PostShown(*kbmClin)) throw ds::Abort();
  if (!isdirty) return;
  ds::SqlDataSet* clin = DMClt->IBClin;
  const ds::Bookmark here = clin->bookmark();
  const int old = clin->tag();
  clin->setTag(-1);  // written as they are: the chart's per-row edit rules do not run
  clin->disableControls();
  // Used on success and on failure alike, since the chart must not be left with its tag changed or
  // its controls disabled.
  auto restore = [&] {
    clin->setTag(old);
    if (clin->bookmarkValid(here)) clin->gotoBookmark(here);
    clin->enableControls();
  };
  const bool docs = TextOf(DMClt->IBIMP_CLIN, QStringLiteral("PRESTAZIONI_DOCF")) == QLatin1String("1");
  const int cDirty = kbmClin->fieldByName(QStringLiteral("DIRTY")).index();
  const int cId = kbmClin->fieldByName(QStringLiteral("AUTOID")).index();
  try {
    for (int i = 0; i < kbmClin->fetchedCount(); ++i) {
      if (kbmClin->valueAt(i, cDirty).toInt() != 1) continue;
      const int id = kbmClin->valueAt(i, cId).toInt();
      // A row that is no longer in the chart is passed over.
      if (!clin->locate(QStringLiteral("AUTOID"), id)) continue;
      auto value = [&](const char* f) { return kbmClin->valueAt(i, kbmClin->fieldByName(QString::fromLatin1(f)).index()); };
      // Has to be read before FATTO is overwritten below; it is what shows that the row becomes
      // done in this very write.
      const bool wasDone = TextOf(clin, QStringLiteral("FATTO")) == QLatin1String("1");
      clin->edit();
      // The flag covers the whole list: once any price was edited, the three prices of every
      // marked row are written.
      if (prezziVariati)
        for (const char* f : {"PREZZO", "PREZZOSC", "PREZZO_CONV"}) clin->fieldByName(QString::fromLatin1(f)).setValue(value(f));
      for (const char* f : written)
        if (ds::Field* dst = clin->findField(QString::fromLatin1(f))) dst->setValue(value(f));
      if (fattoVariato)
        for (const char* f : {"FATTO", "DATAFATTO"}) clin->fieldByName(QString::fromLatin1(f)).setValue(value(f));
      // Only the passage to done gets here, so a row that was already done does not trigger the
      // notes, the stock movement and the document again.
      if (!wasDone && TextOf(clin, QStringLiteral("FATTO")) == QLatin1String("1")) {
        // Taken from the chart, where the code has no leading "*".
        const QString code = TextOf(clin, QStringLiteral("TERAPIA"));
        const int prog = IntOf(clin, QStringLiteral("PROGRESSIVO"));
        DMClt->AggiornaNoteCliniche(*clin, 1);
        // The last argument is 0 for a row with PROGRESSIVO 0, otherwise AUTOID less PROGRESSIVO:
        // AUTOID 105 with PROGRESSIVO 2 passes 103.
        DMClt->ScaricaMagazzino(code, TextOf(clin, QStringLiteral("DOTTORE")), prog != 0 ? id - prog : 0);
        if (docs) {
          const int templ = DMClt->TrovaDocumento(code, QStringLiteral("ID_DOC2"));
          // A negative template number means there is no document to add for this code.
          if (templ >= 0) DMClt->AggiungiDocEmettere(templ, false);
        }
      }
      clin->post();
      // Where posting does not commit by itself, each row is committed on its own, so a later
      // failure does not undo the rows already written.
      if (!clin->commitOnPost() && clin->transaction() && clin->transaction()->inTransaction())
        clin->transaction()->commitRetaining();
      // Record numbers start at 1, while the loop's positions start at 0.
      kbmClin->setRecNo(i + 1);
      // Needed for clearing the mark: without it beforePost would act on this post, and beforeEdit
      // would refuse a row that has just become consolidated.
      isloading = true;
      kbmClin->edit();
      // With the mark cleared row by row, a second attempt after an error takes up only the rows
      // still to be written.
      kbmClin->fieldByName(QStringLiteral("DIRTY")).setValue(0);
      kbmClin->post();
      isloading = false;
    }
  } catch (...) {
    isloading = false;
    // The chart row being written when the error came is given up before the cursor is moved back.
    if (clin->isEditing()) clin->cancel();
    restore();
    throw;
  }
  prezziVariati = false;
  restore();
  // Done once for all the rows, after the chart has its tag, position and controls back.
  DMClt->RicalcoloTotali(true, true);
  isdirty = false;
}

// Closes the dialog only when everything was written. On an error the list stays open with the
// remaining rows still marked, so the user can correct them and confirm again.
void TclinicaAnalisiPrevFrm::Conferma() {
  try {
    Scrivi();
  } catch (const ds::Abort&) {
    return;
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Le prestazioni non sono state tutte salvate: ") + ds::errorText(e));
    return;
  }
  accept();
}

namespace {

// Adapts the form to the interface the data module's dialogs are called through; the form is a
// member and lives exactly as long as this object.
class AnalisiDialog : public IClinicaAnalisiPrevDialog {
public:
  TclinicaAnalisiPrevFrm frm;
  void SetLabelPrevScont(bool shown) override { frm.LabelPrevScont->setVisible(shown); }
  void Aggiungi() override { frm.Aggiungi(); }
  bool Execute() override { return frm.exec() == QDialog::Accepted; }
};

}  // namespace

void RegisterAnalisiPrevDialog() {
  // Installs a factory, so each request builds a new dialog with an empty list that is filled when
  // first shown.
  DMDialogs().ClinicaAnalisiPrev = [] { return std::make_unique<AnalisiDialog>(); };
}
