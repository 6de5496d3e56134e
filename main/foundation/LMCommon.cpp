#include "LMCommon.h"

#include "UserRegistry.h"

#include <QMutex>
#include <QToolBar>

const char* const ToolbarLabelsKey = "\\software\\quor software\\lumetra\\Toolbars\\Toolbar";
const char* const ToolbarLabelsValue = "Etichette";
const char* const ToolbarCaptionProperty = "ShowCaption";

namespace {
bool g_labels = true;
QMutex g_posterLock;
TMainWindowPoster g_poster;
}  // namespace

bool ReadToolbarLabelsSetting() {
  bool labels = true;
  try {
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(ToolbarLabelsKey), false))
      labels = r.ReadBool(QString::fromLatin1(ToolbarLabelsValue), true);
  } catch (...) {
    // an unreadable store keeps the default
  }
  g_labels = labels;
  return labels;
}

bool ToolbarLabelsOn() { return g_labels; }

void SetToolbarLabels(bool on) {
  g_labels = on;
  try {
    settings::UserRegistry r;
    if (r.OpenKey(QString::fromLatin1(ToolbarLabelsKey), true))
      r.WriteBool(QString::fromLatin1(ToolbarLabelsValue), on);
  } catch (...) {
    // the setting holds for this run; the next start reads the stored one
  }
}

void ApplyToolbarLabels(bool labelsOn, QObject* toolbar) {
  auto* bar = qobject_cast<QToolBar*>(toolbar);
  if (!bar) return;
  if (labelsOn && !bar->property(ToolbarCaptionProperty).toBool()) return;
  // One repaint for the whole change. Only the toolbar's own hold is put back:
  // a toolbar whose window holds its updates off reads as disabled too, and
  // holding it itself would keep it unpainted once the window lets go.
  const bool heldItself = bar->testAttribute(Qt::WA_ForceUpdatesDisabled);
  bar->setUpdatesEnabled(false);
  bar->setToolButtonStyle(labelsOn ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  bar->setUpdatesEnabled(!heldItself);
}

void SetMainWindowPoster(TMainWindowPoster poster) {
  QMutexLocker l(&g_posterLock);
  g_poster = std::move(poster);
}

bool PostMainWindowMessage(unsigned msg, quint64 wParam, qint64 lParam) {
  TMainWindowPoster poster;
  {
    QMutexLocker l(&g_posterLock);
    poster = g_poster;
  }
  return poster ? poster(msg, wParam, lParam) : false;
}
