/*
 * Fills the slots of DMDialogs() with factories, so that callers open the search dialogs through
 * interfaces. RegisterSearchDialogs has to run before a slot is used. A factory hands over a new
 * dialog, whose ID and IDFile are read after Execute while it still lives; the delete confirmation
 * instead runs inside its slot and returns only the choice.
 */
#include "SearchDialogs.h"

#include <QPushButton>

#include "AnagrafDelConfirm.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "EsteticaTagSearch.h"
#include "SearchFromFile.h"
#include "SearchAn.h"

namespace {

class SearchAnDialog : public ISearchAnDialog {
public:
  TSearchAnDlg dlg;
  void HideApplica() override { dlg.Applica->hide(); }
  void AppendCaption(const QString& text) override { dlg.setWindowTitle(dlg.windowTitle() + text); }
  void SetVisual(bool visual) override { dlg.visual = visual; }
  void ShowTutti() override {
    dlg.BtnTutti->show();
    dlg.BtnTutti->setEnabled(true);
  }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  int ID() const override { return dlg.ID; }
  int IDFile() const override { return dlg.IDFile; }
  QString CurNom() const override { return dlg.CurNom; }
};

template <class Dlg>
class PatientChoiceDialog : public IPatientChoiceDialog {
public:
  // DMClt is dereferenced when the factory is called, not at registration, so it must be set by
  // then.
  Dlg dlg{*DMClt};
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  int ID() const override { return dlg.ID; }
  int IDFile() const override { return dlg.IDFile; }
};

}  // namespace

void RegisterSearchDialogs() {
  DMDialogs().SearchFromFile = [] { return std::make_unique<PatientChoiceDialog<TSearchFromFileDlg>>(); };
  DMDialogs().EsteticaTagSearch = [] { return std::make_unique<PatientChoiceDialog<TEsteticaTagSearchDlg>>(); };
  DMDialogs().SearchAn = [] { return std::make_unique<SearchAnDialog>(); };
  DMDialogs().AnagrafDelConfirm = [](const QString& fullName) {
    TAnagrafDelConfirmDlg dlg(fullName);
    // The result of exec is not looked at: Choice() alone carries the answer.
    dlg.exec();
    return dlg.Choice();
  };
}
