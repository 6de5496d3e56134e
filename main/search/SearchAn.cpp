/*
 * Runs the patient or supplier search over the checked data files and hands the row chosen back to
 * the caller as ID, IDFile and CurNom. SearchClick works on the window's own thread: it collects
 * the rows file by file and lets events through between them, so typing, a new search or closing
 * can stop it through m_stop or the dialog's visibility. Meanwhile worker threads read the first
 * rows of the other files, and showFirstPage puts them in the grid early if their order is
 * certain. The full result then replaces that page. The rest deals with the operator's rights,
 * remembered settings, photos read on demand, and the extended search, which answers through the
 * same result table.
 */
#include "CloudLink.h"
#include "SearchAn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <utility>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMCltFields.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "LoginOp.h"
#include "MemDataSet.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SearchAdvanced.h"
#include "SearchGrid.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "ImageData.h"

const char* const TSearchAnDlg::LayoutName = "SearchAnDlg.cxGrid1DBTableView1";

namespace {

const QString kLumetraKey = QStringLiteral("\\software\\quor software\\lumetra");

// The result grid: category icons and, for the rows painted, the patient's photo.
class TSearchModel : public ds::DataSetModel {
public:
  // The photo function takes the File value of a row (index + 1) and its CUST_ID, and may read the
  // database while the grid paints.
  TSearchModel(ds::DataSet* d, TSearchAnDlg* dlg, std::function<QPixmap(int, int)> photo)
      : ds::DataSetModel(d, dlg), m_photo(std::move(photo)) {}
  QList<QPixmap> icons;
  bool photos = false;

  // Answers the photo and category columns with pictures and suppresses their text; other columns
  // go to the base model. The photo is fetched only for the decoration role, so a row costs a
  // database read when the view paints it and not when it is found.
  QVariant data(const QModelIndex& index, int role) const override {
    ds::Field* f = columnField(index.column());
    if (!f) return ds::DataSetModel::data(index, role);
    const QString name = f->fieldName();
    if (name == QLatin1String("Foto")) {
      if (role == Qt::DecorationRole && photos) {
        ds::DataSet* d = dataSet();
        const int file = d->valueAt(index.row(), d->fieldByName(QStringLiteral("File")).index()).toInt();
        const int code = d->valueAt(index.row(), d->fieldByName(QStringLiteral("CUST_ID")).index()).toInt();
        return m_photo(file, code);
      }
      return role == Qt::DisplayRole ? QVariant() : ds::DataSetModel::data(index, role);
    }
    if (name.startsWith(QLatin1String("Categoria"))) {
      const QVariant v = ds::DataSetModel::data(index, Qt::EditRole);
      // Numbers from 1 up to the last loaded picture give an icon. 0, null and numbers beyond the
      // list fall through and leave the cell without one.
      if (role == Qt::DecorationRole && v.isValid() && !v.isNull() && v.toInt() > 0 && v.toInt() < icons.size())
        return icons.at(v.toInt());
      if (role == Qt::DisplayRole) return QVariant();
    }
    return ds::DataSetModel::data(index, role);
  }

private:
  std::function<QPixmap(int, int)> m_photo;
};

// Makes the list text from a zero-based index: index 0 with "server:C:\data\a.fdb" and
// fileNameOnly gives "1 - a.fdb".
QString fileCaption(int index, const QString& name, bool fileNameOnly) {
  QString shown = name;
  if (fileNameOnly) {
    // The file name alone: the part after the host and the last separator.
    const qsizetype colon = shown.indexOf(QLatin1Char(':'));
    // A colon at position 1 belongs to a drive letter and is kept; one further on ends a host
    // name. "server:C:\data\a.fdb" has it at 6 and becomes "C:\data\a.fdb", from which the next
    // line takes "a.fdb".
    if (colon > 1) shown = shown.mid(colon + 1);
    shown = QFileInfo(QString(shown).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
  }
  return QStringLiteral("%1 - %2").arg(index + 1).arg(shown);
}

}  // namespace

TSearchAnDlg::TSearchAnDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SearchAnDlg"));
  setWindowTitle(QStringLiteral("Ricerca anagrafica"));
  // Points at the data module's own rights, so a login through BtnOpClick takes effect here
  // without copying anything back.
  FRecOp = &DMClt->RecOpState();

