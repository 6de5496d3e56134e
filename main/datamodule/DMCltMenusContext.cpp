// The data module as the menus' commands see it (menus/MenusContext.h).
#include "DMCltMenusContext.h"

#include <QObject>

#include "Commands.h"
#include "DMCltContextOf.h"
#include "DMShared.h"
#include "DocumentWindows.h"
#include "menus/MenusContext.h"
#include "patient/PatientSession.h"

namespace {

// A thin adapter that keeps only the reference to its data module and caches nothing: each call
// asks the module again, so the menus' commands see the current patient, operator and data sets.
class DataModuleMenus final : public QObject, public menus::TMenusContext {
public:
  // The module's object becomes the parent, which ties the adapter's life to it and keeps m_dm
  // valid.
  explicit DataModuleMenus(TDMClt& dm) : QObject(&dmshared::Object(dm)), m_dm(dm) {}

  TDMClt& DataModule() override { return m_dm; }
  QAction* Action(const QString& name) override { return dmshared::Command(m_dm, name); }
  void BindCommand(const char* name, std::function<void()> fn) override {
    dmshared::BindCommand(m_dm, name, std::move(fn));
  }
  bool IsCommand(const QString& name) const override { return cmd::IsCommand(name); }
  int CurId() override { return dmshared::Patient(m_dm).CurId(); }
  bool OPAv() override { return dmshared::OPAv(m_dm); }
  const TRecOp& RecOpState() override { return dmshared::RecOpState(m_dm); }
  bool SupplierSide() override { return dmshared::IsContabForn(m_dm); }
  ds::SqlDataSet* PatientRow() override { return dmshared::IBAn(m_dm); }
  ds::SqlDataSet* Folder() override { return dmshared::IBCart(m_dm); }
  ds::SqlDataSet* Headings() override { return dmshared::IBIntestazioni(m_dm); }
  ds::SqlDataSet* AccountSettings() override { return dmshared::IBImpCont(m_dm); }
  // The leading :: is essential: without it the name would find this very method, which would call
  // itself without end.
  QWidget* DocumentWindowOf(TDocumentWindowKind kind) override { return ::DocumentWindowOf(kind); }

private:
  TDMClt& m_dm;
};

}  // namespace

menus::TMenusContext& MenusContextOf(TDMClt& dm) {
  return ContextAdapterOf<DataModuleMenus>(dmshared::Object(dm), dm);
}
