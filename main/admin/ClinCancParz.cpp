/*
 * Builds a window of nine check boxes and hands back the numbers of the ticked ones; it deletes
 * nothing itself. The constructor sets Italian texts and each show replaces those the language
 * file has. Once the window has closed with OK, the choice can be read through Checked().
 */
#include "ClinCancParz.h"
#include "DialogButtons.h"
#include "QsLocale.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TClinCancParzDlg::TClinCancParzDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ClinCancParzDlg"));
  setWindowTitle(QStringLiteral("Cancellazioni parziale"));
  // The order matters to callers: index 0 becomes CheckBox1 and number 1 in Checked(), so moving a
  // caption changes what its number means.
  static const char* const captions[9] = {
      "Cancella prestazioni cliniche", "Cancella simboli grafici o tracciati", "Cancella contabilità",
      "Cancella Immagini", "Cancella Documenti", "Cancella Note", "Cancella Prescrizioni dispositivi",
      "Implantologia", "Cancella Prescrizioni Farmaci"};
  auto* l = new QVBoxLayout(this);
  for (int i = 0; i < 9; ++i) {
    m_boxes[i] = new QCheckBox(QString::fromUtf8(captions[i]), this);
    m_boxes[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
  }
  for (QCheckBox* b : m_boxes) l->addWidget(b);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  l->addLayout(ui::OkCancelRow(ok));
}

void TClinCancParzDlg::showEvent(QShowEvent* e) {
  // The language texts, where the language file has them: caption, "Annulla", the first
  // seven boxes and "OK", numbers 45875 to 45884 in that order.
  auto text = [](int n, const auto& apply) {
    const QString t = LoadLocalizedString(n);
    if (!t.isEmpty()) apply(t);
  };
  text(45875, [this](const QString& t) { setWindowTitle(t); });
  text(45876, [this](const QString& t) { BtnCancel->setText(t); });
  // Box 1 takes 45877 and box 7 takes 45883; 45884 is OK's text, so the loop must stop at seven.
  // Boxes 8 and 9 keep the constructor's captions.
  for (int i = 0; i < 7; ++i) text(45877 + i, [this, i](const QString& t) { m_boxes[i]->setText(t); });
  text(45884, [this](const QString& t) { BtnOk->setText(t); });
  QDialog::showEvent(e);
}

QCheckBox* TClinCancParzDlg::CheckBox(int n) const { return n >= 1 && n <= 9 ? m_boxes[n - 1] : nullptr; }

QSet<int> TClinCancParzDlg::Checked() const {
  QSet<int> out;
  for (int i = 0; i < 9; ++i)
    if (m_boxes[i]->isChecked()) out.insert(i + 1);
  return out;
}
