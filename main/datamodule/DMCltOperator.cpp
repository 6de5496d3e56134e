// Operator log-in and log-off, the document windows both close, the idle
// log-off and the rights row every operator and profile keeps.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolBar>

#include "Commands.h"
#include "DMClt.h"
#include "Splash.h"
#include "DMCltOperator.h"
#include "FbDatabase.h"
#include "LoginOp.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// Logs operators in and off, closes documents around both, and ends a session left idle. The
// shared state is FRecOp, the current operator's rights: LoginOperator fills it from the operator,
// rights and profile datasets, and log-off clears it. ActionLoginOpExecute adds the change of
// archive list for operators with files of their own. A successful log-in arms the idle timer,
// whose firing triggers the ordinary log-off command. Posting an operator or a profile also
// creates its missing OP_VAR row.
const QString kAutoLogonKey = QStringLiteral("\\software\\quor software\\lumetra\\AutoLogon");

// A closed dataset or a missing column reads as empty text, which toInt turns into 0, so such a
// setting counts as off.
QString setting(ds::DataSet* d, const char* column) {
  if (!d || !d->active()) return {};
  ds::Field* f = d->findField(QString::fromLatin1(column));
  return f ? f->asString().trimmed() : QString();
}


bool isUserInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::NonClientAreaMouseButtonPress:
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- idle timer

TThreadedTimer::TThreadedTimer(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("ThreadedTimer1"));
  // Single shot, because Check decides each time whether to fire or to wait for the rest of the
  // interval.
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &TThreadedTimer::Check);
}

