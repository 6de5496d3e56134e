/*
 * Builds Qt dialogs whose grids and editors work directly on datasets, so the user's choice is the
 * dataset's current row and not a copy kept by the dialog. MakeGrid keeps view and dataset in step
 * for both choice dialogs. The picture dialog posts a request to the main window, and the answer
 * comes back later through ImmagineAggiornata, which stores the id and has the preview loaded. Two
 * of the dialogs publish themselves in a static Current between construction and destruction.
 */
#include "ImplDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMImpl.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "Prompter.h"
#include "Ipc.h"
#include "MainMessages.h"
#include "SqlDataSet.h"

namespace implant {

// Keeps two positions in step, the view's current row and the dataset's. The signals run both
// ways, and each side acts only when its row differs from the other's, which stops them from
// calling each other endlessly. The model belongs to the view and goes with it.
QTableView* MakeGrid(QWidget* parent, ds::DataSet* d, const QStringList& fields, const QStringList& captions) {
  auto* view = new QTableView(parent);
  auto* model = new ds::DataSetModel(d, view);
  model->setColumns(fields);
  // The shorter list sets the limit, so a field without a caption keeps the model's own label.
  for (int i = 0; i < fields.size() && i < captions.size(); ++i) model->setColumnLabel(fields[i], captions[i]);
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setStretchLastSection(true);
  // The selection model exists only once setModel has run, so this connection has to come after
  // it.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                   [model](const QModelIndex& now) {
                     if (now.isValid() && model->currentRow() != now.row()) model->setCurrentRow(now.row());
                   });
  auto follow = [view, model](int row) {
    if (row >= 0 && view->currentIndex().row() != row) view->setCurrentIndex(model->index(row, 0));
  };
  QObject::connect(model, &ds::DataSetModel::currentRowChanged, view, follow);
  // A reset clears the view's current index, so the dataset's row is selected again afterwards.
  QObject::connect(model, &QAbstractItemModel::modelReset, view, [model, follow] { follow(model->currentRow()); });
  // The dataset may already stand on a row, as when TSceltaCasoDlg locates the current case before
  // making its grid; no signal would report that row.
  follow(model->currentRow());
  QObject::connect(model, &ds::DataSetModel::errorOccurred, view, [](const QString& e) {
    if (!e.isEmpty()) ui::error(e);
  });
  return view;
}

// The object name follows the field, for example "EdNOTE" for NOTE, so renaming a field also
// renames its editor. Only line edits get write-on-leave; what they hold until then is what
// CommitEditors writes.
QWidget* BindEditor(QWidget* editor, ds::DataSet* d, const char* field, const QString& caption, QList<QWidget*>* editors) {
  editor->setObjectName(QStringLiteral("Ed") + QString::fromLatin1(field));
  ds::FieldBinder* b = ds::FieldBinder::bind(editor, d, QString::fromLatin1(field));
  b->setCaption(caption);
  if (qobject_cast<QLineEdit*>(editor)) b->setWriteOnLeave(true);
  QObject::connect(b, &ds::FieldBinder::errorOccurred, editor, [](const QString& e) {
    if (!e.isEmpty()) ui::error(e);
  });
  if (editors) *editors << editor;
  return editor;
}

// Searches for binders at any depth below the widget, so passing a page commits that page and
// passing the form commits everything in it. Binders with nothing pending are left alone.
void CommitEditors(QWidget* w) {
  for (ds::FieldBinder* b : w->findChildren<ds::FieldBinder*>())
    if (b->pending()) b->commit();
}

QComboBox* OfferedValues(QWidget* parent, const QStringList& values) {
  auto* c = new QComboBox(parent);
  c->setEditable(true);
  c->addItems(values);
  // Adding items to an empty combo box selects the first one; -1 leaves the box blank, so an
  // offered value is not mistaken for an entered one.
  c->setCurrentIndex(-1);
  return c;
}

}  // namespace implant

namespace {
// Waits for the main window's answer, unlike the PostMessage used by the toolbar commands. Without
// a main window it returns 0 and nothing is sent.
ipc::LRESULT toMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) {
  return dmshared::MainWindowHandle() ? ipc::SendMessage(dmshared::MainWindowHandle(), msg, w, l) : 0;
}
}  // namespace

