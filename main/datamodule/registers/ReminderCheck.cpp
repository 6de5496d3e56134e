/*
 * Runs the reminder check once in the background, shows a pop-up for each due reminder and records
 * the dismissal when one is clicked. StartReminderCheck hands the operator and workstation filters
 * to a TRicThread, whose end brings control to ReminderThreadTerminate. The due list is shared:
 * the thread is given it first, then the pop-ups are built from it and a click looks its reminder
 * up there again by ID. The per-user alert key holds the timings and the dismissals of recurring
 * reminders, while one-time reminders are switched off in the configuration database.
 */
#include "ReminderCheck.h"

#include <QDate>
#include <QTimer>

#include "AlertWindow.h"
#include "FbDatabase.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "RecOp.h"
#include "RegistersContext.h"
#include "RicThread.h"
#include "UserRegistry.h"

namespace registers {

namespace {
const QString kAlertKey = QStringLiteral("\\software\\quor software\\lumetra\\alert");
const char* const kReminderId = "RicorrId";  // the notice's reminder (the pop-up's tag)
}  // namespace

TReminderWindowFn& ReminderWindow() {
  static TReminderWindowFn fn;
  return fn;
}

// Milliseconds before the check, or -1 when "avvio" is set. "timein" is in seconds: 5 gives 5000,
// zero or less gives 500, and a missing key or value leaves 12000.
int ReminderTimerInterval() {
  settings::UserRegistry r;
  int interval = 12000;
  if (r.OpenKeyReadOnly(kAlertKey)) {
    if (r.ReadBool(QStringLiteral("avvio"), false)) return -1;
    if (r.ValueExists(QStringLiteral("timein"))) interval = r.ReadInteger(QStringLiteral("timein")) * 1000;
    if (interval <= 0) interval = 500;
  }
  return interval;
}

// Milliseconds from "timeout" in seconds: 8 gives 8000. A missing or negative value gives 0, which
// pins the pop-up.
int ReminderDisplayTime() {
  settings::UserRegistry r;
  if (!r.OpenKeyReadOnly(kAlertKey) || !r.ValueExists(QStringLiteral("timeout"))) return 0;
  return qMax(0, r.ReadInteger(QStringLiteral("timeout"))) * 1000;
}

TReminderCheck::TReminderCheck(TRegistersContext& dm) : QObject(&dm.Owner()), m_dm(dm) {
  setObjectName(QStringLiteral("ReminderCheck"));
}

void TReminderCheck::StartReminderCheck() {
  // Once per run: the timer goes with its first tick.
  if (QTimer*& timer = m_dm.ReminderTimer()) {
    // The reference is the data module's own pointer, so clearing it leaves no pointer to the
    // deleted timer.
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
  }
  // With the database not connected m_started stays false, so a later call can still run the
  // check.
  if (m_started || !m_dm.ConfigurationDatabase()->connected()) return;
  m_started = true;
  QString filterOp, filterWorkstation;
  const TRecOp& op = m_dm.RecOpState();
  // The operator filter stays empty when operators are not in use or the current one has no Sigla.
  if (m_dm.OPAv() && !op.Sigla.isEmpty()) filterOp = op.Sigla;
  filterWorkstation = m_dm.WorkstationName();
  // The list's fields must exist before the thread starts to fill it.
  DefineDueListFields(*m_dm.DueReminders());
  auto* t = new TRicThread(*m_dm.ConfigurationDatabase(), *m_dm.DueReminders(), this);
  t->FilterOp = filterOp;
  t->FilterWorkstation = filterWorkstation;
  m_thread = t;
  // With this as context, the slot runs in this object's thread, where pop-ups may be created.
  connect(t, &QThread::finished, this, [this] { ReminderThreadTerminate(); });
  t->start();
}

void TReminderCheck::ReminderThreadTerminate() {
  TRicThread* t = m_thread;
  if (!t) return;
  // A read error is logged but does not stop here: rows already in the list are still shown.
  if (!t->ErrorText.isEmpty()) WriteLogLine(QStringLiteral("Promemoria non letti: ") + t->ErrorText, QStringLiteral("messaggi"));
  t->deleteLater();
  ds::MemDataSet& due = *m_dm.DueReminders();
  if (!due.active()) return;
  ui::AlertWindowManager& alerts = *m_dm.ReminderAlerts();
  const int displayTime = ReminderDisplayTime();
  for (due.first(); !due.eof(); due.next()) {
    // The title and the text of the reminder; the text reads as a link to click.
    ui::AlertWindow* w = alerts.Show(due.fieldByName("Descrizione").asString(),
                                     due.fieldByName("Messaggio").asString(), 1);
    if (!w) continue;
    w->RemoveButtons();
    // The pop-up carries the ID and not a row position, since the list's current row moves on with
    // the loop.
    w->setProperty(kReminderId, due.fieldByName("ID").asInteger());
    w->setCursor(Qt::PointingHandCursor);
    if (displayTime > 0) {
      w->SetDisplayTime(displayTime);
    } else {
      w->SetPinned(true);
    }
  }
}

// False means the pop-up is not a reminder and the click was not handled here; true means it was,
// even if nothing opened.
bool TReminderCheck::MSNPopUpRicorrURLClick(ui::AlertWindow* popup) {
  const QVariant tag = popup ? popup->property(kReminderId) : QVariant();
  if (!tag.isValid()) return false;
  const int id = tag.toInt();
  ds::MemDataSet& due = *m_dm.DueReminders();
  // A reminder no longer in the list opens nothing (never the list's current row).
  if (m_thread || !due.active() || !due.locate(QStringLiteral("ID"), id)) return true;
  // The values are copied before the window opens, so nothing later depends on the list's current
  // row.
  const int criterio = due.fieldByName("CRITERIO").asInteger();
  const QString descrizione = due.fieldByName("Descrizione").asString();
  const QString messaggio = due.fieldByName("Messaggio").asString();
  const QString sottocriterio = due.fieldByName("sottocriterio").asString();
  // When the window returns false nothing is recorded and the pop-up stays open.
  if (!ReminderWindow()(descrizione, messaggio, criterio, sottocriterio)) return true;
  if (criterio != 0) {
    // Recurring: not due again for this user until its next period.
    settings::UserRegistry reg;
    if (reg.OpenKey(kAlertKey, true)) reg.WriteString(QString::number(id), QDate::currentDate().toString(Qt::ISODate));
  } else {
    // Once only: off for every workstation.
    db::Transaction* tr = m_dm.ConfigurationTransaction();
    // Runs on the shared configuration transaction: started only if needed, and committed
    // retaining so that it stays usable afterwards.
    db::Query q(m_dm.ConfigurationDatabase(), tr);
    tr->startIfNeeded();
    q.setSQL(QStringLiteral("update RICORRENZE set FINACTIVE = '1' where ID = :ID"));
    q.bind(QStringLiteral("ID"), id);
    q.execute();
    tr->commitRetaining();
  }
  popup->close();
  return true;
}

}  // namespace registers
