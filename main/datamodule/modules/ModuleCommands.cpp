// The commands that open the chart libraries, bound by the gateway on the data module.
#include <QAction>
#include <QKeySequence>
#include <QMdiSubWindow>

#include "ModulesGateway.h"
#include "SqlDataSet.h"

namespace {

// The data module's commands these bind.
constexpr char kCartellaPerio[] = "ActionCartellaPerio";
// These arrays have static storage, so the lambdas below can name them without capturing them.
constexpr char kCartellaImpl[] = "ActionCartellaImpl";
constexpr char kCartellaOrtod[] = "ActionCartellaOrtod";
constexpr char kMedEstetica[] = "ActionMedEstetica";
constexpr char kCartellaGnat[] = "ActionCartellaGnat";
constexpr char kModule[] = "ActionModule";
constexpr char kModuleElenco[] = "ActionModuleElenco";
constexpr char kProntuario[] = "ActionProntuario";
constexpr char kProntuario1[] = "ActionProntuario1";

// The supplier folder goes before a chart library opens on the patient's datasets.
void closeSupplierFolder(TModulesContext& dm) {
  if (!dm.SupplierSide()) return;
  // The document window is usually nested in its MDI frame, so the parents are climbed to the
  // nearest QMdiSubWindow; without one nothing is closed.
  for (QWidget* w = dm.DocumentWindowOf(TDocumentWindowKind::PatientAccounts); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
      sub->close();
      return;
    }
}

}  // namespace

// Each handler tests its conditions when it runs, not when it is bound. The handlers refer to the
// context owned by this gateway, so none may run after the gateway is gone.
void TModulesGateway::BindCommands() {
  TModulesContext& dm = m_dm;
  dm.BindCommand(kCartellaPerio, [&dm = m_dm] {
    if (!dm.Action(kCartellaPerio)->isVisible()) return;
    closeSupplierFolder(dm);
    // The cast is unchecked: the signature written here must match the library's entry exactly.
    reinterpret_cast<void (*)()>(dm.DelayLoadEntry(QStringLiteral("libLMPerio.so"), "ShowPerioFrm"))();
  });
  dm.BindCommand(kCartellaImpl, [&dm = m_dm] {
    if (!dm.Action(kCartellaImpl)->isVisible()) return;
    closeSupplierFolder(dm);
    // The images are opened beforehand only for a loaded patient; with none, the implant chart
    // still opens.
    if (dm.CurId() > 0 && dm.Images() && !dm.Images()->active()) dm.Images()->open();
    reinterpret_cast<void (*)()>(dm.DelayLoadEntry(QStringLiteral("libLMImplant.so"), "ShowImplantFrm"))();
  });
  // The chart host's library modules: orthodontics (2), aesthetic medicine (7), gnathology (3).
  for (auto [name, tag] : {std::pair{kCartellaOrtod, 2}, {kMedEstetica, 7}, {kCartellaGnat, 3}}) {
    // The tag is the number AvviaModuloCartella() branches on; 3 is bound too, but ends there in a
    // message.
    dm.Action(name)->setProperty("Tag", tag);
    const int module = tag;  // clang 14 cannot capture a structured binding
    dm.BindCommand(name, [this, module] { AvviaModuloCartella(module); });
  }
  // The prescriptions module: the patient's (operator located first) and all files' issued ones.
  dm.BindCommand(kModule, [&dm = m_dm] {
    QAction* a = dm.Action(kModule);
    if (!a->isVisible() || !a->isEnabled()) return;
    // Stays false when the configuration database is not connected or no operator row matches; the
    // module opens in either case and receives the flag.
    bool located = false;
    if (dm.ConfigurationDatabase()->connected()) {
      if (!dm.Operators()->active()) dm.Operators()->open();
      located = dm.Operators()->locate(QStringLiteral("SIGLA"), OperatorCode(dm));
    }
    reinterpret_cast<void (*)(bool)>(dm.DelayLoadEntry(QStringLiteral("libLMModule.so"), "ShowModule"))(located);
    dm.RefreshReports(false);
  });
  dm.BindCommand(kModuleElenco, [&dm = m_dm] {
    dm.MakeFirstFileCurrent();
    using Fn = void (*)(void*);
    reinterpret_cast<Fn>(dm.DelayLoadEntry(QStringLiteral("libLMModule.so"), "ShowModuleElenco"))(dm.PatientFileList());
    dm.RefreshReports(false);
  });
  for (auto [name, caption] : {std::pair{kModule, "Prescrizioni del paziente"}, {kModuleElenco, "Prescrizioni emesse"}}) {
    QAction* a = dm.Action(name);
    // A caption equal to the command's name counts as unset; any other text, such as a customised
    // one, is kept. The shortcut below likewise yields to one already present.
    if (a->text().isEmpty() || a->text() == QLatin1String(name)) a->setText(QString::fromUtf8(caption));
  }
  if (dm.Action(kModule)->shortcut().isEmpty())
    dm.Action(kModule)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
  dm.BindCommand(kProntuario, [this, &dm = m_dm] {
    if (dm.Action(kProntuario)->isVisible()) ProntuarioPrescrizioni();
  });
  dm.BindCommand(kProntuario1, [this, &dm = m_dm] {
    if (dm.Action(kProntuario1)->isVisible()) Prontuario();
  });
}

// The perio and implant charts need only that no load is running; the patient's handbook and
// prescriptions also need a patient, so CurId() 0 disables them.
void TModulesGateway::UpdateCommands() {
  TModulesContext& dm = m_dm;
  dm.Action(kCartellaPerio)->setEnabled(!dm.LoadingData());
  dm.Action(kCartellaImpl)->setEnabled(!dm.LoadingData());
  dm.Action(kProntuario)->setEnabled(dm.CurId() > 0 && !dm.LoadingData());
  dm.Action(kModule)->setEnabled(dm.CurId() > 0 && !dm.LoadingData());
}
