#pragma once
// The prompter of the programs: QMessageBox and QInputDialog, modal to the
// active window.
#include "Prompter.h"

namespace ui {

class QtPrompter : public Prompter {
public:
  Answer ask(const Question& q) override;
};

}  // namespace ui
