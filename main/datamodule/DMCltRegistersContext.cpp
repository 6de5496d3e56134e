// The data module as the registers see it (registers/RegistersContext.h), and the
// registers' entries the program calls on the data module.
#include "DMCltRegistersContext.h"

#include <QMdiSubWindow>

#include "DMClt.h"
#include "DMCltContextOf.h"
#include "DMCltMenu.h"
#include "DMShared.h"
#include "DocumentWindows.h"
#include "MainFrame.h"
#include "MainMessages.h"
#include "registers/RegisterLists.h"
#include "registers/RegistersContext.h"
#include "patient/PatientSession.h"
#include "registers/ReminderCheck.h"

namespace {

// Lets the registers work on the data module through an interface, and gives the program entries
// that still take a TDMClt. Those entries fetch the adapter with RegistersContextOf and hand it to
// the registers' own code. Calls go to the data module, to dmshared or to the free window
// functions, and the adapter holds no state besides its reference. Being a QObject child of the
// data module is what ties its life to it.
class DataModuleRegisters final : public QObject, public registers::TRegistersContext {
public:
  explicit DataModuleRegisters(TDMClt& dm) : QObject(&dm), m_dm(dm) {}

  TDMClt& DataModule() override { return m_dm; }
  // The same object as DataModule(), seen as a plain QObject: whatever is parented to it is
  // destroyed together with the data module.
  QObject& Owner() override { return m_dm; }
  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  bool CanOpenSection(int section) override { return m_dm.CanOpenSection(section); }
  // The leading :: is needed here and in the next method: without it the name would resolve to the
  // member itself, which would call itself without end.
  QWidget* DocumentWindowOf(TDocumentWindowKind kind) override { return ::DocumentWindowOf(kind); }
  int DocumentWindowTag(const QWidget* window) override { return ::DocumentWindowTag(window); }
  // With no main window or no active document window nothing is sent.
  void ReactivateDocumentReport() override {
    if (IMainFrame* f = MainFrame())
      if (QMdiSubWindow* active = f->ActiveDocumentWindow()) SendToDocumentWindow(active, MsgAttivaReport, 0, 0);
  }
  int CurId() override { return m_dm.CurId(); }
  void SetCurId(int id) override { m_dm.Patient().SetCurId(id); }
  int DataFileCount() override { return dmshared::DataFileCount(m_dm); }
  void SetCurIdFile(int index) override { m_dm.SetCurIdFile(index); }
  db::Database* DataFile(int index) override { return dmshared::DataFile(m_dm, index); }
  db::Transaction* DataFileTransaction(int index) override { return dmshared::DataFileTransaction(m_dm, index); }
  TSignature& Signature() override { return m_dm.Firma(); }
  // A reference to the pointer, not a copy: a timer the registers assign or clear through it is
  // the data module's own FTimerRic, the one StopReminderTimer deletes and sets to null for the
  // programs.
  QTimer*& ReminderTimer() override { return m_dm.FTimerRic; }
  db::Database* ConfigurationDatabase() override { return m_dm.IBDatabaseConfig; }
  db::Transaction* ConfigurationTransaction() override { return m_dm.IBTransactionConfig; }
  const TRecOp& RecOpState() override { return m_dm.RecOpState(); }
  bool OPAv() override { return m_dm.OPAv(); }
  // An empty PostazioneSigla gives an empty name without a lookup.
  QString WorkstationName() override {
    return m_dm.PostazioneSigla.isEmpty() ? QString() : m_dm.WorkstationName(m_dm.PostazioneSigla);
  }
  ds::MemDataSet* DueReminders() override { return m_dm.MemTBRicorr; }
  ui::AlertWindowManager* ReminderAlerts() override { return m_dm.dxAlertWindowManager1; }

private:
  TDMClt& m_dm;
};

}  // namespace

registers::TRegistersContext& RegistersContextOf(TDMClt& dm) {
  return ContextAdapterOf<DataModuleRegisters>(dm);
}

namespace registers {

// Not a recursion: the first argument is now a registers context, so the overload that takes one
// is chosen.
bool FirmaRiga(TDMClt& dm, const TSignRow& row) { return FirmaRiga(RegistersContextOf(dm), row); }

TReminderCheck& TReminderCheck::Of(TDMClt& dm) {
  // Only a direct child with exactly this name counts as the existing check; otherwise a new one
  // is built on the shared registers context.
  if (auto* g = dm.findChild<TReminderCheck*>(QStringLiteral("ReminderCheck"), Qt::FindDirectChildrenOnly)) return *g;
  return *new TReminderCheck(RegistersContextOf(dm));
}

}  // namespace registers
