/*
 * Runs two letter dialogs. The first edits a dataset row that the caller has already put in edit
 * or insert: its constructor fills the widgets from the row, an import writes the text straight
 * into the row, accept() copies the widgets back and posts, and reject() cancels the row. The
 * second only collects a description and an address, which the caller reads from the widgets.
 * There SetLink() keeps the type combo, the file button and the address box in step, and
 * ScegliFile() copies the picked file before its path becomes the address.
 */
#include "DocumentDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "DMCltUnit.h"
#include "DataSet.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "SelectValDlg.h"

namespace {
QString fieldText(ds::DataSet& d, const char* c) { return d.fieldByName(QString::fromLatin1(c)).asString(); }
}  // namespace

// The row is kept by reference and must outlive the dialog. Its fields are read into the widgets
// once, here; a later change to the row does not show.
TCertificatoDatiDlg::TCertificatoDatiDlg(ds::DataSet& row, const QStringList& categories,
                                         const QList<QPair<QString, QString>>& typologies, QWidget* parent)
    : QDialog(parent), FRow(row) {
  setObjectName(QStringLiteral("TCertificatoDatiDlg"));
  setWindowTitle(QStringLiteral("Documento"));
  auto* form = new QFormLayout(this);
  ComboCategoria = new QComboBox(this);
  ComboCategoria->setObjectName(QStringLiteral("ComboCategoria"));
  // Must stay editable: setCurrentText() on a fixed list only selects entries that exist, so a
  // category missing from the list could be neither shown nor added.
  ComboCategoria->setEditable(true);
  ComboCategoria->addItems(categories);
  ComboCategoria->setCurrentText(fieldText(row, "TIPO"));
  ButtonNuovaCategoria = new QPushButton(QStringLiteral("..."), this);
  ButtonNuovaCategoria->setObjectName(QStringLiteral("ButtonNuovaCategoria"));
  ButtonNuovaCategoria->setToolTip(QStringLiteral("Nuova categoria"));
  // Push buttons in a dialog take the Enter key by default; without this, Enter in a field could
  // open the category prompt instead of confirming.
  ButtonNuovaCategoria->setAutoDefault(false);
  auto* cat = new QHBoxLayout;
  cat->addWidget(ComboCategoria, 1);
  cat->addWidget(ButtonNuovaCategoria);
  form->addRow(QStringLiteral("Categoria"), cat);
  EditDocumento = new QLineEdit(fieldText(row, "DESCRIZIONE"), this);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  EditDocumento->setMaxLength(60);
  form->addRow(QStringLiteral("Documento"), EditDocumento);
  ComboReport = new QComboBox(this);
  ComboReport->setObjectName(QStringLiteral("ComboReport"));
  form->addRow(QStringLiteral("Report"), ComboReport);
  ComboTipologia = new QComboBox(this);
  ComboTipologia->setObjectName(QStringLiteral("ComboTipologia"));
  ComboTipologia->setEditable(true);
  // The description is what the user sees and the code travels as item data; accept() needs that
  // pairing to get back to the code.
  for (const auto& [code, description] : typologies) ComboTipologia->addItem(description, code);
  const QString tip = fieldText(row, "TIPOLOGIA");
  // A code without an entry is not lost: findData() gives -1, the code itself becomes the text,
  // and accept() writes that text back.
  const int at = ComboTipologia->findData(tip);
  if (at >= 0) ComboTipologia->setCurrentIndex(at);
  else ComboTipologia->setCurrentText(tip);
  form->addRow(QStringLiteral("Tipologia"), ComboTipologia);
  ButtonImporta = new QPushButton(QStringLiteral("Importa da File"), this);
  ButtonImporta->setObjectName(QStringLiteral("ButtonImporta"));
  ButtonImporta->setToolTip(QStringLiteral("Carica da file"));
  ButtonImporta->setAutoDefault(false);
  form->addRow(ButtonImporta);
  form->addRow(OkCancelButtons(this));
  connect(ButtonNuovaCategoria, &QPushButton::clicked, this, [this] {
    QString name;
    // A cancelled or blank name leaves the combo as it was. A valid one becomes the current text
    // only, without being added to the list.
    if (ui::inputQuery(QStringLiteral("Categoria"), QStringLiteral("Nome"), name) && !name.trimmed().isEmpty())
      ComboCategoria->setCurrentText(name.trimmed());
  });
  connect(ButtonImporta, &QPushButton::clicked, this, [this] { importa(); });
}

