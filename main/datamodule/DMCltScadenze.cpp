// The due-date count after start-up and the program's alert windows: where they
// appear, their colours and what their clicks do.
#include <QAction>
#include <QColor>
#include <QDate>
#include <QPainter>
#include <QWidget>

#include "AlertWindow.h"
#include "DMClt.h"
#include "registers/ReminderCheck.h"
#include "RecOp.h"
#include "ThreadGdb.h"
#include "FbDatabase.h"
#include "IniFile.h"
#include "Drawing.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

namespace {

const QString kScadenze = QStringLiteral("Scadenze");

// The count runs on private attachments only; the data module is never touched here.
class TRicercaScadenzeThread : public TExceptThread {
public:
  std::vector<TGdbConnection> files;
  QDate today;
  QString result;

protected:
  void Execute() override {
    try {
      result = TDMClt::doRicercaScadenze(files, today, [this] { return Terminated(); });
    } catch (...) {
      // an optional step: nothing is shown
    }
  }
};

// Unpaid instalment due dates (CONTAB.TIPO 2) of suppliers (CLI_FOR 1) and patients,
// today and from tomorrow to today + 7. Dates are bound as day bounds, so that a
// due date stored with a time of day still counts on its day.
const char* const kCountSql =
    "select first 1 "
    "(select count(*) from CONTAB c join ANAGRAFICA a on a.CODICE_CLIENTE = c.CODICE_CLIENTE "
    " where c.TIPO = 2 and a.CLI_FOR = 1 and c.DATA >= :OGGI and c.DATA < :DOMANI "
    " and coalesce(c.PAGATO, '0') <> '1') as FORNG, "
    "(select count(*) from CONTAB c join ANAGRAFICA a on a.CODICE_CLIENTE = c.CODICE_CLIENTE "
    " where c.TIPO = 2 and a.CLI_FOR = 1 and c.DATA >= :DOMANI and c.DATA < :OLTRE "
    " and coalesce(c.PAGATO, '0') <> '1') as FORNS, "
    "(select count(*) from CONTAB c join ANAGRAFICA a on a.CODICE_CLIENTE = c.CODICE_CLIENTE "
    " where c.TIPO = 2 and coalesce(a.CLI_FOR, 0) = 0 and c.DATA >= :OGGI and c.DATA < :DOMANI "
    " and coalesce(c.PAGATO, '0') <> '1') as CLIEG, "
    "(select count(*) from CONTAB c join ANAGRAFICA a on a.CODICE_CLIENTE = c.CODICE_CLIENTE "
    " where c.TIPO = 2 and coalesce(a.CLI_FOR, 0) = 0 and c.DATA >= :DOMANI and c.DATA < :OLTRE "
    " and coalesce(c.PAGATO, '0') <> '1') as CLIES "
    "from CONTAB";

// A part of the main window (nullptr without the window or the part).
template <typename Get>
QWidget* mainWindowPart(Get part) {
  return MainFrame() ? (MainFrame()->*part)() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the count

void TDMClt::RicercaScadenze(bool force) {
  if (FRecOp.State.contains(TOpState::noRiep)) {
    Action(QStringLiteral("ActionScadenzeAvvio"))->setVisible(false);
    return;
  }
  if (!force) {
    const QString key = OPAv() && FRecOp.Logged() ? FRecOp.Sigla : QStringLiteral("00");
    try {
      settings::IniFile ini(UserIniPath(QStringLiteral("Setup")));
      force = ini.ReadBool(kScadenze, key, true);
    } catch (...) {
      force = true;  // an unreadable file keeps the default
    }
  }
  QAction* ricorda = Action(QStringLiteral("ActionScadenzeRicorda"));
  ricorda->setCheckable(true);
  ricorda->setChecked(force);
  if (!force || RicercaScadenzeRunning()) return;  // a count under way will report

  strScadenze.clear();
  auto* thread = new TRicercaScadenzeThread;
  for (const auto& d : listDB) thread->files.push_back(ConnectionOf(*d));
  thread->today = QDate::currentDate();
  QPointer<TDMClt> self(this);
  thread->OnTerminate = [self](TExceptThread* t) {
    if (!self) return;
    self->strScadenze = static_cast<TRicercaScadenzeThread*>(t)->result;
    self->RicercaScadenzeTerminate();
  };
  // The count does not outlive the data module: it ends before the program's databases go.
  connect(this, &QObject::destroyed, thread, [thread] {
    thread->Terminate();
    thread->wait();
  });
  FScadenzeThread = thread;
  thread->Start();
}

QString TDMClt::doRicercaScadenze(const std::vector<TGdbConnection>& files, const QDate& today,
                                  const std::function<bool()>& stop) {
  qint64 totals[4] = {0, 0, 0, 0};
  for (const TGdbConnection& file : files) {
    if (stop && stop()) break;
    qint64 counts[4] = {0, 0, 0, 0};
    try {
      db::Database d;
      d.setDatabaseName(file.name);
      d.setParams(file.params);
      d.setSqlDialect(1);
      d.setLoginPrompt(false);
      db::Transaction tr(&d);
      tr.setParams({"concurrency", "nowait"});
      tr.setDefaultAction(db::TxAction::Rollback);
      d.setDefaultTransaction(&tr);
      d.open();
      tr.start();
      {
        db::Query q(&d, &tr);
        q.setSQL(QString::fromLatin1(kCountSql));
        q.bind(QStringLiteral("OGGI"), today);
        q.bind(QStringLiteral("DOMANI"), today.addDays(1));
        q.bind(QStringLiteral("OLTRE"), today.addDays(8));
        q.execute();
        if (q.next())
          for (int i = 0; i < 4; ++i) counts[i] = q.value(i).asInt64();
        q.close();
      }
      tr.commit();
      d.close();
    } catch (...) {
      continue;  // a file that cannot be read is left out, without a message
    }
    for (int i = 0; i < 4; ++i) totals[i] += counts[i];
  }
  static const char* const texts[4] = {" scadenze fornitori per oggi", " scadenze fornitori entro 7 gg",
                                       " scadenze clienti per oggi", " scadenze clienti entro 7 gg"};
  QStringList lines;
  for (int i = 0; i < 4; ++i)
    if (totals[i] > 0) lines << QString::number(totals[i]) + QString::fromLatin1(texts[i]);
  return lines.join(QStringLiteral("\r\n"));
}

void TDMClt::RicercaScadenzeTerminate() {
  Action(QStringLiteral("ActionScadenzeAvvio"))->setVisible(!strScadenze.isEmpty());
  if (strScadenze.isEmpty()) return;
  const int previous = dxAlertWindowManager1->DisplayTime();
  dxAlertWindowManager1->SetDisplayTime(3000);
  try {
    dxAlertWindowManager1->Show(kScadenze, strScadenze, -1)->RemoveButtons();
  } catch (...) {
  }
  dxAlertWindowManager1->SetDisplayTime(previous);
}

// ---------------------------------------------------------------- the alert managers

ui::AlertWindowManager* TDMClt::CreateAlertManager(const char* name) {
  // Runs among the member initialisers: only the QObject base and the fields
  // declared before the managers may be used here.
  auto* m = new ui::AlertWindowManager(QString::fromLatin1(name), this);
  m->SetDisplayTime(AlertDisplayTime);
  m->OnCustomDrawBackground = [this](ui::AlertWindow* w, QPainter& p, const QRect& r) {
    return dxAlertWindowManager1CustomDrawBackground(w, p, r);
  };
  if (qstrcmp(name, "dxAlertWindowManagerMsg") == 0) {
    m->OnBeforeShow = [this](ui::AlertWindow* w) { dxAlertWindowManagerMsgBeforeShow(w); };
    m->OnClick = [this](ui::AlertWindow* w) { dxAlertWindowManagerMsgClick(w); };
    // The settings' display time once the start-up has read them; the general
    // manager takes it in LoadGeneralSettings, at every reload.
    connect(this, &TDMClt::StartupFinished, m, [this, m] { m->SetDisplayTime(AlertDisplayTime); });
    return m;
  }
  m->DefaultButtons = {ui::AlertButton{}};
  m->OnBeforeShow = [this](ui::AlertWindow* w) { dxAlertWindowManager1BeforeShow(w); };
  m->OnClick = [this](ui::AlertWindow* w) { dxAlertWindowManager1Click(w); };
  m->OnButtonClick = [this](ui::AlertWindow* w, int b) { dxAlertWindowManager1ButtonClick(w, b); };
  return m;
}

QColor TDMClt::AlertColor(int imageIndex) {
  switch (imageIndex) {
    case 0: return QColor(255, 0, 255);
    case 1: return QColor(255, 255, 0);
    case 2: return QColor(255, 0, 0);
    case 4: return QColor(192, 220, 192);
    case 5:
    case 6: return QColor(0, 0, 255);
    case 7: return QColor(0, 255, 0);
    default: return QColor(128, 128, 128);
  }
}

bool TDMClt::dxAlertWindowManager1CustomDrawBackground(ui::AlertWindow* window, QPainter& canvas, const QRect& rect) {
  DrawGradient(canvas, rect, Qt::white, true, 100, AlertColor(window->Message(0).imageIndex));
  return true;
}

void TDMClt::dxAlertWindowManager1BeforeShow(ui::AlertWindow* window) {
  if (window->Message(0).caption == kScadenze) {
    // Just under the module toolbar.
    if (QWidget* bar = mainWindowPart(&IMainFrame::ModulesToolbar); bar && bar->isVisible()) {
      const QPoint at = bar->mapToGlobal(QPoint(0, 0));
      window->SetPlacement(QPoint(at.x() + 5, at.y() + bar->height()));
    }
    return;
  }
  // Clear of the main window's status bar.
  if (QWidget* status = mainWindowPart(&IMainFrame::StatusBar); status && status->isVisible())
    window->SetPlacement(window->Placement() - QPoint(0, status->height()));
}

void TDMClt::dxAlertWindowManagerMsgBeforeShow(ui::AlertWindow* window) {
  if (QWidget* bar = mainWindowPart(&IMainFrame::CloudToolbar); bar && bar->isVisible()) {
    const QPoint at = bar->mapToGlobal(QPoint(0, 0));
    window->SetPlacement(QPoint(at.x() + bar->width(), at.y()));
    return;
  }
  if (QWidget* cloud = mainWindowPart(&IMainFrame::CloudPanel)) {
    const QPoint at = cloud->mapToGlobal(QPoint(0, 0));
    const QWidget* menu = mainWindowPart(&IMainFrame::MenuToolbar);
    window->SetPlacement(QPoint(at.x(), at.y() + cloud->height() + (menu ? menu->height() : 0)));
  }
}

void TDMClt::dxAlertWindowManager1Click(ui::AlertWindow* window) {
  if (registers::TReminderCheck::Of(*this).MSNPopUpRicorrURLClick(window)) return;
  if (!window->HasCaption(kScadenze)) return;
  window->close();
  // The summaries program opens on its due-date schedule.
  QAction* riep = Action(QStringLiteral("ActionRiepCont"));
  riep->setProperty("Tag", 1);
  riep->trigger();
  riep->setProperty("Tag", 0);
}

void TDMClt::dxAlertWindowManager1ButtonClick(ui::AlertWindow* window, int /*button*/) {
  if (window->Tag != 0) {  // an entry note
    if (IBNote->active()) IBNote->locate(QStringLiteral("ID_NOTE"), window->Tag);
    window->close();
    Action(QStringLiteral("ActionNote"))->trigger();
    return;
  }
  const QString caption = window->Message(0).caption;
  if (caption == QLatin1String("Documenti")) {
    window->close();
    // The document manager on its documents-to-issue page (an invokable of the documents' rules).
    QMetaObject::invokeMethod(this, "ApriGestioneDocumenti", Q_ARG(bool, false), Q_ARG(bool, true));
  } else if (caption == kScadenze) {
    dxAlertWindowManager1Click(window);
  }
}

void TDMClt::dxAlertWindowManagerMsgClick(ui::AlertWindow* window) { window->close(); }
