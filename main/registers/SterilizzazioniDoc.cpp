// The registers window's issued documents (mode 3): kinds, images, opening a
// document, signing one row or every unsigned one, copying the files, the archive.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "RegisterWidgets.h"
#include "SterilizzazioniFrm.h"
#include "ThumbStrip.h"

namespace {

// Signed rows are painted yellow when not selected; the kind column shows the
// document's icon, the operator column the operator's description.
class SignedRowDelegate : public QStyledItemDelegate {
public:
  // The list is moved in and kept for the life of the delegate, so operators added later show as
  // bare codes until the page is built again.
  SignedRowDelegate(QList<QPair<QString, QString>> operators, QObject* parent)
      : QStyledItemDelegate(parent), m_operators(std::move(operators)) {}

protected:
  // The base call must come first because it fills text and icon from the model, and the code
  // below then overrides them. An index from any other model class, such as a sort proxy, keeps
  // the default look.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    auto* model = qobject_cast<const ds::DataSetModel*>(index.model());
    if (!model) return;
    const int c = model->columnOf(QStringLiteral("SIGNED"));
    if (c >= 0 && model->index(index.row(), c).data().toString().trimmed() == QLatin1String("1"))
      o->backgroundBrush = QColor(Qt::yellow);
    // A missing column gives a negative number, which no valid index can equal, so this test
    // simply fails when the list has no ICONA field.
    if (index.column() == model->columnOf(QStringLiteral("ICONA"))) {
      o->text.clear();
      // The raw kind number is read through the edit role; the text was cleared just above so that
      // the number is not drawn beside the icon.
      o->icon = DocumentIcon(index.data(Qt::EditRole));
      // Without this flag the style does not draw the icon that was just set.
      o->features |= QStyleOptionViewItem::HasDecoration;
      o->decorationAlignment = Qt::AlignCenter;
    } else if (index.column() == model->columnOf(QStringLiteral("OP"))) {
      const QString code = o->text.trimmed();
      // Codes match without regard to case: with a pair ("AB", "Anna B."), a cell holding "ab " is
      // shown as "Anna B.". A code with no match stays as it is, and a blank cell is left blank.
      for (const auto& [sigla, descrizione] : m_operators)
        if (!code.isEmpty() && sigla.compare(code, Qt::CaseInsensitive) == 0) o->text = descrizione;
    }
  }

private:
  // Voice notes (-3) a sound, any other row a document.
  static QIcon DocumentIcon(const QVariant& kind) {
    QStyle* st = QApplication::style();
    if (!kind.isNull() && kind.toInt() == -3) return st->standardIcon(QStyle::SP_MediaVolume);
    return st->standardIcon(QStyle::SP_FileIcon);
  }
  QList<QPair<QString, QString>> m_operators;
};

// This is the left-to-right order of the grid. preparaDoc drops the names the dataset has no field
// for, and keeps nFile in the model but hides it.
const QStringList kDocColumns = {"ICONA", "DATA",   "TIPO",  "TITOLO",  "NOTE",    "OP", "LINK", "SCANDOC",
                                 "Visualizza", "SIGNED", "IDTIPO", "COGNOME", "NOME", "CF", "nFile"};


}  // namespace

