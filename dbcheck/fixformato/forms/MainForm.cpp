/*
 * Drives the checks, upgrades and support transfers from one window. The checks run on the
 * window's own thread, with a wait window or the hourglass, and return an outcome to show.
 * Transfers run on a worker thread while a nested event loop keeps the window alive; their
 * progress comes back as calls queued to the window's thread. m_transfer is set for exactly as
 * long as a transfer lasts and keeps a second one from starting. Failures from either kind of work
 * are caught in the click handlers and shown only after the wait state or the transfer object is
 * gone.
 */
#include <QApplication>
#include <limits>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "ConfigUpgrade.h"
#include "PatientUpgrade.h"
#include "AppError.h"
#include "FbDatabase.h"
#include "FixForms.h"
#include "FixPaths.h"
#include "Folders.h"
#include "PatientUpgrade.h"
#include "Prompter.h"
#include "SmallDialogs.h"
#include "WaitAnimateDlg.h"

namespace fixformato {

// Called from catch (...) blocks with std::current_exception(), so a handler need not know the
// type of what was thrown.
void ShowApplicationError(std::exception_ptr e) { ui::error(ErrorText(e)); }

namespace {

QPushButton* button(const QString& name, const QString& text, const QString& hint = QString()) {
  auto* b = new QPushButton(text);
  b->setObjectName(name);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

QLabel* label(const QString& text) { return new QLabel(text); }

// The file dialog of both "Sfoglia": database files first, starting in the
// "database" folder beside the program.
QString askDatabaseFile(QWidget* parent, const QString& filter) {
  QFileDialog dlg(parent, QStringLiteral("Apri"));
  dlg.setObjectName(QStringLiteral("OpenDialog1"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  // The filters arrive joined by ";;"; the first one in the list is active when the dialog opens.
  dlg.setNameFilters(filter.split(QStringLiteral(";;")));
  const QString folder = settings::programFolder() + QStringLiteral("/database");
  dlg.setDirectory(QDir(folder).exists() ? folder : settings::programFolder());
  // An empty string means that nothing was chosen; Button3Click then changes nothing.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return QDir::toNativeSeparators(dlg.selectedFiles().first());
}

}  // namespace

// A window with a dialog's frame: no maximise, fixed size. A window rather
// than a dialog, so that closing it ends the program.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Lumetra - Utility verifica file"));

  auto* heading = new QLabel(QStringLiteral("Controllo file per Lumetra Zirc 1.6"));
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  heading->setFont(big);
  heading->setAlignment(Qt::AlignCenter);

  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The order matters: ComboBox1Change takes index 0 as the patient file and anything else as the
  // configuration.
  ComboBox1->addItems({QStringLiteral("Verifica File Pazienti"), QStringLiteral("Verifica File Config")});

  // Patient group.
  GroupBoxFile = new QGroupBox(QStringLiteral("Verifica File Pazienti"));
  GroupBoxFile->setObjectName(QStringLiteral("GroupBoxFile"));
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMinimumWidth(320);
  Button3 = button(QStringLiteral("Button3"), QStringLiteral("Sfoglia"), QStringLiteral("Apri tramite espora risorse"));
  Button9 = button(QStringLiteral("Button9"), QStringLiteral("Scegli"), QStringLiteral("Apri da file in apertura automatica"));
  Button2 = button(QStringLiteral("Button2"), QStringLiteral("Avvia controllo"));
  Button7 = button(QStringLiteral("Button7"), QStringLiteral("Esegui Query"));
  ComboRel = new QComboBox;
  ComboRel->setObjectName(QStringLiteral("ComboRel"));
  {
    auto* g = new QGridLayout(GroupBoxFile);
    g->addWidget(label(QStringLiteral("File pazienti su cui operare")), 0, 0, 1, 3);
    g->addWidget(Edit1, 1, 0, 1, 2);
    g->addWidget(Button3, 1, 2);
    g->addWidget(Button9, 1, 3);
    g->addWidget(label(QStringLiteral("Da versione file")), 2, 0);
    g->addWidget(ComboRel, 2, 1, Qt::AlignLeft);
    g->addWidget(Button2, 2, 2);
    g->addWidget(Button7, 2, 3);
    g->setColumnStretch(1, 1);
  }

  // Configuration group, in the same place, hidden at start.
  GroupBoxConfig = new QGroupBox(QStringLiteral("Verifica File di configurazione "));
  GroupBoxConfig->setObjectName(QStringLiteral("GroupBoxConfig"));
  EditCfg = new QLineEdit;
  EditCfg->setObjectName(QStringLiteral("EditCfg"));
  Button4 = button(QStringLiteral("Button4"), QStringLiteral("Sfoglia"));
  ButtonCfg = button(QStringLiteral("ButtonCfg"), QStringLiteral("Avvia controllo"));
  Button8 = button(QStringLiteral("Button8"), QStringLiteral("Esegui Query"));
  ComboRelCfg = new QComboBox;
  ComboRelCfg->setObjectName(QStringLiteral("ComboRelCfg"));
  {
    auto* g = new QGridLayout(GroupBoxConfig);
    g->addWidget(label(QStringLiteral("File config su cui operare")), 0, 0, 1, 3);
    g->addWidget(EditCfg, 1, 0, 1, 3);
    g->addWidget(Button4, 1, 3);
    g->addWidget(label(QStringLiteral("Da versione file")), 2, 0);
    g->addWidget(ComboRelCfg, 2, 1, Qt::AlignLeft);
    g->addWidget(ButtonCfg, 2, 2);
    g->addWidget(Button8, 2, 3);
    g->setColumnStretch(1, 1);
  }
  GroupBoxConfig->hide();

  Button1 = button(QStringLiteral("Button1"), QStringLiteral("Esci"));
  AbortButton = button(QStringLiteral("AbortButton"), QStringLiteral("Interrompi"), QStringLiteral("Annulla il trasferimento"));
  // The button and the progress bar are shown by the transfer's begin event and hidden again by
  // its end event.
  AbortButton->hide();
  Button5 = button(QStringLiteral("Button5"), QStringLiteral("Invia a Quor"),
                   QStringLiteral("Invia per la verifica al servizio tecnico quor software"));
  Button6 = button(QStringLiteral("Button6"), QStringLiteral("Recupera da Quor"));
  ProgressBar1 = new QProgressBar;
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  StatusBar1 = new QStatusBar;
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    StatusPanel[i] = new QLabel;
    StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusPanel[i]->setMinimumWidth(i == 0 ? 100 : 50);
    // The index doubles as stretch factor: panel 0 keeps its width and panel 1, which gets the
    // transfer texts, takes the rest.
    StatusBar1->addWidget(StatusPanel[i], i);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button5);
  buttons->addWidget(Button6);
  buttons->addStretch(1);
  buttons->addWidget(AbortButton);
  buttons->addWidget(Button1);

  auto* top = new QHBoxLayout;
  top->addWidget(label(QStringLiteral("Operazione")));
  top->addWidget(ComboBox1, 1);

  auto* v = new QVBoxLayout(this);
  v->addWidget(heading);
  v->addLayout(top);
  v->addWidget(GroupBoxFile);
  v->addWidget(GroupBoxConfig);
  v->addLayout(buttons);
  v->addWidget(ProgressBar1);
  v->addWidget(StatusBar1);
  // The window always follows the layout's size hint, so it resizes itself when the groups are
  // swapped or the progress bar appears, and the user cannot resize it.
  v->setSizeConstraint(QLayout::SetFixedSize);

  // activated fires only on a choice by the user; setting the index from code would not swap the
  // groups.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(0); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button3Click(1); });
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(ButtonCfg, &QPushButton::clicked, this, [this] { ButtonCfgClick(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(0); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button7Click(1); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(AbortButton, &QPushButton::clicked, this, [this] { AbortButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, &QWidget::close);

  // Must stay last: it fills, disables and measures the controls created above.
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  // Newest version first. If the setCurrentText below finds no matching entry, the selection stays
  // on this first one.
  for (int v = dbcheck::CurrentPatientFileVersion; v >= 104; --v) ComboRel->addItem(QString::number(v));
  for (int v = dbcheck::ConfigCurrentVersion; v >= 100; --v) ComboRelCfg->addItem(QString::number(v));
  ComboRel->setCurrentText(QStringLiteral("150"));  // every check re-runs at least the last steps
  ComboRelCfg->setCurrentText(QStringLiteral("153"));
  // Button6 is left out, since fetching a file needs no database chosen beforehand.
  for (QPushButton* b : {Button2, ButtonCfg, Button7, Button8, Button5}) b->setEnabled(false);
  // The size has to be settled before the window is centred, because rect() is used for the
  // position.
  adjustSize();
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TForm1::SetActionsEnabled(bool on) {
  // Covers Button6 as well, which FormCreate leaves enabled.
  for (QPushButton* b : {Button2, ButtonCfg, Button7, Button8, Button5, Button6}) b->setEnabled(on);
}

void TForm1::ComboBox1Change() {
  if (ComboBox1->currentIndex() == 0) {
    GroupBoxConfig->hide();
    GroupBoxFile->show();
    // Back in the patient group the actions stay off until a file is chosen again, even if Edit1
    // still holds a name.
    SetActionsEnabled(false);
    return;
  }
  GroupBoxFile->hide();
  GroupBoxConfig->show();
  try {
    // If this throws, EditCfg keeps its former text; the actions are enabled below in either case.
    EditCfg->setText(m_check.UseConfigDatabase());
  } catch (...) {
    ShowApplicationError(std::current_exception());
  }
  SetActionsEnabled(true);
}

void TForm1::Button3Click(int tag) {
  const QString path = askDatabaseFile(this, QStringLiteral("Database (*.fdb *.gdb);;*.* (*)"));
  if (!path.isEmpty()) FileChosen(path, tag);
}

void TForm1::FileChosen(const QString& path, int tag) {
  // The path is stored as a connection string, not as the plain path. Tag 1 is the configuration
  // field, any other tag the patient field.
  SetActionsEnabled(true);
  (tag == 1 ? EditCfg : Edit1)->setText(FileConnectionString(path));
}

void TForm1::Button9Click() {
  TMainFixImgSelDBDlg dlg(this);
  if (dlg.exec() != QDialog::Accepted || dlg.Selected().isEmpty()) return;
  // The selected entry goes into the field as it stands, without the FileConnectionString step of
  // FileChosen.
  Edit1->setText(dlg.Selected());
  SetActionsEnabled(true);
}

std::unique_ptr<TWaitAnimateDlg> TForm1::ShowConversionWait(const QString& databaseName, QWidget* over) {
  auto w = std::make_unique<TWaitAnimateDlg>(this);
  w->setWindowTitle(QStringLiteral("Conversione dati"));
  // Takes the first label found in the wait window; without one the window is shown with no
  // database name.
  QLabel* text = w->findChild<QLabel*>();
  if (text) text->setText(databaseName);
  if (over) {
    // A window frame of 400 x 300 at (100, 100) gives a wait window of 420 x 320 at (90, 90),
    // which covers it on all sides.
    w->setGeometry(over->frameGeometry().adjusted(-10, -10, 10, 10));
  } else {
    // This pushes a cursor that is not popped here: the caller must call restoreOverrideCursor
    // once when the work ends, as Button2Click does.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    w->adjustSize();
    w->move(frameGeometry().center() - w->rect().center());
  }
  w->show();
  // The upgrade that follows occupies this thread, so the window has to be painted now. User input
  // is kept out of this round of events, so that no click can start another action in the middle
  // of the call.
  if (text) text->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return w;
}

void TForm1::ShowOutcome(const CheckOutcome& o) {
  if (o.kind == CheckOutcome::Notice)
    ui::warning(o.message);
  else
    ui::showMessage(o.message);
}

void TForm1::Button2Click() {
  std::unique_ptr<TWaitAnimateDlg> wait;
  bool hourglass = false;
  // The wait window and the cursor go on every way out, before any message.
  auto cleanUp = [&] {
    wait.reset();
    if (hourglass) QApplication::restoreOverrideCursor();
    hourglass = false;
  };
  // 0 stands for no version selected.
  const int chosen = ComboRel->currentIndex() >= 0 ? ComboRel->currentText().toInt() : 0;
  try {
    // The check runs on this thread and calls back with the starting version when an upgrade needs
    // the wait window. If the callback is never called, `wait` stays null, `hourglass` false, and
    // cleanUp has nothing to undo.
    const CheckOutcome o = m_check.CheckPatientFile(Edit1->text().trimmed(), chosen, [&](int start) {
      // Long upgrades from old files show over the window; the short ones
      // from recent versions in the middle with the hourglass.
      hourglass = start > 128;
      // From version 120 the wait window covers this one and the cursor is unchanged; from 140 it
      // is centred with the hourglass. The flag is set before the call, so cleanUp also restores
      // the cursor if showing the window throws.
      wait = ShowConversionWait(m_check.connection().databaseName(), hourglass ? nullptr : this);
    });
    // Done before the message, which would otherwise appear with the wait window and the hourglass
    // still there.
    cleanUp();
    ShowOutcome(o);
  } catch (...) {
    cleanUp();
    ShowApplicationError(std::current_exception());
  }
}

void TForm1::ButtonCfgClick() {
  // The version is passed on as text here, empty when none is selected, while the patient check
  // takes a number.
  const QString start = ComboRelCfg->currentIndex() >= 0 ? ComboRelCfg->currentText() : QString();
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CheckOutcome o = m_check.CheckConfigFile(EditCfg->text().trimmed(), start);
    // Restored on both ways out before a message opens, so the user does not answer it under an
    // hourglass.
    QApplication::restoreOverrideCursor();
    ShowOutcome(o);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    ShowApplicationError(std::current_exception());
  }
}

void TForm1::Button7Click(int tag) {
  const QString file = (tag == 1 ? EditCfg : Edit1)->text().trimmed();
  if (file.isEmpty()) {
    ui::showMessage(QStringLiteral("selezionare un file"));
    return;
  }
  TFormQuery console(this);
  // The field's text is handed over unconverted; exec then holds this method until the console is
  // closed.
  console.Edit1->setText(file);
  console.exec();
}

// ---------------------------------------------------------------- transfers

void TForm1::RunInWorker(const std::function<void()>& work) {
  // An exception must not leave the thread's function, as that would end the program. It is kept
  // here, written by the worker and read only after wait(), so it needs no lock.
  std::exception_ptr failure;
  QEventLoop loop;
  QThread* worker = QThread::create([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // The signal comes from the worker and is queued to this thread. Work that ends before
  // loop.exec() is therefore not missed, and window updates posted earlier by the work are handled
  // before the loop quits.
  connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  // The window stays alive and answers while the file moves; only "Interrompi"
  // and the window's own painting do anything meanwhile.
  for (QWidget* w : {static_cast<QWidget*>(GroupBoxFile), static_cast<QWidget*>(GroupBoxConfig),
                     static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button6),
                     static_cast<QWidget*>(Button1)})
    w->setProperty("lmWasEnabled", w->isEnabled()), w->setEnabled(false);
  // The enabled states just saved are put back afterwards, so a control that was off before stays
  // off: Button5, for instance, when a file is fetched before any database has been chosen.
  worker->start();
  loop.exec();
  // finished is emitted shortly before the thread really ends, and deleting a QThread that still
  // runs is fatal. The wait also keeps the locals captured by reference alive long enough.
  worker->wait();
  delete worker;
  for (QWidget* w : {static_cast<QWidget*>(GroupBoxFile), static_cast<QWidget*>(GroupBoxConfig),
                     static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button6),
                     static_cast<QWidget*>(Button1)})
    w->setEnabled(w->property("lmWasEnabled").toBool());
  // Rethrown on the window's thread with the controls usable again, so callers handle it like a
  // failure of a direct call.
  if (failure) std::rethrow_exception(failure);
}

TransferEvents TForm1::WindowEvents() {
  // Called on the worker thread: everything is handed to this window's thread.
  // Blocks come far more often than a bar can show; one update in 100 ms is plenty.
  auto shown = std::make_shared<QElapsedTimer>();
  // The timer is shared by the begin and work callbacks, which outlive this method; the shared
  // pointer keeps it alive as long as they exist.
  TransferEvents ev;
  ev.begin = [this, shown](qint64 maximum) {
    // An invalid timer lets the first progress report after begin through at once.
    shown->invalidate();
    QMetaObject::invokeMethod(this, [this, maximum] {
      // Halves the maximum until it fits an int: 5,000,000,000 becomes 2,500,000,000, still above
      // 2,147,483,647, then 1,250,000,000, so the shift is 2. Progress values must use the same
      // shift. It is read and written on the window's thread only.
      m_barShift = 0;
      while ((maximum >> m_barShift) > std::numeric_limits<int>::max()) ++m_barShift;
      ProgressBar1->setRange(0, int(maximum >> m_barShift));
      ProgressBar1->setValue(0);
      ProgressBar1->show();
      AbortButton->show();
    });
  };
  ev.work = [this, shown](qint64 done, const QString& status) {
    // A report that comes too early is dropped, not deferred, so the last one may never show; the
    // end event sets the final text and resets the bar.
    if (shown->isValid() && shown->elapsed() < 100) return;
    shown->start();
    QMetaObject::invokeMethod(this, [this, done, status] {
      StatusPanel[1]->setText(status);
      // Once the bar is hidden, for instance by AbortButtonClick, late reports change only the
      // status text.
      if (ProgressBar1->isVisible()) ProgressBar1->setValue(int(done >> m_barShift));
    });
  };
  ev.end = [this](const QString& status) {
    QMetaObject::invokeMethod(this, [this, status] {
      ProgressBar1->setValue(0);
      ProgressBar1->hide();
      AbortButton->hide();
      StatusPanel[1]->setText(status);
    });
  };
  ev.status = [this](const QString& status) {
    // Not throttled, unlike the progress reports: each status text is passed on.
    QMetaObject::invokeMethod(this, [this, status] { StatusPanel[1]->setText(status); });
  };
  return ev;
}

void TForm1::Button5Click() {
  // The nested event loop still delivers events during a transfer, so a second call is possible
  // and is turned away here.
  if (m_transfer) return;
  QString refusal;
  // An empty result means there is nothing to send, and `refusal` then holds the text for the
  // user.
  const QString file = FileToSend(Edit1->text(), EditCfg->text(), &refusal);
  if (file.isEmpty()) {
    ui::showMessage(refusal);
    return;
  }
  // CloseMainProgram is given a way to pause: a local event loop that runs for `ms` milliseconds,
  // so the window keeps painting but takes no clicks or keys.
  const bool closed = CloseMainProgram([](int ms) {
    QEventLoop pause;
    QTimer::singleShot(ms, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
  });
  if (!closed) {
    ui::showMessage(QStringLiteral("Chiudere Lumetra prima di avviare la verifica"));
    return;
  }
  QString surname;
  // Cancelling ends the send without a message; a blank surname is reported.
  if (!ui::inputQuery(QStringLiteral("Nome"), QStringLiteral("Cognome del titolare dello studio (max 20 car.):"), surname))
    return;
  if (surname.trimmed().isEmpty()) {
    ui::showMessage(QStringLiteral("Cognome non indicato"));
    return;
  }
  const SupportSettings settings = SupportSettings::FromConfigIni();
  m_transfer = std::make_unique<TSupportTransfer>(settings);
  // The events must be in place before the worker starts, since it calls them from its own thread.
  m_transfer->setEvents(WindowEvents());
  try {
    RunInWorker([this, file, surname] { m_transfer->SendFile(file, SafeSurname(surname)); });
    // The transfer is released before the message opens. While m_transfer is set, closeEvent
    // refuses to close the window and both transfer buttons do nothing.
    m_transfer.reset();
    ui::showMessage(SentMessage(settings.email));
  } catch (...) {
    m_transfer.reset();
    ShowApplicationError(std::current_exception());
  }
}

void TForm1::Button6Click() {
  if (m_transfer) return;
  const SupportSettings settings = SupportSettings::FromConfigIni();
  // The name recorded in the temporary folder is offered as the default; the user can overwrite
  // it.
  QString name = ReadSentRecord(settings.tempFolder);
  if (!ui::inputQuery(QStringLiteral("File"), QStringLiteral("nome del file da ricevere con indicato da Quor"), name))
    return;
  if (name.trimmed().isEmpty()) {
    ui::showMessage(QStringLiteral("nome file non indicato"));
    return;
  }
  m_transfer = std::make_unique<TSupportTransfer>(settings);
  m_transfer->setEvents(WindowEvents());
  try {
    FetchOutcome outcome;
    // The worker writes `outcome` through the reference. This is sound because RunInWorker returns
    // only after the thread has ended, and the result is read after that.
    RunInWorker([this, &outcome, name] { outcome = m_transfer->FetchFile(name.trimmed()); });
    m_transfer.reset();
    ui::showMessage(outcome.message);
  } catch (...) {
    m_transfer.reset();
    ShowApplicationError(std::current_exception());
  }
}

void TForm1::AbortButtonClick() {
  // Abort is called from the window's thread while the worker is inside the transfer. The object
  // is not released here; the handler that started it does so once the work has returned.
  if (m_transfer) m_transfer->Abort();
  ProgressBar1->hide();
}

void TForm1::closeEvent(QCloseEvent* e) {
  // A transfer under way is stopped first; the window closes once it has ended.
  if (m_transfer) {
    // The worker is still using m_transfer and posting to this window, so the close is refused as
    // long as the transfer exists.
    m_transfer->Abort();
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

}  // namespace fixformato
