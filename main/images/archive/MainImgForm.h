#pragma once
// TMainImgFrm "Immagini": the patient's image archive, a document window of the
// main window (Tag 11, at most one). It shows the images of the current patient
// as a strip of thumbnails by folder, zone and number, the chosen one in the
// picture view; files dropped on it are stored in the archive. It owns no data:
// it reads the data module's images (IBImmagini, or its own IBImmaginiAll for all
// folders) and folder datasets.
#include <QMainWindow>

#include "Annotations.h"
#include "ImageAdjust.h"
#include <QPoint>
#include <QPointer>
#include <functional>
#include <QStringList>
#include <memory>

#include "IpcTypes.h"
#include "MainFrame.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSpinBox;
class QMenu;
class QProgressBar;
class QRadioButton;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TDMClt;
class TThumbStrip;
class TZonePanel;
struct TAddListInfo;
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}
namespace imaging {
class Layer;
class LayerView;
class PictureView;
class ThumbView;
}
namespace rpt {
class Report;
struct ReportObject;
}
class TRenderStatus;
class TMyPositionedLayer;
namespace ipc {
class Window;
}

class TMainImgFrm : public QMainWindow, public TImageWindowTarget {
  Q_OBJECT
  Q_PROPERTY(bool SingleImageSelected READ IsSingleImgSel)
  Q_PROPERTY(bool ImageSelected READ IsImgSel)
  Q_PROPERTY(int curIdImgSelected MEMBER curIdImgSelected)  // the QR window reads it

public:
  explicit TMainImgFrm(TDMClt& dm, QWidget* parent = nullptr);
  // Saves picture as the image of that thumbnail record (file, FTP store or
  // database row); false when nothing was stored (a digest, No to the question,
  // a read-only file, a failed write: said to the user).
  bool SaveFormEnSelectedThumb(TAddListInfo& r, const QImage& picture);
  // The single-image window's save: thumbnail thumbId shown here first, then saved.
  bool SaveFromENBitmap(const QImage& picture, int thumbId);
  ~TMainImgFrm() override;

  // TImageWindowTarget: the main window's image requests.
  bool InsertImageFile(const QString& file, bool noFront) override;
  bool InsertImageJpeg(const QByteArray& jpeg, bool noFront) override;
  void SetIndexCartelle() override;
  void FillThumbFromDataset(bool forceall) override;
  void ZoomViewer(ZoomStep step) override;
  bool ViewerHasPicture() const override;
  void ResetLayout() override { ResetFinestre(); }

  bool IsImgSel() const;
  bool IsSingleImgSel() const;
  ipc::HWND Handle() const;

  // Stores a picture (bytes, or the file fileOrig) through the image store.
  bool InsertImgFromStream(const QByteArray* MStream, const QString& fileOrig, bool csubito, bool origPath);
  TAddListInfo* SelectThumbFromID(int id) const;
  bool LocateViewedRecord(int id);
  QString GetThumbImageFile(TAddListInfo& info);
  void ClearThumbs();
  void FillCartelle();
  void ResetFinestre();
  void ImageEnMViewImageSelect(int idx);
  // Files dropped on the window, stored one by one (names cut at 260 characters).
  void DropFiles(const QStringList& files);
  void ZoneLabelClick(QLabel* label);
  // The status view (ArchiveStatus.cpp).
  void FillStatusCombo();
  void cxComboBox1CloseUp();
  void ShowLayoutStatus();
  imaging::Layer* AddFreeStatusImage();
  void SetSelection(imaging::Layer* l);
  imaging::Layer* Selection() const { return FSelection; }
  TMyPositionedLayer* NextEmptySlot() const;
  TMyPositionedLayer* SlotAtPos(const QPointF& pagePt) const;
  imaging::Layer* PlacedImageAtPos(const QPointF& pagePt) const;
  void AssignImageToSlot(TMyPositionedLayer* slot, int image);
  // A thumbnail dropped on the view at a page point; false when nothing was placed.
  bool DropOnStatus(const QPointF& pagePt);
  void ShowStatusView(bool status);
  void StatusManage();
  void StatusImageInserted(int id);  // a new image lands in the selected or first empty slot
  void ActionStatusDelImgExecute();
  void ActionStatusRidisegnaExecute();
  void ActionStatusApriExecute();
  void ActionFullScreenShotExecute();
  void RubberBandMouseUp();
  QImage RenderStatusBitmap(int width, int height) const;
  rpt::Report* CurStatusReport() const;
  void StatusEmpty();
  std::unique_ptr<TRenderStatus> RenderStatus;
  rpt::Report *frxReportV = nullptr, *frxReportH = nullptr;
  // Printing the pictures (ArchivePrint.cpp): the window's report and its template list.
  rpt::Report* frxReport1 = nullptr;
  QMenu* TBXComboReport = nullptr;
  ds::MemDataSet* frxDBSelectImg = nullptr;  // "frDBSelectImg": the selected thumbnails' rows
  ds::MemDataSet* frxDBCurrentImg = nullptr;  // "frxDBDImg" when "Record" is 'Current'
  // 1025 before a report is prepared: the data sets set up; -1 when there is nothing to print.
  ipc::LRESULT PreparaStampa(ipc::WPARAM w);
  void FineStampa();  // 1028: the images dataset back on its row
  // Before a picture object prints: the picture of the images dataset's current row.
  void PrintPicture(rpt::ReportObject& o);
  void SelectPlainReport();  // frxReport1 becomes the data module's report
  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();

