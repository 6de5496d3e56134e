/*
 * Edits the sterilization procedures and the autoclaves on two tabs, each with a grid and a row of
 * buttons over its own dataset. Both datasets share one transaction, which the destructor commits.
 * Every way of closing the dialog through OK, Cancel or a double-click ends in done, which posts
 * or cancels the pending edits and can refuse to close. The procedures can also be written to and
 * read from the exchange file, by menu or, when the table is empty, on the first show.
 */
#include "RegSterilizzazioneProtDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "LogFile.h"
#include "Prompter.h"
#include "RegisterWidgets.h"
#include "SqlDataSet.h"
#include "registers/Registers.h"

namespace {

// Navigator of a grid: add, delete, post, cancel.
QWidget* navigator(ds::DataSet* d, QWidget* parent, const QString& name) {
  // The buttons act on d through a plain pointer, so the dataset must still exist whenever one is
  // clicked. Deleting asks for confirmation and skips an empty dataset; saving and cancelling do
  // nothing unless a row is being edited.
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  const std::pair<const char*, std::function<void()>> buttons[] = {
      {"Aggiungi", [d] { d->append(); }},
      {"Elimina", [d] { if (!d->isEmpty() && ui::confirm(QStringLiteral("Eliminare la riga?"))) d->remove(); }},
      {"Salva", [d] { if (d->isEditing()) d->post(); }},
      {"Annulla", [d] { if (d->isEditing()) d->cancel(); }}};
  for (const auto& [caption, fn] : buttons) {
    auto* b = new QPushButton(QString::fromLatin1(caption), w);
    // The handler keeps its own copy of fn, because the array is gone once this function returns.
    // Guarded shows a failure and stays silent on an aborted post.
    QObject::connect(b, &QPushButton::clicked, w, [fn] { registers::Guarded(fn); });
    l->addWidget(b);
  }
  l->addStretch();
  return w;
}


}  // namespace

