/*
 * Shows and hides the panels and toolbars of the accounting and chart windows through checkable
 * commands. Two constant tables tie each command to the object name of its part. One shared
 * handler looks up the window and the part again at each run, so no widget pointer outlives a
 * closed window. The part's own hidden state decides the outcome, and the check mark is copied
 * from it, both in the handler and in the update pass.
 */
#include "WindowToggles.h"

#include <QAction>
#include <QSplitter>
#include <QWidget>
#include <numeric>

#include "MenusContext.h"

namespace menus {

// These names repeat the action column of kCont, as the next list does for kClin; a toggle added
// to a table has to be added to its list by hand.
const QStringList ActionListWinCont{QStringLiteral("WinPag"),      QStringLiteral("WinFat"),
                                    QStringLiteral("WinScad"),     QStringLiteral("WinContInfo"),
                                    QStringLiteral("TBAnCont"),    QStringLiteral("TBCont")};
const QStringList ActionListWinClin{QStringLiteral("WinFamiglia"), QStringLiteral("WinToolClin")};

namespace {

struct Toggle {
  const char* action;
  const char* caption;
  const char* part;  // component name in its window
};
constexpr Toggle kCont[] = {{"WinPag", "Finestra pagamenti", "PanelPag"},
                            {"WinFat", "Finestra fatture", "PanelFat"},
                            {"WinScad", "Finestra scadenze", "PanelScad"},
                            {"WinContInfo", "Finestra quadro riassuntivo", "PanelContInfo"},
                            {"TBAnCont", "Toolbar anagrafica", "TBToolbar1AnCont"},
                            {"TBCont", "Toolbar contabilità", "TBXToolbarCont"}};
constexpr Toggle kClin[] = {{"WinFamiglia", "Finestra Famiglia", "DockFamiglia"},
                            {"WinToolClin", "Toolbar Visualizzazioni", "TBXToolbarMiniClin"}};

QWidget* part(QWidget* window, const char* name) {
  return window ? window->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// isHidden() tells the part's own state, so a part still counts as shown while only its window is
// hidden; isVisible() would then clear the mark.
bool shown(const QWidget* w) { return w && !w->isHidden(); }

// The extra layout of the accounting window's panels: each splitter handle
// follows its panel, the summary gets its width back when shown.
void layoutContab(QWidget* window, const QString& action, bool on) {
  auto follow = [window](const char* handle, bool visible) {
    if (QWidget* h = part(window, handle)) h->setVisible(visible);
  };
  if (action == QLatin1String("WinFat")) {
    follow("Splitter3", on);
  } else if (action == QLatin1String("WinScad")) {
    follow("Splitter2", on);
    // Showing the schedule also brings back Splitter3 if PanelFat is shown; hiding it leaves
    // Splitter3 alone.
    if (on && shown(part(window, "PanelFat"))) follow("Splitter3", true);
  } else if (action == QLatin1String("WinContInfo")) {
    follow("Splitter4", on);
    QWidget* info = part(window, "PanelContInfo");
    if (auto* row = info ? qobject_cast<QSplitter*>(info->parentWidget()) : nullptr; row && on) {
      QList<int> sizes = row->sizes();
      // The summary gets 300 and its siblings share the rest equally: with three parts and a total
      // of 1000, (1000 - 301) / 2 = 349 each. The floor of 301 keeps the share from going negative
      // in a narrow row. QSplitter spreads any rounding remainder itself.
      const int total = std::max(301, std::accumulate(sizes.begin(), sizes.end(), 0));
      for (int i = 0; i < sizes.size(); ++i) sizes[i] = row->widget(i) == info ? 300 : 0;
      const int rest = int(sizes.size()) > 1 ? (total - 301) / int(sizes.size() - 1) : 0;
      for (int i = 0; i < sizes.size(); ++i)
        if (row->widget(i) != info) sizes[i] = rest;
      row->setSizes(sizes);
    }
  }
}

void bind(TMenusContext& dm, const Toggle& t, TDocumentWindowKind kind, bool contab) {
  QAction* a = dm.Action(QString::fromLatin1(t.action));
  if (a->text().isEmpty()) a->setText(QString::fromUtf8(t.caption));
  a->setCheckable(true);
  const QString action = QString::fromLatin1(t.action);
  // The handler keeps a reference to dm, which must outlive the command; t.part may be copied as a
  // pointer because it is a string literal.
  dm.BindCommand(t.action, [&dm, a, action, kind, name = t.part, contab] {
    QWidget* window = dm.DocumentWindowOf(kind);
    QWidget* w = part(window, name);
    if (!w) {  // window closed: nothing, the check mark stays as it was before the trigger flipped it
      a->setChecked(!a->isChecked());
      return;
    }
    // The new state comes from the part and not from the check mark, so a stale mark cannot invert
    // the action.
    const bool on = w->isHidden();
    w->setVisible(on);
    if (contab) layoutContab(window, action, on);
    a->setChecked(on);
  });
}

}  // namespace

void WireWindowToggles(TMenusContext& dm) {
  for (const Toggle& t : kCont) bind(dm, t, TDocumentWindowKind::PatientAccounts, true);
  for (const Toggle& t : kClin) bind(dm, t, TDocumentWindowKind::ClinicalChart, false);
  WindowTogglesUpdate(dm);
}

void WindowTogglesUpdate(TMenusContext& dm) {
  if (QWidget* window = dm.DocumentWindowOf(TDocumentWindowKind::PatientAccounts))
    for (const Toggle& t : kCont)
      if (QWidget* w = part(window, t.part)) dm.Action(QString::fromLatin1(t.action))->setChecked(shown(w));
  QWidget* chart = dm.DocumentWindowOf(TDocumentWindowKind::ClinicalChart);
  for (const Toggle& t : kClin) {
    QAction* a = dm.Action(QString::fromLatin1(t.action));
    a->setVisible(chart != nullptr);
    if (QWidget* w = part(chart, t.part)) a->setChecked(shown(w));
  }
}

}  // namespace menus
