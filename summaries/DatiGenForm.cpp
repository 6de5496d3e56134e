// The form's pages, the period and the configuration data. The data files are in
// DatiGenFiles.cpp.
#include "DatiGenForm.h"

#include <QApplication>
#include <QDebug>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMTableSql.h"
#include "DateEdit.h"
#include "FbDatabase.h"
#include "FormSaver.h"
#include "HeadingBrowser.h"
#include "MemDataSet.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "mail/QuorEmail.h"
#include "RiepPeriods.h"
#include "SectionPassword.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "reports/ReportStore.h"

// The per-user key holding IPeriodo, the chosen criterion, and D1 and D2, the last period. The
// destructor and RadioGroup1Click write it and readDefaultPeriod reads it, so all three must use
// the same value names.
const char* const TDatiGenForm::RegistryKey = "Software\\Quor Software\\Lumetra";

namespace {
// Only the configuration transaction takes these. Changes committed by other programs become
// visible to later queries, and a lock conflict fails at once instead of waiting.
const QStringList kConfigParams = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                   QStringLiteral("nowait")};
}  // namespace

// Builds widgets and datasets but opens no connection; FormCreate does that and can report
// failure. The day passed in stays the reference for the default and predefined periods as long as
// the form lives.
TDatiGenForm::TDatiGenForm(const TRiepArgs& args, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_args(args), m_today(today) {
  setObjectName(QStringLiteral("DatiGenForm"));
  setWindowTitle(QStringLiteral("Periodo e file"));
  Year = quint16(today.year());
  Month = quint16(today.month());
  Day = quint16(today.day());
  buildPages();
  buildDatasets();
}

// The dates are kept only when the criterion is the last chosen period, because readDefaultPeriod
// reads D1 and D2 back in that case alone. ISO format makes the stored text independent of the
// user's locale.
TDatiGenForm::~TDatiGenForm() {
  if (DefaultPeriodChoice() == kPeriodoUltimo) {
    settings::UserRegistry reg;
    if (reg.OpenKey(QString::fromLatin1(RegistryKey), true)) {
      reg.WriteString(QStringLiteral("D1"), From().toString(Qt::ISODate));
      reg.WriteString(QStringLiteral("D2"), To().toString(Qt::ISODate));
    }
  }
  // Goes first because it was built on IBEmailImp and kbmEmailMsg, which the next step deletes.
  // Left to QWidget's destructor, the datasets would outlive the connections, since members are
  // destroyed before the base class deletes its children.
  delete QuorEmail;
  // The datasets go before the connections they use (members outlive no child).
  qDeleteAll(findChildren<ds::DataSet*>(Qt::FindDirectChildrenOnly));
  RxCheckListBox1->clear();
  m_files.clear();
}

// Creates the four pages and connects their signals. Initial values are set without touching the
// registry or any database, so this can run before FormCreate.
void TDatiGenForm::buildPages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // "Periodo"
  auto* periodo = new QWidget;
  periodo->setObjectName(QStringLiteral("TabPeriodo"));
  DateTimePicker1 = new ui::DateEdit(periodo, false);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker2 = new ui::DateEdit(periodo, false);
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker2->setDate(m_today);
  DateTimePicker1->setDate(m_today);
  // Qt emits editingFinished when the user ends an edit, not on setDate. Code that changes the
  // dates and wants the status text renewed must therefore call RxCheckListBox1ClickCheck itself,
  // as ListBox1Click does.
  for (QDateEdit* e : {DateTimePicker1, DateTimePicker2})
    connect(e, &QDateEdit::editingFinished, this, &TDatiGenForm::RxCheckListBox1ClickCheck);
  RxCheckListBox1 = new QListWidget(periodo);
  RxCheckListBox1->setObjectName(QStringLiteral("RxCheckListBox1"));
  // Fires for a tick set by the user and also for SetFileTicked, so a file unticked after a wrong
  // password renews the status text too.
  connect(RxCheckListBox1, &QListWidget::itemChanged, this, [this] { RxCheckListBox1ClickCheck(); });
  auto button = [periodo](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(periodo);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
  };
  SpeedButtonA = button("SpeedButtonA", QStringLiteral("A"), QStringLiteral("Apri File Avanzato"));
  SpeedButtonB = button("SpeedButtonB", QStringLiteral("B"), QStringLiteral("Apri File Breve"));
  SpeedButtonApri = button("SpeedButtonApri", QStringLiteral("+"), QStringLiteral("Apri File"));
  SpeedButtonRimuovi = button("SpeedButtonRimuovi", QStringLiteral("-"), QStringLiteral("Rimuovi File all'elenco"));
  connect(SpeedButtonA, &QToolButton::clicked, this, &TDatiGenForm::ApriFileAvanzatoClick);
  connect(SpeedButtonB, &QToolButton::clicked, this, &TDatiGenForm::ApriFileBreveClick);
  connect(SpeedButtonApri, &QToolButton::clicked, this, &TDatiGenForm::ApriFileClick);
  connect(SpeedButtonRimuovi, &QToolButton::clicked, this, &TDatiGenForm::RimuoviFileClick);
  ComboBoxFile = new QComboBox(periodo);
  ComboBoxFile->setObjectName(QStringLiteral("ComboBoxFile"));
  ComboBoxFile->addItems({QStringLiteral("Riepiloghi sui tutti i file aperti"),
                          QStringLiteral("Riepilogo sul file d'archiviazione contabilità")});
  ComboBoxFile->hide();
  // Index 0 stands for the open data files and index 1 for the accounting archive; ticking files
  // has a meaning only for the first, so the list is disabled for the other.
  connect(ComboBoxFile, &QComboBox::currentIndexChanged, this,
          [this](int i) { RxCheckListBox1->setEnabled(i == 0); });
  auto* dates = new QFormLayout;
  dates->addRow(QStringLiteral("Dal"), DateTimePicker1);
  dates->addRow(QStringLiteral("al"), DateTimePicker2);
  auto* buttons = new QHBoxLayout;
  for (QToolButton* b : {SpeedButtonA, SpeedButtonB, SpeedButtonApri, SpeedButtonRimuovi}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* pl = new QVBoxLayout(periodo);
  pl->addLayout(dates);
  pl->addWidget(new QLabel(QStringLiteral("File dati"), periodo));
  pl->addWidget(RxCheckListBox1, 1);
  pl->addLayout(buttons);
  pl->addWidget(ComboBoxFile);
  PageControl1->addTab(periodo, QStringLiteral("Periodo"));

  // "Predefiniti"
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->addItems(PredefinedPeriodNames());
  // The row number is passed on as the period's index, so the names must stay in the order
  // PredefinedPeriod counts them.
  connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { ListBox1Click(ListBox1->row(it)); });
  PageControl1->addTab(ListBox1, QStringLiteral("Predefiniti"));

  // "Criteri"
  auto* criteri = new QGroupBox(QStringLiteral("Scegli il periodo di tempo che vuoi sia caricato all'apertura dei riepiloghi contabili"));
  criteri->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1 = new QButtonGroup(criteri);
  auto* cl = new QVBoxLayout(criteri);
  // Ids run from 0 to 4 in the order of the texts and are compared with the kPeriodo constants.
  // They are also what RadioGroup1Click stores as IPeriodo, so reordering the texts would change
  // the meaning of choices already saved.
  int id = 0;
  for (const char* t : {"Giorno corrente", "Settimana Corrente", "Mese Corrente", "Anno corrente", "Ultimo periodo scelto"}) {
    auto* r = new QRadioButton(QString::fromUtf8(t), criteri);
    RadioGroup1->addButton(r, id++);
    cl->addWidget(r);
  }
  RadioGroup1->button(kPeriodoAnno)->setChecked(true);
  // idClicked follows a click, not setChecked, so presetting a button here or in readDefaultPeriod
  // does not write to the registry.
  connect(RadioGroup1, &QButtonGroup::idClicked, this, &TDatiGenForm::RadioGroup1Click);
  PageControl1->addTab(criteri, QStringLiteral("Criteri"));

  // "Intestazioni": the heading shown is the one the screens' reports print.
  TabIntestazioni = new richtext::THeadingBrowser;
  TabIntestazioni->setObjectName(QStringLiteral("TabIntestazioni"));
  TabIntestazioni->DBRichEditTestata->setReadOnly(true);
  PageControl1->addTab(TabIntestazioni, QStringLiteral("Intestazioni"));

  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(2, 2, 2, 2);
  l->addWidget(PageControl1);
  resize(320, 420);
}

