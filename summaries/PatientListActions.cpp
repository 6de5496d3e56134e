/*
 * Carries out the commands of the patient lists: opening a patient in the main program, sending
 * SMS and e-mail to the listed people, choosing a letter, filtering by appointments and showing
 * billing names. SMS and e-mail both take a copy of the list's rows through listRows, which cash
 * rules turn into lines; the lines then go to the SMS program's window or to the mail object kept
 * by the period form. The letter dialog returns its choice by moving the cursor of the form's
 * shared letter table. The appointment filter instead works on the list itself and removes the
 * rows that do not match.
 */
#include "PatientListActions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "AgendaConfig.h"
#include "CashRules.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "IniFile.h"
#include "LogFile.h"
#include "Prompter.h"
#include "mail/QuorEmail.h"
#include "RiepForm.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "Window.h"
#include "dbNameUtils.h"
#include "ShortCommands.h"
#include "programs/ProgramStarter.h"

namespace {

// Reads from the record the table stands on. A list without the column gives an empty text instead
// of an error, so lists with different columns can share the code below.
QString rowText(ds::DataSet& t, const char* f) {
  ds::Field* x = t.findField(QString::fromLatin1(f));
  return x ? x->asString().trimmed() : QString();
}

// Copies the whole table with its controls disabled, so the grid does not scroll along. The cursor
// ends on the first record, not on the one the user had selected.
std::vector<cash::TListRow> listRows(ds::DataSet& t) {
  std::vector<cash::TListRow> rows;
  t.disableControls();
  // The values fill TListRow by position, so their order must match the order of its members.
  for (t.first(); !t.eof(); t.next())
    rows.push_back({rowText(t, "Badge"), rowText(t, "Cognome"), rowText(t, "Nome"), rowText(t, "TelCell"), rowText(t, "Sms"),
                    rowText(t, "email")});
  t.first();
  t.enableControls();
  return rows;
}

}  // namespace

// Needs the main program to be running already: it is not started here, the user is only told.
void OpenPatientInMainProgram(const QString& badge) {
  if (badge.isEmpty()) return;
  const ipc::HWND w = ipc::FindWindow(QStringLiteral("TLumetraeWnd"));
  if (!w) {
    ui::showMessage(QStringLiteral("Lumetra non è avviato"));
    return;
  }
  ipc::SendCopyDataText(w, 0, 500, badge);
}

// True means that the text was handed to the SMS program, not that a message went out. False
// covers a closed table, a list that yields no lines, and a missing SMS program; only the last is
// reported to the user.
bool SendSmsToList(ds::DataSet* table, unsigned long long fromWindow) {
  if (!table || !table->active()) return false;
  const QStringList lines = cash::SmsLines(listRows(*table));
  if (lines.isEmpty()) return false;
  const ipc::HWND w = programs::WindowOfProgram(QStringLiteral("TAgSmsForm"), QStringLiteral("LMSms"));
  if (!w) {
    // said, as the main program's SMS command says it
    ui::warning(QStringLiteral("Programma per l'invio degli SMS (LMSms) non disponibile: nessun SMS inviato."));
    return false;
  }
  // Each line ends with CR LF, the last one included: two lines A and B travel as A, CR LF, B, CR
  // LF.
  ipc::SendCopyDataText(w, ipc::HWND(fromWindow), 0, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  return true;
}

// --- e-mail

TSceltaInvioDlg::TSceltaInvioDlg(ds::DataSet* table, QWidget* parent) : QDialog(parent), m_table(table) {
  setObjectName(QStringLiteral("SceltaInvioDlg"));
  setWindowTitle(QStringLiteral("Scelta Invio"));
  auto* l = new QVBoxLayout(this);
  RadioGroup1 = new QButtonGroup(this);
  auto* all = new QRadioButton(QStringLiteral("Effettua l'invio a tutti gli indirizzi Email"));
  auto* only = new QRadioButton(QStringLiteral("Effettua l'invio solo alle anagrafiche con modalità di comunicazione Email"));
  all->setChecked(true);
  // The ids matter: BuildList takes id 1 as "only those who chose e-mail".
  RadioGroup1->addButton(all, 0);
  RadioGroup1->addButton(only, 1);
  l->addWidget(all);
  l->addWidget(only);
  CheckBoxVariabili = new QCheckBox(
      QStringLiteral("Il testo dell'email contiene le variabili Cognome e Nome. In questo caso l'invio può risultare lento"));
  CheckBoxVariabili->setObjectName(QStringLiteral("CheckBoxVariabili"));
  l->addWidget(CheckBoxVariabili);
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->addWidget(ListBox1, 1);
  Label1 = new QLabel;
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel;
  Label2->setObjectName(QStringLiteral("Label2"));
  auto* row = new QHBoxLayout;
  row->addWidget(Label1);
  row->addWidget(Label2, 1);
  auto* minus = new QToolButton;
  minus->setObjectName(QStringLiteral("BtnMeno"));
  minus->setText(QStringLiteral("-"));
  row->addWidget(minus);
  auto* send = new QPushButton(QStringLiteral("Scegli Messaggio Ed Effettua l'invio"));
  send->setObjectName(QStringLiteral("BtnInvia"));
  row->addWidget(send);
  l->addLayout(row);
  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this] { BuildList(); });
  connect(CheckBoxVariabili, &QCheckBox::toggled, this, [this] { BuildList(); });
  connect(minus, &QToolButton::clicked, this, &TSceltaInvioDlg::RemoveSelected);
  connect(send, &QPushButton::clicked, this, &TSceltaInvioDlg::Invia);
  // The first fill comes last, when the list, the options and the counting label all exist.
  BuildList();
}

