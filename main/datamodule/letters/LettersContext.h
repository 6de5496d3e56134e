#pragma once
// TLettersContext: what the openers of the documents window read and ask of the data
// module. The data module implements it (DMCltLettersContext.cpp), so this folder never
// includes the facade's headers.
#include <QString>

class QAction;
namespace ds {
class SqlDataSet;
}

class TLettersContext {
public:
  virtual ~TLettersContext() = default;
  // The current patient, 0 when none.
  virtual int CurId() = 0;
  // A command by name ("ActionChiudiAn" closes the patient); an unknown name throws.
  virtual QAction* Action(const QString& name) = 0;
  // The accounting window shows a supplier.
  virtual bool SupplierSide() = 0;
  // IBDocTemp: the patient's documents to issue, hooked while the window is shown.
  virtual ds::SqlDataSet* DocumentRows() = 0;
  // Set while the documents window is shown (the letters dialog shows the note itself).
  virtual bool& LettersOpen() = 0;
  // The print switches the window may set: letters as drafts, the next print to the tablet.
  virtual bool& PrintDraft() = 0;
  virtual bool& PrintToTablet() = 0;
  // The active document window's report made current again (after the window closes).
  virtual void ReactivateDocumentReport() = 0;
};
