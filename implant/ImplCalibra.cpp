/*
 * Works out a picture's resolution from its size in pixels and a length in millimetres, either
 * typed or measured on the picture. In the calibration dialog a typed length sets the resolution
 * and a changed resolution sets the length; isLoading marks the dialog's own writes, so that one
 * change does not set off the other. The segment dialog counts presses in Cont: the first stores
 * one end, the second the other, and the release after it asks for the length. A valid length
 * leaves Misura, dx and dy for the calling dialog, which turns them into one resolution for both
 * axes.
 */
#include "ImplCalibra.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "ImplGeometry.h"
#include "Prompter.h"

// The system's number form is tried first; if it refuses the text, commas become points and the C
// form is tried, so "12,5" then reads as 12.5. Infinity and NaN are refused even though they
// parse. value is written on failure too, so test the result before using it.
bool ParseMm(const QString& text, double& value) {
  const QString t = text.trimmed();
  bool ok = false;
  value = QLocale().toDouble(t, &ok);
  if (!ok) value = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
  return ok && std::isfinite(value);
}

// --- TCalibraDlg

TCalibraDlg::TCalibraDlg(const QImage* picture, int reX_, int rey_, QWidget* parent)
    : QDialog(parent), reX(reX_), rey(rey_), pbmp(picture) {
  isLoading = true;
  setObjectName(QStringLiteral("CalibraDlg"));
  setWindowTitle(QStringLiteral("Calibrazione Misure"));
  w = picture ? picture->width() : 0;
  h = picture ? picture->height() : 0;
  auto* lay = new QVBoxLayout(this);

  auto* pixels = new QGroupBox(QStringLiteral(" Dimensioni in Pixel "), this);
  auto* pf = new QFormLayout(pixels);
  LbW = new QLabel(QString::number(w), pixels);
  LbW->setObjectName(QStringLiteral("LbW"));
  LbH = new QLabel(QString::number(h), pixels);
  LbH->setObjectName(QStringLiteral("LbH"));
  pf->addRow(QStringLiteral("Larghezza :"), LbW);
  pf->addRow(QStringLiteral("Altezza :"), LbH);
  lay->addWidget(pixels);

  auto* mm = new QGroupBox(QStringLiteral(" Dimensioni in mm "), this);
  auto* mf = new QFormLayout(mm);
  CalEdit2 = new QLineEdit(mm);
  CalEdit2->setObjectName(QStringLiteral("CalEdit2"));
  CalEdit1 = new QLineEdit(mm);
  CalEdit1->setObjectName(QStringLiteral("CalEdit1"));
  mf->addRow(QStringLiteral("Larghezza :"), CalEdit2);
  mf->addRow(QStringLiteral("Altezza :"), CalEdit1);
  lay->addWidget(mm);

  auto* res = new QGroupBox(QStringLiteral(" Risoluzione immagine "), this);
  auto* rf = new QFormLayout(res);
  SpinEdit1 = new QSpinBox(res);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit2 = new QSpinBox(res);
  SpinEdit2->setObjectName(QStringLiteral("SpinEdit2"));
  for (QSpinBox* s : {SpinEdit1, SpinEdit2}) s->setRange(0, 10000);
  rf->addRow(QStringLiteral("Risoluzione X :"), SpinEdit1);
  rf->addRow(QStringLiteral("Risoluzione Y :"), SpinEdit2);
  lay->addWidget(res);

  CheckBox1 = new QCheckBox(QStringLiteral("Mantieni Proporzioni"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  lay->addWidget(CheckBox1);
  ActionSegmento = new QAction(QStringLiteral("Segmento"), this);
  ActionSegmento->setObjectName(QStringLiteral("ActionSegmento"));
  ActionSegmento->setToolTip(QStringLiteral("Calibra le dimensioni in mm fornendo un segmento noto"));
  auto* seg = new QPushButton(ActionSegmento->text(), this);
  seg->setObjectName(QStringLiteral("BtnSegmento"));
  seg->setToolTip(ActionSegmento->toolTip());
  connect(seg, &QPushButton::clicked, ActionSegmento, &QAction::trigger);
  connect(ActionSegmento, &QAction::triggered, this, &TCalibraDlg::Segmento);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(seg);
  bottom->addStretch(1);
  bottom->addWidget(buttons);
  lay->addLayout(bottom);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The opening values (their change events do nothing meanwhile).
  CalEdit1->setText(QString::number(implant::WholeMm(h, rey)));
  CalEdit2->setText(QString::number(implant::WholeMm(w, reX)));
  SpinEdit1->setValue(reX);
  SpinEdit2->setValue(rey);
  // Connected after the opening values are set. The length fields use textEdited, which fires for
  // typing and not for setText, so ResolutionChanged can fill them without calling MmTyped.
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { ResolutionChanged(true); });
  connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { ResolutionChanged(false); });
  connect(CalEdit2, &QLineEdit::textEdited, this, [this] { MmTyped(true); });
  connect(CalEdit1, &QLineEdit::textEdited, this, [this] { MmTyped(false); });
}

void TCalibraDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  isLoading = false;
}

// A resolution of 0 gives 0 millimetres (no division by zero).
void TCalibraDlg::ResolutionChanged(bool x) {
  if (isLoading) return;
  isLoading = true;
  if (x) CalEdit2->setText(QString::number(implant::WholeMm(w, SpinEdit1->value())));
  else CalEdit1->setText(QString::number(implant::WholeMm(h, SpinEdit2->value())));
  isLoading = false;
}

// Turns a typed length into that axis's resolution and, with proportions kept, carries it to the
// other axis. isLoading stays set meanwhile: setValue emits valueChanged, and ResolutionChanged
// would otherwise overwrite the text being typed.
void TCalibraDlg::MmTyped(bool width) {
  if (isLoading) return;
  isLoading = true;
  QLineEdit* typed = width ? CalEdit2 : CalEdit1;
  QLineEdit* other = width ? CalEdit1 : CalEdit2;
  QSpinBox* own = width ? SpinEdit1 : SpinEdit2;
  QSpinBox* theirs = width ? SpinEdit2 : SpinEdit1;
  const int ownPixels = width ? w : h, otherPixels = width ? h : w;
  double mm = 0;
  const bool number = ParseMm(typed->text(), mm);
  const int dpi = number ? implant::DpiFromPixelsMm(ownPixels, mm) : 0;
  if (dpi <= 0) {
    // Text that is no number, or a length that gives no positive resolution, puts this axis back
    // to the resolution the dialog was opened with; the other axis is left as it is.
    own->setValue(width ? reX : rey);
  } else if (CheckBox1->isChecked() && ownPixels > 0) {
    // With 1000 by 500 pixels, a width of 33.3 mm gives 33.3 * 500 / 1000 = 16.65, cut to 16. The
    // other axis's resolution is then taken from the 16 shown, not from 16.65.
    other->setText(QString::number(int(std::trunc(mm * otherPixels / ownPixels))));
    own->setValue(dpi);
    double otherMm = 0;
    if (ParseMm(other->text(), otherMm) && implant::DpiFromPixelsMm(otherPixels, otherMm) > 0)
      theirs->setValue(implant::DpiFromPixelsMm(otherPixels, otherMm));
  } else {
    own->setValue(dpi);
  }
  isLoading = false;
}

void TCalibraDlg::SegmentoNoto(int pixels, double mm) {
  isLoading = true;
  SpinEdit1->setValue(implant::DpiFromPixelsMm(pixels, mm));
  SpinEdit2->setValue(SpinEdit1->value());
  isLoading = false;
}

void TCalibraDlg::Segmento() {
  TDlgSegmento dlg(pbmp ? *pbmp : QImage(), this);
  if (dlg.exec() != QDialog::Accepted) return;
  double mm = 0;
  ParseMm(dlg.Misura, mm);
  // The segment's length by Pythagoras, cut to whole pixels: dx 30 and dy 40 give 50, dx 10 and dy
  // 10 give 14. The squares are taken as doubles so that they cannot overflow an int.
  SegmentoNoto(int(std::trunc(std::sqrt(double(dlg.dx) * dlg.dx + double(dlg.dy) * dlg.dy))), mm);
}

// --- TDlgSegmento

