/*
 * Collects pages from a scanner or from image files, lets the user reorder and delete them, and
 * saves them as one PDF. The page strip is the only store: each item carries its full picture next
 * to a small icon, and the order of the items is the order of the PDF pages. Acquire and
 * AddFromFile append to the strip, and SavePdf passes its pages to WritePagesPdf, which can also
 * be called without the dialog. The scanner choice and the black and white option are kept in the
 * user's registry.
 */
#include "ScanDocDlg.h"

#include <QCheckBox>
#include <QDragMoveEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "Prompter.h"
#include "Scanner.h"
#include "UserRegistry.h"
#include "images/ScannerCommands.h"

namespace {

const char* const kScanKey = "\\software\\quor software\\lumetra\\scan";
// Item data role under which the full-size page is stored, apart from the icon that is drawn.
constexpr int kPageRole = Qt::UserRole + 1;

// Converts dots per metre to dots per inch: 11811 * 0.0254 rounds to 300. A picture that states no
// resolution is taken as 150, so the callers never divide by zero.
int pictureDpi(const QImage& page) {
  const int dpi = page.dotsPerMeterX() > 0 ? int(std::lround(page.dotsPerMeterX() * 0.0254)) : 0;
  return dpi > 0 ? dpi : 150;
}

// Floyd-Steinberg to 1 bit, index 0 black: Qt's PDF writer keeps only that
// colour table as a 1-bit picture (any other goes in as full colour).
QImage OneBitPage(const QImage& page) {
  QImage mono = page.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
  // The conversion may put the lighter colour at index 0. Inverting the pixels then makes index 0
  // the dark one; without it, the new colour table would turn the page into a negative.
  if (mono.colorCount() == 2 && qGray(mono.color(0)) > qGray(mono.color(1))) mono.invertPixels();
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  return mono;
}

}  // namespace

// --- the page strip

TPageStrip::TPageStrip(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setIconSize(QSize(150, 150));
  setSpacing(3);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);  // our own red line
  setDragDropMode(QAbstractItemView::InternalMove);
}

// Only the icon is reduced to 150 pixels; the PDF is made from the full picture kept in the item.
// The label is the page's position, counted from 1.
void TPageStrip::AppendPage(const QImage& page) {
  auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(page.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation))),
                                   QString::number(count() + 1));
  item->setData(kPageRole, page);
  addItem(item);
}

QList<QImage> TPageStrip::Pages() const {
  QList<QImage> out;
  for (int i = 0; i < count(); ++i) out << item(i)->data(kPageRole).value<QImage>();
  return out;
}

// Moves the selected pages, in their present order, in front of row "to", which is counted before
// anything is removed. With A B C D E, B and D selected and to = 4, two selected rows lie before
// the target, so they go in at 2 of the remaining A C E: A C B D E.
void TPageStrip::MoveSelectedTo(int to) {
  QList<QListWidgetItem*> moving;
  int before = 0;  // selected rows above the target move it up
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) {
      moving << item(i);
      if (i < to) ++before;
    }
  if (moving.isEmpty()) return;
  // takeItem hands the item over without deleting it, and insertItem below gives it back to the
  // list. All are taken out first so that the corrected target row is valid.
  for (QListWidgetItem* it : moving) takeItem(row(it));
  int at = std::clamp(to - before, 0, count());
  for (QListWidgetItem* it : moving) {
    insertItem(at++, it);
    it->setSelected(true);
  }
  // The labels are positions, so every page is renumbered after a move.
  for (int i = 0; i < count(); ++i) item(i)->setText(QString::number(i + 1));
}

// Gives the row in front of which a drop would land: over row 2 the left half gives 2 and the
// right half 3. A point outside the items means the end.
int TPageStrip::InsertRowAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return count();
  const QRect r = visualRect(index);
  return pos.x() < r.center().x() ? index.row() : index.row() + 1;
}

