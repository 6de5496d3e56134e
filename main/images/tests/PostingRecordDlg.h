#pragma once
// The image store's record dialog answered without a window, for tests and
// benchmarks: the row is posted as OK would post it (the file name offered), with
// the given choices of scale, signing and store.
#include <memory>

#include "DataSet.h"
#include "ImgRecord.h"

namespace imgtest {

struct TRecordChoices {
  int scale = 100;        // percent
  int signing = 0;        // 0 none, 3 digest only ...
  bool followFtp = false; // the FTP store when the store offers it, else a file
};

struct PostingRecordDlg : IImgRecordDlg {
  ds::DataSet& images;
  TRecordChoices choices;
  explicit PostingRecordDlg(ds::DataSet& d, TRecordChoices c = {}) : images(d), choices(c) {}
  void SetPreview(const QImage&, bool) override {}
  void SetFolders(const TImgFolderEntries&) override {}
  bool Execute() override {
    images.fieldByName("EXTFILE").setAsString(fileAlias);
    images.post();
    return true;
  }
  int Scale() const override { return choices.scale; }
  int Signing() const override { return choices.signing; }
  bool LinkChosen() const override { return false; }
  bool DatabaseChosen() const override { return false; }
  bool FtpChosen() const override { return choices.followFtp && isFtp; }
  bool FileChosen() const override { return !FtpChosen(); }
};

// Every record dialog of the store from now on is a PostingRecordDlg.
inline void PostRecordsSilently(TRecordChoices c = {}) {
  SetImgRecordDlgFactory([c](QObject*, TDMClt&, ds::DataSet& d) { return std::make_unique<PostingRecordDlg>(d, c); });
}

}  // namespace imgtest
