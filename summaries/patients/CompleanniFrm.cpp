/*
 * Shows the patients whose birthday falls between two dates, lets the user message them or open
 * one in the main program, and prints letters to them. The constructor builds the widgets,
 * restores the saved span and loads once; later loads come from a click in either date's calendar.
 * Avvia copies the dates into the birthday list, whose table the grid, the SMS and e-mail actions
 * and the report share, and then saves them. The chosen letter is simply the current record of the
 * letters dataset, read while the report prints.
 */
#include "CompleanniFrm.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "PatientListActions.h"
#include "PatientScreens.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// Text that is not an ISO date gives an invalid QDate, which the constructor takes as no saved
// value and keeps its default.
QDate readDate(const settings::UserRegistry& reg, const char* name) {
  return QDate::fromString(reg.ReadString(QString::fromLatin1(name)), Qt::ISODate);
}

}  // namespace

TCompleanniFrm::TCompleanniFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("CompleanniFrm"));
  setWindowTitle(QStringLiteral("Compleanni"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Scelta periodo")));
  top->addWidget(new QLabel(QStringLiteral("dal")));
  DateTimePicker1 = new QDateEdit;
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setCalendarPopup(true);
  top->addWidget(DateTimePicker1);
  top->addWidget(new QLabel(QStringLiteral("al")));
  DateTimePicker2 = new QDateEdit;
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker2->setCalendarPopup(true);
  top->addWidget(DateTimePicker2);
  SpeedButtonSms = ListButton("SpeedButtonSms", QStringLiteral("Invia Sms"), QStringLiteral("Prepare l'elenco degli sms da inviare"));
  SpeedButtonSms->setEnabled(false);
  SpeedButton2 = ListButton("SpeedButton2", QStringLiteral("Scelta lettera"), QString());
  SpeedButton4 = ListButton("SpeedButton4", QStringLiteral("Invia email"), QStringLiteral("Prepare l'elenco delle email da inviare"));
  SpeedButton5 = ListButton("SpeedButton5", QStringLiteral("Apri Anagrafica"), QStringLiteral("Cartella clinica del paziente"));
  for (QToolButton* b : {SpeedButtonSms, SpeedButton2, SpeedButton4, SpeedButton5}) top->addWidget(b);
  top->addStretch(1);
  outer->addLayout(top);

  ds::MemDataSet& t = birthdays.dxMemData1;
  cxGrid1Compleanni = new ui::TGridView;
  cxGrid1Compleanni->setObjectName(QStringLiteral("cxGrid1Compleanni"));
  cxGrid1Compleanni->setDataSet(&t, {"Cognome", "Nome", "Indirizzo", "Citta", "Provincia", "Cap", "Sms", "DataNascita", "Eta",
                                     "TelCell", "nFile", "email"});
  SetColumnCaptions(*cxGrid1Compleanni, {{"DataNascita", QStringLiteral("Nato il")}, {"nFile", QStringLiteral("File")},
                                         {"Citta", QStringLiteral("Città")},         {"Eta", QStringLiteral("Età")},
                                         {"Cap", QStringLiteral("CAP")},             {"TelCell", QStringLiteral("Tel. Cell.")},
                                         {"email", QStringLiteral("Email")}});
  for (int i = 0; i < t.fieldCount(); ++i) t.field(i).setReadOnly(true);
  cxGrid1Compleanni->table()->setItemDelegate(new TPatientListDelegate(cxGrid1Compleanni));
  outer->addWidget(cxGrid1Compleanni, 1);

  // Without a period form there is no configuration database to read letters from:
  // MemLetterERicette stays null and the letter button is disabled.
  TDatiGenForm* form = PeriodForm();
  if (form) {
    MemLetterERicette = new ds::SqlDataSet(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get(), this);
    MemLetterERicette->setObjectName(QStringLiteral("MemLetterERicette"));
    MemLetterERicette->setSelectSQL(QStringLiteral("select * from DOCUMENTI"));
    try {
      // A failure to open DOCUMENTI is swallowed so the screen still opens; the test on active()
      // below then disables the letter button.
      MemLetterERicette->open();
    } catch (const std::exception&) {
    }
  }
  SpeedButton2->setEnabled(MemLetterERicette && MemLetterERicette->active());
  cxGrid = {cxGrid1Compleanni, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Compleanni"), QString(), QString()};
  InitGridViews(cxGrid1Compleanni, nullptr);

  // Yesterday to today is the default span; each date is replaced on its own when a valid one was
  // saved.
  const QDate today = QDate::currentDate();
  DateTimePicker1->setDate(today.addDays(-1));
  DateTimePicker2->setDate(today);
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), false)) {
    if (const QDate d = readDate(reg, "Data2C"); d.isValid()) DateTimePicker2->setDate(d);
    if (const QDate d = readDate(reg, "Data1C"); d.isValid()) DateTimePicker1->setDate(d);
  }
  // Has to follow the restored dates, because Avvia writes the pickers' values to the registry and
  // would otherwise overwrite the saved span with the defaults.
  Avvia();

  // The name has to match the one in PrepareReport's Suffisso expression.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &t);
  frxReport = &frxReport1;
  frxDBDS1 = &t;
  // Rich2, in whatever letter case, gets the bytes of the current letter just before it prints;
  // without an open, non-empty letters dataset it keeps the template's own content.
  frxReport1.OnBeforePrint = [this](rpt::ReportObject& o) {
    if (o.kind == rpt::ObjectKind::RichText && o.name.compare(QLatin1String("Rich2"), Qt::CaseInsensitive) == 0 &&
        MemLetterERicette && MemLetterERicette->active() && !MemLetterERicette->isEmpty())
      o.data = MemLetterERicette->fieldByName(QStringLiteral("TESTO")).asBytes();
  };
  LoadTemplates(QStringLiteral("Compleanni"));

  // calendarWidget() is null unless the calendar popup was switched on, so the setCalendarPopup
  // calls above are needed. A click on a day reloads through this connection; the setDate calls in
  // the constructor do not.
  for (QDateEdit* e : {DateTimePicker1, DateTimePicker2})
    connect(e->calendarWidget(), &QCalendarWidget::clicked, this, &TCompleanniFrm::Avvia);
  connect(SpeedButtonSms, &QToolButton::clicked, this, [this] { SendSmsToList(&birthdays.dxMemData1); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { ShowSceltaInvio(&birthdays.dxMemData1, this); });
  connect(SpeedButton2, &QToolButton::clicked, this, &TCompleanniFrm::SpeedButton2Click);
  connect(SpeedButton5, &QToolButton::clicked, this, &TCompleanniFrm::SpeedButton5Click);
}

