#pragma once
// "Cattura Video": the live picture of a camera, frames grabbed from it into a
// strip; after OK the chosen frame goes into the creator's view (its Tag 1000).
// The camera chosen (device, instance, format) is kept per caller's section.
#include <QDialog>
#include <QImage>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
namespace imaging {
class PictureView;
}
namespace media {
class IFrameSource;
}

class TCapVideoFrm : public QDialog {
  Q_OBJECT
public:
  explicit TCapVideoFrm(QWidget* parent = nullptr);
  ~TCapVideoFrm() override;
  static const char* const kFormPosKey;  // "\software\quor software\CapVideo\FormPos"

  QString sezionevideo;                              // registry section of the caller's camera
  imaging::PictureView* ImageEnViewDest = nullptr;   // receives the chosen frame; may be absent
  imaging::PictureView* ImageEnView1 = nullptr;      // the live picture
  QListWidget* ImageEnMView1 = nullptr;              // the frames grabbed
  QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr;  // device, source, format
  QLineEdit* Edit4 = nullptr;                        // instance number
  QAction *Action1 = nullptr, *Action2 = nullptr;    // "Cattura ed Esci (F2)", "Cattura (F4)"

  // The devices listed and the stored one started (done when shown).
  void FormShow();
  // Starts the chosen device (and instance) in format n (entry 0 when it has no n).
  void StartDevice(int n);
  // Grabs the running frame into the strip (selected); false when there is none.
  bool Capture();
  QImage SelectedFrame() const;
  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  int DeviceIndex() const;  // the backend's index of the chosen device and instance
  QString RegistryKey() const;
  std::unique_ptr<media::IFrameSource> FSource;
  bool FShown = false, FLoading = false;
};
