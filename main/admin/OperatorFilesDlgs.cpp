/*
 * Two dialogs over the configuration database: one keeps the data files registered for an operator
 * in table DB, the other shows and prunes table LOG. The first borrows a dataset from its caller
 * and points it at the operator's rows through the "vista" parameter. Its edits run as separate
 * queries in the caller's transaction at the moment of each button, not at OK, and the dataset is
 * then reopened to show them. The log dialog owns its dataset and commits its own deletion.
 */
#include "OperatorFilesDlgs.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "AdminDb.h"
#include "DataSetModel.h"
#include "DatabaseDlg.h"
#include "DialogButtons.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "LmError.h"
#include "Named.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

// Returns the path of the blank database that new data files are copied from. It is created in the
// program folder the first time it is needed; from then on the existing file is returned as it is,
// with no look at its content.
QString EmptyDataFileTemplate() {
  const QString path = QDir(settings::programFolder()).filePath(QStringLiteral("empty"));
  if (!QFileInfo::exists(path)) {
    TRecDatabase rec;
    rec.fgdb = path;
    rec.local = true;
    rec.user = QStringLiteral("SYSDBA");
    rec.pwd = QString::fromLatin1(kDefaultDbPassword);
    TCreaFileThread::CreateReplacing(rec);
  }
  return path;
}

// ---------------------------------------------------------------- TOpdatabaseDlg

