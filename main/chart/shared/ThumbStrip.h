#pragma once
// The image archive's thumbnail strip as the data module fills it: IThumbStrip
// over the platform's ThumbView, keeping each thumbnail's TAddListInfo. Its marks
// are drawn by the data module's thumbnail-draw handler (ImageEnMViewImageDraw2).
#include <memory>
#include <vector>

#include "DMCltCartelle.h"
#include "ThumbView.h"

class TDMClt;

class TThumbStrip : public IThumbStrip {
public:
  // The view stays the caller's; dm draws the marks (none: no marks).
  TThumbStrip(imaging::ThumbView& view, TDMClt* dm);
  ~TThumbStrip() override;

  bool HasSelection() const override;
  TThumbInfo Selected() const override;
  void Clear() override;
  int AppendThumb(const QImage& picture, std::shared_ptr<TAddListInfo> info) override;
  int ThumbCount() const override;
  TAddListInfo* ThumbInfo(int index) const override;
  std::shared_ptr<TAddListInfo> TakeThumbInfo(int index) override;
  void SetThumbPicture(int index, const QImage& picture) override;
  void SetThumbTexts(int index, const QString& bottom, const QString& info) override;
  void LockUpdate() override;
  void UnlockUpdate() override;
  void SelectThumb(int index) override;
  void Repaint() override;
  QSize ThumbSize() const override;

  // A thumbnail at a position (clamped); its index.
  int InsertThumb(int index, const QImage& picture, std::shared_ptr<TAddListInfo> info);
  // Removes one thumbnail, its record freed (FreeThumbInfo).
  void RemoveThumb(int index);
  imaging::ThumbView& View() const { return m_view; }

private:
  imaging::ThumbView& m_view;
  std::vector<std::shared_ptr<TAddListInfo>> m_infos;
};

// The local file of a thumbnail's image: an image of the FTP store fetched into the
// cache first, a picture held in the row written to a temporary file; empty when none.
QString ThumbImageFile(TDMClt& dm, TAddListInfo& info);
// The desktop's file manager showing a file (org.freedesktop.FileManager1), else its folder.
void ShowInFileManager(const QString& file);
