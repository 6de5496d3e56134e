/*
 * Runs the patient accounts window: a folder list, a summary of the current folder, its notes and
 * grids for payments, deposits, invoices and due dates. The datasets and commands belong to the
 * data module DMClt; the window shows them and triggers its actions by name. FormCreate builds the
 * widgets with FSettingUp on, and the first show clears it, so that row changes begin to act. Each
 * grid shares its current row with its dataset, which is why commands find the right record.
 * Double-clicks and the summary print are posted to the window's own handle and come back through
 * Message.
 */
#include "CloudLink.h"
#include "DocumentWindows.h"
#include "MenuButton.h"
#include "MainContab.h"

#include "CartellaSelect.h"
#include "RegFatDataSaldo.h"
#include "RiepContEntePaz.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDir>

#include "ChartRows.h"
#include <QDomDocument>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "ContabRules.h"
#include "ContabWindowParts.h"
#include "DMClt.h"
#include "RecOp.h"
#include "PrezziStruct.h"
#include "DMCltMenu.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DataSetModel.h"
#include "FontText.h"
#include "dbNameUtils.h"
#include "Folders.h"
#include "FormSaver.h"
#include "LMCommon.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "Report.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "Window.h"

namespace {

using namespace contab;

const QString kContabKey = QStringLiteral("\\software\\quor software\\lumetra\\contab");
const QString kReportGroup = QStringLiteral("Cartella_contabile");
// Message numbers answered in TMainContabFrm::Message. The window posts 1186 and 1190 to its own
// handle, so the posting code and the switch must keep using the same constants.
constexpr unsigned MsgApriRecord = 1186;
constexpr unsigned MsgChiudiRigheFattura = 1075;
constexpr unsigned MsgStampaRicevuta = 1190;
constexpr int kWindowTag = 10;

// With no main window handle nothing is sent and the answer is 0.
ipc::LRESULT toMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  return TDMClt::MainWindowHandle ? ipc::SendMessage(TDMClt::MainWindowHandle, msg, w, l) : 0;
}

// A right counts only while OPAv() holds; otherwise the restrictions tested through this function
// are off, whatever the operator's state contains.
bool rightInForce(TOpState right) { return DMClt->OPAv() && DMClt->RecOpState().State.contains(right); }

// Null gives zero. A value that is already Currency is taken as it is, without a detour through
// double; anything else is converted, and text that is not a number ends as zero.
Currency moneyOf(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
  return Currency::fromDouble(v.toDouble());
}

// Null gives an invalid date, and a date-time loses its time of day, so the drawing rules receive
// whole days.
QDate dateOf(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
  return v.toDate();
}

// A missing, closed or empty dataset, an unknown field and a null value give zero, so
// CalcolaSaldoTot can collect its figures without testing each one.
Currency fieldMoney(ds::DataSet* d, const char* name) {
  ds::Field* f = d && d->active() && !d->isEmpty() ? d->findField(QString::fromLatin1(name)) : nullptr;
  return f && !f->isNull() ? f->asCurrency() : Currency();
}

// The row of a money dataset as the drawing rules read it.
TMoneyRow moneyRow(ds::DataSet* d, int row) {
  TMoneyRow r;
  // Values are read by row number, not from the current record, because the delegate also draws
  // rows that are not current. A field the dataset lacks gives an invalid value, which ends as 0,
  // empty text or an invalid date; that lets datasets with different columns share this function.
  auto v = [d, row](const char* name) -> QVariant {
    ds::Field* f = d->findField(QString::fromLatin1(name));
    return f ? d->valueAt(row, f->index()) : QVariant();
  };
  r.tipo = v("TIPO").toInt();
  r.data = dateOf(v("DATA"));
  r.conto = v("CONTO").toString().trimmed();
  r.pagato = v("PAGATO").toString().trimmed();
  r.dataScad = dateOf(v("DATASCAD"));
  r.numero = v("NUMERO").toString().trimmed();
  r.apice = v("APICE").toString().trimmed();
  r.tipoFat = v("TIPOFAT").toString().trimmed();
  r.importo = moneyOf(v("IMPORTO"));
  r.iva = moneyOf(v("IMPORTOIVA"));
  r.ra = moneyOf(v("IMPORTORA"));
  r.tasse = moneyOf(v("IMPORTO_TASSE"));
  return r;
}

// Draws the cells of a money grid by the rules; an error leaves the default drawing.
class TMoneyDelegate : public QStyledItemDelegate {
public:
  TMoneyDelegate(TGrid grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}
  void setRole(int column, TColumnRole role) { m_roles[column] = role; }

protected:
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    try {
      // The payments grid stands on a proxy that leaves rows out, so the fourth row on screen may
      // be a later row of the dataset. The rules need the dataset's row.
      const QModelIndex src = sourceIndex(index);
      auto* model = qobject_cast<const ds::DataSetModel*>(src.model());
      if (!model || !model->dataSet()) return;
      const TMoneyRow row = moneyRow(model->dataSet(), src.row());
      const bool selected = o->state.testFlag(QStyle::State_Selected);
      // A column without a registered role is drawn as Other. The proxies in this window drop rows
      // and not columns, so the view's column number is still the one setRole stored.
      const TCellLook look = CellLook(m_grid, m_roles.value(index.column(), TColumnRole::Other), row, selected,
                                      DMClt ? DMClt->ps.datainit.date() : QDate(), QDate::currentDate());
      if (look.background) {
        o->backgroundBrush = *look.background;
        // the rule's colour shows on a selected row too, with the rule's text colour
        o->state &= ~QStyle::State_Selected;
        // Without the selected state the style draws with the Text colour, so black is set here
        // for a rule that brings a background but no text colour of its own.
        if (selected && !look.text) o->palette.setColor(QPalette::Text, colors::Black);
      }
      // Both palette entries are set because a cell without a rule background keeps its selected
      // state and is then drawn with HighlightedText.
      if (look.text) {
        o->palette.setColor(QPalette::Text, *look.text);
        o->palette.setColor(QPalette::HighlightedText, *look.text);
      }
      if (look.bold) o->font.setBold(true);
      if (look.rightAligned) o->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
      if (look.display) o->text = *look.display;
    } catch (...) {
    }
  }

private:
  static QModelIndex sourceIndex(const QModelIndex& i) {
    if (auto* proxy = qobject_cast<const QSortFilterProxyModel*>(i.model())) return proxy->mapToSource(i);
    return i;
  }
  TGrid m_grid;
  QHash<int, TColumnRole> m_roles;
};

// The folder list: the module's description, the open-balance mark (a last,
// unbound column) and the module's row colour.
class TCartContabModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  int columnCount(const QModelIndex& parent = {}) const override {
    const int n = ds::DataSetModel::columnCount(parent);
    // One column more than the bound ones, for the open-balance mark. A model with no columns
    // stays at zero, so the mark never stands alone.
    return parent.isValid() || n == 0 ? n : n + 1;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || !dataSet()) return {};
    ds::DataSet* d = dataSet();
    // The base class is asked explicitly: its count leaves out the extra column, and so it is also
    // that column's index.
    const int base = ds::DataSetModel::columnCount();
    auto value = [&](const char* name) -> QVariant {
      ds::Field* f = d->findField(QString::fromLatin1(name));
      return f ? d->valueAt(index.row(), f->index()) : QVariant();
    };
    // Answered before the column is looked at, so the mark's column takes the row colour too.
    if (role == Qt::BackgroundRole) {
      if (auto c = FolderRowBackground(value("MODULO").toInt(), false)) return *c;
      return {};
    }
    // This column has no field behind it, so it must be answered completely here and never reach
    // the base class. Roles other than the three below stay empty.
    if (index.column() == base) {
      const QVariant saldo = value("SALDOPARZIALE");
      // A null balance is passed as "no value" and not as zero, so the rule can tell the two
      // apart.
      const bool open = FolderOpenBalance(saldo.isNull() ? std::nullopt : std::optional<Currency>(moneyOf(saldo)));
      if (role == Qt::DecorationRole && open) return QColor(colors::Red);
      if (role == Qt::ToolTipRole && open) return QStringLiteral("Saldo parziale aperto");
      if (role == Qt::UserRole) return open;
      return {};
    }
    // Only the displayed text is replaced by the module's name; the other roles of the MODULO
    // column still come from the base class.
    if (role == Qt::DisplayRole && columnField(index.column()) &&
        columnField(index.column())->fieldName().compare(QLatin1String("MODULO"), Qt::CaseInsensitive) == 0)
      return ModuleName(value("MODULO").toInt());
    return ds::DataSetModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && section == ds::DataSetModel::columnCount())
      return role == Qt::DisplayRole ? QVariant(QStringLiteral("Saldo")) : QVariant();
    return ds::DataSetModel::headerData(section, o, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // The base class knows no field for the mark's column, so its flags are given here, without
    // the editable one.
    if (index.column() == ds::DataSetModel::columnCount()) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return ds::DataSetModel::flags(index) & ~Qt::ItemIsEditable;
  }
  // LISTINODEF.DESCR of a module; its number when unknown.
  static QString ModuleName(int module) {
    // The definitions are opened on first need, and only while the configuration database is
    // connected. A failed opening is swallowed because this runs while cells are being drawn; the
    // module's number is then shown instead of its name.
    ds::SqlDataSet* defs = DMClt ? DMClt->IBModuliDef : nullptr;
    if (defs && !defs->active() && DMClt->IBDatabaseConfig && DMClt->IBDatabaseConfig->connected()) {
      try {
        defs->open();
      } catch (...) {
      }
    }
    if (defs && defs->active()) {
      ds::Field* m = defs->findField(QStringLiteral("MODULO"));
      ds::Field* descr = defs->findField(QStringLiteral("DESCR"));
      // The loop goes through the rows already fetched and asks for one more only when they run
      // out, so a module near the top is found without reading the whole table.
      if (m && descr)
        for (int i = 0; i < defs->fetchedCount() || (defs->canFetchMore() && defs->fetchRows(1) > 0); ++i)
          if (defs->valueAt(i, m->index()).toInt() == module) return defs->valueAt(i, descr->index()).toString();
    }
    // Module 0 gives empty text, any other module without a definition its number.
    return module ? QString::number(module) : QString();
  }
};

