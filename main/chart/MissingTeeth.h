#pragma once
// The missing teeth of a folder (CARTELLE.MANCANTI): one character per tooth box,
// "1" missing and "0" present; boxes 1..32 are the permanent teeth, 36..55 the
// deciduous ones (the entries 33..35 of the zone list are the whole mouth and the
// two arches, which have no box). Character p stands for box p up to 32 and for
// box p + 3 above: 52 characters in all. Folders written by earlier builds hold
// the missing zone codes separated by blanks instead; both are read.
#include <QSet>
#include <QString>
#include <QStringList>

namespace chart {

inline constexpr int MissingTeethChars = 52;

// Whether box i (1-based entry of the zone list) exists: 1..32 and 36..55.
bool MissingTeethBoxExists(int box);
// Box of character p (1-based) of the stored text.
int MissingTeethBoxOfChar(int p);

// The ticked boxes of a stored text. A text of "0" and "1" only is read by
// position (characters beyond 52 and other characters are ignored); any other
// text is a list of zone codes, each ticking the box of its entry in zoneNames.
QSet<int> MissingTeethBoxes(const QString& stored, const QStringList& zoneNames);
// The stored text of the ticked boxes for a zone list of `entries` entries:
// empty when none is ticked, else "1"/"0" for each existing box 1..entries.
QString MissingTeethText(const QSet<int>& boxes, int entries);
// The zone codes of the missing teeth, in the zone list's order.
QStringList MissingTeethZones(const QString& stored, const QStringList& zoneNames);

}  // namespace chart
