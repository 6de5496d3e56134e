#pragma once
// The signature device. No signature pad or signing application can be driven
// on this system, so no device is ever configured: the capture refuses with
// "Acquisizione firma non impostata" and the windows hide their device items.
#include <QString>

class QLabel;
class QWidget;

class TQuorDevice {
public:
  TQuorDevice() = default;
  // Whether a signature device is configured (and is not the signing application).
  bool Configured() const { return false; }
  // Captures a signature into picture (its "tag" property 1 on success);
  // throws lm::Error when no device is configured.
  void FirmaDocumento(QWidget* owner, QLabel* picture, const QString& text = QString());
};
