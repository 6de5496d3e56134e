/*
 * Chooses the camera backend: an installed one wins, otherwise QtModuleBackend is asked for the
 * module's at each call.
 */
#include "Camera.h"

#include "QtModule.h"

namespace media {

namespace {
ICameraBackend* g_installedCamera = nullptr;
}

ICameraBackend* CameraBackend(QString* why) {
  return g_installedCamera ? g_installedCamera : QtModuleBackend<ICameraBackend>("lmMediaQtCamera", why);
}

void SetCameraBackend(ICameraBackend* backend) { g_installedCamera = backend; }

}  // namespace media
