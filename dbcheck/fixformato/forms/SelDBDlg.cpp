/*
 * Builds a dialog with a list of names and OK and Cancel buttons, fills the list the first time it
 * is shown, and hands back the highlighted text through Selected(). OK and a double click on a row
 * both accept.
 */
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogButtons.h"
#include "FixForms.h"

namespace fixformato {

TMainFixImgSelDBDlg::TMainFixImgSelDBDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MainFixImgSelDBDlg"));
  setWindowTitle(QStringLiteral("Scegli Database"));
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  OKBtn = new QPushButton(QStringLiteral("OK"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(ListBox1);
  v->addLayout(ui::OkCancelRow({OKBtn, CancelBtn}));
  resize(420, 300);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TMainFixImgSelDBDlg::Selected() const {
  const QListWidgetItem* item = ListBox1->currentItem();
  // A row can be current without being selected, so both are tested; a null QString means no
  // choice, even after OK.
  return item && item->isSelected() ? item->text() : QString();
}

void TMainFixImgSelDBDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_loaded) return;
  // Set before loading, so a load that throws is not repeated at the next show.
  m_loaded = true;
  try {
    ListBox1->addItems(ActivePatientFiles());
  } catch (...) {
    ShowApplicationError(std::current_exception());
  }
}

}  // namespace fixformato
