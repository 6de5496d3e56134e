#pragma once
// TMenusContext: what the menus' section commands and window toggles read and ask of
// the data module. The data module implements it (DMCltMenusContext.cpp) and hands it
// over where it binds the commands, so this folder never includes the facade's headers.
#include <QString>
#include <functional>

#include "DocumentWindows.h"

class QAction;
class QWidget;
class TDMClt;
class TRecOp;
namespace ds {
class SqlDataSet;
}

namespace menus {

class TMenusContext {
public:
  virtual ~TMenusContext() = default;
  // The data module itself, handed on untouched to the windows these commands open.
  virtual TDMClt& DataModule() = 0;
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  // The program has a command of that name.
  virtual bool IsCommand(const QString& name) const = 0;
  // The current patient, 0 when none.
  virtual int CurId() = 0;
  // Operators are in use (their rights apply).
  virtual bool OPAv() = 0;
  // The logged operator's rights.
  virtual const TRecOp& RecOpState() = 0;
  // The accounting window shows a supplier.
  virtual bool SupplierSide() = 0;
  // IBAn: the patient's row (its data file and transaction).
  virtual ds::SqlDataSet* PatientRow() = 0;
  // IBCart: the current folder row.
  virtual ds::SqlDataSet* Folder() = 0;
  // IBIntestazioni: the fiscal headings.
  virtual ds::SqlDataSet* Headings() = 0;
  // IBImpCont: the accounting settings (the default heading).
  virtual ds::SqlDataSet* AccountSettings() = 0;
  // The open document window of that kind, nullptr when none.
  virtual QWidget* DocumentWindowOf(TDocumentWindowKind kind) = 0;
};

}  // namespace menus
