#pragma once
// TImagesPanel: the "Immagini" panel of the chart window (DockImmagini): the
// patient's images on a thumbnail strip filled by the data module (1045 sub-code
// 1006) with a zone filter, the "Visualizza" menu of load modes and sizes, e-mail of
// one image, and the page of the image reports (documents of kind 7, WinReferti).
// Settings under "\software\quor software\lumetra\clinica": "ImgApriDefault",
// "ImgApriModo", "NumImgToOpen", "ImgThumbW", "ImgThumbH".
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QToolButton;
class TThumbStrip;
class TZonePanel;
namespace ds {
class DataSetModel;
class SqlDataSet;
}  // namespace ds
namespace imaging {
class ThumbView;
}

class TImagesPanel : public QWidget {
  Q_OBJECT
public:
  explicit TImagesPanel(QWidget* parent = nullptr);
  ~TImagesPanel() override;

  QTabWidget* PageControlImg;
  QLabel* LabelImg;                 // "Immagini cartella (n)", "Tutte le immagini (n)", "Immagini non caricate"
  imaging::ThumbView* ImageEnMView;
  TThumbStrip* Strip;
  QWidget* PanelZone;
  TZonePanel* ZonePnl;
  QToolButton* BtnVisualizza;
  QMenu* MenuVisualizza;
  QAction *ActionCaricaTutte, *ActionCaricaCartella, *ActionApriAuto, *ActionThumbPiu, *ActionThumbMeno, *ActionEmailImg;
  QAction* ActionMax[5];            // "Apri tutte le immagini", "Apri max 5 img" ... "Apri max 50 img"
  QTableView* cxGridReferti;        // image reports (IDTIPO 7)
  ds::SqlDataSet* IBImgCartella;    // the images of the current folder

  int ImgApriModo = 0;       // 0 all the patient's images, 1 the current folder's
  int NumImgToOpen = 0;      // 0 all, 1..4: at most 5, 10, 20, 50
  bool ImgApriDefault = false;
  QStringList Filtro;        // zone filter
  bool IsLoading = false;

  // Loads in a mode with a load code (0 menu command, NumImgToOpen + 4 automatic).
  void Load(int mode, int code);
  // The chart window's refresh for the current patient.
  void RefreshForPatient();
  // A zone label was clicked.
  void ZoneClicked(QLabel* label);
  // 2124 wParam 0: the newest image of the patient goes first; 2125 wParam 3: that image goes.
  void ImageAdded();
  void ImageRemoved(int imageId);
  // "Invia Immagine per Email" on the selected thumbnail.
  void EmailSelected();
  // The image module is present (the images command is visible).
  static bool ImageModule();

private:
  void BuildMenu();
  void StoreSettings();
  void MarkZones();
  void UpdateMenu();
  void SetThumbSize(int delta);
  ds::DataSetModel* m_reports = nullptr;
  QSortFilterProxyModel* m_reportFilter = nullptr;
};
