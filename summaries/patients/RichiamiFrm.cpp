/*
 * Shows the recalls list with its filters, row colours, report and the actions on its rows. Avvia
 * copies the filter controls, loads the ticked files into the in-memory table of recalls, and the
 * grid and the report both read that table. A double click moves the table to the clicked row and
 * queues a message that opens the recall's dialog on its own data file; a confirmed dialog commits
 * and loads the list again. The address and appointment columns share one preview slot, remembered
 * in m_preview and switched by a check box.
 */
#include "RichiamiFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DMTableSql.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "PatientListActions.h"
#include "PatientListRules.h"
#include "PatientScreens.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "Richiami.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"

namespace {

// Gives the localized string, or the built-in UTF-8 text when the string comes back empty.
QString text(int n, const char* fallback) {
  const QString t = LoadLocalizedString(n);
  return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

}  // namespace

TRichiamiFrm::TRichiamiFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("RichiamiFrm"));
  setWindowTitle(QStringLiteral("Richiami"));
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QGridLayout;
  ComboBoxTempo = new QComboBox;
  ComboBoxTempo->setObjectName(QStringLiteral("ComboBoxTempo"));
  ComboBoxAnno = new QComboBox;
  ComboBoxAnno->setObjectName(QStringLiteral("ComboBoxAnno"));
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  ComboBoxStato = new QComboBox;
  ComboBoxStato->setObjectName(QStringLiteral("ComboBoxStato"));
  ComboBoxStato->addItems({QStringLiteral("Non Attivi"), QStringLiteral("Attivi"), QStringLiteral("Conclusi")});
  // The item positions double as the IN_RICHIAMO values (0 not active, 1 active, 2 ended), so the
  // order of the items must not change; the list starts on the active ones.
  ComboBoxStato->setCurrentIndex(1);
  CBVenuti = new QComboBox;
  CBVenuti->setObjectName(QStringLiteral("CBVenuti"));
  CBVenuti->addItems({QStringLiteral("Mostra Tutti"), QStringLiteral("Mostra Solo Venuti Ultimo richiamo"),
                      QStringLiteral("Mostra Non Venuti Ultimo richiamo")});
  // Starts with nothing chosen; Avvia reads the -1 as 0, every recall.
  CBVenuti->setCurrentIndex(-1);
  CheckBox1 = new QCheckBox(QStringLiteral("Indirizzo"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2 = new QCheckBox(QStringLiteral("Filtra"));
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CBRitardi = new QCheckBox(QStringLiteral("Attiva colorazioni per ritardi richiami"));
  CBRitardi->setObjectName(QStringLiteral("CBRitardi"));
  panel->addWidget(new QLabel(QStringLiteral("del mese di")), 0, 0);
  panel->addWidget(ComboBoxTempo, 0, 1);
  panel->addWidget(new QLabel(QStringLiteral("nell'anno")), 0, 2);
  panel->addWidget(ComboBoxAnno, 0, 3);
  panel->addWidget(new QLabel(QStringLiteral("Motivo")), 0, 4);
  panel->addWidget(Edit1, 0, 5);
  panel->addWidget(ComboBoxStato, 1, 1);
  panel->addWidget(CBVenuti, 1, 3);
  panel->addWidget(CheckBox1, 1, 4);
  panel->addWidget(CheckBox2, 1, 5);
  panel->addWidget(CBRitardi, 1, 6);
  outer->addLayout(panel);
  auto* buttons = new QHBoxLayout;
  SpeedButton1 = ListButton("SpeedButton1", QStringLiteral("Verifica appuntamenti"),
                            QStringLiteral("Mostra solo i pazienti che non hanno più appuntamenti in agenda"));
  SpeedButtonSms = ListButton("SpeedButtonSms", QStringLiteral("Invia Sms"), QStringLiteral("Prepare l'elenco degli sms da inviare"));
  SpeedButton4 = ListButton("SpeedButton4", QStringLiteral("Invia email"), QStringLiteral("Prepare l'elenco delle email da inviare"));
  SpeedButton2 = ListButton("SpeedButton2", QStringLiteral("Scelta lettera"),
                            QStringLiteral("Scegli il documento da stampare come lettera circolare"));
  SpeedButton3 = ListButton("SpeedButton3", QStringLiteral("Elimina record"),
                            QStringLiteral("Elimina dall'elenco i record selezionati\n(La seleziona si effettua con i tasti ctrl e shift)"));
  SpeedButton5 = ListButton("SpeedButton5", QStringLiteral("Apri Paziente"), QStringLiteral("Cartella clinica del paziente"));
  for (QToolButton* b : {SpeedButton1, SpeedButtonSms, SpeedButton4, SpeedButton2, SpeedButton3, SpeedButton5}) buttons->addWidget(b);
  buttons->addStretch(1);
  outer->addLayout(buttons);

  cxGrid1Richiami = new ui::TGridView;
  cxGrid1Richiami->setObjectName(QStringLiteral("cxGrid1Richiami"));
  ds::MemDataSet& t = recalls.dxMemData1;
  cxGrid1Richiami->setDataSet(&t, {"Cognome", "Nome", "Motivo", "NomeMese", "Anno", "NomeFrequenza", "DATA_RICHIAMO", "Sms",
                                   "NoteRichiamo", "Venuto", "DataVenuto", "nFile", "TotIndirizzo", "App", "TelCell", "email",
                                   "mesiritardo", "Frequenza"});
  SetColumnCaptions(*cxGrid1Richiami, {{"NomeMese", QStringLiteral("Dal Mese")}, {"Anno", QStringLiteral("Dall'anno")},
                                       {"NomeFrequenza", QStringLiteral("Con Frequenza")}, {"NoteRichiamo", QStringLiteral("Note")},
                                       {"DataVenuto", QStringLiteral("In Data")}, {"nFile", QStringLiteral("File")},
                                       {"TelCell", QStringLiteral("Cellulare")}, {"email", QStringLiteral("Email")},
                                       {"mesiritardo", QStringLiteral("Mesi Ritardo")}, {"DATA_RICHIAMO", QStringLiteral("Programmato il")}});
  for (int i = 0; i < t.fieldCount(); ++i) t.field(i).setReadOnly(true);
  auto* delegate = new TPatientListDelegate(cxGrid1Richiami);
  // Called while painting, so it reads the check box and the table's values at that moment. With 3
  // months of delay, a row without a DataVenuto turns red and one with a date turns yellow; a
  // delay of 0 or less keeps the normal colours.
  delegate->rowColors = [this](int row, bool selected, TPatientListDelegate::Colors& c) {
    if (!CBRitardi->isChecked()) return false;
    ds::MemDataSet& l = recalls.dxMemData1;
    if (l.valueAt(row, l.fieldByName(QStringLiteral("mesiritardo")).index()).toInt() <= 0) return false;
    if (l.valueAt(row, l.fieldByName(QStringLiteral("DataVenuto")).index()).isNull()) {
      c.background = Qt::red;
      c.text = palette().color(QPalette::Window);
    } else {
      c.background = Qt::yellow;
      // The yellow row changes its text colour just when selected; otherwise the grid's own text
      // colour stays.
      if (selected) c.text = palette().color(QPalette::WindowText);
    }
    return true;
  };
  cxGrid1Richiami->table()->setItemDelegate(delegate);
  outer->addWidget(cxGrid1Richiami, 1);

  // A failure to open the letters table is swallowed, so the screen still comes up.
  if (TDatiGenForm* form = PeriodForm()) try {
      if (!form->MemLetterERicette->active()) form->MemLetterERicette->open();
    } catch (const std::exception&) {
    }
  cxGrid = {cxGrid1Richiami, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Richiami"), QString(), QString()};
  InitGridViews(cxGrid1Richiami, nullptr);
  cxGrid1Richiami->setFilterRowVisible(false);
  // The delay column is hidden but its field must stay in the table: the colour rule reads it from
  // there, not from the grid.
  HideColumns(*cxGrid1Richiami, {"App", "mesiritardo", "Frequenza", "TotIndirizzo"});
  lsql = recalls.Statement();

  // Strings 52154 to 52165 give the twelve months, so an item's position is the month counted from
  // 0; the item added after them, position 12, stands for every recall.
  for (int m = 0; m < 12; ++m) ComboBoxTempo->addItem(LoadLocalizedString(52154 + m));
  ComboBoxTempo->addItem(text(50489, "Tutti i pazienti in richiamo"));
  const int year = QDate::currentDate().year();
  // Five years starting from the previous one: in 2025 the list runs from 2024 to 2028, and
  // position 1 is 2025.
  for (int y = year - 1; y <= year + 3; ++y) ComboBoxAnno->addItem(QString::number(y));
  ComboBoxAnno->setCurrentIndex(1);
  // month() counts from 1 and the list from 0, hence the shift: in March, 3 selects April, and in
  // December, 12 selects the last item.
  ComboBoxTempo->setCurrentIndex(QDate::currentDate().month());  // the next month; in December every recall

  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &t);
  frxReport = &frxReport1;
  frxDBDS1 = &t;
  LoadTemplates(text(52153, "Richiami"));

  // activated fires on the user's choice and not on setCurrentIndex, so the initial selections
  // above start no load.
  connect(ComboBoxTempo, &QComboBox::activated, this, &TRichiamiFrm::Avvia);
  for (QComboBox* c : {ComboBoxAnno, ComboBoxStato, CBVenuti}) connect(c, &QComboBox::activated, this, &TRichiamiFrm::Avvia);
  connect(CBRitardi, &QCheckBox::clicked, this, &TRichiamiFrm::CBRitardiClick);
  // Passes the remembered column again, so that the check box shows or hides whichever preview was
  // last in use.
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { showPreview(m_preview); });
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { cxGrid1Richiami->setFilterRowVisible(CheckBox2->isChecked()); });
  connect(SpeedButton1, &QToolButton::clicked, this, &TRichiamiFrm::SpeedButton1Click);
  connect(SpeedButtonSms, &QToolButton::clicked, this, [this] { SendSmsToList(&recalls.dxMemData1); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { ShowSceltaInvio(&recalls.dxMemData1, this); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    if (TDatiGenForm* form = PeriodForm()) SceltaLettera(*form, this);
  });
  connect(SpeedButton3, &QToolButton::clicked, this, &TRichiamiFrm::SpeedButton3Click);
  connect(SpeedButton5, &QToolButton::clicked, this, &TRichiamiFrm::SpeedButton5Click);
  connect(cxGrid1Richiami->table(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    const int row = cxGrid1Richiami->datasetRowOf(i);
    if (row < 0) return;
    // Dataset rows count from 0 and record numbers from 1: row 4 is record 5. ApriRichiamo works
    // on the current record, so the move must come before the message.
    recalls.dxMemData1.setRecNo(row + 1);
    // Queued so that the dialog, and the reload that may follow it, run after the view has
    // finished handling the double click.
    QMetaObject::invokeMethod(this, [this] { ReceiveMessage(MsgApriRichiamo); }, Qt::QueuedConnection);
  });
}