// Prepares the queries without running them. All datasets made here share one configuration
// connection and one transaction, whose database is set later by OpenConfigurationData.
void TDatiGenForm::buildDatasets() {
  IBDatabaseConfig = std::make_unique<db::Database>();
  IBTransactionConfig = std::make_unique<db::Transaction>(IBDatabaseConfig.get());
  IBTransactionConfig->setParams(kConfigParams);
  IBDatabaseConfig->setDefaultTransaction(IBTransactionConfig.get());
  // The form is the parent of each dataset, which is how the destructor finds them as direct
  // children.
  auto make = [this](const char* name, const QString& sql) {
    auto* d = new ds::SqlDataSet(IBDatabaseConfig.get(), IBTransactionConfig.get(), this);
    d->setObjectName(QString::fromLatin1(name));
    d->setSelectSQL(sql);
    return d;
  };
  // The null test is needed because NO_RIEPILOGHI = 0 is not true for a null, and an operator
  // without a value is to be listed.
  IBDSOperatori = make("IBDSOperatori", QStringLiteral("select * from OPERATORI where (NO_RIEPILOGHI Is Null) or (NO_RIEPILOGHI = 0)"));
  IBDSTipologie = make("IBDSTipologie", QStringLiteral("select * from TIPOLOGIE"));
  IBCassaBanche = make("IBCassaBanche", QStringLiteral("select *  from CASSA_BANCHE  order by sigla"));
  IBSaldi = make("IBSaldi", QStringLiteral("select *  from SALDI"));
  IBConti = make("IBConti", QStringLiteral("select *  from Conti order by Tipo,Sigla"));
  IBTipoPag = make("IBTipoPag", QStringLiteral("select *  from TIPOPAG"));
  IBIntestazioni = make("IBIntestazioni", QStringLiteral("select * from INTESTAZIONI"));
  // :vista must be set before opening; OpenConfigurationData gives it "0" for the list of data
  // files.
  IBSQLDB = make("IBSQLDB", QStringLiteral("select * from DB where vista = :vista and finactive <> '1' order BY IDORDER"));
  IBImpCont = make("IBImpCont", QStringLiteral("select ID,GDB_CONT,NO_STUDISETT,costo_orario,NO_SUDDCONTI,PERC_INPS,PERC_RA,"
                                               "IMPMINBOLLO,BOLLO,DATA_CONSOLID from IMP_CONTAB"));
  IBPwd = make("IBPwd", QStringLiteral("select * from PWD"));
  IBImpClin = make("IBImpClin", QStringLiteral("select LAST_CHANGEREPORT, ALIASP,IDLE_TIMER,NO_STAMPEFR4,LABEL_FATTURE  from IMP_CLINICA"));
  IBStampe = make("IBStampe", QStringLiteral("select * from STAMPE"));
  IB_IMPIMG = make("IB_IMPIMG", QStringLiteral("select * from IMP_IMMAGINI"));
  IBEmailImp = make("IBEmailImp", QStringLiteral("select * from IMP_MODULE where ID=22"));
  IBIva = make("IBIva", QStringLiteral("select * from iva"));
  IBControlloGestione = make("IBControlloGestione", QStringLiteral("Select * from Controllo_gestione order by descrizione"));
  MemLetterERicette = make("MemLetterERicette", QStringLiteral("select * from DOCUMENTI"));
  IBStudiSettore = make("IBStudiSettore", QStringLiteral("select * from STUDISETT order by SIGLA"));
  buildPaymentDatasets();
  // Held in memory, so it needs no connection. Its fields must exist before FormCreate hands it to
  // TQuorEmail.
  kbmEmailMsg = new ds::MemDataSet(this);
  kbmEmailMsg->setObjectName(QStringLiteral("kbmEmailMsg"));
  kbmEmailMsg->addField(QStringLiteral("C0"), ds::FieldType::String, 100);
  kbmEmailMsg->addField(QStringLiteral("C1"), ds::FieldType::Memo);
  kbmEmailMsg->addField(QStringLiteral("C2"), ds::FieldType::String, 30);

  // Only created here: OpenConfigurationData sets its name from GDB_CONT, and ArchiveDatabase
  // opens it on demand.
  IBDatabaseArch = std::make_unique<db::Database>();
  IBTransactionArch = std::make_unique<db::Transaction>(IBDatabaseArch.get());
  IBDatabaseArch->setDefaultTransaction(IBTransactionArch.get());
}

