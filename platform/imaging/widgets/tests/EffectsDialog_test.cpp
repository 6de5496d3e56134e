// The effects preview dialog on a picture view: the preview follows the
// controls, "Applica" changes the view's picture with exactly the effect shown,
// "Annulla" and an identity adjustment leave it untouched.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include "EffectsDialog.h"
#include "PictureView.h"

namespace {

QImage picture() {
  QImage i(800, 600, QImage::Format_RGB32);
  i.fill(qRgb(100, 100, 100));
  return i;
}

// Runs act on the dialog once it shows.
void whenShown(std::function<void(imaging::EffectsDialog&)> act) {
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<imaging::EffectsDialog*>(w); d && d->isVisible()) return act(*d);
    ADD_FAILURE() << "no dialog";
  });
}

TEST(EffectsDialog, AppliedOrCancelled) {
  imaging::PictureView view;
  view.setPicture(picture());
  // Cancelled: nothing changes, although the preview showed the change.
  whenShown([](imaging::EffectsDialog& d) {
    d.SliderLuminosita->setValue(40);
    EXPECT_GT(qRed(d.Anteprima->pixmap().toImage().pixel(5, 5)), 150);
    d.BtnAnnulla->click();
  });
  EXPECT_FALSE(imaging::RunEffectsDialog(&view, imaging::EffectsDialog::Regolazioni));
  EXPECT_EQ(view.picture().pixel(5, 5), qRgb(100, 100, 100));
  // Applied with nothing moved: no change to save.
  whenShown([](imaging::EffectsDialog& d) { d.BtnApplica->click(); });
  EXPECT_FALSE(imaging::RunEffectsDialog(&view, imaging::EffectsDialog::Regolazioni));
  // Applied: the whole picture, at its size.
  whenShown([](imaging::EffectsDialog& d) {
    d.SliderLuminosita->setValue(40);
    d.BtnApplica->click();
  });
  EXPECT_TRUE(imaging::RunEffectsDialog(&view, imaging::EffectsDialog::Regolazioni));
  EXPECT_EQ(view.picture().size(), QSize(800, 600));
  EXPECT_NEAR(qRed(view.picture().pixel(700, 500)), 202, 1);
  // Filters: the chosen one with its passes.
  whenShown([](imaging::EffectsDialog& d) {
    EXPECT_EQ(d.ComboFiltro->count(), 6);
    d.ComboFiltro->setCurrentIndex(int(imaging::Filter::Contorni));
    d.BtnApplica->click();
  });
  EXPECT_TRUE(imaging::RunEffectsDialog(&view, imaging::EffectsDialog::Filtri));
  EXPECT_EQ(view.picture().pixel(400, 300), qRgb(0, 0, 0));
}

}  // namespace