TRichiamiFrm::~TRichiamiFrm() { Destroy(); }

// Hides both preview columns first, so at most one is visible. The name is kept even while the
// check box is off, ready for the next time it is ticked.
void TRichiamiFrm::showPreview(const QString& column) {
  HideColumns(*cxGrid1Richiami, {"App", "TotIndirizzo"});
  m_preview = column;
  const int c = cxGrid1Richiami->columnOfField(column);
  if (c >= 0) cxGrid1Richiami->table()->setColumnHidden(c, !CheckBox1->isChecked());
}

// Reads the filter controls and reloads the list; runs on a change of the combo boxes, after a
// confirmed recall dialog, and when the delay colours are switched while the list is empty or
// closed.
void TRichiamiFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  showPreview(QStringLiteral("TotIndirizzo"));
  CheckBox1->setEnabled(true);
  cxGrid1Richiami->clearSortIndicator();
  curMese = ComboBoxTempo->currentIndex();
  curAnno = ComboBoxAnno->currentText().toInt();
  recalls.stato = ComboBoxStato->currentIndex();
  // No choice (-1) counts as 0, every recall.
  recalls.venuti = std::max(0, CBVenuti->currentIndex());
  recalls.motivo = Edit1->text().trimmed();
  recalls.today = QDate::currentDate();
  if (!form) return;
  const std::vector<db::Database*> files = TickedFiles(*form);
  // load supplies the error and stop callbacks, so it must exist before Load runs and stay alive
  // until Finish.
  TRiepLoad load(this, form);
  recalls.onFileError = load.FileError();
  recalls.stopRequested = load.Stop();
  // Keeps the grid from following the table row by row during the load; enableControls must follow
  // before the load is finished.
  recalls.dxMemData1.disableControls();
  recalls.Load(files);
  recalls.dxMemData1.enableControls();
  load.Finish(recalls.stopped);
}