// Rebuilds the list from the table each time. Addresses taken out with the minus button therefore
// come back when either option is changed.
void TSceltaInvioDlg::BuildList() {
  ListBox1->clear();
  if (m_table && m_table->active())
    ListBox1->addItems(cash::EmailEntries(listRows(*m_table), RadioGroup1->checkedId() == 1, CheckBoxVariabili->isChecked()));
  Label1->setText(QStringLiteral("Email n. %1").arg(ListBox1->count()));
}

// Removes the selected entries from this list only, not from the patient table, then selects a row
// near the gap so that the button can be used again.
void TSceltaInvioDlg::RemoveSelected() {
  int first = -1;
  // Runs from the end so that a removal does not shift the rows still to be visited; "first" ends
  // up as the lowest row removed.
  for (int i = ListBox1->count() - 1; i >= 0; --i)
    if (ListBox1->item(i)->isSelected()) {
      first = i;
      // takeItem hands the item over to the caller, which has to delete it.
      delete ListBox1->takeItem(i);
    }
  Label1->setText(QStringLiteral("Email n. %1").arg(ListBox1->count()));
  if (first < 0 || ListBox1->count() == 0) return;
  // The row above the gap is chosen. With five rows and rows 2 and 3 removed, first is 2, three
  // rows remain and row 1 is selected. If row 0 was removed, the new row 0 is taken.
  const int at = first == 0 ? 0 : std::min(first - 1, ListBox1->count() - 1);
  ListBox1->setCurrentRow(at);
}

// Sends to the entries as they stand in the list box, after any removals, and not to the table's
// rows.
void TSceltaInvioDlg::Invia() {
  QStringList list;
  for (int i = 0; i < ListBox1->count(); ++i) list << ListBox1->item(i)->text();
  TDatiGenForm* form = TRiepForm::PeriodForm();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The mail object is made at the first sending and then kept on the period form. Its settings
    // are read at that moment only, so later sendings through it use the same ones.
    if (form && !form->QuorEmail) {
      form->QuorEmail = new TQuorEmail(form->IBEmailImp, form->kbmEmailMsg);
      form->QuorEmail->LeggiImpostazioni();
    }
    // The callback shows the progress text of the sending next to the address count.
    if (form) form->QuorEmail->InviaEmailCircolare(list, QString(), {}, true, [this](const QString& t) { Label2->setText(t); });
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Override cursors form a stack, so each one set needs one restore. The catch above makes sure
  // this line is reached after a reported error too.
  QApplication::restoreOverrideCursor();
  accept();
}

