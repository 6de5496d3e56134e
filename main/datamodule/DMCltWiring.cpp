// The commands of the concerns bound when the data module is made; the information
// window, the commands that close the chart and accounting windows and the reset of
// the chart's panel layouts.
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include "Commands.h"
#include "CustomRecordCommands.h"
#include "DiaryCommands.h"
#include "DMClt.h"
#include "documents/DocumentCommands.h"
#include "images/ImageWindowCommands.h"
#include "DMCltImagesContext.h"
#include "DMCltDocumentsContext.h"
#include "DMCltTabletContext.h"
#include "DMCltMenusContext.h"
#include "DMCltRegistersContext.h"
#include "menus/SectionCommands.h"
#include "modules/ModuleCommands.h"
#include "patient/CopySpostaCommands.h"
#include "patient/FolderTools.h"
#include "programs/ProgramsGateway.h"
#include "registers/RegistersWindows.h"
#include "tablet/LocalServerGateway.h"
#include "ChartWidgetCommands.h"
#include "chartrows/ChartTools.h"
#include "DocumentWindows.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "Splash.h"
#include "UserRegistry.h"

namespace {

// Closes the document window that holds w (its Close: the window's own closing runs).
void closeDocument(QWidget* w) {
  while (w && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
  if (w) w->close();
}

}  // namespace

void TDMClt::WireCommands() {
  images::BindImageWindowCommands(ImagesContextOf(*this));
  BindDiaryCommands(*this);
  BindChartWidgetCommands(*this);
  BindCustomRecordCommands(*this);
  chartrows::BindChartToolCommands(*this);

  Agenda().BindCommands();
  registers::BindRegisterCommands(RegistersContextOf(*this));
  transfer::BindFolderToolCommands(*this);
  transfer::BindCopySpostaCommands(*this);
  TProgramsGateway::Of(*this).BindCommands();
  modules::BindModuleCommands(*this);
  TLocalServerGateway::Of(TabletContextOf(*this)).BindCommands();
  BindDocumentCommands(DocumentsContextOf(*this));
  menus::BindSectionCommands(MenusContextOf(*this));
  // The documents window: for the patient, or (tag 1) template management.
  BindCommand(cmd::ActionAnLettera, [this] { ActionAnLetteraExecute(Action(cmd::ActionAnLettera)->property("Tag").toInt()); });
  BindCommand(cmd::ActionAnLettereImp, [this] { ActionAnLetteraExecute(1); });
  BindCommand(cmd::ActionInfo, [] { ShowSplashModal(QApplication::activeWindow()); });
  // Hidden in the menus (SetAdminActionsVisible); the aesthetic chart's menu carries it.
  if (Action(cmd::ActionAggiornaDaWeb)->text().isEmpty())
    Action(cmd::ActionAggiornaDaWeb)->setText(QStringLiteral("Importa Configurazione da Web o da File"));
  BindCommand(cmd::ActionAggiornaDaWeb, [this] { ActionAggiornaDaWebExecute(); });
  // "Chiudi tutto": every document window closes, the last first, and the rights record is cleared.
  BindCommand(cmd::ActionCartelleCloseAll, [this] { CloseAllChildren(true); });
  // "Chiudi file aperti manualmente": back to the data files of view "0".
  BindCommand(cmd::ActionFileOpenDefault, [this] {
    ActionChiudiAnExecute();
    OpenArchiveList(QStringLiteral("0"));
    Action(cmd::ActionVaiA)->setEnabled(true);
  });

  // The closing commands; each is visible only while its window exists.
  auto closing = [this](const char* command, TDocumentWindowKind window) {
    BindCommand(command, [this, window] {
      closeDocument(DocumentWindowOf(window));
      QTimer::singleShot(0, this, [this] { UpdateActionStates(); });
    });
  };
  closing("ActionCartellaCloseClinica", TDocumentWindowKind::ChartHost);
  closing("ActionCartellaCloseContab", TDocumentWindowKind::PatientAccounts);

  // "Ripristina visual. originali": the stored panel layouts of the chart go; the chart
  // window open now does not store its own at close, so the next one starts from the
  // designed layout.
  BindCommand(cmd::WinRestore, [] {
    const bool general = qApp->property("Tag").toInt() == 4;
    settings::UserRegistry reg;
    reg.DeleteKey(general ? QStringLiteral("\\software\\quor software\\lumetra\\Gen_Docks")
                          : QStringLiteral("\\software\\quor software\\lumetra\\OD_Docks"));
    ui::information(LoadLocalizedString(45069));
    if (QWidget* chart = DocumentWindowOf(TDocumentWindowKind::ClinicalChart))
      QMetaObject::invokeMethod(chart, "UseDefaultLayout");
  });
}
