/*
 * Gives the folder screens their shared controls, grid setup, load and report. A screen adds its
 * controls, sets the grid's columns and then calls BindGrid, which ties grid and report to the
 * list's dxMemData1. Each run goes through RunLoad, which refills that table from the ticked
 * files. m_preview links the address box, the appointment filter and the load: it names the column
 * shown under the rows, and RestorePreview brings it back to TotIndirizzo.
 */
#include "FolderScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "AccountScreens.h"
#include "DatiGenForm.h"
#include "FolderLists.h"
#include "GridView.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"

void SetFolderCaptions(ui::TGridView& view) {
  // Captions are found by field name, so a field renamed in the list must be renamed here too.
  SetColumnCaptions(view, {{"nFile", QStringLiteral("File")},
                           {"Inviato_da", QStringLiteral("Inviato da")},
                           {"Convenzionato", QStringLiteral("Conv.")},
                           {"deposito_data", QStringLiteral("Dep. Data")},
                           {"deposito_importo", QStringLiteral("Imp. Dep.")},
                           {"SaldoDetrDep", QStringLiteral("Saldo Netto Deposito")},
                           {"TotIndirizzo", QStringLiteral("Indirizzo")}});
}

// The list is held by reference and must outlive the screen.
TFolderScreen::TFolderScreen(TFolderReading& list, QWidget* parent) : TRiepForm(parent), m_list(list) {
  RunAppDialog = [](TProvaAppDlg& d) { d.exec(); };
}

void TFolderScreen::AddTimeChoice(QHBoxLayout* row) {
  ComboBoxTempo = new QComboBox;
  ComboBoxTempo->setObjectName(QStringLiteral("ComboBoxTempo"));
  // The position of each entry is the value of TFolderFilter::tempo: 0 for every folder, 1 for the
  // period. ReadCommonFilter copies the index as it is, so the order must not change.
  ComboBoxTempo->addItems({QStringLiteral("Tutti i pazienti"), QStringLiteral("Data apert. cartelle nel periodo selez.")});
  row->addWidget(ComboBoxTempo);
}

void TFolderScreen::AddTextFilters(QHBoxLayout* row) {
  // The controls are created without a parent; they get one from the widget that carries the row's
  // layout.
  auto edit = [row](const char* name, const QString& label) {
    row->addWidget(new QLabel(label));
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(120);
    row->addWidget(e);
    return e;
  };
  EditInv = edit("EditInv", QStringLiteral("Inviato da"));
  EditConv = edit("EditConv", QStringLiteral("Conv."));
}

