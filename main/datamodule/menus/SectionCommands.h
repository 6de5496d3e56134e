#pragma once
// Section and utility commands of the menus, and the remaining patient, register and
// customisation commands with their update rules: the address book ("Rubrica"), the
// light box ("Negativoscopio"), the letterhead ("Intestazione studio"), the online
// manual, the file-chooser history, the sterilisation of the folder, the documents
// commands of the patient menus; the periodontal rows' rules; FileSizeOf.
#include <QString>
#include <functional>

class QWidget;
class TDMClt;
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

namespace menus {

class TMenusContext;

// Windows of higher layers these commands open, filled by their folders.
struct TSectionWindows {
  // TMainContactFrm "Contatti", modal (main/registry).
  std::function<void(TDMClt& dm, QWidget* parent)> MainContact;
};
TSectionWindows& SectionWindows();

void BindSectionCommands(TMenusContext& dm);
// The update handlers: ActionAnUpdateNoForn, ActionSterilizzazioneUpdate, ActionAnLettereImp.
void UpdateSectionCommands(TMenusContext& dm);

// The patient-bound commands ActionAnUpdateNoForn governs (those this program has).
extern const char* const kPatientBoundCommands[24];

// The address of the online manual's index page.
QString ManualIndexUrl();

// "Intestazione studio": the default heading's letterhead in the rich-text editor.
void ActionIntestExecute(TMenusContext& dm);
// "Elimina cronologia file": the remembered folders and files of the file choosers.
void ActionDelCronExecute();
// "Registra Sterilizzazione" on the current folder.
void ActionSterilizzazioneExecute(TMenusContext& dm);

// The periodontal charts (SONDAGGI): the new row's patient and date; every post and
// delete committed at once; a cancel commits and reads the rows again.
void IBPerioNewRecord(ds::DataSet& perio, int patient);
void WirePerioDataSet(TMenusContext& dm, ds::SqlDataSet& perio);

// Size of a file; -1 when it does not exist or is a folder.
qint64 FileSizeOf(const QString& path);

}  // namespace menus
