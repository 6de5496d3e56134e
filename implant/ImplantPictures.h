#pragma once
// The pictures the implant chart draws itself: the default implant of the
// catalogue (62 x 172, transparent around it, head at the top) and the standard
// odontogram (647 x 300, the 32 teeth in two rows of 16 cells of 40 pixels) with
// the cells of the folder's missing teeth whitened. Widget-free.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace implant {

QImage DefaultImplantPicture();
// The default implant as PNG bytes (the BITMAP of the default catalogue's types).
QByteArray DefaultImplantPng();
QImage StandardOdontogram();
// The odontogram with the cells of the missing teeth filled with opaque white:
// position p (1..32) of mancanti holding "1"; a shorter text marks what it covers.
QImage OdontogramWithMissing(const QString& mancanti);
// The cell of tooth position p (1..32) on the odontogram, right and bottom exclusive.
QRect MissingToothCell(int p);

}  // namespace implant
