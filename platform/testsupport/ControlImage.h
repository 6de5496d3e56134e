#pragma once
// Drawn views and printed pages against control images kept in the source tree.
#include <QImage>
#include <QString>

namespace lmtest {

// The control image at relPath (from the source tree's root). With
// LM_UPDATE_CONTROL_IMAGES set, drawn is first written there: the way to renew them.
QImage ControlImage(const QImage& drawn, const QString& relPath);

// Share (0..1) of the pixels whose colour differs by more than channelTolerance
// levels in any channel, alpha included; 1 when the sizes differ.
double ShareOfDifferentPixels(const QImage& a, const QImage& b, int channelTolerance);

// Fails the test when more than maxShare of the pixels of drawn differ from the
// control image at relPath (by more than channelTolerance levels), or when the
// control image is missing.
void ExpectMatchesControl(const QImage& drawn, const QString& relPath, double maxShare, int channelTolerance);

}  // namespace lmtest
