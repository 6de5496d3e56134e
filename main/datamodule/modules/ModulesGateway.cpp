#include "ModulesGateway.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DMMain.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "Ipc.h"
#include "LmError.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "programs/ProgramStarter.h"

namespace {

constexpr int kWorkInProgress = 5;
constexpr int kAccountsTag = 10;
const char* const kEntryMissing = "Funzione della dll non valida";

QWidget* chartHost() { return FindDocumentWindow("TtestMdiFrm"); }

QMdiSubWindow* subWindowOf(QWidget* w) {
  while (w && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
  return qobject_cast<QMdiSubWindow*>(w);
}

void bringToFront(QWidget* w) {
  if (QMdiSubWindow* sub = subWindowOf(w); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
}

void assegnaClient(QWidget* host, QWidget* client) {
  if (host) QMetaObject::invokeMethod(host, "AssegnaClient", Q_ARG(QWidget*, client));
}

void setBarVisible(QWidget* host, const char* name, bool on) {
  if (QWidget* w = host->findChild<QWidget*>(QString::fromLatin1(name))) w->setVisible(on);
}

// The default background of a module: GRAFICO of its LISTINODEF row, when not empty.
void moduleBackground(TDMClt& dm, int module) {
  if (!dm.IBDatabaseConfig->connected()) return;
  if (!dm.IBModuliDef->active()) dm.IBModuliDef->open();
  if (!dm.IBModuliDef->locate(QStringLiteral("MODULO"), module)) return;
  if (const QString g = FieldText(dm.IBModuliDef, "GRAFICO"); !g.isEmpty()) dm.defSfondo = g;
}

QString operatorSettingsCode(TDMClt& dm) {
  if (!dm.IBDatabaseConfig->connected()) return {};
  if (!dm.IBIMP_CLIN->active()) dm.IBIMP_CLIN->open();
  return FieldText(dm.IBIMP_CLIN, "OP_PRINC");
}

const char16_t* wide(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

}  // namespace

TModulesGateway::TModulesGateway(TDMClt& dm) : QObject(&dm), m_dm(dm) {
  setObjectName(QStringLiteral("ModulesGateway"));
}

TModulesGateway::~TModulesGateway() {
  // A hosted form of the aesthetic library goes before its code does.
  if (m_estetica && DocumentWindowTag(chartHost()) == 7) assegnaClient(chartHost(), nullptr);
}

TModulesGateway& TModulesGateway::Of(TDMClt& dm) {
  if (auto* g = dm.findChild<TModulesGateway*>(QStringLiteral("ModulesGateway"), Qt::FindDirectChildrenOnly))
    return *g;
  return *new TModulesGateway(dm);
}

QString TModulesGateway::OperatorCode(TDMClt& dm) {
  if (dm.OPAv() && !dm.RecOpState().Sigla.isEmpty()) return dm.RecOpState().Sigla;
  return operatorSettingsCode(dm);
}

int TModulesGateway::ChartModule(TDMClt& dm, int module) {
  return module == 6 && !dm.Action(cmd::ActionCartellaEstetica)->isVisible() ? 7 : module;
}

bool TModulesGateway::ChartAvailable(TDMClt& dm, int module) {
  switch (ChartModule(dm, module)) {
    case 1:
    case 4:
    case 6: return dm.Action(QString::fromLatin1(TDMClt::ModuleAction(module)))->isVisible();
    case 2: return dm.Action(cmd::ActionCartellaOrtod)->isVisible();
    case 7:
      return dm.Action(cmd::ActionMedEstetica)->isVisible() ||
             QFile::exists(programs::LibraryPath(QStringLiteral("LMMedEstetica.dll")));
    default: return false;
  }
}

void TModulesGateway::AvviaModuloCartella(int tag) {
  // 1. - 2.
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  if (!m_dm.IsOpLoggedIn()) return;
  if (tag == 2 && m_dm.OPAv() && m_dm.RecOpState().State.contains(TOpState::noOrto)) return;
  if (!m_dm.CanOpenSection(7)) return;
  // 3.
  const bool wasOperating = m_dm.Operating();
  m_dm.SetOperating(true);
  struct Restore {
    TDMClt& dm;
    bool value;
    ~Restore() { dm.SetOperating(value); }
  } restore{m_dm, wasOperating};
  if (QWidget* forn = FindDocumentWindow("TMainContabFornFrm")) forn->close();
  // 4.
  const bool inFront = frame->ActiveDocumentWindow() && !m_dm.isChangeFromContab;
  if (inFront)
    for (QMdiSubWindow* s : frame->DocumentWindows())
      if (DocumentWindowTag(s) == tag) {
        bringToFront(s);
        return;
      }
  // 5.
  using ShowEsteticaFn = QWidget* (*)(QWidget*, const char16_t*);
  ShowEsteticaFn showEstetica = nullptr;
  QString op;
  if (tag == 7) {
    for (const char* menu : {"TBXSubmenuItemWinContab", "TBXSubmenuItemCartTip"})
      frame->SetSubmenuVisible(QString::fromLatin1(menu), false);
    if (m_estetica) {
      // The hosted aesthetic form is the library's: the host lets it go first.
      if (DocumentWindowTag(chartHost()) == 7) assegnaClient(chartHost(), nullptr);
      m_estetica->unload();
      m_estetica.reset();
    }
    auto lib = std::make_unique<QLibrary>(programs::LibraryPath(QStringLiteral("LMMedEstetica.dll")));
    if (!lib->load()) throw lm::Error(QStringLiteral("LMMedEstetica.dll non trovata o non valida"));
    m_estetica = std::move(lib);
    showEstetica = reinterpret_cast<ShowEsteticaFn>(m_estetica->resolve("ShowEstetica"));
    if (!showEstetica) throw lm::Error(QString::fromLatin1(kEntryMissing));
    op = OperatorCode(m_dm);
  }
  // 6.
  if (tag == 3) {
    ui::showMessage(QStringLiteral("Cartella non disponibile"));
    return;
  }
  if (tag != 2 && tag != 7) return;
  // 7.
  using ShowOrtodFn = QWidget* (*)(QWidget*, QMenu*, bool);
  auto showOrtod =
      tag == 2 ? reinterpret_cast<ShowOrtodFn>(DelayLoadEntry(QStringLiteral("libLMOrtod.so"), "ShowOrtod")) : nullptr;
  const int recNo = m_dm.IBCart->active() ? m_dm.IBCart->recNo() : 0;
  m_dm.IBCart->disableControls();
  QWidget* host = chartHost();
  const bool isNew = !host;
  try {
    if (host) {
      assegnaClient(host, nullptr);
    } else {
      if (!DMDialogs().ChartHost || !(host = DMDialogs().ChartHost())) {
        m_dm.IBCart->enableControls();
        return;
      }
      if (tag == 2 && m_dm.IBDatabaseConfig->connected() && !m_dm.IBDSOperatoriClin->active())
        m_dm.IBDSOperatoriClin->open();
    }
    QWidget* client = nullptr;
    if (tag == 2) {
      host->setWindowTitle(QStringLiteral("Clinica Ortodontica"));
      setBarVisible(host, "TBDock1", true);
      if (!isNew) setBarVisible(host, "TBMdiClient2", false);
      if (isNew) host->show();
      client = showOrtod(host, host->findChild<QMenu*>(QStringLiteral("TBXComboReport")), m_dm.IsWebEnabled);
    } else {
      host->setWindowTitle(QStringLiteral("Medicina Estetica"));
      setBarVisible(host, "TBDock1", false);
      if (!isNew) setBarVisible(host, "TBMdiClient1", false);
      moduleBackground(m_dm, 7);
      m_dm.ScegliSfondo(QString(), 7);
      if (isNew) host->show();
      client = showEstetica(host, wide(op));
    }
    assegnaClient(host, client);
    host->setProperty("Tag", tag);
    // The commands that depend on the module in the host follow it (and its closing).
    m_dm.ScheduleActionStates();
    if (isNew) QObject::connect(host, &QObject::destroyed, &m_dm, [dm = &m_dm] { dm->ScheduleActionStates(); });
  } catch (...) {
    m_dm.IBCart->enableControls();
    throw;
  }
  m_dm.IBCart->enableControls();
  if (recNo > 0) m_dm.IBCart->setRecNo(recNo);
  if (tag == 7) {
    m_dm.ScegliSfondo(QString(), 7);
    if (m_dm.CurId() > 0) {
      if (QMdiSubWindow* active = frame->ActiveDocumentWindow())
        SendToDocumentWindow(active, MsgStatoPaziente, 1, 0);
      if (!m_dm.IBClin->active()) m_dm.IBClin->open();
      if (!m_dm.IBSClin->active()) m_dm.IBSClin->open();
      m_dm.MostraWidegt();
    }
  }
  if (inFront) bringToFront(host);
}

void TModulesGateway::CambiaModulo(int folder, int module) {
  // 1.
  QWidget* host = chartHost();
  if (!host || DocumentWindowTag(host) == ChartModule(m_dm, module)) return;
  // 2.
  IMainFrame* frame = MainFrame();
  QMdiSubWindow* active = frame ? frame->ActiveDocumentWindow() : nullptr;
  const bool fromAccounts = DocumentWindowTag(active) == kAccountsTag;
  const bool folderModule = module == 1 || module == 2 || module == 4 || module == 6 || module == 7;
  if (!folderModule) {
    if (!fromAccounts) return;
    assegnaClient(host, nullptr);
    if (QMdiSubWindow* sub = subWindowOf(host)) sub->close();
    delete subWindowOf(host);
    host = nullptr;
  }
  // A folder whose chart cannot open here leaves the chart shown as it is: never an
  // empty host without a word.
  if (folderModule && !ChartAvailable(m_dm, module)) {
    const char* action = TDMClt::ModuleAction(ChartModule(m_dm, module));
    const QString name = action ? m_dm.Action(QString::fromLatin1(action))->text().remove(QLatin1Char('&')) : QString();
    ui::showMessage(name.isEmpty() ? QStringLiteral("Impossibile aprire la cartella: il suo modulo non è disponibile in "
                                                    "questa installazione.")
                                   : QStringLiteral("Impossibile aprire la cartella: il modulo \"%1\" non è disponibile in "
                                                    "questa installazione.")
                                         .arg(name));
    return;
  }
  // 3.
  if ((host = chartHost()) && DocumentWindowTag(host) != ChartModule(m_dm, module)) assegnaClient(host, nullptr);
  // 4.
  const bool wasOperating = m_dm.Operating();
  m_dm.SetOperating(true);
  struct Restore {
    TDMClt& dm;
    bool value;
    ~Restore() {
      dm.isChangeFromContab = false;
      dm.SetOperating(value);
    }
  } restore{m_dm, wasOperating};
  if (m_dm.IBCart->active()) m_dm.IBCart->locate(QStringLiteral("NUMERO_CARTELLA"), folder);
  m_dm.isChangeFromContab = fromAccounts;
  moduleBackground(m_dm, module);
  m_dm.Timer1Timer();
}

bool TModulesGateway::ReplaceFromNew(const QString& library) {
  const QString fresh = library + QStringLiteral(".new");
  if (!QFileInfo::exists(fresh)) return false;
  // Copied beside the target under another name and renamed over it: a copy
  // that fails half-way never leaves a broken library.
  const QString temp = library + QStringLiteral(".tmp");
  QFile::remove(temp);
  if (!QFile::copy(fresh, temp)) {
    WriteLogLine(QStringLiteral("Aggiornamento di %1 non riuscito: copia non possibile").arg(library),
                 QStringLiteral("messaggi"));
    return false;
  }
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(library).constData()) != 0) {
    QFile::remove(temp);
    WriteLogLine(QStringLiteral("Aggiornamento di %1 non riuscito: sostituzione non possibile").arg(library),
                 QStringLiteral("messaggi"));
    return false;
  }
  QFile::remove(fresh);
  return true;
}

bool TModulesGateway::ProntuarioLoaded() const { return m_prontuario != nullptr; }

void TModulesGateway::loadHandbook() {
  const QString path = programs::LibraryPath(QStringLiteral("LMProntuario.dll"));
  ReplaceFromNew(path);
  auto lib = std::make_unique<QLibrary>(path);
  if (!lib->load()) throw lm::Error(QStringLiteral("Dll LMProntuario.dll non trovata o non valida"));
  m_prontuario = std::move(lib);
}

void TModulesGateway::unloadHandbook() {
  if (!m_prontuario) return;
  m_prontuario->unload();
  m_prontuario.reset();
}

void TModulesGateway::ProntuarioPrescrizioni() {
  // 1.
  if (m_prontuario) {
    ui::showMessage(QStringLiteral("Attendere l'aggiornamento del prontuario per entrare nella funzione"));
    return;
  }
  // 2. - 4.
  loadHandbook();
  {
    struct Unload {
      TModulesGateway& g;
      ~Unload() { g.unloadHandbook(); }
    } unload{*this};
    using Fn = void (*)(void* config, void* file, qint32 patient, qint32 zero, const char16_t* op);
    auto show = reinterpret_cast<Fn>(m_prontuario->resolve("ShowPrescrizioni"));
    if (!show) throw lm::Error(QString::fromLatin1(kEntryMissing));
    const QString op = OperatorCode(m_dm);
    db::Database* file = m_dm.CurIdFile() >= 0 && m_dm.CurIdFile() < int(m_dm.listDB.size())
                             ? m_dm.listDB[size_t(m_dm.CurIdFile())].get()
                             : nullptr;
    show(m_dm.IBDatabaseConfig, file, qint32(m_dm.CurId()), 0,
         wide(op));
  }
  // 5.
  RefreshReports(m_dm, true);
}

void TModulesGateway::Prontuario() {
  // 1. work still running: its progress
  if (m_prontuario) {
    using Fn = int (*)();
    auto progress = reinterpret_cast<Fn>(m_prontuario->resolve("ShowAvanzamentoProntuario"));
    if (!progress) throw lm::Error(QString::fromLatin1(kEntryMissing));
    if (progress() != kWorkInProgress) unloadHandbook();
    return;
  }
  // 2.
  loadHandbook();
  int last = 0;
  try {
    using Fn = int (*)(bool);
    auto show = reinterpret_cast<Fn>(m_prontuario->resolve("ShowProntuario"));
    if (!show) throw lm::Error(QString::fromLatin1(kEntryMissing));
    last = show(true);
    if (last != kWorkInProgress) unloadHandbook();
    RefreshReports(m_dm, true);
  } catch (...) {
    if (last != kWorkInProgress) unloadHandbook();
    throw;
  }
}

void TModulesGateway::ProntuarioLiberaRisorse() {
  if (!m_prontuario) return;
  using Fn = void (*)();
  auto release = reinterpret_cast<Fn>(m_prontuario->resolve("LiberaRisorse"));
  if (!release) return;
  release();
  unloadHandbook();
  // The signature-device settings are re-read by their window when it opens.
}
