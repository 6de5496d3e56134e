#include "Camera.h"

#include "OnDemandLibrary.h"

namespace media {

namespace {
ICameraBackend* g_installedCamera = nullptr;
}

ICameraBackend* CameraBackend(QString* why) {
  if (g_installedCamera) return g_installedCamera;
  static loader::OnDemandLibrary module("liblmmedia_qt.so", loader::OnDemandLibrary::Suite);
  ICameraBackend* (*entry)() = nullptr;
  if (module.resolve("lmMediaQtCamera", entry)) return entry();
  if (why) *why = module.error();
  return nullptr;
}

void SetCameraBackend(ICameraBackend* backend) { g_installedCamera = backend; }

}  // namespace media