void TCertificatoDatiDlg::SetReports(const QStringList& names, int chosen) {
  ComboReport->clear();
  for (int i = 0; i < names.size(); ++i) ComboReport->addItem(names.at(i), QString::number(i));
  // An index outside the list falls back to the first report, and an empty list gives -1. With
  // three names, chosen = 5 selects 0.
  ComboReport->setCurrentIndex(chosen >= 0 && chosen < names.size() ? chosen : (names.isEmpty() ? -1 : 0));
}

int TCertificatoDatiDlg::ReportIndex() const { return ComboReport->currentIndex(); }
QString TCertificatoDatiDlg::Categoria() const { return ComboCategoria->currentText().trimmed(); }
QString TCertificatoDatiDlg::Titolo() const { return EditDocumento->text().trimmed(); }

void TCertificatoDatiDlg::importa() {
  const QString file = ui::openFileName(QString(), QStringLiteral("*.rtf (*.rtf)"));
  // No file name ends the import with the row and the title untouched.
  if (file.isEmpty()) return;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::error(QStringLiteral("Impossibile leggere il file %1").arg(file));
    return;
  }
  // Latin-1 turns each byte into one character, so no byte of the file is dropped or merged. The
  // text enters the row at once, not in accept(), so the row must be in edit or insert by now;
  // reject() takes it back by cancelling the row.
  FRow.fieldByName(QStringLiteral("TESTO")).setAsString(QString::fromLatin1(f.readAll()));
  // Only the last suffix is removed: "modulo.v2.rtf" gives the title "modulo.v2". A title typed
  // earlier is replaced.
  EditDocumento->setText(QFileInfo(file).completeBaseName().left(60));
  FileImportato = file;
}

