/*
 * Edits the picture of a caller's view through a stack of pages, of which the caller picks one.
 * CreaEnBitmap stores the view, selects the page and makes a reduced copy; the rotation and mirror
 * controls redraw that copy through Preview, while the resize slider just updates the size label.
 * The full picture is computed once, in done(), from the final state of the controls. The colour
 * page is the exception, as it writes to the caller's view directly and relies on done() to
 * restore it. CreaEnBitmap has to run before the dialog is shown.
 */
#include "ControlliImg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "FormSaver.h"
#include "ImageAdjust.h"
#include "PictureFiles.h"
#include "PictureView.h"

namespace {

// Indexed by page number, so the order must match the Page enum and the addWidget calls in the
// constructor, with one entry for each page in the stack.
const char* const kCaptions[] = {"Regola", "Ruota", "Riifletti", "Resize", "Filtri", "Colorazioni"};
constexpr int kPreviewWidth = 320, kPreviewHeight = 240;

}  // namespace

TControlliImgDlg::TControlliImgDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ControlliImgDlg"));
  setWindowTitle(QStringLiteral("Controlli"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* all = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  all->addLayout(top, 1);
  // A stacked widget has no tabs, so the user stays on the page that CreaEnBitmap selects. The
  // order in which pages are added gives their Page values.
  PageControl1 = new QStackedWidget;
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  top->addWidget(PageControl1);

  // 0 "Regola": labels only
  auto* regola = new QWidget;
  auto* rl = new QVBoxLayout(regola);
  for (const char* t : {"Luminosità", "Constrato", "Gamma", "Saturazione"}) rl->addWidget(new QLabel(QString::fromUtf8(t)));
  rl->addStretch();
  PageControl1->addWidget(regola);

  // 1 "Ruota"
  auto* ruota = new QWidget;
  auto* ro = new QGridLayout(ruota);
  GaugeBarRot = new QSlider(Qt::Horizontal);
  GaugeBarRot->setObjectName(QStringLiteral("GaugeBarRot"));
  GaugeBarRot->setRange(-180, 180);
  int col = 0;
  for (int angle : {-90, 90, 180, 0}) {
    auto* b = new QPushButton(QStringLiteral("%1°").arg(angle));
    b->setObjectName(QStringLiteral("BtnRot%1").arg(angle));
    // The button just moves the slider; its valueChanged handler marks the change and redraws.
    // Pressing the angle already set therefore does nothing.
    connect(b, &QPushButton::clicked, this, [this, angle] { GaugeBarRot->setValue(angle); });
    ro->addWidget(b, 0, col++);
  }
  ro->addWidget(GaugeBarRot, 1, 0, 1, 4);
  ro->setRowStretch(2, 1);
  connect(GaugeBarRot, &QSlider::valueChanged, this, [this] {
    isDirty = true;
    Preview();
  });
  PageControl1->addWidget(ruota);

  // 2 "Riifletti"
  auto* rifletti = new QWidget;
  auto* fl = new QVBoxLayout(rifletti);
  CBRiflettiOr = new QCheckBox(QStringLiteral("Rifletti Orizzontale"));
  CBRiflettiOr->setObjectName(QStringLiteral("CBRiflettiOr"));
  CBRiflettiVer = new QCheckBox(QStringLiteral("Rifletti Verticale"));
  CBRiflettiVer->setObjectName(QStringLiteral("CBRiflettiVer"));
  for (QCheckBox* c : {CBRiflettiOr, CBRiflettiVer}) {
    fl->addWidget(c);
    // clicked reacts to the user and not to setChecked, so setting a box from code neither marks a
    // change nor redraws.
    connect(c, &QCheckBox::clicked, this, [this] {
      isDirty = true;
      Preview();
    });
  }
  fl->addStretch();
  PageControl1->addWidget(rifletti);

  // 3 "Resize"
  auto* resize = new QWidget;
  auto* sl = new QVBoxLayout(resize);
  LabelSize = new QLabel(QStringLiteral("Dimensione:"));
  LabelSize->setObjectName(QStringLiteral("LabelSize"));
  sbScale = new QSlider(Qt::Horizontal);
  sbScale->setObjectName(QStringLiteral("sbScale"));
  sbScale->setRange(25, 1000);
  // Set before the signal is connected, so the starting 100 percent does not count as a change.
  sbScale->setValue(100);
  sl->addWidget(LabelSize);
  sl->addWidget(sbScale);
  sl->addStretch();
  connect(sbScale, &QSlider::valueChanged, this, [this] {
    isDirty = true;
    ShowSize();
  });
  PageControl1->addWidget(resize);

  // 4 "Filtri": empty
  PageControl1->addWidget(new QWidget);

  // 5 "Colorazioni"
  auto* colori = new QWidget;
  auto* cl = new QVBoxLayout(colori);
  Colori = new QButtonGroup(this);
  int tag = 0;
  for (const char* t : {"Grigi", "Verde", "Rosso", "Arcobaleno", "Negativo"}) {
    auto* b = new QPushButton(QString::fromLatin1(t));
    b->setObjectName(QStringLiteral("BtnColore%1").arg(tag));
    Colori->addButton(b, tag++);
    cl->addWidget(b);
  }
  cl->addStretch();
  // The colouring is applied to what the view shows now, so clicks add up: "Negativo" after
  // "Grigi" inverts the grey picture. The button id is cast straight to imaging::Colouring, so the
  // order of the buttons must follow that enum.
  connect(Colori, &QButtonGroup::idClicked, this, [this](int id) {
    if (!ImageEnViewOrig || ImageEnViewOrig->isEmpty()) return;
    ImageEnViewOrig->setPicture(imaging::Coloured(ImageEnViewOrig->picture(), imaging::Colouring(id)));
  });
  PageControl1->addWidget(colori);

  ImageEnView1 = new imaging::PictureView;
  ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
  ImageEnView1->setFixedSize(kPreviewWidth, kPreviewHeight);
  top->addWidget(ImageEnView1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnOk = new QPushButton(QStringLiteral("OK"));
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Annulla"));
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  all->addLayout(buttons);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Uses the same name as the save in done(), which is what links the two.
  ui::RestoreFormPlacement(this, objectName());
}

void TControlliImgDlg::CreaEnBitmap(imaging::PictureView* view, int page) {
  ImageEnViewOrig = view;
  // Out-of-range pages are clamped, 9 to 5 and -1 to 0, which also keeps the index into kCaptions
  // valid.
  page = qBound(0, page, PageControl1->count() - 1);
  PageControl1->setCurrentIndex(page);
  setWindowTitle(QString::fromLatin1(kCaptions[page]));
  const QImage picture = view ? view->picture() : QImage();
  LabelSize->setText(QStringLiteral("Size %1 %2 pixels").arg(picture.width()).arg(picture.height()));
  // The preview is 320 pixels wide with the height in proportion: 1600x800 becomes 320x160, and a
  // narrower picture is enlarged. The fast transformation is enough here, since the result is not
  // computed from the preview.
  if (!picture.isNull())
    ImageEnView1->setPicture(picture.scaledToWidth(kPreviewWidth, Qt::FastTransformation));
  ImageEnView1->fit();
  m_previewStart = ImageEnView1->picture();
  // A copy is kept for the colour page alone; a null image tells done() that there is nothing to
  // restore.
  m_colourStart = page == Colorazioni ? picture : QImage();
  isDirty = false;
}

void TControlliImgDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Taken again on showing, so a picture put into ImageEnView1 after CreaEnBitmap becomes the base
  // for the changes.
  m_previewStart = ImageEnView1->picture();
}

void TControlliImgDlg::Preview() {
  if (m_previewStart.isNull()) return;
  // Starting from the untouched copy keeps changes from piling up: moving the slider from 30 to 45
  // shows 45 degrees, not 75, and 0 brings the first picture back.
  QImage p = m_previewStart;
  if (PageControl1->currentIndex() == Ruota) p = imaging::Rotated(p, GaugeBarRot->value());
  else if (PageControl1->currentIndex() == Rifletti)
    p = imaging::Mirrored(p, CBRiflettiOr->isChecked(), CBRiflettiVer->isChecked());
  ImageEnView1->setPicture(p);
  ImageEnView1->fit();
}

// Shared by the label and by done(), so the size shown is the size applied. It is worked out from
// the caller's full picture, not from the preview.
QSize TControlliImgDlg::NewSize() const {
  const QImage picture = ImageEnViewOrig ? ImageEnViewOrig->picture() : QImage();
  return imaging::ScaledSize(picture.size(), sbScale->value());
}

void TControlliImgDlg::ShowSize() {
  const QSize s = NewSize();
  LabelSize->setText(QStringLiteral("Size %1 %2 pixels").arg(s.width()).arg(s.height()));
}

void TControlliImgDlg::done(int r) {
  imaging::PictureView* v = ImageEnViewOrig;
  // This branch comes first and does not look at r, so OK and cancel both restore the picture, and
  // isDirty is cleared because nothing has changed for the caller.
  if (PageControl1->currentIndex() == Colorazioni) {
    // the colours are for looking only: the picture goes back as it was
    if (v && !m_colourStart.isNull()) v->setPicture(m_colourStart);
    m_colourStart = QImage();
    isDirty = false;
  } else if (r == QDialog::Accepted && isDirty && v && !v->isEmpty()) {
    const QImage picture = v->picture();
    switch (PageControl1->currentIndex()) {
      case Ruota:
        // Repeats on the full picture what Preview did on the small one, with the same function
        // and slider value, so both must stay in step.
        v->setPicture(imaging::Rotated(picture, GaugeBarRot->value()));
        v->fit();
        break;
      case Rifletti:
        v->setPicture(imaging::Mirrored(picture, CBRiflettiOr->isChecked(), CBRiflettiVer->isChecked()));
        v->fit();
        break;
      case Resize: {
        const QSize s = NewSize();
        // A size without at least one pixel each way is not applied, and isDirty is cleared so
        // that the caller does not take the picture as changed.
        if (s.width() >= 1 && s.height() >= 1) {
          v->setPicture(imaging::Resample(picture, s, imaging::Resampler::Triangle));  // the zoom stays
        } else {
          isDirty = false;
        }
        break;
      }
      default:
        break;
    }
  }
  ui::SaveFormPlacement(this, objectName());
  QDialog::done(r);
}
