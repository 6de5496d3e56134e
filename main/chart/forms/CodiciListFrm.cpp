/*
 * Shows a price list, one database table of treatment codes, as four trees over a single dataset
 * and carries out the commands on it. SetListino loads a table; bindPage attaches just the visible
 * tree; the dataset's events fill in new rows, check posts and compute derived columns. A row with
 * PROGRESSIVO 0 is a main code, and its attachments hold its ID_COD there, so a change of price,
 * time or letters is carried through the group by RicalcolaTotali and AggiornaSigleAllegati. The
 * flags isElaborating, isEditingCosto, isVariaPrezzi and isImporting mute events or commits during
 * internal work, which lets price changes and imports be rolled back as a whole.
 */
#include "CodiciListFrm.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QCloseEvent>
#include <QDomDocument>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>

#include <array>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QDoubleSpinBox>
#include <cmath>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "CodiciDlg.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "DataSetTreeModel.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LogFile.h"
#include "OpenDatabaseDlg1.h"
#include "PrezziStruct.h"
#include "PriceList.h"
#include "PriceListEdit.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RefTableXml.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "TSymbolPalette.h"
#include "TableName.h"
#include "UserRegistry.h"
#include "Window.h"
#include "XlsxExport.h"

// Paints the whole cell green and lays the two cost bars over it, so the green left over is the
// margin. In a cell 200 wide, 30 % and 45 % give a red bar of 60 and a blue one of 90 beside it,
// leaving 50 green. Widths are cut to whole pixels and a negative percentage draws no bar.
void PaintGrafico(QPainter& p, const QRect& r, double percOrario, double percCosti) {
  p.fillRect(r, QColor(0, 128, 0));
  const int w1 = int(r.width() * percOrario / 100);
  const int w2 = int(r.width() * percCosti / 100);
  if (w1 > 0) p.fillRect(QRect(r.left(), r.top(), w1, r.height()), QColor(255, 0, 0));
  if (w2 > 0) p.fillRect(QRect(r.left() + std::max(w1, 0), r.top(), w2, r.height()), QColor(0, 0, 255));
}

namespace {

const QString kLayoutKey = QStringLiteral("\\software\\quor software\\lumetra\\DBViewCod");
// Money columns as "€ ,0.00;-€ ,0.00; ": euro sign, thousands, two decimals, 0 empty.
QString moneyText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  // A Currency inside the variant is a custom type and is unwrapped as such; other values are read
  // as numbers.
  const double x = v.typeId() == qMetaTypeId<Currency>() ? v.value<Currency>().toDouble() : v.toDouble();
  // The test is made on rounded cents, so 0.004 shows as empty just like 0. The sign is written
  // before the euro sign by hand, hence the absolute value: -12.5 gives "-€ 12,50".
  if (qRound64(x * 100) == 0) return {};
  const QString n = QLocale(QLocale::Italian).toString(std::abs(x), 'f', 2);
  return (x < 0 ? QStringLiteral("-€ ") : QStringLiteral("€ ")) + n;
}
// Compared in upper case because the calculated fields are declared in mixed case: "TotOrario" has
// to match "TOTORARIO".
bool isMoney(const QString& field) {
  static const QSet<QString> money{"PREZZO",   "PREZZOTOT",   "PREZZO_CONV", "PREZZOCONVPAZ", "PREZZO1",
                                   "PREZZO2",  "COSTOLAB",    "COSTOMAT",    "TOTORARIO",     "TOTOP",
                                   "TOTCOSTIVAR", "TOTCOSTI", "MDC",         "TOTMARGINE",    "UTILEORARIO"};
  return money.contains(field.toUpper());
}

// A field the dataset does not have reads as 0, the same as no code or no parent, so callers need
// no check of their own.
int intOf(const ds::DataSet& d, const char* name) {
  const ds::Field* f = d.findField(QString::fromLatin1(name));
  return f ? f->asInteger() : 0;
}
QString textOf(const ds::DataSet& d, const char* name) {
  const ds::Field* f = d.findField(QString::fromLatin1(name));
  return f ? f->asString() : QString();
}

// Blocks the window's dataset events for internal writes; restores on leave.
struct Flag {
  bool& f;
  bool old;
  // The earlier value is kept, so blocks can be nested: when an inner Flag ends inside an outer
  // one, the variable goes back to true and events stay muted until the outer one ends.
  explicit Flag(bool& flag) : f(flag), old(flag) { f = true; }
  ~Flag() { f = old; }
};

// The "Grafico" cell: green, then a red bar of PercOrario % and a blue bar of
// PercCosti % from the left edge; a code without costs is drawn normally.
class TGraficoDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* m = qobject_cast<const ds::DataSetTreeModel*>(index.model());
    const double orario = m ? m->fieldValue(index, QStringLiteral("PercOrario")).toDouble() : 0;
    const double costi = m ? m->fieldValue(index, QStringLiteral("PercCosti")).toDouble() : 0;
    // Both percentages at 0 means there is nothing to draw; a model of another type gives 0 for
    // both and ends here too.
    if (orario == 0 && costi == 0) return QStyledItemDelegate::paint(p, option, index);
    PaintGrafico(*p, option.rect, orario, costi);
  }
};

// The "Icona" cell: the picture at the stored position of the treatment icons.
class TIconaDelegate : public QStyledItemDelegate {
public:
  // The images are held by reference and not copied, so the vector must outlive the delegate.
  TIconaDelegate(const std::vector<QImage>& icons, QObject* parent) : QStyledItemDelegate(parent), m_icons(icons) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant v = index.data(Qt::EditRole);
    // A null, negative or too large number leaves the cell blank. The upper check keeps the index
    // below from running past the images.
    if (v.isNull() || v.toInt() < 0 || v.toInt() >= int(m_icons.size())) return;
    // A square of 16 pixels, 2 from the left edge and centred in height: in a row 22 high it
    // starts 3 pixels down.
    const QRect r(option.rect.left() + 2, option.rect.top() + (option.rect.height() - 16) / 2, 16, 16);
    p->drawImage(r, m_icons[size_t(v.toInt())]);
  }

private:
  const std::vector<QImage>& m_icons;
};

// The trees' model: "Conv." (CONVENZIONE) and "Iva" (FTIVA) as check boxes,
// ticked for "1", written "1"/"0" where the cell may be edited.
class TCodiciTreeModel : public ds::DataSetTreeModel {
public:
  using ds::DataSetTreeModel::DataSetTreeModel;
  // For the two check columns the tick comes from the stored text and the display text is emptied,
  // so no "1" appears beside the box. Money columns are formatted from the edit value, and
  // everything else goes to the base model.
  QVariant data(const QModelIndex& index, int role) const override {
    if (isCheck(index.column())) {
      if (role == Qt::CheckStateRole)
        return ds::DataSetTreeModel::data(index, Qt::EditRole).toString().trimmed() == QLatin1String("1") ? Qt::Checked
                                                                                                             : Qt::Unchecked;
      if (role == Qt::DisplayRole) return {};
    }
    if (role == Qt::DisplayRole)
      if (const ds::Field* f = columnField(index.column()); f && isMoney(f->fieldName()))
        return moneyText(ds::DataSetTreeModel::data(index, Qt::EditRole));
    return ds::DataSetTreeModel::data(index, role);
  }
  // An editable check cell trades its editable flag for a checkable one, so no text editor opens
  // on it. During setData the exchange is suspended, so that the base model sees the cell as
  // plainly editable while the value is written.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = ds::DataSetTreeModel::flags(index);
    if (!isCheck(index.column()) || m_checking) return f;
    // Ticked, never typed.
    return f & Qt::ItemIsEditable ? (f & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable : f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!isCheck(index.column())) return ds::DataSetTreeModel::setData(index, value, role);
    // This test must come before m_checking is set: once it is set, flags() no longer reports the
    // cell as checkable and each tick would be refused.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
    const Flag writing(m_checking);
    return ds::DataSetTreeModel::setData(
        index, value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"), Qt::EditRole);
  }

private:
  bool isCheck(int column) const {
    const ds::Field* f = columnField(column);
    return f && (f->fieldName().compare(QLatin1String("CONVENZIONE"), Qt::CaseInsensitive) == 0 ||
                 f->fieldName().compare(QLatin1String("FTIVA"), Qt::CaseInsensitive) == 0);
  }
  mutable bool m_checking = false;
};

// The symbol cell: its number and a "..." button at the right that opens the
// symbol picker on the row (where the cell may be edited).
class TSimboloDelegate : public QStyledItemDelegate {
public:
  TSimboloDelegate(std::function<void(const QModelIndex&)> choose, QObject* parent)
      : QStyledItemDelegate(parent), m_choose(std::move(choose)) {}
  // Both the painting and the mouse test use this rectangle, so the button seen is the button
  // clicked. It is 22 wide, or the cell's width if that is less. QRect::right() is the last pixel
  // inside, hence the + 1: a cell from 0 to 99 gets a button from 78 to 99.
  static QRect buttonRect(const QRect& cell) {
    const int w = std::min(22, cell.width());
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    // A cell that may not be edited shows its number alone, and editorEvent makes the same test,
    // so a click there has the usual effect.
    if (!(index.flags() & Qt::ItemIsEditable)) return;
    QStyleOptionButton b;
    b.rect = buttonRect(option.rect);
    b.text = QStringLiteral("...");
    b.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* w = option.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &b, p, w);
  }
  bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (e->type() == QEvent::MouseButtonRelease && (index.flags() & Qt::ItemIsEditable) &&
        buttonRect(option.rect).contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
      // Returning true marks the release as used, so the view does not also handle it as an
      // ordinary click on the cell.
      m_choose(index);
      return true;
    }
    return QStyledItemDelegate::editorEvent(e, model, option, index);
  }

