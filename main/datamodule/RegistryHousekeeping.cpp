/*
 * Carries out three rare jobs of the data module: opening the start window chosen in a dialog,
 * printing the cloud log-in sheet, and ending the program unasked. The first is reached through a
 * bound command, the others by direct call. Printing and closing both go on with their remaining
 * steps after a failure, so that the patient number, the reports or the patient are not left half
 * handled.
 */
#include "RegistryHousekeeping.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiSubWindow>

#include "Commands.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {
const QString kAutoLogonKey = QStringLiteral("\\software\\quor software\\lumetra\\AutoLogon");
}

void WireRegistryHousekeeping(TDMClt& dm) {
  // The handler holds a reference, so dm has to live as long as the command can be run.
  dm.BindCommand("ActionGoto", [&dm] { ActionGotoExecute(dm); });
}

void ActionGotoExecute(TDMClt& dm) {
  if (!DMDialogs().VaiA()) return;
  settings::UserRegistry r;
  // The choice is read back from the registry after the dialog; without the key or the value no
  // window opens.
  if (r.OpenKeyReadOnly(kAutoLogonKey) && r.ValueExists(QStringLiteral("GoTo")))
    dm.OpenStartModule(r.ReadInteger(QStringLiteral("GoTo")));
}

bool StampaRegCuranimbus(TDMClt& dm, const QString& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  // Valid JSON with an array at the top is refused as well, since the values are looked up by
  // name.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    WriteLogLine(QStringLiteral("Registrazione Curanimbus non leggibile: %1").arg(error.errorString()),
                 QStringLiteral("messaggi"));
    ui::error(QStringLiteral("I dati della registrazione al cloud non sono leggibili: foglio non stampato."));
    return false;
  }
  const QJsonObject o = doc.object();
  auto text = [&o](const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
  };
  QMap<QString, QString> obj;
  for (const char* key : {"usr", "pwd", "url_studio"}) obj.insert(QString::fromLatin1(key), text(key));
  const bool sample = dm.CurId() <= 0;
  if (sample) {
    obj.insert(QStringLiteral("nome"), QStringLiteral("Nome"));
    obj.insert(QStringLiteral("cognome"), QStringLiteral("Cognome"));
    dm.Patient().SetCurId(-1);  // the print commands work without a patient meanwhile
  } else {
    obj.insert(QStringLiteral("nome"), dm.IBAn->fieldByName(QStringLiteral("NOME")).asString().trimmed());
    obj.insert(QStringLiteral("cognome"), dm.IBAn->fieldByName(QStringLiteral("COGNOME")).asString().trimmed());
  }
  std::exception_ptr failure;
  try {
    DMDialogs().StRegCloud(obj, sample);
  } catch (...) {
    // The failure is kept so that the patient number and the reports are put back first; it is
    // thrown again at the end.
    failure = std::current_exception();
  }
  // Ends the sample state begun with -1 above.
  if (sample) dm.Patient().SetCurId(0);
  dm.SalvaUltimoReport(false);
  // The active document window takes its reports back.
  if (IMainFrame* frame = MainFrame()) {
    if (QMdiSubWindow* active = frame->ActiveDocumentWindow()) SendToDocumentWindow(active, MsgAttivaReport, 0, 0);
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

void CloseProgramWithoutQuestions() {
  // The steps below run only when there is no main window or it did not take over the closing.
  if (IMainFrame* frame = MainFrame(); frame && frame->CloseWithoutQuestions()) return;
  WriteLogLine(QStringLiteral("Chiusura richiesta da un'altra postazione"), QStringLiteral("lumetra"));
  if (DMClt) {
    try {
      DMClt->Salva(false);
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura: salvataggio non riuscito: %1").arg(QString::fromUtf8(e.what())),
                   QStringLiteral("lumetra"));
    }
    // Has its own try, so a failed save does not keep the patient from being closed.
    try {
      DMClt->ActionChiudiAnExecute();
    } catch (const std::exception& e) {
      WriteLogLine(QStringLiteral("Chiusura: paziente non chiuso: %1").arg(QString::fromUtf8(e.what())),
                   QStringLiteral("lumetra"));
    }
  }
  // Queued, so the program quits from the event loop after the current call has returned.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}
