#pragma once
// The run-time designer's geometry, kept apart from widgets so that it can be
// checked by tables: grab-handle places and cursors, a handle's resize step,
// the keyboard nudges, the alignments and the vertical spacing of the
// questionnaire designer (a labelled edit's label taken into account).
#include <QList>
#include <QRect>
#include <QSize>
#include <Qt>

#include "LabeledDBEdit.h"

enum TGrabHandleDirect { fdLeftUp, fdUp, fdRightUp, fdRight, fdRightDown, fdDown, fdLeftDown, fdLeft };

namespace designer {

constexpr int GrabHandleSize = 4;
constexpr int DragThreshold = 3;  // a drag moves once the cursor went further than this
constexpr int MaxUndoLevels = 21;

// The 4 x 4 handle of a direction for a control's bounds (parent coordinates).
QRect GrabHandleRect(TGrabHandleDirect d, const QRect& control);
// The handle's cursor; the arrow when several controls are selected.
Qt::CursorShape GrabHandleCursor(TGrabHandleDirect d, int selectedCount);
bool IsCorner(TGrabHandleDirect d);

// One step of a handle drag: dx, dy = remembered cursor - cursor. The bounds
// after the step and which axes moved (their remembered coordinate follows the
// cursor). Nothing while both differences are below 2 in size.
struct HandleStep {
  QRect bounds;
  bool movedX = false;
  bool movedY = false;
};
HandleStep HandleDrag(TGrabHandleDirect d, const QRect& bounds, int dx, int dy);

// Ctrl + arrow moves 1 pixel; Shift + arrow resizes (width and height stay above 1).
// Ctrl wins over Shift. Other keys or neither modifier: unchanged.
QRect KeyStep(const QRect& bounds, int key, bool shift, bool ctrl);

// A control as the alignments see it.
struct TAlignItem {
  QRect box;
  bool labeled = false;  // a labelled edit
  TLabelPosition position = TLabelPosition::lpAbove;
  QSize label;  // W x H
  int spacing = 3;  // S
  QRect labelRect() const;
  QRect extent() const;  // box and label
};

enum class TAlign { Left, Right, Top, Bottom, SameWidth };
// New boxes for every item; the first is the reference and keeps its box.
QList<QRect> Align(TAlign how, const QList<TAlignItem>& items);
// New boxes in the items' order: first and last (by top) stay, the others are
// spaced equally over the band they cover.
QList<QRect> SpaceVertically(const QList<TAlignItem>& items);

}  // namespace designer