void TFolderScreen::AddButtons(QHBoxLayout* row, bool appointments, bool letter, bool filtra) {
  CheckBox1 = new QCheckBox(QStringLiteral("Indirizzo"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  // Ticked before the signal is connected, so CheckBox1Click does not run while the controls are
  // still being built. BindGrid applies the state later.
  CheckBox1->setChecked(true);
  row->addWidget(CheckBox1);
  connect(CheckBox1, &QCheckBox::toggled, this, &TFolderScreen::CheckBox1Click);
  // Without filtra CheckBox2 stays null, which is why it is tested before each use. The buttons
  // left out below stay null in the same way.
  if (filtra) {
    CheckBox2 = new QCheckBox(QStringLiteral("Filtra"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    row->addWidget(CheckBox2);
    connect(CheckBox2, &QCheckBox::toggled, this, &TFolderScreen::CheckBox2Click);
  }
  // One helper serves all the commands, because each slot is a TFolderScreen method without
  // parameters; Qt drops the checked flag that clicked sends.
  auto button = [this, row](const char* name, const QString& text, const QString& hint, void (TFolderScreen::*slot)()) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    row->addWidget(b);
    connect(b, &QToolButton::clicked, this, slot);
    return b;
  };
  if (appointments)
    SpeedButton1 = button("SpeedButton1", QStringLiteral("Appuntamenti"),
                          QStringLiteral("Mostra solo i pazienti che non hanno più appuntamenti in agenda"),
                          &TFolderScreen::SpeedButton1Click);
  const QString smsHint = QStringLiteral("Prepare l'elenco degli sms da inviare");
  SpeedButtonSms = button("SpeedButtonSms", QStringLiteral("Invia Sms"), smsHint, &TFolderScreen::SpeedButtonSmsClick);
  SpeedButton4 = button("SpeedButton4", QStringLiteral("Invia email"), smsHint, &TFolderScreen::SpeedButton4Click);
  if (letter)
    SpeedButton2 = button("SpeedButton2", QStringLiteral("Scelta lettera"),
                          QStringLiteral("Scegli il documento da stampare come lettera circolare"),
                          &TFolderScreen::SpeedButton2Click);
  BtnOpenPaz = button("BtnOpenPaz", QStringLiteral("Apri Paziente"), QStringLiteral("Cartella clinica del paziente"),
                      &TFolderScreen::BtnOpenPazClick);
}

// Needs grid with its columns set, and CheckBox1 from AddButtons, since both are used here without
// a test.
void TFolderScreen::BindGrid(const QString& exportName, const QString& group, bool withTotals) {
  cxGrid = {grid, nullptr, nullptr};
  dxDBGridReport = {exportName, QString(), QString()};
  InitGridViews(grid, nullptr);
  // These columns start hidden but stay in the grid, so they can be shown later. A field without a
  // column gives a negative index and is passed over.
  for (const char* f : {"App", "deposito_data", "deposito_importo", "SaldoDetrDep"}) {
    const int c = grid->columnOfField(QString::fromLatin1(f));
    if (c >= 0) grid->table()->setColumnHidden(c, true);
  }
  // The letters table is opened only if it is not open yet. A standard exception from opening it
  // ends here, and the grid and report are still set up.
  if (TDatiGenForm* form = PeriodForm()) try {
      if (!form->MemLetterERicette->active()) form->MemLetterERicette->open();
    } catch (const std::exception&) {
    }
  // The report reads the same memory table as the grid, so it prints from the rows of the last
  // load. Templates find it under the name "dxMemData1".
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &m_list.dxMemData1);
  frxReport = &frxReport1;
  frxDBDS1 = &m_list.dxMemData1;
  Q_UNUSED(withTotals);
  LoadTemplates(group);
  // The box was ticked before its signal was connected, so its state has to be applied to the grid
  // by hand.
  CheckBox1Click();
  // column filtering only while "Filtra" is ticked
  if (CheckBox2) CheckBox2Click();
}

// Needs AddTimeChoice and AddTextFilters to have run, as their controls are read without a test.
void TFolderScreen::ReadCommonFilter(folders::TFolderFilter& f, QComboBox* stato) const {
  TDatiGenForm* form = PeriodForm();
  f.tempo = ComboBoxTempo->currentIndex();
  // Without a period form the dates are null; they matter only when tempo is 1.
  f.D1 = form ? form->From() : QDate();
  f.D2 = form ? form->To() : QDate();
  // The list order of stato must follow TFolderFilter::stato. With no such box, f.stato keeps the
  // value it had.
  if (stato) f.stato = stato->currentIndex();
  f.inviato = EditInv->text();
  f.conv = EditConv->text();
}

QString TFolderScreen::TempoText() const { return ComboBoxTempo ? ComboBoxTempo->currentText() : QString(); }

void TFolderScreen::PrepareReport() {
  TRiepForm::PrepareReport();
  PopolaVariabili();
  // The text comes from the screen's own Condizione() and is passed through QuotedString before it
  // is set.
  frxReport1.SetVariable(QStringLiteral("Condizione"), rpt::Report::QuotedString(Condizione()));
}

void TFolderScreen::RestorePreview() {
  // Hides the appointment column before the address returns, so that the two are never left
  // visible together.
  if (m_preview != QLatin1String("TotIndirizzo")) {
    const int c = grid->columnOfField(m_preview);
    if (c >= 0) grid->table()->setColumnHidden(c, true);
    m_preview = QStringLiteral("TotIndirizzo");
  }
  CheckBox1->setEnabled(true);
  // Must follow the reset of m_preview, because CheckBox1Click does nothing while another column
  // is the preview. If the box is not ticked, the address stays hidden as well.
  CheckBox1Click();
}

void TFolderScreen::CheckBox1Click() {
  // While App is shown under the rows, a click on the box changes nothing in the grid. The tick is
  // kept and takes effect at the next RestorePreview.
  if (m_preview != QLatin1String("TotIndirizzo")) return;
  const int c = grid->columnOfField(QStringLiteral("TotIndirizzo"));
  if (c >= 0) grid->table()->setColumnHidden(c, !CheckBox1->isChecked());
}

void TFolderScreen::CheckBox2Click() { grid->setFilterRowVisible(CheckBox2 && CheckBox2->isChecked()); }

void TFolderScreen::RunLoad() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The cursor is restored by a destructor, so it comes back on an early exit or an exception too.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  // Done before the load, so an appointment column left from an earlier filter does not stay under
  // the new rows.
  RestorePreview();
  // The new rows arrive in the list's own order, so a sort mark from the previous run would no
  // longer be true.
  grid->clearSortIndicator();
  const std::vector<db::Database*> files = TickedFiles(*form);
  TRiepLoad load(this, form);
  // Both hooks come from this run's load object, so they are set again on every run, before Load
  // uses them.
  m_list.onFileError = load.FileError();
  m_list.stopRequested = load.Stop();
  m_list.dxMemData1.disableControls();
  // Controls stay off while the rows are filled, so the grid does not follow each one. Locals are
  // destroyed in reverse order: the table's controls come back first, then load ends, then the
  // cursor is restored.
  struct Enable {
    ds::DataSet& t;
    ~Enable() { t.enableControls(); }
  } enable{m_list.dxMemData1};
  m_list.Load(files);
  load.Finish(m_list.stopped);
}

void TFolderScreen::BtnOpenPazClick() {
  ds::DataSet& t = m_list.dxMemData1;
  // Without an open table and a current row there is no badge to read, so the command does
  // nothing.
  if (!t.active() || t.isEmpty() || t.eof()) return;
  OpenPatientInMainProgram(t.fieldByName(QStringLiteral("Badge")).asString());
}

void TFolderScreen::SpeedButton1Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  // A second run of the filter starts from the address line, with App hidden. That makes the
  // visibility test at the end tell the result of this run only.
  RestorePreview();
  try {
    TProvaAppDlg dlg(*form, this);
    // The dialog works on the screen's own table and grid, and is told to use the App column for
    // its result.
    dlg.dxMemData1 = &m_list.dxMemData1;
    dlg.cxDBGrid = grid;
    dlg.previewCol = QStringLiteral("App");
    RunAppDialog(dlg);
  } catch (const std::exception& e) {
    // After the message the method goes on to the column test. If App is still hidden, m_preview
    // keeps TotIndirizzo and the address line stays.
    ui::error(QStringLiteral("Filtro appuntamenti non eseguito:\n") + QString::fromUtf8(e.what()));
  }
  // the filter shows the appointment under the rows in place of the address
  const int app = grid->columnOfField(QStringLiteral("App"));
  if (app >= 0 && !grid->table()->isColumnHidden(app)) {
    // From here the address box has no effect until RestorePreview runs, at the next load or the
    // next use of this filter.
    m_preview = QStringLiteral("App");
    const int c = grid->columnOfField(QStringLiteral("TotIndirizzo"));
    if (c >= 0) grid->table()->setColumnHidden(c, true);
  }
}

void TFolderScreen::SpeedButtonSmsClick() { SendSmsToList(&m_list.dxMemData1, 0); }

void TFolderScreen::SpeedButton4Click() { ShowSceltaInvio(&m_list.dxMemData1, this); }

void TFolderScreen::SpeedButton2Click() {
  // The letter choice needs the period form; without one the click does nothing.
  if (TDatiGenForm* form = PeriodForm()) SceltaLettera(*form, this);
}
