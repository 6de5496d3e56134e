/*
 * Turns the data module's commands into starts of other programs, library calls and window
 * messages. BindCommands hands the context one callable per command; a triggered handler reads the
 * operator, the patient and the rights from the context at that moment, so none of them is cached
 * here. Many handlers end in programs::StartProgramOrSay, while marketing and prescriptions load a
 * library just for the call and the SMS handler sends text to another program's window.
 * UpdateCommands must be called again after the operator or the patient changes, since nothing
 * here watches them.
 */
#include "ProgramsGateway.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QUrl>

#include "Folders.h"
#include "Ipc.h"
#include "LmError.h"
#include "LogFile.h"
#include "ProgramsContext.h"
#include "programs/ProgramStarter.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace {

constexpr quint32 kSmsText = 0;

QString operatorCode(TProgramsContext& dm) { return dm.RecOpState().Sigla; }

// A library beside the program loaded for one call.
struct OneCallLibrary {
  QLibrary lib;
  // A failed load throws from the constructor, so the destructor does not run and unload() is
  // paired only with a load that succeeded.
  OneCallLibrary(const char* name, const char* missing) : lib(programs::LibraryPath(QString::fromLatin1(name))) {
    if (!lib.load()) throw lm::Error(QString::fromUtf8(missing));
  }
  ~OneCallLibrary() { lib.unload(); }
  template <class F>
  F entry(const char* name) {
    // Only the name is looked up: F must match the library's real signature, and the pointer must
    // not be used after this object is gone.
    auto fn = reinterpret_cast<F>(lib.resolve(name));
    if (!fn) throw lm::Error(QStringLiteral("Funzione della dll non valida"));
    return fn;
  }
};

// What is missing for a command, shown and logged.
void sayMissing(const QString& text) {
  WriteLogLine(text, QStringLiteral("messaggi"));
  ui::information(text);
}

// False, after saying so, when the program is not beside this one.
bool ProgramPresent(const QString& program) {
  const QString path = programs::ProgramPath(program);
  if (QFileInfo::exists(path)) return true;
  sayMissing(QStringLiteral("Programma esterno non trovato: %1").arg(QFileInfo(path).fileName()));
  return false;
}

}  // namespace

// m_dm is bound through the member because the parameter is already moved from; this relies on
// m_context being declared before m_dm. The context must not be null.
TProgramsGateway::TProgramsGateway(QObject& owner, std::unique_ptr<TProgramsContext> context)
    : QObject(&owner), m_context(std::move(context)), m_dm(*m_context) {
  setObjectName(QStringLiteral("ProgramsGateway"));
}

// Defined here, where TProgramsContext is a complete type; the header only forward-declares it and
// unique_ptr could not delete it there.
TProgramsGateway::~TProgramsGateway() = default;

// False whenever operators are not in use, so the "no..." restrictions tested through it then
// block nobody.
bool TProgramsGateway::hasRight(int right) const {
  const TRecOp& op = m_dm.RecOpState();
  return op.FOPAv && op.State.contains(TOpState(right));
}

// Accounts with code "AB" and due dates give "1", "0", "AB", "/scad"; patients give "0", "1", "AB"
// and ignore dueDates. An empty code is left out, not passed as an empty argument.
QStringList TProgramsGateway::RiepArguments(bool accounts, const QString& code, bool dueDates) {
  QStringList args = accounts ? QStringList{QStringLiteral("1"), QStringLiteral("0")}
                              : QStringList{QStringLiteral("0"), QStringLiteral("1")};
  if (!code.isEmpty()) args << code;
  if (accounts && dueDates) args << QStringLiteral("/scad");
  return args;
}