// Money grids never edit in place: their dialogs do.
class TReadOnlyModel : public ds::DataSetModel {
public:
  using ds::DataSetModel::DataSetModel;
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return ds::DataSetModel::flags(index) & ~Qt::ItemIsEditable;
  }
};

// The payments' view: every row of the dataset but the stamp-duty compensations.
class TNoCompensationProxy : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
  bool filterAcceptsRow(int row, const QModelIndex&) const override {
    auto* m = qobject_cast<ds::DataSetModel*>(sourceModel());
    ds::DataSet* d = m ? m->dataSet() : nullptr;
    ds::Field* tipo = d ? d->findField(QStringLiteral("TIPO")) : nullptr;
    // When the model, the dataset or its TIPO field is missing, the row is kept. A null TIPO reads
    // as 0 and is kept too.
    return !tipo || d->valueAt(row, tipo->index()).toInt() != 102;
  }
};

// Finds each role's column by field name and skips the fields a grid does not have: the deposits,
// for example, show neither DATASCAD nor TIPOFAT. The model must already have its columns, because
// the position found here is what the delegate keeps.
void setRoles(QTableView* grid, TMoneyDelegate* delegate, ds::DataSetModel* model) {
  const std::pair<const char*, TColumnRole> roles[] = {{"IMPORTO", TColumnRole::Importo},
                                                       {"totale", TColumnRole::Totale},
                                                       {"DATASCAD", TColumnRole::DataSaldo},
                                                       {"NUMERO", TColumnRole::Numero},
                                                       {"TIPOFAT", TColumnRole::TipoFat}};
  for (const auto& [field, role] : roles)
    if (const int c = model->columnOf(QString::fromLatin1(field)); c >= 0) delegate->setRole(c, role);
  grid->setItemDelegate(delegate);
}

}  // namespace

// --- creation

TMainContabFrm::TMainContabFrm(QWidget* parent)
    : TContabDocFrm("TMainContabFrm", QStringLiteral("Cartella contabile"), kWindowTag, kReportGroup, 0, parent) {
  SetDocumentWindowKind(this, TDocumentWindowKind::PatientAccounts);
  FormCreate();
}

TMainContabFrm::~TMainContabFrm() {
  // closeEvent does this work and sets FClosed; this branch serves a window destroyed without
  // having been closed. The data module is tested because it may already be gone by then.
  if (!FClosed && DMClt) {
    DMClt->IsContab = false;
    SaveGrids();
  }
}

// Reads the property that ApplyDeleting sets on the money grids; eventFilter asks it before it
// runs a delete command.
bool TMainContabFrm::GridDeleting(const QTableView* grid) { return grid && grid->property("Deleting").toBool(); }

// Makes one grid over a dataset model, directly or through a proxy, and ties its current row to
// the dataset's. The model is passed on beside the view's own model, because with a proxy the two
// differ.
QTableView* TMainContabFrm::MakeGrid(const char* name, ds::DataSetModel* model, QSortFilterProxyModel* proxy) {
  if (proxy) proxy->setSourceModel(model);
  QTableView* g = MoneyGrid(name, proxy ? static_cast<QAbstractItemModel*>(proxy) : model, model);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
  // A starting value: FormCreate ends with ApplyDeleting, which sets the money grids by the
  // operator's rights.
  g->setProperty("Deleting", true);
  // The grid itself is watched for the Delete key. Key presses arrive at the grid, while mouse
  // events arrive at its viewport, and eventFilter tells the two cases apart in the same way.
  g->installEventFilter(this);
  // the grid's row is the dataset's current row, both ways
  connect(model, &ds::DataSetModel::currentRowChanged, g, [model, proxy, g](int row) {
    if (row < 0) return;
    // A row hidden by the proxy maps to an invalid index and leaves the view where it is.
    const QModelIndex at = proxy ? proxy->mapFromSource(model->index(row, 0)) : model->index(row, 0);
    // The row comparison stops the view and the model from answering each other's changes without
    // end. It also keeps the cell the user clicked, since setting the index again would move the
    // focus to the first column.
    if (at.isValid() && g->currentIndex().row() != at.row()) g->setCurrentIndex(at);
  });
  return g;
}

void TMainContabFrm::BuildFolderGrid() {
  FCartModel = Columns(new TCartContabModel(DMClt->IBCart, this),
                         {{"DISATTIVA", "Stato"},
                          {"DATA_APERTURA", "Aperta il"},
                          {"TIPO", "Tipo"},
                          {"DATA_CHIUSURA", "Chiusa il"},
                          {"NOTECARTELLA", "Note"},
                          {"NUMERO_CARTELLA", "Num. Cart"},
                          {"DOTTORE", "Op."},
                          {"MODULO", "Modulo"},
                          {"SALDOPARZIALE", "Saldo parziale"},
                          {"CONVENZIONATO", "Convenzione"},
                          {"DEPOSITO_IMPORTO", "Deposito"},
                          {"DEPOSITO_DATA", "Data deposito"},
                          {"NUMERO_PREV", "Num. Prev."},
                          {"SALDOPARZIALE_DEP", "Saldo parziale netto deposito"},
                          {"ID_REPARTO", "Reparto"},
                          {"ID_WEB", "Cloud"}});
  // The folder's state by name ("Aperto", "Chiuso" ...), not its code.
  FCartModel->setColumnText(QStringLiteral("DISATTIVA"), [](const QVariant& v) {
    const QString text = chart::FolderStateText(v.toString().trimmed());
    // A code without a known text is shown as it is.
    return text.isEmpty() ? v.toString() : text;
  });
  cxGridCartContab1 = MakeGrid("cxGridCartContab1", FCartModel);
  // a folder row that gets the focus tells the main window its module
  connect(FCartModel, &ds::DataSetModel::currentRowChanged, this, [this](int row) {
    // Rows that get the focus while the window is being built are not reported: the main window
    // would otherwise be told of a module change before the user has chosen anything.
    if (FSettingUp || row < 0) return;
    ShowFolderFields();
    ds::DataSet* c = DMClt->IBCart;
    const int numero = c->valueAt(row, c->fieldByName(QStringLiteral("NUMERO_CARTELLA")).index()).toInt();
    const int modulo = c->valueAt(row, c->fieldByName(QStringLiteral("MODULO")).index()).toInt();
    toMain(MsgCambiaModulo, ipc::WPARAM(numero), modulo);
  });
  // The labels also follow the dataset's own signals, because the figures of a folder can change
  // while the focus stays on the same row.
  connect(DMClt->IBCart, &ds::DataSet::rowChanged, this, [this](int) { ShowFolderFields(); });
  connect(DMClt->IBCart, &ds::DataSet::dataSetChanged, this, [this] { ShowFolderFields(); });
  // the department column only with operator rights in force and departments in use
  bool departments = false;
  // Any failure while reading the clinic's settings leaves the column hidden, as does a missing or
  // empty row.
  try {
    departments = DMClt->OPAv() && DMClt->IBIMP_CLIN->active() && !DMClt->IBIMP_CLIN->isEmpty() &&
                  DMClt->IBIMP_CLIN->findField(QStringLiteral("MOD_REPARTO")) &&
                  DMClt->IBIMP_CLIN->fieldByName(QStringLiteral("MOD_REPARTO")).asString().trimmed() == QLatin1String("1");
  } catch (...) {
  }
  cxGridCartContab1->setColumnHidden(FCartModel->columnOf(QStringLiteral("ID_REPARTO")), !departments);
  // Remembered on the grid so that the column chooser of the folder toolbar can leave out a
  // department column that is not in use.
  cxGridCartContab1->setProperty("DepartmentOffered", departments);
}