void TPageStrip::dragEnterEvent(QDragEnterEvent* e) {
  if (e->source() != this) {
    e->ignore();  // pages come only from this strip
    return;
  }
  e->acceptProposedAction();
}

void TPageStrip::dragMoveEvent(QDragMoveEvent* e) {
  if (e->source() != this) {
    e->ignore();
    return;
  }
  // Kept for paintEvent, which draws the red line there, and for dropEvent, so the pages land
  // where the line was shown.
  FDropRow = InsertRowAt(e->position().toPoint());
  viewport()->update();
  e->acceptProposedAction();
}

void TPageStrip::dragLeaveEvent(QDragLeaveEvent* e) {
  // A negative row means no drag is over the strip and no line is drawn.
  FDropRow = -1;
  viewport()->update();
  QListWidget::dragLeaveEvent(e);
}

void TPageStrip::dropEvent(QDropEvent* e) {
  // Copied before the reset below; the pointer position is used only if no move event set the row.
  const int to = FDropRow >= 0 ? FDropRow : InsertRowAt(e->position().toPoint());
  FDropRow = -1;
  if (e->source() != this) {
    e->ignore();
    return;
  }
  // If the drag ended as a move, the view would remove the dragged rows itself afterwards, and
  // these are the items MoveSelectedTo has just placed.
  e->setDropAction(Qt::IgnoreAction);  // moved here, not by the view's own drop
  e->accept();
  MoveSelectedTo(to);
  viewport()->update();
}

// The base class paints first so that the line lies on top. A target past the last page has no
// item of its own, so the line goes at the right edge of the last one.
void TPageStrip::paintEvent(QPaintEvent* e) {
  QListWidget::paintEvent(e);
  if (FDropRow < 0 || count() == 0) return;
  const bool after = FDropRow >= count();
  const QRect r = visualRect(model()->index(after ? count() - 1 : FDropRow, 0));
  const int x = after ? r.right() + 2 : r.left() - 2;
  QPainter p(viewport());
  p.setPen(QPen(Qt::red, 2));
  p.drawLine(x, r.top(), x, r.bottom());
}

// --- the dialog

