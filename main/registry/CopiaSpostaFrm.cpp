/*
 * Keeps a work list of patients and copies, moves, deletes or merges them across the open data
 * files. AddEntry fills the list; on start the main thread turns the list and the checkboxes into
 * plain values, hands them to a worker thread and gets progress back through signals that update
 * the grid, the status line and the log. Merging uses no worker and runs on the main thread.
 * m_thread is the shared switch: while it is set, the list actions are disabled and the window
 * refuses to close. A folder choice counts for a run as long as its table is open.
 */
#include "CopiaSpostaFrm.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "CloudLink.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "patient/CopySpostaCommands.h"

namespace {

const char* const kLumetraKey = "\\software\\quor software\\lumetra";

// Gives an empty name when no file is open at that index.
QString fileName(TDMClt& dm, int index) {
  db::Database* file = dmshared::DataFile(dm, index);
  return file ? file->databaseName() : QString();
}

// Columns the grid shows read-only, written by the window itself.
const char* const kListLocked[] = {"NomePaz", "File", "Fatto"};
const char* const kCartLocked[] = {"Tipo", "Data"};
template <size_t N>
void setLocked(ds::DataSet* t, const char* const (&names)[N], bool on) {
  for (const char* n : names) t->fieldByName(QString::fromLatin1(n)).setReadOnly(on);
}
// Runs fn with those columns writable.
template <size_t N>
void unlocked(ds::DataSet* t, const char* const (&names)[N], const std::function<void()>& fn) {
  // The lock comes back on both ways out, so an exception in fn cannot leave these columns
  // editable in the grid.
  setLocked(t, names, false);
  try {
    fn();
  } catch (...) {
    setLocked(t, names, true);
    throw;
  }
  setLocked(t, names, true);
}

// The destination column: a list of the open files.
class DestDelegate : public QStyledItemDelegate {
public:
  // The form is the parent and frees the delegate, so the reference to it holds for the delegate's
  // whole life.
  DestDelegate(TCopiaSpostaFrm& form, TDMClt& dm) : QStyledItemDelegate(&form), m_form(form), m_dm(dm) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* c = new QComboBox(parent);
    // The file's index is both the item's position and its data. setEditorData selects by position
    // and setModelData reads the data, so the two must stay equal.
    for (int i = 0; i < dmshared::DataFileCount(m_dm); ++i) c->addItem(fileName(m_dm, i), i);
    return c;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // Fields belong to the current record, so the table is moved to the edited row before one is
    // read.
    m_form.ModelList->setCurrentRow(index.row());
    static_cast<QComboBox*>(editor)->setCurrentIndex(m_form.kbmMemTable1->fieldByName(QStringLiteral("IDFIleDest")).asInteger());
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    const int dest = static_cast<QComboBox*>(editor)->currentData().toInt();
    m_form.ModelList->setCurrentRow(index.row());
    ds::DataSet* t = m_form.kbmMemTable1;
    // Number and name are written in the same edit: the run goes by IDFIleDest, while the grid
    // shows FileDest.
    t->edit();
    t->fieldByName(QStringLiteral("IDFIleDest")).setValue(dest);
    t->fieldByName(QStringLiteral("FileDest")).setValue(fileName(m_dm, dest));
    t->post();
  }

private:
  TCopiaSpostaFrm& m_form;
  TDMClt& m_dm;
};

}  // namespace

// --- folder choice

