/*
 * Keeps pictures, records and texts in a vector whose index is the thumb number, and counts
 * clears, repaints and open update locks. AppendThumb hands out the index that the other calls
 * take; an index outside the vector throws from at(). A thumb whose record was taken stays in
 * place with a null record.
 */
#pragma once
// An image strip in memory behind IThumbStrip: what the data module puts into a
// strip (pictures, records, texts) is kept for the test to read.
#include <vector>

#include "DMCltCartelle.h"

namespace dmtest {

struct TestStrip : IThumbStrip {
  struct Thumb {
    QImage picture;
    std::shared_ptr<TAddListInfo> info;
    QString bottom, text;
  };
  std::vector<Thumb> thumbs;
  TThumbInfo selected;
  int cleared = 0, locked = 0, repaints = 0, selectedIndex = -1;
  QSize size{96, 72};

  bool HasSelection() const override { return selected.id != 0; }
  TThumbInfo Selected() const override { return selected; }
  void Clear() override {
    ++cleared;
    // The records go to FreeThumbInfo while the vector is still whole, because it is given an
    // index into this strip.
    for (int i = 0; i < int(thumbs.size()); ++i) FreeThumbInfo(i, *this);
    thumbs.clear();
  }
  int AppendThumb(const QImage& picture, std::shared_ptr<TAddListInfo> info) override {
    thumbs.push_back({picture, std::move(info), {}, {}});
    return int(thumbs.size()) - 1;
  }
  int ThumbCount() const override { return int(thumbs.size()); }
  TAddListInfo* ThumbInfo(int i) const override { return thumbs.at(size_t(i)).info.get(); }
  std::shared_ptr<TAddListInfo> TakeThumbInfo(int i) override { return std::exchange(thumbs.at(size_t(i)).info, nullptr); }
  void SetThumbPicture(int i, const QImage& p) override { thumbs.at(size_t(i)).picture = p; }
  void SetThumbTexts(int i, const QString& b, const QString& t) override {
    thumbs.at(size_t(i)).bottom = b;
    thumbs.at(size_t(i)).text = t;
  }
  void LockUpdate() override { ++locked; }
  void UnlockUpdate() override { --locked; }
  void SelectThumb(int i) override {
    selectedIndex = i;
    // The index is noted in any case, but the selection changes only for a thumb that still has
    // its record.
    if (i >= 0 && i < ThumbCount() && thumbs[size_t(i)].info)
      selected = {thumbs[size_t(i)].info->ID, thumbs[size_t(i)].info->FPath};
  }
  void Repaint() override { ++repaints; }
  QSize ThumbSize() const override { return size; }
};

}  // namespace dmtest
