// The main window's procedure: registered messages first, in the protocol's
// order, then the private messages; everything else goes to the default
// procedure. Handlers turn each message into a call of the data module.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include "Commands.h"
#include "DMClt.h"
#include "RecOp.h"
#include "FiscalCode.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "SqlDataSet.h"
#include "DMMain.h"
#include "DocumentWindows.h"
#include "Ipc.h"
#include "LMCommon.h"
#include "LumetraeWnd.h"
#include "Prompter.h"
#include "WindowFront.h"
#include "programs/ProgramStarter.h"
#include "Splash.h"
#include "UserRegistry.h"

namespace {

// State holds restrictions, not rights: finding s in it means the operator lacks that right. When
// OPAv() is false the && stops there, so the state is not read and nothing is restricted.
bool restricted(TOpState s) { return DMClt->OPAv() && DMClt->RecOpState().State.contains(s); }

// A null report and a report without a "Tag" property both give 0, because an invalid QVariant
// converts to 0. The two child-window handlers compare the result with 1000 and leave the menus
// alone from there up.
int reportTag(QObject* report) { return report ? report->property("Tag").toInt() : 0; }

// IMP_CLINICA.NO_BARRA_PREZZI = 0 shows the price bar; the row is opened when needed.
bool priceBarAllowed() {
  // Doubt is settled in favour of showing the bar: no data set, a closed database, a failed open
  // and a missing field all end in true. Empty text also gives true, because toInt turns it into
  // 0, while "1" gives false.
  ds::DataSet* imp = DMClt->IBIMP_CLIN;
  try {
    if (imp && !imp->active() && DMClt->IBDatabaseConfig && DMClt->IBDatabaseConfig->connected()) imp->open();
  } catch (...) {
  }
  if (!imp || !imp->active()) return true;
  ds::Field* f = imp->findField(QStringLiteral("NO_BARRA_PREZZI"));
  return !f || f->asString().trimmed().toInt() == 0;
}

bool folderListOpen() { return DMClt->IBCart && DMClt->IBCart->active(); }

// The global window pointer is tested first, so the answer is false while no main window is set.
bool accountingWindowOpen() { return LumetraeWnd && DocumentWindowOf(TDocumentWindowKind::PatientAccounts); }

// Accounting follows the command's visibility and the operator's rights.
bool accountingAllowed() {
  return DMClt->Action(cmd::ActionCartellaContabile)->isVisible() && !restricted(TOpState::noCont);
}

}  // namespace

