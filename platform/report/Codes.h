#pragma once
// Bar codes (libzint) and QR codes (libqrencode) as filled rectangles that
// fit an object's rectangle, ready to draw on any device.
#include <QImage>
#include <QString>

#include "Engine.h"

namespace rpt {

// Fills item.bars (and item.captions for the human-readable line). False with
// an Italian reason when the data cannot be encoded in that symbology.
bool MakeBarcode(const QString& symbology, const QString& data, bool showText, const QRectF& rect,
                 PreparedItem& item, QString* error);
// level: "L", "M", "Q" or "H".
bool MakeQrCode(const QString& level, const QString& data, const QRectF& rect, PreparedItem& item, QString* error);
// A QR code as a picture of one pixel per module, pure black on pure white, with
// a quiet zone of that many modules (level M). Null with a reason when it fails.
QImage QrCodeImage(const QString& data, int quietZone, QString* error);

}  // namespace rpt
