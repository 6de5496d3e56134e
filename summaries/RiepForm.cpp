#include "RiepForm.h"

#include <QHash>

namespace {
QHash<int, RiepScreenFactory>& factories() {
  static QHash<int, RiepScreenFactory> f;
  return f;
}
}  // namespace

void RegisterRiepScreen(int tag, RiepScreenFactory factory) { factories().insert(tag, std::move(factory)); }

RiepScreenFactory RiepScreenFactoryOf(int tag) { return factories().value(tag); }
