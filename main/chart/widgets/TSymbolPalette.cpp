/*
 * Fills an icon list from the rows of a symbols dataset and hands out the chosen symbol's id,
 * either by drag or through a modal dialog. Fill stores the id in the item's Qt::UserRole, and
 * SymbolAt, SelectedSymbol and mimeData read it back from there. SelezionaSimbolo puts the same
 * list in a dialog with dragging switched off and reads the selection once the dialog has closed.
 */
#include "TSymbolPalette.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMimeData>
#include <QPushButton>
#include <QPainter>
#include <QVBoxLayout>

#include "DataSet.h"
#include "TClinIEDBTerList.h"
#include "ImageData.h"

namespace {

constexpr int Thumb = 40;

QIcon thumbnail(const QImage& img) {
  QImage t(Thumb, Thumb, QImage::Format_ARGB32_Premultiplied);
  t.fill(Qt::white);
  QPainter p(&t);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Two pixels less leave room for the frame: a 200 by 100 picture becomes 38 by 19 and is drawn
  // at (1, 10).
  const QImage s = img.scaled(Thumb - 2, Thumb - 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  p.drawImage((Thumb - s.width()) / 2, (Thumb - s.height()) / 2, s);
  p.setPen(Qt::black);
  // With a one-pixel pen drawRect covers one pixel more than the size given, so 39 reaches the
  // edge of the 40.
  p.drawRect(0, 0, Thumb - 1, Thumb - 1);
  return QIcon(QPixmap::fromImage(t));
}

}  // namespace

TSymbolPalette::TSymbolPalette(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setIconSize(QSize(Thumb, Thumb));
  setGridSize(QSize(Thumb + 6, Thumb + 6));
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
}

void TSymbolPalette::Fill(ds::DataSet& simboli) {
  clear();
  if (!simboli.active()) return;
  // The loop below runs to fetchedCount, so the rows have to be fetched first.
  simboli.fetchAll();
  const ds::Field* id = simboli.findField(QStringLiteral("SIMB_ID"));
  const ds::Field* pic = simboli.findField(QStringLiteral("GRAFICO_IE"));
  const ds::Field* nome = simboli.findField(QStringLiteral("NOME"));
  if (!id || !pic) return;
  for (int i = 0; i < simboli.fetchedCount(); ++i) {
    QImage img;
    // A skipped row makes list rows and dataset rows differ, so a list row must be turned into a
    // symbol through SymbolAt.
    if (!ui::LoadImageData(img, simboli.valueAt(i, pic->index()).toByteArray())) continue;
    // Passing the list as parent inserts the item and gives the list ownership.
    auto* item = new QListWidgetItem(thumbnail(img), QString(), this);
    item->setData(Qt::UserRole, simboli.valueAt(i, id->index()).toInt());
    if (nome) item->setToolTip(simboli.valueAt(i, nome->index()).toString());
  }
}

int TSymbolPalette::SymbolAt(int row) const {
  const QListWidgetItem* it = item(row);
  return it ? it->data(Qt::UserRole).toInt() : 0;
}

int TSymbolPalette::SelectedSymbol() const {
  const QList<QListWidgetItem*> sel = selectedItems();
  return sel.isEmpty() ? 0 : sel.first()->data(Qt::UserRole).toInt();
}

QStringList TSymbolPalette::mimeTypes() const { return {TClinIEDBTerList::SymbolMimeType()}; }

QMimeData* TSymbolPalette::mimeData(const QList<QListWidgetItem*>& items) const {
  // With null data the view starts no drag.
  if (items.isEmpty()) return nullptr;
  auto* m = new QMimeData;
  // The id travels as decimal text, 12 as "12", and the receiver of the drop has to parse it that
  // way.
  m->setData(TClinIEDBTerList::SymbolMimeType(), QByteArray::number(items.first()->data(Qt::UserRole).toInt()));
  return m;
}

bool SelezionaSimbolo(int& id, ds::DataSet& simboli, QWidget* parent) {
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("SelezionaSimbolo"));
  dlg.setWindowTitle(QStringLiteral("Seleziona simbolo"));
  auto* list = new TSymbolPalette(&dlg);
  list->setObjectName(QStringLiteral("Simboli"));
  list->setDragEnabled(false);
  list->Fill(simboli);
  // If several rows carry the id, the last of them ends up current.
  for (int r = 0; r < list->count(); ++r)
    if (list->SymbolAt(r) == id) list->setCurrentRow(r);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Ok"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Annulla"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  auto* lay = new QVBoxLayout(&dlg);
  lay->addWidget(list);
  lay->addWidget(buttons);
  dlg.resize(300, 240);
  if (dlg.exec() != QDialog::Accepted) return false;
  const int chosen = list->SelectedSymbol();
  // 0 means nothing was selected; choosing the present symbol again counts as no change.
  if (chosen == 0 || chosen == id) return false;
  id = chosen;
  return true;
}
