/*
 * Offers nine kinds of partial deletion as check boxes and hands the choice back as numbers; it
 * deletes nothing itself. The constructor fills m_boxes, which CheckBox and Checked then read.
 */
#include "ClinCancParz.h"
#include "DialogButtons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TClinCancParzDlg::TClinCancParzDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ClinCancParzDlg"));
  setWindowTitle(QStringLiteral("Cancellazioni parziale"));
  static const char* const captions[9] = {
      "Cancella prestazioni cliniche", "Cancella simboli grafici o tracciati", "Cancella contabilità",
      "Cancella Immagini", "Cancella Documenti", "Cancella Note", "Cancella Prescrizioni dispositivi",
      "Implantologia", "Cancella Prescrizioni Farmaci"};
  auto* l = new QVBoxLayout(this);
  // Slot i holds box i + 1, so a caption's place in the array fixes its number: the fourth,
  // "Cancella Immagini", is CheckBox4 though it is laid out eighth.
  for (int i = 0; i < 9; ++i) {
    m_boxes[i] = new QCheckBox(QString::fromUtf8(captions[i]), this);
    m_boxes[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
  }
  // Shown in the order the deletion runs them.
  for (int n : {1, 2, 3, 5, 6, 7, 8, 4, 9}) l->addWidget(m_boxes[n - 1]);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  l->addLayout(ui::OkCancelRow(ok));
}

QCheckBox* TClinCancParzDlg::CheckBox(int n) const { return n >= 1 && n <= 9 ? m_boxes[n - 1] : nullptr; }

// Reads the boxes as they stand, even after Cancel, so the dialog's result has to be checked
// separately.
QSet<int> TClinCancParzDlg::Checked() const {
  QSet<int> out;
  for (int i = 0; i < 9; ++i)
    if (m_boxes[i]->isChecked()) out.insert(i + 1);
  return out;
}
