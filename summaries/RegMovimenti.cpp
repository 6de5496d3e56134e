/*
 * Keeps an in-memory table of general cash movements gathered from several data files, and writes
 * the user's changes back to the file each row came from. Avvia empties and refills the table for
 * the period, then SetLookups turns the stored codes into descriptions for the grid. A row's nFile
 * and ID lead back to its database record, so edit and delete depend on both. Single edits patch
 * the table in place, while deleting a period or copying between files ends in a full Avvia.
 * Period, file list and lookup sets come from the form that PeriodForm returns, which may be null.
 */
#include "RegMovimenti.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GeneralMovements.h"
#include "GridView.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegMov.h"
#include "RiepMovements.h"
#include "SqlDataSet.h"
#include "Window.h"

// Only collects the choices: CopiaSposta fills the file lists and the dates, and reads the
// controls back once the dialog is accepted.
TCopiaSpostaMovDlg::TCopiaSpostaMovDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CopiaSpostaMovDlg"));
  setWindowTitle(QStringLiteral("Copia / Sposta"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Copia o Sposta tutti i movimenti contabili dal file")));
  ComboBox2 = new QComboBox;
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  l->addWidget(ComboBox2);
  l->addWidget(new QLabel(QStringLiteral("nel file")));
  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  l->addWidget(ComboBox1);
  auto* p = new QHBoxLayout;
  p->addWidget(new QLabel(QStringLiteral("nel periodo che va")));
  p->addWidget(new QLabel(QStringLiteral("dal")));
  DateTimePicker1 = new QDateEdit;
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setCalendarPopup(true);
  p->addWidget(DateTimePicker1);
  p->addWidget(new QLabel(QStringLiteral("al")));
  DateTimePicker2 = new QDateEdit;
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker2->setCalendarPopup(true);
  p->addWidget(DateTimePicker2);
  l->addLayout(p);
  auto* g = new QGroupBox;
  g->setObjectName(QStringLiteral("RadioGroup1"));
  auto* gl = new QHBoxLayout(g);
  RadioCopia = new QRadioButton(QStringLiteral("&Copia"));
  RadioSposta = new QRadioButton(QStringLiteral("&Sposta"));
  RadioCopia->setChecked(true);
  gl->addWidget(RadioCopia);
  gl->addWidget(RadioSposta);
  l->addWidget(g);
  auto* box = new QDialogButtonBox;
  box->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  box->addButton(QStringLiteral("&Annulla"), QDialogButtonBox::RejectRole);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  l->addWidget(box);
}

TRegMovimentiFrm::TRegMovimentiFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("RegMovimentiFrm"));
  setWindowTitle(QStringLiteral("Registrazioni di movimenti generici di Prima Nota"));
  genmov::DefineRegisterFields(dxMemData1);
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  dxMemData1.open();
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto button = [&](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    top->addWidget(b);
  };
  button(BtnNuovo, "BtnNuovo", "&Nuovo");
  button(BtnModifica, "BtnModifica", "&Modifica");
  button(SpeedButton2, "SpeedButton2", "&Elimina");
  button(BtnEliminaPeriodo, "BtnEliminaPeriodo", "Elimina il &Periodo");
  button(BtnCopiaSposta, "BtnCopiaSposta", "Copia/Sposta");
  LbIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  LbIntest->setObjectName(QStringLiteral("LbIntest"));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  CheckBox1 = new QCheckBox(QStringLiteral("Filtra"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  top->addWidget(CheckBox1);
  top->addStretch(1);
  outer->addLayout(top);
  cxGridRegMov = new ui::TGridView;
  cxGridRegMov->setObjectName(QStringLiteral("cxGridRegMov"));
  cxGridRegMov->setDataSet(&dxMemData1, {"Data", "Descrizione", "Entrata", "Uscita", "Banca1", "Banca2", "Conto", "LKConto",
                                         "LKMedico", "STUDISETT", "Intestazione", "nFile"});
  for (const char* f : {"Entrata", "Uscita"}) cxGridRegMov->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  outer->addWidget(cxGridRegMov, 1);

  cxGrid = {cxGridRegMov, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Registrazione movimenti"), QString(), QString()};
  InitGridViews(cxGridRegMov, nullptr);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &dxMemData1);
  frxReport = &frxReport1;
  frxDBDS1 = &dxMemData1;
  LoadTemplates(QStringLiteral("Mov_generali"));
  // The first entry carries no code and means no heading filter; Avvia tells it apart by its index
  // 0.
  ComboIntest->addItem(QStringLiteral("<Tutte le intestazioni>"));
  if (TDatiGenForm* form = PeriodForm()) {
    try {
      ds::DataSet* h = form->IBIntestazioni;
      if (!h->active()) h->open();
      h->fetchAll();
      for (int i = 0; i < h->fetchedCount(); ++i) {
        const QString code = h->valueAt(i, h->fieldByName(QStringLiteral("SIGLA")).index()).toString().trimmed();
        const QString descr = h->valueAt(i, h->fieldByName(QStringLiteral("DESCRIZIONE")).index()).toString().trimmed();
        listIntest << QStringLiteral("%1=%2").arg(code, descr);
        ComboIntest->addItem(descr, code);
      }
      // Opened now because showEvent reads this set only if it is already active; an inactive set
      // leaves the STUDISETT column visible.
      if (!form->IBImpCont->active()) form->IBImpCont->open();
    } catch (const std::exception&) {
    }
  }
  // The count includes the entry for all headings: with one heading it is 2 and the choice is
  // hidden, with two it is 3 and the choice appears.
  const bool many = ComboIntest->count() > 2;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);

  connect(BtnNuovo, &QPushButton::clicked, this, [this] { EditMovement(true); });
  connect(BtnModifica, &QPushButton::clicked, this, [this] { EditMovement(false); });
  connect(SpeedButton2, &QPushButton::clicked, this, &TRegMovimentiFrm::SpeedButton2Click);
  connect(BtnEliminaPeriodo, &QPushButton::clicked, this, &TRegMovimentiFrm::DeletePeriod);
  connect(BtnCopiaSposta, &QPushButton::clicked, this, &TRegMovimentiFrm::CopiaSposta);
  // activated fires only when the user picks an entry, not when code sets the index. The shared
  // heading set moves to the picked heading, or to its first record for entry 0, before the
  // reload.
  connect(ComboIntest, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (TDatiGenForm* form = PeriodForm()) {
      ds::DataSet* h = form->IBIntestazioni;
      if (h->active()) {
        if (i > 0) h->locate(QStringLiteral("SIGLA"), ComboIntest->itemData(i));
        else h->first();
      }
    }
    Avvia();
  });
  FollowFilterBox(CheckBox1);
  // the edit waits until the grid has handled the click
  connect(cxGridRegMov->table(), &QTableView::doubleClicked, this,
          [this] { QTimer::singleShot(0, this, [this] { ReceiveMessage(MsgNuovoReport); }); });
}

