/*
 * Runs the export dialog: the user picks a format, a file and, where there are several, a grid,
 * and the OK button writes the grid's content. The format index drives everything, from the file
 * suffix to the writer called and whether a template may be chosen. Text output goes through a
 * template when one is named and is plainly delimited otherwise. The second dialog edits such a
 * template, offering the labels of the same visible fields that the template export recognises.
 * The writing itself is done by the GridExport functions.
 */
#include "ExportDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "Folders.h"
#include "GridView.h"
#include "Prompter.h"
#include "XlsxExport.h"

namespace ui {

namespace {

// shownExt carries its dot and goes into the file field; writtenExt has none and names the file
// really written. The two can differ: "Htm" shows ".htm" but writes "html".
struct Format {
  const char* caption;
  const char* filter;
  const char* shownExt;
  const char* writtenExt;
};
// The position in this table is the format number: the combo box is filled in this order, and
// kTesto and the switch in Export count on it, so a row moved or inserted means changing them too.
const Format kFormats[] = {{"Excel", "Excel (*.xlsx)", ".xlsx", "xlsx"},
                           {"Htm", "Htm (*.htm *.html)", ".htm", "html"},
                           {"Xlm", "XLM (*.xlm)", ".xlm", "xml"},
                           {"Testo", "Txt (*.txt)", ".txt", "txt"}};
constexpr int kTesto = 3;

// Replaces just the last suffix and keeps the folder: "out/a.b.htm" with ".xlsx" gives
// "out/a.b.xlsx". A name without a suffix simply gains one.
QString withSuffix(const QString& name, const QString& ext) {
  const QFileInfo fi(name);
  return QDir(fi.path()).filePath(fi.completeBaseName() + ext);
}

}  // namespace

// Follows the data set's field order, not the order of the columns on screen. Fields without a
// column and hidden columns are left out; a grid without a data set gives an empty list.
QStringList VisibleFields(const TGridView& grid) {
  QStringList out;
  const ds::DataSet* d = grid.dataSet();
  if (!d) return out;
  for (int i = 0; i < d->fieldCount(); ++i) {
    const QString n = d->field(i).fieldName();
    const int c = grid.columnOfField(n);
    if (c >= 0 && !grid.header()->isSectionHidden(c)) out << n;
  }
  return out;
}

TExportDlg::TExportDlg(const QList<TExportGrid>& grids, QWidget* parent) : QDialog(parent), m_grids(grids) {
  setObjectName(QStringLiteral("ExportDlg"));
  setWindowTitle(QStringLiteral("Esporta riepilogo"));
  auto* form = new QFormLayout;
  ComboFormato = new QComboBox(this);
  ComboFormato->setObjectName(QStringLiteral("ComboFormato"));
  for (const Format& f : kFormats) ComboFormato->addItem(QString::fromLatin1(f.caption));
  form->addRow(QStringLiteral("Scelta formato di esportazione"), ComboFormato);
  EditFile = new QLineEdit(this);
  EditFile->setObjectName(QStringLiteral("EditFile"));
  ButtonFile = new QToolButton(this);
  ButtonFile->setObjectName(QStringLiteral("ButtonFile"));
  ButtonFile->setText(QStringLiteral("..."));
  ButtonFile->setToolTip(QStringLiteral("Scelta file"));
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditFile, 1);
  fileRow->addWidget(ButtonFile);
  form->addRow(QStringLiteral("File"), fileRow);
  ComboGrid = new QComboBox(this);
  ComboGrid->setObjectName(QStringLiteral("ComboGrid"));
  // The combo text is the key by which ChosenGrid finds the grid again, so entries without a name
  // or a view are not offered.
  for (const TExportGrid& g : m_grids)
    if (!g.name.isEmpty() && g.view) ComboGrid->addItem(g.name);
  LabelGrid = new QLabel(QStringLiteral("Riepilogo"), this);
  form->addRow(LabelGrid, ComboGrid);
  // With a single grid there is nothing to choose and the row is hidden, but the combo still holds
  // the name that ChosenGrid and FillTemplates read.
  LabelGrid->setVisible(ComboGrid->count() > 1);
  ComboGrid->setVisible(ComboGrid->count() > 1);
  ComboTemplate = new QComboBox(this);
  ComboTemplate->setObjectName(QStringLiteral("ComboTemplate"));
  ComboTemplate->setEditable(true);
  ButtonTemplate = new QToolButton(this);
  ButtonTemplate->setObjectName(QStringLiteral("ButtonTemplate"));
  ButtonTemplate->setText(QStringLiteral("..."));
  ButtonTemplate->setToolTip(QStringLiteral("Impostazione file template"));
  auto* tplRow = new QHBoxLayout;
  tplRow->addWidget(ComboTemplate, 1);
  tplRow->addWidget(ButtonTemplate);
  form->addRow(QStringLiteral("Template"), tplRow);
  const OkCancelButtons b = MakeOkCancel(this);
  BtnOk = b.ok;
  BtnCancel = b.cancel;
  BtnCancel->setText(QStringLiteral("&Annulla"));
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(OkCancelRow(b));

