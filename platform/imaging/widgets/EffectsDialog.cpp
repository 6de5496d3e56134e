/*
 * Shows a modal preview of tone adjustments or of a filter and, when accepted, writes the effect
 * into a picture view. The constructor builds only the controls of the chosen group and takes a
 * reduced copy of the picture once; each control change reruns the effect on that copy. The full
 * picture is processed only after acceptance, when result() reads it from the view with the same
 * settings. Preview and final picture share applyTo(), so they cannot use different settings.
 */
#include "EffectsDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "PictureView.h"

namespace imaging {

namespace {

// The range is set before the value because QSlider clamps to the range in force: with the default
// 0 to 99, the gamma slider's 100 would become 99.
QSlider* slider(QWidget* owner, const char* name, int min, int max, int value) {
  auto* s = new QSlider(Qt::Horizontal, owner);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(min, max);
  s->setValue(value);
  s->setMinimumWidth(220);
  return s;
}

}  // namespace

EffectsDialog::EffectsDialog(PictureView* view, Group group, QWidget* parent)
    : QDialog(parent), m_view(view), m_group(group) {
  setObjectName(QStringLiteral("EffectsDialog"));
  setWindowTitle(group == Regolazioni ? QStringLiteral("Contrasto/Luminosita") : QStringLiteral("Filtri"));
  const QImage picture = view ? view->picture() : QImage();
  // Only larger pictures are reduced, keeping their proportions: 1000 x 500 becomes 360 x 180.
  // Smaller ones are previewed at their own size, and a missing view leaves a null picture with no
  // size.
  m_small = picture.width() > 360 || picture.height() > 270
                ? picture.scaled(360, 270, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : picture;
  Anteprima = new QLabel(this);
  Anteprima->setObjectName(QStringLiteral("Anteprima"));
  Anteprima->setAlignment(Qt::AlignCenter);
  Anteprima->setMinimumSize(360, 270);
  auto* form = new QFormLayout;
  // The other group's control pointers stay null, and the getters and the reset button rely on
  // that to tell which controls exist.
  if (group == Regolazioni) {
    SliderLuminosita = slider(this, "SliderLuminosita", -100, 100, 0);
    SliderContrasto = slider(this, "SliderContrasto", -100, 100, 0);
    // The slider holds gamma times 100, so 10 to 500 stands for 0.10 to 5.00 and 100 is neutral.
    SliderGamma = slider(this, "SliderGamma", 10, 500, 100);
    SliderSaturazione = slider(this, "SliderSaturazione", -100, 100, 0);
    form->addRow(QStringLiteral("Luminosità"), SliderLuminosita);
    form->addRow(QStringLiteral("Contrasto"), SliderContrasto);
    form->addRow(QStringLiteral("Gamma"), SliderGamma);
    form->addRow(QStringLiteral("Saturazione"), SliderSaturazione);
    for (QSlider* s : {SliderLuminosita, SliderContrasto, SliderGamma, SliderSaturazione})
      connect(s, &QSlider::valueChanged, this, &EffectsDialog::refresh);
  } else {
    ComboFiltro = new QComboBox(this);
    ComboFiltro->setObjectName(QStringLiteral("ComboFiltro"));
    // filter() casts the combo index straight to Filter, so the names must keep the order of the
    // enum. They are added before the signal is connected, so selecting the first one does not
    // call refresh() while the slider is still missing.
    ComboFiltro->addItems(FilterNames());
    SliderPassaggi = slider(this, "SliderPassaggi", 1, 10, 1);
    form->addRow(QStringLiteral("Filtro"), ComboFiltro);
    form->addRow(QStringLiteral("Intensità"), SliderPassaggi);
    connect(ComboFiltro, &QComboBox::currentIndexChanged, this, &EffectsDialog::refresh);
    connect(SliderPassaggi, &QSlider::valueChanged, this, &EffectsDialog::refresh);
  }
  BtnApplica = new QPushButton(QStringLiteral("Applica"), this);
  BtnApplica->setObjectName(QStringLiteral("BtnApplica"));
  BtnApplica->setDefault(true);
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  BtnReset = new QPushButton(QStringLiteral("Ripristina"), this);
  BtnReset->setObjectName(QStringLiteral("BtnReset"));
  connect(BtnApplica, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  // Each value that really changes triggers refresh() through its own signal; the chosen filter
  // stays as it is.
  connect(BtnReset, &QPushButton::clicked, this, [this] {
    for (QSlider* s : {SliderLuminosita, SliderContrasto, SliderSaturazione})
      if (s) s->setValue(0);
    if (SliderGamma) SliderGamma->setValue(100);
    if (SliderPassaggi) SliderPassaggi->setValue(1);
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnReset);
  buttons->addStretch();
  buttons->addWidget(BtnApplica);
  buttons->addWidget(BtnAnnulla);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Anteprima, 1);
  l->addLayout(form);
  l->addLayout(buttons);
  // The initial values were set before the connections, so the first preview has to be asked for
  // here.
  refresh();
}

Adjustments EffectsDialog::adjustments() const {
  Adjustments a;
  if (m_group != Regolazioni) return a;
  a.brightness = SliderLuminosita->value();
  a.contrast = SliderContrasto->value();
  a.gamma = SliderGamma->value() / 100.0;
  a.saturation = SliderSaturazione->value();
  return a;
}

Filter EffectsDialog::filter() const { return ComboFiltro ? Filter(ComboFiltro->currentIndex()) : Filter::Nitidezza; }
int EffectsDialog::passes() const { return SliderPassaggi ? SliderPassaggi->value() : 1; }

QImage EffectsDialog::applyTo(const QImage& picture) const {
  if (m_group == Regolazioni) return Adjusted(picture, adjustments());
  return Filtered(picture, filter(), passes());
}

QImage EffectsDialog::result() const { return m_view ? applyTo(m_view->picture()) : QImage(); }

void EffectsDialog::refresh() {
  const QImage shown = applyTo(m_small);
  Anteprima->setPixmap(shown.isNull() ? QPixmap() : QPixmap::fromImage(shown));
}

// Returns false and leaves the view alone when there is no picture, the dialog is cancelled, the
// adjustments change nothing or the effect yields a null image. The identity test covers
// adjustments only; an accepted filter is always run. The controls can still be read after exec()
// because the dialog lives until this function returns.
bool RunEffectsDialog(PictureView* view, EffectsDialog::Group group, QWidget* parent) {
  if (!view || view->isEmpty()) return false;
  EffectsDialog d(view, group, parent);
  if (d.exec() != QDialog::Accepted) return false;
  if (group == EffectsDialog::Regolazioni && d.adjustments().isIdentity()) return false;
  const QImage out = d.result();
  if (out.isNull()) return false;
  view->setPicture(out);
  return true;
}

}  // namespace imaging
