/*
 * Keeps a caption label in step with a line edit. The label is a sibling on the same parent, not a
 * child, so Qt does not move or show it with the box: the event handlers pass such changes on.
 * Placement goes through SetupInternalLabel, which works from the box's current geometry, and the
 * label pointer turns null if the parent deletes the label first.
 */
#include "LabeledDBEdit.h"

#include <QEvent>

TLabeledDBEdit::TLabeledDBEdit(QWidget* parent) : QLineEdit(parent) {
  FEditLabel = new QLabel(parentWidget());
  FEditLabel->setObjectName(QStringLiteral("SubLabel"));
  FEditLabel->adjustSize();
  // Without a parent a visible label would be a window of its own.
  if (parentWidget()) FEditLabel->setVisible(true);
  SetupInternalLabel();
}

TLabeledDBEdit::~TLabeledDBEdit() {
  // The label lives on the box's parent: it goes with the box.
  delete FEditLabel.data();
}

// For a box at (10, 30) sized 100 x 20, a 40 x 13 label and spacing 3, above gives (10, 14) and
// right gives (113, 33).
QPoint TLabeledDBEdit::LabelPlace(TLabelPosition position, int spacing, const QRect& box, const QSize& label) {
  switch (position) {
    case TLabelPosition::lpAbove: return {box.left(), box.top() - label.height() - spacing};
    case TLabelPosition::lpBelow: return {box.left(), box.top() + box.height() + spacing};
    case TLabelPosition::lpLeft:
      return {box.left() - label.width() - spacing, box.top() + (box.height() - label.height()) / 2};
    case TLabelPosition::lpRight:
      return {box.left() + box.width() + spacing, box.top() + (box.height() - label.height()) / 2};
  }
  return box.topLeft();
}

void TLabeledDBEdit::SetupInternalLabel() {
  if (!FEditLabel) return;
  // The label's coordinates are relative to its parent, so it must share the box's parent before
  // it is moved.
  if (FEditLabel->parentWidget() != parentWidget()) FEditLabel->setParent(parentWidget());
  FEditLabel->move(LabelPlace(FLabelPosition, FLabelSpacing, geometry(), FEditLabel->size()));
}

void TLabeledDBEdit::SetLabelPosition(TLabelPosition position) {
  FLabelPosition = position;
  SetupInternalLabel();
}

void TLabeledDBEdit::SetLabelSpacing(int spacing) {
  FLabelSpacing = spacing;
  SetupInternalLabel();
}

void TLabeledDBEdit::SetName(const QString& name, bool designState) {
  // Read before the rename, as the label's text is compared with it below.
  const QString old = objectName();
  setObjectName(name);
  if (!designState) return;
  if (FEditLabel && (FEditLabel->text().isEmpty() || FEditLabel->text().compare(old, Qt::CaseInsensitive) == 0)) {
    FEditLabel->setText(name);
    FEditLabel->adjustSize();
    SetupInternalLabel();
  }
  clear();
}

void TLabeledDBEdit::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  SetupInternalLabel();
}

void TLabeledDBEdit::moveEvent(QMoveEvent* e) {
  QLineEdit::moveEvent(e);
  SetupInternalLabel();
}

void TLabeledDBEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  SetupInternalLabel();
}

void TLabeledDBEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (!FEditLabel) return;
  if (e->type() == QEvent::EnabledChange) FEditLabel->setEnabled(isEnabled());
  if (e->type() == QEvent::LayoutDirectionChange) FEditLabel->setLayoutDirection(layoutDirection());
}

void TLabeledDBEdit::showEvent(QShowEvent* e) {
  QLineEdit::showEvent(e);
  SetupInternalLabel();
  if (FEditLabel) FEditLabel->setVisible(true);
}

void TLabeledDBEdit::hideEvent(QHideEvent* e) {
  QLineEdit::hideEvent(e);
  if (FEditLabel) FEditLabel->setVisible(false);
}

bool TLabeledDBEdit::event(QEvent* e) {
  const bool r = QLineEdit::event(e);
  if (e->type() == QEvent::ParentChange && FEditLabel) {
    SetupInternalLabel();
    // Setting a new parent hides a widget, so the label's visibility is set again here.
    FEditLabel->setVisible(parentWidget() != nullptr && !isHidden());
  }
  // Hidden explicitly while its parent is hidden too: no hide event comes.
  if (e->type() == QEvent::HideToParent && FEditLabel) FEditLabel->setVisible(false);
  if (e->type() == QEvent::ShowToParent && FEditLabel) FEditLabel->setVisible(true);
  return r;
}