private:
  std::function<void(const QModelIndex&)> m_choose;
};

}  // namespace

// ------------------------------------------------------------------ price change

namespace {
// The percentage with its arrows: a fraction can be typed (the dialog then says
// it is no whole number); shown without decimals when it has none.
class TPercentualeSpin : public QDoubleSpinBox {
public:
  using QDoubleSpinBox::QDoubleSpinBox;
  // Cuts zeros after the decimal point alone: "12,50" becomes "12,5" and "10,00" becomes "10",
  // while the zeros of "100" stay. Group separators are removed so that the text is a plain
  // number.
  QString textFromValue(double v) const override {
    QString t = locale().toString(v, 'f', decimals());
    t.remove(locale().groupSeparator());
    const QString point = locale().decimalPoint();
    if (t.contains(point)) {
      while (t.endsWith('0')) t.chop(1);
      if (t.endsWith(point)) t.chop(point.size());
    }
    return t;
  }
};
}  // namespace

TCodVariaPrezziDlg::TCodVariaPrezziDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TCodVariaPrezziDlg"));
  setWindowTitle(QStringLiteral("Variazione prezzi prestazioni"));
  SpinPercentuale = new TPercentualeSpin(this);
  SpinPercentuale->setObjectName(QStringLiteral("SpinPercentuale"));
  // Two decimals are accepted so that a fraction reaches Percentuale(), which refuses it with a
  // message, instead of being altered silently while typing.
  SpinPercentuale->setDecimals(2);
  SpinPercentuale->setRange(-99, 1000);
  SpinPercentuale->setSingleStep(1);
  SpinPercentuale->setValue(0);
  ComboArrotondamento = new QComboBox(this);
  ComboArrotondamento->setObjectName(QStringLiteral("ComboArrotondamento"));
  // The position in this list is what DoVariaPrezzi receives as its rounding and hands to
  // ArrotondaPrezzo, so the order of the entries matters.
  ComboArrotondamento->addItems({QStringLiteral("Nessuna arrotondamento"), QStringLiteral("Arrotonda 1€"),
                                 QStringLiteral("Arrotonda 5€"), QStringLiteral("Arrotonda 10€")});
  ComboArrotondamento->setCurrentIndex(1);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Applica percentuale di aumento o  diminuzione"), SpinPercentuale);
  form->addRow(QStringLiteral("Arrotondamento da applicare al prezzo"), ComboArrotondamento);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Annulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(buttons);
}

// ------------------------------------------------------------------ window

TCodiciListFrm::TCodiciListFrm(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("TCodiciListFrm"));
  setWindowTitle(QStringLiteral("Elenco prestazioni"));
  resize(1100, 650);
  // The code, price and database dialogs run through RunDialog, the symbol picker through
  // PickSymbol and file names through ChooseFile. Replacing one of these callables replaces that
  // interaction everywhere in the window.
  RunDialog = [](QDialog& d) { return d.exec(); };
  PickSymbol = [](int& id, ds::DataSet& simboli, QWidget* owner) { return SelezionaSimbolo(id, simboli, owner); };
  ChooseFile = [this](const QString& filter, const QString& proposed, bool save) { return ask(filter, proposed, save); };
  // Stays true until showEvent, so filling the list chooser and opening a list before the window
  // is visible set off neither a change of list nor the muted dataset events.
  isElaborating = true;
  // The order is needed: the trees' delegates and page handler refer to the dataset, and the
  // menus, tool bar and layout use the chooser and the page control made by buildTrees.
  buildDataSet();
  buildTrees();
  buildActions();

  // 1. agreements, the list chooser
  for (ds::DataSet* d :
       {static_cast<ds::DataSet*>(dmshared::IBConv(m_dm)), static_cast<ds::DataSet*>(dmshared::IBDSOperatori(m_dm)),
        static_cast<ds::DataSet*>(dmshared::IBDSTipologie(m_dm))})
    if (d && !d->active()) d->open();
  // The lists offered are the tables whose names begin with COD, read from Firebird's system
  // table, where names are padded with blanks and so are trimmed. A failure here is logged and the
  // window still opens, with the chooser holding what was read up to then.
  try {
    db::Query q(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm));
    q.setSQL(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME STARTING 'COD' "
                            "order by RDB$RELATION_NAME"));
    dmshared::ConfigTransaction(m_dm)->startIfNeeded();
    q.execute();
    while (q.next()) ComboListino->addItem(q.value(0).asString().trimmed());
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Elenco listini: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("messaggi"));
  }
  connect(ComboListino, &QComboBox::textActivated, this, [this](const QString& name) {
    // Picking the list already shown does nothing, which saves closing and reading it again.
    if (!isElaborating && name != m_listino) SetListino(name);
  });
  // 2. layouts, page 0
  restoreLayouts();
  PageControl1->setCurrentIndex(0);
  // Called directly because the first page is already current: setCurrentIndex(0) then sends no
  // currentChanged, and the first tree would stay without data.
  bindPage(0);
  // 3. The document lists open with the code dialog that shows them, the report
  // menu when "Stampa" is first opened: neither slows the window's opening.
  connect(MenuStampa, &QMenu::aboutToShow, this, [this] { CaricaReport(); });
}

// The dialog goes first because it refers to this window and its dataset. The models are then
// detached, since the dataset and the trees are destroyed later as child objects and a model must
// not reach for a dataset that is already gone.
TCodiciListFrm::~TCodiciListFrm() {
  delete CodiciDlg;
  CodiciDlg = nullptr;
  for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->setDataSet(nullptr);
}

void TCodiciListFrm::buildDataSet() {
  IBTableCod = new ds::SqlDataSet(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), this);
  IBTableCod->setName(QStringLiteral("IBTableCod"));
  // A post does not commit by itself. Commits go through Commit(), which holds back during a price
  // change or an import so that the whole operation can still be rolled back.
  IBTableCod->setCommitOnPost(false);
  for (const char* n : {"TotOrario", "TotOp", "TotCostiVar", "TotCosti", "MDC", "TotMargine", "UtileOrario",
                        "PREZZOCONVPAZ"})
    IBTableCod->addCalcField(QString::fromLatin1(n), ds::FieldType::Currency);
  for (const char* n : {"PercOrario", "PercCosti", "PercMargine"})
    IBTableCod->addCalcField(QString::fromLatin1(n), ds::FieldType::Float);
  IBTableCod->addCalcField(QStringLiteral("OPLOOKUP"), ds::FieldType::String, 60);
  IBTableCod->addCalcField(QStringLiteral("TIPOLOOKUP"), ds::FieldType::String, 60);
  // IBTableCodCalcFields puts no value in GRAFICO. The field exists to give the trees a column on
  // which TGraficoDelegate paints its bars.
  IBTableCod->addCalcField(QStringLiteral("GRAFICO"), ds::FieldType::String, 1);
  IBTableCod->beforeOpen = [this](ds::DataSet&) {
    // The hourly cost and the two lookups are read once per opening.
    m_hourlyCost = 0;
    // The hourly cost stays 0 when the settings dataset or its COSTO_ORARIO field is absent. As it
    // is read just here, a new cost shows in the list after the next opening.
    if (dmshared::IBImpCont(m_dm)) {
      if (!dmshared::IBImpCont(m_dm)->active()) dmshared::IBImpCont(m_dm)->open();
      if (ds::Field* f = dmshared::IBImpCont(m_dm)->findField(QStringLiteral("COSTO_ORARIO")))
        m_hourlyCost = f->asFloat();
    }
    m_operators.clear();
    m_types.clear();
    // Turns a lookup dataset into a map from letters to description, so calculated fields need no
    // search for each row. The shared cursor is put back afterwards. If two rows have the same
    // letters, the later one wins.
    auto fill = [](ds::DataSet* d, QHash<QString, QString>& map) {
      if (!d) return;
      if (!d->active()) d->open();
      const ds::Bookmark b = d->bookmark();
      for (d->first(); !d->eof(); d->next()) map.insert(textOf(*d, "SIGLA"), textOf(*d, "DESCRIZIONE"));
      if (d->bookmarkValid(b)) d->gotoBookmark(b);
    };
    fill(dmshared::IBDSOperatori(m_dm), m_operators);
    fill(dmshared::IBDSTipologie(m_dm), m_types);
  };
  // Captions are set after opening because they go on the fields of the dataset as opened. A field
  // for which no caption is known keeps its own label.
  IBTableCod->afterOpen = [](ds::DataSet& d) {
    for (int i = 0; i < d.fieldCount(); ++i)
      if (const QString c = chart::CodeFieldCaption(d.field(i).fieldName()); !c.isEmpty()) d.field(i).setDisplayLabel(c);
  };
  // These handlers differ in what mutes them. The edit, post and scroll followers stop at
  // isElaborating, and beforeEdit and afterPost also at isEditingCosto. beforePost and the
  // calculated fields run in all cases, so imported rows are checked and computed too; the
  // new-record defaults are governed by the dataset's tag.
  IBTableCod->onNewRecord = [this](ds::DataSet& d) { IBTableCodNewRecord(d); };
  IBTableCod->beforePost = [this](ds::DataSet& d) { IBTableCodBeforePost(d); };
  IBTableCod->afterPost = [this](ds::DataSet& d) { IBTableCodAfterPost(d); };
  IBTableCod->beforeEdit = [this](ds::DataSet& d) { IBTableCodBeforeEdit(d); };
  IBTableCod->onCalcFields = [this](ds::DataSet& d) { IBTableCodCalcFields(d); };
  IBTableCod->afterScroll = [this](ds::DataSet& d) { IBTableCodAfterScroll(d); };
  IBTableCod->beforeScroll = [this](ds::DataSet& d) { IBTableCodBeforeScroll(d); };

  IBDocumenti = new ds::SqlDataSet(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), this);
  // Together with the next query this splits DOCUMENTI by the value -1 in stampa. In SQL a null is
  // neither equal to -1 nor different from it, so a document without a value there is in neither
  // list.
  IBDocumenti->setSelectSQL(QStringLiteral("select * from DOCUMENTI where stampa <> -1 order by DESCRIZIONE"));
  IBDocumentiPdf = new ds::SqlDataSet(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), this);
  IBDocumentiPdf->setSelectSQL(QStringLiteral("select * from DOCUMENTI where stampa = -1 order by DESCRIZIONE"));

  frxReport = new rpt::Report(this);
  frxReport->setObjectName(QStringLiteral("frxReport"));
  // The same dataset is registered under two names, so a template may refer to either one.
  frxReport->SetDataSet(QStringLiteral("frDBCod"), IBTableCod);
  frxReport->SetDataSet(QStringLiteral("IBTableCod"), IBTableCod);
  // The report's owner: before a print, preview or design the data module asks it
  // (a template loaded since brought its own variables).
  new ipc::Window(
      QStringLiteral("TCodiciListFrm"),
      [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) -> ipc::LRESULT {
        if (m == MsgPrimaDiStampa) {
          ReportBind();
          return 0;
        }
        return ipc::DefWindowProc(h, m, w, l);
      },
      this);
}

