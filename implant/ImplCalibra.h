#pragma once
// "Calibrazione Misure" (TCalibraDlg): the picture's size in pixels and in
// millimetres and its resolution, each field following the others; "Segmento"
// opens "Seleziona segmento" (TDlgSegmento), where two clicks and a typed length
// give the resolution.
#include <QDialog>
#include <QImage>

#include "LayerView.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TCalibraDlg : public QDialog {
  Q_OBJECT
public:
  // picture: the chart's picture as loaded; reX, rey: the chart's resolutions.
  TCalibraDlg(const QImage* picture, int reX, int rey, QWidget* parent = nullptr);
  bool isLoading = true;
  int w = 0, h = 0, reX = 0, rey = 0;
  const QImage* pbmp;
  QLabel *LbW, *LbH;
  QLineEdit *CalEdit2, *CalEdit1;  // width, height in mm
  QSpinBox *SpinEdit1, *SpinEdit2;  // resolution X, Y (with their up-downs)
  QCheckBox* CheckBox1;
  QAction* ActionSegmento;
  // After a known segment: the resolution of its length in pixels for mm.
  void SegmentoNoto(int pixels, double mm);

protected:
  void showEvent(QShowEvent* e) override;

private:
  void ResolutionChanged(bool x);
  void MmTyped(bool width);
  void Segmento();
};

class TSegmentView;

class TDlgSegmento : public QDialog {
  Q_OBJECT
public:
  TDlgSegmento(const QImage& picture, QWidget* parent = nullptr);
  QPoint Punto1, Punto2;
  int Cont = 0;
  QString Misura;
  int dx = 0, dy = 0;
  QPoint StartPoint, EndPoint;
  TSegmentView* ImgView321;
  // The view's mouse, in picture pixels.
  void MouseDown(const QPoint& pt);
  void MouseMove(const QPoint& pt);
  void MouseUp();

private:
  QImage m_clean;  // the copy as given, for a new try after a bad length
};

// The segment dialog's view: a copy of the picture, fitted, with the rubber line.
class TSegmentView : public imaging::LayerView {
public:
  explicit TSegmentView(TDlgSegmento* dlg);

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

private:
  TDlgSegmento* m_dlg;
};

// A typed number in the system's form or with a point; false when it is none.
bool ParseMm(const QString& text, double& value);