  // Makes a label and its edit in two neighbouring grid cells. The buddy lets the label's Alt key
  // reach the edit.
  auto edit = [this](const char* name, const QString& label, QGridLayout* grid, int row, int col) {
    auto* l = new QLabel(label, this);
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    l->setBuddy(e);
    grid->addWidget(l, row, col);
    grid->addWidget(e, row, col + 1);
    connect(e, &QLineEdit::textChanged, this, [this] {  // Edit1Change
      // Enter follows the work: after typing it starts a search, and after a search with rows
      // SearchClick gives it to OK.
      BtnSearch->setDefault(true);
      if (m_searching) {  // typed on: the running search is no longer wanted
        m_stop = true;
        stopFirstPage();
      }
    });
    return e;
  };
  auto* grid = new QGridLayout;
  Edit1 = edit("Edit1", QStringLiteral("&Cognome"), grid, 0, 0);
  Edit2 = edit("Edit2", QStringLiteral("&Nome"), grid, 0, 2);
  Edit3 = edit("Edit3", QStringLiteral("Cod. &Fisc."), grid, 1, 0);
  Edit4 = edit("Edit4", QStringLiteral("Cod. &Personale"), grid, 1, 2);
  ComboBoxCat = new QComboBox(this);
  ComboBoxCat->setObjectName(QStringLiteral("ComboBoxCat"));
  grid->addWidget(new QLabel(QStringLiteral("Categoria"), this), 2, 0);
  grid->addWidget(ComboBoxCat, 2, 1);
  LabelStato = new QLabel(QStringLiteral("Rapporto"), this);
  ComboBoxStato = new QComboBox(this);
  ComboBoxStato->setObjectName(QStringLiteral("ComboBoxStato"));
  // The order must stay that of TCareState, because Filter() passes the position on as the care
  // state and the registry stores it as a number.
  ComboBoxStato->addItems({QStringLiteral("In Cura"), QStringLiteral("Non in Cura"), QStringLiteral("Non Paziente"),
                           QStringLiteral("Tutti"), QStringLiteral("Pazienti")});
  ComboBoxStato->setCurrentIndex(csTutti);
  grid->addWidget(LabelStato, 2, 2);
  grid->addWidget(ComboBoxStato, 2, 3);

  CheckListBoxFile = new QListWidget(this);
  CheckListBoxFile->setObjectName(QStringLiteral("CheckListBoxFile"));
  CheckListBoxFile->setMaximumHeight(70);

