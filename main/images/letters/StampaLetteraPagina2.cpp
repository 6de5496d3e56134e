// Page 2 "Situazione": the patient's issued documents.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "Alias.h"
#include "CloudLink.h"
#include "Commands.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DMCltUnit.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "StampaLetteraDlg1.h"
#include "letters/DocumentTemplates.h"

namespace {

// Signed rows in yellow unless selected.
class TSignedDelegate : public QStyledItemDelegate {
public:
  // The model isn't owned: it belongs to the window, while the delegate belongs to the grid.
  TSignedDelegate(ds::DataSetModel* model, QObject* parent) : QStyledItemDelegate(parent), m(model) {}
  // Runs for the cells being painted. The base call comes first because it fills the option from
  // the model and would overwrite the yellow brush.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const override {
    QStyledItemDelegate::initStyleOption(o, i);
    ds::DataSet* d = m->dataSet();
    if (!d || !d->active() || (o->state & QStyle::State_Selected)) return;
    const ds::Field* f = d->findField(QStringLiteral("SIGNED"));
    // The value is read by row number, so painting doesn't move the dataset's current record. A
    // dataset without a SIGNED field gets no colour.
    if (f && d->valueAt(i.row(), f->index()).toString() == QLatin1String("1")) o->backgroundBrush = QBrush(Qt::yellow);
  }
  ds::DataSetModel* m;
};

// A command of the data module named here.
void runCommand(TDMClt& dm, const char* name) { dmshared::Command(dm, QString::fromLatin1(name))->trigger(); }

}  // namespace

