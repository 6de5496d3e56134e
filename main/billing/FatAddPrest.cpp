/*
 * Lets the user choose a treatment from a price list shown as a tree. The combo switches the price
 * list, the search box jumps to a code, and Ok moves the data module's code dataset to the chosen
 * row before accepting. The caller therefore finds the choice as the current record of IBDSCodici.
 * A factory registered at the end makes the dialog available to the data module.
 */
#include "FatAddPrest.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMDialogs.h"
#include "DMCltFields.h"
#include "DataSetTreeModel.h"
#include "DialogButtons.h"
#include "MemDataSet.h"
#include "PriceList.h"
#include "SqlDataSet.h"

namespace {

// The price list's columns under the captions of the price-list windows (the fields of
// the shared code dataset keep their own labels).
class CodesTreeModel : public ds::DataSetTreeModel {
public:
  using ds::DataSetTreeModel::DataSetTreeModel;
  // Falls back to the base class for a column without a field or without a caption of its own.
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
      if (const ds::Field* f = columnField(section))
        if (const QString c = chart::CodeFieldCaption(f->fieldName()); !c.isEmpty()) return c;
    return ds::DataSetTreeModel::headerData(section, o, role);
  }
};

}  // namespace

TFatAddPrestDlg::TFatAddPrestDlg(TDMClt& dm, bool showTempo, QWidget* parent) : QDialog(parent), m_dm(dm) {
  setObjectName(QStringLiteral("FatAddPrestDlg"));
  setWindowTitle(QStringLiteral("Prestazioni"));
  resize(720, 480);
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ComboPrezziario = new QComboBox(this);
  ComboPrezziario->setObjectName(QStringLiteral("ComboPrezziario"));
  // Walking the list leaves the cursor of MemDBCod past its last row.
  if (dmshared::MemDBCod(dm)->active())
    for (dmshared::MemDBCod(dm)->first(); !dmshared::MemDBCod(dm)->eof(); dmshared::MemDBCod(dm)->next())
      ComboPrezziario->addItem(FieldText(dmshared::MemDBCod(dm), "NOME"));
  EditTrova = new QLineEdit(this);
  EditTrova->setObjectName(QStringLiteral("EditTrova"));
  form->addRow(QStringLiteral("&Prezziario"), ComboPrezziario);
  form->addRow(QStringLiteral("&Trova"), EditTrova);
  root->addLayout(form);
  m_model = new CodesTreeModel(dmshared::IBDSCodici(dm), this);
  m_model->setTreeFields(QStringLiteral("ID_COD"), QStringLiteral("PROGRESSIVO"), QString());
  m_model->setColumns({QStringLiteral("TERAPIA"), QStringLiteral("DESCRIZIONE"), QStringLiteral("TEMPO"),
                       QStringLiteral("PREZZOTOT"), QStringLiteral("TIPO"), QStringLiteral("CONVENZIONE")});
  cxDBTreeList1 = new QTreeView(this);
  cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
  cxDBTreeList1->setModel(m_model);
  cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Index 2 is TEMPO in the setColumns list above, so the two have to change together.
  cxDBTreeList1->setColumnHidden(2, !showTempo);
  root->addWidget(cxDBTreeList1, 1);
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  ButtonOk = b.ok;
  ButtonCancel = b.cancel;
  root->addLayout(ui::OkCancelRow(b));
  connect(ButtonOk, &QPushButton::clicked, this, &TFatAddPrestDlg::Ok);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cxDBTreeList1, &QTreeView::doubleClicked, this, [this] { Ok(); });
  connect(EditTrova, &QLineEdit::textEdited, this, &TFatAddPrestDlg::Trova);
  // activated reports choices made by the user, so filling the box above does not switch the price
  // list. The dataset is fetched anew after the switch, then the tree is rebuilt from it.
  connect(ComboPrezziario, &QComboBox::activated, this, [this](int i) {
    dmshared::SetPrezzario(m_dm, ComboPrezziario->itemText(i));
    m_model->setDataSet(dmshared::IBDSCodici(m_dm));
    m_model->rebuild();
  });
}

// Runs on each keystroke and stops at the first node, in position order, whose TERAPIA begins with
// the text in either case: "ab" stops at "AB10" if that precedes "AB2". Without a match the
// selection stays where it was.
void TFatAddPrestDlg::Trova(const QString& code) {
  if (code.isEmpty() || !dmshared::IBDSCodici(m_dm)->active()) return;
  for (int n = 0; n < m_model->nodeCount(); ++n) {
    const QModelIndex i = m_model->indexOfPosition(n);
    if (!i.isValid()) continue;
    if (m_model->fieldValue(i, QStringLiteral("TERAPIA")).toString().trimmed().startsWith(code, Qt::CaseInsensitive)) {
      cxDBTreeList1->setCurrentIndex(i);
      cxDBTreeList1->scrollTo(i);
      return;
    }
  }
}

void TFatAddPrestDlg::Ok() {
  const QModelIndex i = cxDBTreeList1->currentIndex();
  const int pos = i.isValid() ? m_model->rowPosition(i) : -1;
  if (pos < 0) return;  // nothing chosen
  // Positions count from 0 and record numbers from 1, so the first row, position 0, becomes record
  // 1.
  dmshared::IBDSCodici(m_dm)->setRecNo(pos + 1);
  accept();
}

// The appointment book's request for a treatment reaches the dialog through the
// data module's dialog table.
void RegisterFatAddPrestDialog() {
  // DMClt is dereferenced when a dialog is built and not at registration, so it has to be set by
  // the time the factory is called.
  struct Dialog : IFatAddPrestDialog {
    TFatAddPrestDlg dlg{*DMClt, true};
    bool Execute() override { return dlg.exec() == QDialog::Accepted; }
  };
  DMDialogs().FatAddPrest = [] { return std::make_unique<Dialog>(); };
}
