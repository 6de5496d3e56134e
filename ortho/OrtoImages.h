#pragma once
// The folder's pictures on the "Studi analitici" panel: the strip of thumbnails
// over the image rows (SCLINICA, ID -1) of the data module's IBSClin, drawn by
// one worker thread, the panel's commands (captures, clipboard, scanner, file,
// camera, empty picture, caption and position, delete, viewer, measuring) and
// the tracing values' commands ("Importa", "Personalizza metodiche").
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "OrtoImgRules.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QWidget;
class TDMClt;
class TOrtoData;
namespace imaging {
class ThumbView;
}

// Draws the thumbnails from Index on, off the main thread: it only decodes and
// hands each picture to the main thread by a queued call.
class TMyThread : public QThread {
  Q_OBJECT
public:
  struct Job {
    std::optional<QByteArray> stream;
    quint16 resx = 0, resy = 0;
  };
  struct Result {
    int index = 0;
    QImage picture;
    bool loaded = false;
    QSize pixels;
    quint16 resx = 0, resy = 0;
  };
  TMyThread(std::vector<Job> jobs, std::function<void(const Result&)> deliver);
  int Index = 0;
  void Stop() { FStop = true; }
  bool StopRequested() const { return FStop; }
  // Milliseconds the last thumbnail took to decode (the benchmark reads it).
  std::atomic<qint64> LastMs{0};

protected:
  void run() override;

private:
  std::vector<Job> FJobs;
  std::function<void(const Result&)> FDeliver;
  std::atomic<bool> FStop{false};
};

class TOrtoImages : public QObject {
  Q_OBJECT
public:
  TOrtoImages(TDMClt& dm, TOrtoData& data, imaging::ThumbView* strip, QWidget* window);
  ~TOrtoImages() override;  // stops the worker and waits for it

  QAction *ActionCapDesktop, *ActionCapActive, *ActionCapArea, *ActionCapObject, *ActionCapPaste, *ActionCapTWain,
      *ActionCapCollegaFile, *ActionCapVideo, *ActionCapNull, *ActionCapModRecord, *ActionCapDel, *ActionCapOpen,
      *ActionCapMisure, *ActionImpMet, *ActionPersMet;
  QToolBar* ToolbarCeph;
  QMenu *PopupMenuThumb, *PopupMetodi;
  QLabel* LabelNome;
  bool IsOperating = false, IsLoadingThumb = false, IsPreview = true;

  // Sources the commands read (tests replace them): a screen capture by tag, a
  // scanned page, the clipboard's picture, a picture file chosen by the user.
  std::function<QImage(int)> CaptureSource;
  std::function<QImage()> ScanSource, ClipboardSource;
  std::function<QString()> ChooseFile;

  // The image dataset's state change (also run when the window opens).
  void ImageStateChanged();
  void RebuildThumbs();
  void ClearThumbs();
  void UpdateActions();
  // Adding: a picture (kind "Cattura"), a file ("Collega"), an empty row.
  void AddFromStream(const QByteArray& jpeg);
  void AddFromFile(const QString& path);
  void AddEmpty();
  // The commands; replace: the viewer's own action (tag != 0) puts the picture
  // into the selected image instead of adding one.
  void Capture(int tag);
  void Paste(bool replace = false);
  void Scan(bool replace = false);
  void LinkFile();
  void ModifyRecord();
  void DeleteSelected();
  void OpenViewer();
  void Measure();
  // The viewer's needs: the selected picture with its resolution, the replacement
  // of the selected picture, the open-picture dialog.
  bool LoadSelected(QImage& picture, quint16& resx, quint16& resy) const;
  void ReplaceCurrent(const QByteArray& jpeg);
  QString OpenPictureDialog();
  // The method menu and the import of the method of that name.
  void ShowMethodMenu();
  void FillMethodMenu();
  void ImportMethodNamed(const QString& name);
  void PersonalizzaMetodiche();

  TOrtoListInfo* SelectedInfo() const;
  // The icon a thumbnail carries (12: a picture with measures), -1 none.
  int ThumbMark(int index) const;
  const std::vector<std::unique_ptr<TOrtoListInfo>>& Infos() const { return FInfos; }
  TMyThread* Worker() const { return FWorker.get(); }
  // Moves the image dataset to the row of the selected thumbnail.
  bool SyncToSelected();

private:
  void StopWorker();
  // The selected thumbnail drawn again from its record, on the main thread.
  void RedrawSelected();
  void Deliver(quint64 generation, const TMyThread::Result& r);
  void DrawThumb(int index, const TOrtoListInfo& info, const QImage* picture, bool loaded);
  void ShowError(const std::exception& e);
  QAction* MakeAction(const char* name, const char* caption, const char* hint, int tag = 0);

  TDMClt& m_dm;
  TOrtoData& m_data;
  QPointer<imaging::ThumbView> m_strip;
  QPointer<QWidget> m_window;
  std::vector<std::unique_ptr<TOrtoListInfo>> FInfos;
  std::unique_ptr<TMyThread> FWorker;
  quint64 FGeneration = 0;
  bool FPendingState = false;
};