// Gives the report the name of the list under two variable names. It runs when a list is chosen
// and again just before printing, because loading a template may have replaced the variables.
void TCodiciListFrm::ReportBind() {
  frxReport->SetVariable(QStringLiteral("Periodo"), rpt::Report::QuotedString(m_listino));
  frxReport->SetVariable(QStringLiteral("Listino"), rpt::Report::QuotedString(m_listino));
}

void TCodiciListFrm::buildTrees() {
  ComboListino = new QComboBox(this);
  ComboListino->setObjectName(QStringLiteral("ComboListino"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // Builds one page: a tree with its own model, the painters for special columns and the mouse
  // handlers. No dataset is attached here; bindPage does that for the page shown.
  auto makeTree = [this](const char* name, const QStringList& cols, ds::DataSetTreeModel*& model, const QString& page) {
    auto* t = new QTreeView;
    t->setObjectName(QString::fromLatin1(name));
    model = new TCodiciTreeModel(nullptr, t);
    // ID_COD is the key and PROGRESSIVO the parent key, so rows with PROGRESSIVO 0 stand at the
    // top and the others hang under the row whose ID_COD they hold.
    model->setTreeFields(QStringLiteral("ID_COD"), QStringLiteral("PROGRESSIVO"), QString());
    model->setColumns(cols);
    t->setModel(model);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->setUniformRowHeights(true);
    // Delegates are set by position in the column list, and a page without the column simply gets
    // none. The search respects case, so the name must be spelled as in the lists below.
    const int g = cols.indexOf(QStringLiteral("GRAFICO"));
    if (g >= 0) t->setItemDelegateForColumn(g, new TGraficoDelegate(t));
    const int sb = cols.indexOf(QStringLiteral("ID_SIMB"));
    if (sb >= 0)
      t->setItemDelegateForColumn(sb, new TSimboloDelegate(
                                          [this, t](const QModelIndex& i) {
                                            try {
                                              // SceltaSimbolo works on the dataset's current row,
                                              // and the button may be clicked on another one, so
                                              // the clicked row is made current first.
                                              static_cast<ds::DataSetTreeModel*>(t->model())->setCurrentIndex(i);
                                              SceltaSimbolo(this);
                                            } catch (const ds::Abort&) {
                                            } catch (const std::exception& e) {
                                              ui::error(QString::fromUtf8(e.what()));
                                            }
                                          },
                                          t));
    const int ic = cols.indexOf(QStringLiteral("ICONA"));
    if (ic >= 0) t->setItemDelegateForColumn(ic, new TIconaDelegate(dmshared::ImageListIcoClin(m_dm), t));
    connect(model, &ds::DataSetTreeModel::errorOccurred, this, [](const QString& e) {
      if (!e.isEmpty()) ui::error(e);  // a refusal that has spoken stays silent
    });
    connect(t, &QTreeView::doubleClicked, this, [this, t] { Modifica(t); });
    connect(t, &QTreeView::customContextMenuRequested, this, [this, t](const QPoint& p) {
      // Remembers the tree clicked while the menu is open. exec() returns after the chosen action
      // has run, so Modifica, Personalizza and Ripristina find the right tree here; cleared
      // afterwards, it makes the tool bar's commands fall back to the page shown.
      m_popupTree = t;
      PopupMenu1->exec(t->viewport()->mapToGlobal(p));
      m_popupTree = nullptr;
    });
    PageControl1->addTab(t, page);
    return t;
  };
  cxDBTreeList1 = makeTree("cxDBTreeList1",
                           {"TERAPIA", "PROGRESSIVO", "DESCRIZIONE", "TEMPO", "TIPOLOOKUP", "CONVENZIONE", "OPLOOKUP",
                            "PREZZO", "PREZZOTOT", "SCONV", "SIGLACONV", "PREZZO_CONV", "PREZZOCONVPAZ", "NOTE", "ICONA",
                            "GRAFICO", "PercCosti", "PercMargine", "PercOrario", "PREZZO1", "PREZZO2", "ID_DOC1",
                            "ID_DOC2", "ID_DOC3", "ID_SIMB", "FTIVA"},
                           TreeModelDati, QStringLiteral("Dati generali"));
  // Hides PROGRESSIVO, the second column of this tree. A layout restored from the registry later
  // can change this again.
  cxDBTreeList1->setColumnHidden(1, true);
  cxDBTreeList11 = makeTree("cxDBTreeList11",
                            {"TERAPIA", "SIGLACONV", "PROGRESSIVO", "SCONV", "PREZZO_CONV", "DESCRIZIONE", "PREZZO",
                             "CONVENZIONE", "PREZZOTOT", "PREZZOCONVPAZ"},
                            TreeModelConv, QStringLiteral("Convenzione"));
  cxDBTreeList2 = makeTree("cxDBTreeList2",
                           {"TERAPIA", "PROGRESSIVO", "DESCRIZIONE", "TIPOLOOKUP", "OPLOOKUP", "ID_DOC1", "ID_DOC2",
                            "ID_DOC3", "ID_DOC4"},
                           TreeModelDoc, QStringLiteral("Documenti"));
  cxDBTreeList22 = makeTree("cxDBTreeList22",
                            {"TERAPIA", "DESCRIZIONE", "TEMPOTOT", "PREZZOTOT", "GRAFICO", "PercOrario", "PercCosti",
                             "COSTOLAB", "COSTOMAT", "TotOrario", "TotCostiVar", "MDC", "TotMargine", "PercMargine",
                             "TotCosti", "TotOp", "PERCOP", "UtileOrario"},
                            TreeModelAnalisi, QStringLiteral("Analisi Economica"));
  // In place: "Sigla" only on a main code; on the analysis page also the costs and
  // the fee percentage, only on a main code; the analysis "Sigla" never.
  auto editable = [this](ds::DataSetTreeModel* m, bool analysis) {
    m->setCellEditable([this, m, analysis](const QModelIndex& i) {
      // While the code dialog is open it edits the same dataset row, so no cell may be edited in
      // the trees.
      if (CodiciDlg) return false;
      ds::Field* f = m->columnField(i.column());
      if (!f) return false;
      const QString n = f->fieldName().toUpper();
      const bool main = m->fieldValue(i, QStringLiteral("PROGRESSIVO")).toInt() == 0;
      if (analysis) return main && (n == "COSTOMAT" || n == "COSTOLAB" || n == "PERCOP");
      if (n == "TERAPIA") return main;
      // The keys and the two totals are kept by the program: typing in them would break the group
      // structure or be at odds with the sums.
      return n != "PROGRESSIVO" && n != "ID_COD" && n != "PREZZOTOT" && n != "TEMPOTOT";
    });
  };
  editable(TreeModelDati, false);
  editable(TreeModelConv, false);
  editable(TreeModelDoc, false);
  editable(TreeModelAnalisi, true);
  // Connected after the four pages exist: adding the first tab already sends currentChanged, and
  // bindPage needs all the trees and also ActionEliminaMulti, which buildActions creates later.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int p) { bindPage(p); });
}

void TCodiciListFrm::buildActions() {
  // All of the window's own commands run in this wrapper, so they can simply throw. Abort means
  // the user has already been told and is passed over, other errors are shown, and the enabled
  // state of the actions is refreshed in each case.
  auto act = [this](const char* name, const QString& caption, std::function<void()> fn) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, fn] {
      try {
        fn();
      } catch (const ds::Abort&) {
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
      updateActions();
    });
    return a;
  };
  ActionNuova = act("ActionNuova", QStringLiteral("Nuova"), [this] { Nuova(); });
  ActionModifica = act("ActionModifica", QStringLiteral("Modifica"), [this] { Modifica(m_popupTree); });
  ActionElimina = act("ActionElimina", QStringLiteral("Elimina"), [this] { Elimina(); });
  ActionEliminaMulti = act("ActionEliminaMulti", QStringLiteral("Elimina Multi Selezione"), [this] { EliminaMultiSelezione(); });
  ActionNuovoAllegato = act("ActionNuovoAllegato", QStringLiteral("Nuovo allegato"), [this] { NuovoAllegato(); });
  ActionVariaPrezzi = act("ActionVariaPrezzi", QStringLiteral("Varia Prezzi"), [this] { VariaPrezzi(); });
  ActionEsportaXml = act("ActionEsportaXml", QStringLiteral("Esporta su file Xml"), [this] { EsportaXml(); });
  ActionImportaXml = act("ActionImportaXml", QStringLiteral("Importa da file Xml"), [this] { ImportaXml(); });
  ActionSvuota = act("ActionSvuota", QStringLiteral("Svuota Listino"), [this] { SvuotaListino(); });
  ActionImportaGdb = act("ActionImportaGdb", QStringLiteral("Importa da altro config.gdb"), [this] { ImportaDaAltroConfig(); });
  ActionImportaGdb->setToolTip(QStringLiteral("Importa le prestazioni da un altro file"));
  ActionEsportaExcel = act("ActionEsportaExcel", QStringLiteral("Esporta su file Excel"), [this] { EsportaExcel(); });
  ActionEsci = act("ActionEsci", QStringLiteral("Esci"), [this] { close(); });
  ActionRiduciSigla = act("ActionRiduciSigla", QStringLiteral("Riduci sigla terapia a 8 caratteri"), [this] { RiduciSigla(); });
  ActionPersonalizza = act("ActionPersonalizza", QStringLiteral("Personalizza griglia"), [this] {
    // From the context menu this is the tree clicked, otherwise the one shown. Each entry of the
    // menu stands for a column and hides or shows it at once.
    QTreeView* t = m_popupTree ? m_popupTree : CurrentTree();
    QMenu m;
    for (int c = 0; c < t->model()->columnCount(); ++c) {
      QAction* a = m.addAction(t->model()->headerData(c, Qt::Horizontal).toString());
      a->setCheckable(true);
      a->setChecked(!t->isColumnHidden(c));
      connect(a, &QAction::toggled, t, [t, c](bool on) { t->setColumnHidden(c, !on); });
    }
    m.exec(QCursor::pos());
  });
  ActionRipristina = act("ActionRipristina", QStringLiteral("Ripristina default griglia"), [this] {
    QTreeView* t = m_popupTree ? m_popupTree : CurrentTree();
    settings::UserRegistry r;
    r.DeleteKey(kLayoutKey + '\\' + t->objectName() + '.' + t->objectName());
    // The key is gone but the tree still has its old layout. This flag stops closeEvent from
    // saving it again, so the built-in columns come back at the next opening. Changes to the other
    // trees' layouts are not saved at that closing either.
    IsRestoringGrid = true;
    ui::showMessage(QStringLiteral("Riavviare la finestra per rendere operativa la variazione"));
  });

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->addWidget(ComboListino);
  for (QAction* a : {ActionNuova, ActionModifica, ActionElimina, ActionNuovoAllegato, ActionVariaPrezzi}) ToolBar1->addAction(a);
  MenuOperazioni = new QMenu(QStringLiteral("Operazioni"), this);
  MenuOperazioni->setObjectName(QStringLiteral("MenuOperazioni"));
  for (QAction* a : {ActionNuova, ActionModifica, ActionElimina, ActionEliminaMulti, ActionNuovoAllegato, ActionVariaPrezzi,
                     ActionEsportaXml, ActionImportaXml, ActionSvuota, ActionImportaGdb, ActionEsportaExcel})
    MenuOperazioni->addAction(a);
  // "Stampa": the data module's report actions on this window's templates.
  MenuStampa = new QMenu(QStringLiteral("Stampa"), this);
  MenuStampa->setObjectName(QStringLiteral("MenuStampa"));
  auto* reports = new QMenu(QStringLiteral("Report"), MenuStampa);
  reports->setObjectName(QStringLiteral("TBXComboReport"));
  MenuStampa->addMenu(reports);
  // An action the data module does not have comes back null and is left out of the menu.
  for (const char* n : {"ActionStampa", "ActionPreview", "ActionDesign"})
    if (QAction* a = dmshared::Command(m_dm, QString::fromLatin1(n))) MenuStampa->addAction(a);
  QMenu* pers = MenuStampa->addMenu(QStringLiteral("Personalizzazione report"));
  for (const char* n : {"ActionStampeNuovoReport", "ActionStampeDelReport", "ActionStampaRenReport",
                        "ActionStampaImport", "ActionStampaEsporta"})
    if (QAction* a = dmshared::Command(m_dm, QString::fromLatin1(n))) pers->addAction(a);
  MenuOperazioni->addMenu(MenuStampa);
  MenuOperazioni->addAction(ActionEsci);
  auto* menuButton = new QAction(QStringLiteral("Operazioni"), this);
  menuButton->setMenu(MenuOperazioni);
  ToolBar1->addAction(menuButton);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  for (QAction* a : {ActionModifica, ActionNuova, ActionElimina, ActionEliminaMulti}) PopupMenu1->addAction(a);
  PopupMenu1->addMenu(QStringLiteral("Avanzate"))->addAction(ActionRiduciSigla);
  for (QAction* a : {ActionNuovoAllegato, ActionPersonalizza, ActionRipristina}) PopupMenu1->addAction(a);

  auto* l = new QVBoxLayout(this);
  l->addWidget(ToolBar1);
  l->addWidget(PageControl1);
}