TSelectCartelleDlg::TSelectCartelleDlg(ds::MemDataSet* folders, QWidget* parent) : QDialog(parent) {
  // The grid works directly on the caller's table, so ticks are not undone by rejecting the
  // dialog; ActionCartelleExecute closes the table in that case, and the next opening reads the
  // folders again.
  setObjectName(QStringLiteral("SelectCartelleDlg"));
  setWindowTitle(QStringLiteral("Seleziona cartelle"));
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  auto* model = new ds::DataSetModel(folders, this);
  model->setColumns({QStringLiteral("Copia"), QStringLiteral("Tipo"), QStringLiteral("Data")});
  model->setColumnLabel(QStringLiteral("Copia"), QStringLiteral("Copia/Sposta"));
  model->setColumnLabel(QStringLiteral("Data"), QStringLiteral("Data apertura"));
  DBGrid1->setModel(model);
  auto* box = new QGroupBox(this);
  auto* bl = new QVBoxLayout(box);
  RadioGroup1 = new QButtonGroup(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  // Id 0 replaces and id 1 adds. The checked id is kept in Appendi and in the registry, so the
  // order of the captions must not change.
  int id = 0;
  for (const char* t : {"Copia/Sposta sostituendo le cartelle selezionate a quelle già esistenti",
                        "Copia/Sposta aggiungendo le cartelle selezionate a quelle già esistenti"}) {
    auto* r = new QRadioButton(QString::fromUtf8(t), box);
    RadioGroup1->addButton(r, id++);
    bl->addWidget(r);
  }
  RadioGroup1->button(0)->setChecked(true);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* all = new QVBoxLayout(this);
  all->addWidget(DBGrid1, 1);
  all->addWidget(box);
  all->addLayout(buttons);
  resize(520, 360);
}

// Shows the operations as they are reported. toggleDebug creates and deletes it, and addLine
// appends to it.
TCopiaSpostaDebugFrm::TCopiaSpostaDebugFrm(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("CopiaSpostaDebugFrm"));
  setWindowTitle(QStringLiteral("Elenco Operazioni"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Memo1);
  resize(520, 400);
}

// --- worker

TThreadCopia::TThreadCopia(TCopiaSpostaFrm& form, std::unique_ptr<transfer::TCopyRunner> runner,
                           transfer::TCopySettings settings, QList<TItem> items)
    : m_runner(std::move(runner)), m_settings(std::move(settings)), m_items(std::move(items)), m_form(form) {}

TThreadCopia::~TThreadCopia() = default;

// Takes the items in list order on the worker thread. Each one is skipped, ends the loop through a
// stop, or finishes with done(row). An entry that raised an error is reported and then also counts
// as handled, so its row is ticked and its message is in the log.
void TThreadCopia::run() {
  // The runner calls these on the worker thread, so they touch no widget and only emit signals. A
  // status text goes to the label and the debug list, a step text to the debug list alone.
  m_runner->status = [this](const QString& t) {
    strStato = t;
    emit stato(t);
    emit debug(t);
  };
  m_runner->step = [this](const QString& t) {
    strDebug = t;
    emit debug(t);
  };
  for (const TItem& it : std::as_const(m_items)) {
    // Catches a stop between two entries; a stop within an entry arrives as TStopped.
    if (m_runner->stop) break;
    // Only Copia and Sposta are passed over when source and destination are equal. A Cancella
    // entry goes on whatever its destination.
    const bool sameFile = it.entry.idFile == it.entry.idFileDest;
    if (sameFile && (m_settings.mode == transfer::TCopyMode::Copia || m_settings.mode == transfer::TCopyMode::Sposta))
      continue;  // skipped without being marked
    try {
      m_runner->RunEntry(it.entry, m_settings);
    } catch (const transfer::TStopped&) {
      break;  // rolled back: the entry stays to do
    } catch (const std::exception& e) {
      emit exception(QStringLiteral("%1: %2").arg(it.entry.nomePaz, ds::errorText(e)));
    }
    // These are problems the runner noted without giving up the entry. They are cleared so that
    // the next entry does not report them again.
    for (const QString& l : std::as_const(m_runner->errors)) emit failed(l);
    m_runner->errors.clear();
    emit done(it.row);
  }
}

// --- the window

TCopiaSpostaFrm::TCopiaSpostaFrm(TDMClt& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("CopiaSpostaFrm"));
  setWindowTitle(QStringLiteral("Copia - Sposta - Cancella"));
  using T = ds::FieldType;
  kbmMemTable1 = new ds::MemDataSet(this);
  kbmMemTable1->setName(QStringLiteral("kbmMemTable1"));
  // IDFile and IDFIleDest are indexes into the list of open files, from 0. IDFIleDest stays null
  // for an entry added while one file was open. Its odd capitals are the field's name throughout
  // the code.
  kbmMemTable1->addField(QStringLiteral("IDFile"), T::SmallInt);
  kbmMemTable1->addField(QStringLiteral("IDFIleDest"), T::SmallInt);
  kbmMemTable1->addField(QStringLiteral("IDPaz"), T::Integer);
  kbmMemTable1->addField(QStringLiteral("NomePaz"), T::String, 120);
  kbmMemTable1->addField(QStringLiteral("Fatto"), T::Boolean);
  kbmMemTable1->addField(QStringLiteral("File"), T::String, 255);
  kbmMemTable1->addField(QStringLiteral("FileDest"), T::String, 255);
  kbmMemTable1->open();
  // A copy of the open files for display only; FillFiles rebuilds it.
  kbmMemTableFile = new ds::MemDataSet(this);
  kbmMemTableFile->setName(QStringLiteral("kbmMemTableFile"));
  kbmMemTableFile->addField(QStringLiteral("ID"), T::Integer);
  kbmMemTableFile->addField(QStringLiteral("File"), T::String, 255);
  kbmMemTableFile->open();
  // Left closed on purpose: an inactive table means that no folder choice was made, and
  // ActionAvviaExecute tests just that.
  kbmMemTableCart = new ds::MemDataSet(this);
  kbmMemTableCart->setName(QStringLiteral("kbmMemTableCart"));
  kbmMemTableCart->addField(QStringLiteral("Copia"), T::Boolean);
  kbmMemTableCart->addField(QStringLiteral("Tipo"), T::String, 60);
  kbmMemTableCart->addField(QStringLiteral("Data"), T::Date);
  kbmMemTableCart->addField(QStringLiteral("Numero_Cartella"), T::Integer);
  // Leaves only the Copia tick editable in the folder dialog.
  setLocked(kbmMemTableCart, kCartLocked, true);

  // Options
  auto* options = new QGroupBox(QStringLiteral("Opzioni"), this);
  auto* ol = new QHBoxLayout(options);
  RadioGroup1 = new QButtonGroup(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  // The ids follow the captions and Mode() casts them to TCopyMode, so the captions have to stay
  // in the order of that type.
  int id = 0;
  for (const char* t : {"Copia", "Sposta", "Cancella", "Unisci"}) {
    auto* r = new QRadioButton(QString::fromLatin1(t), options);
    RadioGroup1->addButton(r, id++);
    ol->addWidget(r);
  }
  RadioGroup1->button(0)->setChecked(true);
  auto* contents = new QGroupBox(this);
  auto* cl = new QHBoxLayout(contents);
  auto box = [&](const char* name, const char* caption, bool checked) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), contents);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(checked);
    cl->addWidget(c);
    return c;
  };
  CheckBoxAn = box("CheckBoxAn", "Anagrafica", true);
  CheckBoxAn->setEnabled(false);  // the registry is always copied
  CheckBoxCont = box("CheckBoxCont", "Contabilità", true);
  CheckBoxClin = box("CheckBoxClin", "Clinica", true);
  CheckBoxImg = box("CheckBoxImg", "Immagini e documenti", true);
  CheckBoxRichiami = box("CheckBoxRichiami", "Richiami", true);
  CheckBoxFile = box("CheckBoxFile", "lascia i file dove sono", false);

  // Open files
  DBGridFile = new QTableView(this);
  DBGridFile->setObjectName(QStringLiteral("DBGridFile"));
  ModelFile = new ds::DataSetModel(kbmMemTableFile, this);
  ModelFile->setColumns({QStringLiteral("ID"), QStringLiteral("File")});
  DBGridFile->setModel(ModelFile);
  DBGridFile->horizontalHeader()->setStretchLastSection(true);
  DBGridFile->setMaximumHeight(110);
  // The lambda keeps only the pointer to the command name, which works because the names passed
  // are string literals. The file list is read again afterwards, since the command may have opened
  // or closed a file.
  auto fileButton = [&](const char* name, const char* caption, const char* command) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [this, command] {
      dmshared::Command(m_dm, QString::fromLatin1(command))->trigger();
      FillFiles();
    });
    return b;
  };
  BtnApriFile = fileButton("BtnApriFile", "Apri file", "ActionFileApri");
  BtnApriBreve = fileButton("BtnApriBreve", "Apri file breve", "ActionFileBreve");
  BtnChiudiFile = fileButton("BtnChiudiFile", "Chudi file", "ActionFileChiudi");

  // Work list
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  ModelList = new ds::DataSetModel(kbmMemTable1, this);
  ModelList->setColumns({QStringLiteral("NomePaz"), QStringLiteral("File"), QStringLiteral("FileDest"), QStringLiteral("Fatto")});
  ModelList->setColumnLabel(QStringLiteral("NomePaz"), QStringLiteral("Paziente"));
  ModelList->setColumnLabel(QStringLiteral("FileDest"), QStringLiteral("Destinazione"));
  // Of the columns shown, only FileDest remains editable, through its own delegate.
  setLocked(kbmMemTable1, kListLocked, true);
  DBGrid1->setModel(ModelList);
  // A view does not take ownership of a delegate; this one is freed by the form.
  DBGrid1->setItemDelegateForColumn(ModelList->columnOf(QStringLiteral("FileDest")), new DestDelegate(*this, m_dm));
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  // Keeps the table's current record on the selected row, which is the one Action1 removes. It has
  // to follow setModel, which creates the selection model.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) { ModelList->setCurrentRow(i.row()); });

  // Actions
  auto action = [&](const char* name, const char* caption, const char* hint) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    return a;
  };
  ActionSearch = action("ActionSearch", "&Ricerca", "");
  ActionCartelle = action("ActionCartelle", "&Cartelle", "Copia/sposta singole cartelle");
  ActionAvvia = action("ActionAvvia", "&Avvia", "Avvia l'operazione di copia o sposta");
  ActionDeleteFatti = action("ActionDeleteFatti", "Elimina &Fatti", "Elimina dall'elenco i pazienti già copiati/spostati/cancellati");
  Action1 = action("Action1", "E&limina", "Elimina il paziente corrente dall'elenco");
  auto* actions = new QHBoxLayout;
  for (QAction* a : {ActionSearch, ActionCartelle, ActionAvvia, ActionDeleteFatti, Action1}) {
    auto* b = new QToolButton(this);
    // The button takes its caption and enabled state from the action, so UpdateActions has only
    // the actions to deal with.
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actions->addWidget(b);
  }
  actions->addStretch();

  // Status line
  LabelStato = new QLabel(this);
  LabelStato->setObjectName(QStringLiteral("LabelStato"));
  auto tool = [&](const char* name, const char* caption, const char* hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(caption));
    b->setToolTip(QString::fromLatin1(hint));
    return b;
  };
  BtnStop = tool("BtnStop", "X", "Stop");
  BtnStop->hide();
  BtnError = tool("BtnError", "Log", "");
  BtnError->hide();
  BtnDebug = tool("BtnDebug", "Debug", "Finestra con il dettaglio delle operazione eseguite");
  BtnDebug->setCheckable(true);
  auto* status = new QHBoxLayout;
  status->addWidget(LabelStato, 1);
  status->addWidget(BtnStop);
  status->addWidget(BtnError);
  status->addWidget(BtnDebug);

  auto* files = new QHBoxLayout;
  files->addWidget(DBGridFile, 1);
  auto* fb = new QVBoxLayout;
  for (QPushButton* b : {BtnApriFile, BtnApriBreve, BtnChiudiFile}) fb->addWidget(b);
  fb->addStretch();
  files->addLayout(fb);
  auto* all = new QVBoxLayout(this);
  all->addWidget(options);
  all->addWidget(contents);
  all->addLayout(files);
  all->addLayout(actions);
  all->addWidget(DBGrid1, 1);
  all->addLayout(status);
  resize(760, 560);

  // Made once and reused. It works on the same folder table as this window.
  SelectCartelleDlg = new TSelectCartelleDlg(kbmMemTableCart, this);

  // idClicked reports user clicks, not setChecked, which is why SetMode calls the handler itself.
  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
  connect(ActionSearch, &QAction::triggered, this, &TCopiaSpostaFrm::ActionSearchExecute);
  connect(ActionCartelle, &QAction::triggered, this, &TCopiaSpostaFrm::ActionCartelleExecute);
  connect(ActionAvvia, &QAction::triggered, this, &TCopiaSpostaFrm::ActionAvviaExecute);
  connect(ActionDeleteFatti, &QAction::triggered, this, [this] {
    // The loop has no step of its own and relies on remove() bringing the following record under
    // the cursor; a next() after it would skip one.
    for (kbmMemTable1->first(); !kbmMemTable1->eof();) {
      if (kbmMemTable1->fieldByName(QStringLiteral("Fatto")).asBoolean())
        kbmMemTable1->remove();
      else
        kbmMemTable1->next();
    }
    UpdateActions();
  });
  connect(Action1, &QAction::triggered, this, [this] {
    if (!kbmMemTable1->isEmpty()) kbmMemTable1->remove();
    UpdateActions();
  });
  // Only asks for the stop and does not wait; threadEnded cleans up once the worker has finished.
  // The line added to the log makes the Log button appear then, even if nothing else went wrong.
  connect(BtnStop, &QToolButton::clicked, this, [this] {
    if (!m_thread) return;
    listException << QStringLiteral("Operazione interrotta dall'utente");
    m_thread->Stop();
  });
  connect(BtnError, &QToolButton::clicked, this, &TCopiaSpostaFrm::showLog);
  connect(BtnDebug, &QToolButton::toggled, this, &TCopiaSpostaFrm::toggleDebug);

  // FormCreate
  LabelStato->clear();
  // Ends in UpdateActions, which uses the mode buttons and the actions, so it can run only after
  // they have been made.
  FillFiles();
  settings::UserRegistry reg;
  // Without a stored value the choice is 0, which replaces the existing folders.
  if (reg.OpenKeyReadOnly(QString::fromLatin1(kLumetraKey))) Appendi = reg.ReadInteger(QStringLiteral("AppendiCart"), 0);
  if (dmshared::IsContabForn(m_dm)) {
    // A supplier is copied with registry and accounting only.
    for (QCheckBox* c : {CheckBoxAn, CheckBoxClin, CheckBoxImg, CheckBoxRichiami, CheckBoxCont}) c->hide();
    // Hiding is not enough: ActionAvviaExecute reads the boxes whether they are visible or not, so
    // the parts a supplier lacks must be unticked too.
    for (QCheckBox* c : {CheckBoxClin, CheckBoxImg, CheckBoxRichiami}) c->setChecked(false);
    ActionCartelle->setVisible(false);
  }
  // Comes after resize(), which would otherwise overwrite the restored size. The object name is
  // the key, the same one used when saving.
  ui::RestoreFormPlacement(this, objectName());
  UpdateActions();
}