// These datasets work on a patient data file, not on the configuration database, so they start
// without a connection and SetPaymentDatabase supplies one.
void TDatiGenForm::buildPaymentDatasets() {
  auto make = [this](const char* name, const QString& sql, const QString& table) {
    auto* d = new ds::SqlDataSet(this);
    d->setObjectName(QString::fromLatin1(name));
    d->setSelectSQL(sql);
    MakeTableWritable(*d, table);
    return d;
  };
  // Selects a movement by its own key together with the client's code, while IBContabPag below
  // takes all those of one client's card in date order.
  IBContabMov = make("IBContabMov",
                     QStringLiteral("select * from CONTAB where AUTOID = :AUTOID and CODICE_CLIENTE = :CODICE_CLIENTE"),
                     QStringLiteral("CONTAB"));
  IBContabPag = make("IBContabPag",
                     QStringLiteral("select * from CONTAB where CODICE_CLIENTE = :CODICE_CLIENTE and "
                                    "NUMERO_CARTELLA = :NUMERO_CARTELLA order by Data"),
                     QStringLiteral("CONTAB"));
  IBDetPag = make("IBDetPag",
                  QStringLiteral("select * from DETTAGLIOFAT where CODICE_CLIENTE = :CODICE_CLIENTE and "
                                 "NUMERO_CARTELLA = :NUMERO_CARTELLA and AUTOID = :AUTOID"),
                  QStringLiteral("DETTAGLIOFAT"));
  // The three parameters of the detail query carry the names of fields in IBContabPag, so the
  // lines shown are those of the payment it stands on.
  IBDetPag->setMasterSource(IBContabPag);
  // Takes the key from the generator as soon as a record is begun, so detail lines can refer to it
  // before it is posted. Firebird does not roll generators back, so an abandoned record leaves a
  // gap in the numbers. Without an AUTOID field or an open connection the key is left unset. The
  // cast requires that only SqlDataSet objects get this handler.
  const auto newKey = [](ds::DataSet& d) {
    auto& s = static_cast<ds::SqlDataSet&>(d);
    if (ds::Field* f = d.findField(QStringLiteral("AUTOID")); f && s.database() && s.database()->connected())
      f->setValue(db::generatorValue(s.database(), s.transaction(), QStringLiteral("COD_CONTAB_GEN"), 1));
  };
  IBContabPag->onNewRecord = newKey;
  // A movement typed from a summary: today, on the cash desk, account and heading the lists stand on.
  IBContabMov->onNewRecord = [this, newKey](ds::DataSet& d) {
    newKey(d);
    // A closed or empty list yields an invalid QVariant, which the loop below skips, so that
    // column keeps whatever it had.
    const auto current = [](ds::DataSet* list) {
      return list->active() && !list->isEmpty() ? list->fieldByName(QStringLiteral("SIGLA")).value() : QVariant();
    };
    // The date is read from the clock when the record is begun, not from m_today, which would be
    // out of date in a program left open overnight.
    const std::pair<const char*, QVariant> values[] = {{"DATA", QDate::currentDate()},
                                                        {"CASSA_BANCA", current(IBCassaBanche)},
                                                        {"CONTO", current(IBConti)},
                                                        {"INTESTAZIONE", current(IBIntestazioni)}};
    for (const auto& [column, value] : values)
      if (ds::Field* f = d.findField(QString::fromLatin1(column)); f && value.isValid()) f->setValue(value);
  };
  // A detail line belongs to the payment IBContabPag stands on.
  IBDetPag->onNewRecord = [this](ds::DataSet& d) {
    // Copies the three columns by which the detail query selects; a line lacking them would not
    // appear under its payment.
    for (const char* c : {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID"})
      if (ds::Field* f = d.findField(QString::fromLatin1(c))) f->setValue(IBContabPag->fieldByName(QString::fromLatin1(c)).value());
    if (ds::Field* q = d.findField(QStringLiteral("Q"))) q->setValue(IBContabPag->fieldByName(QStringLiteral("TIPO")).value());
    // The number always starts at 1 here; existing lines are not counted.
    if (ds::Field* p = d.findField(QStringLiteral("PROGRESSIVO"))) p->setAsInteger(1);
  };
}

void TDatiGenForm::SetPaymentDatabase(db::Database* file) {
  // The detail set comes first, so it is closed before the master it depends on. A dataset already
  // on this file is skipped and keeps its rows and position; the others are closed before the
  // switch and lose the former file's transaction.
  for (ds::SqlDataSet* d : {IBDetPag, IBContabPag, IBContabMov}) {
    if (d->database() == file) continue;
    d->close();
    d->setDatabase(file);
    d->setTransaction(nullptr);
  }
}

// ---- creation

void TDatiGenForm::readDefaultPeriod() {
  // The current year applies when nothing is stored. The key is opened without being created, so
  // merely starting the program leaves the registry as it was.
  int choice = kPeriodoAnno;
  QDate d1, d2;
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(RegistryKey), false)) {
    if (reg.ValueExists(QStringLiteral("IPeriodo"))) choice = reg.ReadInteger(QStringLiteral("IPeriodo"), kPeriodoAnno);
    // Missing or unreadable dates become invalid QDate values, which are passed on to
    // DefaultPeriod.
    if (choice == kPeriodoUltimo) {
      d1 = QDate::fromString(reg.ReadString(QStringLiteral("D1")), Qt::ISODate);
      d2 = QDate::fromString(reg.ReadString(QStringLiteral("D2")), Qt::ISODate);
    }
  }
  // A stored number with no matching button, such as 9 or -1, falls back to the year; button()
  // would otherwise return null on the next line.
  if (choice < kPeriodoGiorno || choice > kPeriodoUltimo) choice = kPeriodoAnno;
  RadioGroup1->button(choice)->setChecked(true);
  const TRiepPeriod p = DefaultPeriod(choice, m_today, d1, d2);
  SetPeriod(p.from, p.to);
}