// The dialog keeps only a pointer to the table; this holds because exec() does not return before
// the dialog is closed.
void ShowSceltaInvio(ds::DataSet* table, QWidget* parent) {
  if (!table || !table->active()) return;
  TSceltaInvioDlg dlg(table, parent);
  dlg.exec();
}

// --- letters

TLetteraScegliDlg::TLetteraScegliDlg(TDatiGenForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
  setObjectName(QStringLiteral("LetteraScegliDlg"));
  setWindowTitle(QStringLiteral("Scelta lettera da stampare"));
  auto* l = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Vertical);
  ListTitoli = new QListWidget;
  ListTitoli->setObjectName(QStringLiteral("ListTitoli"));
  Testo = new QTextEdit;
  Testo->setObjectName(QStringLiteral("Testo"));
  Testo->setReadOnly(true);
  split->addWidget(ListTitoli);
  split->addWidget(Testo);
  l->addWidget(new QLabel(QStringLiteral("Titolo documento")));
  l->addWidget(split, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  l->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &TLetteraScegliDlg::Conferma);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ListTitoli, &QListWidget::itemDoubleClicked, this, &TLetteraScegliDlg::Conferma);
  // The letters come from a table shared with the rest of the form, and the record it stands on
  // decides which title is selected at first.
  ds::SqlDataSet* d = form.MemLetterERicette;
  try {
    if (!d->active()) d->open();
    // Read before all rows are fetched, so that it is still the record chosen earlier. For an
    // empty table -1 is used, and there are no rows to compare it with.
    const int current = d->isEmpty() ? -1 : d->fieldByName(QStringLiteral("ID")).asInteger();
    d->fetchAll();
    // Rows are read by position instead of by moving the cursor, which leaves the current record
    // for Conferma to change.
    for (int i = 0; i < d->fetchedCount(); ++i) {
      auto* it = new QListWidgetItem(d->valueAt(i, d->fieldByName(QStringLiteral("DESCRIZIONE")).index()).toString().trimmed(), ListTitoli);
      const int id = d->valueAt(i, d->fieldByName(QStringLiteral("ID")).index()).toInt();
      // The item carries the letter's ID and text, so the preview and the confirmation need not go
      // back to the table.
      it->setData(Qt::UserRole, id);
      it->setData(Qt::UserRole + 1, d->valueAt(i, d->fieldByName(QStringLiteral("TESTO")).index()).toString());
      if (id == current) ListTitoli->setCurrentItem(it);
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  connect(ListTitoli, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* it) {
    Testo->setPlainText(it ? it->data(Qt::UserRole + 1).toString() : QString());
  });
  // The selection made while filling came before the signal was connected, so its preview has to
  // be set by hand.
  if (ListTitoli->currentItem()) Testo->setPlainText(ListTitoli->currentItem()->data(Qt::UserRole + 1).toString());
}

// Confirms with the OK button or a double click. Without a selected title nothing happens and the
// dialog stays open.
void TLetteraScegliDlg::Conferma() {
  QListWidgetItem* it = ListTitoli->currentItem();
  if (!it) return;
  const int id = it->data(Qt::UserRole).toInt();
  // The choice is passed on through the shared table, whose cursor now stands on the chosen
  // letter. Cancelling skips this step.
  m_form.MemLetterERicette->locate(QStringLiteral("ID"), id);
  settings::UserRegistry reg;
  // Remembers the letter for each group of summaries separately: the value's name is the current
  // group. If the key cannot be opened, the choice still counts for this time.
  if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey) + QStringLiteral("\\Stampe\\LettereRiepiloghi"), true))
    reg.WriteInteger(TRiepForm::CurrentGroup(), id);
  accept();
}

// Gives no result back: the caller finds the chosen letter as the current record of
// MemLetterERicette.
void SceltaLettera(TDatiGenForm& form, QWidget* parent) {
  TLetteraScegliDlg dlg(form, parent);
  dlg.exec();
}

// --- appointment filter

