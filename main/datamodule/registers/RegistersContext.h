#pragma once
// TRegistersContext: what the registers' commands, the signing of their lists and the
// reminder check read and ask of the data module. The data module implements it
// (DMCltRegistersContext.cpp), so this folder never includes the facade's headers.
#include <QString>
#include <functional>

#include "DocumentWindows.h"

class QAction;
class QObject;
class QTimer;
class QWidget;
class TDMClt;
class TRecOp;
class TSignature;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class MemDataSet;
}
namespace ui {
class AlertWindowManager;
}

namespace registers {

class TRegistersContext {
public:
  virtual ~TRegistersContext() = default;
  // The data module itself, handed on untouched to the registers' windows.
  virtual TDMClt& DataModule() = 0;
  // The object the folder's helpers are children of (freed with the data module).
  virtual QObject& Owner() = 0;

  // --- commands and windows
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  // The operator's right to a section, refused aloud.
  virtual bool CanOpenSection(int section) = 0;
  // The open document window of that kind, nullptr when none.
  virtual QWidget* DocumentWindowOf(TDocumentWindowKind kind) = 0;
  // The Tag of a document window (0 for none).
  virtual int DocumentWindowTag(const QWidget* window) = 0;
  // The active document window's report made current again (after a register closes).
  virtual void ReactivateDocumentReport() = 0;

  // --- the patient and the data files
  virtual int CurId() = 0;  // the current patient, 0 when none
  // The patient code the registers' window runs under (-1 while it is open, 0 after).
  virtual void SetCurId(int id) = 0;
  virtual int DataFileCount() = 0;
  virtual void SetCurIdFile(int index) = 0;
  // A listed data file and its transaction by index (nullptr out of range).
  virtual db::Database* DataFile(int index) = 0;
  virtual db::Transaction* DataFileTransaction(int index) = 0;
  virtual TSignature& Signature() = 0;  // the signature gateway (signature/Signature.h)

  // --- the reminder check
  virtual QTimer*& ReminderTimer() = 0;  // the timer that starts the check once (FTimerRic)
  virtual db::Database* ConfigurationDatabase() = 0;
  virtual db::Transaction* ConfigurationTransaction() = 0;
  virtual const TRecOp& RecOpState() = 0;  // the logged operator's rights
  virtual bool OPAv() = 0;                 // operators are in use
  // This workstation's name (POSTAZIONI.DESCRIZIONE, else its code); empty when it has no row.
  virtual QString WorkstationName() = 0;
  virtual ds::MemDataSet* DueReminders() = 0;            // MemTBRicorr: the due list
  virtual ui::AlertWindowManager* ReminderAlerts() = 0;  // the program's alert manager
};

}  // namespace registers
