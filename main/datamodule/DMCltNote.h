#pragma once
// Icons of the chart and of the patient categories: the built-in sets that seed
// empty tables, and the icon-file form they are stored in.
#include <QByteArray>
#include <QImage>
#include <vector>

// The picture in icon-file form; empty when it cannot be written.
QByteArray IconStream(const QImage& image);
// A stored icon (or any picture Qt reads); a null image when empty or unreadable.
QImage ReadIconStream(const QByteArray& bytes);
// The program's own icons (16 x 16, drawn): chart markers and category flags.
std::vector<QImage> BuiltinChartIcons();
std::vector<QImage> BuiltinCategoryIcons();