TRegSterilizzazioneProtDlg::TRegSterilizzazioneProtDlg(db::Database& config, int page, QWidget* parent)
    : QDialog(parent), FileName(registers::ProceduresFileName()), m_config(config) {
  setObjectName(QStringLiteral("TRegSterilizzazioneProtDlg"));
  setWindowTitle(QStringLiteral("Protocolli di sterilizzazione"));
  // Created before the datasets that use it, and shared by them, so the work on both tabs ends
  // with the same commit.
  IBTransaction = std::make_unique<db::Transaction>(&config);
  IBProcedure = registers::MakeProceduresDataSet(&config, IBTransaction.get());
  IBAutoClavi = registers::MakeAutoclavesDataSet(&config, IBTransaction.get());
  // Opened before the widgets are built, since fillAutoclaves walks its records during
  // construction.
  IBAutoClavi->open();
  IBProcedure->open();

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // Procedures
  auto* p1 = new QWidget;
  auto* l1 = new QHBoxLayout(p1);
  auto* left = new QVBoxLayout;
  GridProcedure = new QTableView(p1);
  GridProcedure->setObjectName(QStringLiteral("cxGrid1"));
  auto* m1 = new ds::DataSetModel(IBProcedure.get(), GridProcedure);
  m1->setColumns({QStringLiteral("CODICE")});
  GridProcedure->setModel(m1);
  GridProcedure->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridProcedure->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("PopupMenu1"));
  popup->addAction(QStringLiteral("Salva su file"), this, [this] { SalvaSuFile(); });
  popup->addAction(QStringLiteral("Carica da file"), this, [this] { CaricaDaFile(); });
  connect(GridProcedure, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& p) { popup->popup(GridProcedure->viewport()->mapToGlobal(p)); });
  // Double-clicking a row works as OK, including the post of a pending edit in done.
  connect(GridProcedure, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
  left->addWidget(GridProcedure);
  left->addWidget(navigator(IBProcedure.get(), p1, QStringLiteral("DBNavigator1")));
  l1->addLayout(left, 1);
  auto* form = new QFormLayout;
  auto* code = new QLineEdit(p1);
  auto* descr = new QLineEdit(p1);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(code, 1);
  codeRow->addWidget(descr, 4);
  form->addRow(QStringLiteral("Codice e descrizione"), codeRow);
  auto* note = new QPlainTextEdit(p1);
  note->setObjectName(QStringLiteral("DBRichEdit1"));
  form->addRow(QStringLiteral("Descrizione della Procedura"), note);
  auto* freq = registers::CodeCombo(QString(), registers::FrequenzaItems(true), p1);
  form->addRow(QStringLiteral("Frequenza"), freq);
  auto* ogg = registers::CodeCombo(QString(), registers::OggettoItems(), p1);
  form->addRow(QStringLiteral("Oggetto"), ogg);
  auto* autoclave = new QComboBox(p1);
  autoclave->setObjectName(QStringLiteral("LKAutoclave"));
  form->addRow(QStringLiteral("Autoclave"), autoclave);
  auto* lotto = new QLineEdit(p1);
  form->addRow(QStringLiteral("Lotto Cartine di test"), lotto);
  l1->addLayout(form, 2);
  // Fills the procedure's autoclave combo with the model as text and the number as data. It walks
  // the dataset the autoclave grid shows, so the current row is moved, and it ends on the first
  // one.
  auto fillAutoclaves = [this, autoclave] {
    autoclave->clear();
    autoclave->addItem(QString(), QString());
    for (IBAutoClavi->first(); !IBAutoClavi->eof(); IBAutoClavi->next())
      autoclave->addItem(IBAutoClavi->fieldByName("MARCA_MODELLO").asString(),
                         IBAutoClavi->fieldByName("ID_AUTOCLAVE").asString());
    IBAutoClavi->first();
  };
  fillAutoclaves();
  const std::pair<QWidget*, const char*> binds[] = {{code, "CODICE"},   {descr, "DESCRIZIONE"}, {note, "NOTE"},
                                                    {freq, "FREQUENZA"}, {ogg, "OGGETTO"},      {autoclave, "ID_AUTOCLAVE"},
                                                    {lotto, "LOTTO_CARTINE"}};
  for (const auto& [w, f] : binds) ds::FieldBinder::bind(w, IBProcedure.get(), QString::fromLatin1(f));
  // The description's hint is the procedure's short description.
  IBProcedure->afterScroll = [note](ds::DataSet& d) { note->setToolTip(d.fieldByName("DESCRIZIONE").asString()); };
  PageControl1->addTab(p1, QStringLiteral("Procedure di sterilizzazione"));

  // Autoclaves
  auto* p2 = new QWidget;
  auto* l2 = new QVBoxLayout(p2);
  GridAutoclavi = new QTableView(p2);
  GridAutoclavi->setObjectName(QStringLiteral("cxGrid2"));
  auto* m2 = new ds::DataSetModel(IBAutoClavi.get(), GridAutoclavi);
  m2->setColumns({"ID_AUTOCLAVE", "MARCA_MODELLO", "STATO", "PROGRESSIVO"});
  m2->setColumnLabel("ID_AUTOCLAVE", QStringLiteral("Autoclave"));
  m2->setColumnLabel("MARCA_MODELLO", QStringLiteral("Marca e modello"));
  m2->setColumnLabel("STATO", QStringLiteral("Stato (Attiva, Guasta, In riparazione, etc)"));
  m2->setColumnLabel("PROGRESSIVO", QStringLiteral("Progressivo Scontrino"));
  GridAutoclavi->setModel(m2);
  GridAutoclavi->horizontalHeader()->setStretchLastSection(true);
  // Only the first column, the autoclave's number, closes the dialog on a double-click; the others
  // do not.
  connect(GridAutoclavi, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.column() == 0) accept();
  });
  l2->addWidget(GridAutoclavi);
  l2->addWidget(navigator(IBAutoClavi.get(), p2, QStringLiteral("DBNavigator2")));
  // A new or renamed autoclave is offered in the procedures tab as soon as it is posted. As the
  // refill moves the cursor, the grid is on its first row after each save.
  IBAutoClavi->afterPost = [fillAutoclaves](ds::DataSet&) { fillAutoclaves(); };
  PageControl1->addTab(p2, QStringLiteral("Autoclavi"));
  // Any value other than 1 opens the procedures tab.
  PageControl1->setCurrentIndex(page == 1 ? 1 : 0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept and reject both call the overridden done, so the handling of pending edits sits there
  // and not in these slots.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1);
  l->addWidget(buttons);
  resize(820, 480);
}