TCopiaSpostaFrm::~TCopiaSpostaFrm() {
  if (m_thread) {
    m_thread->Stop();
    m_thread->wait();
  }
  if (DebugFrm) delete DebugFrm;
}

// Rebuilds the grid's rows from the files open now, with ID as each file's index. UpdateActions
// follows because the number of files decides whether a search is possible.
void TCopiaSpostaFrm::FillFiles() {
  kbmMemTableFile->close();
  kbmMemTableFile->emptyTable();
  kbmMemTableFile->open();
  for (int i = 0; i < dmshared::DataFileCount(m_dm); ++i) {
    kbmMemTableFile->append();
    kbmMemTableFile->fieldByName(QStringLiteral("ID")).setValue(int(i));
    kbmMemTableFile->fieldByName(QStringLiteral("File")).setValue(fileName(m_dm, int(i)));
    kbmMemTableFile->post();
  }
  UpdateActions();
}

// checkedId() is -1 when no button is checked; qMax turns that into 0, the first mode.
transfer::TCopyMode TCopiaSpostaFrm::Mode() const { return transfer::TCopyMode(qMax(0, RadioGroup1->checkedId())); }

void TCopiaSpostaFrm::SetMode(transfer::TCopyMode m) {
  RadioGroup1->button(int(m))->setChecked(true);
  RadioGroup1Click();
}

