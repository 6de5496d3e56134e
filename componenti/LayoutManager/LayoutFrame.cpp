/*
 * Shows the saved window layouts in a dialog and lets the user apply, overwrite, add, rename or
 * delete them. The work is done by the layout manager; the dialog holds only the list, whose items
 * carry the manager's index for each layout. Button clicks turn the selected item into that index
 * and call the manager, and the manager's changes come back through the link's two callbacks,
 * which refresh the selection, the list and the buttons. Saving over a layout, from either Save or
 * New, goes through one shared method.
 */
#include "LayoutFrame.h"

#include "Prompter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog belongs to its Qt parent when there is one; with a null owner the caller has to
// delete it.
TfrmLayouts* TfrmLayouts::CreateEx(TLayoutManager* manager, QWidget* owner) { return new TfrmLayouts(manager, owner); }

// The manager is not owned, and the handlers use it without a null check, so it has to outlive the
// dialog.
TfrmLayouts::TfrmLayouts(TLayoutManager* manager, QWidget* owner)
    : QDialog(owner), m_manager(manager), m_link(std::make_unique<TLayoutManagerLink>(manager)) {
  setObjectName(QStringLiteral("frmLayouts"));
  setWindowTitle(QStringLiteral("Visualizzazioni"));
  auto* label = new QLabel(QStringLiteral("&Visualizzazioni:"), this);
  lbLayouts = new QListWidget(this);
  lbLayouts->setObjectName(QStringLiteral("lbLayouts"));
  label->setBuddy(lbLayouts);
  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  btnSave = button("&Salva", "btnSave");
  btnDelete = button("&Elimina", "btnDelete");
  btnApply = button("&Applica", "btnApply");
  btnNew = button("&Nuovo...", "btnNew");
  btnRename = button("&Rinomina", "btnRename");
  actRegistryToFile = new QAction(QStringLiteral("Salva da registry su file"), this);
  // With this policy Qt builds the list's right-click menu from the actions added to it. It is the
  // only place this command is offered, as it has no button.
  lbLayouts->setContextMenuPolicy(Qt::ActionsContextMenu);
  lbLayouts->addAction(actRegistryToFile);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnApply, btnSave, btnNew, btnRename, btnDelete})
    buttons->addWidget(b);
  buttons->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(lbLayouts);
  row->addLayout(buttons);
  auto* l = new QVBoxLayout(this);
  l->addWidget(label);
  l->addLayout(row);

  connect(btnApply, &QPushButton::clicked, this, &TfrmLayouts::ApplyClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmLayouts::SaveClick);
  connect(btnNew, &QPushButton::clicked, this, &TfrmLayouts::NewClick);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmLayouts::DeleteClick);
  connect(btnRename, &QPushButton::clicked, this, &TfrmLayouts::RenameClick);
  connect(actRegistryToFile, &QAction::triggered, this, &TfrmLayouts::RegistryToFileClick);
  connect(lbLayouts, &QListWidget::currentRowChanged, this, &TfrmLayouts::UpdateButtons);

  // When the current layout changes, the selection follows it, and Apply is switched off because
  // the selected layout is now the current one.
  m_link->OnChange = [this](TLayoutManagerLink*) {
    SelectLayout(m_manager->CurrentIndex());
    UpdateButtons();
  };
  m_link->OnListChange = [this](TLayoutManagerLink*) { FillList(); };
  // The callbacks run only on later changes, so the first fill is made by hand.
  FillList();
}

TfrmLayouts::~TfrmLayouts() = default;

void TfrmLayouts::FillList() {
  // clear() and the selection below would otherwise emit currentRowChanged while the list is half
  // built. Since the signal is blocked, the buttons are updated explicitly at the end.
  const QSignalBlocker block(lbLayouts);
  lbLayouts->clear();
  const QStringList names = m_manager->LayoutNames();
  for (int i = 0; i < names.size(); ++i) {
    auto* item = new QListWidgetItem(names[i], lbLayouts);
    item->setData(Qt::UserRole, i);
  }
  SelectLayout(m_manager->CurrentIndex());
  UpdateButtons();
}

