#pragma once
// Plain information boxes of the foundation helpers, through the suite's prompter.
#include <QString>

namespace lmfoundation {

void ShowFoundationMessage(const QString& text);

}  // namespace lmfoundation