// Each value label carries the name of its IBCart field in the "Field" property, and
// ShowFolderFields fills whatever label has one. A further figure of the folder therefore needs
// one more call of line and no other code. LabelTot and TBXLabelArrot have no such property,
// because CalcolaSaldoTot computes their text.
void TMainContabFrm::BuildSummary() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("PanelContInfo"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(1);
  auto* title = new QLabel(QStringLiteral("Quadro riassuntivo"));
  title->setStyleSheet(QStringLiteral("font-weight: bold"));
  grid->addWidget(title, 0, 0, 1, 2);
  int r = 1;
  // Adds a caption and its value label and returns both. The row counter is shared by reference,
  // so the widgets added afterwards continue below the last line.
  auto line = [&](const char* caption, const char* field) {
    auto* c = new QLabel(QString::fromUtf8(caption));
    auto* v = new QLabel;
    v->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(field));
    v->setProperty("Field", QString::fromLatin1(field));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(c, r, 0);
    grid->addWidget(v, r, 1);
    ++r;
    return std::pair{c, v};
  };
  line(" Preventivo di listino", "PREVENTIVO");
  line(" Sconto percentuale", "SCONTO");
  line(" Sconto forfettario", "SCONTOIMPORTO");
  line(" Preventivo scontato", "PREVTOTSCONT");
  line(" Prestazioni fatte", "CUREMATURATE");
  line(" Pagato", "ACCONTI");
  line(" Fatturato", "FATTURATO");
  LabelSaldoParz = line(" Saldo parziale", "SALDOPARZIALE").second;
  auto dep = line("Saldo parziale netto deposito", "SALDOPARZIALE_DEP");
  LabelSaldoParzDepCaption = dep.first;
  LabelSaldoParzDep = dep.second;
  LabelSaldoParzDepCaption->setObjectName(QStringLiteral("LabelSaldoParzDepCaption"));
  grid->addWidget(new QLabel(QStringLiteral(" Saldo totale")), r, 0);
  LabelTot = new QLabel;
  LabelTot->setObjectName(QStringLiteral("LabelTot"));
  LabelTot->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(LabelTot, r++, 1);
  LabelTipoSaldo = new QLabel;
  LabelTipoSaldo->setObjectName(QStringLiteral("Label_TIPOSALDODESCR"));
  LabelTipoSaldo->setProperty("Field", QStringLiteral("TIPOSALDODESCR"));
  grid->addWidget(LabelTipoSaldo, r++, 0, 1, 2);
  // "Deposito": the label runs the new-deposit command
  auto* depCaption = new QLabel(QStringLiteral("<a href=\"#\">Deposito</a>"));
  depCaption->setObjectName(QStringLiteral("LabelDeposito"));
  connect(depCaption, &QLabel::linkActivated, this, [] { DMClt->Action(QStringLiteral("ActionDepNew"))->trigger(); });
  auto* depValue = new QLabel;
  depValue->setObjectName(QStringLiteral("Label_DEPOSITO_IMPORTO"));
  depValue->setProperty("Field", QStringLiteral("DEPOSITO_IMPORTO"));
  depValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(depCaption, r, 0);
  grid->addWidget(depValue, r++, 1);
  TBXLabelArrot = new QLabel;
  TBXLabelArrot->setObjectName(QStringLiteral("TBXLabelArrot"));
  grid->addWidget(TBXLabelArrot, r++, 0, 1, 2);
  // the agreement-body summary
  TBXLabel10 = new QLabel(QStringLiteral("<a href=\"riep\">Riepilogo Ente/Paziente</a>"));
  TBXLabel10->setObjectName(QStringLiteral("TBXLabel10"));
  connect(TBXLabel10, &QLabel::linkActivated, this, [this] {
    // The dialog shows the memory table that CalcolaSaldoTot fills. The print is posted, not
    // called, so it starts after the dialog and this handler have ended; the 3 selects the
    // agreement-body report in PrintOne.
    TRiepContEntePazDlg dlg(DMClt->kbmQuadroPaz, this);
    if (dlg.exec() == QDialog::Accepted && dlg.stampa) ipc::PostMessage(FWindow->handle(), MsgStampaRicevuta, 3, 0);
  });
  grid->addWidget(TBXLabel10, r++, 0, 1, 2);
  CBCompensiOp = new QCheckBox(QStringLiteral("Compensi Operatore"));
  CBCompensiOp->setObjectName(QStringLiteral("CBCompensiOp"));
  CBCompensiOp->setToolTip(QStringLiteral("Inserisci un compenso operatore al pagamento del paziente"));
  // Connected to clicked, which fires for the user but not for setChecked. ShowFolderFields can
  // therefore set the box to match each folder without writing to the database.
  connect(CBCompensiOp, &QCheckBox::clicked, this, [this](bool on) {
    ds::SqlDataSet* c = DMClt->IBCart;
    if (FSettingUp || !c->active() || c->isEmpty() || DMClt->ReadOnly()) return;
    try {
      // An edit already open on the folder is joined, and its other changes are posted together
      // with the flag. A failure cancels the whole edit before the error is shown.
      if (!c->isEditing()) c->edit();
      c->fieldByName(QStringLiteral("COMPENSI_OP")).setAsInteger(on ? 1 : 0);
      c->post();
    } catch (const std::exception& e) {
      if (c->isEditing()) c->cancel();
      ui::error(ds::errorText(e));
    }
  });
  grid->addWidget(CBCompensiOp, r++, 0, 1, 2);
  CBAvvisi = new QCheckBox(QStringLiteral("Nascondi Fat. ProForma"));
  CBAvvisi->setObjectName(QStringLiteral("CBAvvisi"));
  // Unlike clicked, toggled also fires when code sets the box. The FUpdating test in CBAvvisiClick
  // is what keeps the restored choice from being written back during FormCreate.
  connect(CBAvvisi, &QCheckBox::toggled, this, [this](bool on) { CBAvvisiClick(on); });
  grid->addWidget(CBAvvisi, r++, 0, 1, 2);
  grid->setRowStretch(r, 1);
  panel->setProperty("SummaryPanel", true);
  // The panel has no parent yet. It waits in this property until FormCreate takes it out and puts
  // it in the splitter, which then owns it.
  setProperty("SummaryWidget", QVariant::fromValue(static_cast<QObject*>(panel)));
}

// Puts a title bar with an optional menu and close button above the content. Closing only hides
// the panel, so its grid, model and connections stay alive and the "Visualizza" menu can show it
// again.
QWidget* TMainContabFrm::MoneyPanel(const char* name, const char* caption, QWidget* content, bool closable, QMenu* menu) {
  auto* panel = new QWidget;
  panel->setObjectName(QString::fromLatin1(name));
  auto* l = new QVBoxLayout(panel);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  auto* head = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(caption)));
  head->addWidget(title);
  head->addStretch(1);
  if (menu) {
    auto* b = new QToolButton;
    b->setText(QStringLiteral("Menu"));
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    head->addWidget(b);
  }
  if (closable) {
    auto* close = new QToolButton;
    close->setObjectName(QString::fromLatin1(name) + QStringLiteral("Close"));
    close->setText(QStringLiteral("X"));
    connect(close, &QToolButton::clicked, this, [this, panel] { ClosePanel(panel); });
    head->addWidget(close);
  }
  l->addLayout(head);
  l->addWidget(content, 1);
  return panel;
}

