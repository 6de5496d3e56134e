#pragma once
// "Stampa set di foto": the photo layout shown on the chart printed on one page
// (practice heading, patient, the layout's picture), portrait or landscape by the
// layout's flow, through the main program's print commands.
#include <QDialog>
#include <QImage>

class QToolButton;
class TCartelleEstetica;

namespace imaging {
class LayerView;
}
namespace rpt {
class Report;
struct ReportObject;
}  // namespace rpt

// The layout painted for a picture box of size box (report units): the layout's
// bitmap in report units, fitted to the box's larger side, smooth scaling; null
// when the view shows no layout.
QImage RenderizzaLayout(const QSizeF& box, const imaging::LayerView& view);

class TEsteticaStampaImgDlg : public QDialog {
public:
  TEsteticaStampaImgDlg(QWidget* parent, TCartelleEstetica* chart);

  imaging::LayerView* Image32 = nullptr;  // the chart's photo view, not owned
  int Flow = 0;                           // 0 portrait, else landscape
  rpt::Report *frxReportV, *frxReportH;
  QToolButton *BtnStampa, *BtnAnteprima, *BtnEsci;

  rpt::Report* Report() const;  // the report of the flow
  void AnnunciaReport();
  void Stampa();
  void Anteprima();

protected:
  void showEvent(QShowEvent* e) override;

private:
  void OggettoStampa(rpt::ReportObject& o);
  TCartelleEstetica* FChart;
};

bool ApriStampaImmagini(TCartelleEstetica& chart);