TProvaAppDlg::TProvaAppDlg(TDatiGenForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
  setObjectName(QStringLiteral("ProvaAppDlg"));
  setWindowTitle(QStringLiteral("File agenda e periodo di ricerca"));
  auto* l = new QVBoxLayout(this);
  auto* dates = new QHBoxLayout;
  From = new QDateTimeEdit(QDateTime::currentDateTime());
  From->setObjectName(QStringLiteral("From"));
  // The default range runs from this moment to the same time 30 days later, so the time of day is
  // part of both limits.
  To = new QDateTimeEdit(From->dateTime().addDays(30));
  To->setObjectName(QStringLiteral("To"));
  LabelDal = new QLabel(QStringLiteral("Dal"));
  LabelDal->setObjectName(QStringLiteral("LabelDal"));
  LabelAl = new QLabel(QStringLiteral("Al"));
  LabelAl->setObjectName(QStringLiteral("LabelAl"));
  dates->addWidget(LabelDal);
  dates->addWidget(From);
  dates->addWidget(LabelAl);
  dates->addWidget(To);
  SpeedButtonB = new QToolButton;
  SpeedButtonB->setObjectName(QStringLiteral("SpeedButtonB"));
  SpeedButtonB->setText(QStringLiteral("B"));
  SpeedButtonB->setToolTip(QStringLiteral("Apri File Breve"));
  dates->addWidget(SpeedButtonB);
  l->addLayout(dates);
  ListAgende = new QListWidget;
  ListAgende->setObjectName(QStringLiteral("ListAgende"));
  l->addWidget(ListAgende, 1);
  RadioGroup1 = new QButtonGroup(this);
  auto* with = new QRadioButton(QStringLiteral("Visualizza solo i pazienti che hanno appuntamenti"));
  with->setObjectName(QStringLiteral("RadioCon"));
  auto* without = new QRadioButton(QStringLiteral("Visualizza solo i pazienti che non hanno più appuntamenti"));
  without->setObjectName(QStringLiteral("RadioSenza"));
  without->setChecked(true);
  // Esegui and Localize find the buttons by these ids: 0 keeps the patients with appointments, 1
  // those without.
  RadioGroup1->addButton(with, 0);
  RadioGroup1->addButton(without, 1);
  l->addWidget(with);
  l->addWidget(without);
  auto* row = new QHBoxLayout;
  BtnEsegui = new QPushButton(QStringLiteral("Ese&gui"));
  BtnEsegui->setObjectName(QStringLiteral("BtnEsegui"));
  BtnEsci = new QPushButton(QStringLiteral("&Esci"));
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  row->addStretch(1);
  row->addWidget(BtnEsegui);
  row->addWidget(BtnEsci);
  l->addLayout(row);
  connect(BtnEsegui, &QPushButton::clicked, this, &TProvaAppDlg::Esegui);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
  connect(SpeedButtonB, &QToolButton::clicked, this, &TProvaAppDlg::ApriFileBreve);
  LoadAgendas();
}

// Defined here, where FbDatabase.h makes db::Database a complete type, as the deletion by the
// unique_ptr in m_db requires.
TProvaAppDlg::~TProvaAppDlg() = default;

// The texts are applied at each showing, after the base class has handled the event.
void TProvaAppDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Localize();
}

void TProvaAppDlg::Localize() {
  RelabelFromTexts({{this, 50394}, {LabelDal, 50395}, {LabelAl, 50396}, {SpeedButtonB, -50397},
                    {RadioGroup1->button(0), 50398}, {RadioGroup1->button(1), 50399}, {BtnEsegui, 50400},
                    {BtnEsci, 50401}});
}