QString TCodiciListFrm::ask(const QString& filter, const QString& proposed, bool save) {
  return save ? QFileDialog::getSaveFileName(this, QString(), proposed, filter)
              : QFileDialog::getOpenFileName(this, QString(), proposed, filter);
}

// Switches the window to another table. An invalid name returns false before anything has changed.
// If opening fails, the window already carries the new name and statements, the error is shown and
// the dataset is left unopened.
bool TCodiciListFrm::SetListino(const QString& name) {
  const chart::TPriceListStatements s = chart::PriceListStatements(name);
  if (s.table.isEmpty()) {
    ui::showMessage(QStringLiteral("Nome del listino non valido: %1").arg(name));
    return false;
  }
  Flag busy(isElaborating);
  // A table name cannot be a bound parameter, so m_listino is joined into the text of the delete
  // statements further down. That is why it is taken from CheckedTableName and not directly from
  // the caller.
  m_listino = db::CheckedTableName(name);
  setWindowTitle(LoadLocalizedString(45079).arg(m_listino));
  IBTableCod->close();
  IBTableCod->setSelectSQL(s.select);
  IBTableCod->setModifySQL(s.modify);
  IBTableCod->setInsertSQL(s.insert);
  IBTableCod->setDeleteSQL(s.remove);
  IBTableCod->setRefreshSQL(s.refresh);
  m_maxIdSql = s.maxId;
  ReportBind();
  try {
    IBTableCod->open();
  } catch (const std::exception& e) {
    ui::error(LoadLocalizedString(45074).arg(m_listino) + '\n' + QString::fromUtf8(e.what()));
    return false;
  }
  const int at = ComboListino->findText(m_listino);
  // Setting the chooser from code does not send textActivated, so this does not lead back into
  // SetListino.
  if (at >= 0) ComboListino->setCurrentIndex(at);
  updateActions();
  return true;
}

void TCodiciListFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  const int at = ComboListino->findText(m_listino);
  if (at >= 0) ComboListino->setCurrentIndex(at);
  // Ends the quiet phase begun in the constructor: from here on the list chooser and the dataset's
  // events take effect.
  isElaborating = false;
  updateActions();
}

