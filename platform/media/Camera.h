#pragma once
// Cameras behind a frame-source interface. The program's backend is Qt
// Multimedia, in the module liblmmedia_qt.so opened on first use (as the sound
// backend); tests install a fake one (SetCameraBackend). Header-only
// interfaces: the module implements them without linking lmmedia.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace media {

// One picture format of a camera.
struct CameraFormat {
  QString name;  // pixel format ("YUYV", "MJPEG" ...)
  int width = 0, height = 0;
  // "name WxH", as the format list shows it
  QString Caption() const { return QStringLiteral("%1 %2x%3").arg(name).arg(width).arg(height); }
};

// A running camera: its latest frame.
class IFrameSource {
public:
  virtual ~IFrameSource() = default;
  virtual QImage frame() const = 0;  // null until the first frame arrives
};

class ICameraBackend {
public:
  virtual ~ICameraBackend() = default;
  // The video inputs, by index; two cameras of one model share a name.
  virtual QStringList devices() = 0;
  virtual QList<CameraFormat> formats(int device) = 0;
  // The device's input sources (one for cameras that have no choice).
  virtual QStringList sources(int device) = 0;
  // Starts device in format (an index of formats(); -1 its own); every new frame
  // goes to onFrame on the caller's thread. nullptr with why set when it cannot run.
  virtual std::unique_ptr<IFrameSource> start(int device, int format, std::function<void(const QImage&)> onFrame,
                                              QString& why) = 0;
};

// The backend in use: the one installed, else Qt Multimedia's (opened now);
// nullptr with why set when the module cannot be opened.
ICameraBackend* CameraBackend(QString* why = nullptr);
// Installs a backend (tests; nullptr: back to Qt Multimedia). Stays the caller's.
void SetCameraBackend(ICameraBackend* backend);

}  // namespace media

// The module's entry point: a backend that lives as long as the module.
extern "C" media::ICameraBackend* lmMediaQtCamera();
