#pragma once
// Deleting a key of the per-user settings store with everything under it.
#include <QString>

namespace settings {

// Deletes rootKey\subKey with all its sub-keys (the layout resets of grids and
// trees); the result as the registry call gave it: 0 done, 1010 for an empty
// sub-key (nothing deleted), 2 when the key does not exist.
int DeleteRegistryTree(const QString& rootKey, const QString& subKey);

}  // namespace settings