// Handlers that reply are given m, and their reply is read back from m.Result, which starts at 0;
// the rest are answered with a plain 0. In the first group the comma operator runs the handler
// before m.Result is read, so that order must stay.
qint64 TLumetraeWnd::WndProc(quint64 hwnd, quint32 msg, quint64 wParam, qint64 lParam) {
  TMessage m{msg, wParam, lParam, 0};
  // Registered ids are run-time values and cannot be case labels, hence the chain of tests. An id
  // of 0 stands for a message that was not registered; without the first test a message numbered 0
  // would match it and run its handler.
  auto is = [msg](quint16 id) { return id != 0 && msg == id; };
  try {
    // Registered messages, in the protocol's order.
    if (is(MsgHttpLocaleServiziId)) return DMClt->HttpLocaleServizi(m), m.Result;
    if (is(MsgCercaPazienteNomId)) return DMClt->RicercaPerAgenda(m), m.Result;
    if (is(MsgDatiPazienteId)) return DMClt->RicercaInfoPerAgenda(m), m.Result;
    if (is(MsgNuovoPazienteDaAgendaId)) return DMClt->NuovaPazDaAgenda(m), m.Result;
    if (is(MsgNuovaPrestazioneDaAgendaId)) return DMClt->NuovaPrestDaAgenda(m), m.Result;
    if (is(MsgEmailDaAgendaId)) return DMClt->EmailDaAgenda(m), m.Result;
    if (is(MsgDatiLabPazienteId)) return DMClt->MostraDataConsegnaLab(m), m.Result;
    if (is(MsgElencoPrescrId)) return DMClt->MsgElencoPrescr(m, false), m.Result;
    if (is(MsgElencoPrescrPazId)) return DMClt->MsgElencoPrescr(m, true), m.Result;
    if (is(MsgAcqDenoptixId)) return AcqDenoptix(), 0;

    switch (msg) {
      case ipc::WM_COPYDATA: {
        const ipc::CopyDataRecord* rec = ipc::CopyDataOf(lParam);
        return rec ? WMCopyData(wParam, *rec) : 0;
      }
      case MsgFiglioAttivato:
        if (lParam) FiglioAttivato(*reinterpret_cast<const TLMVarCommon*>(lParam));
        return 0;
      case MsgCaricaReport:
        if (lParam) {
          const auto& rec = *reinterpret_cast<const TLMVarCommon*>(lParam);
          DMClt->CaricaReportFromMemo(rec.BXComboReport, rec.ComboReport);
        }
        return 0;
      case MsgFiglioDisattivato:
        // While a report is being designed the deactivation is ignored, because FiglioDisattivato
        // would clear the print target the designer is working with.
        if (lParam && !DMClt->InDesignReport) FiglioDisattivato(*reinterpret_cast<const TLMVarCommon*>(lParam));
        return 0;
      case MsgCatturaVideo:
        // The flags are set before either branch below, so they hold the same values whether the
        // capture program is already running or has to be started.
        DMClt->isFotoPaz = false;
        DMClt->isFotoImg = false;
        DMClt->isFotoOrto = true;
        // A running capture window is sent a message instead of starting the program a second
        // time.
        if (const ipc::HWND cap = ipc::FindWindow(QStringLiteral("TQUOR_VCAPTURE")))
          ipc::PostMessage(cap, ipc::WM_USER);  // brings the capture program forward
        else
          StartProgram(QStringLiteral("qsvcap.exe"), {});
        return 0;
      case MsgAggiornaClinica:
        // The plain refresh is not given m, so in that case the reply stays at its initial 0.
        if (wParam == 100)
          DMClt->AggiornaNoteClinicheOrtod(m);
        else
          DMClt->AggiornaClinica();
        return m.Result;
      case MsgAssegnaPrezziario: DMClt->AssegnaPrezziario(); return 0;
      case MsgCambiaModulo: DMClt->CambiaModulo(int(wParam), int(lParam)); return 0;
      case MsgCambiaPtInsPrest:
        // lParam packs two 16-bit numbers. With 0x00030005 the second argument is 5 (low word) and
        // the third is 3 (high word); the cast to 32 bits drops the upper half of the 64-bit value
        // first.
        DMClt->CambiaPtInsPrest(int(wParam), ipc::LoWord(quint32(lParam)), ipc::HiWord(quint32(lParam)));
        return 0;
      case MsgSalva: DMClt->Salva(false); return 0;
      case MsgImpostaControlliClinica:
        if (wParam == 100) {
          // A signature asked by a module window: its failure ("Nessun device ...") is the user's to read.
          try {
            // Caught here, the failure reaches the user. Left to the outer catch it would end up
            // in the log without a message on screen, which is what happens for other values of
            // wParam.
            DMClt->ImpostaControlliClinica(m);
          } catch (const std::exception& e) {
            ui::showMessage(QString::fromUtf8(e.what()));
          }
          return 0;
        }
        DMClt->ImpostaControlliClinica(m);
        return m.Result;
      case MsgRicercaPaziente: {
        QAction* search = DMClt->Action(cmd::ActionSearchAn);
        if (search->isEnabled()) search->trigger();
        return 0;
      }
      case MsgImpostaCaricaImmagine: DMClt->ImpostaCaricaImmagine(m); return m.Result;
      case MsgAvviaAgenda: DMClt->AvviaAgenda(1); return 0;
      case MsgAvvioCompletato:
        // Both timers stop themselves in their handlers, so this message causes one run of each.
        // The status panels are refreshed before the signal, so its receivers find them up to
        // date.
        FStartupTimers = true;
        TimerSibilla->start();
        TimerMenuVeloce->start();
        UpdateStatusPanels();
        emit AvvioCompletato();
        return 0;
      case MsgProntuarioLiberaRisorse: DMClt->ProntuarioLiberaRisorse(); return 0;
      case MsgInserisciImmagine: InsertImageMessage(lParam); return 0;
      case MsgRecuperaFromCard: {
        // The call works on its own copy, so a change to LastCardData while it runs does not alter
        // the record being handled.
        const Pazdata copy = LastCardData;
        DMClt->RecuperaFromCard(copy);
        return 0;
      }
      case MsgConflittiCalendario:
        try {
          ShowCalendarConflict();
        } catch (...) {
        }
        return 0;
      case MsgConfiguraCloud: DMClt->ActionCloudConfiguraExecute(); return 0;
      case ipc::WM_CLOSE: close(); return 0;
      case ipc::WM_SHOWWINDOW: ui::BringToFront(this); return 0;  // "Lumetra" of the summaries program
      default: return ipc::DefWindowProc(hwnd, msg, wParam, lParam);
    }
  } catch (const std::exception& e) {
    // A failing handler must not take the mailbox down with it.
    WriteLogLine(QStringLiteral("Messaggio %1 non gestito: %2").arg(msg).arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    return 0;
  }
}

// rec describes the document window that came to the front. Its reports are taken over first, and
// only then does rec.Tag choose the menus; a report tag of 1000 or more ends the work after the
// reports, leaving menus and bars as they were.
void TLumetraeWnd::FiglioAttivato(const TLMVarCommon& rec) {
  // 1. The window's reports become the print target.
  DMClt->ActivateReport(rec.nrep, rec.ComboReport, rec.frxReport, rec.BXComboReport, rec.frReport);
  if (reportTag(rec.frxReport) >= 1000) return;
  // 2. Status icons and the module toolbar.
  DbImgListImage1->setVisible(true);
  DbImgListImage5->setVisible(true);
  TBXToolbar1->setVisible(qApp->property("Tag").toInt() != 4 && !DMClt->medicinagenerale);
  // 3. Menus of the window kind.
  const bool prices = priceBarAllowed();
  // A Tag without a case keeps the menus as they are. Tags 10 and 12 show the accounting menu
  // outright, while 1, 2, 4, 6, 7 and 16 ask accountingAllowed() first.
  switch (rec.Tag) {
    case 1:
    case 4:
    case 6:
    case 7:
    case 16:
      SetSubmenuVisible(TBXSubmenuItemPaz, true);
      PanelPrezzi->setVisible(prices);
      SetSubmenuVisible(TBXSubmenuItemCartelle, true);
      SetSubmenuVisible(TBXSubmenuItemCont, accountingAllowed());
      SetSubmenuVisible(TBXSubmenuItemWinContab, false);
      SetSubmenuVisible(TBXSubmenuItemClinica, true);
      break;
    case 12:
      SetSubmenuVisible(TBXSubmenuItemPaz, true);
      SetSubmenuVisible(TBXSubmenuItemCont, true);
      PanelPrezzi->setVisible(false);
      SetSubmenuVisible(TBXSubmenuItemCartelle, false);
      SetSubmenuVisible(TBXSubmenuItemClinica, false);
      SetSubmenuVisible(TBXSubmenuItemWinContab, true);
      DbImgListImage1->setVisible(false);
      DbImgListImage5->setVisible(false);
      break;
    case 10:
      SetSubmenuVisible(TBXSubmenuItemPaz, true);
      PanelPrezzi->setVisible(prices);
      SetSubmenuVisible(TBXSubmenuItemCont, true);
      SetSubmenuVisible(TBXSubmenuItemCartelle, true);
      SetSubmenuVisible(TBXSubmenuItemWinContab, true);
      SetSubmenuVisible(TBXSubmenuItemClinica, false);
      break;
    case 11:
      SetSubmenuVisible(TBXSubmenuItemPaz, true);
      SetSubmenuVisible(TBXSubmenuItemCartelle, true);
      SetSubmenuVisible(TBXSubmenuImg, true);
      PanelPrezzi->setVisible(false);
      SetSubmenuVisible(TBXSubmenuItemCont, false);
      SetSubmenuVisible(TBXSubmenuItemWinContab, false);
      SetSubmenuVisible(TBXSubmenuItemClinica, false);
      break;
    case 2:
      SetSubmenuVisible(TBXSubmenuItemPaz, true);
      SetSubmenuVisible(TBXSubmenuItemCartelle, true);
      PanelPrezzi->setVisible(prices);
      SetSubmenuVisible(TBXSubmenuItemCont, accountingAllowed());
      SetSubmenuVisible(TBXSubmenuItemWinContab, false);
      SetSubmenuVisible(TBXSubmenuItemClinica, false);
      break;
    default: break;
  }
  // 4. No accounting right, no prices.
  if (restricted(TOpState::noCont)) PanelPrezzi->setVisible(false);
}

void TLumetraeWnd::FiglioDisattivato(const TLMVarCommon& rec) {
  // The empty name and null pointers clear the print target. This comes before the tag test, so it
  // also happens for windows whose menus are left alone.
  DMClt->ActivateReport(QString(), 0, nullptr, nullptr, nullptr);
  if (reportTag(rec.frxReport) >= 1000) return;
  const bool patient = DMClt->CurId() > 0;
  const bool folders = folderListOpen();
  const bool accountingOpen = accountingWindowOpen();
  switch (rec.Tag) {
    case 1:
    case 16:
    case 11:
    case 2:
    case 7:
      if (rec.Tag == 11) {
        SetSubmenuVisible(TBXSubmenuImg, false);
      } else {
        SetSubmenuVisible(TBXSubmenuItemClinica, false);
        PanelPrezzi->setVisible(false);
        // The accounting menu stays while a patient accounts window is still open, because that
        // window still needs its commands.
        if (!accountingOpen) SetSubmenuVisible(TBXSubmenuItemCont, false);
      }
      // What remains without the window depends on the data: the patient menu needs a current
      // patient id above 0, the folder menu an open folder list.
      SetSubmenuVisible(TBXSubmenuItemPaz, patient);
      SetSubmenuVisible(TBXSubmenuItemCartelle, folders);
      break;
    case 12:
      SetSubmenuVisible(TBXSubmenuItemPaz, false);
      SetSubmenuVisible(TBXSubmenuItemWinContab, false);
      SetSubmenuVisible(TBXSubmenuItemCont, false);
      SetSubmenuVisible(TBXSubmenuItemCartelle, false);
      PanelPrezzi->setVisible(false);
      break;
    case 10:
      SetSubmenuVisible(TBXSubmenuItemPaz, patient);
      SetSubmenuVisible(TBXSubmenuItemCartelle, folders);
      SetSubmenuVisible(TBXSubmenuItemCont, false);
      SetSubmenuVisible(TBXSubmenuItemWinContab, false);
      SetSubmenuVisible(TBXSubmenuItemClinica, false);
      PanelPrezzi->setVisible(false);
      break;
    default: break;
  }
}

void TLumetraeWnd::TimerMenuVeloceTimer() {
  // Stopping the timer first makes this a single run, even if the work below lasts longer than the
  // interval.
  TimerMenuVeloce->stop();
  CloseSplashWindow();
  // The due dates are searched at once when operators are not in use; otherwise an operator must
  // already be logged in.
  if (!DMClt->OPAv() || DMClt->RecOpState().Logged()) DMClt->RicercaScadenze(false);
}

void TLumetraeWnd::TimerSibillaTimer() {
  TimerSibilla->stop();
  try {
    const QString folder = settings::programFolder();
    if (folder.startsWith(QLatin1Char('\\'))) return;  // run from a network share: no update check
    settings::UserRegistry reg;
    if (reg.OpenKey(QStringLiteral("\\software\\quor software\\lumetra"), false)) {
      if (!reg.ReadBool(QStringLiteral("LiveUpdate"), true)) return;
      if (reg.ValueExists(QStringLiteral("LastUpdateDate"))) {
        const QDate last = QDate::fromString(reg.ReadString(QStringLiteral("LastUpdateDate")), Qt::ISODate);
        // The check runs on days after the stored date. With 2024-03-10 stored, a start on the
        // 10th ends here and one on the 11th goes on; a date that cannot be parsed does not hold
        // the check back.
        if (last.isValid() && QDate::currentDate() <= last) return;
      }
    }
    QDir dir(folder);
    // The new extractor is put in place before the extractor is started. The result is not needed:
    // after a failed install the previous one is still there to run.
    if (dir.exists(QStringLiteral("LMExtract.New"))) InstallNewExtractor(folder);
    if (QFileInfo::exists(programs::ProgramPath(QStringLiteral("LMExtract.Exe"))))
      StartProgram(QStringLiteral("LMExtract.Exe"), {QStringLiteral("1")});
  } catch (...) {
  }
}

bool TLumetraeWnd::InstallNewExtractor(const QString& folder) {
  const QDir dir(folder);
  // The extractor is found as every program of the suite is ("X.exe" is "X" beside the program).
  const QString fresh = dir.filePath(QStringLiteral("LMExtract.New"));
  const QString target = dir.filePath(QFileInfo(programs::ProgramPath(QStringLiteral("LMExtract.Exe"))).fileName());
  // Copied under a temporary name, then renamed over the old one in one step: a
  // copy that fails half-way never takes the place of a working extractor.
  QString failure;
  QFile tmp(target + QStringLiteral(".tmp"));
  // QFile::copy refuses to overwrite, so a temporary file left by an interrupted run would make
  // every later copy fail.
  tmp.remove();
  if (!QFile::copy(fresh, tmp.fileName())) {
    failure = QStringLiteral("copia di %1 non riuscita").arg(QDir::toNativeSeparators(fresh));
  } else {
    // The mode is set on the temporary file, so the extractor already has it when the rename makes
    // it visible under its final name.
    tmp.setPermissions(QFile(fresh).permissions());
    if (::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
      failure = QStringLiteral("%1 non sostituito: %2").arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(strerror(errno)));
      tmp.remove();
    }
  }
  if (!failure.isEmpty()) {
    WriteLogLine(QStringLiteral("Aggiornamento dell'estrattore: %1; resta la versione precedente").arg(failure),
                 QStringLiteral("lumetra"));
    return false;
  }
  // The delivered file is deleted after success only. After a failure it stays, so the next update
  // check finds it and tries again.
  QFile::remove(fresh);
  return true;
}

void TLumetraeWnd::ShowCalendarConflict() {
  // An alert with no buttons that closes by itself.
  auto* alert = new QLabel(QStringLiteral("<b>Google Calendar</b><br>Verificare i conflitti tra agenda e goggle calendare"),
                           this, Qt::ToolTip | Qt::FramelessWindowHint);
  alert->setObjectName(QStringLiteral("AlertGoogleCalendar"));
  // close() then also frees the label, so the timer at the end is enough to dispose of it.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setMargin(12);
  alert->setStyleSheet(QStringLiteral("background:#fffbe6;border:1px solid #b08d00;"));
  alert->adjustSize();
  const QRect r = geometry();
  // The size must be settled by adjustSize() before it is used here. For a 1024 by 768 window at
  // the screen's origin, right() is 1023 and bottom() 767, so a 300 by 60 alert lands at 699, 667.
  alert->move(r.right() - alert->width() - 24, r.bottom() - alert->height() - 40);
  alert->show();
  // With the alert as context object, the timed call is dropped if the label has been destroyed
  // earlier, for example together with its parent window.
  QTimer::singleShot(DMClt->AlertDisplayTime, alert, &QWidget::close);
}
