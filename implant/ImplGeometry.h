#pragma once
// The chart's arithmetic on the picture, as plain functions: pixels and
// millimetres at a resolution in dots per inch (widths with XRes, heights with
// YRes), the implant layers' mapping (rotation about the picture's centre,
// positive angles anticlockwise on screen), the layer names and the measured
// distance as the chart writes them. Widget-free.
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QTransform>

namespace implant {

// mm = pixels x 254 / (dpi x 10); 0 at 0 dpi.
double PixelsToMm(double pixels, int dpi);
// trunc(dpi x 10 x mm / 254); 0 at 0 dpi.
int MmToPixels(double mm, int dpi);
// trunc(pixels x 254 / (mm x 10)); 0 when mm is not above 0.
int DpiFromPixelsMm(double pixels, double mm);
// trunc(pixels x 254 / (dpi x 10)): the whole millimetres; 0 at 0 dpi.
int WholeMm(int pixels, int dpi);
// An implant's size in picture pixels: width from the diameter with xRes, height
// from the length with yRes; both at 96 dpi when either comes out 0.
QSize ImplantPixels(double diameter, double length, int xRes, int yRes, bool* fellBack = nullptr);

// Picture point of a point c of the layer picture:
// R(angle) (c - pivot) + pivot + position, R(a)(x, y) = (x cos a + y sin a, -x sin a + y cos a).
QTransform LayerTransform(const QPointF& position, double angle, const QPointF& pivot);
// The corners (0,0), (w,0), (w,h), (0,h) of a layer picture of that size, mapped.
QPolygonF LayerCorners(const QSize& size, const QPointF& position, double angle, const QPointF& pivot);
// An angle brought into (-180, 180].
double NormalAngle(double degrees);

// A number with two decimals and the system's separator (Delphi's "%f").
QString Fixed2(double v);
// "IDENT - MODELLO D 3,30 L 10,00", or without a model "IDENT D 3,30 L 10,00".
QString ImplantName(const QString& ident, const QString& model, double diameter, double length, bool withModel);
// "Img W x H mm": the picture's whole millimetres.
QString PictureCaption(const QSize& size, int xRes, int yRes);
// "Ang. 12,50°".
QString AngleCaption(double angle);

// The measured distance between two picture points: each axis in mm at its own
// resolution, rounded to two decimals (halves away from zero), shortest text,
// the system's separator, "mm" without a space.
double MeasuredMm(const QPointF& start, const QPointF& end, int xRes, int yRes);
QString DistanceText(const QPointF& start, const QPointF& end, int xRes, int yRes);
// Character height of the measuring text: max(12, trunc(xRes x 48 / 300)) pixels.
int MeasureFontHeight(int xRes);

}  // namespace implant