  // Components by their program names.
  QWidget *PanelInfo, *Panel1, *Panel2, *Panel5, *PanelNumImg, *PanelCart, *PZone, *PQR, *PanelTransfert;
  imaging::ThumbView* ImageEnMView;
  imaging::PictureView* ImageEnView1;
  imaging::LayerView* ImgView321;  // the status view: free boards and layouts
  QComboBox *ComboBoxNumImg, *ComboBoxEx1, *cxComboBox1;
  QToolButton *BtnOpenAll, *BtnStatusManage;
  QRadioButton *RBSingleImg, *RBStatus;
  QCheckBox *CheckBox1, *CheckBox2;
  QLabel* LabelSpeed;
  QProgressBar* ProgressBar1;
  QToolButton* SpeedButton1;
  QTimer* TimerTransfer;
  ds::SqlDataSet* IBImmaginiAll;
  ds::DataSet* DSImg = nullptr;  // the images dataset the window reads
  TZonePanel* ZonePnl;
  QStringList ListImgZonaFilter;
  std::unique_ptr<TThumbStrip> Strip;

  bool IsOperating = false, IsOnlyPreview = false, IsFullScreen = false, IsShowStatus = false, IsShowFull = false;
  int oldHeight = 145, oldAlign = 0;  // oldAlign: 0 bottom, 1 right
  int OpenImg = 0, nCurCart = -1, ViewedIdx = -1, curIdImgSelected = -1;
  bool AcceptDrops = false;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  void FormCreate();
  void BuildControls();
  void BuildActions();
  void ReadSettings();
  void LayoutControlsRight();
  void LayoutControlsBottom();
  void SetPanelRight(bool right, int size);
  void ApplyViewers();
  void DSImgStateChange(bool forced);
  void DSCartStateChange();
  void ComboBoxEx1Change();
  void OpenImages();
  void SetSource(ds::DataSet* d);
  void ShowViewed();
  void FtpImageLoaded();
  void StopDownload();
  void AddThumbFromRecord(const QString& path);
  void RefreshViewedThumb(bool reload);
  void ReloadImagesAndLocate(int id);
  void UpdateZoneLabels();
  void UpdateActions();
  void ActionImgDelRecordExecute();
  void ActionImgOpenExecute();
  void ActionImgShowExecute();
  void ActionApriCartellaExecute();
  void ActionSpostaFileExecute();
  void ActionRidisegnaExecute();
  void ActionSoloAnteprimaExecute();
  void ActionMiniatureADestraExecute();
  // The viewed picture's commands (ArchivePictures.cpp).
  void BuildPictureActions();
  void UpdatePictureActions();
  void ActionImgAdjustExecute(int tag);
  void ActionImgCropExecute();
  void ActionImgRevertExecute();
  void ActionImgFullScreenExecute();
  void OpenSingleWindow(TAddListInfo& r);
  // Calibration, measures and the patient's signature (ArchiveTools.cpp).
  void BuildToolActions();
  void UpdateToolActions();
  // Edits the viewed row (DSImg.Tag -1 meanwhile), posts and commits it; false,
  // said to the user, when it failed (the row left as it was).
  bool PostViewedRow(const std::function<void(ds::DataSet&)>& change);

public:
  // "Misurazioni": the measuring library on the viewed picture; its measures
  // (and a resolution it sets) stored in the row.
  void SaveMisure();
  // The viewed FTP picture's fingerprint (mark 14) checked on its local copy.
  void CheckViewedFingerprint();
  // "Calibra dimensioni immagine": the tool window shown or hidden.
  void ActionAnnotCalibraExecute();
  void StartCalibraLine();                            // "Linea"
  void CalibraLineMoved(QPoint from, QPoint to);
  void CalibraLineEnded(QPoint from, QPoint to);
  QWidget* TBXToolWindowCalibra = nullptr;           // Tag 1 while calibrating
  QToolButton* SPCalibra = nullptr;                  // "Linea"
  QLineEdit *EditDimNota = nullptr, *EditDPIX = nullptr;
  QLabel *LabelCalibraXY = nullptr, *LabelCalibraPixel = nullptr, *LabelCalibraMm = nullptr;
  QPoint P1Calibra, P2Calibra;