// Must run once after construction and before the form is used. The order counts: the period needs
// no database, the section checks need the configuration open, and the data files are listed only
// after those checks succeed. On false, why, if given, receives the reason.
bool TDatiGenForm::FormCreate(QString* why) {
  // Placement: at the right edge, 25 pixels from the top, until the user moves it.
  if (const QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().right() - width(), 25);
  ui::RestoreFormPlacement(this, QStringLiteral("Riep cont"));
  readDefaultPeriod();
  // Created before OpenConfigurationData, which calls LeggiImpostazioni on it.
  QuorEmail = new TQuorEmail(IBEmailImp, kbmEmailMsg);
  if (!OpenConfigurationData()) {
    if (why) *why = QStringLiteral("Database di configurazione non raggiungibile");
    return false;
  }
  // Each section is checked only when the start arguments ask for it: 2 for the accounting
  // summaries, 4 for the personal records. If both are asked for, both must open.
  if (m_args.contab && !CanOpenSection(2)) {
    if (why) *why = QStringLiteral("Sezione dei riepiloghi contabili non accessibile");
    return false;
  }
  if (m_args.anag && !CanOpenSection(4)) {
    if (why) *why = QStringLiteral("Sezione delle anagrafiche non accessibile");
    return false;
  }
  // Each dataset has its own try block, so a failure of the first does not keep the second from
  // opening, and neither stops the program.
  for (ds::SqlDataSet* d : {IBImpClin, IBStampe}) {
    try {
      d->open();
    } catch (const std::exception&) {
      // Read again by those who need them.
    }
  }
  listDataFiles();
  PageControl1->setCurrentIndex(0);
  return true;
}

