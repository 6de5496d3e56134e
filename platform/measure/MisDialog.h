#pragma once
// TMisDialog "Misurazioni": the picture fitted in the window, distances (two
// clicks) and angles (three clicks) drawn over it and listed with their values;
// "Elimina" drops the selected measure, "Imprimi sull'immagine" draws them into
// the picture itself. OK keeps the changes, "Annulla" drops them.
#include <QDialog>
#include <QImage>

#include "Measures.h"

class QListWidget;
class QAction;

namespace measure {

class TMisCanvas;

class TMisDialog : public QDialog {
  Q_OBJECT
public:
  TMisDialog(const QImage& picture, const QList<Measure>& measures, int resx, int resy, QWidget* owner);
  QList<Measure> Measures;
  QImage Picture;
  bool MeasuresChanged = false, PictureChanged = false;
  // Picture coordinates of a click (the canvas calls it; tests too).
  void AddPoint(const QPointF& picturePoint);
  void StartDistance();
  void StartAngle();
  void DeleteSelected();
  void Imprint();

private:
  void Refresh();
  TMisCanvas* FCanvas;
  QListWidget* FList;
  int FResx, FResy;
  Measure::Kind FKind = Measure::Distance;
  QList<QPointF> FPending;
  friend class TMisCanvas;
};

}  // namespace measure
