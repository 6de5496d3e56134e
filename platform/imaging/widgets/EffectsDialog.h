#pragma once
// The preview dialogs of the two effect groups on a picture view: "Regolazioni"
// (brightness, contrast, gamma, saturation) and "Filtri" (a filter and its
// passes). The effect is tried on a reduced copy; "Applica" changes the view's
// picture, "Annulla" leaves it as it was.
#include <QDialog>
#include <QImage>

#include "ImageEffects.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace imaging {

class PictureView;

class EffectsDialog : public QDialog {
  Q_OBJECT
public:
  enum Group { Regolazioni = 0, Filtri = 1 };
  EffectsDialog(PictureView* view, Group group, QWidget* parent = nullptr);

  Group group() const { return m_group; }
  // The settings as the controls hold them.
  Adjustments adjustments() const;
  Filter filter() const;
  int passes() const;
  // The view's picture with the effect (what "Applica" puts into the view).
  QImage result() const;

  QSlider *SliderLuminosita = nullptr, *SliderContrasto = nullptr, *SliderGamma = nullptr,  // gamma x 100
      *SliderSaturazione = nullptr, *SliderPassaggi = nullptr;
  QComboBox* ComboFiltro = nullptr;
  QLabel* Anteprima = nullptr;
  QPushButton *BtnApplica = nullptr, *BtnAnnulla = nullptr, *BtnReset = nullptr;

private:
  QImage applyTo(const QImage& picture) const;
  void refresh();
  PictureView* m_view;
  Group m_group;
  QImage m_small;  // the reduced copy the preview shows
};

// Runs the dialog on the view; true when the effect was applied to its picture.
bool RunEffectsDialog(PictureView* view, EffectsDialog::Group group, QWidget* parent = nullptr);

}  // namespace imaging
