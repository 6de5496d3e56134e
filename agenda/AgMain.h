#pragma once
// The appointment-book window TQUOR_AGENDA and the library's entry ShowAgenda:
// the window hosts one view at a time, the toolbars of groups, operators,
// activities, agendas and colours, and the command set; it hides to the tray
// when closed and is freed only by ShowAgenda kind 3.
#include <QAction>
#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <mutex>

#include "CopyData.h"
#include "IpcTypes.h"

class QComboBox;
class QToolBar;
class QMenu;
class QActionGroup;
class QLabel;
class QSplitter;
class TAgAbs;
namespace ipc {
class Window;
}
class QDialog;
namespace ui {
class DateEdit;
class TGridView;
}

extern "C" void ShowAgenda(int kind, bool readOnly, const char16_t* agenda, const char16_t* initials, bool isAdmin);

// Library-wide state.
extern int UltimoTipo;
extern QPointer<TAgAbs> VistaCorrente;
extern bool IsDrag, IsDragMessage;
std::recursive_mutex& ViewLock();

// The registry key of the window's options.
extern const char* const kAgendaKey;

class TQUOR_AGENDA : public QMainWindow {
  Q_OBJECT
public:
  explicit TQUOR_AGENDA(QWidget* parent = nullptr);
  ~TQUOR_AGENDA() override;

  int TipoVis = -1;
  int VisAcc = 0;
  bool IsSaveWindow = true;
  bool gridColorize = true;
  bool IsTimerRitardi = false;
  bool FreadOnly = false;
  QString fNomeAgVis;
  int fsuoni = 1;
  QString fsuonifile, curFiltroAgArrivi;
  int AttivitaSelezionata = 0;  // the activity box's index
  QSystemTrayIcon* TrayIcon = nullptr;
  QTimer Timer1, TimerRitardi;
  ipc::Window* FWindow = nullptr;

  // Components by region.
  QToolBar* TBXToolbar1 = nullptr;
  QComboBox* TBXComboListGr = nullptr;
  QComboBox* TBXOp = nullptr;
  QComboBox* TBXAttivita = nullptr;
  QAction* TBXAttColor = nullptr;
  QAction *ToolbarButtonSett = nullptr, *ToolbarButtonGiorno = nullptr, *ToolbarButtonMese = nullptr;
  QToolBar* TBXToolbarAg = nullptr;
  QToolBar* TBXColori = nullptr;
  QWidget* ClientPanel = nullptr;
  QWidget* PanelArrivi = nullptr;
  ui::DateEdit* cxDateGoto = nullptr;
  QMenu *MenuAgenda = nullptr, *MenuGruppo = nullptr, *PopupMenuGridApp = nullptr;
  QHash<QString, QAction*> ActionList1;
  // --- the right panel (AgPannelli.cpp): waiting list or birthdays over the arrivals board
  QSplitter* Splitter1 = nullptr;  // the view | the right panel
  QSplitter* Splitter2 = nullptr;  // the waiting list | the board
  QWidget* PanelAttesa = nullptr;
  QWidget* Panel3 = nullptr;
  QWidget* NavigatorAttesa = nullptr;
  QLabel *Label2 = nullptr, *Label21 = nullptr, *LabelArrivi = nullptr;
  ui::TGridView* cxGrid1DBTableViewAttesa = nullptr;
  ui::TGridView* cxGrid1DBAgArrivi = nullptr;
  QMenu *PopupMenuArrivi = nullptr, *PopupMenuAttesa = nullptr, *MenuColoreAttesa = nullptr;
  QHash<QString, QAction*> ActionListAttesa;  // the panel's own menu items
  // Runs the window's modal dialogs (tests answer them); exec() otherwise.
  std::function<int(QDialog&)> DialogHook;
  int EseguiDialogo(QDialog& dlg);

  QAction* Action(const QString& name) const;

  // --- entry, first show, refresh
  void ShowFirst(QObject* sender);
  void Timer1Timer();
  void ActionRefreshExecute();
  // The refresh tick keeping the grid's current row (drops, network changes).
  void RefreshKeepRow();
  void TornaAlProgramma();