bool TDatiGenForm::OpenConfigurationData() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Puts the cursor back on both returns, and also if an exception of another type leaves the
  // method.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // One failure anywhere in this block makes the whole configuration count as unreachable: the
  // cause goes to the log and the caller gets only false.
  try {
    SetupConfigDatabase(*IBDatabaseConfig);
    IBDatabaseConfig->open();
    // fetchAll reads each list to its end now, so that later searches and row counts do not depend
    // on how far a grid has scrolled.
    for (ds::SqlDataSet* d : {IBDSOperatori, IBDSTipologie, IBCassaBanche, IBSaldi, IBConti, IBTipoPag, IBIntestazioni}) {
      d->open();
      d->fetchAll();
    }
    TabIntestazioni->Bind(IBIntestazioni);
    IBSQLDB->setParam(QStringLiteral("vista"), QStringLiteral("0"));
    IBSQLDB->open();
    IBImpCont->open();
    // An empty table or a blank GDB_CONT leaves the archive database without a name. Otherwise
    // only its settings are made here, so an unreachable archive does not hold up the start.
    const QString archive = IBImpCont->isEmpty() ? QString() : IBImpCont->fieldByName(QStringLiteral("GDB_CONT")).asString();
    if (!archive.trimmed().isEmpty()) SetupDatabaseFromName(*IBDatabaseArch, archive);
    IBImpCont->close();
    QuorEmail->LeggiImpostazioni();
    return true;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Database di configurazione: %1").arg(QString::fromUtf8(e.what()));
    return false;
  }
}

