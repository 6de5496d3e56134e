#pragma once
// The dialog in which the user creates, saves, applies, renames and deletes layouts.
#include "LayoutMan.h"

#include <QDialog>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QAction;

class TfrmLayouts : public QDialog {
  Q_OBJECT
public:
  static TfrmLayouts* CreateEx(TLayoutManager* manager, QWidget* owner);
  TfrmLayouts(TLayoutManager* manager, QWidget* owner);
  ~TfrmLayouts() override;

  QListWidget* lbLayouts;
  QPushButton* btnSave;
  QPushButton* btnDelete;
  QPushButton* btnApply;
  QPushButton* btnNew;
  QPushButton* btnRename;
  QAction* actRegistryToFile;  // "Salva da registry su file"

  // The index carried by the selected line; -2 when none is selected.
  int SelectedLayout() const;
  void SelectLayout(int index);

  void ApplyClick();
  void SaveClick();
  void NewClick();
  void DeleteClick();
  void RenameClick();
  void RegistryToFileClick();
  void UpdateButtons();
  void FillList();

private:
  void saveOver(int index);
  TLayoutManager* m_manager;
  std::unique_ptr<TLayoutManagerLink> m_link;
};
