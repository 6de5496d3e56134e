/*
 * Fills two slots of the dialog table with lambdas that build the archive window and run the image
 * picker. Both read DMClt when called, not at registration, and give nullptr or false while it is
 * missing.
 */
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "DMShared.h"
#include "DMDialogs.h"
#include "SqlDataSet.h"
#include "ImgSelezionaDlg.h"
#include "MainFrame.h"
#include "MainImgForm.h"
#include "WindowFront.h"

void RegisterImageArchive() {
  DMDialogs().MainImg = []() -> QWidget* {
    IMainFrame* frame = MainFrame();
    auto* area = frame ? frame->DocumentArea() : nullptr;
    if (!area || !DMClt) return nullptr;
    auto* w = new TMainImgFrm(*DMClt);
    QMdiSubWindow* sub = area->addSubWindow(w);
    // Closing the subwindow deletes it, and the archive window goes with it as its child.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    ui::OnDocumentActivation(sub, w, [w](bool active) { active ? w->FormActivate() : w->FormDeactivate(); });
    sub->showMaximized();
    return w;
  };
  DMDialogs().ImgSeleziona = [](QWidget* parent, int& autoId, bool onlyFileImg, bool canUnlink) {
    if (!DMClt || !dmshared::IBImmagini(*DMClt)) return false;
    TImgSelezionaDlg dlg(*DMClt, *dmshared::IBImmagini(*DMClt), parent);
    dlg.AutoID = autoId;
    dlg.onlyFileImg = onlyFileImg;
    dlg.Fill();
    dlg.TerminateThread();
    if (!canUnlink) dlg.CheckBox1->hide();
    if (dlg.exec() != QDialog::Accepted) return false;
    // Written only on acceptance: a cancelled picker leaves the caller's id as it was.
    autoId = dlg.AutoID;
    return true;
  };
}