  // Annotations of the viewed picture (ArchiveAnnotations.cpp).
  void ActionAnnotSelectExecute(bool on);           // "Abilita Oggetti Disegno e Misure"
  void ActionAnnotToolExecute(int tag);             // the eleven drawing tools, by Tag
  void ActionAnnotDeleteExecute();                  // "Elimina oggetto"
  void ActionAnnotShowExecute();                    // "Visualizza/Nascondi Oggetti"
  void TBXPenWChange();                             // the option items to the next and the selected objects
  void SaveAnnotations();
  void LoadViewedAnnotations();
  imaging::AnnotStyle OptionStyle() const;
  QWidget* TBXToolWindowOpzioni = nullptr;
  QToolButton *TBXColorLinee = nullptr, *TBXColorSfondo = nullptr, *TBXColorHighlight = nullptr;
  QSpinBox *TBXPenW = nullptr, *TBXFontH = nullptr;
  QToolBar* TBXToolbarAnnot = nullptr;
  bool isMoveResizeObj = false;
  bool FAnnotUnreadable = false;  // the stored objects could not be read: never written over

private:
  void BuildAnnotActions();
  void UpdateAnnotActions();
  void ChooseOptionColor(QToolButton* item);
  bool FAnnotOperating = false;  // option items filled from a selection: no write-back
  QColor FColorLinee, FColorSfondo, FColorHighlight;
  imaging::UndoSteps FUndo{4};
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  void SendActivation(unsigned msg);
  void WritePanelSize();

  TDMClt& m_dm;
  ipc::Window* FWindow;
  QSplitter* FSplit;
  QAction* FActionDel = nullptr;
  QAction* FActionOpen = nullptr;
  QAction* FActionShow = nullptr;
  QAction* FActionSposta = nullptr;
  QAction* FActionRidisegna = nullptr;
  QAction* FActionSoloAnteprima = nullptr;
  QAction* FActionADestra = nullptr;
  QList<QAction*> FPictureCommands;  // the picture and capture commands (strip menu, capture bar)
  QMenu* FStripMenu = nullptr;
  QToolBar *TBToolbar1AnImg = nullptr, *ToolbarImg = nullptr, *TBXBatCapture = nullptr;
  QObject* FDownload = nullptr;  // the running download of the viewed picture
  bool FClosed = false, FActive = false, FDownloadStopped = false;
  QList<QMetaObject::Connection> FSourceLinks;
  void BuildStatus();
  void BuildPrint();
  int FPrintReturnId = -1;
  imaging::Layer* FSelection = nullptr;
  QMenu* FStatusMenu = nullptr;
  QAction *FActionStatusApri = nullptr, *FActionStatusDel = nullptr, *FActionStatusRidisegna = nullptr,
          *FActionFullScreenShot = nullptr;
};

// Registers the archive window and the image picker with the data module's
// dialog table (DMDialogs().MainImg, DMDialogs().ImgSeleziona).
void RegisterImageArchive();