namespace {
void cross(QPainter& p, const QPoint& c) {
  p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
  p.drawLine(c.x(), c.y() - 5, c.x(), c.y() + 5);
}
}  // namespace

TDlgSegmento::TDlgSegmento(const QImage& picture, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgSegmento"));
  setWindowTitle(QStringLiteral("Seleziona segmento"));
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  // The whole screen, also where no window manager maximises a borderless window.
  if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen()) setGeometry(s->availableGeometry());
  setWindowState(Qt::WindowMaximized);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  ImgView321 = new TSegmentView(this);
  lay->addWidget(ImgView321);
  m_clean = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ImgView321->setPage(QSize());
  // The page shares its pixels with m_clean until the first cross is painted; QImage then gives
  // the page its own copy, so m_clean stays unmarked.
  ImgView321->page() = m_clean;
  ImgView321->fit();
}

// Crosses and the finished line are painted into the page, in picture pixels, so they survive
// repaints; a retry removes them by putting m_clean back.
void TDlgSegmento::MouseDown(const QPoint& pt) {
  ++Cont;
  StartPoint = EndPoint = pt;
  QPainter p(&ImgView321->page());
  p.setPen(QPen(Qt::red, 1));
  if (Cont == 1) {
    Punto1 = pt;
    cross(p, pt);
  } else if (Cont == 2) {
    Punto2 = pt;
    cross(p, pt);
    p.drawLine(Punto1, Punto2);
  }
  ImgView321->viewport()->update();
}

void TDlgSegmento::MouseMove(const QPoint& pt) {
  if (Cont != 1) return;
  EndPoint = pt;
  ImgView321->viewport()->update();
}

void TDlgSegmento::MouseUp() {
  // The release after the first press is ignored; only the one after the second goes on to the
  // question.
  if (Cont != 2) return;
  QString typed;
  const bool given = ui::inputQuery(QStringLiteral("Inserire Misura"), QStringLiteral("Inserire la misura nota in mm"), typed);
  // Back to 0 before the length is judged, so that after a refused one the next press starts a new
  // segment.
  Cont = 0;
  Misura = given ? typed.trimmed() : QString();
  if (Misura.isEmpty()) return reject();
  double mm = 0;
  if (!ParseMm(Misura, mm) || !(mm > 0)) {
    // The dialog stays for two new clicks, on a clean copy.
    ui::error(QStringLiteral("Misura non valida: inserire la lunghezza del segmento in mm, maggiore di 0."));
    ImgView321->page() = m_clean;
    ImgView321->viewport()->update();
    return;
  }
  dx = Punto1.x() - Punto2.x();
  dy = Punto1.y() - Punto2.y();
  accept();
}

TSegmentView::TSegmentView(TDlgSegmento* dlg) : imaging::LayerView(dlg), m_dlg(dlg) {
  setObjectName(QStringLiteral("ImgView321"));
  viewport()->setCursor(Qt::CrossCursor);
}

void TSegmentView::paintEvent(QPaintEvent* e) {
  imaging::LayerView::paintEvent(e);
  if (m_dlg->Cont != 1) return;
  // The rubber line, over the copy (never into it).
  QPainter p(viewport());
  // The view rectangle of one page pixel gives both scale and offset. If it starts at 10 and is
  // 0.5 wide, page x 100 is drawn at 100 * 0.5 + 10 = 60.
  const QRectF unit = toView(QRectF(0, 0, 1, 1));
  p.setTransform(QTransform(unit.width(), 0, 0, unit.height(), unit.left(), unit.top()));
  QPen pen(Qt::white, 1);
  pen.setCosmetic(true);
  p.setPen(pen);
  // White in difference mode inverts what lies below, so the line shows on dark and on light
  // areas.
  p.setCompositionMode(QPainter::CompositionMode_Difference);
  p.drawLine(m_dlg->StartPoint, m_dlg->EndPoint);
}

void TSegmentView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) m_dlg->MouseDown(toPage(e->position().toPoint()).toPoint());
}

void TSegmentView::mouseMoveEvent(QMouseEvent* e) { m_dlg->MouseMove(toPage(e->position().toPoint()).toPoint()); }

void TSegmentView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) m_dlg->MouseUp();
}
