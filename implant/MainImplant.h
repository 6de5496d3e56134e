#pragma once
// TFormImplant (FormImplant), "Cartella d'mplantologia": the implant chart, a
// document window of the main window (Tag 8). One case of the current patient
// at a time: its picture (a folder picture from a file or from the database, or
// the standard odontogram), its general data and treatment plan, the records of
// its implants and its notes. Pages: MainImplant.cpp (life cycle, messages,
// loading a case), ImplPageGrafico.cpp, ImplPageDati.cpp, ImplPageSchede.cpp,
// ImplPageNote.cpp; printing in ImplPrint.cpp.
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>

#include "IpcTypes.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolBar;
class TDMClt;
class TDMImpl;
namespace imaging {
class LayerView;
}
namespace ipc {
class Window;
}
namespace rpt {
class Report;
}
class TImplViewControl;

class TFormImplant : public QMainWindow {
  Q_OBJECT
public:
  TFormImplant(TDMClt* dm, TDMImpl* data, QWidget* parent = nullptr);
  ~TFormImplant() override;
  // The library's window global: set while the window exists.
  static TFormImplant* Instance;

  ipc::HWND Handle() const;
  TDMImpl& Data() const { return *m_data; }

  // Window fields.
  quint16 XRes = 0, YRes = 0;
  bool isCasoLoaded = false, IsLoading = true, FUpdating = false;
  QString FFileName;

  // Pages and their parts.
  QTabWidget* cxPageControl1 = nullptr;
  imaging::LayerView* ImgView = nullptr;
  QListWidget* ScrollBox1 = nullptr;  // the list of the case's picture and implants
  QLabel *LabelData = nullptr, *LabelDescr = nullptr;
  QCheckBox *CBProfile = nullptr, *CBZone = nullptr;
  QAction *ActionZoomIn, *ActionZoomOut, *ActionZoomAdatta, *ActionZoomReal, *ActionLinea, *ActionCalibra, *ActionRealod;
  QTableView* GridImpianti = nullptr;
  QTabWidget* cxPageControl2 = nullptr;
  QTextEdit* Editor = nullptr;
  QAction* ActionModificaTesto = nullptr;
  QToolBar *TBToolbarAnImpl = nullptr, *TBXToolbarPE2 = nullptr, *TBXToolbarContImpl = nullptr, *TBXToolbar1Impls = nullptr;
  QMenu* TBXComboReport = nullptr;
  rpt::Report* frxReport1 = nullptr;

  // The case life cycle.
  void Carica_caso();
  void Chiudi_Caso();
  void Ricarica();
  // The composite picture of the case: its picture with what is drawn over it.
  QImage CompositePicture() const;
  // Zoom steps of the picture view.
  void ZoomIn();
  void ZoomOut();
  void ZoomAdatta();
  void ZoomReal();

  // Activation of the document window: 1035 with the report group, 1037.
  void SetActive(bool active) { SendActivation(active); }

  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

private:
  void BuildToolbars();
  void BuildGrafico();
  void BuildDati();
  void BuildSchede();
  void BuildNote();
  void BuildReport();
  void StatoPaziente(ipc::WPARAM w, ipc::LPARAM l);
  void PageChanged(int index);
  void LoadOdontogram();
  void AddPictureRow(const QString& fileName);
  void AddImplantRows();
  void NuovoImpianto(int arch);
  void SetPicture(const QImage& picture);
  void UpdateCaseLabels();
  void UpdateActions();
  void ApplyReadOnly();
  void SendActivation(bool active);
  void RestorePositions();
  void SavePositions();
  void ModificaTesto();

  TDMClt* m_dm;
  TDMImpl* m_data;
  ipc::Window* FWindow = nullptr;
  TImplViewControl* m_viewControl = nullptr;
  int m_page = 0;
  bool m_pageGuard = false;
  bool m_active = false;
  QList<QWidget*> m_recordEditors;  // the data-aware editors of the pages 1 to 3
};
