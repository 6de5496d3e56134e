#pragma once
// Message 1047 (MsgImpostaCaricaImmagine): a window asks the data module to load
// one of the current folder's pictures into a control of its own. lParam points
// at the window's IPictureControl; the data module never sees the widget.
#include <QString>

class QImage;

namespace images {

class TImagesContext;

class IPictureControl {
public:
  virtual ~IPictureControl() = default;
  virtual void SetPicture(const QImage& picture) = 0;
  virtual QString Hint() const = 0;
  virtual void SetHint(const QString& hint) = 0;
};

// The row of IBImmagini whose AUTOID is autoId (located when the current row is
// another; none: nothing happens), its EXTFILE resolved to a file of this
// workstation (the FTP store fetched into its cache, else through the path
// aliases); when the file exists and decodes, its picture goes into the control
// and the full path into the control's hint. Otherwise the hint is left as it
// was. True when the picture was loaded.
bool CaricaImmagineInControllo(TImagesContext& dm, int autoId, IPictureControl& control);

}  // namespace images