void TCodiciListFrm::CaricaReport() {
  if (m_reportsLoaded) return;
  // Set before the work, so a load that fails is logged once and not tried again each time the
  // menu opens. closeEvent clears it, and the next opening of the window loads the templates
  // again.
  m_reportsLoaded = true;
  try {
    auto* reports = MenuStampa->findChild<QMenu*>(QStringLiteral("TBXComboReport"));
    dmshared::ActivateReport(m_dm, QStringLiteral("ElencoPrestazioni"), 0, frxReport, reports, nullptr);
    // The economic analysis joins the stock list once, beside the first template.
    const QString analysis = settings::programFolder() + QStringLiteral("/report/ElencoPrestazioni/Analisi Economica.fr3");
    if (reports->actions().size() == 1 && QFileInfo::exists(analysis) &&
        dmshared::ImportReportFile(m_dm, analysis, QStringLiteral("Analisi Economica"), false, false))
      dmshared::CaricaReportFromTable(m_dm, QStringLiteral("ElencoPrestazioni"), nullptr, nullptr, reports, frxReport);
  } catch (const std::exception& ex) {
    WriteLogLine(QStringLiteral("Report ElencoPrestazioni: %1").arg(QString::fromUtf8(ex.what())), QStringLiteral("messaggi"));
  }
}

// A pending cell edit is posted before closing. If the post is refused or fails, the event is
// ignored and the window stays open with the edit. After that the dataset is closed, the reports
// are released and the layouts are saved.
void TCodiciListFrm::closeEvent(QCloseEvent* e) {
  try {
    if (IBTableCod->isEditing()) IBTableCod->post();
  } catch (const ds::Abort&) {
    e->ignore();
    return;
  } catch (const std::exception& ex) {
    ui::error(QString::fromUtf8(ex.what()));
    e->ignore();
    return;
  }
  IBTableCod->close();
  if (m_reportsLoaded) try {
      dmshared::ActivateReport(m_dm, QString(), 0, nullptr, nullptr, nullptr);
      m_reportsLoaded = false;
    } catch (...) {
    }
  if (!IsRestoringGrid) saveLayouts();
  QDialog::closeEvent(e);
}

void TCodiciListFrm::saveLayouts() {
  settings::UserRegistry r;
  for (QTreeView* t : {cxDBTreeList1, cxDBTreeList11, cxDBTreeList2, cxDBTreeList22}) {
    const QByteArray state = t->header()->saveState();
    const QString key = kLayoutKey + '\\' + t->objectName() + '.' + t->objectName();
    // Compares with the stored state first, so a layout that has not changed causes no write to
    // the registry.
    if (r.OpenKeyReadOnly(key) && r.ReadBinaryData(QStringLiteral("State")) == state) continue;  // unchanged
    if (r.OpenKey(key, true)) r.WriteBinaryData(QStringLiteral("State"), state);
  }
}

void TCodiciListFrm::restoreLayouts() {
  settings::UserRegistry r;
  for (QTreeView* t : {cxDBTreeList1, cxDBTreeList11, cxDBTreeList2, cxDBTreeList22}) {
    // Without a saved key the tree keeps the columns set up in buildTrees.
    if (!r.OpenKeyReadOnly(kLayoutKey + '\\' + t->objectName() + '.' + t->objectName())) continue;
    const QByteArray state = r.ReadBinaryData(QStringLiteral("State"));
    if (!state.isEmpty()) t->header()->restoreState(state);
    // The restored header state brings its sort mark along. Section -1 means no column, so no
    // header shows one.
    t->header()->setSortIndicator(-1, Qt::AscendingOrder);
  }
}

// The numbers are the order in which buildTrees adds the pages. bindPage's list of models and the
// page choice in ModificaPrestazione rely on the same order.
QTreeView* TCodiciListFrm::TreeOfPage(int page) const {
  switch (page) {
    case 0: return cxDBTreeList1;
    case 1: return cxDBTreeList11;
    case 2: return cxDBTreeList2;
    case 3: return cxDBTreeList22;
    default: return nullptr;
  }
}

QTreeView* TCodiciListFrm::CurrentTree() const { return TreeOfPage(PageControl1->currentIndex()); }

void TCodiciListFrm::bindPage(int page) {
  // Only the tree shown is bound: the derived values are drawn for one tree.
  const std::array<ds::DataSetTreeModel*, 4> models{TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi};
  for (int i = 0; i < 4; ++i)
    if (i != page) models[size_t(i)]->setDataSet(nullptr);
  if (page >= 0 && page < 4) {
    models[size_t(page)]->setDataSet(IBTableCod);
    QTreeView* t = TreeOfPage(page);
    // Puts the newly shown tree on the row the dataset is on, so changing page keeps the same code
    // selected.
    if (IBTableCod->active() && !IBTableCod->isEmpty()) t->setCurrentIndex(models[size_t(page)]->currentIndex());
  }
  // The command reads the selection of the first tree, so it is offered on that page alone.
  ActionEliminaMulti->setVisible(page == 0);
}

// Returns 0 for a closed or empty list; callers use 0 as the sign that there is no row.
int TCodiciListFrm::CurrentIdCod() const {
  return IBTableCod->active() && !IBTableCod->isEmpty() ? intOf(*IBTableCod, "ID_COD") : 0;
}

void TCodiciListFrm::updateActions() {
  const bool row = CurrentIdCod() != 0;
  ActionModifica->setEnabled(row);
  ActionElimina->setEnabled(row);
  ActionNuovoAllegato->setEnabled(row);
}

// Makes the work so far permanent and keeps the transaction going. During a price change or an
// import it does nothing, since a commit in the middle would make the later rollback incomplete.
void TCodiciListFrm::Commit() {
  if (isVariaPrezzi || isImporting) return;
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
}

// Reads the list again, which also refreshes the hourly cost and the lookup maps, and returns to
// the same code. If that code no longer exists, the cursor is not brought back to it.
void TCodiciListFrm::reopen() {
  const int id = CurrentIdCod();
  IBTableCod->close();
  IBTableCod->open();
  if (id) IBTableCod->locate(QStringLiteral("ID_COD"), id);
}

// ------------------------------------------------------------------ dataset rules

void TCodiciListFrm::IBTableCodNewRecord(ds::DataSet& d) {
  // The tag tells what kind of row is being appended: -1 for an import, which supplies its own
  // values, 0 for a main code, and a positive number for an attachment of the code with that
  // ID_COD. A tag of 7 therefore gives a row with PROGRESSIVO 7.
  if (d.tag() == -1) return;
  d.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(std::max(d.tag(), 0));
  d.fieldByName(QStringLiteral("CONVENZIONE")).setAsString(QStringLiteral("0"));
  // The type proposed is the one on which the shared types dataset happens to stand; with no types
  // the field stays empty.
  if (dmshared::IBDSTipologie(m_dm) && dmshared::IBDSTipologie(m_dm)->active() &&
      !dmshared::IBDSTipologie(m_dm)->isEmpty())
    d.fieldByName(QStringLiteral("TIPO")).setAsString(textOf(*dmshared::IBDSTipologie(m_dm), "SIGLA"));
  d.fieldByName(QStringLiteral("TIPOPERCOP")).setAsString(QStringLiteral("0"));
  dmshared::ConfigTransaction(m_dm)->startIfNeeded();
  d.fieldByName(QStringLiteral("ID_COD"))
      .setAsInteger(chart::NewCodeId(*dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), m_listino));
}

void TCodiciListFrm::IBTableCodBeforePost(ds::DataSet& d) {
  if (textOf(d, "TERAPIA").trimmed().isEmpty()) {
    const QString why = QStringLiteral("La sigla non può essere nulla");
    // An import must not stop at a message for each row, so there the reason travels in the
    // exception and ends up in the list of failures. Otherwise the user is told here and Abort
    // stops the post without a second message.
    if (isImporting) throw ds::Error(why);
    ui::showMessage(why);
    throw ds::Abort();
  }
  // 0 is kept out of the key because CurrentIdCod uses it to say that there is no row.
  if (intOf(d, "ID_COD") == 0) d.fieldByName(QStringLiteral("ID_COD")).setAsInteger(1);
  for (const char* n : {"PREZZO", "PREZZOTOT"}) {
    ds::Field& f = d.fieldByName(QString::fromLatin1(n));
    // A price of zero is stored as null, so in both price fields "no price" has one form.
    if (!f.isNull() && f.asCurrency().isZero()) f.clear();
  }
  // Covers posts made while the dialog is open but not by its OK or symbol button, such as those
  // of its navigator. The dialog's own posts are left out because accept() has already recomputed.
  if (CodiciDlg && !CodiciDlg->isPosting() &&
      d.fieldByName(QStringLiteral("PREZZOTOT")).asCurrency() != d.fieldByName(QStringLiteral("PREZZO")).asCurrency()) {
    CodiciDlg->RicalcolaPrezzo();
    CodiciDlg->RicalcolaTempo();
  }
}

