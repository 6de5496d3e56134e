#pragma once
// The page "Password" of the settings dialog: the menus locked for everybody and
// the section passwords. A stored password is never shown (the grid shows a mask
// when one is set); a typed one is stored as its case-keeping hash, an empty one
// removes it, a cell left untouched keeps the stored value.
#include <QWidget>

#include "DataSetModel.h"

class QCheckBox;
class QTableView;
class TDMClt;

// The section-password rows with the PWD column masked and hashed on write.
class TPwdModel : public ds::DataSetModel {
  Q_OBJECT
public:
  using ds::DataSetModel::DataSetModel;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  static const char* const kMask;  // shown for a section with a password
};

class TPagePassword : public QWidget {
  Q_OBJECT
public:
  TPagePassword(TDMClt& dm, QWidget* parent = nullptr);
  QCheckBox* CheckNoMenuApri;   // "Operazioni sui file (Nuovo e Apri)"
  QCheckBox* CheckMenuConfig;   // "Configurazione " (hidden)
  QTableView* cxGridPwd;
  TPwdModel* ModelPwd;
  void Load();  // after the page's datasets opened

private:
  TDMClt& m_dm;
};