// Spaces, "+" and other signs stay: "+39 333/12.34" becomes "+39 3331234".
QString TProgramsGateway::CleanMobile(const QString& number) {
  QString out;
  for (QChar c : number)
    if (c != QLatin1Char('.') && c != QLatin1Char('/') &&
        !((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
      out += c;
  return out;
}

void TProgramsGateway::BindCommands() {
  auto bind = [this](const char* name, void (TProgramsGateway::*fn)()) {
    m_dm.BindCommand(name, [this, fn] { (this->*fn)(); });
  };
  bind("ActionRiepCont", &TProgramsGateway::ActionRiepContExecute);
  bind("ActionStatAn", &TProgramsGateway::ActionStatAnExecute);
  bind("ActionMagazzino", &TProgramsGateway::ActionMagazzinoExecute);
  bind("ActionSms", &TProgramsGateway::ActionSmsExecute);
  bind("ActionUtilFormatoFile", &TProgramsGateway::ActionUtilFormatoFileExecute);
  bind("ActionUtilUnisciFile", &TProgramsGateway::ActionUtilUnisciFileExecute);
  bind("ActionLiveUpdate", &TProgramsGateway::ActionLiveUpdateExecute);
  bind("ActionLiveUpdateHistory", &TProgramsGateway::ActionLiveUpdateHistoryExecute);
  bind("ActionPrescrizioni", &TProgramsGateway::ActionPrescrizioniExecute);
  // Rights and visibility are tested at each trigger, so a hidden command does nothing even when
  // it is triggered from code.
  m_dm.BindCommand("ActionStFisc", [this] {
    if (hasRight(int(TOpState::noRiep)) || !m_dm.Action("ActionStFisc")->isVisible()) return;
    programs::StartProgramOrSay(QStringLiteral("LMStFisc.exe"), {});
  });
  m_dm.BindCommand("ActionSimboliGrafici",
                   [] { programs::StartProgramOrSay(QStringLiteral("LMGraph.exe"), {}); });
  m_dm.BindCommand("ActionManut", [this] { StartIfPresent(QStringLiteral("LMManut.exe")); });
  bind("ActionSMSApp", &TProgramsGateway::ActionSMSAppExecute);
  bind("ActionMarketing", &TProgramsGateway::ActionMarketingExecute);
  m_dm.BindCommand("ActionRicorrenze", [this] { StartIfPresent(QStringLiteral("LMRicorr.exe")); });
  m_dm.BindCommand("ActionServerUnix",
                   [] { programs::StartProgramOrSay(QStringLiteral("LMGestServer.exe"), {QStringLiteral("MY")}, true); });
  // The first entry spells out std::pair to fix the element type; the bare braces after it convert
  // to that type.
  for (auto [name, caption] : {std::pair{"ActionSMSApp", "Invia SMS/Email"},
                               {"ActionMarketing", "Indagini Marketing"},
                               {"ActionRicorrenze", "Messaggi ricorrenti"},
                               {"ActionServerUnix", "Gestione Server Unix"}}) {
    QAction* a = m_dm.Action(name);
    // A caption is given only where the action has no text or still shows its own name, so a text
    // set earlier is kept.
    if (a->text().isEmpty() || a->text() == QLatin1String(name)) a->setText(QString::fromUtf8(caption));
  }
  m_dm.BindCommand("ActionOnLine", [] { programs::UrlOpener()(QUrl(QStringLiteral("https://www.quorsoftware.it"))); });
  QAction* riep = m_dm.Action("ActionRiepCont");
  if (riep->shortcut().isEmpty()) riep->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
}

void TProgramsGateway::UpdateCommands() {
  const TRecOp& op = m_dm.RecOpState();
  m_dm.Action("ActionSMSApp")->setVisible(!hasRight(int(TOpState::noSms)));
  // hasRight() would not do here: it is false without operators and would hide the command from
  // everybody. Without operators it is shown, otherwise only to an administrator.
  m_dm.Action("ActionServerUnix")->setVisible(!op.FOPAv || op.State.contains(TOpState::admin));
  // "Invia Sms" and "Invia Email" need a patient: without one they would do nothing and say nothing.
  const bool patient = m_dm.CurId() > 0 && !m_dm.LoadingData();
  for (const char* a : {"ActionSms", "ActionEmail"}) m_dm.Action(a)->setEnabled(patient);
}

// When the window already exists the arguments are dropped: the running copy is only asked to show
// itself.
void TProgramsGateway::startRiep(const QStringList& args) {
  if (ipc::HWND w = ipc::FindWindow(QStringLiteral("TLMRiepMain"))) {
    ipc::PostMessage(w, ipc::WM_SHOWWINDOW, 1, 0);
    return;
  }
  programs::StartProgramOrSay(QStringLiteral("LMRiep.exe"), args);
}

void TProgramsGateway::ActionRiepContExecute() {
  if (hasRight(int(TOpState::noRiep))) return;
  // Done before the start, because the summaries program reads the current file.
  m_dm.MakeFirstFileCurrent();
  QAction* a = m_dm.Action("ActionRiepCont");
  // The action's "Tag" property asks for the due-date schedule when above 0; an unset property
  // converts to 0 and leaves "/scad" out.
  startRiep(RiepArguments(true, operatorCode(m_dm), a->property("Tag").toInt() > 0));
}

void TProgramsGateway::ActionStatAnExecute() {
  if (hasRight(int(TOpState::noRiepAn))) return;
  startRiep(RiepArguments(false, operatorCode(m_dm), false));
}

void TProgramsGateway::ActionMagazzinoExecute() {
  if (hasRight(int(TOpState::noMag)) || !m_dm.Action("ActionMagazzino")->isVisible()) return;
  // The stock program takes exactly these two arguments; it logs its operator in itself.
  programs::StartProgramOrSay(QStringLiteral("LMMagaz.exe"), {QStringLiteral("1"), QStringLiteral("0")});
}

void TProgramsGateway::ActionSmsExecute() {
  if (hasRight(int(TOpState::noSms))) throw lm::Error(QStringLiteral("Utente non abilitato all'invio SMS"));
  // The patient is tested first, so the section's spoken refusal appears only when there is
  // somebody to write to.
  if (m_dm.CurId() <= 0 || !m_dm.CanOpenSection(1)) return;
  QString number = m_dm.PatientText("TELCELL").trimmed();
  if (number.isEmpty()) {
    // A number typed here serves this one message; it is not written back to the patient's row.
    if (!ui::inputQuery(QStringLiteral("Input"), QStringLiteral("Cellulare"), number)) return;
    number = number.trimmed();
    if (number.isEmpty()) return;
  }
  // The three values are put in by one arg() call, so a "%1" inside a name is not replaced again.
  // The result looks like "COGNOME, NOME,3331234", with no blank after the second comma.
  const QString text = QStringLiteral("%1, %2,%3").arg(m_dm.PatientText("COGNOME"), m_dm.PatientText("NOME"),
                                                        CleanMobile(number));
  const ipc::HWND sms = programs::WindowOfProgram(QStringLiteral("TAgSmsForm"), QStringLiteral("LMSMS.exe"));
  if (!sms) {
    // The text would be lost without a word.
    ui::error(QStringLiteral("Il programma per l'invio degli SMS non è disponibile: messaggio non inviato"));
    return;
  }
  ipc::SendCopyDataText(sms, ipc::HWND(m_dm.MainWindowHandle()), kSmsText, text);
}

void TProgramsGateway::ActionSMSAppExecute() {
  if (hasRight(int(TOpState::noSms))) throw lm::Error(QStringLiteral("Utente non abilitato all'invio SMS"));
  programs::StartProgramOrSay(QStringLiteral("LMSMS.exe"), {});
}

void TProgramsGateway::ActionMarketingExecute() {
  // The library is unloaded when this function returns, so ShowMarketing must have finished with
  // its windows by then.
  OneCallLibrary lib("LMMarketing.dll", "Dll LMMarketing non trovata o non valida");
  lib.entry<void (*)()>("ShowMarketing")();
}

void TProgramsGateway::ActionUtilFormatoFileExecute() {
  // The patient goes first, while the connections are still open; only then are the files released
  // for the program that works on them.
  m_dm.ClosePatient();
  m_dm.CloseDataFiles();
  programs::StartProgramOrSay(QStringLiteral("LMFixFormato.exe"), {}, true);
}

void TProgramsGateway::ActionUtilUnisciFileExecute() {
  // The log-in comes before the operator's state is read, because it can change who the operator
  // is.
  if (!m_dm.IsOpLoggedIn()) return;
  const TRecOp& op = m_dm.RecOpState();
  if (op.FOPAv && !op.State.contains(TOpState::admin)) {
    ui::information(LoadLocalizedString(45041));
    return;
  }
  programs::StartProgramOrSay(QStringLiteral("LMFileUnisci.exe"), {}, true);
}

// A program that is not installed beside this one: the command says which one is
// missing instead of doing nothing.
bool TProgramsGateway::StartIfPresent(const QString& program) {
  // The short circuit keeps a missing program to one message: the start is not attempted after the
  // first check has spoken.
  return ProgramPresent(program) && programs::StartProgramOrSay(program, {});
}

void TProgramsGateway::ActionLiveUpdateExecute() {
  // Tested before the timer is stopped: it stops for good, so a missing updater would otherwise
  // cost the reminders until the program restarts.
  if (!ProgramPresent(QStringLiteral("LMExtract.exe"))) return;
  m_dm.StopReminderTimer();
  programs::StartProgramOrSay(QStringLiteral("LMExtract.exe"), {QString()});
}

void TProgramsGateway::ActionLiveUpdateHistoryExecute() {
  const QString file = settings::programFolder() + QStringLiteral("/HistoryAgg.txt");
  if (!QFileInfo::exists(file)) return sayMissing(QStringLiteral("Note degli aggiornamenti non trovate: %1").arg(file));
  programs::UrlOpener()(QUrl::fromLocalFile(file));
}

void TProgramsGateway::ActionPrescrizioniExecute() {
  {
    // The inner block unloads the library before the reports are read again.
    OneCallLibrary lib("LMPrescrizioni.dll", "LMPrescrizioni.dll non trovata o non valida");
    using Fn = void (*)(QObject* mainForm, const char16_t* op);
    auto prescrivi = lib.entry<Fn>("PrescriviDlg");
    QString code = operatorCode(m_dm);
    // The logged operator's code is used when operators are in use and it is not empty; otherwise
    // the current folder's DOTTORE takes its place.
    if (!(m_dm.OPAv() && !code.isEmpty())) code = m_dm.FolderText("DOTTORE");
    // utf16() points into code's own buffer, so code has to live, unchanged, until the call
    // returns.
    prescrivi(m_dm.MainForm(), reinterpret_cast<const char16_t*>(code.utf16()));
  }
  m_dm.RefreshReports();
}
