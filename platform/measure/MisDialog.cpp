/*
 * Lets the user click measures onto a picture, list and delete them, and burn them into the image.
 * The canvas turns clicks into picture pixels and passes them to AddPoint, which collects them in
 * FPending until a measure is complete. Measures and Picture are the shared state: the canvas
 * paints straight from them, and Refresh rebuilds the list after Measures changes.
 */
#include "MisDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace measure {

namespace {
// Joins consecutive points, so an angle gets its two sides through the vertex. Accepts an
// unfinished measure too: a single point gives just its dot.
void drawMeasure(QPainter& p, const Measure& m) {
  for (int i = 0; i + 1 < m.points.size(); ++i) p.drawLine(m.points[i], m.points[i + 1]);
  for (const QPointF& pt : m.points) p.drawEllipse(pt, 2.5, 2.5);
}
}  // namespace

// The picture fitted into the widget, the measures over it.
class TMisCanvas : public QWidget {
public:
  explicit TMisCanvas(TMisDialog* dlg) : QWidget(dlg), d(dlg) {
    setObjectName(QStringLiteral("MisCanvas"));
    setMinimumSize(400, 300);
    setCursor(Qt::CrossCursor);
  }
  // Picture to widget coordinates, keeping proportions and centring. A 1600x600 picture in an
  // 800x600 widget gets scale 0.5, is drawn 800x300 and starts 150 down. Painting and clicks both
  // use it, so they stay aligned.
  QTransform toView() const {
    const QSize pic = d->Picture.size();
    if (pic.isEmpty()) return {};
    const double s = std::min(double(width()) / pic.width(), double(height()) / pic.height());
    return QTransform::fromTranslate((width() - pic.width() * s) / 2, (height() - pic.height() * s) / 2).scale(s, s);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setTransform(toView());
    p.drawImage(0, 0, d->Picture);
    QPen pen(Qt::yellow);
    // A cosmetic pen keeps its 2-pixel width on screen whatever the picture's scale.
    pen.setCosmetic(true);
    pen.setWidth(2);
    p.setPen(pen);
    for (const Measure& m : d->Measures) drawMeasure(p, m);
    pen.setColor(Qt::cyan);
    p.setPen(pen);
    // The points clicked so far, in another colour until the measure is complete.
    Measure pending{d->FKind, d->FPending};
    drawMeasure(p, pending);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || d->Picture.isNull()) return;
    d->AddPoint(toView().inverted().map(e->position()));
  }

private:
  TMisDialog* d;
};

TMisDialog::TMisDialog(const QImage& picture, const QList<Measure>& measures, int resx, int resy, QWidget* owner)
    : QDialog(owner), Measures(measures), Picture(picture), FResx(resx), FResy(resy) {
  setObjectName(QStringLiteral("TMisDialog"));
  setWindowTitle(QStringLiteral("Misurazioni"));
  auto* bar = new QToolBar(this);
  auto add = [&](const char* name, const char* text, void (TMisDialog::*fn)()) {
    QAction* a = bar->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, fn);
  };
  add("ActionDistanza", "Distanza", &TMisDialog::StartDistance);
  add("ActionAngolo", "Angolo", &TMisDialog::StartAngle);
  add("ActionElimina", "Elimina", &TMisDialog::DeleteSelected);
  add("ActionImprimi", "Imprimi sull'immagine", &TMisDialog::Imprint);
  FCanvas = new TMisCanvas(this);
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("ListMisure"));
  FList->setMaximumWidth(200);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(FCanvas, 1);
  row->addWidget(FList);
  auto* col = new QVBoxLayout(this);
  col->addWidget(bar);
  col->addLayout(row, 1);
  col->addWidget(buttons);
  resize(900, 650);
  // Needs both FCanvas and FList, so it comes after they are created.
  Refresh();
}

void TMisDialog::StartDistance() {
  FKind = Measure::Distance;
  // Points already clicked for an unfinished measure are discarded, so kinds never mix.
  FPending.clear();
  FCanvas->update();
}

void TMisDialog::StartAngle() {
  FKind = Measure::Angle;
  FPending.clear();
  FCanvas->update();
}

void TMisDialog::AddPoint(const QPointF& pt) {
  FPending << pt;
  // The last click completes the measure; FPending is emptied so that the next click starts
  // another of the same kind.
  if (FPending.size() == (FKind == Measure::Angle ? 3 : 2)) {
    Measures << Measure{FKind, FPending};
    FPending.clear();
    MeasuresChanged = true;
    Refresh();
  }
  FCanvas->update();
}

void TMisDialog::DeleteSelected() {
  const int row = FList->currentRow();
  // The row is -1 when nothing is selected. Otherwise it is also the index in Measures, because
  // Refresh adds the items in that order.
  if (row < 0 || row >= Measures.size()) return;
  Measures.removeAt(row);
  MeasuresChanged = true;
  Refresh();
}

void TMisDialog::Imprint() {
  if (Picture.isNull() || Measures.isEmpty()) return;
  // QPainter cannot draw on indexed images, and a palette might lack the yellow.
  Picture = Picture.convertToFormat(QImage::Format_RGB32);
  QPainter p(&Picture);
  p.setRenderHint(QPainter::Antialiasing);
  // Line width grows with the picture: 5 pixels at a width of 2000, at least 1 on small ones.
  p.setPen(QPen(Qt::yellow, std::max(1, Picture.width() / 400)));
  for (const Measure& m : Measures) {
    drawMeasure(p, m);
    // The value goes beside the vertex of an angle or the first point of a distance, shifted right
    // and up to clear the dot.
    p.drawText(m.points[m.kind == Measure::Angle ? 1 : 0] + QPointF(6, -6), MeasureText(m, FResx, FResy));
  }
  PictureChanged = true;
  FCanvas->update();
}

// Must run after each change to Measures, or list rows and indexes drift apart. Clearing the list
// also drops the selection.
void TMisDialog::Refresh() {
  FList->clear();
  for (const Measure& m : Measures)
    FList->addItem((m.kind == Measure::Angle ? QStringLiteral("Angolo ") : QStringLiteral("Distanza ")) +
                   MeasureText(m, FResx, FResy));
  FCanvas->update();
}

}  // namespace measure