// Any exception while the fields are set or the row is posted ends in a message and a return
// before QDialog::accept(), so the dialog stays open with what the user typed.
void TCertificatoDatiDlg::accept() {
  try {
    FRow.fieldByName(QStringLiteral("TIPO")).setAsString(Categoria().left(30));
    FRow.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(Titolo().left(60));
    // Text equal to a listed description is stored as its code; other text is taken as the code,
    // cut to four characters. With the entry ("PRIV", "Privacy"), "Privacy" stores "PRIV", while
    // an unlisted "Consenso" stores "Cons".
    const int t = ComboTipologia->findText(ComboTipologia->currentText());
    FRow.fieldByName(QStringLiteral("TIPOLOGIA"))
        .setAsString((t >= 0 ? ComboTipologia->itemData(t).toString() : ComboTipologia->currentText()).left(4));
    const ds::Field& stampa = FRow.fieldByName(QStringLiteral("STAMPA"));
    // With no reports listed the index is -1. A row that already holds a report number, say 3,
    // then keeps it, while a null one gets -1.
    if (stampa.isNull() || stampa.asInteger() == -1 || ComboReport->currentIndex() >= 0)
      FRow.fieldByName(QStringLiteral("STAMPA")).setAsInteger(ComboReport->currentIndex());
    FRow.post();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QDialog::accept();
}

void TCertificatoDatiDlg::reject() {
  // Cancelling the row also drops the text that importa() put there. A row no longer in edit is
  // left alone.
  if (FRow.isEditing()) FRow.cancel();
  QDialog::reject();
}

// --- TImpDocAslinkDlg

TImpDocAslinkDlg::TImpDocAslinkDlg(bool cloud, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TImpDocAslinkDlg"));
  setWindowTitle(QStringLiteral("Risorse esterne - Note Informative"));
  auto* form = new QFormLayout(this);
  EditDescrizione = new QLineEdit(this);
  EditDescrizione->setObjectName(QStringLiteral("EditDescrizione"));
  EditDescrizione->setMaxLength(60);
  form->addRow(QStringLiteral("Descrizione"), EditDescrizione);
  MemoIndirizzo = new QPlainTextEdit(this);
  MemoIndirizzo->setObjectName(QStringLiteral("MemoIndirizzo"));
  MemoIndirizzo->setMaximumHeight(70);
  ButtonApri = new QPushButton(QStringLiteral("..."), this);
  ButtonApri->setObjectName(QStringLiteral("ButtonApri"));
  ButtonApri->setToolTip(QStringLiteral("Apri Risorsa"));
  ButtonApri->setAutoDefault(false);
  auto* addr = new QHBoxLayout;
  addr->addWidget(MemoIndirizzo, 1);
  addr->addWidget(ButtonApri);
  form->addRow(QStringLiteral("Indirizzo"), addr);
  ComboTipo = new QComboBox(this);
  ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
  ComboTipo->addItems({QStringLiteral("File sul Pc"), QStringLiteral("Link Internet")});
  ButtonFile = new QPushButton(QStringLiteral("File..."), this);
  ButtonFile->setObjectName(QStringLiteral("ButtonFile"));
  ButtonFile->setToolTip(QStringLiteral("Scelta File"));
  ButtonFile->setAutoDefault(false);
  auto* tipo = new QHBoxLayout;
  tipo->addWidget(ComboTipo, 1);
  tipo->addWidget(ButtonFile);
  form->addRow(QStringLiteral("Tipo"), tipo);
  LabelCloud = new QLabel(
      QStringLiteral("I documenti informativi delle risorse esterne sono portati automaticamente su Curanimbus"), this);
  LabelCloud->setObjectName(QStringLiteral("LabelCloud"));
  LabelCloud->setWordWrap(true);
  LabelCloud->setVisible(cloud);
  form->addRow(LabelCloud);
  form->addRow(OkCancelButtons(this));
  // Sets the starting state, so it has to come after the combo, the file button and the address
  // box exist.
  SetLink(false);
  // activated comes only from the user, so the index set inside SetLink() does not call this
  // again. It also comes when the current entry is picked again, and "File sul Pc" then clears the
  // address as well.
  connect(ComboTipo, &QComboBox::activated, this, [this](int i) {
    if (i == 0) MemoIndirizzo->clear();
    SetLink(i == 1);
  });
  connect(ButtonFile, &QPushButton::clicked, this, [this] {
    const QString file = ui::openFileName(
        QString(), QStringLiteral("Documenti (*.pdf *.doc *.docx *.odt *.xls *.xlsx *.ppt *.pptx);;Tutti i file (*)"));
    if (!file.isEmpty()) ScegliFile(file);
  });
  connect(ButtonApri, &QPushButton::clicked, this, [this] { ApriRisorsa(); });
}

// Depends on the order in which the constructor adds the two entries.
bool TImpDocAslinkDlg::IsLink() const { return ComboTipo->currentIndex() == 1; }

void TImpDocAslinkDlg::SetLink(bool link) {
  ComboTipo->setCurrentIndex(link ? 1 : 0);
  ButtonFile->setVisible(!link);
  // In file mode the user cannot type here; the path comes from the file button, after the copy.
  MemoIndirizzo->setReadOnly(!link);
}

bool TImpDocAslinkDlg::ScegliFile(const QString& file) {
  if (!QFileInfo::exists(file)) {
    ui::error(QStringLiteral("file ") + file + QStringLiteral(" non trovato"));
    return false;
  }
  if (!ui::confirm(QStringLiteral("Il file verrà copiato nella cartella di lumetra. Continuare?"))) return false;
  const QString name = QFileInfo(file).fileName();
  const QString target = QDir(settings::programFolder()).filePath(name);
  // Canonical paths resolve links and "..", so a file already in the program folder is recognised
  // and not copied onto itself. A target that does not exist yet has an empty canonical path,
  // which differs from the source's, and the copy goes ahead.
  const bool same = QFileInfo(file).canonicalFilePath() == QFileInfo(target).canonicalFilePath();
  if (!same && !CopyFileOver(file, target)) {
    ui::error(QStringLiteral("Impossibile copiare il file nella cartella di Lumetra"));
    return false;
  }
  // A description the user has typed wins over the file name.
  if (EditDescrizione->text().trimmed().isEmpty()) EditDescrizione->setText(name.left(60));
  // Reached only once the file is in place, so a refused or failed copy leaves the old address.
  MemoIndirizzo->setPlainText(target);
  return true;
}

void TImpDocAslinkDlg::ApriRisorsa() {
  const QString a = MemoIndirizzo->toPlainText().trimmed();
  if (a.isEmpty()) return;
  // A typed address may lack its scheme, which fromUserInput() supplies; a path has to go through
  // fromLocalFile() to become a valid file URL.
  QDesktopServices::openUrl(IsLink() ? QUrl::fromUserInput(a) : QUrl::fromLocalFile(a));
}

void TImpDocAslinkDlg::accept() {
  // Blanks count as empty. The refusal is silent: the dialog just stays open.
  if (EditDescrizione->text().trimmed().isEmpty() || MemoIndirizzo->toPlainText().trimmed().isEmpty()) return;
  QDialog::accept();
}