// Builds the report's heading from the controls as they stand now. With the built-in texts, Marzo,
// 2025 and a reason "igiene" give "Richiami del mese di Marzo 2025 - Motivo: igiene"; an empty
// reason drops the last part.
QString TRichiamiFrm::Condizioni() const {
  QString c = FormatPercentS(text(52151, "Richiami del mese di %s %s"), {ComboBoxTempo->currentText(), ComboBoxAnno->currentText()});
  const QString motivo = Edit1->text().trimmed();
  if (!motivo.isEmpty()) c += QStringLiteral(" - ") + text(52152, "Motivo:") + QLatin1Char(' ') + motivo;
  return c;
}

void TRichiamiFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  PopolaVariabili();
  frxReport1.SetVariable(QStringLiteral("Condizioni"), rpt::Report::QuotedString(Condizioni()));
}

void TRichiamiFrm::ReceiveMessage(unsigned msg) {
  if (msg == MsgApriRichiamo) ApriRichiamo();
}

// Edits the current row's recall in a transaction on the data file it came from. The dialog's
// result decides between commit and rollback, and the list is loaded again just after a commit.
void TRichiamiFrm::ApriRichiamo() {
  ds::MemDataSet& t = recalls.dxMemData1;
  TDatiGenForm* form = PeriodForm();
  if (!form || !t.active() || t.isEmpty()) return;
  // The keys are copied out now because the reload at the end refills the table; codice is needed
  // again after it.
  const int codice = t.fieldByName(QStringLiteral("Codice")).asInteger();
  const int idRichiamo = t.fieldByName(QStringLiteral("id_richiamo")).asInteger();
  const int recId = t.fieldByName(QStringLiteral("RecId")).asInteger();
  Q_UNUSED(recId);
  // nFile counts files from 1, OpenDataFile from 0: file 1 is opened as index 0.
  db::Database* d = form->OpenDataFile(t.fieldByName(QStringLiteral("nFile")).asInteger() - 1);
  if (!d) {
    ui::error(QStringLiteral("Il file del richiamo non è disponibile."));
    return;
  }
  // The dataset, the id generator and the final commit or rollback all use this one transaction,
  // which is what lets a cancel undo the whole edit.
  db::Transaction* tr = d->defaultTransaction();
  bool confirmed = false;
  try {
    if (!d->connected()) d->open();
    tr->startIfNeeded();
    ds::SqlDataSet IBRichiami(d, tr);
    IBRichiami.setObjectName(QStringLiteral("IBRichiami"));
    IBRichiami.setSelectSQL(QStringLiteral("select * from RICHIAMI where codice_cliente = :codice_cliente\norder by data"));
    MakeTableWritable(IBRichiami, QStringLiteral("RICHIAMI"));
    // Posts in the dialog must not commit by themselves, or the rollback on cancel could not take
    // them back.
    IBRichiami.setCommitOnPost(false);
    // A new recall belongs to the patient of the clicked row and starts as active. MESE counts
    // from 0 like the month list: on 15 March 2025 it gets MESE 2 and ANNO 2025.
    IBRichiami.onNewRecord = [codice](ds::DataSet& r) {
      const QDate today = QDate::currentDate();
      r.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInteger(codice);
      r.fieldByName(QStringLiteral("DATA")).setAsDate(today);
      r.fieldByName(QStringLiteral("MESE")).setAsInteger(today.month() - 1);
      r.fieldByName(QStringLiteral("ANNO")).setAsInteger(today.year());
      r.fieldByName(QStringLiteral("IN_RICHIAMO")).setAsInteger(1);
      r.fieldByName(QStringLiteral("FREQUENZA")).setAsInteger(2);
    };
    // Takes a number from the generator when the id is null or 0, so an existing recall keeps its
    // own. Firebird generators stand outside transactions: a cancelled new row leaves a gap in the
    // numbers.
    IBRichiami.beforePost = [d, tr](ds::DataSet& r) {
      ds::Field& id = r.fieldByName(QStringLiteral("ID_RICHIAMO"));
      if (id.isNull() || id.asInteger() == 0) id.setAsInteger(int(db::generatorValue(d, tr, QStringLiteral("ID_RICHIAMI_GEN"), 1)));
    };
    TRichiamiDlg dlg(this);
    dlg.SetDataSet(&IBRichiami);
    dlg.curIdPaz = codice;
    dlg.id_richiamo = idRichiamo;
    confirmed = dlg.exec() == QDialog::Accepted;
    if (confirmed)
      tr->commit();
    else if (tr->inTransaction())
      tr->rollback();  // rows added and posted in the dialog go too
  } catch (const std::exception& e) {
    // Reached also when the commit itself fails; the rollback ends the transaction, and the list
    // keeps its rows because the reload is skipped.
    if (tr->inTransaction()) tr->rollback();
    ui::error(QStringLiteral("Il richiamo non è stato salvato:\n") + QString::fromUtf8(e.what()));
    return;
  }
  if (!confirmed) return;
  Avvia();
  // The reload loses the current row; this goes back to the patient by code, which may be another
  // recall of the same patient.
  t.locate(QStringLiteral("Codice"), codice);
}

