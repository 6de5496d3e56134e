// The stand-in frame's constructor: the module toolbar takes the data module's commands.
#include "TestFrame.h"

#include "DMClt.h"

namespace dmtest {

TestFrame::TestFrame(TDMClt& dm) {
  setCentralWidget(area);
  // Component and SetSubmenuVisible find these parts by object name through findChild, so the
  // names set here must match what their callers ask for.
  modules->setObjectName("TBXToolbar1");
  for (const char* a : {"ActionCartellaClinica", "ActionCartellaContabile", "ActionImmagine", "ActionAgenda"})
    modules->addAction(dm.Action(QString::fromLatin1(a)));
  modules->addSeparator();
  prices->setObjectName("PanelPrezzi");
  addToolBar(modules);
  addToolBar(prices);
  auto* status = new QStatusBar(this);
  status->setObjectName("dxStatusBar1");
  setStatusBar(status);
  for (const char* m : {"TBXSubmenuItemPaz", "TBXSubmenuItemCartelle", "TBXSubmenuItemCont"}) {
    auto* menu = menuBar()->addMenu(QString::fromLatin1(m));
    menu->setObjectName(QString::fromLatin1(m));
  }
  // Registered last, when the toolbars, status bar and menus exist; the destructor withdraws the
  // registration if this frame still holds it.
  SetMainFrame(this);
}

}  // namespace dmtest