void TCopiaSpostaFrm::AddEntry(int idFile, int idPaz, const QString& nome) {
  // Patient codes start at 1 and file indexes at 0; anything lower is ignored without a message.
  if (idPaz <= 0 || idFile < 0) return;
  const int files = dmshared::DataFileCount(m_dm);
  // Proposes the next file and wraps round at the end: with three files open, file 0 goes to 1 and
  // file 2 goes to 0.
  const int dest = idFile + 1 >= files ? 0 : idFile + 1;
  unlocked(kbmMemTable1, kListLocked, [&] {
  kbmMemTable1->append();
  kbmMemTable1->fieldByName(QStringLiteral("IDFile")).setValue(idFile);
  kbmMemTable1->fieldByName(QStringLiteral("IDPaz")).setValue(idPaz);
  kbmMemTable1->fieldByName(QStringLiteral("NomePaz")).setValue(nome);
  kbmMemTable1->fieldByName(QStringLiteral("Fatto")).setValue(false);
  kbmMemTable1->fieldByName(QStringLiteral("File")).setValue(fileName(m_dm, idFile));
  // With one file there is no destination and both fields stay null. pending() turns that into -1,
  // and RadioGroup1Click accepts it for Cancella and Unisci but not for Copia and Sposta.
  if (files > 1) {
    kbmMemTable1->fieldByName(QStringLiteral("IDFIleDest")).setValue(dest);
    kbmMemTable1->fieldByName(QStringLiteral("FileDest")).setValue(fileName(m_dm, dest));
  }
  kbmMemTable1->post();
  });
  UpdateActions();
}

