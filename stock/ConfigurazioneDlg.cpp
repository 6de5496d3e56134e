/*
 * Builds the stock settings dialog: the database and passwords, the code tables and the order
 * counter. Each TListaPage edits its data set directly and posts on its own, whatever button
 * closes the dialog. The settings row and the counter are bound to controls and posted or
 * cancelled in done(). Choosing another database takes effect at once: the ini is written, the
 * stock file closed and reopened, and the controls filled again, so a later "Annulla" does not
 * bring the old database back. Data errors go through runGuarded, which shows them instead of
 * letting them escape from a slot.
 */
#include "ConfigurazioneDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DMMag.h"
#include "DataSetModel.h"
#include "DatabaseDlg.h"
#include "FieldBinder.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "dbNameUtils.h"
#include "SecretStore.h"

namespace stock {

namespace {
// The same section serves the reading, the writing and SetDatabaseParams, so the three must go on
// sharing this name.
const QString kSection = QStringLiteral("Database Mag");

// Without a file name, or with a blank one, the result is empty: host and protocol alone do not
// name a database.
QString connectionFromIni() {
  const auto ini = OpenConfigIni();
  if (ini->ReadString(kSection, QStringLiteral("File")).trimmed().isEmpty()) return QString();
  return BuildDatabaseName(ini->ReadString(kSection, QStringLiteral("host")), ini->ReadString(kSection, QStringLiteral("File")),
                           ini->ReadInteger(kSection, QStringLiteral("protocollo"), 0));
}

// Shows an error and returns normally, while ds::Abort ends the action without a box. The caller
// is not told that fn stopped halfway, so whoever needs to know keeps a flag of its own, as
// AddItem does with ok. Exceptions that are neither ds::Abort nor std::exception pass through.
void runGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}
}  // namespace

// The first column listed is the field that NewItem fills, so the order of the columns matters
// beyond the display. The value(0) call gives an empty pair for an empty list instead of failing.
// The data set is not owned and must outlive the page.
TListaPage::TListaPage(ds::DataSet& d, const QList<QPair<QString, QString>>& columns, QWidget* parent)
    : QWidget(parent), m_ds(d), m_firstField(columns.value(0).first) {
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Model = new ds::DataSetModel(&d, this);
  QStringList names;
  for (const auto& c : columns) names << c.first;
  Model->setColumns(names);
  for (const auto& c : columns) Model->setColumnLabel(c.first, c.second);
  Grid->setModel(Model);
  Grid->horizontalHeader()->setStretchLastSection(true);
  // A refusal already told (a rule's own message) comes without text: no empty box after it.
  connect(Model, &ds::DataSetModel::errorOccurred, this, [](const QString& m) {
    if (!m.isEmpty()) ui::error(m);
  });
  NewItem = new QLineEdit(this);
  NewItem->setObjectName(QStringLiteral("NewItem"));
  NewItem->setPlaceholderText(QStringLiteral("Scrivere qui per aggiungere nuovi record"));
  connect(NewItem, &QLineEdit::returnPressed, this, [this] {
    // The text is cleared only when the row was stored; after a refusal it stays there to be
    // corrected.
    if (AddItem(NewItem->text())) NewItem->clear();
  });
  BtnInsert = new QPushButton(QStringLiteral("+"), this);
  BtnInsert->setToolTip(QStringLiteral("Inserisci"));
  BtnDelete = new QPushButton(QStringLiteral("-"), this);
  BtnDelete->setToolTip(QStringLiteral("Elimina"));
  BtnPost = new QPushButton(QStringLiteral("✓"), this);
  BtnPost->setToolTip(QStringLiteral("Salva"));
  BtnCancel = new QPushButton(QStringLiteral("✗"), this);
  BtnCancel->setToolTip(QStringLiteral("Annulla"));
  connect(BtnInsert, &QPushButton::clicked, this, [this] { runGuarded([this] { m_ds.append(); }); });
  connect(BtnDelete, &QPushButton::clicked, this, [this] {
    runGuarded([this] {
      // On a closed or empty data set the button does nothing. "✓" and "✗" below likewise act only
      // while a row is being edited.
      if (m_ds.active() && !m_ds.isEmpty()) m_ds.remove();
    });
  });
  connect(BtnPost, &QPushButton::clicked, this, [this] {
    runGuarded([this] {
      if (m_ds.isEditing()) m_ds.post();
    });
  });
  connect(BtnCancel, &QPushButton::clicked, this, [this] {
    runGuarded([this] {
      if (m_ds.isEditing()) m_ds.cancel();
    });
  });
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {BtnInsert, BtnDelete, BtnPost, BtnCancel}) nav->addWidget(b);
  nav->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addLayout(nav);
  l->addWidget(Grid);
  l->addWidget(NewItem);
}

