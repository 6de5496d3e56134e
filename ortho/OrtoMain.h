#pragma once
// TOrtoMainFrm "Cartella Ortodonzia": the orthodontic chart of the current
// patient, embedded by the main program in its chart host (TtestMdiFrm). Its dock
// panels (Diagnosi, Diario, Note, Studi analitici, Cartelle, Foto, Anagrafica)
// keep named layouts; its own datasets (TOrtoData) follow the data module's
// folder dataset. It takes the main window's messages forwarded by the host
// through its ipc window and announces itself at each activation.
#include <QMainWindow>
#include <QPointer>

#include "IpcTypes.h"

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolBar;
class TDMClt;
class TLayoutManager;
class TOrtoArchEditors;
class TOrtoData;
class TOrtoNotesPanel;
class TOrtoTreatments;
class TOrtoFolderModel;
class TOrtoImages;
class TOrtoPatientPanel;
class TOrtoPhotoPanel;
class TQsLocale;
class IRegistersPanel;
namespace imaging {
class ThumbView;
}
namespace ipc {
class Window;
}
namespace rpt {
class Report;
}

class TOrtoMainFrm : public QMainWindow {
  Q_OBJECT
public:
  // The creation handler; dm is the data module named "DMClt", none when there is none.
  TOrtoMainFrm(TDMClt* dm, QWidget* parent = nullptr);
  ~TOrtoMainFrm() override;  // the destruction handler

  // The single window while it exists; the being-created flag.
  static TOrtoMainFrm* Instance;
  static bool BeingCreated;

  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();
  // The show handler (ShowOrtod runs it through show()).
  void FormShow();
  ipc::HWND Handle() const;
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);

  bool isAreaWeb = false;
  QMenu* TBXComboReport = nullptr;  // the host's report submenu; not owned
  TOrtoData* Data = nullptr;        // none without the data module
  TOrtoTreatments* Treatments = nullptr;  // the diary's and plan's commands, the time bar
  TOrtoImages* Images = nullptr;          // the pictures of "Studi analitici" and their tracing values
  TOrtoNotesPanel* Notes = nullptr;
  TOrtoArchEditors* Archi = nullptr;
  QToolBar* ToolbarArchi = nullptr;
  TLayoutManager* FLayouts = nullptr;
  rpt::Report* frxReport1 = nullptr;
  TQsLocale* Locale = nullptr;      // "LMOrto": the module's own texts

  QDockWidget *dxDockPanelDiagnosi = nullptr, *dxDockPanelDiario = nullptr, *dxDockPanelNote = nullptr,
              *dxDockPanelCeph = nullptr, *dxDockPanelCartelle = nullptr, *dxDockPanelFoto = nullptr,
              *dxDockPanelAn = nullptr;
  QTabWidget* PageControlDiagnosi = nullptr;
  QTableView *cxGridDiario = nullptr, *cxGridPiano = nullptr, *cxGridTracc = nullptr, *cxGridCartelle = nullptr;
  QTextEdit* Editor = nullptr;
  QWidget* PanelAudio = nullptr;
  QWidget* PanelReg = nullptr;  // "Registrazioni varie": mask buttons and signature area
  IRegistersPanel* PanelMasks = nullptr;
  QPushButton* BtnFirmaPaz = nullptr;
  QLabel *ImageFirmaPaz = nullptr, *ImageFirmaMed = nullptr;
  QAction *ActionVisPannReg = nullptr, *ActionImpPannReg = nullptr;
  imaging::ThumbView* ThumbView = nullptr;
  TOrtoFolderModel* FolderModel = nullptr;
  TOrtoPatientPanel* PanelAn = nullptr;
  TOrtoPhotoPanel* PanelFoto = nullptr;
  QComboBox* ComboLayouts = nullptr;
  QToolBar *ToolbarLayout = nullptr, *ToolbarCartelle = nullptr;
  QMenu* PopupMenuCartelle = nullptr;
  QMenu* SubmenuCloud = nullptr;
  QAction *ItemCloud = nullptr, *ItemVisualizzazioni = nullptr, *ItemSalva = nullptr, *ItemFinestre = nullptr,
          *ItemRipristina = nullptr;

  // A numbered text of the module ("LMOrto"); the fallback when it has none.
  static QString Text(int number, const QString& fallback);
  // "Finestre": the panels to show, chosen in TOrtoVisFinestreDlg.
  void ChooseVisiblePanels();
  QList<QDockWidget*> Panels() const;  // in the chooser's order

  // Folder list: a click on a row; another module's folder is refused (1042 posted).
  void FolderRowChosen(int row);
  // Messages 1025 and 1039: pending edits posted; failures shown. -1 on a failure.
  int PostPendingShown();
  // "Ripristina": the stored layouts go; the next window starts from the design.
  void RipristinaLayouts();
  // Rebuilds the data-mask buttons (show, 2226).
  void LoadMaskButtons();
  // Applies the data module's read-only switch to the window's own controls.
  void ApplyReadOnly();

protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  QDockWidget* AddDock(const char* name, const char* caption, QWidget* content, Qt::DockWidgetArea area);
  void BuildDiagnosi();
  void BuildDiario();
  // The data module's cell editors on a treatment grid: icon, note, operator, convention.
  void SetEditors(QTableView* grid);
  void BuildNote();
  void BuildCeph();
  void BuildCartelle();
  void BuildLayoutBar();
  void BindLayoutCombo();
  void FillLayoutCombo();
  void SendActivation(bool active);
  void RefreshPatient();
  void OpenFolderColumns();
  QAction* Command(const char* name) const;

  TDMClt* m_dm;
  ipc::Window* FWindow = nullptr;
  bool FUpdating = false;
  bool FShown = false;
};
