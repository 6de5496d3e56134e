/*
 * Adapts this folder's concrete dialogs to the interfaces the data module's dialog table expects,
 * so that callers can open a search without knowing its window class. RegisterSearchDialogs stores
 * one factory per dialog. The search factories return a new wrapper on each call, while the
 * deletion choice runs at once and returns its answer.
 */
#include "SearchDialogs.h"

#include <QPushButton>
#include <QTableView>

#include "MemDataSet.h"

#include "AnagrafDelConfirm.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "EsteticaTagSearch.h"
#include "SearchFromFile.h"
#include "SearchAn.h"

namespace {

class SearchAnDialog : public ISearchAnDialog {
public:
  // Held by value, so the chosen code, file and name can still be read after Execute has closed
  // the window.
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
  void HandleApplica(TRowTaken take) override {
    // Drops whatever is connected to this click, so a second call replaces the earlier handler
    // instead of adding to it.
    QObject::disconnect(dlg.Applica, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(dlg.Applica, &QPushButton::clicked, &dlg, [this, take] {
      if (dlg.RowCount() <= 0) return;
      dlg.SelectCurrent();
      take(dlg.ID, dlg.IDFile, dlg.CurNom);
      dlg.Results->next();
      // Record numbers count from 1 and grid rows from 0: record 4 is selected as row 3.
      dlg.DBGrid1->selectRow(dlg.Results->recNo() - 1);
    });
  }
  void HandleTutti(TRowTaken take) override {
    QObject::disconnect(dlg.BtnTutti, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(dlg.BtnTutti, &QPushButton::clicked, &dlg, [this, take] {
      for (dlg.Results->first(); !dlg.Results->eof(); dlg.Results->next()) {
        dlg.SelectCurrent();
        take(dlg.ID, dlg.IDFile, dlg.CurNom);
      }
      // Closes as a cancel, so Execute returns false although take has already had the rows.
      dlg.reject();
    });
  }
};

template <class Dlg>
class PatientChoiceDialog : public IPatientChoiceDialog {
public:
  // DMClt is dereferenced as the wrapper is created, so it must be set before a factory runs.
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
    // The result of exec is not looked at; Choice alone carries the answer.
    dlg.exec();
    return dlg.Choice();
  };
}
