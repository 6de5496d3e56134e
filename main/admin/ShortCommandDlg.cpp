/*
 * Lets the user edit the list that pairs short commands with database connection strings, and asks
 * for one such command when a file is to be opened. In the editor the table is the working copy:
 * LoadFile fills it through SetLines, and the command file is written only when OK reaches done,
 * which calls SaveFile. The file name comes from the settings row when that is active and from the
 * edit otherwise, so SaveFile posts the row before it reads the name. The question dialog stores
 * its two boxes per user at each click, whether or not it is then accepted.
 */
#include "ShortCommandDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DatabaseDlg.h"
#include "FieldBinder.h"
#include "Prompter.h"
#include "ShortCommands.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

namespace {

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

}  // namespace

// ------------------------------------------------------------------ TfilebreviDlg

namespace {
const QString kFileBreviKey = QStringLiteral("\\software\\quor software\\lumetra\\FileBrevi");
}

TfilebreviDlg::TfilebreviDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("filebreviDlg"));
  setWindowTitle(QStringLiteral("Apri Breve"));
  Edit1 = named(new QLineEdit(this), "Edit1");
  Ck1 = named(new QCheckBox(QStringLiteral("Chiudi i file in apertura automatica"), this), "Ck1");
  Ck2 = named(new QCheckBox(QStringLiteral("Chiudi tutti gli altri file aperti"), this), "Ck2");
  BtnOk = named(new QPushButton(QStringLiteral("OK"), this), "BtnOk");
  BtnOk->setDefault(true);
  BtnCancel = named(new QPushButton(QStringLiteral("Annulla"), this), "BtnCancel");
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(kFileBreviKey)) {
    // A value missing from the key leaves its box unticked, the state a new QCheckBox starts in.
    if (reg.ValueExists(QStringLiteral("Ck1"))) Ck1->setChecked(reg.ReadBool(QStringLiteral("Ck1")));
    if (reg.ValueExists(QStringLiteral("Ck2"))) Ck2->setChecked(reg.ReadBool(QStringLiteral("Ck2")));
  }
  // clicked: the user's release of the mouse (or the space bar), not a change made here
  connect(Ck1, &QCheckBox::clicked, this, [this] { BoxReleased(Ck1); });
  connect(Ck2, &QCheckBox::clicked, this, [this] { BoxReleased(Ck2); });
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Comando"), this));
  l->addWidget(Edit1);
  l->addWidget(Ck1);
  l->addWidget(Ck2);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(BtnOk);
  b->addWidget(BtnCancel);
  l->addLayout(b);
}

// Runs after the click has changed the box. Ticking one clears the other and unticking leaves the
// other alone, so both may be off but a click cannot leave both on. setChecked does not emit
// clicked, so clearing the other box does not come back here.
void TfilebreviDlg::BoxReleased(QCheckBox* box) {
  if (box->isChecked()) (box == Ck1 ? Ck2 : Ck1)->setChecked(false);
  settings::UserRegistry reg;
  // If the key cannot be opened the boxes still work for this dialog; only their state is not
  // kept.
  if (!reg.OpenKey(kFileBreviKey, true)) return;
  reg.WriteBool(QStringLiteral("Ck1"), Ck1->isChecked());
  reg.WriteBool(QStringLiteral("Ck2"), Ck2->isChecked());
}

// A cancelled dialog leaves the three arguments untouched. OK with a blank command has already
// assigned them when it returns false, so a caller must test the result before using them.
bool AskShortCommand(QString& command, bool& closeAuto, bool& closeOthers) {
  TfilebreviDlg dlg;
  if (dlg.exec() != QDialog::Accepted) return false;
  command = dlg.Edit1->text().trimmed();
  closeAuto = dlg.Ck1->isChecked();
  closeOthers = dlg.Ck2->isChecked();
  return !command.isEmpty();
}

// ------------------------------------------------------------------ TImpAliasFileDlg