// Called once by the constructor, before any list is read. The tab has to be the fourth one added,
// because showEvent uses the mode number as the tab index.
void TSterilizzazioniFrm::creaPaginaDoc() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheetDoc"));
  auto* l = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Tipo documento"), page));
  cxCheckComboTipoDoc = new QToolButton(page);
  cxCheckComboTipoDoc->setObjectName(QStringLiteral("cxCheckComboTipoDoc"));
  cxCheckComboTipoDoc->setPopupMode(QToolButton::InstantPopup);
  m_tipoDocMenu = new QMenu(cxCheckComboTipoDoc);
  for (const auto& [text, kind] : registers::DocumentKindItems()) {
    QAction* a = m_tipoDocMenu->addAction(text);
    a->setData(kind);
    // An entry with a negative kind cannot be ticked; choosing it clears the other ticks instead.
    a->setCheckable(kind >= 0);
    const auto code = kind;  // a plain copy: clang 14 cannot capture a structured binding
    // Qt flips the tick before it emits triggered, so isChecked() already gives the new state
    // here.
    connect(a, &QAction::triggered, this, [this, a, code] { SetTipoDocChecked(code, code < 0 || a->isChecked()); });
  }
  cxCheckComboTipoDoc->setMenu(m_tipoDocMenu);
  cxCheckComboTipoDoc->setText(QStringLiteral("Tutti"));
  top->addWidget(cxCheckComboTipoDoc);
  CheckImmagini = new QCheckBox(QStringLiteral("Immagini"), page);
  CheckImmagini->setObjectName(QStringLiteral("CheckImmagini"));
  // The kind ticks are only locked, not cleared, so they are back in use when the box is unticked.
  connect(CheckImmagini, &QCheckBox::toggled, this, [this](bool on) { cxCheckComboTipoDoc->setEnabled(!on); });
  top->addWidget(CheckImmagini);
  BtnFirma = new QPushButton(QStringLiteral("Firma"), page);
  BtnFirma->setObjectName(QStringLiteral("BtnFirma"));
  BtnFirma->setToolTip(QStringLiteral("Firma i documenti non ancora firmati"));
  // Stays off until Avvia has read a list and found both the right to sign and at least one row.
  BtnFirma->setEnabled(false);
  connect(BtnFirma, &QPushButton::clicked, this, [this] { registers::Guarded([this] { FirmaTutti(); }); });
  BtnSfoglia = new QPushButton(QStringLiteral("Sfoglia...."), page);
  BtnSfoglia->setObjectName(QStringLiteral("BtnSfoglia"));
  BtnSfoglia->setToolTip(QStringLiteral("Apri la cartella d'archiviazione sostitutiva"));
  BtnSfoglia->setEnabled(false);
  connect(BtnSfoglia, &QPushButton::clicked, this, [this] { registers::Guarded([this] { Sfoglia(); }); });
  BtnCopia = new QPushButton(QStringLiteral("Copia file"), page);
  BtnCopia->setObjectName(QStringLiteral("BtnCopia"));
  BtnCopia->setToolTip(QStringLiteral(
      "Copia i file su altra cartella. Ad esempio consente \r\ndi inviare a fine mese i pdf delle fature al commercialista"));
  BtnCopia->hide();
  connect(BtnCopia, &QPushButton::clicked, this, [this] { registers::Guarded([this] { CopiaFile(); }); });
  top->addWidget(BtnFirma);
  top->addWidget(BtnSfoglia);
  top->addWidget(BtnCopia);
  top->addStretch();
  l->addLayout(top);
  LabelLink = new QLabel(page);
  LabelLink->setObjectName(QStringLiteral("LabelLink"));
  LabelLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  LabelLink->hide();
  // The link target is a dummy "#": Visualizza takes the path from the LINK field of the current
  // row, not from the label.
  connect(LabelLink, &QLabel::linkActivated, this, [this] { registers::Guarded([this] { Visualizza(); }); });
  l->addWidget(LabelLink);
  QTableView* grid = makeGrid(3, page);
  grid->setObjectName(QStringLiteral("cxGridDoc"));
  grid->setItemDelegate(new SignedRowDelegate(OperatorChoices(m_dm), grid));
  l->addWidget(grid);
  // The press has already moved the current row, through the connection made in makeGrid, before
  // clicked arrives on release. Both commands can therefore work on the current record without
  // being given the row.
  connect(grid, &QTableView::clicked, this, [this](const QModelIndex& i) {
    ds::Field* f = m_models[3]->columnField(i.column());
    if (!f) return;
    if (f->fieldName() == QLatin1String("Visualizza")) registers::Guarded([this] { Visualizza(); });
    else if (f->fieldName() == QLatin1String("SIGNED")) registers::Guarded([this] { FirmaDig(); });
  });
  connect(m_models[3], &ds::DataSetModel::currentRowChanged, this, [this] {
    ds::Field* link = dxMemData1->active() ? dxMemData1->findField(QStringLiteral("LINK")) : nullptr;
    const QString text = link && !dxMemData1->isEmpty() ? link->asString() : QString();
    // The path is escaped because the label shows rich text; a file name with "&" or "<" would
    // otherwise be read as markup.
    LabelLink->setText(text.isEmpty() ? QString() : QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
  });
  // Kept as a replaceable function; the callers test that it is set before they use it.
  OpenPath = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  PageControl1->addTab(page, QStringLiteral("Documenti emessi"));
}

