/*
 * Passes foundation message texts on to the prompter's message box.
 */
#include "FoundationMessages.h"

#include "Prompter.h"

namespace lmfoundation {

void ShowFoundationMessage(const QString& text) { ui::showMessage(text); }

}  // namespace lmfoundation
