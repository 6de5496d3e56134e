#pragma once
// TImgSelezionaDlg "Seleziona immagine": every image of the current patient as a
// thumbnail; returns the AUTOID of the one picked, or 0 to remove a link.
#include <QDialog>
#include <memory>

class QCheckBox;
class QPushButton;
class TDMClt;
class TThumbStrip;
namespace ds {
class DataSet;
}
namespace imaging {
class ThumbView;
}

class TImgSelezionaDlg : public QDialog {
  Q_OBJECT
public:
  TImgSelezionaDlg(TDMClt& dm, ds::DataSet& images, QWidget* parent = nullptr);
  ~TImgSelezionaDlg() override;

  int AutoID = 0;            // in: the linked image (0 none); out: the chosen one, 0 to remove the link
  bool onlyFileImg = false;  // only images stored as files may be chosen

  void Fill();              // FillThumbView2: every image, no zone filter
  void TerminateThread();   // with a linked image: the check box shown, its thumbnail selected
  void done(int r) override;

  imaging::ThumbView* ImageEnMView;
  QCheckBox* CheckBox1;
  QPushButton *Button1, *BtnOK, *BtnCancel;

private:
  TDMClt& m_dm;
  ds::DataSet& m_images;
  std::unique_ptr<TThumbStrip> m_strip;
};
