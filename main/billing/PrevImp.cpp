// The quote print settings dialog.
#include "PrevImp.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FbDatabase.h"
#include "PrintFrames.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TPrevImpDlg::TPrevImpDlg(ds::DataSet* impContab, ds::DataSet* impClinica, QWidget* parent)
    : QDialog(parent), m_contab(impContab), m_clinica(impClinica) {
  setObjectName(QStringLiteral("PrevImpDlg"));
  setWindowTitle(QStringLiteral("Impostazione preventivi"));
  auto* root = new QVBoxLayout(this);
  Frame = new TFrameImpPrevFrm(impContab, impClinica, this);
  root->addWidget(Frame);
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  ButtonOk = b.ok;
  ButtonCancel = b.cancel;
  root->addLayout(ui::OkCancelRow(b));
  connect(ButtonOk, &QPushButton::clicked, this, &TPrevImpDlg::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &TPrevImpDlg::reject);
}

// The texts are set again at each showing, before the base class handles the event.
void TPrevImpDlg::showEvent(QShowEvent* e) {
  Frame->Localize();  // the per-workstation switch and the general text
  QDialog::showEvent(e);
}

// m_clinica may be null, m_contab may not. Both rows are posted before the commit, so an error in
// either post leaves the transaction uncommitted.
void TPrevImpDlg::accept() {
  try {
    if (m_clinica && m_clinica->isEditing()) m_clinica->post();
    if (m_contab->isEditing()) m_contab->post();
    // Only a SqlDataSet brings a transaction; for another kind of dataset the post is the last
    // step. Committing with retaining keeps the transaction usable for the datasets that run in
    // it.
    if (auto* sql = qobject_cast<ds::SqlDataSet*>(m_contab))
      if (db::Transaction* t = sql->transaction(); t && t->inTransaction()) t->commitRetaining();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));  // the dialog stays open with the edits
    return;
  }
  QDialog::accept();
}

// Escape and the window's close button also arrive here, so they drop pending edits just as Cancel
// does.
void TPrevImpDlg::reject() {
  if (m_clinica && m_clinica->isEditing()) m_clinica->cancel();
  if (m_contab->isEditing()) m_contab->cancel();
  QDialog::reject();
}