TImpAliasFileDlg::TImpAliasFileDlg(ds::DataSet* settings, net::FtpClient* ftp, std::function<void()> setupFtp,
                                   QWidget* parent)
    : QDialog(parent), m_settings(settings), m_ftp(ftp), m_setupFtp(std::move(setupFtp)) {
  setObjectName(QStringLiteral("ImpAliasFileDlg"));
  setWindowTitle(QStringLiteral("Comandi brevi per apertura file"));
  // An accepted dialog with no selected file gives the same empty string as a cancelled one, which
  // ButtonFileClick takes as no choice.
  RunFileDialog = [](QFileDialog& d) {
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
  };
  RunOpenDialog = [](TOpenDatabaseDlg& d) { return d.exec() == QDialog::Accepted; };

  DBEdit1 = named(new QLineEdit(this), "DBEdit1");
  if (m_settings) ds::FieldBinder::bind(DBEdit1, m_settings, QStringLiteral("ALIASP"));
  DBEdit1->installEventFilter(this);
  ButtonFile = named(new QToolButton(this), "ButtonFile");
  ButtonFile->setText(QStringLiteral("..."));
  ButtonFile->setToolTip(QStringLiteral("File con le impostazioni comandi per apri file"));
  OpenDialog1 = named(new QFileDialog(this), "OpenDialog1");
  OpenDialog1->setNameFilter(QStringLiteral("*.conf"));
  OpenDialog1->setDefaultSuffix(QStringLiteral("conf"));
  ValueListEditor1 = named(new QTableWidget(0, 2, this), "ValueListEditor1");
  ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("Comando"), QStringLiteral("File")});
  ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
  ValueListEditor1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ButtonAggiungi = named(new QPushButton(QStringLiteral("Aggiungi"), this), "ButtonAggiungi");
  ButtonElimina = named(new QPushButton(QStringLiteral("Elimina"), this), "ButtonElimina");
  BtnOk = named(new QPushButton(QStringLiteral("OK"), this), "BtnOk");
  BtnCancel = named(new QPushButton(QStringLiteral("Annulla"), this), "BtnCancel");
  // Enter in the name edit reloads the list; it must not close the dialog.
  for (QPushButton* b : {ButtonAggiungi, ButtonElimina, BtnOk, BtnCancel}) b->setAutoDefault(false);

  connect(ButtonFile, &QToolButton::clicked, this, [this] { ButtonFileClick(); });
  connect(ButtonAggiungi, &QPushButton::clicked, this, [this] { AggiungiClick(); });
  connect(ButtonElimina, &QPushButton::clicked, this, [this] { EliminaClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(DBEdit1);
  top->addWidget(ButtonFile);
  auto* b = new QHBoxLayout;
  b->addWidget(ButtonAggiungi);
  b->addWidget(ButtonElimina);
  b->addStretch();
  b->addWidget(BtnOk);
  b->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addLayout(top);
  l->addWidget(ValueListEditor1);
  l->addLayout(b);
  resize(600, 360);

  // Has to come after the table is created, because a successful load fills ValueListEditor1.
  LoadFile(aliasp());
}

TImpAliasFileDlg::~TImpAliasFileDlg() = default;

// The row's field wins over the edit: text typed in DBEdit1 counts here only once it has reached
// ALIASP. The edit is the source when there is no active row or the row has no such field.
QString TImpAliasFileDlg::aliasp() const {
  if (m_settings && m_settings->active() && m_settings->findField(QStringLiteral("ALIASP")))
    return m_settings->fieldByName(QStringLiteral("ALIASP")).asString().trimmed();
  return DBEdit1->text().trimmed();
}

// Drops rows whose two cells are both empty and treats a missing cell as empty text. The command
// is trimmed, the value is kept as it stands: " 1 " with "srv:a" gives "1=srv:a".
QStringList TImpAliasFileDlg::Lines() const {
  QStringList out;
  for (int r = 0; r < ValueListEditor1->rowCount(); ++r) {
    const QString key = ValueListEditor1->item(r, 0) ? ValueListEditor1->item(r, 0)->text().trimmed() : QString();
    const QString value = ValueListEditor1->item(r, 1) ? ValueListEditor1->item(r, 1)->text() : QString();
    if (!key.isEmpty() || !value.isEmpty()) out << key + '=' + value;
  }
  return out;
}

// Replaces all rows. Each line is split at its first '=', so later ones stay in the value: "a=b=c"
// gives "a" and "b=c". A line without '=' becomes a command with an empty value, and Lines then
// returns it with a trailing '='.
void TImpAliasFileDlg::SetLines(const QStringList& lines) {
  ValueListEditor1->setRowCount(0);
  for (const QString& l : lines) {
    const int eq = l.indexOf('=');
    const int r = ValueListEditor1->rowCount();
    ValueListEditor1->insertRow(r);
    ValueListEditor1->setItem(r, 0, new QTableWidgetItem(eq < 0 ? l : l.left(eq)));
    auto* value = new QTableWidgetItem(eq < 0 ? QString() : l.mid(eq + 1));
    // Only the command can be typed over in the table; a new connection string comes in through
    // AggiungiClick.
    value->setFlags(value->flags() & ~Qt::ItemIsEditable);
    ValueListEditor1->setItem(r, 1, value);
  }
}

// The rows are replaced only when the load reports Loaded. An empty name, a mismatch or an
// exception leaves the table as it was; the last two show their message.
void TImpAliasFileDlg::LoadFile(const QString& name) {
  if (name.isEmpty()) return;
  try {
    if (IsFtpShortCommandName(name) && m_setupFtp) m_setupFtp();
    QStringList lines;
    QString mismatch;
    if (LoadShortCommands(name, m_ftp, lines, &mismatch) == TShortCommandLoad::Loaded)
      SetLines(lines);
    else if (!mismatch.isEmpty())
      ui::showMessage(mismatch);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TImpAliasFileDlg::ButtonFileClick() {
  const QString path = RunFileDialog(*OpenDialog1);
  if (path.isEmpty()) return;
  if (m_settings && m_settings->active()) {
    // The row must be in edit state before the field is set. The change stays pending until
    // SaveFile posts it or done cancels it.
    if (!m_settings->isEditing()) m_settings->edit();
    m_settings->fieldByName(QStringLiteral("ALIASP")).setAsString(path);
  }
  DBEdit1->setText(path);
  LoadFile(path);
}

// Borrows the connection dialog for its host, file and protocol alone, hence the hidden groups and
// test button. The list is rebuilt through Lines and SetLines, so blank rows vanish on the way.
void TImpAliasFileDlg::AggiungiClick() {
  TOpenDatabaseDlg dlg(this);
  dlg.GroupBox1->hide();
  dlg.GroupBox2->hide();
  dlg.ButtonTest->hide();
  dlg.adjustSize();
  if (!RunOpenDialog(dlg)) return;
  QStringList lines = Lines();
  // The proposed command is the number of filled lines plus one: with three lines the new one
  // starts "4=". The user can rename it in the table.
  lines << QString::number(lines.size() + 1) + '=' +
               BuildDatabaseName(dlg.EditHost->text().trimmed(), dlg.EditFile->text(), dlg.ProtocolIndex());
  SetLines(lines);
}

void TImpAliasFileDlg::EliminaClick() {
  // currentRow is -1 when no cell is current, and then nothing is removed.
  const int r = ValueListEditor1->currentRow();
  if (r >= 0) ValueListEditor1->removeRow(r);
}

bool TImpAliasFileDlg::SaveFile() {
  try {
    // Posting comes first so that aliasp reads the name from the posted row.
    if (m_settings && m_settings->isEditing()) m_settings->post();
    const QString name = aliasp();
    if (IsFtpShortCommandName(name) && m_setupFtp) m_setupFtp();
    QString mismatch;
    // A false result shows its text and still lets the dialog close; only an exception makes
    // SaveFile return false and keeps it open.
    if (!SaveShortCommands(name, m_ftp, Lines(), &mismatch)) ui::showMessage(mismatch);
    return true;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}

// OK, Annulla, Escape and the window's close button all end here, so saving and cancelling need no
// other hook. Returning without calling the base class keeps the dialog open with its rows intact.
void TImpAliasFileDlg::done(int r) {
  if (r == QDialog::Accepted) {
    if (!SaveFile()) return;
  } else if (m_settings && m_settings->isEditing()) {
    m_settings->cancel();
  }
  QDialog::done(r);
}

bool TImpAliasFileDlg::eventFilter(QObject* o, QEvent* e) {
  if (o == DBEdit1 && e->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Main Enter and keypad Enter are different keys in Qt. The edit's own text is used instead of
    // aliasp, so the reload does not wait for the text to reach the field. The event is not
    // consumed.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) LoadFile(DBEdit1->text().trimmed());
  }
  return QDialog::eventFilter(o, e);
}
