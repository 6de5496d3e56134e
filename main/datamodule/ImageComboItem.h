#pragma once
// An item of an image combo (the data module's icon lists: patient categories,
// document icons): shown text, stored value (null: none) and picture index (-1: none).
#include <QString>
#include <QVariant>
#include <vector>

struct TImageComboItem {
  QString Description;
  QVariant Value;
  int ImageIndex = -1;
};
using TImageComboItems = std::vector<TImageComboItem>;
