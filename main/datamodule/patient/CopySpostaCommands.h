#pragma once
// "Copia/Sposta/Cancella" (ActionCopiaSposta): the data module closes the current
// patient and opens main/registry's window TCopiaSpostaFrm through
// CopySpostaWindow(); the window runs TCopyRunner (CopySpostaRun.h) in its
// thread and the merge (MergePatients) on the main thread. Also the enabled and
// visible state of the patient and folder transfer commands.
#include <QString>
#include <QStringList>
#include <functional>

class TDMClt;

namespace transfer {

// A numbered text with its "%s" parts filled in order; the fallback (filled the
// same way) when the texts are not loaded.
QString NumberedText(int number, const QString& fallback, const QStringList& args = {});

// What the command hands the window.
struct TCopiaSpostaRequest {
  bool currentPatient = false;  // "Paziente corrente": the entry below is listed first
  int idPaz = 0, idFile = -1;
  QString nomePaz;
};

// Shows the window modally (filled by main/registry); none: not available yet.
std::function<void(TDMClt&, const TCopiaSpostaRequest&)>& CopySpostaWindow();

void ActionCopiaSpostaExecute(TDMClt& dm, bool currentPatient);
void BindCopySpostaCommands(TDMClt& dm);
// ActionCopiaSpostaUpdate and the folder tools' update rules.
void UpdateTransferCommands(TDMClt& dm);

}  // namespace transfer