// Destroy is called while dxMemData1 and frxReport1 still exist: the base class holds pointers to
// both, and its own destructor runs only after these members are gone.
TRegMovimentiFrm::~TRegMovimentiFrm() { Destroy(); }

bool TRegMovimentiFrm::CloseQuery() { return true; }

// The first load waits for the first show. Qt sends a show event each time the window reappears,
// so m_shown keeps later ones from reloading the table and losing the current row.
void TRegMovimentiFrm::showEvent(QShowEvent* e) {
  TRiepForm::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  if (TDatiGenForm* form = PeriodForm()) {
    ds::DataSet* imp = form->IBImpCont;
    const bool noStudi = imp->active() && !imp->isEmpty() &&
                         imp->fieldByName(QStringLiteral("NO_STUDISETT")).asString().trimmed() == QLatin1String("1");
    const int c = cxGridRegMov->columnOfField(QStringLiteral("STUDISETT"));
    if (c >= 0) cxGridRegMov->table()->setColumnHidden(c, noStudi);
  }
  Avvia();
}

void TRegMovimentiFrm::ReceiveMessage(unsigned msg) {
  if (msg == MsgNuovoReport && !dxMemData1.isEmpty()) EditMovement(false);
}

// Fills the four description fields of every row from its code fields. It walks the whole table
// and ends on the first row, so a caller that needs the current row must read it before.
void TRegMovimentiFrm::SetLookups() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  // An error while reading a set is swallowed and leaves its map empty or partial: the rows stay,
  // with blank descriptions for codes that are not found. If a code occurs twice, the last
  // description wins.
  auto names = [](ds::DataSet* d) {
    QMap<QString, QString> m;
    try {
      if (!d->active()) d->open();
      d->fetchAll();
      for (int i = 0; i < d->fetchedCount(); ++i)
        m.insert(d->valueAt(i, d->fieldByName(QStringLiteral("SIGLA")).index()).toString().trimmed(),
                 d->valueAt(i, d->fieldByName(QStringLiteral("DESCRIZIONE")).index()).toString().trimmed());
    } catch (const std::exception&) {
    }
    return m;
  };
  const auto desks = names(form->IBCassaBanche), accounts = names(form->IBConti), ops = names(form->IBDSOperatori);
  const ds::Field& cb = dxMemData1.fieldByName(QStringLiteral("CB"));
  Q_UNUSED(cb);
  dxMemData1.disableControls();
  for (dxMemData1.first(); !dxMemData1.eof(); dxMemData1.next()) {
    dxMemData1.edit();
    auto text = [this](const char* f) { return dxMemData1.fieldByName(QString::fromLatin1(f)).asString(); };
    dxMemData1.fieldByName(QStringLiteral("Banca1")).setAsString(desks.value(text("CB")));
    dxMemData1.fieldByName(QStringLiteral("Banca2")).setAsString(desks.value(text("BancaGiro")));
    dxMemData1.fieldByName(QStringLiteral("LKConto")).setAsString(accounts.value(text("Conto")));
    dxMemData1.fieldByName(QStringLiteral("LKMedico")).setAsString(ops.value(text("Medico")));
    dxMemData1.post();
  }
  dxMemData1.first();
  dxMemData1.enableControls();
}

void TRegMovimentiFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dxMemData1.disableControls();
  dxMemData1.emptyTable();
  for (QPushButton* b : {BtnEliminaPeriodo, SpeedButton2, BtnModifica, BtnCopiaSposta, BtnNuovo}) b->setEnabled(true);
  // The row numbering restarts with the emptied table; EditMovement takes the next number from
  // this counter when it appends a row.
  ContRec = 0;
  BtnCopiaSposta->setVisible(form->FileCount() > 1);
  const QString heading = ComboIntest->currentIndex() > 0 ? ComboIntest->currentData().toString() : QString();
  const std::vector<db::Database*> files = TickedFiles(*form);
  // The position in this list is the file number used for the load and the caption, so a null
  // entry is skipped here and must not be taken out of the list: that would shift the numbers of
  // the files after it.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    try {
      genmov::LoadFileMovements(dxMemData1, int(i), *files[i], form->From(), form->To(), heading, ContRec);
    } catch (const std::exception& e) {
      ui::error(form->FileCaption(int(i)) + QStringLiteral("\n") + QString::fromUtf8(e.what()));
    }
  }
  dxMemData1.first();
  dxMemData1.enableControls();
  SetLookups();
  QApplication::restoreOverrideCursor();
}

// A new movement goes through a dialog on the shared IBContabMov, and its transaction is ended
// here. A change is handed to EditGeneralMovementIn with the file and ID of the current row.
// Either way the table is patched, not reloaded.
void TRegMovimentiFrm::EditMovement(bool isNew) {
  TDatiGenForm* form = PeriodForm();
  if (!form || form->FileCount() == 0) return;
  if (!isNew && dxMemData1.isEmpty()) return;
  int file = 0;
  // currentRow is -1 when no file is selected, which becomes file 0. Stored numbers start at 1, so
  // nFile 3 gives index 2.
  if (isNew) file = std::max(0, form->RxCheckListBox1->currentRow());
  else file = dxMemData1.fieldByName(QStringLiteral("nFile")).asInteger() - 1;
  if (isNew) {
    // a new movement: the dialog's file list may send it to another file
    db::Database* d = form->OpenDataFile(file);
    if (!d) return;
    ds::SqlDataSet& mov = *form->IBContabMov;
    // IBContabMov is shared, so its handler is kept here and put back after the dialog, whether
    // the user confirms or cancels.
    const auto kept = mov.onNewRecord;
    form->SetPaymentDatabase(d);
    mov.close();
    mov.setDatabase(d);
    mov.setTransaction(d->defaultTransaction());
    d->defaultTransaction()->startIfNeeded();
    mov.paramByName(QStringLiteral("AUTOID")).setValue(-1);
    mov.paramByName(QStringLiteral("CODICE_CLIENTE")).setValue(0);
    mov.open();
    int chosen = file;
    bool ok = false;
    {
      // The dialog lives only in this block, so it is gone before the set it works on is committed
      // and closed; chosen and ok are declared outside to outlive it.
      TRegMovDlg dlg(mov, RiepRegMovLookups(*form), this);
      std::vector<std::pair<db::Database*, db::Transaction*>> list;
      QStringList names;
      for (int i = 0; i < form->FileCount(); ++i) {
        db::Database* x = form->FileDatabase(i);
        // A file whose database is null still gets an entry, so that positions in the list, the
        // captions and cbFile stay the same as the file numbers.
        list.emplace_back(x, x ? x->defaultTransaction() : nullptr);
        names << form->FileCaption(i);
      }
      dlg.SetFiles(list, names, file);
      dlg.cbFile->setEnabled(form->FileCount() > 1);
      dlg.AppendRecord();
      ok = dlg.exec() == QDialog::Accepted;
      chosen = dlg.cbFile->currentIndex() >= 0 ? dlg.cbFile->currentIndex() : file;
    }
    if (ok) {
      dxMemData1.append();
      dxMemData1.fieldByName(QStringLiteral("ContRec")).setAsInteger(++ContRec);
      genmov::FillRowFromDataSet(dxMemData1, chosen, mov);
      dxMemData1.post();
    }
    // Taken from the set and not from d, because the set may by now be working on another file's
    // transaction. Confirming commits it and cancelling rolls it back, if it is still active.
    db::Transaction* tr = mov.transaction();
    if (tr && tr->inTransaction()) ok ? tr->commit() : tr->rollback();
    mov.close();
    mov.onNewRecord = kept;
    FilterAccounts(*form, 0);
    if (ok) SetLookups();
    return;
  }
  const int id = dxMemData1.fieldByName(QStringLiteral("ID")).asInteger();
  // The callback overwrites the current table row, so the cursor must still be on the edited one
  // when it runs. The cast is unchecked and relies on being given an SqlDataSet; refresh re-reads
  // the record before it is copied.
  const EditOutcome r = EditGeneralMovementIn(*form, this, file, id, 0, [this, file](ds::DataSet& mov) {
    static_cast<ds::SqlDataSet&>(mov).refresh();
    dxMemData1.edit();
    genmov::FillRowFromDataSet(dxMemData1, file, mov);
    dxMemData1.post();
  });
  if (r == EditOutcome::Confirmed) SetLookups();
}

