#pragma once
// TFormImplant (FormImplant), "Cartella d'implantologia": the implant chart, a
// document window of the main window (Tag 8). One case of the current patient
// at a time: its picture (a folder picture from a file or from the database, or
// the standard odontogram), its general data and treatment plan, the records of
// its implants and its notes. Pages: MainImplant.cpp (life cycle, messages,
// loading a case), ImplPageGrafico.cpp, ImplPageDati.cpp, ImplPageSchede.cpp,
// ImplPageNote.cpp; printing in ImplPrint.cpp.
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

#include "IpcTypes.h"

class QAction;
class QCheckBox;
class QComboBox;
class QPainter;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;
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
class TImplView;
class TCompositePanel;
class TLayerPropBitmap;
class TOuterExtBitmapLayer;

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
  TImplView* ImgView = nullptr;
  // The layer list: rows and their descriptions in the same order (position 1 the
  // picture, then the implants as added); each row's Tag is its position - 1.
  QScrollArea* ScrollBox1 = nullptr;
  QList<TCompositePanel*> pnlList;
  std::vector<std::unique_ptr<TLayerPropBitmap>> ListaOggetti;
  int CurrentPosition() const { return m_cur + 1; }  // 0: empty list
  TLayerPropBitmap* CurrentObj() const;
  QMenu* PopupMenuBitmap = nullptr;
  // "Strumenti" of a selected implant (TBLayerBitmapProp).
  QWidget* TBLayerBitmapProp = nullptr;
  QLabel* LbAngle = nullptr;
  QSlider* LayerAngle = nullptr;
  QComboBox* ColorBoxProfile = nullptr;
  QLabel *LbLunghezza = nullptr, *LbDiametro = nullptr, *LbMarca = nullptr, *LbSerie = nullptr, *LbModello = nullptr,
         *LbSuperfice = nullptr, *LbNote = nullptr;
  QPushButton* BtnDeseleziona = nullptr;
  QLabel *LabelData = nullptr, *LabelDescr = nullptr;
  QCheckBox *CBProfile = nullptr, *CBZone = nullptr;
  bool isLoadingProp = false;
  // The measuring line (picture pixels).
  bool IsLinea = false, Drawing = false;
  QPointF StartPoint, EndPoint;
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
  // The layer list: select the row at a position (1 the picture).
  void SelectRow(int position);
  // Position and angle of the selected implant written to its row when they differ.
  void WriteBack();
  // "Calibrazione": the dialog, the new resolution written into the case's picture
  // and the case loaded again. False when nothing was written.
  bool Calibra();
  // The new resolution into the case's picture (file or database row); false and
  // a message when it cannot be written.
  bool WriteResolution();
  void ToggleLinea();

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
  void LoadImplants();
  void AddImplantLayer();
  TCompositePanel* AddRow(TLayerPropBitmap* data, const QImage& thumb);
  void ClearList();
  void RowClicked(TCompositePanel* row);
  void RowChecked(TCompositePanel* row);
  void FrameChanged();
  void GaugeChanged(int value);
  void ImplantRemoved();
  void ImplantTypeChanged();
  void RefreshAfterRecords();
  void ColourChosen(int index);
  void BuildLayerProp(QWidget* parent);
  void ShowTypeInfo();
  bool Measure(int kind, const QPointF& pagePt);
  void PaintMeasure(QPainter& p);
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
  int m_cur = -1;  // current position - 1 of the layer list
  QVBoxLayout* m_listLayout = nullptr;
  bool m_pageGuard = false;
  bool m_active = false;
  QList<QWidget*> m_recordEditors;  // the data-aware editors of the pages 1 to 3
};