TThreadedTimer::~TThreadedTimer() {
  // At shutdown the application object may already be gone, and there is then no filter to remove.
  if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

qint64 TThreadedTimer::now() const {
  if (m_clock) return m_clock();
  // The built-in clock starts at its first reading; only differences between readings are used, so
  // its zero point does not matter.
  if (!m_wall.isValid()) m_wall.start();
  return m_wall.elapsed();
}

void TThreadedTimer::SetClock(Clock clock) {
  m_clock = std::move(clock);
  // The mark is taken again on the new clock, since a difference between two clocks would mean
  // nothing.
  m_last = now();
}

void TThreadedTimer::SetIdleInterval(int ms) {
  // Kept at 1 ms or more, as a Qt timer of 0 would fire on every pass of the event loop.
  m_interval = qMax(1, ms);
  if (m_enabled) {
    m_last = now();
    m_timer.start(m_interval);
  }
}

void TThreadedTimer::SetEnabled(bool on) {
  m_enabled = on;
  QCoreApplication* app = QCoreApplication::instance();
  // m_filtering records whether the filter is installed, so repeated calls neither install nor
  // remove it twice.
  if (on && !m_filtering && app) {
    app->installEventFilter(this);
    m_filtering = true;
  } else if (!on && m_filtering && app) {
    app->removeEventFilter(this);
    m_filtering = false;
  }
  if (on) {
    m_last = now();
    m_timer.start(m_interval);
  } else {
    m_timer.stop();
  }
}

void TThreadedTimer::Activity() {
  if (!m_enabled) return;
  // Input only moves the mark; the Qt timer looks at it when it is due. After a
  // firing the countdown starts again with the next input.
  m_last = now();
  if (!m_timer.isActive()) m_timer.start(m_interval);
}

void TThreadedTimer::Check() {
  if (!m_enabled) return;
  // With an interval of 60000 ms and the last input at 45000, the check at 60000 finds 15000 ms
  // idle and waits another 45000, so it fires at 105000 if nothing else comes.
  const qint64 idle = now() - m_last;
  if (idle >= m_interval) {
    m_timer.stop();
    emit Timer();
  } else {
    m_timer.start(int(m_interval - idle));
  }
}

bool TThreadedTimer::eventFilter(QObject* watched, QEvent* event) {
  // Every widget's input passes here once per widget it is offered to: a cheap mark.
  if (m_enabled && isUserInput(event->type())) Activity();
  return QObject::eventFilter(watched, event);
}

TThreadedTimer* TDMClt::IdleTimer() {
  if (!ThreadedTimer1) {
    ThreadedTimer1 = new TThreadedTimer(this);
    connect(ThreadedTimer1, &TThreadedTimer::Timer, this, &TDMClt::ThreadedTimer1Timer);
  }
  return ThreadedTimer1;
}

void TDMClt::AbilitaLogoutOp(int minutes) {
  TThreadedTimer* t = IdleTimer();
  if (minutes <= 0) {
    t->Tag = 0;
    t->SetEnabled(false);
    MaxIdleMinutes = 0;
  } else {
    // Minutes become milliseconds, so 30 gives 1800000. The interval is set before the timer is
    // enabled, so the countdown starts with the right length.
    MaxIdleMinutes = minutes;
    t->SetIdleInterval(minutes * 60000);
    t->Tag = 1;
    t->SetEnabled(true);
  }
}

void TDMClt::ThreadedTimer1Timer() {
  QApplication::beep();
  // Switched off first, so input during the log-off cannot restart the countdown; the next log-in
  // arms it again through AbilitaLogoutOp.
  ThreadedTimer1->SetEnabled(false);
  if (ThreadedTimer1->Tag == 1 && OPAv() && FRecOp.Logged()) Action(cmd::ActionLogoffOp)->trigger();
}

// --- commands

void TDMClt::BindOperatorCommands() {
  // Without this guard a second call would connect the handlers again, and one click would run
  // them twice.
  if (FOperatorCommandsBound) return;
  FOperatorCommandsBound = true;
  auto bind = [this](const char* name, const char* caption, void (TDMClt::*handler)()) {
    QAction* a = Action(QString::fromLatin1(name));
    if (a->text().isEmpty()) a->setText(QString::fromUtf8(caption));
    connect(a, &QAction::triggered, this, handler);
  };
  bind("ActionLoginOp", "Login operatore", &TDMClt::ActionLoginOpExecute);
  bind("ActionLogoffOp", "Logoff Operatore", &TDMClt::ActionLogoffOpExecute);
  IBDSOperatori->afterPost = [this](ds::DataSet& d) { IBDSOperatoriAfterPost(d); };
  IBOPProfili->afterPost = [this](ds::DataSet& d) { IBDSOperatoriAfterPost(d); };
}

bool TDMClt::IsOpLoggedIn() {
  // Where operators are not in use everyone counts as logged in; otherwise the log-in is offered
  // and its outcome is the answer.
  if (!OPAv() || FRecOp.Logged()) return true;
  ActionLoginOpExecute();
  return FRecOp.Logged();
}

bool TDMClt::LoginOperator() {
  BindOperatorCommands();
  CloseSplashWindow();
  // Until a log-in is confirmed the previous operator's rights stay in force: an
  // empty rights set would forbid nothing.
  TRecOpKeeper keep(FRecOp);
  Action(cmd::ActionChiudiAn)->trigger();
  if (!nodontoiatria) CloseAllChildren(true);
  FRecOp.ClearState();

  settings::UserRegistry reg;
  // 30 minutes stands when the key or its value is missing.
  int minutes = 30;
  if (reg.OpenKey(kAutoLogonKey, true) && reg.ValueExists(QStringLiteral("logoutInterval")))
    minutes = reg.ReadInteger(QStringLiteral("logoutInterval"), 30);

  TLoginOpDlg dlg(IBDatabaseConfig, IBTransactionConfig, IBDSOperatori, IBIMP_CLIN);
  dlg.UseCode = setting(IBIMP_CLIN, "OP_AUT_CODE").toInt() == 1;
  dlg.PassWordVisible(setting(IBIMP_CLIN, "PWD_OP").toInt() != 0);
  dlg.SetIdleMinutes(minutes);
  // Leaving the dialog without logging in ends the program.
  if (dlg.Execute() != QDialog::Accepted) {
    terminateApplication();
    return false;
  }
  const QString sigla = dlg.LoggedSigla;
  try {
    // Closed before its parameter changes, so that the open below runs the query for the new
    // operator.
    IBOP_VAR->close();
    IBOP_VAR->setParam("SIGLA", sigla);
    IBOP_VAR->open();
    // noClinico comes from the operator's own row: without it his rights cannot be read.
    if (!IBDSOperatori->active()) IBDSOperatori->open();
    if (!IBDSOperatori->locate("SIGLA", sigla))
      throw std::runtime_error(QStringLiteral("operatore %1 non trovato").arg(sigla).toStdString());
    IBOPProfili->close();  // read again: profiles may have changed since the last log-in
    FRecOp.ReadState(*IBOP_VAR, *IBDSOperatori, *IBOPProfili, sigla);
    if (FRecOp.FOPAv && setting(IBIMP_CLIN, "MOD_REPARTO") == QLatin1String("1"))
      FRecOp.ReadReparto(*IBRepFound, *IBLisFound);
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Impossibile leggere i diritti dell'operatore %1: %2").arg(sigla, QString::fromUtf8(e.what())));
    return false;
  }
  // Placed after the last read that can fail, so the error returns above leave with the keeper
  // still armed.
  keep.Release();
  ConfigureMenus(false);
  // Must follow ConfigureMenus, because the bar is shown only if one of its commands is still
  // visible under the new rights.
  ShowModulesToolbar();
  AbilitaLogoutOp(dlg.SpinMinuti->value());
  // The minutes chosen in the dialog become its starting value at the next log-in.
  reg.WriteInteger(QStringLiteral("logoutInterval"), dlg.SpinMinuti->value());
  IBOpLogged->close();
  IBOpLogged->setParam("Sigla", sigla);
  IBOpLogged->open();
  Action(cmd::ActionScadenzeRicorda)->setVisible(!FRecOp.State.contains(TOpState::noCont));
  return true;
}

void TDMClt::ActionLoginOpExecute() {
  if (!OPAv()) return;
  // Read before LoginOperator, which replaces the rights it comes from.
  const bool hadOwnFiles = FRecOp.State.contains(TOpState::file_pers);
  if (!LoginOperator()) return;
  // An operator with own files gets his own archive list; one without them who follows one with
  // them gets list "0" back; in the remaining case the list is left alone.
  if (FRecOp.State.contains(TOpState::file_pers))
    OpenArchiveList(FRecOp.Sigla);
  else if (hadOwnFiles)
    OpenArchiveList(QStringLiteral("0"));
  Action(cmd::ActionVaiA)->setEnabled(true);
  if (!MainFrame() || MainFrame()->DocumentWindows().isEmpty()) OpenStartModule(-1);
}

void TDMClt::ActionLogoffOpExecute() {
  const bool hadOwnFiles = FRecOp.State.contains(TOpState::file_pers);
  Action(cmd::ActionChiudiAn)->trigger();
  if (!nodontoiatria) CloseAllChildren(true);
  if (hadOwnFiles) OpenArchiveList(QStringLiteral("0"));
  // Repeated here because CloseAllChildren, which also clears the rights, is skipped when
  // nodontoiatria is set.
  FRecOp.ClearState();
  ConfigureMenus(true);
  IBOpLogged->close();
  if (IMainFrame* f = MainFrame()) f->SetOperatorPanel(QString());
  Action(cmd::ActionVaiA)->setEnabled(false);
}

void TDMClt::CloseAllChildren(bool clearRights) {
  pazHasImg = pazHasPerio = pazHasPresc = pazHasImplant = pazHasCeph = false;
  // The documents mark goes with the patient's documents (reset by the patient close).
  IMainFrame* frame = MainFrame();
  if (QWidget* modules = frame ? frame->ModulesToolbar() : nullptr) modules->hide();
  // Comes before the frame test, so the rights are cleared even when there is no main window.
  if (clearRights) FRecOp.ClearState();
  if (!frame) return;
  const QList<QMdiSubWindow*> windows = frame->DocumentWindows();
  // Walks a list taken beforehand, from last to first, so windows that vanish while closing do not
  // disturb the loop.
  for (auto it = windows.crbegin(); it != windows.crend(); ++it) (*it)->close();
}

void TDMClt::ShowModulesToolbar() {
  // CloseAllChildren hid it for the log-in; the general-medicine edition has none.
  IMainFrame* frame = MainFrame();
  QWidget* bar = frame ? frame->ModulesToolbar() : nullptr;
  if (!bar) return;
  // Its buttons are the module commands: a bar whose every command the rights hid stays hidden.
  bool any = false;
  for (const QAction* a : bar->actions()) any = any || (!a->isSeparator() && a->isVisible());
  bar->setVisible(!medicinagenerale && any);
}

void TDMClt::IBDSOperatoriAfterPost(ds::DataSet& dataSet) {
  auto* posted = qobject_cast<ds::SqlDataSet*>(&dataSet);
  // Uses the transaction of the posted dataset, so the operator and his rights row are committed
  // together.
  db::Transaction* tr = posted ? posted->transaction() : IBTransactionConfig;
  // IBOP_VAR is opened by a log-in; while it is closed no rights row is checked or added and only
  // the commit below runs.
  if (IBOP_VAR->active()) {
    const QString sigla = dataSet.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
    db::Query exists(IBDatabaseConfig, tr);
    exists.setSQL(QStringLiteral("select count(*) from OP_VAR where SIGLA = :SIGLA"));
    exists.bind(QStringLiteral("SIGLA"), sigla);
    exists.execute();
    const bool found = exists.next() && exists.value(0).asInteger() > 0;
    exists.close();
    if (!found && !sigla.isEmpty()) {
      // Every right column at 0; text columns (the clinical-list lock, the profile)
      // stay empty, since a "0" there would read as a lock or a profile.
      db::Query cols(IBDatabaseConfig, tr);
      cols.setSQL(QStringLiteral(
          "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS rf "
          "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
          "where rf.RDB$RELATION_NAME = 'OP_VAR' order by rf.RDB$FIELD_POSITION"));
      cols.execute();
      QStringList names;
      while (cols.next()) {
        const QString name = cols.value(0).asString();
        const int type = cols.value(1).asInteger();
        // SIGLA already heads the column list, and naming it twice would make the insert fail.
        if (name.compare(QLatin1String("SIGLA"), Qt::CaseInsensitive) == 0) continue;
        // smallint, integer, bigint; names from the catalogue, plain identifiers
        if ((type == 7 || type == 8 || type == 16) &&
            QRegularExpression(QStringLiteral("^[A-Z][A-Z0-9_$]{0,30}$")).match(name).hasMatch())
          names << name;
      }
      cols.close();
      // Two right columns N1 and N2 give "SIGLA, N1, N2" and ":SIGLA, 0, 0". Column names cannot
      // be bound as parameters, hence the pattern test on each; the code itself is bound.
      QString columns = QStringLiteral("SIGLA"), values = QStringLiteral(":SIGLA");
      for (const QString& n : names) {
        columns += QStringLiteral(", ") + n;
        values += QStringLiteral(", 0");
      }
      db::Query ins(IBDatabaseConfig, tr);
      ins.setSQL(QStringLiteral("insert into OP_VAR (%1) values (%2)").arg(columns, values));
      ins.bind(QStringLiteral("SIGLA"), sigla);
      ins.execute();
    }
  }
  tr->commitRetaining();
}

// While this is false no log-in is asked for and the delete restriction on recalls is not applied.
bool TDMClt::OPAv() const { return FRecOp.FOPAv; }