  auto button = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Without this a focused button would take Enter for itself, and the default set by typing or
    // by a finished search would not count.
    b->setAutoDefault(false);
    return b;
  };
  BtnSearch = button("BtnSearch", QStringLiteral("Avvia &Ricerca"));
  Button1 = button("Button1", QStringLiteral("&Estesa >>"));
  Button1->setToolTip(QStringLiteral("Ricerca estesa"));
  BtnOp = button("BtnOp", QStringLiteral("Op"));
  BtnOp->setToolTip(QStringLiteral("Effettua il log temporaneao\r\ncome altro operatore"));
  CheckBoxFoto = new QCheckBox(QStringLiteral("Mo&stra Foto"), this);
  CheckBoxFoto->setObjectName(QStringLiteral("CheckBoxFoto"));
  BtnOk = button("BtnOk", QStringLiteral("&OK"));
  BtnOk->setEnabled(false);
  BtnCancel = button("BtnCancel", QStringLiteral("&Annulla"));
  Applica = button("Applica", QStringLiteral("A&pplica"));
  Applica->setEnabled(false);
  BtnTutti = button("BtnTutti", QStringLiteral("Tutti"));
  BtnTutti->hide();
  BtnTutti->setEnabled(false);

  Results = new ds::MemDataSet(this);
  Results->setName(QStringLiteral("kbmMemTable1"));
  DefinePatientSearchTable(*Results);
  // DefinePatientSearchTable leaves the table closed; FillSearchResults and the model need it
  // open.
  Results->open();
  auto* model = new TSearchModel(Results, this, [this](int file, int code) { return photo(file, code); });
  Model = model;
  Model->setColumns({QStringLiteral("Categoria"), QStringLiteral("Categoria1"), QStringLiteral("Categoria2"),
                     QStringLiteral("Categoria3"), QStringLiteral("Categoria4"), QStringLiteral("COG"),
                     QStringLiteral("NOM"), QStringLiteral("DATA_DI_NASCITA"), QStringLiteral("CF"),
                     QStringLiteral("Foto"), QStringLiteral("File"), QStringLiteral("ID_WEB")});
  Model->setColumnLabel(QStringLiteral("File"), QStringLiteral("File"));
  Model->setColumnLabel(QStringLiteral("ID_WEB"), QStringLiteral("Cloud"));
  // The five icon columns get an empty heading: i = 0 is "Categoria", 1 to 4 are "Categoria1" to
  // "Categoria4".
  for (int i = 0; i <= 4; ++i) Model->setColumnLabel(i ? QStringLiteral("Categoria%1").arg(i) : QStringLiteral("Categoria"), QString());
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  DBGrid1->setModel(Model);
  SetupSearchGrid(DBGrid1);
  DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Relies on the icon columns being the first five given to setColumns above.
  for (int c = 0; c <= 4; ++c) DBGrid1->setColumnWidth(c, 22);
  LabelCount = new QLabel(this);
  LabelCount->setObjectName(QStringLiteral("LabelCount"));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction(QStringLiteral("Personalizza Campi"), this, &TSearchAnDlg::PersonalizzaCampi1Click)
      ->setObjectName(QStringLiteral("PersonalizzaCampi1"));
  PopupMenu1->addAction(QStringLiteral("Ripristina default"), this, &TSearchAnDlg::Ripristinadefault1Click)
      ->setObjectName(QStringLiteral("Ripristinadefault1"));
  connect(DBGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });
  connect(DBGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { Model->setCurrentRow(i.row()); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    Model->setCurrentRow(i.row());
    DBGrid1DblClick();
  });
  // Both signals also fire while the constructor arranges the columns; storeLayout ignores them
  // until the dialog is visible.
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { storeLayout(); });
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { storeLayout(); });

  auto* top = new QHBoxLayout;
  top->addLayout(grid, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(BtnSearch);
  side->addWidget(Button1);
  side->addWidget(BtnOp);
  side->addWidget(CheckBoxFoto);
  side->addStretch();
  top->addLayout(side);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(LabelCount);
  bottom->addStretch();
  for (QPushButton* b : {Applica, BtnTutti, BtnOk, BtnCancel}) bottom->addWidget(b);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(CheckListBoxFile);
  all->addWidget(DBGrid1, 1);
  all->addLayout(bottom);
  resize(760, 520);

  connect(BtnSearch, &QPushButton::clicked, this, &TSearchAnDlg::SearchClick);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Applica, &QPushButton::clicked, this, &TSearchAnDlg::ApplicaClick);
  connect(BtnTutti, &QPushButton::clicked, this, [this] { done(8); });  // closes with "all" as its result
  connect(CheckBoxFoto, &QCheckBox::clicked, this, &TSearchAnDlg::CheckBoxFotoClick);
  connect(ComboBoxCat, &QComboBox::currentIndexChanged, this, &TSearchAnDlg::ComboBoxCatChange);
  connect(ComboBoxStato, &QComboBox::currentIndexChanged, this, &TSearchAnDlg::ComboBoxCatChange);
  connect(BtnOp, &QPushButton::clicked, this, [this] {
    if (BtnOpClick()) SearchClick();
  });
  connect(Button1, &QPushButton::clicked, this, &TSearchAnDlg::Button1Click);

  // FormCreate
  ui::RestoreGridLayout(DBGrid1->horizontalHeader(), QString::fromLatin1(LayoutName));
  SetGridColumnCloud(DBGrid1, Model->columnOf(QStringLiteral("ID_WEB")), DMClt->IsAreaWeb);
  const bool opAv = FRecOp->FOPAv;
  const TOpStateSet& s = FRecOp->State;
  Tipo = DMClt->IsContabForn ? 1 : 0;
  // A right hides something only while FOPAv is set. With it unset the State set is not looked at
  // for these controls.
  BtnOp->setVisible(Tipo == 0 && opAv && s.contains(TOpState::noSearch));
  Button1->setVisible(!(opAv && s.contains(TOpState::noAnExtend)));
  // Hiding the list does not narrow the search: its items are still created below, checked, and
  // SearchClick reads them.
  CheckListBoxFile->setVisible(!(opAv && s.contains(TOpState::noApriFile)));
  LabelStato->setVisible(Tipo == 0);
  ComboBoxStato->setVisible(Tipo == 0);
  CheckBoxFoto->setVisible(Tipo == 0);
  const bool fileNameOnly = FieldText(DMClt->IBIMP_CLIN, "NO_PATH_FILE") == QLatin1String("1");
  // Row i of the list must stay listDB[i]. SearchClick uses one index for both, and the File
  // column is that index + 1.
  for (size_t i = 0; i < DMClt->listDB.size(); ++i) {
    auto* item = new QListWidgetItem(fileCaption(int(i), DMClt->listDB[i]->databaseName(), fileNameOnly), CheckListBoxFile);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  // Keeps ComboBoxCatChange from writing to the registry while the stored values are set and the
  // category list is filled, both of which fire change signals.
  m_restoring = true;
  settings::UserRegistry reg;
  if (reg.OpenKey(kLumetraKey, false)) {
    if (reg.ValueExists(QStringLiteral("SearchWithFoto")))
      CheckBoxFoto->setChecked(reg.ReadBool(QStringLiteral("SearchWithFoto")) && Tipo == 0);
    if (reg.ValueExists(QStringLiteral("SearchAll"))) {
      const int i = reg.ReadInteger(QStringLiteral("SearchAll"));
      // A stored number outside the list is ignored and "Tutti" stays chosen.
      if (i >= 0 && i < ComboBoxStato->count()) ComboBoxStato->setCurrentIndex(i);
    }
  }
  fillCategories();
  m_restoring = false;
  model->photos = CheckBoxFoto->isChecked();
  DBGrid1->setColumnHidden(Model->columnOf(QStringLiteral("Foto")), !CheckBoxFoto->isChecked());
  // The category pictures, by position in ICONE_AN.
  if (DMClt->IBIcone_AN->active())
    for (DMClt->IBIcone_AN->first(); !DMClt->IBIcone_AN->eof(); DMClt->IBIcone_AN->next()) {
      QPixmap p;
      ui::LoadImageData(p, DMClt->IBIcone_AN->fieldByName(QStringLiteral("IMMAGINE")).asBytes());
      // Added even when the image could not be loaded, so that the pictures after it keep the
      // positions the icon numbers refer to.
      model->icons << p;
    }
  BtnSearch->setDefault(true);
}

