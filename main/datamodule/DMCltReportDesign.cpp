// Template maintenance from the print menus: the designer and its save
// handler, new, rename, delete, import, export and reimport of the active
// window's templates. Every change is posted and committed at once.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "Folders.h"
#include "Ipc.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "reports/ReportStore.h"

namespace {

// Carries out the template commands of the print menus and keeps three things in step: the STAMPE
// rows, the list on screen (CBReport or TBXComboReport) and frxReport with its FileName. FileName
// is the way back to the table, since a plain save in the designer writes to the template of that
// name; commands that add, rename or load a template therefore set it. Commands that touch the
// rows call OpenStampe first, so that the store works on tipoStampe. New, import and reimport
// share CaricaFileReport, which reads its result back from the current IBStampe row.
int tagOf(const QObject* o) { return o ? o->property("Tag").toInt() : 0; }

QString groupFolder(const QString& group) { return reports::TReportStore::GroupFolder(group); }

}  // namespace

// Posts 1145 to the window of the template list (a combo box's owner).
static void listChanged(QComboBox* combo) {
  // Posted, so the window handles it after this call and not in the middle of the command. A list
  // without an owner window is passed over.
  if (const ipc::HWND owner = OwnerWindowOf(combo)) ipc::PostMessage(owner, MsgListaReportCambiata, 0, 0);
}

// A radio item for a new template in the sub-menu, checked and chosen.
static void addSubmenuItem(TDMClt& dm, QMenu* menu, const QString& name) {
  QAction* item = menu->addAction(name);
  item->setCheckable(true);
  // The same name as the group made when the list is filled, so the new item and the existing ones
  // exclude each other.
  auto* group = menu->findChild<QActionGroup*>(QStringLiteral("ReportGroup"));
  if (!group) {
    group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("ReportGroup"));
  }
  group->addAction(item);
  // Counted after the item was added: in a menu that had 3 items the new one gets 4, and the
  // menu's own Tag becomes 4 as well.
  const int position = int(menu->actions().size());
  item->setProperty("Tag", position);
  QObject::connect(item, &QAction::triggered, &dm, [&dm, item] { dm.SubmenuReportChosen(item); });
  // Checking an item emits toggled but not triggered, so SubmenuReportChosen does not run and the
  // design in frxReport is not reloaded.
  item->setChecked(true);
  menu->setProperty("Tag", position);
  menu->setTitle(name);
}

void TDMClt::ActionDesignExecute() {
  if (!frxReport) return;
  PostFolderQuietly();
  InDesignReport = true;
  SendReportOwner(MsgPrimaDiStampa, 0, 1);
  QPointer<rpt::Report> report = frxReport;
  report->Design(qobject_cast<QWidget*>(report->parent()),
                 [this](rpt::Report& r, bool saveAs) { return frxDesigner1SaveReport(r, saveAs); });
  // The list shows the stored version again.
  try {
    if (CBReport) CaricaReportFromMemo(CBReport.data());
    if (TBXComboReport) CaricaReportFromMemo(TBXComboReport.data());
  } catch (...) {
    // The flag must be dropped before the error goes on, or the data module would still count as
    // being in design.
    InDesignReport = false;
    throw;
  }
  InDesignReport = false;
  // Tested again because the target may be gone by the time the designer and the reload are done.
  if (frxReport) SendReportOwner(MsgFineStampa, 1, 0);
}

bool TDMClt::frxDesigner1SaveReport(rpt::Report& report, bool saveAs) {
  OpenStampe();
  // A template given a new name or deleted meanwhile is not written anywhere.
  if (!saveAs) return ReportStoreOf(*this).StoreDesign(report.FileName, report.SaveToStream());
  QString name;
  // A cancelled question or a blank name stores nothing and reports the save as not done.
  if (!ui::inputQuery(QString(), LoadLocalizedString(45042), name) || name.trimmed().isEmpty()) return false;
  // The middle argument is the older-format template, empty here because a design is saved in the
  // current format only.
  ReportStoreOf(*this).Append(name, {}, report.SaveToStream());
  if (CBReport) {
    CBReport->addItem(name);
    CBReport->setCurrentIndex(CBReport->count() - 1);
  }
  if (TBXComboReport) addSubmenuItem(*this, TBXComboReport, name);
  report.FileName = name;
  return true;
}