  // --- selection
  void CaricaAgendeGruppo(int group);
  void CaricaBarraColori();
  void SelectAgenda(int i);
  void ComboBoxGrChange(QObject* sender);
  void CambiaGruppo();
  void CambiaOperatore();
  void VisibilitaCBAttivita();
  void AbilitaAgenda(const QString& name);
  void ImpostaVista(int kind, bool show);
  void SelectDataOra(const QDate& date, const QTime& time);
  void MostraData(const QDate& date);  // the go-to-date box
  void ApriFileAgenda(const QString& name, bool clearGroups);
  // Opens group file i (position in the data module's group files) and shows it in the group box.
  void ApriGruppoFile(int i);
  bool LeggiComandiBrevi(QStringList& list, const QString& location);
  void FillOperatori();
  void FillGruppi(QObject* sender);

  // --- file commands
  void ApriFile(bool add);
  void ApriFileBreve(bool add);
  void ApriFileDefault();
  // The patient-file test of a chosen database: false (message shown) for a patient data file.
  static bool VerificaFileAgenda(const QString& dbName, const QString& user, const QString& pwd);

  // --- views and commands
  void VisioneKind(int kind);
  // The view kind's toolbar button and menu item checked (kind -1: none).
  void AggiornaBottoniVista(int kind);
  void VisioneAccoppiata();
  void Print();

  // --- the main program's messages and the commands that talk to it (AgMessaggi.cpp)
  // The registered messages of the main program; false for any other message.
  bool MessaggioProgramma(ipc::UINT msg, ipc::WPARAM wp, ipc::LPARAM lp, ipc::LRESULT& result);
  ipc::LRESULT CercaAppuntamentiPazienti(ipc::HWND requester, const QString& badgeList);
  void SelezionaAgendaOperatore(quint32 packed);
  void ListaPazientiGiorno(int mode, ipc::HWND requester);
  void CaricaCompleanni(const QString& jsonText);
  // Update rules of the commands on the current cell (C) and its arrivals (R).
  void AggiornaComandi();
  void InfoPaziente();
  void DateLabPaziente();
  void ConsegneLaboratorio(bool paziente);
  // The week view's notes panel as a window of this program; 0 in the other views.
  ipc::LPARAM PannelloNote();
  void NuovoPaziente();
  void Torna();
  void TornaNoSelct();
  // WM_COPYDATA 202: a waiting-list row from the main program's patient text.
  void AggiungiAttesa(const QString& text);
  // --- the right panel (AgPannelli.cpp)
  void CollegaPannelli();  // the grids on the data module's tables
  void LeggiPannelli();    // visibility and sizes as saved
  void SalvaLayoutArrivi();
  void ListaAttesaClick();
  void FinestraArriviClick();
  void ChiudiArrivi();
  void ChiudiAttesa();
  void MostraCompleanni(bool on);
  bool CompleanniVisibili() const { return m_compleanni; }
  void SpostaArrivi(int tag);
  void MostraDataArrivi();
  void DateGotoScelta();
  void AggiornaArrivi();
  void AggiornaAttesa();
  void ImpostaSuono(int mode);
  void RipristinaGrigliaArrivi();
  void RitardiAutomatici();
  void FiltraArrivi();
  void TogliFiltroArrivi();
  void AggiungiAttesaManuale();
  void ModificaAttesa();
  void IncollaAttesa();
  void EliminaAttesa();
  QString TestoRigaAttesa() const;  // the current waiting row as an appointment text
  void CopiaAttesa(bool sposta);
  void ColoreDaAgendaAttesa(int colour);
  void ApriCartellaAttesa();
  void MettiInAttesa(bool sposta);
  // --- finding appointments and free slots (AgRicerca.cpp, AgLiberi.cpp)
  void RicercaOperatore();
  void RicercaDaAppuntamento();
  void TrovaAppuntamenti();
  // The appointments of a patient text from the main program ("surname,name,badge,...").
  void RicercaPaziente(const QString& text);
  // "CERCAAPPUNTPAZIENTE" without a badge list: the patient text on the clipboard.
  void CercaAppPazienteCorrente();
  void AvviaRicercaPaziente(const QString& app, const QString& badge);
  void PrimoOrarioDisponibile();
  // Moves the book to an agenda (of a group) and to a day and time.
  void VaiAppuntamento(const QDate& d, const QTime& t, const QString& gruppo, const QString& agenda);
  // --- activities (AgAttivita.cpp)
  void ImpostazioniAttivita();
  void RiprogrammaAttivita();
  void ListaAttivitaRiprogrammate();
  // --- reserved mode (AgProtetta.cpp)
  void ModalitaRiservata();
  void AggiornaRiservata();
  void ImpostazioniRiservata();
  void CancellaRiservati();
  // --- tools (AgStrumenti.cpp)
  QMenu* PopupMenuCompleanni = nullptr;
  void ImpostaProprietaCelle();
  void ApriManuale();
  QString TestoSmsCompleanno() const;
  // --- outside the practice (AgComandiEsterni.cpp)
  void AggiornaComandiCloud();
  void CancellaPeriodo();
  void SituazioneArrivi();
  void Sincronizza();
  void SincronizzaClose();
  static void SincronizzaCloseProc(void* owner, int senderTag, int* closeAction);
  void SmsAuguri();
  void ImpostaAgende();
  void EsportaSettimana();  // "Esporta settima in Excel" of the week view
  // "MsgListaAg": the agendas of the day's patient list (TSelectAgDlg).
  void SelezionaAgendeLista();  // the birthday greeting, "<nome>" and "<cognome>" to fill
  void TestoCompleanno();
  // --- go to date, copy a day (AgCopia.cpp)
  void VaiAData();
  void CopiaGiornata();
  // --- view commands (AgComandi.cpp)
  // Time range shown: 0 all, 1 first half, 2 second half; the range shown again returns to all.
  void OrariVisibili(int tag);
  // Checked states of the toggles (privacy, memo, toolbars, drag and drop).
  void AggiornaStatiVista();
  QList<QAction*> VaiGiornata() const { return m_vaiGiornata; }  // first and last row of the day