// Builds the models, grids, menus and panels of the money part; each column list pairs a field
// name with its caption. BuildToolbars refers to the panels made here and must run afterwards.
void TMainContabFrm::BuildGrids() {
  ds::SqlDataSet* pag = DMClt->IBContabPag;
  FPagModel = Columns(new TReadOnlyModel(pag, this),
                        {{"DATA", "Data"},
                         {"DESCRIZIONE", "Descrizione"},
                         {"CASSA_BANCA", "C/B"},
                         {"IMPORTO", "Importo"},
                         {"IMPORTOIVA", "Iva"},
                         {"INTESTAZIONE", "Intest."},
                         {"TIPO", "Tipo"},
                         {"IMPORTORA", "Ra"},
                         {"IMPORTO_ARROT", "Arrot."},
                         {"SPESOMETRO", "Spesometro"},
                         {"TIPOPAG", "Tipo Pag."},
                         {"DESCRPAG", "Descr. Pag."},
                         {"CONTO", "Conto"},
                         {"SALDATA_STESSO_ANNO", "Fatt. Differita"},
                         {"totale", "Totale"},
                         {"IMPORTO_TASSE", "Bollo"},
                         {"DOTTORE", "Op"},
                         {"NUMERO", "Rif Fat Num."},
                         {"ID_WEB", "Cloud"}});
  // stamp-duty compensations (kind 102) show under their payment, never as payments
  FPagProxy = new TNoCompensationProxy(this);
  cxGrid1DBViewPag = MakeGrid("cxGrid1DBViewPag", FPagModel, FPagProxy);
  setRoles(cxGrid1DBViewPag, new TMoneyDelegate(TGrid::Pagamenti, this), FPagModel);

  // the stamp-duty compensations of the current payment
  FCompModel = Columns(new TReadOnlyModel(DMClt->IBDetPagCompensati, this),
                         {{"AUTOID", "AutoId"}, {"DATA", "Data"}, {"DESCRIZIONE", "Descrizione"}, {"IMPORTO", "Importo"},
                          {"PARENTELA", "Parentela"}, {"TIPO", "Tipo"}});
  FCompProxy = new QSortFilterProxyModel(this);
  FCompProxy->setSourceModel(FCompModel);
  FCompProxy->setFilterKeyColumn(FCompModel->columnOf(QStringLiteral("PARENTELA")));
  // Until a payment is known the pattern accepts nothing but an empty PARENTELA.
  FCompProxy->setFilterRegularExpression(QRegularExpression(QStringLiteral("^$")));
  cxGrid1DBViewPagDet = new QTableView;
  cxGrid1DBViewPagDet->setObjectName(QStringLiteral("cxGrid1DBViewPagDet"));
  cxGrid1DBViewPagDet->setModel(FCompProxy);
  cxGrid1DBViewPagDet->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBViewPagDet->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBViewPagDet->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBViewPagDet->verticalHeader()->hide();
  cxGrid1DBViewPagDet->setMaximumHeight(90);
  cxGrid1DBViewPagDet->setItemDelegate(new TMoneyDelegate(TGrid::Compensati, this));
  // This grid is not made by MakeGrid, so its viewport is watched here; without it a double-click
  // on a compensation would not reach eventFilter.
  cxGrid1DBViewPagDet->viewport()->installEventFilter(this);
  // Has to follow setModel, which gives the view a new selection model; a connection made earlier
  // would listen to the old one.
  connect(cxGrid1DBViewPagDet->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) {
            const QModelIndex src = FCompProxy->mapToSource(now);
            if (src.isValid()) FCompModel->setCurrentRow(src.row());
          });
  // Shows the compensations whose PARENTELA holds the AUTOID of the current payment, and hides the
  // small grid when there are none. The remaining rows are fetched first, because the proxy can
  // filter only what the model has loaded. The pattern covers the whole text and allows blanks
  // around it: for payment 57 it accepts " 57 " but not 157.
  auto followPayment = [this] {
    QString id;
    ds::SqlDataSet* p = DMClt->IBContabPag;
    if (p->active() && !p->isEmpty()) id = QString::number(p->fieldByName(QStringLiteral("AUTOID")).asInteger());
    while (FCompModel->canFetchMore({})) FCompModel->fetchMore({});
    FCompProxy->setFilterRegularExpression(
        QRegularExpression(id.isEmpty() ? QStringLiteral("^$") : QStringLiteral("^\\s*%1\\s*$").arg(id)));
    cxGrid1DBViewPagDet->setVisible(FCompProxy->rowCount() > 0);
  };
  connect(FPagModel, &ds::DataSetModel::currentRowChanged, this, followPayment);
  // Run once by hand for the starting state. The two connections below cover changes of the
  // payments and of the compensations that do not move the current row.
  followPayment();
  connect(pag, &ds::DataSet::dataSetChanged, this, followPayment);
  connect(DMClt->IBDetPagCompensati, &ds::DataSet::dataSetChanged, this, followPayment);
  auto* pagBox = new QWidget;
  auto* pl = new QVBoxLayout(pagBox);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(cxGrid1DBViewPag, 1);
  pl->addWidget(cxGrid1DBViewPagDet);

  FDepModel = Columns(new TReadOnlyModel(DMClt->IBContabDep, this),
                        {{"DATA", "Data"},
                         {"DESCRIZIONE", "Descrizione"},
                         {"CASSA_BANCA", "C/B"},
                         {"IMPORTO", "Importo"},
                         {"INTESTAZIONE", "Intest."},
                         {"TIPO", "Tipo"},
                         {"TIPOPAG", "Tipo Pag."},
                         {"DESCRPAG", "Descr. Pag."},
                         {"NUMERO", "Numero"},
                         {"IMPORTO_TASSE", "Bollo"},
                         {"totale", "Totale"},
                         {"IMPORTOIVA", "Iva"},
                         {"IMPORTORA", "Ra"},
                         {"ID_WEB", "Cloud"}});
  cxGrid1DBViewDep = MakeGrid("cxGrid1DBViewDep", FDepModel);
  setRoles(cxGrid1DBViewDep, new TMoneyDelegate(TGrid::Depositi, this), FDepModel);

  FFatModel = Columns(new TReadOnlyModel(DMClt->IBContabFat, this),
                        {{"DATA", "Data"},
                         {"NUMERO", "Numero"},
                         {"IMPORTO", "Importo"},
                         {"IMPORTOCONV", "Imp. Conv."},
                         {"TIPOFAT", "Tipo"},
                         {"PAGATO", "Pagata"},
                         {"INSCADENZA", "In Scadenza"},
                         {"DESCRIZIONE", "Note"},
                         {"APICE", "Apice"},
                         {"INTESTAZIONE", "Int."},
                         {"IMPORTOIVA", "Iva"},
                         {"IMPORTORA", "Ra"},
                         {"IMPORTO_ARROT", "Arrot. Fattura"},
                         {"TIPO", "TIPO"},
                         {"totale", "Totale"},
                         {"SALDATA_STESSO_ANNO", "Saldata Stesso Anno"},
                         {"CONVENZIONATO", "Convenzione"},
                         {"DATASCAD", "Data Saldo"},
                         {"FLAG1", "Flag 1"},
                         {"FLAG2", "Flag 2"},
                         {"FLAG3", "Flag 3"},
                         {"IMPORTO_TASSE", "Bollo"},
                         {"NO_TS", "Ripudio Trasm 730"}});
  cxGrid2DBTableFat = MakeGrid("cxGrid2DBTableFat", FFatModel);
  setRoles(cxGrid2DBTableFat, new TMoneyDelegate(TGrid::Fatture, this), FFatModel);
  FDetFatModel = Columns(new TReadOnlyModel(DMClt->IBDetFat, this),
                           {{"TERAPIA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}, {"DOTTORE", "Op"},
                            {"PREZZO", "Prezzo"}, {"STUDISETT", "St. Sett"}});
  cxGrid2DBTableDetFat = MakeGrid("cxGrid2DBTableDetFat", FDetFatModel);
  cxGrid2DBTableDetFat->setMaximumHeight(110);
  // choosing an invoice shows its lines again after a collapse
  connect(FFatModel, &ds::DataSetModel::currentRowChanged, this, [this](int) {
    if (!FSettingUp) cxGrid2DBTableDetFat->setVisible(true);
  });
  auto* fatBox = new QWidget;
  auto* fl = new QVBoxLayout(fatBox);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->addWidget(cxGrid2DBTableFat, 1);
  fl->addWidget(cxGrid2DBTableDetFat);

  FScadModel = Columns(new TReadOnlyModel(DMClt->IBContabScad, this),
                         {{"DATA", "Data"},
                          {"DESCRIZIONE", "Descrizione"},
                          {"IMPORTO", "Importo"},
                          {"PAGATO", "Pagata"},
                          {"IMPORTOIVA", "Iva"},
                          {"IMPORTORA", "Ra"},
                          {"INTESTAZIONE", "Intest"},
                          {"CONVENZIONATO", "Convenzione"},
                          {"INSCADENZA", "Soll."},
                          {"CONTO", "Conto"},
                          {"IMPORTO_TASSE", "Bollo"},
                          {"totale", "Totale"},
                          {"NUMERO", "Rif Fat Num."}});
  cxGrid3DBTableScad = MakeGrid("cxGrid3DBTableScad", FScadModel);
  setRoles(cxGrid3DBTableScad, new TMoneyDelegate(TGrid::Scadenze, this), FScadModel);

  QMenu* pagMenu = GridMenu("PopupPag", cxGrid1DBViewPag,
                            {"ActionPagMod", "ActionPagDel", "ActionPagNew", "", "ActionPagCompensNew",
                             "ActionContabDeposito", "ActionFatturaPagamento", "ActionContabCompensiOp",
                             "ActionContCostiClinica"},
                            {QStringLiteral("cxGrid1DBViewPag")});
  QMenu* fatMenu = GridMenu("PopupFat", cxGrid2DBTableFat,
                            {"ActionFatMod", "ActionFatDel", "ActionFatNew", "ActionNotaCreditoDaFatt",
                             "ActionFatCambiaNumero", "ActionPagaFattura", "ActionPagaFatturaImmediata", "ActionScadFat",
                             "ActionFatElencoPag", "ActionFatAV"},
                            {QStringLiteral("cxGrid2DBTableFat"), QStringLiteral("cxGrid2DBTableDetFat")});
  QMenu* scadMenu = GridMenu("PopupScad", cxGrid3DBTableScad,
                             {"ActionScadMod", "ActionScadDel", "ActionScadNew", "ActionFatturaScadenza",
                              "ActionPagaScadenza", "ActionScadPianifica"},
                             {QStringLiteral("cxGrid3DBTableScad")});
  QMenu* depMenu = GridMenu("PopupDep", cxGrid1DBViewDep, {"ActionDepMod", "ActionDepDel", "ActionDepNew"},
                            {QStringLiteral("cxGrid1DBViewDep")});
  QAction* sposta = depMenu->addAction(QStringLiteral("Sposta deposito su altra cartella clinica"));
  sposta->setObjectName(QStringLiteral("ActionDepSposta"));
  connect(sposta, &QAction::triggered, this, [this] { SpostaDepositoSuAltraCartella(this); });
  QMenu* cloud = pagMenu->addMenu(QStringLiteral("Cloud"));
  cloud->setObjectName(QStringLiteral("TBXSubmenuCloudPag"));
  // The submenu is always created but shown only when the web area is in use.
  cloud->menuAction()->setVisible(DMClt->IsAreaWeb);
  for (const char* name : {"ActionPag", "ActionPagDel"})
    if (QAction* a = CloudLink().CloudAction(QString::fromLatin1(name))) cloud->addAction(a);
  // CloudAction may return null for a name; a submenu left without entries is disabled instead of
  // opening empty.
  cloud->setEnabled(!cloud->actions().isEmpty());

  FGrids = new QSplitter(Qt::Horizontal);
  FGrids->setObjectName(QStringLiteral("SplitterGrids"));
  FGrids->addWidget(MoneyPanel("PanelPag", "Pagamenti", pagBox, false, pagMenu));
  PanelDep = MoneyPanel("PanelDep", "Depositi", cxGrid1DBViewDep, true, depMenu);
  PanelFat = MoneyPanel("PanelFat", "Fatture", fatBox, true, fatMenu);
  PanelScad = MoneyPanel("PanelScad", "Scadenze", cxGrid3DBTableScad, true, scadMenu);
  FGrids->addWidget(PanelDep);
  FGrids->addWidget(PanelFat);
  FGrids->addWidget(PanelScad);
  // the handles before the invoices and the due dates follow their panels
  FGrids->handle(2)->setObjectName(QStringLiteral("Splitter3"));
  // Handle number i of a QSplitter stands before widget i. The order here is payments 0, deposits
  // 1, invoices 2 and due dates 3, so a panel inserted earlier would shift both numbers.
  FGrids->handle(3)->setObjectName(QStringLiteral("Splitter2"));

  // the Delete key runs the data module's delete command of the grid, when the grid deletes
  const std::pair<QTableView*, const char*> deletes[] = {{cxGrid1DBViewPag, "ActionPagDel"},
                                                         {cxGrid2DBTableFat, "ActionFatDel"},
                                                         {cxGrid3DBTableScad, "ActionScadDel"},
                                                         {cxGrid1DBViewDep, "ActionDepDel"}};
  // eventFilter reads the command's name from the grid. The folder list and the invoice lines have
  // none, so Delete does nothing special there.
  for (const auto& [grid, action] : deletes) grid->setProperty("DeleteAction", QString::fromLatin1(action));
}

