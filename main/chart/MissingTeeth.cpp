/*
 * Converts between the stored text of missing teeth, a set of box numbers and a list of zone
 * codes. Reading chooses the format by the text's content, while writing produces the positional
 * one. Box numbers are 1-based positions in the zone list.
 */
#include "MissingTeeth.h"

#include "ChartRows.h"

namespace chart {

bool MissingTeethBoxExists(int box) { return (box >= 1 && box <= 32) || (box >= 36 && box <= 55); }

// Character 33 is box 36 and character 52 is box 55.
int MissingTeethBoxOfChar(int p) { return p <= 32 ? p : p + 3; }

QSet<int> MissingTeethBoxes(const QString& stored, const QStringList& zoneNames) {
  QSet<int> boxes;
  const QString text = stored.trimmed();
  if (text.isEmpty()) return boxes;
  // One other character, even a blank, makes the whole text a code list.
  bool positional = true;
  for (QChar c : text)
    if (c != QLatin1Char('0') && c != QLatin1Char('1')) positional = false;
  if (positional) {
    for (int p = 1; p <= std::min<int>(int(text.size()), MissingTeethChars); ++p)
      if (text.at(p - 1) == QLatin1Char('1')) boxes.insert(MissingTeethBoxOfChar(p));
    return boxes;
  }
  const QStringList offered = OfferedZoneCodes(zoneNames);
  // A code not found in offered gives -1 + 1 = 0, which is no box.
  for (const QString& code : ParseZoneList(text, offered))
    if (const int box = int(offered.indexOf(code)) + 1; MissingTeethBoxExists(box)) boxes.insert(box);
  return boxes;
}

QString MissingTeethText(const QSet<int>& boxes, int entries) {
  QString out;
  bool any = false;
  for (int i = 1; i <= entries; ++i) {
    // Boxes 33 to 35 write nothing, which produces the shift MissingTeethBoxOfChar undoes.
    if (!MissingTeethBoxExists(i)) continue;
    const bool on = boxes.contains(i);
    any = any || on;
    out += on ? QLatin1Char('1') : QLatin1Char('0');
  }
  return any ? out : QString();
}

QStringList MissingTeethZones(const QString& stored, const QStringList& zoneNames) {
  const QStringList offered = OfferedZoneCodes(zoneNames);
  const QSet<int> boxes = MissingTeethBoxes(stored, zoneNames);
  QStringList out;
  for (int i = 1; i <= offered.size(); ++i)
    if (boxes.contains(i)) out << offered.at(i - 1);
  return out;
}

}  // namespace chart
