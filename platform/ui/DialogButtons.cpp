/*
 * Builds the confirm and cancel buttons as children of the caller's widget and sets them in a foot
 * row; connecting their signals is left to the caller.
 */
#include "DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ui {

OkCancelButtons MakeOkCancel(QWidget* parent, bool okDefault) {
  OkCancelButtons b;
  b.ok = new QPushButton(QStringLiteral("OK"), parent);
  b.ok->setObjectName(QStringLiteral("BtnOk"));
  b.ok->setDefault(okDefault);
  b.cancel = new QPushButton(QStringLiteral("Annulla"), parent);
  b.cancel->setObjectName(QStringLiteral("BtnCancel"));
  return b;
}

QHBoxLayout* OkCancelRow(const OkCancelButtons& buttons, std::initializer_list<QWidget*> leading) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : leading) row->addWidget(w);
  // The stretch takes the spare width, which keeps the two buttons at the right.
  row->addStretch();
  row->addWidget(buttons.ok);
  row->addWidget(buttons.cancel);
  return row;
}

}  // namespace ui
