#pragma once
// The X-ray light box ("Negativoscopio"): a white, borderless, maximised form to hold
// a film against; a click on the form closes it, a click on its label does not.
#include <QDialog>

class QLabel;

class TLightBox : public QDialog {
  Q_OBJECT
public:
  explicit TLightBox(QWidget* parent = nullptr);
  QLabel* Label1 = nullptr;  // "Un click per chiudere"

protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// Shown modally and freed.
void ShowLightBox(QWidget* parent);