void TDMClt::ActionStampeNuovoReportExecute() {
  // 1.
  OpenStampe();
  const QStringList names = ReportStoreOf(*this).Names();
  std::unique_ptr<INuovoReportDialog> dlg = DMDialogs().NuovoReport();
  dlg->SetReports(names);
  if (!dlg->Execute()) return;
  const QString name = dlg->Name();
  const QString file = dlg->FileName();
  const QString copy = dlg->CopyName();
  // The answers have been copied, so the dialog is destroyed before any message or the designer
  // opens.
  dlg.reset();
  if (!file.isEmpty()) {
    // 2.
    // A file that will be refused adds no empty template first.
    if (!reports::TReportStore::CheckNewFile(file)) return ui::showMessage(QStringLiteral("il file non esiste"));
    // The empty row comes first, then CaricaFileReport puts the file's template into it.
    ReportStoreOf(*this).Append(name);
    CaricaFileReport(file);
  } else if (copy.isEmpty()) {
    // 3.
    ReportStoreOf(*this).Append(name);
    if (frxReport) {
      frxReport->Clear();
      frxReport->FileName = name;
    }
  } else {
    // 4. a copy of both formats, as they are
    if (!IBStampe->locate(QStringLiteral("NOME_REPORT"), copy)) return;
    const ds::Field& older = IBStampe->fieldByName(QStringLiteral("REPORT"));
    const ds::Field& current = IBStampe->fieldByName(QStringLiteral("REPORT_FR4"));
    // Both templates are copied out before Append, because the two field references follow the
    // dataset's current row and Append moves it to the new one.
    const QByteArray olderStream = older.isNull() ? QByteArray() : older.asBytes();
    const QByteArray currentStream = current.isNull() ? QByteArray() : current.asBytes();
    ReportStoreOf(*this).Append(name, olderStream, currentStream);
  }
  // 5.
  if (CBReport) {
    CBReport->addItem(name);
    CBReport->setCurrentIndex(CBReport->count() - 1);
    listChanged(CBReport);
  } else if (TBXComboReport) {
    addSubmenuItem(*this, TBXComboReport, name);
  }
  // 6.
  if (frxReport) {
    // Set before the designer opens, so that a plain save there goes to the new template.
    frxReport->FileName = name;
    frxReport->Design(qobject_cast<QWidget*>(frxReport->parent()),
                      [this](rpt::Report& r, bool saveAs) { return frxDesigner1SaveReport(r, saveAs); });
  }
}

void TDMClt::ActionStampeDelReportExecute() {
  OpenStampe();
  QPointer<QComboBox> combo = CBReport;
  if (TBXComboReport && !TBXComboReport->actions().isEmpty()) {
    // The menu's title is the name of the chosen template, so it serves as the search key.
    if (!IBStampe->locate(QStringLiteral("NOME_REPORT"), TBXComboReport->title())) return;
    if (!ui::confirm(LoadLocalizedString(45013), ui::Button::No)) return;
    IBStampe->remove();
    // The refill treats an emptied group like a new one: deleting the last template of group X
    // brings back report/X/X.fr3 if that file exists.
    CaricaReportFromTable(tipoStampe, CBReport, nullptr, TBXComboReport, frxReport);
  } else if (combo) {
    if (!IBStampe->locate(QStringLiteral("NOME_REPORT"), combo->currentText())) return;
    if (!ui::confirm(LoadLocalizedString(45013), ui::Button::No)) return;
    IBStampe->remove();
    combo->clear();
    CaricaReportFromTable(tipoStampe, combo, nullptr, TBXComboReport, frxReport);
    listChanged(combo);
  }
}

