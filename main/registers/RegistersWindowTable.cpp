// The registers' entries of the data module's window table.
#include <QApplication>

#include "ConsegnaLaboratorioFrm.h"
#include "DMShared.h"
#include "MsMsgFrm.h"
#include "RegSterilizzazioneDlg.h"
#include "SqlDataSet.h"
#include "registers/ReminderCheck.h"
#include "SterilizzazioniFrm.h"
#include "registers/RegistersWindows.h"

namespace {

// Adapts the registers window to the interface callers know. It holds the window by value, so
// deleting the adapter destroys the window too.
class RegistersWindow : public registers::IRegistersWindow {
public:
  explicit RegistersWindow(TDMClt& dm) : w(dm, QApplication::activeWindow()) {}
  void SetTipo(int tipo) override { w.tipo = tipo; }
  // Stored as a dynamic property, under the name the window must use to read it.
  void SetTag(int tag) override { w.setProperty("Tag", tag); }
  int Execute() override { return w.exec(); }
  TSterilizzazioniFrm w;
};

// Forwards the interface's calls to a window it does not own; the pointer is valid because the
// adapter is deleted when the window is destroyed.
class LabWeekWindow : public registers::ILabWeekWindow {
public:
  explicit LabWeekWindow(TConsegnaLaboratorioFrm* w) : w(w) {}
  QWidget* Widget() override { return w; }
  void SetTipoRic(int tipoRic, const QString& badge) override {
    w->tipoRic = tipoRic;
    w->badge = badge;
  }
  void CompilaElenco(const QDate& d1) override { w->CompilaElenco(d1); }
  TConsegnaLaboratorioFrm* w;
};

}  // namespace

// Installs the functions through which other code opens these windows without including their
// classes, so it has to run before the first of them is requested.
void RegisterRegistersWindows() {
  registers::RegistersWindows().Registers = [](TDMClt& dm) -> std::unique_ptr<registers::IRegistersWindow> {
    return std::make_unique<RegistersWindow>(dm);
  };
  registers::RegistersWindows().LabWeek = [](TDMClt& dm, QWidget* parent) -> registers::ILabWeekWindow* {
    auto* w = new TConsegnaLaboratorioFrm(dm, parent);
    // The interface lives as long as the window.
    auto* iface = new LabWeekWindow(w);
    // The window owns the adapter in effect: callers must not delete the returned pointer, nor use
    // it once the window is gone.
    QObject::connect(w, &QObject::destroyed, [iface] { delete iface; });
    return iface;
  };
  registers::RegistersWindows().Sterilizzazione = [](TDMClt& dm, ds::SqlDataSet& cycles, int idPaz, int idCart,
                                                     const QString& op) {
    db::Database* config = dmshared::ConfigDatabase(dm);
    // Without a configuration database the dialog is not shown, and the caller gets the same false
    // as for Cancel.
    if (!config) return false;
    TRegSterilizzazioneDlg d(cycles, *config, OperatorChoices(dm), QApplication::activeWindow());
    // Set before exec, because adding or associating a cycle uses them.
    d.IDPaz = idPaz;
    d.IDCart = idCart;
    d.OP = op;
    return d.exec() == QDialog::Accepted;
  };
  registers::ReminderWindow() = [](const QString& descrizione, const QString& messaggio, int criterio,
                                   const QString& sottocriterio) {
    TMsMsgFrm f(QApplication::activeWindow());
    f.SetReminder(descrizione, messaggio, criterio, sottocriterio);
    // True means the user pressed the button that dismisses the reminder; closing the window gives
    // false.
    return f.exec() == QDialog::Accepted;
  };
}