// --- preview

TPicturePreview::TPicturePreview(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("Image321"));
  setAlignment(Qt::AlignCenter);
  setMinimumSize(240, 180);
  setFrameShape(QFrame::StyledPanel);
}

// Keeps the picture at full size beside the scaled pixmap, so that every resize scales from the
// original and repeated resizing does not blur it.
void TPicturePreview::SetPicture(const QImage& picture) {
  Picture = picture;
  showScaled();
}

void TPicturePreview::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  showScaled();
}

void TPicturePreview::showScaled() {
  if (Picture.isNull()) {
    setPixmap(QPixmap());
    return;
  }
  // Fits the picture inside the frame with its proportions kept: in an area of 240 x 180 a 1000 x
  // 500 picture is drawn 240 x 120.
  setPixmap(QPixmap::fromImage(Picture.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// --- "Scegli immagine"

TSceltaImmagineDlg* TSceltaImmagineDlg::Current = nullptr;

TSceltaImmagineDlg::TSceltaImmagineDlg(TDMImpl& dm, const QString& description, const QDate& date, QWidget* parent)
    : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("SceltaImmagineDlg"));
  setWindowTitle(QStringLiteral("Scegli immagine"));
  auto* lay = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  lay->addWidget(ToolBar);
  // The picture commands of the main program, run on the current folder (1045, 103).
  auto command = [this](const char* name, const char* caption, const char* hint, int source) {
    QAction* a = ToolBar->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    // The source number is captured by value because the lambda outlives the constructor's call.
    // The main window is looked up at each click, and posting returns at once, so the dialog stays
    // usable until the picture is reported.
    connect(a, &QAction::triggered, this, [source] {
      if (const quint64 main = dmshared::MainWindowHandle()) ipc::PostMessage(main, MsgImpostaControlliClinica, 103, source);
    });
    return a;
  };
  ActionSeleziona = command("ActionSeleziona", "Seleziona", "Seleziona fra le immagini del pazient", 2);
  ActionCollega = command("ActionCollega", "Collega file", "Importa immagine da file", 0);
  ActionScansione = command("ActionScansione", "Scansione", "Scansione TWain", 1);
  ActionIncolla = command("ActionIncolla", "Incolla", "Incolla da clipboard", 4);
  auto clipboard = [this] {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    ActionIncolla->setEnabled(m && m->hasImage());
  };
  // Run once by hand for the initial state, since dataChanged reports only later changes.
  clipboard();
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, clipboard);

  CBNoGraph = new QCheckBox(QStringLiteral("Crea un nuovo caso su odontogramma"), this);
  CBNoGraph->setObjectName(QStringLiteral("CBNoGraph"));
  lay->addWidget(CBNoGraph);
  Image321 = new TPicturePreview(this);
  lay->addWidget(Image321, 1);
  auto* form = new QFormLayout;
  // Only the date is displayed, but the value also carries the time at which the dialog was built.
  DateTimePicker1 = new QDateTimeEdit(QDateTime(date, QTime::currentTime()), this);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  Edit1 = new QLineEdit(description, this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  // Also cuts a longer description already passed in to its first 60 characters.
  Edit1->setMaxLength(60);
  form->addRow(QStringLiteral("Data"), DateTimePicker1);
  form->addRow(QStringLiteral("Descrizione caso"), Edit1);
  lay->addLayout(form);
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  lay->addLayout(ui::OkCancelRow(b));
  connect(b.ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
  Current = this;
}

TSceltaImmagineDlg::~TSceltaImmagineDlg() {
  // Cleared only if it still points here, so destroying an older dialog does not unregister a
  // newer one.
  if (Current == this) Current = nullptr;
}

// A dataset that is closed or empty, another wParam or an AUTOID that is not found leaves the
// earlier choice as it was. With 3 the locate also moves DSIBImg to that picture, the row
// ShowChosen later reads.
void TSceltaImmagineDlg::ImmagineAggiornata(quint64 wParam, qint64 lParam) {
  ds::DataSet* img = m_dm.DSIBImg;
  if (!img || !img->active() || (wParam != 0 && wParam != 3)) return;
  if (wParam == 3 && !img->locate(QStringLiteral("AUTOID"), int(lParam))) return;
  if (img->isEmpty()) return;
  idSelImg = img->fieldByName(QStringLiteral("AUTOID")).asInteger();
  // A ticked box would make done() discard the picture just chosen.
  CBNoGraph->setChecked(false);
  ShowChosen();
}

void TSceltaImmagineDlg::ShowChosen() {
  if (idSelImg == -1) return;
  // The hint serves as the reply: it is emptied before the request, and if it is still empty
  // afterwards the picture is taken from the GRAPHICS field instead.
  Image321->SetHint(QString());
  // The cast to the interface matters: TPicturePreview has two bases, so the IPictureControl
  // address can differ from the widget's, and an integer parameter carries no type to correct it.
  toMain(MsgImpostaCaricaImmagine, ipc::WPARAM(idSelImg), ipc::LPARAM(static_cast<images::IPictureControl*>(Image321)));
  if (Image321->Hint().isEmpty()) {
    // A picture kept in the database: the preview shows its bytes.
    ds::DataSet* img = m_dm.DSIBImg;
    if (img && img->active() && !img->isEmpty() && img->fieldByName(QStringLiteral("AUTOID")).asInteger() == idSelImg)
      if (ds::Field* g = img->findField(QStringLiteral("GRAPHICS")); g && !g->isNull())
        Image321->SetPicture(QImage::fromData(g->asBytes()));
  }
}

// OK and Cancel both end here, so callers need only test idSelImg against -1. The box is tested
// before QDialog::done hides the dialog, because a hidden dialog's children report isVisible() as
// false; a box the caller has hidden does not count.
void TSceltaImmagineDlg::done(int result) {
  // The odontogram when asked for, or when nothing was chosen.
  if (result != QDialog::Accepted || (CBNoGraph->isVisible() && CBNoGraph->isChecked())) idSelImg = -1;
  QDialog::done(result);
}

// --- "Scelta Caso d'Implantologia"

TSceltaCasoDlg* TSceltaCasoDlg::Current = nullptr;

TSceltaCasoDlg::TSceltaCasoDlg(TDMImpl& dm, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SceltaCasoDlg"));
  setWindowTitle(QStringLiteral("Scelta Caso d'Implantologia"));
  resize(480, 360);
  // A separate dataset, so browsing the list does not move IBImpl's row. It shares IBImpl's
  // transaction and therefore sees changes made there but not yet committed.
  IBDataSet1 = new ds::SqlDataSet(dm.IBImpl->database(), dm.IBImpl->transaction(), this);
  IBDataSet1->setName(QStringLiteral("IBDataSet1"));
  // Newest first; of two cases on the same date, 9 comes before 7.
  IBDataSet1->setSelectSQL(QStringLiteral(
      "select DATA, DESCRIZIONE, ID_IMPLANT from IMPLANT where Codice_Cliente = :Codice_Cliente order by DATA desc, ID_IMPLANT desc"));
  QString who;
  if (dm.DSAn && dm.DSAn->active()) {
    IBDataSet1->setParam(QStringLiteral("CODICE_CLIENTE"), dm.DSAn->fieldByName(QStringLiteral("CODICE_CLIENTE")).value());
    who = dm.DSAn->fieldByName(QStringLiteral("COGNOME")).asString() + QLatin1Char(' ') +
          dm.DSAn->fieldByName(QStringLiteral("NOME")).asString();
  }
  IBDataSet1->open();
  IBDataSet1->fetchAll();
  // Starts on the case now shown; CurrentCase() returning 0 leaves the cursor where opening put
  // it.
  if (const int id = dm.CurrentCase()) IBDataSet1->locate(QStringLiteral("ID_IMPLANT"), id);
  auto* lay = new QVBoxLayout(this);
  LabelPaziente = new QLabel(who, this);
  LabelPaziente->setObjectName(QStringLiteral("LabelPaziente"));
  QFont f = LabelPaziente->font();
  f.setBold(true);
  LabelPaziente->setFont(f);
  lay->addWidget(LabelPaziente);
  Grid = implant::MakeGrid(this, IBDataSet1, {QStringLiteral("DATA"), QStringLiteral("DESCRIZIONE")},
                           {QStringLiteral("Data"), QStringLiteral("Descrizione")});
  Grid->setObjectName(QStringLiteral("cxGrid1"));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(Grid, 1);
  connect(Grid, &QTableView::doubleClicked, this, &QDialog::accept);
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  BtnApplica = new QPushButton(QStringLiteral("Applica"), this);
  BtnApplica->setObjectName(QStringLiteral("BtnApplica"));
  lay->addLayout(ui::OkCancelRow(b, {BtnApplica}));
  connect(b.ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnApplica, &QPushButton::clicked, this, [this] {
    // Does nothing when the list is empty or no handler has been set.
    if (const int id = ChosenCase(); id && OnApplica) OnApplica(id);
  });
  Current = this;
}

TSceltaCasoDlg::~TSceltaCasoDlg() {
  if (Current == this) Current = nullptr;
}

// Reads the dataset rather than the view, which works because MakeGrid moves the dataset with the
// selection.
int TSceltaCasoDlg::ChosenCase() {
  if (!IBDataSet1->active() || IBDataSet1->isEmpty()) return 0;
  return IBDataSet1->fieldByName(QStringLiteral("ID_IMPLANT")).asInteger();
}

// --- "Scegli Impianto"

TScegliImpDlg::TScegliImpDlg(TDMImpl& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("ScegliImpDlg"));
  setWindowTitle(QStringLiteral("Scegli Impianto"));
  resize(640, 400);
  auto* lay = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* boxLay = new QHBoxLayout(box);
  RBPreferiti = new QRadioButton(QStringLiteral("&Preferiti"), box);
  RBPreferiti->setObjectName(QStringLiteral("RBPreferiti"));
  RBTutti = new QRadioButton(QStringLiteral("&Tutti"), box);
  RBTutti->setObjectName(QStringLiteral("RBTutti"));
  RBPreferiti->setChecked(true);
  boxLay->addWidget(RBPreferiti);
  boxLay->addWidget(RBTutti);
  boxLay->addStretch();
  CBArcata = new QComboBox(box);
  CBArcata->setObjectName(QStringLiteral("CBArcata"));
  CBArcata->addItems({QStringLiteral("Arc. Sup"), QStringLiteral("Arc. Inf.")});
  CBArcata->setCurrentIndex(0);
  boxLay->addWidget(CBArcata);
  lay->addWidget(box);
  // RBPreferiti was checked before its toggled signal was connected, so the filter is set here
  // explicitly to match it.
  m_dm.SetPreferredFilter(true);
  Grid = implant::MakeGrid(this, m_dm.IBSelectImp,
                           {QStringLiteral("DESCRIZIONE"), QStringLiteral("DESCRIZIONE1"), QStringLiteral("MODELLO"),
                            QStringLiteral("D_OCC"), QStringLiteral("LUNGHEZZA"), QStringLiteral("NOTE")},
                           {QStringLiteral("Marca"), QStringLiteral("Serie"), QStringLiteral("Modello"), QStringLiteral("D"),
                            QStringLiteral("L"), QStringLiteral("Note")});
  Grid->setObjectName(QStringLiteral("cxGrid1"));
  // With editing off, a double click accepts the row instead of opening a cell editor.
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(Grid, 1);
  connect(Grid, &QTableView::doubleClicked, this, &QDialog::accept);
  // One connection serves both buttons: they exclude each other, so choosing RBTutti switches
  // RBPreferiti off and the filter with it.
  connect(RBPreferiti, &QRadioButton::toggled, this, [this](bool on) { m_dm.SetPreferredFilter(on); });
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  lay->addLayout(ui::OkCancelRow(b));
  connect(b.ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The filter acts on the data module's shared dataset and would outlast the dialog, so it is
// lifted however the dialog ends.
TScegliImpDlg::~TScegliImpDlg() { m_dm.SetPreferredFilter(false); }
