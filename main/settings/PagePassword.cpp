/*
 * Shows the section passwords in a grid that never displays what is stored, above two check boxes
 * bound to the practice settings row. Reading passes through TPwdModel::data, which replaces the
 * value, and writing through TPwdModel::setData, which hashes the typed text before the base model
 * stores it. PwdDelegate supplies the hidden-echo editor between the two. All three recognise the
 * column through isPwdColumn.
 */
#include "PagePassword.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "FieldBinder.h"
#include "PasswordHash.h"
#include "SqlDataSet.h"

const char* const TPwdModel::kMask = "********";

namespace {

// Compares the field name and not the position, so moving the column keeps it masked. A column
// without a field counts as an ordinary one.
bool isPwdColumn(const ds::DataSetModel* m, int column) {
  ds::Field* f = m->columnField(column);
  return f && f->fieldName().compare("PWD", Qt::CaseInsensitive) == 0;
}

// The password cell edits with a masked, empty line: what is typed replaces the stored value.
class PwdDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    // The static_cast relies on the view being attached directly to a TPwdModel; a proxy model in
    // between would make the pointer invalid.
    if (!isPwdColumn(static_cast<const ds::DataSetModel*>(i.model()), i.column()))
      return QStyledItemDelegate::createEditor(parent, o, i);
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    return e;
  }
};

}  // namespace

QVariant TPwdModel::data(const QModelIndex& index, int role) const {
  if (index.isValid() && isPwdColumn(this, index.column()) && (role == Qt::DisplayRole || role == Qt::EditRole)) {
    // The editor starts from this value, so an empty text keeps the stored hash out of it and
    // prevents the hash from being hashed again on commit.
    if (role == Qt::EditRole) return QString();
    // Calls the base class by name, because the override would return an empty text for the edit
    // role and the mask would never appear.
    const QString stored = ds::DataSetModel::data(index, Qt::EditRole).toString().trimmed();
    return stored.isEmpty() ? QString() : QString::fromLatin1(kMask);
  }
  return ds::DataSetModel::data(index, role);
}

bool TPwdModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !isPwdColumn(this, index.column()))
    return ds::DataSetModel::setData(index, value, role);
  const QString typed = value.toString();
  // Empty input is stored as an empty text and not as the hash of one, so data sees it as "no
  // password" and shows no mask.
  return ds::DataSetModel::setData(index, typed.isEmpty() ? QVariant(QString()) : QVariant(FilePasswordHash(typed)), role);
}

TPagePassword::TPagePassword(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetPassword");
  auto* menus = new QGroupBox(QString::fromUtf8("Menù inaccessibili dal programma"), this);
  CheckNoMenuApri = new QCheckBox("Operazioni sui file (Nuovo e Apri)", menus);
  CheckNoMenuApri->setObjectName("CheckNoMenuApri");
  CheckMenuConfig = new QCheckBox("Configurazione ", menus);
  CheckMenuConfig->setObjectName("CheckMenuConfig");
  CheckMenuConfig->hide();
  auto* ml = new QVBoxLayout(menus);
  ml->addWidget(CheckNoMenuApri);
  ml->addWidget(CheckMenuConfig);
  ds::FieldBinder::bind(CheckNoMenuApri, dmshared::IBIMP_CLIN(dm), "NO_MENUAPRI");
  ds::FieldBinder::bind(CheckMenuConfig, dmshared::IBIMP_CLIN(dm), "MO_MENU_CONFIG");

  ModelPwd = new TPwdModel(dmshared::IBPwd(dm), this);
  ModelPwd->setColumns({"DESCRIZIONE", "PWD", "ATTIVA"});
  ModelPwd->setColumnLabel("DESCRIZIONE", "Sezione");
  ModelPwd->setColumnLabel("PWD", "Password");
  ModelPwd->setColumnLabel("ATTIVA", "Attiva");
  cxGridPwd = new QTableView(this);
  cxGridPwd->setObjectName("cxGridPwd");
  cxGridPwd->setModel(ModelPwd);
  // setItemDelegate does not take ownership, so the grid is also given as the delegate's parent.
  cxGridPwd->setItemDelegate(new PwdDelegate(cxGridPwd));
  cxGridPwd->verticalHeader()->hide();
  cxGridPwd->horizontalHeader()->setStretchLastSection(true);
  auto* l = new QVBoxLayout(this);
  l->addWidget(menus);
  l->addWidget(cxGridPwd, 1);
}

// Refreshes just the binders of the two check boxes; the grid follows its dataset through the
// model.
void TPagePassword::Load() {
  for (QCheckBox* c : {CheckNoMenuApri, CheckMenuConfig})
    for (auto* b : c->findChildren<ds::FieldBinder*>()) b->refresh();
}