// Remembers price, letters and time as they were, so that afterPost can tell what an edit in the
// tree changed. Internal writes are skipped, as they would overwrite these values.
void TCodiciListFrm::IBTableCodBeforeEdit(ds::DataSet& d) {
  if (isEditingCosto || isElaborating) return;
  oldprezzo = d.fieldByName(QStringLiteral("PREZZO")).asCurrency();
  oldsigla = textOf(d, "TERAPIA");
  oldtime = textOf(d, "TEMPO");
  isEditing = true;
}

void TCodiciListFrm::IBTableCodAfterPost(ds::DataSet& d) {
  if (isElaborating || isEditingCosto) return;
  // Handles an edit made directly in a tree. With the dialog open this is left to
  // ModificaPrestazione, which does the same work once the dialog has closed.
  if (isEditing && !CodiciDlg) {
    isEditing = false;
    const bool same = d.fieldByName(QStringLiteral("PREZZO")).asCurrency() == oldprezzo && textOf(d, "TEMPO") == oldtime;
    if (!same) {
      const int id = intOf(d, "ID_COD");
      const int prog = intOf(d, "PROGRESSIVO");
      // The group is the row itself for a main code and its parent for an attachment: a row with
      // ID_COD 12 and PROGRESSIVO 7 has group 7 recomputed and the cursor brought back to 12. The
      // return matters because the next lines read the current row again.
      RicalcolaTotali(prog == 0 ? id : prog, id, false);
      Commit();
    }
    if (intOf(d, "PROGRESSIVO") == 0) AggiornaSigleAllegati();
  }
  Commit();
}

// Fills the calculated columns of one row from its costs and the hourly cost read at opening. A
// value that cannot be derived comes as an empty optional and is cleared, so the cell is blank and
// not 0. Letters without a match in the maps give an empty description.
void TCodiciListFrm::IBTableCodCalcFields(ds::DataSet& d) {
  const chart::TDerivedValues v = chart::DerivedValues(chart::CodeCosts(d), m_hourlyCost);
  auto put = [&d](const char* name, const std::optional<double>& x) {
    ds::Field& f = d.fieldByName(QString::fromLatin1(name));
    if (x)
      f.setAsFloat(*x);
    else
      f.clear();
  };
  put("TotOrario", v.TotOrario);
  put("TotOp", v.TotOp);
  put("TotCostiVar", v.TotCostiVar);
  put("TotCosti", v.TotCosti);
  put("MDC", v.MDC);
  put("TotMargine", v.TotMargine);
  put("PercOrario", v.PercOrario);
  put("PercCosti", v.PercCosti);
  put("PercMargine", v.PercMargine);
  put("UtileOrario", v.UtileOrario);
  put("PREZZOCONVPAZ", v.PREZZOCONVPAZ);
  d.fieldByName(QStringLiteral("OPLOOKUP")).setAsString(m_operators.value(textOf(d, "DOTTORE")));
  d.fieldByName(QStringLiteral("TIPOLOOKUP")).setAsString(m_types.value(textOf(d, "TIPO")));
}

void TCodiciListFrm::IBTableCodAfterScroll(ds::DataSet&) {
  if (isElaborating) return;
  if (CodiciDlg) CodiciDlg->SeguiCursore();
  if (!isVariaPrezzi) updateActions();
}

void TCodiciListFrm::IBTableCodBeforeScroll(ds::DataSet& d) {
  // The totals of a row under edit are finished before the cursor leaves it. Afterwards
  // SeguiCursore takes the next row's baseline, and the dialog could no longer work out this row's
  // total.
  if (isElaborating || !CodiciDlg || !d.isEditing()) return;
  if (d.fieldByName(QStringLiteral("PREZZO")).asCurrency() != oldprezzo ||
      d.fieldByName(QStringLiteral("PREZZOTOT")).asCurrency() != d.fieldByName(QStringLiteral("PREZZO")).asCurrency())
    CodiciDlg->RicalcolaPrezzo();
  if (textOf(d, "TEMPO") != oldtime) CodiciDlg->RicalcolaTempo();
}

// ------------------------------------------------------------------ groups

bool TCodiciListFrm::RicalcolaTotali(int group, int backTo, bool reopenAfter) {
  // Recomputes one group's totals with events muted and the trees held still while the cursor
  // moves through its rows. backTo is the code to return to, or 0 for none.
  Commit();
  if (reopenAfter) reopen();
  Flag busy(isElaborating);
  if (!isVariaPrezzi)
    for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->beginUpdate();
  bool found = false;
  try {
    found = chart::RicalcolaTotali(*IBTableCod, group, backTo);
  } catch (...) {
    // endUpdate has to match beginUpdate on the failing path too, or the trees would stay frozen
    // after the error has been shown.
    if (!isVariaPrezzi)
      for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->endUpdate();
    throw;
  }
  if (!isVariaPrezzi)
    for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->endUpdate();
  return found;
}

void TCodiciListFrm::AggiornaSigleAllegati() {
  // Needs the letters remembered by beforeEdit or ModificaPrestazione. For a code just created
  // they are empty, and the method ends here, as there are no attachments yet to rename.
  if (oldsigla.isEmpty() || !IBTableCod->active() || IBTableCod->isEmpty()) return;
  if (textOf(*IBTableCod, "TERAPIA") == oldsigla) return;
  // Updated before the attachments are written, so a second call for the same change finds equal
  // letters and does nothing.
  oldsigla = textOf(*IBTableCod, "TERAPIA");
  Flag busy(isElaborating);
  chart::AggiornaSigleAllegati(*IBTableCod, [this] { Commit(); });
}

// ------------------------------------------------------------------ commands

bool TCodiciListFrm::ModificaPrestazione(int mode, int group, bool reopenAfter, QTreeView* tree) {
  // Runs the code dialog on the current row and then brings its group up to date. Mode 1 is an
  // attachment, mode 0 a main code; group is the ID_COD of the main code whose totals are
  // affected, or 0 for none. Returns true if OK stored the row.
  oldsigla = textOf(*IBTableCod, "TERAPIA");
  oldprezzo = IBTableCod->fieldByName(QStringLiteral("PREZZO")).asCurrency();
  oldtime = textOf(*IBTableCod, "TEMPO");
  if (!CodiciDlg) CodiciDlg = new TCodiciDlg(m_dm, *this, this);
  bool children = false;
  if (tree) {
    auto* m = qobject_cast<ds::DataSetTreeModel*>(tree->model());
    if (m && m->dataSet()) children = m->rowCount(m->currentIndex()) > 0;
  }
  CodiciDlg->HasChildren = children;
  if (mode == 1) CodiciDlg->SetModoAllegato();
  // Opens the dialog on the page that matches the tree it was called from.
  int page = 0;
  if (tree == cxDBTreeList11) page = 1;
  if (tree == cxDBTreeList2) page = 2;
  if (tree == cxDBTreeList22) page = 3;
  CodiciDlg->SetPagina(page);
  const bool accepted = RunDialog(*CodiciDlg) == QDialog::Accepted;
  const bool changed = accepted && CodiciDlg->forcereload;
  // Removed before the totals are recomputed, because the dataset's events and the trees' editing
  // rules take a non-null CodiciDlg to mean that the dialog is still open.
  delete CodiciDlg;
  CodiciDlg = nullptr;
  isEditing = false;
  // Read after the dialog has closed, since its navigator may have moved to another row.
  const int id = CurrentIdCod();
  if (changed && group) {
    RicalcolaTotali(group, id, reopenAfter);
    Commit();
  } else if (!changed && group) {
    if (reopenAfter) reopen();
    // Without a change the cursor goes to the group's main code, so after a cancelled new
    // attachment the user is back on the code it was meant for.
    IBTableCod->locate(QStringLiteral("ID_COD"), group);
  }
  if (changed && mode == 0 && intOf(*IBTableCod, "PROGRESSIVO") == 0) AggiornaSigleAllegati();
  return changed;
}

void TCodiciListFrm::Nuova() {
  IBTableCod->setTag(0);
  IBTableCod->append();
  if (!ModificaPrestazione(0, 0, false, CurrentTree())) return;
  // A new main code has no attachments, so its total must be its price. The flag keeps beforeEdit
  // and afterPost out of this internal correction; as afterPost then does not commit, Commit() is
  // called here.
  if (IBTableCod->fieldByName(QStringLiteral("PREZZO")).asCurrency() !=
      IBTableCod->fieldByName(QStringLiteral("PREZZOTOT")).asCurrency()) {
    Flag internal(isEditingCosto);
    IBTableCod->edit();
    IBTableCod->fieldByName(QStringLiteral("PREZZOTOT")).setValue(IBTableCod->fieldByName(QStringLiteral("PREZZO")).value());
    IBTableCod->post();
    Commit();
  }
}

void TCodiciListFrm::Modifica(QTreeView* from) {
  if (CurrentIdCod() == 0) return;
  QTreeView* tree = from ? from : CurrentTree();
  const int prog = intOf(*IBTableCod, "PROGRESSIVO");
  // For an attachment the group passed on is its parent, for a main code its own ID_COD, so in
  // both cases the totals of the whole group are recomputed.
  if (prog != 0)
    ModificaPrestazione(1, prog, false, tree);
  else
    ModificaPrestazione(0, CurrentIdCod(), false, tree);
}

