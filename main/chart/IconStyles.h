#pragma once
// Codes of the treatment icons, the patient category icons and the highlight
// styles. Pure.
#include <QString>
#include <QStringList>

namespace chart {

// The first free code of A1, B1 … Z1, A2 … Z9; after Z9 the next code has three
// characters ("A10"), which the icon table refuses.
QString NextTreatmentIconCode(const QStringList& used);
// Patient category icons are numbered as numbers ("10" after "9"): the highest
// code + 1, "0" when none. Codes that are not numbers are ignored.
QString NextCategoryIconCode(const QStringList& used);
// Below this code a category icon is predefined and cannot be deleted.
inline constexpr int kPredefinedCategoryIcons = 10;
// The codes of n category icons in table order: "0", "1" … "n-1".
QStringList CategoryIconCodes(int n);
// The first style ID from "A" upward (character codes 65 to 253) not in use;
// empty when every one is used.
QString NextStyleId(const QStringList& used);

}  // namespace chart
