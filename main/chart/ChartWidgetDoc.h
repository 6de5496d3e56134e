#pragma once
// Rules of the chart widgets without windows: the Position lines of the folder's widget
// document, the fit of a picture, the endodontic record (fields, Dati XML, summary,
// apical-diameter colours).
#include <QColor>
#include <QDomElement>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>

namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

namespace chartwidgets {

// A picture (W, H) fitted into a box: scale min(BW/W, BH/H), enlarged as well as reduced.
QSize FitSize(const QSize& picture, const QSize& box);

// One Position line: left, top, width, height, screen width, screen height.
struct TWidgetPos {
  int left = 0, top = 0, width = 0, height = 0, screenW = 0, screenH = 0;
  QString text() const;  // "%d %d %d %d %d %d"
};
std::optional<TWidgetPos> ParsePosition(const QString& line);
// The geometry a widget opens at on a screen: the first line of the screen's width as it
// is, else the last line with left and top scaled to the screen (width and height kept);
// no readable line: all 0 (the creation defaults).
QRect ChoosePosition(const QStringList& lines, const QSize& screen);
// The lines a save writes: each kept line of another screen width unchanged, a line of
// this width replaced by the current geometry, which is appended when none had it.
QStringList MergePositions(const QStringList& kept, const TWidgetPos& current);

// --- endodontic record (kbmMemTable1)
// The fields in order, with their labels; the table stays closed.
void DefineEndoFields(ds::MemDataSet& table);
// New record: Data today, every Boolean false.
void NewEndoRecord(ds::DataSet& table);
// Reads the elements of a text whose root is "Dati" into the current record (put in
// edit by the caller); false when the text is not such a document. d1 is dd/MM/yyyy:
// one that does not read keeps the record's date; c1 reads "." whatever the locale,
// a malformed one reads 0.
bool ReadEndoDati(const QString& text, ds::DataSet& table);
// Adds Dente, mv, p, mp, dv and Note under dati.
void WriteEndoDati(QDomElement& dati, const ds::DataSet& table);
// "Endo" and one line per finding (part of the icon's hint).
QString EndoSummary(const ds::DataSet& table);
// The background of a "Diam Apicale" value: 15 white, 20 yellow, 25 red, 30 blue, 35
// green, 40 black; anything else an invalid colour (the button face).
QColor ApicalColour(const QString& value);
// The text colour on an apical background: white on dark ones, black otherwise.
QColor ApicalTextColour(const QColor& background);
// The canal names of the drop-downs and the teeth of the tooth drop-down.
QStringList CanalNames();
QStringList EndoTeeth();

}  // namespace chartwidgets
