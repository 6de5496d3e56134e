// The data module as the programs' commands see it (programs/ProgramsContext.h), and
// the gateways of programs/ it owns.
#include <QTimer>

#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltReport.h"
#include "FbDatabase.h"
#include "MainFrame.h"
#include "SqlDataSet.h"
#include "programs/ProgramsContext.h"
#include "programs/ProgramsGateway.h"
#include "programs/RestServerLibrary.h"

namespace {

// Lets the programs' commands reach the data module through an interface of their own. Most calls
// are passed straight on to the TDMClt given at construction, and patient and folder texts are
// read from the IBAn and IBCart rows when asked for. The adapter keeps nothing but that reference,
// so its answers follow the data module's present state. TProgramsGateway::Of first looks for a
// gateway among the data module's direct children and, finding none, builds one that takes
// ownership of a new adapter.
class DataModulePrograms final : public TProgramsContext {
public:
  explicit DataModulePrograms(TDMClt& dm) : m_dm(dm) {}
  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  int CurId() override { return m_dm.CurId(); }
  bool LoadingData() override { return m_dm.IsLoadingData; }
  QString PatientText(const char* column) override { return FieldText(m_dm.IBAn, column); }
  QString FolderText(const char* column) override { return FieldText(m_dm.IBCart, column); }
  const TRecOp& RecOpState() override { return m_dm.RecOpState(); }
  bool OPAv() override { return m_dm.OPAv(); }
  bool IsOpLoggedIn() override { return m_dm.IsOpLoggedIn(); }
  bool CanOpenSection(int section) override { return m_dm.CanOpenSection(section); }
  quint64 MainWindowHandle() override { return TDMClt::MainWindowHandle; }
  // A cross-cast from the frame interface to QObject: null when there is no main window, or when
  // the object behind it is not a QObject.
  QObject* MainForm() override { return dynamic_cast<QObject*>(MainFrame()); }
  void MakeFirstFileCurrent() override { m_dm.MakeFirstFileCurrent(); }
  void ClosePatient() override { m_dm.ActionChiudiAnExecute(); }
  // Null entries and files that are not connected are passed over; the loop takes nothing out of
  // listDB.
  void CloseDataFiles() override {
    for (auto& d : m_dm.listDB)
      if (d && d->connected()) d->close();
  }
  // The registers get this same pointer by reference, so it must go back to null once the timer is
  // deleted. A second call then does nothing.
  void StopReminderTimer() override {
    if (m_dm.FTimerRic) {
      delete m_dm.FTimerRic;
      m_dm.FTimerRic = nullptr;
    }
  }
  void RefreshReports() override { ::RefreshReports(m_dm); }

private:
  TDMClt& m_dm;
};

}  // namespace

TProgramsGateway& TProgramsGateway::Of(TDMClt& dm) {
  if (auto* g = dm.findChild<TProgramsGateway*>(QStringLiteral("ProgramsGateway"), Qt::FindDirectChildrenOnly))
    return *g;
  return *new TProgramsGateway(dm, std::make_unique<DataModulePrograms>(dm));
}

TRestServerLibrary& TRestServerLibrary::Of(TDMClt& dm) { return Of(static_cast<QObject&>(dm)); }