// Adapts the window to the chosen mode: destination column, content boxes, list and actions.
// CheckBoxAn is not among the boxes switched here because it stays disabled in every mode.
void TCopiaSpostaFrm::RadioGroup1Click() {
  const transfer::TCopyMode m = Mode();
  const bool copying = m == transfer::TCopyMode::Copia || m == transfer::TCopyMode::Sposta;
  DBGrid1->setColumnHidden(ModelList->columnOf(QStringLiteral("FileDest")), !copying);
  for (QCheckBox* c : {CheckBoxCont, CheckBoxClin, CheckBoxImg, CheckBoxRichiami, CheckBoxFile}) c->setEnabled(copying);
  // An entry that does not fit the mode empties the list.
  if (kbmMemTable1->active() && !kbmMemTable1->isEmpty()) {
    // The current record alone is tested, and its result decides for the whole list. An entry from
    // file 0 to file 1 fits Copia, but a switch to Cancella finds a destination that differs from
    // the source and empties the list. An entry without a destination fits Cancella, and a switch
    // to Copia empties the list.
    const ds::Field& dest = kbmMemTable1->fieldByName(QStringLiteral("IDFIleDest"));
    const bool same = !dest.isNull() && dest.asInteger() == kbmMemTable1->fieldByName(QStringLiteral("IDFile")).asInteger();
    const bool unfit = copying ? (dest.isNull() || same) : (!dest.isNull() && !same);
    if (unfit) {
      kbmMemTable1->close();
      kbmMemTable1->emptyTable();
      kbmMemTable1->open();
    }
  }
  UpdateActions();
}

// The one place that enables actions, called after changes to the list, the files, the mode or the
// worker. The rules below count on m_thread being set or cleared before the call.
void TCopiaSpostaFrm::UpdateActions() {
  const transfer::TCopyMode m = Mode();
  const int entries = kbmMemTable1->active() ? kbmMemTable1->recordCount() : 0;
  // Copying needs a second file, so with one file open the search is offered only for Cancella and
  // Unisci.
  ActionSearch->setEnabled(!m_thread && (dmshared::DataFileCount(m_dm) > 1 || m == transfer::TCopyMode::Cancella ||
                                         m == transfer::TCopyMode::Unisci));
  // A folder choice belongs to a single patient, hence exactly one entry.
  ActionCartelle->setEnabled(!m_thread && entries == 1);
  ActionAvvia->setEnabled(!m_thread && entries > 0);
  ActionDeleteFatti->setEnabled(!m_thread && entries > 0);
  Action1->setEnabled(!m_thread && entries > 0);
}

void TCopiaSpostaFrm::ActionSearchExecute() {
  // A new search drops the earlier folder choice, since the list it was made for is about to
  // change.
  kbmMemTableCart->close();
  std::unique_ptr<ISearchAnDialog> dlg = DMDialogs().SearchAn();
  dlg->SetVisual(false);
  dlg->ShowTutti();
  // The dialog passes patient then file, while AddEntry takes file then patient. Both are
  // integers, so the compiler would not notice a mix-up.
  const auto take = [this](int id, int idFile, const QString& nom) { AddEntry(idFile, id, nom); };
  dlg->HandleApplica(take);
  dlg->HandleTutti(take);
  // Patients can already have been added through the two handlers; confirming the dialog adds the
  // current one as well.
  if (dlg->Execute()) AddEntry(dlg->IDFile(), dlg->ID(), dlg->CurNom());
}