// The record is deleted in its file first and the table row only afterwards, so an error leaves
// the row on screen.
void TRegMovimentiFrm::SpeedButton2Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form || dxMemData1.isEmpty()) return;
  if (!ui::confirm(LoadLocalizedString(52132))) return;
  db::Database* d = form->OpenDataFile(dxMemData1.fieldByName(QStringLiteral("nFile")).asInteger() - 1);
  if (!d) return;
  try {
    genmov::DeleteMovement(*d, dxMemData1.fieldByName(QStringLiteral("ID")).asInteger(),
                           dxMemData1.fieldByName(QStringLiteral("ScanDoc")).asString().trimmed(), [](const QString& link) {
                             if (ipc::HWND w = ipc::FindWindow(QStringLiteral("TLumetraeWnd")))
                               ipc::SendCopyDataText(w, 0, 803, link);
                           });
    dxMemData1.remove();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Works on the ticked files for the whole period; the heading chosen in ComboIntest is not passed
// on. A failure in one file is reported and does not stop the others.
void TRegMovimentiFrm::DeletePeriod() {
  TDatiGenForm* form = PeriodForm();
  if (!form || !ui::confirm(LoadLocalizedString(52131))) return;
  const std::vector<db::Database*> files = TickedFiles(*form);
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    try {
      genmov::DeletePeriodInFile(*files[i], form->From(), form->To());
    } catch (const std::exception& e) {
      ui::error(form->FileCaption(int(i)) + QStringLiteral("\n") + QString::fromUtf8(e.what()));
    }
  }
  Avvia();
}

void TRegMovimentiFrm::CopiaSposta() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  TCopiaSpostaMovDlg dlg(this);
  for (int i = 0; i < form->FileCount(); ++i) {
    dlg.ComboBox2->addItem(form->FileCaption(i));
    dlg.ComboBox1->addItem(form->FileCaption(i));
  }
  // With three files the source starts as min(1, 2) = 1 and the destination as 0. With a single
  // file both are 0, and with none both are -1, so the test for equal files below ends the call.
  dlg.ComboBox2->setCurrentIndex(std::min(1, form->FileCount() - 1));
  dlg.ComboBox1->setCurrentIndex(0);
  dlg.DateTimePicker1->setDate(form->From());
  dlg.DateTimePicker2->setDate(form->To());
  const int r = RunCopyDialog ? RunCopyDialog(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return;
  const int src = dlg.ComboBox2->currentIndex(), dst = dlg.ComboBox1->currentIndex();
  if (src == dst) return;
  CopyMovements(src, dst, dlg.DateTimePicker1->date(), dlg.DateTimePicker2->date(), dlg.RadioSposta->isChecked());
}

void TRegMovimentiFrm::CopyMovements(int source, int destination, const QDate& d1, const QDate& d2, bool move) {
  TDatiGenForm* form = PeriodForm();
  db::Database* s = form->OpenDataFile(source);
  db::Database* d = form->OpenDataFile(destination);
  if (!s || !d) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The error is kept as text and shown only after the reload, with the normal cursor back. The
  // reload runs in either case, so the grid shows what the files hold now.
  QString failure;
  try {
    genmov::CopyMovements(*s, *d, d1, d2, move);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  Avvia();
  QApplication::restoreOverrideCursor();
  if (!failure.isEmpty()) ui::error(failure);
}
