#pragma once
// The preview window: the prepared pages one at a time, zoom, printing and a
// PDF copy. Printing or saving from here records nothing anywhere.
#include <QDialog>

class QLabel;
class QScrollArea;
class QToolButton;

namespace rpt {

class Report;

class TPreviewWindow : public QDialog {
  Q_OBJECT
public:
  explicit TPreviewWindow(Report* report, QWidget* parent = nullptr);

  int CurrentPage() const { return m_page; }  // 0-based
  void ShowPage(int page);
  double Zoom() const { return m_zoom; }
  void SetZoom(double zoom);  // 1 = actual size at 96 dpi
  // The page as shown (for tests and the clipboard).
  QImage PageImage() const;

  QToolButton *BtnFirst, *BtnPrior, *BtnNext, *BtnLast, *BtnZoomIn, *BtnZoomOut, *BtnPrint, *BtnPdf, *BtnClose;
  QLabel* PageLabel;

private:
  void refresh();
  Report* m_report;
  QScrollArea* m_scroll;
  QLabel* m_view;
  int m_page = 0;
  double m_zoom = 1.0;
};

}  // namespace rpt
