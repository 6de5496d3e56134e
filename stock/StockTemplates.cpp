// The main window's commands on the report templates of the open screen's group:
// "Nuovo Report", "Elimina", "Rinomina", "Esporta su file", "Importa da file".
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include "DMMag.h"
#include "LmError.h"
#include "MagaFrm.h"
#include "MagazMain.h"
#include "reports/NuovoReportDlg.h"
#include "Prompter.h"
#include "Report.h"
#include "reports/ReportStore.h"
#include "SqlDataSet.h"
#include "StockDataModules.h"

namespace stock {

namespace {
const QString kFilterCurrent = QStringLiteral("*.fr3 (*.fr3)");
const QString kFilterBoth = QStringLiteral("*.fr3 (*.fr3);;Report versione 2 (*.frf)");

// Tells the user and returns true when the name exists, so a caller only has to stop.
bool nameTaken(reports::TReportStore& store, const QString& name) {
  if (!store.Exists(name)) return false;
  ui::error(QStringLiteral("Esiste già un report di nome %1").arg(name));
  return true;
}
}  // namespace

void TMagazMain::NuovoReportExecute() {
  TMagaFrm* screen = CurrentScreen();
  if (!screen || CurrentReportGroup().isEmpty()) return;
  reports::TReportStore& store = StockTemplates();
  TNuovoReportDlg dlg(this);
  dlg.ShowFileRow(false);
  // The blank first entry stands for an empty template, so index 0 (or -1) takes that path below
  // and the store's names start at 1.
  dlg.ComboBoxReport->addItem(QString());
  dlg.ComboBoxReport->addItems(store.Names());
  dlg.ComboBoxReport->setCurrentIndex(0);
  if ((RunNuovoReport ? RunNuovoReport(dlg) : dlg.exec()) != QDialog::Accepted) return;
  const QString name = dlg.Edit1->text();
  // A blank name ends the command silently. Only the test is trimmed: the name is passed on as
  // typed.
  if (name.trimmed().isEmpty() || nameTaken(store, name)) return;
  const bool older = DMMag()->no_stampefr4;
  rpt::Report* report = screen->frxReport;
  if (dlg.ComboBoxReport->currentIndex() <= 0) {
    // 1. an empty template
    store.Append(name);
    screen->AddReportItem(name, true);
    if (report) report->Clear();
  } else {
    // 3. the older engine copies nothing
    if (older) return;
    // 2. a copy of the chosen template's design
    if (!store.Locate(dlg.ComboBoxReport->currentText())) return;
    // The design is read while the store is on the chosen template, before Append adds the new
    // one.
    const QByteArray design = store.Current();
    store.Append(name, {}, design.isEmpty() ? QByteArray() : design);
    screen->AddReportItem(name, true);
    // The menu tag counts from 1, with 0 for no template, so the index is one less.
    screen->CaricaReportFromMemo(ReportMenuTag() - 1);
  }
  UpdateActions();
  // The older engine stops here: its empty template is stored but no designer opens.
  if (older || !report) return;
  report->FileName = name;
  screen->Design();
}

void TMagazMain::EliminaReportExecute() {
  TMagaFrm* screen = CurrentScreen();
  if (!screen || ReportMenuTag() == 0) return;
  reports::TReportStore& store = StockTemplates();
  if (!store.Locate(TBXComboReportL->title())) return;
  if (!ui::confirm(QStringLiteral("Vuoi cancellare il report corrente?"), ui::Button::No)) return;
  store.Remove(TBXComboReportL->title());
  // Loads the group's templates again after the removal, before the actions are updated.
  screen->CaricaReportFromTable(CurrentReportGroup());
  UpdateActions();
}

void TMagazMain::RinominaReportExecute() {
  TMagaFrm* screen = CurrentScreen();
  if (!screen || ReportMenuTag() == 0) return;
  const QString old = TBXComboReportL->title();
  QString name = old;
  if (!ui::inputQuery(QString(), QStringLiteral("Nome da assegnare al report"), name) || name.trimmed().isEmpty()) return;
  QString why;
  // A name the group already has is refused: templates are found by name.
  if (!StockTemplates().Rename(old, name, true, &why)) {
    if (!why.isEmpty()) ui::error(why);
    return;
  }
  // Reached only once the store has accepted the new name. The menu title must follow, because the
  // other commands use it as the key to find the template.
  TBXComboReportL->setTitle(name);
  const QList<QAction*> items = TBXComboReportL->actions();
  const int tag = ReportMenuTag();
  // Tag 1 belongs to items[0]; the range check covers a tag beyond the entries of the menu.
  if (tag >= 1 && tag <= items.size()) items[tag - 1]->setText(name);
  if (screen->frxReport) screen->frxReport->FileName = name;
}

void TMagazMain::EsportaReportExecute() {
  if (!CurrentScreen() || ReportMenuTag() == 0) return;
  reports::TReportStore& store = StockTemplates();
  if (!store.Locate(TBXComboReportL->title())) return;
  // Only a template with an older design can be written as .frf: the filter offers that format
  // just in this case, and with the older engine it is also the proposed one.
  const bool hasOlder = !store.Older().isEmpty();
  const bool olderEngine = DMMag()->no_stampefr4;
  const QString folder = reports::TReportStore::GroupFolder(CurrentReportGroup());
  QString proposed = QDir(folder).filePath(store.CurrentName());
  if (hasOlder && olderEngine) proposed += QStringLiteral(".frf");
  QString file = ui::saveFileName(proposed, hasOlder ? kFilterBoth : kFilterCurrent);
  if (file.isEmpty()) return;
  const bool older = hasOlder && reports::TReportStore::KindOf(file) == reports::TReportStore::FileKind::Older;
  // A file of the older kind chosen for a template without an older design also ends here: it is
  // written in the current format, under the chosen name with .fr3 added.
  if (!older && reports::TReportStore::KindOf(file) != reports::TReportStore::FileKind::Current) file += QStringLiteral(".fr3");
  store.WriteFile(file, older);
}

void TMagazMain::ImportaReportExecute() {
  if (!CurrentScreen() || ReportMenuTag() == 0) return;
  const bool olderEngine = DMMag()->no_stampefr4;
  QString file = ui::openFileName(reports::TReportStore::GroupFolder(CurrentReportGroup()), kFilterBoth);
  if (file.isEmpty()) return;
  // A name without an extension takes the one of the engine in use: "x" becomes "x.frf" or
  // "x.fr3".
  if (QFileInfo(file).suffix().isEmpty()) file += olderEngine ? QStringLiteral(".frf") : QStringLiteral(".fr3");
  ImportReportFromFile(file);
}

void TMagazMain::ImportReportFromFile(const QString& file) {
  TMagaFrm* screen = CurrentScreen();
  if (!screen) return;
  reports::TReportStore& store = StockTemplates();
  // The import goes into the template named by the menu title, not into a new one; if the store
  // cannot find it, the file is not imported.
  if (!store.Locate(TBXComboReportL->title())) return;
  rpt::Report* report = screen->frxReport;
  // The file is read (and a ".fr3" checked) before the row changes; an older
  // template is converted when the library is there.
  store.ImportFile(file, report, [report](int id) {
    if (report) report->Clear();
    TDMMagReports::ConvertiReport(id, report);
  });
}

}  // namespace stock