// Opens the agenda database and fills the list with its agendas, one "name=table" line each.
// Called from the constructor and again after another file is chosen; the list is then built anew
// and the user's ticks are lost.
void TProvaAppDlg::LoadAgendas() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor however the method ends, also when opening the database or a query throws.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  ListAgende->clear();
  // Replaces the database object of an earlier call, so pointers to it or to its transaction must
  // not be kept between calls.
  m_db = std::make_unique<db::Database>();
  auto tr = new db::Transaction(m_db.get());
  m_db->setDefaultTransaction(tr);
  // A name chosen through ApriFileBreve wins over the configured agenda database.
  if (!agendaDatabaseName.isEmpty()) SetupDatabaseFromName(*m_db, agendaDatabaseName);
  else m_db->setDatabaseName(agenda::AgendaDatabaseName());
  SetDatabaseParams(*m_db, QStringLiteral("Database Ag"));
  m_db->open();
  tr->start();
  db::Query q(m_db.get(), tr);
  q.setSQL(QStringLiteral("Select * from impostazioni"));
  q.execute();
  settings::IniFile ini;
  // The settings are a whole ini text stored in one column, and only the first row is used.
  // Without a row the ini stays empty and the single group "Agenda" below is tried.
  if (q.next()) ini.SetText(QString::fromUtf8(q.value(QStringLiteral("IMPOSTAZIONI")).asBytes()));
  q.close();
  tr->commit();
  QStringList groups = ini.ReadSectionValues(QStringLiteral("Gruppi"));
  QStringList names;
  // Takes what follows the first equals sign: "1=Studio" gives the group Studio, which is also the
  // name of the section listing its agendas.
  for (const QString& g : groups) names << g.section(QLatin1Char('='), 1);
  if (names.isEmpty()) names << QStringLiteral("Agenda");
  for (const QString& g : names) {
    // With several groups each gets a heading row. It is disabled and has no check state, so
    // Esegui reads it as unticked and passes over it.
    if (names.size() > 1) {
      auto* h = new QListWidgetItem(QStringLiteral("Gruppo ") + g, ListAgende);
      h->setFlags(h->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
    }
    for (const QString& line : ini.ReadSectionValues(g)) {
      auto* it = new QListWidgetItem(line, ListAgende);
      // An agenda is usable only with a table name after the equals sign. "Sala 1=TAB1" starts
      // ticked, while "Sala 1=" is shown disabled and unticked.
      const bool value = !line.section(QLatin1Char('='), 1).trimmed().isEmpty();
      it->setFlags(value ? (it->flags() | Qt::ItemIsUserCheckable) : (it->flags() & ~Qt::ItemIsEnabled));
      it->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    }
  }
}

// Filters the open list in place: rows that do not match are removed from dxMemData1. A second run
// thus searches only the rows left by the first, and the list must be loaded again to widen the
// search.
void TProvaAppDlg::Esegui() {
  if (!dxMemData1 || !dxMemData1->active()) return;
  const bool onlyWith = RadioGroup1->checkedId() == 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dxMemData1->disableControls();
  // Ends every exit in the same state, exceptions included: first record, controls enabled, cursor
  // restored. It must be declared after the steps it undoes.
  struct Restore {
    ds::DataSet* t;
    ~Restore() {
      t->first();
      t->enableControls();
      QApplication::restoreOverrideCursor();
    }
  } restore{dxMemData1};
  // the ticked agendas, their tables checked and quoted
  std::vector<std::pair<QString, QString>> agendas;
  for (int i = 0; i < ListAgende->count(); ++i) {
    QListWidgetItem* it = ListAgende->item(i);
    if (it->checkState() != Qt::Checked) continue;
    const QString name = it->text().section(QLatin1Char('='), 0, 0);
    // SQL cannot take a table name as a bound parameter, so it becomes part of the statement text
    // below. For that reason only the form returned by AgendaTableIdentifier is used; an empty
    // result skips the agenda with a warning, and the others go on.
    const QString table = agenda::AgendaTableIdentifier(it->text().section(QLatin1Char('='), 1));
    if (table.isEmpty()) {
      ui::warning(agenda::BadAgendaTableMessage(name, it->text().section(QLatin1Char('='), 1)));
      continue;
    }
    agendas.emplace_back(name, table);
  }
  db::Transaction* tr = m_db->defaultTransaction();
  tr->startIfNeeded();
  // Only the choice "with appointments" fills in the appointment text, so only then is its column
  // shown. A grid without that column is left alone.
  if (onlyWith && cxDBGrid) {
    const int c = cxDBGrid->columnOfField(previewCol);
    if (c >= 0) cxDBGrid->table()->setColumnHidden(c, false);
  }
  dxMemData1->first();
  // With no usable agenda ticked nothing is ever found: choice 0 then empties the list and choice
  // 1 leaves it whole.
  while (!dxMemData1->eof()) {
    QString found;
    const QString badge = dxMemData1->fieldByName(QStringLiteral("Badge")).asString().trimmed();
    // Agendas are tried in list order and the first hit ends the search. The text shows the
    // earliest appointment of that agenda within the period, which need not be the earliest over
    // all agendas.
    for (const auto& [name, table] : agendas) {
      db::Query q(m_db.get(), tr);
      q.setSQL(QStringLiteral("Select * from ") + table +
               QStringLiteral(" where badge = :Badge and Data between :D1 and :D2 order by Data"));
      q.bind(QStringLiteral("Badge"), badge);
      q.bind(QStringLiteral("D1"), From->dateTime());
      q.bind(QStringLiteral("D2"), To->dateTime());
      q.execute();
      if (q.next())
        found = QStringLiteral("Ag. %1 %2 %3 %4")
                    .arg(name, QLocale().toString(q.value(QStringLiteral("DATA")).asDate(), QLocale::ShortFormat),
                         q.value(QStringLiteral("ORA")).asString().trimmed(), q.value(QStringLiteral("APPUNT")).asString().trimmed());
      q.close();
      if (!found.isEmpty()) break;
    }
    // True in the two cases to drop: appointments wanted but none found, or none wanted but one
    // found.
    if (onlyWith == found.isEmpty()) {
      // After the removal the cursor stands on the following record, so the loop continues without
      // next(), which would skip that record unchecked.
      dxMemData1->remove();
      continue;
    }
    if (onlyWith) {
      // A field can be written only between edit() and post().
      dxMemData1->edit();
      dxMemData1->fieldByName(QStringLiteral("App")).setAsString(found);
      dxMemData1->post();
    }
    dxMemData1->next();
  }
  tr->commit();
}

