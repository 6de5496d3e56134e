/*
 * Dialogs to choose, test, create and delete a database file. TOpenDatabaseDlg keeps host, file,
 * protocol and login in its input fields; its buttons fill them from a file dialog, the computer's
 * name or address, or a list of open files picked in TChiudiDatabaseDlg. TCreaDatabaseDlg builds
 * on it and adds creation and deletion. The connection test and the making of a patient file run
 * on worker threads that call back through OnTerminate, so each callback is detached before its
 * dialog goes. Closing stops a running test but is refused during a creation.
 */
#include "DatabaseDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AdminDb.h"
#include "DataSetModel.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SmallDialogs.h"
#include "WaitAnimateDlg.h"
#include "ThreadGdb.h"
#include "dbNameUtils.h"
#include "NewDataFile.h"
#include "SecretStore.h"

namespace {

// Sets a caption from a language text when the text exists.
template <class W>
void localized(W* w, int number) {
  const QString t = LoadLocalizedString(number);
  if (!t.isEmpty()) w->setText(t);
}

// Separate from localized() because a group box has a title and no setText.
void localizedTitle(QGroupBox* g, int number) {
  const QString t = LoadLocalizedString(number);
  if (!t.isEmpty()) g->setTitle(t);
}

template <class W>
W* named(W* w, const char* name) {
  // Hands back the same pointer with its concrete type, so a widget can be created, named and
  // stored in one expression.
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// The initial value of RunFileDialog, through which both dialogs run their file dialogs. An empty
// string means cancelled, and the callers then leave the fields alone.
QString defaultFileDialog(QFileDialog& d) {
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
  return d.selectedFiles().first();
}

// The hourglass for the length of a scope.
struct WaitCursor {
  // Override cursors form a stack, so each set needs exactly one restore. Doing it in the
  // destructor covers early returns and exceptions as well.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ------------------------------------------------------------------ TChiudiDatabaseDlg

TChiudiDatabaseDlg::TChiudiDatabaseDlg(const QStringList& files, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ChiudiDatabaseDlg"));
  setWindowTitle(QStringLiteral("Selezionare il file"));
  kbmMemTable1 = new ds::MemDataSet(this);
  kbmMemTable1->setObjectName(QStringLiteral("kbmMemTable1"));
  kbmMemTable1->addField(QStringLiteral("FILEDB"), ds::FieldType::String, 255);
  kbmMemTable1->open();
  for (const QString& f : files) {
    kbmMemTable1->append();
    kbmMemTable1->fieldByName(QStringLiteral("FILEDB")).setAsString(f);
    kbmMemTable1->post();
  }
  // Appending leaves the table on the last record. Without this step ChosenIndex would report the
  // last file while the view shows the first row selected.
  kbmMemTable1->first();

  m_model = new ds::DataSetModel(kbmMemTable1, this);
  m_model->setColumnLabel(QStringLiteral("FILEDB"), QStringLiteral("File"));
  cxGrid1DBTableView1 = named(new QTableView(this), "cxGrid1DBTableView1");
  cxGrid1DBTableView1->setModel(m_model);
  cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
  cxGrid1DBTableView1->verticalHeader()->hide();
  if (!files.isEmpty()) cxGrid1DBTableView1->selectRow(0);
  // Connected after setModel, which gives the view a new selection model; an earlier connection
  // would hang on the old one. From here on the table's current record follows the row in the
  // view.
  connect(cxGrid1DBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            if (i.isValid()) m_model->setCurrentRow(i.row());
          });
  // The record is set before accept(), so the caller reads the double-clicked row from
  // ChosenIndex.
  connect(cxGrid1DBTableView1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) m_model->setCurrentRow(i.row());
    accept();
  });

  BtnOk = named(new QPushButton(QStringLiteral("OK"), this), "BtnOk");
  BtnOk->setDefault(true);
  BtnCancel = named(new QPushButton(QStringLiteral("Annulla"), this), "BtnCancel");
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(cxGrid1DBTableView1);
  l->addLayout(buttons);
  resize(520, 300);
}

TChiudiDatabaseDlg::~TChiudiDatabaseDlg() = default;

// Turns the record number, which counts from 1, into an index into the list given to the
// constructor: the third row has record number 3 and gives 2. An empty table gives -1, which
// callers must check for.
int TChiudiDatabaseDlg::ChosenIndex() const {
  return kbmMemTable1->isEmpty() ? -1 : kbmMemTable1->recNo() - 1;
}