// The workers use the attachments in m_pageConnections, so they must have ended before the members
// are destroyed. Waiting here ensures that whatever the order of the members.
TSearchAnDlg::~TSearchAnDlg() {
  stopFirstPage();
  m_stoppedPages.clear();  // waits for their workers
}

void TSearchAnDlg::showEvent(QShowEvent* e) {
  ui::RestoreFormPlacement(this, objectName());
  QDialog::showEvent(e);
}

// The first item is empty and means any category. The others show "SIGLA=DESCRIZIONE" and carry
// the bare SIGLA as data, which Filter() reads. A closed category set is opened only over a
// connection that already exists; otherwise the list keeps just the empty item.
void TSearchAnDlg::fillCategories() {
  ComboBoxCat->clear();
  ComboBoxCat->addItem(QString());
  ds::SqlDataSet* cat = DMClt->IBCat;
  try {
    if (!cat->active() && cat->database() && cat->database()->connected()) cat->open();
    if (cat->active())
      for (cat->first(); !cat->eof(); cat->next())
        ComboBoxCat->addItem(FieldText(cat, "SIGLA") + QLatin1Char('=') + FieldText(cat, "DESCRIZIONE"),
                             FieldText(cat, "SIGLA"));
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

// Takes the state of the controls once per search, so typing during a run cannot change the
// conditions between two files.
TPatientSearchFilter TSearchAnDlg::Filter() const {
  TPatientSearchFilter f;
  f.Tipo = Tipo;
  // Trimming matters for the one-letter rule: "R " becomes "R" and finds surnames starting with R
  // instead of those containing "R ".
  f.Cognome = Edit1->text().trimmed();
  f.Nome = Edit2->text();
  f.CF = Edit3->text();
  f.Badge = Edit4->text();
  if (ComboBoxCat->currentIndex() > 0) f.Categoria = ComboBoxCat->currentData().toString();
  f.CareState = ComboBoxStato->currentIndex();
  f.OwnPatientsOnly = Tipo == 0 && FRecOp->FOPAv && FRecOp->State.contains(TOpState::noSearch);
  f.Doctor = FRecOp->Sigla;
  return f;
}

int TSearchAnDlg::RowCount() const { return Results->active() ? Results->recordCount() : 0; }

// Runs a whole search before it returns, though events are handled inside it. A second call can
// therefore arrive from within the first; it only leaves a request in m_stop and m_again. Errors
// of one file end the search with the rows found until then, and a stop empties the result.
void TSearchAnDlg::SearchClick() {
  if (m_searching) {  // asked again while one runs: that one stops, this one follows
    m_stop = m_again = true;
    stopFirstPage();
    return;
  }
  m_searching = true;
  m_stop = false;
  // Runs on every way out, exceptions included, or m_searching would stay set and block further
  // searches. The search asked for meanwhile starts from the event loop, after this call has
  // returned, so calls do not nest.
  const auto done = qScopeGuard([this] {
    // The first page's workers end with the search (at once when they still run).
    stopFirstPage();
    m_searching = false;
    if (std::exchange(m_again, false)) QTimer::singleShot(0, this, &TSearchAnDlg::SearchClick);
  });
  // Between rows the dialog handles typing and clicks, at most every 40 ms, and shows
  // the first page once its workers have read it.
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  std::vector<TSearchRow> found;
  // The first file searched gives its first rows to the page itself once read to its
  // end; the other files' come from the page's workers.
  size_t firstFileRows = 0;
  bool firstFileRead = false, pageAsked = false;
  // Offers the page once. It waits until the first file is read to its end and the workers are
  // ready; pageAsked then stays set even if the page proves inexact, since take() has used it up.
  const auto tryPage = [this, &found, &firstFileRows, &firstFileRead, &pageAsked] {
    if (pageAsked || !m_page || !firstFileRead || !m_page->ready()) return false;
    pageAsked = true;
    return showFirstPage(found, firstFileRows);
  };
  // Asked by SearchPatientFile between rows; false ends the search. Events handled here may set
  // m_stop or close the dialog, so both are tested after processEvents. With OnSearchProgress set,
  // events are handled at each call instead of every 40 ms.
  const auto goOn = [this, &sinceEvents, &tryPage] {
    if (OnSearchProgress) OnSearchProgress();
    if (tryPage()) sinceEvents.restart();
    if (sinceEvents.elapsed() >= 40 || OnSearchProgress) {
      QCoreApplication::processEvents();
      sinceEvents.restart();
    }
    return !m_stop && isVisible();
  };
  bool stopped = false;
  cid = 0;
  // Photos are kept for one result only, so a new search reads them again.
  m_photos.clear();
  // Emptied first: no row of the last search can be taken while this one runs.
  Results->emptyTable();
  // These stay off until rows can be taken: OK comes back with the first page, Applica and
  // BtnTutti only with the full result.
  for (QPushButton* b : {BtnOk, Applica, BtnTutti}) b->setEnabled(false);
  const TPatientSearchFilter filter = Filter();
  TCategoryIcons icons;
  {
    ds::SqlDataSet* cat = DMClt->IBCat;
    if (cat->active())
      for (cat->first(); !cat->eof(); cat->next())
        icons.insert(FieldText(cat, "SIGLA"), cat->fieldByName(QStringLiteral("ICONA")).value());
  }
  // Waiting here also frees the kept attachments: the loop below may replace one, and the new
  // workers use them again.
  m_stoppedPages.clear();  // the last searches' workers have ended before new ones start
  {
    // The first page: the first rows of each checked file after the first, on workers
    // beside the whole search. With one file the whole search is as quick: no page.
    std::vector<TSearchFirstPage::Source> sources;
    bool first = true;
    for (int i = 0; i < CheckListBoxFile->count() && i < int(DMClt->listDB.size()); ++i) {
      if (CheckListBoxFile->item(i)->checkState() != Qt::Checked) continue;
      // Skips the first checked file, whose rows come from the search itself. With files 0, 2 and
      // 3 checked, the workers read 2 and 3.
      if (std::exchange(first, false)) continue;
      const db::Database& file = *DMClt->listDB[size_t(i)];
      if (m_pageConnections.size() <= size_t(i)) m_pageConnections.resize(size_t(i) + 1);
      std::unique_ptr<db::Database>& kept = m_pageConnections[size_t(i)];
      // An attachment kept from an earlier search is dropped when the entry at this index now has
      // another name or other parameters.
      if (kept && (kept->databaseName() != file.databaseName() || kept->params() != file.params())) kept.reset();
      if (!kept) {
        kept = std::make_unique<db::Database>();
        kept->setDatabaseName(file.databaseName());
        kept->setParams(file.params());
        kept->setSqlDialect(file.sqlDialect());
      }
      // The page borrows the attachment. Growing m_pageConnections later in the loop moves the
      // owning pointers but not the databases, so the pointer given here stays valid.
      sources.push_back({i, file.databaseName(), file.params(), file.sqlDialect(), kept.get()});
    }
    if (!sources.empty()) m_page = std::make_unique<TSearchFirstPage>(std::move(sources), filter, icons, PageRows());
  }
  QString failure;
  // Files are read one after another into the same vector, with cid counting on across them. This
  // order decides how equal rows are placed in the result.
  for (int i = 0; i < CheckListBoxFile->count() && i < int(DMClt->listDB.size()); ++i) {
    if (CheckListBoxFile->item(i)->checkState() != Qt::Checked) continue;
    db::Database* database = DMClt->listDB[size_t(i)].get();
    db::Transaction* tr = database->defaultTransaction();
    try {
      SearchPatientFile(*database, *tr, filter, icons, i, found, cid, goOn, &stopped);
      // True just once, for the first file read to its end. The row count is noted before the next
      // file appends: with 500 rows here, the page later uses those 500 even if found has grown to
      // 800.
      if (!stopped && !std::exchange(firstFileRead, true)) {
        firstFileRows = found.size();
        tryPage();
      }
      // Comes before the test of stopped, so a stopped search also ends its transaction. The
      // connection of the patient data set (IBAn) is left open.
      if (visual) {
        if (tr->inTransaction()) tr->commit();
        if (DMClt->AlwaysDBClosed && database->connected() && database != DMClt->IBAn->database()) database->close();
      }
      if (stopped) break;
    } catch (const std::exception& e) {
      // The rows of the files searched so far stay.
      failure = ds::errorText(e);
      // Later files are not searched after an error. The message waits until the rows found are in
      // the grid.
      break;
    }
  }
  stopFirstPage();
  if (stopped) found.clear();  // a search stopped half-way shows nothing rather than part of a result
  // Replaces the first page, if one was shown, and empties the grid after a stop.
  FillSearchResults(found, *Results);
  const int rows = RowCount();
  LabelCount->setText(QString::number(rows));
  BtnOk->setEnabled(rows > 0);
  Applica->setEnabled(rows > 0);
  BtnTutti->setEnabled(rows > 0 && !BtnTutti->isHidden());
  if (rows > 0) {
    BtnOk->setDefault(true);
    DBGrid1->setFocus();
    DBGrid1->selectRow(0);
  }
  if (!failure.isEmpty()) ui::error(failure);
}

// Rows to ask for so that the first page fills the grid, counting a partly visible last row. With
// rows 20 pixels high, a viewport of 800 gives 41, while one of 300 gives 16 and is raised to
// SearchPageRows, 30.
int TSearchAnDlg::PageRows() const {
  const int rowHeight = qMax(1, DBGrid1->verticalHeader()->defaultSectionSize());
  return qMax(SearchPageRows, DBGrid1->viewport()->height() / rowHeight + 1);
}

// Does nothing without a page, so it can be called from several places in one search. The page is
// moved aside instead of destroyed, because its destructor waits for the workers and would hold up
// the typing.
void TSearchAnDlg::stopFirstPage() {
  if (!m_page) return;
  m_page->cancel();  // the engine stops its statements; the typing goes on meanwhile
  m_stoppedPages.push_back(std::move(m_page));
}

// The first page in the grid while the whole search goes on; OK takes a row of it
// (the search then stops, as on any close).
bool TSearchAnDlg::showFirstPage(const std::vector<TSearchRow>& firstFile, size_t firstFileRows) {
  std::vector<TSearchRow> page;
  const bool exact = m_page->take(page, &firstFile, firstFileRows);
  m_page.reset();
  // An inexact page is not shown, as rows could move when the full result arrives. A stop or a
  // closed window makes it useless as well.
  if (!exact || page.empty() || m_stop || !isVisible()) return false;
  FillSearchResults(page, *Results);
  BtnOk->setEnabled(!page.empty());
  emit firstPageShown(int(page.size()));
  // May handle typing or a click on OK at once; the next call of goOn sees the effect.
  QCoreApplication::processEvents();  // painted now, not at the next pause of the search
  return true;
}

// Copies the table's current row into the answer. File holds the index + 1, so File 3 gives IDFile
// 2. Without a row the earlier values stay.
void TSearchAnDlg::SelectCurrent() {
  if (!Results->active() || Results->isEmpty()) return;
  ID = Results->fieldByName(QStringLiteral("CUST_ID")).asInteger();
  IDFile = Results->fieldByName(QStringLiteral("File")).asInteger() - 1;
  CurNom = Results->fieldByName(QStringLiteral("COG")).asString() + QLatin1Char(' ') +
           Results->fieldByName(QStringLiteral("NOM")).asString();
}

void TSearchAnDlg::done(int r) {
  // The row is taken before the dialog is hidden: a search still running then stops and empties
  // Results.
  if (r == QDialog::Accepted) SelectCurrent();
  stopFirstPage();
  ui::SaveFormPlacement(this, objectName());
  QDialog::done(r);
}

// A row whose code is 0 or less does not close the dialog.
void TSearchAnDlg::DBGrid1DblClick() {
  SelectCurrent();
  if (ID > 0) accept();
}

// Loads the patient into the data module and leaves the dialog open. The file is set first,
// because the code identifies a patient within one file.
void TSearchAnDlg::ApplicaClick() {
  SelectCurrent();
  if (ID <= 0 || !visual) return;
  try {
    DMClt->SetCurIdFile(IDFile);
    DMClt->CaricaPaziente(ID);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

void TSearchAnDlg::CheckBoxFotoClick() {
  const bool on = CheckBoxFoto->isChecked();
  static_cast<TSearchModel*>(Model)->photos = on;
  DBGrid1->setColumnHidden(Model->columnOf(QStringLiteral("Foto")), !on);
  // Photos are scaled to fit 64 by 64, so the rows get that height.
  if (on) DBGrid1->verticalHeader()->setDefaultSectionSize(64);
  if (RowCount() > 0) {
    SelectCurrent();
    // The code is kept because the new search rebuilds the table; locate then goes back to that
    // patient.
    const int code = ID;
    SearchClick();
    Results->locate(QStringLiteral("CUST_ID"), code);
  }
  settings::UserRegistry reg;
  if (reg.OpenKey(kLumetraKey, true)) reg.WriteBool(QStringLiteral("SearchWithFoto"), on);
}

// Serves both combos but stores just the care state; the category starts empty each time the
// dialog is made.
void TSearchAnDlg::ComboBoxCatChange() {
  if (m_restoring) return;
  settings::UserRegistry reg;
  if (reg.OpenKey(kLumetraKey, true)) reg.WriteInteger(QStringLiteral("SearchAll"), ComboBoxStato->currentIndex());
}

// Lets another operator log in for this dialog and returns true once the rights have been read;
// the caller then searches again. Each earlier return skips keep.Release(), which leaves the
// previous rights in force.
bool TSearchAnDlg::BtnOpClick() {
  // The rights in force stay until another operator has really logged in.
  TRecOp& rec = *FRecOp;
  TRecOpKeeper keep(rec);
  rec.ClearState();
  TLoginOpDlg dlg(DMClt->IBDatabaseConfig, DMClt->IBTransactionConfig, DMClt->IBDSOperatori, DMClt->IBIMP_CLIN, this);
  dlg.UseCode = false;
  const bool withPassword = FieldInt(DMClt->IBIMP_CLIN, "PWD_OP") != 0;
  dlg.PassWordVisible(withPassword);
  if (dlg.Execute() != QDialog::Accepted) return false;
  try {
    ds::SqlDataSet* ops = DMClt->IBDSOperatori;
    // The login's own answer comes first; the typed name is used when that is empty.
    const QString name = dlg.LoggedSigla.isEmpty() ? dlg.EditLogin->text().trimmed() : dlg.LoggedSigla;
    if (!ops->active()) ops->open();
    if (!ops->locate(QStringLiteral("SIGLA"), name, ds::LocateCaseInsensitive)) {
      ui::showMessage(LoadLocalizedString(45055));
      return false;
    }
    if (withPassword && !PasswordMatches(dlg.EditPassword->text(), FieldText(ops, "PWD"))) {
      ui::showMessage(LoadLocalizedString(45034));
      return false;
    }
    // Taken from the record found, since locate ignores letter case: typing "ab" may find "AB",
    // and the stored spelling goes into the parameter.
    const QString sigla = FieldText(ops, "SIGLA");
    // Closed and opened around the new parameter, so that ReadState reads this operator's rows and
    // not those of the one before.
    DMClt->IBOP_VAR->close();
    DMClt->IBOP_VAR->setParam(QStringLiteral("SIGLA"), sigla);
    DMClt->IBOP_VAR->open();
    DMClt->IBOPProfili->close();
    rec.ReadState(*DMClt->IBOP_VAR, *ops, *DMClt->IBOPProfili, sigla);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return false;
  }
  // Placed after everything that can fail; from here on the new rights stay.
  keep.Release();
  return true;
}

// Opens the extended list with the same files in the same order, checked or not, so its
// FileIndex() is also an index into listDB. The row chosen there becomes the sole row of Results,
// and accept() then reads it through SelectCurrent like any search result.
void TSearchAnDlg::Button1Click() {
  TSearchAdvancedDlg adv(this);
  QStringList files;
  for (int i = 0; i < CheckListBoxFile->count(); ++i) files << CheckListBoxFile->item(i)->text();
  adv.SetFiles(files, 0);
  if (adv.exec() != QDialog::Accepted || !adv.Query->active() || adv.Query->isEmpty()) return;
  Results->disableControls();
  Results->setIndexFieldNames(QString());
  Results->emptyTable();
  Results->append();
  for (auto [to, from] : {std::pair{"COG", "COGNOME"}, std::pair{"NOM", "NOME"}, std::pair{"CF", "CF"},
                          std::pair{"CUST_ID", "CODICE_CLIENTE"}})
    Results->fieldByName(QString::fromLatin1(to)).setValue(adv.Query->fieldByName(QString::fromLatin1(from)).value());
  // Stored as index + 1, as in the rows of a search, because SelectCurrent subtracts 1 again.
  Results->fieldByName(QStringLiteral("File")).setValue(adv.FileIndex() + 1);
  Results->fieldByName(QStringLiteral("ID")).setValue(1);
  Results->post();
  Results->enableControls();
  accept();
}

void TSearchAnDlg::PersonalizzaCampi1Click() { ShowFieldCustomisation(DBGrid1, [this] { storeLayout(); }); }

void TSearchAnDlg::Ripristinadefault1Click() {
  if (ui::DeleteGridLayout(QString::fromLatin1(LayoutName)))
    ui::showMessage(QStringLiteral("Riavviare la finestra per rendere operativa la variazione"));
}

// Called for each column moved or resized. The visibility test keeps the widths set during
// construction from overwriting the user's saved layout.
void TSearchAnDlg::storeLayout() {
  if (m_restoring || !isVisible()) return;
  ui::SaveGridLayout(DBGrid1->horizontalHeader(), QString::fromLatin1(LayoutName));
}

// Called while painting, so each answer is kept by file and code, the empty one included. A
// patient without a photo, or in a file that cannot be read, is thus asked for once per search and
// not at each repaint.
QPixmap TSearchAnDlg::photo(int file, int code) {
  const QPair<int, int> key{file, code};
  if (auto it = m_photos.constFind(key); it != m_photos.constEnd()) return *it;
  QPixmap p;
  if (file >= 1 && file <= int(DMClt->listDB.size())) {
    db::Database* database = DMClt->listDB[size_t(file - 1)].get();
    try {
      const QByteArray bytes = ReadPatientPhoto(*database, *database->defaultTransaction(), code);
      // The proportions are kept: a picture of 300 by 600 becomes 32 by 64.
      if (!bytes.isEmpty() && ui::LoadImageData(p, bytes)) p = p.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } catch (const std::exception&) {
      // No photo for a row of a file that cannot be read now.
    }
  }
  m_photos.insert(key, p);
  return p;
}

// Searches by tax code without the user pressing anything, along with whatever the other fields
// hold. One row found is accepted at once and closes the dialog; with none or several it stays
// open for a choice. Returns the number of rows, or -1 when the grid has no model.
int TSearchAnDlg::SearchFiscalCode(const QString& code) {
  if (!DBGrid1->model()) return -1;
  Edit3->setText(code);
  // With no search running, the click returns after the whole search, so the row count below is
  // that of the full result.
  BtnSearch->click();
  const int rows = DBGrid1->model()->rowCount();
  if (rows == 1) {
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(0, 0));
    BtnOk->click();
  }
  return rows;
}