// Adds a row holding just the first field, trimmed and in capitals: " ab " is stored as "AB".
// Returns true only after the post went through.
bool TListaPage::AddItem(const QString& code) {
  if (!m_ds.active()) {
    ui::showMessage(QStringLiteral("Nessun database del magazzino aperto"));
    return false;
  }
  bool ok = false;
  runGuarded([&] {
    // Stands outside the inner try because, if the append itself fails, there is no new row to
    // cancel.
    m_ds.append();
    try {
      m_ds.fieldByName(m_firstField).setAsString(code.trimmed().toUpper());
      m_ds.post();
      ok = true;
    } catch (...) {
      // Drops the half-made row, which would otherwise leave the data set in insert state, then
      // throws again so that runGuarded shows the reason and ok stays false.
      m_ds.cancel();
      throw;
    }
  });
  return ok;
}

TConfigurazioneDlg::TConfigurazioneDlg(TDMMag& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("ConfigurazioneDlg"));
  setWindowTitle(QStringLiteral("Configurazione"));
  resize(640, 460);
  PageControl1 = new QTabWidget(this);

  auto* general = new QWidget;
  EditDatabase = new QLineEdit(general);
  EditDatabase->setObjectName(QStringLiteral("EditDatabase"));
  EditDatabase->setReadOnly(true);
  EditDatabase->setText(connectionFromIni());
  BtnDatabase = new QPushButton(QStringLiteral("..."), general);
  BtnDatabase->setObjectName(QStringLiteral("BtnDatabase"));
  BtnDatabase->setToolTip(QStringLiteral("Scegli il Database di configurazione"));
  connect(BtnDatabase, &QPushButton::clicked, this, &TConfigurazioneDlg::BtnDatabaseClick);
  EditPwdConfig = new QLineEdit(general);
  EditPwdConfig->setObjectName(QStringLiteral("EditPwdConfig"));
  EditPwdConfig->setEchoMode(QLineEdit::Password);
  // textEdited is emitted for the user's typing and not for setText, so the asterisks set by
  // bindSettings do not count as a new password.
  connect(EditPwdConfig, &QLineEdit::textEdited, this, [this] { m_pwdEdited = true; });
  CheckLoginOp = new QCheckBox(QStringLiteral("Richiedi il login operatore"), general);
  CheckLoginOp->setObjectName(QStringLiteral("CheckLoginOp"));
  CheckPwdOp = new QCheckBox(QStringLiteral("Richiedi password operatore"), general);
  CheckPwdOp->setObjectName(QStringLiteral("CheckPwdOp"));
  auto* dbRow = new QHBoxLayout;
  dbRow->addWidget(EditDatabase);
  dbRow->addWidget(BtnDatabase);
  auto* gl = new QFormLayout(general);
  gl->addRow(QStringLiteral("Database magazzino"), dbRow);
  gl->addRow(QStringLiteral("Password di configurazione"), EditPwdConfig);
  gl->addRow(CheckLoginOp);
  gl->addRow(CheckPwdOp);
  PageControl1->addTab(general, QStringLiteral("Generale"));

  // Shared by the four tables that have these two fields. SIGLA comes first, so it is the field
  // filled from the line under the grid. The Iva table has other fields and gets its own list.
  const QList<QPair<QString, QString>> codes = {{QStringLiteral("SIGLA"), QStringLiteral("Sigla")},
                                                {QStringLiteral("DESCRIZIONE"), QStringLiteral("Descrizione")}};
  PageCategorie = new TListaPage(dm.IBCat, codes);
  PageControl1->addTab(PageCategorie, QStringLiteral("Categorie"));
  PageDestinatari = new TListaPage(dm.IBDest, codes);
  PageControl1->addTab(PageDestinatari, QStringLiteral("Destinatari"));
  PageSedi = new TListaPage(dm.IBSediStoc, codes);
  PageControl1->addTab(PageSedi, QStringLiteral("Sedi Stoccaggio"));
  auto* orders = new QWidget;
  EditProgrOrdini = new QSpinBox(orders);
  EditProgrOrdini->setObjectName(QStringLiteral("EditProgrOrdini"));
  // A spin box stops at 99 by default, which would cut a larger counter.
  EditProgrOrdini->setRange(0, 999999999);
  auto* ol = new QFormLayout(orders);
  ol->addRow(QStringLiteral("Progressivo ordini"), EditProgrOrdini);
  PageControl1->addTab(orders, QStringLiteral("Ordini"));
  PageIva = new TListaPage(dm.IBIva, {{QStringLiteral("SIGLA"), QStringLiteral("Sigla")},
                                      {QStringLiteral("DESCR"), QStringLiteral("Descrizione")},
                                      {QStringLiteral("VALORE"), QStringLiteral("Valore moltiplicatore")}});
  PageControl1->addTab(PageIva, QStringLiteral("Iva"));
  PageStudi = new TListaPage(dm.IBStudiSett, codes);
  PageControl1->addTab(PageStudi, QStringLiteral("Studi Settore"));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("BtnOk"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  // accept and reject both end in done(), so the saving and the undoing are written only there.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1);
  l->addLayout(buttons);
  PageControl1->setCurrentIndex(0);
  // Comes after all the pages are built, because these two calls fill and enable controls created
  // above.
  bindSettings();
  openOrderCounter();
}