void TCodiciListFrm::Elimina() {
  const int id = CurrentIdCod();
  if (id == 0) return;
  const int prog = intOf(*IBTableCod, "PROGRESSIVO");
  if (!ui::confirm(LoadLocalizedString(45028).arg(textOf(*IBTableCod, "TERAPIA")), ui::Button::No)) return;
  {
    // The block limits the muting to the deletions. It ends before reopen(), whose cursor moves
    // must refresh the actions again.
    Flag busy(isElaborating);
    IBTableCod->remove();
    db::Query q(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm));
    q.setSQL("delete from " + m_listino + " where ID_COD = :ID");
    q.bind(QStringLiteral("ID"), id);
    q.execute();
    // The attachments of a main code hold its ID_COD in PROGRESSIVO and go with it. They are
    // deleted by SQL without the dataset knowing, which is why the list is read again below.
    if (prog == 0) {
      q.setSQL("delete from " + m_listino + " where PROGRESSIVO = :ID");
      q.bind(QStringLiteral("ID"), id);
      q.execute();
    }
    dmshared::ConfigTransaction(m_dm)->commitRetaining();
  }
  reopen();
  // Removing an attachment lowers its main code's total; removing a main code leaves no group to
  // recompute.
  if (prog != 0) RicalcolaTotali(prog, 0, false);
  Commit();
}

void TCodiciListFrm::EliminaMultiSelezione() {
  if (PageControl1->currentIndex() != 0) return;
  QList<qint64> keys;
  // The keys are collected before anything is deleted, because each deletion can shift the rows
  // and make the selected indexes point elsewhere.
  for (const QModelIndex& i : cxDBTreeList1->selectionModel()->selectedRows()) keys << TreeModelDati->keyOf(i);
  if (keys.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Cancellare le prestazioni selezionate?"), ui::Button::No)) return;
  QSet<int> groups;
  {
    Flag busy(isElaborating);
    for (qint64 k : keys) {
      if (!IBTableCod->locate(QStringLiteral("ID_COD"), int(k))) continue;
      const int prog = intOf(*IBTableCod, "PROGRESSIVO");
      IBTableCod->remove();
      db::Query q(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm));
      if (prog == 0) {
        // A main code goes with its attachments.
        q.setSQL("delete from " + m_listino + " where PROGRESSIVO = :ID");
        q.bind(QStringLiteral("ID"), int(k));
        q.execute();
        // A deleted main code needs no new totals. If attachment 12 of code 7 was handled first, 7
        // is in the set, and it is taken out again when 7 itself is deleted.
        groups.remove(int(k));
      } else {
        groups.insert(prog);
      }
    }
    dmshared::ConfigTransaction(m_dm)->commitRetaining();
  }
  reopen();
  // Each group that lost an attachment is recomputed once, however many of its attachments were
  // selected, because the set keeps its number a single time.
  for (int g : groups) RicalcolaTotali(g, 0, false);
  Commit();
  IBTableCod->first();
}

void TCodiciListFrm::NuovoAllegato() {
  if (CurrentIdCod() == 0 || textOf(*IBTableCod, "TERAPIA").isEmpty()) return;
  const int prog = intOf(*IBTableCod, "PROGRESSIVO");
  // Called on an attachment, the new row goes beside it and not below it: on code 12 with
  // PROGRESSIVO 7 the group is 7. Groups made here are thus one level deep.
  const int group = prog != 0 ? prog : CurrentIdCod();
  if (prog != 0) IBTableCod->locate(QStringLiteral("ID_COD"), group);
  // Letters and agreement are read while the cursor is on the main code, because append() moves it
  // to the new blank row.
  const QString letters = textOf(*IBTableCod, "TERAPIA");
  const QVariant conv = IBTableCod->fieldByName(QStringLiteral("CONVENZIONE")).value();
  const QVariant sconv = IBTableCod->fieldByName(QStringLiteral("SCONV")).value();
  const QVariant siglaconv = IBTableCod->fieldByName(QStringLiteral("SIGLACONV")).value();
  // The new-record handler writes this tag into PROGRESSIVO. It is set back to 0 on both ways out,
  // or the next row appended could become an attachment of this group.
  IBTableCod->setTag(group);
  try {
    IBTableCod->append();
    IBTableCod->fieldByName(QStringLiteral("TERAPIA")).setAsString(letters);
    IBTableCod->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(group);
    IBTableCod->fieldByName(QStringLiteral("CONVENZIONE")).setValue(conv);
    IBTableCod->fieldByName(QStringLiteral("SCONV")).setValue(sconv);
    IBTableCod->fieldByName(QStringLiteral("SIGLACONV")).setValue(siglaconv);
    ModificaPrestazione(1, group, true, CurrentTree());
  } catch (...) {
    IBTableCod->setTag(0);
    throw;
  }
  IBTableCod->setTag(0);
}

// Accepts whole numbers alone: 12 passes, while 12.5 returns false with a message and leaves
// percent as it was.
bool TCodVariaPrezziDlg::Percentuale(int& percent, QString* error) const {
  const double v = SpinPercentuale->value();
  if (v != std::trunc(v)) {
    if (error) *error = QStringLiteral("'%1' non è un valore intero valido").arg(SpinPercentuale->text());
    return false;
  }
  percent = int(v);
  return true;
}

void TCodiciListFrm::VariaPrezzi() {
  TCodVariaPrezziDlg dlg(this);
  if (RunDialog(dlg) != QDialog::Accepted) return;
  int percent = 0;
  QString why;
  if (!dlg.Percentuale(percent, &why)) {
    ui::error(why);  // nothing changed
    return;
  }
  DoVariaPrezzi(percent, dlg.ComboArrotondamento->currentIndex());
}

void TCodiciListFrm::DoVariaPrezzi(int percent, int rounding) {
  // A pending edit is stored first, so that it is committed on its own and does not vanish if the
  // user turns the new prices down.
  if (IBTableCod->isEditing()) IBTableCod->post();
  // Nothing else may be pending when the change is taken back.
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  // Written by one prepared statement in the window's transaction, then the
  // dataset (and the tree shown) read again once.
  const auto cents = [](Currency c) { return RoundCents(c); };
  const auto same = [](Currency c) { return c; };
  // Keeps Commit() from acting until the user has decided, so the rollback below can take back all
  // the new prices.
  isVariaPrezzi = true;
  try {
    chart::VariaPrezziListino(*dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), m_listino, percent,
                              cents, [rounding](Currency c) { return ArrotondaPrezzo(rounding, c); });
    // Reads the changed but uncommitted prices from the same transaction, so the user sees them in
    // the list before answering the question.
    reopen();
    IBTableCod->first();
    if (ui::confirm(QStringLiteral("Confermi la modifica dei prezzi?"))) {
      dmshared::ConfigTransaction(m_dm)->commitRetaining();
    } else {
      dmshared::ConfigTransaction(m_dm)->rollbackRetaining();
      // Every group's totals in step again, as the list is read back.
      chart::VariaPrezziListino(*dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm), m_listino, 0, same,
                                same);
      dmshared::ConfigTransaction(m_dm)->commitRetaining();
      reopen();
    }
  } catch (...) {
    // The flag is cleared and a half-made edit dropped before the rollback; the list is then read
    // again so that it shows the prices as they were. The exception goes on to the command
    // wrapper, which displays it.
    isVariaPrezzi = false;
    if (IBTableCod->isEditing()) IBTableCod->cancel();
    dmshared::ConfigTransaction(m_dm)->rollbackRetaining();
    reopen();
    throw;
  }
  isVariaPrezzi = false;
  IBTableCod->first();
}

void TCodiciListFrm::EsportaXml() {
  QString file = ChooseFile(QStringLiteral("*.xml (*.xml)"), m_listino + QStringLiteral(".xml"), true);
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xml");
  QDomDocument doc = chart::NewExchangeDocument(QStringLiteral("Prestazioni"), QString());
  QDomElement root = doc.documentElement();
  // The export walks the dataset that the visible tree shows. With updates held the tree does not
  // follow each step, and endUpdate must be reached on the failing path as well.
  for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->beginUpdate();
  const int id = CurrentIdCod();
  try {
    // Ends with the try block, so the return to the former row further down is seen by the scroll
    // handler again.
    Flag busy(isElaborating);
    chart::DoEsporta(doc, root, QStringLiteral("TERAPIA;PROGRESSIVO"), QStringLiteral("ID_COD"), *IBTableCod,
                     QStringLiteral("COD_ID_GEN"), m_listino);
  } catch (...) {
    for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->endUpdate();
    throw;
  }
  if (id) IBTableCod->locate(QStringLiteral("ID_COD"), id);
  for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->endUpdate();
  // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
  // leaves an existing file of that name as it was.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(doc.toByteArray()) < 0 || !out.commit()) {
    ui::error(QStringLiteral("Impossibile scrivere il file %1").arg(file));
    return;
  }
  ui::showMessage(QStringLiteral("File creato con successo"));
}

