/*
 * Puts the settings frame over two datasets passed in by the caller and turns OK or Cancel into
 * posting or dropping their pending edits. A dataset that is not in an edit state is left alone,
 * so closing an untouched dialog writes nothing.
 */
#include "FatImp.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FbDatabase.h"
#include "PrintFrames.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TFatImpDlg::TFatImpDlg(ds::DataSet* impContab, ds::DataSet* listinoDef, ds::DataSet* headings, QWidget* parent)
    : QDialog(parent), m_contab(impContab), m_listino(listinoDef) {
  setObjectName(QStringLiteral("FatImpDlg"));
  setWindowTitle(QStringLiteral("Impostazioni di fatturazione"));
  auto* root = new QVBoxLayout(this);
  Frame = new TFrameImpFattFr(impContab, listinoDef, headings, this);
  root->addWidget(Frame);
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  ButtonOk = b.ok;
  ButtonCancel = b.cancel;
  root->addLayout(ui::OkCancelRow(b));
  connect(ButtonOk, &QPushButton::clicked, this, &TFatImpDlg::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFatImpDlg::reject);
}

void TFatImpDlg::showEvent(QShowEvent* e) {
  Frame->Localize();
  QDialog::showEvent(e);
}

void TFatImpDlg::accept() {
  try {
    if (m_contab->isEditing()) {
      // Must come before the post, while the row can still be changed.
      if (m_contab->fieldByName(QStringLiteral("TESTO")).asInteger() == 1)
        m_contab->fieldByName(QStringLiteral("PRESTNULLE")).setAsString(QStringLiteral("0"));
      m_contab->post();
      // A dataset of another kind is just posted, with no commit from here.
      if (auto* sql = qobject_cast<ds::SqlDataSet*>(m_contab))
        if (db::Transaction* t = sql->transaction(); t && t->inTransaction()) t->commitRetaining();
    }
    if (m_listino && m_listino->isEditing()) m_listino->post();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));  // the dialog stays open with the edits
    return;
  }
  QDialog::accept();
}

void TFatImpDlg::reject() {
  // The contab pointer is used without a null test, so the caller must supply it; the price list
  // may be null.
  if (m_contab->isEditing()) m_contab->cancel();
  if (m_listino && m_listino->isEditing()) m_listino->cancel();
  QDialog::reject();
}