// Fills the toolbars with the data module's own actions, so a command is the same object wherever
// it appears. It needs the folder grid and the closable panels, and so runs last among the Build
// methods.
void TMainContabFrm::BuildToolbars() {
  TBToolbar1AnCont =
      CommandBar("TBToolbar1AnCont", "Anagrafica", {"ActionSearchAn", "ActionNuovaAn", "ActionAnagr", "ActionChiudiAn"});
  TBXToolbarCont = CommandBar("TBXToolbarCont", "Contabilità", {"ActionPagNew"});
  // new invoice with its variants
  auto* fat = new QMenu(QStringLiteral("Nuova Fattura"), this);
  fat->setObjectName(QStringLiteral("TBXSubmenuFatNew"));
  for (const char* a : {"ActionFatNew", "ActionNotaCredito", "ActionNotaCreditoDaFatt", "ActionFatAV"})
    fat->addAction(DMClt->Action(QString::fromLatin1(a)));
  auto* fatButton = new QToolButton;
  fatButton->setDefaultAction(DMClt->Action(QStringLiteral("ActionFatNew")));
  fatButton->setMenu(fat);
  // A click on the button itself makes a plain new invoice; the arrow beside it opens the list of
  // variants.
  fatButton->setPopupMode(QToolButton::MenuButtonPopup);
  TBXToolbarCont->addWidget(fatButton);
  for (const char* a : {"ActionScadNew", "ActionPreventivo", "ActionSceltaCartella"})
    TBXToolbarCont->addAction(DMClt->Action(QString::fromLatin1(a)));
  // the print menu: the group's report list (filled by the data module) and its print commands
  BuildPrintMenu({"ActionStampa", "ActionPreview", "ActionStampaPdf", "ActionStampeImpMemPdf", "ActionStampeFirma"});
  ui::AddMenuButton(TBXToolbarCont, TBXSubmenuStampa);
  // reopening the panels closed by their buttons
  auto* view = new QMenu(QStringLiteral("Visualizza"), this);
  view->setObjectName(QStringLiteral("TBXSubmenuVisualizza"));
  for (const auto& entry : {std::pair{PanelDep, "Depositi"}, {PanelFat, "Fatture"}, {PanelScad, "Scadenze"}}) {
    QWidget* panel = entry.first;  // a plain variable: the lambda captures it
    QAction* a = view->addAction(QString::fromUtf8(entry.second));
    // The panel is the connection's context object, so the connection ends together with the
    // panel.
    connect(a, &QAction::triggered, panel, [this, panel] {
      panel->show();
      SyncDepositsCommand();
    });
  }
  // "Finestra depositi" of the main window's "Visualizza" shows and hides the deposits.
  QAction* winDep = DMClt->Action(QStringLiteral("WinDep"));
  winDep->setCheckable(true);
  // The action belongs to the data module and not to this window, so the panel is given as context
  // to drop the handler when the panel is destroyed. It listens to triggered and not to toggled,
  // so the setChecked in SyncDepositsCommand does not call it back.
  connect(winDep, &QAction::triggered, PanelDep, [this](bool on) {
    PanelDep->setVisible(on);
    SyncDepositsCommand();
  });
  // Gives the check mark its first value from the panel itself, whatever an earlier window left in
  // the shared action.
  SyncDepositsCommand();
  ui::AddMenuButton(TBXToolbarCont, view);
  // "Finestre": the data module's toggles of this window's panels and toolbars
  auto* windows = new QMenu(QStringLiteral("Finestre"), this);
  windows->setObjectName(QStringLiteral("TBXSubmenuFinestre"));
  for (const char* a : {"WinPag", "WinFat", "WinScad", "WinContInfo", "TBAnCont", "TBCont"})
    windows->addAction(DMClt->Action(QString::fromLatin1(a)));
  ui::AddMenuButton(TBXToolbarCont, windows);
  TBXToolbarCart = new QToolBar(QStringLiteral("Cartelle"));
  TBXToolbarCart->setObjectName(QStringLiteral("TBXToolbarCart"));
  for (const char* a : {"ActionNewCartella", "ActionModCartelle", "ActionDelCartella", "ActionCartUnisci",
                        "ActionMostraUnione", "ActionContCostiClinica"})
    TBXToolbarCart->addAction(DMClt->Action(QString::fromLatin1(a)));
  QAction* folderColumns = TBXToolbarCart->addAction(QStringLiteral("Personalizza Campi"));
  // The menu is built anew at each click, so its check marks show the columns as they are at that
  // moment. A tick hides or shows its column at once.
  connect(folderColumns, &QAction::triggered, this, [this] {
    QMenu chooser;
    for (int c = 0; c < cxGridCartContab1->model()->columnCount(); ++c) {
      if ((c == FCartModel->columnOf(QStringLiteral("ID_REPARTO")) && !cxGridCartContab1->property("DepartmentOffered").toBool()) ||
          IsGridColumnCloud(cxGridCartContab1, c))
        continue;
      QAction* a = chooser.addAction(cxGridCartContab1->model()->headerData(c, Qt::Horizontal).toString());
      a->setCheckable(true);
      a->setChecked(!cxGridCartContab1->isColumnHidden(c));
      connect(a, &QAction::toggled, cxGridCartContab1, [this, c](bool on) { cxGridCartContab1->setColumnHidden(c, !on); });
    }
    chooser.exec(QCursor::pos());
  });
}

