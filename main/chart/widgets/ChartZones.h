#pragma once
// The sensitive zones of a chart graphic: a zone is a named polygon in pixels of
// the background picture. A background row of SFONDI keeps its zones in ZONE as a
// text of ours (see README.md); without a usable row the chart draws a standard
// dentition of its own, whose zones follow the 55 fixed codes.
#include <QImage>
#include <QPolygon>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One sensitive zone of the chart graphic (the Sender of OnZoneClick).
struct TZone {
  QString name;     // zone code as stored in CLINICA.DENTE ("18", "GL", ...)
  QPolygon polygon; // in pixels of the background picture
  int index = 0;    // place in the graphic's zone order, from 0
  // Drawn teeth of the standard dentition only (empty for a background's zones):
  QPolygon crown;   // the crown, tinted by the state of the tooth's treatments
  QRect markArea;   // where the treatment marks stack (the roots, so the crown stays seen)
  QRect bounds() const { return polygon.boundingRect(); }
  bool contains(const QPoint& p) const { return polygon.containsPoint(p, Qt::OddEvenFill); }
};

namespace chartzones {

// Reads a zone text: one zone a line, "NAME;x1,y1 x2,y2 x3,y3 ...". Blank lines and
// lines starting with "#" are skipped; blanks around the parts are allowed. A
// name with a blank (zone lists are cut at blanks), a repeated name, fewer than
// three points or a number that does not read refuse the whole text: nullopt and
// the reason in *error.
std::optional<std::vector<TZone>> ParseZoneText(const QByteArray& text, QString* error = nullptr);
// The zone text of zones, read back by ParseZoneText.
QByteArray WriteZoneText(const std::vector<TZone>& zones);

// The standard dentition: permanent and deciduous teeth by FDI number, "GL",
// "AS", "AI", in the 55-code order; the picture it is drawn on. Teeth are seen
// from the front as a practice charts them: crowns and roots by tooth type
// (incisors, canines, premolars, molars with two or three roots), upper roots
// up and lower roots down, the two arches meeting at the occlusal line, milk
// teeth smaller below them, FDI numbers outside each arch.
const std::vector<TZone>& StandardZones();
QSize StandardSize();
const QImage& StandardPicture();  // zones outlined and named (Liberation Sans), transparent ground

}  // namespace chartzones