  // Connected after the combos are filled, so that filling them does not run the handlers on a
  // half-built dialog; the two calls at the end of the constructor set the first state instead.
  connect(ComboFormato, &QComboBox::currentIndexChanged, this, [this] { FormatChosen(); });
  connect(ComboGrid, &QComboBox::currentIndexChanged, this, [this] { FillTemplates(); });
  // activated comes from the user's choice alone, not from setCurrentIndex, so refilling the list
  // does not enable the button.
  connect(ComboTemplate, &QComboBox::activated, this, [this] { ButtonTemplate->setEnabled(ComboTemplate->currentIndex() >= 0); });
  connect(ButtonTemplate, &QToolButton::clicked, this, [this] { EditTemplate(); });
  connect(ButtonFile, &QToolButton::clicked, this, [this] {
    const Format& f = kFormats[ComboFormato->currentIndex()];
    const QString name = saveFileName(EditFile->text(), QString::fromLatin1(f.filter));
    // An empty name leaves the field as it was; a name without a suffix gets the format's shown
    // one.
    if (!name.isEmpty()) EditFile->setText(QFileInfo(name).suffix().isEmpty() ? name + QString::fromLatin1(f.shownExt) : name);
  });
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    if (Export()) accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  FillTemplates();
  FormatChosen();
}

// The first entry with the chosen name wins, so grids handed to the dialog need distinct names.
TGridView* TExportDlg::ChosenGrid() const {
  const QString name = ComboGrid->currentText();
  for (const TExportGrid& g : m_grids)
    if (g.name == name) return g.view;
  return nullptr;
}