// Alternating row shades are turned off while the delay colours are on, so the two do not mix. A
// loaded list just goes back to its first row; an empty or closed one is loaded.
void TRichiamiFrm::CBRitardiClick() {
  cxGrid1Richiami->table()->setAlternatingRowColors(!CBRitardi->isChecked());
  if (recalls.dxMemData1.active() && !recalls.dxMemData1.isEmpty())
    recalls.dxMemData1.first();
  else
    Avvia();
  // The colour rule reads the check box while painting, so the visible rows need a repaint to
  // follow it.
  cxGrid1Richiami->table()->viewport()->update();
}

// Starts from the address preview, then lets the dialog work directly on this list and grid with
// App as its preview column.
void TRichiamiFrm::SpeedButton1Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  showPreview(QStringLiteral("TotIndirizzo"));
  TProvaAppDlg dlg(*form, this);
  dlg.dxMemData1 = &recalls.dxMemData1;
  dlg.cxDBGrid = cxGrid1Richiami;
  dlg.previewCol = QStringLiteral("App");
  // Remembered on acceptance alone: from then on the address check box switches the App column,
  // until Avvia puts the address back.
  if (dlg.exec() == QDialog::Accepted) m_preview = QStringLiteral("App");
}

void TRichiamiFrm::SpeedButton3Click() { cxGrid1Richiami->deleteSelectedRows(false); }

void TRichiamiFrm::SpeedButton5Click() {
  // Acts on the table's current record, not on the grid's whole selection.
  OpenPatientOfRow(recalls.dxMemData1);
}