void TCodiciListFrm::ImportaXml() {
  const QString file = ChooseFile(QStringLiteral("*.xml (*.xml)"), QString(), false);
  if (file.isEmpty()) return;
  QFile f(file);
  QDomDocument doc;
  // The file is read, parsed and recognised as a price list before the user is asked and before
  // anything in the table is touched.
  if (!f.open(QIODevice::ReadOnly) || !doc.setContent(f.readAll()) ||
      !chart::IsPriceListExchange(doc.documentElement())) {
    ui::showMessage(QStringLiteral("Xml non corretto"));
    return;
  }
  if (!ui::confirm(QStringLiteral("Le prestazioni del listino %1 saranno sostituite da quelle del file. Continuare?")
                       .arg(m_listino),
                   ui::Button::No))
    return;
  // Earlier work is stored and committed first, so a rollback takes back the import and nothing
  // else.
  if (IBTableCod->isEditing()) IBTableCod->post();
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  QStringList failed;
  isImporting = true;
  // With this tag the new-record handler sets no defaults, no type and no new ID_COD, leaving the
  // values to the import.
  IBTableCod->setTag(-1);
  for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->beginUpdate();
  // Shared by both endings. It runs before reopen(), so the trees are live again when the list is
  // read and later appends produce main codes.
  auto finish = [this] {
    IBTableCod->setTag(0);
    isImporting = false;
    for (ds::DataSetTreeModel* m : {TreeModelDati, TreeModelConv, TreeModelDoc, TreeModelAnalisi}) m->endUpdate();
  };
  try {
    Flag busy(isElaborating);
    db::Query q(dmshared::ConfigDatabase(m_dm), dmshared::ConfigTransaction(m_dm));
    q.setSQL("delete from " + m_listino);
    q.execute();
    // The rows were deleted by SQL, so the dataset is opened again to start from an empty list.
    IBTableCod->close();
    IBTableCod->open();
    const QDomElement table = doc.documentElement().firstChildElement(QStringLiteral("TableName"));
    int n = 0;
    for (QDomElement r = table.firstChildElement(QStringLiteral("Record")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("Record"))) {
      ++n;
      // A record that cannot be stored does not stop the loop. Its letters, its position counted
      // from 1 and the reason are collected, so the user gets the complete list of problems in one
      // message.
      const QString why = chart::ImportaRecordCodice(*IBTableCod, r);
      if (!why.isEmpty())
        failed << QStringLiteral("%1 (riga %2): %3").arg(r.firstChildElement(QStringLiteral("TERAPIA")).text()).arg(n).arg(why);
    }
  } catch (const std::exception& e) {
    failed << QString::fromUtf8(e.what());
  }
  // One refused record is enough to take back the whole import, including the initial deletion, so
  // the old list returns intact.
  if (!failed.isEmpty()) {
    dmshared::ConfigTransaction(m_dm)->rollbackRetaining();
    finish();
    reopen();
    IBTableCod->first();
    ui::error(QStringLiteral("Importazione annullata, il listino non è cambiato. Prestazioni non registrate:\n%1")
                  .arg(failed.join('\n')));
    return;
  }
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  finish();
  reopen();
  IBTableCod->first();
}

void TCodiciListFrm::SvuotaListino() {
  if (!ui::confirm(QStringLiteral("Svuotare questo Listino?"), ui::Button::No)) return;
  // A pending edit is cancelled, not posted, because its row is about to be deleted anyway.
  if (IBTableCod->isEditing()) IBTableCod->cancel();
  dmshared::execcommandconfig(m_dm, "delete from " + m_listino);
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  reopen();
}

void TCodiciListFrm::ImportaDaAltroConfig() {
  reopen();
  TOpenDatabaseDlg1 dlg(this);
  dlg.PresetLogin();
  if (RunDialog(dlg) != QDialog::Accepted) return;
  ds::DataSet* source = dlg.IBDataSet1;
  if (!source || !source->active()) return;
  int current = 0;
  for (source->first(); !source->eof(); source->next()) {
    // Works out the parent of the row to be added, relying on each main code being followed by its
    // attachments. For rows A, a1, a2: A sets current to 0 and is stored, say with ID_COD 50; at
    // a1 current is 0 and the cursor still stands on A, so it becomes 50; a2 keeps 50. The next
    // main code sets it back to 0. The source's own numbers cannot be used, since new ones are
    // given here.
    if (intOf(*source, "PROGRESSIVO") == 0)
      current = 0;
    else if (current == 0)
      current = CurrentIdCod();
    IBTableCod->setTag(0);
    IBTableCod->append();
    // The new-record handler has just written 0 here; for an attachment it is replaced by the new
    // number of its main code.
    IBTableCod->fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(current);
    for (const char* n : {"TERAPIA", "DESCRIZIONE", "PREZZO", "TEMPO", "TIPO"})
      IBTableCod->fieldByName(QString::fromLatin1(n)).setValue(source->fieldByName(QString::fromLatin1(n)).value());
    for (const char* n : {"CONVENZIONE", "DOTTORE", "PREZZOTOT", "ICONA", "SCONV", "SIGLACONV", "NOTE", "COSTOLAB",
                          "COSTOMAT", "TIPOPERCOP", "PERCOP", "TEMPOTOT", "PREZZO1", "PREZZO2"}) {
      // These columns are optional in the source database: one it lacks is skipped, and the new
      // row keeps its default.
      const ds::Field* from = source->findField(QString::fromLatin1(n));
      if (!from) continue;
      if (QByteArray(n) == "ICONA" && from->isNull()) continue;
      IBTableCod->fieldByName(QString::fromLatin1(n)).setValue(from->value());
    }
    try {
      IBTableCod->post();
    } catch (...) {
      // The refused row is dropped so that the dataset does not stay in insert mode. Each earlier
      // row was committed by afterPost as it was stored.
      if (IBTableCod->isEditing()) IBTableCod->cancel();
      throw;  // "La sigla non può essere nulla": the rows imported so far stay
    }
  }
}

void TCodiciListFrm::EsportaExcel() {
  QString file = ChooseFile(QStringLiteral("Excel (*.xlsx)"), m_listino + QStringLiteral(".xlsx"), true);
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xlsx");
  // The first page exports its own columns; each of the other three exports those of the analysis
  // tree. Hidden columns and the painted GRAFICO are left out, and the order is that of the model,
  // not the one the user may have dragged the headers into.
  QTreeView* tree = PageControl1->currentIndex() == 0 ? cxDBTreeList1 : cxDBTreeList22;
  auto* tm = qobject_cast<ds::DataSetTreeModel*>(tree->model());
  QStringList cols;
  for (int c = 0; c < tm->columnCount(); ++c)
    if (!tree->isColumnHidden(c) && tm->columnField(c) && tm->columnField(c)->fieldName() != QLatin1String("GRAFICO"))
      cols << tm->columnField(c)->fieldName();
  const int id = CurrentIdCod();
  // A flat model over the same dataset is used for the export, so attachments come out as ordinary
  // rows. It is detached before the cursor is put back on the former code.
  ds::DataSetModel flat;
  flat.setColumns(cols);
  flat.setDataSet(IBTableCod);
  QString why;
  const bool ok = ExportGridToXlsx(flat, nullptr, file, &why);
  flat.setDataSet(nullptr);
  if (id) IBTableCod->locate(QStringLiteral("ID_COD"), id);
  if (!ok) ui::error(why);
}

// Picks a symbol for the current row and stores it at once. Returns true just when a different
// symbol was posted; no row, no symbol list, a cancelled picker or the same symbol give false and
// leave the row alone. Both the trees' button and the code dialog use it.
bool TCodiciListFrm::SceltaSimbolo(QWidget* owner) {
  if (!IBTableCod->active() || IBTableCod->isEmpty() || !dmshared::IBSimboliServer(m_dm)) return false;
  if (!dmshared::IBSimboliServer(m_dm)->active()) dmshared::IBSimboliServer(m_dm)->open();
  int id = IBTableCod->fieldByName(QStringLiteral("ID_SIMB")).asInteger();
  // id goes in as the present symbol and comes back as the chosen one through the reference.
  if (!PickSymbol(id, *dmshared::IBSimboliServer(m_dm), owner)) return false;
  if (id == IBTableCod->fieldByName(QStringLiteral("ID_SIMB")).asInteger()) return false;
  if (!IBTableCod->isEditing()) IBTableCod->edit();
  IBTableCod->fieldByName(QStringLiteral("ID_SIMB")).setAsInteger(id);
  IBTableCod->post();
  return true;
}

void TCodiciListFrm::RiduciSigla() {
  for (IBTableCod->first(); !IBTableCod->eof(); IBTableCod->next()) {
    const QString letters = textOf(*IBTableCod, "TERAPIA");
    // Codes that already fit are skipped without an edit; a longer one keeps its first eight
    // characters, so "ABCDEFGHIJ" becomes "ABCDEFGH".
    if (letters.size() <= 8) continue;
    IBTableCod->edit();
    IBTableCod->fieldByName(QStringLiteral("TERAPIA")).setAsString(letters.left(8));
    IBTableCod->post();
  }
  IBTableCod->first();
}
