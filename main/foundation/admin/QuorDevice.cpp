/*
 * Sets the picture's "tag" to 0, if one is given, then always throws.
 */
#include "QuorDevice.h"

#include <QLabel>

#include "LmError.h"

void TQuorDevice::FirmaDocumento(QWidget*, QLabel* picture, const QString&) {
  if (picture) picture->setProperty("tag", 0);
  throw lm::Error(QStringLiteral("Acquisizione firma non impostata"));
}
