// The page "Grafico": calibration of the case's picture and the measuring line.
#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QSpinBox>

#include "DMImpl.h"
#include "ImplCalibra.h"
#include "ImplGeometry.h"
#include "ImplLayers.h"
#include "ImplView.h"
#include "MainImplant.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "SqlDataSet.h"

bool TFormImplant::Calibra() {
  if (ImgView->pageSize().isEmpty()) return false;
  // The picture as loaded, even while its row is hidden (the view then holds white).
  const QImage* loaded = !ListaOggetti.empty() && ListaOggetti[0]->Copy() ? ListaOggetti[0]->Copy() : &ImgView->page();
  TCalibraDlg dlg(loaded, XRes, YRes, this);
  if (dlg.exec() != QDialog::Accepted) return false;
  const int x = dlg.SpinEdit1->value(), y = dlg.SpinEdit2->value();
  if (x == XRes && y == YRes) return false;
  const quint16 oldX = XRes, oldY = YRes;
  XRes = quint16(x);
  YRes = quint16(y);
  ImgView->viewport()->update();
  if (!WriteResolution()) {
    // The odontogram keeps its own scale: nothing was stored, nothing changes.
    if (m_data->HasCase() && m_data->IBImpl->fieldByName(QStringLiteral("ID_IMG")).isNull()) XRes = oldX, YRes = oldY;
    return false;
  }
  Chiudi_Caso();
  QCoreApplication::processEvents();
  Carica_caso();
  return true;
}

bool TFormImplant::WriteResolution() {
  TDMImpl& d = *m_data;
  if (!d.HasCase()) return false;
  const ds::Field& idImg = d.IBImpl->fieldByName(QStringLiteral("ID_IMG"));
  if (idImg.isNull()) {
    // The standard odontogram is the library's own picture: there is nowhere to keep a resolution.
    ui::showMessage(QStringLiteral("Il caso è sull'odontogramma standard: la risoluzione non viene salvata."));
    return false;
  }
  if (!FFileName.isEmpty()) {
    QString why;
    if (imaging::WriteJpegFileDpi(FFileName, XRes, YRes, &why)) return true;
    ui::error(QStringLiteral("Impossibile salvare la risoluzione nell'immagine %1: %2").arg(FFileName, why));
    return false;
  }
  ds::DataSet* img = d.DSIBImg;
  if (!img || !img->active() || !img->locate(QStringLiteral("AUTOID"), idImg.asInteger())) {
    ui::error(QStringLiteral("Immagine del caso non trovata: la risoluzione non viene salvata."));
    return false;
  }
  // A stored JPEG keeps its scan data: only its density is patched. Another kind
  // of picture is encoded once, from the picture as loaded.
  QByteArray bytes = img->fieldByName(QStringLiteral("GRAPHICS")).asBytes();
  if (!imaging::SetJpegStreamDpi(bytes, XRes, YRes)) {
    const QImage* loaded = !ListaOggetti.empty() && ListaOggetti[0]->Copy() ? ListaOggetti[0]->Copy() : &ImgView->page();
    bytes = imaging::SaveImageAsJpeg(*loaded, 80);
    imaging::SetJpegStreamDpi(bytes, XRes, YRes);
  }
  try {
    img->edit();
    img->fieldByName(QStringLiteral("GRAPHICS")).setValue(bytes);
    img->post();
  } catch (const ds::Abort&) {
    if (TDMImpl::Editing(img)) img->cancel();  // refused, and said so
    return false;
  } catch (const std::exception& e) {
    if (TDMImpl::Editing(img)) img->cancel();
    ui::error(QStringLiteral("Impossibile salvare la risoluzione dell'immagine: ") + QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

void TFormImplant::ToggleLinea() {
  IsLinea = !IsLinea;
  Drawing = false;
  ActionLinea->setChecked(IsLinea);
  if (IsLinea) ImgView->viewport()->setCursor(Qt::CrossCursor);
  else ImgView->viewport()->unsetCursor();
  ImgView->viewport()->update();
}

// The measuring line: a first click fixes its start, the line and its length
// follow the pointer, a second click ends it. Nothing is kept on the picture.
bool TFormImplant::Measure(int kind, const QPointF& pt) {
  if (!IsLinea) return false;
  switch (TImplView::MouseKind(kind)) {
    case TImplView::MouseKind::Press:
      EndPoint = pt;
      if (!Drawing) StartPoint = pt;
      Drawing = !Drawing;
      break;
    case TImplView::MouseKind::Move:
      if (Drawing) EndPoint = pt;
      break;
    case TImplView::MouseKind::Release:
      break;
  }
  ImgView->viewport()->update();
  return true;
}

void TFormImplant::PaintMeasure(QPainter& p) {
  if (!IsLinea || !Drawing) return;
  p.save();
  // Inverted over the picture, as the line is drawn on any background.
  p.setCompositionMode(QPainter::CompositionMode_Difference);
  QPen pen(Qt::white, 1);
  pen.setCosmetic(true);
  p.setPen(pen);
  const QPointF s = StartPoint, e = EndPoint;
  p.drawLine(QPointF(s.x() - 5, s.y()), QPointF(s.x() + 5, s.y()));
  p.drawLine(QPointF(s.x(), s.y() - 5), QPointF(s.x(), s.y() + 5));
  p.drawLine(s, e);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(implant::MeasureFontHeight(XRes));
  p.setFont(f);
  p.setPen(QColor(Qt::red));
  const QString t = implant::DistanceText(s, e, XRes, YRes);
  p.drawText(QRectF(e + QPointF(10, 10), QSizeF(4000, 4000)), Qt::AlignLeft | Qt::AlignTop, t);
  p.restore();
}
