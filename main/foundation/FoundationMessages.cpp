#include "FoundationMessages.h"

#include <QDebug>

namespace lmfoundation {

void ShowFoundationMessage(const QString& text) { qWarning().noquote() << text; }

}  // namespace lmfoundation
