// The camera backend over Qt Multimedia (QCamera, QMediaCaptureSession,
// QVideoSink), in the module liblmmedia_qt.so beside the sound backend.
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include "Camera.h"

namespace {

// Asked anew on each call, so a device index counts in the list as it is now and may name another
// camera after one is plugged in or removed.
QList<QCameraDevice> inputs() { return QMediaDevices::videoInputs(); }

// One running capture: the camera starts in the constructor and stops in the destructor, and each
// readable frame replaces m_last before onFrame gets it.
class Source final : public media::IFrameSource {
public:
  Source(const QCameraDevice& device, const QCameraFormat& format, std::function<void(const QImage&)> onFrame)
      : m_camera(device) {
    // A null format leaves the camera on its own default.
    if (!format.isNull()) m_camera.setCameraFormat(format);
    m_session.setCamera(&m_camera);
    m_session.setVideoSink(&m_sink);
    // Connected before the camera starts, so the first frame is not missed. With the sink as
    // context, the connection ends with it.
    QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink, [this, onFrame](const QVideoFrame& f) {
      QImage image = f.toImage();
      // An unreadable frame leaves the previous image in place.
      if (image.isNull()) return;
      m_last = image.convertToFormat(QImage::Format_RGB32);
      if (onFrame) onFrame(m_last);
    });
    m_camera.start();
  }
  // Stops and detaches while the session and sink still exist; the members are destroyed only
  // after this body.
  ~Source() override {
    m_camera.stop();
    m_session.setVideoSink(nullptr);
    m_session.setCamera(nullptr);
  }
  // Null until the first frame has arrived.
  QImage frame() const override { return m_last; }
  QString error() const { return m_camera.error() == QCamera::NoError ? QString() : m_camera.errorString(); }

private:
  QCamera m_camera;
  QMediaCaptureSession m_session;
  QVideoSink m_sink;
  QImage m_last;
};

class Backend final : public media::ICameraBackend {
public:
  QStringList devices() override {
    QStringList out;
    for (const QCameraDevice& d : inputs()) out << d.description();
    return out;
  }
  QList<media::CameraFormat> formats(int device) override {
    const QList<QCameraDevice> all = inputs();
    QList<media::CameraFormat> out;
    if (device < 0 || device >= all.size()) return out;
    // No format is filtered out or reordered, because start takes a position in this same list.
    for (const QCameraFormat& f : all[device].videoFormats())
      out.append({QVideoFrameFormat::pixelFormatToString(f.pixelFormat()), f.resolution().width(), f.resolution().height()});
    return out;
  }
  QStringList sources(int device) override {
    const QList<QCameraDevice> all = inputs();
    if (device < 0 || device >= all.size()) return {};
    return {all[device].description()};
  }
  std::unique_ptr<media::IFrameSource> start(int device, int format, std::function<void(const QImage&)> onFrame,
                                             QString& why) override {
    const QList<QCameraDevice> all = inputs();
    if (device < 0 || device >= all.size()) {
      why = QStringLiteral("periferica video non trovata");
      return nullptr;
    }
    const QList<QCameraFormat> formats = all[device].videoFormats();
    // An index outside the list, such as -1, chooses the camera's default instead of failing.
    const QCameraFormat chosen = format >= 0 && format < formats.size() ? formats[format] : QCameraFormat();
    auto source = std::make_unique<Source>(all[device], chosen, std::move(onFrame));
    // Sees only an error already set when the constructor returns. The source is then destroyed on
    // return, which stops the camera.
    if (const QString e = source->error(); !e.isEmpty()) {
      why = e;
      return nullptr;
    }
    return source;
  }
};

}  // namespace

// The object is static and stays the module's; callers must not delete it. C linkage keeps the
// name plain for lookup by name.
extern "C" Q_DECL_EXPORT media::ICameraBackend* lmMediaQtCamera() {
  static Backend backend;
  return &backend;
}