// Called here while birthdays and frxReport1 still exist; they are destroyed after this body ends.
TCompleanniFrm::~TCompleanniFrm() { Destroy(); }

void TCompleanniFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  // Off until the load is over, then on again only if the list has someone to write to.
  SpeedButtonSms->setEnabled(false);
  // A start later than the end is accepted here; NelPeriodo then matches nobody and the list is
  // empty.
  birthdays.D1 = DateTimePicker1->date();
  birthdays.D2 = DateTimePicker2->date();
  birthdays.today = QDate::currentDate();
  if (form) {
    const std::vector<db::Database*> files = TickedFiles(*form);
    TRiepLoad load(this, form);
    birthdays.onFileError = load.FileError();
    birthdays.stopRequested = load.Stop();
    birthdays.dxMemData1.disableControls();
    birthdays.Load(files);
    birthdays.dxMemData1.enableControls();
    load.Finish(birthdays.stopped);
  }
  SpeedButtonSms->setEnabled(!birthdays.dxMemData1.isEmpty());
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true)) {
    reg.WriteString(QStringLiteral("Data1C"), birthdays.D1.toString(Qt::ISODate));
    reg.WriteString(QStringLiteral("Data2C"), birthdays.D2.toString(Qt::ISODate));
  }
}

void TCompleanniFrm::PrepareReport() {
  // not the base: the grid's filter does not reach the letters
  PopolaVariabili();
  if (!frxReport1.VariableExists(QStringLiteral("Suffisso"))) frxReport1.AddVariable(QStringLiteral("Suffisso"));
  frxReport1.SetVariable(QStringLiteral("Suffisso"), QStringLiteral("<dxMemData1.\"Suffisso\">"));
}

void TCompleanniFrm::SpeedButton2Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form || !MemLetterERicette) return;
  TLetteraScegliDlg dlg(*form, this);
  // With titles present one is made current beforehand, so closing the dialog straight away still
  // yields a letter.
  if (dlg.ListTitoli->count() > 0 && !dlg.ListTitoli->currentItem()) dlg.ListTitoli->setCurrentRow(0);
  dlg.exec();
  // Moving the dataset to the chosen ID is the whole effect of the choice, since the print hook
  // reads the current record.
  if (QListWidgetItem* it = dlg.ListTitoli->currentItem())
    MemLetterERicette->locate(QStringLiteral("ID"), it->data(Qt::UserRole).toInt());
}

void TCompleanniFrm::SpeedButton5Click() {
  OpenPatientOfRow(birthdays.dxMemData1);
}