// Builds the list of issued documents, its type filter, the context menu and the commands. The
// local showCurrent keeps the labels under the list in step with the current row, both on a row
// change and on a click.
QWidget* TStampaLetteraDlg1::BuildPagina2() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("Page2"));
  auto* lay = new QVBoxLayout(page);
  lay->addWidget(new QLabel(QStringLiteral("<b>Documenti emessi</b>"), page));
  auto* bar = new QHBoxLayout;
  ComboTipoDoc = new QComboBox(page);
  ComboTipoDoc->setObjectName(QStringLiteral("ComboTipoDoc"));
  // The position in this list is later passed to CodiceTipoDocumento, so both must keep the same
  // order.
  ComboTipoDoc->addItems(TipiDocumentoEmesso());
  ComboTipoDoc->setPlaceholderText(QStringLiteral("<Tutti>"));
  // Adding items to an empty combo selects the first one; -1 brings back the "<Tutti>"
  // placeholder, which matches the unfiltered list.
  ComboTipoDoc->setCurrentIndex(-1);
  bar->addWidget(ComboTipoDoc);
  auto button = [&](const char* name, const char* text, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(text), page);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  };
  ButtonCopiaPdf = button("ButtonCopiaPdf", "Copia pdf", "Esporta tutti i pdf su una cartella");
  ButtonEmail = button("ButtonEmail", "Email", "Invia il documento per email");
  ButtonCloud = button("ButtonCloud", "Curanimbus", "Porta su Curanimbus");
  ButtonQRFin = button("ButtonQRFin", "QR", "QR code del documento");
  ButtonElimina = button("ButtonElimina", "Elimina", "Elimina il documento");
  bar->addStretch(1);
  lay->addLayout(bar);
  GridSituazione = new QTableView(page);
  GridSituazione->setObjectName(QStringLiteral("GridSituazione"));
  ModelSituazione = new ds::DataSetModel(nullptr, this);
  ModelSituazione->setColumns({QStringLiteral("DATA"), QStringLiteral("TIPO"), QStringLiteral("TITOLO"), QStringLiteral("NOTE"),
                               QStringLiteral("OP"), QStringLiteral("SIGNED"), QStringLiteral("EVIDENZIA")});
  ModelSituazione->setColumnLabel(QStringLiteral("DATA"), QStringLiteral("Data"));
  ModelSituazione->setColumnLabel(QStringLiteral("TIPO"), QStringLiteral("Tipo"));
  ModelSituazione->setColumnLabel(QStringLiteral("TITOLO"), QStringLiteral("Titolo"));
  ModelSituazione->setColumnLabel(QStringLiteral("NOTE"), QStringLiteral("Note"));
  ModelSituazione->setColumnLabel(QStringLiteral("OP"), QStringLiteral("Op."));
  ModelSituazione->setColumnLabel(QStringLiteral("SIGNED"), QStringLiteral("Firma Dig."));
  ModelSituazione->setColumnLabel(QStringLiteral("EVIDENZIA"), QStringLiteral("Evidenzia"));
  GridSituazione->setModel(ModelSituazione);
  // A view doesn't take ownership of its delegate, so the grid is given as the parent to have it
  // deleted.
  GridSituazione->setItemDelegate(new TSignedDelegate(ModelSituazione, GridSituazione));
  GridSituazione->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridSituazione->horizontalHeader()->setStretchLastSection(true);
  lay->addWidget(GridSituazione, 1);
  auto* visual = new QLabel(page);
  visual->setObjectName(QStringLiteral("LabelVisualizza"));
  lay->addWidget(visual);

  // Context menu: the cloud items (the cloud link's, on a practice that uses the cloud) and "Avanzate".
  GridSituazione->setContextMenuPolicy(Qt::ActionsContextMenu);
  ActionCloudInvia = new QAction(QStringLiteral("Invia su Curanimbus"), GridSituazione);
  ActionCloudInvia->setObjectName(QStringLiteral("ActionCloudInvia"));
  ActionCloudRimuovi = new QAction(QStringLiteral("Rimuovi da Curanimbus"), GridSituazione);
  ActionCloudRimuovi->setObjectName(QStringLiteral("ActionCloudRimuovi"));
  auto* avanzate = new QMenu(QStringLiteral("Avanzate"), GridSituazione);
  ActionRiposiziona = avanzate->addAction(QStringLiteral("Riposiziona i file nella cartella d'archivizione attuale"));
  ActionRiposiziona->setObjectName(QStringLiteral("ActionRiposiziona"));
  // With the ActionsContextMenu policy Qt builds the menu from the widget's own actions; a submenu
  // takes part through its menuAction.
  GridSituazione->addActions({ActionCloudInvia, ActionCloudRimuovi, avanzate->menuAction()});
  // Without the web area the cloud link isn't asked at all: the three sources stay null, and the
  // two menu items and the button are hidden.
  const bool cloud = dmshared::IsAreaWeb(dm);
  QAction* cloudDoc = cloud ? CloudLink().CloudAction(QStringLiteral("ActionDoc")) : nullptr;
  QAction* cloudDocDel = cloud ? CloudLink().CloudAction(QStringLiteral("ActionDocDel")) : nullptr;
  QAction* cloudDocBut = cloud ? CloudLink().CloudAction(QStringLiteral("ActionDocBut")) : nullptr;
  for (auto [item, source] : {std::pair{ActionCloudInvia, cloudDoc}, std::pair{ActionCloudRimuovi, cloudDocDel}}) {
    item->setVisible(source != nullptr);
    // The source is also the context object, so the connection ends with it and the lambda can't
    // use a deleted action.
    if (source) connect(item, &QAction::triggered, source, [source] { source->trigger(); });
  }
  ButtonCloud->setVisible(cloudDocBut != nullptr);
  if (cloudDocBut) {
    connect(ButtonCloud, &QPushButton::clicked, cloudDocBut, [cloudDocBut] { cloudDocBut->trigger(); });
    // The button copies text and enabled state from the cloud action. changed reports later
    // changes, so one direct call is needed for the starting state.
    auto follow = [this, cloudDocBut] {
      ButtonCloud->setEnabled(cloudDocBut->isEnabled());
      ButtonCloud->setText(cloudDocBut->text());
    };
    connect(cloudDocBut, &QAction::changed, ButtonCloud, follow);
    follow();
  }

  ComboTipoDoc->setCurrentIndex(-1);
  connect(ComboTipoDoc, &QComboBox::activated, this, [this](int i) {
    ds::SqlDataSet* d = dmshared::IBDoc(dm);
    const QString code = CodiceTipoDocumento(i);
    // An entry without a code stands for no restriction, so the filter is taken off.
    if (code.isEmpty()) {
      d->setFiltered(false);
      return;
    }
    // The code is captured by value because the filter outlives this handler. The field is
    // trimmed, as padding spaces would make the comparison fail.
    d->onFilterRecord = [code](ds::DataSet& x) { return x.fieldByName(QStringLiteral("IDTIPO")).asString().trimmed() == code; };
    // Going from one type to another leaves the dataset filtered, so the new condition has to be
    // applied by refilter. Coming from the full list, the filter is switched on.
    if (d->filtered())
      d->refilter();
    else
      d->setFiltered(true);
  });
  // Captures by value: copies of this lambda live on in two connections after the method has
  // returned.
  auto showCurrent = [this, visual] {
    ds::SqlDataSet* d = dmshared::IBDoc(dm);
    if (!d || !d->active() || d->isEmpty()) {
      visual->clear();
      LabelFile->clear();
      return;
    }
    const QString link = FieldText(d, "LINK");
    ActionCloudInvia->setEnabled(!link.isEmpty());  // only a file goes to the cloud
    // The text depends on what the row holds: a file link, a scan or an RTF text. An empty result
    // gives no hyperlink and so nothing to click.
    const QString text = TestoVisualizza(link, !d->fieldByName(QStringLiteral("SCANDOC")).isNull(), !FieldText(d, "RTF").isEmpty());
    visual->setText(text.isEmpty() ? QString() : QStringLiteral("<a href=\"#\">%1</a>").arg(text));
    LabelFile->setText(link);
  };
  connect(ModelSituazione, &ds::DataSetModel::currentRowChanged, this, showCurrent);
  // showCurrent is called directly as well, so the labels are also refreshed when the clicked row
  // was already current.
  connect(GridSituazione, &QTableView::clicked, this, [this, showCurrent](const QModelIndex& i) {
    ModelSituazione->setCurrentRow(i.row());
    showCurrent();
    // "Firma Dig."
    if (ModelSituazione->headerData(i.column(), Qt::Horizontal).toString() == QLatin1String("Firma Dig.")) {
      // The column is recognised by its label, so a new caption for SIGNED must be changed in the
      // test above too. Signing needs a linked file, a row that isn't an issued resource (ICONA
      // -4) and an operator who may sign.
      ds::SqlDataSet* d = dmshared::IBDoc(dm);
      if (!FieldText(d, "LINK").isEmpty() && FieldText(d, "ICONA") != QLatin1String("-4") && dmshared::CanMeFirm(dm))
        runCommand(dm, "ActionFirmaIBDoc");
    }
  });
  connect(visual, &QLabel::linkActivated, this, [this] { runCommand(dm, "ActionDocVisualizza"); });
  connect(ButtonCopiaPdf, &QPushButton::clicked, this, [this] { CopiaPdf(); });
  connect(ButtonEmail, &QPushButton::clicked, this, [this] { dmshared::Command(dm, cmd::ActionEmailDoc)->trigger(); });
  connect(ButtonQRFin, &QPushButton::clicked, this, [this] { runCommand(dm, "ActionQRDocFin"); });
  connect(ButtonElimina, &QPushButton::clicked, this, [this] {
    ds::SqlDataSet* d = dmshared::IBDoc(dm);
    if (!d->active() || d->isEmpty() || !CanDeleteIssued()) return;
    // An Abort ends the deletion silently, whereas other exceptions are shown to the user.
    try {
      d->remove();
    } catch (const ds::Abort&) {
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
  connect(ActionRiposiziona, &QAction::triggered, this, [this] { Riposiziona(); });
  return page;
}

// Unsigned documents pass without a question; a signed one needs the user's consent. The caller
// must have checked that there is a current row.
bool TStampaLetteraDlg1::CanDeleteIssued() {
  if (FieldText(dmshared::IBDoc(dm), "SIGNED") != QLatin1String("1")) return true;
  return ui::confirm(QStringLiteral("Si sta cancellando un file con firma digitale. Sei sicuro di voler continuare?"));
}

void TStampaLetteraDlg1::CopiaPdf() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Seleziona Cartella Esportazione Pdf"));
  if (folder.isEmpty()) return;
  CopiaPdfIn(folder);
}

// Copies the linked files into the folder and returns how many arrived. With five rows, one
// without a link and one that can't be fetched, the result is 3.
int TStampaLetteraDlg1::CopiaPdfIn(const QString& folder) {
  ds::SqlDataSet* d = dmshared::IBDoc(dm);
  if (!d->active()) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int copied = 0;
  // Keeps the grid from following each step of the loop. It has to be paired with enableControls,
  // just as the wait cursor has to be restored.
  d->disableControls();
  for (d->first(); !d->eof(); d->next()) {
    const QString link = FieldText(d, "LINK");
    if (link.isEmpty()) continue;
    QString local;
    try {
      // The false asks for a local copy without opening it; page 1 passes true to show the file.
      // The path comes back in local.
      if (!dmshared::ApriFilePdf(dm, link, false, local)) continue;
    } catch (...) {
      continue;  // a file that cannot be made local is skipped
    }
    if (QFileInfo::exists(local) && CopyFileOver(local, QDir(folder).filePath(QFileInfo(local).fileName()))) ++copied;
  }
  // The list ends on its first row, not on the one that was current before the loop.
  d->first();
  d->enableControls();
  QApplication::restoreOverrideCursor();
  QApplication::beep();
  return copied;
}

// Finds the folder to browse: that of the current document if it has a link, otherwise the
// autosave folder. A path that starts with "-" is on FTP; then *ftp is set and the result is
// empty, so callers must test the flag before using the path.
QString TStampaLetteraDlg1::CartellaDocumenti(bool* ftp) {
  *ftp = false;
  ds::SqlDataSet* d = dmshared::IBDoc(dm);
  QString path;
  if (d->active() && !d->isEmpty() && !FieldText(d, "LINK").isEmpty()) {
    // The alias is resolved before the test, since the leading "-" is looked for in the resolved
    // path.
    path = dmshared::Alias(dm)->AliasToPath(FieldText(d, "LINK"));
    if (path.startsWith(QLatin1Char('-'))) {
      *ftp = true;
      return {};
    }
    // Drops the file name: "D:/arc/doc/a.pdf" gives "D:/arc/doc".
    path = QFileInfo(path).absolutePath();
  } else {
    path = dmshared::PercorsoAutosalvataggio(dm);
    if (path.startsWith(QLatin1Char('-'))) {
      *ftp = true;
      return {};
    }
    // "doc" is appended without a separator, so the resolved path has to end with one: "D:/arc/"
    // becomes "D:/arc/doc".
    path = dmshared::Alias(dm)->AliasToPath(path) + QStringLiteral("doc");
  }
  return path;
}

// Resolving the path may throw, so this is done before anything is opened. An FTP location has no
// local folder to show and ends with a message.
void TStampaLetteraDlg1::SfogliaCartella() {
  bool ftp = false;
  QString folder;
  try {
    folder = CartellaDocumenti(&ftp);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  if (ftp) {
    ui::showMessage(QStringLiteral("Attenzione. Il file corrente è memorizzato in Ftp.\r\nImpossibile aprire la cartella"));
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Asks first because the links of many rows may change; the work itself is in RiposizionaFile,
// which has no opening question.
void TStampaLetteraDlg1::Riposiziona() {
  if (!ui::confirm(QStringLiteral("Questa procedura sistema i documenti\r\nprendendo le impostazioni dal Generale e salvando\r\n"
                                  "secondo le impostazioni del file dati\r\nVuoi continuare?")))
    return;
  RiposizionaFile();
  ui::information(QStringLiteral("Operazione completata"));
}

// Saves again the files that lie outside the current archive folder and points their rows at the
// new copies. Returns the number of rows changed; a failure on one row doesn't stop the others.
int TStampaLetteraDlg1::RiposizionaFile() {
  ds::SqlDataSet* d = dmshared::IBDoc(dm);
  if (!d->active()) return 0;
  const QString base = dmshared::PercorsoAutosalvataggio(dm) + QStringLiteral("doc");
  int moved = 0;
  d->disableControls();
  for (d->first(); !d->eof(); d->next()) {
    const QString link = FieldText(d, "LINK");
    // Both sides are compared as stored, before aliases are resolved, and without regard to case.
    // With the base "X:/arc/doc", the link "x:/ARC/doc/a.pdf" is already in place and is skipped.
    if (link.isEmpty() || link.startsWith(base, Qt::CaseInsensitive)) continue;
    try {
      QString local = dmshared::Alias(dm)->AliasToPath(link);
      // A file on FTP is first fetched to a local path, as the save below starts from a file on
      // disk.
      if (local.startsWith(QLatin1Char('-'))) local = dmshared::RecuperaFileImgDoc(dm, link, nullptr);
      if (local.isEmpty() || !QFileInfo::exists(local)) continue;
      // A separate variable, because salvadocumento takes the source path in it and the value
      // found there afterwards becomes the new LINK. A result below 1 leaves the row untouched.
      QString stored = local;
      if (dmshared::salvadocumento(dm, stored, false, 0) < 1) continue;
      // The previous file stays where it was: the new copy is the one the row names.
      d->edit();
      d->fieldByName(QStringLiteral("LINK")).setAsString(stored);
      d->post();
      ++moved;
    } catch (const std::exception& e) {
      // The edit is undone, so the row keeps its old link and the loop can move on.
      if (d->isEditing()) d->cancel();
      ui::error(QString::fromUtf8(e.what()));
    }
  }
  d->first();
  d->enableControls();
  return moved;
}