// Can be called repeatedly: an open list is not queried again, only read to its end.
void TDatiGenForm::LoadAccounts() {
  if (!IBConti->active()) IBConti->open();
  IBConti->fetchAll();
}

bool TDatiGenForm::CanOpenSection(int section) {
  // A section without its row refuses the program, even with no password set.
  const bool ok = CheckSectionPassword(*IBPwd, IBDatabaseConfig.get(), IBTransactionConfig.get(), section, false,
                                       LoadLocalizedString(45116));
  // Closed whatever the result, so the next section check starts from a closed dataset.
  IBPwd->close();
  return ok;
}

// ---- period

QDate TDatiGenForm::From() const { return DateTimePicker1->date(); }
QDate TDatiGenForm::To() const { return DateTimePicker2->date(); }

// Changes the two dates silently. Callers that want the status text or a reload to follow must
// trigger them, as ListBox1Click does.
void TDatiGenForm::SetPeriod(const QDate& from, const QDate& to) {
  DateTimePicker1->setDate(from);
  DateTimePicker2->setDate(to);
}

QString TDatiGenForm::PeriodText() const {
  QString text = LoadLocalizedString(52100);
  const QString a = From().toString(QStringLiteral("dd/MM/yyyy")), b = To().toString(QStringLiteral("dd/MM/yyyy"));
  // The localized text is used only if it has exactly two placeholders; otherwise the dates are
  // joined with a dash.
  if (text.count(QLatin1String("%s")) != 2) return a + QStringLiteral(" - ") + b;
  const int i = text.indexOf(QLatin1String("%s"));
  text.replace(i, 2, a);
  // The search resumes after the inserted date. With "Dal %s al %s" the first placeholder is at 4
  // and the date is 10 characters long, so the second is looked for from 14.
  text.replace(text.indexOf(QLatin1String("%s"), i + a.size()), 2, b);
  return text;
}

// Only announces the period; no file is read here. It serves the date fields, the ticks and the
// adding or removing of files alike.
void TDatiGenForm::RxCheckListBox1ClickCheck() { emit StatusText(PeriodText()); }

void TDatiGenForm::ListBox1Click(int index) {
  const TRiepPeriod p = PredefinedPeriod(index, m_today);
  // An index without a valid period is ignored, leaving the dates as they were and sending no
  // signal.
  if (!p.from.isValid()) return;
  SetPeriod(p.from, p.to);
  RxCheckListBox1ClickCheck();
  // Sent last, so that listeners find the new dates already in From and To.
  emit PeriodChosen();
}

void TDatiGenForm::RadioGroup1Click(int index) {
  // After a click the button is already checked; this line matters when the method is called from
  // code.
  if (QAbstractButton* b = RadioGroup1->button(index)) b->setChecked(true);
  settings::UserRegistry reg;
  // The choice is saved at once, creating the key if needed, whereas the dates of the last period
  // wait for the destructor.
  if (reg.OpenKey(QString::fromLatin1(RegistryKey), true)) reg.WriteInteger(QStringLiteral("IPeriodo"), index);
}

// QButtonGroup returns -1 when nothing is checked, but buildPages has already checked one button.
int TDatiGenForm::DefaultPeriodChoice() const { return RadioGroup1->checkedId(); }

// With hideEvent, tells listeners whether the form is on screen, however it was shown or hidden.
void TDatiGenForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  emit VisibilityChanged(true);
}

void TDatiGenForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  emit VisibilityChanged(false);
}

// Qt sends this event on closing, not on a plain hide, so hiding the form does not save its
// position. The name must be the one FormCreate restores from.
void TDatiGenForm::closeEvent(QCloseEvent* e) {
  ui::SaveFormPlacement(this, QStringLiteral("Riep cont"));
  QWidget::closeEvent(e);
}