void TDMClt::ActionStampaRenReportExecute() {
  QString current;
  if (CBReport && CBReport->currentIndex() >= 0)
    current = CBReport->currentText();
  else if (TBXComboReport)
    current = TBXComboReport->title();
  QString name = current;
  if (!ui::inputQuery(QString(), LoadLocalizedString(45042), name) || name.trimmed().isEmpty()) return;
  OpenStampe();
  // If the store refuses the new name, the list and the report keep the old one.
  if (!ReportStoreOf(*this).Rename(current, name, false)) return;
  if (CBReport && CBReport->currentIndex() >= 0) {
    CBReport->setItemText(CBReport->currentIndex(), name);
    listChanged(CBReport);
  } else if (TBXComboReport) {
    TBXComboReport->setTitle(name);
    const QList<QAction*> items = TBXComboReport->actions();
    const int tag = tagOf(TBXComboReport);
    // The item's text must change along with the title, since SubmenuReportChosen searches the
    // table by it. Tag 2 is items[1].
    if (tag >= 1 && tag <= items.size()) items[tag - 1]->setText(name);
  }
  if (frxReport) frxReport->FileName = name;
}

void TDMClt::CaricaFileReport(const QString& file) {
  // A wrong kind, an unreadable file or one that is not a template of ours changes nothing.
  if (ReportStoreOf(*this).StoreFile(file) == reports::TReportStore::FileKind::Older) {
    // the older format goes through the conversion library
    const QVariant id = IBStampe->fieldByName(QStringLiteral("ID")).value();
    // Converts through frxReport; with no target report the row keeps just its older template.
    ConvertOldReport();
    IBStampe->close();
    OpenStampe();
    IBStampe->locate(QStringLiteral("ID"), id);
    if (frxReport) {
      try {
        frxReport->LoadFromStream(IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).asBytes());
      } catch (...) {
      }
    }
  } else if (frxReport) {
    frxReport->LoadFromStream(IBStampe->fieldByName(QStringLiteral("REPORT_FR4")).asBytes());
  }
  if (frxReport) frxReport->FileName = IBStampe->fieldByName(QStringLiteral("NOME_REPORT")).asString();
  if (CBReport) listChanged(CBReport);
}

void TDMClt::ActionStampaImportExecute() {
  const QString folder = groupFolder(tipoStampe);
  // A dialog function installed in OpenDialogReport takes the place of the standard one; export
  // does the same with SaveDialogReport.
  const QString file = OpenDialogReport
                           ? OpenDialogReport(folder)
                           : ui::openFileName(folder, QStringLiteral("*.fr3 (*.fr3);;Report versione 2 (*.frf)"));
  if (file.isEmpty()) return;
  OpenStampe();
  CaricaFileReport(file);
}

void TDMClt::ActionStampaEsportaExecute() {
  OpenStampe();
  const QString folder = groupFolder(tipoStampe);
  const QString name = FieldText(IBStampe, "NOME_REPORT");
  QString file = SaveDialogReport ? SaveDialogReport(folder, name)
                                  : ui::saveFileName(QDir(folder).filePath(name), QStringLiteral("*.fr3 (*.fr3)"));
  if (file.isEmpty()) return;
  // A typed "modello" becomes "modello.fr3"; a name that already has an extension keeps it.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".fr3");
  // Always the current format, written beside the target and renamed over it.
  ReportStoreOf(*this).WriteFile(file, false);
}

void TDMClt::ActionStampaReportReimportExecute() {
  OpenStampe();
  // Only a template whose name matches a shipped file can be reimported: "Marketing" in group
  // Marketing is looked for as report/Marketing/Marketing.fr3.
  const QString file = QDir(settings::programFolder())
                           .filePath(QStringLiteral("report/%1/%2.fr3").arg(tipoStampe, FieldText(IBStampe, "NOME_REPORT")));
  if (!QFileInfo::exists(file)) {
    ui::showMessage(file + QStringLiteral(" non trovato"));
    return;
  }
  if (ui::confirm(QStringLiteral("Importare il report ") + file + QLatin1Char('?'))) CaricaFileReport(file);
}