void TCopiaSpostaFrm::ActionCartelleExecute() {
  if (kbmMemTable1->isEmpty()) return;
  // The folders are read only while the table is closed. Opening the dialog again after an OK
  // therefore shows the ticks as they were left.
  if (!kbmMemTableCart->active()) {
    const int file = kbmMemTable1->fieldByName(QStringLiteral("IDFile")).asInteger();
    const int paz = kbmMemTable1->fieldByName(QStringLiteral("IDPaz")).asInteger();
    // The index was stored when the entry was added, and the list of files may have become shorter
    // since.
    if (file < 0 || file >= dmshared::DataFileCount(m_dm)) return;
    db::Database& d = *dmshared::DataFile(m_dm, file);
    if (!d.connected()) d.open();
    kbmMemTableCart->emptyTable();
    kbmMemTableCart->open();
    db::Transaction tr(&d);
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    // The transaction only reads, so nothing is lost if an error leaves the block before commit().
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL(QStringLiteral("select NUMERO_CARTELLA, TIPO, DATA_APERTURA from CARTELLE where CODICE_CLIENTE = :C "
                            "order by NUMERO_CARTELLA"));
    q.bind(QStringLiteral("C"), paz);
    q.execute();
    // Tipo and Data are locked against the grid and have to be opened for the fill.
    setLocked(kbmMemTableCart, kCartLocked, false);
    while (q.next()) {
      kbmMemTableCart->append();
      // Every folder starts ticked, so a plain OK takes them all.
      kbmMemTableCart->fieldByName(QStringLiteral("Copia")).setValue(true);
      kbmMemTableCart->fieldByName(QStringLiteral("Tipo")).setValue(q.value(1).asString().trimmed());
      // A folder without an opening date keeps a null Data.
      if (!q.value(2).isNull()) kbmMemTableCart->fieldByName(QStringLiteral("Data")).setValue(q.value(2).asDate());
      kbmMemTableCart->fieldByName(QStringLiteral("Numero_Cartella")).setValue(q.value(0).asInteger());
      kbmMemTableCart->post();
    }
    setLocked(kbmMemTableCart, kCartLocked, true);
    q.close();
    tr.commit();
    kbmMemTableCart->first();
  }
  // Any stored value other than 1 selects replacing.
  SelectCartelleDlg->RadioGroup1->button(Appendi == 1 ? 1 : 0)->setChecked(true);
  if (SelectCartelleDlg->exec() == QDialog::Accepted) {
    // A tick still being edited in the grid is posted first, so that it is part of the stored
    // choice.
    if (kbmMemTableCart->state() != ds::State::Browse) kbmMemTableCart->post();
    Appendi = SelectCartelleDlg->RadioGroup1->checkedId();
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(kLumetraKey), true)) reg.WriteInteger(QStringLiteral("AppendiCart"), Appendi);
  } else {
    // Closing the table withdraws the folder choice, so the next run has no folder limit.
    kbmMemTableCart->close();
    ui::showMessage(QStringLiteral("Opzione Copia/Sposta per Cartelle annullata."));
  }
}

// Collects the entries not yet ticked as done. The row counter also advances over the ticked ones,
// so it matches the grid: with the first of three ticked, rows receives 1 and 2. The table is left
// on its first record, so the caller loses its position.
QList<transfer::TCopyEntry> TCopiaSpostaFrm::pending(QList<int>* rows) {
  QList<transfer::TCopyEntry> out;
  int row = 0;
  for (kbmMemTable1->first(); !kbmMemTable1->eof(); kbmMemTable1->next(), ++row) {
    if (kbmMemTable1->fieldByName(QStringLiteral("Fatto")).asBoolean()) continue;
    transfer::TCopyEntry e;
    e.idFile = kbmMemTable1->fieldByName(QStringLiteral("IDFile")).asInteger();
    const ds::Field& dest = kbmMemTable1->fieldByName(QStringLiteral("IDFIleDest"));
    e.idFileDest = dest.isNull() ? -1 : dest.asInteger();
    e.idPaz = kbmMemTable1->fieldByName(QStringLiteral("IDPaz")).asInteger();
    e.nomePaz = kbmMemTable1->fieldByName(QStringLiteral("NomePaz")).asString();
    out << e;
    if (rows) *rows << row;
  }
  kbmMemTable1->first();
  return out;
}