TOpdatabaseDlg::TOpdatabaseDlg(db::Database* config, db::Transaction* tr, ds::SqlDataSet* IBSQLDB,
                               const QString& sigla, const QString& descrizione, QWidget* parent)
    : QDialog(parent), m_config(config), m_tr(tr), m_db(IBSQLDB), m_sigla(sigla) {
  setObjectName("OpdatabaseDlg");
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel;
  // The description is kept as a property because Localize rebuilds the whole label from it;
  // appending to the label's own text would repeat the name at each call.
  Label1->setProperty("operatore", descrizione);
  v->addWidget(Label1);
  cxGrid1 = new QTableView;
  cxGrid1->setObjectName("cxGrid1");
  // The model sits on the caller's dataset, so closing and reopening that dataset is what
  // refreshes the grid.
  m_model = new ds::DataSetModel(m_db, this);
  m_model->setColumns({"DB_ID", "FILEDB", "HOST", "LOGINPROMPT", "PROTOCOLLO", "PWD", "RUOLO", "UID", "VISTA"});
  cxGrid1->setModel(m_model);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->addWidget(cxGrid1);
  ButtonAdd = ui::Named<QPushButton>("ButtonAdd", QString());
  ButtonDel = ui::Named<QPushButton>("ButtonDel", QString());
  ButtonMod = ui::Named<QPushButton>("ButtonMod", QString());
  ButtonNew = ui::Named<QPushButton>("ButtonNew", QString());
  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(nullptr, false);  // parented by the layout, in order
  BtnOk = okCancel.ok;
  BtnCancel = okCancel.cancel;
  v->addLayout(ui::OkCancelRow(okCancel, {ButtonAdd, ButtonDel, ButtonMod, ButtonNew}));
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
  connect(ButtonDel, &QPushButton::clicked, this, [this] { ButtonDelClick(); });
  connect(ButtonMod, &QPushButton::clicked, this, [this] { ButtonModClick(); });
  connect(ButtonNew, &QPushButton::clicked, this, [this] { ButtonNewClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // This step and the file choice below are held in replaceable functions, so the button handlers
  // can run without a modal window. This one must return true only when the fields of the dialog
  // are to be saved.
  RunConnectionDlg = [](TOpenDatabaseDlg& d) { return d.exec() == QDialog::Accepted; };
  // An empty string means the user gave up, and ButtonNewClick then stops without touching
  // anything. The default suffix adds "gdb" to a name typed without an extension.
  ChooseNewFile = [this] {
    QFileDialog f(this);
    f.setAcceptMode(QFileDialog::AcceptSave);
    f.setNameFilter(QStringLiteral("Interbase file (*.gdb)"));
    f.setDefaultSuffix(QStringLiteral("gdb"));
    return f.exec() == QDialog::Accepted && !f.selectedFiles().isEmpty() ? f.selectedFiles().first() : QString();
  };
  Localize();
  reopen(m_sigla);
}

// The dataset outlives the dialog, so it is handed back on view "0" instead of the operator's
// rows. A failure is swallowed because an exception must not leave a destructor.
TOpdatabaseDlg::~TOpdatabaseDlg() {
  try {
    reopen(QStringLiteral("0"));
  } catch (const std::exception&) {
    // The list of view "0" is read again when next used.
  }
}

// The new view takes effect only through this close, set, open sequence. The cursor position is
// lost, so a caller that wants to stay on a row has to locate it again.
void TOpdatabaseDlg::reopen(const QString& vista) {
  m_db->close();
  m_db->setParam(QStringLiteral("vista"), vista);
  m_db->open();
}

void TOpdatabaseDlg::Localize() {
  setWindowTitle(LoadLocalizedString(46784));
  BtnCancel->setText(LoadLocalizedString(46785));
  Label1->setText(LoadLocalizedString(46786) + ' ' + Label1->property("operatore").toString());
  BtnOk->setText(LoadLocalizedString(46787));
  QPushButton* order[] = {ButtonAdd, ButtonDel, ButtonMod, ButtonNew};
  for (int i = 0; i < 4; ++i) {
    // Captions and tooltips alternate in the string table: the button at i = 2 (ButtonMod) takes
    // 46792 as its text and 46793 as its tooltip. The order of the array must therefore follow the
    // order of the strings.
    order[i]->setText(LoadLocalizedString(46788 + 2 * i));
    order[i]->setToolTip(LoadLocalizedString(46789 + 2 * i));
  }
  const char* cols[] = {"DB_ID", "FILEDB", "HOST", "LOGINPROMPT", "PROTOCOLLO", "PWD", "RUOLO", "UID", "VISTA"};
  // Labels are consecutive from 47450 in the order of cols, so HOST at index 2 takes 47452. A
  // column inserted in the middle would shift the labels of those after it.
  for (int i = 0; i < 9; ++i) m_model->setColumnLabel(QString::fromLatin1(cols[i]), LoadLocalizedString(47450 + i));
}

// Writes the dialog's fields as a new row, or over the dataset's current row when append is false;
// in that case the dataset must not be empty. Errors are left to the caller, which shows them.
void TOpdatabaseDlg::editRow(bool append, const TOpenDatabaseDlg& d) {
  m_tr->startIfNeeded();
  db::Query q(m_config, m_tr);
  int id = 0;
  if (append) {
    // The next number is taken over the whole table, not just this operator's rows; with no rows
    // coalesce gives 0 and the first DB_ID is 1.
    q.setSQL(QStringLiteral("select coalesce(max(DB_ID), 0) + 1 from DB"));
    id = q.scalar().toInt();
    q.setSQL(QStringLiteral(
        "insert into DB (HOST, FILEDB, UID, PWD, LOGINPROMPT, RUOLO, PROTOCOLLO, VISTA, PWDFILE, LOGINFILEPROMPT, DB_ID, "
        "IDORDER, FINACTIVE) values (:HOST, :FILEDB, :UID, :PWD, :LP, :RUOLO, :PROT, :VISTA, :PWDFILE, :LFP, :ID, :ID, '0')"));
  } else {
    // The id is read before anything is reopened, while the dataset is still on the row being
    // changed. VISTA in the where clause keeps the update within this operator's rows.
    id = m_db->fieldByName("DB_ID").asInteger();
    q.setSQL(QStringLiteral(
        "update DB set HOST = :HOST, FILEDB = :FILEDB, UID = :UID, PWD = :PWD, LOGINPROMPT = :LP, RUOLO = :RUOLO, "
        "PROTOCOLLO = :PROT, VISTA = :VISTA, PWDFILE = :PWDFILE, LOGINFILEPROMPT = :LFP where DB_ID = :ID and VISTA = :VISTA"));
  }
  // One set of binds serves both statements, so a parameter added to one must be present in the
  // other too. On insert :ID fills both DB_ID and IDORDER.
  q.bind("HOST", d.EditHost->text().trimmed());
  q.bind("FILEDB", d.EditFile->text());
  q.bind("UID", d.EditUt->text());
  q.bind("PWD", d.EditPwd->text());
  q.bind("LP", d.CheckBoxLogin->isChecked() ? "1" : "0");
  q.bind("RUOLO", d.EditRole->text());
  q.bind("PROT", d.ProtocolIndex());
  q.bind("VISTA", m_sigla);
  q.bind("PWDFILE", d.EditPwdFile->text());
  q.bind("LFP", d.CheckBoxFileLogin->isChecked() ? "1" : "0");
  q.bind("ID", id);
  q.execute();
  q.close();
  reopen(m_sigla);
  // Reopening loses the position, so the row just written is selected again by its id.
  m_db->locate(QStringLiteral("DB_ID"), id);
}

void TOpdatabaseDlg::ButtonAddClick() {
  TOpenDatabaseDlg d(this);
  d.SetRadioIndex(0);
  d.RadioGroup1Click();
  d.EditUt->setText(QStringLiteral("SYSDBA"));
  d.EditPwd->setText(QString::fromLatin1(kDefaultDbPassword));
  // Hidden, not removed: editRow still reads the check box and the role, so the row gets whatever
  // values the dialog gave them.
  d.CheckBoxLogin->hide();
  d.EditRole->hide();
  d.LabelRole->hide();
  if (!RunConnectionDlg(d)) return;
  try {
    editRow(true, d);
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
}

void TOpdatabaseDlg::ButtonModClick() {
  if (m_db->isEmpty()) return;
  TOpenDatabaseDlg d(this);
  const QString host = m_db->fieldByName("HOST").asString().trimmed();
  // The choice is not stored in the row but derived from HOST: an empty or blank host selects 1, a
  // host name selects 0.
  d.SetRadioIndex(host.isEmpty() ? 1 : 0);
  d.EditHost->setText(host);
  d.EditFile->setText(m_db->fieldByName("FILEDB").asString());
  d.EditUt->setText(m_db->fieldByName("UID").asString());
  d.EditPwd->setText(m_db->fieldByName("PWD").asString());
  d.CheckBoxLogin->setChecked(m_db->fieldByName("LOGINPROMPT").asString() == QLatin1String("1"));
  d.EditRole->setText(m_db->fieldByName("RUOLO").asString());
  d.ComboBoxProt->setCurrentIndex(m_db->fieldByName("PROTOCOLLO").asInteger());
  d.EditPwdFile->setText(m_db->fieldByName("PWDFILE").asString());
  d.CheckBoxFileLogin->setChecked(m_db->fieldByName("LOGINFILEPROMPT").asString() == QLatin1String("1"));
  if (!RunConnectionDlg(d)) return;
  try {
    editRow(false, d);
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
}

// Creates a blank data file, registers it for the operator and then passes it to ImpostaPwd, if
// set. The row is written only once the file is in place under its final name.
void TOpdatabaseDlg::ButtonNewClick() {
  const QString file = ChooseNewFile ? ChooseNewFile() : QString();
  if (file.isEmpty()) return;
  // Never over a file in use: copying over it would pull it from under its users.
  if ((FileBusy && FileBusy(file)) || DatabaseFileInUse(file, QStringLiteral("SYSDBA"), QString::fromLatin1(kDefaultDbPassword))) {
    ui::error(QStringLiteral("Il file %1 è aperto: scegliere un altro nome.").arg(file));
    return;
  }
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString tmpl = EmptyDataFileTemplate();
    // The copy is made under a temporary name beside the target, so an existing file is removed
    // only after the new one has been written in full. For "a.gdb" the copy goes to "a.gdb.part".
    const QString part = file + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a leftover from an interrupted attempt would make it
    // fail.
    QFile::remove(part);
    if (!QFile::copy(tmpl, part)) throw lm::Error(QStringLiteral("Impossibile creare il file %1").arg(file));
    // QFile::copy carries over the permissions of the template; these are set explicitly so that
    // the owner can write to the new database.
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
    // QFile::rename refuses an existing target, hence the removal first.
    QFile::remove(file);
    if (!QFile::rename(part, file)) throw lm::Error(QStringLiteral("Impossibile creare il file %1").arg(file));
    QApplication::restoreOverrideCursor();
    // Never shown: this dialog only carries the field values in the form editRow reads.
    TOpenDatabaseDlg row;
    row.EditFile->setText(file);
    row.EditUt->setText(QStringLiteral("SYSDBA"));
    row.EditPwd->setText(QString::fromLatin1(kDefaultDbPassword));
    row.ComboBoxProt->setCurrentIndex(0);
    editRow(true, row);
  } catch (const std::exception& e) {
    // The exception may come before or after the normal restore above, so the cursor is put back
    // only if it is still overridden.
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  if (ImpostaPwd) ImpostaPwd(file);
}

// Removes the registration only; the data file itself stays on disk.
void TOpdatabaseDlg::ButtonDelClick() {
  if (m_db->isEmpty()) return;
  const QString file = m_db->fieldByName("FILEDB").asString();
  if (!ui::confirm(LoadLocalizedString(45030).arg(file))) return;
  try {
    db::Query q(m_config, m_tr);
    q.setSQL(QStringLiteral("delete from DB where VISTA = :V and FILEDB = :F and coalesce(DB_ID, -1) = :ID"));
    q.bind("V", m_sigla);
    q.bind("F", file);
    // A null DB_ID never equals anything in SQL, so both sides turn it into -1; rows without an id
    // can then be deleted too, told apart by their FILEDB.
    q.bind("ID", m_db->fieldByName("DB_ID").isNull() ? -1 : m_db->fieldByName("DB_ID").asInteger());
    q.execute();
    q.close();
    reopen(m_sigla);
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
}

// ---------------------------------------------------------------- TLogDlg

TLogDlg::TLogDlg(db::Database* config, db::Transaction* tr, QWidget* parent) : QDialog(parent) {
  setObjectName("LogDlg");
  setWindowTitle(QStringLiteral("Log"));
  IBLog = new ds::SqlDataSet(config, tr, this);
  IBLog->setName(QStringLiteral("IBLog"));
  IBLog->setSelectSQL(QStringLiteral("select * from LOG order by DATA desc, ID desc"));
  IBLog->addCalcField(QStringLiteral("ESITO_TXT"), ds::FieldType::String, 2);
  // Anything other than "1" in ESITO, null and empty included, is shown as KO.
  IBLog->onCalcFields = [](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ESITO_TXT")).setAsString(d.fieldByName(QStringLiteral("ESITO")).asString() == QLatin1String("1") ? QStringLiteral("OK") : QStringLiteral("KO"));
  };
  auto* v = new QVBoxLayout(this);
  cxGrid1 = new QTableView;
  cxGrid1->setObjectName("cxGrid1");
  auto* model = new ds::DataSetModel(IBLog, this);
  model->setColumns({"DATA", "DESCR", "ESITO_TXT"});
  model->setColumnLabel("DATA", QStringLiteral("Data"));
  model->setColumnLabel("DESCR", QStringLiteral("Descrizione"));
  model->setColumnLabel("ESITO_TXT", QStringLiteral(" "));
  cxGrid1->setModel(model);
  v->addWidget(cxGrid1);
  auto* h = new QHBoxLayout;
  ComboPeriodo = new QComboBox;
  ComboPeriodo->setObjectName("ComboPeriodo");
  ComboPeriodo->addItems({QStringLiteral("Più vecchi di 12 mesi"), QStringLiteral("Più vecchi di 6 mesi")});
  ButtonCancella = ui::Named<QPushButton>("ButtonCancella", QStringLiteral("Cancella Log"));
  BtnOk = ui::Named<QPushButton>("BtnOk", QStringLiteral("OK"));
  h->addWidget(ComboPeriodo);
  h->addWidget(ButtonCancella);
  h->addStretch();
  h->addWidget(BtnOk);
  v->addLayout(h);
  connect(ButtonCancella, &QPushButton::clicked, this, [this] { ButtonCancellaClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  IBLog->open();
}

TLogDlg::~TLogDlg() { IBLog->close(); }

// Deletes the entries older than the chosen period, commits and reloads the list.
void TLogDlg::ButtonCancellaClick() {
  if (!ui::confirm(QStringLiteral("Cancellare tutti i log nel periodo selezionato"))) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    db::Transaction* tr = IBLog->transaction();
    tr->startIfNeeded();
    db::Query q(IBLog->database(), tr);
    q.setSQL(QStringLiteral("delete from log where data < :d1"));
    const QDate today = QDate::currentDate();
    // The comparison is strict, so entries of the cutoff day stay. With index 1 on 15 March 2024
    // the cutoff is 15 September 2023; the other choice gives 15 March 2023.
    q.bind(QStringLiteral("d1"), ComboPeriodo->currentIndex() == 1 ? today.addMonths(-6) : today.addYears(-1));
    q.execute();
    q.close();
    // The commit covers whatever else is pending in this transaction, which was handed in by the
    // caller. The retaining form keeps it active for the reload that follows.
    tr->commitRetaining();
    IBLog->close();
    IBLog->open();
  } catch (const lm::Error& e) {
    // The wait cursor is lifted before the message, otherwise it would stay over the message box.
    QApplication::restoreOverrideCursor();
    ui::error(e.message());
    return;
  }
  QApplication::restoreOverrideCursor();
  ui::showMessage(QStringLiteral("Operazione terminata"));
}
