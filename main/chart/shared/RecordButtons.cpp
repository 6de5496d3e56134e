/*
 * Keeps a panel's column of mask buttons in line with a mask document. LoadRecordButtons fetches
 * the document and passes it to BuildRecordButtons, which replaces the old buttons and lets
 * SortRecordButtons order the column. The state sits on the buttons as dynamic properties: MaskTag
 * marks a button as part of the column and Top gives its place.
 */
#include "RecordButtons.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "DataSet.h"

namespace {

QVBoxLayout* columnOf(QWidget* panel) {
  auto* layout = qobject_cast<QVBoxLayout*>(panel->layout());
  if (!layout) {
    layout = new QVBoxLayout(panel);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
  }
  return layout;
}

}  // namespace

// Buttons without MaskTag are passed over, so a rebuild or sort leaves them alone. The sort is
// stable: buttons with the same Top keep the order in which they are children of the panel.
QList<QPushButton*> RecordButtons(QWidget* panel) {
  QList<QPushButton*> out;
  for (QPushButton* b : panel->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (b->property("MaskTag").isValid()) out << b;
  std::stable_sort(out.begin(), out.end(), [](QPushButton* a, QPushButton* b) {
    return a->property("Top").toInt() < b->property("Top").toInt();
  });
  return out;
}

void SortRecordButtons(QWidget* panel) {
  QVBoxLayout* layout = columnOf(panel);
  const QList<QPushButton*> buttons = RecordButtons(panel);
  // The buttons are first taken out and then put back from index 0, so anything else in the
  // layout, such as the stretch, ends up below them.
  for (QPushButton* b : buttons) layout->removeWidget(b);
  for (int i = 0; i < buttons.size(); ++i) layout->insertWidget(i, buttons[i]);
}

void BuildRecordButtons(QWidget* panel, const QDomDocument& doc, bool enabled,
                        const std::function<void(QPushButton*)>& onClick) {
  QVBoxLayout* layout = columnOf(panel);
  for (QPushButton* b : RecordButtons(panel)) {
    layout->removeWidget(b);
    // Deleted at once, not later, so that the search in SortRecordButtons at the end of the
    // rebuild finds only the new buttons.
    delete b;
  }
  // The stretch pushes the buttons to the top. It stays in the layout on a rebuild, so the count
  // is then not 0 and no second one is added.
  if (layout->count() == 0) layout->addStretch(1);
  panel->setMinimumWidth(chart::PanelWidth(doc));
  const int height = chart::ButtonHeight(doc);
  for (const QDomElement& e : chart::MaskButtons(doc)) {
    auto* b = new QPushButton(chart::MaskTitle(e), panel);
    const int tag = chart::MaskTag(e);
    b->setObjectName(QStringLiteral("BtnReg%1").arg(tag));
    b->setProperty("MaskTag", tag);
    b->setProperty("Tag", tag);
    b->setProperty("Top", chart::MaskTop(e));
    b->setToolTip(e.attribute(QStringLiteral("Hint")));
    b->setFixedHeight(height);
    b->setEnabled(enabled);
    // The panel is the connection's context object, so the handler goes away with the panel or
    // with the button, whichever is destroyed first.
    if (onClick) QObject::connect(b, &QPushButton::clicked, panel, [onClick, b] { onClick(b); });
    layout->insertWidget(0, b);
  }
  SortRecordButtons(panel);
}

QDomDocument LoadRecordButtons(QWidget* panel, ds::DataSet& imp, bool enabled,
                               const std::function<void(QPushButton*)>& onClick,
                               const QList<chart::TDesignedButton>& designed) {
  // A panel not yet visible may not have its laid-out width, so the default width is passed
  // instead.
  const int width = panel->isVisible() ? panel->width() : chart::kDefaultPanelWidth;
  QDomDocument doc = chart::LoadMaskDocument(imp, width, designed);
  BuildRecordButtons(panel, doc, enabled, onClick);
  return doc;
}
