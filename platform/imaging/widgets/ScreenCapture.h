#pragma once
// Screen captures for the image archive and the orthodontic chart: the whole
// desktop, this program's active window, an area dragged on a still of the
// screen, or a window of this program clicked on that still. A null picture
// when nothing was taken (no screen, no active window, cancelled with Esc or a
// click outside the program's windows).
#include <QImage>

namespace imaging {

enum class CaptureKind { Desktop = 0, ActiveWindow = 1, Area = 2, Window = 3 };

QImage CaptureDesktop();
QImage CaptureActiveWindow();
// The still of the screen is shown full screen; the user drags the area (Area) or
// clicks a window (Window).
QImage CaptureInteractive(CaptureKind kind);
// By Tag 0..3 as the capture commands number them.
QImage Capture(CaptureKind kind);

}  // namespace imaging
