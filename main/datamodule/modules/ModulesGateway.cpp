/*
 * Runs the chart and handbook libraries for the data module. AvviaModuloCartella() uses a single
 * chart host: it empties it, has the library build a widget in it, hands that widget over and tags
 * the host with the module number. CambiaModulo() compares that tag with the folder's module,
 * prepares the folder row and background, and leaves the reload to Timer1Timer(). The aesthetic
 * and handbook libraries are held as members, and whatever uses their code must be gone before
 * they are unloaded. Scope guards restore the operating flag on every exit.
 */
#include "ModulesGateway.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "DMCltFields.h"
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

QWidget* chartHost(TModulesContext& dm) { return dm.DocumentWindowOf(TDocumentWindowKind::ChartHost); }

// Starts with w itself and gives nullptr when no MDI window encloses it, or when w is null.
QMdiSubWindow* subWindowOf(QWidget* w) {
  while (w && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
  return qobject_cast<QMdiSubWindow*>(w);
}

void bringToFront(QWidget* w) {
  if (QMdiSubWindow* sub = subWindowOf(w); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
}

// The call goes by name through the meta-object, so the host's class need not be known here. A
// null client makes the host let go of its present one; a null host is ignored.
void assegnaClient(QWidget* host, QWidget* client) {
  if (host) QMetaObject::invokeMethod(host, "AssegnaClient", Q_ARG(QWidget*, client));
}

void setBarVisible(QWidget* host, const char* name, bool on) {
  if (QWidget* w = host->findChild<QWidget*>(QString::fromLatin1(name))) w->setVisible(on);
}

// The default background of a module: GRAFICO of its LISTINODEF row, when not empty.
void moduleBackground(TModulesContext& dm, int module) {
  // DefaultBackground() keeps its value when the database is not connected, the module has no row
  // or GRAFICO is empty.
  if (!dm.ConfigurationDatabase()->connected()) return;
  ds::SqlDataSet* defaults = dm.ModuleDefaults();
  if (!defaults->active()) defaults->open();
  if (!defaults->locate(QStringLiteral("MODULO"), module)) return;
  if (const QString g = FieldText(defaults, "GRAFICO"); !g.isEmpty()) dm.DefaultBackground() = g;
}

QString operatorSettingsCode(TModulesContext& dm) {
  if (!dm.ConfigurationDatabase()->connected()) return {};
  if (!dm.ChartSettings()->active()) dm.ChartSettings()->open();
  return FieldText(dm.ChartSettings(), "OP_PRINC");
}

// The data module's commands these read.
constexpr char kCartellaEstetica[] = "ActionCartellaEstetica";
constexpr char kCartellaOrtod[] = "ActionCartellaOrtod";
constexpr char kMedEstetica[] = "ActionMedEstetica";

// The pointer leads into the string's own buffer, so the QString must stay alive and unchanged
// throughout the library call; a temporary passed here would dangle.
const char16_t* wide(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

}  // namespace

// The base class is built first, so context is still filled when Owner() is read. m_context must
// stay declared before m_dm, which binds to the object it holds.
TModulesGateway::TModulesGateway(std::unique_ptr<TModulesContext> context)
    : QObject(&context->Owner()), m_context(std::move(context)), m_dm(*m_context) {
  setObjectName(QStringLiteral("ModulesGateway"));
}

TModulesGateway::~TModulesGateway() {
  // A hosted form of the aesthetic library goes before its code does.
  if (m_estetica && DocumentWindowTag(chartHost(m_dm)) == 7) assegnaClient(chartHost(m_dm), nullptr);
}

QString TModulesGateway::OperatorCode(TModulesContext& dm) {
  // An operator without a code falls through to the settings row, as does a practice that does not
  // use operators.
  if (dm.OPAv() && !dm.RecOpState().Sigla.isEmpty()) return dm.RecOpState().Sigla;
  return operatorSettingsCode(dm);
}

int TModulesGateway::ChartModule(TModulesContext& dm, int module) {
  return module == 6 && !dm.Action(kCartellaEstetica)->isVisible() ? 7 : module;
}

bool TModulesGateway::ChartAvailable(TModulesContext& dm, int module) {
  // Cases 1, 4 and 6 can pass the unmapped module on, since the mapping changes only 6 into 7 and
  // that lands in case 7. Module 3 gives false.
  switch (ChartModule(dm, module)) {
    case 1:
    case 4:
    case 6: return dm.Action(dm.ModuleAction(module))->isVisible();
    case 2: return dm.Action(kCartellaOrtod)->isVisible();
    case 7:
      return dm.Action(kMedEstetica)->isVisible() ||
             QFile::exists(programs::LibraryPath(QStringLiteral("LMMedEstetica.dll")));
    default: return false;
  }
}

// Opens the chart of module 2 or 7 in the host, or brings its window forward if one is already
// open. It returns silently when there is no main frame, no operator is logged in or a right is
// missing.
void TModulesGateway::AvviaModuloCartella(int tag) {
  // 1. - 2.
  IMainFrame* frame = MainFrame();
  if (!frame) return;
  if (!m_dm.IsOpLoggedIn()) return;
  if (tag == 2 && m_dm.OPAv() && m_dm.RecOpState().State.contains(TOpState::noOrto)) return;
  // This 7 is a section number checked for every tag, not the module tag 7.
  if (!m_dm.CanOpenSection(7)) return;
  // 3.
  const bool wasOperating = m_dm.Operating();
  m_dm.SetOperating(true);
  // Puts back the earlier value, not plain false, on each return or exception, so a caller that
  // had already set the flag keeps it.
  struct Restore {
    TModulesContext& dm;
    bool value;
    ~Restore() { dm.SetOperating(value); }
  } restore{m_dm, wasOperating};
  if (QWidget* forn = m_dm.DocumentWindowOf(TDocumentWindowKind::SupplierAccounts)) forn->close();
  // 4.
  const bool inFront = frame->ActiveDocumentWindow() && !m_dm.ChangeFromAccounts();
  if (inFront)
    for (QMdiSubWindow* s : frame->DocumentWindows())
      if (DocumentWindowTag(s) == tag) {
        bringToFront(s);
        return;
      }
  // 5.
  using ShowEsteticaFn = QWidget* (*)(QWidget*, const char16_t*);
  ShowEsteticaFn showEstetica = nullptr;
  // Declared at this level because the library receives a pointer into it further down.
  QString op;
  if (tag == 7) {
    for (const char* menu : {"TBXSubmenuItemWinContab", "TBXSubmenuItemCartTip"})
      frame->SetSubmenuVisible(QString::fromLatin1(menu), false);
    if (m_estetica) {
      // The hosted aesthetic form is the library's: the host lets it go first.
      if (DocumentWindowTag(chartHost(m_dm)) == 7) assegnaClient(chartHost(m_dm), nullptr);
      m_estetica->unload();
      m_estetica.reset();
    }
    auto lib = std::make_unique<QLibrary>(programs::LibraryPath(QStringLiteral("LMMedEstetica.dll")));
    if (!lib->load()) throw lm::Error(QStringLiteral("LMMedEstetica.dll non trovata o non valida"));
    // Stored only after a successful load, so a failed one leaves m_estetica null.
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
  // Resolved before the folder's controls are disabled, so a throw here leaves nothing to undo.
  auto showOrtod =
      tag == 2 ? reinterpret_cast<ShowOrtodFn>(m_dm.DelayLoadEntry(QStringLiteral("libLMOrtod.so"), "ShowOrtod")) : nullptr;
  ds::SqlDataSet* folders = m_dm.Folder();
  // 0 stands for a closed dataset, and no row is then restored at the end.
  const int recNo = folders->active() ? folders->recNo() : 0;
  // Must be matched by one enableControls() on each way out: the early return without a host, the
  // catch block and the normal end.
  folders->disableControls();
  QWidget* host = chartHost(m_dm);
  const bool isNew = !host;
  try {
    if (host) {
      assegnaClient(host, nullptr);
    } else {
      if (!(host = m_dm.ChartHost())) {
        folders->enableControls();
        return;
      }
      if (tag == 2 && m_dm.ConfigurationDatabase()->connected() && !m_dm.ChartOperators()->active())
        m_dm.ChartOperators()->open();
    }
    QWidget* client = nullptr;
    if (tag == 2) {
      host->setWindowTitle(QStringLiteral("Clinica Ortodontica"));
      setBarVisible(host, "TBDock1", true);
      // Only a reused host can still show the other module's bar; the branch for 7 does the same
      // with TBMdiClient1.
      if (!isNew) setBarVisible(host, "TBMdiClient2", false);
      // A new host is shown before the library builds its widget in it.
      if (isNew) host->show();
      client = showOrtod(host, host->findChild<QMenu*>(QStringLiteral("TBXComboReport")), m_dm.WebEnabled());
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
    // Connected only for a new host; doing it at each reuse would pile up connections. With
    // Owner() as receiver, the connection ends with the data module.
    if (isNew) QObject::connect(host, &QObject::destroyed, &m_dm.Owner(), [dm = &m_dm] { dm->ScheduleActionStates(); });
  } catch (...) {
    folders->enableControls();
    throw;
  }
  folders->enableControls();
  // The chart may have moved the folder cursor, so the row noted before opening is selected again.
  if (recNo > 0) folders->setRecNo(recNo);
  if (tag == 7) {
    m_dm.ScegliSfondo(QString(), 7);
    if (m_dm.CurId() > 0) {
      if (QMdiSubWindow* active = frame->ActiveDocumentWindow())
        SendToDocumentWindow(active, MsgStatoPaziente, 1, 0);
      if (!m_dm.ChartRows()->active()) m_dm.ChartRows()->open();
      if (!m_dm.ChartSymbols()->active()) m_dm.ChartSymbols()->open();
      m_dm.MostraWidegt();
    }
  }
  if (inFront) bringToFront(host);
}

void TModulesGateway::CambiaModulo(int folder, int module) {
  // 1.
  QWidget* host = chartHost(m_dm);
  // Nothing to do without a host or when it already shows the right chart. For example, module 6
  // with its command hidden maps to 7, so a host tagged 7 stays.
  if (!host || DocumentWindowTag(host) == ChartModule(m_dm, module)) return;
  // 2.
  IMainFrame* frame = MainFrame();
  QMdiSubWindow* active = frame ? frame->ActiveDocumentWindow() : nullptr;
  const bool fromAccounts = DocumentWindowTag(active) == kAccountsTag;
  const bool folderModule = module == 1 || module == 2 || module == 4 || module == 6 || module == 7;
  // A module without a folder chart, such as 3, is acted on only when coming from the accounts
  // window: the chart host is then removed.
  if (!folderModule) {
    if (!fromAccounts) return;
    assegnaClient(host, nullptr);
    if (QMdiSubWindow* sub = subWindowOf(host)) sub->close();
    // close() may only hide the window or leave its deletion to the event loop; deleting it here
    // removes the host at once, before it is looked up again below. Deleting a null pointer does
    // nothing.
    delete subWindowOf(host);
    host = nullptr;
  }
  // A folder whose chart cannot open here leaves the chart shown as it is: never an
  // empty host without a word.
  if (folderModule && !ChartAvailable(m_dm, module)) {
    // ModuleAction() may give null, and the message then omits the name. The ampersand marks a
    // menu mnemonic and is stripped from the caption.
    const char* action = m_dm.ModuleAction(ChartModule(m_dm, module));
    const QString name = action ? m_dm.Action(action)->text().remove(QLatin1Char('&')) : QString();
    ui::showMessage(name.isEmpty() ? QStringLiteral("Impossibile aprire la cartella: il suo modulo non è disponibile in "
                                                    "questa installazione.")
                                   : QStringLiteral("Impossibile aprire la cartella: il modulo \"%1\" non è disponibile in "
                                                    "questa installazione.")
                                         .arg(name));
    return;
  }
  // 3.
  if ((host = chartHost(m_dm)) && DocumentWindowTag(host) != ChartModule(m_dm, module)) assegnaClient(host, nullptr);
  // 4.
  const bool wasOperating = m_dm.Operating();
  m_dm.SetOperating(true);
  // Runs after Timer1Timer() has returned, so the accounts flag holds for that reload only; it is
  // cleared, not restored.
  struct Restore {
    TModulesContext& dm;
    bool value;
    ~Restore() {
      dm.ChangeFromAccounts() = false;
      dm.SetOperating(value);
    }
  } restore{m_dm, wasOperating};
  if (m_dm.Folder()->active()) m_dm.Folder()->locate(QStringLiteral("NUMERO_CARTELLA"), folder);
  m_dm.ChangeFromAccounts() = fromAccounts;
  // Looked up by the folder's own module, so 6 is used even where chart 7 shows the folder.
  moduleBackground(m_dm, module);
  m_dm.Timer1Timer();
}

bool TModulesGateway::ReplaceFromNew(const QString& library) {
  const QString fresh = library + QStringLiteral(".new");
  // False here means only that there is no update; the caller cannot tell it from a failed one.
  if (!QFileInfo::exists(fresh)) return false;
  // Copied beside the target under another name and renamed over it: a copy
  // that fails half-way never leaves a broken library.
  const QString temp = library + QStringLiteral(".tmp");
  // QFile::copy() refuses to overwrite, so a leftover from an interrupted run would block every
  // later update.
  QFile::remove(temp);
  if (!QFile::copy(fresh, temp)) {
    WriteLogLine(QStringLiteral("Aggiornamento di %1 non riuscito: copia non possibile").arg(library),
                 QStringLiteral("messaggi"));
    return false;
  }
  // std::rename() replaces an existing target in one step on Linux, whereas QFile::rename() would
  // refuse to.
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(library).constData()) != 0) {
    QFile::remove(temp);
    WriteLogLine(QStringLiteral("Aggiornamento di %1 non riuscito: sostituzione non possibile").arg(library),
                 QStringLiteral("messaggi"));
    return false;
  }
  // Deleted last: after any earlier failure the file is still there for the next attempt.
  QFile::remove(fresh);
  return true;
}

bool TModulesGateway::ProntuarioLoaded() const { return m_prontuario != nullptr; }

void TModulesGateway::loadHandbook() {
  const QString path = programs::LibraryPath(QStringLiteral("LMProntuario.dll"));
  // Has to precede the load, so that the new file is the one mapped. The result is ignored,
  // because after a failed update the old library is still usable.
  ReplaceFromNew(path);
  auto lib = std::make_unique<QLibrary>(path);
  if (!lib->load()) throw lm::Error(QStringLiteral("Dll LMProntuario.dll non trovata o non valida"));
  m_prontuario = std::move(lib);
}

void TModulesGateway::unloadHandbook() {
  if (!m_prontuario) return;
  // Unloading is explicit because destroying a QLibrary leaves the library in memory.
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
    // The inner block makes the unload happen before the reports are refreshed, and also when the
    // entry is missing or show() throws.
    struct Unload {
      TModulesGateway& g;
      ~Unload() { g.unloadHandbook(); }
    } unload{*this};
    using Fn = void (*)(void* config, void* file, qint32 patient, qint32 zero, const char16_t* op);
    auto show = reinterpret_cast<Fn>(m_prontuario->resolve("ShowPrescrizioni"));
    if (!show) throw lm::Error(QString::fromLatin1(kEntryMissing));
    const QString op = OperatorCode(m_dm);
    db::Database* file = m_dm.PatientFile(m_dm.CurIdFile());
    show(m_dm.ConfigurationDatabase(), file, qint32(m_dm.CurId()), 0, wide(op));
  }
  // 5.
  m_dm.RefreshReports(true);
}

void TModulesGateway::Prontuario() {
  // 1. work still running: its progress
  if (m_prontuario) {
    using Fn = int (*)();
    auto progress = reinterpret_cast<Fn>(m_prontuario->resolve("ShowAvanzamentoProntuario"));
    if (!progress) throw lm::Error(QString::fromLatin1(kEntryMissing));
    // A result of 5 keeps the library loaded for the next call; any other value unloads it, and
    // the handbook opens only at the following call.
    if (progress() != kWorkInProgress) unloadHandbook();
    return;
  }
  // 2.
  loadHandbook();
  // Starting at 0 makes a failure before show() returns unload the library. If RefreshReports()
  // throws after a 5, the library stays loaded for its running work; after any other value the
  // second unload finds nothing and returns.
  int last = 0;
  try {
    using Fn = int (*)(bool);
    auto show = reinterpret_cast<Fn>(m_prontuario->resolve("ShowProntuario"));
    if (!show) throw lm::Error(QString::fromLatin1(kEntryMissing));
    last = show(true);
    if (last != kWorkInProgress) unloadHandbook();
    m_dm.RefreshReports(true);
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
  // The release code lives in the library itself, so it has to finish before the unload.
  release();
  unloadHandbook();
  // The signature-device settings are re-read by their window when it opens.
}