// Serves both the menu and calls from code. setChecked does not emit triggered, so the menu
// connection is not entered again.
void TSterilizzazioniFrm::SetTipoDocChecked(int kind, bool on) {
  const QList<QAction*> items = m_tipoDocMenu->actions();
  if (kind < 0) {
    for (QAction* a : items) a->setChecked(false);
    m_tipoDocMenu->close();
  } else {
    for (QAction* a : items)
      if (a->data().toInt() == kind && a->isCheckable()) a->setChecked(on);
  }
  QStringList ticked;
  for (QAction* a : items)
    if (a->isChecked()) ticked << a->text();
  // No tick at all reads as "Tutti"; two ticks give their two texts joined by a comma.
  cxCheckComboTipoDoc->setText(ticked.isEmpty() ? QStringLiteral("Tutti") : ticked.join(QStringLiteral(", ")));
}

// An empty result goes with the caption "Tutti", so whoever takes this list has to read it as no
// choice made, not as no kinds wanted.
QList<int> TSterilizzazioniFrm::TipiDocScelti() const {
  QList<int> kinds;
  for (QAction* a : m_tipoDocMenu->actions())
    if (a->isChecked() && a->data().toInt() >= 0) kinds << a->data().toInt();
  return kinds;
}

// Avvia calls this with the dataset closed and opens it afterwards. The fields must be defined
// first, since the column list below is filtered by the fields that exist.
void TSterilizzazioniFrm::preparaDoc() {
  if (m_files.empty() || !m_files[0].db) throw lm::Error(QStringLiteral("Nessun file dati aperto"));
  // The field definitions come from the first file alone, although rows from several files may go
  // into the list.
  registers::DefineDocumentFields(*dxMemData1, *m_files[0].db);
  astrquery = registers::DocumentSql() + registers::DocumentKindLine(TipiDocScelti());
  ds::DataSetModel* model = m_models[3];
  QStringList shown;
  for (const QString& c : kDocColumns)
    if (dxMemData1->findField(c)) shown << c;
  model->setColumns(shown);
  const std::pair<const char*, const char*> labels[] = {{"TIPO", "Tipo"},    {"TITOLO", "Titolo"}, {"NOTE", "Note"},
                                                        {"OP", "Op."},       {"LINK", "File"},     {"SIGNED", "Firma Dig."},
                                                        {"COGNOME", "Cognome"}, {"NOME", "Nome"}};
  for (const auto& [f, t] : labels) model->setColumnLabel(QString::fromLatin1(f), QString::fromLatin1(t));
  rebuildColumns(3);
  // Hiding must follow rebuildColumns, which sets the hidden state of each column anew and would
  // show nFile again in this mode.
  const int nFile = model->columnOf(QStringLiteral("nFile"));
  if (nFile >= 0) m_grids[3]->setColumnHidden(nFile, true);
}

void TSterilizzazioniFrm::Visualizza() {
  if (!dxMemData1->active() || dxMemData1->isEmpty()) return;
  const QString link = dxMemData1->fieldByName(QStringLiteral("LINK")).asString();
  QString path;
  // The path is filled in by ApriFilePdf, so it is opened only when that call succeeds and the
  // path is not empty.
  if (dmshared::ApriFilePdf(m_dm, link, false, path) && !path.isEmpty() && OpenPath) OpenPath(path);
}