// Builds the window in a fixed order: first the grids, panels and toolbars, then the layout that
// holds them, then the user's saved choices, which need the finished grids. FSettingUp is switched
// on first and stays on until FormShow, so that rows selected while the datasets are being bound
// are not taken for the user's choice.
void TMainContabFrm::FormCreate() {
  FSettingUp = true;
  DMClt->IsContab = true;
  DMClt->StatoActionListContab();
  IsSaveWindow = true;

  BuildFolderGrid();
  BuildSummary();
  BuildNotes();
  BuildGrids();
  BuildToolbars();

  auto* central = new QWidget;
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(2, 2, 2, 2);
  // the two toolbars in a row of their own, as the chart host keeps its own
  auto* dock = new QWidget;
  dock->setObjectName(QStringLiteral("TBDock1"));
  auto* dl = new QHBoxLayout(dock);
  dl->setContentsMargins(0, 0, 0, 0);
  for (QToolBar* t : {TBToolbar1AnCont, TBXToolbarCont}) {
    t->setFloatable(false);
    t->setMovable(false);
    dl->addWidget(t);
  }
  dl->addStretch(1);
  v->addWidget(dock);
  auto* vertical = new QSplitter(Qt::Vertical);
  vertical->setObjectName(QStringLiteral("SplitterMain"));
  auto* folderBox = new QWidget;
  folderBox->setObjectName(QStringLiteral("PanelCart"));
  auto* fb = new QVBoxLayout(folderBox);
  fb->setContentsMargins(0, 0, 0, 0);
  fb->addWidget(TBXToolbarCart);
  fb->addWidget(cxGridCartContab1, 1);
  vertical->addWidget(folderBox);
  auto* middle = new QSplitter(Qt::Horizontal);
  middle->setObjectName(QStringLiteral("SplitterSummary"));
  // Takes the summary panel from the property where BuildSummary left it; the splitter becomes its
  // parent.
  middle->addWidget(qobject_cast<QWidget*>(property("SummaryWidget").value<QObject*>()));
  auto* notes = new QWidget;
  auto* nl = new QVBoxLayout(notes);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->addWidget(TBXToolbarNote);
  nl->addWidget(RichEditNote, 1);
  middle->addWidget(notes);
  // Extra width goes to the notes, while the summary keeps its size.
  middle->setStretchFactor(1, 1);
  middle->handle(1)->setObjectName(QStringLiteral("Splitter4"));
  vertical->addWidget(middle);
  vertical->addWidget(FGrids);
  // Extra height goes to the money grids, the third part of the splitter.
  vertical->setStretchFactor(2, 1);
  v->addWidget(vertical);
  setCentralWidget(central);

  // pro-forma invoices hidden as this user left them
  settings::UserRegistry reg;
  // Without a stored value nothing is touched, and the box and the filter keep the state they
  // have.
  if (reg.OpenKeyReadOnly(kContabKey) && reg.ValueExists(QStringLiteral("CBAvvisi"))) {
    const bool hide = reg.ReadBool(QStringLiteral("CBAvvisi"));
    CBAvvisi->setChecked(hide);
    // CBAvvisiClick does not act at this point, so the flag and the filter are set here directly.
    DMClt->isHideCBAvvisi = hide;
    // A closed invoice dataset is touched only to switch the filter on; an open one is also
    // switched back to unfiltered.
    if (DMClt->IBContabFat->active() || hide) DMClt->IBContabFat->setFiltered(hide);
  }
  RestoreLayouts({{cxGridCartContab1, "cxGridCartContab1"},
                  {cxGrid1DBViewPag, "cxGrid1DBViewPag"},
                  {cxGrid2DBTableFat, "cxGrid2DBTableFat"},
                  {cxGrid3DBTableScad, "cxGrid3DBTableScad"},
                  {cxGrid2DBTableDetFat, "cxGrid2DBTableDetFat"},
                  {cxGrid1DBViewDep, "cxGrid1DBViewDep"}});
  for (QTableView* g : {cxGridCartContab1, cxGrid1DBViewPag, cxGrid1DBViewDep})
    SetGridColumnCloud(g, g->model()->columnCount() - 1, DMClt->IsAreaWeb);
  // Called after RestoreLayouts, so that a saved layout cannot undo what these calls set.
  ShowHeadingColumns({{cxGrid1DBViewPag, FPagModel}, {cxGrid2DBTableFat, FFatModel}});
  ShowSectorStudyColumn(cxGrid2DBTableDetFat, FDetFatModel);
  ApplyDeleting();
  // From here CBAvvisiClick reacts to the box and stores the choice.
  FUpdating = false;
}

// --- showing, activation

void TMainContabFrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Qt sends a show event again when a hidden window reappears; FormShow must run for the first
  // one only.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TMainContabFrm::FormShow() {
  ApplyLabels(TBToolbar1AnCont);
  ApplyLabels(TBXToolbarCont);
  if (DMClt->IBContabFat->active() && !DMClt->IBDetFat->active()) {
    // A failed opening leaves the grid of invoice lines empty but does not keep the window from
    // showing.
    try {
      DMClt->IBDetFat->open();
    } catch (...) {
    }
  }
  // the captions of the invoices' user flags
  InvoiceFlagCaptions(FFatModel, "RegFatDlg", {{"FLAG1", "FLAG1"}, {"FLAG2", "FLAG2"}, {"FLAG3", "FLAG3"}});
  // From here a folder row that gets the focus is reported to the main window. The labels are
  // filled right after, without waiting for the next row change.
  FSettingUp = false;
  ShowFolderFields();
  FormActivate();
  // A zero timer runs when control is back in the event loop, so the font is set after this show
  // event has been handled.
  QTimer::singleShot(0, this, [this] {
    SetEditorFont();
    if (cxFontNameComboBox1->lineEdit()) cxFontNameComboBox1->lineEdit()->deselect();
  });
}

// Leaves the data module without a current report set. PrintOne compares the set before printing
// and activates this window's own again when it differs.
void TMainContabFrm::Deactivated() { DMClt->ActivateReport(QString(), 0, nullptr, nullptr, nullptr); }

// --- summary

void TMainContabFrm::ShowFolderFields() {
  ds::SqlDataSet* c = DMClt->IBCart;
  // With the dataset closed or empty no field is looked up, so the labels are cleared and do not
  // keep the figures of the previous folder.
  const bool folder = c->active() && !c->isEmpty();
  for (QLabel* l : findChildren<QLabel*>()) {
    const QString field = l->property("Field").toString();
    // The search goes through all the labels of the window; captions and computed labels have no
    // field name and are left alone.
    if (field.isEmpty()) continue;
    ds::Field* f = folder ? c->findField(field) : nullptr;
    if (!f || f->isNull()) {
      l->clear();
      continue;
    }
    // Floating-point fields are shown as money too, except SCONTO, which is a percentage: as
    // money, a discount of 10 would look like an amount.
    const bool money = f->dataType() == ds::FieldType::Currency ||
                       (f->dataType() == ds::FieldType::Float && field != QLatin1String("SCONTO"));
    if (money) l->setText(CurrencyText(f->asCurrency()));
    else l->setText(f->asString());
  }
  // the partial balances are red while something is due
  for (QLabel* l : {LabelSaldoParz, LabelSaldoParzDep}) {
    ds::Field* f = folder ? c->findField(l->property("Field").toString()) : nullptr;
    const bool red = f && !f->isNull() && PartialBalanceRed(f->asCurrency());
    l->setStyleSheet(red ? QStringLiteral("color: red") : QString());
  }
  // The former value is put back, not simply false, because this method can also run before
  // FormShow. Clearing the flag then would let row changes act too early.
  const bool was = FSettingUp;
  FSettingUp = true;
  ds::Field* comp = folder ? c->findField(QStringLiteral("COMPENSI_OP")) : nullptr;
  CBCompensiOp->setChecked(comp && comp->asString().trimmed() == QLatin1String("1"));
  CBCompensiOp->setEnabled(folder && !DMClt->ReadOnly());
  FSettingUp = was;
}