// Lets the user switch to another agenda database by a short command. Cancelling, a command list
// that cannot be loaded or an unknown command leave the present agendas as they are.
void TProvaAppDlg::ApriFileBreve() {
  QString command;
  if (!ui::inputQuery(QStringLiteral("Comando breve per apertura file"), QStringLiteral("Comando"), command)) return;
  QStringList list;
  if (!m_form.ApriFileBreve(list)) return;
  const QString full = ShortCommandValue(list, command.trimmed());
  if (full.isEmpty()) {
    ui::showMessage(QStringLiteral("Comando breve \"%1\" non trovato").arg(command.trimmed()));
    return;
  }
  agendaDatabaseName = full;
  LoadAgendas();
}

// Shows the patient's name and, if there is one, the different holder of the invoice. The database
// belongs to the form, so it is opened only when needed and closed again only if the caller asks
// for it.
void ShowPatientBillingNames(TDatiGenForm& form, int file, int codice, bool disconnect) {
  db::Database* d = form.OpenDataFile(file);
  if (!d) return;
  db::Transaction* tr = d->defaultTransaction();
  QString text;
  try {
    if (!d->connected()) d->open();
    // Joins a transaction that is already running; the commit below then ends that one too.
    tr->startIfNeeded();
    db::Query q(d, tr);
    q.setSQL(QStringLiteral("select * from anagrafica where codice_cliente=:codice"));
    q.bind(QStringLiteral("codice"), codice);
    q.execute();
    if (q.next()) {
      text = QStringLiteral("Paziente\n%1\n%2").arg(q.value(QStringLiteral("COGNOME")).asString().trimmed(),
                                                   q.value(QStringLiteral("NOME")).asString().trimmed());
      // An empty COGNOMEF means that no separate invoice holder is entered, and the second part is
      // left out.
      const QString cf = q.value(QStringLiteral("COGNOMEF")).asString().trimmed();
      if (!cf.isEmpty())
        text += QStringLiteral("\n\nIntestatario fattura\n%1\n%2").arg(cf, q.value(QStringLiteral("NOMEF")).asString().trimmed());
    }
    q.close();
    tr->commit();
    if (disconnect) d->close();
  } catch (const std::exception& e) {
    // The error may come before the transaction starts, for example from open(), so the rollback
    // is made only when one is running.
    if (tr->inTransaction()) tr->rollback();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  // Shown after the commit, so no transaction stays open while the message waits for the user. An
  // unknown code leaves the text empty and shows nothing.
  if (!text.isEmpty()) ui::showMessage(text);
}