TConfigurazioneDlg::~TConfigurazioneDlg() = default;

void TConfigurazioneDlg::bindSettings() {
  // Three conditions must hold: a connection, an open settings table and at least one row. If one
  // is missing, the controls are disabled and nothing is bound. Runs in the constructor and again
  // after a change of database, so the enabled state is set both ways.
  const bool open = m_dm.IBDatabaseMagaz.connected() && m_dm.IBImp.active() && !m_dm.IBImp.isEmpty();
  for (QWidget* w : {static_cast<QWidget*>(EditPwdConfig), static_cast<QWidget*>(CheckLoginOp),
                     static_cast<QWidget*>(CheckPwdOp)})
    w->setEnabled(open);
  if (!open) return;
  // The settings are read from the first row, and the bindings and done() work on the current one.
  m_dm.IBImp.first();
  ds::FieldBinder::bind(CheckLoginOp, &m_dm.IBImp, QStringLiteral("PWD_OP"))->setCheckValues("1", "0");
  ds::FieldBinder::bind(CheckPwdOp, &m_dm.IBImp, QStringLiteral("PWD_OP1"))->setCheckValues("1", "0");
  // Never shown: a stored password is marked by a text of its own length.
  EditPwdConfig->setText(m_dm.IBImp.fieldByName(QStringLiteral("PWD_CONFIG")).asString().trimmed().isEmpty()
                             ? QString()
                             : QStringLiteral("********"));
  // Reset after each fill: done() writes the password only when this is true, so an untouched mask
  // is never hashed and stored.
  m_pwdEdited = false;
}

// Closes first so that, after a change of database, the counter is read from the new one. Opening
// and binding share one guard: if the open fails, the binding is skipped.
void TConfigurazioneDlg::openOrderCounter() {
  m_dm.IBProgrOrdini.close();
  const bool open = m_dm.IBDatabaseMagaz.connected();
  EditProgrOrdini->setEnabled(open);
  if (!open) return;
  runGuarded([this] {
    m_dm.IBProgrOrdini.open();
    ds::FieldBinder::bind(EditProgrOrdini, &m_dm.IBProgrOrdini, QStringLiteral("PROGRESSIVO"));
  });
}