void TCopiaSpostaFrm::ActionAvviaExecute() {
  // One run at a time: threadEnded sets the pointer back to null.
  if (m_thread) return;
  if (!ui::confirm(QStringLiteral("Avvio l'operazione richiesta"), ui::Button::No)) return;
  // A merge blocks the window until it ends, hence the wait cursor. UnisciPazienti reports a
  // failed merge itself and returns normally, so the cursor is put back.
  if (Mode() == transfer::TCopyMode::Unisci) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UnisciPazienti();
    QApplication::restoreOverrideCursor();
    return;
  }
  // What the run needs is read here, on the main thread: the thread touches no widget.
  transfer::TCopySettings s;
  s.mode = Mode();
  s.options.contab = CheckBoxCont->isChecked();
  s.options.clinica = CheckBoxClin->isChecked();
  s.options.immagini = CheckBoxImg->isChecked();
  s.options.richiami = CheckBoxRichiami->isChecked();
  s.options.supplier = dmshared::IsContabForn(m_dm);
  s.leaveFiles = CheckBoxFile->isChecked();
  s.cloud = dmshared::IsAreaWeb(m_dm);
  // An open folder table means that the dialog was confirmed, and only then is the run limited to
  // the ticked folders.
  cpCartelle = kbmMemTableCart->active();
  if (cpCartelle) {
    for (kbmMemTableCart->first(); !kbmMemTableCart->eof(); kbmMemTableCart->next())
      if (kbmMemTableCart->fieldByName(QStringLiteral("Copia")).asBoolean())
        s.options.folders << kbmMemTableCart->fieldByName(QStringLiteral("Numero_Cartella")).asInteger();
    s.options.appendFolders = Appendi == 1;
    // An empty list must be stopped here, because a run without any folder choice passes an empty
    // list too.
    if (s.options.folders.isEmpty()) {
      ui::showMessage(QStringLiteral("Nessuna cartella selezionata"));
      return;
    }
  }
  // The worker gets the name, parameters and dialect of each file, not the open connections. The
  // order is that of the file list, which the indexes in the entries count on.
  std::vector<transfer::TDataFileRef> refs;
  for (int i = 0; i < dmshared::DataFileCount(m_dm); ++i) {
    const db::Database* d = dmshared::DataFile(m_dm, i);
    refs.push_back({d->databaseName(), d->params(), d->sqlDialect()});
  }
  transfer::TPracticeStore practice;
  if (dmshared::IB_IMPIMG(m_dm)) {
    // A failure while reading these settings does not stop the run; it goes on with the values
    // gathered so far.
    try {
      if (!dmshared::IB_IMPIMG(m_dm)->active() && dmshared::ConfigDatabase(m_dm)->connected())
        dmshared::IB_IMPIMG(m_dm)->open();
      if (dmshared::IB_IMPIMG(m_dm)->active() && !dmshared::IB_IMPIMG(m_dm)->isEmpty())
        for (int i = 0; i < dmshared::IB_IMPIMG(m_dm)->fieldCount(); ++i) {
          const ds::Field& f = dmshared::IB_IMPIMG(m_dm)->field(i);
          // Names are stored in upper case, and null fields are left out of the map.
          if (!f.isNull()) practice.images.insert(f.fieldName().toUpper(), f.value());
        }
    } catch (const std::exception&) {
    }
  }
  // The contents are copied, so the worker does not share the main thread's object.
  if (TAlias* alias = dmshared::Alias(m_dm)) practice.alias = *alias;
  practice.cacheFolder = dmshared::FtpCacheFolder(m_dm);
  practice.documentsFolder = dmshared::DocumentsFolder(m_dm);
  auto runner = std::make_unique<transfer::TCopyRunner>(std::move(refs), std::move(practice));
  TDMClt* dm = &m_dm;
  // Called on the worker thread: the code is made on the main thread while the worker waits. The
  // wait is what makes capturing the local code by reference valid. Calling this from the main
  // thread would deadlock, as a blocking queued call needs two threads.
  runner->makeBadge = [this, dm] {
    QString code;
    QMetaObject::invokeMethod(
        this, [&] { code = dmshared::MakePersonalCode(*dm); }, Qt::BlockingQueuedConnection);
    return code;
  };
  // Goes to the main thread in the same blocking way, so idWeb stays alive until the deletion has
  // returned.
  runner->deleteCloud = [this](const QString& idWeb) {
    QMetaObject::invokeMethod(this, [&] { CloudLink().DeleteAn(idWeb); }, Qt::BlockingQueuedConnection);
  };
  runner->missingImageText = [](const QString& path) {
    return transfer::NumberedText(45054, QStringLiteral("File immagine non trovato: %s"), {path});
  };
  runner->statusText = [](const QString& cog, const QString& nom) {
    return transfer::NumberedText(45110, QStringLiteral("Elaborazione di %s %s"), {cog, nom});
  };
  // Last chance to adjust the runner: below it is moved into the thread and the pointer here
  // becomes null.
  if (OnRunnerMade) OnRunnerMade(*runner);

  QList<int> rows;
  // entries and rows run in parallel. Each item carries its grid row, so that done() can find the
  // line to tick.
  const QList<transfer::TCopyEntry> entries = pending(&rows);
  QList<TThreadCopia::TItem> items;
  for (int i = 0; i < entries.size(); ++i) items.push_back({rows[i], entries[i]});
  BtnError->hide();
  // The log starts empty for each run; it is cleared before the worker can send anything.
  listException.clear();
  BtnStop->show();
  m_thread = new TThreadCopia(*this, std::move(runner), s, items);
  // With the window as receiver, these slots run on the main thread and may touch widgets.
  connect(m_thread, &TThreadCopia::stato, this, [this](const QString& t) { LabelStato->setText(t); });
  connect(m_thread, &TThreadCopia::debug, this, &TCopiaSpostaFrm::addLine);
  connect(m_thread, &TThreadCopia::failed, this, [this](const QString& m) {
    listException << m;
    addLine(m);
  });
  // Unlike failed, this also shows an error box. The signal is queued, so the worker does not wait
  // for the box to be closed.
  connect(m_thread, &TThreadCopia::exception, this, [this](const QString& m) {
    listException << m;
    addLine(m);
    ui::error(m);
  });
  // The row was counted at the start, so it is right only while no line leaves the list during the
  // run. Fatto is locked and has to be unlocked for the tick.
  connect(m_thread, &TThreadCopia::done, this, [this](int row) {
    ModelList->setCurrentRow(row);
    unlocked(kbmMemTable1, kListLocked, [this] {
      kbmMemTable1->edit();
      kbmMemTable1->fieldByName(QStringLiteral("Fatto")).setValue(true);
      kbmMemTable1->post();
    });
    // Moves to the next line, and stays on the last one at the end of the list.
    if (row + 1 < kbmMemTable1->recordCount()) ModelList->setCurrentRow(row + 1);
  });
  connect(m_thread, &QThread::finished, this, &TCopiaSpostaFrm::threadEnded);
  // m_thread is already set, so this disables the list actions. The signals are connected before
  // start(), so an early one cannot be missed.
  UpdateActions();
  m_thread->start();
}