// Joins the figures of the current folder row with the agreement figures in DMClt->ps, lets
// SummaryOf work out the totals and SummaryOf's visibility flags decide which lines show, and then
// stores the agreement-body split in a memory table. That table serves the dialog behind the
// "Riepilogo Ente/Paziente" link.
void TMainContabFrm::CalcolaSaldoTot() {
  ds::SqlDataSet* c = DMClt->IBCart;
  const TPrezziStruct& ps = DMClt->ps;
  TFolderFigures f;
  f.prevTotSconto = fieldMoney(c, "PREVTOTSCONT");
  f.acconti = fieldMoney(c, "ACCONTI");
  f.fatturato = fieldMoney(c, "FATTURATO");
  f.cureFatte = fieldMoney(c, "CUREFATTE");
  f.deposito = fieldMoney(c, "DEPOSITO_IMPORTO");
  f.impArrot = ps.impArrot;
  f.prevConv = ps.PrevConv;
  f.preventivoSC = ps.PreventivoSC;
  f.fattConv = ps.fattconv;
  f.pagatoConv = ps.pagatoconv;
  f.prestFatteConv = ps.prestfatteconv;
  const TSummaryView v = SummaryOf(f);
  LabelTot->setText(v.labelTot);
  TBXLabelArrot->setText(v.labelArrot);
  TBXLabel10->setVisible(v.linkEnteVisible);
  LabelSaldoParzDep->setVisible(v.depositoLineVisible);
  LabelSaldoParzDepCaption->setVisible(v.depositoLineVisible);
  ShowFolderFields();
  const std::optional<TQuadroPaz> q = QuadroPazOf(f);
  // Without an agreement-body split the memory table is not touched.
  if (!q) return;
  ds::MemDataSet* t = DMClt->kbmQuadroPaz;
  try {
    // The fields are created once, on the first use of the table; later calls find them and only
    // replace the row. The names must agree with those in the values list below, which looks them
    // up one by one.
    if (t->fieldCount() == 0) {
      t->close();
      for (const char* n : {"FatEnte", "FatPaz", "PagEnte", "PagPaz", "FatDaPagEnte", "FatDaPagPaz", "PrestFatteEnte",
                            "PrestFattePaz", "PrestDafareEnte", "PrestDafarePaz", "Deposito", "SaldoPrestPaz",
                            "SaldoPrestEnte"})
        t->addField(QString::fromLatin1(n), ds::FieldType::Currency);
    }
    if (!t->active()) t->open();
    // Emptied before each append, so the table holds one row and never one per call.
    t->emptyTable();
    t->append();
    const std::pair<const char*, Currency> values[] = {
        {"FatEnte", q->FatEnte},           {"FatPaz", q->FatPaz},
        {"PagEnte", q->PagEnte},           {"PagPaz", q->PagPaz},
        {"FatDaPagEnte", q->FatDaPagEnte}, {"FatDaPagPaz", q->FatDaPagPaz},
        {"PrestFatteEnte", q->PrestFatteEnte}, {"PrestFattePaz", q->PrestFattePaz},
        {"PrestDafareEnte", q->PrestDafareEnte}, {"PrestDafarePaz", q->PrestDafarePaz},
        {"Deposito", q->Deposito},         {"SaldoPrestPaz", q->SaldoPrestPaz},
        {"SaldoPrestEnte", q->SaldoPrestEnte}};
    for (const auto& [name, value] : values) t->fieldByName(QString::fromLatin1(name)).setAsCurrency(value);
    t->post();
  } catch (const std::exception& e) {
    // The labels are already up to date at this point, so a failure costs only the dialog's table.
    // It goes to the log and does not interrupt the user.
    if (t->isEditing()) t->cancel();
    WriteLogLine(QStringLiteral("Riepilogo Ente/Paziente: %1").arg(ds::errorText(e)), QStringLiteral("messaggi"));
  }
}

// Stores the operator's right to delete on the four money grids, where GridDeleting finds it. It
// runs at the end of FormCreate and in SetReadOnly, so a change of rights reaches the grids when
// SetReadOnly is next called.
void TMainContabFrm::ApplyDeleting() {
  // noModCont forbids changing money rows at all, so it also keeps deleting off
  const bool off = rightInForce(TOpState::noCanc) || rightInForce(TOpState::noModCont);
  for (QTableView* g : {cxGrid1DBViewPag, cxGrid2DBTableFat, cxGrid3DBTableScad, cxGrid1DBViewDep})
    g->setProperty("Deleting", !off);
}

void TMainContabFrm::SetReadOnly() {
  // the rounding label is emptied before the summary writes the current folder's
  TBXLabelArrot->clear();
  CalcolaSaldoTot();
  // The notes are locked by either condition: the read-only state of the data module, or the
  // operator's noLimitNote right while rights are in force.
  RichEditNote->setReadOnly(DMClt->ReadOnly() || rightInForce(TOpState::noLimitNote));
  if (!DMClt->IBCart->active()) SetEditorFont();
  ApplyDeleting();
  ShowFolderFields();
}

// --- pro-forma filter

void TMainContabFrm::CBAvvisiClick(bool on) {
  if (FUpdating) return;
  settings::UserRegistry reg;
  // If the registry key cannot be opened the choice is not remembered, but the filter below is
  // still applied for this session.
  if (reg.OpenKey(kContabKey, true)) reg.WriteBool(QStringLiteral("CBAvvisi"), on);
  DMClt->isHideCBAvvisi = on;
  DMClt->IBContabFat->setFiltered(on);
}

// --- double-clicks and message 1186

bool TMainContabFrm::eventFilter(QObject* o, QEvent* e) {
  // Delete is handled for grids that carry a command name. It is consumed even when deleting is
  // off, so the key never reaches the table view; for other widgets the event goes on to the tests
  // below.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
    auto* grid = qobject_cast<QTableView*>(o);
    if (grid && !grid->property("DeleteAction").toString().isEmpty()) {
      if (GridDeleting(grid)) DMClt->Action(grid->property("DeleteAction").toString())->trigger();
      return true;
    }
  }
  if (e->type() != QEvent::MouseButtonDblClick) return QMainWindow::eventFilter(o, e);
  // Double-clicks arrive from a grid's viewport, so the grid is the parent of the watched object.
  auto* grid = qobject_cast<QTableView*>(o->parent());
  if (!grid) return QMainWindow::eventFilter(o, e);
  // The event's position is relative to the viewport, which is what indexAt expects.
  const QModelIndex at = grid->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
  // The clicked row becomes current first, so the command that follows works on the record the
  // user pointed at.
  if (at.isValid()) grid->setCurrentIndex(at);
  if (grid == cxGridCartContab1) {
    DMClt->Action(QStringLiteral("ActionModCartelle"))->trigger();
  } else if (grid == cxGrid1DBViewPag) {
    // Posted also for a click below the last row; OpenRecord then works with the current record
    // or, in an empty grid, with the command for that case.
    PostDoubleClick(GridPagamenti);
  } else if (grid == cxGrid2DBTableFat) {
    // The balance date has a double-click of its own: ApriDataSaldo opens for that column, or a
    // message appears in read-only state. A click on any other column opens the invoice. This grid
    // has no proxy, so the view's column can be compared with the model's.
    if (at.isValid() && at.column() == FFatModel->columnOf(QStringLiteral("DATASCAD")))
      DMClt->ReadOnly() ? ui::showMessage(LoadLocalizedString(45015)) : void(ApriDataSaldo(DMClt->IBContabFat, this));
    else
      PostDoubleClick(GridFatture);
  } else if (grid == cxGrid3DBTableScad) {
    PostDoubleClick(GridScadenze);
  } else if (grid == cxGrid1DBViewDep) {
    PostDoubleClick(GridDepositi);
  } else if (grid == cxGrid1DBViewPagDet) {
    const QModelIndex src = FCompProxy->mapToSource(at);
    // A click beside the rows maps to an invalid index and is dropped. A valid one sends the
    // AUTOID along, while the other grids rely on the current record of their dataset.
    if (src.isValid()) {
      ds::DataSet* d = DMClt->IBDetPagCompensati;
      PostDoubleClick(GridCompensati, d->valueAt(src.row(), d->fieldByName(QStringLiteral("AUTOID")).index()).toLongLong());
    }
  } else {
    return QMainWindow::eventFilter(o, e);
  }
  return true;
}

void TMainContabFrm::PostDoubleClick(int gridCode, qint64 lParam) {
  // posted, so the command runs after the click has been handled
  ipc::PostMessage(FWindow->handle(), MsgApriRecord, ipc::WPARAM(gridCode), ipc::LPARAM(lParam));
}