// Qt can keep a current item that is not selected, so both are checked. The result -2 means no
// selection; callers test for any value below 0.
int TfrmLayouts::SelectedLayout() const {
  const QListWidgetItem* item = lbLayouts->currentItem();
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : -2;
}

// Compares the index stored in each item, not the row number. If no item has it, the selection is
// cleared.
void TfrmLayouts::SelectLayout(int index) {
  for (int r = 0; r < lbLayouts->count(); ++r)
    if (lbLayouts->item(r)->data(Qt::UserRole).toInt() == index) {
      lbLayouts->setCurrentRow(r);
      return;
    }
  lbLayouts->setCurrentRow(-1);
}

void TfrmLayouts::UpdateButtons() {
  const int sel = SelectedLayout();
  btnApply->setEnabled(sel >= 0 && sel != m_manager->CurrentIndex());
  btnDelete->setEnabled(sel >= 0);
  btnSave->setEnabled(sel >= 0);
  btnRename->setEnabled(sel >= 0);
  btnNew->setEnabled(true);
}

void TfrmLayouts::ApplyClick() {
  const int sel = SelectedLayout();
  if (sel >= 0)
    m_manager->SetCurrentIndex(sel);
}

// Overwriting the current layout is done without a question; any other layout needs a confirmation
// first, and declining leaves everything as it was.
void TfrmLayouts::saveOver(int index) {
  if (index < 0)
    return;
  if (index != m_manager->CurrentIndex() &&
      !ui::confirm(QStringLiteral("\"%1\" already exists. Overwrite it ?").arg(m_manager->GetLayoutName(index)),
                   ui::Button::Yes, QApplication::applicationName()))
    return;
  m_manager->SaveLayout(index);
  // Current without reloading: the window already shows this arrangement.
  m_manager->MakeCurrentWithoutApplying(index);
}

void TfrmLayouts::SaveClick() { saveOver(SelectedLayout()); }

void TfrmLayouts::NewClick() {
  QString name = QStringLiteral("new layout");
  // Cancelling and entering an empty name both end here. A name already in use becomes an
  // overwrite, so AddLayout is reached only with a name FindLayout does not know.
  if (!ui::inputQuery(windowTitle(), QStringLiteral("Nome della visualizzazione: "), name) || name.isEmpty())
    return;
  const int existing = m_manager->FindLayout(name);
  if (existing >= 0) {
    saveOver(existing);
    return;
  }
  m_manager->AddLayout(name);
}

void TfrmLayouts::DeleteClick() {
  const int sel = SelectedLayout();
  if (sel < 0)
    return;
  // The list is not touched here; refreshing it is left to the link's callbacks.
  if (ui::confirm(QStringLiteral("Eliminare la disposizione \"%1\"?").arg(m_manager->GetLayoutName(sel))))
    m_manager->RemoveLayout(sel);
}

void TfrmLayouts::RenameClick() {
  const int sel = SelectedLayout();
  if (sel < 0)
    return;
  QString name = m_manager->GetLayoutName(sel);
  if (!ui::inputQuery(windowTitle(), QStringLiteral("Nome della visualizzazione: "), name))
    return;
  // A name the manager rejects arrives as an exception. It is shown as a message here, so that it
  // does not escape from the slot into Qt's event loop.
  try {
    m_manager->RenameLayout(sel, name);
  } catch (const ELayoutError& e) {
    ui::error(e.message());
  }
  // Refilling the list selects the current layout, so the renamed one is selected again, and
  // likewise after a failed rename.
  SelectLayout(sel);
}

void TfrmLayouts::RegistryToFileClick() { m_manager->SaveAllLayoutFromRegistryToFile(); }