void TConfigurazioneDlg::BtnDatabaseClick() {
  TOpenDatabaseDlg dlg(this);
  dlg.CheckBoxLogin->hide();
  dlg.CheckBoxFileLogin->hide();
  {
    // The block ends the life of the ini object before the dialog runs; the values are written
    // later through a new one.
    const auto ini = OpenConfigIni();
    dlg.EditHost->setText(ini->ReadString(kSection, QStringLiteral("host")));
    dlg.EditFile->setText(ini->ReadString(kSection, QStringLiteral("File")));
    dlg.EditUt->setText(ini->ReadString(kSection, QStringLiteral("User"), QStringLiteral("SYSDBA")));
    dlg.EditPwd->setText(secrets::ReadIni(*ini, kSection, QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword)));
    dlg.EditRole->setText(ini->ReadString(kSection, QStringLiteral("ruolo")));
    dlg.ComboBoxProt->setCurrentIndex(ini->ReadInteger(kSection, QStringLiteral("protocollo"), 0));
  }
  // A RunDatabaseDialog that has been set takes the place of exec, so the dialog can be driven
  // without a user.
  const int r = RunDatabaseDialog ? RunDatabaseDialog(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return;
  const QString host = dlg.EditHost->text().trimmed();
  const QString file = dlg.EditFile->text().trimmed();
  // A negative index, meaning no choice in the list, is stored as 0.
  const int protocol = qMax(0, dlg.ProtocolIndex());
  const QString name = BuildDatabaseName(host, file, protocol);
  EditDatabase->setText(name);
  // The ini is written and the file reopened only when no database is open or the connection
  // string differs from the open one. Accepting the dialog with the same string leaves the
  // connection alone.
  if (!m_dm.IBDatabaseMagaz.connected() || name != m_dm.IBDatabaseMagaz.databaseName()) {
    {
      // The ini object is gone at the end of this block, before SetDatabaseParams is given the
      // same section.
      const auto ini = OpenConfigIni();
      ini->WriteString(kSection, QStringLiteral("host"), host);
      ini->WriteString(kSection, QStringLiteral("File"), file);
      ini->WriteString(kSection, QStringLiteral("User"), dlg.EditUt->text());
      secrets::WriteIni(*ini, kSection, QStringLiteral("pwd"), dlg.EditPwd->text());
      ini->WriteInteger(kSection, QStringLiteral("protocollo"), protocol);
      ini->WriteString(kSection, QStringLiteral("ruolo"), dlg.EditRole->text());
    }
    runGuarded([&] {
      // The order matters: the old file is closed under its own name, then the new name and
      // parameters are set, then the file is opened with them. An error at any step skips the
      // rest.
      m_dm.ChiudiFileMagazzino();
      m_dm.IBDatabaseMagaz.setDatabaseName(name);
      SetDatabaseParams(m_dm.IBDatabaseMagaz, kSection);
      m_dm.ApriFileMagazzino();
    });
    // Outside the guard, so it also runs when the opening failed: with no connection it disables
    // the controls of the old database.
    bindSettings();
  }
  openOrderCounter();
}

// Every way of closing passes here, Esc and the window's close button included, since QDialog
// turns them into reject.
void TConfigurazioneDlg::done(int r) {
  runGuarded([&] {
    if (r == QDialog::Accepted) {
      if (m_dm.IBImp.active() && !m_dm.IBImp.isEmpty() && m_pwdEdited) {
        // What is stored is FilePasswordHash of the trimmed text, not the text itself. A field
        // emptied by the user clears the stored password instead of storing the hash of nothing.
        const QString typed = EditPwdConfig->text().trimmed();
        m_dm.IBImp.edit();
        if (typed.isEmpty())
          m_dm.IBImp.fieldByName(QStringLiteral("PWD_CONFIG")).clear();
        else
          m_dm.IBImp.fieldByName(QStringLiteral("PWD_CONFIG")).setAsString(FilePasswordHash(typed));
      }
      // Tests the edit state rather than m_pwdEdited, because a change to the bound check boxes
      // must be posted even when the password was not touched.
      if (m_dm.IBImp.isEditing()) m_dm.IBImp.post();
      if (m_dm.IBProgrOrdini.isEditing()) m_dm.IBProgrOrdini.post();
    } else {
      // The bound controls may have left changes pending in the row; cancelling drops them, since
      // TDMMag and its data sets live on after the dialog.
      if (m_dm.IBImp.isEditing()) m_dm.IBImp.cancel();
      if (m_dm.IBProgrOrdini.isEditing()) m_dm.IBProgrOrdini.cancel();
    }
  });
  // The counter is open only while the dialog is in use. It is closed after the post or cancel
  // above, which need it open.
  m_dm.IBProgrOrdini.close();
  QDialog::done(r);
}

}  // namespace stock
