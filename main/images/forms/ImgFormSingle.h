#pragma once
// "Immagine": one archive picture in a document window of its own (Tag 100),
// to look at and retouch beside the archive: zoom and zoom filter, selection
// and crop, rotation, mirror, resize and colourings, "Torna al salvato", and
// "Salva" back into the archive through the archive's own save.
#include <QMainWindow>
#include <functional>

#include "ImageAdjust.h"

class QAction;
class QComboBox;
namespace imaging {
class PictureView;
}
namespace ipc {
class Window;
}

class TImgFormSingle : public QMainWindow {
  Q_OBJECT
public:
  explicit TImgFormSingle(QWidget* parent = nullptr);
  ~TImgFormSingle() override;

  // What the archive gives: the thumbnail's place in its strip (-1: not opened
  // from the archive), whether the picture carries a digest, the save and the
  // measures of the archive's viewed picture.
  int ThumbId = -1;
  bool HasHash = false;
  std::function<bool(const QImage& picture)> SaveFromENBitmap;  // true when stored
  std::function<void()> SaveMisure;

  bool IsDirty = false;
  imaging::PictureView* ImageEnView2 = nullptr;
  QComboBox* cbZoomFilter1 = nullptr;
  QAction *ActionZoomIn = nullptr, *ActionZoomOut = nullptr, *ActionReal = nullptr, *ActionAdatta = nullptr,
          *ActionCollega = nullptr, *ActionSave = nullptr, *ActionImgLut = nullptr, *ActionImgRotate = nullptr,
          *ActionImgRifletti = nullptr, *ActionImgResize = nullptr, *ActionImgFilter = nullptr,
          *ActionImgColorize = nullptr, *ActionCrop = nullptr, *ActionSelectRect = nullptr, *ActionAnnotShow = nullptr,
          *ActionImgRevert = nullptr, *ActionMisure = nullptr, *ActionPrint = nullptr, *ActionEsci = nullptr;
  imaging::UndoSteps Undo{4};

  // The picture, the window shown and the picture fitted (the archive's "Apri").
  void Open(const QImage& picture, const QString& caption);
  void UpdateActions();

  void Adjust(int tag);  // the adjustment commands by Tag
  void Crop();
  void Revert();
  void Save();
  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();

  // The zoom filters of the list, by index ("Nessuno" .. "Bicubico").
  static const QStringList& ZoomFilters();

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  void SendActivation(unsigned msg);
  ipc::Window* FWindow = nullptr;
  bool isOperating = true;
  bool FClosed = false;
};

// The window made in the main window's document area, shown; nullptr without one.
TImgFormSingle* OpenImgFormSingle(const QImage& picture, const QString& caption);
