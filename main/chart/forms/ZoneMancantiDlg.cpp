/*
 * Lays out one check box per tooth, turns the text in StrMancanti into ticks when first shown, and
 * turns the ticks back into that text on OK. The constructor builds numbers, boxes and buttons but
 * reads neither public field, so both have to be set before the dialog is shown. The object names
 * and the Tag property tie the parts together: Box finds a box by its number, and showEvent, Tick
 * and accept reach the boxes through it.
 */
#include "ZoneMancantiDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "MissingTeeth.h"
#include "QsLocale.h"

namespace {

// Columns of the boxes: upper and lower arch of each dentition, quadrants side by side.
struct Row {
  int first, count, gridRow;
};
// Numbers 33 to 35 get no box. With {36, 10, 4}, C36 to C40 go to columns 0 to 4 of grid row 4 and
// C41 to C45 to columns 6 to 10.
constexpr Row kRows[] = {{1, 16, 1}, {17, 16, 2}, {36, 10, 4}, {46, 10, 5}};

void numbers(int perQuadrant, QGridLayout* grid, int row, QWidget* parent) {
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < perQuadrant; ++i) {
      // Counts down to the middle and up again: with 8 per quadrant, 8 to 1 fill columns 0 to 7
      // and 1 to 8 fill columns 9 to 16.
      const int n = q == 0 ? perQuadrant - i : i + 1;
      auto* l = new QLabel(QString::number(n), parent);
      l->setAlignment(Qt::AlignCenter);
      grid->addWidget(l, row, q * (perQuadrant + 1) + i);
    }
}

}  // namespace

TZoneMancantiDlg::TZoneMancantiDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TZoneMancantiDlg"));
  setWindowTitle(QStringLiteral("Denti mancanti"));
  auto* grid = new QGridLayout;
  numbers(8, grid, 0, this);
  numbers(5, grid, 3, this);
  for (const Row& r : kRows) {
    const int half = r.count / 2;
    for (int k = 0; k < r.count; ++k) {
      const int i = r.first + k;
      auto* box = new QCheckBox(this);
      box->setObjectName(QStringLiteral("C%1").arg(i));
      box->setProperty("Tag", i <= 32 ? 0 : 1);
      // The right half skips the same column as numbers() does, which keeps each box in line with
      // its number.
      grid->addWidget(box, r.gridRow, k < half ? k : k + 1, Qt::AlignCenter);
    }
  }
  grid->setColumnMinimumWidth(8, 16);
  BtnDeseleziona = new QPushButton(this);
  BtnDeseleziona->setObjectName(QStringLiteral("BtnDeseleziona"));
  BtnNormali = new QPushButton(this);
  BtnNormali->setObjectName(QStringLiteral("BtnNormali"));
  BtnDecidui = new QPushButton(this);
  BtnDecidui->setObjectName(QStringLiteral("BtnDecidui"));
  BtnOk = new QPushButton(this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(BtnDeseleziona, &QPushButton::clicked, this, [this] { Tick(-1); });
  connect(BtnNormali, &QPushButton::clicked, this, [this] { Tick(0); });
  connect(BtnDecidui, &QPushButton::clicked, this, [this] { Tick(1); });
  connect(BtnOk, &QPushButton::clicked, this, &TZoneMancantiDlg::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {BtnDeseleziona, BtnNormali, BtnDecidui}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addLayout(grid);
  l->addLayout(buttons);
}

QCheckBox* TZoneMancantiDlg::Box(int i) const {
  return chart::MissingTeethBoxExists(i) ? findChild<QCheckBox*>(QStringLiteral("C%1").arg(i)) : nullptr;
}

// With 32 names showEvent hides C36 to C55; with no list all boxes stay visible.
int TZoneMancantiDlg::Entries() const { return NomiZoneList.isEmpty() ? 55 : int(NomiZoneList.size()); }

void TZoneMancantiDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A later show keeps the user's ticks and does not read StrMancanti again.
  if (FShown) return;
  FShown = true;
  setWindowTitle(LoadLocalizedString(47344));
  BtnDeseleziona->setText(LoadLocalizedString(47345));
  BtnNormali->setText(LoadLocalizedString(47346));
  BtnDecidui->setText(LoadLocalizedString(47347));
  BtnCancel->setText(LoadLocalizedString(47348));
  BtnOk->setText(LoadLocalizedString(47349));
  for (int i = 1; i <= NomiZoneList.size(); ++i)
    if (QCheckBox* b = Box(i)) b->setToolTip(NomiZoneList.at(i - 1));
  for (int i = 1; i <= 55; ++i)
    if (QCheckBox* b = Box(i)) b->setVisible(i <= Entries());
  for (int i : chart::MissingTeethBoxes(StrMancanti, NomiZoneList))
    if (QCheckBox* b = Box(i)) b->setChecked(true);
}

// Tags 0 and 1 only add ticks, so Normali followed by Decidui leaves both sets ticked.
void TZoneMancantiDlg::Tick(int tag) {
  for (int i = 1; i <= 55; ++i)
    if (QCheckBox* b = Box(i)) {
      if (tag < 0)
        b->setChecked(false);
      else if (b->property("Tag").toInt() == tag)
        b->setChecked(true);
    }
}

void TZoneMancantiDlg::accept() {
  QSet<int> ticked;
  for (int i = 1; i <= 55; ++i)
    if (QCheckBox* b = Box(i); b && b->isChecked()) ticked.insert(i);
  // Stored before the dialog closes, so the caller finds it after exec; Cancel leaves the old
  // text.
  StrMancanti = chart::MissingTeethText(ticked, Entries());
  QDialog::accept();
}