// Commits whatever the dialog's result was: Cancel drops only a row still being edited, while rows
// already posted with the navigator are kept. The datasets are closed before their transaction
// ends.
TRegSterilizzazioneProtDlg::~TRegSterilizzazioneProtDlg() {
  IBProcedure->close();
  IBAutoClavi->close();
  if (IBTransaction->inTransaction()) IBTransaction->commit();
}

// Imports the exchange file by itself when the dialog first appears on the procedures tab, the
// table is empty and the file exists. The flag is cleared before these checks, so a dialog opened
// on the autoclaves tab does not import later, and a failed import is not tried again at the next
// show.
void TRegSterilizzazioneProtDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!m_firstShow) return;
  m_firstShow = false;
  if (PageControl1->currentIndex() == 0 && IBProcedure->isEmpty() && QFile::exists(FileName)) load(false);
}

// Settles the pending edit of each dataset before closing: OK posts it, anything else cancels it.
// The procedures come first, so if the autoclave's post fails the procedure is already posted and
// the dialog stays open with just the autoclave pending.
void TRegSterilizzazioneProtDlg::done(int r) {
  for (ds::SqlDataSet* d : {IBProcedure.get(), IBAutoClavi.get()}) {
    if (!d->isEditing()) continue;
    try {
      r == QDialog::Accepted ? d->post() : d->cancel();
    } catch (const ds::Abort&) {
      // An aborted post shows no message here; returning without the base call keeps the dialog
      // open.
      return;
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      return;  // the pending edit stays in the dialog
    }
  }
  QDialog::done(r);
}

void TRegSterilizzazioneProtDlg::SalvaSuFile() {
  try {
    // The export is given the database and not this dataset, so a row still in the edit buffer
    // would be missing from the file. If the post is aborted, nothing is written and no message
    // appears.
    if (IBProcedure->isEditing()) IBProcedure->post();
    registers::SaveProcedures(m_config, FileName);
    IBProcedure->first();
    ui::information(QStringLiteral("Esportazione teminata con successo"));
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TRegSterilizzazioneProtDlg::CaricaDaFile() {
  // load has already shown the error when it returns false, so only success is reported here.
  if (load(true)) ui::information(QStringLiteral("Importazione terminata"));
}

// Replaces the dataset's view with what the file import leaves in the database, and tells whether
// it worked. fromMenu changes only the wording of the log line, not the import.
bool TRegSterilizzazioneProtDlg::load(bool fromMenu) {
  try {
    // Unlike the export, the import drops an unfinished edit instead of posting it. The dataset is
    // then closed so that reopening reads the imported rows.
    if (IBProcedure->isEditing()) IBProcedure->cancel();
    IBProcedure->close();
    registers::LoadProcedures(m_config, FileName);
    IBProcedure->open();
    IBProcedure->first();
    return true;
  } catch (const std::exception& e) {
    // The import fails with the dataset closed, and the grid and editors need it open again to go
    // on showing the procedures.
    if (!IBProcedure->active()) IBProcedure->open();
    WriteLogLine(QStringLiteral("Procedure di sterilizzazione (%1): %2")
                     .arg(fromMenu ? QStringLiteral("Carica da file") : QStringLiteral("caricamento all'apertura"),
                          QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}