void TCopiaSpostaFrm::threadEnded() {
  if (!m_thread) return;
  // finished is emitted shortly before the thread has really ended, and deleting it before then
  // would abort the program. The pointer is cleared before UpdateActions, which then enables the
  // actions again.
  m_thread->wait();
  delete m_thread;
  m_thread = nullptr;
  kbmMemTable1->first();
  LabelStato->setText(transfer::NumberedText(45111, QStringLiteral("Operazione terminata"), {}));
  QApplication::beep();
  BtnStop->hide();
  // The log is offered only if the run, or the user's stop, left a message.
  BtnError->setVisible(!listException.isEmpty());
  UpdateActions();
}

void TCopiaSpostaFrm::UnisciPazienti() {
  QList<int> rows;
  const QList<transfer::TCopyEntry> entries = pending(&rows);
  // Comes before entries.first(), which needs a list that is not empty.
  const QString refusal = transfer::MergeRefusal(entries);
  if (!refusal.isEmpty()) {
    ui::showMessage(refusal);
    return;
  }
  // The first pending entry gives the file and the patient who is kept. With patients 7, 9 and 12
  // in the list, 9 and 12 are merged into 7.
  const int file = entries.first().idFile;
  QList<int> absorbed;
  for (int i = 1; i < entries.size(); ++i) absorbed << entries[i].idPaz;
  try {
    // Thrown inside the try, so a closed file ends in the same error box as a failed merge.
    if (file < 0 || file >= dmshared::DataFileCount(m_dm)) throw lm::Error(QStringLiteral("File non aperto"));
    db::Database& d = *dmshared::DataFile(m_dm, file);
    if (!d.connected()) d.open();
    // Has to stay alive until MergePatients returns, as only a plain pointer is passed on.
    const std::unique_ptr<db::Database> images = transfer::OpenImageDatabase(d);
    transfer::MergePatients(d, entries.first().idPaz, absorbed, dmshared::IsContabForn(m_dm), images.get());
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Impossibile effettuare l'unione\r\n\r%1\r\nNessun dato è stato modificato.").arg(ds::errorText(e)));
    return;
  }
  // Reached only after a merge without error; the kept patient's row is ticked along with the
  // others.
  for (int row : rows) {
    ModelList->setCurrentRow(row);
    unlocked(kbmMemTable1, kListLocked, [this] {
      kbmMemTable1->edit();
      kbmMemTable1->fieldByName(QStringLiteral("Fatto")).setValue(true);
      kbmMemTable1->post();
    });
  }
  kbmMemTable1->first();
}

// Lines are dropped while the debug window is closed, so it shows only what came after it was
// opened.
void TCopiaSpostaFrm::addLine(const QString& text) {
  if (DebugFrm) DebugFrm->Memo1->appendPlainText(text);
}

void TCopiaSpostaFrm::toggleDebug(bool on) {
  isDebug = on;
  if (on) {
    // A new window each time the button goes down, so it starts empty.
    DebugFrm = new TCopiaSpostaDebugFrm(this);
    DebugFrm->show();
  } else if (DebugFrm) {
    delete DebugFrm;
  }
}

void TCopiaSpostaFrm::showLog() {
  if (LogFrm) delete LogFrm;
  LogFrm = new QDialog(this, Qt::Tool);
  LogFrm->setObjectName(QStringLiteral("LogFrm"));
  LogFrm->setWindowTitle(QStringLiteral("Log"));
  auto* memo = new QPlainTextEdit(LogFrm);
  memo->setReadOnly(true);
  // A copy of the messages at this moment; later ones appear when the log is opened again.
  memo->setPlainText(listException.join(QLatin1Char('\n')));
  auto* l = new QVBoxLayout(LogFrm);
  l->addWidget(memo);
  LogFrm->resize(640, 480);
  // Half of 640 by 480 is 320 by 240, which puts the log's centre on that of the active window.
  if (QWidget* main = QApplication::activeWindow()) LogFrm->move(main->geometry().center() - QPoint(320, 240));
  LogFrm->show();
}

void TCopiaSpostaFrm::closeEvent(QCloseEvent* e) {
  // The worker holds a reference to this window, so closing is refused until it has ended.
  if (m_thread) {
    ui::showMessage(QStringLiteral("Attendere fine processo"));
    e->ignore();
    return;
  }
  ui::SaveFormPlacement(this, objectName());
  QDialog::closeEvent(e);
}

// Escape comes here without a close event, so the check for a running worker and the saving of the
// placement are needed here as well.
void TCopiaSpostaFrm::reject() {
  if (m_thread) {
    ui::showMessage(QStringLiteral("Attendere fine processo"));
    return;
  }
  ui::SaveFormPlacement(this, objectName());
  QDialog::reject();
}

// Stores the function that opens this window in transfer::CopySpostaWindow(), so it has to run
// before that hook is used. The window lives for one call, and exec() returns when it is closed.
void RegisterCopiaSpostaFrm() {
  transfer::CopySpostaWindow() = [](TDMClt& dm, const transfer::TCopiaSpostaRequest& r) {
    TCopiaSpostaFrm frm(dm, QApplication::activeWindow());
    if (r.currentPatient) {
      // With one file open there is nowhere to copy to, so the window starts on Cancella, with the
      // destination column hidden.
      if (dmshared::DataFileCount(dm) <= 1) frm.SetMode(transfer::TCopyMode::Cancella);
      frm.AddEntry(r.idFile, r.idPaz, r.nomePaz);
    }
    frm.exec();
  };
}