// The question is put last, so the user is not asked about a row with no file, a row already
// signed, or without the right to sign.
void TSterilizzazioniFrm::FirmaDig() {
  if (!dxMemData1->active() || dxMemData1->isEmpty()) return;
  const registers::TSignRow row = registers::SignRowOf(*dxMemData1);
  if (dxMemData1->fieldByName(QStringLiteral("LINK")).asString().isEmpty() || !dmshared::CanMeFirm(m_dm) ||
      row.signed_ == QLatin1String("1"))
    return;
  if (!ui::confirm(QStringLiteral("Firmare il documento?"))) return;
  if (registers::FirmaRiga(m_dm, row)) {
    // The row in memory is marked only after FirmaRiga reports success; this edit is what turns
    // the row yellow without reading the list again.
    dxMemData1->edit();
    dxMemData1->fieldByName(QStringLiteral("SIGNED")).setAsString(QStringLiteral("1"));
    dxMemData1->post();
  }
}

void TSterilizzazioniFrm::FirmaTutti() {
  if (!ui::confirm(QStringLiteral("Vuoi procedere a firmare tutti i documento non ancora firmati?"))) return;
  {
    // The inner block ends the life of the wait object before the closing message is shown.
    registers::WaitCursor wait;
    for (dxMemData1->first(); !dxMemData1->eof(); dxMemData1->next()) {
      // The try sits inside the loop so that one failing document shows its error and the run goes
      // on with the next row. Such a row keeps its old SIGNED value.
      try {
        if (registers::FirmaRiga(m_dm, registers::SignRowOf(*dxMemData1))) {
          dxMemData1->edit();
          dxMemData1->fieldByName(QStringLiteral("SIGNED")).setAsString(QStringLiteral("1"));
          dxMemData1->post();
        }
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
    }
    dxMemData1->first();
    QApplication::beep();
  }
  ui::information(QStringLiteral("Operazione di Firma terminata"), QStringLiteral("Firma digitale"));
}

// An empty folder argument opens the chooser. The result is false when the user cancels or no list
// is open, and true once the loop has run, even if some rows were skipped.
bool TSterilizzazioniFrm::CopiaFile(const QString& folder) {
  QString dir = folder;
  if (dir.isEmpty())
    dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Seleziona Cartella Esportazione file"));
  if (dir.isEmpty() || !dxMemData1->active()) return false;
  registers::WaitCursor wait;
  registers::TCopyNames names(dir);
  for (dxMemData1->first(); !dxMemData1->eof(); dxMemData1->next()) {
    const QString link = dxMemData1->fieldByName(QStringLiteral("LINK")).asString();
    QString path;
    if (link.isEmpty() || !dmshared::ApriFilePdf(m_dm, link, false, path)) continue;
    names.Copy(path);  // a file missing on disk is skipped
  }
  QApplication::beep();
  dxMemData1->first();
  return true;
}

// The folder stays empty when there is no configuration database or no row; ArchivePath then has
// only the program's directory to work from. The path is returned even if nothing opens it.
QString TSterilizzazioniFrm::Sfoglia() {
  QString folder;
  if (db::Database* config = dmshared::ConfigDatabase(m_dm)) {
    db::Transaction tr(config);
    // A read-only transaction that sees committed data, takes the last committed version of a row
    // being changed, and fails at once instead of waiting on a lock.
    tr.setParams({"read_committed", "rec_version", "nowait", "read"});
    db::Query q(config, &tr);
    q.setSQL(QStringLiteral("select first 1 SIGNED_FOLDER from IMP_CLINICA"));
    q.execute();
    if (q.next()) folder = q.value(0).asString();
    q.close();
    tr.commit();
  }
  const QString path = registers::ArchivePath(folder, QCoreApplication::applicationDirPath());
  if (OpenPath) OpenPath(path);
  return path;
}
