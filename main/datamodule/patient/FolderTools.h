#pragma once
// The folder tools of the data module: "Crea Copia" (ActionCartelDuplica) and
// "Unisci cartelle" (ActionCartUnisci) on the current patient's folders. The
// dialogs are main/registry's, reached through FolderToolWindows(); the work is
// PatientTransfer.h's, one transaction each.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

#include "PatientTransfer.h"

class TDMClt;

namespace transfer {

// One folder as the merge dialog lists it ("DATA_APERTURA TIPO").
struct TFolderItem {
  int numero = 0;
  QString text;
};

// "Copia cartella": the label, the choices; run does the copy (throws on failure:
// the dialog shows it and stays open).
struct TDuplicaRequest {
  QString label;
  TDuplicateOptions options;
  std::function<void(const TDuplicateOptions&)> run;
};

// "Unisci Cartelle": the module shown first (1 dental, 2 orthodontic), the folders
// of a module, and run with the target, the others and the options.
struct TUnisciRequest {
  int modulo = 1;
  std::function<QList<TFolderItem>(int modulo)> folders;
  std::function<void(int target, const QList<int>& others, const QHash<int, QString>& captions,
                     const TFolderMergeOptions& options)>
      run;
};

struct TFolderToolWindows {
  std::function<bool(TDuplicaRequest&)> DuplicaCartella;  // true after OK (the copy done)
  std::function<bool(TUnisciRequest&)> UnisciCartelle;    // true after OK (the merge done)
};
TFolderToolWindows& FolderToolWindows();

void BindFolderToolCommands(TDMClt& dm);

}  // namespace transfer