void TExportDlg::FillTemplates() {
  ComboTemplate->clear();
  const QString grid = ComboGrid->currentText();
  const QStringList found = QDir(settings::programFolder())
                                .entryList({QStringLiteral("template_") + grid + QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
  // When no template matches, the standard name is offered all the same, so that the editor can
  // create it: a grid "Articoli" gives "template_Articoli.txt".
  ComboTemplate->addItems(found.isEmpty() ? QStringList{QStringLiteral("template_") + grid + QStringLiteral(".txt")} : found);
  // Adding items to an empty combo selects the first one; this undoes it, since an empty template
  // name is what makes Export write delimited text.
  ComboTemplate->setCurrentIndex(-1);
  ButtonTemplate->setEnabled(false);
}

void TExportDlg::FormatChosen() {
  const int i = ComboFormato->currentIndex();
  const bool text = i == kTesto;
  ComboTemplate->setEnabled(text);
  // Drops a hand-typed name as well as a selection, so no template stays on view for a format that
  // does not use it.
  if (!text) ComboTemplate->setCurrentIndex(-1), ComboTemplate->setEditText(QString());
  ButtonTemplate->setEnabled(false);
  // The typed file name follows the format: "lista.xlsx" becomes "lista.htm" when "Htm" is chosen.
  // An empty field stays empty.
  if (!EditFile->text().trimmed().isEmpty())
    EditFile->setText(withSuffix(EditFile->text().trimmed(), QString::fromLatin1(kFormats[i].shownExt)));
}

QString TExportDlg::WrittenExtension(int format) { return QString::fromLatin1(kFormats[format].writtenExt); }

// An empty name gives an empty path rather than the program folder itself; EditTemplate relies on
// this to refuse.
QString TExportDlg::TemplatePath() const {
  const QString name = ComboTemplate->currentText().trimmed();
  return name.isEmpty() ? QString() : QDir(settings::programFolder()).filePath(name);
}

bool TExportDlg::Export() {
  const QString typed = EditFile->text().trimmed();
  if (typed.isEmpty()) {
    warning(QStringLiteral("Inserire il nome del file su cui esportare i dati"));
    return false;
  }
  TGridView* grid = ChosenGrid();
  if (!grid) return false;
  const int format = ComboFormato->currentIndex();
  // The suffix is forced here whatever was typed, so "lista.xlm" is written as "lista.xml".
  const QString file = withSuffix(typed, QLatin1Char('.') + WrittenExtension(format));
  QString error;
  bool done = false;
  // Override cursors stack, so each path out of the switch has to leave exactly one for the
  // restore that follows it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  switch (format) {
    case 0: done = ExportGridToXlsx(*grid->table()->model(), grid->header(), file, &error); break;
    case 1: done = ExportGridToHtml(*grid, file, &error); break;
    case 2: done = ExportGridToXml(*grid, file, &error); break;
    default:
      if (!ComboTemplate->currentText().trimmed().isEmpty()) {
        // ExportWithTemplate shows its own messages and sets its own wait cursor, so this one is
        // taken off first. If it fails, the user has already been told and Export returns without
        // a second message; if it succeeds, the cursor is set again to balance the restore below.
        QApplication::restoreOverrideCursor();
        if (!ExportWithTemplate(file)) return false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        done = true;
      } else {
        done = ExportGridToText(*grid, file, QStringLiteral(";"), &error);
      }
  }
  QApplication::restoreOverrideCursor();
  if (!done) {
    // Qualified because the local QString named error hides the function.
    ui::error(error);
    return false;
  }
  information(QStringLiteral("Esportazione terminata"));
  return true;
}

bool TExportDlg::ExportWithTemplate(const QString& fileName) {
  TExportTemplate t;
  // Template and grid are checked before the writer is called, so a missing or blank template
  // leaves the target file untouched. The template's delimiter is not used here: the format line
  // already contains the delimiters it needs.
  if (!QFileInfo::exists(TemplatePath()) || !ReadExportTemplate(TemplatePath(), t)) {
    warning(QStringLiteral("Il file del template non è stato impostato."));
    return false;
  }
  if (t.format.trimmed().isEmpty()) {
    warning(QStringLiteral("Il file del template non contiene campi."));
    return false;
  }
  TGridView* grid = ChosenGrid();
  if (!grid || !grid->dataSet()) return false;
  QString error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool done = WriteTemplateExport(t.format, *grid->dataSet(), VisibleFields(*grid), fileName, &error);
  QApplication::restoreOverrideCursor();
  if (!done) ui::error(error);
  return done;
}

bool TExportDlg::EditTemplate() {
  TGridView* grid = ChosenGrid();
  if (!grid || !grid->dataSet() || TemplatePath().isEmpty()) return false;
  QStringList labels;
  // Labels, not field names, because the template export matches the text between "<" and ">"
  // against display labels.
  for (const QString& n : VisibleFields(*grid)) labels << grid->dataSet()->fieldByName(n).displayLabel();
  TExportTemplateFrm f(TemplatePath(), labels, this);
  return f.exec() == QDialog::Accepted;
}

// ---- template editor

TExportTemplateFrm::TExportTemplateFrm(const QString& path, const QStringList& labels, QWidget* parent)
    : QDialog(parent), m_path(path) {
  setObjectName(QStringLiteral("ExportTemplateFrm"));
  setWindowTitle(QStringLiteral("Template di esportazione"));
  TExportTemplate t;
  // The result is not checked: for a file that cannot be read the editor opens with the initial
  // values of t, and saving then creates the file.
  ReadExportTemplate(path, t);
  LabelFile = new QLabel(path, this);
  EditDelimiter = new QLineEdit(t.delimiter, this);
  EditDelimiter->setObjectName(QStringLiteral("EditDelimiter"));
  MemoFormat = new QLineEdit(t.format, this);
  MemoFormat->setObjectName(QStringLiteral("MemoFormat"));
  ListFields = new QListWidget(this);
  ListFields->setObjectName(QStringLiteral("ListFields"));
  ListFields->addItems(labels);
  connect(ListFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { InsertField(i->text()); });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LabelFile);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Delimitatore"), EditDelimiter);
  lay->addLayout(form);
  lay->addWidget(new QLabel(QStringLiteral("Stringa di formattazione."), this));
  lay->addWidget(MemoFormat);
  lay->addWidget(new QLabel(QStringLiteral("Scrivere i campi su una riga; doppio clic su un campo per inserirlo al cursore."), this));
  lay->addWidget(ListFields, 1);
  const OkCancelButtons b = MakeOkCancel(this);
  b.ok->setText(QStringLiteral("Ok"));
  // A failed save keeps the dialog open, so the text typed is not lost.
  connect(b.ok, &QPushButton::clicked, this, [this] {
    if (Save()) accept();
  });
  connect(b.cancel, &QPushButton::clicked, this, &QDialog::reject);
  lay->addLayout(OkCancelRow(b));
}

void TExportTemplateFrm::InsertField(const QString& label) {
  // Goes in at the cursor, with the delimiter as it stands in the field now: "Codice" with ";"
  // inserts "<Codice>;".
  MemoFormat->insert(QLatin1Char('<') + label + QLatin1Char('>') + EditDelimiter->text());
}

bool TExportTemplateFrm::Save() {
  QString error;
  if (WriteExportTemplate(m_path, {MemoFormat->text(), EditDelimiter->text()}, &error)) return true;
  ui::error(error);
  return false;
}

}  // namespace ui
