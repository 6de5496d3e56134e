// The activity legend, from the window and from the appointment editor.
#include "AgLegenda.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DM1.h"
#include "FontText.h"

// Fills the grid once from the data module's activity list; without a data module it stays empty.
TLegendaAttivitaDlg::TLegendaAttivitaDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LegendaAttivitaDlg"));
  setWindowTitle(QStringLiteral("Legenda Attività"));
  auto* l = new QVBoxLayout(this);
  Griglia = new QTableWidget(0, 2);
  Griglia->setObjectName(QStringLiteral("Griglia"));
  Griglia->setHorizontalHeaderLabels({QStringLiteral("Attività"), QStringLiteral("Colore")});
  Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
  Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
  Griglia->verticalHeader()->hide();
  Griglia->horizontalHeader()->setStretchLastSection(true);
  if (DM1)
    for (int i = 1; i < DM1->listAtt.size(); ++i) {
      // An entry reads name=colour, so "Visita=255" gives the name "Visita" and the colour 255.
      // The loop starts at 1 because entry 0 is no activity of its own: the free-slot search shows
      // it as the choice of all activities.
      const QString line = DM1->listAtt[i];
      const int r = Griglia->rowCount();
      Griglia->insertRow(r);
      Griglia->setItem(r, 0, new QTableWidgetItem(line.section(QLatin1Char('='), 0, 0)));
      auto* c = new QTableWidgetItem;
      // Text that is not a number gives 0.
      const int colour = line.section(QLatin1Char('='), 1).trimmed().toInt();
      // The number is kept beside the painted background so that ColoreScelto returns exactly what
      // the list held, with no conversion back from a QColor.
      c->setData(Qt::UserRole, colour);
      c->setBackground(ColorToQColor(colour));
      Griglia->setItem(r, 1, c);
    }
  l->addWidget(Griglia);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  l->addWidget(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(300, 300);
}

// Goes by the grid's current row, and reads the number stored in the colour cell.
int TLegendaAttivitaDlg::ColoreScelto() const {
  const int r = Griglia->currentRow();
  if (r < 0 || !Griglia->item(r, 1)) return -1;
  return Griglia->item(r, 1)->data(Qt::UserRole).toInt();
}