void TChiudiDatabaseDlg::Localize() {
  const QString caption = LoadLocalizedString(45871);
  if (!caption.isEmpty()) setWindowTitle(caption);
  const QString column = LoadLocalizedString(45872);
  if (!column.isEmpty()) m_model->setColumnLabel(QStringLiteral("FILEDB"), column);
  localized(BtnCancel, 45873);
  localized(BtnOk, 45874);
}

// The language texts are read at each show, not at construction, and are in place before the
// window appears.
void TChiudiDatabaseDlg::showEvent(QShowEvent* e) {
  Localize();
  QDialog::showEvent(e);
}

// ------------------------------------------------------------------ TOpenDatabaseDlg

TOpenDatabaseDlg::TOpenDatabaseDlg(QWidget* parent)
    : QDialog(parent),
      IBDatabaseTest(std::make_unique<db::Database>()),
      IBTransactionTest(std::make_unique<db::Transaction>()) {
  setObjectName(QStringLiteral("OpenDatabaseDlg"));
  setWindowTitle(QStringLiteral("Database"));
  // Database and transaction refer to each other, so both links are needed. StopTest has to repeat
  // them when it replaces the database.
  IBTransactionTest->setDatabase(IBDatabaseTest.get());
  IBDatabaseTest->setDefaultTransaction(IBTransactionTest.get());
  RunFileDialog = defaultFileDialog;

  RadioGroup1 = named(new QGroupBox(this), "RadioGroup1");
  RadioGroupButtons = new QButtonGroup(this);
  auto* remoto = named(new QRadioButton(QStringLiteral("Remoto"), RadioGroup1), "RadioRemoto");
  auto* locale = named(new QRadioButton(QStringLiteral("Locale"), RadioGroup1), "RadioLocale");
  // The ids carry meaning: 0 is remote and 1 is local in RadioIndex, SetRadioIndex and the checks
  // on closing. Neither button starts checked.
  RadioGroupButtons->addButton(remoto, 0);
  RadioGroupButtons->addButton(locale, 1);
  auto* rl = new QHBoxLayout(RadioGroup1);
  rl->addWidget(remoto);
  rl->addWidget(locale);
  // idClicked fires for user clicks only, not for setChecked. SetRadioIndex can therefore switch
  // the choice from code without RadioGroup1Click resetting the host or the protocol behind it.
  connect(RadioGroupButtons, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });

  LabelHost = ui::Named<QLabel>("LabelHost", QStringLiteral("Host remoto"), this);
  EditHost = named(new QLineEdit(this), "EditHost");
  LabelFile = ui::Named<QLabel>("LabelFile", QStringLiteral("File Database"), this);
  EditFile = named(new QLineEdit(this), "EditFile");
  SpeedButton1 = named(new QToolButton(this), "SpeedButton1");
  SpeedButton1->setText(QStringLiteral("..."));
  SpeedButton1->setToolTip(QStringLiteral("Seleziona il database da aprire"));
  ComboBoxProt = named(new QComboBox(this), "ComboBoxProt");
  ComboBoxProt->addItems({QStringLiteral("TCP/IP"), QStringLiteral("NetBeuie"), QStringLiteral("IPX/SPX")});
  // A combo box selects its first entry when filled, so the choice is cleared: -1 means that no
  // protocol has been chosen.
  ComboBoxProt->setCurrentIndex(-1);

  GroupBox1 = named(new QGroupBox(QStringLiteral("Accesso al server database"), this), "GroupBox1");
  CheckBoxLogin = named(new QCheckBox(QStringLiteral("Richiedi il login al database"), GroupBox1), "CheckBoxLogin");
  LabelRole = ui::Named<QLabel>("LabelRole", QStringLiteral("Ruolo"), GroupBox1);
  EditRole = named(new QLineEdit(GroupBox1), "EditRole");
  LabelUt = ui::Named<QLabel>("LabelUt", QStringLiteral("Utente"), GroupBox1);
  EditUt = named(new QLineEdit(GroupBox1), "EditUt");
  // Typed user names become upper case. textEdited is not emitted by setText, so this does not
  // call itself, and the cursor is put back because setText moves it to the end. Text set from
  // code is not converted.
  connect(EditUt, &QLineEdit::textEdited, EditUt, [this](const QString& t) {
    const int pos = EditUt->cursorPosition();
    EditUt->setText(t.toUpper());
    EditUt->setCursorPosition(pos);
  });
  LabelPwd = ui::Named<QLabel>("LabelPwd", QStringLiteral("Password"), GroupBox1);
  EditPwd = named(new QLineEdit(GroupBox1), "EditPwd");
  EditPwd->setEchoMode(QLineEdit::Password);
  auto* g1 = new QGridLayout(GroupBox1);
  g1->addWidget(CheckBoxLogin, 0, 0, 1, 2);
  g1->addWidget(LabelRole, 1, 0);
  g1->addWidget(EditRole, 1, 1);
  g1->addWidget(LabelUt, 2, 0);
  g1->addWidget(EditUt, 2, 1);
  g1->addWidget(LabelPwd, 3, 0);
  g1->addWidget(EditPwd, 3, 1);

  GroupBox2 = named(new QGroupBox(QStringLiteral("Impostazioni del singolo file "), this), "GroupBox2");
  LabelPwdFile = ui::Named<QLabel>("LabelPwdFile", QStringLiteral("Password del file"), GroupBox2);
  EditPwdFile = named(new QLineEdit(GroupBox2), "EditPwdFile");
  EditPwdFile->setEchoMode(QLineEdit::Password);
  CheckBoxFileLogin = named(new QCheckBox(QStringLiteral("Richiedi la password sul file"), GroupBox2), "CheckBoxFileLogin");
  auto* g2 = new QGridLayout(GroupBox2);
  g2->addWidget(LabelPwdFile, 0, 0);
  g2->addWidget(EditPwdFile, 0, 1);
  g2->addWidget(CheckBoxFileLogin, 1, 0, 1, 2);

  ButtonTest = named(new QPushButton(QStringLiteral("Test"), this), "ButtonTest");
  ButtonTest->setToolTip(QStringLiteral("Test di connessione al database"));
  ButtonIp = named(new QPushButton(QStringLiteral("IP"), this), "ButtonIp");
  ButtonIp->setToolTip(QStringLiteral("Ricava indirizo IP"));
  Button1 = named(new QPushButton(QStringLiteral("N"), this), "Button1");
  Button1->setToolTip(QStringLiteral("Ricava nome computer"));
  Button2 = named(new QPushButton(QStringLiteral("C"), this), "Button2");
  Button2->setToolTip(QStringLiteral("Ricava nome server e percorso da file aperti"));
  BtnOk = named(new QPushButton(QStringLiteral("OK"), this), "BtnOk");
  BtnOk->setDefault(true);
  BtnCancel = named(new QPushButton(QStringLiteral("&Annulla"), this), "BtnCancel");

  OpenDialog1 = named(new QFileDialog(this), "OpenDialog1");
  OpenDialog1->setDefaultSuffix(QStringLiteral("fdb"));
  OpenDialog1->setNameFilters({QStringLiteral("Tutti i file (*.fdb *.gdb)"), QStringLiteral("File Interbase (*.gdb)"),
                               QStringLiteral("File Firebird (*.fdb)")});
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);

  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(ButtonIp, &QPushButton::clicked, this, [this] { ButtonIpClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(ButtonTest, &QPushButton::clicked, this, [this] { ButtonTestClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QGridLayout;
  form->addWidget(RadioGroup1, 0, 0, 1, 4);
  form->addWidget(LabelHost, 1, 0);
  form->addWidget(EditHost, 1, 1);
  form->addWidget(ButtonIp, 1, 2);
  form->addWidget(Button1, 1, 3);
  form->addWidget(LabelFile, 2, 0);
  form->addWidget(EditFile, 2, 1);
  form->addWidget(SpeedButton1, 2, 2);
  form->addWidget(Button2, 2, 3);
  form->addWidget(ComboBoxProt, 3, 1);
  auto* buttons = new QHBoxLayout;
  // TCreaDatabaseDlg looks this row up by name to add its buttons; under another name they would
  // not be placed in it.
  buttons->setObjectName(QStringLiteral("ButtonsRow"));
  buttons->addWidget(ButtonTest);
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(GroupBox1);
  l->addWidget(GroupBox2);
  l->addLayout(buttons);
  EditFile->setFocus();
}

// Runs while the widgets and the database still exist. A test left running would otherwise work on
// a freed connection and call back into a destroyed dialog.
TOpenDatabaseDlg::~TOpenDatabaseDlg() { StopTest(); }

// Gives -1 while neither button is checked.
int TOpenDatabaseDlg::RadioIndex() const { return RadioGroupButtons->checkedId(); }

// An index without a button is ignored and the current choice stays.
void TOpenDatabaseDlg::SetRadioIndex(int index) {
  if (QAbstractButton* b = RadioGroupButtons->button(index)) b->setChecked(true);
}

int TOpenDatabaseDlg::ProtocolIndex() const { return ComboBoxProt->currentIndex(); }

// Folder of the database file named in the program's configuration, or an empty string when none
// is set there.
QString TOpenDatabaseDlg::programIniFolder() const {
  const QString file = OpenConfigIni()->ReadString(QStringLiteral("Database"), QStringLiteral("File"));
  return file.isEmpty() ? QString() : QFileInfo(settings::nativePath(file)).absolutePath();
}

void TOpenDatabaseDlg::showEvent(QShowEvent* e) {
  // A dialog hidden and shown again gets another show event; the flag keeps FormShow to the first
  // one, so a file name edited since then is not touched.
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
  QDialog::showEvent(e);
}

void TOpenDatabaseDlg::FormShow() {
  const QString file = EditFile->text();
  // Completes a bare file name only when no host is given: "a.fdb" becomes the program folder plus
  // "/database/a.fdb". A name with either kind of slash, or one meant for a remote host, stays as
  // it is.
  if (EditHost->text().isEmpty() && !file.isEmpty() && !file.contains('\\') && !file.contains('/'))
    EditFile->setText(settings::programFolder() + QStringLiteral("/database/") + file);
}

void TOpenDatabaseDlg::RadioGroup1Click() {
  // Local clears host and protocol, since neither applies. Remote selects TCP/IP, also when
  // another protocol was chosen before.
  if (RadioIndex() == 1) {
    EditHost->clear();
    ComboBoxProt->setCurrentIndex(-1);
  } else if (RadioIndex() == 0) {
    ComboBoxProt->setCurrentIndex(0);
  }
}

void TOpenDatabaseDlg::SpeedButton1Click() {
  // The configured folder is offered the first time only; the property records this even when no
  // folder was found. Later openings keep the folder the user last went to.
  if (OpenDialog1->directory().path().isEmpty() || OpenDialog1->property("folderSet").isNull()) {
    const QString folder = programIniFolder();
    if (!folder.isEmpty()) OpenDialog1->setDirectory(folder);
    OpenDialog1->setProperty("folderSet", true);
  }
  const QString path = RunFileDialog(*OpenDialog1);
  if (!path.isEmpty()) ShowChosenPath(path);
}

void TOpenDatabaseDlg::ShowChosenPath(const QString& path) {
  QString file, host;
  SplitUncPath(path, file, host);
  // A path that names a host switches the dialog to remote. One without a host leaves a host
  // already entered in place.
  if (!host.isEmpty()) {
    SetRadioIndex(0);
    EditHost->setText(host);
  }
  EditFile->setText(file);
  // TCP/IP is filled in only when no protocol is chosen, while the IP and name buttons set it
  // regardless.
  if (!EditHost->text().isEmpty() && ProtocolIndex() < 0) ComboBoxProt->setCurrentIndex(0);
}

void TOpenDatabaseDlg::ButtonIpClick() {
  try {
    QString me, address, error;
    // The fields change only after the address has been found. A failure or an exception leaves
    // them as they were, without a message.
    if (!ResolveHostAddress(me, address, error)) return;
    EditHost->setText(address);
    SetRadioIndex(0);
    ComboBoxProt->setCurrentIndex(0);
  } catch (...) {
  }
}

void TOpenDatabaseDlg::Button1Click() {
  try {
    const QString name = ComputerName();
    if (name.isEmpty()) return;
    EditHost->setText(name);
    SetRadioIndex(0);
    ComboBoxProt->setCurrentIndex(0);
  } catch (...) {
  }
}

void TOpenDatabaseDlg::Button2Click() {
  TChiudiDatabaseDlg dlg(OpenFiles, this);
  if (dlg.exec() != QDialog::Accepted) return;
  const int index = dlg.ChosenIndex();
  // An empty list gives -1, so accepting the dialog with nothing in it changes nothing.
  if (index < 0 || index >= OpenFiles.size()) return;
  QString host, protocol, file;
  DecomposeDatabaseName(OpenFiles[index], host, protocol, file);
  // Set even when empty, so choosing a local file removes a host left from before; the branches
  // below then match radio buttons and protocol to it.
  EditHost->setText(host);
  if (!host.isEmpty()) {
    SetRadioIndex(0);
    ComboBoxProt->setCurrentIndex(0);
  } else {
    SetRadioIndex(1);
    ComboBoxProt->setCurrentIndex(-1);
  }
  // The field receives what DatabaseFolderOf returns, not the full name of the chosen file.
  EditFile->setText(DatabaseFolderOf(file));
}

void TOpenDatabaseDlg::ButtonTestClick() {
  // One test at a time: the thread works on IBDatabaseTest, which must not get new parameters
  // meanwhile.
  if (threadRunning) return;
  try {
    // A connection left open is closed before login and name are replaced, so that the test really
    // connects with the values now in the fields. An error while closing does not stop the test.
    if (IBDatabaseTest->connected()) IBDatabaseTest->close();
  } catch (...) {
  }
  IBDatabaseTest->setParams(
      {QStringLiteral("user_name=") + EditUt->text(), QStringLiteral("password=") + EditPwd->text()});
  IBDatabaseTest->setDatabaseName(TestDatabaseName(EditHost->text().trimmed(), EditFile->text(), ProtocolIndex()));
  auto* thread = new TGdbThread(IBDatabaseTest.get());
  thread->OnTerminate = [this](TExceptThread*) { ThreadDone(); };
  m_thread = thread;
  // Buttons, cursor and flag are all set before Start, so ThreadDone finds them in place however
  // soon the thread ends.
  ButtonTest->setEnabled(false);
  BtnOk->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  threadRunning = true;
  thread->Start();
}

void TOpenDatabaseDlg::ThreadDone() {
  threadRunning = false;
  m_thread = nullptr;
  QApplication::restoreOverrideCursor();
  // The outcome is read from the connection itself. Success closes it again and enables OK; after
  // a failure only the test button comes back here.
  if (IBDatabaseTest->connected()) {
    ui::showMessage(QStringLiteral("Connessione riuscita."));
    try {
      IBDatabaseTest->close();
    } catch (...) {
    }
    BtnOk->setEnabled(true);
  } else {
    ui::showMessage(QStringLiteral("Connessione non riuscita."));
  }
  ButtonTest->setEnabled(true);
}

void TOpenDatabaseDlg::StopTest() {
  BtnOk->setEnabled(true);
  ButtonTest->setEnabled(true);
  // Past this point a test is running. The flag also pairs the cursor: ButtonTestClick set it
  // once, and either ThreadDone or this method restores it, never both.
  if (!threadRunning) return;
  threadRunning = false;
  QApplication::restoreOverrideCursor();
  if (TGdbThread* thread = m_thread) {
    // The callback captures this dialog, so it is removed before the thread is told to end;
    // ThreadDone will not run for an abandoned test.
    thread->OnTerminate = nullptr;
    thread->Terminate();
    // The abandoned test keeps its connection until the thread is gone; the
    // dialog goes on (or is freed) with a fresh one.
    std::shared_ptr<db::Database> held(IBDatabaseTest.release());
    // The application is the context object, not the dialog, because the connection must outlive
    // the dialog. The lambda's copy of the shared pointer keeps the database alive until the
    // thread object is destroyed.
    connect(thread, &QObject::destroyed, qApp, [held] {
      try {
        if (held->connected()) held->close();
      } catch (...) {
      }
    });
    IBDatabaseTest = std::make_unique<db::Database>();
    // The new database has no transaction yet and the old transaction still points to the released
    // one, so both links are made again for the next test.
    IBTransactionTest->setDatabase(IBDatabaseTest.get());
    IBDatabaseTest->setDefaultTransaction(IBTransactionTest.get());
  }
  m_thread = nullptr;
}

bool TOpenDatabaseDlg::FormCloseQuery(int result) {
  // A running test is stopped whatever the result, also when the checks below then keep the dialog
  // open.
  StopTest();
  if (result != QDialog::Accepted) return true;
  // A host is required only when remote is checked; with local or with no choice just the file
  // name is. Cancelling skips both checks.
  if (RadioIndex() == 0 && EditHost->text().trimmed().isEmpty()) {
    ui::showMessage(LoadLocalizedString(45051));
    return false;
  }
  if (EditFile->text().trimmed().isEmpty()) {
    ui::showMessage(LoadLocalizedString(45052));
    return false;
  }
  return true;
}

// accept(), reject() and closing the window all end here. Returning without calling QDialog::done
// keeps the dialog open.
void TOpenDatabaseDlg::done(int r) {
  if (!FormCloseQuery(r)) return;
  QDialog::done(r);
}

// ------------------------------------------------------------------ TCreaDatabaseDlg

QList<int> CreaDatabaseCaptionTexts() {
  QList<int> out;
  // The 18 numbers from 46121 to 46138 are the ones TCreaDatabaseDlg::Localize uses in sequence,
  // so the two must change together. The radio button texts lie outside this range.
  for (int n = 46121; n <= 46138; ++n) out << n;
  return out;
}

TCreaDatabaseDlg::TCreaDatabaseDlg(QWidget* parent) : TOpenDatabaseDlg(parent) {
  setObjectName(QStringLiteral("CreaDatabaseDlg"));
  setWindowTitle(QStringLiteral("Crea Database"));
  ButtonCrea = named(new QPushButton(QStringLiteral("Crea il file database"), this), "ButtonCrea");
  ButtonDel = named(new QPushButton(QStringLiteral("Cancella file database"), this), "ButtonDel");
  // Position 0 holds the test button, so 1 and 2 put these right after it and before the stretch
  // that pushes OK and Cancel to the right.
  if (auto* row = findChild<QHBoxLayout*>(QStringLiteral("ButtonsRow"))) {
    row->insertWidget(1, ButtonCrea);
    row->insertWidget(2, ButtonDel);
  }
  SaveDialog1 = named(new QFileDialog(this), "SaveDialog1");
  SaveDialog1->setDefaultSuffix(QStringLiteral("gdb"));
  SaveDialog1->setNameFilters({QStringLiteral("Tutti i file (*.fdb *.gdb)"), QStringLiteral("File Interbase (*.gdb)"),
                               QStringLiteral("File Firebird (*.fdb)")});
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  connect(ButtonCrea, &QPushButton::clicked, this, [this] { ButtonCreaClick(); });
  // ButtonDelClick lets its exceptions through. They are caught here because they must not escape
  // from a slot into the event loop.
  connect(ButtonDel, &QPushButton::clicked, this, [this] {
    try {
      ButtonDelClick();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
  });
}

TCreaDatabaseDlg::~TCreaDatabaseDlg() {
  // A patient file still being made finishes on its own; its end finds no dialog.
  if (m_worker) {
    // The callback captures this dialog; with it removed, the worker can end later without
    // touching freed memory.
    if (auto* t = qobject_cast<TExceptThread*>(m_worker.data())) t->OnTerminate = nullptr;
  }
  delete m_wait.data();
}

void TCreaDatabaseDlg::FormShow() {
  TOpenDatabaseDlg::FormShow();
  Localize();
}

void TCreaDatabaseDlg::Localize() {
  const QString caption = LoadLocalizedString(46121);
  if (!caption.isEmpty()) setWindowTitle(caption);
  localized(Button1, 46122);
  localized(ButtonCrea, 46123);
  localized(ButtonDel, 46124);
  localized(ButtonIp, 46125);
  localized(ButtonTest, 46126);
  localized(BtnCancel, 46127);
  localizedTitle(GroupBox1, 46128);
  localized(CheckBoxLogin, 46129);
  localized(LabelPwd, 46130);
  localized(LabelRole, 46131);
  localized(LabelUt, 46132);
  localizedTitle(GroupBox2, 46133);
  localized(CheckBoxFileLogin, 46134);
  localized(LabelPwdFile, 46135);
  localized(LabelFile, 46136);
  localized(LabelHost, 46137);
  localized(BtnOk, 46138);
  localized(RadioGroupButtons->button(0), 47480);  // "Remoto"
  localized(RadioGroupButtons->button(1), 47479);  // "Locale"
}

void TCreaDatabaseDlg::SpeedButton1Click() {
  // Starts in the program's database folder, not in that of the configured file as the open dialog
  // does, and again only the first time.
  if (SaveDialog1->property("folderSet").isNull()) {
    SaveDialog1->setDirectory(settings::programFolder() + QStringLiteral("/database"));
    SaveDialog1->setProperty("folderSet", true);
  }
  const QString path = RunFileDialog(*SaveDialog1);
  if (!path.isEmpty()) ShowChosenPath(path);
}

void TCreaDatabaseDlg::ButtonCreaClick() {
  if (EditFile->text().isEmpty() || Creating()) return;
  EditFile->setText(NewDatabaseFileName(EditFile->text()));
  // Lasts until this method returns. For a patient file that is right after the worker starts, and
  // the wait window then shows that work goes on.
  WaitCursor cursor;
  try {
    if (IBDatabaseTest->connected()) IBDatabaseTest->close();
  } catch (...) {
  }
  // Only a patient file is made on a worker thread, with user and password from the configuration.
  // The other types are created further down, in this call, with the login typed into the dialog.
  if (tipo == ndbPatient) {
    auto ini = OpenConfigIni();
    TRecDatabase rec;
    rec.protoc = 0;
    rec.user = ini->ReadString(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("SYSDBA"));
    rec.pwd = secrets::ReadIni(*ini, QStringLiteral("Database"), QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword));
    rec.host = EditHost->text().trimmed();
    EditFile->setText(DataFileNameWithSuffix(EditFile->text()));
    rec.fgdb = EditFile->text();
    // No host means a local file; the host was trimmed above, so blanks alone count as none.
    rec.local = rec.host.isEmpty();
    auto* wait = new TWaitAnimateDlg(this);
    wait->setWindowTitle(QStringLiteral("Nuovo File"));
    if (auto* text = wait->findChild<QLabel*>()) text->setText(QString::fromUtf8(kNewDataFileWaitText));
    wait->show();
    // show() merely schedules the painting; repaint() draws the window at once.
    wait->repaint();
    m_wait = wait;
    auto* worker = new TCreaFileThread(rec, false);
    m_worker = worker;
    worker->OnTerminate = [this](TExceptThread* t) {
      // Cleared before done(), which returns early while Creating() holds. The wait window goes in
      // either case, but only a run without exception text closes the dialog as accepted.
      m_worker = nullptr;
      delete m_wait.data();
      if (!t->FExceptionText.isEmpty()) return;  // shown by the worker; the dialog stays
      ui::showMessage(QStringLiteral("Database Creato con Successo!"));
      done(QDialog::Accepted);
    };
    worker->Start();
    return;
  }
  // Set when the callback has already displayed an error, so an exception arriving afterwards is
  // not reported a second time.
  bool shown = false;
  try {
    CreateAuxDatabase(*IBDatabaseTest, *IBTransactionTest, tipo,
                      BuildDatabaseName(EditHost->text().trimmed(), EditFile->text(), ProtocolIndex()),
                      EditUt->text(), EditPwd->text(), [&shown](const QString& text) {
                        shown = true;
                        ui::error(text);
                      });
  } catch (const std::exception& e) {
    if (!shown) ui::error(QString::fromUtf8(e.what()));
    return;
  }
  ui::showMessage(QStringLiteral("Database Creato con Successo!"));
  // Unlike the patient case the dialog stays open after success, and disabling the button prevents
  // a second creation.
  ButtonCrea->setEnabled(false);
}

void TCreaDatabaseDlg::done(int r) {
  // While a file is being made neither OK, Cancel nor the window's close button ends the dialog.
  if (Creating()) return;
  TOpenDatabaseDlg::done(r);
}

void TCreaDatabaseDlg::ButtonDelClick() {
  // Applies the same name step as ButtonCreaClick, so creating and deleting start from the same
  // file name. If the drop throws, the success message is skipped and the button's handler shows
  // the error.
  EditFile->setText(NewDatabaseFileName(EditFile->text()));
  DropDatabaseFile(*IBDatabaseTest, BuildDatabaseName(EditHost->text().trimmed(), EditFile->text(), ProtocolIndex()),
                   EditUt->text(), EditPwd->text());
  ui::showMessage(QStringLiteral("Database eliminato."));
}
