#pragma once
// The questionnaire's side of the patient session: what the sync leaves for
// the patient load (alert list, query, sound), the open questionnaire window,
// and the "Anamnesi" command. One per process, as the data module.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QObject>
#include <functional>

#include "AnamnesisStructure.h"

class TDMClt;
class TPatientSession;

struct TAnamnesisState {
  FieldBreakPointArray FieldsBreakPoint;
  QString fileWawAnamnesi;
  // The alert query (IBSQLBreakPoint): Tag = number of alert fields, -1 none,
  // 0 after the designer saved a structure and until the next sync.
  struct TBreakPointQuery {
    QString SQL;
    int Tag = -1;
  } IBSQLBreakPoint;
  // The open questionnaire window, so that tablet messages reach it; null when none.
  QPointer<QObject> AnamnesiFrm;
};
TAnamnesisState& AnamnesisState();

// TAnamnesiFrm "Anamnesi" on the current patient's row (IBAnmnesi), modal;
// filled by main/registry (RegisterAnamnesiDialogs). Empty: the command refuses.
std::function<void()>& AnamnesiDialog();
// The questionnaire designer (tag 0) or the tablet question list (tag 1) of the
// designer command; filled by main/registry. Empty: the command refuses.
std::function<void(int tag)>& AnDesignerDialog();
// The tablet question list from the settings: shown, or re-saved unseen with or
// without the patient's signature question. Filled by main/registry.
std::function<void()>& AnamMobileDialog();
std::function<void(bool firma)>& AnamMobileResave();

namespace db {
class Database;
class Transaction;
}

// The alert lines of a patient (each ending with CR LF) from the alert query
// the last sync prepared; empty without alert fields or without his row.
QStringList AnamnesisAlertLines(db::Database* file, db::Transaction* tr, int patientCode);
// Plays the alert sound and shows "Breakpoint Anamnesi " + name + CR LF CR + the lines.
void ShowAnamnesisAlert(const QString& patientName, const QStringList& lines);

void BindAnamnesisCommands(TDMClt& dm, TPatientSession& session);  // "Anamnesi" (ActionAnamnesi)
void ActionAnamnesiExecute(TDMClt& dm, TPatientSession& session);
// "Personalizzazione Anamesi": the patient closed, every data file synced again at
// its next use, then the designer (or, for a sender with tag 1, the tablet list).
void ActionAnDesignerExecute(TDMClt& dm, TPatientSession& session, int tag);
void ActionAnDesignerUpdate(TDMClt& dm);
