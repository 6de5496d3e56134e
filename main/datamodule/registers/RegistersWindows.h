#pragma once
// The registers' windows the data module opens, reached without their headers: the
// window folder main/registers fills these entries (RegisterRegistersWindows()) when
// the program starts.
#include <QDate>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;
class QString;
namespace ds {
class SqlDataSet;
}
class TDMClt;
struct TMessage;

namespace registers {

// TSterilizzazioniFrm, the practice registers window, for one mode (tipo).
class IRegistersWindow {
public:
  virtual ~IRegistersWindow() = default;
  virtual void SetTipo(int tipo) = 0;
  virtual void SetTag(int tag) = 0;
  virtual int Execute() = 0;  // modal
};

// TConsegnaLaboratorioFrm, the laboratory week strip.
class ILabWeekWindow {
public:
  virtual ~ILabWeekWindow() = default;
  virtual QWidget* Widget() = 0;
  virtual void SetTipoRic(int tipoRic, const QString& badge) = 0;
  virtual void CompilaElenco(const QDate& d1) = 0;
};

struct TRegistersWindows {
  std::function<std::unique_ptr<IRegistersWindow>(TDMClt& dm)> Registers;
  // Made with its parent (nullptr: a top-level window); it frees itself when closed.
  std::function<ILabWeekWindow*(TDMClt& dm, QWidget* parent)> LabWeek;
  // TRegSterilizzazioneDlg on a folder's cycles (open); true when closed with OK.
  std::function<bool(TDMClt& dm, ds::SqlDataSet& cycles, int idPaz, int idCart, const QString& op)> Sterilizzazione;
};
TRegistersWindows& RegistersWindows();

class TRegistersContext;

// ActionRegistroSterilizazioniExecute for a register command's Tag (0 to 5).
void ActionRegistroSterilizazioniExecute(TRegistersContext& dm, int tag);
// Binds the registers' commands (modes 0 to 5).
void BindRegisterCommands(TRegistersContext& dm);
// ActionRegistroIncassiUpdate: ActionRegistroIncassi is shown only while the accounting
// folder window is open.
void ActionRegistroIncassiUpdate(TRegistersContext& dm);
// MsgElencoPrescr and MsgElencoPrescrPaz: wParam the day (whole days since 30/12/1899),
// lParam a window of the sender; one laboratory week window at a time.
void MsgElencoPrescr(TDMClt& dm, TMessage& m, bool onePatient);
// The open laboratory week window, nullptr when none.
ILabWeekWindow* LabWeekWindow();
// The date a request carries: whole days counted as the sender's calendar counts them.
QDate DateFromWParam(quint64 wParam);

}  // namespace registers
