/*
 * Shows seven tick boxes with OK and Cancel; the caller sets and reads the ticks by index, and
 * nothing is stored or applied here.
 */
#include "OrtoVisFinestre.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "OrtoMain.h"

TOrtoVisFinestreDlg::TOrtoVisFinestreDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OrtoVisFinestreDlg"));
  setWindowTitle(TOrtoMainFrm::Text(47742, QStringLiteral("Visualizzazioni finestre")));
  CKFIn = new QListWidget(this);
  CKFIn->setObjectName(QStringLiteral("CKFIn"));
  const char* const entries[] = {"Diagnosi", "Diario Trattamenti", "Analisi Cefalometriche", "Note cliniche",
                                 "Cartelle", "Anagrafica", "Foto"};
  // Caption codes run on from 47744, so entry 6, "Foto", uses 47750. The index is also the one
  // SetChecked and Checked take, so the order of the entries matters, and the limit must match the
  // array's length.
  for (int i = 0; i < 7; ++i) {
    auto* item = new QListWidgetItem(TOrtoMainFrm::Text(47744 + i, QString::fromUtf8(entries[i])), CKFIn);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(TOrtoMainFrm::Text(47751, QStringLiteral("OK")));
  buttons->button(QDialogButtonBox::Cancel)->setText(TOrtoMainFrm::Text(47743, QStringLiteral("Annulla")));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* col = new QVBoxLayout(this);
  col->addWidget(CKFIn);
  col->addWidget(buttons);
}

// index must be 0 to 6, as QListWidget::item returns null for other rows.
void TOrtoVisFinestreDlg::SetChecked(int index, bool on) { CKFIn->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
bool TOrtoVisFinestreDlg::Checked(int index) const { return CKFIn->item(index)->checkState() == Qt::Checked; }