  int AgendeNelToolbar() const { return int(m_agButtons.size()); }
  QList<QAction*> AgendaButtons() const { return m_agButtons; }

  // The book shown (back from the tray or minimised) and in front of the main program.
  void RiportaInPrimoPiano();

protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  void createActions();
  void createToolbars();
  void readRegistry();
  void saveState();
  void hideToTray();
  void restoreFromTray();
  // The command's handler; an exception is reported, never left to Qt.
  void bindAction(const char* name, std::function<void()> fn);
  QHash<QAction*, QMetaObject::Connection> m_bindings;
  void bindMessageCommands();
  void bindViewCommands();
  void createPanels(QWidget* client);
  void createPanelMenus();
  void createToolMenus(QMenu* file, QMenu* help);
  void bindRicercaCommands();
  void bindOutsideCommands();
  void DisponiPannello(int width);
  void SalvaVisibilita(std::initializer_list<const char*> names);
  void EvidenziaEtichette();
  bool m_compleanni = false;
  bool m_pannelliCaricati = false;
  int m_hAttesa = -1;
  void WMCopyData(const ipc::CopyDataRecord* r);
  qint64 wndProc(ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM);

  QList<QAction*> m_agButtons;
  QActionGroup* m_agGroup = nullptr;
  QAction* m_accButton = nullptr;
  QActionGroup* m_viewGroup = nullptr;
  QActionGroup* m_viewMenuGroup = nullptr;
  bool m_filling = false;
  QList<QAction*> m_vaiGiornata;
  QTimer m_comandi;  // the update rules of the commands
};

// The window while it exists.
TQUOR_AGENDA* AgendaWindow();
// The main program's window ("CLASS_WINDOW", then TLumetraeWnd), 0 when there is none.
ipc::HWND AgMainProgramWindow();