TScanDocDlg::TScanDocDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ScanDocDlg"));
  setWindowTitle(QStringLiteral("Scansione Documenti"));
  resize(760, 520);
  auto* l = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto button = [this, top](QPushButton*& b, const char* name, const QString& text, const QString& hint = {}) {
    b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) b->setToolTip(hint);
    // Keeps the Enter key from pressing one of the top buttons.
    b->setAutoDefault(false);
    top->addWidget(b);
  };
  button(BtnScan, "BtnScan", QStringLiteral("Acquisisci da Scanner"));
  button(BtnSource, "BtnSource", QStringLiteral("..."), QStringLiteral("Seleziona scanner"));
  button(BtnFile, "BtnFile", QStringLiteral("Aggiungi da file"));
  button(BtnDelete, "BtnDelete", QStringLiteral("Elimina"), QStringLiteral("Elimina pagina selezionata"));
  top->addStretch();
  l->addLayout(top);
  ImageEnMView1 = new TPageStrip;
  ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
  l->addWidget(ImageEnMView1, 1);
  auto* bottom = new QHBoxLayout;
  CBPdfBW = new QCheckBox(QStringLiteral("Ottimizza il pdf e  converti in Bianco e Nero"));
  CBPdfBW->setObjectName(QStringLiteral("CBPdfBW"));
  CBPdfBW->setChecked(true);
  bottom->addWidget(CBPdfBW);
  bottom->addStretch();
  BtnPdf = new QPushButton(QStringLiteral("Salva in pdf"));
  BtnPdf->setObjectName(QStringLiteral("BtnPdf"));
  bottom->addWidget(BtnPdf);
  auto* cancel = new QPushButton(QStringLiteral("Annulla"));
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  bottom->addWidget(cancel);
  l->addLayout(bottom);

  settings::UserRegistry r;
  // The saved values are applied before toggled is connected, so loading them does not write them
  // back.
  if (r.OpenKeyReadOnly(QString::fromLatin1(kScanKey))) {
    if (r.ValueExists(QStringLiteral("SourceTwainIndex"))) SourceTwainIndex = r.ReadInteger(QStringLiteral("SourceTwainIndex"), -1);
    if (r.ValueExists(QStringLiteral("CBPdfBW"))) CBPdfBW->setChecked(r.ReadBool(QStringLiteral("CBPdfBW"), true));
  }
  connect(CBPdfBW, &QCheckBox::toggled, this, [this](bool on) {
    if (isLoading) return;
    settings::UserRegistry w;
    if (w.OpenKey(QString::fromLatin1(kScanKey), true)) w.WriteBool(QStringLiteral("CBPdfBW"), on);
  });
  connect(BtnScan, &QPushButton::clicked, this, [this] { Acquire(); });
  connect(BtnSource, &QPushButton::clicked, this, [this] { ChooseSource(); });
  connect(BtnFile, &QPushButton::clicked, this, [this] {
    const QString file = ui::openFileName(QString(), QStringLiteral("Immagini (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.gif);;Tutti i file (*)"));
    if (!file.isEmpty()) AddFromFile(file);
  });
  connect(BtnDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(BtnPdf, &QPushButton::clicked, this, [this] { SavePdf(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ImageEnMView1, &QListWidget::itemSelectionChanged, this, &TScanDocDlg::UpdateButtons);
  // Listening to the model covers every way the page count changes, including the removals and
  // insertions of a reorder.
  connect(ImageEnMView1->model(), &QAbstractItemModel::rowsInserted, this, &TScanDocDlg::UpdateButtons);
  connect(ImageEnMView1->model(), &QAbstractItemModel::rowsRemoved, this, &TScanDocDlg::UpdateButtons);
  UpdateButtons();
  isLoading = false;
}

void TScanDocDlg::UpdateButtons() {
  BtnPdf->setEnabled(ImageEnMView1->count() > 0);  // no pages, no PDF: only "Annulla"
  BtnDelete->setEnabled(!ImageEnMView1->selectedItems().isEmpty());
}

// A negative answer leaves the previous scanner in place. A new choice is saved at once, whether
// or not a PDF is made later.
void TScanDocDlg::ChooseSource() {
  try {
    const int chosen = images::ChooseScannerIndex(QStringLiteral("Seleziona scanner"));
    if (chosen < 0) return;
    SourceTwainIndex = chosen;
    settings::UserRegistry w;
    if (w.OpenKey(QString::fromLatin1(kScanKey), true)) w.WriteInteger(QStringLiteral("SourceTwainIndex"), chosen);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Scans all pages before adding any, so a failed scan leaves the strip as it was.
void TScanDocDlg::Acquire() {
  ImageEnMView1->clearSelection();
  if (!scanner::Available()) {
    ui::error(scanner::NotInstalledText());
    return;
  }
  std::vector<scanner::Page> pages;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    scanner::ScanRequest r;
    r.multi = true;
    r.feeder = true;
    r.device = scanner::ChosenDevice();
    // -1 means no scanner was picked here, and the default from ChosenDevice stays. Otherwise the
    // number is a position in the current device list, which may have become shorter since it was
    // saved, hence the range check.
    if (SourceTwainIndex != -1) {
      const auto devices = scanner::Devices();
      if (SourceTwainIndex < 0 || SourceTwainIndex >= int(devices.size()))
        throw std::runtime_error("Lo scanner scelto non è più disponibile: sceglierne un altro con \"...\"");
      r.device = devices[size_t(SourceTwainIndex)].name;
    }
    pages = scanner::Scan(r);
  } catch (const std::exception& e) {
    // The wait cursor is removed before the message appears, and exactly once on each path,
    // because override cursors stack.
    QGuiApplication::restoreOverrideCursor();
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  QGuiApplication::restoreOverrideCursor();
  for (const scanner::Page& p : pages) ImageEnMView1->AppendPage(p.image);
}

// Adds each picture of a file that holds several, such as a multi-page TIFF. Reading stops at the
// first that fails; the pages already added stay, and an error is shown only if there were none.
void TScanDocDlg::AddFromFile(const QString& file) {
  QImageReader reader(file);
  // Applies the orientation stored in the file, so a photo taken sideways comes in upright.
  reader.setAutoTransform(true);
  int added = 0;
  do {
    const QImage page = reader.read();
    if (page.isNull()) break;
    ImageEnMView1->AppendPage(page);
    ++added;
  } while (reader.jumpToNextImage());
  if (added == 0) ui::error(QStringLiteral("Impossibile leggere l'immagine %1").arg(file));
}

void TScanDocDlg::DeleteSelected() {
  const QList<QListWidgetItem*> selected = ImageEnMView1->selectedItems();
  if (selected.isEmpty()) return;
  // Deleting the item also takes it out of the list. One page goes per press, even when several
  // are selected.
  delete selected.first();
  for (int i = 0; i < ImageEnMView1->count(); ++i) ImageEnMView1->item(i)->setText(QString::number(i + 1));
}

// Returns true and closes the dialog only after the file is written. On failure the dialog stays
// open with its pages, so the user can try again.
bool TScanDocDlg::SavePdf() {
  if (ImageEnMView1->count() == 0) return false;
  QString why;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = WritePagesPdf(ImageEnMView1->Pages(), fName, CBPdfBW->isChecked(), why);
  QGuiApplication::restoreOverrideCursor();
  if (!ok) {
    ui::error(why);
    return false;
  }
  accept();
  return true;
}

// Writes one PDF page per picture, sized from the picture's own pixels and resolution. On failure
// it returns false with the reason in why.
bool WritePagesPdf(const QList<QImage>& pages, const QString& file, bool blackWhite, QString& why) {
  if (pages.isEmpty()) {
    why = QStringLiteral("Nessuna pagina da salvare");
    return false;
  }
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
  // before that leaves an existing PDF untouched.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    why = QStringLiteral("Impossibile scrivere il file %1: %2").arg(file, out.errorString());
    return false;
  }
  {
    // The inner block destroys the writer and the painter before commit, so nothing still uses the
    // device when the file is finalised.
    QPdfWriter pdf(&out);
    pdf.setCreator(QStringLiteral("Lumetra"));
    constexpr int kUnits = 600;  // painter units an inch; each page keeps its own pixels
    pdf.setResolution(kUnits);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (int i = 0; i < pages.size(); ++i) {
      QImage page = pages[i];
      if (page.isNull()) continue;
      const int dpi = pictureDpi(page);
      if (blackWhite) page = OneBitPage(page);
      // Points are 1/72 inch: 1240 x 1754 pixels at 150 dpi give 595.2 x 841.92. ExactMatch keeps
      // Qt from snapping this to a nearby standard size.
      pdf.setPageSize(QPageSize(QSizeF(page.width() * 72.0 / dpi, page.height() * 72.0 / dpi), QPageSize::Point,
                                QString(), QPageSize::ExactMatch));
      // The page size applies to the next page started, so it is set before begin for the first
      // page and before newPage for the others.
      if (!painter.isActive()) {
        if (!painter.begin(&pdf)) {
          why = QStringLiteral("Impossibile creare il pdf %1").arg(file);
          out.cancelWriting();
          return false;
        }
      } else {
        pdf.newPage();
      }
      // The target is in painter units: 1240 pixels at 150 dpi become 4960 units, which at 600 an
      // inch is the same 595.2 points, so the picture fills the page exactly.
      painter.drawImage(QRectF(0, 0, page.width() * double(kUnits) / dpi, page.height() * double(kUnits) / dpi), page);
    }
    if (painter.isActive()) painter.end();
  }
  // Errors while writing, such as a full disk, also show up here, so success is reported only
  // after commit.
  if (!out.commit()) {
    why = QStringLiteral("Impossibile scrivere il file %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}