// Runs the command for a double-click posted by PostDoubleClick. The grid code chooses the
// dataset, and whether that dataset is empty chooses the command; autoId is used for compensations
// alone.
void TMainContabFrm::OpenRecord(int gridCode, qint64 autoId) {
  if (gridCode == GridCompensati) {
    ds::SqlDataSet* d = DMClt->IBDetPagCompensati;
    // The row is looked up again by its AUTOID, because the current record may have moved between
    // the posting and the handling. If it is gone, nothing opens.
    if (d->active() && d->locate(QStringLiteral("AUTOID"), autoId)) DMClt->ActionPagModExecute(1000);
    return;
  }
  ds::SqlDataSet* d = nullptr;
  switch (gridCode) {
    case GridPagamenti: d = DMClt->IBContabPag; break;
    case GridFatture: d = DMClt->IBContabFat; break;
    case GridScadenze: d = DMClt->IBContabScad; break;
    case GridDepositi: d = DMClt->IBContabDep; break;
    default: return;
  }
  bool empty = !d->active() || d->isEmpty();
  if (!empty && gridCode == GridPagamenti) {
    // a folder with only compensations has no payment to open
    empty = true;
    const int tipo = d->fieldByName(QStringLiteral("TIPO")).index();
    // Stops at the first row of another kind: with TIPO 102, 102 and 1, the third row turns empty
    // to false.
    for (int i = 0, n = d->recordCount(); i < n && empty; ++i) empty = d->valueAt(i, tipo).toInt() == 102;
  }
  const QString command = DoubleClickCommand(gridCode, empty);
  // An empty name from DoubleClickCommand means that there is nothing to run.
  if (!command.isEmpty()) DMClt->Action(command)->trigger();
}

// Prints one named report of this window's group: 3 gives the agreement-body summary, 2 the
// payment and any other value the deposit. The report is picked by triggering its entry in the
// report menu, so the entry must exist first, and the user's earlier choice is triggered again
// afterwards.
void TMainContabFrm::PrintOne(int what) {
  const QString name = QString::fromLatin1(what == 3 ? "Riep_Ente_Paziente" : what == 2 ? "Pagamento" : "Deposito");
  // The receipt prints from this window's report set, also when the message comes
  // while another window's set is current.
  if (DMClt->TBXComboReport != TBXComboReport || DMClt->frxReport != frxReport)
    DMClt->ActivateReport(kReportGroup, 0, frxReport, TBXComboReport, nullptr);
  // The position of the chosen report, counted from 1. It is read before the menu may be filled
  // again.
  const int previous = TBXComboReport->property("Tag").toInt();
  // Searches by the entry's text. It is called a second time after an import, because the menu has
  // then been filled again.
  const auto find = [this, &name]() -> QAction* {
    for (QAction* a : TBXComboReport->actions())
      if (a->text() == name) return a;
    return nullptr;
  };
  QAction* item = find();
  if (!item) {
    // A file beside the program is a one-off delivery (imported, then deleted); the
    // stock template of the group stays where it is.
    bool imported = DMClt->ImportReportFile(QString(), name, false, false);
    const QString stock =
        QDir(settings::programFolder()).filePath(QStringLiteral("report/%1/%2.fr3").arg(kReportGroup, name));
    // The stock template is tried only when the file beside the program gave nothing.
    if (!imported && QFileInfo::exists(stock)) imported = DMClt->ImportReportFile(stock, name, false, false);
    if (imported) {
      DMClt->CaricaReportFromTable(kReportGroup, nullptr, nullptr, TBXComboReport, frxReport);
      item = find();
    }
  }
  if (!item)
    throw lm::Error(QStringLiteral("Report %1 non trovato. Inserirlo come nuovo e riprovare.").arg(name));
  // Whatever happens to the print, the user's choice in the menu comes back.
  const auto restore = [this, previous] {
    const QList<QAction*> items = TBXComboReport->actions();
    // Tag 3 triggers items[2]. A position of 0, or one beyond the end of the menu, restores
    // nothing.
    if (previous >= 1 && previous <= items.size()) items[previous - 1]->trigger();
  };
  try {
    item->trigger();  // the data module loads it into frxReport
    DMClt->ActionStampaExecute(0);
  } catch (...) {
    restore();
    // Passed on after the menu is restored, so the caller still learns that the print failed.
    throw;
  }
  restore();
}

// Handles the messages sent to this window and answers 0 for those it knows; the others get the
// default handling. For 1186 the first parameter is the grid code and the second the AUTOID of a
// compensation; for 1190 the first is the kind of print.
ipc::LRESULT TMainContabFrm::Message(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  switch (msg) {
    case MsgPrimaDiStampa: {
      // The notes are posted before the print, so that edits still pending in the editor are
      // stored first.
      PostNotes();
      ds::SqlDataSet* pag = DMClt->IBContabPag;
      if (pag->active() && !pag->isEmpty()) {
        const QString tipo = pag->fieldByName(QStringLiteral("TIPOPAG")).asString().trimmed();
        // Brings the payment types to the type of the current payment, so a report that reads that
        // dataset finds the matching row. A payment without a type leaves it where it was.
        if (!tipo.isEmpty() && DMClt->IBTipoPag->active()) DMClt->IBTipoPag->locate(QStringLiteral("SIGLA"), tipo);
      }
      // A variable is set only when the loaded report declares it, so templates without these
      // totals print as well. Without a folder both totals are zero.
      if (rpt::Report* r = DMClt->frxReport) {
        const std::pair<const char*, const char*> vars[] = {{"TotPag", "ACCONTI"}, {"TotFat", "FATTURATO"}};
        for (const auto& [var, field] : vars)
          if (r->VariableExists(QString::fromLatin1(var)))
            r->SetVariable(QString::fromLatin1(var), fieldMoney(DMClt->IBCart, field).toPlainString());
      }
      return 0;
    }
    case MsgModoEtichette:
      ApplyLabels(TBToolbar1AnCont);
      ApplyLabels(TBXToolbarCont);
      return 0;
    case MsgChiudiRigheFattura: cxGrid2DBTableDetFat->setVisible(false); return 0;
    case MsgApriRecord: OpenRecord(int(w), qint64(l)); return 0;
    case MsgStampaRicevuta: PrintOne(int(w)); return 0;
    case MsgSalvaFinestra: PostNotes(); return 0;
    default: return ipc::DefWindowProc(h, msg, w, l);
  }
}

// --- layouts and panels

void TMainContabFrm::SaveGrids() {
  try {
    SaveLayouts({{cxGridCartContab1, "cxGridCartContab1"}});
    if (!IsSaveWindow) return;
    SaveLayouts({{cxGrid1DBViewPag, "cxGrid1DBViewPag"},
                 {cxGrid2DBTableFat, "cxGrid2DBTableFat"},
                 {cxGrid3DBTableScad, "cxGrid3DBTableScad"},
                 {cxGrid2DBTableDetFat, "cxGrid2DBTableDetFat"},
                 {cxGrid1DBViewDep, "cxGrid1DBViewDep"}});
  } catch (...) {
  }
}

void TMainContabFrm::ClosePanel(QWidget* panel) {
  if (ui::confirm(QStringLiteral("Chiudere la griglia?\r\nE' possibile riaprirla dal menù Contabilità>Visualizza"),
                  ui::Button::Yes))
    panel->hide();
  // Runs after either answer and for each closable panel; only the deposits' visibility has an
  // effect on the command.
  SyncDepositsCommand();
}

// Uses isHidden and not isVisible: during FormCreate the window is not on screen yet, so isVisible
// would be false even for a panel that is going to show.
void TMainContabFrm::SyncDepositsCommand() { DMClt->Action(QStringLiteral("WinDep"))->setChecked(!PanelDep->isHidden()); }

void TMainContabFrm::closeEvent(QCloseEvent* e) {
  // A second close event finds the work done and is simply accepted.
  if (FClosed) return e->accept();
  // The notes are posted first, while the window and its folder are still in use. IsContab is
  // cleared before UpdateActionStates, so that the commands are worked out without this window,
  // and FClosed keeps the destructor from repeating the steps.
  PostNotes();
  FormDeactivate();
  DMClt->IsContab = false;
  SaveGrids();
  FClosed = true;
  DMClt->UpdateActionStates();
  e->accept();
}

// Hands the data module a function that opens this window, so the module can show it without
// knowing the class. Nothing is created here: the window is made inside OpenDocumentWindow when
// the entry is called.
void RegisterContabWindow() {
  DMDialogs().MainContab = [] { return contab::OpenDocumentWindow([] { return new TMainContabFrm; }); };
}
